/*
 * Checks colour conversion from sRGB to Oklch and back, clipping at the gamut edge, mixing and the
 * text form.
 */
#include "brisomar/src/tokens/oklch.h"

#include <gtest/gtest.h>

using namespace brisomar;

TEST(Oklch, WhiteAndBlack) {
    const Oklch w = Oklch::fromSrgb(1, 1, 1, 1);
    EXPECT_NEAR(w.l, 1, 1e-8);
    // Exactly zero, with no tolerance: a rounding remainder here would give white a meaningless
    // hue.
    EXPECT_EQ(w.c, 0);
    const Oklch b = Oklch::fromSrgb(0, 0, 0, 1);
    EXPECT_EQ(b.l, 0);
    EXPECT_EQ(b.c, 0);
    EXPECT_EQ(b.alpha, 1);
}

TEST(Oklch, ToColorClipsChannelsAndAlpha) {
    EXPECT_EQ(Oklch(1, 0, 0, 1).toColor(), QColor(255, 255, 255));
    // This colour lies outside sRGB: red comes out above 1, green and blue below 0, and each is
    // clipped by itself.
    const QColor red = Oklch(0.7, 0.4, 30, 1).toColor();
    EXPECT_EQ(red.redF(), 1.0f);
    EXPECT_EQ(red.greenF(), 0.0f);
    EXPECT_EQ(red.blueF(), 0.0f);
    EXPECT_EQ(Oklch(0.5, 0, 0, 1.5).toColor().alphaF(), 1.0f);
    EXPECT_EQ(Oklch(0.5, 0, 0, -0.2).toColor().alphaF(), 0.0f);
}

TEST(Oklch, RoundTripsInsideGamut) {
    for (const QColor &c : {QColor(12, 200, 90), QColor(255, 128, 0), QColor(30, 30, 200, 128), QColor(128, 128, 128)}) {
        const QColor back = Oklch::fromColor(c).toColor();
        EXPECT_NEAR(back.redF(), c.redF(), 1e-4) << c.name().toStdString();
        EXPECT_NEAR(back.greenF(), c.greenF(), 1e-4);
        EXPECT_NEAR(back.blueF(), c.blueF(), 1e-4);
        EXPECT_NEAR(back.alphaF(), c.alphaF(), 1e-4);
    }
    const Oklch x(0.62, 0.12, 250, 1);
    const Oklch y = Oklch::fromColor(x.toColor());
    EXPECT_NEAR(y.l, x.l, 1e-4);
    EXPECT_NEAR(y.c, x.c, 1e-4);
    // Hue gets a looser bound: at chroma 0.12 a sideways error of 1e-5 already turns it by about
    // 0.005 degrees.
    EXPECT_NEAR(y.h, x.h, 1e-2);
}

TEST(Oklch, MixTakesTheShortArcAndIgnoresPowerlessHues) {
    // The arc from 350 to 10 is 20 degrees through 0; a plain average would give 180.
    EXPECT_NEAR(Oklch::mix({0.5, 0.1, 350}, {0.5, 0.1, 10}, 0.5, 0.5).h, 0, 1e-9);
    const Oklch opaque(0.6, 0.15, 120, 1);
    const Oklch withClear = Oklch::mix(opaque, kTransparent, 0.5, 0.5);
    EXPECT_DOUBLE_EQ(withClear.l, 0.6);
    EXPECT_DOUBLE_EQ(withClear.c, 0.15);
    EXPECT_DOUBLE_EQ(withClear.h, 120);
    EXPECT_DOUBLE_EQ(withClear.alpha, 0.5);
    // Without chroma neither hue counts, so the result is 0 and not the 350 of the short arc.
    EXPECT_EQ(Oklch::mix({0.2, 0, 40}, {0.8, 0, 300}, 0.5, 0.5).h, 0);
    EXPECT_EQ(Oklch::mix(kTransparent, kTransparent, 0.5, 0.5), kTransparent);
}

TEST(Oklch, TextForm) {
    EXPECT_EQ(Oklch(0.5, 0.1, 250, 1).toString(), "oklch(0.5 0.1 250.0 / 1.0)");
}
