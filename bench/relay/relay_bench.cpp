// Forwarded direct frames per second and latency through the relay, beside
// minimal forwarders of the same shape (id to socket, forward, text ack) on
// Node.js ws and on QWebSocketServer; sign-ins per second and memory per idle
// signed-in socket. Every server runs as a child process on loopback.
//
// Run: bench_relay [--benchmark_filter=...]. The Node forwarder needs
// `npm install` in bench/relay/node_forwarder first.

#include "bench/relay/bench_parts.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/p256.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/epoll_dispatcher.h"
#include "stelvane_base/json.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <cstdio>
#include <memory>
#include <vector>

#include <malloc.h>
#include <unistd.h>

using namespace quorvel::relay;
using stelvane::Json;

namespace {

// Compares three kinds of server. The executable plays several parts, chosen in main from its
// arguments: a server, a client process or the benchmark itself. The benchmark starts a Server
// child and learns its port from stdout, then for the load runs starts a ClientGroup whose
// children sign in Peer pairs and take run commands over stdin. In each child, drive sends stamped
// frames and collects latencies, and the results return as text lines that ClientGroup merges.
// Sign-in and memory runs use Peers in the benchmark process instead.
enum class Kind { Relay, Qt, Node };
// These names are also the argument passed to a client process, and main maps them back, so the
// two must stay in step.
const char *nameOf(Kind k) { return k == Kind::Relay ? "relay" : k == Kind::Qt ? "qt" : "node"; }

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Tests the condition before looking at the clock, so one that already holds succeeds even with a
// bound of 0. Returns false on timeout, which also makes it usable as a plain timed wait.
bool waitUntil(const std::function<bool()> &done, int boundMs = 10000)
{
    QElapsedTimer t;
    t.start();
    // Block on the event loop (no spinning, so the servers keep the CPU); the tick bounds each wait.
    QTimer tick;
    tick.start(2);
    while (!done()) {
        if (t.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// ---- the servers (child processes) ----

// RELAY_BENCH_LOOP_TRACE=1: every two seconds, the loop's turns on stderr
// (how long each ran between waking and blocking, and how long it slept).
void traceLoopTurns()
{
    if (qEnvironmentVariableIntValue("RELAY_BENCH_LOOP_TRACE") == 0)
        return;
    struct Trace {
        qint64 awoke = 0, blocked = 0, awokeCpu = 0;
        std::vector<qint64> busy, busyCpu, asleep;
    };
    auto threadCpuNs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    };
    // The trace and the report timer are never deleted: the signal handlers use them for as long
    // as the process runs.
    auto *t = new Trace;
    auto *d = QAbstractEventDispatcher::instance();
    QObject::connect(d, &QAbstractEventDispatcher::awake, [t, threadCpuNs] {
        const qint64 now = steadyNs();
        if (t->blocked)
            t->asleep.push_back(now - t->blocked);
        t->awoke = now;
        t->awokeCpu = threadCpuNs();
    });
    QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [t, threadCpuNs] {
        const qint64 now = steadyNs();
        if (t->awoke) {
            t->busy.push_back(now - t->awoke);
            // CPU time of this thread beside the wall time above: a gap between them is time the
            // turn was under way but the thread was not running.
            t->busyCpu.push_back(threadCpuNs() - t->awokeCpu);
        }
        t->blocked = now;
    });
    auto *report = new QTimer;
    QObject::connect(report, &QTimer::timeout, [t] {
        auto line = [](const char *what, std::vector<qint64> &v) {
            if (v.empty())
                return;
            std::sort(v.begin(), v.end());
            // The vector is sorted, so what lies past upper_bound is the count above 1,000,000 ns.
            // The p99 index is size * 99 / 100, for 200 turns index 198, and stays below the size.
            const qint64 over = qint64(v.end() - std::upper_bound(v.begin(), v.end(), qint64(1000000)));
            std::fprintf(stderr, "loop %s: %zu turns, p50 %lld us, p99 %lld us, max %lld us, %lld over 1 ms\n", what,
                         v.size(), (long long)v[v.size() / 2] / 1000, (long long)v[v.size() * 99 / 100] / 1000,
                         (long long)v.back() / 1000, (long long)over);
            v.clear();
        };
        line("busy", t->busy);
        line("busy on CPU", t->busyCpu);
        line("asleep", t->asleep);
    });
    report->start(2000);
}

// RELAY_BENCH_HEAP_TRACE=n: every n ms (at least 50), the heap's size, what is in use
// and what is free inside it, on stderr. RELAY_BENCH_QUIT_AFTER_MS=n: exits
// normally after n ms, so a heap profiler wrapped around the server sees
// what is still held then.
void traceHeap()
{
    if (const int every = qEnvironmentVariableIntValue("RELAY_BENCH_HEAP_TRACE"); every > 0) {
        auto *report = new QTimer;
        QObject::connect(report, &QTimer::timeout, [] {
            // arena leaves out blocks that malloc mapped separately; hblkhd holds those, and they
            // count as both size and use.
            const struct mallinfo2 m = mallinfo2();
            std::fprintf(stderr, "heap: %zu bytes, %zu in use, %zu free\n", m.arena + m.hblkhd, m.uordblks + m.hblkhd,
                         m.fordblks);
        });
        report->start(std::max(every, 50));
    }
    if (const int ms = qEnvironmentVariableIntValue("RELAY_BENCH_QUIT_AFTER_MS"); ms > 0)
        QTimer::singleShot(ms, [] { std::exit(0); });
}

int serveRelay()
{
    // The callback runs once the relay is listening and its port is printed, just before the loop
    // starts. The traces go to stderr because the parent reads stdout for the port.
    return bench::serveRelayOnLoopback([] {
        traceLoopTurns();
        traceHeap();
    });
}

int serveQt()
{
    QWebSocketServer server(QStringLiteral("forwarder"), QWebSocketServer::NonSecureMode);
    QHash<QByteArray, QWebSocket *> byId;
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&] {
        QWebSocket *s = server.nextPendingConnection();
        // One id per socket, shared by its three handlers; it stays empty until the hello, which
        // is how the message handlers tell whether the socket has signed in.
        auto id = std::make_shared<QByteArray>();
        QObject::connect(s, &QWebSocket::textMessageReceived, s, [&, s, id](const QString &text) {
            if (!id->isEmpty())
                return;
            auto j = stelvane::parseJson(text.toUtf8());
            if (!j || !j->contains("id"))
                return;
            *id = QByteArray::fromHex(QByteArray::fromStdString((*j)["id"].get<std::string>()));
            byId.insert(*id, s);
            s->sendTextMessage(QStringLiteral("{\"ok\":true}"));
        });
        QObject::connect(s, &QWebSocket::binaryMessageReceived, s, [&, s, id](const QByteArray &f) {
            if (id->isEmpty() || f.size() < 22 || f[0] != 1)
                return;
            const quint32 seq = (quint32(uint8_t(f[1])) << 24) | (quint32(uint8_t(f[2])) << 16)
                              | (quint32(uint8_t(f[3])) << 8) | quint32(uint8_t(f[4]));
            // value gives a null pointer for an id that is not in the table, and the ack then says
            // here is false.
            QWebSocket *target = byId.value(f.mid(5, 16));
            if (target)
                target->sendBinaryMessage(QByteArray(1, '\1') + *id + f.mid(21));
            s->sendTextMessage(QStringLiteral("{\"ack\":%1,\"here\":%2}").arg(seq).arg(target ? "true" : "false"));
        });
        QObject::connect(s, &QWebSocket::disconnected, s, [&, s, id] {
            if (byId.value(*id) == s)
                byId.remove(*id);
            s->deleteLater();
        });
    });
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    std::printf("%u\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// ---- the client side ----

struct Server {
    std::unique_ptr<QProcess> process;
    quint16 port = 0;
    // Empty when the server started. Callers check it before using the port, since a constructor
    // that gave up leaves port at 0.
    QString error;

    explicit Server(Kind kind)
    {
        process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (kind == Kind::Node) {
            const QString dir = QStringLiteral(RELAY_BENCH_NODE_DIR);
            if (!QDir(dir + "/node_modules/ws").exists()) {
                error = "run npm install in " + dir;
                return;
            }
            process->start("node", {dir + "/forwarder.js"});
        } else {
            process->start(QCoreApplication::applicationFilePath(),
                           {kind == Kind::Relay ? "--serve-relay" : "--serve-qt"});
        }
        if (!process->waitForStarted(5000) || !waitUntil([&] { return process->canReadLine(); }, 10000)) {
            error = "server did not start";
            return;
        }
        port = quint16(process->readLine().trimmed().toUInt());
    }
    ~Server()
    {
        process->kill();
        process->waitForFinished(5000);
    }
    // Processor time the server has used, in microseconds.
    qint64 cpuMicros() const
    {
        QFile f(QStringLiteral("/proc/%1/stat").arg(process->processId()));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        // The command name may contain spaces and parentheses, so the search is for the last one;
        // + 2 also skips the space after it.
        const QByteArray stat = f.readAll();
        // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return 0;
        // Clock ticks to microseconds: with 100 ticks a second, 150 user and 50 system ticks give
        // 2,000,000. Short intervals are only as fine as one tick.
        return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000000 / sysconf(_SC_CLK_TCK);
    }
    qint64 rssBytes() const
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(process->processId()));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        return 0;
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/hub").arg(port)); }
};

using Account = bench::BenchAccount;

// One signed-in client socket.
struct Peer : QObject {
    QWebSocket ws;
    Account account;
    bool signedIn = false;
    bool failed = false;
    std::function<void(const Json &)> onText;
    std::function<void(const QByteArray &)> onBinary;

