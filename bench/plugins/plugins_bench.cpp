// Tagging the phone's conversations with packs, against RE2's RE2::Set
// matching the same phrases: 5,000 conversations, 10 packs of 20 phrases.
// The goal: within 3x of the set, and no slowness strike on any pack.
// Also the list's sort of 7,000 conversations and 2,000 outside chats into
// the packs' tabs, against a 16 ms frame: under half of it, and a cache hit
// under a hundredth.

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/plugins/list_plugins.h"
#include "quorvel_messaging/plugins/pack/pack_plugin.h"
#include "quorvel_messaging/plugins/plugin_registry.h"

#include "stelvane_base/json.h"

#include <benchmark/benchmark.h>
#include <re2/re2.h>
#include <re2/set.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

using namespace quorvel;
using stelvane::Json;

namespace {

// Joins 20 stems with 10 ends, stem by stem: "invoice due" is 0, "invoice late" 1 and "payment
// due" 10. Both rigs index up to 199, so the lists must keep giving at least 200 phrases.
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

// Holds one set of phrases and texts in two forms, packs with message facts for the registry and
// patterns with std::string texts for RE2, so that both benchmarks do the same matching. The
// members' initialisers run before the constructor's body, so the index is there when the packs
// take it.
struct Rig {
    Rig()
    {
        const QStringList phrases = vocabulary();
        for (int p = 0; p < 10; ++p) {
            Json rules = Json::array();
            for (int r = 0; r < 4; ++r) {
                Json any = Json::array();
                // Every phrase lands in exactly one rule. Pack 2, rule 1, k 3 takes phrase 40 + 5
                // + 3 = 48; the last, pack 9, rule 3, k 4, takes 199.
                for (int k = 0; k < 5; ++k)
                    any.push_back(stelvane::toStd(phrases[p * 20 + r * 5 + k]));
                rules.push_back({{"tag", "t" + std::to_string(r)}, {"any", any}});
            }
            const Json pack = {{"format", "quorvel-plugin/1"}, {"id", "bench" + std::string(1, char('a' + p))},
                               {"version", "1.0.0"},            {"name", "Bench"},
                               {"rules", {{"tags", rules}}}};
            // The pack is written out as text and parsed back, so it passes through the manifest
            // parser instead of being put together by hand.
            const PackParse parsed = Manifest::parsePack(stelvane::dumpJson(pack));
            // Stopping here keeps a broken pack from turning into a run with less to match.
            if (!parsed.pack)
                throw std::runtime_error("bench pack did not parse");
            PackPluginDeps deps;
            deps.contactsReadable = [] { return true; };
            deps.index = index;
            auto plugin = std::make_shared<PackPlugin>(*parsed.pack, deps);
            // The same objects go into both lists: packs keeps the type that has strikes(), all
            // has the base type the registry takes.
            packs << plugin;
            all << plugin;
            // The keys run from "plugin_bencha" to "plugin_benchj", in the store PackTagging hands
            // to the registry.
            store.write(QStringLiteral("plugin_") + plugin->id(), QStringLiteral("on"));
        }
        registry = std::make_unique<PluginRegistry>(all);
        // A fixed seed gives the same texts in every run, so runs can be compared.
        QRandomGenerator random(63);
        // None of these words is a stem, so filler alone cannot form a phrase. A text matches only
        // where one was put in on purpose.
        const QStringList filler = {"hello", "your", "the", "is", "please", "see", "we", "at", "for", "thanks",
                                    "from", "today", "call", "us", "with", "code", "a", "and", "this", "week"};
        for (int i = 0; i < 5000; ++i) {
            QStringList words;
            for (int w = 0; w < 24; ++w)
                words << filler[random.bounded(filler.size())];
            // About one text in three, some 1,667 of the 5,000, gets a phrase. It goes in as one
            // entry, which keeps its two words side by side.
            if (random.bounded(3) == 0)
                words.insert(random.bounded(words.size()), phrases[random.bounded(phrases.size())]);
            MessageFacts f;
            f.thread = i + 1;
            f.senders = {QStringLiteral("72975")};
            f.text = words.join(u' ');
            f.outgoing = false;
            facts << f;
            // Converted here, so the RE2 loop does not spend timed work on it.
            texts.push_back(f.text.toStdString());
        }
        // The same phrases for RE2: whole words, blanks as runs, no case.
        for (const QString &p : phrases) {
            QString pattern = QStringLiteral("(?i)\\b") + QString::fromStdString(RE2::QuoteMeta(p.toStdString())) + QStringLiteral("\\b");
            // QuoteMeta writes the blank as a backslash and a blank, and that pair is what gets
            // replaced. "invoice due" becomes (?i)\binvoice[ \t]+due\b.
            pattern.replace(QStringLiteral("\\ "), QStringLiteral("[ \\t]+"));
            set.Add(pattern.toStdString(), nullptr);
        }
        // RE2 needs the set compiled after the last Add and before the first Match.
        set.Compile();
    }
    std::shared_ptr<PackTagIndex> index = std::make_shared<PackTagIndex>(); // one for all packs
    QList<std::shared_ptr<PackPlugin>> packs;
    QList<std::shared_ptr<QuorvelPlugin>> all;
    std::unique_ptr<PluginRegistry> registry;
    MemoryStore store;
    QList<MessageFacts> facts;
    std::vector<std::string> texts;
    // Unanchored, so a phrase is found anywhere in a text and not just at its start.
    RE2::Set set{RE2::Options(), RE2::UNANCHORED};
};

// Built on the first call and shared by both tagging benchmarks. They call it before their timed
// loop, so the building is not measured, and a run filtered to the sort benchmarks never builds
// it.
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
        // As a slice of the tag store's work: the switches read once.
        PluginRegistry::Tagging tagging = r.registry->tagging(&r.store);
        for (const MessageFacts &f : r.facts)
            tagged += tagging.classify(f).names().size();
        benchmark::DoNotOptimize(tagged);
    }
    int strikes = 0;
    for (const auto &p : r.packs)
        strikes += p->strikes();
    state.counters["strikes"] = strikes;
    // The total runs over all iterations, so it is divided back to the tags of one pass over the
    // 5,000 texts.
    state.counters["tags"] = double(tagged) / double(state.iterations());
}
BENCHMARK(PackTagging)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void Re2SetMatching(benchmark::State &state)
{
    Rig &r = rig();
    // Kept outside the loop so that its memory is reused from text to text.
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
    // A text holds at most one phrase and each phrase has one pattern, so this should be near
    // 1,667. A very different number means the two sides no longer match the same thing.
    state.counters["hits"] = double(matched) / double(state.iterations());
}
BENCHMARK(Re2SetMatching)->Unit(benchmark::kMillisecond)->MinTime(2.0);


