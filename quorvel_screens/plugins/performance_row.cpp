/*
 * Shows live performance readings in a strip above the content, and the full log on a page of its
 * own. PerformanceUnder wraps the content and, whenever the app state changes, checks whether the
 * performance plug-in is on; turning on starts the shared AppUsage and inserts the strip, turning
 * off stops it and removes the strip. The strip and the log page both listen to AppUsage::changed
 * and rebuild their widgets from its current samples or lines. PerformanceRules holds the
 * arithmetic apart from the widgets.
 */
#include "quorvel_screens/plugins/performance_row.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/analytics/usage.h"
#include "quorvel_messaging/app_state.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "stelvane_icons/src/icon_data.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::plugins_screens {

namespace lucide = stelvane::icons::lucide;

namespace {

// Compared with the registry's plug-in ids in PerformanceUnder::check; without a match the strip
// stays off.
constexpr const char *kPerformanceId = "performance";

QColor inkAt(QWidget *w, const char *name, QColor fallback)
{
    const auto t = brisomar::BrisomarTheme::maybeOf(w);
    return t ? t->color(QString::fromLatin1(name)) : fallback;
}

QString platformWord()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    // Targets that are neither Windows nor macOS all end up here.
    return QStringLiteral("linux");
#endif
}

// Holds its own copy of the values and does not listen for changes; the row makes a new graph at
// each rebuild.
class UsageGraph : public QWidget {
public:
    explicit UsageGraph(QList<double> values) : _values(std::move(values)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const auto t = brisomar::BrisomarTheme::maybeOf(this);
        const QColor danger = t ? kit::app_colors::danger(*t) : QColor(0xdd3a30);
        QColor accent = inkAt(this, "app-accent", QColor(0x4f5bd5));
        accent.setAlphaF(0.7);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (const auto &bar : PerformanceRules::bars(_values, width(), height())) {
            // Mirrors the bar for right-to-left layouts. At width 360 the newest bar has left 356
            // and width 3, so it moves to 360 - 356 - 3 = 1, at the left edge.
            const double left = rtl ? width() - bar.left - bar.width : bar.left;
            p.fillRect(QRectF(left, height() - bar.height, bar.width, bar.height), bar.danger ? danger : accent);
        }
    }

private:
    QList<double> _values;
};

// The new label has no parent yet, so theme and text scale are read from the context. Without a
// theme the label keeps Qt's default look, and ink and weight go unused.
QLabel *monoLabel(QWidget *context, const QString &text, const QColor &ink, int weight)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    if (const auto t = brisomar::BrisomarTheme::maybeOf(context)) {
        brisomar::TextStyle style = kit::pageText(*t, t->fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(context), ink, std::nullopt, true);
        style.weight = weight;
        kit::inkLabel(label, style, ink);
    }
    return label;
}

} // namespace

QString PerformanceRules::title() { return QStringLiteral("Stelvane 0.13.62 on ") + platformWord(); }

// The frames were counted over 2 seconds in view or 10 seconds out of view, so 120 frames read as
// 60 or 12 per second. Halves round up: 3 frames in view give 1.5, shown as 2.
int PerformanceRules::framesPerSecond(int frames, bool inView)
{
    const double period = inView ? 2.0 : 10.0;
    return int(std::lround(frames / period));
}

QString PerformanceRules::spikesText(int spikes)
{
    return QString::number(spikes) + (spikes == 1 ? QStringLiteral(" spike") : QStringLiteral(" spikes"));
}

// Lays the bars out against the right edge with the last value rightmost. At width 360 the step is
// 4 and a bar is 3 wide, leaving a gap of 1; wider areas keep that step. With more values than
// fit, the oldest get a negative left and fall outside the graph.
QList<PerformanceRules::Bar> PerformanceRules::bars(const QList<double> &values, double width, double height)
{
    QList<Bar> out;
    if (values.isEmpty())
        return out;
    const double step = std::min(width / 90, 4.0);
    const double barWidth = std::max(step - 1, 1.0);
    const qsizetype n = values.size();
    for (qsizetype i = 0; i < n; ++i) {
        const double fraction = std::clamp(values[i] / 100, 0.0, 1.0);
        // Height is clamped but the danger test uses the raw value. At height 20, a value of 40
        // gives 8 pixels, 150 gives the full 20 in danger colour, and 0 still gives 1 pixel so
        // that the slot stays visible.
        out << Bar{width - n * step + i * step, barWidth, std::max(fraction * height, 1.0), values[i] >= 50};
    }
    return out;
}

