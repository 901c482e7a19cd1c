/*
 * Runs whole folder syncs against an in-memory space and real folders in a temporary directory,
 * and checks their status lines, the files on disk and the space's counters. SyncClient plays one
 * computer: it fills FolderSyncDeps with callbacks that lead back to its own members, so a test
 * can step in during an upload or announce a change in the space. Clients given the same FakeSpace
 * meet only through it. Choosing a folder starts work that goes on after the call returns, so
 * tests wait for it to go idle before they check results.
 */
#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_messaging/tests/folder_sync/sync_rig.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using sync_testing::FakeDrive;
using sync_testing::FakeSpace;
using sync_testing::putSettled;
using sync_testing::readAllOf;

// Polls done() while running the Qt event loop, without which timers, file watches and resumed
// coroutines on this thread would not move.
bool settlesWithin(const std::function<bool()> &done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Asks once more, so a condition that came true during the last round still counts although
    // the deadline has passed.
    return done();
}

// One computer: its home, its data folder and its folder syncs.
struct SyncClient {
    // The callbacks below capture this, so a client has to stay at one address for as long as its
    // sync lives.
    explicit SyncClient(std::shared_ptr<FakeSpace> space, bool signedIn = true) : space(std::move(space)) {
        // Every path is built on the resolved form, because root() is later compared with such a
        // path as text.
        base = *FolderSyncEngine::resolve(tmp.path());
        QDir().mkpath(base + QStringLiteral("/home/Work"));
        QDir().mkpath(base + QStringLiteral("/home/data/account"));
        QDir().mkpath(base + QStringLiteral("/relay-drive/Stelvane Relay"));
        putSettled(base + QStringLiteral("/home/data/account/identity.key"), "key");
        FolderSyncDeps deps;
        deps.syncFolder = base + QStringLiteral("/home/data/folder-sync");
        deps.home = base + QStringLiteral("/home");
        deps.ownFolders = [this] {
            return QStringList{base + QStringLiteral("/home/data"), base + QStringLiteral("/relay-drive/Stelvane Relay")};
        };
        deps.openDrive = [this, signedIn](std::optional<QString>) -> QCoro::Task<std::shared_ptr<SyncDrive>> {
            std::shared_ptr<SyncDrive> d;
            if (signedIn) {
                // this->space is the member; plain space would name the constructor's parameter,
                // which has already been moved from.
                auto fake = std::make_shared<FakeDrive>(this->space, QStringLiteral("My files"));
                // Looks the hook up at each upload, so a test can set, swap or clear it after the
                // drive has been opened.
                fake->onUpload = [this] {
                    if (onUpload)
                        onUpload();
                };
                d = fake;
            }
            co_return d;
        };
        // Keeps the callback for the test to call as spaceChanged(). There is one slot per client,
        // so a later watch replaces an earlier one. The handle is a dummy that only has to be
        // non-null.
        deps.watchSpace = [this](std::optional<QString>, std::function<void()> changed) -> QCoro::Task<std::shared_ptr<void>> {
            spaceChanged = std::move(changed);
            std::shared_ptr<void> handle = std::make_shared<int>(0);
            co_return handle;
        };
        deps.capture = [this](const QString &event, const QString &with) { events << event + QLatin1Char(':') + with; };
        // Waits that show nothing more happens (600 and 800 ms below) must stay longer than this
        // delay and spaceDelayMs.
        deps.localDelayMs = 300;
        deps.limits.settleMs = 0; // settling has its own test
        deps.spaceDelayMs = 50;
        sync = std::make_unique<FolderSync>(deps);
    }
    // An empty rel gives the folder itself with no trailing slash; "sub/new.txt" gives
    // base/home/Work/sub/new.txt.
    QString work(const QString &rel = QString()) const {
        return base + QStringLiteral("/home/Work") + (rel.isEmpty() ? QString() : QLatin1Char('/') + rel);
    }
    void passNow() {
        stelvane::testing::waitFor(sync->pass());
    }
    // A failed ASSERT here marks the test as failed but returns only from idle(); the calling test
    // runs on.
    void idle() { ASSERT_TRUE(settlesWithin([this] { return !sync->busy(); }, 20000)); }

    std::shared_ptr<FakeSpace> space;
    QTemporaryDir tmp;
    QString base;
    std::function<void()> spaceChanged;
    std::function<void()> onUpload;
    QStringList events;
    // Declared last so that it is destroyed first, while the members its callbacks use and the
    // temporary folder still exist.
    std::unique_ptr<FolderSync> sync;
};

