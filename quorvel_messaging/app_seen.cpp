#include "quorvel_messaging/app_seen.h"

#include <QGuiApplication>

namespace quorvel {

AppSeen &AppSeen::instance() {
    static AppSeen seen;
    return seen;
}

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
    AppSeen &self = instance();
    if (self._following)
        return;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return; // no UI yet: a later call tries again
    self._following = true;
    self.apply(QGuiApplication::applicationState());
    QObject::connect(app, &QGuiApplication::applicationStateChanged, &self, &AppSeen::apply);
}

bool AppSeen::inFront() {
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    return instance()._front;
}

} // namespace quorvel
