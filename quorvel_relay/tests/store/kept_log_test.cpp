/*
 * Exercises an append-only log of set and delete lines, the ordered map it replays into, and a
 * store that replaces one whole JSON file. Changes are queued by set and remove, then written by
 * flush, which returns a future, or by flushNow, which returns the result itself. The tests pass
 * both the number of live entries, and optionally a function giving the owner's full state for a
 * rewrite. Injected faults make single file operations fail, after which a fresh log on the same
 * path shows what was really stored.
 */
#include "quorvel_relay/store/kept_log.h"

#include "store_test_util.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/testing/file_tools.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace quorvel::relay;
using namespace quorvel::relay::testing;
using stelvane::FileFaults;
using stelvane::FileOp;
using stelvane::Json;
using stelvane::testing::readFile;
using stelvane::testing::writeFile;

namespace {

class KeptLogTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("hub-v2.json")); }
    QTemporaryDir dir;
    stelvane::FileFaultScope faults;
    // Test bodies that name their KeptLog log hide this member and must reach it through
    // this->log.
    stelvane::LogCapture log;
};

// Entries keep the order given, and a whole rewrite writes its lines in that same order.
KeptMap mapOf(std::initializer_list<std::pair<const char *, int>> items) {
    KeptMap m;
    for (const auto &[k, v] : items)
        m.set(QString::fromLatin1(k), v);
    return m;
}

// Each line of text as written now, with its check.
QByteArray checkedLines(const QByteArray &text) {
    QByteArray out;
    for (const QByteArray &line : text.split('\n')) {
        // Splitting leaves an empty piece after the final newline, which must not become a line.
        if (line.isEmpty())
            continue;
        out += stelvane::testing::checkedJson(line) + '\n';
    }
    return out;
}

// Lists entries in map order, so comparing the result checks order as well as content. Values are
// dumped as JSON, so a string keeps its quotes: b="two".
QString keysOf(const KeptMap &m) {
    QStringList out;
    for (const auto &[k, v] : m)
        out.append(k + QLatin1Char('=') + QString::fromStdString(v.dump()));
    return out.join(QLatin1Char(','));
}

TEST(KeptMapCopy, ACopyIsItsOwn) {
    KeptMap a = mapOf({{"x", 1}, {"y", 2}});
    KeptMap b = a;
    KeptMap c;
    c = a;
    a.remove(QStringLiteral("x"));
    a.set(QStringLiteral("y"), 5);
    EXPECT_EQ(keysOf(b), QStringLiteral("x=1,y=2"));
    EXPECT_TRUE(b.remove(QStringLiteral("x")));
    EXPECT_EQ(*c.find(QStringLiteral("y")), Json(2));
    // Setting a key that is already there moves it to the end: x=1,y=2 becomes y=2,x=3.
    c.set(QStringLiteral("x"), 3);
    EXPECT_EQ(keysOf(c), QStringLiteral("y=2,x=3"));
    EXPECT_EQ(keysOf(a), QStringLiteral("y=5"));
    KeptMap moved = std::move(c);
    EXPECT_TRUE(moved.remove(QStringLiteral("y")));
    EXPECT_EQ(keysOf(moved), QStringLiteral("x=3"));
}

