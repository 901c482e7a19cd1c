#include "quorvel_relay/store/held_store.h"

#include "store_test_util.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/testing/file_tools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace quorvel::relay;
using namespace quorvel::relay::testing;
using stelvane::FileFaults;
using stelvane::FileOp;
using stelvane::testing::readFile;

namespace {

const QString kTo = QStringLiteral("00112233445566778899aabbccddeeff");
const QString kRoom = QStringLiteral("ffeeddccbbaa99887766554433221100");
const QString kSender = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// A frame: kind byte, then a 16-byte id, then filler.
QByteArray frame(int size, int salt) {
    QByteArray f(size, char(salt & 0x7F));
    if (size > 0)
        f[0] = char(0x10 + (salt % 5));
    for (int i = 1; i < std::min(size, 17); ++i)
        f[i] = char(i * 3 + salt);
    return f;
}

struct Seen {
    std::map<qint64, StoredHeld> bySeq;
    std::vector<qint64> order;
};

Seen visit(HeldStore &store) {
    Seen seen;
    store.each([&](const StoredHeld &h) {
        EXPECT_EQ(seen.bySeq.count(h.seq), 0u) << "record given twice: " << h.seq;
        seen.bySeq[h.seq] = h;
        seen.order.push_back(h.seq);
    });
    return seen;
}

class HeldStoreTest : public ::testing::Test {
protected:
    QString folder() const { return dir.filePath(QStringLiteral("held")); }
    QString seg(int n) const { return folder() + QLatin1Char('/') + HeldStore::segmentName(n); }

    stelvane::FakeClock clock;
    QTemporaryDir dir;
    stelvane::FileFaultScope faults;
    stelvane::LogCapture log;
};

TEST_F(HeldStoreTest, RecordsComeBackAfterACleanStop) {
    std::vector<qint64> seqs;
    {
        HeldStore store(folder());
        store.load();
        EXPECT_FALSE(store.since());
        seqs.push_back(store.addMail(kTo.toUpper(), 1000, QStringLiteral("desk \u00e9"), frame(40, 1)));
        seqs.push_back(store.addMail(kTo, 1001, std::nullopt, frame(5, 2)));
        seqs.push_back(store.addKept(QStringLiteral("ro:") + kRoom, kSender, 1002, frame(100, 3)));
        seqs.push_back(store.addKept(kRoom, kSender, 1003, QByteArray()));
        EXPECT_EQ(seqs, (std::vector<qint64>{1, 2, 3, 4}));
        // Still queued: served from memory.
        EXPECT_EQ(store.read({1, 3, 99}).size(), 2u);
        store.close(777);
    }
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("/clean.json")));
    EXPECT_TRUE(readFile(seg(1)).startsWith("QVHELD01"));

    HeldStore store(folder());
    store.load();
    EXPECT_EQ(store.since(), 777);
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/clean.json")));
    const Seen seen = visit(store);
    ASSERT_EQ(seen.order, seqs);
    const StoredHeld &m = seen.bySeq.at(1);
    EXPECT_EQ(m.to, kTo);
    EXPECT_EQ(m.byDevice, QStringLiteral("desk \u00e9"));
    EXPECT_EQ(m.at, 1000);
    EXPECT_EQ(m.length, 40);
    EXPECT_EQ(m.first, 0x11);
    EXPECT_EQ(m.from, StoredHeld::senderOf(frame(40, 1)));
    EXPECT_TRUE(m.bytes.isEmpty());
    EXPECT_EQ(seen.bySeq.at(2).from, 0); // shorter than 17 bytes
    EXPECT_FALSE(seen.bySeq.at(2).byDevice);
    EXPECT_EQ(seen.bySeq.at(3).room, QStringLiteral("ro:") + kRoom);
    EXPECT_EQ(seen.bySeq.at(3).sender, kSender);
    EXPECT_EQ(seen.bySeq.at(4).room, kRoom);
    EXPECT_EQ(seen.bySeq.at(4).first, 0);

    const auto bytes = store.read({1, 2, 3, 4, 5});
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(bytes.at(1), frame(40, 1));
    EXPECT_EQ(bytes.at(3), frame(100, 3));
    EXPECT_EQ(bytes.at(4), QByteArray());
    // New records go to a new segment, numbered on.
    EXPECT_EQ(store.addMail(kTo, 1, std::nullopt, frame(20, 9)), 5);
    store.close(std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(seg(2)));
}

TEST_F(HeldStoreTest, SinceIsNoneAfterACrash) {
    {
        HeldStore store(folder());
        store.load();
        store.addMail(kTo, 1, std::nullopt, frame(30, 1));
        store.flushNow();
    } // no close
    HeldStore store(folder());
    store.load();
    EXPECT_FALSE(store.since());
    EXPECT_EQ(visit(store).order.size(), 1u);
}