// A phone that does nothing: the sort never calls it.
class QuietListPhone : public ListPhone {
public:
    bool ownChannel() const override { return true; }
    QCoro::Task<void> threadFlag(QString, qint64, bool) override { co_return; }
    QCoro::Task<void> deleteThread(qint64) override { co_return; }
    QCoro::Task<void> markRead(qint64) override { co_return; }
    void reload() override {}
};

constexpr double kFrameMs = 16.0;

// Brings the list to a settled state before anything is timed: plugins registered and switched on,
// conversations tagged, chats sorted once. The steps depend on each other, so their order matters.
struct SortRig {
    SortRig()
    {
        const QStringList phrases = vocabulary();
        QList<std::shared_ptr<QuorvelPlugin>> plugins;
        const auto index = std::make_shared<PackTagIndex>();
        for (int p = 0; p < 10; ++p) {
            Json rules = Json::array();
            Json any = Json::array();
            // Each pack has a single rule here, with 20 phrases of its own: pack 3 takes 60 to 79.
            for (int k = 0; k < 20; ++k)
                any.push_back(stelvane::toStd(phrases[p * 20 + k]));
            rules.push_back({{"tag", "hit"}, {"any", any}});
            const std::string key = "tab" + std::string(1, char('a' + p));
            // The section takes what is tagged "hit", the tag of the rule above, so the two names
            // must stay the same. Even packs make a tab and odd ones a filter, five of each.
            Json section = {{"key", key},   {"label", "Tab"}, {"icon", "receipt"},
                            {"kind", p % 2 ? "filter" : "tab"}, {"takes", {{"tagged", {"hit"}}}}};
            const Json pack = {{"format", "quorvel-plugin/1"}, {"id", "sort" + std::string(1, char('a' + p))},
                               {"version", "1.0.0"},            {"name", "Sort"},
                               {"permissions", {"sort"}},
                               {"rules", {{"tags", rules}, {"sections", Json::array({section})}}}};
            const PackParse parsed = Manifest::parsePack(stelvane::dumpJson(pack));
            if (!parsed.pack)
                throw std::runtime_error("sort bench pack did not parse");
            PackPluginDeps deps;
            deps.contactsReadable = [] { return true; };
            deps.index = index;
            plugins << std::make_shared<PackPlugin>(*parsed.pack, deps);
        }
        registry = std::make_unique<PluginRegistry>(plugins);
        list = std::make_unique<ListPlugins>(registry.get(), &phone);
        list->bind(&settings);
        // The switches are written before take(), so the packs are already on when the
        // conversations arrive for tagging.
        for (const auto &p : plugins)
            list->store()->write(QStringLiteral("plugin_") + p->id(), QStringLiteral("on"));
        QRandomGenerator random(7000);
        QList<Conversation> cs;
        for (int i = 0; i < 7000; ++i) {
            Conversation c;
            c.thread = i + 1;
            c.date = 1'700'000'000'000LL + i;
            // Numbers run from 710000 to 716999, so no two conversations share a sender.
            c.people = {{QStringLiteral("7") + QString::number(10000 + i), {}}};
            // About half the snippets end in a phrase, and each phrase belongs to one pack. The
            // other text matches none.
            c.snippet = QStringLiteral("hello there ") + (random.bounded(2) ? phrases[random.bounded(phrases.size())]
                                                                            : QStringLiteral("see you soon"));
            c.unread = random.bounded(4) == 0;
            cs << c;
        }
        list->take(cs);
        // Tagging runs in slices on the event loop; the sort reads what it gave.
        while (list->tags()->queued() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // The cached benchmark passes this same pointer each time, while the fresh one makes a new
        // list from it.
        conversations = std::make_shared<const QList<Conversation>>(cs);
        for (int i = 0; i < 2000; ++i) {
            MessageFacts f;
            // Chats get -1 to -2000, which keeps them apart from the conversations' 1 to 7000.
            f.thread = -(i + 1);
            f.senders = {QStringLiteral("chat") + QString::number(i)};
            f.text = random.bounded(2) ? phrases[random.bounded(phrases.size())] : QStringLiteral("good morning");
            f.unread = random.bounded(3) == 0;
            f.outgoing = false;
            chats << ListChat{f, QStringLiteral("telegram:") + QString::number(i)};
        }
        list->sort(conversations, chats); // the chats' tags, once
    }
    AppState settings;
    QuietListPhone phone;
    std::unique_ptr<PluginRegistry> registry;
    std::unique_ptr<ListPlugins> list;
    ListPlugins::Conversations conversations;
    QList<ListChat> chats;
};

// Built on the first call, ahead of the callers' timed loops. Its constructor runs the event loop,
// so the application object must exist by then.
SortRig &sortRig()
{
    static SortRig *r = new SortRig; // left at exit on purpose
    return *r;
}

void ListSortFresh(benchmark::State &state)
{
    SortRig &r = sortRig();
    qint64 claimed = 0;
    // Summed by a timer of its own, because the share of a frame is worked out inside the
    // function, from the sort calls alone.
    qint64 spent = 0;
    for (auto _ : state) {
        // A new list object: the cache cannot answer.
        state.PauseTiming();
        auto fresh = std::make_shared<const QList<Conversation>>(*r.conversations);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        claimed += r.list->sort(fresh, r.chats)->byThread.size();
        spent += t.nsecsElapsed();
    }
    benchmark::DoNotOptimize(claimed);
    state.counters["claimed"] = double(claimed) / double(state.iterations());
    // Average nanoseconds a sort over the 16,000,000 of a frame: 4 ms a sort would give 0.25.
    state.counters["of_frame"] = double(spent) / double(state.iterations()) / (kFrameMs * 1e6); // goal < 0.5
}
BENCHMARK(ListSortFresh)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ListSortCached(benchmark::State &state)
{
    SortRig &r = sortRig();
    // Fills the cache for this very list before the clock starts. The last sort may have been for
    // one of ListSortFresh's lists, and the first timed call would then be a miss.
    r.list->sort(r.conversations, r.chats);
    qint64 claimed = 0;
    QElapsedTimer t;
    // One timer spans the whole loop, since reading a clock around each short call would weigh on
    // the result.
    t.start();
    for (auto _ : state)
        claimed += r.list->sort(r.conversations, r.chats)->byThread.size();
    benchmark::DoNotOptimize(claimed);
    // The goal of 0.01 allows 160 microseconds a call.
    state.counters["of_frame"] = double(t.nsecsElapsed()) / double(state.iterations()) / (kFrameMs * 1e6); // goal < 0.01
}
BENCHMARK(ListSortCached)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    // Comes before the benchmarks because SortRig drives the event loop until the tagging queue is
    // empty.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
