/*
 * Names the screen in view for usage counting, and keeps a log of how the app performs. A
 * navigator's watch waits for a change, picks the topmost sheet and page from the route list and
 * names them by searching their widgets; the bottom page is left to its UsageScreen, which reports
 * itself as the floor when shown. The performance part runs apart from this: start() sets up a
 * timer and a chain of frame callbacks, frames add to counters, samples clear them, and after a
 * minute or more the next sample logs a summary.
 */
#include "quorvel_screens/analytics/usage.h"

#include "stelvane_base/json.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <deque>

#if defined(Q_OS_LINUX)
#include <unistd.h>
#endif

namespace quorvel {

namespace usage {

// Tells wrapper and toolkit types from screens, so that screenOfPage() does not pick one as a
// page's name. A page made of a QWidget holding a PaneRoot holding a ProfileScreen is thus named
// ProfileScreen.
bool isPlumbing(const QString &typeName) {
    static const QStringList own = {
        QStringLiteral("HapticTarget"), QStringLiteral("HapticsProvider"), QStringLiteral("GlassBackdrop"),
        QStringLiteral("FieldSlot"), QStringLiteral("HoverTip"), QStringLiteral("WindowDragArea"),
        QStringLiteral("SettingsFindableMark"), QStringLiteral("SettingsRise"), QStringLiteral("IconTap"),
        QStringLiteral("SettingRow"), QStringLiteral("SettingRowBox"), QStringLiteral("Pick"),
        QStringLiteral("GoWord"), QStringLiteral("_PanePage"), QStringLiteral("PaneRoot"), QStringLiteral("_Base"),
        QStringLiteral("UsageScreen"), QStringLiteral("UsageName"), QStringLiteral("_EdgeFade"),
        QStringLiteral("_Scrollbar"), QStringLiteral("_DensityPreview"), QStringLiteral("_ClearButton"),
        QStringLiteral("_Presence"), QStringLiteral("_PopoverEars"), QStringLiteral("_MenuPanel"),
        QStringLiteral("_MenuGlass"), QStringLiteral("_MenuRow"), QStringLiteral("_Channel"),
        QStringLiteral("_ToastItem"), QStringLiteral("AppIcon"), QStringLiteral("Navigator"),
    };
    // The design system's parts and the toolkit's own widgets.
    if (typeName.startsWith(u"Brisomar") || typeName.startsWith(u"_Brisomar"))
        return true;
    // The second letter must be a capital: QLabel counts as the toolkit's, while a name such as
    // QuorvelHome does not and can still name a screen.
    if (typeName.size() > 1 && typeName.at(0) == u'Q' && typeName.at(1).isUpper())
        return true;
    return own.contains(typeName);
}

namespace {

// Cuts the type name down to its last part, so a::b::Page becomes Page, and drops template
// arguments from the first angle bracket on.
QString classNameOf(const QObject *o) {
    QString name = QString::fromLatin1(o->metaObject()->className());
    const qsizetype colons = name.lastIndexOf(QStringLiteral("::"));
    if (colons >= 0)
        name = name.mid(colons + 2);
    const qsizetype angle = name.indexOf(u'<');
    if (angle >= 0)
        name = name.left(angle);
    return name;
}

// Asks for a name set on purpose, in a fixed order: the UsagePage interface, then UsageScreen,
// then the "usagePage" property. An empty name from the interface or the property moves on to the
// next source, but a UsageScreen's name is returned even when empty and so ends the search.
std::optional<QString> declared(const QWidget *w) {
    // UsagePage is no QObject, so only dynamic_cast can reach it from a widget.
    if (auto *page = dynamic_cast<const UsagePage *>(w)) {
        const QString name = page->usagePage();
        if (!name.isEmpty())
            return name;
    }
    if (auto *screen = qobject_cast<const UsageScreen *>(w))
        return screen->name();
    const QVariant p = w->property("usagePage");
    if (p.isValid() && !p.toString().isEmpty())
        return p.toString();
    return std::nullopt;
}

} // namespace

// Searches breadth first, so widgets near the page's root win over deeper ones. A declared name
// ends the search at once; the first class name that is not plumbing is only kept as a fallback
// while the search goes on for a declared one. With neither, the page's object name is used, which
// may be empty.
QString screenOfPage(const QWidget *page) {
    if (!page)
        return {};
    if (auto own = declared(page))
        return *own;
    std::deque<const QWidget *> queue;
    for (QObject *c : page->children())
        if (auto *w = qobject_cast<QWidget *>(c))
            queue.push_back(w);
    QString fallback;
    int visited = 0, fallbackAt = -1;
    while (!queue.empty() && visited < kMostVisited) {
        const QWidget *w = queue.front();
        queue.pop_front();
        ++visited;
        // Asked before the navigator test below, so a nested navigator can still carry a name
        // itself although its children are not searched.
        if (auto name = declared(w))
            return *name;
        // A nested navigator has its own watch.
        if (qobject_cast<const stelvane::view::Navigator *>(w))
            continue;
        // The fallback gives a declared name a limited lead. If it was found at widget 5, widgets
        // up to 65 are searched in full; widget 66 is still asked for a declared name, and then 66
        // - 5 = 61 exceeds the reach of 60 and the search stops.
        if (fallback.isEmpty()) {
            const QString name = classNameOf(w);
            if (!name.startsWith(u"minified:") && !isPlumbing(name)) {
                fallback = name;
                fallbackAt = visited;
            }
        } else if (visited - fallbackAt > kFallbackReach) {
            break;
        }
        for (QObject *c : w->children())
            if (auto *child = qobject_cast<QWidget *>(c))
                queue.push_back(child);
    }
    if (!fallback.isEmpty())
        return fallback;
    return page->objectName();
}

// A null route gives an empty name, which _named() turns into its fallback word.
QString screenOf(const stelvane::view::Route *route) { return route ? screenOfPage(route->page()) : QString(); }

} // namespace usage

// ---- The watch ----

AnalyticsWatch::AnalyticsWatch(stelvane::view::Navigator *navigator, UsageLayer layer, Analytics *analytics,
                               QObject *parent)
    : QObject(parent ? parent : navigator), _navigator(navigator), _layer(layer), _analytics(analytics) {
    // Without a parent of its own the watch becomes a child of the navigator, and that is where
    // nearest() looks for it.
    setObjectName(QStringLiteral("analytics-watch"));
    if (navigator)
        connect(navigator, &stelvane::view::Navigator::changed, this, &AnalyticsWatch::_changed);
}

// Looks only at the direct children of the nearest navigator and does not go on to navigators
// further up.
AnalyticsWatch *AnalyticsWatch::nearest(const QWidget *w) {
    auto *nav = stelvane::view::Navigator::of(w);
    if (!nav)
        return nullptr;
    for (QObject *c : nav->children())
        if (auto *watch = qobject_cast<AnalyticsWatch *>(c))
            return watch;
    return nullptr;
}

void AnalyticsWatch::_changed() {
    // After the frame, so the new routes are built.
    _rebuildLater.ask();
}

QString AnalyticsWatch::_named(const stelvane::view::Route *route, const QString &fallback) const {
    const QString name = usage::screenOf(route);
    return name.isEmpty() ? fallback : name;
}

// Splits the routes into two answers. With home at the bottom, an opaque settings page over it and
// a menu that is not opaque on top, the sheet is the menu and the page is settings. Popped routes
// are passed over, as they can still be in the list while they leave.
void AnalyticsWatch::_report() {
    if (!_navigator || !_analytics)
        return;
    const std::vector<stelvane::view::Route *> routes = _navigator->routes();
    if (routes.empty())
        return;
    const stelvane::view::Route *bottom = routes.front();
    const stelvane::view::Route *sheet = nullptr;
    // Walks from the top down, so the first match is the uppermost sheet. The bottom route is
    // never a sheet, even when its transition is not opaque.
    for (auto it = routes.rbegin(); it != routes.rend(); ++it)
        if (*it != bottom && !(*it)->transition().opaque && !(*it)->isPopped()) {
            sheet = *it;
            break;
        }
    _analytics->sheetShows(_layer, sheet ? std::optional<QString>(_named(sheet, QStringLiteral("sheet"))) : std::nullopt);
    const stelvane::view::Route *page = nullptr;
    for (auto it = routes.rbegin(); it != routes.rend(); ++it)
        if (!(*it)->isPopped() && (*it == bottom || (*it)->transition().opaque)) {
            page = *it;
            break;
        }
    // The bottom page is reported as no page at all, because its UsageScreen has already named it
    // as the floor of the layer.
    if (page && page != bottom)
        _analytics->layerShows(_layer, _named(page, QStringLiteral("page")));
    else
        _analytics->layerShows(_layer, std::nullopt);
}

// ---- A named screen ----

UsageScreen::UsageScreen(QString name, QWidget *child, Analytics *analytics, QWidget *parent)
    : QWidget(parent), _name(std::move(name)), _analytics(analytics) {
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    if (child)
        lay->addWidget(child);
    // Focus given to this wrapper goes on to the child, so wrapping a screen does not change where
    // the keyboard lands.
    setFocusProxy(child);
}

// Takes back exactly the layer and name that were reported, which is why both are kept in _floor.
UsageScreen::~UsageScreen() {
    if (_floor && _analytics)
        _analytics->floorLeft(_floor->first, _floor->second);
}

void UsageScreen::rename(QString name) {
    _name = std::move(name);
    if (!_analytics || !isVisible())
        return;
    // The kept pair has to follow the new name, since the destructor hands it to floorLeft().
    if (_floor) {
        _floor->second = _name;
        _analytics->floorShows(_layer, _name);
    } else {
        _analytics->layerShows(_layer, _name);
    }
}

bool UsageScreen::event(QEvent *e) {
    // Waits for the first show, as the navigator and route above are found through the parents,
    // which the constructor may not have yet. Once _floor is set, later shows report nothing
    // again.
    if (e->type() == QEvent::Show && _analytics && !_floor) {
        if (auto *watch = AnalyticsWatch::nearest(this))
            _layer = watch->layer();
        auto *route = stelvane::view::Navigator::routeOf(this);
        auto *nav = stelvane::view::Navigator::of(this);
        // A screen outside any route counts as bottom too. One on a higher route does not, and is
        // named through the watch instead.
        const bool bottom = !route || (nav && !nav->routes().empty() && nav->routes().front() == route);
        if (bottom) {
            _floor = std::make_pair(_layer, _name);
            _analytics->floorShows(_layer, _name);
        }
    }
    return QWidget::event(e);
}

// ---- The performance log ----

namespace {
// "45 s" or "2 min 5 s".
QString spanWords(qint64 ms) {
    // Whole seconds only, rounded down: 59999 ms gives "59 s" and 60000 ms gives "1 min 0 s".
    const qint64 seconds = ms / 1000;
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral(" s");
    return QString::number(seconds / 60) + QStringLiteral(" min ") + QString::number(seconds % 60) + QStringLiteral(" s");
}

// Milliseconds since the first call, shared by the whole process. Changes to the wall clock do not
// move it where the platform has a monotonic clock, so differences between two readings can be
// used as durations.
qint64 steadyNow() {
    static QElapsedTimer since;
    if (!since.isValid())
        since.start();
    return since.elapsed();
}
} // namespace

AppUsage::AppUsage(QObject *parent) : QObject(parent), steadyMs(&steadyNow) {}

AppUsage::~AppUsage() {
    // Zero means that no callback is waiting, here and in stop().
    if (_frameCallback)
        stelvane::view::FrameScheduler::instance().cancelFrameCallback(_frameCallback);
}

std::optional<qint64> AppUsage::residentBytes() {
#if defined(Q_OS_LINUX)
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The second field of statm is the resident size in pages: 1200 pages of 4096 bytes give
    // 4915200 bytes. With fewer than two fields ok stays false and the result is none.
    const QList<QByteArray> parts = statm.readAll().split(' ');
    bool ok = false;
    const qint64 pages = parts.size() > 1 ? parts[1].trimmed().toLongLong(&ok) : 0;
    if (!ok)
        return std::nullopt;
    return pages * qint64(sysconf(_SC_PAGESIZE));
#else
    return std::nullopt;
#endif
}

// A second call while running does nothing, so there is one timer and one chain of frame callbacks
// at a time. _running must be true before followFrames(), whose callbacks give up without it.
void AppUsage::start() {
    if (_running)
        return;
    _running = true;
    _began = now();
    log(QStringLiteral("Started. This device does not say how much of the processor the app uses: frames, memory "
                       "and stalls only."));
    _spanStart = steadyMs();
    _spanSeenAway = !_inView;
    _spanSeenIn = _inView;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        _state = connect(app, &QGuiApplication::applicationStateChanged, this,
                         [this](Qt::ApplicationState s) { setInView(s == Qt::ApplicationActive); });
    _timer = new QTimer(this);
    // Single shot, and armed again only after the sample is taken. sampleAt() therefore sees the
    // due time of this turn before schedule() replaces it, and a late sample does not make the
    // next one late.
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, [this] {
        sampleAt(steadyMs(), _due);
        schedule();
    });
    schedule();
    followFrames();
}

