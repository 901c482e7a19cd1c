// Snoozes of chats and messages: the offered times, waking, reminders, the
// saved form and its reading back.

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Checks the snooze store at fixed local times, first the choices offered for a given now, then
// what happens as snoozes are stored, fall due and wake. The rig joins a store to a fake clock and
// an app state and records notices, saves and wake callbacks, so the tests can count effects as
// well as read results. An attached store saves its snoozes and watches for due ones; without an
// app state it still holds them, and wakeDue can be called by hand.
QDateTime localTime(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

// The cases sit on the edges. At 16:59 the evening is offered and at 17:00 it is gone, though
// 18:00 is still an hour off. On Sunday the 8th, tomorrow and next week are the same moment,
// Monday at 9:00, and both stay in the list. On Monday the 9th at 8:00, next week means the 16th
// and not 9:00 the same day.
TEST(SnoozeChoices, TheEveningOnlyBeforeFiveAndNextWeekFromTheWeekday) {
    struct Case {
        QDateTime now;
        QStringList labels;
        QList<QDateTime> times;
    };
    const QString hour = QStringLiteral("For an hour"), three = QStringLiteral("For 3 hours"),
                  evening = QStringLiteral("Until this evening (6 PM)"), tomorrow = QStringLiteral("Until tomorrow (9 AM)"),
                  week = QStringLiteral("Until next week (Monday, 9 AM)");
    // 2026-03-04 is a Wednesday, 2026-03-08 a Sunday, 2026-03-09 a Monday.
    const Case cases[] = {
        {localTime(2026, 3, 4, 16, 59), {hour, three, evening, tomorrow, week},
         {localTime(2026, 3, 4, 17, 59), localTime(2026, 3, 4, 19, 59), localTime(2026, 3, 4, 18, 0),
          localTime(2026, 3, 5, 9, 0), localTime(2026, 3, 9, 9, 0)}},
        {localTime(2026, 3, 4, 17, 0), {hour, three, tomorrow, week},
         {localTime(2026, 3, 4, 18, 0), localTime(2026, 3, 4, 20, 0), localTime(2026, 3, 5, 9, 0),
          localTime(2026, 3, 9, 9, 0)}},
        {localTime(2026, 3, 8, 20, 0), {hour, three, tomorrow, week},
         {localTime(2026, 3, 8, 21, 0), localTime(2026, 3, 8, 23, 0), localTime(2026, 3, 9, 9, 0),
          localTime(2026, 3, 9, 9, 0)}},
        {localTime(2026, 3, 9, 8, 0), {hour, three, evening, tomorrow, week},
         {localTime(2026, 3, 9, 9, 0), localTime(2026, 3, 9, 11, 0), localTime(2026, 3, 9, 18, 0),
          localTime(2026, 3, 10, 9, 0), localTime(2026, 3, 16, 9, 0)}},
    };
    for (const Case &c : cases) {
        const auto got = Snoozed::choices(c.now);
        QStringList labels;
        QList<QDateTime> times;
        for (const auto &choice : got) {
            labels << choice.label;
            times << choice.at;
        }
        // Labels are compared as well as times, since two choices can share one time, as on the
        // Sunday.
        EXPECT_EQ(labels, c.labels) << c.now.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(times, c.times) << c.now.toString(Qt::ISODate).toStdString();
    }
}

// The store is never handed the clock, so the fake one is declared first: it is in place before
// the store is made and goes away after it. The spies come after the objects they watch for the
// same reason.
struct SnoozeRig {
    stelvane::FakeClock clock{localTime(2026, 3, 4, 12, 0).toMSecsSinceEpoch()};
    AppState state;
    Snoozed snoozed;
    QSignalSpy told{&snoozed, &Snoozed::changed};
    QSignalSpy saved{&state, &AppState::changed};
    QStringList heard;
    SnoozeRig() {
        // Both callbacks write to one list, a chat as chat|title and a message as
        // chat#id|title|words, so the order between the two kinds can be checked.
        snoozed.woke = [this](const QString &chat, const QString &title) { heard << chat + QLatin1Char('|') + title; };
        snoozed.wokeMessage = [this](const QString &chat, const QString &id, const QString &title, const QString &words) {
            heard << chat + QLatin1Char('#') + id + QLatin1Char('|') + title + QLatin1Char('|') + words;
        };
    }
    // Counted from the fake now at the moment of the call, so the same argument gives a later time
    // once the clock has moved.
    QDateTime in(int seconds) const { return QDateTime::fromMSecsSinceEpoch(clock.nowMs()).addSecs(seconds); }
};

TEST(SnoozedStore, ChatsThenMessagesWakeAtOneTickWithOneSaveAndOneNotice) {
    SnoozeRig r;
    r.snoozed.attach(r.state);
    const QString one = Snoozed::text(1), two = Snoozed::space(QStringLiteral("r2"));
    // Stored first and due before chat one, yet expected last: at one tick the chats wake before
    // the messages.
    r.snoozed.snoozeMessage(one, QStringLiteral("m9"), r.in(20), QStringLiteral("Ana"), QStringLiteral("the keys"));
    r.snoozed.snooze(two, r.in(10), QStringLiteral("Room"));
    r.snoozed.snooze(one, r.in(25), QStringLiteral("Ana"));
    EXPECT_TRUE(r.snoozed.hides(one));
    // Three things are snoozed, but the count is of chats and leaves the message out.
    EXPECT_EQ(r.snoozed.count(), 2);
    EXPECT_TRUE(r.snoozed.watching());
    // Cleared so that the counts below cover the waking alone and not the three snoozes before it.
    r.told.clear();
    r.saved.clear();
    r.clock.advance(30000); // the first tick of the watch, 12:00:30
    EXPECT_EQ(r.heard, (QStringList{two + QStringLiteral("|Room"), one + QStringLiteral("|Ana"),
                                    one + QStringLiteral("#m9|Ana|the keys")}));
    // Three wakings are gathered into one notice and one save; telling for each would give 3.
    EXPECT_EQ(r.told.count(), 1);
    EXPECT_EQ(r.saved.count(), 1);
    EXPECT_FALSE(r.snoozed.hides(one));
    EXPECT_TRUE(r.snoozed.woken(one));
    EXPECT_TRUE(r.snoozed.woken(two));
    const auto reminders = r.snoozed.remindersIn(one);
    ASSERT_EQ(reminders.size(), 1);
    EXPECT_EQ(reminders[0].at, localTime(2026, 3, 4, 12, 0, 30)); // when it woke, not when it was due
    EXPECT_EQ(reminders[0].id, QStringLiteral("m9"));
    EXPECT_FALSE(r.snoozed.watching()); // nothing left to wake
    // Snoozing a woken chat clears its mark; opening clears it too.
    r.snoozed.snooze(two, r.in(60), QStringLiteral("Room"));
    EXPECT_FALSE(r.snoozed.woken(two));
    r.snoozed.opened(one);
    EXPECT_FALSE(r.snoozed.woken(one));
}

TEST(SnoozedStore, RemovingWhatIsNotThereNeitherSavesNorTells) {
    SnoozeRig r;
    r.snoozed.attach(r.state);
    // A snooze that is not yet due, so wakeDue has something to look at and must leave it alone.
    // The chat has not woken either, so opening it finds no mark to clear.
    r.snoozed.snooze(Snoozed::text(1), r.in(60), QStringLiteral("A"));
    r.told.clear();
    r.saved.clear();
    r.snoozed.unsnooze(Snoozed::text(2));
    r.snoozed.opened(Snoozed::text(1));
    r.snoozed.unsnoozeMessage(Snoozed::text(1), QStringLiteral("x"));
    r.snoozed.dismiss(Snoozed::text(1), QStringLiteral("x"));
    r.snoozed.wakeDue();
    EXPECT_EQ(r.told.count(), 0);
    EXPECT_EQ(r.saved.count(), 0);
}

TEST(SnoozedStore, RemindersBelongToTheirOwnThreadAndTheShowMarkToItsChat) {
    SnoozeRig r;
    r.snoozed.snoozeMessage(Snoozed::text(5), QStringLiteral("a"), r.in(-1), QString(), QStringLiteral("five"));
    // The key text:5 is the start of text:55, so a lookup by bare prefix would give chat 5 both
    // reminders.
    r.snoozed.snoozeMessage(Snoozed::text(55), QStringLiteral("b"), r.in(-1), QString(), QStringLiteral("fifty-five"));
    r.snoozed.wakeDue();
    const auto five = r.snoozed.remindersIn(Snoozed::text(5));
    ASSERT_EQ(five.size(), 1);
    EXPECT_EQ(five[0].words, QStringLiteral("five"));
    // Snoozing it again takes the reminder away.
    r.snoozed.snoozeMessage(Snoozed::text(5), QStringLiteral("a"), r.in(60), QString(), QStringLiteral("five"));
    EXPECT_TRUE(r.snoozed.remindersIn(Snoozed::text(5)).isEmpty());

    // The mark names both chat and message. Chat 55 asks first and must leave it in place, chat 5
    // then takes it, and taking removes it, so a second ask gets nothing.
    r.snoozed.showLater(Snoozed::message(Snoozed::text(5), QStringLiteral("a")));
    EXPECT_EQ(r.snoozed.takeShow(Snoozed::text(55)), std::nullopt);
    EXPECT_EQ(r.snoozed.takeShow(Snoozed::text(5)), QStringLiteral("a"));
    EXPECT_EQ(r.snoozed.takeShow(Snoozed::text(5)), std::nullopt);
}

TEST(SnoozedStore, WithoutAStoreNothingWatches) {
    SnoozeRig r;
    r.snoozed.snooze(Snoozed::text(1), r.in(10), QStringLiteral("A"));
    EXPECT_FALSE(r.snoozed.watching());
    // The snooze is held, but with no app state attached no timer is started for it.
    EXPECT_EQ(r.clock.activeTimers(), 0);
}

TEST(SnoozedStore, TheSavedFormReadsBackAndTheWatchRunsAgain) {
    SnoozeRig r;
    r.snoozed.attach(r.state);
    r.snoozed.snooze(Snoozed::text(1), r.in(40), QStringLiteral("Ana"));
    r.snoozed.snoozeMessage(Snoozed::text(2), QStringLiteral("m"), r.in(40), QStringLiteral("Bo"), QStringLiteral("w"));
    // The whole store is one JSON text under one key: "u" holds chats by their key, "m" messages
    // by chat#id, with times in milliseconds. The woken list "w" is written even when empty, while
    // "r" is left out when there are no reminders.
    const auto doc = stelvane::parseJson(r.state.choice(QStringLiteral("snoozed"), {}).toUtf8());
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["u"]["text:1"]["at"], r.in(40).toMSecsSinceEpoch());
    EXPECT_EQ((*doc)["u"]["text:1"]["t"], "Ana");
    EXPECT_TRUE((*doc)["w"].is_array());
    EXPECT_EQ((*doc)["m"]["text:2#m"]["x"], "w");
    EXPECT_FALSE(doc->contains("r"));

    // A second store on the same settings: a later start.
    Snoozed again;
    // This store has no wake callbacks set, and the advance below wakes a chat and a message in
    // it.
    again.attach(r.state);
    EXPECT_TRUE(again.hides(Snoozed::text(1)));
    EXPECT_EQ(again.messageUntil(Snoozed::text(2), QStringLiteral("m")), r.in(40));
    EXPECT_TRUE(again.watching());
    // The snoozes are due at 40 s, which a tick at 30 s is too early for, so the clock goes on to
    // 60 s.
    r.clock.advance(60000);
    EXPECT_FALSE(again.hides(Snoozed::text(1)));
    EXPECT_TRUE(again.woken(Snoozed::text(1)));
    EXPECT_EQ(again.remindersIn(Snoozed::text(2)).size(), 1);
}