TEST_F(KeptLogTest, ReplaysLinesInLastSetOrder) {
    struct Case {
        const char *text;
        const char *expect;
        // Counts newline characters, not records. The second case holds three records but two
        // newlines, because a lone carriage return also ends a record; the third counts its blank
        // and bad lines and reaches 6.
        qint64 lines;
        bool damaged = false; // a copy goes aside and a rewrite drops the bad lines
    } cases[] = {
        {"{\"s\":\"a\",\"x\":1}\n{\"s\":\"b\",\"x\":2}\n{\"s\":\"a\",\"x\":3}\n{\"d\":\"b\"}\n", "a=3", 4},
        {"{\"s\":\"a\",\"x\":1}\r\n{\"s\":\"b\",\"x\":2}\r{\"s\":\"a\"}\n", "b=2,a=null", 2},
        {"\n\nnot json\n[1,2]\n{\"d\":5}\n{\"s\":\"k\",\"x\":{\"y\":[1]}}\n", "k={\"y\":[1]}", 6, true},
        // one line with "s" is a line, not the older whole form
        {"{\"s\":\"k\",\"x\":1}\n", "k=1", 1},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(writeFile(path(), c.text));
        KeptLog log(path());
        // The converter returns a telltale entry, so a text wrongly taken for the older whole form
        // would show up as whole=1.
        const KeptMap m = log.load([](const Json &) { return std::vector<KeptMap::Entry>{{"whole", 1}}; });
        EXPECT_EQ(keysOf(m), QString::fromLatin1(c.expect)) << c.text;
        EXPECT_EQ(log.lines(), c.lines) << c.text;
        EXPECT_EQ(log.live(), int(m.size()));
        EXPECT_EQ(log.wholeWanted(), c.damaged) << c.text;
    }
}

