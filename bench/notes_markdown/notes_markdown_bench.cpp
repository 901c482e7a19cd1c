// Markdown parser costs: a full parse of a 1 MB note, a re-parse after one
// keystroke that takes the untouched blocks over, and hostile pastes
// (100,000 ">", 100,000 "*", unmatched closers) that must stay linear.
#include "stelvane_notes/src/editor/state/state.h"
#include "stelvane_notes/src/editor/syntax/language.h"
#include "stelvane_notes/src/editor/syntax/markdown.h"
#include "stelvane_notes/src/editor/syntax/syntax_field.h"

#include <benchmark/benchmark.h>

using namespace stelvane::notes::syntax;

namespace {

// Whole blocks are added until the text holds at least this many UTF-16 units, so it overshoots by
// less than one block and never ends inside one.
QString bigNote(int bytes) {
    const QString block = QStringLiteral(
        "# Heading with *emphasis*\n\nA paragraph with **strong** text, `code`, a [link](https://a.example/x) and\n"
        "a second line ending in two spaces  \nand a third.\n\n> quoted *text*\n> more\n\n- item one\n- item two\n"
        "  continued\n\n1. first\n2. second\n\n```js\nlet x = 1;\n```\n\n    indented code\n\n---\n\n");
    QString out;
    while (out.size() < bytes) out += block;
    return out;
}

void FullParse1MB(benchmark::State &state) {
    const QString text = bigNote(1 << 20);
    ParserRef parser = MarkdownParser::base();
    for (auto _ : state) benchmark::DoNotOptimize(parser->parse(text));
    // QString::size() counts UTF-16 units of two bytes each, hence the times two: a note of 1 <<
    // 20 units is reported as about 2 MiB for each parse.
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(FullParse1MB)->Unit(benchmark::kMillisecond);

void ReparseAfterKeystroke1MB(benchmark::State &state) {
    const QString text = bigNote(1 << 20);
    ParserRef parser = MarkdownParser::base();
    // Parsed once, outside the timed loop. Each pass starts from this same tree, so the work stays
    // that of a single edit.
    TreeRef old = parser->parse(text);
    const int at = int(text.size()) / 2;
    QString next = text;
    next.insert(at, u'x');
    // Both fragments point into the old tree. The first covers the text before the insertion,
    // unshifted. The second starts two places past it with an offset of -1, which takes new
    // position at + 2 back to old position at + 1, past the one character put in.
    for (auto _ : state)
        benchmark::DoNotOptimize(parser->parse(
            next, {TreeFragment{0, at, old, 0, true}, TreeFragment{at + 2, int(next.size()), old, -1, false}}));
}
BENCHMARK(ReparseAfterKeystroke1MB)->Unit(benchmark::kMillisecond);

// The note's language: tables, tasks, bare links and the other extensions on.
QString bigExtendedNote(int bytes) {
    const QString block = QStringLiteral(
        "| a | b |\n|---|:-:|\n| ~~x~~ | www.a.example/p |\n\n- [ ] task with x^2^ and :smile:\n- [x] done ||spoiler||\n\n"
        "Mail me@a.example or see https://a.example/x_(y). H~2~O\n\n");
    // The first half is plain markdown and the extended blocks follow it, so an edit at the middle
    // of the text lands near the seam between the two.
    QString out = bigNote(bytes / 2);
    while (out.size() < bytes) out += block;
    return out;
}

void NoteLanguageFullParse1MB(benchmark::State &state) {
    const QString text = bigExtendedNote(1 << 20);
    ParserRef parser = brenikMarkdown({{QStringLiteral("Spoiler"), QStringLiteral("||")}});
    for (auto _ : state) benchmark::DoNotOptimize(parser->parse(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(NoteLanguageFullParse1MB)->Unit(benchmark::kMillisecond);

// One typed character through the editor state's syntax field (splice, fragments, re-parse).
void SyntaxFieldKeystroke1MB(benchmark::State &state) {
    using namespace stelvane::notes;
    const QString text = bigExtendedNote(1 << 20);
    const StateRef start = EditorState::create(text, markdownSyntax(brenikMarkdown()));
    const int at = int(text.size()) / 2;
    TransactionSpec type;
    type.changes = ChangeSpec(Change{at, at, QStringLiteral("x")});
    // The start state is never replaced, so each pass types the same character into the same note.
    for (auto _ : state) benchmark::DoNotOptimize(start->update(type)->state());
}
BENCHMARK(SyntaxFieldKeystroke1MB)->Unit(benchmark::kMillisecond);

// 10,000 transactions, each one typed character at a moving place, applied in
// turn to a 5,000-line document with no extensions (the state's own cost).
void TenThousandTransactions5000Lines(benchmark::State &state) {
    using namespace stelvane::notes;
    QString text;
    for (int i = 0; i < 5000; ++i) text += QStringLiteral("line %1 of the note, with some words on it\n").arg(i);
    const StateRef start = EditorState::create(text);
    for (auto _ : state) {
        // Each pass begins again from the unedited document, so growth from one pass doesn't slow
        // the next.
        StateRef at = start;
        for (int i = 0; i < 10000; ++i) {
            // The document is about 224,000 characters long, so steps 1 and 2 type at 7919 and
            // 15838, and step 29 wraps round to near the start. The length is read again at each
            // step because every insertion adds one.
            const int pos = int((qint64(i) * 7919) % at->doc()->length());
            TransactionSpec type;
            type.changes = ChangeSpec(Change{pos, pos, QStringLiteral("x")});
            at = at->update(type)->state();
        }
        benchmark::DoNotOptimize(at);
    }
}
BENCHMARK(TenThousandTransactions5000Lines)->Unit(benchmark::kMillisecond);

void Hostile(benchmark::State &state) {
    const char *pieces[] = {">", "*", "a* ", "![", "- "};
    // The argument is an index into pieces, so the DenseRange below must grow with the array.
    // One-character pieces give 100,000 characters and two-character ones 200,000, which matters
    // when their times are compared.
    const QString text = QString::fromLatin1(pieces[state.range(0)]).repeated(100000);
    ParserRef parser = MarkdownParser::base();
    for (auto _ : state) benchmark::DoNotOptimize(parser->parse(text));
}
BENCHMARK(Hostile)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
