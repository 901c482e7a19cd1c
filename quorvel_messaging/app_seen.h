#pragma once

#include <QObject>

namespace quorvel {

// Whether the application can be seen now (active or inactive) and whether
// it is in front (active), so that periodic work can slow down while nobody
// looks. Follows the application's state from the first follow() on.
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

Q_SIGNALS:
    void nowChanged(bool now);
    void frontChanged(bool front);

private:
    bool _now = true;
    bool _front = true;
    bool _following = false;
};

} // namespace quorvel
