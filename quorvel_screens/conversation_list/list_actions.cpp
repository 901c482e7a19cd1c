/*
 * Carries out what the conversation list's rows and menus ask for: reading, pinning, muting,
 * archiving and snoozing. Most changes to a phone thread patch the feed first so the row changes
 * at once, then await the phone, then reload the list, which also puts a refused change right.
 * Each outcome reaches the user as a toast, some with an undo that runs the opposite call. The
 * coroutines may outlive the ListActions that started them, so they hold it by QPointer and check
 * it after a wait before touching its members again. Two free functions count and read what is
 * unread in the archive, and leave errors to their caller.
 */
#include "quorvel_screens/conversation_list/list_actions.h"

#include "quorvel_messaging/chat_helpers/conversation_feed.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/conversation_list/inbox_network.h"
#include "quorvel_screens/conversation_list/list_hold.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/words.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

namespace quorvel::conversation_list {

namespace {

// The action comes in as a bare verb: "pin" and an error reading "No signal" give "Couldn't pin:
// No signal".
QString couldnt(const QString &what, const std::exception &e) {
    return QStringLiteral("Couldn't ") + what + QStringLiteral(": ") + stelvane::errorText(e);
}

// Moves the given threads to or out of the archive, one after another.
QCoro::Task<void> archiveEach(QPointer<Sms> phone, QList<qint64> ids, bool on) {
    // The first refusal throws out of the loop, so threads before it stay moved and those after it
    // are not tried.
    for (qint64 id : ids) {
        // Checked for each thread, since the phone can go away during the wait for the one before;
        // the rest are then skipped without an error.
        if (!phone)
            co_return;
        auto t = phone->archive(id, on);
        co_await std::move(t);
    }
}

} // namespace

ListActions::ListActions(ListActionsDeps deps, QObject *parent) : QObject(parent), _deps(std::move(deps)) {}

// The undo closure may run long after the action ended, so it must own copies or guarded pointers
// of what it needs.
ListToast withUndo(QString text, std::function<void()> undo, bool danger) {
    ListToast t{std::move(text), QStringLiteral("Undo")};
    t.onAction = std::move(undo);
    t.danger = danger;
    return t;
}

void ListActions::say(ListToast t) {
    if (_deps.toast)
        _deps.toast(std::move(t));
}

QCoro::Task<void> ListActions::reloadNow() {
    if (!_deps.reload)
        co_return;
    auto t = _deps.reload();
    co_await std::move(t);
}

// Changes the feed's copy only and sends nothing to the phone; callers make the real change
// themselves and reload or refresh if it is refused.
void ListActions::patchFlag(qint64 id, const QString &flag, bool on) {
    if (!_deps.feed)
        return;
    _deps.feed->patch(id, [flag, on](const QVariantMap &m) {
        // The feed hands over a const map, so the flag is set on a copy and every other field
        // passes through unchanged.
        QVariantMap out = m;
        out.insert(flag, on);
        return out;
    });
}

void ListActions::readHere(const ListItem &item) {
    if (_deps.hold)
        _deps.hold->readHere(ListEntry::keyOf(item));
}

// A failure is logged but not shown in a toast, unlike pin, mute and archive. There is no full
// reload either way.
QCoro::Task<void> ListActions::markRead(ListConversation c) {
    QPointer<ListActions> self(this);
    readHere(c);
    patchFlag(c.id, QStringLiteral("unread"), false);
    try {
        auto t = _deps.phone->markRead(c.id);
        co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::logCaught(u"list", QStringLiteral("marking a conversation read: ") + stelvane::errorText(e));
        // The unread flag was cleared before the phone answered, so this one thread is asked for
        // again to replace the early patch.
        if (self && _deps.feed)
            _deps.feed->refresh(c.id);
    }
}

// Works from c as it was when asked: the copy keeps the old state, so the new flag and the wording
// of a failure both derive from c.pinned.
QCoro::Task<void> ListActions::pin(ListConversation c) {
    QPointer<ListActions> self(this);
    const bool flipped = !c.pinned;
    patchFlag(c.id, QStringLiteral("pinned"), flipped);
    std::optional<QString> failed;
    try {
        auto t = _deps.phone->threadFlag(QStringLiteral("pinned"), c.id, flipped);
        co_await std::move(t);
    } catch (const std::exception &e) {
        failed = couldnt(c.pinned ? QStringLiteral("unpin") : QStringLiteral("pin"), e);
    }
    if (!self)
        co_return;
    if (failed)
        say({*failed, {}, {}, true});
    // Runs after success and failure alike; after a refusal it is what takes back the early patch.
    auto r = reloadNow();
    co_await std::move(r);
}

// Unlike pin, it patches nothing early, so the row changes with the reload, and the success toast
// waits for that reload.
QCoro::Task<void> ListActions::mute(ListConversation c) {
    QPointer<ListActions> self(this);
    std::optional<QString> failed;
    try {
        auto t = _deps.phone->threadFlag(QStringLiteral("muted"), c.id, !c.muted);
        co_await std::move(t);
    } catch (const std::exception &e) {
        failed = couldnt(c.muted ? QStringLiteral("unmute") : QStringLiteral("mute"), e);
    }
    if (!self)
        co_return;
    if (failed) {
        say({*failed, {}, {}, true});
        auto r = reloadNow();
        co_await std::move(r);
        co_return;
    }
    auto r = reloadNow();
    co_await std::move(r);
    if (!self)
        co_return;
    // c still holds the state before the change, so c.muted being true means the conversation has
    // just been unmuted.
    say({c.muted ? QStringLiteral("Notifications on") : QStringLiteral("Muted. Messages still arrive, quietly."), {}, {},
         false});
}

// One call for both directions. A thread with archived false is patched and sent as true; its undo
// then patches and sends false, the value kept in earlier.
QCoro::Task<void> ListActions::archive(ListConversation c) {
    QPointer<ListActions> self(this);
    const bool earlier = c.archived;
    patchFlag(c.id, QStringLiteral("archived"), !earlier);
    std::optional<QString> failed;
    try {
        auto t = _deps.phone->archive(c.id, !earlier);
        co_await std::move(t);
    } catch (const std::exception &e) {
        failed = couldnt(earlier ? QStringLiteral("unarchive") : QStringLiteral("archive"), e);
    }
    if (!self)
        co_return;
    if (failed) {
        say({*failed, {}, {}, true});
        auto r = reloadNow();
        co_await std::move(r);
        co_return;
    }
    // Not awaited: a QCoro task starts at once and runs on without its handle, so the undo toast
    // does not wait for the list.
    auto r = reloadNow();
    Q_UNUSED(r);
    const qint64 id = c.id;
    say(withUndo(earlier ? QStringLiteral("Moved back to Messages") : QStringLiteral("Archived"),
         [self, id, earlier] {
             if (!self)
                 return;
             self->patchFlag(id, QStringLiteral("archived"), earlier);
             // The lambda captures nothing and takes its values as parameters, because a coroutine
             // copies parameters into its frame, while captures would die with the closure at the
             // first wait.
             auto body = [](QPointer<ListActions> me, qint64 thread, bool on) -> QCoro::Task<void> {
                 try {
                     auto t = archiveEach(me ? QPointer<Sms>(me->_deps.phone) : nullptr, {thread}, on);
                     co_await std::move(t);
                 } catch (const std::exception &e) {
                     if (me)
                         me->say({couldnt(on ? QStringLiteral("archive") : QStringLiteral("unarchive"), e), {}, {}, true});
                 }
                 if (!me)
                     co_return;
                 auto again = me->reloadNow();
                 co_await std::move(again);
             };
             auto undo = body(self, id, earlier);
             Q_UNUSED(undo);
         }));
}

// Returns the threads that really moved, so the caller can tell them from the ones that didn't.
// With ids 4, 7, 9 and a refusal at 7, the result is 4 alone and 9 is never tried.
QCoro::Task<QList<qint64>> ListActions::archiveSelected(QList<qint64> ids, bool toArchive) {
    QPointer<ListActions> self(this);
    QPointer<Sms> phone(_deps.phone);
    QList<qint64> went;
    std::optional<QString> failed;
    for (qint64 id : ids) {
        try {
            if (!phone)
                break;
            auto t = phone->archive(id, toArchive);
            co_await std::move(t);
            went.append(id);
        } catch (const std::exception &e) {
            failed = stelvane::errorText(e);
            break;
        }
    }
    if (!self)
        co_return went;
    // Builds the undo from the moved threads only, so undoing a partly failed run leaves alone
    // those that never changed.
    auto undoFor = [self, toArchive](QList<qint64> done) {
        return [self, toArchive, done] {
            auto body = [](QPointer<ListActions> me, QList<qint64> threads, bool on) -> QCoro::Task<void> {
                try {
                    auto t = archiveEach(me ? QPointer<Sms>(me->_deps.phone) : nullptr, threads, on);
                    co_await std::move(t);
                } catch (const std::exception &e) {
                    if (me)
                        me->say({couldnt(on ? QStringLiteral("archive") : QStringLiteral("unarchive"), e), {}, {}, true});
                }
                if (!me)
                    co_return;
                auto again = me->reloadNow();
                co_await std::move(again);
            };
            auto undo = body(self, done, !toArchive);
            Q_UNUSED(undo);
        };
    };
    auto r = reloadNow();
    co_await std::move(r);
    if (!self)
        co_return went;
    const QString wentText =
        countText(went.size()) + (toArchive ? QStringLiteral(" archived") : QStringLiteral(" moved back to Messages"));
    if (failed) {
        QString text = QStringLiteral("Couldn't ") + (toArchive ? QStringLiteral("archive") : QStringLiteral("unarchive")) +
                       QStringLiteral(": ") + *failed;
        if (!went.isEmpty())
            text += QStringLiteral(". ") + wentText + QLatin1Char('.');
        // With nothing moved there is nothing to undo, so the toast carries no action.
        if (went.isEmpty())
            say({text, {}, {}, true});
        else
            say(withUndo(text, undoFor(went), true));
        co_return went;
    }
    say(withUndo(wentText, undoFor(went)));
    co_return went;
}

namespace {
QCoro::Task<QList<qint64>> unreadArchivedThreads(QPointer<Sms> phone) {
    QList<qint64> out;
    if (!phone)
        co_return out;
    auto asking = phone->conversationsPage(0, 0, false, true);
    const ConversationPage page = co_await std::move(asking);
    for (const QVariantMap &m : page.items) {
        const ListConversation c = ListConversation::from(m);
        if (c.unread)
            out << c.id;
    }
    co_return out;
}
} // namespace

// Counts chats, not messages: an outside chat with 5 unread messages adds 1, as does an unread
// phone thread.
QCoro::Task<ArchivedUnread> archivedUnread(QPointer<Sms> phone, QList<QPointer<InboxNetwork>> networks) {
    ArchivedUnread n;
    for (const auto &net : networks)
        if (net)
            for (const InboxChat &c : net->archivedChats())
                n.inbox += c.unreadCount > 0 ? 1 : 0;
    auto asking = unreadArchivedThreads(phone);
    n.phone = int((co_await std::move(asking)).size());
    co_return n;
}

// The outside chats are marked first, so an error from the phone leaves them read while the caller
// gets the exception instead of a count.
QCoro::Task<int> readArchived(QPointer<Sms> phone, QList<QPointer<InboxNetwork>> networks) {
    int marked = 0;
    for (const auto &net : networks)
        if (net)
            for (const InboxChat &c : net->archivedChats())
                if (c.unreadCount > 0) {
                    net->markRead(c.id);
                    ++marked;
                }
    auto asking = unreadArchivedThreads(phone);
    const QList<qint64> threads = co_await std::move(asking);
    for (qint64 id : threads) {
        if (!phone)
            throw stelvane::UserError(QStringLiteral("The phone link is gone."));
        auto t = phone->markRead(id);
        co_await std::move(t);
        ++marked;
    }
    co_return marked;
}

// Outside chats and spaces are handed over without waiting for a result; only the phone's texts
// are awaited and can be counted as failures.
QCoro::Task<void> ListActions::markAllRead(QList<ListConversation> texts, QList<InboxChat> chats,
                                           QList<ListSpace> spaces, QString tabName) {
    QPointer<ListActions> self(this);
    for (const auto &c : texts)
        readHere(c);
    for (const auto &c : chats)
        readHere(c);
    for (const auto &s : spaces)
        readHere(s);
    for (const auto &c : chats)
        if (InboxNetwork *n = _deps.network ? _deps.network(c.network) : nullptr)
            n->markRead(c.id);
    for (const auto &s : spaces)
        if (_deps.readSpace)
            _deps.readSpace(s);
    const qsizetype others = chats.size() + spaces.size();
    if (texts.isEmpty()) {
        if (others > 0)
            say({QString::number(others) + QStringLiteral(" marked as read"), {}, {}, false});
        else
            say({QStringLiteral("Nothing is unread in ") + tabName, {}, {}, false});
        co_return;
    }
    QSet<qint64> ids;
    for (const auto &c : texts)
        ids.insert(c.id);
    if (_deps.feed)
        _deps.feed->patchAll(ids, [](const QVariantMap &m) {
            QVariantMap out = m;
            out.insert(QStringLiteral("unread"), false);
            return out;
        });
    // Its own guarded pointer lets the loop finish the remaining texts even if this object is
    // destroyed meanwhile.
    QPointer<Sms> phone(_deps.phone);
    int failures = 0;
    for (const auto &c : texts) {
        try {
            if (!phone)
                throw stelvane::UserError(QStringLiteral("The phone link is gone."));
            auto t = phone->markRead(c.id);
            co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::logCaught(u"list", QStringLiteral("marking read: ") + stelvane::errorText(e));
            // One refusal doesn't stop the rest. If the phone has gone, each remaining text counts
            // as a failure.
            ++failures;
        }
    }
    if (!self)
        co_return;
    auto r = reloadNow();
    Q_UNUSED(r);
    // With 3 texts, 2 chats and 1 failure the total is 5, and the toast says "4 marked as read; 1
    // could not be".
    const qint64 total = texts.size() + others;
    if (failures > 0)
        say({QString::number(total - failures) + QStringLiteral(" marked as read; ") + QString::number(failures) +
                 QStringLiteral(" could not be"),
             {}, {}, true});
    else
        say({countText(total) + QStringLiteral(" marked as read"), {}, {}, false});
}

void ListActions::unsnooze(const QString &key) {
    if (!_deps.snoozed)
        return;
    _deps.snoozed->unsnooze(key);
    say({QStringLiteral("Back in Messages"), {}, {}, false});
}

void ListActions::snooze(const QString &key, const QString &name, const QDateTime &until) {
    if (!_deps.snoozed)
        return;
    _deps.snoozed->snooze(key, until, name);
    // The undo holds the snooze store rather than this object, so it still works once the list's
    // actions are gone.
    QPointer<Snoozed> snoozed(_deps.snoozed);
    say(withUndo(stelvane::words::t(QStringLiteral("Snoozed until {when}"),
                                    {{QStringLiteral("when"), wakeDay(until, stelvane::Clock::instance().now())}}),
                 [snoozed, key] {
        if (snoozed)
            snoozed->unsnooze(key);
    }));
}

// "Book club" with a notification gives "Snooze Book club: it leaves Messages and comes back at
// the top, with a notification."
QString ListActions::snoozeSheetTitle(const QString &name, bool withNotification) {
    return QStringLiteral("Snooze ") + name + QStringLiteral(": it leaves Messages and comes back at the top") +
           (withNotification ? QStringLiteral(", with a notification") : QString()) + QLatin1Char('.');
}

} // namespace quorvel::conversation_list
