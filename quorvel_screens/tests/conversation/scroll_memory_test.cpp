#include "quorvel_screens/conversation/scroll_memory.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using conversation::JumpLogic;
using conversation::ScrollMemory;

// A list position the test moves by hand.
struct HandList {
    double pixels = 0;
    std::optional<double> extent;
    std::optional<double> viewport = 500;
    int jumps = 0;
    JumpLogic::Position position() {
        return {[this] { return pixels; }, [this] { return extent; }, [this] { return viewport; },
                [this](double to) {
                    ++jumps;
                    pixels = extent ? std::min(to, *extent) : to;
                }};
    }
};

QStringList incomingKeys(int n) {
    QStringList keys;
    for (int i = n; i >= 1; --i)
        keys << QStringLiteral("sms:%1").arg(i);
    return keys;
}

TEST(ConversationScroll, SpotsNearTheEndAreNotKept) {
    for (const auto &[offset, kept] : {std::pair{40.0, false}, std::pair{48.0, false}, std::pair{49.0, true}}) {
        ScrollMemory memory;
        memory.keep(QStringLiteral("sms:1"), QStringLiteral("800|quorvel|100"), QVariant(), offset);
        EXPECT_EQ(memory.of(QStringLiteral("sms:1")).has_value(), kept) << offset;
    }
    // The held count stays with a spot kept later.
    ScrollMemory memory;
    memory.hold(QStringLiteral("sms:1"), 420);
    memory.keep(QStringLiteral("sms:1"), std::nullopt, QVariant(), 700);
    EXPECT_EQ(memory.of(QStringLiteral("sms:1"))->held, 420);
    EXPECT_EQ(memory.of(QStringLiteral("sms:1"))->offset, 700);

    EXPECT_EQ(conversation::fitOf(800.4, QString(), 100), QStringLiteral("800|quorvel|100"));
    EXPECT_EQ(conversation::fitOf(std::numeric_limits<double>::infinity(), QStringLiteral("dialup"), 150.2),
              QStringLiteral("0|dialup|150"));

    QStringList forgotten;
    memory.forgot = [&](const QString &k) { forgotten << k; };
    memory.keep(QStringLiteral("inbox:n1:a"), std::nullopt, QVariant(), 100);
    memory.keep(QStringLiteral("inbox:n1:b"), std::nullopt, QVariant(), 100);
    memory.keep(QStringLiteral("inbox:n2:a"), std::nullopt, QVariant(), 100);
    memory.forgetAll(QStringLiteral("inbox:n1:"));
    forgotten.sort();
    EXPECT_EQ(forgotten, (QStringList{QStringLiteral("inbox:n1:a"), QStringLiteral("inbox:n1:b")}));
    EXPECT_TRUE(memory.of(QStringLiteral("inbox:n2:a")));
}

// Scrolled up 500 px and left; back: the same offset and the arrow; three
// more incoming show 3.
TEST(ConversationScroll, LeavingAndComingBackKeepsTheSpotAndCountsNewOnes) {
    ScrollMemory memory;
    HandList list;
    list.extent = 5000;
    QStringList incoming = incomingKeys(10);
    {
        JumpLogic jump(memory, list.position());
        jump.setIncoming(incoming);
        jump.begin(QStringLiteral("sms:7"));
        jump.laidOut(QStringLiteral("800|quorvel|100"));
        jump.afterFrame(0);
        EXPECT_FALSE(jump.shown());
        list.pixels = 500;
        jump.scrolled();
        EXPECT_FALSE(jump.shown()); // not past the viewport, nothing unread
        list.pixels = 520;
        jump.scrolled();
        EXPECT_TRUE(jump.shown());
        jump.close();
    }
    ASSERT_TRUE(memory.of(QStringLiteral("sms:7")));
    EXPECT_EQ(memory.of(QStringLiteral("sms:7"))->offset, 520);

    // Reopened: the list starts at the end until laid out and jumped.
    list.pixels = 0;
    incoming = incomingKeys(13);
    JumpLogic back(memory, list.position());
    back.setIncoming(incoming);
    back.begin(QStringLiteral("sms:7"));
    back.laidOut(QStringLiteral("800|quorvel|100"));
    EXPECT_TRUE(back.shown()); // away, even with nothing scrolled yet
    back.afterFrame(0);
    EXPECT_EQ(list.pixels, 520);
    EXPECT_FALSE(back.restoreTarget());
    EXPECT_EQ(back.unread(), 3);
    EXPECT_EQ(back.badge(), 3);

    // Pressing the arrow: seen, and back at the end the arrow goes.
    EXPECT_FALSE(back.jumpPressed()); // within three viewports: no first jump
    list.pixels = 0;
    back.scrolled();
    EXPECT_FALSE(back.shown());
    EXPECT_EQ(back.unread(), 0);
    EXPECT_FALSE(memory.of(QStringLiteral("sms:7")));
}

