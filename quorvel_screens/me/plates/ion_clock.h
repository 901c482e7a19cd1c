#pragma once

// The one animation clock of a client's moving cosmetics. Users attach
// while they move; the clock runs only while someone is attached, pauses
// (never resets) when the last one leaves, and tells its listeners at most
// 30 times a second. It keeps the process clock's time, so a test's fake
// clock moves it.

#include "quorvel_screens/me/plates/shader_layer.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace stelvane {
class Clock;
class Timer;
} // namespace stelvane

namespace quorvel::plates {

class FxCache;
class NameMasks;

class IonClock : public QObject {
    Q_OBJECT
public:
    explicit IonClock(QObject *parent = nullptr);

    void attach();
    void detach();
    int users() const { return _users; }
    bool running() const { return _users > 0; }
    double seconds() const { return _seconds; }
    int frame() const { return _frame; }
    // One tick of the ticker, given the microseconds since this run began.
    void tick(qint64 elapsedMicros);

Q_SIGNALS:
    void ticked();

private:
    int _users = 0;
    // Made for each run on the clock of its start.
    QPointer<stelvane::Timer> _ticker;
    stelvane::Clock *_runClock = nullptr;
    qint64 _runStartMs = 0;
    double _base = 0;
    double _seconds = 0;
    int _frame = -1;
};

// The services of a client's cosmetics, handed down through the view kit's
// scope (`stelvane::view::Scope<CosmeticsKit>`).
struct CosmeticsKit {
    QPointer<IonClock> clock;
    // The painted layers the client's plates, frames and decorations share.
    std::shared_ptr<FxCache> layers = {};
    // The shader cosmetics' programs, loaded once per asset.
    QPointer<ShaderPrograms> programs = {};
    // The names' white masks the shader names draw from.
    std::shared_ptr<NameMasks> masks = {};
    bool operator==(const CosmeticsKit &) const = default;
};

// Whether w may move: neither its tokens nor the platform ask for reduced
// motion.
bool motionAllowed(const QWidget *w);

// Keeps w's repaints on the client's clock (from the scope's CosmeticsKit
// when clock is still empty) while want holds, and lets go once it does not,
// painting the still form once more. What changed is the answer.
enum class ClockFollow { same, attached, letGo };
ClockFollow followClock(QWidget *w, bool want, QPointer<IonClock> &clock, bool &attached);

} // namespace quorvel::plates
