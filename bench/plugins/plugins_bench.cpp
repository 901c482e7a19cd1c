// Tagging the phone's conversations with packs, against RE2's RE2::Set
// matching the same phrases: 5,000 conversations, 10 packs of 20 phrases.
// The goal: within 3x of the set, and no slowness strike on any pack.

#include "quorvel_messaging/plugins/pack/pack_plugin.h"
#include "quorvel_messaging/plugins/plugin_registry.h"

#include "stelvane_base/json.h"

#include <benchmark/benchmark.h>
#include <re2/re2.h>
#include <re2/set.h>

#include <QCoreApplication>
#include <QRandomGenerator>

using namespace quorvel;
using stelvane::Json;

namespace {

QStringList vocabulary()
{
    QStringList words;
    const char *stems[] = {"invoice", "payment", "balance", "account", "order", "parcel", "delivery", "ticket",
                           "booking", "flight",  "doctor",  "school",  "refund", "credit", "offer",    "coupon",
                           "reward",  "energy",  "water",   "rent"};
    const char *ends[] = {"due", "late", "ready", "sent", "paid", "open", "held", "moved", "today", "now"};
    for (const char *s : stems) {
        for (const char *e : ends)
            words << QString::fromLatin1(s) + u' ' + QString::fromLatin1(e);
    }
    return words; // 200 two-word phrases
}

struct Rig {
    Rig()
    {
        const QStringList phrases = vocabulary();
        for (int p = 0; p < 10; ++p) {
            Json rules = Json::array();
            for (int r = 0; r < 4; ++r) {
                Json any = Json::array();
                for (int k = 0; k < 5; ++k)
                    any.push_back(stelvane::toStd(phrases[p * 20 + r * 5 + k]));
                rules.push_back({{"tag", "t" + std::to_string(r)}, {"any", any}});
            }
            const Json pack = {{"format", "quorvel-plugin/1"}, {"id", "bench" + std::string(1, char('a' + p))},
                               {"version", "1.0.0"},            {"name", "Bench"},
                               {"rules", {{"tags", rules}}}};
            const PackParse parsed = Manifest::parsePack(stelvane::dumpJson(pack));
            if (!parsed.pack)
                throw std::runtime_error("bench pack did not parse");
            PackPluginDeps deps;
            deps.contactsReadable = [] { return true; };
            auto plugin = std::make_shared<PackPlugin>(*parsed.pack, deps);
            packs << plugin;
            all << plugin;
            store.write(QStringLiteral("plugin_") + plugin->id(), QStringLiteral("on"));
        }
        registry = std::make_unique<PluginRegistry>(all);
        QRandomGenerator random(63);
        const QStringList filler = {"hello", "your", "the", "is", "please", "see", "we", "at", "for", "thanks",
                                    "from", "today", "call", "us", "with", "code", "a", "and", "this", "week"};
        for (int i = 0; i < 5000; ++i) {
            QStringList words;
            for (int w = 0; w < 24; ++w)
                words << filler[random.bounded(filler.size())];
            if (random.bounded(3) == 0)
                words.insert(random.bounded(words.size()), phrases[random.bounded(phrases.size())]);
            MessageFacts f;
            f.thread = i + 1;
            f.senders = {QStringLiteral("72975")};
            f.text = words.join(u' ');
            f.outgoing = false;
            facts << f;
            texts.push_back(f.text.toStdString());
        }
        // The same phrases for RE2: whole words, blanks as runs, no case.
        for (const QString &p : phrases) {
            QString pattern = QStringLiteral("(?i)\\b") + QString::fromStdString(RE2::QuoteMeta(p.toStdString())) + QStringLiteral("\\b");
            pattern.replace(QStringLiteral("\\ "), QStringLiteral("[ \\t]+"));
            set.Add(pattern.toStdString(), nullptr);
        }
        set.Compile();
    }
    QList<std::shared_ptr<PackPlugin>> packs;
    QList<std::shared_ptr<QuorvelPlugin>> all;
    std::unique_ptr<PluginRegistry> registry;
    MemoryStore store;
    QList<MessageFacts> facts;
    std::vector<std::string> texts;
    RE2::Set set{RE2::Options(), RE2::UNANCHORED};
};

Rig &rig()
{
    static Rig *r = new Rig; // left at exit on purpose
    return *r;
}

void PackTagging(benchmark::State &state)
{
    Rig &r = rig();
    qint64 tagged = 0;
    for (auto _ : state) {
        for (const MessageFacts &f : r.facts)
            tagged += r.registry->classify(f, &r.store).names().size();
        benchmark::DoNotOptimize(tagged);
    }
    int strikes = 0;
    for (const auto &p : r.packs)
        strikes += p->strikes();
    state.counters["strikes"] = strikes;
    state.counters["tags"] = double(tagged) / double(state.iterations());
}
BENCHMARK(PackTagging)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void Re2SetMatching(benchmark::State &state)
{
    Rig &r = rig();
    std::vector<int> hits;
    qint64 matched = 0;
    for (auto _ : state) {
        for (const std::string &t : r.texts) {
            hits.clear();
            r.set.Match(t, &hits);
            matched += qint64(hits.size());
        }
        benchmark::DoNotOptimize(matched);
    }
    state.counters["hits"] = double(matched) / double(state.iterations());
}
BENCHMARK(Re2SetMatching)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
