#pragma once

// A sheet's answer, told once: yes, or closed without it. A sheet that is
// pressed and then closed tells only the press.

#include <QObject>

namespace quorvel::wallet_screens {

class AnswerOnce : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void give(bool yes) {
        if (_given)
            return;
        _given = true;
        Q_EMIT answered(yes);
    }

Q_SIGNALS:
    void answered(bool yes);

private:
    bool _given = false;
};

} // namespace quorvel::wallet_screens
