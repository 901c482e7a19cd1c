// The list's actions against the real standalone store: archive with Undo,
// archiving a selection that fails part way, mute, pin, mark all read.

#include "quorvel_messaging/chat_helpers/conversation_feed.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/conversation_list/list_actions.h"
#include "quorvel_screens/conversation_list/list_hold.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"

#include "quorvel_messaging/tests/standalone/store_fixture.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::conversation_list {
namespace {

using stelvane::testing::waitFor;

// The store, with chosen calls made to fail.
class FailingCalls : public SmsCalls {
public:
    // The inner store is shared with ListStore, which loads it before wrapping it here.
    explicit FailingCalls(std::shared_ptr<StandaloneCalls> inner) : _inner(std::move(inner)) {}
    // Empty at first, so the calls made while ListStore is built go through; tests set it
    // afterwards.
    QString failMethod;
    // Left empty, every call of failMethod counts; otherwise only those whose "name" argument
    // equals it.
    QString failFlag; // threadFlag's name to fail
    // With 2, the first two matching calls pass and the third throws. It then stays at 0, so later
    // matching calls throw too until failMethod is changed.
    int failAfter = 0; // calls of that method that still go through
    // This is a coroutine, so the exception reaches whoever awaits the task. The arguments are
    // taken by value and live in the coroutine's frame while it is suspended.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        const QVariantMap a = arguments.toMap();
        if (method == failMethod && (failFlag.isEmpty() || a.value(QStringLiteral("name")).toString() == failFlag)) {
            if (failAfter == 0)
                throw std::runtime_error("the store is busy");
            --failAfter;
        }
        // Calls that are let through reach the real store, so after a partial failure its contents
        // show exactly what went.
        auto t = _inner->invokeMethod(method, arguments);
        co_return co_await std::move(t);
    }

private:
    std::shared_ptr<StandaloneCalls> _inner;
};

// The order of the members matters. ListActions gets plain pointers to the phone, feed, snoozed
// and hold, so it is declared last and destroyed before them; the folder comes first and outlives
// the store working in it.
struct ListStore {
    quorvel::testing::StoreFolder folder;
    std::shared_ptr<StandaloneCalls> store = StandaloneCalls::on(folder.files());
    std::shared_ptr<FailingCalls> calls;
    std::unique_ptr<Sms> phone;
    std::unique_ptr<ConversationFeed> feed;
    Snoozed snoozed;
    ListHold hold;
    QList<ListToast> toasts;
    int reloads = 0;
    std::unique_ptr<ListActions> actions;

    // The order is load the store, wrap it, bring the texts in, then make and load the feed, so
    // the feed's first load already finds every chat.
    explicit ListStore(int chats) {
        waitFor(store->loadAgain());
        calls = std::make_shared<FailingCalls>(store);
        phone = std::make_unique<Sms>(calls);
        phone->setStandalone(true);
        // Each text has its own sender and so makes its own unread conversation. Counting from 1
        // gives @friend1 the time 1000 and @friend3 the time 3000, the newest.
        for (int i = 1; i <= chats; ++i)
            waitFor(phone->netTextIn(QStringLiteral("@friend%1").arg(i), QStringLiteral("hello %1").arg(i), 1000 * i,
                                     QStringLiteral("m%1").arg(i)));
        feed = std::make_unique<ConversationFeed>(*phone, false, nullptr);
        ListActionsDeps deps;
        deps.phone = phone.get();
        deps.feed = feed.get();
        deps.snoozed = &snoozed;
        deps.hold = &hold;
        // Toasts are kept and not shown, so a test can read them and press Undo by calling
        // onAction. The lambda holds this, so a ListStore must not be moved.
        deps.toast = [this](ListToast t) { toasts.append(std::move(t)); };
        // The count goes up before the load begins: a test that waits for it knows a reload has
        // started, not that it has ended. The tests then check the store through ids() and not the
        // feed.
        deps.reload = [this]() -> QCoro::Task<void> {
            ++reloads;
            auto t = feed->load();
            co_await std::move(t);
        };
        actions = std::make_unique<ListActions>(deps);
        // Loaded directly and not through deps.reload, so reloads is still 0 when a test starts.
        waitFor(feed->load());
    }
    // Asks the phone anew each time, so rows taken before an action keep their old flags and must
    // be fetched again to see its effect.
    QList<ListConversation> conversations(bool archived = false) {
        const ConversationPage page = waitFor(phone->conversationsPage(0, 0, false, archived));
        QList<ListConversation> out;
        for (const auto &m : page.items)
            out.append(ListConversation::from(m));
        return out;
    }
    // Sorted, so comparisons don't depend on the order in which the page lists its rows.
    QList<qint64> ids(bool archived = false) {
        QList<qint64> out;
        for (const auto &c : conversations(archived))
            out.append(c.id);
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(ListActionsTest, ArchiveTellsAndUndoBringsItBack) {
    ListStore s(2);
    const ListConversation first = s.conversations().first();
    waitFor(s.actions->archive(first));
    ASSERT_EQ(s.toasts.size(), 1);
    EXPECT_EQ(s.toasts[0].text, QStringLiteral("Archived"));
    EXPECT_EQ(s.toasts[0].action, QStringLiteral("Undo"));
    EXPECT_EQ(s.ids(true), QList<qint64>{first.id});
    // Archiving may already have reloaded, so Undo is measured from the count at this point.
    const int reloads = s.reloads;
    // onAction returns nothing to wait on; the undo is done once the event loop has run, hence
    // pumpUntil before the store is read.
    s.toasts[0].onAction();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return s.reloads > reloads + 0; }));
    EXPECT_TRUE(s.ids(true).isEmpty());
    EXPECT_EQ(s.ids().size(), 2);
}

