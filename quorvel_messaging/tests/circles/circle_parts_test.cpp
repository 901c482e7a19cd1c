// The circles service's parts on their own: the secrets' write queue, the
// join record, the system notes and the record of who is who.

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circle_join_book.h"
#include "quorvel_messaging/circles/circle_names.h"
#include "quorvel_messaging/circles/circle_system_notes.h"
#include "quorvel_messaging/circles/secret_queue.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/fs_store.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace quorvel;
using stelvane::Json;

namespace {

// Holds its first write a while, so that later ones queue behind it.
class SlowStore : public stelvane::crypto::MemoryFsStore {
public:
    QCoro::Task<void> write(QString name, QString text) override {
        // Read before the line below adds to the log; afterwards the log is not empty and no write
        // would count as the first.
        const bool first = log.isEmpty();
        // Logged before the failure check, so the log shows the order in which writes were begun
        // and holds the refused one too.
        log << name + u'=' + text;
        if (first)
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        if (name == failing)
            throw std::runtime_error("the disk is full");
        values[name] = text;
    }
    QStringList log;
    QString failing;
};

// Shared by the tests of this file and keyed by settings name; a test that reads it clears it
// first, so nothing from an earlier test counts.
std::map<QString, Json> stored;

void keepIn(const QString &key, const Json &value, bool) { stored[key] = value; }

// Stands in for the service's way back from a room id to a seed: it derives the room id of both
// seeds used here and compares. Any other key gives an empty string.
QString seedOf(const QString &key) {
    for (const QString &seed : {QString(64, u'a'), QString(64, u'b')})
        if (Circle::roomOf(seed) == key)
            return seed;
    return {};
}

} // namespace

TEST(CircleParts, SecretQueueWritesTheNewestTextOfEachNameAndGoesOnAfterAFailure) {
    auto store = std::make_shared<SlowStore>();
    store->failing = QStringLiteral("b");
    SecretQueue queue([store] { return store; });
    queue.keep(QStringLiteral("a"), QStringLiteral("1"));
    queue.keep(QStringLiteral("a"), QStringLiteral("2"));
    queue.keep(QStringLiteral("c"), QStringLiteral("x"));
    queue.keep(QStringLiteral("b"), QStringLiteral("y"));
    queue.keep(QStringLiteral("a"), QStringLiteral("3"));
    // "c" is the last write expected, so once its value is there the others have been written or
    // have failed.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return store->values.contains(QStringLiteral("c")); }, 5000));
    // "a=1" is under way when the rest arrive. Of the waiting texts for "a", "3" replaces "2", and
    // the rest go out by name, so "b" comes before "c" although "c" was queued first. The failure
    // of "b" does not hold up "c".
    EXPECT_EQ(store->log, QStringList({"a=1", "a=3", "b=y", "c=x"}));
    EXPECT_EQ(store->values.value(QStringLiteral("a")), QStringLiteral("3"));
    EXPECT_FALSE(store->values.contains(QStringLiteral("b")));
}

TEST(CircleParts, JoinRecordKeepsAtMost400OfEachKindPerCircle) {
    stored.clear();
    qint64 now = 1000;
    CircleJoinBook book({.settings = [] { return nullptr; }, .store = keepIn, .seedOf = seedOf, .now = [&] { return now; }});
    const QString seed(64, u'a');
    // Latest joins: the oldest by time go first, whatever the order heard.
    for (int i = 0; i < 401; ++i)
        book.heardLast(seed, QStringLiteral("m%1").arg(i), i == 0 ? 5000 : 10 + i);
    // "m0" was heard first but carries the time 5000, while the others carry 11 to 410. The 401st
    // entry pushes out the oldest time, which is "m1" with 11.
    EXPECT_EQ(book.lastOf(seed, QStringLiteral("m0")), 5000);
    EXPECT_FALSE(book.lastOf(seed, QStringLiteral("m1")));
    // An earlier time heard later does not move the last join back.
    book.heardLast(seed, QStringLiteral("m0"), 4000);
    EXPECT_EQ(book.lastOf(seed, QStringLiteral("m0")), 5000);
    // First joins: the first heard go first.
    for (int i = 0; i < 401; ++i)
        book.addFirst(seed, QStringLiteral("f%1").arg(i), 5000 - i);
    // The times fall from 5000 to 4600 here, so "f0" has the newest time and is still the one
    // dropped: the order of hearing decides, not the time.
    EXPECT_FALSE(book.heard(seed, QStringLiteral("f0")));
    EXPECT_TRUE(book.heard(seed, QStringLiteral("f400")));
    const Json &last = stored[QStringLiteral("circles_last_join")];
    ASSERT_TRUE(last.contains(stelvane::toStd(Circle::roomOf(seed))));
    EXPECT_EQ(last[stelvane::toStd(Circle::roomOf(seed))].size(), 400u);
    EXPECT_EQ(stored[QStringLiteral("circles_joins")][stelvane::toStd(Circle::roomOf(seed))].size(), 400u);
    // The stored maps are keyed by the room id, so the seed itself is not spelt in the settings.
    EXPECT_FALSE(stored[QStringLiteral("circles_joins")].contains(stelvane::toStd(seed)));
    book.cameInto(seed);
    EXPECT_TRUE(book.toAnnounce(seed));
    // The user's own join is stamped with the book's clock, 1000; the 0 would come back only if no
    // join were booked.
    EXPECT_EQ(book.mineOr(seed, 0), 1000);
    EXPECT_EQ(stored[QStringLiteral("circles_announce")], Json::array({stelvane::toStd(Circle::roomOf(seed))}));
}

