// The notes editor's looks: styling and laying out a 10,000-line note from a
// fresh look against the same lines in one QTextLayout each in one font
// (goal: within 2x); and frames of 300 moving letters and 3 spoiler lines at
// 1280x720 and 2x against the 16 ms budget (goal: p99 under 8 ms), painted
// whole and as the motion ticker asks; and a
// note of 200 inline and 20 display formulas to its first frame against the
// same note with maths off (goal: within 2x).
// Counters: opening_ms, the slower of the two frames that open the note;
// p50_ms and p99_ms per frame over the moving frames after them, and
// steady_p50_ms and steady_p99_ms over their second half; and one letter's
// coverage blurred at a heat letter's and a smoke letter's sigma. With STELVANE_FRAMES_OUT set to a
// folder, the moving letters' frames at three fixed times are written there.
#include "stelvane_notes/src/editor/looks/effects.h"
#include "stelvane_notes/src/editor/looks/look.h"
#include "stelvane_notes/src/editor/looks/markdown_look.h"
#include "stelvane_notes/src/editor/marks/mark_extensions.h"
#include "stelvane_notes/src/editor/marks/text_effects.h"
#include "stelvane_notes/src/editor/maths/maths_in_notes.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_view/blur_mask.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace stelvane::notes;

struct BenchLine {
    QString text;
    QStringList lineClasses;
    std::vector<std::pair<int, QStringList>> runs; // length, classes
};

std::vector<BenchLine> tenThousandLines() {
    const std::vector<BenchLine> block{
        {"Heading with emphasis", {"lineH1"}, {{21, {"h1"}}}},
        {"A paragraph with strong text, code and a link.", {}, {{17, {}}, {6, {"strong"}}, {7, {}}, {4, {"code"}}, {12, {"link"}}}},
        {"- item one", {"lineItem"}, {{2, {"list mark"}}, {8, {}}}},
        {"> quoted text", {"lineQuote", "lineQuoteTop", "lineQuoteFoot"}, {{2, {"quote mark"}}, {11, {"quote"}}}},
        {"let x = 1;", {"lineCode", "lineCodeTop", "lineCodeFoot"}, {{3, {"codeKeyword"}}, {5, {}}, {1, {"codeLiteral"}}, {1, {}}}},
        {"plain words that run on for a while and wrap in a narrow window now and then", {}, {{77, {}}}},
    };
    std::vector<BenchLine> out;
    for (int i = 0; i < 10000; ++i)
        out.push_back(block[size_t(i) % block.size()]);
    return out;
}

double layOut(const QString &text, const QList<QTextLayout::FormatRange> &formats, const QFont &font) {
    QTextLayout layout(text, font);
    layout.setFormats(formats);
    layout.beginLayout();
    double h = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(480);
        h += line.height();
    }
    layout.endLayout();
    return h;
}

void FirstLayout_Looks(benchmark::State &state) {
    const auto lines = tenThousandLines();
    for (auto _ : state) {
        const looks::Look look{looks::LookEnv()};
        double total = 0;
        for (const BenchLine &l : lines) {
            const auto lineLook = look.line(l.lineClasses, {}, {});
            QList<QTextLayout::FormatRange> formats;
            int at = 0;
            for (const auto &[n, classes] : l.runs) {
                const auto run = classes.isEmpty() ? lineLook->run : look.run(lineLook, QStringList{classes.join(u' ')});
                QTextLayout::FormatRange r;
                r.start = at;
                r.length = n;
                r.format.setFont(run->font());
                formats.append(r);
                at += n;
            }
            total += layOut(l.text, formats, lineLook->run->font()) + lineLook->padTop + lineLook->padBottom;
        }
        benchmark::DoNotOptimize(total);
    }
}

void FirstLayout_PlainLayouts(benchmark::State &state) {
    const auto lines = tenThousandLines();
    // The note's own body face: the goal weighs the looks, not one face against another.
    const QFont font = looks::Look{looks::LookEnv()}.root()->run->font();
    for (auto _ : state) {
        double total = 0;
        for (const BenchLine &l : lines)
            total += layOut(l.text, {}, font);
        benchmark::DoNotOptimize(total);
    }
}

