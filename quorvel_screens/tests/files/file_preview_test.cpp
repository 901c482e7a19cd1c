// The preview page and My files over a real files store on loopback.
#include "quorvel_screens/tests/files/files_rig.h"
#include "quorvel_messaging/tests/recorder/recorder_room.h"
#include "quorvel_screens/files/files_parts.h"
#include "quorvel_screens/recordings/recording_drawers.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "stelvane_voice/record/track_player.h"
#include "quorvel_screens/files/file_preview.h"
#include "quorvel_screens/files/my_files.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_icons/src/icon_data.h"

#include <QFile>

namespace quorvel {
namespace {

using files_screens_testing::FilesRelay;
using files_screens_testing::FilesWindow;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// Searches one page rather than the window, since several preview pages can be stacked there with
// widgets of the same names. Hidden ones are skipped, and null means that nothing of that name is
// to be seen.
QWidget *previewShown(QWidget *page, const QString &key) {
    for (QWidget *w : page->findChildren<QWidget *>(key))
        if (w->isVisible())
            return w;
    return nullptr;
}

TEST(FilePreviewLimits, TextStartsAndPictureSizes) {
    QTemporaryDir dir;
    struct TextCase {
        qint64 size;
        bool truncated;
    };
    // The limit is 256 x 1024 = 262,144 bytes. A file of just that size is whole; one byte more is
    // marked as cut, and both give a text of 262,144.
    for (const TextCase c : {TextCase{262144, false}, TextCase{262145, true}}) {
        const QString path = dir.filePath(QStringLiteral("t%1.txt").arg(c.size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(c.size, 'a'));
        f.close();
        const auto start = file_preview::readStart(path);
        ASSERT_TRUE(start);
        EXPECT_EQ(start->truncated, c.truncated) << c.size;
        EXPECT_EQ(start->text.size(), 262144);
    }
    // A file that can't be read gives no value, which differs from an empty text.
    EXPECT_FALSE(file_preview::readStart(dir.filePath(QStringLiteral("none"))));
    // The limit itself, 8 x 1024 x 1024 bytes, is still included.
    EXPECT_TRUE(file_preview::decodesFromMemory(8388608));
    EXPECT_FALSE(file_preview::decodesFromMemory(8388609));
    // Twice the width times the pixel ratio, kept from 256 to 8192: 800 x 2 x 2 = 3200, 100 x 1 x
    // 2 = 200 is raised to 256, and 5000 x 2 x 2 = 20,000 is cut.
    EXPECT_EQ(file_preview::decodeWidth(100, 1), 256);
    EXPECT_EQ(file_preview::decodeWidth(800, 2), 3200);
    EXPECT_EQ(file_preview::decodeWidth(5000, 2), 8192);
    // The ending is found whatever its case and named in small letters. For "You" the sentence
    // speaks of where the file came from; for someone else it ends with the name, as the last 11
    // characters show below.
    EXPECT_EQ(file_preview::runsWarning(QStringLiteral("Setup.EXE"), QStringLiteral("You")),
              QStringLiteral("This is a .exe file: it runs a program when opened, so it isn't opened from here. Open "
                             "it yourself only if you trust where it came from."));
    EXPECT_EQ(file_preview::runsWarning(QStringLiteral("a.bat"), QStringLiteral("Noor")).right(11),
              QStringLiteral("trust Noor."));
}

// The page's pills: a strong one in the look's strong fill (the accent under a
// preset), a plain one "app-paper-2" even while pressed, and under the retro
// chrome the chrome's retro button 40 high that runs the pill's action.
TEST(FilePagePills, StrongFillFollowsTheLookAndTheRetroChromeGivesItsButton) {
    namespace lucide = stelvane::icons::lucide;
    // Reads the painted colour two pixels from the top edge, halfway across, so that the label in
    // the middle of the pill isn't what gets measured.
    auto fillOf = [](FilesPill *pill) {
        const QImage shot = pill->grab().toImage();
        return shot.pixelColor(shot.width() / 2, 2).name();
    };
    for (const QString &preset : {QString(), QStringLiteral("mist")}) {
        brisomar::testing::Themed ui(QStringLiteral("light"), 1, false, preset);
        auto *open = ui.add(new FilesPill(QStringLiteral("Open"), lucide::externalLink, true, [] {}));
        open->setPageLook(true);
        auto *down = ui.add(new FilesPill(QStringLiteral("Download"), lucide::download, false, [] {}));
        down->setPageLook(true);
        ui.show();
        stelvane::testing::saveShot(ui.window.grab().toImage(),
                                    QStringLiteral("files-page-pills-") + (preset.isEmpty() ? "plain" : preset), &ui.window);
        const auto t = ui.tokens();
        // Without a preset the strong pill is filled with the ink colour, and with one it takes
        // the accent.
        EXPECT_EQ(fillOf(open), t->color(preset.isEmpty() ? "app-ink" : "app-accent").name()) << preset.toStdString();
        // The button is held down while the colours are read, because a pressed look is where a
        // plain pill might otherwise change its fill.
        QTest::mousePress(down, Qt::LeftButton, {}, down->rect().center());
        EXPECT_EQ(down->inks(true).first.name(), t->color("app-paper-2").name());
        QTest::mouseRelease(down, Qt::LeftButton, {}, down->rect().center());
        EXPECT_EQ(fillOf(down), t->color("app-paper-2").name());
    }
    brisomar::testing::Themed retro(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    // Counts the runs of the strong pill's action and is captured by reference, so it has to
    // outlive the click below.
    int runs = 0;
    auto *open = retro.add(new FilesPill(QStringLiteral("Open"), lucide::externalLink, true, [&] { ++runs; }));
    open->setPageLook(true);
    auto *down = retro.add(new FilesPill(QStringLiteral("Download"), lucide::download, false, [] {}));
    down->setPageLook(true);
    retro.show();
    stelvane::testing::saveShot(retro.window.grab().toImage(), QStringLiteral("files-page-pills-dialup"), &retro.window);
    // Under this preset the pill holds a retro button, and the click goes to that button and not
    // to the pill.
    ASSERT_TRUE(open->retro());
    EXPECT_DOUBLE_EQ(open->retro()->bevelRect().height(), 40);
    QTest::mouseClick(open->retro(), Qt::LeftButton, {}, open->retro()->rect().center());
    // Exactly one: the click must not run the action once through the button and again through the
    // pill around it.
    EXPECT_EQ(runs, 1);
}

TEST(FilePreviewOnRelay, AScriptWarnsWithoutOpenAndADeletedFileSaysSo) {
    FilesRelay relay;
    // Two stores for one account. This one uploads, renames and deletes; the other feeds the
    // pages, so a change shows up there after that store refreshes.
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    auto &b = relay.member(QStringLiteral("Ann"), relay.ann);
    // A text one byte over what the viewer reads.
    ASSERT_TRUE(QDir().mkpath(relay.dir.filePath(QStringLiteral("local"))));
    const QString longPath = relay.dir.filePath(QStringLiteral("local/long.txt"));
    {
        // The block closes the file at its end, so the bytes are written out before the upload
        // reads them.
        QFile f(longPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(262145, 'a'));
    }
    a.upload(relay.channel, {relay.local(QStringLiteral("tool.sh"), 300), relay.local(QStringLiteral("plan.pdf"), 500),
                             longPath});
    ASSERT_TRUE(pumpUntil([&] { return a.of(relay.channel).list.files.size() == 3; }, 30000));
    SpaceFile tool, notes, longText;
    // Sorts the records into their variables by name, without relying on the order of the map.
    // Whatever is neither of the two named files lands in notes, which here is plan.pdf.
    for (const SpaceFile &f : a.of(relay.channel).list.files.values())
        (f.name == QLatin1String("tool.sh") ? tool : f.name == QLatin1String("long.txt") ? longText : notes) = f;
    FilesWindow w;
    FilesScreenServices s;
    s.store = &b;
    // The store behind the pages must know the uploaded files before a page asks for one of them.
    waitFor(b.of(relay.channel).refresh());
    auto *page = new FilePreviewScreen(relay.channel, tool, s);
    w.nav->pushOverFirst(page, stelvane::view::Transition::instant());
    w.ui.window.show();
    ASSERT_TRUE(pumpUntil(
        [&] {
            w.settle();
            return page->path().has_value();
        },
        20000))
        << [&] {
               auto *note = qobject_cast<QLabel *>(previewShown(page, QStringLiteral("preview-note")));
               return note ? note->text().toStdString() : std::string("no note");
           }();
    w.settle();
    // A script gets the warning and its words to read, but no button to open it.
    EXPECT_TRUE(previewShown(page, QStringLiteral("preview-runs")));
    EXPECT_TRUE(previewShown(page, QStringLiteral("preview-words")));
    EXPECT_FALSE(previewShown(page, QStringLiteral("preview-open")));
    // The text is read aside, in place of the grey lines.
    ASSERT_TRUE(pumpUntil([&] { return previewShown(page, QStringLiteral("preview-text")) != nullptr; }, 10000));
    EXPECT_FALSE(previewShown(page, QStringLiteral("preview-opening")));
    EXPECT_FALSE(previewShown(page, QStringLiteral("preview-truncated")));
    // The header offers Download from 640 wide on.
    for (const int width : {640, 639, 640}) {
        // The width goes over the limit and back, so the button must go away at 639 and also
        // return at 640.
        w.resize(width);
        EXPECT_EQ(previewShown(page, QStringLiteral("preview-download")) != nullptr, width >= 640) << width;
    }

    auto *longPage = new FilePreviewScreen(relay.channel, longText, s);
    w.nav->push(longPage, stelvane::view::Transition::instant());
    ASSERT_TRUE(pumpUntil(
        [&] {
            w.settle();
            return previewShown(longPage, QStringLiteral("preview-truncated")) != nullptr;
        },
        20000));
    auto *read = qobject_cast<QLabel *>(previewShown(longPage, QStringLiteral("preview-text")));
    ASSERT_TRUE(read);
    // The file has 262,145 bytes, so exactly one is left off.
    EXPECT_EQ(read->text().size(), 262144);

    auto *other = new FilePreviewScreen(relay.channel, notes, s);
    w.nav->push(other, stelvane::view::Transition::instant());
    ASSERT_TRUE(pumpUntil(
        [&] {
            w.settle();
            return previewShown(other, QStringLiteral("preview-open")) != nullptr;
        },
        20000))
        << [&] {
               // When the wait fails, this lists the named widgets that are visible, which tells
               // what state the page stopped in.
               std::string names;
               for (QWidget *c : other->findChildren<QWidget *>())
                   if (c->isVisible() && !c->objectName().isEmpty())
                       names += c->objectName().toStdString() + " ";
               return names;
           }();
    // Renamed on another device: the title follows the record.
    waitFor(a.of(relay.channel).refresh());
    // Both stores refresh around the change: the first so that it works from current records, the
    // second so that the page, which isn't reopened, hears of it.
    ASSERT_TRUE(waitFor(a.renameFile(relay.channel, notes, QStringLiteral("plan v2.pdf"))));
    waitFor(b.of(relay.channel).refresh());
    ASSERT_TRUE(pumpUntil(
        [&] {
            w.settle();
            auto *name = qobject_cast<QLabel *>(previewShown(other, QStringLiteral("preview-name")));
            return name && name->text() == QStringLiteral("plan v2.pdf");
        },
        10000));
    // Another device deletes it: the page says so.
    waitFor(a.of(relay.channel).refresh());
    // The record is looked up by id after the rename, as the copy in notes still has the old name.
    ASSERT_TRUE(waitFor(a.deleteFile(relay.channel, *a.of(relay.channel).list.files.find(notes.id))));
    waitFor(b.of(relay.channel).refresh());
    ASSERT_TRUE(pumpUntil(
        [&] {
            w.settle();
            auto *note = qobject_cast<QLabel *>(previewShown(other, QStringLiteral("preview-note")));
            return note && note->text() == QStringLiteral("This file was removed from the space.");
        },
        10000));
}

// Videos play at once, except an .mp4 that may be a call recording: read
// once here, it opens in the mixer over its card.
TEST(FilePreviewOnRelay, VideosPlayAndACallRecordingOpensInTheMixer) {
    namespace record = stelvane::voice::record;
    // Sound goes to a GStreamer sink that drops it but keeps time, so playing works on a machine
    // without an audio device. The setting belongs to the player class, which is why the test sets
    // it again at its end.
    record::TrackPlayer::setSink("fakesink sync=true");
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    auto &b = relay.member(QStringLiteral("Ann on a laptop"), relay.ann); // a cache of its own
    QTemporaryDir kept;
    CallRecorder recorder;
    recorder.setFolder(kept.path());
    const QString local = relay.dir.filePath(QStringLiteral("local"));
    ASSERT_TRUE(QDir().mkpath(local));
    // Three tracks, of which the first is the mix of everyone. The page later names just Ann and
    // Bo as the people.
    const record::Recording made = testing::toneRecording(local, QStringLiteral("REC0A"), {"Everyone", "Ann", "Bo"});
    a.upload(relay.channel, {made.path, relay.local(QStringLiteral("clip.mov"), 400), relay.local(QStringLiteral("clip.mp4"), 400)});
    ASSERT_TRUE(pumpUntil([&] { return a.of(relay.channel).list.files.size() == 3; }, 30000));
    waitFor(b.of(relay.channel).refresh());
    // The records are taken from the store that feeds the pages, and looked up by name below.
    std::map<QString, SpaceFile> named;
    for (const SpaceFile &f : b.of(relay.channel).list.files.values())
        named[f.name] = f;
    FilesWindow w;
    FilesScreenServices s;
    s.store = &b;
    s.recorder = &recorder;
    w.ui.window.show();
    w.settle();
    // Counts the pages that exist, visible or not. Earlier ones stay in the stack, so each player
    // opened adds one.
    auto videoPages = [&] { return w.ui.window.findChildren<recordings::VideoScreen *>().size(); };

    // Not an .mp4: the player, from the stream, without a preview.
    openSpaceFile(w.first, relay.channel, named.at(QStringLiteral("clip.mov")), s);
    w.settle();
    EXPECT_EQ(videoPages(), 1);
    // An .mp4 here that is no recording plays its copy at once.
    ASSERT_TRUE(waitFor(b.fetch(relay.channel, named.at(QStringLiteral("clip.mp4")))).size() > 0);
    // The copy was fetched beforehand, so the check for a recording can be made on it without a
    // preview page to bring the file.
    openSpaceFile(w.first, relay.channel, named.at(QStringLiteral("clip.mp4")), s);
    // The file has to be read before it is known to be no recording, so the player comes after a
    // moment and not at once.
    ASSERT_TRUE(pumpUntil([&] { return videoPages() == 2; }, 20000));
    EXPECT_FALSE(w.ui.window.findChild<FilePreviewScreen *>());

    // Named as a recording (in upper case) and not here: the page brings it,
    // finds the recording, and opens the mixer over its card.
    openSpaceFile(w.first, relay.channel, named.at(QStringLiteral("REC0A.mp4")), s);
    w.settle();
    auto *page = w.ui.window.findChild<FilePreviewScreen *>();
    ASSERT_TRUE(page);
    // Three things have to happen first: the page brings the file, recognises the recording in it,
    // and opens the drawer.
    ASSERT_TRUE(pumpUntil([&] { return w.ui.window.findChild<recordings::RecordingPlaybackDrawer *>() != nullptr; }, 30000));
    ASSERT_TRUE(page->recording());
    EXPECT_EQ(page->recording()->people, (QStringList{QStringLiteral("Ann"), QStringLiteral("Bo")}));
    // The mixer plays the copy the page brought, not a second one.
    EXPECT_EQ(page->recording()->path, *page->path());
    w.settle();
    // Under the mixer's drawer: the card as the page holds it.
    auto onCard = [page](const QString &key) -> FilesPill * {
        // Asks whether the pill would show if the page did, so the answer stays right while the
        // mixer's drawer covers the page.
        for (auto *p : page->findChildren<FilesPill *>(key))
            if (p->isVisibleTo(page))
                return p;
        return nullptr;
    };
    auto *mixer = onCard(QStringLiteral("preview-mixer"));
    auto *play = onCard(QStringLiteral("preview-play"));
    ASSERT_TRUE(mixer && play);
    // The card has one strong pill, and for a recording that is the mixer's.
    EXPECT_TRUE(mixer->strong());
    EXPECT_FALSE(play->strong()) << "Play gives way to the mixer";
    EXPECT_FALSE(onCard(QStringLiteral("preview-open")));
    // Still the two from before: the recording opened the mixer and no player.
    EXPECT_EQ(videoPages(), 2);
    record::TrackPlayer::setSink("autoaudiosink");
}

// Without an account's drive the callout stands the look's space 4 in.
TEST(MyFilesOnRelay, TheCalloutKeepsTheLooksStepFromTheEdge) {
    FilesWindow w;
    const brisomar::ShippedSheets texts = brisomar::loadShippedSheets();
    // The extra rule comes last and so overrides the step in the shipped sheets. With 22 in its
    // place, a margin written as a fixed number would be found out.
    w.ui.theme_->setSheet(std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parseAll(
        {texts.tokens, texts.ink, texts.app, ":root { --brisomar-space-4: 22px; }"})));
    // No store is given either; without a drive key the page must settle and show its callout all
    // the same.
    auto *without = new MyFilesScreen({}, []() -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
    w.nav->pushOverFirst(without, stelvane::view::Transition::instant());
    w.ui.window.show();
    ASSERT_TRUE(pumpUntil([&] { return without->settled(); }, 5000));
    w.settle();
    QWidget *says = previewShown(without, QStringLiteral("my-files-says"));
    ASSERT_TRUE(says);
    // The space is kept by the layout around the callout, so the margins are read from its parent,
    // and they hold on all four sides.
    EXPECT_EQ(says->parentWidget()->layout()->contentsMargins(), QMargins(22, 22, 22, 22));
}

TEST(MyFilesOnRelay, TheDriveOpensWithItsKeyAndSaysSoWithout) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    FilesWindow w;
    FilesScreenServices s;
    s.store = &a;
    auto *without = new MyFilesScreen(s, [] () -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
    w.nav->pushOverFirst(without, stelvane::view::Transition::instant());
    w.ui.window.show();
    ASSERT_TRUE(pumpUntil([&] { return without->settled(); }, 5000));
    w.settle();
    EXPECT_TRUE(previewShown(without, QStringLiteral("my-files-says")));
    // Without a key there is no channel to show, so the page holds no list of files even though a
    // store is there.
    EXPECT_EQ(without->files(), nullptr);

    const QByteArray key(32, 'q');
    // The key is copied into the lambda, and the coroutine reads it from there, so the page has to
    // keep the lambda for as long as the task runs.
    auto *mine = new MyFilesScreen(s, [key]() -> QCoro::Task<std::optional<QByteArray>> { co_return key; });
    w.nav->push(mine, stelvane::view::Transition::instant());
    ASSERT_TRUE(pumpUntil([&] { return mine->files() != nullptr; }, 5000));
    // The channel follows from the key alone, so the test can work out the same one and compare
    // its seed with the page's name.
    const FilesChannel drive = Drive::channelOf(key);
    EXPECT_EQ(mine->files()->objectName(), QStringLiteral("files-space-") + drive.seed);
    EXPECT_TRUE(mine->files()->mine());
    EXPECT_EQ(mine->files()->usagePage(), QStringLiteral("files/mine"));
    // The own drive takes uploads, signed with its own key.
    ASSERT_TRUE(pumpUntil([&] { return !a.of(drive).busy; }, 20000));
    mine->files()->add({PickedFile{false, relay.local(QStringLiteral("mine.txt"), 1500)}});
    // The upload is looked for in the store under the derived channel, which shows that it went to
    // the own drive and not to the space's channel.
    ASSERT_TRUE(pumpUntil([&] { return a.of(drive).list.files.size() == 1; }, 30000));
}

} // namespace
} // namespace quorvel