TEST_F(KeptLogTest, AppendsQueuedLinesOnFlushAndReadsThemBack) {
    // The folder sub does not exist yet: loading gives an empty map, and the flush has to create
    // the folder.
    KeptLog log(dir.filePath(QStringLiteral("sub/homes.json")));
    EXPECT_TRUE(log.load().empty());
    log.set(QStringLiteral("a"), Json{{"n", 1}});
    log.set(QStringLiteral("b"), "two");
    // Removing a key set in the same batch does not cancel the earlier line. All three are written
    // in the order queued, and replay settles the result.
    log.remove(QStringLiteral("a"));
    EXPECT_TRUE(log.dirty());
    EXPECT_TRUE(awaitFuture(log.flush(1)));
    EXPECT_FALSE(log.dirty());
    EXPECT_EQ(readFile(log.file()), checkedLines("{\"s\":\"a\",\"x\":{\"n\":1}}\n{\"s\":\"b\",\"x\":\"two\"}\n{\"d\":\"a\"}\n"));
    // The file must be neither readable nor writable by other users.
    EXPECT_EQ(QFileInfo(log.file()).permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    KeptLog again(log.file());
    EXPECT_EQ(keysOf(again.load()), QStringLiteral("b=\"two\""));
}

TEST_F(KeptLogTest, OlderWholeFormIsConvertedAndRewrittenAsLines) {
    // Leading blanks and the missing "s" make this the older form, one document for the whole
    // file, which goes to the converter.
    ASSERT_TRUE(writeFile(path(), "  {\"ids\": [\"x\", \"y\"]}"));
    KeptLog log(path());
    const KeptMap m = log.load([](const Json &doc) {
        std::vector<KeptMap::Entry> out;
        for (const Json &id : doc["ids"])
            out.emplace_back(QString::fromStdString(id.get<std::string>()), 1);
        return out;
    });
    EXPECT_EQ(keysOf(m), QStringLiteral("x=1,y=1"));
    EXPECT_TRUE(log.wholeWanted());
    log.set(QStringLiteral("z"), 1);
    // The queued z is covered by the state handed in, so the file ends with three lines and z is
    // not appended a second time.
    EXPECT_TRUE(awaitFuture(log.flush(3, [] { return mapOf({{"x", 1}, {"y", 1}, {"z", 1}}); })));
    EXPECT_EQ(readFile(path()), checkedLines("{\"s\":\"x\",\"x\":1}\n{\"s\":\"y\",\"x\":1}\n{\"s\":\"z\",\"x\":1}\n"));
    EXPECT_FALSE(log.wholeWanted());
}

// One key is set over and over, so all but the last line are dead. With 10000 lines on file the
// flush appends and leaves 10001; with 10001 on file it compacts down to a single line. No state
// is passed, so the log must find the live entries itself.
TEST_F(KeptLogTest, CompactsOnlyPastTheSlack) {
    for (int dead : {10000, 10001}) {
        QByteArray text;
        for (int i = 0; i < dead; ++i)
            text += "{\"s\":\"k\",\"x\":" + QByteArray::number(i) + "}\n";
        ASSERT_TRUE(writeFile(path(), text));
        KeptLog log(path());
        ASSERT_EQ(log.load().size(), 1u);
        log.set(QStringLiteral("k"), -1);
        QFuture<bool> f = log.flush(1);
        // Looked at before the future is awaited, while the compaction still counts as running.
        EXPECT_EQ(log.compacting(), dead == 10001) << dead;
        EXPECT_TRUE(awaitFuture(f));
        const QByteArray after = readFile(path());
        if (dead == 10001)
            EXPECT_EQ(after, checkedLines("{\"s\":\"k\",\"x\":-1}\n"));
        else
            EXPECT_EQ(after.count('\n'), dead + 1);
        EXPECT_FALSE(QFileInfo::exists(path() + QStringLiteral(".tmp")));
    }
}

// Compaction replaces the file, so a line added only to the old one would be lost with it. The
// later flush may therefore complete only after the compaction has, with its line in the new file.
TEST_F(KeptLogTest, LinesQueuedDuringCompactionAreOnDiskWhenTheirFlushCompletes) {
    QByteArray text;
    for (int i = 0; i < 10001; ++i)
        text += "{\"s\":\"k\",\"x\":" + QByteArray::number(i) + "}\n";
    ASSERT_TRUE(writeFile(path(), text));
    KeptLog log(path());
    log.load();
    log.set(QStringLiteral("k"), 0);
    QFuture<bool> compaction = log.flush(1);
    ASSERT_TRUE(log.compacting());
    log.set(QStringLiteral("late"), 1);
    QFuture<bool> later = log.flush(2);
    EXPECT_TRUE(awaitFuture(later));
    EXPECT_TRUE(compaction.isFinished());
    KeptLog again(path());
    EXPECT_EQ(keysOf(again.load()), QStringLiteral("k=0,late=1"));
}

TEST_F(KeptLogTest, SynchronousAppendsDuringCompactionAreKept) {
    // How the compaction and the synchronous append interleave can differ from run to run, so
    // several rounds are tried.
    for (int round = 0; round < 5; ++round) {
        QByteArray text;
        for (int i = 0; i < 10001; ++i)
            text += "{\"s\":\"k\",\"x\":" + QByteArray::number(i) + "}\n";
        ASSERT_TRUE(writeFile(path(), text));
        KeptLog log(path());
        log.load();
        log.set(QStringLiteral("k"), 0);
        QFuture<bool> compaction = log.flush(1);
        log.set(QStringLiteral("stop"), round);
        // The empty state must not be used, since no whole rewrite is due. If it were, k and stop
        // would both be missing from the file below.
        EXPECT_TRUE(log.flushNow([] { return KeptMap(); }, 2));
        // Only waits for the compaction to end, so that the file is settled before it is read
        // again.
        awaitFuture(compaction);
        KeptLog again(path());
        EXPECT_EQ(keysOf(again.load()), QStringLiteral("k=0,stop=%1").arg(round)) << round;
    }
}

// A failed sync may leave nothing of the append on the disk (the kernel
// dropped the pages): the lines are written again from memory, not synced
// again, both when appended again and when rewritten whole.
TEST_F(KeptLogTest, AnAppendWhoseSyncFailedIsWrittenAgain) {
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "rewritten whole" : "appended again");
        QFile::remove(path());
        FileFaults::clear();
        KeptLog log(path());
        log.load();
        log.set(QStringLiteral("a"), 1);
        ASSERT_TRUE(awaitFuture(log.flush(1)));
        // The size after a flush that succeeded, which is the part of the file a lost append must
        // leave intact.
        const qint64 durable = QFileInfo(path()).size();
        FileFaults::failNth(FileOp::Sync, 1);
        log.set(QStringLiteral("b"), 2);
        EXPECT_FALSE(awaitFuture(log.flush(2)));
        // The append itself went through and only its sync failed, so the file has grown. Cutting
        // it back then plays the part of the lost pages; a retry that merely synced again would
        // leave b missing.
        ASSERT_GT(QFileInfo(path()).size(), durable);
        ASSERT_TRUE(QFile(path()).resize(durable)); // what the disk kept
        if (whole)
            EXPECT_TRUE(awaitFuture(log.flush(2, [] { return mapOf({{"a", 1}, {"b", 2}}); })));
        else
            EXPECT_TRUE(awaitFuture(log.flush(2)));
        KeptLog again(path());
        EXPECT_EQ(keysOf(again.load()), QStringLiteral("a=1,b=2"));
    }
}

