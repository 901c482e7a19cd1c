#include "stelvane_notes/src/editor/looks/face_metrics.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace stelvane::notes::looks {
namespace {

TEST(LookUnits, RoundingKeepsItsSlack) {
    EXPECT_DOUBLE_EQ(layoutUnitFloor(0.999999999), 1.0);
    EXPECT_DOUBLE_EQ(layoutUnitCeil(1.0000000001), 1.0);
    EXPECT_DOUBLE_EQ(layoutUnitCeil(1.01), 65.0 / 64);
    EXPECT_DOUBLE_EQ(layoutUnitFloor(1.01), 1.0);
    EXPECT_DOUBLE_EQ(layoutUnit(1.0 / 128), 1.0 / 64); // halves away from zero
    EXPECT_DOUBLE_EQ(inkBaseline(2.5), 3);
    EXPECT_DOUBLE_EQ(inkBaseline(-2.5), -2);
}

TEST(LookUnits, FaceMetricsAreKeptUntilTheFontsChange) {
    WordsStyle plain;
    WordsStyle bold;
    bold.weight = 700;
    const FaceMetrics a = FaceMetrics::of(plain);
    EXPECT_GT(a.ascent, 0.3);
    EXPECT_LT(a.ascent, 1.5);
    EXPECT_GT(a.descent, 0);
    FaceMetrics::of(bold);
    const int known = FaceMetrics::known();
    EXPECT_GE(known, 2);
    WordsStyle sized = plain;
    sized.fontSize = 30; // the size is no part of the key
    FaceMetrics::of(sized);
    EXPECT_EQ(FaceMetrics::known(), known);
    emit qGuiApp->fontDatabaseChanged();
    EXPECT_EQ(FaceMetrics::known(), 0);
    EXPECT_DOUBLE_EQ(FaceMetrics::of(plain).ascent, a.ascent);
    EXPECT_EQ(FaceMetrics::known(), 1);
}

} // namespace
} // namespace stelvane::notes::looks
