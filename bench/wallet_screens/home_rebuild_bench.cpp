// The wallet home's rebuild when the place changes (overview and balances in
// turn, each painted once), beside a plain QWidget tree of as many labels in
// nested layouts built and painted the same way (the goal: within 2× of it).
#include "brisomar/src/tokens/kit_look.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/tests/wallet/dev_wallet.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_screens/wallet/wallet_home.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

int homeWidgets = 0;

void HomeRebuild(benchmark::State &state) {
    auto w = wallet::testing::loadedDevWallet();
    wallet_screens::WalletHomeServices s;
    s.wallet = w.get();
    s.balance = [](wallet::WalletChain, std::optional<wallet::WalletAsset>) -> QCoro::Task<std::optional<wallet::BigInt>> {
        co_return wallet::BigInt("1234567891234000000000000");
    };
    s.quintar = [] { return std::optional<qint64>(12345); };
    QWidget window;
    auto *outer = new QGridLayout(&window);
    auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}, {"platform", "desktop"}});
    outer->addWidget(theme);
    auto *home = new wallet_screens::WalletHome(s);
    theme->setContent(home);
    window.resize(1000, 800);
    window.show();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        stelvane::view::pumpFrames(1);
    }
    homeWidgets = int(home->findChildren<QWidget *>().size());
    int round = 0;
    for (auto _ : state) {
        home->choose(round++ % 2 ? wallet_screens::WalletPlace::overview : wallet_screens::WalletPlace::balances);
        window.repaint();
        // The side rows let go with deleteLater go at the app's next turn;
        // here in the same round, counted, so none pile up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["widgets"] = homeWidgets;
    // Leaves no frame work waiting for the other side's run (the loop is
    // over: this is not timed).
    stelvane::view::pumpFrames();
}
BENCHMARK(HomeRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlainTree(benchmark::State &state) {
    QWidget window;
    auto *outer = new QVBoxLayout(&window);
    window.resize(1000, 800);
    window.show();
    // As on the home's side: the window is exposed before the rounds, so
    // each round's repaint paints.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        stelvane::view::pumpFrames(1);
    }
    QWidget *tree = nullptr;
    const int count = std::max(homeWidgets, 100);
    for (auto _ : state) {
        delete tree;
        tree = new QWidget;
        auto *col = new QVBoxLayout(tree);
        for (int i = 0; i < count; i += 4) {
            auto *row = new QWidget;
            auto *line = new QHBoxLayout(row);
            for (int j = 0; j < 3; ++j)
                line->addWidget(new QLabel(QStringLiteral("Label %1").arg(i + j)));
            col->addWidget(row);
        }
        outer->addWidget(tree);
        tree->show();
        window.repaint();
    }
    state.counters["widgets"] = count;
}
BENCHMARK(PlainTree)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    {
        // The look the app installs (its thin scroll bars among it), for both sides.
        brisomar::BrisomarTheme theme(brisomar::shippedSheet(), {{"theme", "light"}, {"platform", "desktop"}});
        brisomar::installKitLook(*theme.tokens());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
