/*
 * Feeds CSS text to the evaluators and compares what comes out: plain numbers, Oklch colours,
 * shadow layers, gradients, easing curves and transitions. Lengths resolve against a CssContext,
 * which a caller may leave at its defaults. Bad text throws a CssFormatException, and the error
 * tables pin the exact message, so a change of wording shows up here. Many colours are checked by
 * evaluating two spellings and comparing the results, which needs no hand-computed Oklch values.
 */
#include "brisomar/src/tokens/css_effects.h"
#include "brisomar/src/tokens/css_value.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brisomar;

namespace {

// Runs the function and returns the message of the format error it throws. If nothing is thrown,
// the fixed text makes the failed comparison say so. Other exception types pass through and fail
// the test by themselves.
std::string errorOf(auto fn) {
    try {
        fn();
    } catch (const CssFormatException &e) {
        return e.message().toStdString();
    }
    return "(no error)";
}

// Compares two colours part by part. Hue is left out when the chroma is close to zero: a grey has
// no hue of its own, and two ways of computing it may give different angles.
void expectSame(const Oklch &a, const Oklch &b, const char *what) {
    EXPECT_NEAR(a.l, b.l, 1e-9) << what;
    EXPECT_NEAR(a.c, b.c, 1e-9) << what;
    EXPECT_NEAR(a.alpha, b.alpha, 1e-9) << what;
    if (a.c > 1e-6) {
        EXPECT_NEAR(a.h, b.h, 1e-6) << what;
    }
}

} // namespace

// The results are bare numbers in fixed units: pixels for lengths, milliseconds for times, degrees
// for angles. The defaults show in the rows: 50vw = 195 means a width of 390, 10vh = 84.4 a height
// of 844, and 1rem is 16. One ch counts as half an em, so 6.5 at 13.
TEST(EvalNumber, Values) {
    CssContext em13;
    em13.em = 13;
    struct Case {
        const char *text;
        double value;
        CssContext context;
    };
    // Some rows fix rules that are easy to break. Units are dropped once converted, so 1px + 1s is
    // 1 + 1000. A percentage keeps its number, 50 and not 0.5. In clamp() the lower bound wins
    // over the upper: min(5, 8) = 5, then max(10, 5) = 10. calc() with two arguments gives the
    // first.
    const QList<Case> cases{
        {"calc(1rem + 2px)", 18, {}}, {"2em", 26, em13},       {"1ch", 6.5, em13},
        {"50vw", 195, {}},            {"10vh", 84.4, {}},      {"1.5s", 1500, {}},
        {"0.25turn", 90, {}},         {"1e3", 1000, {}},       {"1E-1", 0.1, {}},
        {"1px + 1s", 1001, {}},       {"50%", 50, {}},         {".5PX", 0.5, {}},
        {"clamp(10px, 5px, 8px)", 10, {}}, {"clamp(1px, 5px, 8px)", 5, {}},
        {"min(4px, 2px, 3px)", 2, {}}, {"max(7px)", 7, {}},    {"CALC(2 * (3 + 4))", 14, {}},
        {"-2px * -3", 6, {}},         {"+4 / 2 - 1", 1, {}},   {"calc(1px, 9px)", 1, {}},
        {"  \t 3px \n", 3, {}},
    };
    for (const Case &c : cases) EXPECT_DOUBLE_EQ(evalNumber(c.text, c.context), c.value) << c.text;
    // Division by zero follows floating point and gives infinity; it is not a format error.
    EXPECT_TRUE(std::isinf(evalNumber("1 / 0")));
}