// Deleting the timer and setting it to null also turns schedule() into a no-op, so a later
// setInView() cannot start sampling again. Frames already under way are dropped by the _running
// checks in followFrames().
void AppUsage::stop() {
    if (!_running)
        return;
    _running = false;
    disconnect(_state);
    delete _timer;
    _timer = nullptr;
    if (_frameCallback)
        stelvane::view::FrameScheduler::instance().cancelFrameCallback(_frameCallback);
    _frameCallback = 0;
    log(QStringLiteral("Stopped."));
}

void AppUsage::schedule() {
    if (!_timer)
        return;
    // Called on each change of visibility as well, and starting a running timer restarts it:
    // coming back after 3 s away drops the 7 s that were left and reads again in 2 s.
    const qint64 every = _inView ? kInViewMs : kAwayMs;
    _due = steadyMs() + every;
    _timer->start(int(every));
}

// Each frame that is drawn anyway: the time from its start to the end of its
// builds, then to the next turn of the event loop, when its paint is done.
void AppUsage::followFrames() {
    auto &frames = stelvane::view::FrameScheduler::instance();
    QPointer<AppUsage> self = this;
    _frameCallback = frames.addFrameCallback(
        this,
        [self](qint64) {
            if (!self || !self->_running)
                return;
            // This callback has been used up, so its id is cleared before anything else; stop()
            // would otherwise cancel an id that no longer waits.
            self->_frameCallback = 0;
            const qint64 began = self->steadyMs();
            auto &f = stelvane::view::FrameScheduler::instance();
            f.afterFrame(self, [self, began] {
                if (!self)
                    return;
                const qint64 built = self->steadyMs();
                stelvane::view::FrameScheduler::instance().defer(self, [self, began, built] {
                    if (!self || !self->_running)
                        return;
                    // With readings of 1000, 1012 and 1030 the build took 12 ms and the paint 18
                    // ms. Only now is the next frame asked for, so measurements do not overlap.
                    self->frame(double(built - began), double(self->steadyMs() - built));
                    self->followFrames();
                });
            });
        },
        false);
}