TEST(SnoozedStore, AnUnreadableValueIsSetAsideAndTheRestReads) {
    {
        SnoozeRig r;
        // Set before attach, because attach is what reads the saved value.
        r.state.set(QStringLiteral("snoozed"), QStringLiteral("{not json"));
        r.snoozed.attach(r.state);
        EXPECT_EQ(r.snoozed.count(), 0);
        EXPECT_EQ(r.state.choice(QStringLiteral("snoozed_unreadable"), {}), QStringLiteral("{not json"));
        r.snoozed.snooze(Snoozed::text(1), r.in(10), QStringLiteral("A"));
        // The new snooze saves over the main key, and the copy of the unreadable text has to
        // outlive that.
        EXPECT_EQ(r.state.choice(QStringLiteral("snoozed_unreadable"), {}), QStringLiteral("{not json"));
    }
    SnoozeRig r;
    // The text parses, so bad entries are dropped one by one: text:1 has a word for its time and
    // the 4 in "w" is no chat key. The time of text:2 is long past, but reading does not wake it,
    // so it still hides its chat.
    r.state.set(QStringLiteral("snoozed"),
                QStringLiteral(R"({"u":{"text:1":{"at":"soon","t":"A"},"text:2":{"at":1,"t":"B"}},"w":["text:3",4]})"));
    r.snoozed.attach(r.state);
    EXPECT_FALSE(r.snoozed.hides(Snoozed::text(1)));
    EXPECT_TRUE(r.snoozed.hides(Snoozed::text(2)));
    EXPECT_TRUE(r.snoozed.woken(Snoozed::text(3)));
    EXPECT_FALSE(r.state.has(QStringLiteral("snoozed_unreadable")));
}

} // namespace
} // namespace quorvel