// A failure part way through a selection was silent and left part of it
// archived unseen: it is told, with the count that went and Undo for those.
TEST(ListActionsTest, ASelectionThatFailsPartWayTellsHowManyWentWithUndo) {
    ListStore s(3);
    const QList<qint64> all = s.ids();
    s.calls->failMethod = QStringLiteral("archive");
    s.calls->failAfter = 2;
    // Of three ids the first two go through and the third throws. The result holds just those that
    // went, in the order given, and the exception doesn't reach the caller.
    const QList<qint64> went = waitFor(s.actions->archiveSelected(all, true));
    EXPECT_EQ(went, all.mid(0, 2));
    EXPECT_EQ(s.ids(true), all.mid(0, 2));
    ASSERT_EQ(s.toasts.size(), 1);
    const ListToast t = s.toasts[0];
    EXPECT_TRUE(t.danger);
    // The toast joins the action, the exception's own text and then the count that went, so both
    // parts are looked for separately.
    EXPECT_TRUE(t.text.startsWith(QStringLiteral("Couldn't archive: the store is busy"))) << t.text.toStdString();
    EXPECT_TRUE(t.text.contains(QStringLiteral("2 conversations archived"))) << t.text.toStdString();
    EXPECT_EQ(t.action, QStringLiteral("Undo"));
    EXPECT_GE(s.reloads, 1);
    // failAfter has run down to 0, so any further "archive" call would throw; the name is cleared
    // to let Undo through.
    s.calls->failMethod.clear();
    const int before = s.reloads;
    t.onAction();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return s.reloads > before; }));
    EXPECT_TRUE(s.ids(true).isEmpty());

    // All at once: one toast with the count and Undo.
    s.toasts.clear();
    // Undo has brought all three back, so the whole selection is archived from a fresh start.
    waitFor(s.actions->archiveSelected(all, true));
    ASSERT_EQ(s.toasts.size(), 1);
    EXPECT_EQ(s.toasts[0].text, QStringLiteral("3 conversations archived"));
    EXPECT_FALSE(s.toasts[0].danger);
}

// A failed mute reloaded nothing and said nothing.
TEST(ListActionsTest, MuteTellsItsOutcomeAndAFailure) {
    // mute works as a toggle whose direction comes from the row passed in: the first call gets an
    // unmuted row and mutes it.
    ListStore s(1);
    const ListConversation c = s.conversations().first();
    waitFor(s.actions->mute(c));
    ASSERT_EQ(s.toasts.size(), 1);
    EXPECT_EQ(s.toasts[0].text, QStringLiteral("Muted. Messages still arrive, quietly."));
    EXPECT_TRUE(s.conversations().first().muted);

    s.calls->failMethod = QStringLiteral("threadFlag");
    // Only the threadFlag call named "muted" is refused.
    s.calls->failFlag = QStringLiteral("muted");
    const int reloads = s.reloads;
    // The row is fetched again because the old copy still says unmuted; with the fresh one the
    // same call tries to unmute, as the toast's wording shows.
    waitFor(s.actions->mute(s.conversations().first()));
    ASSERT_EQ(s.toasts.size(), 2);
    EXPECT_EQ(s.toasts[1].text, QStringLiteral("Couldn't unmute: the store is busy"));
    EXPECT_TRUE(s.toasts[1].danger);
    // Exactly one reload after the failure, which sets the rows back to what the store holds.
    EXPECT_EQ(s.reloads, reloads + 1);
}

TEST(ListActionsTest, PinFailureNamesTheActionAndReloads) {
    ListStore s(1);
    // failFlag stays empty and failAfter is 0, so the first threadFlag call of any name throws and
    // nothing is pinned in the store.
    s.calls->failMethod = QStringLiteral("threadFlag");
    waitFor(s.actions->pin(s.conversations().first()));
    ASSERT_EQ(s.toasts.size(), 1);
    EXPECT_EQ(s.toasts[0].text, QStringLiteral("Couldn't pin: the store is busy"));
    EXPECT_FALSE(s.conversations().first().pinned);
}

