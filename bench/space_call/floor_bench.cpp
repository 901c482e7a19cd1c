// One painted frame of the open floor with 40 figures and 24 groups at
// 1280 × 720, at 1x and at 2x, against the 16 ms frame budget (the goal:
// under a quarter of it, 4 ms).
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_screens/calls/space_call/open_floor.h"
#include "quorvel_messaging/spaces/open_space.h"
#include "quorvel_messaging/calls/voice_session.h"

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace quorvel;

namespace {

// Everything up to the loop is untimed setup; only the render into the image is measured.
void FloorFrame(benchmark::State &state) {
    const double ratio = double(state.range(0));
    const auto yard = VoiceChannel::make(QStringLiteral("Yard"), SpaceKind(SpaceKind::Open), {});
    VoiceSession session(yard, nullptr, nullptr, QStringLiteral("Me"), 510, true, std::nullopt,
                         [](const QString &) { return false; });
    session.me = [] { return QStringLiteral("aaaa"); };
    session.joined = true;
    // These 39 and the local "me" make the 40 figures.
    for (int i = 0; i < 39; ++i)
        session.addMember(QStringLiteral("p%1").arg(i));
    OpenSpace floor(&session, nullptr, nullptr);
    for (int i = 0; i < 24; ++i) {
        OpenSpaceGroup g;
        g.id = QStringLiteral("g%1").arg(i, 2, 10, QLatin1Char('0'));
        g.name = QStringLiteral("Group %1").arg(i);
        // Six columns by four rows, 400 apart: group 0 stands at (200, 200) and group 23 at (2200,
        // 1400).
        g.at = {200.0 + (i % 6) * 400, 200.0 + (i / 6) * 400};
        g.hue = OpenSpaceGroup::hues().at(i % 8);
        g.stamp = 1;
        floor._take(g);
    }
    for (int i = 0; i < 39; ++i) {
        session.members[i].second.name = QStringLiteral("Person %1").arg(i);
        // The index serves as an angle in radians, which sets the figures around an ellipse about
        // (1000, 800), reaching 40 across and 30 down; p0 is placed at (1040, 800).
        floor._heard(QStringLiteral("p%1").arg(i),
                     nlohmann::ordered_json{{"t", "os"}, {"x", 1000 + 40 * std::cos(i)}, {"y", 800 + 30 * std::sin(i)}, {"d", 0}});
    }
    floor._settle();
    QWidget window;
    auto *lay = new QVBoxLayout(&window);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "dark"}, {"platform", "desktop"}});
    lay->addWidget(theme);
    auto *view = new open_floor::OpenSpaceView(nullptr, &session, &floor, 0);
    theme->setContent(view);
    window.resize(1280, 720);
    window.show();
    // Lets the pending show and layout events through first, so the loop does not time them.
    QApplication::processEvents();
    view->frame(1000);
    // At ratio 2 the image has 2560 × 1440 pixels. Its device pixel ratio keeps the painter in
    // 1280 × 720 logical units, so the same view is drawn with four times the pixels.
    QImage frame(QSize(1280, 720) * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    // The floor paints its whole ground over what is there; the harness's
    // fill is not the frame's.
    frame.fill(Qt::transparent);
    for (auto _ : state) {
        view->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(FloorFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    // Has to precede QApplication, which picks its platform plugin when constructed; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
