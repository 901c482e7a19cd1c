#pragma once

// Gallery pictures through the console's real root: installAdminRoot puts
// the app (settings scope, theme, text scale, inks, toasts, navigator) in a
// window and installs the console's widget look, as start-up does; the
// screen under test is pushed over the root page. Each picture is taken in
// one of galleryLooks(): light and dark, 1x and 2x, 150 % text, right to left.
//
//     for (const ShotLook &look : galleryLooks()) {
//         AppShot shot(look);
//         shot.put(new MyScreen);
//         shot.show();
//         shot.save("my-screen");     // <out>/my-screen-<look>.png
//     }
//
// Every shot is checked (stelvane_base/testing/gallery_save.h); pictures go
// to STELVANE_GALLERY_OUT when it is set.

#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/admin_look.h"
#include "stelvane_admin/admin_root.h"
#include "stelvane_admin/tests/common/at_rest.h"

#include "brisomar/src/tokens/kit_look.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/layout.h"
#include "stelvane_view/navigator.h"

#include <functional>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace stelvane::admin::testing {

struct ShotLook {
    QString theme = QStringLiteral("dark"); // "dark": the console's own look; "light": the plain light theme
    double ratio = 1;                       // device pixels per pixel
    int textPercent = 100;                  // the text size setting
    bool rtl = false;                       // right to left
    QSize size = {1280, 720};

    // "dark-1x", "light-2x-text150-rtl", ...
    QString name() const {
        QString n = QStringLiteral("%1-%2x").arg(theme).arg(int(ratio));
        if (textPercent != 100)
            n += QStringLiteral("-text%1").arg(textPercent);
        if (rtl)
            n += QStringLiteral("-rtl");
        return n;
    }
};

// The looks a screen's pictures are taken in.
inline std::vector<ShotLook> galleryLooks(QSize size = {1280, 720}) {
    return {
        {QStringLiteral("dark"), 1, 100, false, size},  {QStringLiteral("dark"), 2, 100, false, size},
        {QStringLiteral("light"), 1, 100, false, size}, {QStringLiteral("light"), 2, 100, false, size},
        {QStringLiteral("dark"), 1, 150, false, size},  {QStringLiteral("dark"), 2, 100, true, size},
        {QStringLiteral("light"), 2, 150, true, size},
    };
}

class AppShot {
public:
    // more fills in what the home stands on beyond the circles (the account, …).
    explicit AppShot(ShotLook look = {}, const std::function<void(AdminHomeServices &)> &more = {}) : look(look) {
        view.pixelRatio = look.ratio;
        view.size = QSizeF(look.size);
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        _percent = look.textPercent;
        if (look.textPercent != 100)
            state.set(QStringLiteral("text_scale"), QString::number(look.textPercent));
        window.setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window.resize(look.size);
        AdminHomeServices home{adminSourcesOf(circles)};
        if (more)
            more(home);
        installAdminRoot(&window, &state, std::move(home));
        app = window.findChild<AdminApp *>(QStringLiteral("admin-app"));
        if (look.theme != u"dark")
            setTheme(look.theme);
    }
    ~AppShot() {
        window.hide();
        brisomar::BrisomarTheme::setViewDataSource({});
    }

    stelvane::view::Navigator *navigator() const { return app->navigator(); }
    brisomar::TokensPtr tokens() const { return app->theme()->tokens(); }

    // The screen as a page over the root, on the console's ground.
    template <typename W>
    W *put(W *screen, bool ground = true) {
        QWidget *page = screen;
        if (ground)
            page = new BlueprintGround(screen);
        navigator()->push(page, stelvane::view::Transition::instant());
        return screen;
    }

    // Shown as start-up shows the console: laid out before its first frame.
    void show() {
        stelvane::view::showLaidOut(&window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    // Frames run, posted events handled and what a rebuild let go deleted.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The window as drawn at the look's pixel ratio, without settling first
    // (what the first frame shows).
    QImage grabNow() {
        const double r = look.ratio;
        QImage img(window.size() * r, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(r);
        img.fill(Qt::black);
        QPainter p(&img);
        window.render(&p);
        return img;
    }
    QImage grab() {
        settle();
        rest::awaitRest(&window, QStringLiteral("the console's picture"));
        return grabNow();
    }

    // Opened in the light look at 100 %: turns the open window dark and back,
    // then its text to 150 % and back, checking the picture after each turn.
    void turnLooks(const QString &name) { stelvane::testing::turnLookAndTextSize(name, &window, liveLook()); }
    stelvane::testing::LiveLook liveLook() {
        return {[this](const QString &theme) { setTheme(theme); },
                [this](int percent) {
                    _percent = percent;
                    // The console follows the setting with its own look:
                    // the look the picture stands in is put back over it.
                    state.set(QStringLiteral("text_scale"), QString::number(percent));
                    if (_theme != u"dark")
                        setTheme(_theme);
                },
                [this] { return grab(); }};
    }
    // The console's own look for "dark", the plain theme of that name else.
    void setTheme(const QString &theme) {
        _theme = theme;
        brisomar::TokenAttrs attrs = adminAttrs(&state);
        if (theme != u"dark") {
            attrs.insert(QStringLiteral("theme"), theme);
            attrs.remove(QStringLiteral("theme-preset"));
        }
        app->theme()->setAttrs(attrs);
        brisomar::tokenGuard([&] { brisomar::installKitLook(*app->theme()->tokens()); });
    }

    // Checks the shot and saves <out>/<name>-<look>.png when pictures are
    // kept; its path, or empty.
    // The first picture of a test taken light at 100 % goes on to turn the
    // window's look and text size (turnLooks).
    QString save(const QString &name) {
        const QString path = stelvane::testing::saveShot(grab(), name + u'-' + look.name(), &window);
        if (_theme == u"light" && _percent == 100)
            stelvane::testing::turnOncePerTest(name + u'-' + look.name(), &window, liveLook());
        return path;
    }

    ShotLook look;
    brisomar::ViewData view;
    quorvel::AppState state;
    quorvel::Circles circles; // the home's, none started
    QWidget window;
    AdminApp *app = nullptr;

private:
    QString _theme = QStringLiteral("dark");
    int _percent = 100;
};

} // namespace stelvane::admin::testing
