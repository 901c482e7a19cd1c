// Token engine costs: a cached token read (tens of nanoseconds), parsing a
// 2,000-rule sheet, and parsing every drawn icon's paths.
#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_icons/src/svg_path.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace brisomar;

namespace {

// Google Benchmark timings for reading tokens, parsing sheets and parsing icon paths. Each
// function does its setup before the state loop, so only the loop body is timed. The cached
// benchmarks also make one call there first, which keeps the cost of a first lookup out of the
// figures. Results pass through DoNotOptimize so the compiler cannot drop the calls. main creates
// the application object before it runs any of them.
QString bigSheet(int rules) {
    QString css;
    for (int i = 0; i < rules; ++i) {
        // Four rule shapes take turns, so 2,000 rules give 500 of each. For i = 5, 5 % 4 is 1: the
        // rule sets --t-5 from --t-0, which rule 0 defines.
        switch (i % 4) {
        case 0: css += QString(":root { --t-%1: %1px; --c-%1: oklch(0.5 0.1 %1); }\n").arg(i); break;
        case 1: css += QString("[data-theme='dark'] [data-hue='h%1'] { --t-%1: calc(var(--t-0) + 2px); }\n").arg(i); break;
        case 2: css += QString("/* note %1 */ .side-%1:not([data-theme-preset]) { --s-%1: 0 1px 2px #000; }\n").arg(i); break;
        default:
            css += QString("@media (prefers-reduced-motion: reduce) { :root { --d-%1: 0ms; } }\n").arg(i);
        }
    }
    return css;
}

void CachedColor(benchmark::State &state) {
    const auto t = Tokens::root(shippedSheet(), {{"theme", "dark"}});
    t->color("brisomar-accent-solid");
    // Built outside the loop, so the loop does not time making a QString.
    const QString name = QStringLiteral("brisomar-accent-solid");
    for (auto _ : state) benchmark::DoNotOptimize(t->color(name));
}
BENCHMARK(CachedColor);

void CachedLength(benchmark::State &state) {
    const auto t = Tokens::root(shippedSheet(), {});
    const QString name = QStringLiteral("brisomar-space-4");
    t->len(name);
    for (auto _ : state) benchmark::DoNotOptimize(t->len(name));
}
BENCHMARK(CachedLength);

void CachedRaw(benchmark::State &state) {
    const auto t = Tokens::root(shippedSheet(), {});
    const QString name = QStringLiteral("brisomar-text");
    t->raw(name);
    for (auto _ : state) benchmark::DoNotOptimize(t->raw(name));
}
BENCHMARK(CachedRaw);

void ParseSheet2000Rules(benchmark::State &state) {
    const QString css = bigSheet(2000);
    for (auto _ : state) benchmark::DoNotOptimize(TokenSheet::parse(css));
}
BENCHMARK(ParseSheet2000Rules)->Unit(benchmark::kMillisecond);

void RootScopeOfShippedSheet(benchmark::State &state) {
    // Held outside the loop, so fetching the sheet is not timed, only making a root scope from it.
    const TokenSheetPtr sheet = shippedSheet();
    for (auto _ : state) benchmark::DoNotOptimize(Tokens::root(sheet, {{"theme", "dark"}}));
}
BENCHMARK(RootScopeOfShippedSheet)->Unit(benchmark::kMicrosecond);

void ParseAllIconPaths(benchmark::State &state) {
    const auto &icons = stelvane::icons::allIcons();
    for (auto _ : state) {
        for (const auto &icon : icons) {
            benchmark::DoNotOptimize(stelvane::icons::parseSvgPath(icon.washText()));
            benchmark::DoNotOptimize(stelvane::icons::parseSvgPath(icon.mainText()));
        }
    }
    // An item is one icon, though each icon costs two parses, its wash and its main path.
    state.SetItemsProcessed(state.iterations() * icons.size());
}
BENCHMARK(ParseAllIconPaths)->Unit(benchmark::kMillisecond);

void CachedIconPath(benchmark::State &state) {
    const QString text = stelvane::icons::lucide::bell.mainText();
    stelvane::icons::svgPath(text);
    for (auto _ : state) benchmark::DoNotOptimize(stelvane::icons::svgPath(text));
}
BENCHMARK(CachedIconPath);

} // namespace

int main(int argc, char **argv) {
    // Must be set before the application object, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