// Counts a frame twice over, for the next sample and for the summary, as the two are cleared at
// different times.
void AppUsage::frame(double buildMs, double rasterMs) {
    const double total = buildMs + rasterMs;
    ++_framesSince;
    ++_spanFrames;
    _frameTimes << total;
    while (_frameTimes.size() > kMostSamples)
        _frameTimes.removeFirst();
    if (total >= 34) {
        ++_slowSince;
        ++_spanSlow;
    }
    const qint64 at = steadyMs();
    // Frame spikes are logged at most once a second: after one at 5000, another at 5600 is only
    // counted as slow, and one at 6000 is logged. _lastFrameSpike starts far below zero so that a
    // slow frame right after the clock starts is not held back.
    if (total >= 100 && at - _lastFrameSpike >= 1000) {
        _lastFrameSpike = at;
        spike(QStringLiteral("A frame took %1 ms (building %2, painting %3).")
                  .arg(std::lround(total))
                  .arg(std::lround(buildMs))
                  .arg(std::lround(rasterMs)));
    }
}

void AppUsage::setInView(bool inView) {
    if (inView == _inView)
        return;
    _inView = inView;
    (inView ? _spanSeenIn : _spanSeenAway) = true;
    log(inView ? QStringLiteral("Brought back.") : QStringLiteral("Put away."));
    schedule();
}

