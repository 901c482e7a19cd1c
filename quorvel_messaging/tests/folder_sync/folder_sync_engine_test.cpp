/*
 * Drives the folder sync engine through whole passes between a real folder on disk and a fake
 * space, and checks the rules it is built from. A test puts files on one or both sides, runs a
 * pass on the rig, then looks at the report, the folder and the space. What an earlier pass
 * settled is carried in a saved state, so many tests need a first pass before the change they are
 * about. The state file has tests of its own for failed saves, damage and older content, and the
 * last tests cut a pass short and let the next one finish.
 */
#include "quorvel_messaging/files/folder_sync_engine.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_messaging/tests/folder_sync/sync_rig.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/testing/file_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using sync_testing::FakeSpace;
using sync_testing::SyncRig;

TEST(SyncNames, ExamplesAndRules) {
    EXPECT_EQ(SpaceFile::cleanName(QStringLiteral("CON.txt")), QStringLiteral("_CON.txt"));
    EXPECT_EQ(SpaceFile::cleanFolder(QStringLiteral(" a / . /b/ /c")), QStringLiteral("a/b/c"));
    // A name can be held only if cleaning leaves it as it is: "CON.txt" would become "_CON.txt",
    // so it is refused and not renamed. No folder at all is fine.
    EXPECT_FALSE(FolderSyncEngine::holdable(QStringLiteral("CON.txt")));
    EXPECT_FALSE(FolderSyncEngine::holdableFolder(QStringLiteral(" a / . /b/ /c")));
    EXPECT_TRUE(FolderSyncEngine::holdableFolder(std::nullopt));

    // The match ignores capitals, as "THUMBS.DB" shows. "Icon\r" ends in a carriage return, and
    // that alone sets it apart from an ordinary file called "Icon", which must still sync.
    for (const char *name : {".git", "~$report.docx", "Desktop.ini", "THUMBS.DB", "Icon\r", "$Recycle.Bin"})
        EXPECT_TRUE(FolderSyncEngine::hidden(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(FolderSyncEngine::hidden(QStringLiteral("Icon")));

    // Nine parts are the most a path may have: the eight folders cleanFolder lets through plus the
    // file name.
    const QString deep = QStringList(9, QStringLiteral("d")).join(QLatin1Char('/'));
    const std::vector<std::pair<QString, bool>> paths{
        {QStringLiteral("a.txt"), true},
        {deep, true},
        {deep + QStringLiteral("/x"), false}, // ten parts
        {QString(201, QLatin1Char('n')), false},
        {QString(200, QLatin1Char('n')), true},
        {QStringLiteral("a//b"), false},
        {QStringLiteral("a/../b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a/.hidden"), false},
        {QStringLiteral("CON.txt"), false},
    };
    // _safe tells whether a path may be used below the sync folder, so climbing out with "..",
    // empty parts, backslashes and hidden parts must all be turned down, as well as names that
    // can't be held.
    for (const auto &[path, safe] : paths)
        EXPECT_EQ(FolderSyncEngine::_safe(path), safe) << path.toStdString();
}

TEST(SyncFolders, WholeDisksHomeOwnAndHiddenAreRefused) {
    QTemporaryDir tmp;
    // Home and the other folders are built on the resolved path, the form resolve also returns
    // when it is compared further down.
    const QString base = *FolderSyncEngine::resolve(tmp.path());
    const QString home = base + QStringLiteral("/home");
    const QString own = base + QStringLiteral("/home/.local/share/Stelvane Admin");
    QDir().mkpath(own);
    QDir().mkpath(home + QStringLiteral("/Work"));
    const QString disk = QStringLiteral("A whole disk can't be synced. Choose a folder in it.");
    const QString homeSays = QStringLiteral("Your home folder can't be synced. Choose a folder in it.");
    const QString ownSays = QStringLiteral("That is where Stelvane keeps its own files. Choose another folder.");
    // The disk cases are judged by the text of the path alone, so Windows forms are refused on any
    // system and needn't exist. A folder around home or around the app's own files is as bad as
    // the folder itself, since syncing it would take them along. "/.local" is hidden too, but the
    // reason about the app's files is the one given.
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {QStringLiteral("/"), disk},
        {QStringLiteral("C:\\"), disk},
        {QStringLiteral("D:"), disk},
        {QStringLiteral("\\\\server\\share"), disk},
        {QStringLiteral("//server/share/"), disk},
        {QStringLiteral("/mnt"), disk},
        {QStringLiteral("/media/me/stick"), disk},
        {QStringLiteral("/Volumes/Backup"), disk},
        {home, homeSays},
        {base, homeSays},
        {own, ownSays},
        {own + QStringLiteral("/account"), ownSays},
        {home + QStringLiteral("/.local"), ownSays}, // around it
        {home + QStringLiteral("/.secret"), QStringLiteral("A hidden folder can't be synced.")},
        {home + QStringLiteral("/Work"), std::nullopt},
    };
    for (const auto &[root, says] : cases)
        EXPECT_EQ(FolderSyncEngine::whyNot(root, home, {own}), says) << root.toStdString();

    // A folder that doesn't exist resolves to nothing, and doubled or trailing slashes are tidied
    // away.
    EXPECT_FALSE(FolderSyncEngine::resolve(base + QStringLiteral("/nothing")));
    EXPECT_EQ(FolderSyncEngine::resolve(home + QStringLiteral("/Work//")), home + QStringLiteral("/Work"));
    // Paths with a drive letter compare without regard to capitals or the kind of slash. The match
    // has to end at a slash, so "/a/bc" isn't within "/a/b".
    EXPECT_TRUE(FolderSyncEngine::_within(QStringLiteral("C:\\Users\\Me\\Docs"), QStringLiteral("c:/users/me")));
    EXPECT_FALSE(FolderSyncEngine::_within(QStringLiteral("/a/bc"), QStringLiteral("/a/b")));
    EXPECT_TRUE(FolderSyncEngine::_within(QStringLiteral("/a/b"), QStringLiteral("/")));
}

// The line names the most pressing thing only: a stop hides the files waiting for an answer, and
// those hide the skipped ones. Each step below adds to the same report, so the earlier entries are
// still in it when the line changes.
TEST(SyncReportLine, WaitingSkipsAndMore) {
    SyncReport r;
    EXPECT_EQ(r.line(), QStringLiteral("In step."));
    for (int i = 0; i < 3; ++i)
        r.skip(QStringLiteral("still being written"));
    // skip returns the count for its own reason, 1 here, not the total of 4.
    EXPECT_EQ(r.skip(QStringLiteral("a link")), 1);
    EXPECT_EQ(r.line(), QStringLiteral("In step, but for 4 left out (3 still being written, 1 a link)."));
    r.more = true;
    EXPECT_EQ(r.line(), QStringLiteral("In step, but for 4 left out (3 still being written, 1 a link). More next time."));
    r.goneHere << QStringLiteral("a");
    EXPECT_EQ(r.line(), QStringLiteral("Waiting for you: 1 file is gone."));
    r.stop = QStringLiteral("stopped.");
    EXPECT_EQ(r.line(), QStringLiteral("Stopped: stopped."));
}

// A save is acknowledged only once synced; one that fails, at the sync or
// at the rename, leaves the state saved before it whole, however often.
TEST(SyncStateFile, AFailedSaveKeepsTheStateSavedBefore) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("state.json"));
    SyncState s(file);
    s.put(QStringLiteral("kept.txt"), SyncEntry::tombstone(1));
    ASSERT_TRUE(s.save(QStringLiteral("/root")));
    // The exact bytes are kept, since a failed save must not touch the file at all, not even to
    // write the same entries in another form.
    const QByteArray before = sync_testing::readAllOf(file);
    s.put(QStringLiteral("new.txt"), SyncEntry::tombstone(2));
    struct Fault {
        stelvane::FileOp op;
        const char *what;
    };
    for (const Fault &f : {Fault{stelvane::FileOp::Sync, "a dropped sync"},
                           Fault{stelvane::FileOp::Rename, "a failed rename"}}) {
        // The scope lies inside the loop, so one fault is gone before the next is set and the save
        // after the loop works again.
        stelvane::FileFaultScope faults;
        stelvane::FileFaults::failNth(f.op, 1, true);
        EXPECT_FALSE(s.save(QStringLiteral("/root"))) << f.what;
        EXPECT_FALSE(s.save(QStringLiteral("/root"))) << f.what << ", twice";
        EXPECT_EQ(sync_testing::readAllOf(file), before) << f.what;
        EXPECT_FALSE(QFile::exists(file + QStringLiteral(".tmp"))) << f.what;
    }
    ASSERT_TRUE(s.save(QStringLiteral("/root")));
    // A new object reads from disk. It finds both entries, so new.txt stayed in memory through the
    // failed saves and went out with the one that worked.
    SyncState back(file);
    back.load();
    EXPECT_EQ(back.size(), 2);
}

