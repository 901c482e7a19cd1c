/*
 * Checks that a widget placed under an AppScope finds that scope's AppState, that the scope's
 * stamp moves when a stored value changes but not when the same value is set again, and that
 * AppTextScale hands its content a TextScaler built from the state's text percentage. Both tests
 * attach the content to the scope first, because lookups start at the widget.
 */
#include "quorvel_screens/app_scope.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(AppScope, FindsTheStoreAndTellsReadersOfEveryChange) {
    AppState state;
    AppScope scope(&state);
    auto *child = new QWidget;
    scope.setContent(child);
    EXPECT_EQ(&appStateOf(child), &state);
    QWidget orphan;
    EXPECT_EQ(maybeAppStateOf(&orphan), nullptr);
    EXPECT_THROW(appStateOf(&orphan), std::logic_error);
    const quint64 before = scope.value().stamp;
    state.set("x", "1");
    EXPECT_NE(scope.value().stamp, before);
    state.set("x", "1"); // unchanged: no notice, no new stamp
    const quint64 after = scope.value().stamp;
    state.set("x", "1");
    EXPECT_EQ(scope.value().stamp, after);
}

TEST(AppTextScale, ScalesTextByTheStoredSize) {
    AppState state;
    AppScope scope(&state);
    auto *scale = new AppTextScale;
    scope.setContent(scale);
    scale->refresh();
    auto *leaf = new QWidget;
    scale->setContent(leaf);
    // 100 %: the surrounding scaler, unchanged
    EXPECT_EQ(TextScaler::of(leaf), TextScaler());
    state.setTextPercent(130);
    scale->refresh();
    const TextScaler t = TextScaler::of(leaf);
    // 130 percent is a factor of 1.3, so a size of 10 comes out as 13.
    EXPECT_DOUBLE_EQ(t.scale(10), 13);
    EXPECT_DOUBLE_EQ(t.textScaleFactor(), 1.3);
    EXPECT_EQ(t, TextScaler::scaledBy(TextScaler(), 1.3));
    EXPECT_EQ(t.hash(), TextScaler::scaledBy(TextScaler(), 1.3).hash());
    EXPECT_FALSE(t == TextScaler::scaledBy(TextScaler(), 1.2));
    EXPECT_EQ(t.toString(), "no scaling × 1.3");
}

} // namespace
} // namespace quorvel
