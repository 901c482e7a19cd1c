// Each store survives a kill -9 at random moments and a disk that fills up
// and is freed again: nothing acknowledged is lost, nothing dropped comes
// back, and every record that comes back is whole.

#include "quorvel_relay/store/held_store.h"
#include "quorvel_relay/store/kept_log.h"
#include "quorvel_relay/tests/crash/kill_run.h"
#include "quorvel_relay/tests/crash/programs/writer_records.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/file_faults.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>

using namespace quorvel::relay;
using namespace quorvel::relay::crash;
using stelvane::FileFaults;
using stelvane::FileOp;

namespace {

// The tests below pick a kill point of 1 to 350 acknowledged operations, which leaves at least 50
// of a run's 400 undone when it is reached.
constexpr int kRounds = 6;
constexpr int kOpsPerRun = 400;

// Runs the writer of one store and kills it once it has acknowledged
// killAfter operations.
QList<QByteArray> runAndKill(const char *kind, const QString &folder, qint64 first, int killAfter, uint32_t seed) {
    return runUntilKilled(QStringLiteral(STORE_WRITER),
                          {QString::fromLatin1(kind), folder, QString::number(first), QString::number(kOpsPerRun),
                           QString::number(seed)},
                          killAfter);
}

// What the held store owes after a kill, gathered from the lines its writer printed. It grows over
// all rounds, so records of early rounds must survive the later kills as well.
struct HeldModel {
    std::map<qint64, qint64> added; // seq -> id, acknowledged
    std::set<qint64> dropped;       // acknowledged drops
    std::optional<qint64> dropping; // a drop begun but not acknowledged at the kill

    // The drop in flight at the kill may have reached the disk or not.
    void settleInFlight(const QString &folder) {
        if (!dropping)
            return;
        // Opens the store as a restart would and looks for the record. If it is gone, the drop
        // counts as done; if it is there, it stays in added without being dropped, and check()
        // then demands it back.
        HeldStore store(folder);
        store.load();
        bool there = false;
        store.each([&](const StoredHeld &h) { there = there || h.seq == *dropping; });
        if (!there)
            dropped.insert(*dropping);
        dropping.reset();
    }

    void check(const QString &folder) const {
        HeldStore store(folder);
        store.load();
        std::map<qint64, StoredHeld> back;
        store.each([&](const StoredHeld &h) { back[h.seq] = h; });
        std::vector<qint64> seqs;
        for (const auto &[seq, h] : back)
            seqs.push_back(seq);
        // Reads the frames separately from the index, so a record that is listed but whose bytes
        // are missing or damaged is noticed.
        const auto bytes = store.read(seqs);
        for (const auto &[seq, h] : back) {
            ASSERT_EQ(bytes.count(seq), 1u) << "seq " << seq;
            // The expected frame is rebuilt from the number stored in at, so no copy of the bytes
            // has to be kept.
            EXPECT_EQ(bytes.at(seq), frameOf(h.at)) << "seq " << seq << " came back damaged";
            EXPECT_EQ(dropped.count(seq), 0u) << "dropped seq " << seq << " came back";
        }
        // Asks only for acknowledged records. An add that reached the disk just before the kill
        // without being reported may come back too, and the loop above checks merely that it is
        // whole.
        for (const auto &[seq, id] : added) {
            if (dropped.count(seq))
                continue;
            ASSERT_EQ(back.count(seq), 1u) << "acknowledged seq " << seq << " was lost";
            EXPECT_EQ(back.at(seq).at, id);
        }
    }
};

class StoreCrashTest : public ::testing::Test {
protected:
    QString folder() const { return dir.filePath(QStringLiteral("store")); }
    QTemporaryDir dir;
    // The fixed seed repeats the same kill points and writer seeds on every run; the exact moment
    // of the kill still depends on timing.
    std::mt19937 rng{2026};
};

TEST_F(StoreCrashTest, HeldStoreKilledAtRandomMoments) {
    HeldModel model;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const int killAfter = 1 + int(rng() % (kOpsPerRun - 50));
        // Each round numbers its operations from a new multiple of 100000, and with 400 at most
        // the rounds never share an id.
        for (const QByteArray &line : runAndKill("held", folder(), qint64(round + 1) * 100000, killAfter, rng())) {
            const QList<QByteArray> f = line.split(' ');
            if (f[0] == "add") {
                model.added[f[1].toLongLong()] = f[2].toLongLong();
            } else if (f[0] == "dropping") {
                // Reported before the drop begins and cleared by the "drop" line after it. If the
                // kill falls between the two, the record may rightly be there or not.
                model.dropping = f[1].toLongLong();
            } else if (f[0] == "drop") {
                model.dropped.insert(f[1].toLongLong());
                model.dropping.reset();
            }
        }
        // Must come before check(), which would otherwise report a drop that reached the disk
        // unacknowledged as a lost record.
        model.settleInFlight(folder());
        model.check(folder());
    }
    // Guards against passing for nothing, with a writer that hardly adds or never drops.
    EXPECT_GT(model.added.size(), std::size_t(kRounds));
    EXPECT_FALSE(model.dropped.empty());
}

