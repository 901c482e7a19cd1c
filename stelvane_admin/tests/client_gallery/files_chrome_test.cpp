// My files through the client's real root, on a files store over the
// project's relay on loopback: the toolbar's words and icons, the file
// menu's title, the folder chips under a look's preset, the quota line and
// the marks over the grid's tiles.
#include "stelvane_base/testing/marked_words.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/client_gallery/files_gallery_rig.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/components/field_core.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/files/drive.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_messaging/files/local_thumbs.h"
#include "quorvel_screens/files/files_parts.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/files/file_face.h"
#include "quorvel_screens/files/file_preview.h"
#include "quorvel_screens/files/my_files.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/tests/files/files_rig.h"
#include "stelvane_base/words.h"

#include <QApplication>
#include <QBuffer>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>

namespace stelvane::admin {
namespace {

using quorvel::files_screens_testing::FilesRelay;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// Only the sync folder is set; the other dependencies keep their defaults. The path lies inside
// the test's temporary directory, so what is kept there goes away with that directory.
quorvel::FolderSyncDeps syncDeps(const QTemporaryDir &dir) {
    quorvel::FolderSyncDeps d;
    d.syncFolder = dir.filePath(QStringLiteral("folder-sync"));
    return d;
}

// My files opened from the shell of the client's window.
struct ChromeMine {
    // Members are initialised in the order they stand here and destroyed in the reverse order. The
    // relay comes first because the store below is a reference got from it, and so it also
    // outlives the host and the services that use that store.
    FilesRelay relay;
    client_gallery::WindowServices real;
    quorvel::FilesStore &store = relay.member(QStringLiteral("Ann"), relay.ann);
    // The channel is worked out from 32 bytes of 'm', the same key that open() hands to the host.
    // Both must stay alike, or the tests would look at one drive while the page shows another.
    const quorvel::FilesChannel drive = quorvel::Drive::channelOf(QByteArray(32, 'm'));
    QTemporaryDir dir;
    // Built from dir, so it must stay below it. It is then also destroyed before the temporary
    // directory is removed.
    quorvel::FolderSync sync{syncDeps(dir)};
    // Thumbnails made here, when a test asks for them.
    std::unique_ptr<quorvel::LocalThumbs> thumbs;
    // Holds the state, the keys and the clock that the window is given. The host takes pointers
    // into it, so it has to stand above the host and outlive it.
    client_gallery::ClientShot shot{{"light", 1, 100, QSize(1100, 720)}};
    std::unique_ptr<ClientHost> host;
    // Null until open() has run. The destructor deletes it, and deleting null does nothing, so a
    // test that stops before the window is made still ends cleanly.
    QWidget *window = nullptr;
    quorvel::FilesSpaceScreen *page = nullptr;

    // Builds the host, opens the window, goes to My files and waits until the drive is listed. It
    // returns void because the ASSERT macros need that, and a failed ASSERT leaves this function
    // but not its caller. Callers therefore wrap it in ASSERT_NO_FATAL_FAILURE; without that a
    // test would go on with page still null.
    void open() {
        host = std::make_unique<ClientHost>(&shot.state, &shot.keys, nullptr, real.services());
        // The lambda below keeps this guarded pointer by value. It turns null by itself if the
        // store is destroyed first, so the services would then carry null and not a dangling
        // address.
        QPointer<quorvel::FilesStore> live(&store);
        host->useFiles(
            [live, this]() {
                // Filled in anew on each call, from the members as they are at that moment. A test
                // that wants its own thumbnails must set thumbs before open(), or the page may be
                // handed null.
                quorvel::FilesScreenServices s;
                s.store = live;
                s.state = &shot.state;
                s.folderSync = &sync;
                s.thumbs = thumbs.get();
                return s;
            },
            []() -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray(32, 'm'); });
        window = host->open();
        auto *shell = window->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        files_gallery::settle(shot.clock, 12);
        // The screen is looked up after this change of route, once the shell has had time to
        // settle on its first page.
        shell->state()->go(QStringLiteral("files:mine"));
        auto *mine = window->findChild<quorvel::MyFilesScreen *>();
        ASSERT_TRUE(mine);
        // The screen exists before its files page does: files() stays null until the key has come.
        // Only after this wait can page be taken, and it is used unchecked by the tests from then
        // on.
        ASSERT_TRUE(pumpUntil([&] { return mine->files() != nullptr; }, 10000));
        page = mine->files();
        // Waits for the first listing to end, so that a test's own upload does not run into it and
        // the page is drawn from a finished list.
        ASSERT_TRUE(pumpUntil([&] { return !store.of(drive).busy; }, 20000));
        files_gallery::settle(shot.clock, 12);
    }
    // Uploads local files to the drive and leaves the page showing them at rest. Like open() it
    // reports through ASSERT, so callers wrap it the same way.
    void add(const QStringList &paths) {
        store.upload(drive, paths);
        // Counts the files on the drive, not these very paths: with two paths it waits for a list
        // of at least two. That is enough on a drive that was empty before, which is how the tests
        // use it, with one call each.
        ASSERT_TRUE(pumpUntil([&] { return store.of(drive).list.files.size() >= paths.size(); }, 60000));
        // Finished transfers are dropped from the queue before the rebuild, so the page is not
        // drawn with entries for them. Those in other states stay.
        store.transfers.remove_if([](const auto &t) { return t->state == quorvel::TransferState::done; });
        page->rebuild();
        files_gallery::settle(shot.clock, 12);
    }
    // A destructor's body runs before the members are destroyed, so the window goes while the
    // host, the state and the store it uses still stand. Widgets that were handed to deleteLater
    // wait for an event loop that will not turn again here; sending the DeferredDelete events by
    // hand destroys them now, before those members go too.
    ~ChromeMine() {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The shown widget of that name (rebuilt rows leave hidden ones to go later).
QWidget *shownNamed(QWidget *in, const QString &name) {
    // The search goes through the whole tree below the widget but leaves out the widget itself. A
    // child counts as visible only when its ancestors are shown too, so one on a hidden page is
    // passed over. With no match the result is null, which callers have to check before use.
    for (QWidget *w : in->findChildren<QWidget *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// The point is in the widget's own logical pixels, while the picture is in device pixels. At a
// ratio of 2, the point (8, 3) is read at (16, 6).
QColor chromeColorAt(QWidget *w, QPoint at) { return w->grab().toImage().pixelColor(at * w->devicePixelRatioF()); }

// The page's own words go through the app's words table; the sort control
// shows the list-filter icon; the file menu's title says when as the rows do.
TEST(FilesChromeOnRoot, TheToolbarsWordsIconAndTheMenusTitle) {
    ChromeMine at;
    // Set before the window opens, because the words are looked up while the page is built. Two
    // texts get another word and the rest come back as they were asked, so the other labels stay
    // in English.
    stelvane::words::setTranslator([](const QString &text) {
        if (text == u"Search files")
            return QStringLiteral("Chercher");
        if (text == u"Sync a folder")
            return QStringLiteral("Synchroniser");
        return text;
    });
    ASSERT_NO_FATAL_FAILURE(at.open());
    ASSERT_NO_FATAL_FAILURE(at.add({at.relay.local(QStringLiteral("minutes.pdf"), 1200)}));
    auto *field = at.window->findChild<brisomar::BrisomarFieldCore *>(QStringLiteral("files-search"));
    ASSERT_TRUE(field && field->lineEdit());
    EXPECT_EQ(field->lineEdit()->placeholderText(), QStringLiteral("Chercher"));
    auto *choose = at.window->findChild<quorvel::FilesPill *>(QStringLiteral("folder-sync-choose"));
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose->label(), QStringLiteral("Synchroniser"));
    stelvane::words::setTranslator({});

    auto *sort = at.window->findChild<quorvel::FilesPill *>(QStringLiteral("files-sort"));
    ASSERT_TRUE(sort);
    // The icon is compared by its name, which does not depend on how it is drawn at this size or
    // in this look.
    EXPECT_EQ(sort->icon().nameText(), QStringLiteral("list-filter"));
    // Upload puts files on the space's drive.
    auto *upload = at.window->findChild<quorvel::FilesPill *>(QStringLiteral("files-upload"));
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->icon().nameText(), QStringLiteral("hard-drive-upload"));

    // One file was added to an empty drive, so the first value is that file. Its id is part of the
    // names of the widgets looked up from here on.
    const quorvel::SpaceFile file = at.store.of(at.drive).list.files.values().front();
    auto *more = at.window->findChild<QWidget *>(QStringLiteral("file-more-") + file.id);
    ASSERT_TRUE(more);
    // QTest sends the press straight to the widget it is given, without asking what lies under the
    // point. The innermost child at the middle is therefore looked up first, as a real pointer
    // would meet it, and the point is turned into that child's coordinates. A child that ignores
    // the press lets it go on to its parents.
    QWidget *under = more->childAt(more->rect().center());
    QWidget *target = under ? under : more;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(more, more->rect().center()));
    files_gallery::settle(at.shot.clock, 30);
    // The expected time is made from the file's own time and the app's clock, not written out, so
    // the test does not depend on when it runs.
    const QString when =
        quorvel::kit::common::listWhen(file.when(), QDateTime::fromMSecsSinceEpoch(stelvane::nowMs()));
    // One label has to start with the file's name and end with the time. What stands between them
    // is left open, and sheets that are not shown are searched as well.
    bool titled = false;
    for (auto *sheet : at.window->findChildren<quorvel::kit::ChoiceSheet *>())
        for (auto *l : sheet->findChildren<QLabel *>())
            titled = titled || (l->text().startsWith(file.name) && l->text().endsWith(QStringLiteral(" · ") + when));
    EXPECT_TRUE(titled) << "no menu titled with " << when.toStdString();
}

// Under a look's preset the selected folder chip takes the look's strong
// fill; the quota line stands under a hairline; a cached file's tile marks
// it, and its more button shows while the pointer is over it.
TEST(FilesChromeOnRoot, TheChipQuotaLineAndTileMarks) {
    ChromeMine at;
    ASSERT_NO_FATAL_FAILURE(at.open());
    ASSERT_NO_FATAL_FAILURE(at.add({at.relay.local(QStringLiteral("minutes.pdf"), 1200)}));
    const quorvel::SpaceFile file = at.store.of(at.drive).list.files.values().front();
    // Brings the file's content to this side before the grid is built, since the tile is to be
    // marked as one that is held here. The test goes on once the fetch has ended.
    waitFor(at.store.fetch(at.drive, file));
    // Works on a copy, starting from an empty one if the service has sent none yet, and then puts
    // it back. With 50,000 used of 100,000 the quota line has a half-full figure to show. This has
    // to happen before the rebuild below.
    quorvel::FilesInfo info = at.store.of(at.drive).info.value_or(quorvel::FilesInfo{});
    info.used = 50'000;
    info.quota = 100'000;
    at.store.of(at.drive).info = info;
    at.shot.state.set(QStringLiteral("files_view"), QStringLiteral("grid"));
    at.page->rebuild();
    files_gallery::settle(at.shot.clock, 12);
    // The preset goes on after the settings' change, which sets the look again.
    brisomar::BrisomarTheme *theme = qobject_cast<RovorirAdezizariApp *>(at.window)->theme();
    // setAttrs takes a full set, so the present attributes are copied and one is added. Starting
    // from an empty set would drop the others, such as the light theme.
    auto attrs = theme->tokens()->attrs();
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("mist"));
    theme->setAttrs(attrs);
    files_gallery::settle(at.shot.clock, 24);
    // Taken after the preset is on, so that the expected colours below are those of the new look
    // and not of the one the page opened with.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(at.page);
    ASSERT_TRUE(t);

