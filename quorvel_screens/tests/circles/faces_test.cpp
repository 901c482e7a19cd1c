#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "quorvel_screens/me/faces/voice_ripples.h"
#include "stelvane_base/testing/wait.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"

#include <QLabel>

#include <cmath>

namespace quorvel::faces {
namespace {

TEST(VoiceRipplesLevels, TargetFollowsTheSpeakingThreshold) {
    struct Case {
        double level;
        bool muted;
        double target;
    };
    const Case cases[] = {
        {0.0, false, 0},      {0.04, false, 0},   {0.041, false, 0.4156},
        {0.5, false, 1},      {1.0, true, 0},     {0.3, false, 0.83},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(rippleTarget(c.level, c.muted), c.target, 1e-9) << c.level << " " << c.muted;
        EXPECT_EQ(rippleActive(c.level, c.muted), c.target > 0) << c.level;
    }
    // Rises by 35 % of the gap, falls by 8 %.
    EXPECT_NEAR(rippleStep(0, 1), 0.35, 1e-12);
    EXPECT_NEAR(rippleStep(0.5, 0), 0.46, 1e-12);
}

TEST(VoiceRipplesRings, ThreeStaggeredRingsStartAtTheEdge) {
    EXPECT_TRUE(ripplesOf(QSizeF(40, 40), 0.3, 0.0199, 17, std::nullopt).empty());
    const double level = 0.8;
    const auto rings = ripplesOf(QSizeF(40, 40), 0, level, 17, std::nullopt);
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_NEAR(rings[0].progress, 0, 1e-12);
    EXPECT_NEAR(rings[1].progress, 1.0 / 3, 1e-12);
    EXPECT_NEAR(rings[2].progress, 2.0 / 3, 1e-12);
    EXPECT_NEAR(rings[0].width, 2.8, 1e-12);
    EXPECT_NEAR(rings[0].alpha, 0.7 * level, 1e-12);
    // At phase 0 the first ring's first point lies on the face's edge.
    const QPointF first = rings[0].path.elementAt(0);
    EXPECT_NEAR(QLineF(QPointF(20, 20), first).length(), 20, 1e-9);
    // 65 points, the last repeating the first.
    EXPECT_EQ(rings[0].path.elementCount(), 65);
    // A later ring travels out by its share of the reach.
    const QPointF out = rings[2].path.elementAt(0);
    const double m = 0.06 * level * (1 - 0.5 * (2.0 / 3));
    EXPECT_NEAR(QLineF(QPointF(20, 20), out).length(), (20 + 17 * 2.0 / 3) * (1 + m * std::sin(2.0)), 1e-9);
}

TEST(VoiceRipplesRings, SquareFacesWobbleLessWhenSmall) {
    // The largest distance of a ring's points from its grown rounded outline
    // (the rounded box's signed distance).
    auto spread = [](QSizeF face, double reach) {
        const auto rings = ripplesOf(face, 0.25, 1, reach, 6);
        const QPainterPath &path = rings[0].path; // progress 0.25
        const double d = 0.25 * reach;
        const double r = 6 + d;
        const QPointF c(face.width() / 2, face.height() / 2);
        const double hx = face.width() / 2 + d - r, hy = face.height() / 2 + d - r;
        double most = 0;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPointF p = path.elementAt(i);
            const double qx = std::abs(p.x() - c.x()) - hx, qy = std::abs(p.y() - c.y()) - hy;
            const double dist =
                std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
            most = std::max(most, std::abs(dist));
        }
        return most;
    };
    const double m = 0.06 * 1 * (1 - 0.5 * 0.25);
    // Amplitude factor 2 below 60, 4 from 60 (1.6 × the amplitude at most).
    EXPECT_LE(spread(QSizeF(59, 59), 10), m * 10 * 2 * 1.6 + 0.5);
    EXPECT_GT(spread(QSizeF(60, 60), 10), m * 10 * 2 * 1.6 + 0.5);
    EXPECT_LE(spread(QSizeF(60, 60), 10), m * 10 * 4 * 1.6 + 0.5);
    EXPECT_EQ(ripplesOf(QSizeF(60, 60), 0.25, 1, 10, 6)[0].path.elementCount(), 241);
}

TEST(VoiceRipplesClock, RunsWhileTalkingAndStopsOnceFaded) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    auto *ripples = ui.add(new VoiceRipples(new QLabel("A"), 8));
    ui.show();
    EXPECT_FALSE(ripples->running());
    ripples->setLevel(0.5, false);
    EXPECT_TRUE(ripples->running());
    EXPECT_NEAR(ripples->shown(), 0.35, 1e-12);
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames(1);
    }
    EXPECT_GT(ripples->shown(), 0.99);
    EXPECT_GT(ripples->phase(), 0);
    // Muted: the rings fade by 8 % of the drawn level per frame, then stop.
    ripples->setLevel(0.5, true);
    EXPECT_TRUE(ripples->running());
    double before = ripples->shown();
    clock.advance(16);
    stelvane::view::pumpFrames(1);
    // However many frames ran, each took 8 % of what was left.
    const double frames = std::log(ripples->shown() / before) / std::log(0.92);
    EXPECT_GE(frames, 0.999);
    EXPECT_NEAR(frames, std::round(frames), 1e-6);
    for (int i = 0; i < 200 && ripples->running(); ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames(1);
    }
    EXPECT_FALSE(ripples->running());
    EXPECT_LT(ripples->shown(), 0.02);
    before = ripples->shown();
    clock.advance(500);
    stelvane::view::pumpFrames(5);
    EXPECT_EQ(ripples->shown(), before); // stopped: no frames
}

