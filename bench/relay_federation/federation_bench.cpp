// Direct frames per second across two federated relays (an account on a
// hosted relay to one on its via relay), against the same between two
// accounts of one relay alone; reported with their ratio. Everything runs in
// this process on loopback. Each round is a burst of 150 frames, within the
// federation's per-sender allowance; the test clock steps a minute between
// rounds (a second at a time, so the door's pings are answered) so the
// allowances start afresh.
//
// Run: bench_relay_federation [--benchmark_filter=...].

#include "quorvel_relay/federation/federation.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/store/home_book.h"
#include "quorvel_relay/tests/common/test_keys.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace quorvel::relay;
using quorvel::relay::testing::TestKey;
using stelvane::Json;

namespace {

constexpr int kBurst = 150; // under the 200 frames one recipient may have queued

// Turns the event loop until done() holds, or gives false once boundMs have passed. Relays and
// devices share this thread, so nothing moves while a caller waits in any way that does not turn
// the loop.
bool waitUntil(const std::function<bool()> &done, int boundMs = 20000)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    // WaitForMoreEvents blocks until something happens; this tick wakes it every 2 ms, so the
    // bound is still checked when the sockets are silent.
    tick.start(2);
    while (!done()) {
        if (t.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Port 0 lets the system choose. The probe closes on return, which frees the number for the
// listener that takes it later.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One relay with its own folder and port. The hub holds raw pointers to the budget and the
// federation, and the listener one to the hub; members are destroyed in reverse order, so each
// user goes before what it points to.
struct Node {
    QTemporaryDir dir;
    // Chosen at construction, so url() can be put into another node's config before this node
    // listens.
    quint16 port = freePort();
    std::unique_ptr<fed::Federation> federation;
    std::unique_ptr<WireBudget> budget;
    std::unique_ptr<Hub> hub;
    std::unique_ptr<HubListener> listener;

    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/hub").arg(port); }
    // With a config given, federation must already be set, since its id is read here. Only the
    // presence of the config matters at this point; its contents went into the Federation earlier.
    void start(std::optional<fed::FedConfig> config)
    {
        budget = std::make_unique<WireBudget>(nullptr, 16777216, 4194304);
        HubOptions o;
        o.folder = dir.path();
        o.wireBudget = budget.get();
        o.relayId = config ? federation->id() : QStringLiteral("00112233445566778899aabbccddeeff");
        if (config)
            o.federation = federation.get();
        hub = std::make_unique<Hub>(std::move(o));
        hub->start();
        listener = std::make_unique<HubListener>(hub.get());
        listener->listen(QHostAddress::LocalHost, port);
    }
};

// One client account on one WebSocket. Incoming messages are only sorted and counted here;
// signIn() and burst() wait for those counts to grow.
struct Device {
    TestKey key;
    QWebSocket ws;
    std::vector<Json> texts;
    int binaries = 0;
    int acks = 0;

    Device()
    {
        QObject::connect(&ws, &QWebSocket::textMessageReceived, [this](const QString &t) {
            auto j = stelvane::parseJson(t.toUtf8());
            if (!j)
                return;
            // Acks are kept out of texts because signIn() reads progress from its length: hello
            // first, then the answer to the signature, then the answer to the home record.
            if (j->contains("ack"))
                ++acks;
            else
                texts.push_back(*j);
        });
        QObject::connect(&ws, &QWebSocket::binaryMessageReceived, [this](const QByteArray &) { ++binaries; });
    }
    // The account as raw bytes, the form in which frame() writes the recipient.
    QByteArray id() const { return QByteArray::fromHex(key.account().toLatin1()); }
    // Signs the hello's challenge, then publishes the home addresses in a signed record. Each step
    // waits for one more text, and a step that gets none within the bound gives false.
    bool signIn(const QString &url, const QStringList &home)
    {
        ws.open(QUrl(url));
        if (!waitUntil([&] { return !texts.empty(); }))
            return false;
        const QByteArray c = QByteArray::fromHex(QByteArray::fromStdString(texts[0]["hello"].get<std::string>()));
        send(Json{{"id", key.account().toStdString()}, {"key", key.publicKey().toBase64().toStdString()},
                  {"sig", key.sign(Hub::signedV1(c)).toBase64().toStdString()}});
        if (!waitUntil([&] { return texts.size() >= 2; }))
            return false;
        // The same t goes into the signed bytes and into the record; two separate readings could
        // differ and the signature would no longer match.
        const qint64 t = stelvane::nowMs();
        Json h = Json::array();
        for (const QString &a : home)
            h.push_back(a.toStdString());
        const QByteArray sig = key.sign(HomeRecord::signedBytes(key.account(), home, 1, t));
        send(Json{{"dir", "home"},
                  {"rec", Json{{"v", 1}, {"a", key.account().toStdString()}, {"k", key.publicKey().toBase64().toStdString()},
                               {"h", h}, {"n", 1}, {"t", t}, {"s", sig.toBase64().toStdString()}}}});
        return waitUntil([&] { return texts.size() >= 3; });
    }
    Json record() const { return texts.back(); }
    void send(const Json &j) { ws.sendTextMessage(QString::fromUtf8(stelvane::dumpJson(j))); }
    void frame(quint32 seq, const QByteArray &to, const QByteArray &payload)
    {
        // Layout: one byte of value 1, the sequence number in four bytes with the highest first,
        // the recipient, the payload. Sequence number 150 is written as 00 00 00 96.
        QByteArray f(1, char(1));
        for (int i = 3; i >= 0; --i)
            f.append(char(seq >> (8 * i)));
        ws.sendBinaryMessage(f + to + payload);
    }
};

// Sends one burst and gives the frames per second, or 0 when it did not arrive.
double burst(Device &from, Device &to, stelvane::FakeClock &clock)
{
    const QByteArray payload(100, 'p');
    // The counters run for the device's whole life, so a burst counts from where it starts: in the
    // second round binaries begins at 150 and must reach 300.
    const int gotBefore = to.binaries, acksBefore = from.acks;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kBurst; ++i)
        from.frame(quint32(i + 1), to.id(), payload);
    // Both ends must finish: the receiver has every frame and the sender every ack.
    const bool done = waitUntil([&] { return to.binaries - gotBefore >= kBurst && from.acks - acksBefore >= kBurst; });
    // Taken before the clock is stepped, so the stepping below does not lower the rate.
    // steady_clock runs in real time whatever the test clock says.
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A minute in steps, so the door's pings are answered on the way.
    for (int i = 0; i < 61; ++i) {
        // 61 steps pass just over a minute of test time. Each is followed by at least 5 ms of real
        // event handling, so a burst spends some 300 ms here.
        clock.advance(1000);
        QElapsedTimer spin;
        spin.start();
        while (spin.elapsed() < 5)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (!done)
        std::fprintf(stderr, "burst: %d of %d frames arrived, %d acks; last answer %s\n", to.binaries - gotBefore,
                     kBurst, from.acks - acksBefore, from.texts.back().dump().c_str());
    return done ? kBurst / s : 0;
}

// Compares a1 to a2 on one relay with alice to bob across hosted and pub, in the same rounds and
// on the same test clock.
void BM_FederatedAgainstAlone(benchmark::State &state)
{
    // Declared before the nodes, so it outlives them.
    stelvane::FakeClock clock;
    Node alone, pub, hosted;
    alone.start(std::nullopt);

    fed::FedConfig h;
    h.dialRules.sameMachine = true;
    h.via = pub.url();
    hosted.federation = std::make_unique<fed::Federation>(h, hosted.dir.path(), nullptr,
                                                          std::make_shared<HomeBook>(std::nullopt));
    fed::FedConfig p;
    p.dialRules.sameMachine = true;
    p.publicHub = pub.url();
    // The hosted relay's id is needed here, which is why its federation is made before pub's
    // config is complete.
    p.standing.insert(hosted.federation->id());
    p.listed = p.standing;
    pub.federation = std::make_unique<fed::Federation>(p, pub.dir.path(), nullptr, std::make_shared<HomeBook>(std::nullopt));
    // pub listens before hosted starts, so the via address already has someone behind it.
    pub.start(p);
    hosted.start(h);
    // Sign-ins and bursts wait for the link, as alice's frames to bob have to cross it.
    if (!waitUntil([&] { auto v = hosted.federation->viaLink(); return v && v->linked; })) {
        state.SkipWithError("the hosted relay did not link");
        return;
    }

    Device a1, a2, alice, bob;
    // The via address is itself a URL, so it is percent-encoded to fit in one query value: each
    // colon becomes %3A and each slash %2F.
    const QString behind = QStringLiteral("quorvel-relay://") + hosted.federation->id() + QStringLiteral("?via=")
                         + QString::fromLatin1(QUrl::toPercentEncoding(pub.url()));
    if (!a1.signIn(alone.url(), {alone.url()}) || !a2.signIn(alone.url(), {alone.url()})
        || !alice.signIn(hosted.url(), {behind}) || !bob.signIn(pub.url(), {pub.url()})) {
        state.SkipWithError("a device could not sign in");
        return;
    }
    // Alice's relay knows where bob lives, as a whois would have told it.
    {
        const qint64 t = stelvane::nowMs();
        const QStringList home = {pub.url()};
        // Signed over the same account, home list, number and time that the record below carries;
        // a change to one must be made in both.
        const QByteArray sig = bob.key.sign(HomeRecord::signedBytes(bob.key.account(), home, 1, t));
        const Json json = {{"v", 1}, {"a", bob.key.account().toStdString()},
                           {"k", bob.key.publicKey().toBase64().toStdString()},
                           {"h", Json::array({pub.url().toStdString()})}, {"n", 1}, {"t", t},
                           {"s", sig.toBase64().toStdString()}};
        const auto read = HomeRecord::read(json, t);
        if (!read.record) {
            state.SkipWithError("bob's home record does not read");
            return;
        }
        hosted.federation->book().keep(*read.record, false);
    }

    double alonePerS = 0, federatedPerS = 0;
    int rounds = 0;
    for (auto _ : state) {
        const double one = burst(a1, a2, clock);
        const double two = burst(alice, bob, clock);
        // burst() gives 0 when its wait ran out. Leaving here keeps the sums to rounds in which
        // both bursts arrived.
        if (one == 0 || two == 0) {
            state.SkipWithError("a burst did not arrive");
            break;
        }
        alonePerS += one;
        federatedPerS += two;
        ++rounds;
    }
    if (rounds) {
        state.counters["alone_frames_per_s"] = alonePerS / rounds;
        state.counters["federated_frames_per_s"] = federatedPerS / rounds;
        // Both sums cover the same rounds, so the count cancels out: sums of 40000 alone and 10000
        // federated give 0.25.
        state.counters["ratio"] = federatedPerS / alonePerS;
    }
    hosted.hub->stop();
    pub.hub->stop();
    alone.hub->stop();
}

} // namespace

// Fixed at 20 because the time per iteration includes the clock stepping, over 600 ms for the two
// bursts. The counters, not that time, are the result.
BENCHMARK(BM_FederatedAgainstAlone)->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
