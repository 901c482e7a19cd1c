// The console's start, as a user sees it: from starting the program to the
// first correct frame of its window (the welcome laid out: its pieces one
// under another, none over another), against a bare Qt program that shows
// an empty window of the same size, 1280×720 (bare_window.cpp, linking Qt
// alone), and against the same bare program whose window holds one line of
// words (the welcome's title in a label: what any window with words pays for
// its fonts). The console is started as start_console.cpp, a program that
// links the console alone, as the app does. Each round starts the three as
// fresh processes (the console with its own home folder, made by a first
// start and kept across rounds); "ratio" is the console's median time over
// the bare window's median (goal: within 1.5), "ratio_text" over the one
// line's, the means beside them. "stale_frames" counts frames the console
// painted before its first correct one, and "shown_empty" frames of its
// window before the console was in it.
//
// Runs on the window system, as a user starts it: on the display in DISPLAY,
// or, with none, on a private X server of its own (Xvfb) when one is
// installed; with none of those, or with QT_QPA_PLATFORM set, on that
// platform (offscreen), where no window system costs either program
// anything. "on_display" says which. STELVANE_START_ROUNDS sets the
// rounds (8).
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace {

// Whether the rounds run on a window system (set once, in main).
bool onDisplay = false;

qint64 realNs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct Started {
    double ms = 0;
    int stale = 0;
    int empty = 0;
    bool ok = false;
};

enum class Child { bare, text, console };

Started startChild(Child child, const QString &home) {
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
    const bool bare = child != Child::console;
    p.start(QCoreApplication::applicationDirPath() +
                (bare ? QStringLiteral("/bench_admin_bare_window") : QStringLiteral("/bench_admin_start_console")),
            child == Child::text ? QStringList{QStringLiteral("--text")} : QStringList{});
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

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double meanOf(const std::vector<double> &v) {
    double sum = 0;
    for (double x : v)
        sum += x;
    return sum / double(v.size());
}

void StartToFirstFrame(benchmark::State &state) {
    QTemporaryDir home;
    // A first start makes the folders; the rounds measure starts after it.
    startChild(Child::console, home.path());
    std::vector<double> console, bare, text;
    int stale = 0, empty = 0, failed = 0;
    for (auto _ : state) {
        const Started b = startChild(Child::bare, QString());
        const Started t = startChild(Child::text, QString());
        const Started c = startChild(Child::console, home.path());
        if (!b.ok || !t.ok || !c.ok) {
            ++failed;
            continue;
        }
        bare.push_back(b.ms);
        text.push_back(t.ms);
        console.push_back(c.ms);
        stale += c.stale;
        empty += c.empty;
    }
    if (console.empty()) {
        state.SkipWithError("no start reached its first frame");
        return;
    }
    const double rounds = double(console.size());
    state.counters["console_ms"] = medianOf(console);
    state.counters["bare_ms"] = medianOf(bare);
    state.counters["console_mean_ms"] = meanOf(console);
    state.counters["bare_mean_ms"] = meanOf(bare);
    state.counters["text_ms"] = medianOf(text);
    state.counters["text_mean_ms"] = meanOf(text);
    state.counters["ratio"] = medianOf(bare) > 0 ? medianOf(console) / medianOf(bare) : 0;
    state.counters["ratio_text"] = medianOf(text) > 0 ? medianOf(console) / medianOf(text) : 0;
    state.counters["stale_frames"] = double(stale) / rounds;
    state.counters["shown_empty"] = double(empty) / rounds;
    state.counters["failed"] = failed;
    state.counters["on_display"] = onDisplay ? 1 : 0;
}

// A private X server for the rounds, on a display number it picks itself.
class PrivateDisplay {
public:
    PrivateDisplay() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return;
        _server.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp")});
        QByteArray said;
        while (!said.contains('\n') && _server.waitForReadyRead(5000))
            said += _server.readAllStandardOutput();
        bool ok = false;
        const int number = said.trimmed().toInt(&ok);
        if (ok)
            _display = ":" + QByteArray::number(number);
    }
    ~PrivateDisplay() {
        if (_server.state() == QProcess::NotRunning)
            return;
        _server.terminate();
        if (!_server.waitForFinished(3000))
            _server.kill();
        _server.waitForFinished();
    }
    QByteArray display() const { return _display; }

private:
    QProcess _server;
    QByteArray _display;
};


} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::optional<PrivateDisplay> own;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        own.emplace();
        if (!own->display().isEmpty())
            qputenv("DISPLAY", own->display());
        else
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    onDisplay = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY");
    const int rounds = qEnvironmentVariableIntValue("STELVANE_START_ROUNDS");
    benchmark::RegisterBenchmark("StartToFirstFrame", StartToFirstFrame)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(rounds > 0 ? rounds : 8);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