TEST(EvalNumber, Errors) {
    // The messages quote the whole expression, not just the bad part. The raw strings use the
    // delimiter m because the text itself contains a bracket followed by a quote, which would end
    // a plain raw string.
    const QList<std::pair<const char *, const char *>> cases{
        {"1 px", R"m(unexpected "px" in "1 px")m"},
        {"1px 2px", R"m(unexpected "2px" in "1px 2px")m"},
        {"rad(1)", R"m("rad()" is not a number in "rad(1)")m"},
        {"auto", R"m("auto" is not a number in "auto")m"},
        {"", R"m("" ends early)m"},
        {"1 +", R"m("1 +" ends early)m"},
        {"(1 + 2", R"m(expected ")" in "(1 + 2")m"},
        {"min(1, 2", R"m(expected ")" in "min(1, 2")m"},
        {"3pt", R"m(unit "pt" in "3pt")m"},
        {"clamp(1, 2)", R"m(clamp() takes three in "clamp(1, 2)")m"},
        {"#fff", R"m(unexpected "#fff" in "#fff")m"},
    };
    for (const auto &[text, message] : cases) EXPECT_EQ(errorOf([&] { evalNumber(text); }), message) << text;
}

TEST(EvalColor, SameColours) {
    // In color-mix() the shares are brought to a sum of one: 80% and 80% become half each, so
    // lightness 0.5. A missing share is the rest: black 25% leaves white 75%, so 0.75. Two zero
    // shares give transparent. A relative oklch() does not inherit the alpha of its source: the
    // base with 0.3 comes out opaque unless the slash asks for alpha.
    const QList<std::pair<const char *, const char *>> same{
        {"#abc", "#aabbcc"},
        {"#ABC", "#aabbcc"},
        {"rgb(255 0 0 / 50%)", "rgb(255, 0, 0, 0.5)"},
        {"rgb(255 0 0 / 50%)", "rgba(100%, 0%, 0%, .5)"},
        {"rgb(255, 0, 0, 0.5 / 0.2)", "rgb(255 0 0 / 0.5)"}, // a fourth channel wins over the slash
        {"#ffffff80", "rgb(255 255 255 / 0.50196078431)"},
        {"oklch(from white l c h / 0.5)", "oklch(1 0 0 / 0.5)"},
        {"oklch(from black calc(l + 0.5) c h)", "oklch(0.5 0 0)"},
        {"oklch(from oklch(0.4 0.1 20 / 0.3) l c calc(h + 10))", "oklch(0.4 0.1 30)"},
        {"oklch(from white l c h / alpha)", "white"},
        {"color-mix(in oklch, black, white)", "oklch(0.5 0 0)"},
        {"color-mix(in oklch, black 80%, white 80%)", "oklch(0.5 0 0)"},
        {"color-mix(in oklch, black 25%, white)", "oklch(0.75 0 0)"},
        {"color-mix(in oklch, 25% black, white)", "oklch(0.75 0 0)"},
        {"color-mix(in oklch, black 0%, white 0%)", "transparent"},
        {"TRANSPARENT", "oklch(0 0 0 / 0)"},
        {"currentColor", "black"},
    };
    for (const auto &[a, b] : same) expectSame(evalColor(a), evalColor(b), a);
    // Short hex doubles each digit, the alpha too: d becomes dd, 221 / 255.
    EXPECT_NEAR(evalColor("#abcd").alpha, 0xdd / 255.0, 1e-12);
    const Oklch current(0.3, 0.1, 200, 1);
    // currentColor is the third argument; in the table above, where none is passed, it is black.
    EXPECT_EQ(evalColor("currentcolor", {}, current), current);
}

// Hue wraps into one turn: 400 becomes 40 and -90 becomes 270. A chroma of 50% is 0.2, so 100%
// stands for 0.4. The keyword none counts as 0.
TEST(EvalColor, OklchChannels) {
    const Oklch a = evalColor("oklch(70% 0.1 400)");
    EXPECT_DOUBLE_EQ(a.l, 0.7);
    EXPECT_DOUBLE_EQ(a.h, 40);
    EXPECT_DOUBLE_EQ(evalColor("oklch(0.7 50% 30)").c, 0.2);
    EXPECT_DOUBLE_EQ(evalColor("oklch(0.7 0.1 -90)").h, 270);
    EXPECT_DOUBLE_EQ(evalColor("oklch(0.7 0.1 0.5turn)").h, 180);
    EXPECT_DOUBLE_EQ(evalColor("oklch(0.7 0.1 none)").h, 0);
    EXPECT_DOUBLE_EQ(evalColor("oklch(1.2 0.1 0)").l, 1.2); // not clamped
}

TEST(EvalColor, SrgbMix) {
    // Shares that add up to less than 100% lower the alpha: 30% + 30% gives 0.6, and the colours
    // still mix half and half. The alpha is set to 1 before the channels are read, so they are
    // checked alone.
    const Oklch m = evalColor("color-mix(in srgb, #ff0000 30%, #0000ff 30%)");
    EXPECT_NEAR(m.alpha, 0.6, 1e-9);
    const QColor c = m.withAlpha(1).toColor();
    EXPECT_NEAR(c.redF(), 0.5, 1e-3);
    EXPECT_NEAR(c.blueF(), 0.5, 1e-3);
    EXPECT_NEAR(c.greenF(), 0, 1e-3);
    // Premultiplied: a transparent side does not darken the other.
    const QColor p = evalColor("color-mix(in srgb-linear, #ff0000, transparent)").toColor();
    EXPECT_NEAR(p.redF(), 1, 1e-3);
    EXPECT_NEAR(p.alphaF(), 0.5, 1e-3);
}

TEST(EvalColor, Errors) {
    // The row with a leading space shows that evalColor() does not trim its input, unlike
    // evalShadows() and evalCurve(). In the last row the error comes from the number evaluator, so
    // it quotes the single channel and not the whole colour.
    const QList<std::pair<const char *, const char *>> cases{
        {"#abcde", R"m(not a colour: "#abcde")m"},
        {"#ggg", R"m(not a colour: "#ggg")m"},
        {"#12345z", R"m(not a colour: "#12345z")m"},
        {"hsl(0 0% 0%)", R"m(not a colour: "hsl(0 0% 0%)")m"},
        {" red", R"m(not a colour: " red")m"},
        {"rgb(1 2)", R"m(rgb() takes three channels: "1 2")m"},
        {"oklch(0.5 0.1)", R"m(oklch() takes three channels: "0.5 0.1")m"},
        {"color-mix(in oklch, red)", R"m(color-mix() takes a space and two colours: "in oklch, red")m"},
        {"rgb(1 2 3) rgb(1 2 3)", R"m(not a colour: "rgb(1 2 3) rgb(1 2 3)")m"},
        {"rgb(a 2 3)", R"m("a" is not a number in "a")m"},
    };
    for (const auto &[text, message] : cases) EXPECT_EQ(errorOf([&] { evalColor(text); }), message) << text;
}

// Two contexts that differ in rem alone compare equal, so a result looked up by context would be
// shared between them. One holding NaN is not even equal to itself and would not be found again as
// a hash key.
TEST(CssContext, EqualityIgnoresRemAndNaNNeverEquals) {
    CssContext a, b;
    b.rem = 20;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(CssContext{}));
    CssContext n;
    n.viewportWidth = std::nan("");
    EXPECT_FALSE(n == n);
    EXPECT_EQ(a.withEm(12).em, 12);
    EXPECT_EQ(CssFormatException("x").toString(), "CssFormatException: x");
}

TEST(EvalShadows, Layers) {
    const auto one = evalShadows("0 1px 2px rgba(0, 0, 0, 0.2)");
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].offset, QPointF(0, 1));
    EXPECT_EQ(one[0].blur, 2);
    EXPECT_EQ(one[0].spread, 0);
    // The blur is converted, not copied: CSS blur 2 gives 0.5 / 0.57735, about 0.87, and blur 1
    // gives 0. Both fit (blur / 2 - 0.5) / 0.57735.
    EXPECT_NEAR(one[0].toBoxShadow().blurRadius, 0.5 / 0.57735, 1e-9);
    EXPECT_EQ(evalShadows("0 0 1px #f00").isEmpty(), false);
    EXPECT_EQ(blurRadiusForCss(1), 0);
    // Layers are split at the comma between them, while commas inside a colour's brackets, as in
    // the first shadow above, do not split.
    const auto two = evalShadows("inset 0 0 0 1px #ffffff, 0 4px 8px -2px oklch(0 0 0 / 0.3)");
    ASSERT_EQ(two.size(), 2);
    EXPECT_TRUE(two[0].inset);
    EXPECT_EQ(two[0].spread, 1);
    EXPECT_FALSE(two[1].inset);
    EXPECT_EQ(two[1].spread, -2);
    EXPECT_EQ(evalShadows(" NONE ").size(), 0);
    // A layer without a colour gets black. Two lengths are the least a shadow needs, and the
    // colour may not come before them, as the two errors below show.
    EXPECT_EQ(evalShadows("0 2px").value(0).color, QColor(Qt::black));
    EXPECT_EQ(errorOf([] { evalShadows("#000000 0 1px"); }), R"m(not a shadow: "#000000 0 1px")m");
    EXPECT_EQ(errorOf([] { evalShadows("4px"); }), R"m(not a shadow: "4px")m");
}

TEST(EvalGradient, AnglesStopsAndOklchSteps) {
    const auto plain = evalGradient("linear-gradient(#000000, #ffffff)");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->angle, 180);
    EXPECT_EQ(plain->stops, (QList<double>{0, 1}));
    // A mix in oklch is not a straight line between two RGB colours, so the two stops come back as
    // eight. A fade from transparent is stepped the same way without being asked.
    EXPECT_EQ(evalGradient("linear-gradient(90deg in oklch, #000000, #ffffff)")->stops.size(), 8);
    EXPECT_EQ(evalGradient("linear-gradient(90deg in oklch, #000000, #ffffff)")->angle, 90);
    EXPECT_EQ(evalGradient("linear-gradient(transparent, #ffffff)")->stops.size(), 8);
    // Stops with no position are spread evenly up to the next known one: 0 to 90% over three gaps
    // gives 0.3, 0.6 and 0.9.
    const auto spread = evalGradient("linear-gradient(#000, #111, #222, #333 90%)");
    ASSERT_EQ(spread->stops.size(), 4);
    EXPECT_NEAR(spread->stops[1], 0.3, 1e-12);
    EXPECT_NEAR(spread->stops[2], 0.6, 1e-12);
    EXPECT_NEAR(spread->stops[3], 0.9, 1e-12);
    // A colour with two positions makes two stops, so two colours give three.
    EXPECT_EQ(evalGradient("linear-gradient(#000, #fff 20% 80%)")->stops, (QList<double>{0, 0.2, 0.8}));
    for (const auto &[dir, angle] : QList<std::pair<const char *, double>>{
             {"to left top", 315}, {"to top left", 315}, {"to right", 90}, {"to top right", 45},
             {"to bottom right", 135}, {"to bottom left", 225}, {"0.25turn", 90}, {"in oklab", 180}})
        EXPECT_EQ(evalGradient(QString("linear-gradient(%1, #000, #fff)").arg(dir))->angle, angle) << dir;
    // The word none is valid and gives an empty result, not an error, so callers must test it
    // before use.
    EXPECT_FALSE(evalGradient("none"));
    EXPECT_EQ(errorOf([] { evalGradient("radial-gradient(#000, #fff)"); }),
              R"m(not a linear gradient: "radial-gradient(#000, #fff)")m");
    EXPECT_EQ(errorOf([] { evalGradient("linear-gradient(#000)"); }), R"m(a gradient needs two stops: "linear-gradient(#000)")m");
    // An angle of 45 points up and to the right. With y growing downwards, the line runs from the
    // lower left to the upper right corner, (1, -1).
    const auto [b, e] = CssLinearGradient{45, {}, {}}.line();
    EXPECT_NEAR(e.x(), 1, 1e-9);
    EXPECT_NEAR(e.y(), -1, 1e-9);
    EXPECT_NEAR(b.x(), -1, 1e-9);
}

TEST(EvalCurve, NamesAndCubics) {
    EXPECT_EQ(evalCurve(" Ease-Out  ").type(), QEasingCurve::BezierSpline);
    EXPECT_NEAR(evalCurve("ease-out").valueForProgress(0.5), QEasingCurve(evalCurve("cubic-bezier(0, 0, 0.58, 1)")).valueForProgress(0.5), 1e-9);
    EXPECT_EQ(evalCurve("linear").type(), QEasingCurve::Linear);
    const QEasingCurve c = evalCurve("cubic-bezier(0.2, 0, 0, 1)");
    // toCubicSpline() lists the two control points before the end point, so entries 0 and 1 are
    // the four arguments in pairs.
    EXPECT_EQ(c.toCubicSpline().value(0), QPointF(0.2, 0));
    EXPECT_EQ(c.toCubicSpline().value(1), QPointF(0, 1));
    EXPECT_EQ(errorOf([] { evalCurve("cubic-bezier(0.2, 0, 1)"); }), R"m(cubic-bezier() takes four: "cubic-bezier(0.2, 0, 1)")m");
    EXPECT_EQ(errorOf([] { evalCurve("cubic-bezier(0.2, 0, 1px, 1)"); }),
              R"m(not a number: "1px" in "cubic-bezier(0.2, 0, 1px, 1)")m");
    EXPECT_EQ(errorOf([] { evalCurve("bounce"); }), R"m(not an easing: "bounce")m");
}

TEST(EvalTransition, DurationsAndCurves) {
    using namespace std::chrono_literals;
    // A number without a unit is read as milliseconds, so 200 and 0.2s are the same duration.
    EXPECT_EQ(evalDuration("200"), 200ms);
    EXPECT_EQ(evalDuration("0.2s"), 200ms);
    const auto t = evalTransition("0.3s");
    EXPECT_EQ(t.duration, 300ms);
    // With no curve named, the transition runs linear.
    EXPECT_EQ(t.curve.type(), QEasingCurve::Linear);
    EXPECT_EQ(evalTransition("200ms cubic-bezier(0.2, 0, 0, 1)").curve.type(), QEasingCurve::BezierSpline);
    EXPECT_EQ(errorOf([] { evalTransition("  "); }), R"m(not a transition: "  ")m");
}

// The evaluators call themselves for nested text, so depth must have a limit. Fifty brackets still
// evaluate and 100000 must throw. Colours nest on their own path, through relative oklch(), and
// need the same guard.
TEST(CssValue, DeepNestingFailsInsteadOfExhaustingTheStack) {
    const QString deep = QString(100000, u'(') + "1" + QString(100000, u')');
    EXPECT_THROW(evalNumber(deep), CssFormatException);
    EXPECT_EQ(evalNumber(QString(50, u'(') + "1" + QString(50, u')')), 1);
    QString colour = "white";
    for (int i = 0; i < 5000; ++i) colour = "oklch(from " + colour + " l c h)";
    EXPECT_THROW(evalColor(colour), CssFormatException);
}
