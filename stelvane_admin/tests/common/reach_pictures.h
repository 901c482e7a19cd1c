#pragma once

// Pictures of a running client window in the gallery looks: the client's
// own settings take the theme and the text size, the window the direction,
// and the picture is drawn at the look's pixel ratio. Every shot is checked,
// and written when STELVANE_GALLERY_OUT is set; the window's settings and
// direction are put back afterwards.

#include "stelvane_admin/tests/common/at_rest.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/testing/gallery_save.h"
#include "quorvel_messaging/app_state.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace stelvane::admin::reach {

struct Look {
    QString theme; // "light" or "dark"
    double ratio = 1;
    int textPercent = 100;
    bool rtl = false;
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

// Light and dark, 1x and 2x, 150 % text, right to left.
inline std::vector<Look> looks() {
    return {{QStringLiteral("dark"), 1, 100, false},  {QStringLiteral("dark"), 2, 100, false},
            {QStringLiteral("light"), 1, 100, false}, {QStringLiteral("light"), 2, 100, false},
            {QStringLiteral("dark"), 1, 150, false},  {QStringLiteral("dark"), 2, 100, true},
            {QStringLiteral("light"), 2, 150, true}};
}

// On the started console's real clock pages slide in, sheets rise and
// settings rows rise one after another: a picture waits for the last to come
// to rest.
inline void awaitRest(QWidget *window, const QString &name) { rest::awaitRest(window, name); }

// The window's direction, and that of the roots that follow the words'
// language (which a right-to-left language turns the same way).
inline void turnDirection(QWidget *window, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->property("followsWords").toBool())
            w->setLayoutDirection(direction);
}

inline void pictures(QWidget *window, quorvel::AppState &state, const std::vector<Look> &looks, const QString &name) {
    if (!window)
        return;
    const QString theme = state.theme();
    const int text = state.textPercent();
    const Qt::LayoutDirection direction = window->layoutDirection();
    const auto settle = [] {
        for (int i = 0; i < 6; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    for (const Look &look : looks) {
        state.setTheme(look.theme);
        state.setTextPercent(look.textPercent);
        turnDirection(window, look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        settle();
        awaitRest(window, name);
        QImage img(window->size() * look.ratio, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(look.ratio);
        img.fill(Qt::black);
        {
            QPainter p(&img);
            window->render(&p);
        }
        stelvane::testing::saveShot(img, name + u'-' + look.name(), window);
    }
    state.setTheme(theme);
    state.setTextPercent(text);
    turnDirection(window, direction);
    settle();
}

} // namespace stelvane::admin::reach
