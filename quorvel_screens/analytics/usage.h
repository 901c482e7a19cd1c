#pragma once

// Which screen the user looks at, for usage counting: the three layers of
// navigation, the watch on each navigator, and the naming of a route from
// what its page is made of. Also the performance sampler's log.

#include "quorvel_messaging/analytics/analytics.h"
#include "stelvane_base/once_later.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace stelvane::view {
class Navigator;
class Route;
}

namespace quorvel {

class Analytics;

// Screens that say their own usage name.
class UsagePage {
public:
    virtual ~UsagePage() = default;
    virtual QString usagePage() const = 0;
};

namespace usage {

// The name found in a route's page; empty when none is.
QString screenOf(const stelvane::view::Route *route);
QString screenOfPage(const QWidget *page);
bool isPlumbing(const QString &typeName);
inline constexpr int kMostVisited = 240;
inline constexpr int kFallbackReach = 60;

} // namespace usage

// Reports the page and the sheet on top of one navigator after each change.
class AnalyticsWatch : public QObject {
    Q_OBJECT
public:
    AnalyticsWatch(stelvane::view::Navigator *navigator, UsageLayer layer, Analytics *analytics,
                   QObject *parent = nullptr);
    UsageLayer layer() const { return _layer; }
    // The watch of the nearest navigator at or above w, or none.
    static AnalyticsWatch *nearest(const QWidget *w);
    void _changed();

private:
    void _report();
    QString _named(const stelvane::view::Route *route, const QString &fallback) const;
    QPointer<stelvane::view::Navigator> _navigator;
    UsageLayer _layer;
    Analytics *_analytics;
    stelvane::OnceLater _rebuildLater{this, [this] { _report(); }};
};

// One screen with its usage name: the floor of its layer when it is the
// bottom page of its navigator.
class UsageScreen : public QWidget {
    Q_OBJECT
public:
    UsageScreen(QString name, QWidget *child, Analytics *analytics, QWidget *parent = nullptr);
    ~UsageScreen() override;
    const QString &name() const { return _name; }
    void rename(QString name);
    UsageLayer layer() const { return _layer; }

protected:
    bool event(QEvent *e) override;

private:
    QString _name;
    Analytics *_analytics;
    UsageLayer _layer = UsageLayer::app;
    std::optional<std::pair<UsageLayer, QString>> _floor;
};

// The performance sampler's log: lines kept while it runs, at most 500.
class AppUsage : public QObject {
    Q_OBJECT
public:
    struct Sample {
        std::optional<double> cpu;
        std::optional<qint64> memory;
        int frames = 0;
        bool inView = true;
    };
    static constexpr int kMostLines = 500;
    static constexpr int kMostSamples = 90;

    static constexpr qint64 kInViewMs = 2000;
    static constexpr qint64 kAwayMs = 10000;
    static constexpr qint64 kSummaryMs = 60000;

    explicit AppUsage(QObject *parent = nullptr);
    ~AppUsage() override;
    void setTitle(QString title) { _title = std::move(title); }
    // Follows the frames, the app's visibility and samples on a timer.
    void start();
    void stop();
    // One drawn frame: its build and paint times (the frame follower feeds it).
    void frame(double buildMs, double rasterMs);
    // One sample, due at dueMs and taken at nowMs (steady clock).
    void sampleAt(qint64 nowMs, qint64 dueMs);
    void setInView(bool inView);
    bool inView() const { return _inView; }
    // The resident memory of this process; none where it cannot be read.
    static std::optional<qint64> residentBytes();
    // Where the memory figure comes from (tests set it).
    std::function<std::optional<qint64>()> memory = &AppUsage::residentBytes;
    // The steady clock of the samples (tests set it).
    std::function<qint64()> steadyMs;
    bool running() const { return _running; }
    void log(const QString &line);
    void spike(const QString &what);
    void addSample(Sample sample);
    std::optional<Sample> last() const;
    const QList<Sample> &samples() const { return _samples; }
    QString text() const;
    void clear();
    int spikes() const { return _spikes; }
    const QStringList &lines() const { return _lines; }
    // The clock the lines are stamped with (tests set it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

Q_SIGNALS:
    void changed();

private:
    QString _title = QStringLiteral("Stelvane");
    bool _running = false;
    std::optional<QDateTime> _began;
    QStringList _lines;
    QList<Sample> _samples;
    QList<double> _frameTimes;
    int _spikes = 0;
    // Sampling.
    void followFrames();
    void schedule();
    bool _inView = true;
    int _framesSince = 0;
    int _slowSince = 0;
    qint64 _lastFrameSpike = -1000000;
    std::optional<qint64> _spanStart;
    bool _spanSeenAway = false, _spanSeenIn = false;
    int _spanFrames = 0, _spanSlow = 0;
    class QTimer *_timer = nullptr;
    qint64 _due = 0;
    int _frameCallback = 0;
    QMetaObject::Connection _state;
};

} // namespace quorvel
