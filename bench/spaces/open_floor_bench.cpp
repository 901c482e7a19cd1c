// The open floor's settling, which runs on every 16 ms walking tick: who
// stands in which group (at most 6 passes) and the gains handed to the
// media, for a floor of 12 and of 50 people with 24 groups.

#include "quorvel_messaging/spaces/open_space.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/json.h"
#include "stelvane_voice/rtc/floor_media.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <random>

using namespace quorvel;

namespace {

class BenchFloorMedia : public stelvane::voice::FloorMedia {
public:
    int calls = 0;
    void setFloorGain(const QString &, double) override { ++calls; }
    bool removeFloorGain(const QString &) override { return ++calls > 0; }
};

void BM_settleFloor(benchmark::State &state) {
    const int people = int(state.range(0));
    const VoiceChannel space = VoiceChannel::make(QStringLiteral("Plaza"), SpaceKind(SpaceKind::Open), {});
    VoiceSession call(space, nullptr, nullptr, QStringLiteral("Me"), 510, true, std::nullopt,
                      [](const QString &) { return false; });
    call.me = [] { return QStringLiteral("me-id"); };
    for (int i = 0; i < people; ++i)
        call.addMember(QStringLiteral("p%1").arg(i));
    BenchFloorMedia media;
    OpenSpace floor(&call, &media, nullptr);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> x(0, 2400), y(0, 1600);
    for (int g = 0; g < 24; ++g) {
        OpenSpaceGroup group;
        group.id = QStringLiteral("g%1").arg(g, 2, 10, QLatin1Char('0'));
        group.name = QStringLiteral("Group");
        group.at = {x(random), y(random)};
        group.hue = QStringLiteral("purple");
        group.stamp = 1;
        floor._take(group);
    }
    for (int i = 0; i < people; ++i)
        floor._heard(QStringLiteral("p%1").arg(i),
                     stelvane::Json{{"t", "os"}, {"x", x(random)}, {"y", y(random)}, {"d", 0}});
    double step = 0;
    for (auto _ : state) {
        // The user walks a little every time, as on a tick.
        step = step > 2000 ? 0 : step + 4.8;
        floor._me.at = {200 + step, 800};
        floor._settle();
        benchmark::DoNotOptimize(media.calls);
    }
}
BENCHMARK(BM_settleFloor)->Arg(12)->Arg(50)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
