/*
 * Checks the formatting bar against a live editor in a themed window, from pixel rounding and
 * spacing to presses and hover tips. The shared fixture ties editor and bar to one fake clock and
 * records the haptics. A selection dispatched to the editor has to show in the button states, and
 * a press has to come back as an edit with the focus returned. Tip delays run on the fake clock,
 * so they are stepped exactly and not waited for.
 */
#include "stelvane_base/clock.h"
#include "stelvane_notes/src/editor/band/format_bar.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_view/root_overlay.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/states.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace stelvane::notes::band {
namespace {

// The width is rounded to device pixels and divided back: 1 at scale 1.5 is 1.5 device pixels,
// rounded to 2, hence 2 / 1.5. 0.2 at scale 2 would round to none, so it is held at one device
// pixel, 0.5. A scale of 0 must not be divided by and leaves the width at 1.
TEST(FormatBarRule, WholeDevicePixels) {
    EXPECT_DOUBLE_EQ(stripRuleWidth(1, 1.5), 2 / 1.5);
    EXPECT_DOUBLE_EQ(stripRuleWidth(1, 1), 1);
    EXPECT_DOUBLE_EQ(stripRuleWidth(0.2, 2), 0.5);
    EXPECT_DOUBLE_EQ(stripRuleWidth(1, 0), 1);
}

// Member order matters: editor and bar are children of window and hold a pointer to clock, so
// clock is declared first and outlives them.
struct BarWindow {
    explicit BarWindow(const QString &text, FormatBarLook look = FormatBarLook::pill) {
        view::EditorHost::Options options;
        options.clock = &clock;
        editor = new view::EditorHost(text, options, &window);
        editor->setGeometry(0, 0, 600, 300);
        FormatBar::Services services;
        services.clock = &clock;
        services.haptic = [this](brisomar::HapticKind kind) { haptics.push_back(kind); };
        bar = new FormatBar(editor, look, {}, services, &window);
        bar->adjustSize();
        bar->move(20, 320);
        window.resize(640, 400);
        stelvane::view::RootOverlay::of(&window);
        window.show();
        // A widget reports keyboard focus only inside the active window, which the hasFocus()
        // checks depend on.
        QApplication::setActiveWindow(&window);
    }
    void select(int from, int to) {
        TransactionSpec desc;
        desc.selection = EditorSelection::single(from, to);
        editor->view().dispatch(desc);
        // Runs whatever the dispatch left in the event queue, so the buttons can be read straight
        // after.
        QApplication::processEvents();
    }
    FakeClock clock;
    brisomar::BrisomarTheme window{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    view::EditorHost *editor = nullptr;
    FormatBar *bar = nullptr;
    std::vector<brisomar::HapticKind> haptics;
};

TEST(FormatBarHost, APillMadeBeforeItHasAThemeTakesItsGapsFromTheThemeItIsPlacedUnder) {
    // Made without a parent, or inside a holder the theme adopts later.
    for (const bool inHolder : {false, true}) {
        FakeClock clock;
        brisomar::BrisomarTheme window{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
        view::EditorHost::Options options;
        options.clock = &clock;
        auto *editor = new view::EditorHost(QStringLiteral("a word"), options, &window);
        FormatBar::Services services;
        services.clock = &clock;
        services.haptic = [](brisomar::HapticKind) {};
        QWidget *holder = inHolder ? new QWidget : nullptr;
        auto *bar = new FormatBar(editor, FormatBarLook::pill, {}, services, holder);
        if (holder) {
            // Polishes the holder and the bar inside it while no theme is above them, so sizes
            // settled at this point have to be worked out again after the move.
            holder->ensurePolished();
            holder->setParent(&window);
        } else {
            bar->setParent(&window);
        }
        window.resize(640, 400);
        window.show();
        bar->adjustSize();
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(bar);
        ASSERT_TRUE(t);
        const int gap = int(std::lround(t->space(2)));
        const int side = int(std::lround(t->lenOf(QStringLiteral("var(--app-ring, 36px)"))));
        // Guards the comparisons below: with a gap of 0, buttons that had never received their
        // spacing would pass.
        ASSERT_GT(gap, 0);
        const auto buttons = bar->buttons();
        ASSERT_EQ(buttons.size(), 6u);
        for (size_t i = 0; i + 1 < buttons.size(); ++i)
            EXPECT_EQ(buttons[i + 1]->x() - (buttons[i]->x() + buttons[i]->width()), gap) << inHolder << " " << i;
        EXPECT_EQ(buttons[0]->width(), side) << inHolder;
        // The margin is rounded once over the sum of space and hairline; rounding the two apart
        // could differ by a pixel.
        const int margin = int(std::lround(t->space(2) + t->len(QStringLiteral("brisomar-hairline"))));
        EXPECT_EQ(buttons[0]->x(), margin) << inHolder;
    }
}

TEST(FormatBarHost, ButtonsFollowTheSelectionAndPressesEditAndGiveFocusBack) {
    BarWindow w(QStringLiteral("a **word** b"));
    ASSERT_EQ(w.bar->buttons().size(), 6u);
    // Offsets 4 to 8 are the letters between the asterisks, which lights the bold button. The bare
    // cursor at 6 does not, though it stands in the same word.
    w.select(4, 8);
    EXPECT_TRUE(w.bar->active(0));
    EXPECT_TRUE(w.bar->buttons()[0]->accessibleFacts().checked);
    w.select(6, 6);
    EXPECT_FALSE(w.bar->active(0));

    w.select(4, 8);
    // Focus is moved off the editor first, so finding it there afterwards proves that the press
    // gave it back.
    w.window.setFocus();
    QTest::mouseClick(w.bar->buttons()[0], Qt::LeftButton);
    EXPECT_EQ(w.editor->text(), QStringLiteral("a word b"));
    EXPECT_TRUE(w.editor->hasFocus());
    ASSERT_FALSE(w.haptics.empty());
    EXPECT_EQ(w.haptics.back(), brisomar::HapticKind::selection);

    // A heading on a line that already is one is taken off; the focus comes back either way.
    w.window.setFocus();
    // Index 2 is the heading tool. The press takes the direct route, without a mouse event, and
    // must restore focus just the same.
    w.bar->press(2);
    EXPECT_EQ(w.editor->text(), QStringLiteral("# a word b"));
    EXPECT_TRUE(w.editor->hasFocus());
}

TEST(FormatBarHost, HoverTipsShowAfterARestAndHideOnPress) {
    BarWindow w(QStringLiteral("text"));
    QWidget *bold = w.bar->buttons()[0];
    BandTip *tip = w.bar->tipOf(0);
    ASSERT_TRUE(tip);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(bold, &enter);
    // Leaving at 300 ms has to cancel the pending tip: the second 300 takes the clock to 600, past
    // the 450 at which an undisturbed hover shows it.
    w.clock.advance(300);
    QApplication::sendEvent(bold, &leave);
    w.clock.advance(300);
    EXPECT_FALSE(tip->showing());

    QApplication::sendEvent(bold, &enter);
    w.clock.advance(450);
    ASSERT_TRUE(tip->showing());
    ASSERT_TRUE(tip->panel());
    EXPECT_EQ(qobject_cast<QLabel *>(tip->panel())->text(), QStringLiteral("Strong words"));
    // One line of the small size at 1.3 line height, padded by space step 1.
    const auto tokens = brisomar::BrisomarTheme::maybeOf(w.bar);
    ASSERT_TRUE(tokens);
    // The text height is rounded up and each pad is rounded by itself. With a 12 px font and a
    // step of 4, that would be 16 + 2 * 4 = 24.
    EXPECT_EQ(tip->panel()->height(), int(std::ceil(tokens->fontSize(QStringLiteral("xs")) * 1.3)) +
                                          2 * int(std::lround(tokens->space(1))));
    // Above the button, centred on it.
    const QRect panel(tip->panel()->mapTo(&w.window, QPoint(0, 0)), tip->panel()->size());
    const QRect button(bold->mapTo(&w.window, QPoint(0, 0)), bold->size());
    EXPECT_LT(panel.bottom(), button.top());
    EXPECT_NEAR(panel.center().x(), button.center().x(), 1);
    QTest::mousePress(bold, Qt::LeftButton);
    EXPECT_FALSE(tip->showing());
    QTest::mouseRelease(bold, Qt::LeftButton);
    // The pointer has not left the button, so this long wait shows that a press does not start a
    // new hover delay.
    w.clock.advance(1000);
    EXPECT_FALSE(tip->showing());
}

} // namespace
} // namespace stelvane::notes::band