// The frames of the moving letters: the whole view each frame, or (ticked)
// what the motion ticker asks the app to paint: the effect lines every
// frame, the spoiler lines when their smoke's pose steps on.
void movingLetters(benchmark::State &state, bool ticked) {
    QString note;
    // 300 moving letters: 60 in each of five effect formats, and three spoiler lines.
    const QStringList markers{"🌊🌊", "✨✨", "👻👻", "🔥🔥", "❄️❄️"};
    for (const QString &m : markers)
        for (int i = 0; i < 6; ++i)
            note += m + QStringLiteral("abcdefghij") + m + u' ';
    note += QStringLiteral("\n\n>| a spoiler line of words\n\nwords\n\n>| another spoiler line\n\ntext\n\n>| a third spoiler line\n");
    view::EditorHost::Options options;
    options.extensions = {marks::markExtensions()};
    view::EditorHost host(note, options);
    host.resize(1280, 720);
    host.layoutLines();
    const double ratio = 2;
    QImage image(host.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    std::vector<double> ms;
    double t = 0, prev = -1;
    size_t frame = 0;
    for (auto _ : state) {
        // The event loop's turn between frames, as in the app.
        state.PauseTiming();
        QCoreApplication::processEvents();
        image.fill(Qt::white); // the harness's, not the frame's: the view paints its own ground
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        looks::setMotionClock(t += 1.0 / 60);
        // The note's opening frames paint it whole.
        if (ticked && ++frame > 2) {
            QRegion painted;
            for (const auto &[from, to] : marks::motionRanges(host.view(), t, prev))
                painted += host.repaintBands(from, to);
            if (!painted.isEmpty())
                host.viewport()->render(&image, host.viewport()->pos() + painted.boundingRect().topLeft(), painted);
        } else {
            host.render(&image);
        }
        prev = t;
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Frames at fixed times, written out to compare pictures between builds.
    if (const QString out = qEnvironmentVariable("STELVANE_FRAMES_OUT"); !out.isEmpty() && !ticked) {
        for (const double at : {0.5, 1.3, 2.7}) {
            looks::setMotionClock(at);
            image.fill(Qt::white);
            host.render(&image);
            image.save(QStringLiteral("%1/frame-%2.png").arg(out).arg(at));
        }
    }
    const auto p = [](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(double(v.size()) * q))];
    };
    // The first two frames open the note: its letters are laid out, and the
    // haze measured after the first frame marks the lines above the heat
    // again. The moving frames are the ones after them.
    const size_t opening = std::min<size_t>(2, ms.size() - 1);
    state.counters["opening_ms"] = *std::max_element(ms.begin(), ms.begin() + std::ptrdiff_t(opening));
    ms.erase(ms.begin(), ms.begin() + std::ptrdiff_t(opening));
    state.counters["p50_ms"] = p(ms, 0.5);
    state.counters["p99_ms"] = p(ms, 0.99);
    // The second second alone: every noise table and kept picture of the
    // first has been made once.
    const std::vector<double> steady(ms.begin() + std::ptrdiff_t(ms.size() / 2), ms.end());
    state.counters["steady_p50_ms"] = p(steady, 0.5);
    state.counters["steady_p99_ms"] = p(steady, 0.99);
}

void MovingLetters_Frame(benchmark::State &state) { movingLetters(state, false); }
void MovingLetters_TickedFrame(benchmark::State &state) { movingLetters(state, true); }

// One letter's coverage blurred as a heat letter's (sigma 1.6 device px, the
// exact kernel) and a smoke letter's (10.75, the box passes) are at 2x.
void BlurAlpha_Letter(benchmark::State &state) {
    const double sigma = double(state.range(0)) / 100;
    QImage letter(96, 128, QImage::Format_Alpha8);
    letter.fill(0);
    {
        QPainter p(&letter);
        QFont font;
        font.setPixelSize(64);
        p.setFont(font);
        p.drawText(letter.rect(), Qt::AlignCenter, QStringLiteral("g"));
    }
    for (auto _ : state) {
        QImage work = letter.copy();
        stelvane::view::blurAlpha(work, sigma);
        benchmark::DoNotOptimize(work.constBits());
    }
}

// 200 inline and 20 display formulas; each run's texts its own, so no reading is kept from the last.
QString mathsNote(int run) {
    QString note = QStringLiteral("# Formulas\n");
    for (int i = 0; i < 100; ++i) {
        note += QStringLiteral("Line %1 has $x_{%2}^2 + \\alpha$ and $\\frac{a}{b_{%3}}$ in its words.\n").arg(i).arg(run).arg(i);
        if (i % 5 == 4)
            note += QStringLiteral("$$\\sum_{i=1}^{%1} x_i^2 = \\sqrt{\\frac{n}{%2}}$$\n").arg(run).arg(i);
    }
    return note;
}

void firstFrame(benchmark::State &state, bool maths) {
    static int run = 0;
    const double ratio = 2;
    for (auto _ : state) {
        const QString note = mathsNote(++run);
        view::EditorHost::Options options;
        options.extensions = {marks::markExtensions()};
        if (maths)
            options.extensions.push_back(maths::drawnMaths());
        view::EditorHost host(note, options);
        host.resize(1280, 720);
        host.layoutLines();
        QImage image(host.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        host.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void MathsNote_FirstFrame(benchmark::State &state) { firstFrame(state, true); }
void MathsOff_FirstFrame(benchmark::State &state) { firstFrame(state, false); }

BENCHMARK(FirstLayout_Looks)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FirstLayout_PlainLayouts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(MovingLetters_Frame)->Unit(benchmark::kMillisecond)->Iterations(122);
BENCHMARK(MovingLetters_TickedFrame)->Unit(benchmark::kMillisecond)->Iterations(122);
BENCHMARK(BlurAlpha_Letter)->Arg(160)->Arg(1075)->Unit(benchmark::kMicrosecond);
BENCHMARK(MathsNote_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(MathsOff_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
