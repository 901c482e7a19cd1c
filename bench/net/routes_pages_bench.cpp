// The "Routes" pane and the "Lately" page made again on one notification of
// the network: 1,000 known peers, the 30 newest events and a full record of
// the routes used (200 people). The budget is a frame, 16 ms; the counter
// "of_frame" is the share of it one rebuild takes.
//
// Measured on the shared 15-core machine (RelWithDebInfo): both pages 334 ms
// (20.9 frames) before the used rows were made for the 20 shown only, 289 ms
// (18.0) after; the Routes pane alone 34 ms (2.1); Lately alone 293 ms, of
// which its parts took 7 ms and the rest was the page's wrapped labels shaped
// anew for every width the layout asks. With the settings rows' labels
// remembering their shaped sizes (kit/wrap_label.h): both pages 40.7 ms
// (2.5 frames), Routes 16.1 ms, Lately 16.7 ms, its parts 1.6 ms. The goal of
// half a frame is not met yet: what is left is laying out and painting rows
// that are made again on each notification.

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/switchboard.h"
#include "quorvel_screens/settings/routes_pane.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/net_switch/fake_carrier.h"
#include "quorvel_messaging/tests/net_switch/memory_prefs.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

using namespace quorvel;

void runTask(QCoro::Task<void> task) {
    QEventLoop loop;
    bool done = false;
    auto body = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    auto t = body();
    if (!done)
        loop.exec();
}

struct RoutesWorld {
    Sms phone;
    std::unique_ptr<AppState> state;
    Net net;
    std::vector<Peer> peers;
    RoutesWorld() {
        phone.setCalls(std::make_shared<MemoryPrefs>());
        phone.setStandalone(true);
        state = std::make_unique<AppState>(phone);
        for (int i = 0; i < 1000; ++i)
            peers.push_back(Peer{stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::randomBytes(16)),
                                 stelvane::crypto::NetCrypto::randomBytes(32), {}, QStringLiteral("Friend %1").arg(i)});
        NetSetup s;
        s.signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
        s.peers = [p = peers]() -> QCoro::Task<std::vector<Peer>> { co_return p; };
        s.hubMaker = [](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            auto *hub = new testing::FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), sig->id(), parent);
            hub->up();
            return hub;
        };
        runTask(net.start(state.get(), std::move(s)));
        const qint64 now = stelvane::Clock::instance().nowMs();
        for (int i = 0; i < Net::kMostEvents; ++i)
            net.addNote(QStringLiteral("Sent to Friend %1 by the relay server").arg(i));
        InsertionMap<RouteUse> used;
        for (int i = 0; i < Switchboard::kMostUsed; ++i) {
            RouteUse u;
            u.sentBy = QStringLiteral("hub");
            u.sentAt = now - i * 60'000;
            if (i % 3 == 0) {
                u.cameBy = QStringLiteral("hub");
                u.cameAt = now - i * 45'000;
            }
            used.set(peers[size_t(i)].id, u);
        }
        net.switchboard()->seedUsed(used);
    }
};

void RoutesAndLatelyOnOneNotification(benchmark::State &st) {
    RoutesWorld world;
    QWidget window;
    auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}, {"platform", "desktop"}},
                                              {}, &window);
    auto *outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(theme);
    auto *host = new QWidget;
    auto *column = new QHBoxLayout(host);
    theme->setContent(host);
    window.resize(1280, 900);
    settings_screens::SettingsServices services;
    services.state = world.state.get();
    services.net = &world.net;
    settings_screens::SettingsModel model(services);
    const std::optional<settings_screens::SettingsSection> routes = model.section(QStringLiteral("routes-switches"));
    const std::optional<settings_screens::SettingsSection> lately = model.section(QStringLiteral("routes-lately"));
    if (!routes || !lately) {
        st.SkipWithError("the route sections are not listed");
        return;
    }
    // 0: both pages; 1: the Routes pane alone; 2: Lately alone.
    const int which = int(st.range(0));
    if (which != 2)
        column->addWidget(new settings_screens::SectionPage(*routes, &model, std::nullopt));
    if (which != 1)
        column->addWidget(new settings_screens::SectionPage(*lately, &model, std::nullopt));
    window.show();
    stelvane::view::pumpFrames();
    QApplication::processEvents();
    double totalMs = 0;
    for (auto _ : st) {
        QElapsedTimer timer;
        timer.start();
        // One notification: the card rebuilds at once, the pages after the frame.
        Q_EMIT world.net.changed();
        model.refresh();
        stelvane::view::pumpFrames();
        QApplication::processEvents();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    st.counters["of_frame"] = totalMs / double(st.iterations()) / 16.0;
    runTask(world.net.shutdown());
}
BENCHMARK(RoutesAndLatelyOnOneNotification)->Unit(benchmark::kMillisecond)->Iterations(30)->Arg(0)->Arg(1)->Arg(2);

// The Lately page's parts alone, made and dropped, with no page around them.
void LatelyPartsAlone(benchmark::State &st) {
    RoutesWorld world;
    settings_screens::SettingsServices services;
    services.state = world.state.get();
    services.net = &world.net;
    settings_screens::SettingsModel model(services);
    for (auto _ : st) {
        const QList<QWidget *> parts = routes::routesLatelyPage(nullptr, model);
        qDeleteAll(parts);
    }
    runTask(world.net.shutdown());
}
BENCHMARK(LatelyPartsAlone)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