    QWidget *all = shownNamed(at.window, QStringLiteral("folder-all"));
    ASSERT_TRUE(all);
    const QColor strong = quorvel::backgrounds::strongFill(*t).first;
    // Guards the next check: if the preset's fill were the same as the plain ink, a chip that took
    // no notice of the preset could pass.
    ASSERT_NE(strong.rgb(), t->color(QStringLiteral("app-ink")).rgb()) << "the preset's strong fill is its accent";
    // Read two pixels below the top edge at half the width, which keeps clear of the chip's ends
    // and of its label.
    EXPECT_EQ(chromeColorAt(all, QPoint(all->width() / 2, 2)).rgb(), strong.rgb());

    QWidget *quota = shownNamed(at.window, QStringLiteral("files-quota-line"));
    ASSERT_TRUE(quota);
    // A hairline along its top: its first row of pixels is not its ground.
    EXPECT_NE(chromeColorAt(quota, QPoint(8, 0)).rgb(), chromeColorAt(quota, QPoint(8, 3)).rgb());

    QWidget *tile = shownNamed(at.window, QStringLiteral("tile-") + file.id);
    ASSERT_TRUE(tile);
    // Found by plain findChild and not by shownNamed, because the more button exists but is hidden
    // until the pointer comes; shownNamed would give null for it.
    QWidget *here = tile->findChild<QWidget *>(QStringLiteral("tile-here-") + file.id);
    QWidget *tileMore = tile->findChild<QWidget *>(QStringLiteral("tile-more-") + file.id);
    ASSERT_TRUE(here && tileMore);
    EXPECT_TRUE(here->isVisible());
    EXPECT_FALSE(tileMore->isVisible());
    // No real pointer moves in a test, so the enter event is made by hand and sent straight to the
    // tile. The two marks then change places, which the four visibility checks around it follow.
    QEnterEvent enter(QPointF(tile->rect().center()), QPointF(tile->rect().center()),
                      QPointF(tile->mapToGlobal(tile->rect().center())));
    QApplication::sendEvent(tile, &enter);
    files_gallery::settle(at.shot.clock, 4);
    EXPECT_TRUE(tileMore->isVisible()) << "no more button while the pointer is over it";
    EXPECT_FALSE(here->isVisible());
}

// Under the bevelled chrome the toolbar and the folder bar stand on the
// chrome's ground, and the files below them on the page's paper.
TEST(FilesChromeOnRoot, UnderTheBevelTheBarsStandOnTheChromeAndTheFilesOnPaper) {
    ChromeMine at;
    ASSERT_NO_FATAL_FAILURE(at.open());
    ASSERT_NO_FATAL_FAILURE(at.add({at.relay.local(QStringLiteral("minutes.pdf"), 1200)}));
    brisomar::BrisomarTheme *theme = qobject_cast<RovorirAdezizariApp *>(at.window)->theme();
    auto attrs = theme->tokens()->attrs();
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
    theme->setAttrs(attrs);
    files_gallery::settle(at.shot.clock, 24);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(at.page);
    ASSERT_TRUE(t);
    // Makes sure that the preset really brings the bevelled chrome; without it the colours below
    // would say nothing about that look.
    ASSERT_TRUE(quorvel::kit::settings_kit::bevel(*t));
    // Read as in a style sheet: the chrome's own colour if the look sets one, otherwise the second
    // paper.
    const QRgb chrome = t->colorOf(QStringLiteral("var(--app-chrome, var(--app-paper-2))")).rgb();
    const QRgb paper = t->colorOf(QStringLiteral("var(--app-paper)")).rgb();
    // The bars and the list can only be told apart if these two differ.
    ASSERT_NE(chrome, paper);
    QWidget *toolbar = shownNamed(at.page, QStringLiteral("files-toolbar"));
    QWidget *folders = shownNamed(at.page, QStringLiteral("files-folders"));
    QWidget *list = shownNamed(at.page, QStringLiteral("files-list"));
    ASSERT_TRUE(toolbar && folders && list);
    // The whole page is drawn once and read at three places. A bar that paints no ground of its
    // own still shows what lies behind it here, which a picture of the bar alone could miss.
    const QImage drawn = at.page->grab().toImage();
    const auto colourAt = [&](QWidget *w, QPoint in) {
        // The point goes from the widget to the page, and from there to device pixels.
        return drawn.pixelColor(w->mapTo(at.page, in) * drawn.devicePixelRatio()).rgb();
    };
    EXPECT_EQ(colourAt(toolbar, QPoint(2, 2)), chrome);
    EXPECT_EQ(colourAt(folders, QPoint(2, 2)), chrome);
    // Four pixels above the list's lower edge, well below its single row, so the empty ground is
    // read and not the row.
    EXPECT_EQ(colourAt(list, QPoint(list->width() / 2, list->height() - 4)), paper);
}

// The shown sheet's rows, each as the name of the icon it draws.
QStringList shownSheetIcons(QWidget *window) {
    QStringList out;
    for (auto *sheet : window->findChildren<quorvel::kit::ChoiceSheet *>()) {
        if (!sheet->isVisible())
            continue;
        // Starts over for each visible sheet, so with more than one shown the result is the last
        // one's rows and not a mix of them.
        out.clear();
        for (auto *row : sheet->rows()) {
            // The icon is searched from the row's parent, as it need not lie inside the pressable
            // itself. A row without one still adds an entry, "(none)", so that places in the
            // result match places in rows().
            auto *icon = row->parentWidget()->findChild<brisomar::AppIcon *>();
            out << (icon ? icon->icon().nameText() : QStringLiteral("(none)"));
        }
    }
    return out;
}

// Presses the middle of a widget by way of whatever child lies there. It does not wait for what
// the press sets off: callers settle the clock before they look for the result.
void pressShown(QWidget *w) {
    QWidget *under = w->childAt(w->rect().center());
    QWidget *target = under ? under : w;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(w, w->rect().center()));
}