TEST(RippleAvatarFace, InitialsAndRings) {
    const std::pair<QString, QString> names[] = {
        {"@", "?"},        {"", "?"},     {"  @ann ", "A"},
        {"bob", "B"},      {QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDx"), QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")},
        {QString::fromUtf8("\xC3\xA9mile"), QString::fromUtf8("\xC3\x89")},
    };
    for (const auto &[name, initial] : names)
        EXPECT_EQ(initialOf(name).toStdString(), initial.toStdString()) << name.toStdString();

    const QColor talk(Qt::green), rule(Qt::gray);
    const FaceRing talking = faceRingOf(0.5, false, talk, rule);
    EXPECT_TRUE(talking.line);
    EXPECT_DOUBLE_EQ(talking.width, 2.5);
    EXPECT_NEAR(talking.color.alphaF(), 0.7, 0.01);
    const FaceRing live = faceRingOf(0.05, true, talk, rule);
    EXPECT_EQ(live.color, talk);
    EXPECT_DOUBLE_EQ(live.width, 2.5);
    const FaceRing quiet = faceRingOf(0.05, false, talk, rule);
    EXPECT_EQ(quiet.color, rule);
    EXPECT_DOUBLE_EQ(quiet.width, 1);
}

TEST(RippleAvatarFace, SquareLookFramesTheFaceWithATalkingLine) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed round;
    auto *a = round.add(new RippleAvatar({}, "Ann", 0, 40));
    round.show();
    EXPECT_FALSE(a->square());
    EXPECT_EQ(a->initial(), "A");
    EXPECT_NEAR(a->ripples()->reach(), 40 / 2 * 0.85, 1e-9);
    EXPECT_EQ(a->faceRect().size(), QSize(40, 40));

    brisomar::testing::Themed square("light", 1, false, "sharp");
    auto *b = square.add(new RippleAvatar({}, "Bo", 0.5, 40, false, true));
    square.show();
    ASSERT_TRUE(b->square());
    auto *line = qobject_cast<TalkingLine *>(b->ripples()->face());
    ASSERT_TRUE(line);
    EXPECT_NEAR(b->ripples()->reach(), 40 / 2 * 0.6, 1e-9);
    EXPECT_DOUBLE_EQ(line->gap(), 2.5);
}

// In either square look the rings start at the face's edge, whether or not
// its line stands off the face (the dial-up look's square has no corner).
TEST(RippleAvatarFace, SquareLooksRingsStartAtTheFacesEdge) {
    stelvane::FakeClock clock;
    for (const char *preset : {"sharp", "dialup"}) {
        brisomar::testing::Themed square("light", 1, false, preset);
        auto *avatar = square.add(new RippleAvatar({}, "Bo", 0.5, 60, false, true));
        square.show();
        ASSERT_TRUE(avatar->square()) << preset;
        const QRectF box = avatar->ripples()->ringBox();
        EXPECT_EQ(box.size(), QSizeF(60, 60)) << preset;
        EXPECT_EQ(box.center(), QRectF(avatar->ripples()->faceRect()).center()) << preset;
    }
}

// The line stands over the face: in the dial-up look, whose square has no
// corner and so no gap, it lies on the face's own edge and still shows.
TEST(RippleAvatarFace, ALiveSquareFaceShowsItsLineInEveryLook) {
    stelvane::FakeClock clock;
    for (const char *preset : {"sharp", "dialup"}) {
        brisomar::testing::Themed square("light", 1, false, preset);
        auto *avatar = square.add(new RippleAvatar({}, "Bo", 0, 60, false, true));
        square.show();
        auto *line = qobject_cast<TalkingLine *>(avatar->ripples()->face());
        ASSERT_TRUE(line) << preset;
        const QImage shot = line->grab().toImage();
        const QColor online = kit::app_colors::online(*square.tokens());
        // One pixel in from the outer edge lies in the 2.5 wide band either way.
        const QColor edge = shot.pixelColor(1, shot.height() / 2);
        EXPECT_EQ(edge.rgb(), online.rgb()) << preset << " " << edge.name().toStdString();
    }
}

// A live change of look gives the square look's line the new look's online
// colour; it never keeps the old one.
TEST(RippleAvatarFace, TheSquareLooksLineTakesTheNewLooksOnlineColour) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed square("light", 1, false, "sharp");
    auto *avatar = square.add(new RippleAvatar({}, "Bo", 0, 40, false, true));
    square.show();
    ASSERT_TRUE(avatar->square());
    const QColor light = kit::app_colors::online(*square.tokens());
    auto *line = qobject_cast<TalkingLine *>(avatar->ripples()->face());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->color(), light);
    square.theme_->setAttrs({{"theme", "dark"}, {"platform", "desktop"}, {"theme-preset", "sharp"}});
    const QColor dark = kit::app_colors::online(*square.tokens());
    ASSERT_NE(dark, light) << "the two looks share one online colour";
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        line = qobject_cast<TalkingLine *>(avatar->ripples()->face());
        return line && line->color() == dark;
    }, 5000)) << (line ? line->color().name(QColor::HexArgb).toStdString() : std::string("no line"));
}

} // namespace
} // namespace quorvel::faces
