/*
 * Checks the token objects built from a parsed sheet: which rules reach the root or a child scope,
 * how references are resolved, and how the resulting text becomes lengths, colours, durations,
 * shadows and text styles. rootOf() makes a root from style text, child() derives a scope from it,
 * and errorOf() turns a thrown format error into text to compare.
 */
#include "brisomar/src/tokens/line_box.h"
#include "brisomar/src/tokens/tokens.h"

#include <gtest/gtest.h>

using namespace brisomar;

namespace {

// Parses a new sheet for each call, so tokens from two calls share no sheet.
TokensPtr rootOf(const QString &css, TokenAttrs attrs = {}, TokensRootOptions options = {}) {
    return Tokens::root(std::make_shared<const TokenSheet>(TokenSheet::parse(css)), std::move(attrs), std::move(options));
}

// Catches only format errors; another exception type escapes and fails the test. The closing text
// makes a call that didn't throw show up plainly in the comparison.
std::string errorOf(auto fn) {
    try {
        fn();
    } catch (const CssFormatException &e) {
        return e.message().toStdString();
    }
    return "(no error)";
}

} // namespace

TEST(Tokens, ThemeRulesAndSourceOrder) {
    const QString css = ":root { --w: 1px; --v: 1; } :root[data-theme='dark'] { --w: 2px; } :root { --v: 2; }";
    // The dark rule has specificity 2 against 1, so it wins even over a later plain :root. Between
    // equal rules, as for --v, the later one wins.
    EXPECT_EQ(rootOf(css, {{"theme", "dark"}})->len("w"), 2);
    EXPECT_EQ(rootOf(css, {{"theme", "light"}})->len("w"), 1);
    EXPECT_EQ(rootOf(css)->len("v"), 2);
}

TEST(Tokens, ReferencesFallbacksAndCycles) {
    TokensRootOptions o;
    o.env = {{"safe-area-inset-top", "24px"}};
    const auto t = rootOf(
        ":root { --a: var(--missing, 4px); --b: var(--c); --c: var(--b); --d: var(--missing) 2px;"
        " --e: env(safe-area-inset-top, 0px); --f: env(safe-area-inset-bottom, 0px);"
        " --g: var(--a); --h: var(--b, var(--a)); --i: calc(var(--g) * 2); --empty: ; }",
        {}, o);
    EXPECT_EQ(t->len("a"), 4);
    // b and c refer to each other, so neither has a value, and asking for one reads like asking
    // for a token that was never declared.
    EXPECT_FALSE(t->raw("b"));
    EXPECT_FALSE(t->raw("--c"));
    EXPECT_EQ(errorOf([&] { t->len("b"); }), R"m(no token "--b")m");
    // A declared token with an unresolved reference has no value at all. In free text the same
    // reference becomes nothing and the rest stays, so " 2px" still measures 2.
    EXPECT_FALSE(t->raw("d"));
    EXPECT_EQ(t->resolve("var(--missing) 2px"), " 2px");
    EXPECT_EQ(t->lenOf("var(--missing) 2px"), 2);
    // The first inset is supplied by the options; the second isn't, so its fallback of 0px is
    // used.
    EXPECT_EQ(t->len("e"), 24);
    EXPECT_EQ(t->len("f"), 0);
    // A reference into the cycle counts as missing, so h falls back to a, which itself falls back
    // to 4px. Then i is 4 * 2 = 8.
    EXPECT_EQ(t->len("h"), 4);
    EXPECT_EQ(t->len("i"), 8);
    EXPECT_EQ(errorOf([&] { t->len("nothing"); }), R"m(no token "--nothing")m");
    // An empty declaration is treated as no token.
    EXPECT_EQ(errorOf([&] { t->color("empty"); }), R"m(no token "--empty")m");
    // A bad value throws each time; nothing is cached for it.
    const auto bad = rootOf(":root { --x: 3pt; }");
    EXPECT_EQ(errorOf([&] { bad->len("x"); }), R"m(unit "pt" in "3pt")m");
    EXPECT_EQ(errorOf([&] { bad->len("x"); }), R"m(unit "pt" in "3pt")m");
}

TEST(Tokens, ReducedMotionRules) {
    const QString css = ":root { --d: 200ms; } @media (prefers-reduced-motion: reduce) { :root { --d: 0ms; } }";
    TokensRootOptions reduced;
    reduced.reducedMotion = true;
    // Both rules have the same specificity, so with reduced motion the later 0ms wins; without it,
    // the rule in the media block isn't applied.
    EXPECT_EQ(rootOf(css)->duration("d"), std::chrono::milliseconds(200));
    EXPECT_EQ(rootOf(css, {}, reduced)->duration("d"), std::chrono::milliseconds(0));
}

