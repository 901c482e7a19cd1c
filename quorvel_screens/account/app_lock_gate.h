#pragma once

// The app lock over the app: while the lock is shut, the app below stays
// built but hidden, and a page asks for the PIN; the right PIN opens it.
// The gate tells the lock when the app goes behind, away and back.

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QStackedLayout;

namespace quorvel {

class AppLock;
class PairButton;

// "Too many tries. Try again in 2 minutes." in the app's language, for a wait
// of waitMs (whole minutes from one minute up, else seconds).
QString tooManyTriesWords(qint64 waitMs);

class AppLockGate : public QWidget {
    Q_OBJECT
public:
    // lock: none, or one never set, shows the child alone.
    AppLockGate(AppLock *lock, QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }
    bool showsLock() const;
    QLineEdit *pinField() const { return _pin; }
    QString problem() const;
    // Tries the PIN the field holds.
    void submit();

protected:
    bool event(QEvent *e) override;

private:
    friend struct LockGateRun;
    void _follow();
    void _lifeSeen(Qt::ApplicationState state);
    void _setProblem(const QString &sentence);
    void _setBusy(bool busy);

    QPointer<AppLock> _lock;
    QWidget *_child;
    QWidget *_page;
    QStackedLayout *_stack;
    QLineEdit *_pin;
    QLabel *_problem;
    PairButton *_go;
    bool _busy = false;
};

} // namespace quorvel
