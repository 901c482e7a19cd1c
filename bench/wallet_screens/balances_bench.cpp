// Every balance of the wallet home's Balances place through a relay's "/chain"
// bridge that takes 200 ms to answer, against one curl round trip to the
// same bridge (the goal: all of them within 1.5× of it, so the reads go
// out together, not one after another).
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/tests/wallet/loopback_chain.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/tests/wallet/dev_wallet.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_screens/wallet/wallet_home.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

// The same number bounds a round: it is given up after ten of these, 2000 ms.
constexpr int kBridgeMs = 200;

// The loopback node, each answer held back by the bridge's delay.
void slowDown(wallet::testing::LoopbackChain &node) {
    // Cuts off whatever listened to the signal so far, leaving the delayed handler below as the
    // only one that answers.
    QObject::disconnect(&node.server, &stelvane::web::HttpServer::request, nullptr, nullptr);
    QObject::connect(&node.server, &stelvane::web::HttpServer::request, &node.server,
                     [&node](stelvane::web::HttpExchange *x) {
                         // The exchange may be gone by the time the timer fires; the guarded
                         // pointer is null then and no answer is written.
                         QPointer<stelvane::web::HttpExchange> held(x);
                         // Each request gets its own timer, so requests that arrive together are
                         // answered together. Four sent at once take about 200 ms in all, four
                         // sent in turn about 800.
                         QTimer::singleShot(kBridgeMs, &node.server, [&node, held] {
                             if (held)
                                 held->respond(node.answer(held->request()));
                         });
                     });
}

// One balance asked with curl, the event loop running meanwhile; none
// without curl.
std::optional<double> curlRoundTripMs(const wallet::testing::LoopbackChain &node, const QString &address) {
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        return std::nullopt;
    const QString body = QStringLiteral(R"({"jsonrpc":"2.0","id":1,"method":"eth_getBalance","params":["%1","latest"]})")
                             .arg(address);
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(curl, {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-H"),
                   QStringLiteral("Content-Type: application/json"), QStringLiteral("--data"), body,
                   QStringLiteral("http://127.0.0.1:%1/chain?u=node").arg(node.server.port())});
    // The node answers from this thread's event loop, so the loop has to keep turning here. A
    // blocking wait for curl would hold back the very answer curl waits for.
    while (p.state() != QProcess::NotRunning || !clock.isValid())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The clock was started before the process, so this includes the time to launch curl.
    return double(clock.nsecsElapsed()) / 1e6;
}

void BalancesBehindASlowBridge(benchmark::State &state) {
    wallet::testing::LoopbackChain node;
    slowDown(node);
    Tunnel way;
    // Both hooks outlive this function while the first one refers to the local node, so they are
    // replaced again at the end.
    wallet::ChainRpc::relayHub() = [&node] { return node.hub(); };
    wallet::ChainRpc::wayOut() = [held = QPointer<Tunnel>(&way)]() -> Tunnel * { return held.data(); };
    auto w = wallet::testing::loadedDevWallet();
    std::vector<wallet::WalletAsset> assets;
    for (const wallet::WalletChain &chain : w->chains())
        for (const wallet::WalletAsset &a : w->assetsOn(chain))
            assets.push_back(a);
    std::optional<double> roundTrip;
    if (!w->chains().empty())
        roundTrip = curlRoundTripMs(node, w->addressOn(w->chains().front()).value_or(QString()));
    QWidget window;
    auto *outer = new QGridLayout(&window);
    auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}, {"platform", "desktop"}});
    outer->addWidget(theme);
    window.resize(1000, 800);
    window.show();
    double total = 0;
    for (auto _ : state) {
        wallet_screens::WalletHomeServices s;
        s.wallet = w.get();
        s.quintar = [] { return std::optional<qint64>(12345); };
        // A new home each round, so the balances it holds are asked about from the start.
        auto *home = new wallet_screens::WalletHome(s, wallet_screens::WalletPlace::balances);
        QElapsedTimer clock;
        clock.start();
        theme->setContent(home);
        const auto settled = [&] {
            bool all = true;
            // held() stands before the && so that it is called for each asset, even after one was
            // found missing.
            for (const wallet::WalletAsset &a : assets)
                all = home->held(a).second && all;
            return all;
        };
        // A round that does not settle ends at 2000 ms and counts with that time, instead of
        // hanging the bench.
        while (!settled() && clock.elapsed() < 10 * kBridgeMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            stelvane::view::pumpFrames(1);
        }
        total += double(clock.nsecsElapsed()) / 1e6;
        // Manual time is given in seconds, while total is kept in milliseconds for the comparison
        // with curl.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["balances"] = double(assets.size());
    state.counters["asks"] = double(node.methods.size()) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    // Without curl, or without a chain to ask about, there is nothing to compare with and both
    // counters are left out.
    if (roundTrip) {
        state.counters["curl_ms"] = *roundTrip;
        // Mean round over one curl trip: five rounds adding up to 1500 ms are 300 ms each, and
        // against a 210 ms trip that gives 1.43.
        state.counters["of_curl"] = total / double(std::max<benchmark::IterationCount>(1, state.iterations())) / *roundTrip;
    }
    wallet::ChainRpc::relayHub() = [] { return QString(); };
    wallet::ChainRpc::wayOut() = [] { return nullptr; };
}
// A fixed count keeps the run short, since each round waits on real delays: at the limit, five
// rounds wait about 10 s.
BENCHMARK(BalancesBehindASlowBridge)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    // Has to come before QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
