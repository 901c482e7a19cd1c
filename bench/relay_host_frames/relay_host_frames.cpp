// The console's frames while the relay it hosts forwards the outside load
// generator's traffic: a window repainted by a 16 ms timer (a traffic chart
// over the relay's statistics), the longest gap between its frames and the
// 99th percentile, with the relay on its own thread and, for comparison in
// the same run, on the window's thread.
//
// Run: bench_relay_host_frames [relay_load options, e.g. --secs 3 --pairs 100]
// It runs relay_load twice (--servers relay --only peak,paced), as the relay
// server of each run: STELVANE_RELAY_THREAD=own, then =ui. Each server
// writes its frame figures to a file every 250 ms (relay_load ends it with
// SIGKILL), read here at the end. A first run without load gives the floor
// the machine sets.

#include "bench/relay_host/bench_hosted_relay.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/standalone/secret_seal.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quorvel::relay_host;

namespace {

// A loopback port nothing listens on.
quint16 framesClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The window: a traffic chart over the hosted relay's minute series and a
// moving sweep, painted on every timer tick; each paint notes its gap.
class ChartWindow : public QWidget {
public:
    explicit ChartWindow(RelayHost *host) : _host(host)
    {
        resize(900, 540);
        _clock.start();
    }
    std::vector<qint64> gapsUs;
    qint64 longestPaintUs = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qint64 now = _clock.nsecsElapsed() / 1000;
        if (_last > 0)
            gapsUs.push_back(now - _last);
        _last = now;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(24, 26, 32));
        const auto &series = _host->stats().minute;
        const double phase = double(now % 2000000) / 2000000.0;
        QPainterPath path;
        const int n = 240;
        for (int i = 0; i < n; ++i) {
            double v = 0.5 + 0.4 * std::sin((double(i) / n + phase) * 6.283 * 3);
            if (!series.empty()) {
                const auto &pt = series[size_t(i) % series.size()];
                v = std::min(1.0, v * 0.5 + double(pt.first % 1000) / 2000.0);
            }
            const QPointF at(20 + (width() - 40) * double(i) / (n - 1), height() - 40 - (height() - 80) * v);
            if (i == 0)
                path.moveTo(at);
            else
                path.lineTo(at);
        }
        p.setPen(QPen(QColor(90, 200, 255), 2));
        p.drawPath(path);
        p.setPen(QColor(230, 230, 230));
        p.drawText(20, 24, QStringLiteral("%1 connections").arg(_host->stats().connections));
        longestPaintUs = std::max(longestPaintUs, _clock.nsecsElapsed() / 1000 - now);
    }

private:
    RelayHost *_host;
    QElapsedTimer _clock;
    qint64 _last = 0;
};

void writeFigures(const QString &path, const std::vector<qint64> &gapsUs, qint64 longestPaintUs)
{
    std::vector<qint64> sorted = gapsUs;
    std::sort(sorted.begin(), sorted.end());
    const double maxMs = sorted.empty() ? 0 : double(sorted.back()) / 1000;
    const double p99Ms = sorted.empty() ? 0 : double(sorted[size_t(double(sorted.size() - 1) * 0.99)]) / 1000;
    // A frame is missed when a gap spans more than two 16 ms periods: the
    // thread stalled for over 16 ms.
    const auto missed = std::count_if(sorted.begin(), sorted.end(), [](qint64 g) { return g > 32000; });
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(QStringLiteral("frames %1, longest gap %2 ms, p99 gap %3 ms, gaps over 32 ms %4, longest paint %5 ms\n")
                .arg(sorted.size())
                .arg(maxMs, 0, 'f', 2)
                .arg(p99Ms, 0, 'f', 2)
                .arg(missed)
                .arg(double(longestPaintUs) / 1000, 0, 'f', 2)
                .toLatin1());
    f.commit();
}

// The relay server relay_load starts: the console's hosted relay with a
// loopback listener on its thread, and the window.
int serveHosted(int argc, char **argv)
{
    QApplication app(argc, argv);
    quorvel::Net::setHomeHub(QStringLiteral("ws://127.0.0.1:%1/hub").arg(framesClosedPort()));
    BenchHostedRelay hosted;
    RelayHost &host = hosted.host();
    // The load comes in on a loopback listener made on the relay's thread
    // (the local-network door lets few connections in from one address).
    const quint16 port = hosted.start();
    if (port == 0)
        return 1;

    ChartWindow window(&host);
    window.show();
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, &window, [&window] { window.repaint(); });
    frames.start(16);
    const QString out = qEnvironmentVariable("RELAY_HOST_FRAMES_OUT");
    QTimer note;
    QObject::connect(&note, &QTimer::timeout, [&] { writeFigures(out, window.gapsUs, window.longestPaintUs); });
    note.start(250);

    std::printf("%u\n", unsigned(port));
    std::fflush(stdout);
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--serve-relay")
        return serveHosted(argc, argv);

    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QStringList passed;
    for (int i = 1; i < argc; ++i)
        passed << QString::fromLocal8Bit(argv[i]);
    // The floor: the window and the idle hosted relay, without load, for as
    // long as a loaded run takes about.
    {
        const QString out = dir.filePath(QStringLiteral("frames-idle"));
        QProcess idle;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RELAY_HOST_FRAMES_OUT"), out);
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        idle.setProcessEnvironment(env);
        idle.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        idle.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve-relay")});
        idle.waitForReadyRead(30000);
        QThread::msleep(5000);
        idle.kill();
        idle.waitForFinished(5000);
        QFile figures(out);
        if (figures.open(QIODevice::ReadOnly))
            std::printf("window frames (idle relay, no load): %s", figures.readAll().constData());
        std::fflush(stdout);
    }
    for (const char *where : {"own", "ui"}) {
        const QString out = dir.filePath(QStringLiteral("frames-%1").arg(QLatin1String(where)));
        QProcess load;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RELAY_LOAD_SERVER"), QCoreApplication::applicationFilePath());
        env.insert(QStringLiteral("STELVANE_RELAY_THREAD"), QLatin1String(where));
        env.insert(QStringLiteral("RELAY_HOST_FRAMES_OUT"), out);
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        load.setProcessEnvironment(env);
        load.setProcessChannelMode(QProcess::ForwardedChannels);
        load.start(QStringLiteral(RELAY_LOAD_EXE),
                   QStringList{QStringLiteral("--servers"), QStringLiteral("relay"), QStringLiteral("--only"),
                               QStringLiteral("peak,paced")} +
                       passed);
        std::printf("== relay on %s\n", where[0] == 'o' ? "its own thread" : "the window's thread");
        std::fflush(stdout);
        load.waitForFinished(-1);
        QFile figures(out);
        if (figures.open(QIODevice::ReadOnly))
            std::printf("window frames (relay on %s): %s", where, figures.readAll().constData());
        else
            std::printf("window frames (relay on %s): none written\n", where);
        std::fflush(stdout);
    }
    return 0;
}
