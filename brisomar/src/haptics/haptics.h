#pragma once

#include "brisomar/src/tokens/states.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace brisomar {

// The platform's four haptic signals.
enum class HapticSignal { selectionClick, lightImpact, mediumImpact, heavyImpact };
QString toString(HapticSignal s);

// Where signals go. A desktop has no motor, so the default device only
// records what it was asked to play (tests and the gallery read it).
class HapticDevice {
public:
    virtual ~HapticDevice() = default;
    virtual void play(HapticSignal signal) = 0;
};

class HapticRecorder : public HapticDevice {
public:
    struct Played {
        HapticSignal signal;
        qint64 atMs; // process clock, steady
        bool operator==(const Played &) const = default;
    };
    void play(HapticSignal signal) override;
    const QList<Played> &played() const { return _played; }
    void clear() { _played.clear(); }

private:
    QList<Played> _played;
};

HapticRecorder &hapticRecorder();
void setHapticDevice(HapticDevice *device); // nullptr: the recorder

namespace haptics {
// The process-wide motor switch: on while a HapticsProvider lives.
bool motorOn();
void setMotorOn(bool on);
// Plays a kind's signal, or its pattern (later pulses on one-shot timers of
// the process clock, not cancelled when the switch goes off meanwhile).
// Nothing while the switch is off.
void fireMotor(HapticKind kind = HapticKind::light);
} // namespace haptics

struct FeedbackEvent {};
using FeedbackListener = std::function<void(const FeedbackEvent &)>;
int addFeedbackListener(FeedbackListener listener);
void removeFeedbackListener(int id);
// Calls every listener, over a copy of the set taken before the first call.
void emitFeedback(const FeedbackEvent &event);
// fireMotor, then a FeedbackEvent to the listeners.
void haptic(HapticKind kind = HapticKind::light);

// Marks a widget's area with the kind a touch on it gives; a mark of no kind
// silences touches there, even inside a marked area.
void setHapticMark(QWidget *widget, std::optional<HapticKind> kind);
// The innermost mark at or above widget; a found mark may hold no kind.
struct HapticMark {
    bool found = false;
    std::optional<HapticKind> kind;
};
HapticMark hapticMarkAt(const QWidget *widget);

// The touch rule of the provider, without widgets: a touch that lands on a
// marked area fires that kind when it lifts within 10 logical pixels along
// each axis and within 700 ms. A new touch replaces a tracked one.
class TouchHaptics {
public:
    void down(int id, bool touch, QPointF pos, qint64 timeUs, std::optional<HapticKind> kind);
    std::optional<HapticKind> up(int id, QPointF pos, qint64 timeUs);
    void cancel() { _id.reset(); }
    bool tracking() const { return _id.has_value(); }

private:
    std::optional<int> _id;
    HapticKind _kind = HapticKind::light;
    QPointF _pos;
    qint64 _timeUs = 0;
};

// Placed once near the root: watches the touches of root's window (never
// taking them) and fires the innermost marked kind of a short tap. The motor
// switch is on while a provider lives; destroying any provider turns it off.
class HapticsProvider : public QObject {
    Q_OBJECT
public:
    explicit HapticsProvider(QWidget *root);
    ~HapticsProvider() override;

    using Fire = std::function<void(HapticKind)>;
    // The fire function of the nearest provider at or above widget, else haptic.
    static Fire of(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> _root;
    TouchHaptics _touch;
};

} // namespace brisomar
