/*
 * Resolves a long list of token names against the shipped sheet under each mix of theme, motion
 * setting and preset, and reads each value with the accessor that suits it. The list joins
 * generated scale steps with the fixed table of names, and kindOf picks the accessor from the name
 * alone. A name the sheet does not define, or a value its accessor cannot read, is reported with
 * the token, theme and preset. A second test checks that the dark theme really swaps light and
 * dark and that a preset takes effect.
 */
#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/tokens.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace brisomar;

namespace {

// Every token name that the system's screens and components read.
const char *const kReadTokens[] = {
    "app-accent",
    "app-bevel-dark",
    "app-bevel-hi",
    "app-bevel-lo",
    "app-bevel-shadow",
    "app-bubble-mine",
    "app-bubble-rim",
    "app-bubble-theirs",
    "app-chosen",
    "app-chrome",
    "app-chrome-sprites",
    "app-chrome-style",
    "app-count",
    "app-danger",
    "app-emoji",
    "app-face-shape",
    "app-gray",
    "app-gray-3",
    "app-highlight",
    "app-icons",
    "app-info",
    "app-ink",
    "app-ink-2",
    "app-ink-3",
    "app-ink-4",
    "app-ink-flat",
    "app-ink-level",
    "app-line-mine",
    "app-line-theirs",
    "app-mark",
    "app-menu-scrim",
    "app-name-1",
    "app-name-6",
    "app-name-mine",
    "app-name-theirs",
    "app-on-accent",
    "app-on-bubble-mine",
    "app-on-chrome",
    "app-on-count",
    "app-on-highlight",
    "app-on-pair-fill",
    "app-on-segment",
    "app-on-tooltip",
    "app-online",
    "app-pair-fill",
    "app-paper",
    "app-paper-2",
    "app-paper-3",
    "app-pinned",
    "app-raised",
    "app-rule",
    "app-scrim",
    "app-sheet-scrim",
    "app-skeleton",
    "app-text-scale",
    "app-text-selection",
    "app-titlebar",
    "app-titlebar-close",
    "app-titlebar-end",
    "app-titlebar-ink",
    "app-tooltip",
    "app-unread",
    "app-warn",
    "app-wash",
    "brisomar-accent-1",
    "brisomar-accent-10",
    "brisomar-accent-11",
    "brisomar-accent-12",
    "brisomar-accent-9",
    "brisomar-accent-border",
    "brisomar-accent-contrast",
    "brisomar-accent-soft",
    "brisomar-accent-soft-hover",
    "brisomar-accent-solid",
    "brisomar-accent-solid-hover",
    "brisomar-accent-text",
    "brisomar-active",
    "brisomar-bg",
    "brisomar-blur-lg",
    "brisomar-blur-sm",
    "brisomar-border",
    "brisomar-border-strong",
    "brisomar-border-subtle",
    "brisomar-field-border",
    "brisomar-field-border-hover",
    "brisomar-control-height-lg",
    "brisomar-control-height-md",
    "brisomar-control-height-sm",
    "brisomar-control-radius",
    "brisomar-danger-border",
    "brisomar-danger-contrast",
    "brisomar-danger-soft",
    "brisomar-danger-solid",
    "brisomar-danger-text",
    "brisomar-density-scale",
    "brisomar-duration-fast",
    "brisomar-ease-exit",
    "brisomar-ease-in-out",
    "brisomar-ease-out",
    "brisomar-ease-spring",
    "brisomar-focus-ring",
    "brisomar-font-mono",
    "brisomar-font-sans",
    "brisomar-font-size-2xl",
    "brisomar-font-size-3xl",
    "brisomar-font-size-lg",
    "brisomar-font-size-md",
    "brisomar-font-size-sm",
    "brisomar-font-size-xl",
    "brisomar-font-size-xs",
    "brisomar-font-weight-semibold",
    "brisomar-glass-blur-scale",
    "brisomar-glass-border",
    "brisomar-glass-highlight",
    "brisomar-glass-regular",
    "brisomar-glass-saturate",
    "brisomar-glass-thick",
    "brisomar-glass-thin",
    "brisomar-gray-1",
    "brisomar-gray-11",
    "brisomar-gray-12",
    "brisomar-gray-7",
    "brisomar-gray-9",
    "brisomar-hairline",
    "brisomar-hover",
    "brisomar-info-solid",
    "brisomar-info-text",
    "brisomar-leading-md",
    "brisomar-leading-sm",
    "brisomar-overlay",
    "brisomar-radius-full",
    "brisomar-radius-lg",
    "brisomar-radius-md",
    "brisomar-radius-scale",
    "brisomar-segment-thumb",
    "brisomar-segment-track",
    "brisomar-selection",
    "brisomar-shadow-1",
    "brisomar-shadow-2",
    "brisomar-shadow-3",
    "brisomar-shadow-4",
    "brisomar-shadow-5",
    "brisomar-shape-radius",
    "brisomar-slider-thumb",
    "brisomar-space-1",
    "brisomar-space-2",
    "brisomar-success-contrast",
    "brisomar-success-soft",
    "brisomar-success-solid",
    "brisomar-success-text",
    "brisomar-surface",
    "brisomar-surface-raised",
    "brisomar-surface-sunken",
    "brisomar-text",
    "brisomar-text-disabled",
    "brisomar-text-muted",
    "brisomar-text-subtle",
    "brisomar-warning-contrast",
    "brisomar-warning-soft",
    "brisomar-warning-solid",
    "brisomar-warning-text"};

// What a token's value is expected to be; the switch in the first test has one check for each.
enum class Kind { Color, Number, Shadows, Curve, Duration, Families, Text };

// Sorts by name, never by value. Whatever matches no rule counts as a colour, so a new token of
// another kind needs a name that fits a pattern here, or it will be read as a colour and fail the
// test.
Kind kindOf(const QString &name) {
    // The words match anywhere in a name, so brisomar-font-size-sm and app-text-scale are both
    // numbers. Only app-line is anchored: app-line-mine and app-line-theirs are colours and must
    // not be caught. The pattern is static, so it is built once and not for every name.
    static const QRegularExpression number(
        "(space|radius|size|height|weight|leading|tracking|blur|saturate|scale|hairline|level|^app-line$)");
    // Anchored at both ends, so only these exact names are treated as free text.
    static const QRegularExpression text("^app-(icons|emoji|face-shape|chrome-style|chrome-sprites)$");
    // The trailing dash matters: brisomar-shadow-1 is a shadow list, but app-bevel-shadow has no
    // dash after the word and falls through to the colours. The text shadow ends the same way, so
    // it is named in full.
    if (name.contains("shadow-") || name == "brisomar-text-shadow") return Kind::Shadows;
    if (name.contains("-ease-")) return Kind::Curve;
    if (name.contains("-duration-")) return Kind::Duration;
    if (name == "brisomar-font-sans" || name == "brisomar-font-mono") return Kind::Families;
    if (text.match(name).hasMatch()) return Kind::Text;
    if (number.match(name).hasMatch()) return Kind::Number;
    return Kind::Color;
}

} // namespace

