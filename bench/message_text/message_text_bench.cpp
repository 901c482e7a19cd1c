// The message markup reader against libcmark's cmark_parse_document on the
// same texts: 10,000 chat messages of the kinds people send, and worst cases
// of 1,000 to 20,000 UTF-16 units (openers without closers, brackets without
// targets, lone backticks, nested pairs). Goals: under 1.5 times cmark on
// the chat messages, and a time per unit that stays flat from 1k to 20k
// units ("s_per_unit", printed with its SI prefix: "12n" is 12 ns). cmark gets each text as UTF-8, made before timing.

#include "quorvel_messaging/message_text/message_format.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>
#include <cmark.h>

#include <string>
#include <vector>

namespace {

// Feeds the same two kinds of input, a random chat corpus and repeated seed patterns, to
// MessageFormat::parse and to cmark_parse_document. chat() gathers chatMessage's results once, and
// both chat benchmarks walk that corpus; worst() makes the text for the other pair, with
// worstSizes supplying its two arguments. Both sides count the work in UTF-16 units, even though
// cmark reads UTF-8, so their s_per_unit figures compare directly.
const QStringList &chatWords() {
    static const QStringList words = {
        "hi", "see", "you", "at", "8", "tomorrow", "the", "station", "ok", "thanks", "lol", "really", "what", "time",
        "is", "it", "we", "could", "meet", "later", "👍", "🙂", "dinner", "sounds", "good", "I'm", "on", "my", "way",
        "can't", "wait", "did", "get", "message", "call", "me", "when", "free", "snake_case", "a*b", "3-4", "x_y"};
    return words;
}

QString chatMessage(QRandomGenerator &rng) {
    const QStringList &w = chatWords();
    // bounded(40u) gives 0 to 39, so a message has 1 to 40 words and parts.first() below always
    // has an element.
    const int n = 1 + int(rng.bounded(40u));
    QStringList parts;
    for (int i = 0; i < n; ++i) {
        QString word = w[int(rng.bounded(quint32(w.size())))];
        // Eight of the forty outcomes change the word, so about one word in five carries markup, a
        // link or a line break.
        switch (rng.bounded(40u)) {
        case 0: word = "**" + word + "**"; break;
        case 1: word = "*" + word + "*"; break;
        case 2: word = "`" + word + "`"; break;
        case 3: word = "||" + word + "||"; break;
        case 4: word = "~~" + word + "~~"; break;
        case 5: word = "https://example.org/" + word; break;
        case 6: word = "[" + word + "](https://ex.am/p)"; break;
        case 7: word += "\n"; break;
        default: break;
        }
        parts << word;
    }
    QString text = parts.join(u' ');
    // Whole-message markup comes in three of twenty draws; the other seventeen leave the text as
    // joined.
    switch (rng.bounded(20u)) {
    case 0: text = "> " + text; break;
    case 1: text = "- " + text + "\n- " + parts.first(); break;
    case 2: text = "```\n" + text + "\n```"; break;
    default: break;
    }
    return text;
}

struct Corpus {
    // The three vectors run in step: links[i] and utf8[i] belong to texts[i].
    std::vector<QString> texts;
    std::vector<QList<quorvel::TextSpan>> links;
    std::vector<std::string> utf8;
    qint64 units = 0;
};

const Corpus &chat() {
    static const Corpus c = [] {
        Corpus out;
        // The fixed seed gives the same messages on each run, so timings from different runs
        // compare.
        QRandomGenerator rng(46);
        for (int i = 0; i < 10000; ++i) {
            const QString t = chatMessage(rng);
            out.texts.push_back(t);
            // Links are found here, outside the timed loop; chatOurs hands the finished spans to
            // parse.
            out.links.push_back(quorvel::MessageLink::spans(quorvel::MessageLink::find(t)));
            out.utf8.push_back(t.toStdString());
            out.units += t.size();
        }
        return out;
    }();
    return c;
}

QString worst(int kind, int units) {
    static const char *seeds[] = {
        "*a ",          // italic openers that never close
        "**a ",         // bold openers that never close
        "[a](",         // brackets with no target
        "`a ",          // lone backticks
        "||a ~~b __c ", // several openers at once
        "> **a** _b_\n- ||c|| `d`\n", // markup that does close, line after line
    };
    QString out;
    const QString seed = QString::fromUtf8(seeds[kind]);
    while (out.size() < units)
        out += seed;
    // The loop stops at or past the wanted length, so the cut may leave part of a seed: "*a " for
    // 1,000 units is repeated 334 times to 1,002, and the text then ends in a bare "*". The seeds
    // are ASCII, so no character is split.
    out.truncate(units);
    return out;
}

void chatOurs(benchmark::State &state) {
    const Corpus &c = chat();
    for (auto _ : state)
        for (size_t i = 0; i < c.texts.size(); ++i) {
            auto f = quorvel::MessageFormat::parse(c.texts[i], {}, c.links[i]);
            benchmark::DoNotOptimize(f);
        }
    // kIsRate divides the units by the time and kInvert turns that over into seconds per unit:
    // 1,000,000 units in 12 ms show as 12n.
    state.counters["s_per_unit"] =
        benchmark::Counter(double(c.units) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void chatCmark(benchmark::State &state) {
    const Corpus &c = chat();
    for (auto _ : state)
        for (const std::string &t : c.utf8) {
            cmark_node *doc = cmark_parse_document(t.data(), t.size(), CMARK_OPT_DEFAULT);
            benchmark::DoNotOptimize(doc);
            // Freeing the tree is timed too, as is the destruction of `f` at the end of each turn
            // in chatOurs.
            cmark_node_free(doc);
        }
    state.counters["s_per_unit"] =
        benchmark::Counter(double(c.units) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void worstOurs(benchmark::State &state) {
    // range(0) is the kind and range(1) the length, in the order worstSizes passes them.
    const QString text = worst(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        auto f = quorvel::MessageFormat::parse(text);
        benchmark::DoNotOptimize(f);
    }
    state.counters["s_per_unit"] = benchmark::Counter(
        double(text.size()) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void worstCmark(benchmark::State &state) {
    const std::string text = worst(int(state.range(0)), int(state.range(1))).toStdString();
    for (auto _ : state) {
        cmark_node *doc = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
        benchmark::DoNotOptimize(doc);
        cmark_node_free(doc);
    }
    state.counters["s_per_unit"] = benchmark::Counter(
        double(text.size()) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void worstSizes(benchmark::internal::Benchmark *b) {
    // The bound must equal the number of seeds in worst(), which indexes its array unchecked. Six
    // kinds at five lengths make 30 runs for each reader.
    for (int kind = 0; kind < 6; ++kind)
        for (int units : {1000, 2000, 5000, 10000, 20000})
            b->Args({kind, units});
}

} // namespace

BENCHMARK(chatOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(chatCmark)->Unit(benchmark::kMillisecond);
BENCHMARK(worstOurs)->Apply(worstSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(worstCmark)->Apply(worstSizes)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