TEST(CircleParts, SystemNotesAreKeptOnceInTimeOrderAtMost200) {
    std::map<QString, QString> kept;
    CircleSystemNotes notes({.seedOf = seedOf,
                             .keep = [&](const QString &name, const QString &text) { kept[name] = text; },
                             .settings = [] { return nullptr; },
                             .secrets = [] { return nullptr; }});
    const QString seed(64, u'b');
    const CircleSystemNote late{SystemNoteKind::kicked, QStringLiteral("k"), QStringLiteral("Kay"), 900, {}};
    notes.add(seed, {late});
    // Emptied so that a write caused by adding the same note again would show.
    kept.clear();
    notes.add(seed, {late});
    EXPECT_TRUE(kept.empty());
    // Two hundred notes with times 0 to 199 join the one at 900. That makes 201, so the oldest,
    // "j0", goes and "j1" leads.
    std::vector<CircleSystemNote> many;
    for (int i = 0; i < 200; ++i)
        many.push_back({SystemNoteKind::joined, QStringLiteral("j%1").arg(i), {}, qint64(i), {}});
    notes.add(seed, many);
    const auto held = notes.of(seed);
    ASSERT_EQ(held.size(), 200u);
    EXPECT_EQ(held.front().i, QStringLiteral("j1"));
    EXPECT_EQ(held.back(), late);
    const auto sealed = stelvane::parseJson(kept[QStringLiteral("circles_system")].toUtf8());
    ASSERT_TRUE(sealed && sealed->contains(stelvane::toStd(Circle::roomOf(seed))));
}

TEST(CircleParts, FormerIdsLeadToTheCurrentOneAndStopOnALoop) {
    stored.clear();
    std::optional<QString> booked;
    CircleNames names({.store = keepIn, .seedOf = seedOf, .movedTo = [&](const QString &) { return booked; }});
    const QString seed(64, u'a');
    names.note(seed, {{QStringLiteral("a"), QStringLiteral("@Ann ")}});
    // The name is kept without its leading @ and the space around it.
    EXPECT_EQ(names.in(seed)[QStringLiteral("a")], QStringLiteral("Ann"));
    EXPECT_TRUE(names.takeWas(QStringLiteral("a"), QStringLiteral("b")));
    // The same link told again changes nothing, and the return value says so.
    EXPECT_FALSE(names.takeWas(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_FALSE(names.knows(seed, QStringLiteral("a")));
    EXPECT_TRUE(names.takeWas(QStringLiteral("b"), QStringLiteral("c")));
    // Follows a to b to c, while earliest() walks the same links backwards.
    EXPECT_EQ(names.sameAs(QStringLiteral("a")), QStringLiteral("c"));
    EXPECT_EQ(names.earliest(QStringLiteral("c")), QStringLiteral("a"));
    // Around the loop, each id stops short of coming back to itself.
    EXPECT_TRUE(names.takeWas(QStringLiteral("c"), QStringLiteral("a")));
    EXPECT_EQ(names.sameAs(QStringLiteral("a")), QStringLiteral("c"));
    EXPECT_EQ(names.sameAs(QStringLiteral("b")), QStringLiteral("a"));
    // All three links are kept, the one closing the loop included; it is the lookup that stops,
    // not the record that refuses.
    EXPECT_EQ(stored[QStringLiteral("circles_was")].size(), 3u);
}
