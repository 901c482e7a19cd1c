// The notes editor's view against a plain text edit with a markdown
// highlighter on the same 10,000-line note: a keystroke until its frame is
// painted, and one scroll step until its frame is painted. Goals: keystrokes
// within 3x of the plain edit with p99 under 8 ms (half a 16 ms frame),
// scrolling within 1.5x. Counters: p50_ms and p99_ms per step; the editor's
// keystroke also counts what each key typed and made (one character, one
// line laid out again, no scroll: the caret sits in sight, as in the plain edit).
// On a loaded machine count instructions instead of time, one side at a time:
//   valgrind --tool=callgrind --toggle-collect='*editorKeystrokeStep*' bench_notes_view --benchmark_filter=^Keystroke_EditorView
// (plainKeystrokeStep, editorScrollStep and plainScrollStep likewise).
#include "stelvane_notes/src/editor/view/editor_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPicture>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSyntaxHighlighter>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using stelvane::notes::view::EditorHost;

QString tenThousandLines() {
    const QStringList block{
        "# Heading with *emphasis*", "A paragraph with **strong** text, `code` and a [link](https://a.example/x).",
        "- item one", "- [x] done item", "> quoted *text*", "plain words that run on for a while and wrap in a narrow "
                                                          "window now and then",
        "```", "let x = 1;", "```", "1. first"};
    QStringList lines;
    for (int i = 0; i < 10000; ++i)
        lines.append(block[i % block.size()]);
    return lines.join(u'\n');
}

// What a plain edit shows of markdown: headings, emphasis, code, quotes.
class MarkdownHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &text) override {
        static const QRegularExpression heading(QStringLiteral("^#{1,6} .*"));
        static const QRegularExpression strong(QStringLiteral("\\*\\*[^*]+\\*\\*"));
        static const QRegularExpression em(QStringLiteral("(?<!\\*)\\*[^*]+\\*(?!\\*)"));
        static const QRegularExpression code(QStringLiteral("`[^`]+`"));
        static const QRegularExpression quote(QStringLiteral("^> .*"));
        static const QRegularExpression fence(QStringLiteral("^```"));
        QTextCharFormat f;
        if (previousBlockState() == 1 || fence.match(text).hasMatch()) {
            f.setFontFamilies({QStringLiteral("monospace")});
            setFormat(0, int(text.size()), f);
            setCurrentBlockState(fence.match(text).hasMatch() ? (previousBlockState() == 1 ? 0 : 1)
                                                              : previousBlockState());
            return;
        }
        setCurrentBlockState(0);
        auto apply = [&](const QRegularExpression &re, const QTextCharFormat &format) {
            for (auto it = re.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                setFormat(int(m.capturedStart()), int(m.capturedLength()), format);
            }
        };
        QTextCharFormat h;
        h.setFontWeight(QFont::Bold);
        h.setFontPointSize(18);
        apply(heading, h);
        QTextCharFormat b;
        b.setFontWeight(QFont::Bold);
        apply(strong, b);
        QTextCharFormat i;
        i.setFontItalic(true);
        apply(em, i);
        QTextCharFormat c;
        c.setFontFamilies({QStringLiteral("monospace")});
        apply(code, c);
        QTextCharFormat q;
        q.setForeground(Qt::gray);
        apply(quote, q);
    }
};

void reportSteps(benchmark::State &state, std::vector<double> &ms) {
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
}

void paintFrame(QWidget *widget, QImage &frame) {
    frame.fill(Qt::white);
    widget->render(&frame);
}

void typeKey(QWidget *target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(target, &press);
}

// One step of each side, kept out of line so callgrind can count each alone
// (--toggle-collect='*Keystroke*Step*' and the like).
[[gnu::noinline]] void editorKeystrokeStep(EditorHost &host, QImage &frame) {
    typeKey(&host);
    paintFrame(&host, frame);
}

[[gnu::noinline]] void plainKeystrokeStep(QPlainTextEdit &edit, QImage &frame) {
    typeKey(edit.viewport());
    QApplication::sendPostedEvents();
    paintFrame(&edit, frame);
}

[[gnu::noinline]] void editorScrollStep(EditorHost &host, QImage &frame, double y) {
    host.setScrollY(y);
    paintFrame(&host, frame);
}

[[gnu::noinline]] void plainScrollStep(QPlainTextEdit &edit, QImage &frame, int v) {
    edit.verticalScrollBar()->setValue(v);
    paintFrame(&edit, frame);
}

// The caret on the first laid-out line at least `below` px under the top of
// the viewport, two characters in: where the plain edit types too.
void caretInSight(EditorHost &host, double below) {
    host.layoutLines();
    const auto doc = host.view().state()->doc();
    for (int n = 1; n <= doc->lines(); ++n)
        if (host.lineOf(n) && host.lineTop(n) - host.scrollY() >= below) {
            stelvane::notes::TransactionSpec spec;
            spec.selection = stelvane::notes::EditorSelection::single(doc->line(n).from + 2);
            host.view().dispatch(spec);
            return;
        }
}

