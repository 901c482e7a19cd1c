/*
 * Follows a text format from its style text to the painted pixels. StyleCss parses the
 * declarations, the built-in list supplies markers and styles, and styledRanges finds the
 * formatted spans in the syntax tree of a note. _pieces then cuts a span into marks for single
 * characters, and a Look turns those marks into runs with paint layers, which some tests draw into
 * an image and measure. The last tests cover snapping to device pixels and the shared store of
 * letter forms, whose contents outlive a single test.
 */
#include "stelvane_notes/src/editor/looks/format_looks.h"
#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/looks/markdown_look.h"
#include "stelvane_notes/src/editor/marks/format_marks.h"
#include "stelvane_notes/src/editor/syntax/syntax_field.h"
#include "stelvane_notes/src/editor/view/markdown_rules.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"

#include "brisomar/src/tokens/token_assets.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace stelvane::notes::looks {
namespace {

TEST(StyleCss, DeclarationsInOrderLastWins) {
    // Names are trimmed and lowered while values keep their case. The second color replaces the
    // first and takes the later place, after font-size. Pieces without a name, a value or a colon
    // are dropped, and only the first colon splits, so url(a:b) stays whole.
    const StyleCss &css = StyleCss::parse(QStringLiteral(
        "color: red; font-size: 1em; COLOR : Blue ;; : x; y: ; nocolon; background: url(a:b)"));
    std::vector<std::pair<QString, QString>> expected{
        {"font-size", "1em"}, {"color", "Blue"}, {"background", "url(a:b)"}};
    EXPECT_EQ(css.declarations(), expected);
    // Parsing the same text again must return the very same object, so the addresses are compared
    // and not the contents.
    EXPECT_EQ(&css, &StyleCss::parse(QStringLiteral(
                        "color: red; font-size: 1em; COLOR : Blue ;; : x; y: ; nocolon; background: url(a:b)")));
    EXPECT_FALSE(css[QStringLiteral("y")]);
}

TEST(StyleCss, Getters) {
    using U = UnderlineStyle;
    struct Case {
        const char *css;
        // The outer optional tells whether there is an underline at all, the inner one whether a
        // thickness was given for it.
        std::optional<std::pair<U, std::optional<QString>>> underline;
    };
    // The thickness may come from its own property or from the shorthand, as in "underline dashed
    // 2px". Without a named style the line is solid, and line-through is no underline.
    const Case cases[] = {
        {"text-decoration: underline dotted; text-decoration-color: var(--brisomar-text-subtle); text-underline-offset: "
         "0.22em; text-decoration-thickness: 0.09em;",
         std::make_pair(U::dotted, std::optional<QString>("0.09em"))},
        {"text-decoration: underline; text-underline-offset: 0.18em; text-decoration-thickness: 0.11em;",
         std::make_pair(U::solid, std::optional<QString>("0.11em"))},
        {"text-decoration: underline; text-underline-offset: 0.18em;", std::make_pair(U::solid, std::nullopt)},
        {"text-decoration: underline dashed 2px", std::make_pair(U::dashed, std::optional<QString>("2px"))},
        {"text-decoration: line-through", std::nullopt},
        {"color: red", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StyleCss::parse(QString::fromUtf8(c.css)).underline(), c.underline) << c.css;

    // The formats are picked by their place in the built-in list, here and below with 2, 4 and 5,
    // so a new order of that list breaks these checks.
    const StyleCss &highlight = StyleCss::parse(builtInFormats()[1].css);
    ASSERT_TRUE(highlight.shadow());
    // The colour comes back as written, with its nested var() fallback unresolved, and the second
    // part is the spread in em.
    EXPECT_EQ(highlight.shadow()->first, "var(--app-mark, var(--app-wash))");
    EXPECT_DOUBLE_EQ(highlight.shadow()->second, 0.12);
    // A shadow that is moved off its text, here by 1px, is not reported.
    EXPECT_FALSE(StyleCss::parse(QStringLiteral("box-shadow: 0 1px 0 0.1em red")).shadow());

    // An em value is multiplied by the size passed in, 1.5 × 16 = 24. Pixels and a bare 0 are
    // taken too, but rem and a space before the unit give nothing.
    EXPECT_EQ(StyleCss::length(QStringLiteral("1.5em"), 16), 24);
    EXPECT_EQ(StyleCss::length(QStringLiteral("-3px"), 16), -3);
    EXPECT_EQ(StyleCss::length(QStringLiteral("0"), 16), 0);
    EXPECT_EQ(StyleCss::length(QStringLiteral("2rem"), 16), std::nullopt);
    EXPECT_EQ(StyleCss::length(QStringLiteral("2 px"), 16), std::nullopt);
    EXPECT_EQ(StyleCss::length(std::nullopt, 16), std::nullopt);

    // Spacing is read in em only, so a pixel value gives nothing, while .09em needs no leading
    // zero.
    EXPECT_FALSE(StyleCss::parse(QStringLiteral("letter-spacing: 1px")).letterSpacingEm());
    EXPECT_EQ(StyleCss::parse(QStringLiteral("letter-spacing: .09em")).letterSpacingEm(), 0.09);
    // Values are compared with their case, so "Italic" with a capital does not count.
    EXPECT_FALSE(StyleCss::parse(QStringLiteral("font-style: Italic")).italic());
    EXPECT_TRUE(StyleCss::parse(builtInFormats()[2].css).italic());
    EXPECT_EQ(StyleCss::parse(builtInFormats()[2].css).fontSizeEm(), 0.88);
    EXPECT_TRUE(StyleCss::parse(builtInFormats()[4].css).flat());
    EXPECT_TRUE(StyleCss::parse(builtInFormats()[5].css).smallCaps());
}

TEST(FormatLooks, TheBuiltInListAndItsStyleLooks) {
    const auto &formats = builtInFormats();
    ASSERT_EQ(formats.size(), 12u);
    EXPECT_EQ(formats[8].marker.size(), 4); // two snowflakes with their variation selectors
    struct Shown {
        const char *name, *key, *icon, *description;
    };
    const Shown shown[] = {
        {"Spoiler", "spoiler", "eye-off", "The words blur until you put the caret in them."},
        {"Highlight", "highlight", "highlighter",
         "A wash of blue behind the words, for the line you will want again. Name a colour after it - ==this==(green) "
         "- for another."},
        {"Redact", "redact", "eraser",
         "A solid bar of ink over the words, lifted while the caret is in them. A look only: a share still has the "
         "words."},
        {"Heat", "heated", "flame",
         "The words go bold, and the line above them wavers in the heat coming off them. Two flames either side: "
         "🔥🔥too hot🔥🔥."},
        {"Haunt", "haunted", "quorvel",
         "The words fade almost away and back, slowly, like something passing. Two quorvels either side: 👻👻nobody "
         "there👻👻."},
    };
    for (const Shown &s : shown) {
        // Formats are looked up by name, so this table does not depend on their order.
        const auto it = std::find_if(formats.begin(), formats.end(),
                                     [&](const BuiltInFormat &f) { return f.name == QString::fromUtf8(s.name); });
        ASSERT_NE(it, formats.end()) << s.name;
        EXPECT_EQ(it->key, QString::fromUtf8(s.key)) << s.name;
        EXPECT_EQ(it->icon, QString::fromUtf8(s.icon)) << s.name;
        EXPECT_EQ(it->description, QString::fromUtf8(s.description)) << s.name;
    }
    QStringList styled;
    for (const auto &[name, look] : styleLooksOf())
        styled << name;
    // This order matters to the tests below, which pick looks by index: 0 Highlight, 1 Aside, 2
    // Unsure, 3 Redact and 4 Shout.
    EXPECT_EQ(styled, (QStringList{"Highlight", "Aside", "Unsure", "Redact", "Shout", "Added"}));
    const auto &tint = styleLooksOf()[0].second.tint;
    ASSERT_TRUE(tint);
    // The colour name is matched without regard to case or outer spaces. The text has an oklch
    // value inside var(), which applies when the token is not defined.
    EXPECT_EQ(tint(QStringLiteral(" Green ")),
              "background: color-mix(in oklch, var(--brisomar-green-9, oklch(0.64 0.15 150)) 34%, transparent); "
              "box-shadow: 0 0 0 0.12em color-mix(in oklch, var(--brisomar-green-9, oklch(0.64 0.15 150)) 34%, transparent);");
    // An unknown colour name gives no tint.
    EXPECT_FALSE(tint(QStringLiteral("pink")));
}

StateRef noteState(const QString &text, std::optional<EditorSelection> selection = std::nullopt) {
    // The syntax extension is needed because the spans are found in the parsed tree, not in the
    // raw text.
    StateRef state = EditorState::create(text, syntax::markdownSyntax(view::noteParser()));
    if (selection) {
        TransactionSpec select;
        select.selection = selection;
        // States are not changed in place: the selection goes in through an update, and the state
        // that results replaces the first.
        state = state->update(select)->state();
    }
    return state;
}

TEST(FormatLooks, StyledSpansFromTheTree) {
    const auto &looks = styleLooksOf();
    const QString highlightCss = looks[0].second.css;
    struct Case {
        const char *text;
        std::vector<std::pair<int, int>> spans;
    };
    // Spans hold the words without their markers. In "a ==b== c" the opening marker fills 2 to 4,
    // so the span is 4 to 5.
    const Case cases[] = {
        {"a ==b== c", {{4, 5}}},
        {"==%%x%%==", {{2, 7}, {4, 5}}}, // outer span first, the nested one after
        {"====", {}},                    // nothing between the markers
        {"@@ab@@ x", {{2, 4}}},
    };
    for (const Case &c : cases) {
        const StateRef state = noteState(QString::fromUtf8(c.text));
        std::vector<std::pair<int, int>> spans;
        // The last argument asks for lifting, which depends on the selection, so it is off while
        // only the positions matter.
        for (const marks::Styled &s : marks::styledRanges(*state, looks, 0, state->doc()->length(), false))
            spans.push_back({s.from, s.to});
        EXPECT_EQ(spans, c.spans) << c.text;
    }
    // A colour named right after the closing marker tints the wash.
    const StateRef green = noteState(QStringLiteral("==this==(green) and ==that==(pink)"));
    const auto spans = marks::styledRanges(*green, looks, 0, green->doc()->length(), false);
    ASSERT_EQ(spans.size(), 2u);
    // The tint is added after the base style, where its declarations win because the last one of a
    // name counts. An unknown colour such as pink leaves the base style alone.
    EXPECT_TRUE(spans[0].css.startsWith(highlightCss));
    EXPECT_TRUE(spans[0].css.contains(QStringLiteral("brisomar-green-9")));
    EXPECT_EQ(spans[1].css, highlightCss);
    // Each named wash shows in the app's own token set, in its own hue.
    const auto tokens = brisomar::Tokens::root(brisomar::shippedSheet(), {{QStringLiteral("theme"), QStringLiteral("light")}});
    struct Wash {
        const char *name;
        int hue; // about, in degrees
    };
    for (const Wash w : {Wash{"green", 140}, Wash{"red", 5}, Wash{"blue", 215}, Wash{"purple", 285}}) {
        const StateRef named = noteState(QStringLiteral("==this==(%1)").arg(QLatin1String(w.name)));
        const auto washed = marks::styledRanges(*named, looks, 0, named->doc()->length(), false);
        ASSERT_EQ(washed.size(), 1u) << w.name;
        const QString css = washed[0].css;
        // The style holds two backgrounds, the base one and then the tint, so the search runs from
        // the end. The 12 skips the length of "background: ", and the value runs up to the next
        // semicolon.
        const qsizetype at = css.lastIndexOf(QStringLiteral("background: ")) + 12;
        const QColor wash = tokens->colorOf(css.mid(at, css.indexOf(u';', at) - at));
        EXPECT_GT(wash.alpha(), 40) << w.name;
        const int hue = wash.hslHue();
        // Hues lie on a circle, so the shorter way round is measured: 350 against 5 differs by 15,
        // not by 345.
        EXPECT_LE(std::min(std::abs(hue - w.hue), 360 - std::abs(hue - w.hue)), 40) << w.name << " " << hue;
    }
    // A covering format is lifted only when a selection touches it and lifting is asked.
    const StateRef caret = noteState(QStringLiteral("x @@a %%b%%@@"), EditorSelection::single(3));
    // The caret at 3 stands within the opening marker, which is enough to touch the format. The
    // bar is left out, and the words of the aside, starting at 8, remain.
    const auto lifted = marks::styledRanges(*caret, looks, 0, caret->doc()->length(), true);
    ASSERT_EQ(lifted.size(), 1u); // the aside inside is drawn
    EXPECT_EQ(lifted[0].from, 8);
    EXPECT_EQ(marks::styledRanges(*caret, looks, 0, caret->doc()->length(), false).size(), 1u);
    // Without lifting the bar from 4 is the only span: the aside under it is not reported, unlike
    // one nested in a highlight.
    EXPECT_EQ(marks::styledRanges(*caret, looks, 0, caret->doc()->length(), false)[0].from, 4);
}

// The walk for styled spans leaves out subtrees on lines that hold no marker.
TEST(FormatLooks, SpansAreSoughtOnMarkerLinesOnly) {
    const auto &looks = styleLooksOf();
    std::vector<syntax::BrenikFormat> styleFormats;
    // Only formats of the style kind are gathered, since other kinds do not appear among the looks
    // searched for here.
    for (const BuiltInFormat &f : builtInFormats())
        if (f.kind == FormatLookKind::style)
            styleFormats.push_back({f.name, f.marker});
    const auto markers = view::delimitedLines(styleFormats);
    ASSERT_TRUE(markers);
    const StateRef state = noteState(QStringLiteral("plain\n\n> a ==b== c\n\n- ^^d^^"));
    const int end = state->doc()->length();
    const auto spanFroms = [&](const LineFact<bool> *fact, int from) {
        std::vector<int> out;
        for (const marks::Styled &s : marks::styledRanges(*state, looks, from, end, false, fact))
            out.push_back(s.from);
        return out;
    };
    // The line fact may only save work, so the spans must be the same as without it. They start
    // after their opening markers, at 11 + 2 and 22 + 2.
    EXPECT_EQ(spanFroms(markers.get(), 0), spanFroms(nullptr, 0));
    EXPECT_EQ(spanFroms(markers.get(), 0), (std::vector<int>{13, 24}));
    // Markers no line holds: nothing from the document down is visited.
    const auto elsewhere = view::delimitedLines({syntax::BrenikFormat{QStringLiteral("Elsewhere"), QStringLiteral("~!")}});
    ASSERT_TRUE(elsewhere);
    EXPECT_TRUE(spanFroms(elsewhere.get(), 0).empty());
    // Nodes that start before the range are always entered.
    EXPECT_EQ(spanFroms(elsewhere.get(), 10), (std::vector<int>{13}));
}

TEST(FormatLooks, PiecesByLetterAndEdge) {
    const QString box = styleLooksOf()[0].second.css;
    const QString shout = styleLooksOf()[4].second.css;
    auto piecesOf = [](const QString &text, const QString &css) {
        const StateRef state = noteState(text);
        std::vector<std::string> out;
        // The whole text is passed as one span. _pieces gives one mark for each character, and the
        // edge tells where it sits, so that a box drawn in pieces can look like one.
        for (const Range &r : marks::_pieces(*state, {0, int(text.size()), css})) {
            // The cast is unchecked and relies on the pieces all being mark decorations.
            const auto &m = static_cast<const view::MarkDecoration &>(*r.value);
            out.push_back(QStringLiteral("%1-%2 %3 %4")
                              .arg(r.from)
                              .arg(r.to)
                              .arg(m.attributes.value(QStringLiteral("data-edge"), QStringLiteral("-")),
                                   m.attributes.value(QStringLiteral("data-char"), QStringLiteral("-")))
                              .toStdString());
        }
        return out;
    };
    // A single character is both start and end, so it has no edge attribute at all.
    EXPECT_EQ(piecesOf(QStringLiteral("a"), box), (std::vector<std::string>{"0-1 - -"}));
    EXPECT_EQ(piecesOf(QStringLiteral("ab"), box), (std::vector<std::string>{"0-1 start -", "1-2 end -"}));
    EXPECT_EQ(piecesOf(QStringLiteral("abc"), box),
              (std::vector<std::string>{"0-1 start -", "1-2 none -", "2-3 end -"}));
    // The emoji takes two UTF-16 units but must stay one piece, 0 to 2, so the next letter starts
    // at 2.
    EXPECT_EQ(piecesOf(QString::fromUtf8("😀ab"), box),
              (std::vector<std::string>{"0-2 start -", "2-3 none -", "3-4 end -"}));
    // With this style every piece also names its character, digits included, because the look
    // needs to know which letter it is drawing.
    EXPECT_EQ(piecesOf(QStringLiteral("Ab1"), shout),
              (std::vector<std::string>{"0-1 start A", "1-2 none b", "2-3 end 1"}));
    // Equal marks are the identical object.
    EXPECT_EQ(marks::_markFor(box, QStringLiteral("start"), std::nullopt),
              marks::_markFor(box, QStringLiteral("start"), std::nullopt));
}

// Builds an element with the attributes that a piece's mark would carry, so the sheet can be
// tested without a document. An edge or letter that is not given leaves its attribute off, as for
// a span of one character.
LookElement formatElement(const QString &css, std::optional<QString> edge = {}, std::optional<QString> letter = {}) {
    LookElement e{{QStringLiteral("cm-formatLook")}, {{QStringLiteral("style"), css}}};
    if (edge)
        e.attrs.insert(QStringLiteral("data-edge"), *edge);
    if (letter)
        e.attrs.insert(QStringLiteral("data-char"), *letter);
    return e;
}

TEST(FormatLooks, TheSheetDressesTextAndPaint) {
    const LookEnv env;
    const Look look(env, {markdownLook(), _formatTheme()});
    const auto line = look.root();
    const auto &s = styleLooksOf();
    // An aside inside a highlight: its own size and colour, the highlight's box through the within-rule.
    const auto aside =
        look.run(line, std::vector<LookElement>{formatElement(s[0].second.css), formatElement(s[1].second.css)});
    // The elements run from the outer to the inner one. The aside sets its own size, 16 × 0.88 =
    // 14.08, while the single paint layer is the box of the highlight around it.
    EXPECT_DOUBLE_EQ(aside->size, 16 * 0.88);
    EXPECT_TRUE(aside->style.italic);
    EXPECT_EQ(aside->color, env.tokens->color(QStringLiteral("brisomar-text-muted")));
    ASSERT_TRUE(aside->paint);
    ASSERT_EQ(aside->paint->layers().size(), 1);
    EXPECT_TRUE(dynamic_cast<const BoxLayer *>(aside->paint->layers()[0].get()));
    // Shout: semibold, small capitals for cased letters only.
    const auto capA = look.run(line, std::vector<LookElement>{formatElement(s[4].second.css, QStringLiteral("start"),
                                                                            QStringLiteral("a"))});
    EXPECT_EQ(capA->style.weight, env.tokens->weight(QStringLiteral("semibold")));
    ASSERT_TRUE(capA->paint);
    const auto *cap = dynamic_cast<const SmallCapLayer *>(capA->paint->layers().back().get());
    ASSERT_TRUE(cap);
    EXPECT_EQ(cap->text, "A");
    // The letter is drawn as a capital at a whole pixel size: 0.7 × 16 = 11.2, rounded to 11.
    EXPECT_DOUBLE_EQ(cap->size, std::round(0.7 * 16));
    // The paint has to report that it draws the words itself, because the small capital stands in
    // place of the ordinary letter.
    EXPECT_TRUE(capA->paint->drawsWords());
    const auto one = look.run(line, std::vector<LookElement>{formatElement(s[4].second.css, QStringLiteral("end"),
                                                                           QStringLiteral("1"))});
    // A digit has no case, so no layer is made for it, but the letter spacing of 0.09 × 16 = 1.44
    // px still applies.
    EXPECT_FALSE(one->paint);
    EXPECT_NEAR(one->tracking, 0.09 * 16, 1e-9);
    // A tint whose colour scale the tokens lack is dropped, not thrown.
    const QString green = s[0].second.css + *s[0].second.tint(QStringLiteral("green"));
    const QString grayTint = s[0].second.css + *s[0].second.tint(QStringLiteral("gray"));
    const auto greenRun = look.run(line, std::vector<LookElement>{formatElement(green)});
    ASSERT_TRUE(greenRun->paint);
    const auto grayRun = look.run(line, std::vector<LookElement>{formatElement(grayTint)});
    const auto *grayBox = dynamic_cast<const BoxLayer *>(grayRun->paint->layers()[0].get());
    ASSERT_TRUE(grayBox && grayBox->fill);
    EXPECT_EQ(*grayBox->fill, env.tokens->colorOf(
                                  QStringLiteral("color-mix(in oklch, var(--brisomar-gray-9) 34%, transparent)")));
    // Redact: a flat bar in the text colour.
    const auto redact = look.run(line, std::vector<LookElement>{formatElement(s[3].second.css)});
    const auto *bar = dynamic_cast<const BoxLayer *>(redact->paint->layers()[0].get());
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->flat);
    EXPECT_EQ(bar->fill, env.tokens->color(QStringLiteral("brisomar-text")));
}

// Columns of the image's row y that are painted.
std::vector<int> paintedColumns(const QImage &image, int y) {
    std::vector<int> out;
    // A pixel counts as painted when it has any alpha, so the image must start out fully
    // transparent.
    for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) > 0)
            out.push_back(x);
    return out;
}

