/*
 * Checks how the chosen look, bubble, phone palette and custom CSS become token attributes and
 * style sheets. The rules are called with plain colours. The sheet tests change an AppState, ask
 * AccentSheets for its sheet and compare pointers to tell the base, a kept sheet and a new one
 * apart, then build tokens from the sheet to read colours back. The palette test goes through a
 * stub phone link, whose answer ends up in the sheets handed to the loader. Many steps build on
 * the settings made before them, so their order matters.
 */
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_messaging/looks/custom_theme.h"
#include "quorvel_screens/looks/looks.h"
#include "quorvel_screens/looks/look_picker.h"

#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/tests/looks/looks_fixture.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvel {
namespace {

// Joins the attributes as key=value with a space after each, so the expected strings end in a
// space too. They also rely on the keys coming in ascending order: font, platform, theme,
// theme-preset.
std::string attrsOf(const brisomar::TokenAttrs &a) {
    std::string out;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        out += (it.key() + u'=' + it.value() + u' ').toStdString();
    return out;
}

TEST(AccentRules, DefaultPairInLowerCaseAndPagesThatDropAPair) {
    const QColor dark(0x14, 0x14, 0x14), light(0xF8, 0xF8, 0xF8);
    const auto css = accentCss(QStringLiteral("quorvel"), dark, light);
    ASSERT_TRUE(css);
    // Repeating :root adds weight: five of them and the attribute count as six in the class column
    // of CSS specificity, so the rule beats a simple [data-theme] rule wherever it stands.
    EXPECT_TRUE(css->startsWith(":root:root:root:root:root[data-theme='light'] { --app-accent: #008b8a; "
                                "--app-on-accent: #ffffff; }\n"));
    EXPECT_TRUE(css->contains(":root:root:root:root:root[data-theme='dark'] { --app-accent: #51fcfb; "
                              "--app-on-accent: #00302f; }\n"));
    EXPECT_EQ(css->count('\n'), 6);
    // White stands out only from the dark page; a page as dark as graphite
    // drops graphite's dark pair.
    const auto white = accentPair(QStringLiteral("white"), dark, light);
    // The first half of the result is for the dark page and the second for the light one. A half
    // is empty when its accent would not stand out there.
    EXPECT_TRUE(white.first);
    EXPECT_FALSE(white.second);
    const auto graphite = accentPair(QStringLiteral("graphite"), QColor(0x30, 0x30, 0x30), light);
    EXPECT_FALSE(graphite.first);
    EXPECT_TRUE(graphite.second);
    for (const char *none : {"ink", "theme"})
        EXPECT_FALSE(accentCss(QString::fromLatin1(none), dark, light)) << none;
    // An unknown name and "wallpaper" without a palette give the default pair.
    EXPECT_EQ(accentCss(QStringLiteral("plaid"), dark, light), css);
    EXPECT_EQ(accentCss(QStringLiteral("wallpaper"), dark, light), css);
    // One value carries an alpha byte and the others do not. Only the colour part counts, so
    // 0xFF123456 comes out as #123456.
    PhonePalette palette = PhonePalette::fromInts({{"accent1_600", 0xFF123456}, {"accent1_200", 0x8899AA},
                                                   {"accent1_800", 0x112233}});
    const auto fromPhone = accentPair(QStringLiteral("wallpaper"), dark, light, palette);
    ASSERT_TRUE(fromPhone.second);
    // The light page takes accent1_600. Inside a pair the accent comes first.
    EXPECT_EQ(lowerHex(fromPhone.second->first).toStdString(), "#123456");
}

TEST(RootAttrs, LooksHalvesCustomThemesAndTheReadableFont) {
    looks_testing::LookStore s;
    AppState &state = *s.state;
    EXPECT_EQ(attrsOf(quorvelAttrs(&state, "mobile")), "platform=mobile ");
    state.set("look", "mist");
    state.set("theme", "dark");
    // Mist fixes its own half, so the stored dark theme gives way to light. Lamplight below does
    // the reverse.
    EXPECT_EQ(attrsOf(quorvelAttrs(&state, "mobile")), "platform=mobile theme=light theme-preset=mist ");
    state.set("look", "lamplight");
    state.set("theme", "light");
    EXPECT_EQ(attrsOf(quorvelAttrs(&state, "desktop")), "platform=desktop theme=dark theme-preset=lamplight ");
    state.set("look", "sharp");
    state.set("theme", "system");
    // With "system" no theme attribute is written for a look that leaves the half open.
    EXPECT_EQ(attrsOf(quorvelAttrs(&state, "mobile")), "platform=mobile theme-preset=sharp ");
    CustomTheme t = *CustomTheme::decode(QStringLiteral("QT1AP____Tx6hYYHQx_elNlYQ"));
    // Set after decoding, so the font attribute below comes from this line.
    t.font = QStringLiteral("mono");
    CustomTheme::use(state, t);
    // The stored theme is still "system", so the light half here comes from the custom theme.
    EXPECT_EQ(attrsOf(quorvelAttrs(&state, "mobile")), "font=mono platform=mobile theme=light theme-preset=custom ");
    state.setFont("readable");
    // The custom theme is still in use with its mono font, yet the user's readable font wins.
    EXPECT_EQ(quorvelAttrs(&state, "mobile").value("font").toStdString(), "readable");
}

// First settle moves stored choices to values still offered, then the pack remembered for a look
// is read back. A remembered pack counts only if it belongs to that look.
TEST(Looks, SettleRetiresOldLooksAndLastKeepsOwnPacks) {
    looks_testing::LookStore s;
    AppState &state = *s.state;
    state.keep("look", "dialup");
    state.keep("bubble", "theme");
    state.keep("bubble_before_look", "red");
    Look::settle(state);
    EXPECT_EQ(state.choice("look", {}).toStdString(), "quorvel");
    EXPECT_EQ(state.choice("theme_bubble", {}).toStdString(), "white");
    // The stored bubble was "theme", which gives way to the one remembered from before the look.
    EXPECT_EQ(state.bubble().toStdString(), "red");

    state.set(looks::packPref(Look(Look::Sharp)), "mist");
    // Mist is no pack of Sharp, so the answer is Sharp itself. Lamplight is one of Quorvel's and
    // is returned below.
    EXPECT_EQ(looks::last(state, Look(Look::Sharp)), Look(Look::Sharp));
    state.set(looks::packPref(Look(Look::Quorvel)), "lamplight");
    EXPECT_EQ(looks::last(state, Look(Look::Quorvel)), Look(Look::Lamplight));
    EXPECT_EQ(looks::packs(Look(Look::Quorvel)).size(), 2);
    EXPECT_EQ(looks::offered().size(), 2);
    // A name that matches no look gives Quorvel rather than a failure.
    EXPECT_EQ(Look::named("vuravidaz"), Look(Look::Quorvel));
}

// The test library builds a new fixture for each test, so load() and the store start again and no
// bubble or CSS carries over.
class AccentSheetsTest : public ::testing::Test {
protected:
    std::shared_ptr<AccentSheets> sheets = AccentSheets::load();
    looks_testing::LookStore store;
};

TEST_F(AccentSheetsTest, BaseSheetWhenNothingIsLaidOverAndCachedOtherwise) {
    AppState &state = *store.state;
    state.setBubble("ink");
    // Ink adds no accent of its own, so no new sheet is built and the very same pointer comes
    // back.
    EXPECT_EQ(sheets->of(&state), sheets->base());
    state.setBubble("blue");
    const brisomar::TokenSheetPtr first = sheets->of(&state);
    EXPECT_NE(first, sheets->base());
    // Equal pointers mean that the sheet was kept. Building it again would give an equal sheet at
    // another address.
    EXPECT_EQ(sheets->of(&state), first);
    const auto light = brisomar::Tokens::root(first, {{"theme", "light"}});
    EXPECT_EQ(lowerHex(light->color("app-accent")).toStdString(), "#0a84ff");
    // The settings rules are in every sheet, the hues among them.
    const auto hue = brisomar::Tokens::root(first, {{"theme", "dark"}})->child({{"hue", "blue"}});
    EXPECT_EQ(lowerHex(hue->color("hue")).toStdString(), "#4ea1ff");
    EXPECT_TRUE(sheets->known().contains("--app-paper"));
    EXPECT_TRUE(std::is_sorted(sheets->known().begin(), sheets->known().end()));
}

TEST_F(AccentSheetsTest, CustomCssOnlyWhenSwitchedOnAndNotBlank) {
    AppState &state = *store.state;
    // With ink laid down nothing but the custom CSS can change the accent read below.
    state.setBubble("ink");
    CustomCss::save(state, ":root { --app-accent: #ff5c8a; } div { color: red }", true);
    const brisomar::TokenSheetPtr sheet = sheets->of(&state);
    ASSERT_TRUE(sheets->lastCheck());
    // Two rules go in and one is kept: the token on :root stays and the div rule is dropped.
    EXPECT_EQ(sheets->lastCheck()->kept, 1);
    EXPECT_EQ(lowerHex(brisomar::Tokens::root(sheet, {})->color("app-accent")).toStdString(), "#ff5c8a");
    EXPECT_EQ(sheets->of(&state), sheet);
    CustomCss::save(state, "   \n ", true);
    // Switched on but only white space, which counts as no CSS. Asking for the sheet also clears
    // the earlier check, so lastCheck has to be read after of().
    EXPECT_EQ(sheets->of(&state), sheets->base());
    EXPECT_FALSE(sheets->lastCheck());
}

TEST_F(AccentSheetsTest, EveryLookHasReadableWordsOnBothHalves) {
    for (Look look : looks::all())
        for (const char *theme : {"light", "dark"}) {
            brisomar::TokenAttrs a = looks::attrs(look, "mobile", QString::fromLatin1(theme));
            const auto t = brisomar::Tokens::root(sheets->base(), a);
            // 4.5 to 1 is the least contrast WCAG AA asks of normal text. It is measured on the
            // base sheet, so neither a bubble nor custom CSS can help a look pass.
            EXPECT_GE(lookContrast(t->color("app-ink"), t->color("app-paper")), 4.5) << look.name().toStdString()
                                                                                     << " " << attrsOf(a);
        }
    EXPECT_NE(sheets->pagesOf(Look(Look::Lamplight)).first, sheets->pagesOf(Look(Look::Quorvel)).first);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// The arguments are the width, the number of looks, the rem and the gap. Columns come from the
// least side of 5 rem, then the side is what the columns leave, held between 80 and 100 here.
TEST(LookPickerGrid, ColumnsAndSides) {
    // 500 px, a 16 px rem, an 8 px gap: (508 / 88) rounded down.
    EXPECT_EQ(lookGrid(500, 9, 16, 8).columns, 5);
    // Five columns have four gaps: (500 - 32) / 5 = 93.6, rounded down.
    EXPECT_EQ(lookGrid(500, 9, 16, 8).side, 93);
    // There are never more columns than looks. Three would be about 161 wide, so the upper limit
    // sets the side.
    EXPECT_EQ(lookGrid(500, 3, 16, 8).columns, 3);
    EXPECT_EQ(lookGrid(500, 3, 16, 8).side, 100); // at most 6.25 rem
    // 58 / 88 rounds down to 0, which is raised to one column. Its side stays 80 although the
    // width is just 50.
    EXPECT_EQ(lookGrid(50, 3, 16, 8).columns, 1);
    EXPECT_EQ(lookGrid(50, 3, 16, 8).side, 80); // at least 5 rem
    // An unbounded width has no quotient to round, so all the looks stand in one row at the
    // largest side.
    const LookGrid open = lookGrid(std::numeric_limits<double>::infinity(), 4, 16, 8);
    EXPECT_EQ(open.columns, 4);
    EXPECT_EQ(open.side, 100);
}

TEST(BubbleRules, PairsOfChoicesUnderTheTokens) {
    const auto sheets = AccentSheets::load();
    const auto light = brisomar::Tokens::root(sheets->base(), {{"theme", "light"}});
    const auto dark = brisomar::Tokens::root(sheets->base(), {{"theme", "dark"}});
    // The result holds the bubble's colour first and the colour of its words second.
    EXPECT_EQ(themes::hex(backgrounds::bubbleOf(*light, "white").second).toStdString(), "#16181D");
    // An unknown name gives the default accent of the tokens' own half, as does "wallpaper" below,
    // where no palette is given.
    EXPECT_EQ(themes::hex(backgrounds::bubbleOf(*light, "plaid").first).toStdString(), "#008B8A");
    EXPECT_EQ(themes::hex(backgrounds::bubbleOf(*dark, "wallpaper").first).toStdString(), "#51FCFB");
    // A white bubble on a nearly white page would be lost without a rim, while black on white
    // needs none.
    EXPECT_TRUE(backgrounds::bubbleNeedsRim(QColor(Qt::white), QColor(0xF5, 0xF5, 0xF5)));
    EXPECT_FALSE(backgrounds::bubbleNeedsRim(QColor(Qt::black), QColor(Qt::white)));
    // The argument true asks for the dark half. These three entries are not enough for its bubble
    // or wash, though they do give a light wash.
    PhonePalette noDark = PhonePalette::fromInts({{"accent1_200", 0x112233}, {"accent1_50", 1}, {"accent1_100", 2}});
    EXPECT_FALSE(noDark.bubble(true));
    EXPECT_FALSE(noDark.wash(true));
    EXPECT_TRUE(noDark.wash(false));
}

// A phone link whose system palette is what the test sets: a map, null, or
// a failure.
class PaletteLink : public SmsCalls {
public:
    QVariant answer;
    bool fails = false;
    // Counts the palette requests alone, so other calls on the link do not disturb the total.
    int asked = 0;

    // The throw happens inside the coroutine, so the failure travels in the task and surfaces
    // where it is awaited. A failed request is counted too, because the count goes up first.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant) override {
        if (method == u"systemPalette") {
            ++asked;
            if (fails)
                throw stelvane::UserError(QStringLiteral("The phone did not answer."));
        }
        co_return answer;
    }
};

TEST(PhonePaletteLoad, ChangesOnlyWhenItsTextDiffersAndAFailureKeepsTheOld) {
    // Shared between the phone and the test, so changing the answer here changes what the next
    // request returns.
    auto link = std::make_shared<PaletteLink>();
    Sms phone(link);
    const auto sheets = AccentSheets::load();
    // With its alpha byte this value does not fit a signed 32-bit integer, so it is given as 64
    // bits.
    const QVariantMap blue{{"accent1_600", qint64(0xFF0A84FF)}, {"accent1_50", 0xE3F1FD}};
    const QVariantMap green{{"accent1_600", 0x2A9D4B}, {"accent1_50", 0xE3F1FD}};
    struct Step {
        QVariant answer;
        bool fails;
        bool changed;
        const char *after; // the current palette's text form, "-" for none
    };
    // Each step starts from the palette left by the one before, so moving a row changes what is
    // expected. The second blue is a new answer with the same text, and therefore no change.
    const Step steps[] = {
        {QVariant(), false, false, "-"},                                       // none to none
        {blue, false, true, "accent1_50=#e3f1fd,accent1_600=#0a84ff"},          // alpha is ignored
        {blue, false, false, "accent1_50=#e3f1fd,accent1_600=#0a84ff"},
        {green, false, true, "accent1_50=#e3f1fd,accent1_600=#2a9d4b"},
        {green, true, false, "accent1_50=#e3f1fd,accent1_600=#2a9d4b"},         // a failure keeps it
        {QVariantMap(), false, true, "-"},                                      // an empty answer is none
        {blue, false, true, "accent1_50=#e3f1fd,accent1_600=#0a84ff"},
        {QVariant(), false, true, "-"},                                         // and back
    };
    int n = 0;
    for (const Step &step : steps) {
        link->answer = step.answer;
        link->fails = step.fails;
        EXPECT_EQ(stelvane::testing::waitFor(loadPhonePalette(&phone, sheets)), step.changed) << "step " << n;
        // Read again after each load, since the palette may have been replaced or removed.
        const auto &now = sheets->palette();
        EXPECT_EQ(now ? now->text().toStdString() : std::string("-"), step.after) << "step " << n;
        ++n;
    }
    // One request for each step, the failed one included, so an unchanged palette is still asked
    // for. The total is taken before the extra load below.
    EXPECT_EQ(link->asked, n);
    // Sheets gone before the answer came: nothing to change.
    std::weak_ptr<AccentSheets> gone;
    // The loader takes a weak pointer, to which the shared one above converts. An empty one gives
    // false and no error.
    EXPECT_FALSE(stelvane::testing::waitFor(loadPhonePalette(&phone, gone)));
}

} // namespace
} // namespace quorvel