// The file menu opens on the eye, moves with the folder going in and makes a
// folder with the folder and plus; the folder bar's "Folder" chip draws that
// icon too, and the folder sync entry the folder going in.
TEST(FilesChromeOnRoot, TheFolderIconsOfTheMenuTheChipAndTheSyncEntry) {
    ChromeMine at;
    ASSERT_NO_FATAL_FAILURE(at.open());
    ASSERT_NO_FATAL_FAILURE(at.add({at.relay.local(QStringLiteral("minutes.pdf"), 1200)}));
    // Gives the move sheet a folder to offer beside the entry that makes a new one. It is made
    // through the store and not on the page, hence the rebuild that follows.
    ASSERT_TRUE(waitFor(at.store.newFolder(at.drive, QStringLiteral("Trips"), std::nullopt)));
    at.page->rebuild();
    files_gallery::settle(at.shot.clock, 12);
    const quorvel::SpaceFile file = at.store.of(at.drive).list.files.values().front();

    QWidget *more = shownNamed(at.window, QStringLiteral("file-more-") + file.id);
    ASSERT_TRUE(more);
    pressShown(more);
    files_gallery::settle(at.shot.clock, 30);
    EXPECT_EQ(shownSheetIcons(at.window),
              (QStringList{"eye", "send", "link", "download", "pencil", "folder-input", "trash"}));
    brisomar::BrisomarPressable *move = nullptr;
    // The sheet is recognised by its seven rows, and index 5 is the sixth of them, whose icon was
    // just checked as folder-input. A change in the menu's order or length has to be made in both
    // places.
    for (auto *sheet : at.window->findChildren<quorvel::kit::ChoiceSheet *>())
        if (sheet->isVisible() && sheet->rows().size() == 7)
            move = sheet->rows().at(5);
    ASSERT_TRUE(move);
    pressShown(move);
    files_gallery::settle(at.shot.clock, 30);
    EXPECT_EQ(shownSheetIcons(at.window), (QStringList{"folder", "folder-plus"}));
    // The key goes to the widget that has the focus, or to the window when none has it. It closes
    // the move sheet before the folder bar is looked at.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : at.window, Qt::Key_Escape);
    files_gallery::settle(at.shot.clock, 30);

    QWidget *chip = shownNamed(at.window, QStringLiteral("folder-new"));
    ASSERT_TRUE(chip);
    QStringList drawn;
    // These icons are not searched as AppIcon but by the iconName property of the widget that
    // draws them. Widgets without that property give an invalid value and are left out.
    for (QWidget *w : chip->findChildren<QWidget *>())
        if (w->property("iconName").isValid())
            drawn << w->property("iconName").toString();
    // The whole list is compared, so a second icon in the chip would fail here.
    EXPECT_EQ(drawn, QStringList{"folder-plus"});

    QWidget *entry = shownNamed(at.window, QStringLiteral("folder-sync"));
    ASSERT_TRUE(entry);
    // Unlike the chip above, the entry may draw other icons as well, so only the presence of this
    // one is asked for. Hidden widgets are left out.
    QStringList marks;
    for (QWidget *w : entry->findChildren<QWidget *>())
        if (w->isVisible() && w->property("iconName").isValid())
            marks << w->property("iconName").toString();
    EXPECT_TRUE(marks.contains(QStringLiteral("folder-input"))) << marks.join(u',').toStdString();
}

// The preview opened by a press on the file's row.
quorvel::FilePreviewScreen *openPreview(ChromeMine &at, const quorvel::SpaceFile &file) {
    // Looks for the row of the list view, so it can't be used while the grid is shown. The result
    // is null if the row is not shown or if no preview appears in time, and callers assert on it.
    QWidget *row = shownNamed(at.window, QStringLiteral("file-") + file.id);
    if (!row)
        return nullptr;
    pressShown(row);
    quorvel::FilePreviewScreen *page = nullptr;
    // The clock is moved on inside the wait, because the preview's opening runs on it and would
    // otherwise stand still. Previews that are hidden do not count.
    pumpUntil([&] {
        files_gallery::settle(at.shot.clock, 4);
        for (auto *p : at.window->findChildren<quorvel::FilePreviewScreen *>())
            if (p->isVisible())
                page = p;
        return page != nullptr;
    }, 10000);
    return page;
}

