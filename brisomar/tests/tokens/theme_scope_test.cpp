/*
 * Checks how a theme widget builds tokens from attributes and platform view data, how nested
 * scopes derive their own from the nearest scope above, and how widgets look them up and hear of
 * changes. The fixture replaces the platform source with its own view, so a test edits that and
 * calls rebuild(). Tests that count notices run sendPostedEvents() first. Most widgets are owned
 * by a parent on the stack, which must outlive them.
 */
#include "brisomar/src/tokens/theme_scope.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace brisomar;

namespace {

// The view data source is set through a static call and its lambda captures this fixture, so
// TearDown must clear it, or a later theme would call into a destroyed object.
class ViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        // The four ink values tell which rule won: #111111 for the plain root, #eeeeee for dark,
        // red for the hue and green for the side class. The 9px fallback shows when no inset was
        // supplied.
        sheet = std::make_shared<const TokenSheet>(TokenSheet::parse(
            ":root { --ink: #111111; --top: env(safe-area-inset-top, 9px); }"
            ":root[data-theme='dark'] { --ink: #eeeeee; }"
            "[data-hue='red'] { --ink: #ff0000; } .side { --ink: #00ff00; }"));
    }
    void TearDown() override { BrisomarTheme::setViewDataSource({}); }

    ViewData view;
    TokenSheetPtr sheet;
};

// Counts the notices a dependant gets.
class Reader : public QWidget {
public:
    using QWidget::QWidget;
    int notices = 0;

protected:
    // Counts the notice, then passes it on so that the widget's normal handling still runs.
    bool event(QEvent *e) override {
        if (e->type() == TokensChangedEvent::eventType()) ++notices;
        return QWidget::event(e);
    }
};

} // namespace

TEST_F(ViewFixture, ThemeFollowsPlatformBrightnessUnlessGiven) {
    view.darkBrightness = true;
    BrisomarTheme dark(sheet, {});
    EXPECT_EQ(dark.tokens()->attrs().value("theme"), "dark");
    // The platform still reports dark here, so the given attribute must win over it.
    BrisomarTheme light(sheet, {{"theme", "light"}});
    EXPECT_EQ(light.tokens()->attrs().value("theme"), "light");
    EXPECT_EQ(light.tokens()->color("ink"), QColor("#111111"));
}

TEST_F(ViewFixture, SafeAreaInsetsBecomeWholePixels) {
    // Fractions round up so that content clears the inset (23.2 gives 24), negative insets become
    // 0, and float noise is dropped: a bare ceiling would turn 24.0000001 into 25.
    for (const auto &[inset, text] : QList<std::pair<double, const char *>>{
             {0, "0px"}, {-3, "0px"}, {23.2, "24px"}, {24.0000001, "24px"}, {24, "24px"}})
        EXPECT_EQ(BrisomarTheme::insetText(inset), text) << inset;
    view.safeArea = QMarginsF(0, 23.2, 0, 0);
    BrisomarTheme theme(sheet, {});
    // 24 and not 9: the inset reaches env(), so the fallback in the sheet isn't used.
    EXPECT_EQ(theme.tokens()->len("top"), 24);
    // All four names are present although three of the sides are 0.
    EXPECT_EQ(theme.tokens()->env().keys(),
              (QStringList{"safe-area-inset-bottom", "safe-area-inset-left", "safe-area-inset-right", "safe-area-inset-top"}));
}

TEST_F(ViewFixture, RebuildKeepsTheObjectUntilAnInputChanges) {
    BrisomarTheme theme(sheet, {});
    Reader reader(&theme);
    const TokensPtr first = BrisomarTheme::of(&reader);
    // Nothing in the view has changed, so the same token object must stay and the reader must hear
    // nothing.
    theme.rebuild();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(theme.tokens(), first);
    EXPECT_EQ(reader.notices, 0);
    // Changing the view has no effect by itself; the theme picks it up at the next rebuild().
    view.reducedMotion = true;
    theme.rebuild();
    QCoreApplication::sendPostedEvents();
    EXPECT_NE(theme.tokens(), first);
    EXPECT_TRUE(theme.tokens()->reducedMotion());
    EXPECT_EQ(reader.notices, 1);
    view.size = QSizeF(800, 600);
    view.pixelRatio = 2;
    theme.rebuild();
    EXPECT_EQ(theme.tokens()->css().viewportWidth, 800);
    EXPECT_EQ(theme.tokens()->css().linePixelRatio, 2);
}

