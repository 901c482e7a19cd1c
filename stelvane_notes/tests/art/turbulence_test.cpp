/*
 * Pins the exact numbers behind the seeded noise and the cache that hands its tables out. A seed
 * is first brought into range, then fills a lattice and its gradients, which are packed into
 * texture bytes; the checks follow that path. Equal seeds must give equal bytes.
 */
#include "stelvane_notes/src/art/turbulence.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace stelvane::notes::art {
namespace {

// Zero and negative seeds are negated and raised by one, so -5 gives 6. Magnitudes wrap at
// 2147483646, which is why -2147483646 comes out as 1.
TEST(Turbulence, SeedsSetUpIntoRange) {
    const std::pair<int, int> cases[] = {{0, 1}, {-5, 6}, {2147483647, 2147483646}, {42, 42}, {-2147483646, 1}};
    for (const auto &[given, seed] : cases)
        EXPECT_EQ(Turbulence::setupSeed(given), seed) << given;
}

TEST(Turbulence, TablesAreStableAndPacked) {
    const Turbulence t(7);
    // The lattice repeats a permutation of 0..255.
    std::array<int, 256> seen{};
    for (int i = 0; i < 256; ++i)
        ++seen[t.lattice()[size_t(i)]];
    for (int n : seen)
        EXPECT_EQ(n, 1);
    for (int i = 256; i < 514; ++i)
        EXPECT_EQ(t.lattice()[size_t(i)], t.lattice()[size_t(i - 256)]);
    // A zero vector has no direction to scale to length one, so it is accepted as it is.
    for (int p = 0; p < 256; ++p) {
        const double x = t.gradient(0, p, 0), y = t.gradient(0, p, 1);
        const double length = std::sqrt(x * x + y * y);
        EXPECT_TRUE(std::abs(length - 1) < 1e-9 || length == 0) << p;
    }
    const QByteArray a = wispNoiseTable(t), b = wispNoiseTable(Turbulence(7));
    EXPECT_EQ(a.size(), 524288);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, wispNoiseTable(Turbulence(8)));
    for (qsizetype i = 3; i < a.size(); i += 4)
        ASSERT_EQ(uchar(a[i]), 255);
    // A pixel unpacks to the gradient it was made from.
    const int point = t.lattice()[size_t(3 + t.lattice()[5])];
    // Row 3, column 256 + 5: the right half of the 512-pixel row holds gradient set 1. Two 12-bit
    // components share three bytes, so px[1] gives its high four bits to x and its low four to y.
    const auto *px = reinterpret_cast<const uchar *>(a.constData()) + (3 * 512 + 256 + 5) * 4;
    const int qx = (px[0] << 4) | (px[1] >> 4), qy = ((px[1] & 15) << 8) | px[2];
    EXPECT_EQ(qx, packComponent(t.gradient(1, point, 0)));
    EXPECT_EQ(qy, packComponent(t.gradient(1, point, 1)));
    EXPECT_EQ(packComponent(-1), 0);
    EXPECT_EQ(packComponent(1), 4095);
    // Zero falls midway, at 2047.5, and rounds up.
    EXPECT_EQ(packComponent(0), 2048);
}

// tableNow() only looks a seed up, while table() makes it on first use.
TEST(Turbulence, KitMakesEachSeedOnceAndWashes) {
    WispKit kit;
    EXPECT_FALSE(kit.tableNow(9));
    kit.table(9);
    kit.table(9);
    EXPECT_EQ(kit.made(), 1);
    ASSERT_TRUE(kit.tableNow(9));
    EXPECT_EQ(kit.tableNow(9)->size(), QSize(512, 256));
    EXPECT_EQ(washFor(QStringLiteral("  Teal ")),
              QStringLiteral("color-mix(in oklch, var(--brisomar-teal-9, oklch(0.64 0.15 190)) 34%, transparent)"));
    EXPECT_EQ(washFor(QStringLiteral("pink")), QString());
    EXPECT_FALSE(highlightTint(QStringLiteral("pink")));
    EXPECT_EQ(*highlightTint(QStringLiteral("red")),
              QStringLiteral("background: color-mix(in oklch, var(--brisomar-red-9, oklch(0.64 0.15 25)) 34%, transparent); "
                             "box-shadow: 0 0 0 0.12em color-mix(in oklch, var(--brisomar-red-9, oklch(0.64 0.15 25)) 34%, "
                             "transparent);"));
}

} // namespace
} // namespace stelvane::notes::art
