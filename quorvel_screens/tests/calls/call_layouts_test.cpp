/*
 * Checks the arithmetic behind the call's layouts with worked numbers, without any widget or
 * running call. The fitting functions take an area and a number of people and return sizes
 * together with how many are shown and how many are left over. The ordering functions take the
 * previous order or speaker along with the people present, so that places and speaker do not jump
 * about; their input comes from peopleOf. The last test covers the stored choice and how the
 * automatic one is settled, which depends on the same grid fit.
 */
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/calls/call_layout.h"
#include "quorvel_screens/calls/call_layouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel {
namespace {

// The expected sizes are often rounded fractions, hence the tolerance; `what` names the failing
// case in a loop.
void expectSize(QSizeF got, double w, double h, const std::string &what)
{
    EXPECT_NEAR(got.width(), w, 1e-3) << what;
    EXPECT_NEAR(got.height(), h, 1e-3) << what;
}

TEST(CallLayoutFitting, GridFits)
{
    struct Case {
        QSizeF area;
        int count;
        int columns, rows, shown, more;
        double w, h;
    };
    // With a gap of 8, four people in 800 × 600 get cells of (800 − 8) / 2 = 396 by (600 − 8) / 2
    // = 296, and 4:3 caps the width at 394.67. Nine in 300 × 200 get 3 × 2 places: five people,
    // and the sixth place stands for the other four. In every row shown + more equals the count,
    // also where no grid fits and all are left over.
    const Case cases[] = {
        {{800, 600}, 4, 2, 2, 4, 0, 394.6666667, 296},  // capped at 4:3
        {{640, 360}, 2, 2, 1, 2, 0, 316, 360},          // a portrait tile within 3:4
        {{300, 200}, 9, 3, 2, 5, 4, 94.6666667, 96},    // no fit: the last place overflows
        {{150, 100}, 3, 0, 0, 0, 3, 0, 0},              // a 1 × 1 fallback is no grid
        {{800, 600}, 0, 0, 0, 0, 0, 0, 0},
        {{87, 600}, 2, 0, 0, 0, 2, 0, 0},
    };
    for (const Case &c : cases) {
        const std::string what = std::to_string(c.area.width()) + "x" + std::to_string(c.area.height()) + " n=" + std::to_string(c.count);
        const GridFit g = fitCallGrid(c.area, c.count, 8);
        EXPECT_EQ(g.columns, c.columns) << what;
        EXPECT_EQ(g.rows, c.rows) << what;
        EXPECT_EQ(g.shown, c.shown) << what;
        EXPECT_EQ(g.more, c.more) << what;
        expectSize(g.tile, c.w, c.h, what);
    }
}

TEST(CallLayoutFitting, PicturedGridFollowsTheVideosShapes)
{
    // Stacked, each video is 296 high and 296 × 16 / 9 = 526.2 wide; side by side it would be only
    // 396 wide. The tall shapes below turn this round: two columns at the full 600 height give 600
    // × 9 / 16 = 337.5.
    const GridFit wide = fitPicturedGrid({800, 600}, 2, {16.0 / 9, 16.0 / 9}, 8);
    EXPECT_EQ(wide.columns, 1);
    EXPECT_EQ(wide.rows, 2);
    expectSize(wide.tile, 526.2222222, 296, "16:9");
    const GridFit tall = fitPicturedGrid({800, 600}, 2, {9.0 / 16, 9.0 / 16}, 8);
    EXPECT_EQ(tall.columns, 2);
    EXPECT_EQ(tall.rows, 1);
    expectSize(tall.tile, 337.5, 600, "9:16");
    // Shapes that are no shapes leave the plain grid.
    const GridFit plain = fitCallGrid({800, 600}, 2, 8);
    // Zero, negative and NaN are each dropped, and with no shape left the result equals
    // fitCallGrid's.
    const GridFit none = fitPicturedGrid({800, 600}, 2, {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}, 8);
    EXPECT_EQ(none.columns, plain.columns);
    expectSize(none.tile, plain.tile.width(), plain.tile.height(), "no shapes");
    EXPECT_FALSE(pictureShapes({std::numeric_limits<double>::infinity()}).has_value());
    // Shapes are held between 9:16 and 16:9, so 3.0 becomes 1.777… and 0.1 becomes 0.5625; one
    // extreme video cannot distort the whole grid.
    const auto clamped = pictureShapes({3.0, 0.1});
    ASSERT_TRUE(clamped.has_value());
    EXPECT_DOUBLE_EQ(clamped->widest, 1.7777777777777777);
    EXPECT_DOUBLE_EQ(clamped->tallest, 0.5625);
    EXPECT_FALSE(fitPictureTile({100, 70}, 16.0 / 9).has_value()); // 100 × 56.25 is too low
}

TEST(CallLayoutFitting, RowAndFaces)
{
    struct RowCase {
        QSizeF area;
        int count;
        double face;
        int shown, more;
    };
    // The face follows the height (40 at 40, 30 at 30), stops growing at 40 even in a height of
    // 60, and is given up at 19. A width of 43 gives nothing for three people, although a single
    // face of 40 would fit.
    for (const RowCase &c : {RowCase{{300, 40}, 10, 40, 5, 5}, RowCase{{200, 30}, 8, 30, 4, 4}, RowCase{{300, 19}, 3, 0, 0, 3},
                             RowCase{{300, 60}, 3, 40, 3, 0}, RowCase{{43, 40}, 3, 0, 0, 3}}) {
        const RowFit r = fitCallRow(c.area, c.count);
        EXPECT_EQ(r.face, c.face) << c.area.width() << "x" << c.area.height();
        EXPECT_EQ(r.shown, c.shown) << c.area.width() << "x" << c.area.height();
        EXPECT_EQ(r.more, c.more) << c.area.width() << "x" << c.area.height();
    }
    // The cell is the face plus the 20 passed in: 108 + 20 = 128. Three columns take 384 of 400
    // and two rows 256 of 300.
    const FacesFit five = fitCallFaces({400, 300}, 5, 20);
    EXPECT_EQ(five.face, 108);
    EXPECT_EQ(five.columns, 3);
    EXPECT_EQ(five.rows, 2);
    EXPECT_EQ(five.shown, 5);
    expectSize(five.cell, 128, 128, "five");
    // 5 × 4 makes 20 places; one is kept for the overflow, so 19 are shown and 11 left over.
    const FacesFit thirty = fitCallFaces({400, 300}, 30, 20);
    EXPECT_EQ(thirty.face, 44);
    EXPECT_EQ(thirty.columns, 5);
    EXPECT_EQ(thirty.rows, 4);
    EXPECT_EQ(thirty.shown, 19);
    EXPECT_EQ(thirty.more, 11);
    EXPECT_EQ(fitCallFaces({60, 60}, 3, 20).face, 0);
    // 7.8 is 12 × 1.3 × 0.5; a second argument below 1 gives 0, not a negative growth.
    EXPECT_NEAR(grownLabel(12, 1.5), 7.8, 1e-9);
    EXPECT_EQ(grownLabel(12, 0.8), 0);
}

TEST(CallLayoutFitting, SpeakerStripToTheSideOrBelow)
{
    // The strip takes its tile width and one gap from the large picture: 1000 − 180 − 8 = 812, at
    // full height. Below, the same is done with the height: 800 − 104 − 8 = 688.
    const SpeakerFit side = fitSpeaker({1000, 600}, 3, 4.0 / 3, 8);
    EXPECT_TRUE(side.side);
    EXPECT_EQ(side.lanes, 1);
    expectSize(side.tile, 180, 135, "side tile");
    expectSize(side.large, 812, 600, "side large");
    const SpeakerFit below = fitSpeaker({600, 800}, 3, 4.0 / 3, 8);
    EXPECT_FALSE(below.side);
    expectSize(below.strip, 600, 104, "bottom strip");
    expectSize(below.large, 600, 688, "bottom large");
    const SpeakerFit none = fitSpeaker({199, 800}, 3, 4.0 / 3, 8);
    EXPECT_EQ(none.lanes, 0);
    expectSize(none.large, 0, 0, "empty");
    // Many people: the side strip scrolls and its tiles stay at least 88 × 66.
    const SpeakerFit many = fitSpeaker({1400, 500}, 30, 16.0 / 9, 8);
    // At 16:9 a tile 66 high is already about 117 wide, so the height is the tighter limit; the
    // tiny slack there allows for rounding.
    EXPECT_GE(many.tile.width(), 88);
    EXPECT_GE(many.tile.height(), 66 - 1e-9);
}

// Only the id "me" is marked as the user. The order is kept, and the tests rely on it when they
// change a person by index.
std::vector<SpacePerson> peopleOf(const QStringList &ids)
{
    std::vector<SpacePerson> out;
    for (const QString &id : ids) {
        SpacePerson p;
        p.id = id;
        p.isMe = id == u"me";
        out.push_back(p);
    }
    return out;
}

TEST(CallLayoutFitting, StripAndSeatsKeepTheirPlaces)
{
    // Arguments are the previous strip, the people present and whoever is large. C leaves the
    // strip, and A, new to it, takes C's position, so B and D do not move.
    EXPECT_EQ(stripOrder({"me", "b", "c", "d"}, {"me", "a", "b", "c", "d"}, QStringLiteral("c")), (QStringList{"me", "b", "a", "d"}));
    // B goes large, A comes back from the large place into B's position.
    EXPECT_EQ(stripOrder({"me", "b", "c"}, {"me", "a", "b", "c"}, QStringLiteral("b")), (QStringList{"me", "a", "c"}));
    EXPECT_EQ(stripOrder({"me", "x"}, {"me", "a"}, std::nullopt), (QStringList{"me", "a"}));

    std::vector<SpacePerson> people = peopleOf({"me", "a", "b", "c", "d"});
    people[3].video = true; // c
    // With three seats the user and C, who has video, leave one: D, heard at 50, beats A at 10. In
    // the second call B is still present but was never heard, so D takes exactly B's seat.
    const QHash<QString, qint64> heard{{"d", 50}, {"a", 10}};
    // Me, then video, then the most recently heard.
    EXPECT_EQ(seatCall({}, heard, people, 3), (QStringList{"me", "c", "d"}));
    // Seated people keep their places; the newcomer takes the freed one.
    EXPECT_EQ(seatCall({"me", "b", "c"}, heard, people, 3), (QStringList{"me", "d", "c"}));
    // Seats for all: the order is that of the people, and C's video does not move it forward.
    EXPECT_EQ(seatCall({}, heard, people, 9), (QStringList{"me", "a", "b", "c", "d"}));
    EXPECT_TRUE(seatCall({}, heard, people, 0).isEmpty());
}

TEST(CallLayoutFitting, SpeakerIsHeldForOnePointTwoSeconds)
{
    std::vector<SpacePerson> people = peopleOf({"me", "a", "b"});
    const CallLevelMap bLoud{{"a", 0.02}, {"b", 0.5}};
    // Held a, b louder: a until 1.2 s have passed since a was set.
    EXPECT_EQ(speakerNow(bLoud, 1'000'000 + 1'199'999, people, QStringLiteral("a"), 1'000'000), QStringLiteral("a"));
    // The limit is inclusive: one microsecond earlier A is still held, at exactly 1'200'000 B
    // takes over. Without a start time, as on the next line, there is no hold at all.
    EXPECT_EQ(speakerNow(bLoud, 1'000'000 + 1'200'000, people, QStringLiteral("a"), 1'000'000), QStringLiteral("b"));
    EXPECT_EQ(speakerNow(bLoud, 0, people, QStringLiteral("a"), std::nullopt), QStringLiteral("b"));
    // A muted person is never the loudest; a held speaker who mutes stays.
    people[2].muted = true;
    EXPECT_EQ(speakerNow(bLoud, 9'000'000, people, QStringLiteral("a"), 0), QStringLiteral("a"));
    people[1].muted = true;
    // A is muted and so not counted as loud, but stays because nobody else can take over.
    EXPECT_EQ(speakerNow(CallLevelMap{{"a", 0.9}}, 9'000'000, people, QStringLiteral("a"), 0), QStringLiteral("a"));
    people[1].muted = people[2].muted = false;
    // The held speaker left: the loudest at once, else the first other person.
    const std::vector<SpacePerson> left = peopleOf({"me", "b", "c"});
    EXPECT_EQ(speakerNow(CallLevelMap{{"c", 0.3}}, 1, left, QStringLiteral("a"), 0), QStringLiteral("c"));
    // 0.04 is too quiet to count as speaking, so C's level is ignored and B, the first other
    // person in the list, is chosen.
    EXPECT_EQ(speakerNow(CallLevelMap{{"c", 0.04}}, 1, left, QStringLiteral("a"), 0), QStringLiteral("b"));
    // Nobody but the user: the user; nobody at all: "me".
    EXPECT_EQ(speakerNow({}, 1, peopleOf({"me"}), std::nullopt, std::nullopt), QStringLiteral("me"));
    EXPECT_EQ(speakerNow({}, 1, {}, std::nullopt, std::nullopt), QStringLiteral("me"));
    // The music entry is never the speaker.
    std::vector<SpacePerson> music = peopleOf({"me", "song", "a"});
    music[1].playing = QStringLiteral("Now playing");
    // The song is both the loudest and the first after the user, so it must be passed over in the
    // search by level and in the fallback alike.
    EXPECT_EQ(speakerNow(CallLevelMap{{"song", 1.0}}, 1, music, std::nullopt, std::nullopt), QStringLiteral("a"));
}

TEST(CallLayoutChoice, StoredChoiceAndAuto)
{
    AppState settings;
    EXPECT_EQ(CallLayout::of(settings), CallLayout::automatic);
    // The stored word must match exactly: "Grid" with a capital is not "grid" and falls back to
    // automatic, as the empty string does.
    for (const auto &[stored, kind] : std::vector<std::pair<QString, CallLayout::Kind>>{
             {"list", CallLayout::list}, {"grid", CallLayout::grid}, {"faces", CallLayout::faces},
             {"Grid", CallLayout::automatic}, {"", CallLayout::automatic}, {"auto", CallLayout::automatic}}) {
        settings.set(QStringLiteral("call_layout"), stored);
        EXPECT_EQ(CallLayout::of(settings), kind) << stored.toStdString();
    }
    EXPECT_EQ(CallLayout::at(nullptr), CallLayout::automatic);

    const QSizeF area(600, 400);
    EXPECT_EQ(CallLayout::resolved(CallLayout::automatic, true, 4, area, true, 8), CallLayout::speaker);
    EXPECT_EQ(CallLayout::resolved(CallLayout::automatic, true, 40, area, false, 8), CallLayout::grid);
    // Same arguments as two lines above except for the kind: an explicit choice is returned as it
    // is.
    EXPECT_EQ(CallLayout::resolved(CallLayout::faces, true, 4, area, true, 8), CallLayout::faces);
    struct Auto {
        int count;
        double tileWidth;
        CallLayout::Kind kind;
    };
    // The tile width decides, not the count alone: 20 people in five columns get (600 − 32) / 5 =
    // 113.6 and keep the grid, while 17 in six columns get (600 − 40) / 6 = 93.3 and change to
    // faces. The −1 skips the width check for 40 people, whose grid overflows.
    for (const Auto &c : {Auto{4, 261.3333333, CallLayout::grid}, Auto{20, 113.6, CallLayout::grid}, Auto{17, 93.3333333, CallLayout::faces},
                          Auto{40, -1, CallLayout::faces}}) {
        if (c.tileWidth > 0) {
            EXPECT_NEAR(fitCallGrid(area, c.count, 8).tile.width(), c.tileWidth, 1e-3) << c.count;
        }
        EXPECT_EQ(CallLayout::resolved(CallLayout::automatic, false, c.count, area, false, 8), c.kind) << c.count;
    }
    EXPECT_GT(fitCallGrid(area, 40, 8).more, 0);
}

} // namespace
} // namespace quorvel
