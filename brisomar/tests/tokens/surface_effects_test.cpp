/*
 * Checks the wrapper widgets that paint shadows or a backdrop filter around a child, and the small
 * functions that turn enum values into text, token names and numbers. Shadow lists come from
 * evalShadows and the wrappers are asked what they would paint, so no window is shown. The
 * backdrop takes its filter values from the tokens of the theme it is built under.
 */
#include "brisomar/src/tokens/states.h"
#include "brisomar/src/tokens/surface_effects.h"
#include "brisomar/src/tokens/theme_scope.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace brisomar;

TEST(SurfaceEffects, WrappersStandAsideWhenNothingShows) {
    // The inset layer is transparent and the visible layer is not inset, so neither gives this
    // wrapper anything to paint.
    BrisomarInsetShadows clear(evalShadows("inset 0 1px 0 transparent, 0 2px 4px #000"), 8, new QLabel("x"));
    EXPECT_FALSE(clear.paints());
    BrisomarInsetShadows empty({}, 8);
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
    BrisomarInsetShadows shown(evalShadows("inset 0 1px 0 #fff"), 8, new QLabel("x"));
    EXPECT_TRUE(shown.paints());
    BrisomarOuterShadows insetOnly(evalShadows("inset 0 1px 0 #fff"), 8, new QLabel("x"));
    EXPECT_FALSE(insetOnly.paints());
    EXPECT_EQ(insetOnly.margin(), 0);
    BrisomarOuterShadows outer(evalShadows("0 8px 10px 2px #000"), 8, new QLabel("x"));
    EXPECT_TRUE(outer.paints());
    // The margin covers the farthest side: offset 8, spread 2, and the reach of the blur rounded
    // up to whole pixels.
    EXPECT_EQ(outer.margin(), 8 + 2 + int(std::ceil(2 * blurRadiusForCss(10) + 1)));
}

TEST(SurfaceEffects, BackdropFilters) {
    BrisomarBackdrop off(12, false, new QLabel("x"));
    EXPECT_FALSE(off.filter());
    const auto glass = glassFilter(8, 1.8, 0.5);
    ASSERT_TRUE(glass);
    // Strength 0.5 scales both parts: blur 8 * 0.5 = 4, and saturation 1 + (1.8 - 1) * 0.5 = 1.4.
    EXPECT_EQ(glass->sigma, 4);
    EXPECT_NEAR(*glass->saturation, 1.4, 1e-12);
    // A saturation of 1 changes nothing, so it is left unset while the blur stays.
    EXPECT_FALSE(glassFilter(8, 1, 0.5)->saturation);
    EXPECT_FALSE(glassFilter(8, 1.8, 0));

    const auto sheet = std::make_shared<const TokenSheet>(
        TokenSheet::parse(":root { --brisomar-blur-sm: 6px; --brisomar-glass-saturate: 1.5; }"));
    BrisomarTheme theme(sheet, {});
    auto *on = new BrisomarBackdrop(12, true, new QLabel("x"), &theme);
    ASSERT_TRUE(on->filter());
    EXPECT_EQ(on->filter()->sigma, 6);
    EXPECT_EQ(on->filter()->saturation, 1.5);
    // A saturation of 0 greys every pixel.
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(0, 0, 255));
    const QImage grey = filtered(img, BackdropFilter{0, 0.0});
    EXPECT_EQ(qRed(grey.pixel(0, 0)), qGreen(grey.pixel(0, 0)));
    EXPECT_EQ(qRed(grey.pixel(1, 0)), qBlue(grey.pixel(1, 0)));
}

TEST(States, TextFormsAndSelections) {
    EXPECT_EQ(toString(BrisomarPillTone::accent), "BrisomarPillTone.accent");
    EXPECT_EQ(toString(Brenik::clear), "_Brenik.clear");
    EXPECT_EQ(toString(Ease::inOut), "Ease.inOut");
    EXPECT_EQ(curveToken(Ease::inOut), "brisomar-ease-in-out");
    EXPECT_EQ(toastMs(BrisomarToastTone::neutral), 4500);
    EXPECT_EQ(toastMs(BrisomarToastTone::success), 3500);
    EXPECT_EQ(toastMs(BrisomarToastTone::danger), 7000);
    EXPECT_EQ(heightToken(BrisomarFieldSize::lg), "brisomar-control-height-lg");
    EXPECT_EQ(fontStep(BrisomarFieldSize::sm), "xs");
    EXPECT_EQ(switchSide(BrisomarSwitchSize::md), 18);
    const BrisomarMenuStyle a{120, 240, std::nullopt}, b{120, 240, 300.0};
    // The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(a, (BrisomarMenuStyle{120, 240, std::nullopt}));
    EXPECT_NE(a, b);
    EXPECT_EQ(qHash(a), qHash(BrisomarMenuStyle{120, 240, std::nullopt}));
    EXPECT_EQ(BrisomarMenuItemStyle{}, BrisomarMenuItemStyle{});
}
