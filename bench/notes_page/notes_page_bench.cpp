// The note page and the notes preview against the toolkit's markdown widgets:
// a 1 MB note from its text to its first painted frame against
// QTextEdit::setMarkdown of the same text to its first frame (goal: at most
// 1x), and a scroll step over 200 previews against rows of QLabel with
// Qt::MarkdownText (goal: within 1.5x, p99 under 8 ms, half a 16 ms frame).
// Counters: p50_ms and p99_ms per step.
#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/view/markdown_preview.h"
#include "stelvane_notes/src/page/note_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using stelvane::notes::page::NotePage;
using stelvane::notes::view::MarkdownPreview;
using stelvane::notes::view::PreviewStates;

// The size is counted in UTF-16 units and checked after each whole line. The empty last entry puts
// a blank line between rounds of the block.
QString megabyteNote() {
    const QStringList block{
        "# Heading with *emphasis*", "A paragraph with **strong** text, `code` and a [link](https://a.example/x).",
        "- item one", "- [x] done item", "> quoted *text*",
        "plain words that run on for a while and wrap in a narrow window now and then", "1. first", ""};
    QString text;
    for (int i = 0; text.size() < 1024 * 1024; ++i)
        text += block[i % block.size()] + u'\n';
    return text;
}

QString previewText(int i) {
    return QStringLiteral("**Note %1** with *some* words and `code`\n- [ ] one thing\n- [x] another\n"
                          "> a quote that runs on\nmore lines\nand more")
        .arg(i);
}

// Sorts the caller's samples in place, so their order in time is lost. With 300 samples the p99 is
// index 297, the third slowest; with 5 it is index 4, simply the slowest.
void reportSteps(benchmark::State &state, std::vector<double> &ms) {
    // With no samples, size() - 1 would wrap round and the indexing below would read outside the
    // vector.
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
}

// The image is reused from frame to frame, so the last picture is cleared first. render() paints
// straight into it without waiting for a paint event, which is what lets the callers time a frame
// with a plain timer.
void paintFrame(QWidget *widget, QImage &frame) {
    frame.fill(Qt::white);
    widget->render(&frame);
}

void FirstFrame_NotePage(benchmark::State &state) {
    const QString text = megabyteNote();
    QImage frame(QSize(720, 900), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (auto _ : state) {
        // Started before the page exists, so a sample covers construction, resize and first paint.
        // The frame image is made outside the loop and isn't counted.
        QElapsedTimer t;
        t.start();
        NotePage::Config config;
        config.text = text;
        NotePage page(config, {});
        page.resize(720, 900);
        paintFrame(&page, frame);
        // Taken while the page is still alive: its destruction falls outside p50_ms and p99_ms but
        // inside the time the benchmark library reports.
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    reportSteps(state, ms);
}

void FirstFrame_QTextEditMarkdown(benchmark::State &state) {
    const QString text = megabyteNote();
    QImage frame(QSize(720, 900), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QTextEdit edit;
        // The text goes in before the resize, inside the timed part, and the size matches the note
        // page's 720 by 900 so that both paint the same area.
        edit.setMarkdown(text);
        edit.resize(720, 900);
        paintFrame(&edit, frame);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    reportSteps(state, ms);
}

// One scroll step to its painted frame, out of line so callgrind can count
// it alone (--toggle-collect='*scrollStep*').
[[gnu::noinline]] void scrollStep(QScrollArea &area, QImage &frame, int v) {
    // The bar moves the column before the paint, so the frame shows the new position.
    area.verticalScrollBar()->setValue(v);
    paintFrame(&area, frame);
}

// A scrolling column of 200 rows, each made by make.
template <typename Make>
void scrollRows(benchmark::State &state, Make make) {
    QScrollArea area;
    // The scroll area takes ownership of the column in setWidget, and the rows are the column's
    // children, so all of them go when the area does.
    auto *column = new QWidget;
    auto *rows = new QVBoxLayout(column);
    for (int i = 0; i < 200; ++i)
        rows->addWidget(make(i, column));
    area.setWidget(column);
    area.setWidgetResizable(true);
    area.resize(420, 900);
    area.show();
    QImage frame(area.size(), QImage::Format_ARGB32_Premultiplied);
    // One untimed frame before the scroll range is read, so the first showing of the rows isn't
    // charged to a step.
    paintFrame(&area, frame);
    std::vector<double> ms;
    int v = 0;
    const int max = area.verticalScrollBar()->maximum();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Steps of 40 px that wrap before the end: with a maximum of 950, 920 is followed by 960 %
        // 950 = 10. The floor of 1 avoids a modulo by zero when all the rows fit.
        v = (v + 40) % std::max(1, max);
        scrollStep(area, frame, v);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    reportSteps(state, ms);
}

void Scroll_Previews(benchmark::State &state) {
    // One object is handed to all 200 previews and must outlive them. It does, since the rows are
    // destroyed with the scroll area before scrollRows returns.
    PreviewStates states;
    const auto env = stelvane::notes::looks::peekEnv(stelvane::notes::looks::LookEnv().tokens, 1);
    scrollRows(state, [&](int i, QWidget *parent) { return new MarkdownPreview(previewText(i), states, env, parent); });
}

void Scroll_MarkdownLabels(benchmark::State &state) {
    scrollRows(state, [](int i, QWidget *parent) {
        auto *label = new QLabel(previewText(i), parent);
        label->setTextFormat(Qt::MarkdownText);
        label->setWordWrap(true);
        // Caps what one label adds to the column: 200 rows come to at most 21,600 px, plus the
        // layout's spacing and margins.
        label->setMaximumHeight(108);
        return label;
    });
}

BENCHMARK(FirstFrame_NotePage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FirstFrame_QTextEditMarkdown)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Scroll_Previews)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(Scroll_MarkdownLabels)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

int main(int argc, char **argv) {
    // Must run before QApplication is built, because the platform plugin is chosen there. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