TEST_F(HeldStoreTest, RefusesWhatItCouldNotGiveBack) {
    HeldStore before(folder());
    EXPECT_EQ(before.addMail(kTo, 1, std::nullopt, frame(10, 1)), 0); // not loaded

    HeldStore store(folder());
    store.load();
    struct Case {
        const char *what;
        qint64 seq;
    } cases[] = {
        {"largest frame", store.addMail(kTo, 1, std::nullopt, frame(65600, 1))},
        {"frame too long", store.addMail(kTo, 1, std::nullopt, frame(65601, 1))},
        // fits as a frame, but the body would pass what replay accepts
        {"body too long", store.addMail(kTo, 1, QString(600, QLatin1Char('d')), frame(65600, 1))},
        {"kept largest", store.addKept(kRoom, kSender, 1, frame(65600, 2))},
        {"recipient not hex", store.addMail(QStringLiteral("zz") + kTo.mid(2), 1, std::nullopt, frame(10, 1))},
        {"recipient short", store.addMail(kTo.left(30), 1, std::nullopt, frame(10, 1))},
        {"room not hex", store.addKept(QStringLiteral("ro:xyz"), kSender, 1, frame(10, 1))},
        {"sender short", store.addKept(kRoom, kSender.left(10), 1, frame(10, 1))},
    };
    const std::map<std::string, bool> stored = {{"largest frame", true}, {"kept largest", true}};
    qint64 next = 1;
    for (const Case &c : cases) {
        if (stored.count(c.what))
            EXPECT_EQ(c.seq, next++) << c.what;
        else
            EXPECT_EQ(c.seq, 0) << c.what;
    }
    store.close(std::nullopt);
    EXPECT_EQ(store.addMail(kTo, 1, std::nullopt, frame(10, 1)), 0); // closed

    HeldStore again(folder());
    again.load();
    EXPECT_EQ(visit(again).order, (std::vector<qint64>{1, 2}));
}

TEST_F(HeldStoreTest, DropsStayDroppedAcrossRestarts) {
    {
        HeldStore store(folder());
        store.load();
        for (int i = 0; i < 5; ++i)
            store.addMail(kTo, i, std::nullopt, frame(50, i));
        store.drop(2); // before its write
        store.flushNow();
        store.drop(4);
        store.drop(4); // twice: nothing more
        store.drop(0);
        store.drop(99);
        EXPECT_EQ(store.read({2, 4}).size(), 0u);
        store.close(std::nullopt);
    }
    HeldStore store(folder());
    store.load();
    EXPECT_EQ(visit(store).order, (std::vector<qint64>{1, 3, 5}));
    EXPECT_EQ(store.liveCount(), 3);
    EXPECT_EQ(store.addMail(kTo, 9, std::nullopt, frame(10, 1)), 6);
}

TEST_F(HeldStoreTest, WritesAreGatheredOnTheClock) {
    HeldStore store(folder());
    store.load();
    store.addMail(kTo, 1, std::nullopt, frame(100, 1));
    EXPECT_FALSE(QFileInfo::exists(seg(1)));
    clock.advance(199);
    EXPECT_FALSE(QFileInfo::exists(seg(1)));
    clock.advance(1);
    EXPECT_EQ(QFileInfo(seg(1)).size(), 8 + 8 + 35 + 100);

    // 4 MiB queued writes at once.
    qint64 queued = 0;
    while (queued < HeldStore::kForceBytes) {
        store.addMail(kTo, 2, std::nullopt, frame(65000, 2));
        queued += 8 + 35 + 65000;
    }
    EXPECT_EQ(QFileInfo(seg(1)).size(), store.diskBytes());
    store.close(std::nullopt);
}

// A full disk: what is held waits in memory, and once writes work again it
// goes on in the segment where it stopped.
TEST_F(HeldStoreTest, AfterAFullDiskWritingResumesWhereItStopped) {
    HeldStore store(folder());
    store.load();
    const qint64 a = store.addMail(kTo, 1, std::nullopt, frame(30, 1));
    store.flushNow();
    FileFaults::failNth(FileOp::Append, 1, true);
    const qint64 b = store.addMail(kTo, 2, std::nullopt, frame(30, 2));
    store.flushNow();
    EXPECT_TRUE(store.stalled());
    EXPECT_FALSE(store.failed());
    EXPECT_EQ(log.count(u"relay: what is held for people away is kept in memory only from now: could not write: "), 1);
    const qint64 c = store.addMail(kTo, 3, std::nullopt, frame(30, 3));
    EXPECT_EQ(c, 3);
    store.drop(a);
    clock.advance(500); // tried again: still full
    EXPECT_TRUE(store.stalled());
    EXPECT_EQ(log.count(u"kept in memory only from now"), 1);
    const auto bytes = store.read({b, c});
    EXPECT_EQ(bytes.at(b), frame(30, 2));
    EXPECT_EQ(bytes.at(c), frame(30, 3));

    FileFaults::clear(); // space again
    clock.advance(500);
    EXPECT_FALSE(store.stalled());
    EXPECT_TRUE(log.contains(u"what is held for people away is written to disk again"));
    EXPECT_EQ(filesLike(folder(), QStringLiteral("seg-")), QStringList{HeldStore::segmentName(1)});
    const qint64 d = store.addMail(kTo, 4, std::nullopt, frame(30, 4));
    store.close(5);
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("/clean.json")));

    HeldStore again(folder());
    again.load();
    EXPECT_EQ(again.since(), 5);
    EXPECT_EQ(visit(again).order, (std::vector<qint64>{b, c, d}));
    const auto back = again.read({b, c, d});
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back.at(c), frame(30, 3));
    EXPECT_FALSE(log.contains(u"is damaged"));
}

