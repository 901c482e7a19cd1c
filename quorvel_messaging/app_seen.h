#pragma once

#include <QObject>

namespace quorvel {

// Whether the application can be seen now (active or inactive) and whether
// it is in front (active), so that periodic work can slow down while nobody
// looks. Follows the application's state from the first follow() on. A
// desktop reports a minimised application as merely inactive, so while
// every shown window is minimised it counts as hidden.
class AppSeen : public QObject {
    Q_OBJECT
public:
    explicit AppSeen(QObject *parent = nullptr) : QObject(parent) {}

    void follow();
    bool now() const { return _now; }
    bool front() const { return _front; }
    // The application's own state where there is one, else what was applied.
    bool inFront() const;

    // Applies one application state (public for tests).
    void apply(Qt::ApplicationState state);
    bool following() const { return _following; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void nowChanged(bool now);
    void frontChanged(bool front);

private:
    bool _now = true;
    bool _front = true;
    bool _following = false;
    bool _checkQueued = false;
    Qt::ApplicationState _state = Qt::ApplicationActive;
};

} // namespace quorvel
