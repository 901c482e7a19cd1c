// The console's start, as a user sees it: from starting the program to the
// first correct frame of its window (the welcome laid out: its pieces one
// under another, none over another), against a bare Qt program that shows
// an empty window of the same size, 1280×720 (bare_window.cpp, linking Qt
// alone). Each round starts both as fresh processes (the console with its
// own home folder, made by a first start and kept across rounds); "ratio" is the
// console's time over the bare window's (goal: within 1.5). "stale_frames"
// counts frames the console painted before its first correct one, and
// "shown_empty" frames of its window before the console was in it.
//
// Runs on the platform in QT_QPA_PLATFORM (offscreen when there is no
// display); STELVANE_START_ROUNDS sets the rounds (8).
#include "stelvane_admin/admin_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

namespace {

qint64 realNs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void report(int staleFrames, int emptyFrames) {
    std::printf("frame_ns=%lld stale=%d empty=%d\n", (long long)realNs(), staleFrames, emptyFrames);
    std::fflush(stdout);
}

// With STELVANE_START_TRACE set, a child prints when it reaches each step.
void mark(const char *step) {
    static const bool on = qEnvironmentVariableIsSet("STELVANE_START_TRACE");
    if (on)
        std::fprintf(stderr, "%s %lld\n", step, (long long)realNs());
}

// The welcome is correct when the children of its column stand one under
// another in their order and each has its room (no piece 3 px wide).
bool welcomeLaidOut(QWidget *title) {
    QWidget *col = title->parentWidget();
    if (!col || !col->layout() || !title->isVisible())
        return false;
    int bottom = -1;
    for (int i = 0; i < col->layout()->count(); ++i) {
        QLayoutItem *item = col->layout()->itemAt(i);
        const QRect g = item->geometry();
        if (QWidget *w = item->widget(); w && w->isVisible()) {
            if (w->height() < w->minimumSizeHint().height() || (w->sizeHint().width() > 20 && w->width() < 20))
                return false;
            const QRect at(w->mapTo(col, QPoint(0, 0)), w->size());
            if (at.top() < bottom)
                return false;
            bottom = std::max(bottom, at.bottom() + 1);
        } else if (item->layout() && !g.isEmpty()) {
            if (g.top() < bottom)
                return false;
            bottom = std::max(bottom, g.bottom() + 1);
        }
    }
    return bottom > 0;
}

// Watches the paints of the program's window: the first correct welcome ends it.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget *window) : _window(window) {}

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == _window && e->type() == QEvent::Show)
            mark("window shown");
        if (o == _window && e->type() == QEvent::ChildAdded)
            mark("root in window");
        if (e->type() != QEvent::Paint || _done)
            return false;
        if (o == _window && !_window->findChild<QWidget *>(QStringLiteral("admin-welcome-title")))
            ++_empty;
        if (o->objectName() == u"admin-welcome-title") {
            mark("title painted");
            if (welcomeLaidOut(static_cast<QWidget *>(o))) {
                _done = true;
                report(_stale, _empty);
                QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            } else {
                ++_stale;
            }
        }
        return false;
    }

private:
    QPointer<QWidget> _window;
    int _stale = 0, _empty = 0;
    bool _done = false;
};

QCoro::Task<void> runConsole(QPointer<QWidget> window) {
    try {
        auto starting = stelvane::admin::adminMain(window, {});
        co_await std::move(starting);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "start-up failed: %s\n", e.what());
        QCoreApplication::exit(2);
    }
}

int childConsole(int argc, char **argv) {
    mark("main");
    QApplication app(argc, argv);
    mark("application");
    QApplication::setApplicationName(QStringLiteral("Tessaline"));
    auto *window = new QWidget;
    window->setGeometry(10, 10, 1280, 720);
    FrameWatch watch(window);
    app.installEventFilter(&watch);
    auto task = runConsole(window);
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(3); });
    const int code = app.exec();
    delete window;
    return code;
}

struct Started {
    double ms = 0;
    int stale = 0;
    int empty = 0;
    bool ok = false;
};

Started startChild(const QString &mode, const QString &home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!home.isEmpty()) {
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    }
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 t0 = realNs();
    // The bare window is a program of its own that links Qt alone.
    if (mode == u"--bare")
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_admin_bare_window"), {});
    else
        p.start(QCoreApplication::applicationFilePath(), {mode});
    Started s;
    if (qEnvironmentVariableIsSet("STELVANE_START_TRACE"))
        std::fprintf(stderr, "start %lld\n", (long long)t0);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return s;
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (qEnvironmentVariableIsSet("STELVANE_START_TRACE"))
        std::fprintf(stderr, "%s", p.readAllStandardError().constData());
    for (const QString &line : out.split(u'\n')) {
        if (!line.startsWith(u"frame_ns="))
            continue;
        for (const QString &field : line.split(u' ')) {
            const auto kv = field.split(u'=');
            if (kv.size() != 2)
                continue;
            if (kv[0] == u"frame_ns")
                s.ms = double(kv[1].toLongLong() - t0) / 1e6;
            else if (kv[0] == u"stale")
                s.stale = kv[1].toInt();
            else if (kv[0] == u"empty")
                s.empty = kv[1].toInt();
        }
        s.ok = true;
    }
    return s;
}

void StartToFirstFrame(benchmark::State &state) {
    QTemporaryDir home;
    // A first start makes the folders; the rounds measure starts after it.
    startChild(QStringLiteral("--console"), home.path());
    double console = 0, bare = 0;
    int stale = 0, empty = 0, rounds = 0, failed = 0;
    for (auto _ : state) {
        const Started b = startChild(QStringLiteral("--bare"), QString());
        const Started c = startChild(QStringLiteral("--console"), home.path());
        if (!b.ok || !c.ok) {
            ++failed;
            continue;
        }
        bare += b.ms;
        console += c.ms;
        stale += c.stale;
        empty += c.empty;
        ++rounds;
    }
    if (rounds == 0) {
        state.SkipWithError("no start reached its first frame");
        return;
    }
    state.counters["console_ms"] = console / rounds;
    state.counters["bare_ms"] = bare / rounds;
    state.counters["ratio"] = bare > 0 ? console / bare : 0;
    state.counters["stale_frames"] = double(stale) / rounds;
    state.counters["shown_empty"] = double(empty) / rounds;
    state.counters["failed"] = failed;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && qstrcmp(argv[1], "--console") == 0)
        return childConsole(argc, argv);
    QCoreApplication app(argc, argv);
    const int rounds = qEnvironmentVariableIntValue("STELVANE_START_ROUNDS");
    benchmark::RegisterBenchmark("StartToFirstFrame", StartToFirstFrame)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(rounds > 0 ? rounds : 8);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