TEST(SyncStateFile, RoundTripAndBadFilesStartEmpty) {
    QTemporaryDir dir;
    // Neither "deep" nor "er" exists yet; save has to make them.
    const QString file = dir.filePath(QStringLiteral("deep/er/state.json"));
    SyncState s(file);
    SyncEntry e;
    e.z = 5;
    e.m = 1700000000123;
    e.id = QStringLiteral("f1");
    e.h = QStringLiteral("ab");
    e.k = QStringLiteral("f0");
    e.a = 7;
    s.put(QStringLiteral("b.txt"), e);
    s.put(QStringLiteral("a.txt"), SyncEntry::tombstone(3));
    ASSERT_TRUE(s.save(QStringLiteral("/root")));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".tmp")));
    const auto json = stelvane::parseJson(sync_testing::readAllOf(file));
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["v"], 1);
    EXPECT_FALSE((*json)["files"]["a.txt"].contains("k"));
    SyncState back(file);
    back.load();
    // The order is that of the puts, not of the alphabet: "b.txt" went in first.
    EXPECT_EQ(back.paths(), (QStringList{QStringLiteral("b.txt"), QStringLiteral("a.txt")}));
    EXPECT_EQ(back.find(QStringLiteral("b.txt"))->k, QStringLiteral("f0"));
    EXPECT_EQ(back.find(QStringLiteral("b.txt"))->m, 1700000000123);
    EXPECT_EQ(back.find(QStringLiteral("a.txt"))->a, 3);

    // None of these may load, whether the JSON is broken, as in the last one with its missing
    // brace, or a field has the wrong type. In the first round `back` still holds two entries, so
    // load must also clear what was there.
    for (const char *bad : {"[1]", "{\"files\": 3}", "{\"files\": {\"x\": {\"z\": \"big\"}}}",
                            "{\"files\": {\"x\": {\"k\": 1}}}", "{\"files\": {\"x\": {\"id\": {}}}}",
                            "{\"v\": 1}", "not json", "{\"files\": {\"x\": {}}"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bad);
        f.close();
        back.load();
        EXPECT_EQ(back.size(), 0) << bad;
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This one is sound JSON with parts the reader doesn't know. "x" and "w" are no objects and
    // are skipped, while "y" is kept: its 2.9 becomes 2, its unknown "later" is ignored and the
    // missing "m" reads as -1. The inner "files" and "z" must not be mistaken for the real ones.
    f.write(R"({"v": 1, "more": {"files": 1}, "files": {"x": 3, "y": {"z": 2.9, "later": {"z": [1]}}, "w": [{"z": "no"}]}})");
    f.close();
    back.load();
    EXPECT_EQ(back.paths(), QStringList{QStringLiteral("y")});
    EXPECT_EQ(back.find(QStringLiteral("y"))->z, 2);
    EXPECT_EQ(back.find(QStringLiteral("y"))->m, -1);
}

