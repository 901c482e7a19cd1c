/*
 * Tests the arithmetic that places a floating panel beside an anchor and draws its outline with an
 * arrow. A table of cases runs through two steps, as in use: first the position is computed, with
 * flips and clamping, then the arrow is projected onto the placed panel. The rest covers rounding,
 * comparison, the placement names and the outline itself, both as path text and as a painter path.
 * No window or shared state is involved.
 */
#include "brisomar/src/components/anchored_position.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brisomar;

namespace {

struct PlaceCase {
    const char *name;
    Qt::LayoutDirection dir;
    QSizeF panel;
    Placement placement;
    QRectF anchor;
    QSizeF viewport;
    // In order: x, y, the side really used, the placement after a flip, and the arrow's distance
    // along the panel's edge.
    AnchoredPosition want;
};

TEST(AnchoredPlacement, FlipsNearEachEdgeAndFollowsTheDirection) {
    const QSizeF view(400, 300), panel(100, 50);
    const auto L = Qt::LeftToRight, R = Qt::RightToLeft;
    using P = Placement;
    using S = PhysicalSide;
    // With a gap of 8, an anchor at y 20 and height 20 puts the panel at 48. At y 260 it would end
    // at 338, past 300 - 8 = 292, so it goes above, to 260 - 8 - 50 = 202. At y 214 it ends
    // exactly at 292 and stays.
    const PlaceCase cases[] = {
        {"fits below", L, panel, P::bottomStart, {20, 20, 60, 20}, view, {20, 48, S::bottom, P::bottomStart, 30}},
        {"bottom edge flips up", L, panel, P::bottomStart, {20, 260, 60, 20}, view, {20, 202, S::top, P::topStart, 30}},
        {"ends exactly at H - 8: stays", L, panel, P::bottomStart, {20, 214, 60, 20}, view, {20, 242, S::bottom, P::bottomStart, 30}},
        {"fits neither: stays below", L, panel, P::bottomStart, {20, 40, 60, 20}, {400, 100}, {20, 68, S::bottom, P::bottomStart, 30}},
        {"top edge flips down", L, panel, P::topEnd, {300, 10, 60, 20}, view, {260, 38, S::bottom, P::bottomEnd, 70}},
        {"top fits: stays", L, panel, P::topEnd, {300, 200, 60, 20}, view, {260, 142, S::top, P::topEnd, 70}},
        {"right edge flips left", L, panel, P::rightStart, {330, 100, 40, 20}, view, {222, 100, S::left, P::leftStart, 10}},
        {"left edge flips right", L, panel, P::leftEnd, {10, 100, 40, 20}, view, {58, 70, S::right, P::rightEnd, 40}},
        {"centre on the side", L, panel, P::right, {100, 100, 40, 20}, view, {148, 85, S::right, P::right, 25}},
        {"rtl start lines up right edges", R, panel, P::bottomStart, {200, 20, 60, 20}, view, {160, 48, S::bottom, P::bottomStart, 70}},
        {"rtl end lines up left edges", R, panel, P::bottomEnd, {200, 20, 60, 20}, view, {200, 48, S::bottom, P::bottomEnd, 30}},
        {"rtl flip keeps the alignment", R, panel, P::bottomEnd, {200, 260, 60, 20}, view, {200, 202, S::top, P::topEnd, 30}},
        {"wider than the room: left margin wins", L, {390, 50}, P::bottomStart, {20, 20, 60, 20}, view, {8, 48, S::bottom, P::bottomStart, 42}},
        {"clamped at the right: arrow still on the anchor", L, panel, P::bottomStart, {395, 20, 10, 20}, view, {292, 48, S::bottom, P::bottomStart, 108}},
        {"clamped at the bottom on a side", L, panel, P::leftStart, {200, 280, 40, 10}, view, {92, 242, S::left, P::leftStart, 43}},
    };
    for (const PlaceCase &c : cases) {
        // The same 8 is also the margin to the viewport: the anchor at x 395 is held at 400 - 100
        // - 8 = 292, and a panel of 390 keeps the left margin of 8.
        const AnchoredPosition got = computeAnchoredPosition(c.dir, c.panel, c.placement, c.anchor, c.viewport, 8);
        // The arrow points at the anchor's centre, measured from the panel: 50 - 20 = 30. It is
        // not limited to the panel, so a centre at 400 with x 292 gives 108.
        const AnchoredPosition projected = got.withArrowOffset(projectArrowOffset(c.anchor, got));
        EXPECT_EQ(projected.toString(), c.want.toString()) << c.name;
        // Compared on its own because the printed form shows the placement but not the side.
        EXPECT_EQ(projected.side, c.want.side) << c.name;
    }
}

TEST(AnchoredPlacement, RoundsHalfUpAndNeverFlipsOnNaN) {
    EXPECT_EQ(roundHalfUp(10.5), 11);
    // Halves go towards positive infinity, not away from zero, so -10.5 becomes -10.
    EXPECT_EQ(roundHalfUp(-10.5), -10);
    EXPECT_EQ(roundHalfUp(10.49), 10);
    // A panel at 12.5 from the left (centred on an odd anchor) lands on 13.
    const auto p = computeAnchoredPosition(Qt::LeftToRight, {100, 50}, Placement::bottom, {20, 20, 85, 20}, {400, 300}, 8);
    // The anchor's centre is 20 + 42.5 = 62.5, and half the panel's width less is 12.5.
    EXPECT_EQ(p.x, 13);
    const auto n = computeAnchoredPosition(Qt::LeftToRight, {100, 50}, Placement::bottomStart,
                                           {20, std::nan(""), 60, 20}, {400, 300}, 8);
    // Comparisons with NaN are false, so no edge counts as crossed and the requested side stays.
    EXPECT_EQ(n.side, PhysicalSide::bottom);
}

TEST(AnchoredPlacement, PositionsCompareByValueAndPrintShortly) {
    const AnchoredPosition a{12, 40, PhysicalSide::bottom, Placement::bottomStart, 20};
    EXPECT_EQ(a.toString(), "AnchoredPosition(bottom-start at 12.0, 40.0, arrow 20.0)");
    EXPECT_EQ(a.withArrowOffset(20.5).toString(), "AnchoredPosition(bottom-start at 12.0, 40.0, arrow 20.5)");
    EXPECT_EQ(a, a.withArrowOffset(20));
    EXPECT_NE(a, a.withArrowOffset(21));
    EXPECT_EQ(qHash(a), qHash(a.withArrowOffset(20)));
    const AnchoredPosition nan = a.withArrowOffset(std::nan(""));
    // The offset is compared as a floating-point number, so a position holding NaN differs even
    // from itself.
    EXPECT_FALSE(nan == nan);
    EXPECT_EQ(a.offset(), QPointF(12, 40));
}

TEST(AnchoredPlacement, NamesAndTable) {
    EXPECT_EQ(placementName(Placement::bottomEnd), "bottom-end");
    EXPECT_EQ(toString(Placement::bottomEnd), "Placement.bottomEnd");
    EXPECT_EQ(toString(PhysicalSide::left), "PhysicalSide.left");
    EXPECT_EQ(toString(AnchorSide::start), "AnchorSide.start");
    EXPECT_EQ(toString(AnchorAlignment::center), "AnchorAlignment.center");
    for (int i = 0; i < 12; ++i) {
        // Relies on the enumerators running from 0 to 11, four sides with three alignments each. A
        // new order is fine, a gap is not.
        const auto p = Placement(i);
        EXPECT_EQ(placementFor(physicalSide(sideOf(p), Qt::LeftToRight), alignmentOf(p)), p);
    }
    EXPECT_EQ(physicalSide(AnchorSide::start, Qt::RightToLeft), PhysicalSide::right);
    EXPECT_EQ(physicalSide(AnchorSide::end, Qt::RightToLeft), PhysicalSide::left);
}

TEST(ArrowGlass, WorkedExampleAndArrowPlaces) {
    const ArrowGlassShape s = buildArrowGlassShape(Placement::bottom, std::nullopt, 40, 8, 100);
    // The arrow is 6 high, so the body runs from 6 to 46. Its base reaches 7 to each side of the
    // centre at 50, from 43 to 57.
    EXPECT_EQ(s.d, "M 8 6 H 43 L 50 0 L 57 6 H 92 A 8 8 0 0 1 100 14 V 38 A 8 8 0 0 1 92 46 H 8 A 8 8 0 0 1 0 38 "
                   "V 14 A 8 8 0 0 1 8 6 Z");
    const QRectF bounds = s.path.boundingRect();
    EXPECT_NEAR(bounds.left(), 0, 0.01);
    EXPECT_NEAR(bounds.top(), 0, 0.01);
    EXPECT_NEAR(bounds.width(), 100, 0.01);
    EXPECT_NEAR(bounds.height(), 46, 0.01);
    EXPECT_TRUE(s.path.contains(QPointF(50, 3)));  // inside the arrow
    EXPECT_FALSE(s.path.contains(QPointF(1, 7)));  // outside the rounded corner

    EXPECT_EQ(arrowCentre(Placement::bottomStart, std::nullopt, 200, 8), 21);
    EXPECT_EQ(arrowCentre(Placement::bottom, std::nullopt, 200, 8), 100);
    EXPECT_EQ(arrowCentre(Placement::bottomEnd, std::nullopt, 200, 8), 179);
    // The centre is held 15 from each end, the radius 8 plus half the arrow's base of 7, so on 200
    // it lies between 15 and 185.
    EXPECT_EQ(arrowCentre(Placement::bottom, 0, 200, 8), 15);
    EXPECT_EQ(arrowCentre(Placement::bottom, 500, 200, 8), 185);
    EXPECT_EQ(arrowCentre(Placement::bottom, 5, 10, 8), 15); // too short: the lower bound wins

    EXPECT_EQ(arrowRadius(12, 100, 10), 4);
    EXPECT_EQ(arrowRadius(12, 100, 2), 0);
    const ArrowGlassShape square = buildArrowGlassShape(Placement::top, 50, 2, 12, 100);
    EXPECT_TRUE(square.d.contains("A 0 0 0 0 1"));
    // The panel's height of 2 plus 6 for the arrow.
    EXPECT_EQ(square.path.boundingRect().height(), 8);
}

TEST(ArrowGlass, EverySideFacesTheAnchor) {
    // The arrow's tip lies on the edge that faces the anchor.
    const auto tip = [](Placement p) {
        const ArrowGlassShape s = buildArrowGlassShape(p, 30, 40, 8, 100);
        return s.path.boundingRect();
    };
    // The arrow adds 6 to the height above or below the anchor, and 6 to the width beside it.
    // Opposite sides have equal bounds, so the tip points below tell them apart.
    EXPECT_EQ(tip(Placement::bottomStart), QRectF(0, 0, 100, 46));
    EXPECT_EQ(tip(Placement::topStart), QRectF(0, 0, 100, 46));
    EXPECT_EQ(tip(Placement::rightStart), QRectF(0, 0, 106, 40));
    EXPECT_EQ(tip(Placement::leftStart), QRectF(0, 0, 106, 40));
    // A panel above its anchor has the tip on its bottom edge, at 40 + 6 = 46.
    EXPECT_TRUE(buildArrowGlassShape(Placement::topStart, 30, 40, 8, 100).d.contains("L 30 46"));
    EXPECT_TRUE(buildArrowGlassShape(Placement::rightStart, 20, 40, 8, 100).d.contains("L 0 20"));
    EXPECT_TRUE(buildArrowGlassShape(Placement::leftStart, 20, 40, 8, 100).d.contains("L 106 20"));
}

} // namespace
