#include "quorvel_messaging/app_seen.h"

#include <QGuiApplication>

namespace quorvel {

void AppSeen::apply(Qt::ApplicationState state) {
    const bool now = state == Qt::ApplicationActive || state == Qt::ApplicationInactive;
    const bool front = state == Qt::ApplicationActive;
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
}

bool AppSeen::inFront() const {
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    return _front;
}

} // namespace quorvel
