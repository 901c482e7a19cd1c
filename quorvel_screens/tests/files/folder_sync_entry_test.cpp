/*
 * Runs the folder sync entry and its wording helpers against a real FolderSync whose drive is a
 * fake space. EntryRig ties together a temporary home, that FolderSync and a themed window, and
 * puts a Pending in place of both the folder picker and a slow drive, so the test decides when
 * each of them answers. A test shows the entry, presses a control, answers the picker, pumps until
 * the sync is no longer busy and settles the window before it reads labels. The last test borrows
 * the rig's sync for whole space pages in windows of their own.
 */
#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_screens/tests/files/files_rig.h"
#include "quorvel_messaging/tests/folder_sync/sync_rig.h"
#include "quorvel_screens/files/folder_sync_entry.h"
#include "stelvane_base/pending.h"
#include "stelvane_crypto/file_seal.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using files_screens_testing::FilesWindow;
using stelvane::testing::waitFor;

TEST(FolderSyncEntryWords, InvitationsQuestionsAndThePickersDescription) {
    namespace words = folder_sync_entry;
    EXPECT_EQ(words::invitation(QStringLiteral("My files"), false),
              QStringLiteral("Keep a folder on this computer in step with My files."));
    // The flag adds the sentence about everyone in the space; My files has no other readers, so it
    // goes without.
    EXPECT_EQ(words::invitation(QStringLiteral("Plans"), true),
              QStringLiteral("Keep a folder on this computer in step with Plans. Everyone in the space gets what is in it."));
    // Counts of files gone from the folder and from the other side, with the whole question they
    // must give.
    struct Held {
        qsizetype here, there;
        const char *says;
    };
    // One file and several differ in "is" and "are" as well as "it" and "them". When both sides
    // lost files the two questions are joined by a space, the folder's own first.
    for (const Held &c : {
             Held{1, 0, "1 file is gone from this folder. Remove it from Plans too?"},
             Held{3, 0, "3 files are gone from this folder. Remove them from Plans too?"},
             Held{0, 1, "1 file is gone from Plans. Remove it from this folder too?"},
             Held{1, 1, "1 file is gone from this folder. Remove it from Plans too? 1 file is gone from Plans. Remove it "
                        "from this folder too?"},
         })
        EXPECT_EQ(words::heldQuestion(c.here, c.there, QStringLiteral("Plans")), QString::fromUtf8(c.says));
    // Nothing in a space's name can reach the picker's command.
    EXPECT_EQ(words::pickerDescription(QStringLiteral("a'; $x = \"b\"; rm -r"), std::nullopt),
              QStringLiteral("Choose a folder to sync with a    x    b   rm -r"));
    // A description given as the second argument wins over the name and is trimmed. The last
    // letter lies outside the 16-bit range and takes two QChars, so cleaning one QChar at a time
    // would lose it.
    EXPECT_EQ(words::pickerDescription(QString(), QStringLiteral("  Été_1.2 𝒜 ")), QStringLiteral("Été_1.2 𝒜"));
    // The Windows picker starts its program by its full path, and the
    // description stands between the script's quotes.
    EXPECT_EQ(words::powershellProgram(QStringLiteral("D:\\WinNT\\")),
              QStringLiteral("D:\\WinNT\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"));
    // With no Windows folder given, the path falls back to the usual one.
    EXPECT_EQ(words::powershellProgram(QString()), QStringLiteral("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"));
    // The script puts the description between single quotes as it stands, so it has to come
    // through pickerDescription first, which turns a quote into a space.
    const QString script = words::pickerScript(words::pickerDescription(QStringLiteral("Plans"), std::nullopt));
    EXPECT_TRUE(script.contains(QStringLiteral("$d.Description = 'Choose a folder to sync with Plans'; ")));
    // Write, unlike WriteLine, adds no line end, so the output is the chosen path alone.
    EXPECT_TRUE(script.endsWith(QStringLiteral("{ [Console]::Out.Write($d.SelectedPath) }")));
}

