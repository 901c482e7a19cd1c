#pragma once

#include "stelvane_voice/rtc/levels.h"

#include <QObject>

namespace stelvane::voice {

// The published levels of a call: replaced as a whole, with a notification.
class LevelsValue : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const LevelMap &value() const { return _value; }
    void set(LevelMap next)
    {
        _value = std::move(next);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    LevelMap _value;
};

} // namespace stelvane::voice
