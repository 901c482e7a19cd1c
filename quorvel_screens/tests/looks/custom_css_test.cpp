/*
 * Checks custom CSS at two depths. The table test runs read and then write, which scope the rules
 * and collect notes without knowing the app's tokens. The fixture's tests run check, which also
 * weighs each declaration against the base sheet on a list of pages and reports how many were
 * kept, the resulting css and the notes. Notes are compared as whole sentences, so their wording
 * and order are part of what is tested.
 */
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_screens/looks/custom_css.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// One string for the whole list, so a single comparison covers number, order and wording of the
// notes.
std::string joined(const QStringList &notes) { return notes.join(u" | ").toStdString(); }

TEST(CustomCssRead, SelectorsDeclarationsAndTheirNotes) {
    // Written selectors get eight :root in front. A :root or attribute selector is joined straight
    // on, as it matches the same element, while a class follows a space as a descendant. In the
    // unclosed block --x and --y are still written, each as a rule of its own.
    const struct {
        // In the url case, \72 is the CSS escape for the letter r, so u\72l( means url( and has to
        // be passed over like the plain spelling.
        const char *css;
        // Runs of spaces shrink to one and !important is dropped, which is why "--z: !important"
        // ends up with no value.
        const char *written;
        const char *notes;
    } cases[] = {
        {":root { --app-accent: #ff5c8a; }",
         ":root:root:root:root:root:root:root:root:root { --app-accent: #ff5c8a; }\n", ""},
        {".app-side { --x: 1px }", ":root:root:root:root:root:root:root:root .app-side { --x: 1px; }\n", ""},
        {"[data-theme='dark'] { --x:  1px   2px !important }",
         ":root:root:root:root:root:root:root:root[data-theme='dark'] { --x: 1px 2px; }\n", ""},
        {"div, :root { --x: 1 }", ":root:root:root:root:root:root:root:root:root { --x: 1; }\n",
         "\"div\" is passed over: the app has no elements to match. Use :root, [data-theme='dark'] or one of the "
         "app's classes."},
        {":root { color: red; --y: ; --z: !important }", "",
         "\"color: red\" does nothing here: only variables (--name: value) are read. | --y has no value. | --z has "
         "no value."},
        {"@media print { :root { --x: 1 } }", "", "@media print is passed over: @ rules are not read here."},
        {":root { :root { --x: 1 } }", "", ":root is passed over: rules inside rules are not read here."},
        {"/* a { */ :root:not([data-theme-preset]) { --x: 1 } trailing", 
         ":root:root:root:root:root:root:root:root:root:not([data-theme-preset]) { --x: 1; }\n",
         "\"trailing\" is not a rule: a rule is a selector and { }."},
        {":root { --x: 1; --y: 2", ":root:root:root:root:root:root:root:root:root { --x: 1; }\n"
                                   ":root:root:root:root:root:root:root:root:root { --y: 2; }\n",
         "A { is never closed."},
        {":root > .a, * { --x: 1 }", "",
         "\":root > .a\" is passed over: the app has no elements to match. Use :root, [data-theme='dark'] or one "
         "of the app's classes. | \"*\" is passed over: the app has no elements to match. Use :root, "
         "[data-theme='dark'] or one of the app's classes."},
        {":root { --bg: url(https://example.com/a.png); --c: u\\72l(x) }", "",
         "--bg is passed over: values that fetch from outside the app are not read here. | --c is passed over: "
         "values that fetch from outside the app are not read here."},
        {"@import url(x.css);", "", "\"@import url(x.css);\" is not a rule: a rule is a selector and { }."},
    };
    for (const auto &c : cases) {
        // A fresh list for each case, since read fills it by reference.
        QStringList notes;
        const QString written = CustomCss::write(CustomCss::read(QString::fromUtf8(c.css), notes));
        EXPECT_EQ(written.toStdString(), c.written) << c.css;
        EXPECT_EQ(joined(notes), c.notes) << c.css;
    }
    // 57 letters and three dots make 60, the longest result. A text of exactly 60 is left whole.
    EXPECT_EQ(CustomCss::shortened(QString(70, u'a')).toStdString(), std::string(57, 'a') + "...");
    EXPECT_EQ(CustomCss::shortened(QString(60, u'a')).size(), 60);
}