// My files' sync on a fake drive, its entry in a themed window with toasts.
struct EntryRig {
    // The paths hang off base and the sync is built from deps, so base comes first and the sync
    // last. The drive's lambda captures this, so a rig has to stay where it was built.
    EntryRig() {
        base = *FolderSyncEngine::resolve(tmp.path());
        // Makes the home folder along with Work. The sync folder below is only named here; a test
        // that puts a file in it beforehand has to make it.
        QDir().mkpath(base + QStringLiteral("/home/Work"));
        deps.syncFolder = base + QStringLiteral("/home/data/folder-sync");
        deps.home = base + QStringLiteral("/home");
        deps.openDrive = [this](std::optional<QString>) -> QCoro::Task<std::shared_ptr<SyncDrive>> {
            // A held drive keeps the pass running until the test lets it go.
            if (std::shared_ptr<stelvane::Pending<bool>> wait = held) {
                // The local wait keeps its own reference, so the Pending lives through the
                // suspension even if the test replaces held.
                auto waiting = stelvane::outcome(wait);
                // The bool is not looked at; only its arrival matters.
                co_await std::move(waiting);
            }
            // Each opening makes a new FakeDrive over the one shared space, so files stored by one
            // pass are there for the next.
            std::shared_ptr<SyncDrive> d = std::make_shared<sync_testing::FakeDrive>(space, QStringLiteral("My files"));
            co_return d;
        };
        deps.limits.settleMs = 0;
        // Ten minutes, far beyond the 20 seconds a test waits, so no delayed pass comes in between
        // and the passes are those the test itself brings about.
        deps.localDelayMs = 600000;
        deps.spaceDelayMs = 600000;
        sync = std::make_unique<FolderSync>(deps);
    }
    // Without an argument this is the folder itself with no slash at the end, the form compared
    // with the path the entry shows.
    QString work(const QString &rel = QString()) const {
        return base + QStringLiteral("/home/Work") + (rel.isEmpty() ? QString() : QLatin1Char('/') + rel);
    }
    // The picker given to the entry opens nothing: it counts the request, notes the name and
    // leaves a Pending for answer() to complete. Call this before textOf() and press(), which look
    // inside entry.
    FolderSyncEntry *show() {
        entry = new FolderSyncEntry(sync.get(), [this](QString name, std::optional<QString>) {
            ++picks;
            asked = name;
            auto answer = std::make_shared<stelvane::Pending<std::optional<QString>>>();
            picker = answer;
            return stelvane::outcome(answer);
        });
        // Instant, so no animation has to run out before the labels can be read.
        window.nav->pushOverFirst(entry, stelvane::view::Transition::instant());
        window.ui.window.show();
        window.settle();
        return entry;
    }
    // A missing label, a hidden one and an empty one all give an empty string. Visibility is
    // judged only up to the entry, whatever the window's own state.
    QString textOf(const char *key) const {
        auto *l = entry->findChild<QLabel *>(QString::fromLatin1(key));
        return l && l->isVisibleTo(entry) ? l->text() : QString();
    }
    // The key names a widget around the control, and the pressable is looked for beneath it. A
    // failed ASSERT leaves only this helper, not the calling test.
    void press(const char *key) {
        QWidget *w = entry->findChild<QWidget *>(QString::fromLatin1(key));
        ASSERT_TRUE(w) << key;
        auto *p = w->findChild<brisomar::BrisomarPressable *>();
        ASSERT_TRUE(p) << key;
        p->activate();
        window.settle();
    }
    // Completes the latest picker, with nullopt for a cancel. The Pending stays in picker
    // afterwards, so each answer needs a press of its own before it.
    void answer(std::optional<QString> path) {
        ASSERT_TRUE(picker);
        picker->complete(std::move(path));
        window.settle();
    }

    std::shared_ptr<sync_testing::FakeSpace> space = std::make_shared<sync_testing::FakeSpace>();
    QTemporaryDir tmp;
    QString base;
    FolderSyncDeps deps;
    std::unique_ptr<FolderSync> sync;
    // Declared after sync and so destroyed before it: the entry in this window holds a plain
    // pointer to the sync.
    FilesWindow window;
    FolderSyncEntry *entry = nullptr;
    std::shared_ptr<stelvane::Pending<std::optional<QString>>> picker;
    // Empty means drives open at once. To hold a pass, set it before the pass starts, since
    // openDrive looks at it only once on being called.
    std::shared_ptr<stelvane::Pending<bool>> held;
    int picks = 0;
    QString asked;
};