TEST(ShippedSheets, EveryReadTokenResolvesInEveryTheme) {
    const TokenSheetPtr sheet = shippedSheet();
    // With no rules every name would fail in every combination; stopping here gives one message
    // instead.
    ASSERT_FALSE(sheet->rules.isEmpty());
    QStringList steps;
    // Whole scales are generated so that steps absent from the table are checked too. These loops
    // add 11 + 5 + 21 + 4 + 3 + 24 + 6 = 74 names.
    for (int n : {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 24}) steps << QString("brisomar-space-%1").arg(n);
    for (const char *r : {"sm", "md", "lg", "xl", "full"}) steps << QString("brisomar-radius-") + r;
    for (const char *s : {"xs", "sm", "md", "lg", "xl", "2xl", "3xl"})
        steps << QString("brisomar-font-size-") + s << QString("brisomar-leading-") + s << QString("brisomar-tracking-") + s;
    for (const char *w : {"regular", "medium", "semibold", "bold"}) steps << QString("brisomar-font-weight-") + w;
    for (const char *s : {"sm", "md", "lg"}) steps << QString("brisomar-control-height-") + s;
    for (int n = 1; n <= 12; ++n) steps << QString("brisomar-gray-%1").arg(n) << QString("brisomar-accent-%1").arg(n);
    for (int n = 1; n <= 6; ++n) steps << QString("app-name-%1").arg(n);
    QStringList names = steps;
    // Some names, such as brisomar-space-1, are in both sources and get checked twice, which costs
    // a little time and changes nothing.
    for (const char *n : kReadTokens) names << n;

    for (const char *theme : {"light", "dark"}) {
        for (bool reduced : {false, true}) {
            // Two themes, two motion settings and five presets make 20 token roots, and the full
            // list of names is read from each.
            for (const char *preset : {"", "mist", "lamplight", "sharp", "dialup"}) {
                TokenAttrs attrs{{"theme", theme}};
                // An empty preset name leaves the attribute out altogether instead of setting it
                // to an empty value.
                if (*preset) attrs.insert("theme-preset", preset);
                TokensRootOptions o;
                o.reducedMotion = reduced;
                const auto t = Tokens::root(sheet, attrs, o);
                for (const QString &name : names) {
                    // Lives for one turn of the loop and is added to any failure in it; the
                    // messages from the checks below would not tell which token or theme was being
                    // read.
                    SCOPED_TRACE(name.toStdString() + " " + theme + " " + preset);
                    // This comes before the switch because the text case dereferences the raw
                    // value. Going on to the next name, where an ASSERT would end the test, lets
                    // one run list every missing token.
                    if (!t->raw(name)) {
                        ADD_FAILURE() << "unresolved";
                        continue;
                    }
                    switch (kindOf(name)) {
                    // The accessors report a value they cannot use by throwing. Catching that at
                    // each call turns it into a failure for one name, and the loop carries on.
                    case Kind::Color: EXPECT_NO_THROW(t->color(name)); break;
                    // Numbers without a unit, such as font weights and scales, are read through
                    // len as well.
                    case Kind::Number: EXPECT_NO_THROW(t->len(name)); break;
                    case Kind::Shadows: EXPECT_NO_THROW(t->cssShadows(name)); break;
                    case Kind::Curve: EXPECT_NO_THROW(t->curve(name)); break;
                    case Kind::Duration: EXPECT_NO_THROW(t->duration(name)); break;
                    // Here not throwing is not enough: an empty family list also counts as a
                    // failure.
                    case Kind::Families: EXPECT_FALSE(t->families(name).isEmpty()); break;
                    // Free text has no form to parse, so it only has to hold something other than
                    // white space.
                    case Kind::Text: EXPECT_FALSE(t->raw(name)->trimmed().isEmpty()); break;
                    }
                }
                // These two readers are not tied to a name in the list, so they run once for each
                // root.
                EXPECT_NO_THROW(t->text("sm"));
                EXPECT_NO_THROW(t->textShadows());
            }
        }
    }
}

TEST(ShippedSheets, DarkThemeChangesTheInks) {
    const auto light = Tokens::root(shippedSheet(), {{"theme", "light"}});
    const auto dark = Tokens::root(shippedSheet(), {{"theme", "dark"}});
    // Luminance runs from 0 for black to 1 for white. By the WCAG formula the bounds keep ground
    // and ink at least (0.8 + 0.05) / (0.05 + 0.05) = 8.5 to 1 apart in both themes.
    EXPECT_GT(relativeLuminance(light->color("brisomar-bg")), 0.8);
    EXPECT_LT(relativeLuminance(dark->color("brisomar-bg")), 0.05);
    EXPECT_LT(relativeLuminance(light->color("app-ink")), 0.05);
    EXPECT_GT(relativeLuminance(dark->color("app-ink")), 0.8);
    // No theme attribute is given, so the preset has to bring in its icon set by itself.
    EXPECT_EQ(Tokens::root(shippedSheet(), {{"theme-preset", "dialup"}})->raw("app-icons"), "pixel");
}
