#pragma once

// One gallery picture of the client's window: a fake clock, the view data at
// the picture's pixel ratio and size, and the app's state in its theme and
// text size. Every shot is checked; pictures go to STELVANE_GALLERY_OUT when
// it is set.
//
//     ClientShot shot({"dark", 2, 150, {1100, 720}});
//     ClientHost host(&shot.state, &shot.keys);
//     QWidget *window = host.open();
//     ...
//     shot.saveAndClose(window, "client-wide-dark-2x");

#include "stelvane_admin/tests/common/at_rest.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/shell/keys.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace stelvane::admin::client_gallery {

struct ClientShotLook {
    const char *theme; // "light" or "dark"
    double ratio;      // device pixels per pixel
    int textPercent;   // the text size setting
    QSize size;
};

// A picture's look by its name: theme, text size and direction.
struct ClientLook {
    const char *name;
    const char *theme;
    int text;
    bool rtl;
};

// The conversation list's row styles and the token rules that choose them.
struct RowsStyle {
    const char *name;
    const char *rules;
};
inline constexpr RowsStyle rowsStyles[] = {
    {"cards", ""},
    {"ruled", ":root:root:root:root:root { --app-rows: rule; }"},
    {"retro", ":root:root:root:root:root { --app-chrome-style: bevel; --brisomar-radius-scale: 0; }"},
};

// Where a gallery keeps files beside its pictures (STELVANE_GALLERY_OUT,
// else ./test-output).
inline QString clientShotsFolder() {
    QString dir = stelvane::testing::galleryFolder();
    if (dir.isEmpty())
        dir = QDir::currentPath() + QStringLiteral("/test-output");
    QDir().mkpath(dir);
    return dir;
}

// After a gallery's picture of the client's root: the first taken light at
// 100 % in a test goes on to turn the open root dark and back and its text to
// 150 % and back through the app's state, `draw` settling and drawing it
// anew after each turn (stelvane_base/testing/gallery_save.h).
inline void turnAfterShot(quorvel::AppState &state, const QString &name, const QWidget *root, std::function<QImage()> draw) {
    if (state.theme() != u"light" || state.textPercent() != 100)
        return;
    stelvane::testing::turnOncePerTest(name, root,
                                       {[&state](const QString &theme) { state.setTheme(theme); },
                                        [&state](int percent) { state.setTextPercent(percent); }, std::move(draw)});
}

class ClientShot {
    struct ViewSource {
        brisomar::ViewData view;
        explicit ViewSource(const ClientShotLook &look) {
            view.pixelRatio = look.ratio;
            view.size = QSizeF(look.size);
            brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        }
        ~ViewSource() { brisomar::BrisomarTheme::setViewDataSource({}); }
        ViewSource(const ViewSource &) = delete;
        ViewSource &operator=(const ViewSource &) = delete;
    };

public:
    explicit ClientShot(const ClientShotLook &look) : _source(look), _look(look) {
        state.setTheme(QString::fromUtf8(look.theme));
        state.setTextPercent(look.textPercent);
    }

    // Renders the window to <folder>/<name>.png at the picture's ratio, then
    // deletes it.
    // Saves the picture, closes the window and hands the picture back.
    QImage saveAndClose(QWidget *window, const char *name) {
        QImage shot = save(window, QString::fromUtf8(name));
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return shot;
    }

    // Renders the window's top-left size (the look's when none) to
    // <folder>/<name>.png at the picture's ratio and hands it back.
    // The first picture of a test taken light at 100 % goes on to turn the
    // window's look and text size (turnLooks), ten frames settling each.
    QImage save(QWidget *window, const QString &name, QSize size = {}) {
        rest::restOnClock(window, clock, name);
        QImage shot = render(window, size);
        stelvane::testing::saveShot(shot, name, window);
        turnAfterShot(state, name, window, liveLook(window, [this] { _turnHeld ? heldFrames() : tenFrames(); }).grab);
        return shot;
    }
    // The turned pictures are drawn with the clock held where the picture
    // they turn from was taken: ten frames at that moment, timers due then
    // fired. A loop that runs on by itself (voice ripples round a talking
    // face, the loading rows' sweep) then stands at the phase a window
    // opened in the turned look has in its own picture, taken as long after
    // its opening, so the two compare like with like.
    void holdClockForTurns() { _turnHeld = true; }
    // A picture that comes in real time (a camera's, to a tile made again
    // at the turn) is let come before each turned picture, as the fresh
    // window's picture waited for its own.
    void waitForRealPicturesOnTurns(int ms) { _turnRealMs = ms; }
    void heldFrames() {
        for (int i = 0; i < 10; ++i) {
            clock.advance(0);
            stelvane::view::pumpFrames();
            QCoreApplication::processEvents();
        }
        if (_turnRealMs > 0)
            stelvane::testing::pumpUntil([] { return false; }, _turnRealMs);
    }
    void tenFrames() {
        for (int i = 0; i < 10; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
            QCoreApplication::processEvents();
        }
    }
    // The window's top-left size (the look's when none) at the picture's ratio.
    QImage render(QWidget *window, QSize size = {}) const {
        const QSize at = size.isEmpty() ? _look.size : size;
        QImage shot(at * _look.ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(_look.ratio);
        shot.fill(Qt::transparent);
        window->render(&shot);
        return shot;
    }
    // With the window open light at 100 %: turns it dark and back, then its
    // text to 150 % and back, checking the picture after each turn once
    // settle has run (stelvane_base/testing/gallery_save.h).
    void turnLooks(QWidget *window, const QString &name, const std::function<void()> &settle) {
        stelvane::testing::turnLookAndTextSize(name, window, liveLook(window, settle));
    }
    stelvane::testing::LiveLook liveLook(QWidget *window, const std::function<void()> &settle) {
        return {[this](const QString &theme) { state.setTheme(theme); }, [this](int percent) { state.setTextPercent(percent); },
                [this, window, settle] {
                    settle();
                    rest::restOnClock(window, clock, QStringLiteral("a turned picture"));
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    return render(window);
                }};
    }

    stelvane::FakeClock clock;

private:
    ViewSource _source; // before the state is made, after it is gone
    bool _turnHeld = false;
    int _turnRealMs = 0;

public:
    quorvel::AppState state;
    quorvel::shell::Keys keys;

private:
    ClientShotLook _look;
};

} // namespace stelvane::admin::client_gallery