// Pixels of a widget's picture near a colour.
int pixelsNear(QWidget *w, QColor c) {
    const QImage shot = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor p = shot.pixelColor(x, y);
            n += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 24;
        }
    return n;
}

// A file of no known kind is marked with the plain page, not with the
// page of text that documents have.
TEST(FilesChromeOnRoot, AFileOfNoKnownKindIsMarkedWithThePlainPage) {
    ChromeMine at;
    ASSERT_NO_FATAL_FAILURE(at.open());
    ASSERT_NO_FATAL_FAILURE(at.add({at.relay.local(QStringLiteral("backup.bin"), 1200)}));
    files_gallery::shoot(at.shot, at.window, QSize(1100, 720), QStringLiteral("files-"), QStringLiteral("other-kind"));
    const quorvel::SpaceFile file = at.store.of(at.drive).list.files.values().front();
    // The preset goes on before the preview opens, since it is under the bevelled chrome that the
    // title bar carries the kind's icon.
    brisomar::BrisomarTheme *theme = qobject_cast<RovorirAdezizariApp *>(at.window)->theme();
    auto attrs = theme->tokens()->attrs();
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
    theme->setAttrs(attrs);
    files_gallery::settle(at.shot.clock, 24);
    quorvel::FilePreviewScreen *page = openPreview(at, file);
    ASSERT_TRUE(page);
    auto *bar = page->findChild<QWidget *>(QStringLiteral("page-title-bar"));
    ASSERT_TRUE(bar);
    QStringList marks;
    for (auto *icon : bar->findChildren<brisomar::AppIcon *>())
        marks << icon->icon().nameText();
    // The list compares whole names, so "file-text" does not pass for "file". The second check
    // then makes sure that the documents' icon does not stand beside it.
    EXPECT_TRUE(marks.contains(QStringLiteral("file"))) << marks.join(u',').toStdString();
    EXPECT_FALSE(marks.contains(QStringLiteral("file-text"))) << marks.join(u',').toStdString();
}

// A file's kind is named beside its size in the words of the table.
TEST(FilesChromeOnRoot, APreviewNamesTheKindInTheWordsTable) {
    // Declared before the rig, so it runs after the window is gone, and it also runs when an
    // ASSERT leaves the test early. The table is shared by the whole program, and a translator
    // left in it would reach the tests that follow.
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    stelvane::words::setTranslator([](const QString &text) { return text == u"File" ? QStringLiteral("Fichier") : text; });
    ChromeMine at;
    ASSERT_NO_FATAL_FAILURE(at.open());
    ASSERT_NO_FATAL_FAILURE(at.add({at.relay.local(QStringLiteral("backup.bin"), 1200)}));
    const quorvel::SpaceFile file = at.store.of(at.drive).list.files.values().front();
    quorvel::FilePreviewScreen *page = openPreview(at, file);
    ASSERT_TRUE(page);
    // Labels that hold the middle dot are the ones that join several facts. They are gathered
    // first so that a failure can print what was there.
    QStringList lines;
    for (auto *l : page->findChildren<QLabel *>())
        if (l->text().contains(QStringLiteral(" · ")))
            lines << l->text();
    // The 1200 bytes of the file are shown as 1 KB. The whole line has to match, so the translated
    // kind must stand in front of the size.
    EXPECT_TRUE(lines.contains(QStringLiteral("Fichier · 1 KB"))) << lines.join(u'|').toStdString();
}

// Under the bevelled chrome a preview's title bar starts with its kind's
// icon; the note of a file removed meanwhile takes the third ink of the
// look that stands, also after the look changes under it.
TEST(FilesChromeOnRoot, APreviewsTitleMarkAndItsNotesInkFollowTheLook) {
    ChromeMine at;
    ASSERT_NO_FATAL_FAILURE(at.open());
    ASSERT_NO_FATAL_FAILURE(at.add({at.relay.local(QStringLiteral("minutes.pdf"), 1200)}));
    const quorvel::SpaceFile file = at.store.of(at.drive).list.files.values().front();
    brisomar::BrisomarTheme *theme = qobject_cast<RovorirAdezizariApp *>(at.window)->theme();
    auto attrs = theme->tokens()->attrs();
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
    theme->setAttrs(attrs);
    files_gallery::settle(at.shot.clock, 24);
    quorvel::FilePreviewScreen *page = openPreview(at, file);
    ASSERT_TRUE(page);
    auto *bar = page->findChild<QWidget *>(QStringLiteral("page-title-bar"));
    ASSERT_TRUE(bar);
    // The expected icon is asked from the function that maps kinds to icons, so the test follows a
    // change made there.
    const QString kindIcon = quorvel::file_face::iconOf(quorvel::FileKind::pdf).nameText();
    bool marked = false;
    for (auto *icon : bar->findChildren<brisomar::AppIcon *>())
        marked = marked || icon->icon().nameText() == kindIcon;
    EXPECT_TRUE(marked) << "no " << kindIcon.toStdString() << " mark in the preview's title bar";

    // Goes from the bevelled look to a plain light one, on the same set of attributes. The theme
    // is named outright so that the change to dark below starts from a known look.
    attrs.remove(QStringLiteral("theme-preset"));
    attrs.insert(QStringLiteral("theme"), QStringLiteral("light"));
    theme->setAttrs(attrs);
    files_gallery::settle(at.shot.clock, 24);
    // Deleted through the store while the preview is open, which is the case of a file removed
    // from elsewhere. The preview has to learn of it by itself; nothing here tells it to rebuild.
    ASSERT_TRUE(waitFor(at.store.deleteFile(at.drive, file)));
    QWidget *mark = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        files_gallery::settle(at.shot.clock, 2);
        for (auto *m : page->findChildren<QWidget *>(QStringLiteral("preview-note-mark")))
            if (m->isVisible())
                mark = m;
        return mark != nullptr;
    }, 10000)) << "no removed note";
    // Kept as a colour value, because the look changes below and the same question then has
    // another answer.
    const QColor lightInk = brisomar::BrisomarTheme::maybeOf(mark)->color(QStringLiteral("app-ink-3"));
    // The icon covers a small part of its widget, so the test asks for more than eight pixels near
    // the ink and not for a filled area.
    EXPECT_GT(pixelsNear(mark, lightInk), 8);
    attrs.insert(QStringLiteral("theme"), QStringLiteral("dark"));
    theme->setAttrs(attrs);
    files_gallery::settle(at.shot.clock, 24);
    const QColor darkInk = brisomar::BrisomarTheme::maybeOf(mark)->color(QStringLiteral("app-ink-3"));
    // If both looks had the same third ink, an icon that kept its old colour would pass the last
    // check.
    ASSERT_NE(darkInk.rgb(), lightInk.rgb());
    // The same widget is drawn again and not looked up anew: the note that already stands must
    // take the new ink.
    EXPECT_GT(pixelsNear(mark, darkInk), 8) << "the note's icon kept the light ink";
}

