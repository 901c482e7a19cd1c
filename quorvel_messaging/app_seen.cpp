#include "quorvel_messaging/app_seen.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace quorvel {
namespace {

// Whether there is a shown main window or dialog and every one is minimised
// (asked only once following, when the window system is there).
bool allMinimised() {
    bool shown = false;
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        const Qt::WindowType type = w->type();
        if (!w->isVisible() || (type != Qt::Window && type != Qt::Dialog))
            continue;
        if (!(w->windowStates() & Qt::WindowMinimized))
            return false;
        shown = true;
    }
    return shown;
}

} // namespace

void AppSeen::apply(Qt::ApplicationState state) {
    _state = state;
    const bool hidden = _following && allMinimised();
    const bool now = !hidden && (state == Qt::ApplicationActive || state == Qt::ApplicationInactive);
    const bool front = !hidden && state == Qt::ApplicationActive;
    if (now != _now) {
        _now = now;
        Q_EMIT nowChanged(now);
    }
    if (front != _front) {
        _front = front;
        Q_EMIT frontChanged(front);
    }
}

void AppSeen::follow() {
    if (_following)
        return;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return; // no UI yet: a later call tries again
    _following = true;
    apply(QGuiApplication::applicationState());
    QObject::connect(app, &QGuiApplication::applicationStateChanged, this, &AppSeen::apply);
    // A window minimised, brought back, shown or hidden: look again once it
    // has settled.
    app->installEventFilter(this);
}

bool AppSeen::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // Only windows show and hide as windows; a state change comes to the
    // window's widget too.
    const bool window = (type == QEvent::Show || type == QEvent::Hide) && watched->isWindowType();
    if ((type == QEvent::WindowStateChange || window) && !_checkQueued) {
        _checkQueued = true;
        QTimer::singleShot(0, this, [this] {
            _checkQueued = false;
            apply(_state);
        });
    }
    return QObject::eventFilter(watched, event);
}

bool AppSeen::inFront() const {
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    return _front;
}

} // namespace quorvel
