#include "quorvel_messaging/kit/conversation_frame.h"

#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/kit/dialup.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quorvel::kit {

ConversationFrame::ConversationFrame(QWidget *child, bool backdrop, QWidget *parent)
    : QWidget(parent), _child(child), _backdrop(backdrop)
{
    setObjectName(QStringLiteral("conversation-frame"));
    // The margins are even on both sides, so they stay at the start and end
    // whichever way the lines read.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kSideMargin, kEndMargin, kSideMargin, kEndMargin);
    outer->setSpacing(0);
    auto *scope = new brisomar::BrisomarScope({QStringLiteral("parchment")}, {});
    scope->setObjectName(QStringLiteral("conversation-parchment"));
    // No colour of its own: the well takes the paper of the tokens inside.
    _well = sunken(_child, 0);
    _well->setObjectName(QStringLiteral("conversation-well"));
    scope->setContent(_well);
    outer->addWidget(scope);
}

void ConversationFrame::setBackdrop(bool backdrop)
{
    if (backdrop == _backdrop)
        return;
    _backdrop = backdrop;
    update();
}

void ConversationFrame::paintEvent(QPaintEvent *)
{
    if (_backdrop)
        return; // the chat background shows around the well
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.fillRect(rect(), brisomar::DialupColors::of(*t).chrome);
}

} // namespace quorvel::kit
