/*
 * Exercises a chunk store that divides one byte budget among rooms, answers JSON chunk requests
 * and keeps its chunks in files. A bench holds the room list, the budget and the weights as plain
 * fields, and the store reads them through callbacks, so a test changes a field and the next call
 * works with the new value. Chunks go in directly through the bench or as requests through
 * answer(). Reopening the bench builds a second store on the same folder, which is how the restart
 * case sees what lasts on disk.
 */
#include "quorvel_relay/federation/circle_store.h"
#include "quorvel_relay/store/store_digest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel::relay {
namespace {

using stelvane::Json;

QByteArray storeChunk(int size, char fill) { return QByteArray(size, fill); }
QString chunkHash(const QByteArray &bytes) { return store::hexOf(store::sha256Of(bytes)); }

// A store on a temporary folder whose grants, budget and weights a test sets.
struct StoreBench {
    // The folder is declared first and the store last, so the store is destroyed before the folder
    // and the fields its callbacks read.
    QTemporaryDir dir;
    QStringList rooms;
    qint64 capacity = 1000;
    bool open = false;
    QMap<QString, qint64> weights;
    std::unique_ptr<CircleStore> store;

    StoreBench() { reopen(); }
    // The callbacks capture this, so the bench has to stay where it was built. On a reopen the new
    // store is constructed before the assignment destroys the old one, so for that moment both
    // exist on the same folder.
    void reopen() {
        store = std::make_unique<CircleStore>([this] { return rooms; }, dir.filePath(QStringLiteral("circles")),
                                              [this] { return capacity; }, [this] { return open; },
                                              [this] { return weights; });
    }
    ChunkStatus put(const QString &key, const QByteArray &bytes) { return store->put(key, chunkHash(bytes), bytes); }
};

const QString roomA = QString(64, QLatin1Char('a'));
const QString roomB = QString(64, QLatin1Char('b'));

TEST(CircleStoreShares, KeysOverTheirShareMakeRoomForThoseShortOfIt) {
    StoreBench b;
    b.rooms = {roomA, roomB};
    // Each share is 1000 / 2 = 500, yet A may go up to 800 while no other room is short of space.
    EXPECT_EQ(b.put(roomA, storeChunk(800, 'x')), ChunkStatus::ok);
    EXPECT_EQ(b.put(roomB, storeChunk(100, 'y')), ChunkStatus::ok);
    EXPECT_EQ(b.put(roomB, storeChunk(200, 'z')), ChunkStatus::full); // within its need: B now waits
    EXPECT_EQ(b.store->owed(), 300);
    EXPECT_EQ(b.store->roomOf(roomA), (ChunkRoom{ChunkStatus::ok, 0, 500, 300}));
    // 900 of the 1000 bytes are used, so 10 more would fit, but A is over its share while B waits.
    EXPECT_EQ(b.put(roomA, storeChunk(10, 'w')), ChunkStatus::full);
    EXPECT_EQ(b.put(roomA, storeChunk(800, 'x')), ChunkStatus::ok); // already stored
    // What is left to B is its share less what it holds, 500 - 100 = 400, although the whole store
    // has just 100 bytes free.
    const Json room = *b.store->answer(Json{{"t", "chunk-room"}, {"room", roomB.toStdString()}, {"id", 4}});
    EXPECT_EQ(room, (Json{{"t", "chunk-ans"}, {"id", 4}, {"a", "ok"}, {"left", 400}, {"share", 500}}));
    // These 100 bytes bring the total to exactly 1000, which is still allowed.
    EXPECT_EQ(b.put(roomB, storeChunk(100, 'v')), ChunkStatus::ok);
}

TEST(CircleStoreShares, WeightsDivideTheBudget) {
    StoreBench b;
    b.rooms = {roomA, roomB};
    b.capacity = 1001;
    b.weights = {{roomA, 3}, {roomB, 1}};
    // 1001 * 3 / 4 is 750.75 and 1001 / 4 is 250.25. Both round down, so one byte of the budget
    // belongs to no share.
    EXPECT_EQ(b.store->shareOf(roomA), 750);
    EXPECT_EQ(b.store->shareOf(roomB), 250);
    b.weights = {{roomA, -5}, {roomB, 1}};
    // A weight of -5 counts as 1 here, so A gets half of 1001, rounded down.
    EXPECT_EQ(b.store->shareOf(roomA), 500);
    EXPECT_EQ(b.store->shareOf(QStringLiteral("public")), 0);
    b.open = true;
    b.weights.clear();
    // With open set, "public" shares as a third party, and without weights all three count the
    // same: 1001 / 3 gives 333.
    EXPECT_EQ(b.store->shareOf(QStringLiteral("public")), 333);
    // Large weights and budgets: the product needs more than 64 bits.
    b.open = false;
    b.capacity = 100'000'000'000LL;
    b.weights = {{roomA, 1'000'000'000LL}, {roomB, 3'000'000'000LL}};
    // 10^11 * 10^9 is 10^20, above the signed 64-bit limit of about 9.2 * 10^18, until the
    // division by the weight sum of 4 * 10^9 brings it back into range.
    EXPECT_EQ(b.store->shareOf(roomA), 25'000'000'000LL);
    EXPECT_EQ(b.store->shareOf(roomB), 75'000'000'000LL);
}

TEST(CircleStoreRequests, AnswersAndRefusals) {
    StoreBench b;
    b.rooms = {roomA};
    const QByteArray bytes = storeChunk(64, 'q');
    const std::string hash = chunkHash(bytes).toStdString();
    auto ask = [&](Json request) { return b.store->answer(request); };
    // An upper-case hash, a hash one character short and bytes that are not base64 get "full", the
    // same word as a lack of room.
    EXPECT_EQ((*ask(Json{{"t", "chunk-put"}, {"room", roomA.toStdString()}, {"hash", QString::fromStdString(hash).toUpper().toStdString()}, {"bytes", bytes.toBase64().toStdString()}}))["a"], "full");
    EXPECT_EQ((*ask(Json{{"t", "chunk-put"}, {"room", roomA.toStdString()}, {"hash", hash.substr(1)}, {"bytes", bytes.toBase64().toStdString()}}))["a"], "full");
    EXPECT_EQ((*ask(Json{{"t", "chunk-put"}, {"room", roomA.toStdString()}, {"hash", hash}, {"bytes", "%%"}}))["a"], "full");
    EXPECT_EQ((*ask(Json{{"t", "chunk-put"}, {"room", roomA.toStdString()}, {"hash", hash}, {"bytes", bytes.toBase64().toStdString()}}))["a"], "ok");
    const Json got = *ask(Json{{"t", "chunk-get"}, {"room", roomA.toStdString()}, {"hash", hash}});
    EXPECT_EQ(got["a"], "ok");
    EXPECT_EQ(got["bytes"], bytes.toBase64().toStdString());
    // A request without an id is answered with a null id rather than with the field left out.
    EXPECT_TRUE(got["id"].is_null());
    // A room that is not in the list gets "full" with nothing left, and the answer carries no
    // share.
    EXPECT_EQ(*ask(Json{{"t", "chunk-room"}, {"room", roomB.toStdString()}}),
              (Json{{"t", "chunk-ans"}, {"id", nullptr}, {"a", "full"}, {"left", 0}}));
    for (const char *t : {"history-put", "held-put"})
        EXPECT_EQ((*ask(Json{{"t", t}, {"room", roomA.toStdString()}}))["a"], "full") << t;
    // An unknown request type gives an empty result, not a refusal, so it must not be
    // dereferenced.
    EXPECT_FALSE(ask(Json{{"t", "chunk-what"}}));
    EXPECT_EQ((*ask(Json{{"t", "chunk-del"}, {"room", roomA.toStdString()}, {"hash", hash}}))["a"], "ok");
    EXPECT_EQ((*ask(Json{{"t", "chunk-del"}, {"room", roomA.toStdString()}, {"hash", hash}}))["a"], "gone");
    EXPECT_EQ((*ask(Json{{"t", "chunk-get"}, {"room", roomA.toStdString()}, {"hash", hash}}))["a"], "gone");
    EXPECT_EQ(b.store->used(), 0);
}

TEST(CircleStoreRequests, ChunksSurviveARestartAndUnfinishedWritesGo) {
    StoreBench b;
    b.rooms = {roomA};
    ASSERT_EQ(b.put(roomA, storeChunk(300, 'k')), ChunkStatus::ok);
    const QString folder = b.dir.filePath(QStringLiteral("circles/") + roomA);
    {
        // Leaving the inner block closes both files, so their bytes are written out before the
        // store is reopened.
        QFile part(folder + QStringLiteral("/") + QString(64, QLatin1Char('c')) + QStringLiteral(".part"));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(QByteArray(50, 'p'));
        QFile other(folder + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("x");
    }
    b.reopen();
    EXPECT_EQ(b.store->chunksOf(roomA), 300);
    // Neither the 50 bytes of the .part file nor notes.txt count towards the total.
    EXPECT_EQ(b.store->used(), 300);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/") + QString(64, QLatin1Char('c')) + QStringLiteral(".part")));
    EXPECT_EQ(b.store->get(roomA, chunkHash(storeChunk(300, 'k'))).bytes, storeChunk(300, 'k'));
    b.store->dropRoom(roomA);
    EXPECT_EQ(b.store->used(), 0);
    EXPECT_FALSE(QDir(folder).exists());
}

} // namespace
} // namespace quorvel::relay