// My files whose key can't be had for any reason says how to use it here,
// rather than standing on its opening skeleton.
TEST(FilesChromeOnRoot, MyFilesWhoseKeyFailsSaysHowToUseIt) {
    // The rig above is not used, because its open() waits for the files page, and that page needs
    // a key that arrives.
    client_gallery::WindowServices real;
    client_gallery::ClientShot shot{{"light", 1, 100, QSize(1100, 720)}};
    ClientHost host(&shot.state, &shot.keys, nullptr, real.services());
    FilesRelay relay;
    QPointer<quorvel::FilesStore> live(&relay.member(QStringLiteral("Ann"), relay.ann));
    host.useFiles(
        [live, &shot]() {
            // The folder sync and the thumbnails keep their defaults, as this test does not get as
            // far as a listing.
            quorvel::FilesScreenServices s;
            s.store = live;
            s.state = &shot.state;
            return s;
        },
        []() -> QCoro::Task<std::optional<QByteArray>> {
            // The exception is thrown inside the coroutine and so reaches whoever awaits the task.
            // The co_return after it is not reached, but it is what makes the lambda a coroutine;
            // without it the throw would come out of the call itself.
            throw std::runtime_error("the key store went away");
            co_return std::nullopt;
        });
    QWidget *window = host.open();
    auto *shell = window->findChild<quorvel::shell::AppShell *>();
    ASSERT_TRUE(shell);
    files_gallery::settle(shot.clock, 12);
    shell->state()->go(QStringLiteral("files:mine"));
    // An EXPECT and not an ASSERT, so that a failure still goes on to the deletion of the window
    // below.
    EXPECT_TRUE(pumpUntil([&] {
        files_gallery::settle(shot.clock, 2);
        return shownNamed(window, QStringLiteral("my-files-says")) != nullptr;
    }, 10000)) << "My files stayed on its opening skeleton";
    // Deleted by hand while the host, the state and the relay still stand, followed by the widgets
    // that were waiting for deleteLater.
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A video's still, made on this computer, shows in its row and its tile with
// the play mark drawn over it; the mark carries its key where it is drawn.
TEST(FilesChromeOnRoot, AVideosRowAndTileCarryTheirPlayMark) {
    ChromeMine at;
    // Set before open(), which passes the pointer on to the page. The maker ignores its arguments
    // and gives back the same plain picture, so the test needs neither a real video nor a decoder.
    at.thumbs = std::make_unique<quorvel::LocalThumbs>(
        &at.store, [](QString, bool) -> QCoro::Task<std::optional<quorvel::Thumbnail>> {
            QImage still(160, 90, QImage::Format_RGB32);
            still.fill(QColor(0x33, 0x66, 0x99));
            quorvel::Thumbnail made;
            // The buffer writes straight into the thumbnail's bytes. The width and height beside
            // them are written out by hand and have to match the 160 by 90 picture.
            QBuffer out(&made.png);
            out.open(QIODevice::WriteOnly);
            still.save(&out, "PNG");
            made.width = 160;
            made.height = 90;
            co_return made;
        });
    ASSERT_NO_FATAL_FAILURE(at.open());
    ASSERT_NO_FATAL_FAILURE(at.add({at.relay.local(QStringLiteral("walk.mp4"), 4000)}));
    const quorvel::SpaceFile file = at.store.of(at.drive).list.files.values().front();
    // The still is made on this computer, so the video's content has to be here before the page
    // asks for it.
    waitFor(at.store.fetch(at.drive, file));
    // Looks up the holder and its mark anew on each call, since rebuilds and arriving thumbnails
    // replace the widgets. It gives null for a missing holder, a missing mark and a hidden mark
    // alike, so it can be polled.
    const auto markIn = [&](const QString &holder) -> QWidget * {
        QWidget *in = shownNamed(at.window, holder);
        QWidget *mark = in ? in->findChild<QWidget *>(QStringLiteral("file-video-mark")) : nullptr;
        return mark && mark->isVisibleTo(at.window) ? mark : nullptr;
    };
    at.page->rebuild();
    ASSERT_TRUE(pumpUntil([&] {
        files_gallery::settle(at.shot.clock, 2);
        return markIn(QStringLiteral("file-") + file.id) != nullptr;
    }, 20000)) << "the row's face has no play mark";
    // At 0.42 of the 40 px face, in its middle.
    QWidget *rowMark = markIn(QStringLiteral("file-") + file.id);
    // 0.42 times 40 is 16.8, hence 17 with a pixel of play for rounding.
    EXPECT_NEAR(rowMark->width(), 17, 1);
    // The sum of the sideways and the upright distance may be 2. A QRect's centre is a whole
    // pixel, so with even sizes it can lie beside the true middle.
    EXPECT_LE((rowMark->geometry().center() - rowMark->parentWidget()->rect().center()).manhattanLength(), 2);

    at.shot.state.set(QStringLiteral("files_view"), QStringLiteral("grid"));
    at.page->rebuild();
    ASSERT_TRUE(pumpUntil([&] {
        files_gallery::settle(at.shot.clock, 2);
        return markIn(QStringLiteral("tile-") + file.id) != nullptr;
    }, 20000)) << "the tile's picture has no play mark";
    QWidget *tileMark = markIn(QStringLiteral("tile-") + file.id);
    const QWidget *picture = tileMark->parentWidget();
    // The mark's spot covers every pixel the mark is drawn on: 0.28 of the
    // picture's width, in its middle, out to whole pixels.
    const double side = std::clamp(0.28 * picture->width(), 28.0, 56.0);
    // toAlignedRect moves every edge outwards to a whole pixel. For a picture of 160 by 100 the
    // square of 44.8 runs from 57.6 to 102.4 across, so the spot runs from 57 to 103 and is 46
    // wide. Plain rounding could cut off the mark's edge.
    EXPECT_EQ(tileMark->geometry(),
              QRectF(QRectF(picture->rect()).center() - QPointF(side, side) / 2, QSizeF(side, side)).toAlignedRect());
    EXPECT_LE((tileMark->geometry().center() - picture->rect().center()).manhattanLength(), 2);
}

// The folder bar stands 2.5rem high at any text size.
TEST(FilesChromeOnRoot, TheFolderBarStandsTwoAndAHalfRemHigh) {
    ChromeMine at;
    ASSERT_NO_FATAL_FAILURE(at.open());
    ASSERT_NO_FATAL_FAILURE(at.add({at.relay.local(QStringLiteral("minutes.pdf"), 1200)}));
    // At 100 % a rem is 16 pixels, so 2.5 of them make 40; at 150 % it is 24, which makes 60.
    // Going back to 100 % shows that the bar also shrinks again.
    for (const auto &[percent, high] : {std::pair{100, 40}, std::pair{150, 60}, std::pair{100, 40}}) {
        at.shot.state.setTextPercent(percent);
        files_gallery::settle(at.shot.clock, 12);
        // Looked up inside the loop, because a change of text size may put another bar in the old
        // one's place.
        QWidget *bar = shownNamed(at.page, QStringLiteral("files-folders"));
        ASSERT_TRUE(bar) << percent;
        EXPECT_EQ(bar->height(), high) << "at " << percent << " %";
    }
}

// The grid's tiles keep space 3 from either side, right to left too, and
// space 2 from the top.
TEST(FilesChromeOnRoot, TheGridsTilesKeepSpaceThreeFromTheSides) {
    ChromeMine at;
    ASSERT_NO_FATAL_FAILURE(at.open());
    ASSERT_NO_FATAL_FAILURE(at.add({at.relay.local(QStringLiteral("minutes.pdf"), 1200)}));
    const quorvel::SpaceFile file = at.store.of(at.drive).list.files.values().front();
    at.shot.state.set(QStringLiteral("files_view"), QStringLiteral("grid"));
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // Set on the window, from which the widgets below inherit it. The rebuild then lays the
        // tiles out in that direction.
        at.window->setLayoutDirection(direction);
        at.page->rebuild();
        files_gallery::settle(at.shot.clock, 12);
        auto *grid = qobject_cast<QScrollArea *>(shownNamed(at.page, QStringLiteral("files-grid")));
        QWidget *tile = shownNamed(at.page, QStringLiteral("tile-") + file.id);
        ASSERT_TRUE(grid && tile) << direction;
        // Measured against the viewport, the part of the scroll area that holds the tiles, so the
        // area's own frame does not count.
        const QRect in(tile->mapTo(grid->viewport(), QPoint(0, 0)), tile->size());
        EXPECT_EQ(in.top(), 8) << "space 2 above the tiles";
        // The single tile stands at the side where reading starts, so that side is measured.
        // QRect's right() is the last pixel inside, hence the + 1: in a viewport 800 wide, a tile
        // whose right() is 787 leaves 800 - 788 = 12.
        if (direction == Qt::LeftToRight)
            EXPECT_EQ(in.left(), 12);
        else
            EXPECT_EQ(grid->viewport()->width() - (in.right() + 1), 12);
    }
}