    void start(Kind kind, const QUrl &url)
    {
        // A socket lost before sign-in counts as failed, which ends signInAll's wait for it; a
        // close after sign-in does not.
        connect(&ws, &QWebSocket::disconnected, this, [this] { failed = !signedIn || failed; });
        connect(&ws, &QWebSocket::textMessageReceived, this, [this, kind](const QString &t) {
            auto j = stelvane::parseJson(t.toUtf8());
            if (!j)
                return;
            if (!signedIn) {
                // The relay speaks first: its hello carries a hex challenge, which is signed with
                // the account's secret and returned with the id and public key. The ok that
                // follows completes sign-in, and any other JSON message marks the peer as failed.
                if (j->contains("hello") && kind == Kind::Relay) {
                    const QByteArray ch = QByteArray::fromHex(QByteArray::fromStdString((*j)["hello"].get<std::string>()));
                    const QByteArray sig = P256::sign(account.secret, Hub::signedV1(ch));
                    ws.sendTextMessage(QString::fromUtf8(stelvane::dumpJson(
                        Json{{"id", stelvane::toStd(account.id)}, {"key", account.key.toBase64().toStdString()},
                             {"sig", sig.toBase64().toStdString()}})));
                } else if (j->value("ok", false)) {
                    signedIn = true;
                } else {
                    failed = true;
                }
                return;
            }
            if (onText)
                onText(*j);
        });
        connect(&ws, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &b) {
            if (onBinary)
                onBinary(b);
        });
        // The plain forwarders wait for the client, so the id goes out on connecting. The handlers
        // are in place before open, so no signal is missed.
        if (kind != Kind::Relay)
            connect(&ws, &QWebSocket::connected, this, [this] {
                ws.sendTextMessage(QString::fromUtf8(stelvane::dumpJson(Json{{"id", stelvane::toStd(account.id)}})));
            });
        ws.open(url);
    }
};

