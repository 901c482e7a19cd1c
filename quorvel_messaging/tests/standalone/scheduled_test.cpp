/*
 * Drives Scheduled, which holds messages until their time and then hands them to a sender, with a
 * fake clock in place of real waiting. Linking to a settings store brings in the saved list and
 * starts the timer, and advancing the clock by a tick lets due messages go out. Sent ones leave
 * the list and its saved copy; failed ones stay with a count of tries. Service swaps in a
 * recording sender, ConsoleRoutes keeps the default one over StandaloneCalls, and the last test
 * runs AppState settings through two starts.
 */
#include "store_fixture.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/standalone/standalone_calls.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QHash>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

// A settings map standing in for the settings store.
struct Settings {
    QHash<QString, QString> values;
    // Both functions hold this pointer, so a Settings must stay in place for as long as the linked
    // Scheduled may read or write. A key not in the map gives nullopt, which differs from a stored
    // empty text.
    void linkTo(Scheduled &s) {
        s.link([this](QString k) -> std::optional<QString> {
            auto it = values.constFind(k);
            return it == values.cend() ? std::nullopt : std::optional<QString>(*it);
        }, [this](QString k, QString v) { values.insert(k, v); });
    }
    Json saved() const { return stelvane::parseJson(values.value(QString::fromLatin1(Scheduled::kKey)).toUtf8()).value(); }
};

// Member order matters: phone must exist before scheduled is built from it, and the clock and
// settings outlive scheduled because destruction runs in reverse.
struct Service {
    stelvane::FakeClock clock;
    Settings settings;
    Sms phone;
    Scheduled scheduled{phone};
    QStringList sent;
    bool works = true;

    Service() {
        scheduled.setSender([this](ScheduledMessage m) -> QCoro::Task<bool> {
            sent.append(m.text);
            co_return works;
        });
    }
    QDateTime in(qint64 ms) const { return QDateTime::fromMSecsSinceEpoch(clock.nowMs() + ms); }
};

const ScheduleTarget kAnn{QStringLiteral("text"), QStringLiteral("@ann"), QStringLiteral("Ann")};

TEST(Scheduled, OnlyALinkedServiceRunsItsTimer) {
    Service s;
    // Already a second overdue when added, so nothing but the missing link holds it back during
    // the next two ticks.
    s.scheduled.add(kAnn, QStringLiteral("early"), s.in(-1000));
    EXPECT_FALSE(s.scheduled.timerRunning());
    s.clock.advance(Scheduled::kTickMs * 2);
    EXPECT_TRUE(s.sent.isEmpty());

    s.settings.linkTo(s.scheduled);
    EXPECT_TRUE(s.scheduled.timerRunning());
    s.clock.advance(Scheduled::kTickMs);
    EXPECT_EQ(s.sent, QStringList{"early"});
    EXPECT_TRUE(s.scheduled.items().isEmpty());
    EXPECT_FALSE(s.scheduled.timerRunning());
    // The key is spelled out instead of using kKey, so a changed key, which would lose lists saved
    // earlier, fails here.
    EXPECT_EQ(s.settings.values.value(QStringLiteral("scheduled_messages")), QStringLiteral("[]"));
}

