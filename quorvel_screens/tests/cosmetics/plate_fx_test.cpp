/*
 * Paints single effects and panel patterns onto a recording canvas and checks two things: which
 * operations come out, and how many random numbers were drawn from the Scatter seeded with the
 * plate's id. fxStyle makes a style holding just the effect or pattern under test and fxPainter
 * wraps it in an InlinePainter, so a test can call paintBehind, paintFront or paintPattern on its
 * own. The draw counts matter because a plate's layers take their randoms in sequence: a layer
 * that draws one more or fewer shifts the picture of what follows it, as the last test shows.
 */
#include "quorvel_screens/me/plates/inline_plate.h"
#include "quorvel_screens/me/plates/outlines.h"
#include "quorvel_screens/me/plates/plate_painter.h"

#include <gtest/gtest.h>

namespace quorvel::plates {
namespace {

// The id is fixed, so a Scatter seeded from it starts the same sequence for every style built
// here, whatever its effects. With withSecond false accent2 stays unset, which is how the white
// spark is reached.
StyleRef fxStyle(QList<PlateFx> effects, PanelPattern pattern = PanelPattern::none, bool withSecond = true) {
    NameplateStyle s;
    s.id = QStringLiteral("fx-test");
    s.accent = QColor::fromRgba(0xFF3366FF);
    if (withSecond)
        s.accent2 = QColor::fromRgba(0xFFFFCC00);
    s.effects = std::move(effects);
    s.pattern = pattern;
    s.fill = {Qt::black, Qt::gray};
    return std::make_shared<const NameplateStyle>(s);
}

// An inline painter whose time can be set, to paint one layer.
InlinePainter fxPainter(const StyleRef &s, std::optional<double> time = std::nullopt) {
    // Giving a time, even 0, turns animation on; without one the painter is still and its seconds
    // stay 0.
    InlinePainter::Fields f;
    f.style = s;
    f.geometry = inlinePlateGeometry(*s, 14);
    f.animate = time.has_value();
    f.seconds = time.value_or(0);
    return InlinePainter(std::move(f));
}

// The cap overlaps the body's top left corner: it spans 10 to 30 both ways, the body starts at 20.
const QRectF kBody(20, 20, 160, 30);
const QRectF kCap(10, 10, 20, 20);

TEST(PlateFx, EachLayerDrawsItsOwnNumberOfRandoms) {
    struct Case {
        PlateFx fx;
        int behind;
        int front;
    };
    for (const Case &c : {Case{PlateFx::eq, 7, 0}, Case{PlateFx::wings, 28, 0}, Case{PlateFx::flames, 10, 0},
                          Case{PlateFx::smoke, 7, 0}, Case{PlateFx::glow, 0, 0}, Case{PlateFx::signal, 0, 0},
                          Case{PlateFx::shine, 0, 0}, Case{PlateFx::halo, 0, 0}, Case{PlateFx::orbit, 0, 0},
                          Case{PlateFx::crownlet, 0, 0}, Case{PlateFx::vines, 0, 0}, Case{PlateFx::rivets, 0, 0},
                          Case{PlateFx::hearts, 0, 18}, Case{PlateFx::snow, 0, 56}, Case{PlateFx::confetti, 0, 48},
                          Case{PlateFx::glitch, 0, 24}, Case{PlateFx::sparkles, 0, 24}, Case{PlateFx::stars, 0, 32}}) {
        const StyleRef s = fxStyle({c.fx});
        const InlinePainter p = fxPainter(s);
        RecordingCanvas rec;
        // Two generators with the same seed, so each side's count starts at zero and a draw on the
        // wrong side shows up.
        Scatter behind(s->id), front(s->id);
        p.paintBehind(rec, c.fx, kBody, kCap, bodyOutline(PlateBody::capsule, kBody), behind);
        p.paintFront(rec, c.fx, kBody, kCap, front);
        EXPECT_EQ(behind.draws(), c.behind) << int(c.fx);
        EXPECT_EQ(front.draws(), c.front) << int(c.fx);
    }
}

TEST(PlateFx, LaterEffectsDrawWhereTheyShould) {
    // shards: 24 draws for the cracks, 11 or 13 a shard; wisps and prism none.
    int least = 1000, most = 0;
    for (const char *id : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}) {
        NameplateStyle s;
        s.id = QString::fromLatin1(id);
        s.accent = Qt::cyan;
        s.effects = {PlateFx::shards};
        const auto style = std::make_shared<const NameplateStyle>(s);
        Scatter r(s.id);
        RecordingCanvas rec;
        fxPainter(style).paintFront(rec, PlateFx::shards, kBody, kCap, r);
        // Seven shards give the bounds: 24 + 7 * 11 = 101 and 24 + 7 * 13 = 115.
        EXPECT_GE(r.draws(), 101);
        EXPECT_LE(r.draws(), 115);
        // A shard adds 11 or 13, so totals move in steps of two: 101 leaves 42 here and 103 leaves
        // 44, while an even total would mean a stray draw.
        EXPECT_EQ((r.draws() - 24 - 35) % 2, 0);
        least = std::min(least, r.draws());
        most = std::max(most, r.draws());
        Scatter behind(s.id);
        fxPainter(style).paintBehind(rec, PlateFx::shards, kBody, kCap, QPainterPath(), behind);
        EXPECT_EQ(behind.draws(), 0);
    }
    EXPECT_LT(least, most); // triangles and quadrilaterals both come out
    for (PlateFx fx : {PlateFx::wisps, PlateFx::prism}) {
        const StyleRef s = fxStyle({fx});
        Scatter a(s->id), b(s->id);
        RecordingCanvas rec;
        fxPainter(s).paintBehind(rec, fx, kBody, kCap, QPainterPath(), a);
        fxPainter(s).paintFront(rec, fx, kBody, kCap, b);
        EXPECT_EQ(a.draws() + b.draws(), 0);
        EXPECT_GT(rec.draws(), 0);
    }
    // The middle prism ray runs along the centre line.
    const StyleRef prism = fxStyle({PlateFx::prism});
    RecordingCanvas rays;
    Scatter r(prism->id);
    fxPainter(prism).paintBehind(rays, PlateFx::prism, kBody, kCap, QPainterPath(), r);
    EXPECT_NEAR(rays.drawOps()[6].path.boundingRect().center().y(), kBody.center().y(), 1e-6);
}

TEST(PlateFx, SparklesTwinkleInPlace) {
    const StyleRef s = fxStyle({PlateFx::sparkles});
    RecordingCanvas still, moving;
    Scatter a(s->id), b(s->id);
    fxPainter(s).paintFront(still, PlateFx::sparkles, kBody, kCap, a);
    fxPainter(s, 3.7).paintFront(moving, PlateFx::sparkles, kBody, kCap, b);
    // Time must not use up randoms, or layers painted later would jump from frame to frame.
    EXPECT_EQ(a.draws(), b.draws());
    const auto so = still.drawOps(), mo = moving.drawOps();
    // Checked before the loop, which indexes both lists by the same i.
    ASSERT_EQ(so.size(), 12u);
    ASSERT_EQ(mo.size(), 12u);
    for (size_t i = 0; i < so.size(); ++i) {
        // Same centre; the radius and sway change.
        EXPECT_NEAR(so[i].path.boundingRect().center().x(), mo[i].path.boundingRect().center().x(), 3) << i;
        EXPECT_NEAR(so[i].path.boundingRect().center().y(), mo[i].path.boundingRect().center().y(), 3) << i;
    }
    // Still: the glow at 0.6; the core in the spark colour.
    EXPECT_NEAR(so[0].brush.color().alphaF(), 0.6, 0.01);
    EXPECT_EQ(so[1].brush.color().rgba(), 0xFFFFCC00u);
    // Without a second accent, the spark is white.
    RecordingCanvas plain;
    Scatter c(s->id);
    fxPainter(fxStyle({PlateFx::sparkles}, PanelPattern::none, false)).paintFront(plain, PlateFx::sparkles, kBody, kCap, c);
    EXPECT_EQ(plain.drawOps()[1].brush.color().rgba(), 0xFFFFFFFFu);
}

TEST(PlateFx, DripsAndIciclesKeepTheirLeastCounts) {
    auto count = [](PlateFx fx, double width) {
        const StyleRef s = fxStyle({fx});
        RecordingCanvas rec;
        Scatter r(s->id);
        fxPainter(s).paintFront(rec, fx, QRectF(0, 0, width, 30), kCap, r);
        // A drip or icicle takes three draws, so a third of the draws is their number.
        return r.draws() / 3;
    };
    // A width of 5 rounds to none, 5 / 33 and 5 / 16.5 both being under a half, so these two
    // counts are the floors.
    EXPECT_EQ(count(PlateFx::drip, 5), 2);
    EXPECT_EQ(count(PlateFx::icicles, 5), 3);
    EXPECT_EQ(count(PlateFx::drip, 330), 10);    // round(330 / 33)
    EXPECT_EQ(count(PlateFx::icicles, 330), 20); // round(330 / 16.5)
}

TEST(PlateFx, ArcsStartingPastTheEndDrawNothing) {
    const StyleRef s = fxStyle({PlateFx::arcs});
    RecordingCanvas rec;
    Scatter r(s->id);
    // The body ends at x 10 while the empty cap stands at 40, so the run of arcs would start
    // beyond its end.
    fxPainter(s).paintFront(rec, PlateFx::arcs, QRectF(0, 0, 10, 30), QRectF(40, 0, 0, 0), r);
    EXPECT_EQ(r.draws(), 0);
}

TEST(PlatePatterns, WidthsFloorsAndDraws) {
    struct Case {
        PanelPattern pattern;
        double width; // of the first stroke, on a panel 10 high
        int draws;
    };
    const QRectF panel(0, 0, 100, 10);
    for (const Case &c : {Case{PanelPattern::streaks, 0.8, 18}, Case{PanelPattern::hex, 0.6, 0},
                          Case{PanelPattern::scan, 0.6, 0}, Case{PanelPattern::grid, 0.6, 0},
                          Case{PanelPattern::chevrons, 0.9, 0}, Case{PanelPattern::circuit, 0.8, 24}}) {
        const StyleRef s = fxStyle({}, c.pattern);
        RecordingCanvas rec;
        Scatter r(s->id);
        fxPainter(s).paintPattern(rec, panel, r);
        EXPECT_EQ(r.draws(), c.draws) << int(c.pattern);
        bool found = false;
        // Only the first stroke is compared; found keeps a pattern that strokes nothing from
        // passing unnoticed.
        for (const auto &op : rec.drawOps())
            if (op.kind == RecordingCanvas::Op::StrokeOp) {
                EXPECT_NEAR(op.width, c.width, 1e-9) << int(c.pattern);
                found = true;
                break;
            }
        EXPECT_TRUE(found) << int(c.pattern);
    }
    // Stars: round(W / 0.32H) of them; none on a panel too narrow.
    const StyleRef stars = fxStyle({}, PanelPattern::stars);
    Scatter wide(stars->id), narrow(stars->id);
    RecordingCanvas rec;
    fxPainter(stars).paintPattern(rec, QRectF(0, 0, 32, 10), wide);
    fxPainter(stars).paintPattern(rec, QRectF(0, 0, 1.5, 10), narrow);
    // 32 / 3.2 is 10 stars at four draws each; 1.5 / 3.2 is 0.47, which rounds to none.
    EXPECT_EQ(wide.draws(), 40);
    EXPECT_EQ(narrow.draws(), 0);
}

TEST(PlateFx, FrontScatterFollowsWhatWasDrawnBehind) {
    // Two plates, the same id: the same picture; an effect drawn behind
    // first moves the sparkles.
    auto paintOf = [](QList<PlateFx> effects) {
        // This goes through the whole plate, so the layers behind and in front share one sequence:
        // eq takes 7 randoms first, and the sparkles start seven further on. The last operation
        // stands for the sparkles.
        const StyleRef s = fxStyle(std::move(effects));
        const auto g = fullPlateGeometry(*s, 14);
        RecordingCanvas rec;
        NameplatePainter(s, g.height, g.painterLeft, g.capSize, g.painterRight).paint(rec, QSizeF(220, g.boxHeight));
        return rec.drawOps().back().path;
    };
    EXPECT_EQ(paintOf({PlateFx::sparkles}), paintOf({PlateFx::sparkles}));
    EXPECT_NE(paintOf({PlateFx::sparkles}), paintOf({PlateFx::eq, PlateFx::sparkles}));
}

} // namespace
} // namespace quorvel::plates