bool signInAll(std::vector<std::unique_ptr<Peer>> &peers, Kind kind, const QUrl &url)
{
    for (auto &p : peers)
        p->start(kind, url);
    // Each peer must settle one way or the other before the wait ends, so a single failure is
    // reported only after the rest have finished or 60 s have passed.
    return waitUntil([&] {
        return std::all_of(peers.begin(), peers.end(), [](const auto &p) { return p->signedIn || p->failed; });
    }, 60000) && std::none_of(peers.begin(), peers.end(), [](const auto &p) { return p->failed; });
}

// size is the payload, raised to 8 to fit the time stamp: 64 gives an 85-byte frame, 4 gives 29.
// The target must be 16 bytes to end where the payload begins, at 21.
QByteArray directFrame(quint32 seq, const QByteArray &to, int size)
{
    QByteArray f(21 + std::max(size, 8), '\0');
    f[0] = 1;
    for (int i = 0; i < 4; ++i)
        f[1 + i] = char(seq >> (24 - 8 * i));
    std::copy(to.begin(), to.end(), f.begin() + 5);
    // The steady clock's value in host byte order; it is read back by a receiver in the same
    // process, so neither needs converting.
    const qint64 t = steadyNs();
    std::memcpy(f.data() + 21, &t, 8);
    return f;
}