TEST(Scheduled, ANextStartReadsTheListBackAndSendsOnTime) {
    Service first;
    first.settings.linkTo(first.scheduled);
    first.scheduled.add(kAnn, QStringLiteral("later"), first.in(40'000));
    first.scheduled.add(ScheduleTarget{QStringLiteral("group"), QStringLiteral("g1"), QString()},
                        QStringLiteral("sooner"), first.in(20'000));
    const Json saved = first.settings.saved();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]["x"], "sooner"); // kept in time order
    // A message without names, tries or problem holds only the five keys.
    std::vector<std::string> keys;
    // Order counts in this comparison: sorted keys would put "at" first.
    for (auto it = saved[0].begin(); it != saved[0].end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "k", "t", "x", "at"}));

    Service next;
    // Nothing but the saved text passes to the second service, so what it knows must come from the
    // JSON. Its clock first moves 30 s, past the 20 s message but short of the 40 s one; 45 s then
    // releases the other.
    next.settings.values = first.settings.values;
    next.settings.linkTo(next.scheduled);
    ASSERT_EQ(next.scheduled.items().size(), 2);
    EXPECT_EQ(next.scheduled.items()[1].who, QStringLiteral("Ann"));
    EXPECT_TRUE(next.scheduled.timerRunning());
    next.clock.advance(30'000);
    EXPECT_EQ(next.sent, QStringList{"sooner"});
    next.clock.advance(15'000);
    EXPECT_EQ(next.sent, (QStringList{"sooner", "later"}));
}

TEST(Scheduled, ThreeFailedTriesEndTheTimersAttempts) {
    Service s;
    s.works = false;
    s.settings.linkTo(s.scheduled);
    const QString id = s.scheduled.add(kAnn, QStringLiteral("x"), s.in(0)).id;
    // Five ticks leave room for five sends, yet three happen: after the third failure the message
    // stays listed but is no longer tried.
    s.clock.advance(Scheduled::kTickMs * 5);
    EXPECT_EQ(s.sent.size(), 3);
    ASSERT_EQ(s.scheduled.items().size(), 1);
    EXPECT_EQ(s.scheduled.items()[0].tries, 3);
    EXPECT_EQ(s.scheduled.items()[0].problem, Scheduled::kNotReached);
    EXPECT_EQ(s.settings.saved()[0]["n"], 3);

    // A send by hand works even after the timer has given up. It sets tries to 1, leaving two
    // before the limit, so the sends add up to 3 + 1 + 2 = 6.
    EXPECT_FALSE(waitFor(s.scheduled.sendNow(id)));
    EXPECT_EQ(s.scheduled.items()[0].tries, 1); // counted afresh
    s.clock.advance(Scheduled::kTickMs * 5);
    EXPECT_EQ(s.sent.size(), 6); // the timer tries twice more

    s.scheduled.cancel(id);
    EXPECT_FALSE(s.scheduled.timerRunning());
    EXPECT_FALSE(waitFor(s.scheduled.sendNow(id)));
}

TEST(Scheduled, IdsDifferWithinOneMoment) {
    Service s;
    // The fake clock stands still between the two adds, so time alone can't tell the ids apart.
    const auto a = s.scheduled.add(kAnn, QStringLiteral("a"), s.in(1000));
    const auto b = s.scheduled.add(kAnn, QStringLiteral("b"), s.in(1000));
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(s.scheduled.forConversation(QStringLiteral("text"), QStringLiteral("@ann")).size(), 2);
    EXPECT_TRUE(s.scheduled.forConversation(QStringLiteral("group"), QStringLiteral("@ann")).isEmpty());
}

// The default sender over the console's answerer.
struct ConsoleRoutes {
    testing::StoreFolder folder;
    std::shared_ptr<StandaloneCalls> calls = StandaloneCalls::on(folder.files());
    Sms phone{calls};
    Scheduled scheduled{phone};
    QStringList friendTexts;
    bool friendsWork = false;

    ConsoleRoutes() {
        waitFor(calls->loadAgain());
        phone.setStandalone(true);
        Scheduled::Routes routes;
        routes.friends = [this](QString address, QString text) -> QCoro::Task<bool> {
            friendTexts.append(address + QLatin1Char(' ') + text);
            co_return friendsWork;
        };
        scheduled.setRoutes(routes);
    }
    // Goes straight to sendScheduled, past the list and the timer, so its id need not belong to an
    // added message.
    ScheduledMessage message(const QString &kind, const QString &thread) const {
        ScheduledMessage m;
        m.id = QStringLiteral("1-0");
        m.kind = kind;
        m.thread = thread;
        m.text = QStringLiteral("hello");
        return m;
    }
};

TEST(Scheduled, TextRoutesOnTheConsole) {
    ConsoleRoutes r;
    // One username: the friends service first, then the phone link, whose
    // failed text is a failed try, not a send.
    EXPECT_FALSE(waitFor(r.scheduled.sendScheduled(r.message(QStringLiteral("text"), QStringLiteral("@ann")))));
    EXPECT_EQ(r.friendTexts, QStringList{"@ann hello"});
    const ChatThread &ann = r.calls->chats().threadWith(QStringLiteral("@ann"));
    ASSERT_EQ(ann.rows.size(), 1);
    EXPECT_EQ(ann.rows[0].state, QStringLiteral("failed"));
    r.friendsWork = true;
    EXPECT_TRUE(waitFor(r.scheduled.sendScheduled(r.message(QStringLiteral("text"), QStringLiteral("@ann")))));
    EXPECT_EQ(r.friendTexts.size(), 2);

    // Only commas: nothing to send to.
    EXPECT_FALSE(waitFor(r.scheduled.sendScheduled(r.message(QStringLiteral("text"), QStringLiteral(",,")))));
    // No network or room for these routes here.
    EXPECT_FALSE(waitFor(r.scheduled.sendScheduled(r.message(QStringLiteral("inbox"), QStringLiteral("nochat")))));
    EXPECT_FALSE(waitFor(r.scheduled.sendScheduled(r.message(QStringLiteral("space"), QString(64, 'a')))));
    EXPECT_FALSE(waitFor(r.scheduled.sendScheduled(r.message(QStringLiteral("fax"), QStringLiteral("x")))));
}

TEST(Scheduled, TwoAddressesFailWithTheAnswerersRefusal) {
    stelvane::FakeClock clock;
    ConsoleRoutes r;
    Settings settings;
    settings.linkTo(r.scheduled);
    // Two addresses pass by the friends route and reach the answerer, whose refusal is kept as the
    // problem in place of the general kNotReached.
    r.scheduled.add(ScheduleTarget{QStringLiteral("text"), QStringLiteral("@ann,@bob"), QString()},
                    QStringLiteral("to both"), QDateTime::fromMSecsSinceEpoch(clock.nowMs()));
    clock.advance(Scheduled::kTickMs);
    ASSERT_EQ(r.scheduled.items().size(), 1);
    EXPECT_EQ(r.scheduled.items()[0].tries, 1);
    EXPECT_EQ(r.scheduled.items()[0].problem,
              QStringLiteral("Only words to one friend can be sent from this computer yet"));
    EXPECT_TRUE(r.friendTexts.isEmpty());
}

TEST(Scheduled, ASecondStartOfTheConsoleFindsItsScheduledMessages) {
    stelvane::FakeClock clock;
    testing::StoreFolder folder;
    Sms phone;
    // Each call puts a new answerer over the same folder into the one phone, so a second call acts
    // as a restart that must read its state back from the files.
    const auto start = [&]() {
        auto calls = StandaloneCalls::on(folder.files());
        waitFor(calls->loadAgain());
        phone.setCalls(calls);
        phone.setStandalone(true);
        return calls;
    };
    {
        auto calls = start();
        AppState settings{phone};
        waitFor(settings.load());
        Scheduled scheduled{phone};
        scheduled.link(settings);
        scheduled.add(kAnn, QStringLiteral("see you"), QDateTime::fromMSecsSinceEpoch(clock.nowMs() + 20'000));
        // The writes must finish before the second start, which might otherwise read the folder
        // without the new message.
        waitFor(calls->writesFinished());
    }
    auto calls = start();
    AppState settings{phone};
    waitFor(settings.load());
    Scheduled scheduled{phone};
    QStringList sent;
    scheduled.setSender([&](ScheduledMessage m) -> QCoro::Task<bool> {
        sent.append(m.text);
        co_return true;
    });
    // Comes after loading the settings and setting the sender, because linking reads the saved
    // list and starts the timer for it.
    scheduled.link(settings);
    ASSERT_EQ(scheduled.items().size(), 1);
    EXPECT_EQ(scheduled.items()[0].text, QStringLiteral("see you"));
    clock.advance(30'000);
    EXPECT_EQ(sent, QStringList{"see you"});
    EXPECT_EQ(settings.choice(QString::fromLatin1(Scheduled::kKey), QString()), QStringLiteral("[]"));
}

} // namespace
} // namespace quorvel
