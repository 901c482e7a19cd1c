/*
 * Puts a themed window on a fake clock, so that overlay tests send real mouse and key events and
 * move time by hand. The constructor installs the view data and builds the theme, the test adds
 * widgets to the column, and show() must come before any click, since clicks go to the window
 * handle. Input helpers pump frames but leave the clock alone; settle() does both.
 */
#pragma once

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/root_overlay.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace brisomar::testing {

// A themed window with a page: widgets go into `page` (a column); clicks go
// through the window, so the overlay's hit testing decides who gets them.
struct ThemedWindow {
    std::unique_ptr<stelvane::FakeClock> clock = std::make_unique<stelvane::FakeClock>();
    std::unique_ptr<BrisomarTheme> theme;
    QWidget *page = nullptr;
    QVBoxLayout *column = nullptr;

    explicit ThemedWindow(QString themeName = QStringLiteral("light"), QSize size = QSize(480, 360),
                          bool reducedMotion = false) {
        // The data source is set on the class, not on one theme, so a second ThemedWindow alive at
        // the same time would replace this one's size. The lambda copies its values, as it
        // outlives the constructor's arguments.
        BrisomarTheme::setViewDataSource([size, reducedMotion](const QWidget *) {
            ViewData v;
            v.size = QSizeF(size);
            v.reducedMotion = reducedMotion;
            return v;
        });
        theme = std::make_unique<BrisomarTheme>(shippedSheet(), TokenAttrs{{QStringLiteral("theme"), themeName},
                                                                          {QStringLiteral("platform"), QStringLiteral("desktop")}});
        const TokensPtr t = theme->tokens();
        QPalette pal = theme->palette();
        pal.setColor(QPalette::Window, t->color(QStringLiteral("brisomar-bg")));
        pal.setColor(QPalette::WindowText, t->color(QStringLiteral("brisomar-text")));
        theme->setPalette(pal);
        theme->setAutoFillBackground(true);
        page = new QWidget;
        column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        theme->setContent(page);
        theme->resize(size);
    }
    ~ThemedWindow() {
        // The theme goes while the clock and data source are still there; clearing the source then
        // keeps this window's size out of the next test.
        theme.reset();
        BrisomarTheme::setViewDataSource({});
        stelvane::view::pumpFrames();
    }

    void show() {
        theme->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(theme.get()));
        settle();
    }
    // Runs frames and moves the clock past every transition.
    void settle(int ms = 600) {
        stelvane::view::pumpFrames();
        // Steps of 16 ms with one extra to cover the remainder: 600 gives 38 steps, or 608 ms, and
        // 32 gives 3 steps, or 48 ms.
        for (int i = 0; i < ms / 16 + 1; ++i) {
            clock->advance(16);
            stelvane::view::pumpFrames();
        }
        // Pumping frames does not promise that deleteLater() objects go, so their deletion is
        // forced here for every receiver.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void click(QWidget *w, QPoint at = QPoint(-1, -1)) {
        // Only x is tested: a negative x means the widget's centre.
        const QPoint local = at.x() < 0 ? w->rect().center() : at;
        QTest::mouseClick(theme->windowHandle(), Qt::LeftButton, {}, w->mapTo(theme.get(), local));
        stelvane::view::pumpFrames();
    }
    void clickAt(QPoint inWindow) {
        QTest::mouseClick(theme->windowHandle(), Qt::LeftButton, {}, inWindow);
        stelvane::view::pumpFrames();
    }
    void key(int k, Qt::KeyboardModifiers m = {}) {
        // With nothing focused, the key goes to the window itself.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : theme.get();
        QTest::keyClick(target, Qt::Key(k), m);
        stelvane::view::pumpFrames();
    }
};

inline QPushButton *button(ThemedWindow &w, const QString &text) {
    auto *b = new QPushButton(text);
    b->setObjectName(text);
    w.column->addWidget(b);
    return b;
}

} // namespace brisomar::testing
