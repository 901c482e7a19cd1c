// The people list of a circle as its screens build it on every rebuild: a
// circle of 1,000 remembered members, 40 of them admins, and 20 spaces,
// without open rooms (the rooms' people and messages are not walked here).
// The remembering that follows each build is queued, and run, every time.

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/circles/circle_people.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace quorvel;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

namespace {

struct PeopleWorld {
    Circles circles;
    Circle circle;
    PeopleWorld() {
        const NetKeys owner = NetKeys::generate();
        circle.seed = QString(64, 'b');
        circle.manifest.name = QStringLiteral("Big circle");
        circle.manifest.owner = NetCrypto::hex(owner.publicKey());
        for (int i = 0; i < 20; ++i)
            circle.manifest.spaces.push_back(CircleSpace::make(QStringLiteral("Space %1").arg(i), i));
        CirclesTestAccess::put(circles, circle);
        std::map<QString, QString> names;
        for (int i = 0; i < 1000; ++i)
            names[QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'))] = QStringLiteral("Member %1").arg(i);
        circles.noteSeen(*circles.bySeed(circle.seed), names);
    }
};

void BM_circlePeople(benchmark::State &state) {
    static PeopleWorld world;
    const Circle &circle = *world.circles.bySeed(world.circle.seed);
    for (auto _ : state) {
        auto rows = circlePeople(world.circles, circle);
        benchmark::DoNotOptimize(rows);
        QCoreApplication::processEvents(); // the queued remembering: no change, no write
    }
}
BENCHMARK(BM_circlePeople)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
