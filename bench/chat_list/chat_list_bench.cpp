// The conversation list's rebuild on a search keystroke: 5,000 phone
// conversations and 2,000 outside chats gathered, searched, held and
// arranged. The budget: half a frame (8 ms) per keystroke. The screen keeps
// the records decoded while the feed's list stays the same, so a keystroke
// costs BM_SearchKeystroke; "decoded" adds the decoding a new list from the
// feed (a reload, a page) costs once.
#include "quorvel_screens/conversation_list/inbox_network.h"
#include "quorvel_screens/conversation_list/list_hold.h"
#include "quorvel_screens/conversation_list/merged_list.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <benchmark/benchmark.h>

using namespace quorvel::conversation_list;

namespace {

// Times mergedList over a fixed, generated inbox while a search word is typed letter by letter.
// BenchList builds the phone records, their decoded form and one fake network once per benchmark,
// outside the timed loop. Both benchmarks then walk the same cycle of queries and pass the same
// hold to each build; the second also decodes the records anew in every round, so the difference
// between the two figures is the cost of decoding.
const char *const kWords[] = {"lunch", "tomorrow", "river", "train", "weekend", "photos", "invoice", "call",
                              "party", "keys", "garden", "coffee", "meeting", "ticket", "music", "dinner"};

// shownChats hands back an implicitly shared QList, so the fake network itself adds next to
// nothing to the measured time.
class BenchNetwork : public InboxNetwork {
public:
    QList<InboxChat> chats;
    QString id() const override { return QStringLiteral("bench"); }
    QString name() const override { return QStringLiteral("Bench"); }
    bool ready() const override { return true; }
    QList<InboxChat> shownChats() const override { return chats; }
    void markRead(const QString &) override {}
};

// All values follow from the index, so runs are comparable. Row 7 gets id 8, address +1555000007,
// name "Person 7 call", the snippet "About the call and the tomorrow" (7 * 7 % 16 is 1) and a date
// seven minutes before row 0.
QList<QVariantMap> benchRecords(int n) {
    QList<QVariantMap> out;
    for (int i = 0; i < n; ++i) {
        QVariantMap person{{QStringLiteral("address"), QStringLiteral("+1555%1").arg(i, 6, 10, QLatin1Char('0'))},
                           {QStringLiteral("name"), QStringLiteral("Person %1 %2").arg(i).arg(kWords[i % 16])}};
        out.append({{QStringLiteral("id"), qint64(i + 1)},
                    {QStringLiteral("date"), qint64(1'700'000'000'000LL - qint64(i) * 60000)},
                    {QStringLiteral("people"), QVariantList{person}},
                    {QStringLiteral("snippet"), QStringLiteral("About the %1 and the %2").arg(kWords[i % 16], kWords[(i * 7) % 16])},
                    {QStringLiteral("unread"), i % 9 == 0},
                    {QStringLiteral("pinned"), i % 500 == 0},
                    {QStringLiteral("muted"), false},
                    {QStringLiteral("archived"), false}});
    }
    return out;
}

// sources.networks holds the address of this object's own network member, so a copied BenchList
// would still point into the one it was copied from.
struct BenchList {
    QList<QVariantMap> records = benchRecords(5000);
    BenchNetwork network;
    ListSources sources;
    ListHold hold;
    BenchList() {
        for (const auto &m : records)
            sources.conversations.append(ListConversation::from(m));
        for (int i = 0; i < 2000; ++i) {
            InboxChat c;
            c.network = QStringLiteral("bench");
            c.id = QString::number(i);
            c.title = QStringLiteral("Chat %1 %2").arg(i).arg(kWords[(i * 3) % 16]);
            c.lastText = QStringLiteral("Talking about %1").arg(kWords[(i * 5) % 16]);
            // Chats lie 90 s apart and conversations 60 s, both counting back from the same
            // moment, so the 2,000 chats interleave with roughly the newest 3,000 conversations
            // and the merge has real ordering to do.
            c.lastAt = 1'700'000'000'000LL - qint64(i) * 90000;
            c.unreadCount = i % 11 == 0 ? 2 : 0;
            network.chats.append(c);
        }
        sources.networks = {&network};
    }
};

// The query after each keystroke of "tomorrow", then its clearing.
const QStringList &keystrokes() {
    // Nine queries, from "t" to the full word and then the empty one, built on the first call and
    // only looked up afterwards.
    static const QStringList keys = [] {
        QStringList out;
        const QString word = QStringLiteral("tomorrow");
        for (int i = 1; i <= word.size(); ++i)
            out << word.left(i);
        out << QString();
        return out;
    }();
    return keys;
}

void BM_SearchKeystroke(benchmark::State &state) {
    BenchList list;
    qsizetype shown = 0;
    int k = 0;
    for (auto _ : state) {
        ListQuery q;
        q.query = keystrokes()[k++ % keystrokes().size()];
        const QList<ListEntry> rows = mergedList(list.sources, q, list.hold);
        shown += rows.size();
        benchmark::DoNotOptimize(rows);
    }
    // An average over the queries that were run; when the iterations are no multiple of nine, it
    // leans towards the earlier, shorter ones.
    state.counters["rows_per_build"] = double(shown) / double(state.iterations());
}

void BM_SearchKeystrokeDecoded(benchmark::State &state) {
    BenchList list;
    int k = 0;
    for (auto _ : state) {
        ListSources s;
        s.networks = list.sources.networks;
        // Reserving keeps regrowth of the list out of the figure, leaving the decoding itself.
        s.conversations.reserve(list.records.size());
        for (const auto &m : list.records)
            s.conversations.append(ListConversation::from(m));
        ListQuery q;
        q.query = keystrokes()[k++ % keystrokes().size()];
        benchmark::DoNotOptimize(mergedList(s, q, list.hold));
    }
}

} // namespace

BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystrokeDecoded)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
