// A restart over 50 kept spaces of 5,000 messages each: the service's start
// until its list is there (every listed room built from its history), the
// history read alone, and the flush after a change in each space: its whole
// time and the longest stall of the UI thread while it runs.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/tests/spaces/spaces_fixture.h"
#include "quorvel_messaging/spaces/app_hangout_store.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <atomic>

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

namespace {

constexpr int kSpaces = 50;
constexpr int kPerSpace = 5000;
const qint64 kSince = QDateTime::currentMSecsSinceEpoch() - 86'400'000LL;

std::vector<HangoutMessage> listOf(int space) {
    std::vector<HangoutMessage> list;
    list.reserve(kPerSpace);
    for (int i = 0; i < kPerSpace; ++i) {
        HangoutMessage m;
        m.id = NetCrypto::hex(NetCrypto::randomBytes(8));
        m.from = QString(32, QLatin1Char('a' + space % 6));
        m.name = QStringLiteral("Someone");
        m.text = QStringLiteral("An ordinary message of a space, number %1, with a few words in it.").arg(i);
        m.at = kSince + i * 1000;
        list.push_back(std::move(m));
    }
    return list;
}

struct Kept {
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/spaces");
    spaces_testing::SpacesPrefsScope phone;
    AppState settings;
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    Tunnel way;
    HubCarrier carrier{signer, QStringLiteral("ws://127.0.0.1:9/hub"), way}; // never started
    std::vector<VoiceChannel> spaces;
    std::vector<std::vector<HangoutMessage>> lists;

    Kept() {
        stelvane::durable::ensureDir(folder);
        Json listed = Json::array();
        Json read = Json::object();
        for (int s = 0; s < kSpaces; ++s) {
            VoiceChannel space = VoiceChannel::make(QStringLiteral("Space %1").arg(s), SpaceKind(SpaceKind::Text), {});
            lists.push_back(listOf(s));
            stelvane::durable::writeAtomic(folder + QLatin1Char('/') + space.hangoutRoom() + QStringLiteral(".json"),
                                           AppHangoutStore::_encode(lists.back()).toUtf8());
            listed.push_back(space.toJson());
            read[stelvane::toStd(space.seed)] = kSince + kPerSpace * 1000;
            spaces.push_back(std::move(space));
        }
        settings.keep(QStringLiteral("voice_channels"), QString::fromUtf8(stelvane::dumpJson(listed)));
        settings.keep(QStringLiteral("voice_read"), QString::fromUtf8(stelvane::dumpJson(read)));
    }

    std::unique_ptr<Voice> service(SpaceHistory *history) {
        VoicePorts p;
        p.carrier = [this] { return &carrier; };
        p.groups = [] { return std::vector<SpaceGroup>{}; };
        p.myName = [] { return QStringLiteral("Ann"); };
        p.username = [] { return std::optional<QString>(); };
        p.want = [](const QString &, bool) {};
        p.wire = [](HangoutRoom &) {};
        p.history = history;
        p.channelAs = [](const VoiceChannel &space) { return space; };
        return std::make_unique<Voice>(p);
    }
};

Kept *made = nullptr; // lives to the end of the program

Kept &kept() {
    if (!made)
        made = new Kept;
    return *made;
}

// Services whose rooms wait on a relay that never answers; not torn down.
std::vector<std::unique_ptr<Voice>> started;

void BM_restartToTheList(benchmark::State &state) {
    Kept &k = kept();
    for (auto _ : state) {
        auto *history = new SpaceHistory; // a fresh process: nothing queued
        history->useFolder(k.folder);
        auto v = k.service(history);
        bool listed = false;
        QObject::connect(v.get(), &Voice::changed, [&] { listed = !v->channels().empty(); });
        QCoro::waitFor(v->start(&k.settings));
        if (!listed || v->channels().size() != size_t(kSpaces))
            state.SkipWithError("the list did not come");
        HangoutRoom *room = v->heldHangout(k.spaces.back());
        if (!room || room->messages().size() != size_t(kPerSpace))
            state.SkipWithError("a room did not read its history");
        started.push_back(std::move(v));
    }
}
BENCHMARK(BM_restartToTheList)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_readHistoriesOf50(benchmark::State &state) {
    Kept &k = kept();
    for (auto _ : state) {
        SpaceHistory history;
        history.useFolder(k.folder);
        AppHangoutStore store(&k.settings, &history);
        size_t total = 0;
        for (const VoiceChannel &space : k.spaces)
            total += store.messages(space.hangoutRoom()).size();
        if (total != size_t(kSpaces) * kPerSpace)
            state.SkipWithError("a history was not read whole");
    }
}
BENCHMARK(BM_readHistoriesOf50)->Unit(benchmark::kMillisecond);

// A change in each space, as the rooms keep them.
void changeEach(Kept &k, SpaceHistory &history, std::atomic<int> *onUi) {
    AppHangoutStore store(&k.settings, &history);
    QThread *ui = QThread::currentThread();
    for (int s = 0; s < kSpaces; ++s) {
        k.lists[s].back().text += QLatin1Char('!');
        if (!onUi) {
            store.keepMessages(k.spaces[s].hangoutRoom(), k.lists[s]);
            continue;
        }
        history.writeLater(k.spaces[s].hangoutRoom(), [copy = k.lists[s], onUi, ui] {
            if (QThread::currentThread() == ui)
                ++*onUi;
            return AppHangoutStore::_encode(copy);
        });
    }
}

// The flush's whole time, encoding and writing all 50, waited out.
void BM_flushOf50Changed(benchmark::State &state) {
    Kept &k = kept();
    SpaceHistory history;
    history.useFolder(k.folder);
    for (auto _ : state) {
        state.PauseTiming();
        changeEach(k, history, nullptr);
        state.ResumeTiming();
        history.flushNow();
    }
}
BENCHMARK(BM_flushOf50Changed)->Unit(benchmark::kMillisecond);

// The longest gap between ticks of a 1 ms timer on the UI thread while the
// loop runs until quit; the time shown by the two benchmarks below.
double longestTickGapMs(QEventLoop &loop) {
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QElapsedTimer since;
    qint64 longest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, since.nsecsElapsed());
        since.restart();
    });
    since.start();
    tick.start();
    loop.exec();
    return double(longest) / 1e6;
}

// The flush fired by its own 600 ms timer inside the event loop, from the
// change until the batch is on disk.
void BM_flushStallOfTheUiThread(benchmark::State &state) {
    Kept &k = kept();
    SpaceHistory history;
    history.useFolder(k.folder);
    std::atomic<int> onUi = 0;
    double worst = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&history, &SpaceHistory::flushed, &loop, &QEventLoop::quit);
        changeEach(k, history, &onUi);
        const double ms = longestTickGapMs(loop);
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_stall_ms"] = worst;
    state.counters["encoded_on_ui"] = double(onUi.load()) / double(state.iterations());
}
BENCHMARK(BM_flushStallOfTheUiThread)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same gap with nothing to flush: what the machine's scheduling alone
// gives, to read the stall against.
void BM_tickGapAtRest(benchmark::State &state) {
    double worst = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(700, &loop, &QEventLoop::quit);
        const double ms = longestTickGapMs(loop);
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_stall_ms"] = worst;
}
BENCHMARK(BM_tickGapAtRest)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Nothing reaches the user's own folders.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("STELVANE_ADMIN_DIR", (home.path() + "/admin").toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (made)
        made->dir.remove();
    home.remove();
    std::_Exit(0); // the rooms' joins never finish; skip tearing them down
}
