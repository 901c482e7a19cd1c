/*
 * Draws the small round mark of an outside network, fits that mark to a chat's row in the list,
 * and starts the question before a chat is deleted. inboxChatRowOf() looks up the network's name
 * and builds a keyed element, whose callback runs InboxChatRow::present() to fill the row and pick
 * its mark. Two network ids are special throughout: "claude" has a drawn face instead of a letter,
 * and "linked" brings a badge from elsewhere.
 */
#include "quorvel_screens/inbox/inbox_chat_row.h"

#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_screens/circles/circle_pickers.h"
#include "quorvel_screens/kit/claude_face.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/inbox/inbox_menu.h"
#include "quorvel_screens/inbox/linked_chats.h"

#include <QPainter>

namespace quorvel::inbox_screens {

namespace {

// The identity-proof network of that id, when there is one.
const me::Network *proofNetwork(const QString &id) {
    // The result points into this list, so it must not be kept longer than the list lives; the
    // mark's constructor copies hue and letter out.
    for (const me::Network &n : me::networks())
        if (n.id == id)
            return &n;
    return nullptr;
}

} // namespace

InboxMark::InboxMark(QString id, QString name, double size, bool badge, QWidget *parent)
    : QWidget(parent), _id(std::move(id)), _size(size), _badge(badge) {
    const me::Network *proof = proofNetwork(_id);
    _hue = proof ? proof->hue : QStringLiteral("blue");
    // The letter falls back from the proof network's own to the name's first character, then the
    // id's: " signal" without a proof letter gives "S". With both name and id blank it stays
    // empty.
    const QString from = name.trimmed().isEmpty() ? _id : name.trimmed();
    if (proof && !proof->letter.isEmpty())
        _letter = proof->letter;
    else
        _letter = from.isEmpty() ? QString() : QString(from.at(0)).toUpper();
    setObjectName(QStringLiteral("inbox-mark-") + _id);
    // Presses go through to what lies under the mark, so a badge does not swallow its row's tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(name);
    setFixedSize(sizeHint());
}

QSize InboxMark::sizeHint() const {
    const int s = int(std::ceil(_size));
    return {s, s};
}

void InboxMark::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel keeps the 1 wide white ring inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (_id == u"claude") {
        // The assistant's own round face, never a letter.
        kit::paintClaudeFace(p, r, false);
        if (_badge) {
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(r);
        }
        return;
    }
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    p.setPen(_badge ? QPen(Qt::white, 1) : Qt::NoPen);
    p.setBrush(t ? new_circle::circleHueInk(*t, _hue) : QColor(0x3b, 0x82, 0xf6));
    p.drawEllipse(r);
    QFont f = font();
    // A mark of 20 gets an 11 pixel letter; one of 10 would get 5 and is held at 6.
    f.setPixelSize(std::max(6, int(_size * 0.55)));
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, _letter);
}

void InboxChatRow::present(const conversation_list::InboxChat &chat, conversation_list::RowProps props,
                           QString networkName, std::function<void()> onTap, std::function<void()> onMenu,
                           std::function<QWidget *()> linkedBadge) {
    ConversationRowView::present(std::move(props), std::move(onTap), std::move(onMenu));
    setObjectName(QStringLiteral("inbox-") + chat.network + QLatin1Char('-') + chat.id);
    // The assistant's chats carry no mark; linked chats the mark of where
    // replies go, which the linked-chats network gives.
    if (chat.network == u"linked") {
        setFaceMark(std::move(linkedBadge));
        return;
    }
    if (chat.network == u"claude") {
        // An empty maker is set, rather than the call skipped, in case an earlier present() gave
        // this row a mark.
        setFaceMark({});
        return;
    }
    const QString id = chat.network;
    // Captures copies, as the maker may run after chat and networkName are gone.
    setFaceMark([id, networkName] { return new InboxMark(id, networkName, 20, true); });
}

stelvane::view::Element inboxChatRowOf(QPointer<Inbox> inbox, const conversation_list::InboxChat &chat,
                                       const conversation_list::RowProps &props, std::function<void()> onTap,
                                       std::function<void()> onMenu) {
    // The id stands in for the name when the inbox is gone or does not know the network.
    QString name = chat.network;
    if (inbox)
        if (InboxNetwork *n = inbox->named(chat.network))
            name = n->name();
    return stelvane::view::widgetWith<InboxChatRow>(
        QStringLiteral("inbox-") + chat.network + QLatin1Char('-') + chat.id, props,
        [inbox, chat, name, onTap, onMenu](InboxChatRow &row, const conversation_list::RowProps &p) {
            row.present(chat, p, name, onTap, onMenu,
                        chat.network == u"linked" ? mergedBadge(inbox, chat.id) : std::function<QWidget *()>());
        });
}

void deleteInboxChatOf(QWidget *context, Inbox &inbox, const QString &network, const QString &chat, bool slid) {
    InboxNetwork *n = inbox.named(network);
    if (!n)
        return;
    // A chat missing from the network's list can still be asked about, with just network and id
    // filled in; otherwise the full record replaces this one.
    InboxChat record;
    record.network = network;
    record.id = chat;
    for (const InboxChat &c : n->chats())
        if (c.id == chat)
            record = c;
    auto t = confirmInboxDelete(context, QPointer<InboxNetwork>(n), record, slid);
    Q_UNUSED(t);
}

} // namespace quorvel::inbox_screens
