// What a sign-in costs the relay: P256::verify beside OpenSSL's ECDSA verify
// of the same key, message and signature, the key check alone, and whole
// sign-ins over loopback, 16 at a time, against a relay in a child process,
// with that process's CPU per sign-in read from /proc.
//
// Run: bench_relay_sign_in [--benchmark_filter=...]
#include "bench/relay/bench_parts.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/hub/sign_in_words.h"
#include "quorvel_relay/p256.h"
#include "quorvel_relay/sha256.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/json.h"

#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>

#include <unistd.h>

#include <deque>
#include <memory>
#include <vector>

// The OpenSSL anchor uses the key object API that 3.0 marks deprecated.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using namespace quorvel::relay;

namespace {

struct SignedHello {
    QByteArray key, message, signature;
};

// Distinct accounts, as a relay sees them.
const std::vector<SignedHello> &hellos()
{
    // Built on the first call and shared from then on. Callers fetch it before their timing loop,
    // so making keys and signatures stays untimed.
    static const std::vector<SignedHello> all = [] {
        std::vector<SignedHello> out;
        for (int i = 1; i <= 64; ++i) {
            QByteArray secret(32, char(i));
            // A fixed first byte keeps the scalar below the P-256 group order, whose leading bytes
            // are 0xFF. The other 31 bytes hold i, so the 64 secrets differ: i = 2 gives 11 02 02
            // and so on.
            secret[0] = 0x11;
            const QByteArray challenge = sha256::sha256(QByteArray::number(i));
            SignedHello h;
            h.key = P256::publicOf(secret);
            h.message = SignInWords::signedV1(challenge);
            h.signature = P256::sign(secret, h.message);
            out.push_back(h);
        }
        return out;
    }();
    return all;
}

void BM_RelayVerify(benchmark::State &state)
{
    const auto &all = hellos();
    size_t i = 0;
    for (auto _ : state) {
        const SignedHello &h = all[i++ % all.size()];
        if (!P256::verify(h.key, h.message, h.signature))
            state.SkipWithError("did not verify");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RelayVerify);

// The same work through OpenSSL: key decoded from its compressed form, the
// digest, and the check.
void BM_OpenSslVerify(benchmark::State &state)
{
    const auto &all = hellos();
    EC_GROUP *group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    BN_CTX *ctx = BN_CTX_new();
    size_t i = 0;
    for (auto _ : state) {
        const SignedHello &h = all[i++ % all.size()];
        EC_POINT *q = EC_POINT_new(group);
        EC_KEY *key = EC_KEY_new();
        EC_KEY_set_group(key, group);
        EC_POINT_oct2point(group, q, reinterpret_cast<const unsigned char *>(h.key.constData()), size_t(h.key.size()), ctx);
        EC_KEY_set_public_key(key, q);
        const auto *sig = reinterpret_cast<const unsigned char *>(h.signature.constData());
        ECDSA_SIG *s = ECDSA_SIG_new();
        // ECDSA_SIG_set0 takes ownership of both numbers, so ECDSA_SIG_free releases them too.
        // EC_KEY_set_public_key copies the point instead, which is why q has its own free.
        ECDSA_SIG_set0(s, BN_bin2bn(sig, 32, nullptr), BN_bin2bn(sig + 32, 32, nullptr));
        const QByteArray digest = sha256::sha256(h.message);
        const int ok = ECDSA_do_verify(reinterpret_cast<const unsigned char *>(digest.constData()), 32, s, key);
        ECDSA_SIG_free(s);
        EC_KEY_free(key);
        EC_POINT_free(q);
        if (ok != 1)
            state.SkipWithError("did not verify");
    }
    BN_CTX_free(ctx);
    EC_GROUP_free(group);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenSslVerify);

// Signing, the relay's constant-time k·G and arithmetic modulo n, beside
// OpenSSL's ECDSA with its own constant-time tables.
void BM_RelaySign(benchmark::State &state)
{
    const QByteArray secret(32, char(0x11));
    const QByteArray message = SignInWords::signedV1(sha256::sha256("a challenge"));
    for (auto _ : state)
        benchmark::DoNotOptimize(P256::sign(secret, message));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RelaySign);

void BM_OpenSslSign(benchmark::State &state)
{
    EC_KEY *key = EC_KEY_new_by_curve_name(NID_X9_62_prime256v1);
    EC_KEY_generate_key(key);
    // Hashed once before the loop, so the timing covers ECDSA over a ready digest, whereas
    // BM_RelaySign hands P256::sign the whole message each time.
    const QByteArray digest = sha256::sha256(SignInWords::signedV1(sha256::sha256("a challenge")));
    for (auto _ : state) {
        ECDSA_SIG *s = ECDSA_do_sign(reinterpret_cast<const unsigned char *>(digest.constData()), 32, key);
        if (!s)
            state.SkipWithError("did not sign");
        ECDSA_SIG_free(s);
    }
    EC_KEY_free(key);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenSslSign);

void BM_RelayPublicOf(benchmark::State &state)
{
    QByteArray secret(32, char(0x22));
    for (auto _ : state) {
        // Gives each call a scalar unlike the one before. The last byte wraps, so the sequence
        // repeats after 256 steps.
        secret[31] = char(secret[31] + 1);
        benchmark::DoNotOptimize(P256::publicOf(secret));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RelayPublicOf);

void BM_RelayIsKey(benchmark::State &state)
{
    const auto &all = hellos();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(P256::isKey(all[i++ % all.size()].key));
}
BENCHMARK(BM_RelayIsKey);

// ---- whole sign-ins ----

int serveRelay() { return bench::serveRelayOnLoopback(); }

// Turns the event loop until done() holds or boundMs passes. done() is tested before the clock, so
// a condition that already holds returns true at once.
bool waitFor(const std::function<bool()> &done, int boundMs)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    // WaitForMoreEvents blocks while nothing happens. This timer wakes it about every 2 ms, so the
    // bound is noticed even when no other event arrives.
    tick.start(2);
    while (!done()) {
        if (t.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs this same executable as the relay, which keeps its CPU time apart from the clients' signing
// in this process.
struct RelayProcess {
    QProcess process;
    quint16 port = 0;

    bool start()
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve-relay")});
        if (!process.waitForStarted(5000) || !waitFor([&] { return process.canReadLine(); }, 10000))
            return false;
        // The child's first line on standard output is its port. Text that is no number becomes 0,
        // which start() reports as failure.
        port = quint16(process.readLine().trimmed().toUInt());
        return port != 0;
    }
    ~RelayProcess()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    // User and system CPU of the relay so far, in microseconds.
    double cpuUs() const
    {
        QFile f(QStringLiteral("/proc/%1/stat").arg(process.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = f.readAll();
        // The command name stands in parentheses and may itself hold spaces or ')', so splitting
        // starts after the last one. Field 3 lands at index 0, hence fields 14 and 15 at 11 and
        // 12.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
        const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
        // At 100 ticks a second one tick is 10,000 µs, too coarse for a single sign-in but only 25
        // µs each when spread over 400.
        return ticks * 1e6 / double(sysconf(_SC_CLK_TCK));
    }
};

using SigningClient = bench::BenchAccount;

// One sign-in: connect, answer the hello, wait for ok, close.
struct SignIn : QObject {
    QWebSocket ws;
    bool done = false, failed = false;

    void start(const SigningClient &c, const QUrl &url)
    {
        // A connection lost before the verdict counts as failed. After a verdict done is already
        // true, so the close leaves failed as it was.
        connect(&ws, &QWebSocket::disconnected, this, [this] { failed = failed || !done; done = true; });
        connect(&ws, &QWebSocket::textMessageReceived, this, [this, &c](const QString &t) {
            auto j = stelvane::parseJson(t.toUtf8());
            // The hello carries the challenge in hex; the signature is made from its decoded
            // bytes. done stays false, leaving the next message to decide.
            if (j && j->contains("hello")) {
                const QByteArray ch = QByteArray::fromHex(QByteArray::fromStdString((*j)["hello"].get<std::string>()));
                const QByteArray sig = P256::sign(c.secret, Hub::signedV1(ch));
                ws.sendTextMessage(QString::fromUtf8(stelvane::dumpJson(stelvane::Json{
                    {"id", stelvane::toStd(c.id)}, {"key", c.key.toBase64().toStdString()},
                    {"sig", sig.toBase64().toStdString()}})));
                return;
            }
            failed = !(j && j->value("ok", false));
            // Must be set before the close, or the disconnected slot would take a good sign-in for
            // a lost one.
            done = true;
            ws.close();
        });
        ws.open(url);
    }
};

// Sign-ins with 16 in flight until 400 are done, each account its own;
// reports the rate and the relay's CPU per sign-in.
void BM_SignIns16(benchmark::State &state)
{
    RelayProcess relay;
    if (!relay.start()) {
        state.SkipWithError("relay did not start");
        return;
    }
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/hub").arg(relay.port));
    constexpr int kTotal = 400, kAtOnce = 16;
    // Made before the timing and never resized, since the slots of each SignIn hold a reference to
    // its account here. The same 400 accounts serve each iteration.
    std::vector<SigningClient> clients(kTotal);
    double cpu = 0, wall = 0;
    int done = 0;
    for (auto _ : state) {
        // Ended sign-ins move to finished instead of being destroyed during the sweep, so their
        // sockets can complete the close and are torn down after wall and CPU are read.
        std::deque<std::unique_ptr<SignIn>> flying, finished;
        int started = 0, good = 0;
        bool failed = false;
        const double cpuBefore = relay.cpuUs();
        QElapsedTimer t;
        t.start();
        // Fills the free places: with 13 flying it starts three more, until 400 have been started.
        const auto top = [&] {
            while (started < kTotal && int(flying.size()) < kAtOnce) {
                flying.push_back(std::make_unique<SignIn>());
                flying.back()->start(clients[size_t(started++)], url);
            }
        };
        top();
        const bool inTime = waitFor([&] {
            for (auto it = flying.begin(); it != flying.end();) {
                if ((*it)->done) {
                    failed = failed || (*it)->failed;
                    good += !(*it)->failed;
                    finished.push_back(std::move(*it));
                    it = flying.erase(it);
                } else {
                    ++it;
                }
            }
            // Refilling comes before the test, so flying can be empty here only once all 400 were
            // started and have ended.
            top();
            return flying.empty();
        }, 120000);
        // Read before the pause, so sign_ins_per_s leaves it out, while the CPU is read after it
        // and takes in the closes. The benchmark's own time column includes the pause.
        wall += double(t.nsecsElapsed()) / 1e3;
        waitFor([] { return false; }, 50); // the relay's last closes
        cpu += relay.cpuUs() - cpuBefore;
        if (!inTime || failed) {
            state.SkipWithError("sign-in failed");
            return;
        }
        done += good;
    }
    // wall and cpu are sums in microseconds over the iterations. If 1,200 sign-ins cost 240,000 µs
    // of relay CPU, that is 200 µs each, and the bound is 5,000 for each second of CPU.
    state.counters["sign_ins_per_s"] = double(done) / (wall / 1e6);
    state.counters["relay_cpu_us_per_sign_in"] = cpu / double(done);
    state.counters["relay_bound_sign_ins_per_s"] = double(done) / (cpu / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Checked before the benchmark library reads the arguments, so the child serves and runs no
    // benchmark.
    if (argc > 1 && std::string(argv[1]) == "--serve-relay")
        return serveRelay();
    // Real time is used because the relay's share of the work falls outside this process's CPU
    // clock.
    benchmark::RegisterBenchmark("SignIns16/relay", BM_SignIns16)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