// Lateness is read first. From 30 s on it is taken for sleep and logged plainly; from 300 ms on it
// is a spike, but only in view, as timers of an app put away may run late without anything being
// wrong.
void AppUsage::sampleAt(qint64 nowMs, qint64 dueMs) {
    const qint64 late = nowMs - dueMs;
    if (late >= 30000)
        log(QStringLiteral("Nothing was read for ") + spanWords(late) +
            QStringLiteral(": the device slept, or the app was set aside."));
    else if (late >= 300 && _inView)
        spike(QStringLiteral("The app was held up for %1 ms: nothing else on its thread ran in that time.").arg(late));
    Sample sample;
    sample.memory = memory ? memory() : std::nullopt;
    sample.frames = _framesSince;
    sample.inView = _inView;
    _framesSince = 0;
    _slowSince = 0;
    addSample(sample);
    // Lets sampleAt() work without start(): the first sample then opens the span with a length of
    // zero.
    if (!_spanStart)
        _spanStart = nowMs;
    // The summary comes with the first sample at or after 60 s, so its span varies a little. A
    // full line reads "Partly put away, 1 min 2 s: memory 150 MB; 310 frames (4 slow)."
    const qint64 span = nowMs - *_spanStart;
    if (span < kSummaryMs)
        return;
    QString line;
    if (_spanSeenAway)
        line = _spanSeenIn ? QStringLiteral("Partly put away, ") : QStringLiteral("Put away, ");
    line += spanWords(span) + QStringLiteral(": ");
    QStringList parts;
    if (sample.memory)
        parts << QStringLiteral("memory %1 MB").arg(std::lround(double(*sample.memory) / 1048576.0));
    QString frames = QString::number(_spanFrames) + QStringLiteral(" frames");
    if (_spanSlow > 0)
        frames += QStringLiteral(" (%1 slow)").arg(_spanSlow);
    parts << frames;
    log(line + parts.join(QStringLiteral("; ")) + u'.');
    _spanStart = nowMs;
    // A new span begins with just the present state marked; setInView() marks the other one if the
    // app changes sides before the next summary.
    _spanSeenAway = !_inView;
    _spanSeenIn = _inView;
    _spanFrames = 0;
    _spanSlow = 0;
}

