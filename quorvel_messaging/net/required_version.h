#pragma once

#include <QObject>

namespace quorvel {

// The required-version floor. It holds no value yet; a version gate can
// listen to it so a floor can be added without touching the gate.
class RequiredVersion : public QObject {
    Q_OBJECT
public:
    explicit RequiredVersion(QObject *parent = nullptr) : QObject(parent) {}

Q_SIGNALS:
    void changed();
};

} // namespace quorvel