// A damaged state file is noticed: the entries whose lines are whole come
// back with their values, none with another, a copy goes aside with a note,
// and the next pass carries on from what was kept.
TEST(SyncStateFile, DamageIsNoticedAndTheWholeEntriesKept) {
    for (stelvane::testing::Damage damage : stelvane::testing::kDamages) {
        const char *name = stelvane::testing::damageName(damage);
        auto space = std::make_shared<FakeSpace>();
        SyncRig rig(space);
        for (int i = 0; i < 6; ++i)
            rig.put(QStringLiteral("notes/day %1.txt").arg(i), QByteArray("written on day ") + QByteArray::number(i));
        ASSERT_EQ(rig.pass().line(), QStringLiteral("In step.")) << name;
        const QString file = rig.state.file();
        SyncState before(file);
        before.load();
        ASSERT_EQ(before.size(), 6) << name;
        // The upload count and the file list are noted before the damage, to show later that the
        // repair moved no data.
        const int uploads = space->uploads;
        const QStringList files = rig.files();

        ASSERT_TRUE(stelvane::testing::damageFile(file, damage));
        // Taken before load, so that the copy put aside can be compared with the damaged bytes
        // byte for byte.
        const QByteArray damaged = sync_testing::readAllOf(file);
        stelvane::LogCapture log;
        SyncState back(file);
        back.load();
        // Entries may be missing after damage, but one that comes back must be the one saved: a
        // wrong value would make the next pass act on something that never happened.
        for (const QString &path : back.paths()) {
            ASSERT_TRUE(before.find(path)) << name;
            EXPECT_EQ(back.find(path)->toJson(), before.find(path)->toJson()) << name << " " << path.toStdString();
        }
        // A flipped byte may cost one entry of the six; the other kinds of damage may cost up to
        // three. At least one must be lost, or the damage went unnoticed.
        EXPECT_GE(back.size(), damage == stelvane::testing::Damage::FlippedByte ? 5 : 3) << name;
        EXPECT_LT(back.size(), 6) << name;
        const QStringList aside = QFileInfo(file).dir().entryList({QStringLiteral("state.json.bad-*")});
        ASSERT_EQ(aside.size(), 1) << name;
        EXPECT_EQ(sync_testing::readAllOf(QFileInfo(file).dir().filePath(aside[0])), damaged) << name;
        EXPECT_TRUE(log.contains(u"state.json is damaged (")) << name;
        EXPECT_TRUE(log.contains(aside[0])) << name;

        // The lost entries are found again by comparing content: both sides still hold the same
        // files, so the pass only writes them back into the state, with no upload and no second
        // copy.
        EXPECT_EQ(rig.pass().line(), QStringLiteral("In step.")) << name;
        EXPECT_EQ(space->uploads, uploads) << name;
        EXPECT_EQ(rig.files(), files) << name;
        SyncState after(file);
        after.load();
        EXPECT_EQ(after.size(), 6) << name;
    }
}