TEST(Tokens, ChildScopesTakeOnlyRulesAimedAtThem) {
    const auto root = rootOf(
        ":root { --ink: #000000; --pad: 1px; --accent: #ff0000; --solid: var(--accent); }"
        ".parchment { --ink: #333333; }"
        "[data-theme='dark'] [data-hue='red'] { --pad: 5px; }"
        "[data-theme='dark'][data-hue='red'] { --pad: 9px; }"
        "[data-hue] { --accent: #00ff00; }",
        {{"theme", "dark"}});
    const auto parchment = root->child({}, {"parchment"});
    EXPECT_EQ(parchment->color("ink"), QColor("#333333"));
    EXPECT_EQ(parchment->len("pad"), 1);
    // declared() lists only what the scope sets itself, though the value is inherited as 1.
    EXPECT_FALSE(parchment->declared().contains("--pad"));
    const auto red = root->child({{"hue", "red"}});
    // The theme sits on the root and the hue on the child. The selector with a space spans both
    // and gives 5px; the joined one needs both on one element, so its 9px must not apply.
    EXPECT_EQ(red->len("pad"), 5);
    // An inherited token is resolved where it is declared.
    EXPECT_EQ(red->color("accent"), QColor("#00ff00"));
    // solid was resolved at the root, where the accent is red; the child's green accent doesn't
    // reach back into it.
    EXPECT_EQ(red->color("solid"), QColor("#ff0000"));
    EXPECT_EQ(red->parent(), root);
    // A grandchild still reports the topmost tokens, not its direct parent.
    EXPECT_EQ(red->child({}, {"parchment"})->rootTokens(), root);
    // The root takes no class rules.
    EXPECT_EQ(root->color("ink"), QColor("#000000"));
}

TEST(Tokens, HairlineSnapsToDevicePixels) {
    struct Case {
        const char *value;
        double ratio;
        double expected;
    };
    // Names ending in hairline or -line snap to whole device pixels, with at least one for a value
    // above 0. At ratio 2.5, 1px covers 2.5 device pixels, drops to 2 and comes back as 2 / 2.5 =
    // 0.8. At ratio 1, 0.5px grows to 1, and zero stays zero.
    for (const Case &c : QList<Case>{{"1px", 1.5, 2.0 / 3}, {"1px", 2.5, 0.8}, {"0.5px", 1, 1}, {"1px", 1, 1},
                                     {"0.25px", 2, 0.5}, {"0px", 2, 0}}) {
        TokensRootOptions o;
        o.css.pixelRatio = c.ratio;
        const auto t = rootOf(QString(":root { --brisomar-hairline: %1; --app-line: %1; --other: %1; }").arg(c.value), {}, o);
        EXPECT_NEAR(t->len("brisomar-hairline"), c.expected, 1e-12) << c.value << " @" << c.ratio;
        EXPECT_NEAR(t->len("app-line"), c.expected, 1e-12);
        EXPECT_DOUBLE_EQ(t->len("other"), evalNumber(c.value));
    }
}

TEST(Tokens, NamedStepsWeightsAndFamilies) {
    const auto t = rootOf(
        ":root { --brisomar-space-2: 0.5rem; --brisomar-radius-full: 9999px; --brisomar-font-size-sm: 14px;"
        " --brisomar-font-weight-a: 450; --brisomar-font-weight-b: 50; --brisomar-font-weight-c: 1200;"
        " --fam: \"Inter Display\", system-ui, sans-serif; --generic: ui-sans-serif, -apple-system, Menlo; }");
    // 0.5rem gives 8, at 16 pixels to the rem.
    EXPECT_EQ(t->space(2), 8);
    EXPECT_EQ(t->radius("full"), 9999);
    EXPECT_EQ(t->fontSize("sm"), 14);
    // Weights land on whole hundreds from 100 to 900: 450 goes up to 500, and 1200 is held at 900.
    EXPECT_EQ(t->weight("a"), 500);
    EXPECT_EQ(t->weight("b"), 100);
    EXPECT_EQ(t->weight("c"), 900);
    // Generic and system names are dropped, so a list made only of those comes back empty.
    EXPECT_EQ(t->families("fam"), QStringList{"Inter Display"});
    EXPECT_TRUE(t->families("generic").isEmpty());
}

TEST(Tokens, TextCachesEmptyAtTheLimit) {
    const auto t = rootOf(":root { --x: 1px; }");
    // Trailing spaces make the texts differ: 256 colours times 0 to 7 spaces give 2048 separate
    // cache entries.
    for (int i = 0; i < Tokens::kTextCacheLimit; ++i) t->colorOf(QString("rgb(%1 0 0)").arg(i % 256) + QString(i / 256, u' '));
    EXPECT_EQ(t->colorCacheSize(), 2048);
    t->colorOf("#123456");
    // A new text at the limit empties the cache first, then is stored alone. The lengths below go
    // one past the limit and end the same way.
    EXPECT_EQ(t->colorCacheSize(), 1);
    for (int i = 0; i < Tokens::kTextCacheLimit + 1; ++i) t->lenOf(QString("%1px").arg(i));
    EXPECT_EQ(t->lengthCacheSize(), 1);
    // currentcolor has no value of its own and takes the colour passed in.
    EXPECT_EQ(t->colorOf("currentcolor", QColor(Qt::red)), QColor(Qt::red));
}

