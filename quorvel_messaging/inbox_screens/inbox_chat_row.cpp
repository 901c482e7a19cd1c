#include "quorvel_messaging/inbox_screens/inbox_chat_row.h"

#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/inbox_screens/inbox_menu.h"
#include "quorvel_messaging/inbox_screens/linked_chats.h"

#include "stelvane_icons/src/icon_data.h"

#include <QPainter>

namespace quorvel::inbox_screens {

namespace lucide = stelvane::icons::lucide;

InboxMark::InboxMark(QString id, QString name, double size, bool badge, QWidget *parent)
    : QWidget(parent), _id(std::move(id)), _size(size), _badge(badge) {
    const QString from = name.trimmed().isEmpty() ? _id : name.trimmed();
    _letter = from.isEmpty() ? QString() : QString(from.at(0)).toUpper();
    setObjectName(QStringLiteral("inbox-mark-") + _id);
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
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(_badge ? QPen(Qt::white, 1) : Qt::NoPen);
    p.setBrush(QColor(0x3b, 0x82, 0xf6));
    p.drawEllipse(r);
    QFont f = font();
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
        setFaceMark({});
        return;
    }
    const QString id = chat.network;
    setFaceMark([id, networkName] { return new InboxMark(id, networkName, 20, true); });
}

namespace {

// What a row shows and how it slides: the list's props with the chat's pin
// and archive on its network.
struct SwipedInboxProps {
    conversation_list::RowProps props;
    bool pinned = false;
    bool archived = false;
    bool operator==(const SwipedInboxProps &) const = default;
};

// The network's own record of a list chat, or one made of its ids.
InboxChat recordOf(InboxNetwork &network, const QString &id) {
    for (const InboxChat &c : network.chats())
        if (c.id == id)
            return c;
    InboxChat made;
    made.network = network.id();
    made.id = id;
    return made;
}

conversation::SwipeSettings inboxSwipeOf(QWidget *row, QPointer<Inbox> inbox, const conversation_list::InboxChat &chat,
                                         const SwipedInboxProps &p) {
    auto network = [inbox, id = chat.network]() -> InboxNetwork * { return inbox ? inbox->named(id) : nullptr; };
    conversation::SwipeSettings s;
    s.onDelete = [network, context = QPointer<QWidget>(row), id = chat.id] {
        InboxNetwork *n = network();
        if (!n || !context)
            return;
        auto t = confirmInboxDelete(context, QPointer<InboxNetwork>(n), recordOf(*n, id), true);
        Q_UNUSED(t);
    };
    s.onArchive = [network, id = chat.id, on = !p.archived] {
        if (InboxNetwork *n = network()) {
            auto t = n->archive(id, on);
            Q_UNUSED(t);
        }
    };
    s.onPin = [network, id = chat.id, on = !p.pinned] {
        if (InboxNetwork *n = network()) {
            auto t = n->pin(id, on);
            Q_UNUSED(t);
        }
    };
    s.archiveLabel = p.archived ? QStringLiteral("Unarchive") : QStringLiteral("Archive");
    s.archiveIcon = p.archived ? lucide::archiveRestore : lucide::archive;
    s.pinLabel = p.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin");
    s.pinIcon = lucide::pin;
    s.enabled = !p.props.selecting;
    s.cardRadius = p.props.style == conversation_list::RowStyle::cards ? 16 : 0;
    return s;
}

} // namespace

SwipedInboxRow::SwipedInboxRow() : SwipeActions(new InboxChatRow, {}) {}

stelvane::view::Element inboxChatRowOf(QPointer<Inbox> inbox, const conversation_list::InboxChat &chat,
                                       const conversation_list::RowProps &props, std::function<void()> onTap,
                                       std::function<void()> onMenu) {
    QString name = chat.network;
    SwipedInboxProps shown{props};
    if (inbox)
        if (InboxNetwork *n = inbox->named(chat.network)) {
            name = n->name();
            shown.pinned = n->isPinned(recordOf(*n, chat.id));
            for (const InboxChat &c : n->archivedChats())
                shown.archived = shown.archived || c.id == chat.id;
        }
    return stelvane::view::widgetWith<SwipedInboxRow>(
        QStringLiteral("swipe-inbox-") + chat.network + QLatin1Char('-') + chat.id, shown,
        [inbox, chat, name, onTap, onMenu](SwipedInboxRow &row, const SwipedInboxProps &p) {
            row.setObjectName(QStringLiteral("swipe-inbox-") + chat.network + QLatin1Char('-') + chat.id);
            row.inner()->present(chat, p.props, name, onTap, onMenu,
                                 chat.network == u"linked" ? mergedBadge(inbox, chat.id) : std::function<QWidget *()>());
            row.setSettings(inboxSwipeOf(&row, inbox, chat, p));
        });
}

void deleteInboxChatOf(QWidget *context, Inbox &inbox, const QString &network, const QString &chat) {
    InboxNetwork *n = inbox.named(network);
    if (!n)
        return;
    auto t = confirmInboxDelete(context, QPointer<InboxNetwork>(n), recordOf(*n, chat));
    Q_UNUSED(t);
}

} // namespace quorvel::inbox_screens
