/*
 * Checks how style text is parsed into rules and how a rule is tested against a scope's attributes
 * and classes. A rule carries its conditions, the subject those of its last part form, a
 * specificity and a source order; rules are sorted by the last two, so indices in these tests
 * follow that sort and not always the text. Text the parser can't use is dropped without an error.
 */
#include "brisomar/src/tokens/token_sheet.h"

#include <gtest/gtest.h>

using namespace brisomar;

namespace {

// Builds the condition expected for a data attribute, named without its "data-" prefix. With no
// value it asks only that the attribute is present.
TokenCondition attr(const QString &n, std::optional<QString> v = std::nullopt, bool negated = false) {
    return TokenCondition{n, v, negated, false};
}
// The last flag marks a class condition, so a class and an attribute of the same name compare
// unequal.
TokenCondition cls(const QString &n) { return TokenCondition{n, std::nullopt, false, true}; }

} // namespace

TEST(TokenSheet, EmptyAndCommentOnlyTextsHaveNoRules) {
    EXPECT_TRUE(TokenSheet::parse("").rules.isEmpty());
    EXPECT_TRUE(TokenSheet::parse("/* a */\n/* :root { --x: 1px; } */").rules.isEmpty());
}

TEST(TokenSheet, UnreadableSelectorsAndPlainPropertiesAreSkipped) {
    const auto sheet = TokenSheet::parse("div, [data-hue] { --a: 1px; } :root { color: red; }");
    // Only the unreadable member of the list is lost, so [data-hue] survives "div". The second
    // block declares no custom property and so leaves no rule.
    ASSERT_EQ(sheet.rules.size(), 1);
    EXPECT_EQ(sheet.rules[0].conditions, QList<TokenCondition>{attr("hue")});
    EXPECT_EQ(sheet.rules[0].specificity, 1);
}

TEST(TokenSheet, SelectorListSharesDeclarationsWithConsecutiveOrders) {
    const auto sheet = TokenSheet::parse(":root { --z: 0; } [data-a], [data-b] { --x:  1px\n   2px ; --x: 3px; }");
    ASSERT_EQ(sheet.rules.size(), 3);
    // Both selectors point at one declarations object, so a change through one rule would show in
    // the other.
    EXPECT_EQ(sheet.rules[1].declarations.get(), sheet.rules[2].declarations.get());
    EXPECT_EQ(sheet.rules[1].order, 1);
    EXPECT_EQ(sheet.rules[2].order, 2);
    // The later of two equal names in a block wins.
    EXPECT_EQ(sheet.rules[1].declarations->value("--x"), "3px");
    const auto spaced = TokenSheet::parse(":root { --pad:  1px\n\t  2px; }");
    // Runs of spaces, tabs and line breaks inside a value shrink to one space, and the ends are
    // trimmed.
    EXPECT_EQ(spaced.rules[0].declarations->value("--pad"), "1px 2px");
}

TEST(TokenSheet, ConditionsSubjectsAndSpecificity) {
    struct Case {
        const char *selector;
        QList<TokenCondition> conditions;
        QList<TokenCondition> subject;
        int specificity;
    };
    // Conditions gather the whole selector, while the subject keeps only the part after the last
    // space. Each attribute, class and :root adds 1 to the specificity, and :not() adds what it
    // holds: four :root and one attribute make 5. :root itself adds no condition.
    const QList<Case> cases{
        {"[data-theme='dark'] .settingsScreen", {attr("theme", "dark"), cls("settingsScreen")}, {cls("settingsScreen")}, 2},
        {".card:not([data-theme-preset])", {cls("card"), attr("theme-preset", std::nullopt, true)}, {cls("card")}, 2},
        {"[data-a][data-b=\"x y\"]", {attr("a"), attr("b", "x y")}, {attr("a"), attr("b", "x y")}, 2},
        {"[data-a] [data-b=x]", {attr("a"), attr("b", "x")}, {attr("b", "x")}, 2},
        {":root", {}, {}, 1},
        {":root:root:root:root[data-theme-preset='blueprint']", {attr("theme-preset", "blueprint")},
         {attr("theme-preset", "blueprint")}, 5},
        {"", {}, {}, 0},
    };
    for (const Case &c : cases) {
        const auto sheet = TokenSheet::parse(QString(c.selector) + " { --x: 1; }");
        ASSERT_EQ(sheet.rules.size(), 1) << c.selector;
        EXPECT_EQ(sheet.rules[0].conditions, c.conditions) << c.selector;
        EXPECT_EQ(*sheet.rules[0].subject, c.subject) << c.selector;
        EXPECT_EQ(sheet.rules[0].specificity, c.specificity) << c.selector;
    }
    // The empty piece after the comma counts as a selector of its own, which makes two rules.
    EXPECT_EQ(TokenSheet::parse("[data-a], { --x: 1; }").rules.size(), 2);
    // An attribute without the "data-" prefix is as unreadable here as an id, a combinator or a
    // pseudo-element.
    for (const char *bad : {"#id", "*", "a > b", "[data-a~='x']", ":hover", "[hue]", "::before"})
        EXPECT_TRUE(TokenSheet::parse(QString(bad) + " { --x: 1; }").rules.isEmpty()) << bad;
}

