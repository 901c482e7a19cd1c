// One frame of the effect painter for the densest effects, at 1280x720 and
// at 2x: 140 drawn confetti pieces, celebration's 12 bursts of up to 36
// lines, 67 sprites (confetti's flights with pictures loaded) and wow's 34
// emoji. The budget of a frame is 16 ms; "budget_share" is the frame's share
// of it (the goal: under 0.25). The frame is the middle of the run, where
// the most items are in flight; the emoji texts are laid out once per
// painter, as on screen, so the first frame is left out.
#include "quorvel_screens/effects/effect_painter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace quorvel::effects;

namespace {

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

EffectSpritesPtr benchSprites() {
    auto out = std::make_shared<EffectSprites>();
    for (int i = 0; i < 3; ++i) {
        QImage small(64, 64, QImage::Format_ARGB32_Premultiplied);
        small.fill(Qt::transparent);
        QPainter p(&small);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor::fromHsv(i * 90, 200, 240));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(4, 4, 56, 56));
        p.end();
        out->small << EffectSprite{small, 1};
    }
    QImage strip(6 * 256, 256, QImage::Format_ARGB32_Premultiplied);
    strip.fill(QColor(255, 180, 0, 200));
    out->large << EffectSprite{strip, 6};
    return out;
}

void effectFrame(benchmark::State &state, ScreenEffect effect, bool sprites) {
    const double ratio = double(state.range(0));
    QImage canvas(QSize(1280, 720) * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    QFont font;
    font.setPixelSize(26);
    const EffectPainter painter(effect, nullptr, 4242, sprites ? benchSprites() : nullptr,
                                EffectTextStyle{font, QColor(0x111111)}, QStringLiteral("Wow"));
    {
        // The texts laid out, as after the first frame on screen.
        QPainter warm(&canvas);
        painter.paintAt(warm, QSizeF(1280, 720), 0.45);
    }
    double cpu = 0;
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        const double before = threadMs();
        QPainter p(&canvas);
        painter.paintAt(p, QSizeF(1280, 720), 0.45);
        p.end();
        cpu += threadMs() - before;
        benchmark::DoNotOptimize(canvas.constBits());
    }
    const double perFrame = cpu / double(state.iterations());
    state.counters["frame_ms"] = perFrame;
    state.counters["budget_share"] = perFrame / 16.0;
}

void ConfettiDrawn(benchmark::State &s) { effectFrame(s, ScreenEffect::confetti, false); }
void CelebrationFireworks(benchmark::State &s) { effectFrame(s, ScreenEffect::celebration, false); }
void ConfettiSprites(benchmark::State &s) { effectFrame(s, ScreenEffect::confetti, true); }
void WowEmoji(benchmark::State &s) { effectFrame(s, ScreenEffect::wow, false); }

BENCHMARK(ConfettiDrawn)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(CelebrationFireworks)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(ConfettiSprites)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(WowEmoji)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
