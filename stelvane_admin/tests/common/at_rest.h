#pragma once

// Pages slide in, sheets rise and settings rows rise one after another: a
// gallery picture is taken once the last of them has come to rest, as a user
// sees the screen, not part way through its entrance.

#include "quorvel_screens/kit/pane_body.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace stelvane::admin::rest {

// What under `window` is still moving ("a page sliding", "a settings row
// rising"), or empty at rest.
inline QString stillMoving(const QWidget *window) {
    for (const auto *nav : window->findChildren<stelvane::view::Navigator *>())
        for (const auto *route : nav->routes())
            if (route->isAnimating())
                return QStringLiteral("a page or sheet sliding");
    for (const auto *rise : window->findChildren<quorvel::kit::SettingsRise *>())
        if (rise->isVisible() && rise->value() < 1)
            return QStringLiteral("a settings row rising");
    return {};
}

// On a fake clock: frames of 16 ms run until nothing moves (at most 5 s of
// the clock's time, far past the longest entrance); still moving then fails.
inline void restOnClock(QWidget *window, stelvane::FakeClock &clock, const QString &name) {
    for (int i = 0; i < 5000 / 16; ++i) {
        if (stillMoving(window).isEmpty())
            return;
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
    }
    ADD_FAILURE() << name.toStdString() << ": " << stillMoving(window).toStdString() << " after 5 s";
}

// On the real clock: waits until nothing moves.
inline void awaitRest(QWidget *window, const QString &name) {
    QString moving;
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        moving = stillMoving(window);
        return moving.isEmpty();
    })) << name.toStdString() << ": " << moving.toStdString() << " still";
}

// On the real clock: waits until nothing moves and every widget under window
// stands where the last round of layouts put it (the same geometry over
// three rounds of 50 ms), however slowly a loaded machine runs the frames
// that build a pane; at most 20 s.
inline void awaitLaidOut(QWidget *window, const QString &name) {
    awaitRest(window, name);
    const auto places = [window] {
        QList<QRect> out;
        for (const QWidget *w : window->findChildren<QWidget *>())
            if (w->isVisible())
                out.append(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
        return out;
    };
    QList<QRect> last = places();
    int same = 0;
    for (int round = 0; round < 400 && same < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        stelvane::view::pumpFrames();
        stelvane::testing::staysFalse([] { return false; }, 50);
        const QList<QRect> now = places();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    EXPECT_GE(same, 3) << name.toStdString() << ": still laying out after 20 s";
}

} // namespace stelvane::admin::rest
