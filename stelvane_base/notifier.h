#pragma once

#include <QObject>

namespace stelvane {

// Something that tells its watchers it changed; what changed they read from it.
class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void notify() { Q_EMIT changed(); }
Q_SIGNALS:
    void changed();
};

} // namespace stelvane