qint64 bytesIn(const QString &folder) {
    qint64 sum = 0;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        sum += fi.size();
    return sum;
}

constexpr qint64 kMiB = 1048576;

// The disk under the store fills while 64 MiB wait in memory. Freeing less
// than that lets what fits go out and new records in; freeing more ends it.
// Every try writes on where the last one stopped, so the folder ends as a
// twin store's that never met a full disk: the same files, byte for byte.
TEST_F(HeldStoreTest, AFullDiskFreedBitByBitLeavesOneCopyOfWhatWaited) {
    const QString twinFolder = dir.filePath(QStringLiteral("twin"));
    HeldStore store(folder());
    HeldStore twin(twinFolder);
    store.load();
    twin.load();
    std::vector<qint64> acked;
    int next = 0;
    auto addUntilRefused = [&] {
        int taken = 0;
        for (;;) {
            const QByteArray f = frame(65000, next);
            const qint64 seq = store.addMail(kTo, next, std::nullopt, f);
            if (seq == 0)
                break;
            EXPECT_EQ(twin.addMail(kTo, next, std::nullopt, f), seq);
            acked.push_back(seq);
            ++next;
            ++taken;
        }
        return taken;
    };

    FileFaults::limitSpace(folder(), 1 * kMiB);
    EXPECT_GT(addUntilRefused(), 1000); // 64 MiB of them wait
    EXPECT_TRUE(store.stalled());
    for (int i = 0; i < 6; ++i)
        clock.advance(HeldStore::kRetryMs); // tries again: still full
    EXPECT_TRUE(store.stalled());
    EXPECT_EQ(filesLike(folder(), QStringLiteral("seg-")), QStringList{HeldStore::segmentName(1)});

    // 16 MiB freed: as much goes out, and as many new records are taken.
    FileFaults::limitSpace(folder(), 17 * kMiB);
    clock.advance(HeldStore::kRetryMs);
    clock.advance(HeldStore::kCommitMs);
    EXPECT_TRUE(store.stalled());
    EXPECT_GT(bytesIn(folder()), 16 * kMiB);
    EXPECT_GT(addUntilRefused(), 200);
    EXPECT_EQ(filesLike(folder(), QStringLiteral("seg-")).size(), 3); // 8 MiB each

    FileFaults::limitSpace(folder(), 200 * kMiB);
    clock.advance(HeldStore::kRetryMs);
    EXPECT_FALSE(store.stalled());
    store.close(std::nullopt);
    twin.close(std::nullopt);
    const QStringList names = filesLike(twinFolder, QString());
    ASSERT_EQ(filesLike(folder(), QString()), names);
    for (const QString &name : names)
        EXPECT_TRUE(readFile(folder() + QLatin1Char('/') + name) == readFile(twinFolder + QLatin1Char('/') + name))
            << name.toStdString();

    // After a restart on a disk with little room left, every record taken is
    // back and the first write goes out.
    FileFaults::limitSpace(folder(), bytesIn(folder()) + 1 * kMiB);
    HeldStore again(folder());
    again.load();
    EXPECT_EQ(visit(again).order, acked);
    const auto back = again.read(acked);
    ASSERT_EQ(back.size(), acked.size());
    for (std::size_t i = 0; i < acked.size(); ++i)
        ASSERT_TRUE(back.at(acked[i]) == frame(65000, int(i))) << acked[i];
    EXPECT_GT(again.addMail(kTo, 1, std::nullopt, frame(1000, 1)), 0);
    again.flushNow();
    EXPECT_FALSE(again.stalled());
    again.close(std::nullopt);
}

// While the disk is full, an oldest segment whose records were all
// delivered still goes, and what waits is written into the room it leaves.
TEST_F(HeldStoreTest, CleanUpRunsWhileTheDiskIsFull) {
    HeldStore store(folder());
    store.load();
    std::vector<qint64> first;
    while (store.segmentNumbers().size() < 2)
        first.push_back(store.addMail(kTo, 1, std::nullopt, frame(65000, int(first.size()))));
    const qint64 stays = first.back(); // the first record of segment 2
    first.pop_back();
    store.flushNow();
    clock.advance(HeldStore::kCommitMs);

    FileFaults::limitSpace(folder(), bytesIn(folder()) + 100000);
    std::vector<qint64> waiting;
    for (int i = 0; i < 32; ++i) // 2 MiB
        waiting.push_back(store.addMail(kTo, 2, std::nullopt, frame(65000, 1000 + i)));
    store.flushNow();
    EXPECT_TRUE(store.stalled());
    for (qint64 seq : first)
        store.drop(seq); // delivered
    clock.advance(HeldStore::kGatherMs);
    while (store.compacting())
        awaitFuture(store.compactionStep());
    EXPECT_FALSE(QFileInfo::exists(seg(1)));
    clock.advance(HeldStore::kRetryMs);
    EXPECT_FALSE(store.stalled());
    store.close(std::nullopt);

    HeldStore again(folder());
    again.load();
    std::vector<qint64> expect{stays};
    expect.insert(expect.end(), waiting.begin(), waiting.end());
    EXPECT_EQ(visit(again).order, expect);
    EXPECT_EQ(again.read(expect).size(), expect.size());
    again.close(std::nullopt);
}

