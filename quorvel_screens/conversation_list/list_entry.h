#pragma once

// The rows of the conversation list, widget-free: phone conversations,
// outside-network chats and spaces merged into one list with one order.
// Each row has a key unique across the kinds ("t:", "n:", "s:", "c:").

#include "quorvel_screens/kit/unread_badge.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <variant>

namespace quorvel::conversation_list {

// A conversation's search texts, folded once and shared by its copies.
struct ConversationFolded {
    QString texts;        // snippet and draft
    QStringList names;    // the people's labels
    QStringList numbers;  // the people's address digits
};

// One phone conversation as the link's record gives it.
struct ListConversation {
    qint64 id = 0;
    qint64 date = 0; // ms of the last message
    QList<Person> people;
    QString snippet;
    bool unread = false;
    bool error = false;
    bool archived = false;
    bool pinned = false;
    bool muted = false;
    bool blocked = false;
    bool encrypted = false;
    bool group = false;
    std::optional<QString> draft;
    std::optional<QString> name;

    static ListConversation from(const QVariantMap &m);
    // The set name, else the people's names joined by ", ", else "Unknown".
    QString title() const;
    // Made at the first search; a changed conversation is a new record.
    const ConversationFolded &folded() const;

private:
    // Shared by every copy, so a search on a copy folds for all of them.
    struct FoldedSlot {
        std::optional<ConversationFolded> folded;
    };
    std::shared_ptr<FoldedSlot> _folded = std::make_shared<FoldedSlot>();
};

// One chat of an outside network.
struct InboxChat {
    QString network;
    QString id;
    QString title;
    QString lastText;
    qint64 lastAt = 0; // ms
    int unreadCount = 0;
    bool muted = false;
    bool group = false;
    bool outgoing = false; // the last message is the user's own
    bool mentions = false;
    bool official = false;       // from the network's own service account
    std::optional<QString> scam = {}; // the scam sign, unless marked not spam
    bool operator==(const InboxChat &) const = default;
};

// One of the user's own spaces, read from the spaces service.
struct ListSpace {
    QString room; // 16 hex digits
    QString seed;
    QString name;
    QString kind = QStringLiteral("voice"); // voice, text, files, open
    qint64 at = 0; // ms: now while a call goes, else the later of the last message and the last activity
    int unread = 0;
    int mentions = 0;
    int inVoice = 0;
    bool archived = false;
    bool grouped = false; // belongs to a group or a circle
    QString lastSummary; // "<sender>: <summary>"; empty without messages
    bool operator==(const ListSpace &) const = default;
};

// One circle the user belongs to, as a conversation record with its marks.
struct ListCircle {
    QString seed;
    ListConversation record; // negative id; one person "circle:<seed>"
    int unread = 0;          // over the circle's spaces
    int inVoice = 0;         // distinct people; 0: nobody
    bool mentions = false;
    bool showTime = false;   // only when the circle has a newest message
    QString faceKey;         // changes when the circle's face would
};

using ListItem = std::variant<ListConversation, InboxChat, ListSpace, ListCircle>;

struct ListEntry {
    ListItem item;
    QString key;
    qint64 at = 0;
    bool unread = false;
    bool pinned = false;

    static QString textKey(qint64 thread) { return QStringLiteral("t:") + QString::number(thread); }
    static QString chatKey(const QString &network, const QString &chat) {
        return QStringLiteral("n:") + network + QLatin1Char(':') + chat;
    }
    static QString spaceKey(const QString &room) { return QStringLiteral("s:") + room; }
    static QString circleKey(const QString &seed) { return QStringLiteral("c:") + seed; }

    // The entry of an item; at and unread default to the item's own.
    static ListEntry of(const ListItem &item, std::optional<qint64> at = std::nullopt, bool pinned = false,
                        std::optional<bool> unread = std::nullopt);
    static QString keyOf(const ListItem &item);
};

// Unread for ordering: set and not muted; a space with an unread message.
bool isUnreadRow(const ListItem &item);

// Display order: pinned and lit, pinned, lit, the rest; newest first inside
// each; the key breaks ties, so the order is total.
QList<ListEntry> arranged(QList<ListEntry> entries, const QSet<QString> &held);

// A note's text on one line: markers, fences and table rules dropped, at
// most 200 characters, "…" after a cut.
QString notePreviewWords(const QString &text);

using kit::unreadBadgeText;
// "1 conversation", "2 conversations".
QString countText(qint64 n);
// "Until Tomorrow 9:00 AM": the wake day counted from now's date.
QString wakeText(const QDateTime &at, const QDateTime &now);
// "Tomorrow 9:00 AM" (the same without "Until ").
QString wakeDay(const QDateTime &at, const QDateTime &now);

// Search of phone conversations: folded texts (snippet and draft), names
// and address digits.
struct ConversationSearch {
    explicit ConversationSearch(const QString &typed);
    bool empty() const { return _q.isEmpty(); }
    bool matches(const ListConversation &c) const;

private:
    QString _q;
    QString _digits;
};

} // namespace quorvel::conversation_list
