#pragma once

#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_view/navigator.h"

// A window under the console's theme (the blueprint look by default) with
// a column for the widgets under test, and a PNG writer for galleries.

#include "stelvane_admin/admin_look.h"

#include "brisomar/src/tokens/kit_look.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_screens/app_scope.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace stelvane::admin::testing {

class ConsoleWindow {
public:
    // theme "dark" is the console's own look; "light" is the plain light
    // theme (the kit seen outside the console).
    explicit ConsoleWindow(const QString &theme = QStringLiteral("dark"), double ratio = 1, QSize size = {480, 400}) {
        view.pixelRatio = ratio;
        view.size = QSizeF(size);
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        brisomar::TokenAttrs attrs = adminAttrs(nullptr);
        if (theme != u"dark") {
            attrs.insert(QStringLiteral("theme"), theme);
            attrs.remove(QStringLiteral("theme-preset"));
        }
        theme_ = new brisomar::BrisomarTheme(installAdminLook(brisomar::shippedSheet()), attrs, {}, &window);
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(theme_);
        content = new QWidget;
        column = new QVBoxLayout(content);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        // The root navigator, as in the console: choice sheets open over it.
        theme_->setContent(new stelvane::view::Navigator(content));
        window.resize(size);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, tokens()->color("brisomar-bg"));
        pal.setColor(QPalette::WindowText, tokens()->color("brisomar-text"));
        window.setPalette(pal);
        window.setAutoFillBackground(true);
        // Stock fields and scroll bars in this theme, as the console's root does.
        brisomar::installKitLook(*tokens());
    }
    ~ConsoleWindow() { brisomar::BrisomarTheme::setViewDataSource({}); }

    brisomar::TokensPtr tokens() const { return theme_->tokens(); }

    template <typename W>
    W *add(W *w) {
        column->addWidget(w);
        return w;
    }

    void show() {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }

    // The window drawn at the view's pixel ratio.
    QImage grab() {
        settle();
        const double r = view.pixelRatio;
        QImage img(window.size() * r, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(r);
        img.fill(Qt::black);
        window.render(&img);
        return img;
    }

    // Checks the shot and saves it when pictures are kept; its path, or empty.
    QString save(const QString &name) { return stelvane::testing::saveShot(grab(), name, &window); }

    brisomar::ViewData view;
    QWidget window;
    brisomar::BrisomarTheme *theme_;
    QWidget *content;
    QVBoxLayout *column;
};

} // namespace stelvane::admin::testing
