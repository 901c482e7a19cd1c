// Looks costs. "SheetAfterSettingChange": a settings change that needs a new
// sheet (another bubble colour each round), against the frame's 16 ms; the
// counter "of_frame" is the share of the frame it takes. "CustomCss": 400
// declarations checked when they pass together ("together") and when the
// whole set breaks, so each is tried with the ones before it ("one_by_one");
// "ratio" is one_by_one / together; "hot" is 400 declarations of one token
// that many others read, the first of them broken.
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/looks/accent.h"
#include "quorvel_messaging/looks/custom_css.h"
#include "quorvel_messaging/standalone/sms.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

class BenchPrefs : public quorvel::SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

void SheetAfterSettingChange(benchmark::State &state) {
    quorvel::Sms phone;
    phone.setCalls(std::make_shared<BenchPrefs>());
    quorvel::AppState settings(phone);
    const QStringList bubbles{"blue", "red", "green", "purple", "orange", "mint"};
    double worst = 0;
    int i = 0;
    for (auto _ : state) {
        auto sheets = quorvel::AccentSheets::load(); // a cold cache each round
        state.PauseTiming();
        settings.setBubble(bubbles[i++ % bubbles.size()]);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(sheets->of(&settings));
        worst = std::max(worst, t.nsecsElapsed() / 1e6);
    }
    state.counters["worst_ms"] = worst;
    state.counters["of_frame"] = worst / 16;
}
BENCHMARK(SheetAfterSettingChange)->Unit(benchmark::kMillisecond)->Iterations(20);

QString declarations(bool breakTogether) {
    QString css;
    for (int i = 0; i < 400; ++i)
        css += QStringLiteral(":root { --bench-%1: %2px; }\n").arg(i).arg(i);
    if (breakTogether)
        css.replace(QStringLiteral("--bench-0: 0px"), QStringLiteral("--app-accent: nonsense"));
    return css;
}

void CustomCss(benchmark::State &state) {
    const auto sheets = quorvel::AccentSheets::load();
    const QList<brisomar::TokenAttrs> pages{{{"platform", "mobile"}, {"theme", "light"}},
                                            {{"platform", "mobile"}, {"theme", "dark"}},
                                            {{"platform", "desktop"}, {"theme", "light"}},
                                            {{"platform", "desktop"}, {"theme", "dark"}}};
    const QString pass = declarations(false), fail = declarations(true);
    // The worst case: every declaration sets a token that many others read.
    QString hot = QStringLiteral(":root { --app-accent: nonsense; }\n");
    for (int i = 1; i < 400; ++i)
        hot += QStringLiteral(":root { --app-accent: #%1; }\n").arg(i * 40000 % 0xFFFFFF, 6, 16, QLatin1Char('0'));
    double together = 0, oneByOne = 0, hotMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(quorvel::CustomCss::check(pass, sheets->base(), pages));
        together = t.nsecsElapsed() / 1e6;
        t.restart();
        benchmark::DoNotOptimize(quorvel::CustomCss::check(fail, sheets->base(), pages));
        oneByOne = t.nsecsElapsed() / 1e6;
        t.restart();
        benchmark::DoNotOptimize(quorvel::CustomCss::check(hot, sheets->base(), pages));
        hotMs = t.nsecsElapsed() / 1e6;
    }
    state.counters["hot_ms"] = hotMs;
    state.counters["hot_ratio"] = hotMs / together;
    state.counters["together_ms"] = together;
    state.counters["one_by_one_ms"] = oneByOne;
    state.counters["ratio"] = oneByOne / together;
}
BENCHMARK(CustomCss)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