// After a failed sync the kernel may have dropped the pages it had to write,
// so that they read back as zeros: the store writes them again from memory,
// with group commit and with synced writes.
TEST_F(HeldStoreTest, AFailedSyncWritesTheDataAgain) {
    for (bool synced : {false, true}) {
        SCOPED_TRACE(synced ? "synced writes" : "group commit");
        QDir(folder()).removeRecursively();
        FileFaults::clear();
        log.clear();
        HeldStore store(folder());
        store.setSyncWrites(synced);
        store.load();
        const qint64 a = store.addMail(kTo, 1, std::nullopt, frame(300, 1));
        store.flushNow();
        clock.advance(HeldStore::kCommitMs);
        const qint64 durable = QFileInfo(seg(1)).size();
        FileFaults::onlyPaths(folder());
        FileFaults::failNth(FileOp::Sync, 1);
        const qint64 b = store.addMail(kTo, 2, std::nullopt, frame(300, 2));
        const qint64 c = store.addMail(kTo, 3, std::nullopt, frame(300, 3));
        store.flushNow();
        if (!synced)
            clock.advance(HeldStore::kCommitMs);
        ASSERT_EQ(FileFaults::seen(FileOp::Sync), 1);
        const qint64 size = QFileInfo(seg(1)).size();
        ASSERT_GT(size, durable);
        {
            QFile f(seg(1));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.seek(durable));
            f.write(QByteArray(size - durable, '\0'));
        }
        EXPECT_EQ(store.read({b, c}).size(), 2u); // still served from memory
        clock.advance(HeldStore::kCommitMs);
        EXPECT_FALSE(store.stalled());
        store.close(5);
        ASSERT_TRUE(QFileInfo::exists(folder() + QStringLiteral("/clean.json")));

        HeldStore again(folder());
        again.load();
        EXPECT_EQ(visit(again).order, (std::vector<qint64>{a, b, c}));
        const auto back = again.read({b, c});
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back.at(c), frame(300, 3));
        EXPECT_FALSE(log.contains(u"damaged"));
        again.close(std::nullopt);
    }
}

// A write that fails part-way through a gathered flush: while the disk stays
// broken, every record that comes back after a restart is whole; once a
// write works again (here the close), every record is back.
TEST_F(HeldStoreTest, AFailureMidFlushLeavesOnlyWholeRecords) {
    for (bool lasting : {true, false}) {
        for (int failAt = 1; failAt <= 3; ++failAt) {
            SCOPED_TRACE(::testing::Message() << "fail at " << failAt << (lasting ? ", lasting" : ", passing"));
            QDir(folder()).removeRecursively();
            FileFaults::clear();
            {
                HeldStore store(folder());
                store.load();
                FileFaults::failNth(FileOp::Append, failAt, lasting);
                for (int i = 0; i < 60; ++i)
                    store.addMail(kTo, i, std::nullopt, frame(60000, i)); // about 3.4 MiB, written in 1 MiB pieces
                store.flushNow();
                EXPECT_TRUE(store.stalled());
                store.close(std::nullopt);
            }
            FileFaults::clear();
            HeldStore store(folder());
            store.load();
            const Seen seen = visit(store);
            if (lasting)
                EXPECT_LT(seen.order.size(), 60u);
            else
                EXPECT_EQ(seen.order.size(), 60u);
            for (std::size_t i = 0; i < seen.order.size(); ++i)
                EXPECT_EQ(seen.order[i], qint64(i + 1));
            std::vector<qint64> all(seen.order);
            const auto bytes = store.read(all);
            ASSERT_EQ(bytes.size(), all.size());
            for (const auto &[seq, b] : bytes)
                EXPECT_EQ(b, frame(60000, int(seq - 1)));
            EXPECT_FALSE(log.contains(u"is damaged"));
            store.close(std::nullopt);
        }
    }
}