TEST(FolderSyncEntry, ChoosingSyncingAnsweringForHeldFilesAndStopping) {
    EntryRig rig;
    rig.show();
    EXPECT_EQ(rig.textOf("folder-sync-words"), QStringLiteral("Keep a folder on this computer in step with My files."));
    // A second press while the picker is open opens no second one.
    rig.press("folder-sync-choose");
    rig.press("folder-sync-choose");
    EXPECT_EQ(rig.picks, 1);
    EXPECT_EQ(rig.asked, QStringLiteral("My files"));
    // Busy because the picker's Pending has no answer yet.
    EXPECT_TRUE(rig.entry->busy());
    // A folder that can't be used is said as a toast; nothing is chosen.
    rig.answer(rig.base + QStringLiteral("/home"));
    EXPECT_FALSE(rig.entry->busy());
    // The home folder itself is refused, while Work inside it is accepted further down.
    EXPECT_FALSE(rig.sync->root());
    EXPECT_EQ(rig.window.lastToast(), QStringLiteral("Your home folder can't be synced. Choose a folder in it."));
    // Cancelled: usable again, nothing chosen.
    rig.press("folder-sync-choose");
    rig.answer(std::nullopt);
    EXPECT_FALSE(rig.entry->busy());
    EXPECT_FALSE(rig.sync->root());

    // Thirty files, so that 21 can vanish at once later and nine still remain. They are in place
    // before the choice, so the first pass has them all to send.
    for (int i = 0; i < 30; ++i)
        sync_testing::putSettled(rig.work(QStringLiteral("f%1.txt").arg(i)), QByteArray::number(i));
    rig.press("folder-sync-choose");
    rig.answer(rig.work());
    // The choice starts a pass without being asked; the test only waits for it to end.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !rig.sync->busy(); }, 20000));
    rig.window.settle();
    EXPECT_EQ(rig.textOf("folder-sync-path"), rig.work());
    EXPECT_EQ(rig.textOf("folder-sync-line"), QStringLiteral("In step."));
    EXPECT_TRUE(rig.textOf("folder-sync-rules").startsWith(QStringLiteral("New, changed and removed files go both ways.")));
    EXPECT_EQ(rig.space->files.size(), 30u);

    // Many gone at once wait for the user's word.
    for (int i = 0; i < 21; ++i)
        QFile::remove(rig.work(QStringLiteral("f%1.txt").arg(i)));
    // Run by hand, since the delays in the rig are too long to wait for.
    waitFor(rig.sync->pass());
    rig.window.settle();
    EXPECT_EQ(rig.textOf("folder-sync-line"), QStringLiteral("Waiting for you: 21 files are gone."));
    EXPECT_EQ(rig.textOf("folder-sync-held"), QStringLiteral("21 files are gone from this folder. Remove them from My files too?"));
    // Checked here as well as in press(), because only an ASSERT in the test's own body ends the
    // test.
    auto *keep = rig.entry->findChild<QWidget *>(QStringLiteral("folder-sync-keep-held"));
    ASSERT_TRUE(keep);
    rig.press("folder-sync-keep-held");
    // Both conditions are needed: the sync may be idle before the answer's pass begins, and the
    // list may be empty while files are still on their way back.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !rig.sync->busy() && rig.sync->goneHere().isEmpty(); }, 20000));
    rig.window.settle();
    EXPECT_TRUE(rig.textOf("folder-sync-held").isEmpty());
    EXPECT_EQ(rig.space->files.size(), 30u); // kept on the other side
    // Kept files came back into the folder.
    EXPECT_TRUE(QFile::exists(rig.work(QStringLiteral("f0.txt"))));

    // Stopping forgets the folder and brings the invitation back.
    rig.press("folder-sync-stop");
    EXPECT_FALSE(rig.sync->root());
    EXPECT_FALSE(rig.textOf("folder-sync-words").isEmpty());
}