TEST_F(ViewFixture, ScopesNarrowAndRootScopeEscapes) {
    BrisomarTheme theme(sheet, {{"theme", "light"}});
    // The widgets nest as theme, hue, side, root scope, leaf. Each scope overrides the ink of the
    // one above, and the root scope hands the leaf the theme's own tokens, past both.
    auto *hue = new BrisomarScope({}, {{"hue", "red"}, {"x", "1"}}, &theme);
    auto *side = new BrisomarScope({"side"}, {}, hue);
    auto *root = new BrisomarRootScope(side);
    auto *leaf = new QLabel(root);
    EXPECT_EQ(hue->tokens()->color("ink"), QColor("#ff0000"));
    EXPECT_EQ(side->tokens()->color("ink"), QColor("#00ff00"));
    EXPECT_EQ(BrisomarTheme::of(leaf), theme.tokens());

    // Same entries again keep the child tokens.
    const TokensPtr kept = hue->tokens();
    // The pairs come in another order, which must not count as a change.
    hue->setScope({}, {{"x", "1"}, {"hue", "red"}});
    EXPECT_EQ(hue->tokens(), kept);

    // A new root object reaches every scope below.
    theme.setAttrs({{"theme", "dark"}});
    // No posted events are run before these checks: the scopes must already hold new tokens when
    // setAttrs() returns.
    EXPECT_NE(hue->tokens(), kept);
    EXPECT_EQ(hue->tokens()->parent(), theme.tokens());
    EXPECT_EQ(side->tokens()->parent(), hue->tokens());
    EXPECT_EQ(root->tokens(), theme.tokens());
    EXPECT_EQ(BrisomarTheme::of(leaf)->color("ink"), QColor("#eeeeee"));
}

TEST_F(ViewFixture, ScopesBuiltBeforeTheirThemeStillNest) {
    // Built detached, then placed: the inner scope is shown before the outer
    // one has tokens, and must take the outer one's once it does.
    auto *outer = new BrisomarScope({}, {{"hue", "red"}});
    auto *between = new QWidget;
    auto *inner = new BrisomarScope({"card"}, {}, between);
    outer->setContent(between);
    auto *leaf = new QLabel(inner);
    QWidget window;
    auto *theme = new BrisomarTheme(sheet, {{"theme", "light"}}, {}, &window);
    auto *holder = new QWidget;
    auto *lay = new QVBoxLayout(holder);
    lay->addWidget(outer);
    theme->setContent(holder);
    window.show();
    ASSERT_TRUE(inner->tokens());
    // No rule names the card class, so the leaf's red can only be inherited from the outer scope.
    EXPECT_EQ(inner->tokens()->parent(), outer->tokens());
    EXPECT_EQ(BrisomarTheme::of(leaf)->color("ink"), QColor("#ff0000"));
}

// Reads its ink when shown and when told the tokens changed, as a styled
// widget does.
class InkReader : public QWidget {
public:
    using QWidget::QWidget;
    QColor ink;

protected:
    bool event(QEvent *e) override {
        // Without tokens in reach the ink keeps its last value, so a colour read too early stays
        // until a notice arrives.
        if (e->type() == QEvent::Show || e->type() == TokensChangedEvent::eventType())
            if (const TokensPtr t = BrisomarTheme::maybeOf(this)) ink = t->color("ink");
        return QWidget::event(e);
    }
};

