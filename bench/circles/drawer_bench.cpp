// The members drawer's first frame for a circle of 1,000 remembered people:
// the body built, laid out at 480 × 720 and painted once, against a
// QListView painting the same names in the same box. The goal is within 2×.

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "stelvane_crypto/net_crypto.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

// Times one off-screen frame of the members list and of a plain list view holding the same names,
// so that the two figures can be set side by side. DrawerWorld fills a circle service with one
// circle and its people; each benchmark keeps its own static world, made outside the timed loop.
// Both loops hand a new widget to firstFrame, which themes, lays out and paints it.
struct DrawerWorld {
    Circles circles;
    Circle circle;
    QStringList names;
    DrawerWorld() {
        const auto owner = stelvane::crypto::NetKeys::generate();
        circle.seed = QString(64, 'd');
        circle.manifest.name = QStringLiteral("Big circle");
        circle.manifest.owner = stelvane::crypto::NetCrypto::hex(owner.publicKey());
        CirclesTestAccess::put(circles, circle);
        std::map<QString, QString> seen;
        for (int i = 0; i < 1000; ++i) {
            // 32 hex digits padded with zeros, so i = 255 gives 30 zeros and then ff: a thousand
            // different keys, none overwriting another.
            seen[QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'))] = QStringLiteral("Member %1").arg(i);
            names << QStringLiteral("Member %1").arg(i);
        }
        circles.noteSeen(*circles.bySeed(circle.seed), seen);
        QCoreApplication::processEvents();
    }
};

// A themed box of the drawer's size holding w, painted once.
void firstFrame(QWidget *w) {
    QWidget window;
    auto *outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}}, {}, &window);
    outer->addWidget(theme);
    theme->setContent(w);
    window.resize(480, 720);
    // The window is never shown, so no show event polishes it or runs its layout; both are asked
    // for here ahead of the render.
    window.ensurePolished();
    window.layout()->activate();
    QImage frame(480, 720, QImage::Format_ARGB32_Premultiplied);
    window.render(&frame);
    benchmark::DoNotOptimize(frame);
}

void BM_membersDrawerFirstFrame(benchmark::State &state) {
    static DrawerWorld world;
    members_drawer::CircleMembersServices s;
    s.people.circles = &world.circles;
    s.menu.circles = &world.circles;
    for (auto _ : state)
        firstFrame(new CircleMembersList(world.circle.seed, s));
}
BENCHMARK(BM_membersDrawerFirstFrame)->Unit(benchmark::kMillisecond);

void BM_listViewFirstFrame(benchmark::State &state) {
    static DrawerWorld world;
    // A view does not own its model, so one model serves all the views and filling it stays out of
    // the timing.
    QStringListModel model(world.names);
    for (auto _ : state) {
        auto *view = new QListView;
        view->setModel(&model);
        firstFrame(view);
    }
}
BENCHMARK(BM_listViewFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // The platform is picked when QApplication is made, so this has to come first; it also
    // replaces a value already set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