TEST(FolderSyncEntry, AChosenFolderBeforeAnyPassWaitsToSync) {
    EntryRig rig;
    QDir().mkpath(rig.deps.syncFolder);
    QFile choice(rig.deps.syncFolder + QStringLiteral("/choice.json"));
    ASSERT_TRUE(choice.open(QIODevice::WriteOnly));
    // Writes the saved choice by hand. load() then knows the folder without starting a pass, which
    // choosing it in the entry would do.
    choice.write(QStringLiteral("{\"root\":\"%1\"}").arg(rig.work()).toUtf8());
    choice.close();
    rig.sync->load();
    // Not shown yet: no pass has run and the line is empty.
    auto *entry = new FolderSyncEntry(rig.sync.get(), {});
    // Read straight from the label, because textOf() looks in rig.entry and show() was never
    // called here.
    EXPECT_EQ(entry->findChild<QLabel *>(QStringLiteral("folder-sync-line"))->text(), QStringLiteral("Waiting to sync"));
    // It was never put in a window, so nothing else deletes it, and it has to go before the rig's
    // sync.
    delete entry;
}

// With nothing of its own to say, the line tells of a running pass.
TEST(FolderSyncEntry, APassRunningLooksForChangesAndThenSaysHowItStands) {
    EntryRig rig;
    // Set before the choice, so the first pass already finds it when it opens its drive.
    rig.held = std::make_shared<stelvane::Pending<bool>>();
    rig.show();
    rig.press("folder-sync-choose");
    rig.answer(rig.work());
    ASSERT_TRUE(rig.sync->root());
    ASSERT_TRUE(rig.sync->busy()) << "the pass waits on its drive";
    EXPECT_EQ(rig.textOf("folder-sync-line"), QStringLiteral("Looking for changes"));
    rig.held->complete(true);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !rig.sync->busy(); }, 20000));
    rig.window.settle();
    // Both the folder and the space are empty, so the pass ends in step with nothing to move.
    EXPECT_EQ(rig.textOf("folder-sync-line"), QStringLiteral("In step."));
}

// A files space's page shows its sync to those who may add files there, and
// to one who chose a folder for it earlier.
TEST(FolderSyncEntry, ASpacesPageShowsItToThoseWhoMayAddFilesOrChoseAFolder) {
    files_screens_testing::FilesRelay relay;
    EntryRig rig;
    // Opens the space's page for one member's store. The wait also ends on a load error, so a
    // failed load doesn't use up the 20 seconds. Use the returned page only while its window
    // lives.
    auto pageOf = [&](FilesStore &store, FilesWindow &window) {
        FilesScreenServices s;
        s.store = &store;
        s.folderSync = rig.sync.get();
        FilesSpaceScreen *page = window.open(relay.channel, s);
        // The entry stands above the list once the list has loaded.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return store.of(relay.channel).loaded || store.of(relay.channel).error; }, 20000));
        window.settle();
        return page;
    };
    {
        FilesWindow window;
        FilesSpaceScreen *page = pageOf(relay.member(QStringLiteral("Ann"), relay.ann), window);
        auto *entry = page->findChild<FolderSyncEntry *>();
        ASSERT_TRUE(entry);
        auto *words = entry->findChild<QLabel *>(QStringLiteral("folder-sync-words"));
        ASSERT_TRUE(words);
        EXPECT_EQ(words->text(), QStringLiteral("Keep a folder on this computer in step with Plans. Everyone in the "
                                                "space gets what is in it."));
    }
    // The sync of this one space, found by the room made from the channel's seed. Choosing a
    // folder on it below is what makes the entry appear on Bob's page.
    FolderSync *space = rig.sync->forSpace(stelvane::crypto::FileSeal::filesRoom(relay.channel.seed), QStringLiteral("Plans"));
    // Bob's circle gives him no files permission.
    FilesStoreOps o;
    o.dataFolder = relay.dir.filePath(QStringLiteral("Bob/desk/space-files"));
    o.cacheFolder = relay.dir.filePath(QStringLiteral("Bob/cache/space-files"));
    o.meNow = [bob = relay.bob]() -> std::optional<QString> { return bob->id(); };
    o.circleAllowsFiles = [](const FilesChannel &) { return false; };
    files_screens_testing::ScreenStore bob(o);
    {
        FilesWindow window;
        EXPECT_FALSE(pageOf(bob, window)->findChild<FolderSyncEntry *>());
    }
    // choose() returns something only when it refuses the folder.
    ASSERT_FALSE(space->choose(rig.work()));
    {
        FilesWindow window;
        EXPECT_TRUE(pageOf(bob, window)->findChild<FolderSyncEntry *>());
    }
    // Ends this sync before the rig and its temporary folders go.
    space->stop();
}

} // namespace
} // namespace quorvel