// Texts and network chats are counted together, 2 + 1 = 3 conversations, but chats alone give a
// bare "2 marked as read". A failed text doesn't stop the ones after it.
TEST(ListActionsTest, MarkAllReadCountsEachKindAndItsFailures) {
    struct Case {
        const char *name;
        int texts;
        int chats;
        int failAfter; // -1: nothing fails
        const char *toast;
        bool danger;
    };
    const Case cases[] = {
        {"one text", 1, 0, -1, "1 conversation marked as read", false},
        {"texts and a chat", 2, 1, -1, "3 conversations marked as read", false},
        {"chats only: a bare number", 0, 2, -1, "2 marked as read", false},
        {"nothing", 0, 0, -1, "Nothing is unread in Messages", false},
        {"two of five fail", 5, 0, 3, "3 marked as read; 2 could not be", true},
    };
    for (const Case &c : cases) {
        ListStore s(c.texts);
        // Set after the store is built. With 3 of 5 allowed, three markRead calls pass and two
        // throw, hence "3 marked as read; 2 could not be".
        if (c.failAfter >= 0) {
            s.calls->failMethod = QStringLiteral("markRead");
            s.calls->failAfter = c.failAfter;
        }
        QList<InboxChat> chats;
        for (int i = 0; i < c.chats; ++i)
            chats.append(InboxChat{QStringLiteral("fake"), QString::number(i), QStringLiteral("c"), {}, 1, 1});
        // Taken before the call as its input; the loop below makes sure every row starts unread,
        // or the counts would prove nothing.
        const QList<ListConversation> unread = s.conversations();
        for (const auto &u : unread)
            EXPECT_TRUE(u.unread) << c.name;
        // The last argument is the place named when there was nothing to do: "Nothing is unread in
        // Messages".
        waitFor(s.actions->markAllRead(unread, chats, {}, QStringLiteral("Messages")));
        ASSERT_EQ(s.toasts.size(), 1) << c.name;
        EXPECT_EQ(s.toasts[0].text.toStdString(), c.toast) << c.name;
        EXPECT_EQ(s.toasts[0].danger, c.danger) << c.name;
        int stillUnread = 0;
        for (const auto &u : s.conversations())
            stillUnread += u.unread ? 1 : 0;
        // The store must agree with the toast: 5 texts less the 3 let through leaves 2 unread, and
        // 0 where no failure was set.
        EXPECT_EQ(stillUnread, c.failAfter >= 0 ? c.texts - c.failAfter : 0) << c.name;
    }
}

TEST(ListActionsTest, SnoozeUntilTomorrowNineTellsTheDayAndUndoes) {
    // One minute before 17:00, when one of the choices drops out: 16:59 offers five and 17:00
    // four. Declared before the store, the clock also outlives it.
    stelvane::FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(16, 59)).toMSecsSinceEpoch());
    ListStore s(0);
    const auto choices = Snoozed::choices(clock.now());
    EXPECT_EQ(choices.size(), 5);
    EXPECT_EQ(Snoozed::choices(QDateTime(QDate(2026, 3, 4), QTime(17, 0))).size(), 4);
    // Looked up by its label and not its place, as the number of choices changes with the hour.
    const auto tomorrow = std::find_if(choices.begin(), choices.end(), [](const SnoozeChoice &c) {
        return c.label == QStringLiteral("Until tomorrow (9 AM)");
    });
    ASSERT_NE(tomorrow, choices.end());
    // The store holds no chats here: snoozing needs just the key, the name and the time to wake.
    s.actions->snooze(Snoozed::text(7), QStringLiteral("Ann"), tomorrow->at);
    ASSERT_EQ(s.toasts.size(), 1);
    EXPECT_EQ(s.toasts[0].text, QStringLiteral("Snoozed until Tomorrow 9:00 AM"));
    EXPECT_TRUE(s.snoozed.hides(Snoozed::text(7)));
    EXPECT_EQ(wakeText(*s.snoozed.until(Snoozed::text(7)), clock.now()), QStringLiteral("Until Tomorrow 9:00 AM"));
    // This Undo takes effect at once, so unlike the one for archiving it needs no pumping of the
    // event loop.
    s.toasts[0].onAction();
    EXPECT_FALSE(s.snoozed.hides(Snoozed::text(7)));
    EXPECT_EQ(ListActions::snoozeSheetTitle(QStringLiteral("Ann"), false),
              QStringLiteral("Snooze Ann: it leaves Messages and comes back at the top."));
}

} // namespace
} // namespace quorvel::conversation_list