// Every text of the page goes through the app's words table, its values
// filled in after the look-up: the table here marks what it was asked, and
// the app's own translator gives "you" in another language.
TEST(FilesChromeOnRoot, ThePagesWordsComeFromTheWordsTableWithTheirValues) {
    using Marked = stelvane::testing::MarkedWords;
    // Answers for "you" in whatever context it is asked. The null string for other texts tells Qt
    // that this translator has no entry, so it goes on to the next one.
    class Vous : public QTranslator {
    public:
        QString translate(const char *, const char *source, const char *, int) const override {
            return qstrcmp(source, "you") == 0 ? QStringLiteral("vous") : QString();
        }
    };
    ChromeMine at;
    ASSERT_NO_FATAL_FAILURE(at.open());
    ASSERT_NO_FATAL_FAILURE(at.add({at.relay.local(QStringLiteral("minutes.pdf"), 1200)}));
    ASSERT_TRUE(waitFor(at.store.newFolder(at.drive, QStringLiteral("Trips"), std::nullopt)));
    // From here on a text that was looked up comes back between ⟦ and ⟧, so a text without the
    // marks did not go through the table. It is set after the page was built, which is why the
    // rebuild below is needed before anything is read.
    const Marked marked;
    Vous vous;
    QCoreApplication::installTranslator(&vous);
    // Declared after the translator, so it runs first and Qt lets go of it before it is destroyed.
    const auto untranslated = qScopeGuard([&] { QCoreApplication::removeTranslator(&vous); });
    const quorvel::SpaceFile file = at.store.of(at.drive).list.files.values().front();
    // An upload on its way and what an upload of the user left on the service.
    auto up = std::make_shared<quorvel::Transfer>();
    // The transfer is made by hand and not started, so it stays at 1.2 of 3.0 MB for as long as
    // the test looks at it.
    up->id = QStringLiteral("up-1");
    up->channel = at.drive;
    up->seed = at.drive.seed;
    up->name = QStringLiteral("notes.txt");
    up->size = 3'000'000;
    up->bytesDone = 1'200'000;
    up->state = quorvel::TransferState::running;
    at.store.transfers.push_back(up);
    // Takes the transfer out again however the test ends. If it was already removed, remove()
    // finds nothing and does nothing.
    const auto unqueued = qScopeGuard([&] { at.store.transfers.remove(up); });
    // The info is optional and is written through below, so it must be there.
    ASSERT_TRUE(at.store.of(at.drive).info);
    quorvel::FilesPart part;
    part.id = QString(32, QLatin1Char('b'));
    // Takes the uploader of the file that this member just added, which is what makes the row say
    // "yours" and the question say "you".
    part.by = file.by;
    part.size = 3'000'000;
    part.have = 1'200'000;
    // 5 times 60,000 milliseconds before now, which the row gives as "5 min ago".
    part.at = stelvane::nowMs() - 5 * 60000;
    at.store.of(at.drive).info->parts.push_back(part);
    at.page->rebuild();
    files_gallery::settle(at.shot.clock, 12);

    // Gathers the spoken name and the visible text of each label, as either may carry the words. A
    // null widget gives an empty list, so a row that is missing fails its check and does not crash
    // the loop below.
    const auto texts = [](QWidget *in) {
        QStringList out;
        if (in)
            for (auto *l : in->findChildren<QLabel *>())
                out << l->accessibleName() << l->text();
        return out;
    };
    // The marks show how a text was put together. In the last one "5 min ago" has a pair of its
    // own inside the outer pair: it was looked up by itself and then filled into the sentence. The
    // sizes have no marks of their own, as they are values.
    const struct {
        QString row;
        QString text;
    } shown[] = {
        {QStringLiteral("transfer-up-1"), QStringLiteral("⟦1.2 MB of 3.0 MB⟧")},
        {QStringLiteral("part-") + part.id, QStringLiteral("⟦Unfinished upload⟧")},
        {QStringLiteral("part-") + part.id, QStringLiteral("⟦1.2 MB of 3.0 MB · stopped ⟦5 min ago⟧ · yours⟧")},
    };
    for (const auto &c : shown) {
        // Checked with EXPECT, so that one missing row does not hide the results of the others.
        QWidget *row = shownNamed(at.page, c.row);
        EXPECT_TRUE(row) << c.row.toStdString();
        const QStringList said = texts(row);
        EXPECT_TRUE(said.contains(c.text)) << c.row.toStdString() << ": " << said.join(u'|').toStdString();
    }

    // The question before the unfinished upload goes.
    QWidget *trash = shownNamed(at.page, QStringLiteral("remove-part-") + part.id);
    ASSERT_TRUE(trash);
    pressShown(trash);
    files_gallery::settle(at.shot.clock, 30);
    QStringList asked;
    for (auto *sheet : at.window->findChildren<quorvel::kit::ChoiceSheet *>())
        if (sheet->isVisible())
            asked << texts(sheet);
    // The question is several look-ups joined together, each in its own pair of marks. "you" has
    // to come out as it was asked: a page that took it from Qt's translator would say "vous" here.
    EXPECT_TRUE(asked.contains(QStringLiteral("⟦Unfinished upload · 1.2 MB of 3.0 MB⟧⟦, started by ⟦you⟧⟧\n"
                                              "⟦It can't go on from here. Removing it frees its 3.0 MB; add the file "
                                              "again to send it.⟧")))
        << asked.join(u'|').toStdString();
    // Leaves the question without an answer, so the unfinished upload is not removed by it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : at.window, Qt::Key_Escape);
    files_gallery::settle(at.shot.clock, 30);

    // An empty folder, opened by a press on its row, once nothing else is on its way.
    at.store.transfers.remove(up);
    at.store.of(at.drive).info->parts.clear();
    at.page->rebuild();
    files_gallery::settle(at.shot.clock, 12);
    QWidget *trips = shownNamed(at.page, QStringLiteral("folder-Trips"));
    ASSERT_TRUE(trips);
    pressShown(trips);
    files_gallery::settle(at.shot.clock, 30);
    // Null if the label is not shown or is of another class, and the next line catches both.
    auto *nothing = qobject_cast<QLabel *>(shownNamed(at.page, QStringLiteral("files-nothing")));
    ASSERT_TRUE(nothing);
    // One pair of marks around both sentences: they are looked up as a single text, so a
    // translation can order them freely.
    EXPECT_EQ(nothing->text(),
              QStringLiteral("⟦This folder is empty. Add files or folders while it is open and they go in it.⟧"));
}