TEST(FolderSyncChoice, OwnFilesHomeAndOtherSyncsAreRefused) {
    auto space = std::make_shared<FakeSpace>();
    SyncClient c(space);
    // Expected for a folder inside one of the client's own folders, for such a folder itself, and
    // for a parent of one, such as relay-drive.
    const QString own = QStringLiteral("That is where Stelvane keeps its own files. Choose another folder.");
    EXPECT_EQ(c.sync->choose(c.base + QStringLiteral("/nothing")), QStringLiteral("That folder isn't there."));
    EXPECT_EQ(c.sync->choose(c.base + QStringLiteral("/home/data/account")), own);
    EXPECT_EQ(c.sync->choose(c.base + QStringLiteral("/home/data")), own);
    EXPECT_EQ(c.sync->choose(c.base + QStringLiteral("/relay-drive/Stelvane Relay")), own);
    EXPECT_EQ(c.sync->choose(c.base + QStringLiteral("/relay-drive")), own);
    // Home also contains the data folder, yet it must get its own message rather than the one
    // about own files.
    EXPECT_EQ(c.sync->choose(c.base + QStringLiteral("/home")),
              QStringLiteral("Your home folder can't be synced. Choose a folder in it."));

    // nullopt means the choice was accepted; a string is the reason for refusal.
    EXPECT_EQ(c.sync->choose(c.work()), std::nullopt);
    c.idle();
    // The whole list is compared, so the refused choices above must not have recorded an event
    // either.
    EXPECT_EQ(c.events, QStringList{QStringLiteral("folder_synced:own_files")});
    EXPECT_EQ(c.sync->line(), QStringLiteral("In step."));
    // Asking again with the same id must return the same object, not a second sync for that space.
    FolderSync *team = c.sync->forSpace(QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("Team"));
    EXPECT_EQ(team, c.sync->forSpace(QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("Team")));
    QDir().mkpath(c.work(QStringLiteral("inner")));
    const QString taken = QStringLiteral(
        "That folder, or one in or around it, is already synced with My files or another space. Choose another folder.");
    EXPECT_EQ(team->choose(c.work(QStringLiteral("inner"))), taken);
    EXPECT_EQ(team->choose(c.work()), taken);
    // The same folder again for the same sync is fine.
    EXPECT_EQ(c.sync->choose(c.work()), std::nullopt);
    c.idle();
}

TEST(FolderSyncChoice, SignedOutAndRoleLines) {
    auto space = std::make_shared<FakeSpace>();
    SyncClient out(space, false);
    // Being signed out doesn't refuse the choice. The null drive shows up later, as the line of
    // the pass that follows.
    ASSERT_EQ(out.sync->choose(out.work()), std::nullopt);
    out.idle();
    EXPECT_EQ(out.sync->line(), QStringLiteral("Stopped: sign in to your Stelvane account on this computer."));

    FolderSyncDeps deps;
    QTemporaryDir tmp;
    deps.syncFolder = tmp.filePath(QStringLiteral("fs"));
    deps.openDrive = [](std::optional<QString>) -> QCoro::Task<std::shared_ptr<SyncDrive>> {
        // The text of a SyncStop becomes the part of the status line after "Stopped: ".
        throw SyncStop(QStringLiteral("your role in this space can't add files."));
        // Never reached, but co_return makes the lambda a coroutine, so the exception comes out
        // through the task and not from the call itself.
        co_return std::shared_ptr<SyncDrive>();
    };
    FolderSync root(deps);
    FolderSync *space2 = root.forSpace(QStringLiteral("ab"), QStringLiteral("Team"));
    QDir().mkpath(tmp.filePath(QStringLiteral("w")));
    ASSERT_EQ(space2->choose(tmp.filePath(QStringLiteral("w"))), std::nullopt);
    ASSERT_TRUE(settlesWithin([&] { return !space2->busy(); }, 20000));
    EXPECT_EQ(space2->line(), QStringLiteral("Stopped: your role in this space can't add files."));
}