TEST_F(KeptLogTest, FailedAppendIsReportedAndRewrittenWhole) {
    KeptLog log(path());
    log.load();
    log.set(QStringLiteral("a"), 1);
    ASSERT_TRUE(awaitFuture(log.flush(1)));

    FileFaults::failNth(FileOp::Append, 1);
    log.set(QStringLiteral("b"), 2);
    EXPECT_FALSE(awaitFuture(log.flush(2)));
    // Goes through this because the local KeptLog has the same name as the fixture's capture.
    EXPECT_TRUE(this->log.contains(u"could not be written ("));
    // A failed append leaves both a whole rewrite due and its lines still queued, so the next
    // flush can recover with or without the owner's state.
    EXPECT_TRUE(log.wholeWanted());
    EXPECT_TRUE(log.dirty());

    // Without the owner's state the lines are appended again.
    EXPECT_TRUE(awaitFuture(log.flush(2)));
    EXPECT_EQ(keysOf(KeptLog(path()).load()), QStringLiteral("a=1,b=2"));

    // With it, the file is rewritten whole.
    EXPECT_TRUE(awaitFuture(log.flush(2, [] { return mapOf({{"a", 1}, {"b", 2}}); })));
    EXPECT_EQ(readFile(path()), checkedLines("{\"s\":\"a\",\"x\":1}\n{\"s\":\"b\",\"x\":2}\n"));
}

TEST_F(KeptLogTest, FailedWholeRewriteLeavesTheOldFileAndStaysDue) {
    ASSERT_TRUE(writeFile(path(), "{\"own\":[]}"));
    KeptLog log(path());
    log.load([](const Json &) { return std::vector<KeptMap::Entry>{}; });
    ASSERT_TRUE(log.wholeWanted());
    // The new text goes to a temporary file that is synced and then renamed over the old one.
    // Failing each step in turn must leave the old bytes untouched, no temporary file behind, and
    // the rewrite still due.
    for (FileOp op : {FileOp::Write, FileOp::Sync, FileOp::Rename}) {
        // Drops the fault armed for the previous step, so that each round fails in one place only.
        FileFaults::clear();
        FileFaults::failNth(op, 1);
        EXPECT_FALSE(awaitFuture(log.flush(1, [] { return mapOf({{"a", 1}}); }))) << int(op);
        EXPECT_EQ(readFile(path()), QByteArray("{\"own\":[]}"));
        EXPECT_TRUE(log.wholeWanted());
        EXPECT_FALSE(QFileInfo::exists(path() + QStringLiteral(".tmp")));
    }
    FileFaults::clear();
    EXPECT_TRUE(log.flushNow([] { return mapOf({{"a", 1}}); }, 1));
    EXPECT_EQ(readFile(path()), checkedLines("{\"s\":\"a\",\"x\":1}\n"));
}

