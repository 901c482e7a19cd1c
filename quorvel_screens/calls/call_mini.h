#pragma once

// The small call window: the whole app window shrunk during a call, through
// the desktop window channel "quorvel_desktop/window", and back when the
// call ends. One per client, in the call scope.

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>

class QWidget;

namespace quorvel {

class Voice;

class CallMini : public QObject {
    Q_OBJECT
public:
    static inline const QString channel = QStringLiteral("quorvel_desktop/window");
    static constexpr int width = 340;
    static constexpr int height = 236;

    // here: calls run on this computer, not on a followed phone's own calls.
    CallMini(QPointer<Voice> voice, bool here, QObject *parent = nullptr);

    bool here() const { return _here; }
    Voice *voice() const;

    bool isSmall() const { return _small; }
    QCoro::Task<bool> enter();
    QCoro::Task<void> leave();
    QCoro::Task<bool> toggle();

Q_SIGNALS:
    void changed();

private:
    void follow();
    static QCoro::Task<void> say();

    QPointer<Voice> _voice;
    bool _here = true;
    bool _small = false;
    bool _busy = false;
    bool _following = false;
};

// The dock's action: toggles, and says why when the window stays as it is.
QCoro::Task<void> toggleCallMini(QPointer<QWidget> context, QPointer<CallMini> mini);

} // namespace quorvel
