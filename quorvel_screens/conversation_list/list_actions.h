#pragma once

// What the conversation list does to its rows: mark read, pin, mute,
// archive with Undo, archive a selection, mark all read, snooze. Phone
// texts change through the phone link; the feed is patched first where the
// change should show at once, and the list reloads after. Every outcome is
// told through the toast sink, failures in the danger tone.

#include "quorvel_screens/conversation_list/list_entry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace quorvel {
class ConversationFeed;
class Sms;
class Snoozed;
}

namespace quorvel::conversation_list {

class InboxNetwork;
class ListHold;

// The unread archived chats: the phone link's and the outside networks'.
struct ArchivedUnread {
    int phone = 0;
    int inbox = 0;
};
QCoro::Task<ArchivedUnread> archivedUnread(QPointer<Sms> phone, QList<QPointer<InboxNetwork>> networks);
// Marks each of them read; gives how many. A phone link that fails throws.
QCoro::Task<int> readArchived(QPointer<Sms> phone, QList<QPointer<InboxNetwork>> networks);

struct ListToast {
    QString text;
    QString action; // "Undo"; none when empty
    std::function<void()> onAction = {};
    bool danger = false;
};
// A toast whose "Undo" runs undo.
ListToast withUndo(QString text, std::function<void()> undo, bool danger = false);

struct ListActionsDeps {
    Sms *phone = nullptr;
    ConversationFeed *feed = nullptr;
    Snoozed *snoozed = nullptr;
    ListHold *hold = nullptr;
    std::function<void(ListToast)> toast;
    std::function<QCoro::Task<void>()> reload;
    // A space read here (the spaces service's markRead).
    std::function<void(const ListSpace &)> readSpace = {};
    std::function<InboxNetwork *(const QString &id)> network = {};
};

class ListActions : public QObject {
    Q_OBJECT
public:
    explicit ListActions(ListActionsDeps deps, QObject *parent = nullptr);

    void readHere(const ListItem &item);
    QCoro::Task<void> markRead(ListConversation c);
    QCoro::Task<void> pin(ListConversation c);
    QCoro::Task<void> mute(ListConversation c);
    QCoro::Task<void> archive(ListConversation c);
    // Archives (or, in the archive view, moves back) each id in turn; gives
    // the ids that went. A failure stops the loop and is told, with Undo
    // for those that went.
    QCoro::Task<QList<qint64>> archiveSelected(QList<qint64> ids, bool toArchive);
    // The tab's unread rows, in this order; tabName for "Nothing is unread in …".
    QCoro::Task<void> markAllRead(QList<ListConversation> texts, QList<InboxChat> chats, QList<ListSpace> spaces,
                                  QString tabName);

    // Unsnoozes a snoozed key ("Back in Messages"), else snoozes it until
    // the time chosen, with Undo.
    void unsnooze(const QString &key);
    void snooze(const QString &key, const QString &name, const QDateTime &until);

    static QString snoozeSheetTitle(const QString &name, bool withNotification);

private:
    void say(ListToast t);
    QCoro::Task<void> reloadNow();
    void patchFlag(qint64 id, const QString &flag, bool on);

    ListActionsDeps _deps;
};

} // namespace quorvel::conversation_list