// A log's first file, and every whole rewrite, count as written only once
// the folder holding its name is synced.
TEST_F(KeptLogTest, WritesFailWhenTheFolderSyncFails) {
    KeptLog log(path());
    log.load();
    log.set(QStringLiteral("a"), 1);
    FileFaults::failNth(FileOp::SyncDir, 1);
    EXPECT_FALSE(awaitFuture(log.flush(1)));
    EXPECT_EQ(FileFaults::seen(FileOp::SyncDir), 1);
    // The line itself may be in the file by now, but it stays queued because the file's name is
    // not yet known to be durable.
    EXPECT_TRUE(log.dirty());
    EXPECT_TRUE(awaitFuture(log.flush(1)));
    // The retry syncs the folder again. Finding the file there is not enough, as the sync of its
    // name failed the first time.
    EXPECT_EQ(FileFaults::seen(FileOp::SyncDir), 2);
    EXPECT_EQ(keysOf(KeptLog(path()).load()), QStringLiteral("a=1"));

    // Appends to the file that is there need no folder sync; a rewrite does.
    log.set(QStringLiteral("b"), 2);
    EXPECT_TRUE(awaitFuture(log.flush(2)));
    EXPECT_EQ(FileFaults::seen(FileOp::SyncDir), 2);
    FileFaults::failNth(FileOp::SyncDir, 1);
    // Nothing is queued at this point, so the folder sync that fails belongs to a whole rewrite
    // from the state handed in.
    EXPECT_FALSE(log.flushNow([] { return mapOf({{"a", 1}, {"b", 2}}); }, 2));
    EXPECT_TRUE(log.wholeWanted());
    EXPECT_TRUE(log.flushNow([] { return mapOf({{"a", 1}, {"b", 2}}); }, 2));
    EXPECT_EQ(keysOf(KeptLog(path()).load()), QStringLiteral("a=1,b=2"));

    FileFaults::failNth(FileOp::SyncDir, 1);
    // Here the failure arrives as an exception, as this function has no result to report it
    // through.
    EXPECT_THROW(KeptWhole::writeOwnerOnly(dir.filePath(QStringLiteral("seal.key")), "k"), std::exception);
}

// Cutting the file at any byte loses at most the line that was cut; the
// next append starts on a line of its own.
TEST_F(KeptLogTest, CutAtAnyByteKeepsEveryWholeLineAndTheNextAppend) {
    QByteArray whole;
    for (int i = 0; i < 4; ++i)
        whole += KeptLog::setLine(QStringLiteral("k%1").arg(i), i) + '\n';
    // Both ends are included: a cut at 0 leaves an empty file, a cut at the full size leaves all
    // four lines.
    for (qint64 cut = 0; cut <= whole.size(); ++cut) {
        ASSERT_TRUE(writeFile(path(), whole));
        ASSERT_TRUE(stelvane::testing::cutFile(path(), cut));
        QStringList expect;
        const QByteArray kept = whole.left(cut);
        for (int i = 0; i < 4; ++i) {
            const QByteArray line = KeptLog::setLine(QStringLiteral("k%1").arg(i), i);
            // The line is matched without its newline. A cut just before the newline therefore
            // still counts it as whole, and the next append has to end that line before starting
            // its own.
            if (kept.contains(line))
                expect.append(QStringLiteral("k%1=%2").arg(i).arg(i));
        }
        KeptLog log(path());
        log.load();
        log.set(QStringLiteral("new"), 9);
        ASSERT_TRUE(awaitFuture(log.flush(int(expect.size()) + 1)));
        expect.append(QStringLiteral("new=9"));
        EXPECT_EQ(keysOf(KeptLog(path()).load()), expect.join(QLatin1Char(','))) << "cut at " << cut;
    }
}

