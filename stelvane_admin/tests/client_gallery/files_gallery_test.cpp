// My files and a space's files page through the client's real root, on files
// stores over the project's relay on loopback: empty, list and grid (also
// under the bevelled chrome), the narrow toolbar, loading, an error, a
// search that finds nothing, the file menu and the drop hint, in light and
// dark at 2x, at 150 % text and right to left, with long and empty content
// (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/client_gallery/files_gallery_rig.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/token_sheet.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_screens/tests/files/files_rig.h"
#include "quorvel_messaging/tests/folder_sync/sync_rig.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/files/file_words.h"
#include "quorvel_screens/files/watching_line.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include <QVBoxLayout>
#include "quorvel_screens/files/folder_sync_entry.h"
#include "quorvel_screens/files/file_preview.h"
#include "quorvel_screens/files/my_files.h"
#include "quorvel_screens/kit/theme_text.h"
#include "brisomar/src/tokens/app_icon.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>


namespace stelvane::admin {
namespace {

using quorvel::files_screens_testing::FilesRelay;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

using files_gallery::FilesLook;
using files_gallery::kFilesLooks;


using files_gallery::pictureFile;

// Writes text into the relay's local folder and returns the full path, ready to hand to an upload.
// A name may hold subfolders, since the parent path is made first, and a second call with the same
// name replaces the old content.
QString textFile(FilesRelay &relay, const QString &name, const char *text) {
    const QString path = relay.dir.filePath(QStringLiteral("local/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // This form of write stops at the first zero byte, so text must be zero-terminated and hold no
    // zero inside. The QFile closes as the function returns, so the bytes are on disk before the
    // caller uses the path.
    f.write(text);
    return path;
}

// A text one character longer than the viewer reads: 262,145 bytes of
// numbered lines.
QString longTextFile(FilesRelay &relay, const QString &name) {
    // The loop stops at the first whole line that brings the size to 262,145 or beyond, so it can
    // overshoot by part of a line; the truncate below trims that off. 262,145 is 256 × 1024 + 1,
    // one past a full 256 KiB.
    QByteArray text;
    for (int n = 1; text.size() < 262145; ++n)
        text += QStringLiteral("%1. The beans by the fence came up on the 14th; the tomatoes wait for the frosts to end.\n")
                    .arg(n)
                    .toUtf8();
    // The lines are plain ASCII, so one byte is one character and the cut cannot split a character
    // in two.
    text.truncate(262145);
    // constData() is zero-terminated and the lines hold no zero byte, so textFile writes all
    // 262,145 bytes.
    return textFile(relay, name, text.constData());
}

// Lets layouts, animations and queued events play out on the fake clock. The default of 24 frames
// at 16 ms moves it on by 384 ms; no real time is waited for.
void settleFiles(stelvane::FakeClock &clock, int frames = 24) { files_gallery::settle(clock, frames); }

// Puts "files-" before each picture name, so "mine-list-plain-dark-2x" is saved as
// "files-mine-list-plain-dark-2x". The size is in logical pixels and must match the window's
// present size: 1100 × 720 gives a picture of 2200 × 1440.
void shoot(client_gallery::ClientShot &shot, QWidget *window, QSize size, const QString &name) {
    files_gallery::shoot(shot, window, size, QStringLiteral("files-"), name);
}

// Fills the drive with folders, pictures and files of several kinds.
void fillDrive(quorvel::FilesStore &store, const quorvel::FilesChannel &drive, FilesRelay &relay) {
    // The ASSERT macros expand to a plain return, which is why this helper gives back void. A
    // failure marks the test as failed but leaves just this function. The nested path is opened
    // later by its full name, and its first part as "folder-Trips".
    ASSERT_TRUE(waitFor(store.newFolder(drive, QStringLiteral("Trips/2024/Summer by the coast/Harbour photos"),
                                        std::nullopt)));
    ASSERT_TRUE(waitFor(store.newFolder(
        drive, QStringLiteral("Receipts and warranties for everything in the flat, sorted by year"), std::nullopt)));
    ASSERT_TRUE(waitFor(store.newFolder(drive, QStringLiteral("Empty for now"), std::nullopt)));
    // Later steps look these files up by name: "harbour.jpg", "notes.md", "tool.sh" and
    // "minutes.pdf" for the previews, "field notes.txt" for the long text, and the start "A
    // letter" for the file whose menu is opened. Renaming one here means changing it there too.
    QStringList paths{pictureFile(relay, QStringLiteral("harbour.jpg"), QColor(0x2a6f97), QColor(0xf4a261)),
                      pictureFile(relay, QStringLiteral("garden.png"), QColor(0x588157), QColor(0xe9c46a)),
                      relay.local(QStringLiteral("minutes.pdf"), 182'000),
                      relay.local(QStringLiteral("budget.xlsx"), 64'000),
                      relay.local(QStringLiteral("song draft.mp3"), 2'400'000),
                      relay.local(QStringLiteral("backup.tar.gz"), 900'000),
                      textFile(relay, QStringLiteral("tool.sh"),
                               "#!/bin/sh\n# Tidies the photo folder once a week.\nset -eu\nfind \"$HOME/Pictures\" -name '*.tmp' -delete\necho done\n"),
                      relay.local(QStringLiteral("A letter to the neighbours about the hedge, the bins and the "
                                                 "noise on Saturday mornings, third draft.docx"),
                                  41'000),
                      longTextFile(relay, QStringLiteral("field notes.txt")),
                      textFile(relay, QStringLiteral("notes.md"),
                               "# Garden notes\n\nBeans went in on the 3rd of March, two rows by the fence. The tomatoes "
                               "wait until the frosts are over; the committee meets again on Saturday at ten.\n")};
    // The upload is started and not awaited; the pump on the next line is what lets it run.
    store.upload(drive, paths);
    // The list must reach exactly ten files, one for each path, so the drive has to hold no files
    // beforehand. Folders are not part of this count. A caller that keeps one drive over several
    // looks must therefore fill it just once.
    ASSERT_TRUE(pumpUntil([&] { return store.of(drive).list.files.size() == paths.size(); }, 60000));
    // Done uploads leave on the store's clock, which the gallery holds still.
    store.transfers.remove_if([](const auto &t) { return t->state == quorvel::TransferState::done; });
}

// The text viewer of a long text: its grey lines "Opening the file", shot
// before the read aside has landed, then the end of the text with its note.
void shootTextViewer(QWidget *window, quorvel::shell::AppShell *shell, quorvel::FilesStore &store,
                     const quorvel::FilesChannel &drive, client_gallery::ClientShot &shot, QSize size, const QString &base) {
    // The entry is copied out of the list, so it stays usable after the loop and whatever the
    // store does to its list later. With several files of that name the last one would win.
    std::optional<quorvel::SpaceFile> file;
    for (const quorvel::SpaceFile &f : store.of(drive).list.files.values())
        if (f.name == u"field notes.txt")
            file = f;
    ASSERT_TRUE(file);
    // A preview opened by hand gets its own services. It needs the same store and state as the
    // window around it, or it would follow another drive or another look.
    quorvel::FilesScreenServices ps;
    ps.store = &store;
    ps.state = &shot.state;
    // The read's answer reaches the page as a queued call: held back, the
    // page keeps its grey lines for the shot.
    struct HoldCalls : QObject {
        // Returning true ends the event's delivery. A queued slot call arrives as a MetaCall
        // event, so no such call reaches the watched page itself; events to its children pass as
        // usual. Overriding a virtual needs no Q_OBJECT, so a local struct will do.
        bool eventFilter(QObject *, QEvent *e) override { return e->type() == QEvent::MetaCall; }
    } hold;
    auto *opened = new quorvel::FilePreviewScreen(drive, *file, ps);
    // The filter goes on before the page is shown and before events are pumped, so the answer
    // cannot slip in ahead of it.
    opened->installEventFilter(&hold);
    shell->state()->show(opened, {.section = {}, .showing = QStringLiteral("files-preview"), .thread = {}});
    settleFiles(shot.clock);
    auto *opening = opened->findChild<QWidget *>(QStringLiteral("preview-opening"));
    // An EXPECT rather than an ASSERT: on failure the picture is still taken and the filter still
    // comes off below.
    EXPECT_TRUE(opening && opening->isVisible());
    shoot(shot, window, size, QStringLiteral("preview-opening-") + base);
    // The calls caught so far were swallowed, not stored, so taking the filter off does not bring
    // them back to this page. That is why a second page is built for the text itself.
    opened->removeEventFilter(&hold);
    // Opened again, the text comes.
    auto *preview = new quorvel::FilePreviewScreen(drive, *file, ps);
    shell->state()->show(preview, {.section = {}, .showing = QStringLiteral("files-preview"), .thread = {}});
    // The note about cut text appears once the read has landed and the text proved longer than the
    // viewer takes. Waiting for it covers both, and it relies on the one extra character from
    // longTextFile.
    ASSERT_TRUE(pumpUntil([&] { return preview->findChild<QWidget *>(QStringLiteral("preview-truncated")); }, 10000));
    settleFiles(shot.clock);
    auto *scroll = preview->findChild<QScrollArea *>(QStringLiteral("preview-words"));
    ASSERT_TRUE(scroll);
    // The scroll bar's maximum is right only once the text has been laid out, so the frames above
    // must run first. The frames below then draw the new position.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settleFiles(shot.clock);
    shoot(shot, window, size, QStringLiteral("preview-long-end-") + base);
}

// A preview whose file is deleted while it is open says so.
void shootRemovedPreview(QWidget *window, quorvel::shell::AppShell *shell, quorvel::FilesStore &store,
                         const quorvel::FilesChannel &drive, FilesRelay &relay, client_gallery::ClientShot &shot, QSize size,
                         const QString &base) {
    const QString name = QStringLiteral("old minutes.pdf");
    // Reads the store's present list on each call and gives back a copy, or nothing while the file
    // is not listed. It serves both as the condition to wait on and as the way to fetch the entry.
    auto find = [&]() -> std::optional<quorvel::SpaceFile> {
        for (const quorvel::SpaceFile &f : store.of(drive).list.files.values())
            if (f.name == name)
                return f;
        return std::nullopt;
    };
    // The same name is uploaded in each look that comes here. That works because the file is
    // deleted again further down, so the drive ends with the files it had before.
    store.upload(drive, {relay.local(name, 12'000)});
    ASSERT_TRUE(pumpUntil([&] { return find().has_value(); }, 30000));
    // As in fillDrive, finished uploads are taken out by hand, or their row would stand in later
    // pictures.
    store.transfers.remove_if([](const auto &t) { return t->state == quorvel::TransferState::done; });
    // Safe to dereference, as the assertion above has just found the file. The copy is needed
    // after the entry has left the list: the deletion below names the file by it, and so does the
    // failure message.
    const quorvel::SpaceFile file = *find();
    quorvel::FilesScreenServices ps;
    ps.store = &store;
    ps.state = &shot.state;
    auto *preview = new quorvel::FilePreviewScreen(drive, file, ps);
    shell->state()->show(preview, {.section = {}, .showing = QStringLiteral("files-preview"), .thread = {}});
    settleFiles(shot.clock);
    // Deleted on another device of the account, then read again here.
    quorvel::FilesStore &other = relay.member(QStringLiteral("Ann elsewhere ") + base, relay.ann);
    // The second store belongs to the same account, under a name that differs for each look
    // through base. It reads the drive first and then deletes; only the deletion is asserted.
    waitFor(other.of(drive).refresh());
    ASSERT_TRUE(waitFor(other.deleteFile(drive, file)));
    // This read has to come after the deletion. Done before it, the list would still hold the file
    // and the open preview would have nothing to tell.
    waitFor(store.of(drive).refresh());
    // The condition moves the fake clock two frames, 32 ms, at each try, since pumping events
    // alone leaves that clock standing. The sentence is compared word for word, so a change of
    // wording in the preview must be made here as well. On failure the message tells a stale list
    // from a missing note.
    ASSERT_TRUE(pumpUntil([&] {
        settleFiles(shot.clock, 2);
        auto *note = preview->findChild<QLabel *>(QStringLiteral("preview-note"));
        return note && note->isVisible() && note->text() == u"This file was removed from the space.";
    }, 10000)) << "still listed: " << store.of(drive).list.files.contains(file.id) << ", loaded: " << store.of(drive).loaded
               << ", notes: " << preview->findChildren<QLabel *>(QStringLiteral("preview-note")).size();
    settleFiles(shot.clock);
    shoot(shot, window, size, QStringLiteral("preview-removed-") + base);
}

// GoogleTest builds a new fixture for each test, so each one starts with its own relay and an
// empty drive, and no test can count on files uploaded by another.
class FilesGallery : public ::testing::Test {
protected:
    // Hands out the stores and holds the local files to upload. As a fixture member it outlives
    // the test body, and so the windows and hosts that work on its stores.
    FilesRelay relay;
    // The tests derive the drive's channel from this key and also give it to the client when it
    // asks. Both must use the same bytes, or the page would show one drive while the test fills
    // and waits on another.
    QByteArray accountKey = QByteArray(32, 'm');
};

// Runs eight passes, two styles by four looks, over one store and one drive. What a pass leaves in
// the store is seen by the next, so each pass removes its invented transfers. State, clock, host
// and window are new in each pass.
TEST_F(FilesGallery, MyFilesInEachLook) {
    client_gallery::WindowServices real;
    quorvel::FilesStore &store = relay.member(QStringLiteral("Ann"), relay.ann);
    const quorvel::FilesChannel drive = quorvel::Drive::channelOf(accountKey);
    struct Style {
        const char *name;
        const char *preset; // the look's preset, none for the plain chrome
    };
    // The bevelled retro chrome is the dial-up preset over the client's look.
    const Style styles[] = {{"plain", nullptr}, {"bevel", "dialup"}};
    // Only the first pass, plain in light at 100 %, meets an empty drive. There is thus a single
    // "mine-empty" picture, and the later passes find the files already there.
    bool filled = false;
    for (const Style &style : styles)
        for (const FilesLook &look : kFilesLooks) {
            const QSize size(1100, 720);
            client_gallery::ClientShot shot({look.theme, 2, look.text, size});
            // Set before the host is built, so no part of the window starts from the real time of
            // the run. The value is made from local time: the milliseconds differ between time
            // zones, while the hour on the clock stays the same.
            shot.clock.setWallMs(QDateTime(QDate(2026, 3, 7), QTime(9, 5)).toMSecsSinceEpoch());
            // The host keeps pointers to the state and the keys inside shot. Being declared after
            // shot it is destroyed before it, and that order must stay.
            ClientHost host(&shot.state, &shot.keys, nullptr, real.services());
            // A local copy lets the coroutine lambda capture the key by value; capturing the
            // fixture's member would mean capturing this.
            const QByteArray key = accountKey;
            // A QPointer turns null if the store goes away, so a late request for services gets
            // null rather than a dangling address.
            QPointer<quorvel::FilesStore> live(&store);
            // Both callbacks are given before the window opens: one hands out the services for a
            // files page, the other answers with the account's key. The first captures shot by
            // reference, so it must not be called after the pass has ended.
            host.useFiles(
                [live, &shot]() {
                    quorvel::FilesScreenServices s;
                    s.store = live;
                    s.state = &shot.state;
                    return s;
                },
                [key]() -> QCoro::Task<std::optional<QByteArray>> { co_return key; });
            QWidget *window = host.open();
            window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            // The client sets the look's attributes again on each change of
            // its settings: the preset goes on after them, before each shot.
            auto styled = [&] {
                // The plain style has no preset, so for it this does nothing, not even run frames.
                if (!style.preset)
                    return;
                brisomar::BrisomarTheme *theme = qobject_cast<RovorirAdezizariApp *>(window)->theme();
                // The present attributes are taken, one is added and the whole set is put back, so
                // theme and text size from the client's look stay as they were.
                auto attrs = theme->tokens()->attrs();
                attrs.insert(QStringLiteral("theme-preset"), QString::fromUtf8(style.preset));
                theme->setAttrs(attrs);
                settleFiles(shot.clock);
            };
            auto *shell = window->findChild<quorvel::shell::AppShell *>();
            // In the test body itself a failed ASSERT ends the whole test, so the remaining looks
            // are not drawn either.
            ASSERT_TRUE(shell);
            settleFiles(shot.clock);
            shell->state()->go(QStringLiteral("files:mine"));
            auto *mine = window->findChild<quorvel::MyFilesScreen *>();
            ASSERT_TRUE(mine);
            // The files page is not there at once: files() is null until My files has built it, so
            // it is polled before it is used.
            ASSERT_TRUE(pumpUntil([&] { return mine->files() != nullptr; }, 10000));
            quorvel::FilesSpaceScreen *page = mine->files();
            // Waits out a read under way, so that the empty picture shows an empty drive and not a
            // loading one.
            ASSERT_TRUE(pumpUntil([&] { return !store.of(drive).busy; }, 20000));
            settleFiles(shot.clock);
            // Style and look together keep the picture names apart: "plain" and "light-150-2x"
            // give "plain-light-150-2x", and the list is then saved as
            // "files-mine-list-plain-light-150-2x".
            const QString base = QString::fromUtf8(style.name) + QLatin1Char('-') + QString::fromUtf8(look.name);
            if (!filled) {
                shoot(shot, window, size, QStringLiteral("mine-empty-") + base);
                fillDrive(store, drive, relay);
                filled = true;
            }
            // A queued upload and one on its way stand above the list.
            auto going = quorvel::Transfer::_up(QStringLiteral("video/mp4"), QStringLiteral("holiday film.mp4"), false,
                                                QStringLiteral("/nowhere"), 30'000'000, drive);
            // The three transfers are put straight into their states and pushed into the store's
            // list without going through upload(), so their path need not exist. This one stands
            // at 12.6 of 30 million bytes, which is 42 %.
            going->state = quorvel::TransferState::running;
            going->bytesDone = 12'600'000;
            going->id = QStringLiteral("gallery-1");
            auto failed = quorvel::Transfer::_up(QStringLiteral("application/pdf"), QStringLiteral("scan.pdf"), false,
                                                 QStringLiteral("/nowhere"), 80'000, drive);
            // A failed transfer carries the sentence that its row can show; the other two have no
            // error.
            failed->state = quorvel::TransferState::failed;
            failed->error = QStringLiteral("The relay went away. It will try again.");
            failed->id = QStringLiteral("gallery-2");
            auto added = quorvel::Transfer::_up(QStringLiteral("image/png"), QStringLiteral("map of the bay.png"), false,
                                                QStringLiteral("/nowhere"), 420'000, drive);
            added->state = quorvel::TransferState::done;
            added->bytesDone = 420'000;
            // The ids must differ, since a row's object name is built from its transfer's id, as
            // in "transfer-retry-1" in the last test.
            added->id = QStringLiteral("gallery-3");
            store.transfers.push_back(going);
            store.transfers.push_back(failed);
            store.transfers.push_back(added);
            // View and sort are set before page->go below, so the page is built with them.
            shot.state.set(QStringLiteral("files_view"), QStringLiteral("list"));
            shot.state.set(QStringLiteral("files_sort"), QStringLiteral("type"));
            // Takes what the store knows of the drive's space, or an empty record if it knows
            // nothing yet, and changes two numbers: 94 of 100 million bytes, so the drive shows as
            // 94 % full.
            quorvel::FilesInfo info = store.of(drive).info.value_or(quorvel::FilesInfo{});
            info.used = 94'000'000;
            info.quota = 100'000'000;
            store.of(drive).info = info;
            // No folder means the top of the drive. Going there also builds the page afresh, with
            // the invented transfers and the space figures set just above.
            page->go(std::nullopt);
            settleFiles(shot.clock);
            styled();
            shoot(shot, window, size, QStringLiteral("mine-list-") + base);
            shot.state.set(QStringLiteral("files_view"), QStringLiteral("grid"));
            // Nothing navigates here, so the page is told to rebuild; that is how the change from
            // list to grid gets drawn.
            page->rebuild();
            settleFiles(shot.clock);
            styled();
            shoot(shot, window, size, QStringLiteral("mine-grid-") + base);
            // The store lives through all passes. Left in place, the three rows would stand in the
            // pictures that follow, and the next pass would add three more under the same ids.
            store.transfers.clear();
            // The plain style goes through the narrow window, the drop hint, the previews and the
            // file menu. The bevelled style takes just one preview after its list and grid.
            if (QString::fromUtf8(style.name) == u"plain") {
                // Narrow: the toolbar on two rows, the list without columns.
                window->resize(480, 720);
                settleFiles(shot.clock);
                // The grid is still set from the picture before, so the list is asked for again
                // before the page moves to the folder.
                shot.state.set(QStringLiteral("files_view"), QStringLiteral("list"));
                // This path must match the one made in fillDrive, letter for letter.
                page->go(QStringLiteral("Trips/2024/Summer by the coast/Harbour photos"));
                settleFiles(shot.clock);
                // The narrow size is passed on here too, as the picture is made from it: 480 × 720
                // gives 960 × 1440 pixels. With the wide size the window would fill only part of
                // the picture.
                shoot(shot, window, QSize(480, 720), QStringLiteral("mine-narrow-folder-") + base);
                page->go(std::nullopt);
                // The search is set after the move to the top of the drive, and its words occur in
                // none of the uploaded names.
                page->setSearch(QStringLiteral("no such thing"));
                settleFiles(shot.clock);
                shoot(shot, window, QSize(480, 720), QStringLiteral("mine-narrow-nothing-") + base);
                window->resize(size);
                page->go(std::nullopt);
                settleFiles(shot.clock);
                // The drop hint while files are dragged over the window.
                QMimeData data;
                // Only the address travels with the drag; the file is not opened for the hint, so
                // it need not exist. The data must outlive the event, which keeps just a pointer
                // to it.
                data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.txt"))});
                QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                // sendEvent delivers at once and leaves ownership with the caller, so events on
                // the stack are fine. postEvent would need them on the heap.
                QCoreApplication::sendEvent(window, &enter);
                settleFiles(shot.clock);
                shoot(shot, window, size, QStringLiteral("mine-drop-") + base);
                QEvent leave(QEvent::DragLeave);
                // Ends the drag. Without it the hint could stay over the window in the previews
                // that come next.
                QCoreApplication::sendEvent(window, &leave);
                // Each kind of preview, over the page.
                for (const char *name : {"harbour.jpg", "notes.md", "tool.sh", "minutes.pdf"}) {
                    // Declared inside the loop, so each name starts with nothing found and cannot
                    // pass with the file of the name before.
                    std::optional<quorvel::SpaceFile> file;
                    for (const quorvel::SpaceFile &f : store.of(drive).list.files.values())
                        if (f.name == QString::fromUtf8(name))
                            file = f;
                    ASSERT_TRUE(file) << name;
                    quorvel::FilesScreenServices ps;
                    ps.store = &store;
                    ps.state = &shot.state;
                    auto *preview = new quorvel::FilePreviewScreen(drive, *file, ps);
                    shell->state()->show(preview, {.section = {}, .showing = QStringLiteral("files-preview"), .thread = {}});
                    // The preview has a path once its file is at hand on this device. For the
                    // picture and the PDF that is enough to go on; text needs one more wait.
                    ASSERT_TRUE(pumpUntil([&] { return preview->path().has_value(); }, 10000));
                    // Text is read aside: shot once it stands in place of the grey lines.
                    const bool text = QString::fromUtf8(name).endsWith(QLatin1String(".md")) ||
                                      QString::fromUtf8(name).endsWith(QLatin1String(".sh"));
                    // True for "notes.md" and "tool.sh", false for "harbour.jpg" and
                    // "minutes.pdf".
                    if (text) {
                        ASSERT_TRUE(pumpUntil([&] { return preview->findChild<QWidget *>(QStringLiteral("preview-text")); },
                                              10000));
                    }
                    settleFiles(shot.clock);
                    shoot(shot, window, size, QStringLiteral("preview-") + QString::fromUtf8(name) + QLatin1Char('-') + base);
                }
                shootTextViewer(window, shell, store, drive, shot, size, base);
                // Comes back with the same files on the drive as before, since it deletes the one
                // it uploads. The file menu below and the next look count on that.
                shootRemovedPreview(window, shell, store, drive, relay, shot, size, base);
                shell->state()->go(QStringLiteral("files:mine"));
                // Looked up anew: the previews took the place of My files, so the earlier screen
                // may be gone. For the same reason the pointer page from above is not used from
                // here on.
                mine = window->findChild<quorvel::MyFilesScreen *>();
                ASSERT_TRUE(mine);
                ASSERT_TRUE(pumpUntil([&] { return mine->files() != nullptr; }, 10000));
                settleFiles(shot.clock);
                // The file menu.
                const auto files = store.of(drive).list.files.values();
                // The first file in the store's own order, which need not be the first row on the
                // screen. The list cannot be empty, because fillDrive has run by now.
                auto *more = window->findChild<QWidget *>(QStringLiteral("file-more-") + files.front().id);
                ASSERT_TRUE(more);
                // Presses through activate() rather than a mouse event, so it does not matter
                // where the button lies in this look or reading direction.
                for (auto *p : more->findChildren<brisomar::BrisomarPressable *>())
                    p->activate();
                // 40 frames, 640 ms on the fake clock, give the menu longer to open than the usual
                // 384 ms.
                settleFiles(shot.clock, 40);
                shoot(shot, window, size, QStringLiteral("mine-menu-") + base);
            } else {
                // A preview under the bevelled chrome: its title bar starts
                // with the kind's mark.
                std::optional<quorvel::SpaceFile> file;
                for (const quorvel::SpaceFile &f : store.of(drive).list.files.values())
                    if (f.name == u"minutes.pdf")
                        file = f;
                ASSERT_TRUE(file);
                quorvel::FilesScreenServices ps;
                ps.store = &store;
                ps.state = &shot.state;
                auto *preview = new quorvel::FilePreviewScreen(drive, *file, ps);
                shell->state()->show(preview, {.section = {}, .showing = QStringLiteral("files-preview"), .thread = {}});
                ASSERT_TRUE(pumpUntil([&] { return preview->path().has_value(); }, 10000));
                // This branch runs for the style with a preset, so styled() also runs the frames
                // that the new preview needs. A further style without a preset would need its own
                // settling here.
                styled();
                shoot(shot, window, size, QStringLiteral("preview-minutes.pdf-") + base);
            }
            // The window is deleted while the host, the state and the clock it uses still live.
            // Objects handed to deleteLater wait for an event that processEvents may leave
            // pending, so the next line delivers those events before shot is destroyed.
            delete window;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
}

// The folder chips over the list grow with a text size set while the page is
// open, and their bar with them: none is cut at its foot.
TEST_F(FilesGallery, TheFolderChipsStandWholeAfterTheTextSizeChangesWhileOpen) {
    client_gallery::WindowServices real;
    quorvel::FilesStore &store = relay.member(QStringLiteral("Ann"), relay.ann);
    const QSize size(1100, 720);
    client_gallery::ClientShot shot({"light", 2, 100, size});
    ClientHost host(&shot.state, &shot.keys, nullptr, real.services());
    const QByteArray key = accountKey;
    QPointer<quorvel::FilesStore> live(&store);
    host.useFiles(
        [live, &shot]() {
            quorvel::FilesScreenServices s;
            s.store = live;
            s.state = &shot.state;
            return s;
        },
        [key]() -> QCoro::Task<std::optional<QByteArray>> { co_return key; });
    QWidget *window = host.open();
    auto *shell = window->findChild<quorvel::shell::AppShell *>();
    ASSERT_TRUE(shell);
    settleFiles(shot.clock);
    shell->state()->go(QStringLiteral("files:mine"));
    auto *mine = window->findChild<quorvel::MyFilesScreen *>();
    ASSERT_TRUE(mine);
    ASSERT_TRUE(pumpUntil([&] { return mine->files() != nullptr; }, 10000));
    // No file or folder is made in this test; the one chip it looks at is "folder-new", which is
    // there on an empty drive.
    ASSERT_TRUE(pumpUntil([&] { return !store.of(quorvel::Drive::channelOf(accountKey)).busy; }, 20000));
    settleFiles(shot.clock);
    const auto chipsWhole = [&](int percent) {
        // Bar and chip are looked up on each call, as a change of text size may build them anew.
        // The assertions in this lambda return from the lambda alone.
        auto *bar = window->findChild<QScrollArea *>(QStringLiteral("files-folders"));
        ASSERT_TRUE(bar && bar->isVisible()) << percent;
        auto *folder = bar->findChild<QWidget *>(QStringLiteral("folder-new"));
        ASSERT_TRUE(folder && folder->isVisible()) << percent;
        // The chip's rectangle in the coordinates of the visible part of the bar. QRect::bottom()
        // is top + height - 1, so a chip 40 high at the top ends at 39 and just fits a bar 40
        // high, whose limit is also 39.
        const QRect in(folder->mapTo(bar->viewport(), QPoint(0, 0)), folder->size());
        EXPECT_GE(in.top(), 0) << "at " << percent << " %";
        EXPECT_LE(in.bottom(), bar->viewport()->height() - 1)
            << "at " << percent << " % the chip's foot is cut: " << in.bottom() + 1 << " in a bar " << bar->viewport()->height() << " high";
    };
    chipsWhole(100);
    // Changed through the client's state with the window left open, so it is the living page that
    // must follow. Building a new window at 150 % would not test that.
    shot.state.setTextPercent(150);
    settleFiles(shot.clock);
    chipsWhole(150);
    // Going back checks the other direction too: after growing, the bar must still hold the whole
    // chip at the smaller size.
    shot.state.setTextPercent(100);
    settleFiles(shot.clock);
    chipsWhole(100);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(FilesGallery, ASpaceLoadingAndInError) {
    client_gallery::WindowServices real;
    // A relay that takes the connection and never answers: the first read
    // stays under way.
    QTcpServer silent;
    // Port 0 lets the system pick a free one, so the port may be read only after listen() has
    // succeeded. Nothing in this test writes to the sockets that connect.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // This store is pointed at the silent server instead of the relay's own address. It is shared
    // by the four looks, so what one look sets in it must be undone before the next.
    quorvel::FilesStore &store = relay.member(QStringLiteral("Ann"), relay.ann,
                                              QStringLiteral("ws://127.0.0.1:%1/hub").arg(silent.serverPort()));
    for (const FilesLook &look : kFilesLooks) {
        const QSize size(900, 640);
        client_gallery::ClientShot shot({look.theme, 2, look.text, size});
        ClientHost host(&shot.state, &shot.keys, nullptr, real.services());
        QWidget *window = host.open();
        window->resize(size);
        window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto *shell = window->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        settleFiles(shot.clock);
        quorvel::VoiceChannel space;
        // The same seed in each look gives the same channel, so all four looks work on one entry
        // in the store.
        space.seed = QString(64, QLatin1Char('a'));
        space.name = QStringLiteral("The allotment committee's shared papers, minutes and planting plans");
        space.kind = quorvel::SpaceKind(quorvel::SpaceKind::Files);
        const quorvel::FilesChannel loading = quorvel::filesChannelOf(space);
        quorvel::FilesScreenServices s;
        s.store = &store;
        s.state = &shot.state;
        // The space's chat and invite as the space screens give them; no
        // room is known yet.
        s.room.chat = [](quorvel::HangoutRoom *) -> QWidget * { return new QLabel(QStringLiteral("chat")); };
        s.room.invite = [](QWidget *, const quorvel::VoiceChannel &) {};
        auto *page = new quorvel::FilesSpaceScreen(space, s);
        shell->state()->show(page, {.section = {}, .showing = QStringLiteral("files-space"), .thread = {}});
        settleFiles(shot.clock);
        // The first read under way, with nothing kept on this device.
        store.of(loading).busy = true;
        // The fields are set by hand, so the picture does not depend on how far the connection has
        // come at that moment. The page is then rebuilt to show them.
        store.of(loading).loaded = false;
        page->rebuild();
        settleFiles(shot.clock);
        shoot(shot, window, size, QStringLiteral("space-loading-") + QString::fromUtf8(look.name));

        // Busy goes off and an error comes on, while loaded stays false: this is a first read that
        // failed, with no older list to fall back on.
        store.of(loading).busy = false;
        store.of(loading).error = quorvel::FilesError(QStringLiteral("Not connected to the relay yet."), 0);
        page->rebuild();
        settleFiles(shot.clock);
        shoot(shot, window, size, QStringLiteral("space-error-") + QString::fromUtf8(look.name));
        // The chat in place of the files: the line says so, the links go.
        for (auto *chat : page->findChildren<QWidget *>(QStringLiteral("files-chat")))
            if (chat->isVisibleTo(window)) {
                // The press goes to the pressable inside, or to the widget itself if it holds
                // none. Several widgets may carry this name; only the first visible one is
                // clicked, as a second click could turn the chat off again.
                auto *press = chat->findChild<brisomar::BrisomarPressable *>();
                QTest::mouseClick(press ? static_cast<QWidget *>(press) : chat, Qt::LeftButton);
                break;
            }
        settleFiles(shot.clock);
        EXPECT_TRUE(page->chatShown());
        shoot(shot, window, size, QStringLiteral("space-chat-") + QString::fromUtf8(look.name));
        // Without this the next look would start with the error still set, and it would stand in
        // that look's loading picture.
        store.of(loading).error.reset();
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// My files' folder sync on a fake drive: a home, a folder in it, syncs.
struct GallerySyncs {
    // Makes two syncs over one fake space. "fresh" has had no folder chosen; "held" has synced 30
    // files and then found 21 of them gone. The checks here are EXPECTs because an ASSERT returns
    // a value-less return, which GoogleTest does not support in constructors.
    GallerySyncs() {
        // The later paths are all built on the form that the engine itself gives the temporary
        // folder, so the test and the syncs spell them alike.
        base = *quorvel::FolderSyncEngine::resolve(tmp.path());
        work = base + QStringLiteral("/home/Shared with the allotment committee and the neighbours' association, 2024-2026");
        QDir().mkpath(work);
        for (const char *which : {"fresh", "held"}) {
            quorvel::FolderSyncDeps deps;
            // Each sync keeps its records in its own folder, "data-fresh" or "data-held", so the
            // one cannot take up the other's state.
            deps.syncFolder = base + QStringLiteral("/data-") + QString::fromLatin1(which);
            deps.home = base + QStringLiteral("/home");
            // Each opening makes a new drive over the shared space, so what was synced is still
            // there the next time. The lambda captures this, so the struct must stay where it is
            // for as long as the syncs live.
            deps.openDrive = [this](std::optional<QString>) -> QCoro::Task<std::shared_ptr<quorvel::SyncDrive>> {
                std::shared_ptr<quorvel::SyncDrive> d =
                    std::make_shared<quorvel::sync_testing::FakeDrive>(space, QStringLiteral("My files"));
                co_return d;
            };
            // No settling time, so files just written are taken up by the very next pass. The two
            // delays below are ten minutes each, which leaves the passes to the explicit calls in
            // this constructor.
            deps.limits.settleMs = 0;
            deps.localDelayMs = 600000;
            deps.spaceDelayMs = 600000;
            (QString::fromLatin1(which) == u"fresh" ? fresh : held) = std::make_unique<quorvel::FolderSync>(deps);
        }
        // Many files gone at once wait for the user's word.
        for (int i = 0; i < 30; ++i)
            quorvel::sync_testing::putSettled(work + QStringLiteral("/f%1.txt").arg(i), QByteArray::number(i));
        // The 30 files are in place before the folder is chosen, so the first pass takes in all of
        // them. The wait below must end before files are removed, as only files already synced can
        // count as gone.
        EXPECT_FALSE(held->choose(work));
        EXPECT_TRUE(pumpUntil([&] { return !held->busy(); }, 20000));
        for (int i = 0; i < 21; ++i)
            QFile::remove(work + QStringLiteral("/f%1.txt").arg(i));
        // f0 to f20 are gone and f21 to f29 remain. This pass notices it, and the next line checks
        // that all 21 are held for an answer.
        waitFor(held->pass());
        EXPECT_EQ(held->goneHere().size(), 21);
    }
    // Members are destroyed in reverse order: the syncs first, then the temporary folder, then the
    // space. Moving the syncs above these would let them outlive what they work on.
    std::shared_ptr<quorvel::sync_testing::FakeSpace> space = std::make_shared<quorvel::sync_testing::FakeSpace>();
    QTemporaryDir tmp;
    QString base, work;
    std::unique_ptr<quorvel::FolderSync> fresh, held;
};

// Draws eight pictures, the two syncs in four looks. The syncs are built once and serve all looks,
// since nothing in the loop presses or changes them.
TEST_F(FilesGallery, TheFolderSyncEntryInEachLook) {
    client_gallery::WindowServices real;
    quorvel::FilesStore &store = relay.member(QStringLiteral("Ann"), relay.ann);
    GallerySyncs syncs;
    for (const FilesLook &look : kFilesLooks) {
        for (const char *which : {"fresh", "held"}) {
            const QSize size(1100, 720);
            client_gallery::ClientShot shot({look.theme, 2, look.text, size});
            ClientHost host(&shot.state, &shot.keys, nullptr, real.services());
            const QByteArray key = accountKey;
            QPointer<quorvel::FilesStore> live(&store);
            // The page is given the sync through a QPointer, while syncs, declared outside the
            // loops, keeps it alive beyond each window.
            QPointer<quorvel::FolderSync> sync = QString::fromLatin1(which) == u"fresh" ? syncs.fresh.get() : syncs.held.get();
            host.useFiles(
                [live, sync, &shot]() {
                    quorvel::FilesScreenServices s;
                    s.store = live;
                    s.state = &shot.state;
                    s.folderSync = sync;
                    return s;
                },
                [key]() -> QCoro::Task<std::optional<QByteArray>> { co_return key; });
            QWidget *window = host.open();
            window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            auto *shell = window->findChild<quorvel::shell::AppShell *>();
            ASSERT_TRUE(shell);
            settleFiles(shot.clock);
            shell->state()->go(QStringLiteral("files:mine"));
            auto *mine = window->findChild<quorvel::MyFilesScreen *>();
            ASSERT_TRUE(mine);
            ASSERT_TRUE(pumpUntil([&] { return mine->files() != nullptr; }, 10000));
            ASSERT_TRUE(pumpUntil([&] { return !sync->busy(); }, 20000));
            settleFiles(shot.clock);
            // Checked before the picture is taken: a page without the entry would still give a
            // picture, just one that shows nothing of the sync.
            ASSERT_TRUE(window->findChild<quorvel::FolderSyncEntry *>());
            shoot(shot, window, size, QStringLiteral("sync-") + QString::fromLatin1(which) + QLatin1Char('-') +
                                    QString::fromUtf8(look.name));
            delete window;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// Sheets and pages come in on the real clock: let them stand first.
void settleOpened(stelvane::FakeClock &clock) {
    // 640 ms on the fake clock, 400 ms of real time with the event loop running, then 640 ms more
    // on the fake clock to draw what the real timers have set going.
    settleFiles(clock, 40);
    QTest::qWait(400);
    settleFiles(clock, 40);
}

// Opens the menu of what stands under key by a secondary click.
bool menuAt(QWidget *window, const QString &key, stelvane::FakeClock &clock) {
    // Takes the last visible widget of that name and answers false if there is none, so callers
    // wrap the call in an assertion. Hidden ones are passed over, as an older page may still hold
    // a widget of the same name.
    QWidget *target = nullptr;
    for (QWidget *w : window->findChildren<QWidget *>(key))
        if (w->isVisible())
            target = w;
    if (!target)
        return false;
    auto *press = target->findChild<brisomar::BrisomarPressable *>();
    QWidget *at = press ? static_cast<QWidget *>(press) : target;
    // The press lists the right button among those held down and the release lists none, as with a
    // real mouse. Both go straight to the widget, so nothing lying over it can catch them.
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(8, 8), at->mapToGlobal(QPointF(8, 8)), Qt::RightButton,
                     Qt::RightButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(8, 8), at->mapToGlobal(QPointF(8, 8)), Qt::RightButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(at, &down);
    QCoreApplication::sendEvent(at, &up);
    settleOpened(clock);
    return true;
}

// The last visible sheet, or null. Being a child of the window is not enough: a sheet that has
// closed may still be there, hidden, until it is deleted.
quorvel::kit::ChoiceSheet *sheetOn(QWidget *window) {
    quorvel::kit::ChoiceSheet *out = nullptr;
    for (auto *s : window->findChildren<quorvel::kit::ChoiceSheet *>())
        if (s->isVisible())
            out = s;
    return out;
}

// The label must match in full, so "Delete" does not pick "Delete it and everything in it". It
// answers false if no sheet is open or no row fits.
bool chooseIn(QWidget *window, const QString &label, stelvane::FakeClock &clock) {
    auto *sheet = sheetOn(window);
    if (!sheet)
        return false;
    for (auto *row : sheet->rows())
        if (row->semanticLabel() == label) {
            row->activate();
            settleOpened(clock);
            // Leaves the loop at once, because the press may have closed the sheet and taken its
            // rows with it.
            return true;
        }
    return false;
}

// Sends Escape to the top sheet until none is left, so a sheet opened over another takes two
// rounds.
void closeSheets(QWidget *window, stelvane::FakeClock &clock) {
    while (auto *sheet = sheetOn(window)) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(sheet, &esc);
        settleFiles(clock, 40);
        // A sheet that ignores Escape would keep this loop running for ever, so it gives up if the
        // same one still stands. The old pointer is only compared, never followed, as its sheet
        // may be deleted by now.
        if (sheetOn(window) == sheet)
            break;
    }
}

// One filled drive serves all four looks, so no action may be carried through: the sheets are
// closed with Escape, and the rename page goes away with its window. A changed name or a missing
// folder would break the next look.
TEST_F(FilesGallery, RenameMoveDeleteAndSendInEachLook) {
    client_gallery::WindowServices real;
    quorvel::FilesStore &store = relay.member(QStringLiteral("Ann"), relay.ann);
    const quorvel::FilesChannel drive = quorvel::Drive::channelOf(accountKey);
    ASSERT_TRUE(pumpUntil([&] { return !store.of(drive).busy; }, 20000));
    fillDrive(store, drive, relay);
    // A friend with a long nickname to send to.
    quorvel::friends_testing::TestAccount self{.keys = stelvane::crypto::NetKeys::generate(), .name = QStringLiteral("ann")};
    auto port = std::make_shared<quorvel::friends_testing::FakeBuddiesPort>(self);
    quorvel::friends_testing::TestAccount other{.keys = stelvane::crypto::NetKeys::generate(), .name = QStringLiteral("noor")};
    quorvel::Buddy noor;
    noor.username = QStringLiteral("noor_from_the_allotment");
    noor.name = QStringLiteral("Noor, who keeps the bees at the far end of the allotment");
    noor.id = other.id();
    noor.key = other.key();
    stelvane::Json records = stelvane::Json::array();
    records.push_back(noor.toJson());
    // The friends are stored as the text of a JSON array with one record per friend. It must be in
    // the port before load() below reads it.
    port->stored = QString::fromStdString(records.dump());
    quorvel::Buddies buddies(port);
    buddies.ownNetwork = [] { return true; };
    waitFor(buddies.load());
    // The file is found by the start of its name, then used by its id, which is what the row's
    // object name "file-<id>" is made of.
    QString longFile;
    for (const quorvel::SpaceFile &f : store.of(drive).list.files.values())
        if (f.name.startsWith(QStringLiteral("A letter")))
            longFile = f.id;
    ASSERT_FALSE(longFile.isEmpty());
    for (const FilesLook &look : kFilesLooks) {
        const QSize size(1100, 720);
        client_gallery::ClientShot shot({look.theme, 2, look.text, size});
        ClientHost host(&shot.state, &shot.keys, nullptr, real.services());
        const QByteArray key = accountKey;
        QPointer<quorvel::FilesStore> live(&store);
        QPointer<quorvel::Buddies> friends(&buddies);
        host.useFiles(
            [live, friends, &shot]() {
                quorvel::FilesScreenServices s;
                s.store = live;
                s.state = &shot.state;
                // A shared pointer without an owner: it holds the store's address and deletes
                // nothing when the last copy goes. The store belongs elsewhere and must outlive
                // each user of this pointer.
                s.send.store = std::shared_ptr<quorvel::FilesStore>(std::shared_ptr<void>(), live.data());
                s.send.buddies = friends;
                s.send.ownNetwork = [] { return true; };
                return s;
            },
            [key]() -> QCoro::Task<std::optional<QByteArray>> { co_return key; });
        QWidget *window = host.open();
        window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto *shell = window->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        settleFiles(shot.clock);
        // Set before the page opens, so it comes up as a list and the file's row is there for its
        // menu.
        shot.state.set(QStringLiteral("files_view"), QStringLiteral("list"));
        shell->state()->go(QStringLiteral("files:mine"));
        auto *mine = window->findChild<quorvel::MyFilesScreen *>();
        ASSERT_TRUE(mine);
        ASSERT_TRUE(pumpUntil([&] { return mine->files() != nullptr; }, 10000));
        settleFiles(shot.clock);
        const QString name = QString::fromUtf8(look.name);
        const QString file = QStringLiteral("file-") + longFile;

        ASSERT_TRUE(menuAt(window, QStringLiteral("folder-Trips"), shot.clock));
        shoot(shot, window, size, QStringLiteral("menu-folder-") + name);
        ASSERT_TRUE(chooseIn(window, QStringLiteral("Move to folder"), shot.clock));
        shoot(shot, window, size, QStringLiteral("move-folder-") + name);
        // Sheets are closed before the next menu is opened; otherwise sheetOn could find the old
        // one and chooseIn would look among the wrong rows.
        closeSheets(window, shot.clock);
        ASSERT_TRUE(menuAt(window, QStringLiteral("folder-Trips"), shot.clock));
        ASSERT_TRUE(chooseIn(window, QStringLiteral("Delete"), shot.clock));
        shoot(shot, window, size, QStringLiteral("delete-folder-") + name);
        // This press must lead to one more question and not yet to the deletion, because the next
        // look opens the menu of the same folder again.
        ASSERT_TRUE(chooseIn(window, QStringLiteral("Delete it and everything in it"), shot.clock));
        shoot(shot, window, size, QStringLiteral("delete-everything-") + name);
        closeSheets(window, shot.clock);

        ASSERT_TRUE(menuAt(window, file, shot.clock));
        shoot(shot, window, size, QStringLiteral("menu-file-") + name);
        ASSERT_TRUE(chooseIn(window, QStringLiteral("Move to folder"), shot.clock));
        shoot(shot, window, size, QStringLiteral("move-file-") + name);
        closeSheets(window, shot.clock);
        ASSERT_TRUE(menuAt(window, file, shot.clock));
        ASSERT_TRUE(chooseIn(window, QStringLiteral("Send to a chat"), shot.clock));
        shoot(shot, window, size, QStringLiteral("send-sheet-") + name);
        closeSheets(window, shot.clock);
        ASSERT_TRUE(menuAt(window, file, shot.clock));
        ASSERT_TRUE(chooseIn(window, QStringLiteral("Rename"), shot.clock));
        // Rename opens a page and not a sheet, so it is polled for by type, with four frames at
        // each try to let it come in.
        ASSERT_TRUE(pumpUntil([&] {
            settleFiles(shot.clock, 4);
            auto *words = window->findChild<quorvel::FileWordsPage *>();
            return words && words->isVisible();
        }, 10000));
        // The page gets a longer time than a sheet: 120 frames, 1,920 ms on the fake clock, then
        // 400 ms of real time and 640 ms more on the fake one.
        settleFiles(shot.clock, 120);
        QTest::qWait(400);
        settleFiles(shot.clock, 40);
        shoot(shot, window, size, QStringLiteral("words-rename-") + name);
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

TEST_F(FilesGallery, TheWatchingBandInEachLook) {
    client_gallery::WindowServices real;
    quorvel::VoiceChannel films = quorvel::VoiceChannel::make(QStringLiteral("Films"),
                                                              quorvel::SpaceKind(quorvel::SpaceKind::Files), {});
    // Declared before the call, which keeps its address, so it is destroyed after it.
    stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
    quorvel::VoiceSession call{films, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt,
                               [](const QString &) { return false; }};
    call.me = [] { return QStringLiteral("me00"); };
    // Whatever the call sends goes nowhere: this test has one side only, and the band is drawn
    // from local state.
    call.sendPort = [](const QString &, const QByteArray &) {};
    call.markJoined();
    quorvel::WatchTogether watch{quorvel::WatchSetup{}};
    // The call is marked as joined before it is followed. The watch gets a plain pointer to it,
    // which is taken back at the end of the test.
    watch.followSession(&call);
    quorvel::SpaceFile file;
    file.id = QString(32, QLatin1Char('1'));
    file.name = QStringLiteral("The allotment open day, filmed from the bee hives to the compost heaps, part two.mp4");
    for (const FilesLook &look : kFilesLooks)
        for (bool inSpace : {true, false}) {
            const QSize size(900, 300);
            client_gallery::ClientShot shot({look.theme, 2, look.text, size});
            ClientHost host(&shot.state, &shot.keys, nullptr, real.services());
            QWidget *window = host.open();
            window->resize(size);
            window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            auto *shell = window->findChild<quorvel::shell::AppShell *>();
            ASSERT_TRUE(shell);
            settleFiles(shot.clock);
            quorvel::WatchingLineServices s;
            s.watch = &watch;
            // Decides between the two pictures of each look: with the space found the band is
            // drawn as "here", without it as "elsewhere". The space is captured by copy, so the
            // lambda does not lean on the test's variable.
            s.spaceOf = [inSpace, films](QString) -> std::optional<quorvel::VoiceChannel> {
                return inSpace ? std::optional<quorvel::VoiceChannel>(films) : std::nullopt;
            };
            auto *page = new QWidget;
            auto *col = new QVBoxLayout(page);
            col->addWidget(new quorvel::WatchingLine(s));
            // The stretch takes up the rest of the 300 high page, so the band keeps its own height
            // at the top instead of being spread over it.
            col->addStretch(1);
            shell->state()->show(page, {.section = {}, .showing = QStringLiteral("watching"), .thread = {}});
            // Started once the page is up, so the band has to appear on a standing page. One watch
            // serves all eight passes, and each stops it again before its window goes.
            watch.start(file, films);
            settleOpened(shot.clock);
            shoot(shot, window, size, QStringLiteral("watching-") + (inSpace ? QStringLiteral("here-") : QStringLiteral("elsewhere-")) +
                                    QString::fromUtf8(look.name));
            watch.stop();
            delete window;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    // Lets go of the call while both objects are still alive.
    watch.followSession(nullptr);
}


// A failed upload that may be tried again offers "Try again" with the
// clockwise arrow, and the press puts it back in the queue.
TEST_F(FilesGallery, AFailedUploadOffersTryAgainWithTheClockwiseArrow) {
    client_gallery::WindowServices real;
    quorvel::FilesStore &store = relay.member(QStringLiteral("Ann"), relay.ann);
    const quorvel::FilesChannel drive = quorvel::Drive::channelOf(accountKey);
    const QSize size(1100, 720);
    client_gallery::ClientShot shot({"light", 2, 100, size});
    ClientHost host(&shot.state, &shot.keys, nullptr, real.services());
    const QByteArray key = accountKey;
    QPointer<quorvel::FilesStore> live(&store);
    host.useFiles(
        [live, &shot]() {
            quorvel::FilesScreenServices s;
            s.store = live;
            s.state = &shot.state;
            return s;
        },
        [key]() -> QCoro::Task<std::optional<QByteArray>> { co_return key; });
    QWidget *window = host.open();
    auto *shell = window->findChild<quorvel::shell::AppShell *>();
    ASSERT_TRUE(shell);
    settleFiles(shot.clock);
    shell->state()->go(QStringLiteral("files:mine"));
    auto *mine = window->findChild<quorvel::MyFilesScreen *>();
    ASSERT_TRUE(mine);
    ASSERT_TRUE(pumpUntil([&] { return mine->files() != nullptr; }, 10000));
    ASSERT_TRUE(pumpUntil([&] { return !store.of(drive).busy; }, 20000));
    // A real file, unlike the invented rows in the gallery above: pressing "Try again" puts the
    // upload back to work, and that needs something to read.
    const QString local = relay.local(QStringLiteral("scan.pdf"), 80'000);
    auto failed = quorvel::Transfer::_up(QStringLiteral("application/pdf"), QStringLiteral("scan.pdf"), false, local,
                                         80'000, drive);
    failed->state = quorvel::TransferState::failed;
    failed->error = QStringLiteral("The relay went away.");
    failed->id = QStringLiteral("retry-1");
    // The store's list and the test hold the same transfer, which is how the check at the end sees
    // the state that the press has changed.
    store.transfers.push_back(failed);
    // The transfer was added behind the page's back, so the page is rebuilt to give it a row.
    mine->files()->rebuild();
    settleFiles(shot.clock);
    auto *row = window->findChild<QWidget *>(QStringLiteral("transfer-retry-1"));
    ASSERT_TRUE(row);
    // The button is known by its tooltip, so a change of that wording must be made here as well.
    quorvel::kit::RoundButton *again = nullptr;
    for (auto *b : row->findChildren<quorvel::kit::RoundButton *>())
        if (b->toolTip() == u"Try again")
            again = b;
    ASSERT_TRUE(again);
    auto *mark = again->findChild<brisomar::AppIcon *>();
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->icon().nameText(), QStringLiteral("rotate-cw"));
    // Taken before the click, while the row still shows the failure and its button.
    shoot(shot, window, size, QStringLiteral("upload-try-again"));
    // A real click at the centre of the button, so the way from mouse to action is tested, which
    // activate() would skip.
    QTest::mouseClick(again->pressable(), Qt::LeftButton, {}, again->pressable()->rect().center());
    // Asks only that the transfer is no longer failed. It may be waiting or already running by
    // now, depending on how soon the queue takes it up.
    EXPECT_NE(failed->state, quorvel::TransferState::failed);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace stelvane::admin