TEST(TokenSheet, AtRules) {
    const auto rm = TokenSheet::parse(
        "@media (prefers-reduced-motion: reduce) { :root { --d: 0ms; } }"
        "@media (prefers-reduced-motion: no-preference) { :root { --e: 1ms; } }"
        "@media (min-width: 600px) { :root { --f: 1; } }"
        "@supports (x: y) { :root { --g: 1; } } @font-face { --h: 1; }");
    // The blocks under min-width, @supports and @font-face leave nothing behind.
    ASSERT_EQ(rm.rules.size(), 2);
    EXPECT_TRUE(rm.rules[0].reducedMotion);
    EXPECT_TRUE(rm.rules[1].reducedMotion);
    // These two statements end at their semicolon and don't spoil the rule that follows.
    const auto imports = TokenSheet::parse("@import url(x.css); @charset 'utf-8'; :root { --a: 1; }");
    EXPECT_EQ(imports.rules.size(), 1);
    // A statement at-rule stays in front of the next prelude, which is then skipped.
    const auto statement = TokenSheet::parse("@layer base; :root { --a: 1; } [data-x] { --b: 2; }");
    ASSERT_EQ(statement.rules.size(), 1);
    EXPECT_TRUE(statement.rules[0].declarations->contains("--b"));
    // A nested block makes the whole outer rule drop out, its own declaration included.
    EXPECT_TRUE(TokenSheet::parse(":root { --a: 1; .n { --b: 2; } }").rules.isEmpty());
    // Nesting 20000 deep must end with no rules rather than exhaust the stack.
    const QString open = QString("@media (prefers-reduced-motion: reduce) { ").repeated(20000);
    EXPECT_TRUE(TokenSheet::parse(open + ":root { --a: 1; }" + QString(" }").repeated(20000)).rules.isEmpty());
}

TEST(TokenSheet, SortsBySpecificityThenOrderAcrossTexts) {
    const auto sheet = TokenSheet::parseAll({"[data-a][data-b] { --x: 1; } [data-a] { --x: 2; }", "[data-c][data-d] { --x: 3; }"});
    ASSERT_EQ(sheet.rules.size(), 3);
    // The lone attribute sorts first with specificity 1 although it was written second. The other
    // two tie at 2 and keep source order, which counts on from one text to the next.
    EXPECT_EQ(sheet.rules[0].declarations->value("--x"), "2");
    EXPECT_EQ(sheet.rules[1].declarations->value("--x"), "1");
    EXPECT_EQ(sheet.rules[2].declarations->value("--x"), "3");
    EXPECT_EQ(sheet.rules[2].order, 2);
}

TEST(TokenSheet, RuleTests) {
    const auto sheet = TokenSheet::parse("[data-theme='dark'] [data-hue] { --x: 1; } .a:not([data-b]) { --y: 1; }");
    const TokenRule &hue = sheet.rules[0], &neg = sheet.rules[1];
    EXPECT_TRUE(hue.matches({{"theme", "dark"}, {"hue", "red"}}, {}));
    // Attribute values compare case-sensitively.
    EXPECT_FALSE(hue.matches({{"theme", "Dark"}, {"hue", "red"}}, {}));
    EXPECT_TRUE(hue.asksFor({"hue"}, {}));
    EXPECT_TRUE(hue.aboutScope({"hue"}, {}));
    // Theme appears only in the ancestor part, so the rule isn't about a scope that sets just
    // that.
    EXPECT_FALSE(hue.aboutScope({"theme"}, {}));
    EXPECT_TRUE(neg.matches({}, {"a"}));
    // An attribute with an empty value is still present, so the negated condition fails.
    EXPECT_FALSE(neg.matches({{"b", ""}}, {"a"}));
    // A negated condition doesn't count as asking for its attribute.
    EXPECT_FALSE(neg.asksFor({"b"}, {}));
    TokenRule bare;
    EXPECT_TRUE(bare.aboutScope({}, {}));
}

TEST(SplitTop, Separators) {
    // Separators inside brackets don't split. Commas keep empty pieces, while a run of blanks
    // splits once. Empty text gives one empty piece, so callers never get an empty list for it.
    EXPECT_EQ(splitTop(u"a, f(b, c), [d, e]", u','), (QStringList{"a", "f(b, c)", "[d, e]"}));
    EXPECT_EQ(splitTop(u"a,,b", u','), (QStringList{"a", "", "b"}));
    EXPECT_EQ(splitTop(u"1px   2px\n 3px", u' '), (QStringList{"1px", "2px", "3px"}));
    EXPECT_EQ(splitTop(u"", u','), QStringList{""});
    EXPECT_EQ(splitTop(u"'a,b'", u','), (QStringList{"'a", "b'"}));
}