TEST(Tokens, ColorNamesWithAndWithoutDashesAgree) {
    const auto t = rootOf(":root { --app-ink: oklch(0.3 0.02 250); }");
    EXPECT_EQ(t->color("app-ink"), t->color("--app-ink"));
}

TEST(Tokens, ShadowsDropInsetLayers) {
    const auto t = rootOf(":root { --s: inset 0 1px 0 #fff, 0 1px 2px #000, 0 4px 8px #000; --none: none; }");
    const auto s = t->shadow("s");
    ASSERT_EQ(s.size(), 2);
    // With the inset layer gone, the outer layers keep their order, so index 1 is the last one
    // written. cssShadows() keeps all three.
    EXPECT_EQ(s[1].offset, QPointF(0, 4));
    EXPECT_EQ(t->cssShadows("s").size(), 3);
    EXPECT_TRUE(t->shadow("none").isEmpty());
    EXPECT_EQ(t->shadowOf("var(--s)").size(), 2);
}

TEST(Tokens, TextStyles) {
    const QString css =
        ":root { --brisomar-font-size-sm: 14px; --brisomar-leading-sm: 1.4; --brisomar-tracking-sm: -0.01em;"
        " --brisomar-font-weight-regular: 400; --brisomar-font-weight-semibold: 600;"
        " --brisomar-font-sans: 'Inter', system-ui; --brisomar-font-mono: 'JetBrains Mono', monospace;"
        " --brisomar-text: #eeeeee; --brisomar-text-shadow: 0 1px 2px #000000; }";
    TokensRootOptions o;
    o.typography.features = {"cv11"};
    o.typography.fallbacks = {{"Inter", {"Noto Sans"}}};
    const auto t = rootOf(css, {}, o);
    const TextStyle sm = t->text("sm");
    EXPECT_TRUE(sm.inherit);
    EXPECT_EQ(sm.fontSize, 14);
    EXPECT_EQ(sm.height, 1.4);
    // Tracking in em scales with the font size: -0.01 * 14 = -0.14.
    EXPECT_NEAR(sm.letterSpacing, -0.14, 1e-12);
    EXPECT_EQ(sm.weight, 400);
    EXPECT_EQ(sm.family, "Inter");
    // The fallbacks are looked up by the name of the resolved family.
    EXPECT_EQ(sm.fallbacks, QStringList{"Noto Sans"});
    EXPECT_EQ(sm.features, QStringList{"cv11"});
    // The weight and the font size are also passed as font axes. The mono style below gets only
    // the weight axis and no features.
    EXPECT_EQ(sm.variations, (QList<FontAxis>{{"wght", 400}, {"opsz", 14}}));
    EXPECT_TRUE(sm.shadows); // light text takes the shadow

    TextOptions mono;
    mono.mono = true;
    mono.weight = "semibold";
    mono.color = QColor("#202020");
    const TextStyle m = t->textAt(14, mono);
    EXPECT_EQ(m.family, "JetBrains Mono");
    EXPECT_FALSE(m.features);
    EXPECT_EQ(m.variations, (QList<FontAxis>{{"wght", 600}}));
    EXPECT_FALSE(m.shadows); // dark text does not
    ASSERT_TRUE(m.height);
    // textAt() is given a size and no leading step, so the height is the font's normal line height
    // as a multiple of the size; times 14 it is that height again.
    EXPECT_NEAR(*m.height * 14, normalLineHeight(m, 1), 1e-9);

    const auto bare = rootOf(":root { --brisomar-font-weight-regular: 400; --brisomar-font-sans: sans-serif;"
                             " --brisomar-text: #000; }");
    const TextStyle b = bare->textAt(12);
    // The only family listed is generic, so both family and fallbacks stay unset.
    EXPECT_FALSE(b.family);
    EXPECT_FALSE(b.fallbacks);
    // A named step needs its size token, while textAt(12) above brings its own size.
    EXPECT_EQ(errorOf([&] { bare->text("sm"); }), R"m(no token "--brisomar-font-size-sm")m");
}

TEST(Tokens, VeryLongReferenceChainsResolveToNothing) {
    QString css = ":root { --t0: 1px;";
    for (int i = 1; i <= 5000; ++i) css += QString(" --t%1: var(--t%2);").arg(i).arg(i - 1);
    css += QString(" --deep: %1 }").arg(QString("var(--none, ").repeated(5000) + "2px" + QString(")").repeated(5000));
    const auto t = rootOf(css);
    // 50 references in a row still resolve. 5000 must give no value instead of overflowing the
    // stack, whether they run from token to token or nest as fallbacks inside one value.
    EXPECT_EQ(t->len("t50"), 1);
    EXPECT_FALSE(t->raw("t5000"));
    EXPECT_FALSE(t->raw("deep"));
}
