// The typing register: marks, expiry, the one timer, the sender's clock check
// and the line's words.

#include "quorvel_messaging/typing.h"
#include "stelvane_base/clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Feeds typing marks to the register under a fake clock and counts its change signals. Two things
// end a mark: the answers of inChat and typing leave it out as soon as its time is up, and a timer
// a little later sends the signal that lets listeners ask again. The tests therefore check
// answers, signals and active timers separately. The clock is declared first because the register
// uses it without being handed it.
struct TypingRig {
    stelvane::FakeClock clock;
    Typing typing;
    QSignalSpy told{&typing, &Typing::changed};
};

TEST(TypingState, AnOnLastsSixSecondsAndTheTimerTellsOnceAfterIt) {
    TypingRig r;
    r.typing.heard(QStringLiteral("room:x"), QStringLiteral("A"), true);
    EXPECT_EQ(r.told.count(), 1);
    r.clock.advance(5999);
    EXPECT_EQ(r.typing.inChat(QStringLiteral("room:x")), QStringList{QStringLiteral("A")});
    r.clock.advance(1);
    // Gone at 6 s even before the timer, which fires 20 ms after the expiry.
    EXPECT_TRUE(r.typing.inChat(QStringLiteral("room:x")).isEmpty());
    EXPECT_EQ(r.told.count(), 1);
    r.clock.advance(19);
    EXPECT_EQ(r.told.count(), 1);
    r.clock.advance(1);
    EXPECT_EQ(r.told.count(), 2);
    EXPECT_EQ(r.clock.activeTimers(), 0);
}

TEST(TypingState, ARepeatedOnExtendsWithoutTelling) {
    TypingRig r;
    r.typing.heard(QStringLiteral("c"), QStringLiteral("A"), true);
    r.clock.advance(2000);
    r.typing.heard(QStringLiteral("c"), QStringLiteral("A"), true);
    // The list of typists is the same as before, so a repeated on has nothing to tell.
    EXPECT_EQ(r.told.count(), 1);
    // The second on, at 2000 ms, moves the expiry from 6000 to 8000, and this step ends at 7999.
    r.clock.advance(5999);
    EXPECT_TRUE(r.typing.typing(QStringLiteral("c"), QStringLiteral("A")));
    r.clock.advance(1);
    EXPECT_FALSE(r.typing.typing(QStringLiteral("c"), QStringLiteral("A")));
    // The mark has expired at 8000, but the timer is still to fire at 8020.
    EXPECT_EQ(r.clock.activeTimers(), 1);
}

TEST(TypingState, AnOffForNobodyTellsAndLeavesNoKey) {
    TypingRig r;
    r.typing.heard(QStringLiteral("c"), QStringLiteral("A"), false);
    // An off tells even though the list was empty before and after, so a signal does not prove a
    // change.
    EXPECT_EQ(r.told.count(), 1);
    EXPECT_TRUE(r.typing.inChat(QStringLiteral("c")).isEmpty());
    EXPECT_EQ(r.clock.activeTimers(), 0);
}

TEST(TypingState, TheSendersTimeIsCheckedOnlyForAnOn) {
    // The limit is 30 seconds in either direction and includes its edge: 30000 passes and 30001
    // does not. A refused on leaves nothing behind, neither a mark nor a signal nor a timer.
    struct Case {
        qint64 offsetMs;
        bool on;
        bool listed;
    };
    // Past: at = now - offset.
    const Case cases[] = {
        {31000, true, false}, {-31000, true, false}, {30001, true, false}, {-30001, true, false},
        {30000, true, true},  {-30000, true, true},  {29000, true, true},  {-29000, true, true},
    };
    for (const Case &c : cases) {
        TypingRig r;
        r.typing.heard(QStringLiteral("c"), QStringLiteral("A"), c.on, r.clock.nowMs() - c.offsetMs);
        EXPECT_EQ(r.typing.typing(QStringLiteral("c"), QStringLiteral("A")), c.listed) << c.offsetMs;
        EXPECT_EQ(r.told.count(), c.listed ? 1 : 0) << c.offsetMs;
        EXPECT_EQ(r.clock.activeTimers(), c.listed ? 1 : 0) << c.offsetMs;
    }
    // An off far from now still clears.
    TypingRig r;
    r.typing.heard(QStringLiteral("c"), QStringLiteral("A"), true);
    // Holding an off to the same limit would leave A shown as typing until the mark ran out.
    r.typing.heard(QStringLiteral("c"), QStringLiteral("A"), false, r.clock.nowMs() - 90000);
    EXPECT_FALSE(r.typing.typing(QStringLiteral("c"), QStringLiteral("A")));
}