// Group commit: written segments and the folder reach the disk within a
// second of a write, once for all that second wrote.
TEST_F(HeldStoreTest, WritesAreSyncedWithinASecond) {
    HeldStore store(folder());
    store.load();
    FileFaults::onlyPaths(folder());
    FileFaults::failNth(FileOp::Sync, 1000000); // counts only
    FileFaults::failNth(FileOp::SyncDir, 1000000);
    store.addMail(kTo, 1, std::nullopt, frame(100, 1));
    clock.advance(200);
    ASSERT_TRUE(QFileInfo::exists(seg(1)));
    EXPECT_EQ(FileFaults::seen(FileOp::Sync), 0);
    store.addMail(kTo, 2, std::nullopt, frame(100, 2));
    clock.advance(200);
    clock.advance(599);
    EXPECT_EQ(FileFaults::seen(FileOp::Sync), 0);
    clock.advance(1);
    EXPECT_EQ(FileFaults::seen(FileOp::Sync), 1);
    EXPECT_EQ(FileFaults::seen(FileOp::SyncDir), 1); // the new segment's name
    clock.advance(5000);
    EXPECT_EQ(FileFaults::seen(FileOp::Sync), 1); // nothing new written

    store.addMail(kTo, 3, std::nullopt, frame(100, 3));
    clock.advance(200 + 1000);
    EXPECT_EQ(FileFaults::seen(FileOp::Sync), 2);
    EXPECT_EQ(FileFaults::seen(FileOp::SyncDir), 1);
    store.close(std::nullopt);
}

// With synced writes, a flush that rolls over syncs the segment it closes,
// and the folder once the new segment is in it.
TEST_F(HeldStoreTest, SyncedWritesSyncEverySegmentAndTheFolder) {
    struct Case {
        const char *what;
        FileOp op;
        int nth;
        QString only;
    };
    // The 4 MiB forced flush syncs segment 1 once; the roll-over at 8 MiB
    // must sync it again before closing it.
    const Case cases[] = {
        {"the segment closed at the roll-over", FileOp::Sync, 2, HeldStore::segmentName(1)},
        {"the folder", FileOp::SyncDir, 1, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder()).removeRecursively();
        FileFaults::clear();
        HeldStore store(folder());
        store.setSyncWrites(true);
        store.load();
        FileFaults::onlyPaths(c.only.isEmpty() ? folder() : c.only);
        FileFaults::failNth(c.op, c.nth);
        for (int i = 0; i < 140; ++i) // a little over 8 MiB
            store.addMail(kTo, i, std::nullopt, frame(60000, i));
        store.flushNow();
        EXPECT_EQ(log.count(u"kept in memory only from now: could not write: "), 1);
        log.clear();
        FileFaults::clear();
        store.close(std::nullopt);
        HeldStore again(folder());
        again.load();
        EXPECT_EQ(visit(again).order.size(), 140u);
        again.close(std::nullopt);
    }
}

// Pages that never reached the disk read back as zeros: a zero tail or a
// zero file is a torn tail, not damage.
TEST_F(HeldStoreTest, ZeroFilledTailsAreTornNotDamaged) {
    {
        HeldStore store(folder());
        store.load();
        store.addMail(kTo, 1, std::nullopt, frame(50, 1));
        store.addMail(kTo, 2, std::nullopt, frame(50, 2));
        store.close(std::nullopt);
    }
    QFile f(seg(1));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QByteArray(4096, '\0'));
    f.close();
    ASSERT_TRUE(stelvane::testing::writeFile(seg(2), QByteArray(4096, '\0')));
    ASSERT_TRUE(stelvane::testing::writeFile(seg(3), QByteArray(5, '\0')));
    HeldStore store(folder());
    store.load();
    EXPECT_EQ(visit(store).order, (std::vector<qint64>{1, 2}));
    EXPECT_FALSE(log.contains(u"damaged"));
    store.drop(1);
    store.drop(2);
    store.flushNow();
    // Nothing live in any of them: they retire, none is set aside.
    for (int round = 0; round < 8; ++round) {
        store.considerCompaction();
        while (store.compacting())
            awaitFuture(store.compactionStep());
    }
    EXPECT_EQ(filesLike(folder(), QStringLiteral("seg-00000001.log.bad")), QStringList());
    EXPECT_EQ(filesLike(folder(), QStringLiteral("seg-00000002.log.bad")), QStringList());
    EXPECT_FALSE(QFileInfo::exists(seg(1)));
    EXPECT_FALSE(QFileInfo::exists(seg(2)));
    store.close(std::nullopt);
}