TEST(ConversationScroll, UnreadCountsAndTheirCap) {
    ScrollMemory memory;
    HandList list;
    memory.keep(QStringLiteral("sms:1"), std::nullopt, QStringLiteral("sms:0"), 900);
    JumpLogic jump(memory, list.position());
    jump.setIncoming(incomingKeys(150)); // the seen key is no longer loaded
    jump.begin(QStringLiteral("sms:1"));
    EXPECT_EQ(jump.unread(), 0);
    memory.keep(QStringLiteral("sms:2"), std::nullopt, QVariant(), 900); // seen nothing: all count
    jump.switchTo(QStringLiteral("sms:2"));
    EXPECT_EQ(jump.unread(), 100);
    memory.keep(QStringLiteral("sms:3"), std::nullopt, QStringLiteral("sms:1"), 900);
    jump.switchTo(QStringLiteral("sms:3"));
    EXPECT_EQ(jump.unread(), 100); // 149 unseen, capped

    // At the end, new incoming messages are seen at once.
    JumpLogic fresh(memory, list.position());
    list.pixels = 0;
    fresh.setIncoming(incomingKeys(2));
    fresh.begin(QStringLiteral("sms:9"));
    fresh.setIncoming(incomingKeys(3));
    fresh.scrolled();
    EXPECT_EQ(fresh.unread(), 0);
    EXPECT_FALSE(fresh.shown());
}

// A spot at 3000 with 1200 loaded: it follows the growth and stops at 3000,
// or gives up after three checks without growth and 1.5 s.
TEST(ConversationScroll, RestoreFollowsGrowthThenStopsOrGivesUp) {
    for (const bool grows : {true, false}) {
        ScrollMemory memory;
        memory.keep(QStringLiteral("sms:4"), QStringLiteral("800|quorvel|100"), QVariant(), 3000);
        HandList list;
        list.extent = 1200;
        JumpLogic jump(memory, list.position());
        jump.begin(QStringLiteral("sms:4"));
        jump.laidOut(QStringLiteral("800|quorvel|100"));
        jump.afterFrame(0);
        EXPECT_EQ(list.pixels, 1200);
        EXPECT_EQ(jump.restoreTarget(), 3000);
        if (grows) {
            list.extent = 2400;
            jump.afterFrame(100);
            EXPECT_EQ(list.pixels, 2400);
            list.extent = 6000;
            jump.afterFrame(200);
            EXPECT_EQ(list.pixels, 3000);
            EXPECT_FALSE(jump.restoreTarget());
            continue;
        }
        jump.afterFrame(500);
        jump.afterFrame(1000);
        jump.afterFrame(1400); // third check without growth, under 1.5 s
        EXPECT_TRUE(jump.restoreTarget());
        jump.afterFrame(1500);
        EXPECT_FALSE(jump.restoreTarget());
        EXPECT_EQ(list.pixels, 1200);
        EXPECT_TRUE(jump.shown());
    }
}

TEST(ConversationScroll, ADragEndsTheRestoreAndAnotherFitForgetsTheSpot) {
    ScrollMemory memory;
    memory.keep(QStringLiteral("sms:4"), QStringLiteral("800|quorvel|100"), QVariant(), 3000);
    HandList list;
    list.extent = 1200;
    JumpLogic jump(memory, list.position());
    jump.begin(QStringLiteral("sms:4"));
    jump.laidOut(QStringLiteral("800|quorvel|100"));
    jump.afterFrame(0);
    jump.userMoved();
    EXPECT_FALSE(jump.restoreTarget());

    QStringList forgotten;
    memory.forgot = [&](const QString &k) { forgotten << k; };
    memory.keep(QStringLiteral("sms:5"), QStringLiteral("800|quorvel|100"), QVariant(), 3000);
    list.pixels = 0;
    JumpLogic wider(memory, list.position());
    wider.begin(QStringLiteral("sms:5"));
    EXPECT_TRUE(wider.shown());
    wider.laidOut(QStringLiteral("1000|quorvel|150"));
    EXPECT_FALSE(wider.shown());
    EXPECT_EQ(forgotten, QStringList{QStringLiteral("sms:5")});
    wider.afterFrame(0);
    EXPECT_EQ(list.pixels, 0);

    // Far away, the arrow first jumps to one viewport from the end.
    list.pixels = 2000;
    list.viewport = 500;
    EXPECT_EQ(wider.jumpPressed(), 500);
}

} // namespace
} // namespace quorvel
