#pragma once

// One screen in the client's window for a gallery picture (over the shell,
// the window opened by its host on the window's services): a fake clock,
// the view data at the look's ratio and size, the app's state in the look's
// theme and text size, the look's direction, settled before the first
// picture. A look is any record with theme, ratio, textPercent and rtl (and
// reduced, for reduced motion, where it has one).

#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/at_rest.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/updates/update_notice.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_base/clock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QLayout>

#include <gtest/gtest.h>

namespace stelvane::admin::client_gallery {

class AppRootShot {
public:
    using Settle = void (*)(stelvane::FakeClock &);

    // Made without its screen; `open` places one.
    template <typename Look>
    AppRootShot(const Look &look, QSize s) : size(s), ratio(look.ratio), _rtl(look.rtl) {
        view.pixelRatio = look.ratio;
        view.size = QSizeF(s);
        if constexpr (requires { look.reduced; })
            view.reducedMotion = look.reduced;
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        state.setTheme(QString::fromUtf8(look.theme));
        state.setTextPercent(look.textPercent);
    }
    // `passes` settles, each after the layout is asked again.
    template <typename Look>
    AppRootShot(const Look &look, QSize s, QWidget *home, Settle settle, int passes = 1) : AppRootShot(look, s) {
        open(home, settle, passes);
    }
    void open(QWidget *home, Settle settle, int passes = 1, ClientServices services = {}) {
        _settle = settle;
        hosted = std::make_unique<HostedWindow>(&state, std::move(services));
        root = hosted->put(home);
        root->setLayoutDirection(_rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(size);
        root->ensurePolished();
        root->layout()->activate();
        root->show();
        for (int i = 0; i < passes; ++i) {
            if (i > 0)
                root->layout()->activate();
            settle(clock);
        }
    }
    ~AppRootShot() {
        hosted.reset();
        brisomar::BrisomarTheme::setViewDataSource({});
    }
    AppRootShot(const AppRootShot &) = delete;
    AppRootShot &operator=(const AppRootShot &) = delete;

    // Renders the root, checks the shot, saves it as <folder>/<name>.png when
    // pictures are kept and hands the picture back.
    // The first picture of a test taken light at 100 % goes on to turn the
    // window's look and text size (turnLooks).
    QImage save(const QString &name) {
        rest::restOnClock(root, clock, name);
        QImage shot = render();
        stelvane::testing::saveShot(shot, name, root);
        if (_settle)
            turnAfterShot(state, name, root, liveLook(_settle).grab);
        return shot;
    }
    // The root as it stands, at the look's ratio.
    QImage render() {
        // Layouts asked for and not yet run are run before the picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QImage shot(size * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::transparent);
        root->render(&shot);
        return shot;
    }
    // Opened light at 100 %: turns the open window dark and back, then its
    // text to 150 % and back, settling and checking the picture after each
    // turn (stelvane_base/testing/gallery_save.h).
    void turnLooks(const QString &name, Settle settle) { stelvane::testing::turnLookAndTextSize(name, root, liveLook(settle)); }
    stelvane::testing::LiveLook liveLook(Settle settle) {
        return {[this](const QString &theme) { state.setTheme(theme); }, [this](int percent) { state.setTextPercent(percent); },
                [this, settle] {
                    settle(clock);
                    rest::restOnClock(root, clock, QStringLiteral("a turned picture"));
                    return render();
                }};
    }

    stelvane::FakeClock clock;
    brisomar::ViewData view;
    quorvel::AppState state;
    std::unique_ptr<HostedWindow> hosted;
    RovorirAdezizariApp *root = nullptr;
    QSize size;
    double ratio;

private:
    bool _rtl;
    Settle _settle = nullptr;
};

// What a gallery's root is given: an updates notice with nothing to say and
// counting that keeps nothing.
struct QuietRootServices {
    quorvel::updates::UpdateNotice notice{nullptr};
    quorvel::QuietAnalytics counted;
    ClientServices services() {
        ClientServices s;
        s.updates = &notice;
        s.analytics = &counted;
        return s;
    }
};

// A root given those services, its clock at noon on 5 March 2026, opened on
// a screen later; ten frames settle it for each picture.
class QuietRootShot : QuietRootServices, public AppRootShot {
public:
    template <typename Look>
    QuietRootShot(const Look &look, QSize s) : AppRootShot(look, s) {
        clock.setWallMs(QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toMSecsSinceEpoch());
    }
    static void tenFrames(stelvane::FakeClock &clock) {
        for (int i = 0; i < 10; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    void settle() { tenFrames(clock); }
    void open(QWidget *screen) { AppRootShot::open(screen, tenFrames, 1, services()); }
    void save(const QString &name) {
        settle();
        AppRootShot::save(name);
    }
    void turnLooks(const QString &name) { AppRootShot::turnLooks(name, tenFrames); }
};

} // namespace stelvane::admin::client_gallery