// A tile's picture box rounds its corners and keeps what it holds inside
// them: the kind's wash of a file without a thumbnail leaves the corner's
// ground as it is.
TEST(FilesChromeOnRoot, ATilesBoxKeepsItsWashInsideItsCorners) {
    ChromeMine at;
    ASSERT_NO_FATAL_FAILURE(at.open());
    ASSERT_NO_FATAL_FAILURE(at.add({at.relay.local(QStringLiteral("minutes.pdf"), 1200)}));
    const quorvel::SpaceFile file = at.store.of(at.drive).list.files.values().front();
    at.shot.state.set(QStringLiteral("files_view"), QStringLiteral("grid"));
    at.page->rebuild();
    files_gallery::settle(at.shot.clock, 12);
    QWidget *tile = shownNamed(at.page, QStringLiteral("tile-") + file.id);
    ASSERT_TRUE(tile);
    QWidget *box = tile->findChild<QWidget *>(QStringLiteral("tile-box"));
    ASSERT_TRUE(box);
    // The whole tile is drawn and not the box alone, so that the pixels outside the rounded
    // corners show the ground the box stands on.
    const QImage shot = tile->grab().toImage();
    const double ratio = tile->devicePixelRatioF();
    const QPoint origin = box->mapTo(tile, QPoint(0, 0));
    // Takes a point in the box, moves it by the box's place in the tile and turns it into device
    // pixels.
    const auto px = [&](int x, int y) { return shot.pixelColor((origin + QPoint(x, y)) * ratio); };
    // Two pixels in from the corner lies outside the rounded edge; halfway
    // along the top, two pixels down, is the wash.
    EXPECT_NE(px(box->width() / 2, 3).rgb(), px(2, 2).rgb()) << "the wash reaches the box's corner";
    // A folder's tile too.
    ASSERT_TRUE(waitFor(at.store.newFolder(at.drive, QStringLiteral("Trips"), std::nullopt)));
    at.page->rebuild();
    files_gallery::settle(at.shot.clock, 12);
    // The rebuild may have replaced the file's tile, so from here only the new folder tile is
    // used. The ratio is kept from before, as both are in the same window.
    QWidget *folder = shownNamed(at.page, QStringLiteral("folder-tile-Trips"));
    ASSERT_TRUE(folder);
    QWidget *folderBox = folder->findChild<QWidget *>(QStringLiteral("tile-box"));
    ASSERT_TRUE(folderBox);
    const QImage folderShot = folder->grab().toImage();
    const QPoint folderOrigin = folderBox->mapTo(folder, QPoint(0, 0));
    const auto fpx = [&](int x, int y) { return folderShot.pixelColor((folderOrigin + QPoint(x, y)) * ratio); };
    EXPECT_NE(fpx(folderBox->width() / 2, 3).rgb(), fpx(2, 2).rgb()) << "the folder's wash reaches the box's corner";
}