// A state saved before entries carried their checks still reads.
TEST(SyncStateFile, AStateWithoutChecksStillReads) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("state.json"));
    ASSERT_TRUE(stelvane::testing::writeFile(
        file, R"({"v":1,"root":"/r","files":{"a.txt":{"z":3,"m":5,"id":"f1","h":"ab"},"b.txt":{"z":-1,"m":-1,"id":"","h":"","a":9}}})"));
    SyncState s(file);
    s.load();
    EXPECT_EQ(s.paths(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(s.find(QStringLiteral("a.txt"))->id, QStringLiteral("f1"));
    // Missing checks aren't damage, so no copy may be put aside.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("state.json.bad-*")}).isEmpty());
}

// With no state yet, the engine can't tell which side is newer. Equal content is simply noted as
// synced. Where it differs, both are kept: the local file holds its name and goes up, and the
// space's comes down beside it with a mark.
TEST(SyncFirstPass, SameContentSyncsWithoutTransferAndDifferentGoesBeside) {
    auto space = std::make_shared<FakeSpace>();
    space->add(QStringLiteral("same.txt"), "one");
    space->add(QStringLiteral("docs/plan.txt"), "theirs");
    SyncRig rig(space);
    rig.put(QStringLiteral("same.txt"), "one");
    rig.put(QStringLiteral("docs/plan.txt"), "mine!");
    const SyncReport first = rig.pass();
    EXPECT_EQ(first.line(), QStringLiteral("In step.")) << first.line().toStdString();
    EXPECT_EQ(space->uploads, 1); // only the local plan
    EXPECT_EQ(rig.read(QStringLiteral("docs/plan (from Team).txt")), "theirs");
    EXPECT_EQ(rig.read(QStringLiteral("docs/plan.txt")), "mine!");
    EXPECT_EQ(space->bytesOf(*space->at(QStringLiteral("docs/plan.txt"))), "mine!");
    // The marked copy is new here: it goes up once it has settled.
    QFile::remove(rig.at(QStringLiteral("docs/plan (from Team).txt")));
    rig.put(QStringLiteral("docs/plan (from Team).txt"), "theirs");
    rig.pass();
    EXPECT_EQ(space->uploads, 2);
    ASSERT_TRUE(space->at(QStringLiteral("docs/plan (from Team).txt")));
    // A further pass with nothing changed must not upload again, or the marked copies would breed
    // more.
    const SyncReport calm = rig.pass();
    EXPECT_EQ(calm.line(), QStringLiteral("In step."));
    EXPECT_EQ(space->uploads, 2);
}

TEST(SyncMark, LongOrUnholdableNamesSayTheSpaceAndCountInside) {
    auto space = std::make_shared<FakeSpace>();
    SyncRig rig(space, QString(41, QLatin1Char('x')));
    // These engines never run a pass; they are only asked for names. The root is still needed,
    // because _beside looks there for names already taken.
    FolderSyncEngine engine(SyncInputs{.root = rig.root, .driveName = QString(41, QLatin1Char('x'))});
    EXPECT_EQ(engine.mark(), QStringLiteral(" (from the space)"));
    rig.put(QStringLiteral("a.txt"), "x");
    rig.put(QStringLiteral("a (from the space).txt"), "x");
    // The plain marked name exists, so a number is added within the brackets and the ending stays
    // last.
    EXPECT_EQ(engine._beside(QStringLiteral("a.txt")), QStringLiteral("a (from the space 2).txt"));
    FolderSyncEngine mine(SyncInputs{.root = rig.root, .driveName = QStringLiteral("My files")});
    // The dot that opens ".profile" doesn't begin an ending, so the mark goes after the whole
    // name.
    EXPECT_EQ(mine._beside(QStringLiteral("x/.profile")), QStringLiteral("x/.profile (from My files)"));
    FolderSyncEngine bad(SyncInputs{.root = rig.root, .driveName = QStringLiteral("a:b")});
    EXPECT_EQ(bad.mark(), QStringLiteral(" (from the space)"));
}

// Removals of many files at once wait for the user, as the examples say.
TEST(SyncHolds, ManyRemovalsWaitFewGo) {
    struct Case {
        int synced;
        int removed;
        bool held;
    };
    // Neither the share nor the number decides alone: 3 of 3 go although that is everything, and
    // 20 of 100 go, yet 4 of 6 wait. 21 of 40 wait as well.
    for (const Case c : {Case{40, 21, true}, Case{100, 20, false}, Case{6, 4, true}, Case{3, 3, false}}) {
        auto space = std::make_shared<FakeSpace>();
        SyncRig rig(space);
        for (int i = 0; i < c.synced; ++i)
            rig.put(QStringLiteral("f%1.txt").arg(i), QByteArray::number(i));
        rig.pass();
        ASSERT_EQ(int(space->files.size()), c.synced);
        for (int i = 0; i < c.removed; ++i)
            QFile::remove(rig.at(QStringLiteral("f%1.txt").arg(i)));
        const SyncReport r = rig.pass();
        if (c.held) {
            EXPECT_EQ(r.goneHere.size(), c.removed);
            EXPECT_EQ(r.line(), QStringLiteral("Waiting for you: %1 files are gone.").arg(c.removed));
            // While the question is open, nothing may be removed from the space.
            EXPECT_EQ(int(space->files.size()), c.synced);
            // The answer names the very paths that were asked about; the next pass then carries
            // out the removals.
            rig.removeAnswers = QSet<QString>(r.goneHere.begin(), r.goneHere.end());
            EXPECT_EQ(rig.pass().line(), QStringLiteral("In step."));
        } else {
            EXPECT_EQ(r.line(), QStringLiteral("In step.")) << c.synced;
        }
        EXPECT_EQ(int(space->files.size()), c.synced - c.removed) << c.synced;
    }
}

TEST(SyncHolds, KeepBringsTheFilesBack) {
    auto space = std::make_shared<FakeSpace>();
    SyncRig rig(space);
    for (int i = 0; i < 6; ++i)
        rig.put(QStringLiteral("k%1").arg(i), "x");
    rig.pass();
    const int before = space->removals;
    // Clearing the list directly doesn't go through a removal, so the counter noted above stays as
    // it was and can show later that the engine removed nothing.
    space->files.clear(); // someone removed them all there
    const SyncReport r = rig.pass();
    EXPECT_EQ(r.goneThere.size(), 6);
    EXPECT_TRUE(rig.has(QStringLiteral("k0")));
    // Keeping means the local files go up again: the space ends with six files though it had none.
    rig.keepAnswers = QSet<QString>(r.goneThere.begin(), r.goneThere.end());
    EXPECT_EQ(rig.pass().line(), QStringLiteral("In step."));
    EXPECT_EQ(space->files.size(), 6u);
    EXPECT_EQ(space->removals, before);
}

TEST(SyncRemovals, GoIntoTheBinChangedOnesGoBackUp) {
    auto space = std::make_shared<FakeSpace>();
    SyncRig rig(space);
    rig.put(QStringLiteral("a/b/gone.txt"), "bye");
    rig.put(QStringLiteral("a/b/kept.txt"), "v1");
    rig.put(QStringLiteral("stay.txt"), "s");
    rig.put(QStringLiteral("other.txt"), "o");
    rig.put(QStringLiteral("more.txt"), "m");
    rig.pass();
    space->drop(space->at(QStringLiteral("a/b/gone.txt"))->id);
    space->drop(space->at(QStringLiteral("a/b/kept.txt"))->id);
    // A local change outweighs a removal in the space. The unchanged gone.txt moves into the bin,
    // while this one goes up again with its new content.
    rig.put(QStringLiteral("a/b/kept.txt"), "v2 changed");
    EXPECT_EQ(rig.pass().line(), QStringLiteral("In step."));
    EXPECT_FALSE(rig.has(QStringLiteral("a/b/gone.txt")));
    // The bin lies inside the synced folder and keeps the old path. Its name starts with a dot, so
    // its content isn't synced itself.
    EXPECT_EQ(rig.read(QStringLiteral(".quorvel-deleted/a/b/gone.txt")), "bye");
    ASSERT_TRUE(space->at(QStringLiteral("a/b/kept.txt")));
    EXPECT_EQ(space->bytesOf(*space->at(QStringLiteral("a/b/kept.txt"))), "v2 changed");

    // The same path removed again: a second copy in the bin, numbered.
    space->add(QStringLiteral("a/b/gone.txt"), "again");
    rig.pass();
    ASSERT_EQ(rig.read(QStringLiteral("a/b/gone.txt")), "again");
    space->drop(space->at(QStringLiteral("a/b/gone.txt"))->id);
    rig.pass();
    // The first copy in the bin must not be overwritten; the number goes before the ending.
    EXPECT_EQ(rig.read(QStringLiteral(".quorvel-deleted/a/b/gone (2).txt")), "again");
    EXPECT_EQ(rig.pass().line(), QStringLiteral("In step."));
}

TEST(SyncScan, SettlingLinksCapitalsAndOddNames) {
    auto space = std::make_shared<FakeSpace>();
    SyncRig rig(space);
    // With five seconds to settle, the files put with 0 are too fresh to touch, while Photo.jpg,
    // put with the rig's default, isn't.
    rig.limits.settleMs = 5000;
    rig.put(QStringLiteral("fresh1.txt"), "1", 0);
    rig.put(QStringLiteral("fresh2.txt"), "2", 0);
    rig.put(QStringLiteral("fresh3.txt"), "3", 0);
    ASSERT_TRUE(QFile::link(rig.at(QStringLiteral("fresh1.txt")), rig.at(QStringLiteral("link.txt"))));
    rig.put(QStringLiteral("Photo.jpg"), "local");
    space->add(QStringLiteral("photo.jpg"), "space");
    // Ten parts, one more than a path may have, so the engine leaves it in the space and counts
    // it.
    space->add(QString(QStringList(10, QStringLiteral("d")).join(QLatin1Char('/'))), "deep");
    rig.put(QStringLiteral(".hidden/x"), "h");
    const SyncReport r = rig.pass();
    EXPECT_EQ(r.skipped(QStringLiteral("still being written")), 3);
    EXPECT_EQ(r.skipped(QStringLiteral("a link")), 1);
    EXPECT_EQ(r.skipped(QStringLiteral("with a name that differs only by capitals")), 1);
    EXPECT_EQ(r.skipped(QStringLiteral("with a name this computer can't hold")), 1);
    // Three unsettled files, one link, one clash of capitals and one path that can't be held make
    // six. The file in ".hidden" is passed over without being counted.
    EXPECT_TRUE(r.line().startsWith(QStringLiteral("In step, but for 6 left out (")));
    EXPECT_EQ(space->uploads, 0); // the local Photo.jpg is left alone too
    EXPECT_EQ(rig.read(QStringLiteral("Photo.jpg")), "local");
    EXPECT_FALSE(rig.has(QStringLiteral("photo.jpg")));
}

TEST(SyncCopies, NewestWinsAndTheOlderSyncedCopyIsRemoved) {
    auto space = std::make_shared<FakeSpace>();
    SyncRig rig(space);
    space->add(QStringLiteral("n.txt"), "old");
    rig.pass();
    ASSERT_EQ(rig.read(QStringLiteral("n.txt")), "old");
    // The space now holds two files of the same name. Only the newer is brought down, and the
    // older may be removed there because this client had synced it, which leaves one copy.
    space->add(QStringLiteral("n.txt"), "new");
    EXPECT_EQ(rig.pass().line(), QStringLiteral("In step."));
    EXPECT_EQ(rig.read(QStringLiteral("n.txt")), "new");
    EXPECT_EQ(space->copies(QStringLiteral("n.txt")), 1);
}

TEST(SyncErrors, StopsAndSkipsAreReported) {
    auto space = std::make_shared<FakeSpace>();
    SyncRig rig(space);
    space->reachable = false;
    EXPECT_EQ(rig.pass().line(), QStringLiteral("Stopped: Team can't be reached right now."));
    space->reachable = true;
    space->maxFile = 1000;
    // One byte over the limit of 1000, and mid.bin is one byte over the 10 left free; each gets
    // its own reason and neither stops the pass.
    rig.put(QStringLiteral("big.bin"), QByteArray(1001, 'b'));
    space->free = 10;
    rig.put(QStringLiteral("mid.bin"), QByteArray(11, 'm'));
    const SyncReport r = rig.pass();
    EXPECT_EQ(r.skipped(QStringLiteral("too big (over 1 KB)")), 1) << r.line().toStdString();
    EXPECT_EQ(r.skipped(QStringLiteral("with no room left in Team")), 1);
    space->add(QStringLiteral("theirs.txt"), "t");
    // The space will refuse to remove this file for us. The refusal is reported, and the pass
    // after it downloads the file again.
    space->notMine.insert(space->at(QStringLiteral("theirs.txt"))->id);
    rig.pass();
    QFile::remove(rig.at(QStringLiteral("theirs.txt")));
    const SyncReport refused = rig.pass();
    EXPECT_EQ(refused.skipped(QStringLiteral("that aren't yours to remove from Team, so they come back")), 1);
    rig.pass();
    EXPECT_TRUE(rig.has(QStringLiteral("theirs.txt")));
    int asked = 0;
    rig.put(QStringLiteral("later.txt"), "l");
    // The stop question says yes the first time it is asked.
    EXPECT_EQ(rig.pass([&] { return ++asked > 0; }).line(), QStringLiteral("Stopped: stopped."));
    QDir(rig.root).removeRecursively();
    // A missing root has to stop the pass. Taken for an empty folder, it would look as if the user
    // had removed every file.
    EXPECT_EQ(rig.pass().line(), QStringLiteral("Stopped: the folder isn't there any more."));
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// The process dies mid-pass: what reached the disk stays, the state is what
// was last written. The next pass leaves each file once on both sides.
TEST(SyncKilled, MidPassLeavesEachFileOnce) {
  // The two moments to cut at: while local changes go up, and when a newer copy has come down but
  // the older one is still in the space.
  enum class Cut { AtUpload, BeforeOlderCopyGoes };
  for (const Cut cut : {Cut::AtUpload, Cut::BeforeOlderCopyGoes}) {
    SCOPED_TRACE(int(cut));
    auto space = std::make_shared<FakeSpace>();
    sync_testing::SyncRig rig(space);
    for (int i = 0; i < 12; ++i)
        rig.put(QStringLiteral("up%1.txt").arg(i), QByteArray::number(i));
    for (int i = 0; i < 12; ++i)
        space->add(QStringLiteral("down%1.txt").arg(i), "d" + QByteArray::number(i));
    rig.pass();
    ASSERT_EQ(rig.files().size(), 24);
    // Changes on both sides, then a pass cut after its fifth upload, its
    // state as on disk at that moment.
    for (int i = 0; i < 12; ++i)
        rig.put(QStringLiteral("up%1.txt").arg(i), "changed " + QByteArray::number(i), 30000);
    // Each of these adds a second copy under a name already synced, so the pass has an older copy
    // to remove.
    for (int i = 0; i < 6; ++i)
        space->add(QStringLiteral("down%1.txt").arg(i), "newer " + QByteArray::number(i));
    const QString stateFile = rig.state.file();
    const QString onDisk = rig.meta.filePath(QStringLiteral("at-kill.json"));
    bool killed = false;
    // Saves the state file as it is at the cut. Only the first call counts, as later ones would
    // save a state written after the "death". The old target is removed first because QFile::copy
    // won't overwrite a file.
    auto kill = [&] {
        if (killed)
            return;
        killed = true;
        QFile::remove(onDisk);
        QFile::copy(stateFile, onDisk);
    };
    if (cut == Cut::AtUpload)
        rig.drive.onUpload = [&] {
            if (space->uploads >= 5)
                kill();
        };
    else
        rig.drive.onRemove = [&] {
            // Returning true keeps the removal from reaching the space, so the older copy is still
            // there after the cut.
            kill();
            return true;
        };
    // Nothing reaches the space once the client is gone.
    if (cut == Cut::AtUpload)
        rig.drive.onRemove = [&] { return killed; };
    // The engine asks this to learn whether to stop, which ends the pass soon after the cut. What
    // it still writes to its state on the way out is undone below.
    rig.pass([&] { return killed; });
    ASSERT_TRUE(killed);
    // Puts back the state as the dead process would have left it, while the folder and the space
    // keep what had reached them.
    QFile::remove(stateFile);
    QFile::copy(onDisk, stateFile);
    // Both hooks must go, or the following passes would still have their removals swallowed.
    rig.drive.onUpload = {};
    rig.drive.onRemove = {};

    EXPECT_EQ(rig.pass().line(), QStringLiteral("In step."));
    // The second pass shows that the first left nothing half done, which could otherwise surface
    // only now.
    EXPECT_EQ(rig.pass().line(), QStringLiteral("In step."));
    for (int i = 0; i < 12; ++i) {
        const QString up = QStringLiteral("up%1.txt").arg(i);
        EXPECT_EQ(space->copies(up), 1) << i;
        EXPECT_EQ(space->bytesOf(*space->at(up)), "changed " + QByteArray::number(i));
        const QString down = QStringLiteral("down%1.txt").arg(i);
        EXPECT_EQ(space->copies(down), 1) << i;
        EXPECT_EQ(rig.read(down), space->bytesOf(*space->at(down)));
    }
    const QStringList files = rig.files();
    // Twelve files from each side and nothing more: no marked copies, and no parts of a download
    // left behind.
    EXPECT_EQ(files.size(), 24) << files.join(QLatin1Char(' ')).toStdString();
  }
}

TEST(SyncKilled, ACopyCutShortIsClearedAway) {
    auto space = std::make_shared<FakeSpace>();
    sync_testing::SyncRig rig(space);
    // The name has the form of an unfinished download, and it lies in a subfolder, so the clearing
    // has to look below the root too.
    rig.put(QStringLiteral("a/.quorvel-sync-1700000000000000-0.part"), "half");
    // Starts almost the same but isn't one of the engine's own parts, so it must survive. It is
    // hidden, though, and so isn't uploaded either.
    rig.put(QStringLiteral(".quorvel-syncing-notes"), "someone's own");
    EXPECT_EQ(rig.pass().line(), QStringLiteral("In step."));
    EXPECT_EQ(rig.files(), QStringList{QStringLiteral(".quorvel-syncing-notes")});
    EXPECT_EQ(space->uploads, 0);
}

} // namespace
} // namespace quorvel