class CustomCssCheck : public ::testing::Test {
protected:
    std::shared_ptr<AccentSheets> sheets = AccentSheets::load();
    // A value has to hold on both pages. Tests may replace the list before calling check, which
    // passes it as it stands.
    QList<brisomar::TokenAttrs> pages{{{"platform", "mobile"}, {"theme", "light"}},
                                      {{"platform", "mobile"}, {"theme", "dark"}}};
    CustomCssResult check(const QString &css) { return CustomCss::check(css, sheets->base(), pages); }
};

TEST_F(CustomCssCheck, TheOneValueInUseAndTheElementPassedOver) {
    const CustomCssResult r = check(":root { --app-accent: #ff5c8a; } div { color: red }");
    EXPECT_EQ(r.kept, 1);
    // Eight :root put in front and the rule's own make 9, so exactly one rule was written.
    EXPECT_EQ(r.css.count(":root"), 9);
    // The color inside div gets no note of its own: the rule is passed over as a whole.
    ASSERT_EQ(r.notes.size(), 1);
    EXPECT_TRUE(r.notes[0].startsWith("\"div\" is passed over: the app has no elements to match."));
}

TEST_F(CustomCssCheck, LeavesOutWhatBreaksTokensOrWordsJudgedWithEarlierOnesOnly) {
    CustomCssResult r = check(":root { --app-accent: nonsense; --brand-new: whatever; }");
    // The one kept is --brand-new: nothing reads it, so its odd value breaks nothing.
    EXPECT_EQ(r.kept, 1);
    EXPECT_EQ(joined(r.notes), "--app-accent: nonsense is left out: with it, --app-accent can't be read");

    // A new name read through one kept before it breaks what reads it.
    r = check(":root { --app-accent: nonsense; --mine: #112233; --app-on-accent: var(--mine); --mine: 4px; }");
    // Kept are the first --mine and --app-on-accent. When --mine: 4px is tried, --app-on-accent
    // already reads --mine and would become a length, so the second --mine is left out and the
    // first stays.
    EXPECT_EQ(r.kept, 2);
    EXPECT_EQ(joined(r.notes), "--app-accent: nonsense is left out: with it, --app-accent can't be read | --mine: "
                               "4px is left out: with it, --app-on-accent can't be read");

    // The words on the dark page only.
    r = check("[data-theme='dark'] { --app-ink: #777777; --app-paper: #777777 }");
    // The ink comes first and passes against the app's own dark paper. The same grey as paper
    // would then give a contrast of 1 to 1, so the later declaration is the one that goes.
    EXPECT_EQ(r.kept, 1);
    EXPECT_EQ(joined(r.notes), "--app-paper: #777777 is left out: with it, the words can't be read on the dark page");

    // A page that never reached 3 is not held to it.
    pages = {{{"theme", "light"}}};
    CustomCssResult dim = check(":root { --app-ink: #f0f0f0; }");
    EXPECT_EQ(dim.kept, 0);
    // The base itself now has almost white words on the light page, so the page fails before the
    // custom text is added and #f0f0f0 can't be blamed for it.
    const brisomar::TokenSheetPtr grey = appendTokenRules(*sheets->base(), brisomar::TokenSheet::parse(
                                                                                ":root:root:root:root:root:root:root { --app-ink: #eeeeee; }"));
    dim = CustomCss::check(":root { --app-ink: #f0f0f0; }", grey, pages);
    EXPECT_EQ(dim.kept, 1);
}

TEST_F(CustomCssCheck, LimitsOfTextAndDeclarations) {
    QString many;
    for (int i = 0; i < 401; ++i)
        many += QStringLiteral(":root { --n%1: 1px }\n").arg(i);
    // The names run from --n0 to --n400, so the last one is over the limit, and a single note
    // tells of it.
    CustomCssResult r = check(many);
    EXPECT_EQ(r.kept, 400);
    EXPECT_EQ(joined(r.notes), "Only the first 400 declarations are read.");
    // The rule is 18 characters long, so the padding brings the text to 20001 and the --b rule
    // added below starts past the limit. It is cut away with just the note about length.
    QString longText = ":root { --a: 1px }" + QString(20001 - 18, u' ');
    ASSERT_EQ(longText.size(), 20001);
    r = check(longText + ":root { --b: 2px }");
    EXPECT_EQ(r.kept, 1);
    EXPECT_EQ(joined(r.notes), "Only the first 20000 characters are read.");
}

} // namespace
} // namespace quorvel
