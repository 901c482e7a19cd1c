#pragma once

// The performance strip: while the "performance" plug-in is on, a thin row
// above the whole app with what it uses now, a bar graph of recent samples,
// and the log to open or copy. The wrapper starts and stops the sampler.

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/kit/restyle.h"

#include <QPointer>
#include <QWidget>

namespace stelvane::view {
class Navigator;
}

namespace quorvel {
class AppState;
class AppUsage;
class PluginRegistry;
class PluginStore;
} // namespace quorvel

namespace quorvel::plugins_screens {

struct PerformanceRules {
    // 26 on a computer.
    static int rowHeight() { return 26; }
    static QString title();
    // "12 fps" from a sample's frames.
    static int framesPerSecond(int frames, bool inView);
    static QString spikesText(int spikes);
    // Bars of the graph: left edge, width and height for each value.
    struct Bar {
        double left = 0, width = 0, height = 0;
        bool danger = false;
    };
    static QList<Bar> bars(const QList<double> &values, double width, double height);
};

class PerformanceRow : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    PerformanceRow(AppUsage *usage, std::function<void()> openLog, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;
    void applyTokens(const brisomar::Tokens &) override { rebuild(); }

private:
    void rebuild();
    QPointer<AppUsage> _usage;
    std::function<void()> _openLog;
};

// Wraps the app's content; shows the strip and runs the sampler while the
// "performance" plug-in is on.
class PerformanceUnder : public QWidget {
    Q_OBJECT
public:
    PerformanceUnder(QWidget *content, PluginRegistry *registry, PluginStore *store, QPointer<AppState> state,
                     QPointer<AppUsage> usage, QWidget *parent = nullptr);
    ~PerformanceUnder() override;
    QWidget *content() const { return _content; }
    bool on() const { return _on; }
    void check();
    // The navigator the log page opens on; else the nearest above the content.
    void setNavigator(stelvane::view::Navigator *navigator) { _navigator = navigator; }

private:
    void openLog();
    QWidget *_content;
    PluginRegistry *_registry;
    PluginStore *_store;
    QPointer<AppState> _state;
    QPointer<AppUsage> _usage;
    QWidget *_strip = nullptr;
    QPointer<stelvane::view::Navigator> _navigator;
    bool _on = false;
};

void copyPerformanceLog(QWidget *context, AppUsage &usage);

// The whole log, newest line at the bottom; follows the sampler, and can
// copy or clear the log.
class PerformanceLogPage : public kit::Restyled<QWidget>, public UsagePage {
    Q_OBJECT
public:
    explicit PerformanceLogPage(AppUsage *usage, QWidget *parent = nullptr);
    QString usagePage() const override { return QStringLiteral("settings/performance-log"); }

protected:
    void applyTokens(const brisomar::Tokens &) override { rebuild(); }

private:
    void rebuild();
    QPointer<AppUsage> _usage;
    QWidget *_holder = nullptr;
};

} // namespace quorvel::plugins_screens