TEST(FormatLooks, DottedUnderlinesFollowTheSize) {
    const QString unsure = styleLooksOf()[2].second.css;
    for (double size : {16.0, 30.0}) {
        LookEnv env = LookEnv::ofTokens(LookEnv().tokens, 1);
        // Only the text size differs between the rounds, so the change in the dots comes from it
        // alone.
        env.size = size;
        const Look look(env, {markdownLook(), _formatTheme()});
        const auto run = look.run(look.root(), std::vector<LookElement>{formatElement(unsure)});
        const auto *line = dynamic_cast<const UnderlineLayer *>(run->paint->layers()[0].get());
        ASSERT_TRUE(line);
        EXPECT_EQ(line->style, UnderlineStyle::dotted);
        // The thickness is rounded to whole pixels and is at least 1: 0.09 × 16 = 1.44 gives 1,
        // and 0.09 × 30 = 2.7 gives 3.
        const double t = std::max(1.0, std::round(0.09 * size));
        EXPECT_EQ(t, size == 16 ? 1 : 3);
        QImage image(60, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter lives in its own block so that it has finished before the pixels are
            // read.
            QPainter p(&image);
            line->behind(p, {QRectF(0, 0, 25, run->textAscent + run->textDescent)}, *run);
        }
        // The text box starts at y = 0, so the baseline is at textAscent, and the underline lies
        // 0.22 em below it.
        const int y = int(std::round(run->textAscent + 0.22 * size));
        const std::vector<int> cols = paintedColumns(image, y);
        ASSERT_FALSE(cols.empty()) << size;
        EXPECT_EQ(cols.front(), 0);
        // The box is 25 px wide in a 60 px image, so a dot running past the end of the words would
        // show here.
        EXPECT_LT(cols.back(), 25);
        // Dots t wide every 2t.
        std::vector<int> starts;
        // A column opens a new dot when its left neighbour is not painted. The dots then start 2
        // px apart at size 16 and 6 px apart at size 30.
        for (size_t i = 0; i < cols.size(); ++i)
            if (i == 0 || cols[i] != cols[i - 1] + 1)
                starts.push_back(cols[i]);
        ASSERT_GE(starts.size(), 2u);
        EXPECT_EQ(starts[1] - starts[0], int(2 * t)) << size;
    }
}

