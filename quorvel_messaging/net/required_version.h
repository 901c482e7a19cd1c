#pragma once

#include <QObject>

namespace quorvel {

// The required-version floor of the process. It holds no value yet; the
// app's version gate listens to it so a floor can be added without
// touching the gate.
class RequiredVersion : public QObject {
    Q_OBJECT
public:
    static RequiredVersion &instance();

Q_SIGNALS:
    void changed();

private:
    RequiredVersion() = default;
};

} // namespace quorvel