PerformanceRow::PerformanceRow(AppUsage *usage, std::function<void()> openLog, QWidget *parent)
    : Restyled(parent), _usage(usage), _openLog(std::move(openLog))
{
    setObjectName(QStringLiteral("perf-row"));
    setAccessibleName(tr("Performance"));
    setFixedHeight(PerformanceRules::rowHeight());
    // Made before the first rebuild, which casts layout() to this type without a test.
    new QHBoxLayout(this);
    if (_usage)
        connect(_usage.data(), &AppUsage::changed, this, [this] { rebuild(); });
    rebuild();
}

// Throws away the row's widgets and makes them again from the current usage. With no usage it
// still shows the row, with zero spikes and an empty graph.
void PerformanceRow::rebuild()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    while (QLayoutItem *item = row->takeAt(0)) {
        // Deleting a layout item leaves its widget alive, so the widget is removed separately. It
        // is hidden at once because deleteLater waits for the event loop, and it would otherwise
        // show among the new ones.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const int h = PerformanceRules::rowHeight();
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(8);
    const QColor ink = inkAt(this, "app-ink", Qt::black);
    const QColor ink2 = inkAt(this, "app-ink-2", Qt::darkGray);
    auto *gauge = new brisomar::AppIcon(lucide::gauge, 14);
    gauge->setObjectName(QStringLiteral("perf-gauge"));
    gauge->setColor(ink2);
    row->addWidget(gauge);
    auto *cpu = monoLabel(this, QStringLiteral("CPU –"), ink, 600);
    cpu->setObjectName(QStringLiteral("perf-cpu"));
    row->addWidget(cpu);
    const auto last = _usage ? _usage->last() : std::nullopt;
    // Bytes to megabytes: 157286400 / 1048576 = 150. A sample without a memory reading leaves the
    // label out rather than showing zero.
    if (last && last->memory)
        row->addWidget(monoLabel(this, QString::number(std::llround(*last->memory / 1048576.0)) + QStringLiteral(" MB"),
                                 ink2, 400));
    if (last)
        row->addWidget(monoLabel(this,
                                 QString::number(PerformanceRules::framesPerSecond(last->frames, last->inView)) +
                                     QStringLiteral(" fps"),
                                 ink2, 400));
    const int spikes = _usage ? _usage->spikes() : 0;
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    const QColor danger = t ? kit::app_colors::danger(*t) : QColor(0xdd3a30);
    auto *spikeLabel = monoLabel(this, PerformanceRules::spikesText(spikes), spikes > 0 ? danger : ink2,
                                 spikes > 0 ? 600 : 400);
    spikeLabel->setObjectName(QStringLiteral("perf-spikes"));
    row->addWidget(spikeLabel);
    QList<double> values;
    if (_usage) {
        // A sample without a processor reading counts as 0, which keeps its place in the graph as
        // a one-pixel bar.
        for (const auto &s : _usage->samples())
            values << s.cpu.value_or(0);
    }
    auto *graph = new UsageGraph(values);
    graph->setFixedHeight(h - 10);
    // The only stretch in the row, so the graph takes the width left over and the buttons stay at
    // the end.
    row->addWidget(graph, 1);
    // The label is more than text: it ends the object name, gives the accessible name, and below
    // decides which action the button runs.
    const struct {
        const char *label;
        const char *tip;
        const brisomar::LucideIcon &icon;
    } buttons[] = {{"Log", "Open the performance log", lucide::scrollText},
                   {"Copy", "Copy the performance log", lucide::copy}};
    for (const auto &b : buttons) {
        auto *button = new brisomar::IconTap(b.icon, QString::fromLatin1(b.tip));
        button->setObjectName(QStringLiteral("perf-") + QString::fromLatin1(b.label));
        button->setAccessibleName(tr(b.label));
        button->setBox(h);
        button->setFixedSize(h, h);
        // The bevelled chrome draws its tool icons at their own 24 pixels.
        button->setIconSize(t && brisomar::bevel::isBevelChrome(*t) ? 24 : 0.6 * h);
        // Worked out now and captured by value, since the buttons array is gone by the time of a
        // click.
        const bool copy = QLatin1String(b.label) == QLatin1String("Copy");
        QPointer<PerformanceRow> self(this);
        connect(button, &QAbstractButton::clicked, this, [self, copy] {
            if (!self)
                return;
            if (copy && self->_usage)
                copyPerformanceLog(self, *self->_usage);
            else if (!copy && self->_openLog)
                self->_openLog();
        });
        row->addWidget(button);
    }
}

void PerformanceRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), inkAt(this, "brisomar-bg", palette().window().color()));
    // Drawn after the background, which would otherwise cover this one-pixel line.
    p.fillRect(QRectF(0, height() - 1, width(), 1), inkAt(this, "app-rule", palette().mid().color()));
}

// Takes a reference, so callers must first test that their usage still exists, as the row and the
// log page do.
void copyPerformanceLog(QWidget *context, AppUsage &usage)
{
    QApplication::clipboard()->setText(usage.text());
    kit::common::toast(context, QObject::tr("Performance log copied"));
}

PerformanceUnder::PerformanceUnder(QWidget *content, PluginRegistry *registry, PluginStore *store,
                                   QPointer<AppState> state, QPointer<AppUsage> usage, QWidget *parent)
    : QWidget(parent), _content(content), _registry(registry), _store(store), _state(std::move(state)),
      _usage(std::move(usage))
{
    setObjectName(QStringLiteral("performance-under"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // The content has the stretch, so the strip above takes only its own fixed height.
    lay->addWidget(content, 1);
    setFocusProxy(content);
    if (_state)
        connect(_state.data(), &AppState::changed, this, [this] { check(); });
    // Checked once without waiting for a signal, so a plug-in that is already on has its strip
    // from the start. The layout must exist by now.
    check();
}

// Pairs with the start in check(), so the shared usage does not go on measuring for a strip that
// is gone.
PerformanceUnder::~PerformanceUnder()
{
    if (_on && _usage)
        _usage->stop();
}

// Works out whether the plug-in is on and acts only when that differs from _on, so repeated state
// changes neither start the usage twice nor add a second strip. A missing registry, a missing
// store or an id not found all count as off.
void PerformanceUnder::check()
{
    bool on = false;
    if (_registry && _store) {
        for (const auto &p : _registry->plugins()) {
            if (p->id() == QLatin1String(kPerformanceId)) {
                on = _registry->isOn(*p, *_store);
                break;
            }
        }
    }
    if (on == _on || !_usage)
        return;
    _on = on;
    auto *lay = static_cast<QVBoxLayout *>(layout());
    if (on) {
        _usage->setTitle(PerformanceRules::title());
        _usage->start();
        _strip = new PerformanceRow(_usage, [this] { openLog(); });
        // Index 0 puts the strip above the content, and the layout makes it a child of this
        // widget.
        lay->insertWidget(0, _strip);
    } else {
        _usage->stop();
        if (_strip) {
            // A hidden widget takes no room in the layout, so the content gets the space back
            // before the strip is deleted.
            _strip->hide();
            _strip->deleteLater();
            _strip = nullptr;
        }
    }
}

void PerformanceUnder::openLog()
{
    if (!_usage)
        return;
    auto *page = new PerformanceLogPage(_usage);
    page->setObjectName(QStringLiteral("performance-log"));
    // A navigator, when set, receives the page directly; otherwise the push starts from the
    // content widget alone.
    if (_navigator)
        kit::common::pushOn(_navigator, _content, page);
    else
        kit::common::push(_content, page);
}

// Builds the heading and its buttons once. Later changes refill only _holder, so the buttons stay
// in place while the log is redrawn.
PerformanceLogPage::PerformanceLogPage(AppUsage *usage, QWidget *parent) : Restyled(parent), _usage(usage)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    QPointer<PerformanceLogPage> self(this);
    const auto action = [&](brisomar::LucideIcon icon, const QString &label, const char *key, auto run) {
        auto *tap = new brisomar::IconTap(icon, label);
        tap->setIconSize(20);
        tap->setObjectName(QString::fromLatin1(key));
        // Tests both the page and the usage before run, which is why the two actions below can use
        // _usage without a test of their own.
        connect(tap, &QAbstractButton::clicked, this, [self, run] {
            if (self && self->_usage)
                run(self);
        });
        return tap;
    };
    _holder = new QWidget;
    _holder->setObjectName(QStringLiteral("perf-log-body"));
    auto *body = new QVBoxLayout(_holder);
    body->setContentsMargins(0, 0, 0, 0);
    brisomar::QuorvelPageOptions o;
    o.heading = tr("Performance log");
    o.showBack = true;
    o.body = _holder;
    o.trailing = {action(lucide::copy, tr("Copy the log"), "perf-log-copy",
                         [](PerformanceLogPage *p) { copyPerformanceLog(p, *p->_usage); }),
                  action(lucide::x, tr("Clear the log"), "perf-log-clear",
                         [](PerformanceLogPage *p) { p->_usage->clear(); })};
    lay->addWidget(new brisomar::QuorvelPage(std::move(o)));
    if (_usage)
        connect(_usage.data(), &AppUsage::changed, this, [this] { rebuild(); });
    rebuild();
}

// Refills the holder with either the empty notice or a new scroll area. Since the area is new each
// time, any change to the log takes the reader back to the newest line and drops a text selection.
void PerformanceLogPage::rebuild()
{
    auto *body = static_cast<QVBoxLayout *>(_holder->layout());
    while (QLayoutItem *item = body->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QStringList lines = _usage ? _usage->lines() : QStringList();
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    if (lines.isEmpty()) {
        auto *empty = new QLabel(tr("Nothing yet. A line is written for each spike, and one a minute."));
        empty->setObjectName(QStringLiteral("perf-log-empty"));
        empty->setTextFormat(Qt::PlainText);
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        if (t) {
            const QColor ink2 = t->color(QStringLiteral("app-ink-2"));
            kit::inkLabel(empty, kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this),
                                               ink2),
                          ink2);
        }
        body->addWidget(empty, 1);
        return;
    }
    // Oldest first from the top, held at the bottom, so the newest line sits
    // at the bottom and the view starts there.
    auto *lines_ = new QWidget;
    auto *column = new QVBoxLayout(lines_);
    // Without a theme this size serves only the spacing: 12 * 0.35 = 4.2, rounded to 4.
    const double size = t ? t->fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this) : 12;
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(int(std::lround(size * 0.35)));
    column->addStretch(1);
    const QColor ink = inkAt(this, "app-ink", Qt::black);
    const QColor danger = t ? kit::app_colors::danger(*t) : QColor(0xdd3a30);
    for (const QString &line : lines) {
        auto *label = new QLabel(line);
        label->setObjectName(QStringLiteral("perf-log-line"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The colour rests on the line's text: it must contain "Spike:" exactly, capital and colon
        // included.
        const QColor color = line.contains(QLatin1String("Spike:")) ? danger : ink;
        if (t)
            kit::inkLabel(label, kit::pageText(*t, size, color, 1.35, true), color);
        else {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, color);
            label->setPalette(pal);
        }
        column->addWidget(label);
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("perf-log"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the column follow the view's width, so long lines wrap, and fill at least its height,
    // so the stretch can push a short log down.
    scroll->setWidgetResizable(true);
    scroll->setWidget(lines_);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget, which turns this fill on; left on, it would cover the page's
    // background.
    lines_->setAutoFillBackground(false);
    body->addWidget(scroll, 1);
    QPointer<QScrollArea> held(scroll);
    const auto toBottom = [held] {
        if (held)
            held->verticalScrollBar()->setValue(held->verticalScrollBar()->maximum());
    };
    // The scroll range is known only once the lines have been laid out and wrapped, so the jump to
    // the end is repeated whenever the range changes, which a resize can also cause.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll, toBottom);
    toBottom();
}

} // namespace quorvel::plugins_screens
