#pragma once

// One screen in the client's app root for a gallery picture: a fake clock,
// the view data at the look's ratio and size, the app's state in the look's
// theme and text size, the look's direction, settled before the first
// picture. A look is any record with theme, ratio, textPercent and rtl (and
// reduced, for reduced motion, where it has one).

#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/app_state.h"
#include "stelvane_base/clock.h"

#include <QCoreApplication>
#include <QImage>
#include <QLayout>

#include <gtest/gtest.h>

namespace stelvane::admin::client_gallery {

class AppRootShot {
public:
    using Settle = void (*)(stelvane::FakeClock &);

    // `passes` settles, each after the layout is asked again.
    template <typename Look>
    AppRootShot(const Look &look, QSize s, QWidget *home, Settle settle, int passes = 1) : size(s), ratio(look.ratio) {
        view.pixelRatio = look.ratio;
        view.size = QSizeF(s);
        if constexpr (requires { look.reduced; })
            view.reducedMotion = look.reduced;
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        state.setTheme(QString::fromUtf8(look.theme));
        state.setTextPercent(look.textPercent);
        root = new RovorirAdezizariApp(&state, brisomar::shippedSheet(), home);
        root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(s);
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
        delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        brisomar::BrisomarTheme::setViewDataSource({});
    }
    AppRootShot(const AppRootShot &) = delete;
    AppRootShot &operator=(const AppRootShot &) = delete;

    // Renders the root to <folder>/<name>.png and hands the picture back.
    QImage save(const QString &name) {
        QImage shot(size * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::transparent);
        root->render(&shot);
        const QString path = clientShotsFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
        EXPECT_TRUE(shot.save(path)) << path.toStdString();
        return shot;
    }

    stelvane::FakeClock clock;
    brisomar::ViewData view;
    quorvel::AppState state;
    RovorirAdezizariApp *root = nullptr;
    QSize size;
    double ratio;
};

} // namespace stelvane::admin::client_gallery