// Two computers keep their folders in step through one space.
TEST(FolderSyncTwoFolders, EditsRenamesDeletesAndALargeFileCross) {
    auto space = std::make_shared<FakeSpace>();
    SyncClient a(space);
    SyncClient b(space);
    putSettled(a.work(QStringLiteral("notes.txt")), "first");
    putSettled(a.work(QStringLiteral("docs/plan.md")), "plan");
    // 96 MiB of zeros with the first byte of each 4096-byte block set to its block number, cut to
    // a char: offset 8192 holds 2, and the values start again after 256 blocks.
    QByteArray large(96 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < large.size(); i += 4096)
        large[i] = char(i / 4096);
    putSettled(a.work(QStringLiteral("video/big.bin")), large);
    ASSERT_EQ(a.sync->choose(a.work()), std::nullopt);
    a.idle();
    ASSERT_EQ(b.sync->choose(b.work()), std::nullopt);
    b.idle();
    EXPECT_EQ(readAllOf(b.work(QStringLiteral("docs/plan.md"))), "plan");
    EXPECT_TRUE(readAllOf(b.work(QStringLiteral("video/big.bin"))) == large);
    large.clear();

    // Both edit the same file: one copy beside, marked with the space's name.
    putSettled(a.work(QStringLiteral("notes.txt")), "from a", 30000);
    putSettled(b.work(QStringLiteral("notes.txt")), "from b!", 20000);
    // The order decides who meets the conflict: a uploads its edit first, so b finds both its own
    // file and the space's changed. b keeps its own text under the plain name.
    a.passNow();
    b.passNow();
    EXPECT_EQ(readAllOf(b.work(QStringLiteral("notes.txt"))), "from b!");
    EXPECT_EQ(readAllOf(b.work(QStringLiteral("notes (from My files).txt"))), "from a");
    // The marked copy goes up once it has settled; then a takes both.
    QFile::remove(b.work(QStringLiteral("notes (from My files).txt")));
    putSettled(b.work(QStringLiteral("notes (from My files).txt")), "from a");
    // b has to go first here, so that both of its files are in the space when a looks.
    b.passNow();
    a.passNow();
    EXPECT_EQ(readAllOf(a.work(QStringLiteral("notes.txt"))), "from b!");
    EXPECT_EQ(readAllOf(a.work(QStringLiteral("notes (from My files).txt"))), "from a");
    // The conflict must leave one notes.txt in the space, not two entries with the same path.
    EXPECT_EQ(space->copies(QStringLiteral("notes.txt")), 1);

    // A rename on a crosses as a new file and a removal.
    ASSERT_TRUE(QFile::rename(a.work(QStringLiteral("docs/plan.md")), a.work(QStringLiteral("docs/plan v2.md"))));
    a.passNow();
    b.passNow();
    EXPECT_EQ(readAllOf(b.work(QStringLiteral("docs/plan v2.md"))), "plan");
    EXPECT_FALSE(QFile::exists(b.work(QStringLiteral("docs/plan.md"))));
    // A removal that comes from the other side moves the local file into this folder under its old
    // relative path, so its content is kept.
    EXPECT_EQ(readAllOf(b.work(QStringLiteral(".quorvel-deleted/docs/plan.md"))), "plan");
    EXPECT_EQ(a.sync->line(), QStringLiteral("In step."));
    EXPECT_EQ(b.sync->line(), QStringLiteral("In step."));
}

TEST(FolderSyncTwoFolders, ManyDeletesWaitForAnAnswer) {
    auto space = std::make_shared<FakeSpace>();
    SyncClient a(space);
    for (int i = 0; i < 30; ++i)
        putSettled(a.work(QStringLiteral("f%1.txt").arg(i)), QByteArray::number(i));
    ASSERT_EQ(a.sync->choose(a.work()), std::nullopt);
    a.idle();
    // Removes f0 to f20, which leaves 9 of the 30.
    for (int i = 0; i < 21; ++i)
        QFile::remove(a.work(QStringLiteral("f%1.txt").arg(i)));
    a.passNow();
    EXPECT_EQ(a.sync->line(), QStringLiteral("Waiting for you: 21 files are gone."));
    EXPECT_EQ(a.sync->goneHere().size(), 21);
    // All 21 removals are held back together; the space loses nothing until the answer comes.
    EXPECT_EQ(space->files.size(), 30u);
    // Gives the answer. The removals reach the space and the line returns to "In step." without a
    // further pass being asked for.
    stelvane::testing::waitFor(a.sync->removeHeld());
    EXPECT_EQ(a.sync->line(), QStringLiteral("In step."));
    EXPECT_EQ(space->files.size(), 9u);
    EXPECT_TRUE(a.sync->goneHere().isEmpty());
}

TEST(FolderSyncWatch, ALocalEditGoesUpWithNoScreenAndSpaceChangesComeDown) {
    auto space = std::make_shared<FakeSpace>();
    SyncClient a(space);
    QDir().mkpath(a.work(QStringLiteral("sub")));
    ASSERT_EQ(a.sync->choose(a.work()), std::nullopt);
    a.idle();
    // An empty subfolder causes no upload, so what appears next comes from the new file.
    ASSERT_EQ(space->uploads, 0);
    // No pass is asked for: the folder's watch starts one.
    putSettled(a.work(QStringLiteral("sub/new.txt")), "hello");
    EXPECT_TRUE(settlesWithin([&] { return space->at(QStringLiteral("sub/new.txt")) != nullptr; }, 20000));
    a.idle();
    // Shows that the sync asked to watch the space; calling an empty std::function would throw.
    ASSERT_TRUE(a.spaceChanged);
    space->add(QStringLiteral("theirs.txt"), "t");
    a.spaceChanged();
    EXPECT_TRUE(settlesWithin([&] { return QFile::exists(a.work(QStringLiteral("theirs.txt"))); }, 20000));
    a.idle();
}