TEST_F(ViewFixture, AReaderShownBeforeItsScopeHasTokensHearsWhenItGetsThem) {
    // A page built detached and placed: children are shown before their
    // parents, so the leaf reads while its scope has no tokens yet.
    auto *side = new BrisomarScope({"side"}, {});
    auto *leaf = new InkReader;
    side->setContent(leaf);
    QWidget window;
    auto *theme = new BrisomarTheme(sheet, {{"theme", "light"}}, {}, &window);
    auto *holder = new QWidget;
    auto *lay = new QVBoxLayout(holder);
    lay->addWidget(side);
    theme->setContent(holder);
    // Confirms the starting state: the scope is placed under the theme but has no tokens until the
    // window is shown.
    ASSERT_EQ(side->tokens(), nullptr);
    window.show();
    ASSERT_TRUE(side->tokens());
    // Delivers pending notices before the ink is read.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(leaf->ink, QColor("#00ff00"));
}

TEST_F(ViewFixture, LookupsWithoutATheme) {
    QWidget lonely;
    EXPECT_EQ(BrisomarTheme::maybeOf(&lonely), nullptr);
    // The two lookups differ only in failure: maybeOf() gives null, of() throws. A scope without a
    // theme holds null tokens and doesn't throw.
    EXPECT_THROW(BrisomarTheme::of(&lonely), ThemeScopeError);
    BrisomarScope orphan({}, {});
    EXPECT_EQ(orphan.tokens(), nullptr);
}

TEST_F(ViewFixture, OverridesAreFoundAndCompareByFunction) {
    BrisomarTheme theme(sheet, {});
    BrisomarOverrideHooks hooks;
    hooks.paper = [](const Tokens &t) { return t.color("ink"); };
    auto *overrides = new BrisomarOverrides(hooks, &theme);
    auto *inside = new Reader(overrides);
    ASSERT_TRUE(BrisomarOverrides::maybeOf(inside));
    EXPECT_EQ(BrisomarOverrides::maybeOf(inside)->paper(*theme.tokens()), QColor("#111111"));
    // Setting an equal set of hooks again must stay silent; clearing one of them below sends a
    // single notice, with the same event type as a token change.
    overrides->setHooks(hooks);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(inside->notices, 0);
    hooks.paper = nullptr;
    overrides->setHooks(hooks);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(inside->notices, 1);
    // The lookup goes upwards, and the theme lies above the overrides, so it finds none.
    EXPECT_EQ(BrisomarOverrides::maybeOf(&theme), nullptr);
}

TEST(BrisomarTheme, FollowsTheWindowSize) {
    QWidget window;
    window.resize(500, 400);
    // This test doesn't use the fixture, so the viewport width comes from the real window.
    auto *theme = new BrisomarTheme(std::make_shared<const TokenSheet>(), {}, {}, &window);
    window.show();
    EXPECT_EQ(theme->tokens()->css().viewportWidth, 500);
    const TokensPtr before = theme->tokens();
    window.resize(640, 400);
    EXPECT_EQ(theme->tokens()->css().viewportWidth, 640);
    EXPECT_NE(theme->tokens(), before);
}

// A view made again moves a kept part under a new scope and lets the old
// scope go: the part's own scopes follow the new one from then on.
TEST_F(ViewFixture, AScopeMovedUnderANewScopeFollowsItOnceTheOldOneGoes) {
    BrisomarTheme theme(sheet, {{"theme", "light"}});
    auto *first = new BrisomarScope({}, {}, &theme);
    auto *kept = new QWidget(first);
    auto *inner = new BrisomarScope({"card"}, {}, kept);
    // Sends one change through the first scope, so that the inner scope is known to follow it
    // before the move.
    theme.setAttrs({{"theme", "dark"}});
    ASSERT_EQ(inner->tokens()->color("ink"), QColor("#eeeeee"));

    auto *second = new BrisomarScope({}, {}, &theme);
    // The part must move before the delete, because a deleted widget takes its children with it.
    kept->setParent(second);
    delete first;
    // This change can reach the inner scope only through the second one.
    theme.setAttrs({{"theme", "light"}});
    EXPECT_EQ(inner->tokens()->parent(), second->tokens());
    EXPECT_EQ(inner->tokens()->color("ink"), QColor("#111111"));
}