TEST_F(KeptLogTest, DamagedTextKeepsGoodLinesAndACopyBeforeTheRewrite) {
    // The byte ff is not valid UTF-8, and it sits inside a key. The line is dropped entirely
    // rather than kept under an altered key.
    const QByteArray text = "{\"s\":\"a\",\"x\":1}\n{\"s\":\"b\xff\",\"x\":2}\n{\"s\":\"c\",\"x\":3}\n";
    ASSERT_TRUE(writeFile(path(), text));
    KeptLog log(path());
    const KeptMap m = log.load();
    EXPECT_EQ(keysOf(m), QStringLiteral("a=1,c=3"));
    EXPECT_TRUE(log.wholeWanted());
    const QStringList copies = filesLike(dir.path(), QStringLiteral("hub-v2.json.bad-"));
    ASSERT_EQ(copies.size(), 1);
    // The copy must match byte for byte, bad byte included, because the rewrite removes that line
    // from the file itself.
    EXPECT_EQ(readFile(dir.filePath(copies[0])), text);
    EXPECT_TRUE(awaitFuture(log.flush(2, [&] { return m; })));
    EXPECT_EQ(keysOf(KeptLog(path()).load()), QStringLiteral("a=1,c=3"));
}

// Each damage a drive can do is noticed: every whole line comes back with
// its value, none with another, a copy of the file goes aside with a note,
// and the rewrite drops the damaged lines.
TEST_F(KeptLogTest, DamageIsNoticedAndTheWholeLinesKept) {
    for (stelvane::testing::Damage damage : stelvane::testing::kDamages) {
        const char *name = stelvane::testing::damageName(damage);
        QTemporaryDir here;
        const QString file = here.filePath(QStringLiteral("hub-v2.json"));
        KeptMap written;
        {
            KeptLog first(file);
            first.load();
            for (int i = 0; i < 6; ++i) {
                const QString key = QStringLiteral("key-%1").arg(i);
                // Each value has its own number and its own name length, from one n to six, so a
                // value that was altered or landed under the wrong key cannot pass for the right
                // one.
                const Json value = Json{{"since", 1'767'225'600'000LL + i}, {"name", "device " + std::string(size_t(i + 1), 'n')}};
                first.set(key, value);
                written.set(key, value);
            }
            ASSERT_TRUE(awaitFuture(first.flush(6)));
        }
        ASSERT_TRUE(stelvane::testing::damageFile(file, damage));
        const QByteArray damaged = readFile(file);
        // Clears the notes of the previous round, which would otherwise satisfy the checks on the
        // log below.
        log.clear();
        KeptLog again(file);
        const KeptMap kept = again.load();
        for (const auto &[key, value] : kept) {
            ASSERT_TRUE(written.find(key)) << name;
            EXPECT_EQ(value, *written.find(key)) << name << " " << key.toStdString();
        }
        // A flipped byte may cost one line of the six; the other kinds of damage may cost up to
        // three.
        EXPECT_GE(kept.size(), damage == stelvane::testing::Damage::FlippedByte ? 5u : 3u) << name;
        // At least one line has to be lost, which shows that the damage was noticed and not read
        // over.
        EXPECT_LT(kept.size(), 6u) << name;
        const QStringList copies = filesLike(here.path(), QStringLiteral("hub-v2.json.bad-"));
        ASSERT_EQ(copies.size(), 1) << name;
        EXPECT_EQ(readFile(here.filePath(copies[0])), damaged) << name;
        EXPECT_TRUE(log.contains(u"hub-v2.json is damaged (")) << name;
        EXPECT_TRUE(log.contains(copies[0])) << name;
        EXPECT_TRUE(again.wholeWanted()) << name;
        ASSERT_TRUE(awaitFuture(again.flush(int(kept.size()), [&] { return kept; })));
        EXPECT_EQ(keysOf(KeptLog(file).load()), keysOf(kept)) << name;
        // Still one copy: the rewritten file loads without being taken for damaged again.
        EXPECT_EQ(filesLike(here.path(), QStringLiteral("hub-v2.json.bad-")).size(), 1) << name;
    }
}

// Lines written before lines carried their check still read.
TEST_F(KeptLogTest, LinesWithoutACheckStillRead) {
    ASSERT_TRUE(writeFile(path(), "{\"s\":\"a\",\"x\":1}\n{\"s\":\"b\",\"x\":2}\n{\"d\":\"a\"}\n"));
    KeptLog log(path());
    EXPECT_EQ(keysOf(log.load()), QStringLiteral("b=2"));
    // A missing check is not damage, so neither a rewrite nor a copy is called for.
    EXPECT_FALSE(log.wholeWanted());
    EXPECT_TRUE(filesLike(dir.path(), QStringLiteral("hub-v2.json.bad-")).isEmpty());
}

