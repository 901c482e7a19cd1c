/*
 * Sets up a themed window for control tests and measures what a widget has drawn. Themed feeds
 * fixed view data to the theme, builds the theme from the shipped sheet and lays the widgets out
 * in one column; a test adds widgets and then calls show(). inkSpan() works on a grabbed image
 * alone.
 */
#pragma once

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace brisomar::testing {

// A window with a theme at its root and a column for the widgets under test.
class Themed {
public:
    explicit Themed(const QString &theme = QStringLiteral("light"), double ratio = 1, bool reduced = false,
                    const QString &preset = {}) {
        // The view data and its source are set before the theme is made, so the theme can read
        // these values from the start.
        view.pixelRatio = ratio;
        view.reducedMotion = reduced;
        view.size = QSizeF(480, 640);
        // The source returns the current view on each call, so a test may edit view later and
        // rebuild the theme to have it read again.
        BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        TokenAttrs attrs{{"theme", theme}, {"platform", "desktop"}};
        if (!preset.isEmpty())
            attrs.insert("theme-preset", preset);
        theme_ = new BrisomarTheme(shippedSheet(), attrs, {}, &window);
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(theme_);
        content = new QWidget;
        column = new QVBoxLayout(content);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        theme_->setContent(content);
        window.resize(480, 400);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, tokens()->color("brisomar-bg"));
        pal.setColor(QPalette::WindowText, tokens()->color("brisomar-text"));
        window.setPalette(pal);
        window.setAutoFillBackground(true);
    }
    // The source captured this, so it is withdrawn before the members are destroyed.
    ~Themed() { BrisomarTheme::setViewDataSource({}); }

    TokensPtr tokens() const { return theme_->tokens(); }

    template <typename W>
    W *add(W *w) {
        // The layout reparents the widget to content, so the window deletes it in the end and the
        // caller does not have to.
        column->addWidget(w);
        return w;
    }

    // Shown, laid out and active, so keys and focus work.
    void show() {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }

    // Declared before window, so it is destroyed after the window and the widgets inside it.
    ViewData view;
    QWidget window;
    BrisomarTheme *theme_;
    QWidget *content;
    QVBoxLayout *column;
};

// The columns where a grab differs from its ground (its first pixel), or
// none when nothing is drawn.
inline std::optional<std::pair<int, int>> inkSpan(const QImage &shot) {
    const QColor ground = shot.pixelColor(0, 0);
    // These start outside the image on opposite sides, so the first differing pixel sets both, and
    // a right still at -1 means none was found.
    int left = shot.width(), right = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Adds up the differences of the three channels, so faint smoothing does not count. On
            // a white ground, 235 in each channel gives 60 and is skipped, while 234 gives 63 and
            // counts.
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                    std::abs(c.blue() - ground.blue()) > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    if (right < 0)
        return std::nullopt;
    // Both ends are inclusive and in the image's own pixels, which are device pixels for a widget
    // grab.
    return std::pair{left, right};
}

} // namespace brisomar::testing