TEST(FormatLooks, EdgesSnapToTheDevicePixelsOfTheCanvasPainted) {
    // The windows' ratio (1 here) does not decide: a 2x picture snaps to halves.
    EXPECT_DOUBLE_EQ(paintPixelRatio(), 1);
    const struct {
        double ratio, x, snapped;
    } cases[] = {{1, 10.3, 10}, {2, 10.3, 10.5}, {2, 10.2, 10}, {1.5, 10.6, 32 / 3.0}, {3, 0.4, 1 / 3.0}};
    // The value is rounded in device pixels and divided back: 10.3 at 2x is 20.6, so 21 and then
    // 10.5, while 10.2 is 20.4, so 20 and then 10. At 1.5x, 10.6 is 15.9, so 16 and then 10.67.
    for (const auto &c : cases) {
        QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
        // The ratio is set before the painter opens on the image, since the painter takes its
        // scale from the image when it begins.
        image.setDevicePixelRatio(c.ratio);
        QPainter p(&image);
        EXPECT_NEAR(snapToDevicePixel(p, c.x), c.snapped, 1e-9) << c.ratio << " " << c.x;
    }
}

TEST(Letters, TheSixHundredAndFirstFormEvictsTheLeastRecent) {
    // The store is shared by the whole process, so forms left by other tests would spoil the
    // counts below. It is emptied again at the end for the same reason.
    LetterBrenik::forgetAll();
    WordsStyle style;
    style.fontSize = 16;
    const auto first = LetterBrenik::of(QStringLiteral("0"), style);
    const auto second = LetterBrenik::of(QStringLiteral("1"), style);
    // Two forms are in the store already, so counting from 2 up to kKept fills it exactly, without
    // pushing anything out.
    for (int i = 2; i < LetterBrenik::kKept; ++i)
        LetterBrenik::of(QString::number(i), style);
    EXPECT_EQ(LetterBrenik::kept(), 600);
    // Asking for a form also counts as using it. From here "1" is the least recent one, although
    // "0" was made first.
    EXPECT_EQ(LetterBrenik::of(QStringLiteral("0"), style), first); // now the most recent
    LetterBrenik::of(QStringLiteral("new"), style);                 // evicts "1"
    EXPECT_EQ(LetterBrenik::kept(), 600);
    EXPECT_EQ(LetterBrenik::of(QStringLiteral("0"), style), first);
    const auto again = LetterBrenik::of(QStringLiteral("1"), style);
    EXPECT_NE(again, second); // made anew
    // Making "1" again needs room too, so another form leaves and the count stays at the limit.
    EXPECT_EQ(LetterBrenik::kept(), 600);
    EXPECT_GT(again->size().width(), 0);
    LetterBrenik::forgetAll();
}

} // namespace
} // namespace stelvane::notes::looks
