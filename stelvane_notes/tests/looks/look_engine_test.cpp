/*
 * Builds token sets from attribute maps, wraps them in a LookEnv and checks the numbers a Look
 * computes from it. Control runs one way: a line is resolved first, from its classes, attributes
 * and context, and runs are then resolved inside that line, so run results depend on the line
 * passed in. The cascade tests use tiny hand-made sheets to isolate rule order, while the shape
 * tests use the markdown rules that a Look applies when given no sheet list. The last tests read
 * sheets out of an editor state and build the smaller preview environment. Expected values are
 * mostly derived from the 16 px base size, the gutter and the device pixel ratio.
 */
#include "stelvane_notes/src/editor/looks/look.h"
#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/looks/markdown_look.h"
#include "stelvane_notes/src/editor/state/state.h"

#include "brisomar/src/tokens/token_assets.h"

#include <gtest/gtest.h>

namespace stelvane::notes::looks {
namespace {

// The light theme is filled in when the caller names none, so dark tests pass their own. The ratio
// goes to both CSS pixel ratios so that lengths and line metrics round on one grid.
brisomar::TokensPtr engineTokens(QMap<QString, QString> attrs = {}, double ratio = 1) {
    if (!attrs.contains(QStringLiteral("theme")))
        attrs.insert(QStringLiteral("theme"), QStringLiteral("light"));
    brisomar::Tokens::RootOptions options;
    options.css.pixelRatio = options.css.linePixelRatio = ratio;
    return brisomar::Tokens::root(brisomar::shippedSheet(), attrs, options);
}

// The same ratio reaches the tokens and the environment; passing it to one of them would make
// their rounding disagree. The base size is 16, and the list gives heading sizes from h1 down, so
// h1 is 30 and h5 is 16.
LookEnv engineEnv(QMap<QString, QString> attrs = {}, double ratio = 1, double gutter = 0) {
    return LookEnv(engineTokens(std::move(attrs), ratio), 16, {30, 24, 20, 18, 16, 14}, gutter, ratio, false, {});
}

// Every call allocates a new sheet, so two sheets with equal rules still compare unequal as
// references. The precedence test relies on that to tell its sheets apart.
LookSheetRef sheetOf(std::vector<LookRule> rules) { return std::make_shared<const LookSheet>(LookSheet{std::move(rules)}); }

// The size is captured by value because the rule outlives this call. The rule applies
// unconditionally until a caller fills in its when test.
LookRule sizeRule(const char *name, int order, double size, bool within = false) {
    return LookRule{within, QString::fromLatin1(name), order, {}, [size](Props &p, const LookEnv &) { p.size = size; }, {}};
}

TEST(LookEngine, BordersSnapToWholeDevicePixelsNeverBelowOne) {
    struct Case {
        double ratio, in, out;
    };
    // At ratio 2, 0.3 is 0.6 device pixels and is lifted to one, giving 0.5, while 1.26 is 2.52
    // device pixels and drops to two, giving 1.0. Zero and negative widths stay at no border
    // instead of being lifted to one pixel.
    const Case cases[] = {{2, 0.3, 0.5}, {2, 1.26, 1.0}, {2, 0, 0}, {1, -1, 0}, {1, 0.2, 1}, {1.5, 1, 1 / 1.5}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(engineEnv({}, c.ratio).border(c.in), c.out) << c.ratio << " " << c.in;
}

TEST(LookEngine, HeadingTrackingInEmIsDroppedForCodingFonts) {
    const Look look(engineEnv());
    const auto h1 = look.run(look.line({QStringLiteral("lineH1")}, {}, {}), QStringList{QStringLiteral("h1")});
    EXPECT_DOUBLE_EQ(h1->size, 30);
    // On a 30 px heading, -1.05 is -0.035 em; the tolerance covers floating-point error in that
    // product.
    EXPECT_NEAR(h1->tracking, -1.05, 1e-12);
    // The environment works out its coding flag from the note-font attribute in the tokens, so
    // nothing else has to differ from the first look.
    const Look coding(engineEnv({{QStringLiteral("note-font"), QStringLiteral("maple")}}));
    EXPECT_TRUE(coding.env().coding);
    const auto h1c = coding.run(coding.line({QStringLiteral("lineH1")}, {}, {}), QStringList{QStringLiteral("h1")});
    EXPECT_DOUBLE_EQ(h1c->tracking, 0);
    // Reading wins over the coding font.
    LookEnv reading(engineTokens({{QStringLiteral("note-font"), QStringLiteral("fira")}}), 16, {30, 24, 20, 18, 16, 14},
                    0, 1, false, {{QStringLiteral("data-look"), QStringLiteral("reading")}});
    EXPECT_FALSE(reading.coding);
}

TEST(LookEngine, CascadeRunsByOrderThenPlaceAcrossSheets) {
    // Same order: the later sheet wins, and within a sheet the later rule.
    {
        const Look look(engineEnv(), {sheetOf({sizeRule("a", 1, 10), sizeRule("a", 1, 11)}), sheetOf({sizeRule("a", 1, 12)})});
        EXPECT_DOUBLE_EQ(look.run(look.root(), QStringList{QStringLiteral("a")})->size, 12);
        const Look inSheet(engineEnv(), {sheetOf({sizeRule("a", 1, 10), sizeRule("a", 1, 11)})});
        EXPECT_DOUBLE_EQ(inSheet.run(inSheet.root(), QStringList{QStringLiteral("a")})->size, 11);
    }
    // The first class's rule of order 2 applies after the second's of order 1.
    {
        // Order outranks place: the rule for "first" stands earlier in the sheet, so going by
        // place alone would end at 9.
        const Look look(engineEnv(), {sheetOf({sizeRule("first", 2, 20), sizeRule("second", 1, 9)})});
        EXPECT_DOUBLE_EQ(look.run(look.root(), QStringList{QStringLiteral("first second")})->size, 20);
    }
    // A within-rule reaches runs inside the line, never the line itself.
    {
        const Look look(engineEnv(), {sheetOf({sizeRule("lineQuote", 1, 21, true)})});
        const auto line = look.line({QStringLiteral("lineQuote")}, {}, {});
        // 16 is the environment's base size, showing that the line's own run was left untouched.
        EXPECT_DOUBLE_EQ(line->run->size, 16);
        EXPECT_DOUBLE_EQ(look.run(line, QStringList{QStringLiteral("x")})->size, 21);
    }
    // A rule's test sees the element and the line's context.
    {
        LookRule r = sizeRule("t", 1, 30);
        // The test has to be set before sheetOf copies the rule into a const sheet.
        r.when = [](const LookElement &, const LineContext &c) { return c.first; };
        const Look look(engineEnv(), {sheetOf({r})});
        LineContext first;
        first.first = true;
        EXPECT_DOUBLE_EQ(look.line({QStringLiteral("t")}, {}, first)->run->size, 30);
        EXPECT_DOUBLE_EQ(look.line({QStringLiteral("t")}, {}, {})->run->size, 16);
    }
}

TEST(LookEngine, LinesAndRunsAreCachedByElementContextAndPath) {
    const Look look(engineEnv());
    LineContext first;
    first.first = true;
    const auto a = look.line({QStringLiteral("lineH1")}, {}, {});
    // These are pointer comparisons, so they prove that the cached object itself came back, not
    // merely an equal one.
    EXPECT_EQ(a, look.line({QStringLiteral("lineH1")}, {}, {}));
    EXPECT_NE(a, look.line({QStringLiteral("lineH1")}, {}, first));
    // The engine puts cm-line in front of the caller's classes.
    EXPECT_EQ(a->element.classes, (QStringList{QStringLiteral("cm-line"), QStringLiteral("lineH1")}));
    // An empty path adds no element, so the line's own run is returned.
    EXPECT_EQ(look.run(a, std::vector<LookElement>{}), a->run);
    const auto strike = look.run(a, QStringList{QStringLiteral("strike")});
    // Separate strings are nested elements, outermost first, so mark sits inside strike here. A
    // single string such as "strike mark" would instead be one element with two classes.
    const auto inner = look.run(a, QStringList{QStringLiteral("strike"), QStringLiteral("mark")});
    EXPECT_EQ(inner, look.run(a, QStringList{QStringLiteral("strike"), QStringLiteral("mark")}));
    EXPECT_TRUE(strike->strike);
    // The inner element turns its own strike off; the enclosing one still shows.
    EXPECT_TRUE(inner->props->strikeAbove);
    EXPECT_TRUE(inner->strike);
}

TEST(LookEngine, MarkdownSheetShapes) {
    // The gutter of 12 feeds the quote and list item insets checked further down.
    const LookEnv env = engineEnv({}, 1, 12);
    const Look look(env);
    const brisomar::Tokens &t = *env.tokens;
    LineContext first;
    first.first = true;
    // Headings: room above, none on the first line; level 5 shares lineH4's room, sized by h5.
    EXPECT_DOUBLE_EQ(look.line({QStringLiteral("lineH1")}, {}, {})->padTop, layoutUnitFloor(t.space(8)));
    EXPECT_DOUBLE_EQ(look.line({QStringLiteral("lineH1")}, {}, first)->padTop, 0);
    const auto h4line = look.line({QStringLiteral("lineH4")}, {}, {});
    EXPECT_DOUBLE_EQ(h4line->padTop, layoutUnitFloor(t.space(6)));
    EXPECT_DOUBLE_EQ(look.run(h4line, QStringList{QStringLiteral("h5")})->size, 16);
    LineContext folded;
    // A fold above reduces the h1 room from 8 spacing steps to 6, while cm-frontNone above removes
    // a heading's room altogether, as on a first line.
    folded.above = QStringLiteral("cm-frontFold");
    EXPECT_DOUBLE_EQ(look.line({QStringLiteral("lineH1")}, {}, folded)->padTop, layoutUnitFloor(t.space(6)));
    LineContext hidden;
    hidden.above = QStringLiteral("cm-frontNone");
    EXPECT_DOUBLE_EQ(look.line({QStringLiteral("lineH2")}, {}, hidden)->padTop, 0);

    // Links in struck text are underlined, not struck; their marks are subtle, regular, plain.
    const auto body = look.root();
    const auto link = look.run(body, QStringList{QStringLiteral("strike link")});
    EXPECT_TRUE(link->style.underline);
    EXPECT_FALSE(link->strike);
    const auto bracket = look.run(body, QStringList{QStringLiteral("link mark")});
    EXPECT_FALSE(bracket->style.underline);
    EXPECT_EQ(bracket->color, t.color(QStringLiteral("brisomar-text-subtle")));
    EXPECT_EQ(bracket->style.weight, 400);

    // A quote: inset by the gutter, a rule and no fill; an item inside it pads from the rule.
    const auto quote = look.line({QStringLiteral("lineQuote"), QStringLiteral("lineQuoteTop")}, {}, {});
    EXPECT_DOUBLE_EQ(quote->marginLeft, 12);
    EXPECT_FALSE(quote->background);
    EXPECT_TRUE(quote->barColor);
    EXPECT_GT(quote->barWidth, 0);
    // 0.35 * 16 is 5.6, which is floored to 5.
    EXPECT_DOUBLE_EQ(quote->marginTop, std::floor(0.35 * 16));
    // The hanging indent arrives as text in the style attribute, and the look parses it to the
    // number 20.
    const QMap<QString, QString> hang{{QStringLiteral("style"), QStringLiteral("--hang: 20px")}};
    const auto item = look.line({QStringLiteral("lineItem")}, hang, {});
    // Outside a quote the gutter is part of the padding: 12 + 20 = 32.
    EXPECT_DOUBLE_EQ(item->padLeft, 32);
    EXPECT_DOUBLE_EQ(item->hang, 20);
    const auto quotedItem = look.line({QStringLiteral("lineQuote"), QStringLiteral("lineItem")}, hang, {});
    // Inside a quote the gutter moves to the margin, so the padding counts from the bar: bar width
    // + 12 + 20, where this 12 is 0.75 * 16 and not the gutter. Adding the gutter here as well
    // would inset the text twice.
    EXPECT_DOUBLE_EQ(quotedItem->padLeft, layoutUnitFloor(quotedItem->barWidth + 0.75 * 16 + 20));
    EXPECT_DOUBLE_EQ(quotedItem->marginLeft, 12);

    // A one-line code block: the band, both margins, four round corners with the margin taken off.
    const auto code =
        look.line({QStringLiteral("lineCode"), QStringLiteral("lineCodeTop"), QStringLiteral("lineCodeFoot")}, {}, {});
    // This must be an ASSERT, because the next line dereferences the optional background.
    ASSERT_TRUE(code->background);
    EXPECT_EQ(*code->background, env.codeTheme->color(QStringLiteral("bg")));
    // Code text is 0.82 of the base size, 13.12 px, and the em-based margins below scale from
    // that, not from 16.
    EXPECT_DOUBLE_EQ(code->run->size, 16 * 0.82);
    EXPECT_EQ(code->tabSize, 2);
    // Half of 13.12 is 6.56, floored to 6.
    EXPECT_DOUBLE_EQ(code->marginTop, std::floor(0.5 * 16 * 0.82));
    EXPECT_DOUBLE_EQ(code->marginBottom, code->marginTop);
    const double lg = t.radius(QStringLiteral("lg"));
    for (const QSizeF &r : {code->radiusTopLeft, code->radiusTopRight, code->radiusBottomLeft, code->radiusBottomRight}) {
        EXPECT_DOUBLE_EQ(r.width(), lg);
        // The 0.56 px lost by flooring the margin is added to the vertical radius, so the corners
        // are slightly taller than they are wide.
        EXPECT_DOUBLE_EQ(r.height(), lg + 0.5 * 16 * 0.82 - code->marginTop);
    }
}

TEST(LookEngine, RunBoxesLandOnWholeDevicePixels) {
    // 1.5 matters most here, since a whole CSS pixel is not a whole number of device pixels at
    // that ratio.
    for (double ratio : {1.0, 1.5, 2.0}) {
        const Look look(engineEnv({}, ratio));
        for (const char *c : {"h1", "h3", "code", "strong"}) {
            const auto run = look.run(look.root(), QStringList{QString::fromLatin1(c)});
            // Ascent, descent and the baseline's place in the line box are whole
            // device pixels; the line box itself is on the 1/64 grid.
            for (double v : {run->textAscent, run->textDescent, run->lineAscent})
                EXPECT_NEAR(v * ratio, std::round(v * ratio), 1e-9) << ratio << " " << c;
            // The line box is checked as a sum because the descent part need not be whole device
            // pixels by itself. Its tolerance is wider as the value is also multiplied by 64.
            EXPECT_NEAR((run->lineAscent + run->lineDescent) * ratio * 64,
                        std::round((run->lineAscent + run->lineDescent) * ratio * 64), 1e-6);
            // Off one, a descent rounded down takes a pixel from the ascent.
            const FaceMetrics m = FaceMetrics::of(run->style);
            if (ratio != 1) {
                // The font's descent is per em, so it is scaled by size and ratio before
                // comparing. At ratio 1 the descent may be rounded down, which is why that case is
                // left out.
                EXPECT_GE(run->textDescent * ratio, m.descent * run->size * ratio - 1e-4) << ratio << " " << c;
            }
        }
    }
}

TEST(LookEngine, MeasureTreatsSpacesAsNoBreakSpaces) {
    const Look look(engineEnv());
    const auto run = look.root()->run;
    const double a = look.measure({{QStringLiteral("a b"), run}});
    // Without this check, a measure that returned 0 for everything would pass the equality below.
    EXPECT_GT(a, 0);
    EXPECT_DOUBLE_EQ(a, look.measure({{QString::fromUtf8("a\u00a0b"), run}}));
    EXPECT_GT(look.measure({{QStringLiteral("a b"), run}, {QStringLiteral("c"), run}}), a);
}

TEST(CodeThemes, ChosenByTheTokensAttributes) {
    const auto solarized = CodeTheme::of(engineTokens({{QStringLiteral("code-light"), QStringLiteral("solarized")}}));
    EXPECT_EQ(solarized.color(QStringLiteral("keyword")), QColor(QStringLiteral("#859900")));
    EXPECT_FALSE(solarized.keywordWeight());
    const auto plain = CodeTheme::of(engineTokens());
    // Choosing solarized changes the syntax colours but leaves the band's background as in the
    // default light theme.
    EXPECT_EQ(solarized.color(QStringLiteral("bg")), plain.color(QStringLiteral("bg")));

    const auto darkGithub = CodeTheme::of(
        engineTokens({{QStringLiteral("theme"), QStringLiteral("dark")}, {QStringLiteral("code-dark"), QStringLiteral("github")}}));
    const auto darkTokens = engineTokens({{QStringLiteral("theme"), QStringLiteral("dark")}});
    // Here keywords take the ordinary text colour and stand out by bold weight instead.
    EXPECT_EQ(darkGithub.color(QStringLiteral("keyword")), darkTokens->color(QStringLiteral("brisomar-text")));
    EXPECT_EQ(darkGithub.keywordWeight(), int(darkTokens->len(QStringLiteral("brisomar-font-weight-bold"))));

    // No code-dark attribute is set on these tokens, so this is the default dark theme. Its spec
    // is compared as text, which avoids depending on how oklch converts to a QColor.
    const auto pastel = CodeTheme::of(darkTokens);
    EXPECT_EQ(pastel.specs().value(QStringLiteral("keyword")), QStringLiteral("oklch(0.82 0.1 330)"));
    const auto dracula = CodeTheme::of(
        engineTokens({{QStringLiteral("theme"), QStringLiteral("dark")}, {QStringLiteral("code-dark"), QStringLiteral("dracula")}}));
    EXPECT_EQ(dracula.color(QStringLiteral("keyword")), QColor(QStringLiteral("#ff79c6")));
}

TEST(CodeThemes, InkMarksStructureByWeight) {
    // With this theme keywords share the body text colour, so bold for keywords and medium for
    // names carry the distinction.
    const LookEnv env = engineEnv({{QStringLiteral("code-light"), QStringLiteral("ink")}});
    const Look look(env);
    const auto line = look.line({QStringLiteral("lineCode")}, {}, {});
    const brisomar::Tokens &t = *env.tokens;
    const auto keyword = look.run(line, QStringList{QStringLiteral("codeKeyword")});
    const auto name = look.run(line, QStringList{QStringLiteral("codeName")});
    EXPECT_EQ(keyword->style.weight, t.weight(QStringLiteral("bold")));
    EXPECT_EQ(name->style.weight, t.weight(QStringLiteral("medium")));
    EXPECT_EQ(keyword->color, t.color(QStringLiteral("brisomar-text")));
    // Any colouring theme leaves the weights alone.
    const Look solarized(engineEnv({{QStringLiteral("code-light"), QStringLiteral("solarized")}}));
    const auto sline = solarized.line({QStringLiteral("lineCode")}, {}, {});
    EXPECT_EQ(solarized.run(sline, QStringList{QStringLiteral("codeKeyword")})->style.weight, 400);
}

TEST(LookSheets, ProvidedSheetsComeAfterMarkdownHighestPrecedenceLast) {
    const LookSheetRef a = sheetOf({sizeRule("x", 1, 10)});
    const LookSheetRef b = sheetOf({sizeRule("x", 1, 11)});
    const LookSheetRef high = sheetOf({sizeRule("x", 1, 12)});
    const auto state = EditorState::create(
        QString(), extensionList({baseTheme(a), baseTheme(b), Prec::high(lookSheets().of(high))}));
    const auto sheets = sheetsOf(*state);
    // The markdown sheet plus the three provided ones. An ASSERT is needed because the lines below
    // index into the list.
    ASSERT_EQ(sheets.size(), 4u);
    EXPECT_EQ(sheets[0], markdownLook());
    EXPECT_EQ(sheets.back(), high);
    // For a and b just their presence is checked, leaving their order relative to one another
    // open.
    EXPECT_NE(std::find(sheets.begin(), sheets.end(), a), sheets.end());
    EXPECT_NE(std::find(sheets.begin(), sheets.end(), b), sheets.end());
    const Look look(engineEnv(), sheets);
    // The three rules share order 1, so the last sheet decides; placing the highest precedence
    // last is what makes it win.
    EXPECT_DOUBLE_EQ(look.run(look.root(), QStringList{QStringLiteral("x")})->size, 12);
}

TEST(LookSheets, PreviewsDropTheCodeBandAndKeepItsText) {
    const auto tokens = engineTokens();
    // The preview sheet has to follow the markdown sheet, because between rules of equal order the
    // later sheet wins.
    const Look look(peekEnv(tokens, 1), {markdownLook(), _peek()});
    const double size = tokens->fontSize(QStringLiteral("lg")) * peekScale(*tokens);
    EXPECT_DOUBLE_EQ(look.env().size, size);
    EXPECT_DOUBLE_EQ(look.env().room, 0);
    const auto code = look.line({QStringLiteral("lineCode"), QStringLiteral("lineCodeTop")}, {}, {});
    EXPECT_FALSE(code->background);
    EXPECT_DOUBLE_EQ(code->marginLeft, 0);
    EXPECT_DOUBLE_EQ(code->run->size, size * 0.82);
    // The band is gone but its inner padding remains, at 0.85 of the code size, which is itself
    // 0.82 of the preview size.
    EXPECT_DOUBLE_EQ(code->padLeft, layoutUnitFloor(0.85 * size * 0.82));
    EXPECT_GT(code->padTop, 0);
    EXPECT_EQ(look.env().ink, tokens->color(QStringLiteral("app-ink-3")));
    // A split layout keeps room below a preview.
    const auto split = tokens->child({}, {QStringLiteral("app-split")});
    // The layout is read from the class on the child tokens: with app-split the room is 8 spacing
    // steps, where the plain tokens above gave 0.
    EXPECT_DOUBLE_EQ(peekEnv(split, 1).room, layoutUnitFloor(tokens->space(8)));
}

} // namespace
} // namespace stelvane::notes::looks
