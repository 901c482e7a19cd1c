// The open floor: hearing by distance and groups, who stands in which
// group, walking, place messages, member changes and following the call.

#include "quorvel_messaging/tests/calls/floor_fixture.h"

#include <cmath>

namespace quorvel {
namespace {

using namespace floor_testing;

const QString floorOther = QStringLiteral("bbbb");

struct OpenFloor : ::testing::Test {
    JumpClock clock;
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Plaza"), SpaceKind(SpaceKind::Open), {});
};

TEST_F(OpenFloor, HearingByDistanceAndGroups) {
    struct Case {
        const char *what;
        Offset2 me;
        std::optional<Offset2> other; // none: never heard from
        std::vector<Offset2> groups;
        double gain;
    };
    const Case cases[] = {
        {"never heard: stands at the centre", {1665, 800}, std::nullopt, {}, 0.25},
        {"170 apart, no groups", {1000, 800}, Offset2{1170, 800}, {}, 1},
        {"465 apart, no groups", {1000, 800}, Offset2{1465, 800}, {}, 0.25},
        {"760 apart", {1000, 800}, Offset2{1760, 800}, {}, 0},
        {"only I stand in a group, 169 apart", {1000, 800}, Offset2{1169, 800}, {{1000, 800}}, 0.3},
        {"one group, 200 apart", {1100, 800}, Offset2{1300, 800}, {{1200, 800}}, 1},
        {"two groups, 300 apart", {1000, 800}, Offset2{1300, 800}, {{1000, 800}, {1300, 800}},
         0.3 * std::pow(460.0 / 590.0, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FloorSide a(space, "aaaa");
        a.session.addMember(floorOther);
        OpenSpace &floor = a.open();
        int n = 0;
        for (const Offset2 &at : c.groups)
            floor._take(groupAt(QStringLiteral("g%1").arg(n++), at.x, at.y));
        floor._me.at = c.me;
        if (c.other)
            a.hear(floorOther, placeMessage(c.other->x, c.other->y));
        floor._settle();
        EXPECT_NEAR(floor.gainOf(floorOther), c.gain, 1e-9);
        // The media holds the factor below 1 and none at 1.
        if (c.gain < 1)
            EXPECT_NEAR(a.media.gains.at(floorOther), c.gain, 1e-9);
        else
            EXPECT_FALSE(a.media.gains.contains(floorOther));
    }
}

TEST_F(OpenFloor, GroupsReachFurtherWithMorePeopleForAtMostSixPasses) {
    FloorSide a(space, "aaaa");
    // Four people on the group's point: 130 + 38 x 2.
    for (const char *p : {"p1", "p2", "p3"})
        a.session.addMember(p);
    OpenSpace &floor = a.open();
    floor._take(groupAt("g1", 500, 500));
    floor._me.at = {500, 500};
    for (const char *p : {"p1", "p2", "p3"})
        a.hear(p, placeMessage(500, 500));
    EXPECT_DOUBLE_EQ(floor.radiusOf("g1"), 206);
    EXPECT_EQ(floor.countIn("g1"), 4);
    EXPECT_EQ(floor.radiusOf("none such"), 130);

    // A chain where each pass takes one more person in: the seventh would
    // come in on a seventh pass, which never runs.
    FloorSide b(space, "aaaa");
    const double away[] = {150, 175, 190, 200, 210, 220};
    for (int i = 0; i < 6; ++i)
        b.session.addMember(QStringLiteral("q%1").arg(i));
    OpenSpace &chain = b.open();
    chain._take(groupAt("g1", 1000, 800));
    chain._me.at = {1000, 800};
    for (int i = 0; i < 6; ++i)
        b.hear(QStringLiteral("q%1").arg(i), placeMessage(1000 + away[i], 800));
    EXPECT_EQ(chain.countIn("g1"), 6);
    EXPECT_FALSE(chain.groupOf("q5"));
    EXPECT_NEAR(chain.radiusOf("g1"), 130 + 38 * std::sqrt(6.0), 1e-9);
    EXPECT_LT(220, chain.radiusOf("g1"));
}

TEST_F(OpenFloor, EqualDistanceGoesToTheSmallerId) {
    FloorSide a(space, "aaaa");
    OpenSpace &floor = a.open();
    floor._take(groupAt("bb", 1100, 800));
    floor._take(groupAt("aa", 1300, 800));
    floor._me.at = {1200, 800};
    floor._settle();
    EXPECT_EQ(floor.groupOf("me"), QStringLiteral("aa"));
}

TEST_F(OpenFloor, WalkingByKeysAndToAPoint) {
    FloorSide a(space, "aaaa");
    OpenSpace &floor = a.open();
    floor._me.at = {1000, 800};
    floor.head(1, 1);
    clock.advance(16); // the first tick only starts the clock
    EXPECT_EQ(floor.placeOf("me").at, (Offset2{1000, 800}));
    clock.advance(16);
    const Place p = floor.placeOf("me");
    EXPECT_NEAR(p.at.x, 1000 + 4.8 * 0.70710678, 1e-6);
    EXPECT_NEAR(p.at.y, 800 + 4.8 * 0.70710678, 1e-6);
    EXPECT_NEAR(p.facing, M_PI / 4, 1e-9);
    EXPECT_TRUE(p.walking);

    // A stalled second moves only 30 units.
    floor.head(1, 0);
    const double x = floor.placeOf("me").at.x;
    clock.jump += 1000;
    clock.advance(16);
    EXPECT_NEAR(floor.placeOf("me").at.x, x + 30 + 0, 1e-6);

    // Into a wall: kept on the edge.
    floor.head(1, -1);
    clock.advance(20000);
    EXPECT_EQ(floor.placeOf("me").at, (Offset2{2400, 0}));

    // Three units away from a standing start: there on the second tick,
    // facing as before.
    floor.head(0, 0);
    floor._me = Place{{1000, 800}, 1.0, false};
    floor.walkTo({1003, 800});
    clock.advance(16);
    EXPECT_EQ(floor.placeOf("me").at, (Offset2{1000, 800}));
    clock.advance(16);
    EXPECT_EQ(floor.placeOf("me").at, (Offset2{1003, 800}));
    EXPECT_EQ(floor.placeOf("me").facing, 1.0);
    EXPECT_FALSE(floor.placeOf("me").walking);
    const auto steady = floor.placeOf("me");
    clock.advance(500);
    EXPECT_EQ(floor.placeOf("me").at, steady.at);

    // A target outside the world is brought inside it.
    floor.walkTo({-50, 9000});
    clock.advance(20000);
    EXPECT_EQ(floor.placeOf("me").at, (Offset2{0, 1600}));
}

TEST_F(OpenFloor, PlaceMessagesWhileWalkingStoppingAndStanding) {
    FloorSide a(space, "aaaa");
    OpenSpace &floor = a.open();
    ASSERT_EQ(a.sentOf("os").size(), 1u); // right after creation
    floor._me = Place{{100.5, 200.4}, 0, false};
    a.sent.clear();
    clock.advance(3000);
    ASSERT_EQ(a.sentOf("os").size(), 1u);
    EXPECT_EQ(a.sent.back(), (Json{{"t", "os"}, {"x", 101}, {"y", 200}, {"d", 0}}));

    a.sent.clear();
    floor.head(0, 1);
    clock.advance(1000);
    const auto walking = a.sentOf("os");
    // About ten a second, each saying it walks.
    EXPECT_GE(walking.size(), 8u);
    EXPECT_LE(walking.size(), 10u);
    for (const Json &m : walking) {
        EXPECT_EQ(m.value("w", 0), 1);
        EXPECT_EQ(m.value("d", 0), 90);
    }
    a.sent.clear();
    floor.head(0, 0);
    ASSERT_EQ(a.sentOf("os").size(), 1u);
    EXPECT_FALSE(a.sent.back().contains("w"));

    // Nothing goes while the call is not connected; the floor still walks.
    a.session.joined = false;
    a.sent.clear();
    floor.head(1, 0);
    clock.advance(3000);
    EXPECT_TRUE(a.sent.empty());
    EXPECT_GT(floor.placeOf("me").at.x, 101);
}

TEST_F(OpenFloor, HeardPlacesAreCheckedAndClamped) {
    struct Case {
        const char *what;
        Json message;
        std::optional<Place> place; // none: ignored
    };
    const Case cases[] = {
        {"x is a text", Json{{"t", "os"}, {"x", "10"}, {"y", 20}}, std::nullopt},
        {"y missing", Json{{"t", "os"}, {"x", 10}}, std::nullopt},
        {"d missing", Json{{"t", "os"}, {"x", 10.5}, {"y", 20}}, Place{{10.5, 20}, 0, false}},
        {"d a text", Json{{"t", "os"}, {"x", 10}, {"y", 20}, {"d", "90"}}, Place{{10, 20}, 0, false}},
        {"off the world, walking", Json{{"t", "os"}, {"x", 5000}, {"y", -20}, {"d", 180}, {"w", 1}},
         Place{{2400, 0}, M_PI, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FloorSide a(space, "aaaa");
        OpenSpace &floor = a.open();
        int told = 0;
        QObject::connect(&floor, &OpenSpace::changed, [&] { ++told; });
        a.hear(floorOther, c.message);
        const Place p = floor.placeOf(floorOther);
        const Place expected = c.place.value_or(Place{});
        EXPECT_EQ(p.at, expected.at);
        EXPECT_NEAR(p.facing, expected.facing, 1e-12);
        EXPECT_EQ(p.walking, expected.walking);
        EXPECT_EQ(told, c.place ? 1 : 0);
    }
}

TEST_F(OpenFloor, MembersComingAndGoing) {
    FloorSide a(space, "aaaa");
    OpenSpace &floor = a.open();
    floor._me.at = {1000, 800};
    a.memberCame(floorOther);
    a.hear(floorOther, placeMessage(1465, 800));
    EXPECT_NEAR(a.media.gains.at(floorOther), 0.25, 1e-9);

    // A newcomer hears our place and every group.
    floor.addGroup("Tea");
    a.sent.clear();
    a.memberCame("cccc");
    EXPECT_EQ(a.sentOf("os").size(), 1u);
    ASSERT_EQ(a.sentOf("osg").size(), 1u);
    EXPECT_EQ(a.sentOf("osg")[0]["g"].size(), 1u);

    // One who leaves loses their place and their gain in the media.
    a.memberWent(floorOther);
    EXPECT_FALSE(a.media.gains.contains(floorOther));
    EXPECT_FALSE(floor.gains().contains(floorOther));
    a.memberCame(floorOther);
    EXPECT_EQ(floor.placeOf(floorOther).at, (Offset2{1200, 800}));
}

TEST_F(OpenFloor, FollowingTheCall) {
    FloorSide a(space, "aaaa");
    a.session.addMember(floorOther);
    OpenSpaces spaces;
    int told = 0;
    QObject::connect(&spaces, &OpenSpaces::changed, [&] { ++told; });
    spaces.followSession(&a.session);
    ASSERT_TRUE(spaces.current());
    QPointer<OpenSpace> first = spaces.current();
    spaces.followSession(&a.session);
    EXPECT_EQ(spaces.current(), first);
    EXPECT_EQ(told, 1);

    // The floor hands gains to the call's media: here none, so nothing
    // reaches a media; a disposed floor leaves none behind in ours.
    FloorSide b(space, "aaaa");
    b.session.addMember(floorOther);
    OpenSpace &floor = b.open();
    b.hear(floorOther, placeMessage(2400, 1600));
    ASSERT_TRUE(b.media.gains.contains(floorOther));
    floor.dispose();
    EXPECT_TRUE(b.media.gains.empty());
    EXPECT_FALSE(b.session.openFloor);
    b.hear(floorOther, placeMessage(1200, 800));
    EXPECT_TRUE(b.media.gains.empty());

    // A call in a voice space has no floor.
    FloorSide voice(VoiceChannel::make(QStringLiteral("Talk"), SpaceKind(SpaceKind::Voice), {}), "aaaa");
    spaces.followSession(&voice.session);
    EXPECT_FALSE(spaces.current());
    EXPECT_FALSE(a.session.openFloor);
    spaces.followSession(nullptr); // none for none: nothing to tell
    EXPECT_EQ(told, 2);
}

TEST_F(OpenFloor, TwoSessionsHearEachOthersPlacesAndGroups) {
    FloorSide a(space, "aaaa");
    FloorSide b(space, "bbbb");
    a.linked = {&b};
    b.linked = {&a};
    a.session.addMember("bbbb");
    b.session.addMember("aaaa");
    OpenSpace &fa = a.open();
    OpenSpace &fb = b.open();
    // A's first place went before B had a floor; the next comes 3 s later.
    EXPECT_EQ(fb.placeOf("aaaa").at, (Offset2{1200, 800}));
    clock.advance(3000);
    const Place aAt = fa.placeOf("me");
    EXPECT_NEAR(fb.placeOf("aaaa").at.x, aAt.at.x, 0.5);
    EXPECT_NEAR(fb.placeOf("aaaa").at.y, aAt.at.y, 0.5);

    const auto made = fa.addGroup("  Corner  ");
    ASSERT_TRUE(made);
    ASSERT_EQ(fb.groups().size(), 1u);
    EXPECT_EQ(fb.groups()[0].name, QStringLiteral("Corner"));
    fb.renameGroup(made->id, "Nook");
    EXPECT_EQ(fa.groups()[0].name, QStringLiteral("Nook"));
    fa.removeGroup(made->id);
    EXPECT_TRUE(fb.groups().empty());
    EXPECT_EQ(fb.records().size(), 1u); // the gone mark stays

    // A third side, joining late, catches up from the full list.
    FloorSide c(space, "cccc");
    a.linked = {&b, &c};
    c.session.addMember("aaaa");
    c.open();
    fb.addGroup("Stage");
    a.memberCame("cccc");
    EXPECT_EQ(c.floor->records().size(), 2u);
    EXPECT_EQ(c.floor->groups().size(), 1u);
}

} // namespace
} // namespace quorvel