// The list's rows keep space 2 from either side and a pixel above and below
// each; under the bevelled chrome they stand edge to edge.
TEST(FilesChromeOnRoot, UnderTheBevelTheListsRowsHaveNoMargin) {
    ChromeMine at;
    ASSERT_NO_FATAL_FAILURE(at.open());
    ASSERT_NO_FATAL_FAILURE(at.add({at.relay.local(QStringLiteral("minutes.pdf"), 1200),
                                    at.relay.local(QStringLiteral("agenda.pdf"), 900)}));
    brisomar::BrisomarTheme *theme = qobject_cast<RovorirAdezizariApp *>(at.window)->theme();
    // In the plain look two neighbouring rows are 2 apart, the pixel below one and the pixel above
    // the next. Under the bevelled chrome both distances are 0.
    const struct {
        const char *preset;
        int side;
        int between;
    } looks[] = {{"", 8, 2}, {"dialup", 0, 0}};
    // The plain look must come first. An empty preset leaves the attributes as they are, so it
    // could not take "dialup" off again.
    for (const auto &look : looks) {
        auto attrs = theme->tokens()->attrs();
        if (*look.preset)
            attrs.insert(QStringLiteral("theme-preset"), QString::fromLatin1(look.preset));
        theme->setAttrs(attrs);
        files_gallery::settle(at.shot.clock, 24);
        auto *list = qobject_cast<QScrollArea *>(shownNamed(at.page, QStringLiteral("files-list")));
        ASSERT_TRUE(list) << look.preset;
        QList<QRect> rows;
        for (const quorvel::SpaceFile &f : at.store.of(at.drive).list.files.values())
            if (QWidget *row = shownNamed(at.page, QStringLiteral("file-") + f.id))
                rows << QRect(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
        // Both rows have to be found before rows[1] is read below.
        ASSERT_EQ(rows.size(), 2) << look.preset;
        // The files come in the order of their container, which need not be the order on the
        // screen. Sorting by top makes rows[0] the upper one.
        std::sort(rows.begin(), rows.end(), [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
        for (const QRect &r : rows) {
            EXPECT_EQ(r.left(), look.side) << look.preset;
            EXPECT_EQ(list->viewport()->width() - (r.right() + 1), look.side) << look.preset;
        }
        // With the upper row's last pixel at 41 and the lower row's first at 44, the distance is
        // 44 - 42 = 2.
        EXPECT_EQ(rows[1].top() - (rows[0].bottom() + 1), look.between) << look.preset;
    }
}

// Each folder chip is followed by its gap, space 2 (space 1 between the
// bevelled chrome's buttons); the chevron of the path stands right before
// the chip it leads to.
TEST(FilesChromeOnRoot, EachFolderChipIsFollowedByItsGap) {
    ChromeMine at;
    ASSERT_NO_FATAL_FAILURE(at.open());
    ASSERT_NO_FATAL_FAILURE(at.add({at.relay.local(QStringLiteral("minutes.pdf"), 1200)}));
    ASSERT_TRUE(waitFor(at.store.newFolder(at.drive, QStringLiteral("Trips"), std::nullopt)));
    at.page->rebuild();
    files_gallery::settle(at.shot.clock, 12);
    QWidget *trips = shownNamed(at.page, QStringLiteral("folder-Trips"));
    ASSERT_TRUE(trips);
    // Opening the folder puts its chip, and the chevron before it, on the path. The check of
    // current() below makes sure of that before the gaps are measured.
    pressShown(trips);
    files_gallery::settle(at.shot.clock, 30);
    ASSERT_EQ(at.page->current(), std::optional<QString>(QStringLiteral("Trips")));
    brisomar::BrisomarTheme *theme = qobject_cast<RovorirAdezizariApp *>(at.window)->theme();
    const struct {
        const char *preset;
        int gap;
    } looks[] = {{"", 8}, {"dialup", 4}};
    // The plain look is measured first for the same reason as with the rows: an empty preset does
    // not remove one that is already set.
    for (const auto &look : looks) {
        auto attrs = theme->tokens()->attrs();
        if (*look.preset)
            attrs.insert(QStringLiteral("theme-preset"), QString::fromLatin1(look.preset));
        theme->setAttrs(attrs);
        files_gallery::settle(at.shot.clock, 24);
        QWidget *bar = shownNamed(at.page, QStringLiteral("files-folders"));
        QWidget *all = shownNamed(at.page, QStringLiteral("folder-all"));
        QWidget *crumb = shownNamed(at.page, QStringLiteral("crumb-Trips"));
        QWidget *add = shownNamed(at.page, QStringLiteral("folder-new"));
        ASSERT_TRUE(bar && all && crumb && add) << look.preset;
        QWidget *chevron = nullptr;
        // The chevron has no name to search by, so it is found by the icon it draws. A widget
        // without the property gives an empty text and does not match.
        for (QWidget *w : bar->findChildren<QWidget *>())
            if (w->isVisible() && w->property("iconName").toString() == u"chevron-right")
                chevron = w;
        ASSERT_TRUE(chevron) << look.preset;
        // Brings the widgets to the bar's coordinates, so their edges can be compared even if
        // their parents differ.
        const auto box = [bar](QWidget *w) { return QRect(w->mapTo(bar, QPoint(0, 0)), w->size()); };
        // If the first chip's last pixel is at 79, a chevron that starts at 88 leaves 88 - 80 = 8.
        EXPECT_EQ(box(chevron).left() - (box(all).right() + 1), look.gap) << look.preset;
        // The gap belongs after a chip, so none is left between the chevron and the chip it leads
        // to.
        EXPECT_EQ(box(crumb).left() - (box(chevron).right() + 1), 0) << look.preset;
        EXPECT_EQ(box(add).left() - (box(crumb).right() + 1), look.gap) << look.preset;
    }
}

// A sort named at length gives up room for the rest of the toolbar: its
// label is cut, and Upload stays whole inside the bar.
TEST(FilesChromeOnRoot, ALongSortNameIsCutAndUploadStaysInTheBar) {
    ChromeMine at;
    // Makes the name of the sort far longer than the toolbar has room for. It is set before the
    // page is built, and the other texts stay as they are.
    stelvane::words::setTranslator([](const QString &text) {
        if (text == u"Newest")
            return QStringLiteral("Newest first, the files added most recently standing at the very top of the "
                                  "list and the oldest ones at its very bottom");
        return text;
    });
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    ASSERT_NO_FATAL_FAILURE(at.open());
    ASSERT_NO_FATAL_FAILURE(at.add({at.relay.local(QStringLiteral("minutes.pdf"), 1200)}));
    QWidget *toolbar = shownNamed(at.page, QStringLiteral("files-toolbar"));
    auto *sort = qobject_cast<quorvel::FilesPill *>(shownNamed(at.page, QStringLiteral("files-sort")));
    QWidget *upload = shownNamed(at.page, QStringLiteral("files-upload"));
    ASSERT_TRUE(toolbar && sort && upload);
    // The size hint is the width that the whole label would need; a narrower pill shows that the
    // layout took room away from it.
    EXPECT_LT(sort->width(), sort->sizeHint().width()) << "the sort pill kept its whole label";
    // The cut label ends before the pill's end padding: near its end the
    // pill shows only its fill.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(sort);
    ASSERT_TRUE(t);
    const QRgb fill = t->color(QStringLiteral("app-paper-2")).rgb();
    const QImage drawn = sort->grab().toImage();
    const double ratio = drawn.devicePixelRatio();
    int inked = 0;
    // Looks at six columns, from 9 to 4 pixels before the end, and nine rows around the middle.
    // The last three columns are left out, as the pill's edge is drawn there. A single pixel of
    // another colour than the fill counts as label.
    for (int x = sort->width() - 9; x <= sort->width() - 4; ++x)
        for (int y = sort->height() / 2 - 4; y <= sort->height() / 2 + 4; ++y)
            inked += drawn.pixelColor(QPoint(x, y) * ratio).rgb() != fill;
    EXPECT_EQ(inked, 0) << "the label runs into the pill's end";
    const QRect up(upload->mapTo(toolbar, QPoint(0, 0)), upload->size());
    EXPECT_EQ(up.width(), upload->sizeHint().width());
    // right() is the last pixel inside, so the largest value that still fits is the bar's width
    // less one.
    EXPECT_LE(up.right(), toolbar->width() - 1) << "Upload runs past the bar's end";
    // The shortened pill must itself lie wholly in the bar, and not just be narrower than it would
    // like.
    EXPECT_TRUE(toolbar->rect().contains(QRect(sort->mapTo(toolbar, QPoint(0, 0)), sort->size())));
}

// Under the bevelled chrome the toolbar's sort and Upload are the chrome's
// buttons, 36 high; Upload is the default one, inside its dark outer frame.
TEST(FilesChromeOnRoot, UnderTheBevelUploadIsTheDefaultButton) {
    ChromeMine at;
    ASSERT_NO_FATAL_FAILURE(at.open());
    ASSERT_NO_FATAL_FAILURE(at.add({at.relay.local(QStringLiteral("minutes.pdf"), 1200)}));
    brisomar::BrisomarTheme *theme = qobject_cast<RovorirAdezizariApp *>(at.window)->theme();
    auto attrs = theme->tokens()->attrs();
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
    theme->setAttrs(attrs);
    files_gallery::settle(at.shot.clock, 24);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(at.page);
    // The colours and buttons below exist only under this chrome, so the test stops here if the
    // preset did not bring it.
    ASSERT_TRUE(t && quorvel::kit::settings_kit::bevel(*t));
    const QColor dark = brisomar::DialupColors::of(*t).bevelDark;
    // The sort button stands here as the counterpart: it must lack the dark frame that marks
    // Upload as the default.
    const struct {
        const char *key;
        bool framed;
    } buttons[] = {{"files-upload", true}, {"files-sort", false}};
    for (const auto &b : buttons) {
        auto *pill = qobject_cast<quorvel::FilesPill *>(shownNamed(at.page, QString::fromLatin1(b.key)));
        ASSERT_TRUE(pill) << b.key;
        // Null when the pill draws itself and not by way of a retro button, so it is checked
        // before use.
        brisomar::RetroButton *retro = pill->retro();
        ASSERT_TRUE(retro) << b.key << " is no retro button";
        // The bevel's own rectangle is measured and not the widget, which may be larger than what
        // is drawn as the button.
        const QRectF bevel = retro->bevelRect();
        EXPECT_EQ(bevel.height(), 36) << b.key;
        EXPECT_GE(bevel.width(), 40) << b.key;
        const QImage drawn = retro->grab().toImage();
        // The outermost pixel at the bevel's top-left corner.
        const QColor corner = drawn.pixelColor(QPoint(int(bevel.left() * drawn.devicePixelRatio()),
                                                      int(bevel.top() * drawn.devicePixelRatio())));
        // One comparison serves both cases: the corner has to be dark for Upload, and has to be
        // something else for the sort.
        EXPECT_EQ(corner.rgb() == dark.rgb(), b.framed) << b.key << ": " << corner.name().toStdString();
    }
    auto *upload = qobject_cast<quorvel::FilesPill *>(shownNamed(at.page, QStringLiteral("files-upload")));
    // Asked of the retro button itself, since it stands in for the pill here and has to carry the
    // words for a screen reader.
    EXPECT_EQ(upload->retro()->semanticLabel().toStdString(), "Upload files");
}

} // namespace
} // namespace stelvane::admin