void Keystroke_EditorView(benchmark::State &state) {
    EditorHost host(tenThousandLines(), {});
    host.resize(720, 900);
    host.show();
    host.setFocus();
    host.setScrollY(120000);
    caretInSight(host, 400);
    QImage frame(host.size(), QImage::Format_ARGB32_Premultiplied);
    paintFrame(&host, frame);
    std::vector<double> ms;
    const int specsBefore = host.specBuilds();
    const qsizetype lengthBefore = host.text().size();
    const double topBefore = host.scrollY();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        editorKeystrokeStep(host, frame);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    reportSteps(state, ms);
    const double steps = double(std::max<size_t>(1, ms.size()));
    // Line specs made per keystroke: only the typed line's, the others kept.
    state.counters["specs_per_key"] = double(host.specBuilds() - specsBefore) / steps;
    // Each key typed one character, in sight (the view did not jump to it).
    state.counters["typed_per_key"] = double(host.text().size() - lengthBefore) / steps;
    state.counters["scrolled_px"] = host.scrollY() - topBefore;
}

void Keystroke_PlainTextEdit(benchmark::State &state) {
    QPlainTextEdit edit;
    MarkdownHighlighter highlighter(edit.document());
    edit.setPlainText(tenThousandLines());
    edit.resize(720, 900);
    edit.show();
    edit.setFocus();
    edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum() / 2);
    QTextCursor c = edit.cursorForPosition(QPoint(40, 400));
    edit.setTextCursor(c);
    QImage frame(edit.size(), QImage::Format_ARGB32_Premultiplied);
    paintFrame(&edit, frame);
    std::vector<double> ms;
    const int lengthBefore = edit.document()->characterCount();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        plainKeystrokeStep(edit, frame);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    reportSteps(state, ms);
    state.counters["typed_per_key"] =
        double(edit.document()->characterCount() - lengthBefore) / double(std::max<size_t>(1, ms.size()));
}

void Scroll_EditorView(benchmark::State &state) {
    EditorHost host(tenThousandLines(), {});
    host.resize(720, 900);
    host.show();
    QImage frame(host.size(), QImage::Format_ARGB32_Premultiplied);
    paintFrame(&host, frame);
    std::vector<double> ms;
    double y = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        y += 40;
        editorScrollStep(host, frame, y);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    reportSteps(state, ms);
}

void Scroll_PlainTextEdit(benchmark::State &state) {
    QPlainTextEdit edit;
    MarkdownHighlighter highlighter(edit.document());
    edit.setPlainText(tenThousandLines());
    edit.resize(720, 900);
    edit.show();
    QImage frame(edit.size(), QImage::Format_ARGB32_Premultiplied);
    paintFrame(&edit, frame);
    std::vector<double> ms;
    int v = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        v += 2; // a plain edit scrolls by lines: two lines are about 40 px
        plainScrollStep(edit, frame, v);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    reportSteps(state, ms);
}

// Painting the laid-out lines of a screen again: straight from their text
// layouts, or replayed from pictures recorded of them (what keeping a
// picture per line would save or cost on this toolkit).
struct ScreenOfLines {
    ScreenOfLines() : host(tenThousandLines(), {}), image(720, 900, QImage::Format_ARGB32_Premultiplied) {
        host.resize(720, 900);
        host.show();
        host.layoutLines();
        for (int n = 1; n <= 60; ++n)
            if (auto *line = host.lineOf(n)) {
                QPainter p(&pictures.emplace_back());
                line->paint(p, QPointF(16, 0), 1);
                tops.push_back(host.lineTop(n));
                laid.push_back(line);
            }
    }
    EditorHost host;
    QImage image;
    std::vector<QPicture> pictures;
    std::vector<double> tops;
    std::vector<stelvane::notes::view::RenderEditorLine *> laid;
};

void LinePaint_FromLayouts(benchmark::State &state) {
    ScreenOfLines screen;
    for (auto _ : state) {
        QPainter p(&screen.image);
        for (size_t i = 0; i < screen.laid.size(); ++i)
            screen.laid[i]->paint(p, QPointF(16, screen.tops[i]), 1);
    }
    state.counters["lines"] = double(screen.laid.size());
}

void LinePaint_FromPictures(benchmark::State &state) {
    ScreenOfLines screen;
    for (auto _ : state) {
        QPainter p(&screen.image);
        for (size_t i = 0; i < screen.pictures.size(); ++i)
            p.drawPicture(QPointF(0, screen.tops[i]), screen.pictures[i]);
    }
    state.counters["lines"] = double(screen.pictures.size());
}

BENCHMARK(LinePaint_FromLayouts)->Unit(benchmark::kMillisecond);
BENCHMARK(LinePaint_FromPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(Keystroke_EditorView)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(Keystroke_PlainTextEdit)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(Scroll_EditorView)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(Scroll_PlainTextEdit)->Unit(benchmark::kMillisecond)->Iterations(300);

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
