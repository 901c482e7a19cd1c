/*
 * Drives a compose screen through fake services: a phone search, a network search over a short
 * contact list, and recorders for what was asked and opened. Text put in the field reaches the
 * searches after a pause, so the tests move a fake clock and run the event loop before they look
 * at results. People who are picked, or typed as addresses, go on through next, which asks for a
 * thread number and passes it to the opener. The last test puts in a network search it can hold
 * back, so that answers arrive out of order.
 */
#include "composer_fakes.h"

#include "quorvel_screens/conversation/new_message/compose_screen.h"

#include "brisomar/src/components/text_field.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using conversation::ComposeScreen;
using conversation::ComposeServices;

// A row of the results that is still shown (old rows go at the next turn).
bool rowShown(const QWidget &screen, const QString &name) {
    // Old and new rows can share a name for a while, so one match that is not hidden is enough.
    // isHidden is asked rather than isVisible because the tests never show the screen, and
    // children of an unshown window are not visible.
    for (QWidget *w : screen.findChildren<QWidget *>(name))
        if (!w->isHidden())
            return true;
    return false;
}

TEST(ComposeScreen, TypedAddressTest) {
    struct Row {
        const char *text;
        bool passes;
    } rows[] = {
        {"+1 (555) 010-2000", true}, {"555.010.2000", true}, {"55", false},  {"5a5", false},
        {"ann@host", false},         {"a@b.c", true},        {"  a@b.c ", true}, {"bob", false},
        {"@bob", false},             {"Ann Lee", false},     {"a b@c.d", false}, {"a@@b.c", false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ComposeScreen::typedAddress(QString::fromUtf8(r.text)), r.passes) << r.text;
}

// The screen on a fake clock, a phone search that answers by text and
// networks that answer when told.
struct ComposeRig {
    stelvane::FakeClock clock{1'800'000'000'000};
    QStringList phoneAsked;
    QStringList networksAsked;
    QList<std::tuple<qint64, QStringList, std::optional<QString>>> opened;
    QStringList threadAsked;
    QList<InboxContact> contacts{{QStringLiteral("tg"), QStringLiteral("7"), QStringLiteral("Bob Tg"),
                                  QStringLiteral("+1555"), std::nullopt, std::nullopt}};
    // Network answers held back until let go.
    bool holdNetworks = false;
    QList<std::function<void()>> release;

    // The lambdas keep a pointer to this rig, so it must stay where it is and outlive the screen.
    // The tests declare it before the screen, and locals are destroyed in reverse order.
    ComposeServices services() {
        ComposeServices s;
        s.searchContacts = [this](QString text) -> QCoro::Task<ContactMaps> {
            phoneAsked << text;
            ContactMaps out;
            // The typed text must be a beginning of "bob": "b" and "bob" find him, "bobby" does
            // not. The second condition is needed because a string starts with the empty one too,
            // and a blank field would otherwise find Bob.
            if (QStringLiteral("bob").startsWith(text.trimmed()) && !text.trimmed().isEmpty())
                out.append({{QStringLiteral("address"), QStringLiteral("@bob")},
                            {QStringLiteral("name"), QStringLiteral("Bob")},
                            {QStringLiteral("label"), std::nullopt}});
            co_return out;
        };
        s.threadFor = [this](QStringList addresses) -> QCoro::Task<qint64> {
            threadAsked << addresses.join(QLatin1Char(','));
            // The number tells how many addresses were asked for: one gives 41, three give 43.
            co_return qint64(40 + addresses.size());
        };
        s.readyNetworks = [] { return QList<OutsideNetwork>{{QStringLiteral("tg"), QStringLiteral("Telegram")}}; };
        s.findPeople = [this](QString network, QString text) -> QCoro::Task<QList<InboxContact>> {
            networksAsked << network + QLatin1Char('|') + text;
            QList<InboxContact> answer;
            for (InboxContact c : contacts) {
                // The asked text is added to the name, so "Bob Tg" asked with "bob" answers "Bob
                // Tg bob". The loop works on copies, which keeps contacts unchanged for the next
                // search.
                c.name += QLatin1Char(' ') + text;
                answer << c;
            }
            co_return answer;
        };
        s.openThread = [this](QWidget *, qint64 thread, QList<Person> people, std::optional<QString> draft) {
            QStringList a;
            for (const Person &p : people)
                a << p.address;
            opened.append({thread, a, draft});
        };
        return s;
    }
    // The default lies 10 ms past the screen's 120 ms pause, so one call is enough to let a typed
    // text be searched. Events are processed after the clock moves, for work that the move has
    // queued.
    void settle(qint64 ms = 130) {
        clock.advance(ms);
        QCoreApplication::processEvents();
    }
};

TEST(ComposeScreen, TypingBobPickingAndNextOpensTheThreadWithTheDraft) {
    ComposeRig rig;
    ComposeScreen screen(rig.services(), QStringLiteral("draft words"));
    rig.settle();
    EXPECT_EQ(rig.phoneAsked, QStringList{""});
    EXPECT_TRUE(rig.networksAsked.isEmpty()) << "an empty text asks no outside network";
    EXPECT_FALSE(screen.nextEnabled());

    // No time passes between the three texts, so "b" and "bo" must never reach a search.
    screen.setToText(QStringLiteral("b"));
    screen.setToText(QStringLiteral("bo"));
    screen.setToText(QStringLiteral("bob"));
    rig.settle(100);
    // The one ask counted here is the opening search. 100 ms is still inside the pause; the 30 ms
    // that follow bring it to 130 and let "bob" through.
    EXPECT_EQ(rig.phoneAsked.size(), 1) << "debounced for 120 ms";
    rig.settle(30);
    EXPECT_EQ(rig.phoneAsked.last(), QStringLiteral("bob"));
    EXPECT_EQ(rig.networksAsked, QStringList{"tg|bob"});
    ASSERT_EQ(screen.phoneResults().size(), 1);
    ASSERT_EQ(screen.networkResults().size(), 1);
    EXPECT_TRUE(rowShown(screen, QStringLiteral("on-tg-7")));

    screen.add(Person{QStringLiteral("@bob"), QStringLiteral("Bob"), std::nullopt, std::nullopt});
    EXPECT_EQ(screen.toText(), QString());
    EXPECT_FALSE(rowShown(screen, QStringLiteral("on-tg-7"))) << "network rows go with the first chip";
    // Same address, but no name this time: the address decides what a duplicate is, and the count
    // stays at one.
    screen.add(Person{QStringLiteral("@bob"), std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(screen.chosen().size(), 1);
    screen.removeChosen(QStringLiteral("@bob"));
    // There is no settle between the removal and this check, so the row has to be back at once and
    // not after another pause.
    EXPECT_TRUE(rowShown(screen, QStringLiteral("on-tg-7"))) << "and come back with the last one";
    screen.add(Person{QStringLiteral("@bob"), QStringLiteral("Bob"), std::nullopt, std::nullopt});
    EXPECT_TRUE(screen.nextEnabled());
    stelvane::testing::waitFor(screen.next());
    ASSERT_EQ(rig.opened.size(), 1);
    EXPECT_EQ(std::get<0>(rig.opened[0]), 41);
    EXPECT_EQ(std::get<1>(rig.opened[0]), QStringList{"@bob"});
    EXPECT_EQ(std::get<2>(rig.opened[0]), QStringLiteral("draft words"));
}

TEST(ComposeScreen, TypedAddressesBecomeChipsOrJoinTheGroup) {
    ComposeRig rig;
    ComposeScreen screen(rig.services());
    rig.settle();
    screen.setToText(QStringLiteral("+1 555 0100"));
    screen.submit();
    EXPECT_EQ(screen.chosen().size(), 1);
    EXPECT_EQ(screen.toText(), QString());
    EXPECT_TRUE(rig.opened.isEmpty());
    screen.add(Person{QStringLiteral("@ann"), std::nullopt, std::nullopt, std::nullopt});
    screen.setToText(QStringLiteral("a@b.cd"));
    stelvane::testing::waitFor(screen.next());
    // An address still in the field goes along with the chips, after them and in the order they
    // were added.
    EXPECT_EQ(rig.threadAsked, QStringList{"+1 555 0100,@ann,a@b.cd"});
    // A plain name with chips chosen: submitting opens the thread.
    screen.setToText(QStringLiteral("carol"));
    screen.submit();
    // Unlike next above, submit is not waited for, so the loop gets a turn before the asks are
    // counted.
    rig.settle();
    EXPECT_EQ(rig.threadAsked.size(), 2);
    screen.removeChosen(QStringLiteral("@ann"));
    EXPECT_EQ(screen.chosen().size(), 2);
}

TEST(ComposeScreen, AnOlderNetworkAnswerNeverReplacesANewerOne) {
    ComposeRig rig;
    ComposeServices s = rig.services();
    // The first search's network answers only when the gate opens.
    QTimer gate;
    gate.setSingleShot(true);
    int asked = 0;
    bool oldAnswered = false;
    // The captures are references to locals declared before the screen, so they outlive it. The
    // held coroutine still uses them after its wait.
    s.findPeople = [&](QString, QString text) -> QCoro::Task<QList<InboxContact>> {
        const int n = ++asked;
        // The opening search has an empty text and asks no network, so call 1 is the one for
        // "old".
        if (n == 1) {
            // A QTimer runs on real time, so settle cannot fire it and an hour means "until told".
            // It must be running before co_await, as QCoro does not wait on an inactive timer.
            gate.start(3'600'000);
            co_await gate;
            oldAnswered = true;
        }
        InboxContact c = rig.contacts.first();
        c.name = text;
        co_return QList<InboxContact>{c};
    };
    ComposeScreen screen(s);
    rig.settle();
    screen.setToText(QStringLiteral("old"));
    rig.settle();
    screen.setToText(QStringLiteral("new"));
    rig.settle();
    ASSERT_EQ(screen.networkResults().size(), 1);
    EXPECT_EQ(screen.networkResults().first().name, QStringLiteral("new"));
    // Restarting the same timer replaces the hour with zero, and its timeout wakes the waiting
    // coroutine on a coming turn of the loop.
    gate.start(0);
    // The limit uses the real clock because the fake one stands still here; if the old answer
    // never came, the test would fail after five seconds and not hang.
    const qint64 bound = QDateTime::currentMSecsSinceEpoch() + 5000;
    while (!oldAnswered && QDateTime::currentMSecsSinceEpoch() < bound)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(oldAnswered);
    EXPECT_EQ(screen.networkResults().first().name, QStringLiteral("new"));
}

} // namespace
} // namespace quorvel