TEST_F(StoreCrashTest, KeptLogKilledAtRandomMoments) {
    KeptMap model;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const int killAfter = 1 + int(rng() % (kOpsPerRun - 50));
        for (const QByteArray &line : runAndKill("kept", folder(), qint64(round + 1) * 100000, killAfter, rng())) {
            const QList<QByteArray> f = line.split(' ');
            if (f[0] == "set")
                model.set(QString::fromUtf8(f[1]), f[2].toLongLong());
            else if (f[0] == "del")
                model.remove(QString::fromUtf8(f[1]));
        }
        const KeptMap back = KeptLog(keptFile(folder())).load();
        // At most the one operation in flight at the kill differs.
        std::set<QString> keys;
        // Gathers the keys of both sides, so a key that only the model or only the disk has counts
        // as a difference too.
        for (const auto &[k, v] : model)
            keys.insert(k);
        for (const auto &[k, v] : back)
            keys.insert(k);
        int differing = 0;
        for (const QString &k : keys) {
            const stelvane::Json *a = model.find(k), *b = back.find(k);
            if (!a || !b || *a != *b)
                ++differing;
        }
        EXPECT_LE(differing, 1);
        model = back; // the writer goes on from what is on disk
    }
}

// Whole files: the durable write behind secrets, identity and state, and
// the relay's own writer behind its whole-file stores.
TEST_F(StoreCrashTest, WholeFilesKilledAtRandomMoments) {
    // Both kinds write the same file and start again from 100000, so the second finds what the
    // first left behind. The check that a write was acknowledged in each run makes sure the number
    // read is from that run.
    for (const char *kind : {"whole", "keptwhole"}) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(::testing::Message() << kind << ", round " << round);
            const int killAfter = 1 + int(rng() % (kOpsPerRun - 50));
            const qint64 first = qint64(round + 1) * 100000;
            qint64 last = -1;
            for (const QByteArray &line : runAndKill(kind, folder(), first, killAfter, rng()))
                last = line.split(' ').at(1).toLongLong();
            ASSERT_GE(last, first);
            const auto bytes = stelvane::durable::readAll(wholeFile(folder()));
            ASSERT_TRUE(bytes);
            const auto doc = stelvane::parseJson(*bytes);
            ASSERT_TRUE(doc && doc->contains("n")) << bytes->constData();
            const qint64 n = (*doc)["n"].get<qint64>();
            // The write after the last acknowledged one may have replaced the file before the
            // kill. After 100137, both 100137 and 100138 are right, and anything else is a lost or
            // foreign write.
            EXPECT_TRUE(n == last || n == last + 1) << n << " after " << last;
        }
    }
}

// The disk fills up (every append, write, sync and folder sync fails) and is
// freed again: what the store took meanwhile is on disk in the end.
class DiskFullTest : public StoreCrashTest {
protected:
    // With the last argument true, each operation fails from its next call on until
    // FileFaults::clear(), not just once.
    static void fillDisk() {
        for (FileOp op : {FileOp::Write, FileOp::Append, FileOp::Sync, FileOp::SyncDir, FileOp::Rename})
            FileFaults::failNth(op, 1, true);
    }
    stelvane::FakeClock clock;
    stelvane::FileFaultScope faults;
    stelvane::LogCapture log;
};