// A last record whose bytes run into zeros to the end of the file is torn,
// wherever in it the zeros begin and however far they go; non-zero bytes
// there are damage.
TEST_F(HeldStoreTest, ALastRecordRunningIntoZerosIsTorn) {
    qint64 lastAt = 0;
    {
        HeldStore store(folder());
        store.load();
        store.addMail(kTo, 1, std::nullopt, frame(3000, 1));
        store.addMail(kTo, 2, std::nullopt, frame(3000, 2));
        store.flushNow();
        lastAt = QFileInfo(seg(1)).size();
        store.addMail(kTo, 3, std::nullopt, frame(3000, 3));
        store.close(std::nullopt);
    }
    const QByteArray whole = readFile(seg(1));
    struct Case {
        const char *what;
        qint64 from;  // where the new tail begins
        QByteArray tail; // replaces the file from there
        bool damaged;
    };
    const Case cases[] = {
        {"zeros from inside the body", lastAt + 978, QByteArray(whole.size() - lastAt - 978, '\0'), false},
        {"zeros from inside the body, and on", lastAt + 978, QByteArray(whole.size() - lastAt - 978 + 40000, '\0'),
         false},
        {"zeros from inside the check", lastAt + 6, QByteArray(8192, '\0'), false},
        {"zeros, then a last non-zero byte", lastAt + 978, QByteArray(whole.size() - lastAt - 978, '\0') + "x", true},
        {"garbage after the last whole record", whole.size(), QByteArray(100, '\xab'), true},
        {"garbage inside it", lastAt + 978, QByteArray(whole.size() - lastAt - 978, '\x5a'), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        ASSERT_TRUE(stelvane::testing::writeFile(seg(1), whole.left(c.from) + c.tail));
        HeldStore store(folder());
        store.load();
        const std::vector<qint64> expect =
            c.from >= whole.size() ? std::vector<qint64>{1, 2, 3} : std::vector<qint64>{1, 2};
        EXPECT_EQ(visit(store).order, expect);
        EXPECT_EQ(log.contains(u"is damaged"), c.damaged);
        store.close(std::nullopt);
    }
}

TEST_F(HeldStoreTest, AFolderThatCannotBeMadeFailsTheStore) {
    ASSERT_TRUE(stelvane::testing::writeFile(folder(), "a file, not a folder"));
    HeldStore store(folder() + QStringLiteral("/inner"));
    store.load();
    EXPECT_TRUE(store.failed());
    EXPECT_TRUE(log.contains(u"kept in memory only from now: could not make "));
}

TEST_F(HeldStoreTest, OnlySegmentNamesAreRead) {
    {
        HeldStore store(folder());
        store.load();
        store.addMail(kTo, 1, std::nullopt, frame(30, 1));
        store.close(std::nullopt);
    }
    const QByteArray good = readFile(seg(1));
    ASSERT_TRUE(stelvane::testing::writeFile(folder() + QStringLiteral("/seg-0000007.log"), good));
    ASSERT_TRUE(stelvane::testing::writeFile(folder() + QStringLiteral("/seg-000000009.log"), good));
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("seg-00000005.log")));
    HeldStore store(folder());
    store.load();
    EXPECT_EQ(visit(store).order.size(), 1u);
    EXPECT_EQ(store.segmentNumbers(), (std::vector<int>{1, 2}));
}

// A segment cut at any byte: every record wholly before the cut is back,
// the cut file is left as it is, and new records go to a new segment.
TEST_F(HeldStoreTest, CutAtAnyByteKeepsTheRecordsBeforeIt) {
    std::vector<qint64> ends; // file size after each record
    {
        HeldStore store(folder());
        store.load();
        for (int i = 0; i < 4; ++i) {
            store.addMail(kTo, i, std::nullopt, frame(20 + i, i));
            store.flushNow();
            ends.push_back(QFileInfo(seg(1)).size());
        }
        store.drop(2);
        store.close(std::nullopt);
    }
    const QByteArray whole = readFile(seg(1));
    for (qint64 cut = 0; cut <= whole.size(); ++cut) {
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        ASSERT_TRUE(stelvane::testing::writeFile(seg(1), whole.left(cut)));
        HeldStore store(folder());
        store.load();
        std::vector<qint64> expect;
        for (qint64 i = 0; i < 4; ++i)
            if (ends[i] <= cut)
                expect.push_back(i + 1);
        if (cut == whole.size())
            expect.erase(std::remove(expect.begin(), expect.end(), 2), expect.end());
        EXPECT_EQ(visit(store).order, expect) << "cut at " << cut;
        EXPECT_EQ(store.addMail(kTo, 9, std::nullopt, frame(10, 9)), cut >= ends[3] ? 5 : qint64(expect.empty() ? 1 : expect.back() + 1))
            << "cut at " << cut;
        store.close(std::nullopt);
        EXPECT_EQ(QFileInfo(seg(1)).size(), cut);
        EXPECT_TRUE(QFileInfo::exists(seg(2)));
    }
}

