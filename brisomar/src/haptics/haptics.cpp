/*
 * Turns haptic kinds into timed signals on a device, tells registered listeners, and fires the
 * kind marked on a widget when a short touch on it lifts. Calls and touches both pass through
 * fireMotor, which stays silent until the process-wide switch is on. The touch path runs from the
 * application event filter through the mark lookup to the press tracker, and the kind is fixed at
 * press time. Device, switch and listeners are plain globals without locking, so use them from one
 * thread.
 */
#include "brisomar/src/haptics/haptics.h"

#include "stelvane_base/clock.h"

#include <QApplication>
#include <QTouchEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <map>

namespace brisomar {

namespace {

constexpr char kMarkProperty[] = "brisomarHaptic";
// Stored for a mark without a kind, so that it differs from a widget with no property: the first
// ends the search in hapticMarkAt, the second lets it climb on.
constexpr int kNoKind = -1;

HapticDevice *g_device = nullptr;
bool g_motor = false;

// Ordered by id, and ids only grow, so listeners run in the order they were added.
std::map<int, FeedbackListener> &listeners() {
    static std::map<int, FeedbackListener> all;
    return all;
}

QObject *pulseContext() {
    static QObject *context = new QObject(qApp);
    return context;
}

void play(HapticSignal s) { (g_device ? *g_device : hapticRecorder()).play(s); }

// The first pulse plays at once, pulse i after i * stepMs. Three pulses with a step of 62 sound at
// 0, 62 and 124 ms. Each looks up the device when it plays, so a device set in between receives
// the rest.
void pattern(std::initializer_list<HapticSignal> pulses, qint64 stepMs) {
    int i = 0;
    for (HapticSignal s : pulses) {
        if (i == 0)
            play(s);
        else
            stelvane::Clock::instance().singleShot(i * stepMs, pulseContext(), [s] { play(s); });
        ++i;
    }
}

} // namespace

QString toString(HapticSignal s) {
    switch (s) {
    case HapticSignal::selectionClick: return QStringLiteral("selectionClick");
    case HapticSignal::lightImpact: return QStringLiteral("lightImpact");
    case HapticSignal::mediumImpact: return QStringLiteral("mediumImpact");
    case HapticSignal::heavyImpact: return QStringLiteral("heavyImpact");
    }
    return {};
}

void HapticRecorder::play(HapticSignal signal) {
    _played.append({signal, stelvane::Clock::instance().monotonicMs()});
}

HapticRecorder &hapticRecorder() {
    static HapticRecorder recorder;
    return recorder;
}

// The device is not owned: set nullptr before destroying it, as delayed pulses may still be due.
void setHapticDevice(HapticDevice *device) { g_device = device; }

namespace haptics {

bool motorOn() { return g_motor; }
void setMotorOn(bool on) { g_motor = on; }

void fireMotor(HapticKind kind) {
    if (!g_motor)
        return;
    using S = HapticSignal;
    switch (kind) {
    case HapticKind::selection: play(S::selectionClick); break;
    case HapticKind::light: play(S::lightImpact); break;
    case HapticKind::medium: play(S::mediumImpact); break;
    case HapticKind::heavy: play(S::heavyImpact); break;
    case HapticKind::success: pattern({S::lightImpact, S::mediumImpact}, 52); break;
    case HapticKind::warning: pattern({S::mediumImpact, S::mediumImpact}, 76); break;
    case HapticKind::error: pattern({S::heavyImpact, S::heavyImpact, S::heavyImpact}, 62); break;
    }
}

} // namespace haptics

int addFeedbackListener(FeedbackListener listener) {
    static int next = 1;
    listeners().emplace(next, std::move(listener));
    return next++;
}

void removeFeedbackListener(int id) { listeners().erase(id); }

void emitFeedback(const FeedbackEvent &event) {
    // A listener may add or remove listeners while it runs without upsetting this loop; one
    // removed meanwhile still gets this event.
    const auto copy = listeners();
    for (const auto &[id, fn] : copy)
        fn(event);
}

void haptic(HapticKind kind) {
    haptics::fireMotor(kind);
    emitFeedback(FeedbackEvent{});
}

void setHapticMark(QWidget *widget, std::optional<HapticKind> kind) {
    widget->setProperty(kMarkProperty, kind ? int(*kind) : kNoKind);
}

HapticMark hapticMarkAt(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kMarkProperty);
        if (!v.isValid())
            continue;
        const int k = v.toInt();
        HapticMark m;
        m.found = true;
        if (k != kNoKind)
            m.kind = HapticKind(k);
        return m;
    }
    return {};
}

void TouchHaptics::down(int id, bool touch, QPointF pos, qint64 timeUs, std::optional<HapticKind> kind) {
    // Dropped before the checks, so a press on an unmarked area also ends the touch tracked so
    // far.
    _id.reset();
    if (!touch || !kind)
        return;
    _id = id;
    _kind = *kind;
    _pos = pos;
    _timeUs = timeUs;
}

std::optional<HapticKind> TouchHaptics::up(int id, QPointF pos, qint64 timeUs) {
    if (!_id || *_id != id)
        return std::nullopt;
    // Tracking ends here whatever the checks below decide; a lift that moved too far cannot be
    // tried again.
    _id.reset();
    // Measured per axis with the limit included: a move of (10, 10) still counts, (11, 0) does
    // not.
    if (std::abs(pos.x() - _pos.x()) > 10 || std::abs(pos.y() - _pos.y()) > 10)
        return std::nullopt;
    if (timeUs - _timeUs > 700'000)
        return std::nullopt;
    return _kind;
}

HapticsProvider::HapticsProvider(QWidget *root) : QObject(root), _root(root) {
    haptics::setMotorOn(true);
    // The filter sees events of every object in the application, hence the window test in
    // eventFilter.
    qApp->installEventFilter(this);
}

HapticsProvider::~HapticsProvider() { haptics::setMotorOn(false); }

HapticsProvider::Fire HapticsProvider::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->findChild<HapticsProvider *>(QString(), Qt::FindDirectChildrenOnly))
            return [](HapticKind kind) { haptic(kind); };
    return [](HapticKind kind) { haptic(kind); };
}

bool HapticsProvider::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type t = event->type();
    if (t != QEvent::TouchBegin && t != QEvent::TouchUpdate && t != QEvent::TouchEnd && t != QEvent::TouchCancel)
        return false;
    auto *window = qobject_cast<QWindow *>(watched);
    if (!_root || !window || window != _root->window()->windowHandle())
        return false;
    auto *touch = static_cast<QTouchEvent *>(event);
    // Qt stamps input events in milliseconds, while TouchHaptics compares microseconds.
    const qint64 us = qint64(touch->timestamp()) * 1000;
    if (t == QEvent::TouchCancel) {
        _touch.cancel();
        return false;
    }
    for (const QEventPoint &p : touch->points()) {
        const QPointF pos = p.position();
        if (p.state() == QEventPoint::Pressed) {
            std::optional<HapticKind> kind;
            QWidget *top = _root->window();
            // childAt gives null where no child lies under the point; the window's own mark then
            // decides.
            QWidget *hit = top->childAt(pos.toPoint());
            kind = hapticMarkAt(hit ? hit : top).kind;
            _touch.down(p.id(), true, pos, us, kind);
        } else if (p.state() == QEventPoint::Released) {
            if (auto kind = _touch.up(p.id(), pos, us))
                haptics::fireMotor(*kind);
        }
    }
    return false;
}

} // namespace brisomar