// Drops the oldest lines beyond the limit and does not emit changed(); spike() and addSample() do
// that themselves.
void AppUsage::log(const QString &line) {
    _lines << now().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + line;
    while (_lines.size() > kMostLines)
        _lines.removeFirst();
}

// The count is kept apart from the lines, so text() still tells the full number after old spike
// lines have been dropped.
void AppUsage::spike(const QString &what) {
    ++_spikes;
    log(QStringLiteral("Spike: ") + what);
    Q_EMIT changed();
}

void AppUsage::addSample(Sample sample) {
    _samples << sample;
    while (_samples.size() > kMostSamples)
        _samples.removeFirst();
    Q_EMIT changed();
}

std::optional<AppUsage::Sample> AppUsage::last() const {
    if (_samples.isEmpty())
        return std::nullopt;
    return _samples.last();
}

QString AppUsage::text() const {
    QStringList out{_title + QStringLiteral(": performance log")};
    if (_began)
        out << QStringLiteral("Began ") + _began->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("; ") +
                   QString::number(_spikes) + (_spikes == 1 ? QStringLiteral(" spike.") : QStringLiteral(" spikes."));
    out << QString();
    out << _lines;
    return out.join(u'\n');
}

// Can be called while running: the timer, the start time and the counters of the current span
// stay, so the next summary still includes frames from before.
void AppUsage::clear() {
    _lines.clear();
    _samples.clear();
    _frameTimes.clear();
    _spikes = 0;
    Q_EMIT changed();
}

} // namespace quorvel