// A last record cut short by a crash ends the replay: what its own bytes
// hold is the sender's frame, and a whole record written inside a frame
// never comes back as held mail.
TEST_F(HeldStoreTest, ARecordInsideATornFrameIsNotTaken) {
    const QString forgedTo = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    QByteArray body;
    body.append(char(1));
    for (int i = 7; i >= 0; --i)
        body.append(char((qint64(777) >> (8 * i)) & 0xFF)); // seq
    body.append(QByteArray(8, '\0'));                        // at
    body.append(QByteArray::fromHex(forgedTo.toLatin1()));
    body.append(QByteArray(2, '\0')); // no device text
    body.append(frame(40, 7));
    QByteArray inner;
    const quint32 crc = HeldStore::crc32(body);
    for (quint32 v : {quint32(body.size()), crc})
        for (int i = 3; i >= 0; --i)
            inner.append(char((v >> (8 * i)) & 0xFF));
    inner += body;
    const QByteArray outer = frame(20, 3) + inner + frame(2000, 4);
    qint64 lastAt = 0;
    {
        HeldStore store(folder());
        store.load();
        store.addMail(kTo, 1, std::nullopt, frame(50, 1));
        store.flushNow();
        lastAt = QFileInfo(seg(1)).size();
        store.addMail(kTo, 2, std::nullopt, outer);
        store.close(std::nullopt);
    }
    // Torn after the inner record: 8 head bytes, 35 fixed bytes, the prefix.
    const QByteArray whole = readFile(seg(1));
    const qint64 cut = lastAt + 8 + 35 + 20 + inner.size() + 10;
    ASSERT_LT(cut, whole.size());
    ASSERT_TRUE(stelvane::testing::writeFile(seg(1), whole.left(cut)));
    HeldStore store(folder());
    store.load();
    const Seen seen = visit(store);
    EXPECT_EQ(seen.order, (std::vector<qint64>{1}));
    EXPECT_EQ(store.addMail(kTo, 3, std::nullopt, frame(10, 5)), 2); // the torn record was never known
    store.close(std::nullopt);
}

// Damage to a record's check or body in the middle of a segment loses only
// the record it hit: later records and later drops still count, so
// delivered mail stays gone. Damage to its length ends the segment there:
// where the next record begins is not known, and nothing inside a record is
// taken for one, so what follows is not read (the later drop of 1 with it).
TEST_F(HeldStoreTest, MidSegmentDamageResynchronises) {
    qint64 secondAt = 0;
    {
        HeldStore store(folder());
        store.load();
        store.addMail(kTo, 1, std::nullopt, frame(300, 1));
        store.flushNow();
        secondAt = QFileInfo(seg(1)).size();
        for (int i = 2; i <= 5; ++i)
            store.addMail(kTo, i, std::nullopt, frame(300, i));
        store.flushNow();
        store.drop(1); // delivered
        store.drop(4);
        store.close(std::nullopt);
    }
    const struct {
        qint64 offset;
        std::vector<qint64> live;
    } flips[] = {{secondAt + 1, {1}}, {secondAt + 5, {3, 5}}, {secondAt + 60, {3, 5}}}; // length, CRC, body
    for (const auto &flip : flips) {
        const QString copy = dir.filePath(QStringLiteral("copy"));
        QDir(copy).removeRecursively();
        QDir().mkpath(copy);
        QFile::copy(seg(1), copy + QStringLiteral("/") + HeldStore::segmentName(1));
        ASSERT_TRUE(stelvane::testing::flipByte(copy + QStringLiteral("/") + HeldStore::segmentName(1), flip.offset));
        log.clear();
        HeldStore store(copy);
        store.load();
        EXPECT_EQ(visit(store).order, flip.live) << "flip at " << flip.offset;
        EXPECT_EQ(store.read(flip.live).size(), flip.live.size());
        EXPECT_TRUE(log.contains(u"is damaged"));
        store.close(std::nullopt);
    }
}

// A whole record as the store writes it: length, check, body.
QByteArray heldRecordOf(const QByteArray &body) {
    QByteArray out;
    for (int i = 3; i >= 0; --i)
        out.append(char((quint32(body.size()) >> (8 * i)) & 0xFF));
    const quint32 crc = HeldStore::crc32(body);
    for (int i = 3; i >= 0; --i)
        out.append(char((crc >> (8 * i)) & 0xFF));
    return out + body;
}