TEST_F(KeptLogTest, UnreadableFileIsSetAsideBeforeAnyRewrite) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("hub-v2.json"))); // opens, but cannot be read
    KeptLog log(path());
    EXPECT_TRUE(log.load().empty());
    EXPECT_TRUE(log.wholeWanted());
    // Looks for a folder, because what stood at the path is moved aside as it is. Were it left in
    // place, the rewrite could not put a file there.
    EXPECT_EQ(QDir(dir.path()).entryList(QStringList{QStringLiteral("hub-v2.json.bad-*")}, QDir::Dirs).size(), 1);
    EXPECT_TRUE(awaitFuture(log.flush(1, [] { return mapOf({{"a", 1}}); })));
    EXPECT_EQ(readFile(path()), checkedLines("{\"s\":\"a\",\"x\":1}\n"));
}

TEST_F(KeptLogTest, SoonCoalescesABurstIntoOneWriteOfTheLatestState) {
    KeptWhole whole(dir.filePath(QStringLiteral("moves-far.json")));
    int produced = 0;
    int state = 0;
    // Reads the state when it is called, not when it is handed to soon, so a write that starts
    // late still stores the newest value.
    auto produce = [&] {
        ++produced;
        return Json{{"state", state}};
    };
    state = 1;
    QFuture<bool> a = whole.soon(produce);
    state = 2;
    QFuture<bool> b = whole.soon(produce);
    state = 3;
    QFuture<bool> c = whole.soon(produce);
    EXPECT_TRUE(awaitFuture(c));
    // Finishing c implies that the earlier requests are done too. The producer refers to locals of
    // this test, so none may still be waiting when it returns.
    EXPECT_TRUE(a.isFinished() && b.isFinished());
    EXPECT_LE(produced, 2); // the first may start before the others exist
    EXPECT_EQ(readFile(whole.file()), stelvane::testing::checkedJson("{\"state\":3}"));
}

// At most the first request can have started before now is called; the second is still waiting and
// must not run. Otherwise the old state could land on top of the new one.
TEST_F(KeptLogTest, NowWhileSoonWaitsMakesSoonWriteNothing) {
    KeptWhole whole(dir.filePath(QStringLiteral("moves-far.json")));
    int produced = 0;
    QFuture<bool> first = whole.soon([&] {
        ++produced;
        return Json{{"old", true}};
    });
    QFuture<bool> second = whole.soon([&] {
        ++produced;
        return Json{{"old", true}};
    });
    EXPECT_TRUE(whole.now(Json{{"new", true}}));
    awaitFuture(first);
    awaitFuture(second);
    EXPECT_LE(produced, 1);
    EXPECT_EQ(readFile(whole.file()), stelvane::testing::checkedJson("{\"new\":true}"));
}

TEST_F(KeptLogTest, WriteOwnerOnlyThrowsAndKeepsTheOldFile) {
    const QString file = dir.filePath(QStringLiteral("moves.json"));
    KeptWhole::writeOwnerOnly(file, "old");
    FileFaults::failNth(FileOp::Rename, 1);
    // With the rename failing, the new text never takes the old file's place, so "old" is still
    // there to be read.
    EXPECT_THROW(KeptWhole::writeOwnerOnly(file, "new"), StoreError);
    EXPECT_EQ(readFile(file), QByteArray("old"));
    KeptWhole whole(file);
    FileFaults::failNth(FileOp::Write, 1);
    // Unlike writeOwnerOnly, now turns the failure into false and leaves a note in the log.
    EXPECT_FALSE(whole.now(Json{{"a", 1}}));
    EXPECT_TRUE(log.contains(u"moves.json could not be written: "));
}

} // namespace
