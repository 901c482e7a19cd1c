/*
 * Checks plate artwork by what is drawn, not by pixels. artStyle makes a style for one motif
 * number, motifOps runs that motif against a RecordingCanvas, and the tests compare, count or
 * filter the recorded operations. The operations come in paint order, so which ink lies over which
 * can be tested too. The kit test stands apart: it calls the shape and colour helpers directly and
 * compares them with worked values.
 */
#include "quorvel_screens/me/plates/art.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>

namespace quorvel::plates {
namespace {

// Leaves accents and chrome at their defaults. Two tests lean on that: the third colour is derived
// from the accent, and the dragon test reads the first default chrome colour.
NameplateStyle artStyle(int sig, const QString &id = QStringLiteral("art")) {
    NameplateStyle s;
    s.id = id;
    s.accent = argb(0xFF7A4DFF);
    s.fill = {argb(0xFF101020), argb(0xFF000008)};
    s.sig = sig;
    return s;
}

std::vector<RecordingCanvas::Op> motifOps(const NameplateStyle &style, bool behind = false,
                                          std::optional<double> motion = std::nullopt) {
    RecordingCanvas rec;
    // The size and place are the same for every call, so two recordings can differ only by style,
    // motion or layer. The callbacks do nothing or give no brush, which leaves the motif's own
    // drawing in the record.
    const Sig sig{rec, style, 24, 24, 34, QRectF(24, 12, 100, 24), motion, std::nullopt,
                  [](Canvas &, const QRectF &) {}, [](const QRectF &) -> std::optional<QBrush> { return std::nullopt; },
                  [](const QRectF &) {}};
    if (behind)
        artifactBehind(sig);
    else
        artifact(sig);
    return rec.drawOps();
}

// Compares place by place, so the same shapes painted in another order count as different. The
// sizes go first because the loop indexes both lists.
bool sameMotifOps(const std::vector<RecordingCanvas::Op> &a, const std::vector<RecordingCanvas::Op> &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].path != b[i].path || a[i].brush != b[i].brush || a[i].width != b[i].width || a[i].sigma != b[i].sigma)
            return false;
    return true;
}

TEST(ArtDispatch, EveryMotifPaintsAndOnlyThePulsarReachesBehind) {
    // Numbers that belong to no motif here draw nothing at all, instead of falling back to some
    // motif.
    for (int sig : {0, 7, 15, 56, 200})
        EXPECT_TRUE(motifOps(artStyle(sig)).empty()) << sig;
    for (int sig = kFirstArt; sig <= kLastArt; ++sig) {
        EXPECT_TRUE(hasArtifact(sig)) << sig;
        EXPECT_FALSE(motifOps(artStyle(sig)).empty()) << sig;
        EXPECT_EQ(motifOps(artStyle(sig), true).empty(), sig != int(ArtSig::pulsar)) << sig;
    }
    // A style picks its motif by plain number, so these values are fixed: moving an entry in the
    // enum would give existing numbers another picture.
    EXPECT_EQ(int(ArtSig::trophy), 55);
    EXPECT_EQ(int(ArtSig::loot), 51);
    EXPECT_EQ(int(ArtSig::gate), 50);
    EXPECT_EQ(int(ArtSig::comet), 40);
    EXPECT_EQ(int(ArtSig::visor), 29);
}

TEST(ArtDispatch, OnlyScatteringMotifsFollowTheIdAndOnlySpecksMove) {
    // Motifs that draw at random (or scatter specks) follow the plate id;
    // only the six with specks change with the plate's motion.
    const QSet<ArtSig> random{ArtSig::potion, ArtSig::cube, ArtSig::cell, ArtSig::hazard, ArtSig::chip,
                              ArtSig::galaxy, ArtSig::asteroid, ArtSig::comet};
    const QSet<ArtSig> specks{ArtSig::galaxy, ArtSig::constellation, ArtSig::helix, ArtSig::lotus, ArtSig::quill, ArtSig::scry};
    // Three comparisons for each motif: the same id twice must draw alike, so the scatter comes
    // from the id and not from a running random source; then another id; then the same id with
    // motion. Potion changes with the id but not with motion, lotus with both, and galaxy stands
    // in both sets.
    for (int sig = kFirstArt; sig <= kLastArt; ++sig) {
        const ArtSig m = ArtSig(sig);
        const auto a = motifOps(artStyle(sig, QStringLiteral("a")));
        EXPECT_TRUE(sameMotifOps(a, motifOps(artStyle(sig, QStringLiteral("a"))))) << sig;
        EXPECT_EQ(sameMotifOps(a, motifOps(artStyle(sig, QStringLiteral("b")))), !random.contains(m) && !specks.contains(m)) << sig;
        EXPECT_EQ(sameMotifOps(a, motifOps(artStyle(sig, QStringLiteral("a")), false, 3.7)), !specks.contains(m)) << sig;
    }
}