TEST(FolderSyncWatch, AFolderUnderAHiddenOneIsWatchedThroughout) {
    auto space = std::make_shared<FakeSpace>();
    SyncClient a(space);
    // The hidden part lies above the chosen root, so it must not keep the folders below from being
    // watched. Paths in the space start at the root: deep/er/x.txt.
    const QString root = a.base + QStringLiteral("/home/.config/Work");
    QDir().mkpath(root + QStringLiteral("/deep/er"));
    ASSERT_EQ(a.sync->choose(root), std::nullopt);
    a.idle();
    putSettled(root + QStringLiteral("/deep/er/x.txt"), "x");
    EXPECT_TRUE(settlesWithin([&] { return space->at(QStringLiteral("deep/er/x.txt")) != nullptr; }, 20000));
    a.idle();
}

TEST(FolderSyncRuns, AChoiceDuringAPassDropsItsOutcomeAndSpaceChangesGiveOneMore) {
    auto space = std::make_shared<FakeSpace>();
    SyncClient a(space);
    for (int i = 0; i < 5; ++i)
        putSettled(a.work(QStringLiteral("f%1").arg(i)), "x");
    // Stays empty for now, so its pass adds nothing to the upload count checked below.
    QDir().mkpath(a.base + QStringLiteral("/home/Other"));
    a.onUpload = [&] {
        a.onUpload = {};
        EXPECT_EQ(a.sync->choose(a.base + QStringLiteral("/home/Other")), std::nullopt);
    };
    ASSERT_EQ(a.sync->choose(a.work()), std::nullopt);
    // The new folder gets its own pass; the cut one is not shown.
    EXPECT_TRUE(settlesWithin([&] { return a.sync->line() == QLatin1String("In step."); }, 20000));
    a.idle();
    EXPECT_EQ(space->uploads, 1); // stopped before its next file
    EXPECT_EQ(a.sync->root(), a.base + QStringLiteral("/home/Other"));

    // Changes in the space while a pass runs: one pass more, no more.
    for (int i = 0; i < 3; ++i)
        putSettled(a.base + QStringLiteral("/home/Other/g%1").arg(i), "y");
    // Up to three uploads with two notices each, all inside one pass, must fold into a single
    // follow-up.
    a.onUpload = [&] {
        a.spaceChanged();
        a.spaceChanged();
    };
    const int before = space->lists;
    a.passNow();
    a.onUpload = {};
    // The condition is never true, so this simply runs the event loop for 600 ms, giving any
    // surplus pass time to start and be counted.
    settlesWithin([] { return false; }, 600);
    a.idle();
    // One listing for the pass asked for and one for the follow-up.
    EXPECT_EQ(space->lists, before + 2);
}

TEST(FolderSyncWipe, StopAllAndForgetEndsEverySyncAndItsFiles) {
    auto space = std::make_shared<FakeSpace>();
    SyncClient a(space);
    ASSERT_EQ(a.sync->choose(a.work()), std::nullopt);
    a.idle();
    FolderSync *team = a.sync->forSpace(QStringLiteral("ab"), QStringLiteral("Team"));
    QDir().mkpath(a.base + QStringLiteral("/home/Team"));
    ASSERT_EQ(team->choose(a.base + QStringLiteral("/home/Team")), std::nullopt);
    ASSERT_TRUE(settlesWithin([&] { return !team->busy(); }, 20000));
    const QString folder = a.base + QStringLiteral("/home/data/folder-sync");
    ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/choice.json")));
    // The file is named after the space's id, "ab"; the client's own sync uses choice.json.
    ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/space-ab.json")));
    stelvane::testing::waitFor(a.sync->stopAllAndForget());
    EXPECT_FALSE(a.sync->root());
    // The team pointer must still be usable after the wipe; only its choice is gone.
    EXPECT_FALSE(team->root());
    EXPECT_FALSE(QDir(folder).exists());
    // The next account starts with nothing chosen; a local change starts nothing.
    putSettled(a.work(QStringLiteral("after.txt")), "x");
    settlesWithin([] { return false; }, 800);
    EXPECT_EQ(space->uploads, 0);
    // With nothing chosen, a pass must still finish, and it must not create the folder again.
    stelvane::testing::waitFor(a.sync->pass());
    EXPECT_FALSE(QDir(folder).exists());
}

} // namespace
} // namespace quorvel