// The mark in "one" expires at 6000 and the one in "two" at 9000, so the single timer fires at
// 6020, is set again and fires at 9020. The two ons and the two expiries make the 4 signals.
TEST(TypingState, OneTimerIsPlannedAgainAfterEachExpiry) {
    TypingRig r;
    r.typing.heard(QStringLiteral("one"), QStringLiteral("A"), true);
    r.clock.advance(3000);
    r.typing.heard(QStringLiteral("two"), QStringLiteral("B"), true);
    EXPECT_EQ(r.clock.activeTimers(), 1);
    r.clock.advance(3020);
    EXPECT_TRUE(r.typing.inChat(QStringLiteral("one")).isEmpty());
    EXPECT_EQ(r.typing.inChat(QStringLiteral("two")), QStringList{QStringLiteral("B")});
    EXPECT_EQ(r.clock.activeTimers(), 1);
    r.clock.advance(3000);
    EXPECT_EQ(r.clock.activeTimers(), 0);
    EXPECT_EQ(r.told.count(), 4);
}

TEST(TypingState, TypistsKeepTheOrderTheyCameIn) {
    TypingRig r;
    r.typing.heard(QStringLiteral("c"), QStringLiteral("B"), true);
    r.clock.advance(1000);
    r.typing.heard(QStringLiteral("c"), QStringLiteral("A"), true);
    r.typing.heard(QStringLiteral("c"), QStringLiteral("B"), true); // B expires last now
    // The repeated on gave B a later expiry but not a later place, so the order is not that of
    // expiry.
    EXPECT_EQ(r.typing.inChat(QStringLiteral("c")), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    // An off gives up the place, and the next on puts B at the end like a newcomer.
    r.typing.heard(QStringLiteral("c"), QStringLiteral("B"), false);
    r.typing.heard(QStringLiteral("c"), QStringLiteral("B"), true);
    EXPECT_EQ(r.typing.inChat(QStringLiteral("c")), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST(TypingState, TheLinesWords) {
    // A name that looks like a placeholder, {b}, has to come out as it went in. With three names
    // the line stops naming people.
    const std::pair<QStringList, QString> cases[] = {
        {{}, QString()},
        {{QStringLiteral("Ana")}, QStringLiteral("Ana is typing\u2026")},
        {{QStringLiteral("Ana"), QStringLiteral("{b}")}, QStringLiteral("Ana and {b} are typing\u2026")},
        {{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, QStringLiteral("Several people are typing\u2026")},
    };
    for (const auto &[names, words] : cases)
        EXPECT_EQ(typing::typingWords(names).toStdString(), words.toStdString());
    // The prefix keeps a friend, a group and a room with the same id apart as keys.
    EXPECT_EQ(Typing::friendChat(QStringLiteral("a@b")), QStringLiteral("friend:a@b"));
    EXPECT_EQ(Typing::groupChat(QStringLiteral("g1")), QStringLiteral("group:g1"));
    EXPECT_EQ(Typing::roomChat(QStringLiteral("r")), QStringLiteral("room:r"));
}

} // namespace
} // namespace quorvel