TEST(ArtKit, ShapesAndStrokesFollowTheirFormulas) {
    // Thin lines are held at a least width of 0.4, so 0.1 becomes 0.4 while 3 stays as it is.
    EXPECT_DOUBLE_EQ(Art::ln(Qt::red, 0.1).width, 0.4);
    EXPECT_DOUBLE_EQ(Art::ln(Qt::red, 3).width, 3);
    EXPECT_EQ(Art::ln(Qt::red, 3).cap, Qt::RoundCap);
    // The first corner is at the top, 10 - 5 = 5, since y grows downward. The squash halves
    // heights about the centre, 10 - 5 × 0.5 = 7.5, and leaves the side corner at x = 15.
    const QPainterPath diamond = Art::ngon({10, 10}, 4, 5);
    EXPECT_NEAR(diamond.elementAt(0).x, 10, 1e-9);
    EXPECT_NEAR(diamond.elementAt(0).y, 5, 1e-9);
    const QPainterPath squashed = Art::ngon({10, 10}, 4, 5, -M_PI / 2, 0.5);
    EXPECT_NEAR(squashed.elementAt(0).y, 7.5, 1e-9);
    EXPECT_NEAR(squashed.elementAt(1).x, 15, 1e-9);
    const QPainterPath star = Art::starP({0, 0}, 10, 4);
    // Five points make ten corners, outer at even places and inner at odd ones. Closing the path
    // may add an element, hence at least ten.
    ASSERT_GE(star.elementCount(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(std::hypot(star.elementAt(i).x, star.elementAt(i).y), i % 2 == 0 ? 10 : 4, 1e-9) << i;
    EXPECT_NEAR(star.elementAt(0).y, -10, 1e-9);
    // The step count gives one point more than steps, both ends included. For the four-step curve,
    // the middle point is t = 0.5: x = (0 + 0 + 12 + 4) / 8 = 2 and y = (0 + 12 + 12 + 0) / 8 = 3.
    const QList<QPointF> one = Art::curve({0, 0}, {1, 2}, {3, 2}, {4, 0}, 1);
    ASSERT_EQ(one.size(), 2);
    EXPECT_EQ(one.last(), QPointF(4, 0));
    const QList<QPointF> four = Art::curve({0, 0}, {0, 4}, {4, 4}, {4, 0}, 4);
    ASSERT_EQ(four.size(), 5);
    EXPECT_NEAR(four[2].x(), 2, 1e-9);
    EXPECT_NEAR(four[2].y(), 3, 1e-9);
    const QList<QPointF> spine{{0, 0}, {10, 0}};
    EXPECT_EQ(Art::normal(spine, 0), QPointF(0, 1));
    EXPECT_EQ(Art::normal(spine, 1), QPointF(0, 1));
    // Two equal points have no direction; the result is a zero vector where dividing by the length
    // would give NaN.
    EXPECT_EQ(Art::normal({{3, 3}, {3, 3}}, 0), QPointF(0, 0));
    // The widths are full widths: 2 at both ends puts 1 on either side of the spine.
    EXPECT_EQ(Art::tube(spine, 2, 2).boundingRect(), QRectF(0, -1, 10, 2));
    // The third colour without accents: halfway to the second colour.
    NameplateStyle s = artStyle(55);
    RecordingCanvas rec;
    // The callbacks are empty here, and calling an empty std::function throws, so a3() has to
    // manage with the colours alone.
    const Sig sig{rec, s, 24, 24, 34, QRectF(), std::nullopt, std::nullopt, {}, {}, {}};
    const QColor expected = mix(s.accent, mix(s.accent, Qt::white, 0.55), 0.5);
    EXPECT_EQ(Art{sig}.a3(), expected);
    // Lerping moves alpha toward opaque too.
    EXPECT_EQ(Art::lt(QColor(0, 0, 0, 0), 0.5).alpha(), 128);
}

// The stroke ops of one ink, in paint order.
std::vector<RecordingCanvas::Op> strokesIn(const std::vector<RecordingCanvas::Op> &ops, const QColor &ink) {
    std::vector<RecordingCanvas::Op> out;
    for (const auto &op : ops)
        if (op.kind == RecordingCanvas::Op::StrokeOp && op.brush.color() == ink)
            out.push_back(op);
    return out;
}

TEST(ArtStrokes, CrossingLinesAreLaidOneByOne) {
    // Lines that meet or cross take one coat of ink each, as separate
    // strokes would on paper: the constellation's six diameters and the
    // four veins of each of the lotus's fourteen petals.
    const QColor color = argb(0xFF7A4DFF), a2 = mix(color, Qt::white, 0.55);
    struct Case {
        ArtSig motif;
        QColor ink;
        size_t lines;
    };
    for (const Case &c : {Case{ArtSig::constellation, plates::at(color, 0.14), 6},
                          Case{ArtSig::lotus, plates::at(Art::lt(a2, 0.6), 0.35), 14 * 4}}) {
        const auto lines = strokesIn(motifOps(artStyle(int(c.motif))), c.ink);
        // The count and the single piece per stroke belong together. The inks are translucent, so
        // lines joined in one path would get one even coat, while separate strokes darken where
        // they cross.
        EXPECT_EQ(lines.size(), c.lines) << int(c.motif);
        for (const auto &op : lines)
            EXPECT_EQ(op.path.toSubpathPolygons().size(), 1) << int(c.motif);
    }
}

TEST(ArtStrokes, EachDragonScaleIsLaidWithItsLightBeforeTheNext) {
    // Scale by scale: the dark lower rim, then its light, so that a later
    // scale's rim lies over the earlier scales' lights.
    const NameplateStyle style = artStyle(int(ArtSig::dragonEye));
    const QColor dark = argb(0x8C000000), light = plates::at(mix(style.chrome.first(), Qt::white, 0.2), 0.35);
    // Holds true for a dark rim and false for a light, in paint order, with other strokes skipped.
    // The list has to start with a rim and alternate from there.
    std::vector<bool> order;
    for (const auto &op : motifOps(style)) {
        if (op.kind != RecordingCanvas::Op::StrokeOp || (op.brush.color() != dark && op.brush.color() != light))
            continue;
        EXPECT_EQ(op.path.toSubpathPolygons().size(), 1);
        order.push_back(op.brush.color() == dark);
    }
    // More than 40 strokes means more than 20 scales. Without this the loop would pass on an empty
    // list.
    ASSERT_GT(order.size(), 40u);
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], i % 2 == 0) << i;
}

TEST(GameMotifs, PotionBubblesFollowTheIdAndOnlyTheFrontCoinHasBeads) {
    const auto same = sameMotifOps;
    const int potion = int(ArtSig::potion);
    EXPECT_TRUE(same(motifOps(artStyle(potion, QStringLiteral("a"))), motifOps(artStyle(potion, QStringLiteral("a")))));
    EXPECT_FALSE(same(motifOps(artStyle(potion, QStringLiteral("a"))), motifOps(artStyle(potion, QStringLiteral("b")))));
    // The coin behind stops after its rim rings: its 30 beads, stars and
    // shine are the front coin's alone. 60 reeding ticks are one stroke.
    int beads = 0;
    // Beads are told by their size: a filled shape 2 × 0.011 × 24 = 0.528 wide, with a small
    // tolerance for rounding. Were the coin behind to get beads of that size as well, the count
    // would go past 30.
    for (const auto &op : motifOps(artStyle(int(ArtSig::coin))))
        beads += op.kind == RecordingCanvas::Op::FillOp && std::abs(op.path.boundingRect().width() - 2 * 0.011 * 24) < 1e-6;
    EXPECT_EQ(beads, 30);
}

} // namespace
} // namespace quorvel::plates