// Latencies in whole microseconds: microseconds -> count.
using Histogram = std::map<qint64, qint64>;

struct Load {
    // Frames received within the timed part; latencies also holds those that arrived during the
    // drain, so its counts can add up to more.
    qint64 frames = 0;
    double seconds = 0;
    Histogram latencies;
};

double percentile(const Histogram &h, double q)
{
    qint64 total = 0;
    for (const auto &[us, n] : h)
        total += n;
    // For 3 frames at 10 us and 1 at 20 us, q 0.5 wants 2 and returns 10, since 3 > 2; q 0.99
    // wants 3 and goes on to 20.
    const qint64 want = qint64(q * double(total));
    qint64 seen = 0;
    for (const auto &[us, n] : h) {
        seen += n;
        if (seen > want)
            return double(us);
    }
    return h.empty() ? 0 : double(h.rbegin()->first);
}

// window > 0: each sender keeps that many frames unacknowledged; rate > 0:
// frames per second in total, paced every millisecond.
Load drive(std::vector<std::unique_ptr<Peer>> &senders, std::vector<std::unique_ptr<Peer>> &receivers, int size,
           int window, double rate, int ms)
{
    // Sender i is paired with receiver i, so there must be at least as many receivers as senders.
    // The callbacks set below refer to this call's locals and are cleared before it returns.
    const size_t n = senders.size();
    Histogram latencies;
    std::vector<int> inFlight(n, 0);
    std::vector<quint32> seq(n, 0);
    std::vector<QByteArray> to(n);
    qint64 sent = 0;
    qint64 received = 0;
    bool running = true;
    for (size_t i = 0; i < n; ++i) {
        to[i] = QByteArray::fromHex(receivers[i]->account.id.toLatin1());
        receivers[i]->onBinary = [&](const QByteArray &b) {
            // The forwarded frame has no sequence number, so the stamp sits at 1 + 16 = 17 and
            // ends at 25.
            if (b.size() < 25)
                return;
            qint64 t;
            std::memcpy(&t, b.constData() + 17, 8);
            latencies[(steadyNs() - t) / 1000] += 1;
            ++received;
        };
        senders[i]->onText = [&, i](const Json &j) {
            if (!j.contains("ack"))
                return;
            // In paced mode nothing raises this count, so it goes negative; the drain below
            // accepts zero or less for that reason.
            --inFlight[i];
            // Each ack releases one replacement frame, which holds the window steady until running
            // is cleared.
            if (window > 0 && running) {
                senders[i]->ws.sendBinaryMessage(directFrame(seq[i]++, to[i], size));
                ++inFlight[i];
                ++sent;
            }
        };
    }
    QElapsedTimer clock;
    clock.start();
    QTimer pacer;
    double owed = 0;
    size_t next = 0;
    if (window > 0) {
        for (size_t i = 0; i < n; ++i)
            for (int w = 0; w < window; ++w) {
                senders[i]->ws.sendBinaryMessage(directFrame(seq[i]++, to[i], size));
                ++inFlight[i];
                ++sent;
            }
    } else {
        QObject::connect(&pacer, &QTimer::timeout, [&] {
            // Counted from the start, not per tick, so late ticks are caught up: at 500 frames a
            // second, 10 ms in, 5 are due, and with 3 sent the loop sends 2.
            owed = rate * double(clock.nsecsElapsed()) / 1e9 - double(next);
            for (; owed >= 1; owed -= 1, ++next) {
                const size_t i = next % n;
                senders[i]->ws.sendBinaryMessage(directFrame(seq[i]++, to[i], size));
                ++sent;
            }
        });
        pacer.setTimerType(Qt::PreciseTimer);
        pacer.start(1);
    }
    waitUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
    // Count and time are taken together before the drain, so frames that arrive later do not raise
    // the rate.
    const qint64 counted = received;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // Cleared before waiting, otherwise each ack would send another frame and the windows would
    // not empty.
    running = false;
    pacer.stop();
    waitUntil([&] { return std::all_of(inFlight.begin(), inFlight.end(), [](int f) { return f <= 0; }); }, 3000);
    // A server acknowledges a frame when it has queued it for the receiver, so
    // frames may still be on their way: let them arrive (their latencies are
    // this run's) rather than land in the next run with old time stamps.
    waitUntil([&] { return received >= sent; }, 5000);
    for (auto &p : senders)
        p->onText = nullptr;
    for (auto &p : receivers)
        p->onBinary = nullptr;
    Load l;
    l.frames = counted;
    l.seconds = seconds;
    l.latencies = std::move(latencies);
    return l;
}

