// The space room's receive path per frame (open, parse, automod, insert
// into a list of 5,000) beside the AES-GCM open of the same bytes alone,
// and the history's costs: encoding a 5,000-message list at a flush (on
// the history's worker) and reading one back at start-up.

#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/spaces/app_hangout_store.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

namespace {

// Times a room taking in sealed frames, and a message list being turned into text and back. The
// two frame benchmarks share one fixture, built at first use: it fills the store, opens a room
// over it and seals every frame beforehand, so the timed loops only deliver or decrypt. The two
// history benchmarks build their own list and need no room. This count sets both the frames sealed
// and the iterations, so one run of a frame benchmark uses each frame once.
constexpr int kFrames = 20000;
// Recent enough that none of the list is dropped for age.
const qint64 kStart = QDateTime::currentMSecsSinceEpoch() - 86'400'000LL;

// Messages come oldest first, one second apart, so the last is at kStart + 4,999,000 ms.
std::vector<HangoutMessage> fiveThousand(const QString &author) {
    std::vector<HangoutMessage> list;
    for (int i = 0; i < 5000; ++i) {
        HangoutMessage m;
        m.id = NetCrypto::hex(NetCrypto::randomBytes(8));
        m.from = author;
        m.name = QStringLiteral("Someone");
        m.text = QStringLiteral("An ordinary message of a space, number %1, with a few words in it.").arg(i);
        m.at = kStart + i * 1000;
        list.push_back(m);
    }
    return list;
}

QByteArray framePayload(int i) {
    const Json m{{"t", "msg"},
                 {"id", stelvane::toStd(NetCrypto::hex(NetCrypto::randomBytes(8)))},
                 {"x", stelvane::toStd(QStringLiteral("A new message, number %1, with a few words in it.").arg(i))},
                 {"at", kStart + 5'000'000 + i},
                 {"n", "Pat"}};
    return stelvane::dumpJson(m);
}

// Member order matters: the carrier is built from signer and way, and the route from the carrier,
// so each must be declared after what it uses.
struct Receiving {
    QTemporaryDir dir;
    SpaceHistory history;
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    Tunnel way;
    HubCarrier carrier{signer, QStringLiteral("ws://127.0.0.1:9/hub"), way}; // never started
    std::shared_ptr<HubVoiceRoute> route = std::make_shared<HubVoiceRoute>(&carrier, signer);
    std::shared_ptr<HangoutStore> store = std::make_shared<MemoryHangoutStore>();
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Bench"), SpaceKind(SpaceKind::Text), {});
    std::unique_ptr<HangoutRoom> room;
    // Empty until the constructor body has made the room that open() is called on.
    std::optional<QCoro::Task<void>> opening;
    std::vector<QByteArray> frames;
    QString from = QString(32, QLatin1Char('e'));

    Receiving() {
        history.useFolder(dir.path()); // 5,000 kept
        store->keepMessages(space.hangoutRoom(), fiveThousand(from));
        room = std::make_unique<HangoutRoom>(space, QStringLiteral("Me"), route, signer, false, store);
        room->useHistory(&history);
        opening.emplace(room->open()); // subscribed; the join waits for a relay that never comes
        for (int i = 0; i < kFrames; ++i)
            frames.push_back(NetCrypto::seal(space.key(), framePayload(i)));
    }
};

Receiving *made = nullptr; // lives to the end of the program

Receiving &receiving() {
    if (!made)
        made = new Receiving;
    return *made;
}

void BM_receiveFrame(benchmark::State &state) {
    Receiving &r = receiving();
    size_t i = 0;
    for (auto _ : state) {
        RoomPacket p{r.frames[i++ % r.frames.size()], r.from, r.room->hubRoom()};
        // The carrier is never started, so its signal is emitted by hand to deliver the frame.
        Q_EMIT r.carrier.roomPacket(p);
    }
    // The room starts with 5,000 messages, so a list that grew or shrank gives an error.
    if (r.room->messages().size() != 5000)
        state.SkipWithError("the list did not stay at 5,000");
}
// With a count chosen by the library, the index could wrap and deliver ids the room has already
// had.
BENCHMARK(BM_receiveFrame)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

void BM_openFrameAlone(benchmark::State &state) {
    Receiving &r = receiving();
    // The key the frames were sealed with, fetched once so that the loop times only the opening.
    const QByteArray key = r.space.key();
    size_t i = 0;
    for (auto _ : state) {
        auto plain = NetCrypto::open(key, r.frames[i++ % r.frames.size()]);
        benchmark::DoNotOptimize(plain);
    }
}
BENCHMARK(BM_openFrameAlone)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

void BM_encodeHistoryOf5000(benchmark::State &state) {
    const auto list = fiveThousand(QString(32, QLatin1Char('a')));
    for (auto _ : state) {
        QString text = AppHangoutStore::_encode(list);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_encodeHistoryOf5000)->Unit(benchmark::kMillisecond);

void BM_readHistoryOf5000(benchmark::State &state) {
    // Encoded before the loop, so only the parsing is timed.
    const QString text = AppHangoutStore::_encode(fiveThousand(QString(32, QLatin1Char('a'))));
    for (auto _ : state) {
        auto list = AppHangoutStore::_parse(text);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_readHistoryOf5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Null when a filter left out both frame benchmarks. _Exit runs no destructors, so the
    // temporary folder has to be removed here.
    if (made)
        made->dir.remove();
    std::_Exit(0); // the room's join never finishes; skip tearing it down
}
