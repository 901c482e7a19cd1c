/*
 * Checks the plugin stores' bookkeeping and a few of the kit's value types. TagStore is fed
 * conversations through a counting classifier: part of the work happens inside take, the rest when
 * the event loop runs, so the test pumps events until the queue is empty. ShownStore is used here
 * without a registry, with entries put in by hand, to pin down its keys, its limit of 600 and its
 * notices. The last test fixes the text form of enumeration members.
 */
#include "quorvel_messaging/plugins/shown_store.h"
#include "quorvel_messaging/plugins/tag_store.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace quorvel;
using namespace quorvel::plugin_tests;

namespace {

// Threads are numbered from 1, so the conversation at index 2 is thread 3. Each has one person
// with a number of its own, and all share the same snippet.
QList<Conversation> manyStrangers(int n, const QString &text = "hello")
{
    QList<Conversation> out;
    for (int i = 0; i < n; ++i) {
        Conversation c;
        c.thread = i + 1;
        c.date = 1000 + i;
        c.people = {{"5550" + QString::number(i), {}}};
        c.snippet = text;
        out << c;
    }
    return out;
}

} // namespace

TEST(TagStoreSlices, ImmediateWorkThenTheRestOnTheLoop) {
    auto tagger = std::make_shared<MadePlugin>("tagger");
    int classified = 0;
    // The tag carries the judged text as its detail, so a later lookup shows which version of the
    // snippet was classified last.
    tagger->classifierList << [&](const MessageFacts &f) {
        ++classified;
        return QList<Tag>{{"tagger.seen", f.text}};
    };
    PluginRegistry registry({tagger}, false, [] { return true; });
    MemoryStore store;
    int told = 0;
    TagStore tags(&registry, [&](const MessageFacts &, const TagSet &) { ++told; });
    tags.bind(&store); // the first bind queues nothing again
    EXPECT_EQ(classified, 0);
    tags.take(manyStrangers(500));
    // Checked before any events are processed, so this work was done inside take itself. 64 is a
    // floor, not an exact count.
    EXPECT_GE(classified, 64); // at least 64 at once
    int notices = 0;
    QObject::connect(&tags, &TagStore::changed, &tags, [&] { ++notices; });
    QElapsedTimer waited;
    waited.start();
    // The time limit turns a queue that does not drain into failed counts below instead of a test
    // that hangs.
    while (tags.queued() > 0 && waited.elapsed() < 20000)
        QCoreApplication::processEvents();
    EXPECT_EQ(classified, 500);
    EXPECT_EQ(told, 500);
    EXPECT_EQ(tags.of(3).detail("tagger.seen").value_or("").toStdString(), "hello");
    EXPECT_TRUE(tags.of(999).isEmpty());
    EXPECT_GT(tags.version(), 0u);

    // Unchanged conversations keep their tags; a changed one is judged again.
    QList<Conversation> again = manyStrangers(500);
    // Index 2 is thread 3, the one looked up before and after the change.
    again[2].snippet = "changed";
    tags.take(again);
    // 500 from the first round plus the one changed snippet. No events are pumped in between, so
    // it was judged within take.
    EXPECT_EQ(classified, 501);
    EXPECT_EQ(tags.of(3).detail("tagger.seen").value_or("").toStdString(), "changed");

    // Binding to a store with the same switch text does nothing; a switch
    // queues every known conversation again.
    MemoryStore same;
    // Both stores are empty, so the switches read the same although the store object is another.
    tags.bind(&same);
    EXPECT_EQ(classified, 501);
    MemoryStore off({{"plugin_tagger", "off"}});
    tags.bind(&off);
    waited.restart();
    while (tags.queued() > 0 && waited.elapsed() < 20000)
        QCoreApplication::processEvents();
    EXPECT_EQ(classified, 501); // switched off: no classifier runs
    // The requeued work replaced the old tags with none, although the classifier did not run.
    EXPECT_TRUE(tags.of(3).isEmpty());
    tags.dispose();
    tags.take(manyStrangers(3, "after"));
    EXPECT_EQ(tags.of(1).isEmpty(), true);
}

TEST(ShownStoreEntries, KeysFlipsAndTheLeastRecentlyReadGoFirst) {
    MessageFacts f = strangerText("hola", 12);
    // Without an id the key is made of the number and the text; once there is an id, it is the
    // whole key.
    EXPECT_EQ(ShownStore::keyOf(f).toStdString(), "12|hola");
    f.id = "m1";
    EXPECT_EQ(ShownStore::keyOf(f).toStdString(), "m1");

    ShownStore store;
    int notices = 0;
    QObject::connect(&store, &ShownStore::changed, &store, [&] { ++notices; });
    for (int i = 0; i < 600; ++i)
        store.put("k" + QString::number(i), ShownText{.text = "t" + QString::number(i)});
    // Looking an entry up refreshes it. That makes k1 the oldest, so k1 is dropped when k600
    // exceeds the limit.
    EXPECT_TRUE(store.held("k0")); // read: now the most recent
    store.put("k600", ShownText{.text = "new"});
    EXPECT_EQ(store.size(), 600);
    EXPECT_FALSE(store.held("k1")); // the least recently read went
    EXPECT_TRUE(store.held("k0"));
    store.flip("k0");
    EXPECT_TRUE(store.flipped("k0"));
    store.flip("k0");
    EXPECT_FALSE(store.flipped("k0"));
    EXPECT_FALSE(store.due("k0"));
    store.again("k0");
    EXPECT_TRUE(store.due("k0"));
    store.again("nothing"); // notifies even without an entry
    // 601 puts, two flips and two calls of again. Dropping k1 adds no notice of its own, and
    // neither do lookups.
    EXPECT_EQ(notices, 601 + 2 + 2);
    ShownText a{.text = "x", .note = "n"};
    ShownText b = a;
    b.kind = "translation"; // not compared
    EXPECT_TRUE(a.same(b));
    // Unlike the kind, the busy flag counts in the comparison.
    b.busy = true;
    EXPECT_FALSE(a.same(b));
    EXPECT_FALSE(a.same(std::nullopt));
    // The empty original is written out, not left away, and the fields keep this order.
    EXPECT_EQ(a.toJson().toStdString(), R"({"text":"x","original":"","note":"n","busy":false})");
}

// Each enumeration of the kit reads as its name, a dot and the member.
TEST(PluginKitNames, EnumerationsReadAsNameDotMember) {
    const std::pair<QString, const char *> cases[] = {
        {toText(PluginShelf::organise), "PluginShelf.organise"}, {toText(PluginShelf::networks), "PluginShelf.networks"},
        {toText(PluginScope::server), "PluginScope.server"},     {toText(PluginSource::builtIn), "PluginSource.builtIn"},
        {toText(PluginSource::reviewed), "PluginSource.reviewed"}, {toText(PackPermission::markRead), "PackPermission.markRead"},
        {toText(PackPermission::links), "PackPermission.links"}, {toText(PackSeverity::warning), "PackSeverity.warning"},
    };
    for (const auto &[got, want] : cases)
        EXPECT_EQ(got.toStdString(), want);
}