// The bytes of a frame are a sender's: a frame that holds a whole record,
// to an addressee of its choosing, is never read as one, whether its own
// record was torn by a crash or hit by damage.
TEST_F(HeldStoreTest, ARecordInsideAFrameIsNeverTakenForOne) {
    const QString planted = QStringLiteral("99999999999999999999999999999999");
    QByteArray body(1, char(1));
    for (int i = 7; i >= 0; --i)
        body.append(char((quint64(777) >> (8 * i)) & 0xFF));
    body += QByteArray(8, '\0');
    body += QByteArray::fromHex(planted.toLatin1());
    body += QByteArray(2, '\0');
    body += frame(40, 7);
    const QByteArray inner = heldRecordOf(body);
    QByteArray carrier = frame(300, 3);
    carrier.replace(100, inner.size(), inner);
    qint64 carrierAt = 0;
    {
        HeldStore store(folder());
        store.load();
        store.addMail(kTo, 1, std::nullopt, frame(50, 1));
        store.flushNow();
        carrierAt = QFileInfo(seg(1)).size();
        store.addMail(kTo, 2, std::nullopt, carrier);
        store.addMail(kTo, 3, std::nullopt, frame(50, 3));
        store.close(std::nullopt);
    }
    const QByteArray whole = readFile(seg(1));
    const qint64 innerEnd = carrierAt + 8 + 35 + 100 + inner.size();
    struct Case {
        const char *what;
        QByteArray file;
        std::vector<qint64> live;
    };
    QByteArray hit = whole;
    hit[carrierAt + 5] = char(~hit[carrierAt + 5]); // the carrier's check
    const Case cases[] = {
        {"torn after the planted record", whole.left(innerEnd + 10), {1}},
        {"its check hit", hit, {1, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        ASSERT_TRUE(stelvane::testing::writeFile(seg(1), c.file));
        HeldStore store(folder());
        store.load();
        const Seen seen = visit(store);
        EXPECT_EQ(seen.order, c.live);
        for (const auto &[seq, h] : seen.bySeq)
            EXPECT_NE(h.to.value_or(QString()).toStdString(), planted.toStdString());
        EXPECT_TRUE(store.read({777}).empty());
        store.close(std::nullopt);
    }
}

class HeldCompactionTest : public HeldStoreTest {
protected:
    // Fills three segments with big frames and keeps every tenth live.
    std::vector<qint64> fill(HeldStore &store) {
        std::vector<qint64> live;
        for (int i = 0; i < 330; ++i) {
            const qint64 s = store.addMail(kTo, i, std::nullopt, frame(64000, i));
            if (i % 10 == 0)
                live.push_back(s);
            else
                store.drop(s);
        }
        store.flushNow();
        return live;
    }
    void settle(HeldStore &store) {
        clock.advance(HeldStore::kGatherMs);
        while (store.compacting())
            awaitFuture(store.compactionStep());
    }
};

TEST_F(HeldCompactionTest, MovesLiveRecordsAndRetiresOldSegments) {
    std::vector<qint64> live;
    {
        HeldStore store(folder());
        store.load();
        live = fill(store);
        ASSERT_GE(store.segmentNumbers().size(), 3u);
        const qint64 before = store.diskBytes();
        store.addMail(kTo, 1, std::nullopt, frame(10, 1)); // a timed flush considers compaction
        live.push_back(331);
        settle(store);
        EXPECT_FALSE(QFileInfo::exists(seg(1)));
        EXPECT_LT(store.diskBytes(), before);
        EXPECT_EQ(store.read(live).size(), live.size());
        store.close(1);
    }
    HeldStore store(folder());
    store.load();
    const Seen seen = visit(store);
    std::vector<qint64> got;
    for (const auto &[s, h] : seen.bySeq)
        got.push_back(s);
    EXPECT_EQ(got, live);
    EXPECT_EQ(store.read(live).size(), live.size());
}

TEST_F(HeldCompactionTest, ARetirementThatFailsLeavesNoDoubleRecords) {
    std::vector<qint64> live;
    {
        HeldStore store(folder());
        store.load();
        live = fill(store);
        FileFaults::failNth(FileOp::Sync, 1, true); // retirement cannot make the moves durable
        store.addMail(kTo, 1, std::nullopt, frame(10, 1));
        live.push_back(331);
        settle(store);
        EXPECT_TRUE(QFileInfo::exists(seg(1)));
        store.close(std::nullopt);
    }
    FileFaults::clear();
    HeldStore store(folder());
    store.load();
    std::vector<qint64> got;
    for (const auto &[s, h] : visit(store).bySeq)
        got.push_back(s);
    EXPECT_EQ(got, live); // each once, none of the dropped
    EXPECT_EQ(store.read(live).size(), live.size());
}

TEST_F(HeldCompactionTest, ADamagedSegmentIsSetAsideNotDeleted) {
    {
        HeldStore store(folder());
        store.load();
        fill(store);
        store.close(std::nullopt);
    }
    // A byte in the first record of segment 1 goes bad.
    ASSERT_TRUE(stelvane::testing::flipByte(seg(1), 8 + 40));
    HeldStore store(folder());
    store.load();
    store.addMail(kTo, 1, std::nullopt, frame(10, 1));
    settle(store);
    EXPECT_FALSE(QFileInfo::exists(seg(1)));
    EXPECT_EQ(filesLike(folder(), HeldStore::segmentName(1) + QStringLiteral(".bad-")).size(), 1);
    store.close(std::nullopt);
}

TEST_F(HeldCompactionTest, SegmentsWithNothingLiveGoAtOnce) {
    for (int i = 0; i < 3; ++i) {
        HeldStore store(folder());
        store.load();
        store.close(std::nullopt); // leaves a segment of just the magic
    }
    EXPECT_EQ(filesLike(folder(), QStringLiteral("seg-")).size(), 3);
    HeldStore store(folder());
    store.load();
    const qint64 s = store.addMail(kTo, 1, std::nullopt, frame(10, 1));
    settle(store);
    EXPECT_EQ(filesLike(folder(), QStringLiteral("seg-")), QStringList{HeldStore::segmentName(4)});
    EXPECT_EQ(store.read({s}).size(), 1u);
    store.close(std::nullopt);
}

TEST_F(HeldStoreTest, CrcIsTheStandardOne) {
    EXPECT_EQ(HeldStore::crc32(QByteArray("123456789")), 0xCBF43926u);
    EXPECT_EQ(HeldStore::crc32(QByteArray()), 0u);
}

} // namespace
