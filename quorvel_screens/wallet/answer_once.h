#pragma once

// A sheet's answer, told once: yes, or closed without it. A sheet that is
// pressed and then closed tells only the press.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace stelvane::view {
class Route;
}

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

// An answer that says no once `context` goes; not its child, so it outlives it.
QPointer<AnswerOnce> answerFor(QObject *context);
// Waits for the answer of the sheet on `route`. A close without the choice is
// a no, told after the choice had its turn. The answer goes once told.
QCoro::Task<bool> answerOf(QPointer<AnswerOnce> answer, stelvane::view::Route *route);

} // namespace quorvel::wallet_screens