// A client process: signs in its pairs, says "ready", then runs each
// "run <window> <rate> <ms>" line it is given and answers with one result line.
int runClients(Kind kind, quint16 port, int pairs, int size)
{
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/hub").arg(port));
    std::vector<std::unique_ptr<Peer>> senders, receivers;
    for (int i = 0; i < pairs; ++i) {
        senders.push_back(std::make_unique<Peer>());
        receivers.push_back(std::make_unique<Peer>());
    }
    if (!signInAll(senders, kind, url) || !signInAll(receivers, kind, url)) {
        std::printf("failed\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[256];
    // Blocks without running the event loop, so the sockets are not served between commands. End
    // of input, when the parent closes the pipe, ends the process.
    while (std::fgets(line, sizeof line, stdin)) {
        int window = 0, ms = 0;
        double rate = 0;
        if (std::sscanf(line, "run %d %lf %d", &window, &rate, &ms) != 3)
            break;
        const Load l = drive(senders, receivers, size, window, rate, ms);
        std::printf("result %lld %.6f", (long long)l.frames, l.seconds);
        for (const auto &[us, c] : l.latencies)
            std::printf(" %lld:%lld", (long long)us, (long long)c);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}

struct ClientGroup {
    std::vector<std::unique_ptr<QProcess>> processes;
    bool ready = false;

    ClientGroup(Kind kind, quint16 port, int groups, int pairsEach, int size)
    {
        // All children start before any is waited for, so they sign in side by side.
        for (int g = 0; g < groups; ++g) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--clients", nameOf(kind), QString::number(port), QString::number(pairsEach), QString::number(size)});
            processes.push_back(std::move(p));
        }
        ready = waitUntil([&] {
            return std::all_of(processes.begin(), processes.end(), [](const auto &p) { return p->canReadLine(); });
        }, 60000);
        // Takes the status line out of the pipe, so the next line read from each child is a
        // result.
        for (auto &p : processes)
            ready = ready && p->readLine().trimmed() == "ready";
    }
    ~ClientGroup()
    {
        for (auto &p : processes) {
            // Closing stdin ends the child's command loop; the kill is for one still running after
            // 3 s.
            p->closeWriteChannel();
            if (!p->waitForFinished(3000))
                p->kill();
        }
    }
    Load run(int window, double totalRate, int ms)
    {
        // The rate is split evenly: 2000 in total over 4 processes is 500.000 each. The window is
        // per sender and is passed as it is.
        for (auto &p : processes)
            p->write(QStringLiteral("run %1 %2 %3\n").arg(window).arg(totalRate / double(processes.size()), 0, 'f', 3).arg(ms).toLatin1());
        Load all;
        waitUntil([&] {
            return std::all_of(processes.begin(), processes.end(), [](const auto &p) { return p->canReadLine(); });
        }, ms + 10000);
        for (auto &p : processes) {
            const QList<QByteArray> parts = p->readLine().trimmed().split(' ');
            if (parts.size() < 3 || parts[0] != "result")
                continue;
            all.frames += parts[1].toLongLong();
            // The processes run at the same time, so frames add up while the longest duration
            // stands for the group.
            all.seconds = std::max(all.seconds, parts[2].toDouble());
            for (qsizetype i = 3; i < parts.size(); ++i) {
                const QList<QByteArray> kv = parts[i].split(':');
                // Adding counts per microsecond gives percentiles over all frames, which merging
                // each process's own percentiles could not.
                all.latencies[kv[0].toLongLong()] += kv[1].toLongLong();
            }
        }
        return all;
    }
};

// Must divide evenly by kClientProcesses, as the integer division would drop the remainder; 100 /
// 4 gives 25 pairs in each process.
constexpr int kPairs = 100;
constexpr int kClientProcesses = 4;

void BM_Forward(benchmark::State &state, Kind kind)
{
    const int size = int(state.range(0));
    Server server(kind);
    if (!server.error.isEmpty()) {
        state.SkipWithError(server.error.toStdString().c_str());
        return;
    }
    // Declared after the server, so the clients are gone before the server is killed.
    ClientGroup clients(kind, server.port, kClientProcesses, kPairs / kClientProcesses, size);
    if (!clients.ready) {
        state.SkipWithError("sign-in failed");
        return;
    }
    Load full, half, light;
    qint64 fullCpu = 0, lightCpu = 0;
    for (auto _ : state) {
        const qint64 atStart = server.cpuMicros();
        // Full load has 8 unacknowledged frames per sender, 800 over the 100 pairs. Its measured
        // rate sets the next run: 240,000 frames in 2 s makes half load 60,000 a second, so this
        // run must come first.
        full = clients.run(8, 0, 2000);
        fullCpu = server.cpuMicros() - atStart;
        half = clients.run(0, double(full.frames) / full.seconds / 2, 2000);
        const qint64 beforeLight = server.cpuMicros();
        light = clients.run(0, 2000, 2000);
        lightCpu = server.cpuMicros() - beforeLight;
    }
    // The server's processor time for each frame forwarded, at full load and at the light load.
    state.counters["server_cpu_us_per_frame"] = double(fullCpu) / double(std::max<qint64>(full.frames, 1));
    state.counters["light_cpu_us_per_frame"] = double(lightCpu) / double(std::max<qint64>(light.frames, 1));
    state.counters["frames_per_s"] = double(full.frames) / full.seconds;
    state.counters["p50_us"] = percentile(full.latencies, 0.50);
    state.counters["p99_us"] = percentile(full.latencies, 0.99);
    state.counters["half_load_per_s"] = double(half.frames) / half.seconds;
    state.counters["half_p50_us"] = percentile(half.latencies, 0.50);
    state.counters["half_p99_us"] = percentile(half.latencies, 0.99);
    // 2000 frames a second in all: what the path itself costs, with the clients far from busy.
    state.counters["light_p50_us"] = percentile(light.latencies, 0.50);
    state.counters["light_p99_us"] = percentile(light.latencies, 0.99);
}

void BM_SignIns(benchmark::State &state)
{
    Server server(Kind::Relay);
    if (!server.error.isEmpty()) {
        state.SkipWithError(server.error.toStdString().c_str());
        return;
    }
    int done = 0;
    QElapsedTimer t;
    // The clock covers making the accounts and closing each batch as well as signing in, but not
    // starting the server.
    t.start();
    for (auto _ : state) {
        // Batches of 50 at once, closed before the next batch.
        std::vector<std::unique_ptr<Peer>> batch;
        for (int i = 0; i < 50; ++i)
            batch.push_back(std::make_unique<Peer>());
        if (!signInAll(batch, Kind::Relay, server.url())) {
            state.SkipWithError("sign-in failed");
            return;
        }
        done += 50;
        for (auto &p : batch)
            p->ws.close();
        waitUntil([&] {
            return std::all_of(batch.begin(), batch.end(),
                               [](const auto &p) { return p->ws.state() == QAbstractSocket::UnconnectedState; });
        });
    }
    state.counters["sign_ins_per_s"] = double(done) / (double(t.nsecsElapsed()) / 1e9);
}

void BM_IdleSocketMemory(benchmark::State &state, Kind kind)
{
    Server server(kind);
    if (!server.error.isEmpty()) {
        state.SkipWithError(server.error.toStdString().c_str());
        return;
    }
    constexpr int kIdle = 190;
    qint64 perSocket = 0;
    for (auto _ : state) {
        // Warm the server with one round first so lazily made state is in the baseline.
        std::vector<std::unique_ptr<Peer>> warm(1);
        warm[0] = std::make_unique<Peer>();
        signInAll(warm, kind, server.url());
        QCoreApplication::processEvents();
        // The warm peer stays connected through both readings, so it cancels out. The peers live
        // in this process and add nothing to the server's figure.
        const qint64 before = server.rssBytes();
        std::vector<std::unique_ptr<Peer>> idle;
        for (int i = 0; i < kIdle; ++i)
            idle.push_back(std::make_unique<Peer>());
        if (!signInAll(idle, kind, server.url())) {
            state.SkipWithError("sign-in failed");
            return;
        }
        // The condition is never true, so this is a 300 ms wait with the event loop running; its
        // false result is expected.
        waitUntil([] { return false; }, 300); // let the server settle its buffers
        perSocket = (server.rssBytes() - before) / kIdle;
    }
    state.counters["bytes_per_idle_socket"] = double(perSocket);
}

} // namespace

int main(int argc, char **argv)
{
    // The relay's thread runs on the epoll dispatcher, as a server thread
    // should; RELAY_BENCH_DISPATCHER=qt keeps Qt's own, to compare.
    if (argc > 1 && std::string(argv[1]) == "--serve-relay" && qgetenv("RELAY_BENCH_DISPATCHER") != "qt")
        QCoreApplication::setEventDispatcher(stelvane::EpollDispatcher::make());
    // Qt takes a custom dispatcher for the main thread before the application object exists, hence
    // the order.
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--serve-relay")
        return serveRelay();
    if (argc > 1 && std::string(argv[1]) == "--serve-qt")
        return serveQt();
    // Argument order matches ClientGroup: kind name, port, pairs and payload size. Child roles
    // return here, before the benchmark library is set up.
    if (argc > 5 && std::string(argv[1]) == "--clients") {
        const std::string k = argv[2];
        const Kind kind = k == "relay" ? Kind::Relay : k == "qt" ? Kind::Qt : Kind::Node;
        return runClients(kind, quint16(std::atoi(argv[3])), std::atoi(argv[4]), std::atoi(argv[5]));
    }

    // One iteration is enough to fill all the counters, since BM_Forward runs its three 2 s loads
    // inside it. The arguments are payload sizes in bytes.
    for (Kind k : {Kind::Relay, Kind::Qt, Kind::Node}) {
        benchmark::RegisterBenchmark((std::string("Forward/") + nameOf(k)).c_str(), BM_Forward, k)
            ->Arg(64)->Arg(1024)->Arg(16384)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("IdleSocketMemory/") + nameOf(k)).c_str(), BM_IdleSocketMemory, k)
            ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("SignIns/relay", BM_SignIns)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