TEST_F(DiskFullTest, HeldStoreTakesEverythingBackOnceFreed) {
    HeldModel model;
    // Sequence numbers that are still held, so that a drop always picks an existing record and
    // none is dropped twice.
    std::vector<qint64> live;
    {
        HeldStore store(folder());
        store.load();
        for (int i = 0; i < 600; ++i) {
            // The disk is full for operations 200 to 399. Adds and drops go on as before and enter
            // the model as if they had been written.
            if (i == 200)
                fillDisk();
            if (i == 400)
                FileFaults::clear();
            if (!live.empty() && rng() % 3 == 0) {
                const std::size_t at = rng() % live.size();
                store.drop(live[at]);
                model.dropped.insert(live[at]);
                live.erase(live.begin() + qsizetype(at));
            } else {
                const qint64 seq = store.addMail(kTo, i, std::nullopt, frameOf(i));
                ASSERT_GT(seq, 0) << "op " << i; // taken: the caller forgets its copy
                model.added[seq] = i;
                live.push_back(seq);
            }
            // The fake clock moves only here, so what the store gathers falls due every ten
            // operations.
            if (i % 10 == 9)
                clock.advance(HeldStore::kGatherMs);
            // A hundred operations into the full disk the store reports that it is stalled, yet it
            // must still read every live record, including those it could not write.
            if (i == 300) {
                EXPECT_TRUE(store.stalled());
                const auto bytes = store.read(live);
                EXPECT_EQ(bytes.size(), live.size());
            }
        }
        // Leaves time for a due retry before the store is asked whether it has recovered.
        clock.advance(HeldStore::kRetryMs);
        EXPECT_FALSE(store.stalled());
        store.close(std::nullopt);
    }
    // The store is closed and gone by now, so the model is compared with what a new one loads from
    // disk alone.
    model.check(folder());
    EXPECT_FALSE(log.contains(u"is damaged"));
}

TEST_F(DiskFullTest, KeptLogWritesEverythingOnceFreed) {
    KeptLog kept(keptFile(folder()));
    kept.load();
    // map follows every change; lastOnDisk follows only those whose flush succeeded. The two drift
    // apart while the disk is full.
    KeptMap map, lastOnDisk;
    for (int i = 0; i < 300; ++i) {
        if (i == 100)
            fillDisk();
        if (i == 200)
            FileFaults::clear();
        // Only 30 keys for 300 operations, so most are set over and over and removals find
        // something to remove.
        const QString key = QStringLiteral("k%1").arg(rng() % 30);
        if (map.contains(key) && rng() % 4 == 0) {
            map.remove(key);
            kept.remove(key);
        } else {
            map.set(key, i);
            kept.set(key, i);
        }
        const bool ok = kept.flushNow([&] { return map; }, int(map.size()));
        EXPECT_EQ(ok, i < 100 || i >= 200) << "op " << i;
        if (ok)
            lastOnDisk = map;
        // A second log reads the file while the first is still in use. At operations 100 to 175 it
        // must find the state of operation 99, with no trace of the failed flushes.
        if (i % 25 == 0) {
            const KeptMap back = KeptLog(keptFile(folder())).load();
            EXPECT_EQ(back.size(), lastOnDisk.size()) << "op " << i;
            for (const auto &[k, v] : lastOnDisk)
                EXPECT_TRUE(back.find(k) && *back.find(k) == v) << "op " << i << " key " << k.toStdString();
        }
    }
    // Compared with map this time: changes whose own flush failed must have reached the disk with
    // a later one.
    const KeptMap back = KeptLog(keptFile(folder())).load();
    ASSERT_EQ(back.size(), map.size());
    for (const auto &[k, v] : map)
        EXPECT_TRUE(back.find(k) && *back.find(k) == v) << k.toStdString();
}

TEST_F(DiskFullTest, WholeFileKeepsTheLastAcknowledgedWrite) {
    // The folder is made while the disk still works, so the failures below concern the file alone.
    ASSERT_TRUE(stelvane::durable::ensureDir(folder()));
    QByteArray last;
    for (int i = 0; i < 60; ++i) {
        if (i == 20)
            fillDisk();
        if (i == 40)
            FileFaults::clear();
        const QByteArray text = "{\"n\":" + QByteArray::number(i) + "}";
        if (stelvane::durable::writeAtomic(wholeFile(folder()), text, stelvane::durable::Access::OwnerOnly))
            last = text;
        else
            EXPECT_TRUE(i >= 20 && i < 40) << i;
        // Checked after failed writes too: from 20 to 39 the file must keep the text of operation
        // 19, neither emptied nor half replaced.
        EXPECT_EQ(stelvane::durable::readAll(wholeFile(folder())).value_or(QByteArray()), last) << i;
    }
    EXPECT_EQ(last, QByteArray("{\"n\":59}"));
}

} // namespace
