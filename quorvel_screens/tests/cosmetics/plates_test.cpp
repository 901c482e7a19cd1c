/*
 * Checks the plate code from data to drawing: ids are looked up as shared styles, a style and a
 * text size give the geometry, a style's body and signature give outlines, and a painter built
 * from those figures draws on a recording canvas whose operations are read back. No widget is
 * created, so sizes and paths are compared as plain numbers. A painter takes its height, side
 * rooms and cap size from the geometry, which is why geometry is worked out first. The last tests
 * run the shared animation clock, first by hand with tick() and then from a fake process clock.
 */
#include "quorvel_screens/me/plates/inline_plate.h"
#include "quorvel_screens/me/plates/ion_clock.h"
#include "quorvel_screens/me/plates/outlines.h"
#include "quorvel_screens/me/plates/plate_painter.h"
#include "quorvel_screens/me/plates/plate_style.h"
#include "stelvane_base/clock.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QSignalSpy>

namespace quorvel::plates {
namespace {

// The set drops duplicates, so its size matching the table's is what proves the ids distinct. The
// size is asserted first because front() and back() need a list that is not empty.
TEST(PlateStyles, TableHoldsSixtyTwoDistinctIdsInOrder) {
    const auto &table = builtInStyles();
    ASSERT_EQ(table.size(), 62);
    QSet<QString> ids;
    for (const StyleRef &s : table) {
        ids.insert(s->id);
        EXPECT_EQ(s->trim, PlateTrim::full);
        EXPECT_EQ(s->tier, 0);
        EXPECT_FALSE(s->sig || s->shader || s->accent3) << s->id.toStdString();
        // These two are left out of the check for 2 to 4 fill colours; brackets is checked further
        // down as a style of plain ink and lines.
        if (s->id != u"brackets" && s->id != u"squiggle") {
            EXPECT_GE(s->fill.size(), 2) << s->id.toStdString();
            EXPECT_LE(s->fill.size(), 4) << s->id.toStdString();
        }
    }
    EXPECT_EQ(ids.size(), 62);
    EXPECT_EQ(table.front()->id, "stelvane");
    EXPECT_TRUE(table.back()->inlinePlate);
    const StyleRef terminal = nameplateStyle(QStringLiteral("terminal"));
    // An unknown id gives a null style, so the test must stop here before it looks inside.
    ASSERT_TRUE(terminal);
    EXPECT_TRUE(terminal->mono);
    EXPECT_EQ(terminal->ink.rgba(), 0xFF39FF88u);
    EXPECT_EQ(terminal->outline.rgba(), 0xFF000000u);
    EXPECT_EQ(nameplateStyle(QStringLiteral("tidepool"))->emblem(), "wave");
    EXPECT_EQ(nameplateStyle(QStringLiteral("rocket"))->emblem(), "rocket");
    const StyleRef brackets = nameplateStyle(QStringLiteral("brackets"));
    EXPECT_TRUE(brackets->plainInk && brackets->inkLines);
    EXPECT_FALSE(brackets->upper || brackets->italic || brackets->heavy || brackets->sheen || brackets->shadow);
    EXPECT_DOUBLE_EQ(brackets->lineWeight, 1.5);
}

TEST(PlateStyles, GalaxyIdsAreMadeOnceAndPatternsAreWhole) {
    const StyleRef a = nameplateStyle(QStringLiteral("galaxy-5-moonfae-filigree"));
    const StyleRef b = nameplateStyle(QStringLiteral("galaxy-5-moonfae-filigree"));
    ASSERT_TRUE(a);
    // Comparing addresses shows that both lookups return one shared object, not two equal ones.
    // Both references are still held, so the address cannot have been reused.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->effects, QList<PlateFx>{PlateFx::stars});
    EXPECT_EQ(a->body, PlateBody::crescent);
    EXPECT_EQ(a->trim, PlateTrim::filigree);
    EXPECT_EQ(a->accent3->rgba(), 0xFFD9B3FFu);
    EXPECT_EQ(a->tier, 5);
    EXPECT_EQ(a->sig, int(PlateSig::fairy));
    // A tier passed as a number is clamped, while a tier inside an id is not: the id with tier 6
    // in the list below finds no style.
    EXPECT_EQ(galaxyNameplate(9, GalaxyWings::moonfae, GalaxyFrame::filigree).get(), a.get()); // clamped to 5
    EXPECT_EQ(galaxyId(3, GalaxyWings::moonfae, GalaxyFrame::filigree), "galaxy-3-moonfae-filigree");
    const StyleRef low = nameplateStyle(QStringLiteral("galaxy-2-prismatic-stelvane"));
    EXPECT_TRUE(low->effects.isEmpty());
    EXPECT_EQ(low->body, PlateBody::blade);
    EXPECT_FALSE(low->accent3);
    // Each id breaks one rule: tier outside 1 to 5, wrong letter case, an extra part at the end,
    // missing parts, or no text. None may fall back to a nearby style.
    for (const char *id : {"galaxy-0-moonfae-filigree", "galaxy-6-moonfae-filigree", "Galaxy-3-moonfae-filigree",
                           "galaxy-3-moonfae-filigree-x", "orbit", "orbit-2-prismatic-x", "orbit-6-moonfae", ""})
        EXPECT_FALSE(nameplateStyle(QString::fromLatin1(id))) << id;
    const StyleRef orbit = nameplateStyle(QStringLiteral("orbit-2-prismatic"));
    ASSERT_TRUE(orbit);
    EXPECT_EQ(orbit->id, "orbit-2-prismatic");
    EXPECT_TRUE(orbit->inlinePlate);
    // The first orbit style is still held here, so the second cannot land on its address and the
    // comparison is sound.
    EXPECT_NE(orbit.get(), nameplateStyle(QStringLiteral("orbit-2-prismatic")).get()); // made anew
}

TEST(PlateStyles, MovesWithAShaderAMovingSignatureOrStars) {
    EXPECT_TRUE(nameplateStyle(QStringLiteral("galaxy-1-prismatic-stelvane"))->moves());
    EXPECT_TRUE(nameplateStyle(QStringLiteral("planet"))->moves());
    EXPECT_TRUE(nameplateStyle(QStringLiteral("moon"))->moves());
    EXPECT_FALSE(nameplateStyle(QStringLiteral("stelvane"))->moves());
}

TEST(PlateGeometry, FullPlateAtFourteenMatchesTheWorkedExample) {
    // The expected figures are multiples of the height, 2.15 x 14 = 30.1: the cap is 1.56 of it
    // (46.956), the end 0.55 (16.555) and the box 1.6 (48.16). The right text margin is the
    // painter's right room plus the end, 6.02 + 16.555 = 22.575.
    const auto g = fullPlateGeometry(*nameplateStyle(QStringLiteral("stelvane")), 14);
    EXPECT_NEAR(g.height, 30.1, 1e-9);
    EXPECT_NEAR(g.capSize, 46.956, 1e-9);
    EXPECT_NEAR(g.end, 16.555, 1e-9);
    EXPECT_NEAR(g.textLeft, 79.765, 1e-9);
    EXPECT_NEAR(g.textRight, 22.575, 1e-9);
    EXPECT_NEAR(g.painterLeft, 52.073, 1e-9);
    EXPECT_NEAR(g.painterRight, 6.02, 1e-9);
    EXPECT_NEAR(g.boxHeight, 48.16, 1e-9);
    // No size: laid out for 14.
    EXPECT_NEAR(fullPlateGeometry(*nameplateStyle(QStringLiteral("stelvane")), 0).boxHeight, 48.16, 1e-9);
}

// Rooms of several effects are not added up: effects share the space, so each side needs just the
// widest claim. With shards alone the right side grows from 0.2 to 1.25.
TEST(PlateGeometry, RoomTakesTheLargestFigureOfEachSide) {
    NameplateStyle s;
    s.effects = {PlateFx::orbit, PlateFx::wings, PlateFx::arcs, PlateFx::glow};
    const Room r = roomOf(s);
    EXPECT_DOUBLE_EQ(r.left, 0.95);
    EXPECT_DOUBLE_EQ(r.vertical, 0.42);
    EXPECT_DOUBLE_EQ(r.right, 0.2);
    s.effects = {PlateFx::shards};
    EXPECT_DOUBLE_EQ(roomOf(s).right, 1.25);
}

TEST(PlateGeometry, InlinePlateRoomAndPadding) {
    NameplateStyle wings;
    wings.effects = {PlateFx::wings};
    // 19.95 is 0.95 x 21, and 21 is 1.5 x the text size 14. The next line gets the same figure
    // from size 0, which is laid out as 14.
    EXPECT_NEAR(inlinePlateGeometry(wings, 14).leftRoom, 19.95, 1e-9);
    EXPECT_NEAR(inlinePlateGeometry(wings, 0).leftRoom, 19.95, 1e-9);
    // Cap icon: the symbol's square ends 0.28x left of the text.
    NameplateStyle icon;
    icon.cap = PlateCap::icon;
    icon.look = PlateLook::flat;
    icon.body = PlateBody::round; // k 0.5
    const auto g = inlinePlateGeometry(icon, 20);
    // Adds up to 35.6 at size 20: 8 of padding (0.8 x 10, with 10 being k 0.5 x 20), 22 for the
    // symbol and 5.6 (0.28 x 20) for the gap.
    EXPECT_NEAR(g.textLeft, 0.8 * 10 + 22 + 5.6, 1e-9);
    EXPECT_DOUBLE_EQ(g.capWidth, 0);
    NameplateStyle tag;
    tag.body = PlateBody::tag;
    tag.effects = {PlateFx::eq};
    EXPECT_NEAR(inlinePlateGeometry(tag, 10).rightPad, 5 + 18 + 3.5, 1e-9);
}

TEST(PlateOutlines, OpenAndClosedForms) {
    const QRectF r(0, 0, 100, 20);
    const QPainterPath open = bodyOutline(PlateBody::capsule, r);
    const QPainterPath pill = bodyOutline(PlateBody::capsule, r, true);
    EXPECT_TRUE(open.contains(QPointF(0.5, 0.5)));  // square left corner
    EXPECT_FALSE(pill.contains(QPointF(0.5, 0.5)));
    EXPECT_FALSE(open.contains(QPointF(99.5, 0.5))); // round right end
    // These bodies have the same outline open and closed. The loop walks the enum's values from
    // round to tag, so it depends on their order: a body added between them is tested here too.
    for (int b = int(PlateBody::round); b <= int(PlateBody::tag); ++b) {
        const auto body = PlateBody(b);
        EXPECT_EQ(bodyOutline(body, r), bodyOutline(body, r, true)) << b;
    }
    // The open fin rises 0.3h above the top; wider than 2h its closed form does not.
    EXPECT_NEAR(bodyOutline(PlateBody::fin, r).boundingRect().top(), -6, 1e-9);
    EXPECT_NEAR(bodyOutline(PlateBody::fin, r, true).boundingRect().top(), 0, 1e-6);
    // The bubble's tail hangs 0.2h below.
    EXPECT_NEAR(bodyOutline(PlateBody::bubble, r).boundingRect().bottom(), 24, 1e-6);
    // The crescent's bite: 0.38h on the centre line.
    const QPainterPath crescent = bodyOutline(PlateBody::crescent, r);
    // At height 20 the bite is 0.38 x 20 = 7.6 deep, so a point 7.7 from the right end is still
    // inside and one at 7.5 is already cut away.
    EXPECT_TRUE(crescent.contains(QPointF(100 - 7.7, 10)));
    EXPECT_FALSE(crescent.contains(QPointF(100 - 7.5, 10)));
    // Signature cuts.
    NameplateStyle s;
    s.body = PlateBody::capsule;
    // With no signature set the outline is the open body unchanged, which is the base the two cuts
    // below are compared with.
    EXPECT_EQ(sigOutline(s, r), bodyOutline(PlateBody::capsule, r));
    s.sig = int(PlateSig::chevrons);
    // The two points bracket the depth of the chevron cut on the centre line: it ends between 6.5
    // and 7.5 from the left edge.
    EXPECT_FALSE(sigOutline(s, r).contains(QPointF(6.5, 10)));
    EXPECT_TRUE(sigOutline(s, r).contains(QPointF(7.5, 10)));
    s.sig = int(PlateSig::shards);
    // Shards keeps the left edge at mid height but takes away the corner near the top, which the
    // plain open capsule keeps square.
    EXPECT_TRUE(sigOutline(s, r).contains(QPointF(0.5, 10)));
    EXPECT_FALSE(sigOutline(s, r).contains(QPointF(0.5, 1)));
}

TEST(PlateCaps, SymbolsAndCapOutlines) {
    // Each pip is a subpath of its own, so counting subpath polygons counts pips. The checks below
    // show the count held between 1 and 3: 0 gives one pip and 5 gives three.
    auto pips = [](int count, std::optional<double> tall = std::nullopt) {
        return symbolPath(PlateSymbol::pips, {0, 0}, count, 10, tall)->toSubpathPolygons().size();
    };
    EXPECT_EQ(pips(0), 1);
    EXPECT_EQ(pips(2), 2);
    EXPECT_EQ(pips(5), 3);
    EXPECT_NEAR(symbolPath(PlateSymbol::pips, {0, 0}, 1, 10)->boundingRect().height(), 7, 1e-9);
    // An explicit height replaces the one derived from the size, which is 7 for size 10.
    EXPECT_NEAR(symbolPath(PlateSymbol::pips, {0, 0}, 1, 10, 4.0)->boundingRect().height(), 4, 1e-9);
    // An emblem has no path here, so the result is empty and must be tested before it is
    // dereferenced.
    EXPECT_FALSE(symbolPath(PlateSymbol::emblem, {0, 0}, 0, 10));
    EXPECT_NEAR(symbolPath(PlateSymbol::star, {0, 0}, 0, 10)->boundingRect().top(), -4.4, 1e-9);
    EXPECT_TRUE(capOutline(PlateCap::none, QRectF(0, 0, 10, 10)).isEmpty());
    EXPECT_TRUE(capOutline(PlateCap::icon, QRectF(0, 0, 10, 10)).isEmpty());
    // A hex keeps half the width as its radius, also in a flat box.
    EXPECT_NEAR(capOutline(PlateCap::hex, QRectF(0, 0, 20, 10)).boundingRect().height(), 20 * std::sqrt(3.0) / 2, 1e-9);
}

TEST(PlatePainter, BodyWidthsNeverFallBelowTheirFloors) {
    // On a plate 10 high: outline 1.5 (not 0.9), inner line 1, top light 1.
    NameplateStyle s;
    s.fill = {Qt::red};
    const auto style = std::make_shared<const NameplateStyle>(s);
    NameplatePainter painter(style, 10, 0, 0, 0);
    RecordingCanvas rec;
    Scatter random(style->id);
    const QRectF r(0, 0, 60, 10);
    painter.paintBody(rec, r, bodyOutline(s.body, r, true), true, random);
    const auto ops = rec.drawOps();
    // Guards the indexing below, which reads the fourth operation and counts back from the last.
    ASSERT_GE(ops.size(), 8u);
    EXPECT_EQ(ops[0].kind, RecordingCanvas::Op::FillOp);
    EXPECT_DOUBLE_EQ(ops[0].sigma, 0.8);
    EXPECT_EQ(ops[1].kind, RecordingCanvas::Op::StrokeOp);
    EXPECT_DOUBLE_EQ(ops[1].width, 1.5);
    EXPECT_EQ(ops[1].join, Qt::RoundJoin);
    EXPECT_DOUBLE_EQ(ops[ops.size() - 2].width, 1);
    EXPECT_DOUBLE_EQ(ops.back().width, 1);
    // One fill colour paints a flat panel.
    const QGradient *panel = ops[3].brush.gradient();
    // Even a single colour is painted through a gradient brush, with the same colour at its first
    // and last stops, so the pointer must not be null.
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->stops().first().second, QColor(Qt::red));
    EXPECT_EQ(panel->stops().last().second, QColor(Qt::red));
    // A shape that gives nothing and a panel paint that gives nothing fall back.
    RecordingCanvas fallback;
    // Starts from the same id as the first run, so both paints get equal inputs and their panel
    // paths can be compared.
    Scatter again(style->id);
    painter.paintBody(fallback, r, bodyOutline(s.body, r, true), true, again,
                      [](const QRectF &) { return std::optional<QBrush>(); },
                      [](const QRectF &) { return std::optional<QPainterPath>(); });
    EXPECT_EQ(fallback.drawOps()[3].path, rec.drawOps()[3].path);
}

TEST(PlatePainter, FullPlatePaintsBodyThenCap) {
    const StyleRef s = nameplateStyle(QStringLiteral("rank-silver")); // no effects
    const auto g = fullPlateGeometry(*s, 14);
    NameplatePainter painter(s, g.height, g.painterLeft, g.capSize, g.painterRight);
    RecordingCanvas a, b;
    painter.paint(a, QSizeF(200, g.boxHeight));
    painter.paint(b, QSizeF(200, g.boxHeight));
    // Painting twice with one painter must record the same operations, so nothing random may carry
    // over from one paint to the next.
    ASSERT_EQ(a.draws(), b.draws());
    const auto ops = a.drawOps();
    // The cap comes after the body and sits on the body's left edge.
    const QRectF cap = ops[ops.size() - 1].path.boundingRect();
    EXPECT_GT(ops.size(), 10u);
    EXPECT_NEAR(ops.front().path.boundingRect().left(), g.painterLeft, 1e-6);
    // The last operation belongs to the cap. Its left side must lie less than 0.72 x 30.1, about
    // 21.7, to the right of where the body starts.
    EXPECT_LT(cap.left(), g.painterLeft + 0.72 * g.height);
    // Painters are compared by their values: a separate one with equal arguments asks for no
    // repaint, and a different right room alone is enough to ask for one.
    EXPECT_FALSE(painter.shouldRepaint(NameplatePainter(s, g.height, g.painterLeft, g.capSize, g.painterRight)));
    EXPECT_TRUE(painter.shouldRepaint(NameplatePainter(s, g.height, g.painterLeft, g.capSize, 1)));
}

TEST(PlateClock, PausesResumesAndNotifiesThirtyTimesASecond) {
    IonClock clock;
    QSignalSpy spy(&clock, &IonClock::ticked);
    // A detach without an attach must not take the count below zero, or the next attach would not
    // bring it to one.
    clock.detach(); // nobody attached: nothing
    EXPECT_EQ(clock.users(), 0);
    clock.attach();
    clock.attach();
    clock.detach();
    EXPECT_TRUE(clock.running());
    // 1001 ticks go in, but a notice is sent once per frame of about 33.3 ms. Time 0 falls in
    // frame 0 and 1,000,000 us is the start of frame 30.
    for (qint64 us = 0; us <= 1'000'000; us += 1000) // a tick every millisecond for a second
        clock.tick(us);
    EXPECT_EQ(spy.count(), 31); // frames 0 to 30
    clock.tick(12'340'000);
    clock.detach();
    EXPECT_FALSE(clock.running());
    EXPECT_NEAR(clock.seconds(), 12.34, 1e-12);
    clock.attach();
    // Ticks count from the start of the current run, and the time before the pause is added: 12.34
    // + 0.5 = 12.84.
    clock.tick(500'000);
    EXPECT_NEAR(clock.seconds(), 12.84, 1e-12);
    clock.detach();
}

// The moving cosmetics keep the process clock's time: a test's fake clock
// moves them frame by frame, and a run on the next fake clock goes on from
// where the last one paused.
TEST(PlateClock, RunsOnTheProcessClock) {
    IonClock clock;
    QSignalSpy spy(&clock, &IonClock::ticked);
    {
        // Lives for this block alone, so the clock is detached before its time source goes away.
        stelvane::FakeClock time;
        clock.attach();
        time.advance(1000);
        EXPECT_NEAR(clock.seconds(), 1.0, 0.05); // the last frame began within a frame and a tick
        EXPECT_GE(spy.count(), 29);
        clock.detach();
    }
    {
        stelvane::FakeClock time;
        clock.attach();
        time.advance(500);
        // 1.0 from the first run plus 0.5 from this one. The tolerance is doubled because each run
        // can fall short by part of a frame.
        EXPECT_NEAR(clock.seconds(), 1.5, 0.1);
        clock.detach();
    }
}

} // namespace
} // namespace quorvel::plates
