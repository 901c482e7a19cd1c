/*
 * Checks the numbers that text layout rests on: rounding to 1/64 units, the cached font metrics,
 * and the sizes a note derives from its design tokens. The metrics cache is shared across calls,
 * so its test compares counts before and after rather than assuming an empty start.
 */
#include "stelvane_notes/src/editor/looks/face_metrics.h"
#include "stelvane_notes/src/editor/looks/look.h"

#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/tokens.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace stelvane::notes::looks {
namespace {

TEST(LookUnits, RoundingKeepsItsSlack) {
    // 0.999999999 is 63.99999994 units of 1/64, and the slack lifts it to 64 where a bare floor
    // would give 63. Without slack 1.01, at 64.64 units, goes down to 64 or up to 65.
    EXPECT_DOUBLE_EQ(layoutUnitFloor(0.999999999), 1.0);
    EXPECT_DOUBLE_EQ(layoutUnitCeil(1.0000000001), 1.0);
    EXPECT_DOUBLE_EQ(layoutUnitCeil(1.01), 65.0 / 64);
    EXPECT_DOUBLE_EQ(layoutUnitFloor(1.01), 1.0);
    EXPECT_DOUBLE_EQ(layoutUnit(1.0 / 128), 1.0 / 64); // halves away from zero
    EXPECT_DOUBLE_EQ(inkBaseline(2.5), 3);
    // Halves go up here, so -2.5 gives -2, unlike layoutUnit, which rounds them away from zero.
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
    // At least 2, since earlier calls in the same process may have left other faces in the cache.
    EXPECT_GE(known, 2);
    WordsStyle sized = plain;
    sized.fontSize = 30; // the size is no part of the key
    FaceMetrics::of(sized);
    EXPECT_EQ(FaceMetrics::known(), known);
    // Emitting the signal by hand stands for a font change; the cache must empty at once and fill
    // again on the next request.
    emit qGuiApp->fontDatabaseChanged();
    EXPECT_EQ(FaceMetrics::known(), 0);
    EXPECT_DOUBLE_EQ(FaceMetrics::of(plain).ascent, a.ascent);
    EXPECT_EQ(FaceMetrics::known(), 1);
}

TEST(NoteEnv, BodyAtTheLargeStepAndHeadingsFromTheTopStep) {
    const auto tokensWith = [](const QString &extra) {
        // Works on a copy, so the extra rules never reach the shared shipped sheet.
        auto sheet = std::make_shared<brisomar::TokenSheet>(*brisomar::shippedSheet());
        sheet->rules += brisomar::TokenSheet::parse(extra).rules;
        return brisomar::Tokens::root(sheet, {{QStringLiteral("theme"), QStringLiteral("dark")}});
    };
    // The shipped sizes: md 16, lg 18, xl 20, 2xl 24, 3xl 30; no 4xl, so h1 takes 3xl.
    const LookEnv shipped = LookEnv::ofNote(tokensWith({}), 2, 1.5);
    EXPECT_DOUBLE_EQ(shipped.size, 18 * 1.5);
    // Each step is scaled by 1.5: 30 gives 45 for both h1 and h2, then 24, 20, 18 and 16 give 36,
    // 30, 27 and 24.
    EXPECT_EQ(shipped.headingSizes, (std::array<double, 6>{45, 45, 36, 30, 27, 24}));
    EXPECT_EQ(shipped.gutter, 0);
    EXPECT_TRUE(shipped.dark);
    EXPECT_EQ(shipped.pixelRatio, 2);

    const LookEnv more =
        LookEnv::ofNote(tokensWith(QStringLiteral(":root { --brisomar-font-size-4xl: 2.25rem; --app-gutter: 12px; }")), 1);
    // 2.25rem at 16 pixels per rem is 36, so h1 takes the new step while h2 stays at 30.
    EXPECT_EQ(more.headingSizes[0], 36);
    EXPECT_EQ(more.headingSizes[1], 30);
    EXPECT_EQ(more.gutter, 12);
}

} // namespace
} // namespace stelvane::notes::looks
