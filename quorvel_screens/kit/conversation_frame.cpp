/*
 * Wraps a conversation's lines in a sunken well while the bevelled look is on and unwraps them
 * when it goes off. FramedLines owns the switch: applyTokens compares the current look with
 * whether a frame exists, then moves the same lines widget into a new ConversationFrame or back
 * into its own column. The backdrop callback is asked again on each token change and whenever the
 * watched ground is shown or hidden, and its answer decides whether the frame paints chrome around
 * the well.
 */
#include "quorvel_screens/kit/conversation_frame.h"

#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/dialup.h"

#include <QEvent>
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

FramedLines::FramedLines(QWidget *lines, std::function<bool()> backdrop, QWidget *parent)
    : Restyled<QWidget>(parent), _lines(lines), _backdrop(std::move(backdrop))
{
    setObjectName(QStringLiteral("framed-lines"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _column->addWidget(_lines);
}

void FramedLines::applyTokens(const brisomar::Tokens &)
{
    const bool retro = dialup::isDialup(this);
    const bool backdrop = _backdrop && _backdrop();
    if (retro && !_frame) {
        _frame = new ConversationFrame(_lines, backdrop, this);
        _column->addWidget(_frame);
        // Qt hides a widget when it gets a new parent, so both the frame and the lines moved into
        // it are shown by hand.
        _frame->show();
        _lines->show();
    } else if (!retro && _frame) {
        // The lines come back out of the well before the frame goes.
        _column->addWidget(_lines);
        _lines->show();
        // The frame is hidden now and deleted once control is back in the event loop. Clearing the
        // pointer by hand matters because a QPointer stays set until the actual deletion, and a
        // switch back before then would find the old, empty frame.
        _frame->hide();
        _frame->deleteLater();
        _frame = nullptr;
    } else if (_frame) {
        _frame->setBackdrop(backdrop);
    }
}

void FramedLines::followBackdrop(QWidget *ground)
{
    // One ground is watched at a time, so the filter leaves the former one first. A null ground
    // ends the watching, yet the test below still runs once.
    if (_ground)
        _ground->removeEventFilter(this);
    _ground = ground;
    if (ground)
        ground->installEventFilter(this);
    if (_frame)
        _frame->setBackdrop(_backdrop && _backdrop());
}

bool FramedLines::eventFilter(QObject *watched, QEvent *e)
{
    // These events come when the ground itself is shown or hidden, even while one of its ancestors
    // is hidden.
    if (watched == _ground && _frame && (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent))
        _frame->setBackdrop(_backdrop && _backdrop());
    return Restyled<QWidget>::eventFilter(watched, e);
}

} // namespace quorvel::kit
