// The files page over real files stores on the project's relay on loopback.
#include "brisomar/src/components/title_bar.h"
#include "quorvel_screens/tests/files/files_rig.h"
#include "quorvel_messaging/files/file_kinds.h"
#include "quorvel_screens/files/file_face.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QScrollBar>
#include <QMimeData>
#include <QUrl>

namespace quorvel {
namespace {

using files_screens_testing::FilesRelay;
using files_screens_testing::FilesWindow;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// Gives an empty string while the label is missing, so a waiting loop simply tries again.
QString lineOf(QWidget *page) {
    auto *l = page->findChild<QLabel *>(QStringLiteral("files-line"));
    return l ? l->text() : QString();
}

// Counts visible widgets only, since a row that was taken away can remain a hidden child until its
// deferred deletion runs.
int transferRows(QWidget *page) {
    int n = 0;
    for (QWidget *w : page->findChildren<QWidget *>())
        if (w->objectName().startsWith(QLatin1String("transfer-")) && w->isVisible())
            ++n;
    return n;
}

// Goes through all widgets of that name, because a hidden one may come before the visible one.
// Visible here means shown by Qt: a widget scrolled out of view still counts.
QWidget *shown(QWidget *page, const QString &key) {
    for (QWidget *w : page->findChildren<QWidget *>(key))
        if (w->isVisible())
            return w;
    return nullptr;
}

// The store and state are passed as plain pointers, so both must outlive the page. The signer is
// shared and kept alive by the lambda.
FilesScreenServices servicesOf(FilesStore &store, AppState *state, std::shared_ptr<stelvane::crypto::KeysSigner> me) {
    FilesScreenServices s;
    s.store = &store;
    s.state = state;
    s.meId = [me]() -> std::optional<QString> { return me->id(); };
    return s;
}

TEST(FilesScreenOnRelay, PickedFilesGoUpAndBothMembersCountThem) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    auto &b = relay.member(QStringLiteral("Bob"), relay.bob);
    AppState state;
    FilesWindow wa;
    auto *pa = wa.open(relay.channel, servicesOf(a, &state, relay.ann));
    // The first read must be over before the empty state is checked; otherwise the page could
    // still be loading.
    ASSERT_TRUE(pumpUntil([&] { return !a.of(relay.channel).busy; }, 20000));
    wa.settle();
    EXPECT_EQ(lineOf(pa), QStringLiteral("No files yet"));
    EXPECT_TRUE(shown(pa, QStringLiteral("files-empty")));
    EXPECT_FALSE(shown(pa, QStringLiteral("files-toolbar")));

    // The sizes add up to 2,400,000 bytes, the 2.4 MB that both pages must show in the end.
    pa->add({PickedFile{false, relay.local(QStringLiteral("one.bin"), 1'000'000)},
             PickedFile{false, relay.local(QStringLiteral("two.pdf"), 900'000)},
             PickedFile{false, relay.local(QStringLiteral("three.png"), 500'000)}});
    wa.settle();
    EXPECT_EQ(transferRows(pa), 3);
    // Each row's badge carries the dot of an upload still going (or added).
    int dots = 0;
    for (auto *badge : pa->findChildren<TransferBadge *>(QStringLiteral("upload-badge")))
        if (badge->isVisible()) {
            // The rows are counted as well as checked, since a loop that found no badge would
            // otherwise pass without testing anything.
            ++dots;
            EXPECT_NE(badge->dot(), TransferDot::failed);
        }
    EXPECT_EQ(dots, 3);
    // The page is settled inside the condition because the label only changes when frames and
    // events are pumped.
    ASSERT_TRUE(pumpUntil(
        [&] {
            wa.settle();
            return lineOf(pa) == QStringLiteral("3 files · 2.4 MB");
        },
        60000))
        << lineOf(pa).toStdString();
    EXPECT_TRUE(shown(pa, QStringLiteral("files-toolbar")));
    // Done uploads leave a little later, and with them their rows.
    ASSERT_TRUE(pumpUntil(
        [&] {
            wa.settle();
            return transferRows(pa) == 0;
        },
        20000));

    // Bob's page is opened after the uploads, so what it shows can only have come through the
    // service.
    FilesWindow wb;
    auto *pb = wb.open(relay.channel, servicesOf(b, &state, relay.bob));
    ASSERT_TRUE(pumpUntil(
        [&] {
            wb.settle();
            return lineOf(pb) == QStringLiteral("3 files · 2.4 MB");
        },
        20000))
        << lineOf(pb).toStdString();
    // Ann's own files read "You" on her page, her name on Bob's.
    for (const SpaceFile &f : a.of(relay.channel).list.files.values()) {
        EXPECT_TRUE(shown(pa, QStringLiteral("file-") + f.id)) << f.name.toStdString();
        EXPECT_TRUE(shown(pb, QStringLiteral("file-") + f.id));
    }
}

// Changes are made through the second store and reach the page only when the first store is
// refreshed, as no timer polls. The page must then move its open folder by itself.
TEST(FilesScreenOnRelay, TheFolderOnShowFollowsARenameAndFallsBackFromADelete) {
    FilesRelay relay;
    // Two devices of the owner.
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    auto &b = relay.member(QStringLiteral("Ann"), relay.ann);
    AppState state;
    FilesWindow w;
    auto *page = w.open(relay.channel, servicesOf(a, &state, relay.ann));
    // One call with a nested path is enough for the parents a and a/b to exist too, which the
    // breadcrumb check below relies on.
    ASSERT_TRUE(waitFor(a.newFolder(relay.channel, QStringLiteral("a/b/x"), std::nullopt)));
    w.settle();
    page->go(QStringLiteral("a/b/x"));
    w.settle();
    EXPECT_EQ(page->current(), QStringLiteral("a/b/x"));
    EXPECT_TRUE(shown(page, QStringLiteral("crumb-a/b")));

    // The second store has to read the listing before it can rename a folder that the first one
    // made.
    waitFor(b.of(relay.channel).refresh());
    ASSERT_TRUE(b.of(relay.channel).list.hasFolder(QStringLiteral("a/b")))
        << b.of(relay.channel).list.folders.join(QLatin1Char(',')).toStdString();
    // std::nullopt means there is no objection. This check takes the full target path a/c, while
    // renameFolder takes only the new last segment, c.
    EXPECT_EQ(b.whyNotMoveFolder(relay.channel, QStringLiteral("a/b"), QStringLiteral("a/c")), std::nullopt);
    ASSERT_TRUE(waitFor(b.renameFolder(relay.channel, QStringLiteral("a/b"), QStringLiteral("c"))));
    waitFor(a.of(relay.channel).refresh());
    // The renamed folder is the parent of the open one, so the open path has to change in its
    // middle: a/b/x becomes a/c/x.
    ASSERT_TRUE(pumpUntil(
        [&] {
            w.settle();
            return page->current() == QStringLiteral("a/c/x");
        },
        10000))
        << page->current().value_or(QStringLiteral("(top)")).toStdString();
    w.settle();
    EXPECT_TRUE(shown(page, QStringLiteral("crumb-a/c/x")));

    // The second store reads the listing again, to confirm that the subfolder moved along with its
    // parent before it is removed under its new path.
    waitFor(b.of(relay.channel).refresh());
    EXPECT_TRUE(b.of(relay.channel).list.hasFolder(QStringLiteral("a/c/x")))
        << b.of(relay.channel).list.folders.join(QLatin1Char(',')).toStdString();
    ASSERT_TRUE(waitFor(b.removeFolder(relay.channel, QStringLiteral("a/c/x"), true)));
    waitFor(a.of(relay.channel).refresh());
    // With a/c/x gone, the page falls back to the nearest folder that is left, a/c, and not to the
    // top.
    ASSERT_TRUE(pumpUntil(
        [&] {
            w.settle();
            return page->current() == QStringLiteral("a/c");
        },
        10000));
    // Back steps out of the folder before the page may go.
    EXPECT_TRUE(page->stepBack());
    EXPECT_EQ(page->current(), QStringLiteral("a"));
    // This step goes from a to the top level, so the next call has no folder to leave and returns
    // false.
    EXPECT_TRUE(page->stepBack());
    EXPECT_FALSE(page->stepBack());
}

// The room used is read again once a deleted file's bytes are gone from the
// service: another device of the owner reads the service's own count.
TEST(FilesScreenOnRelay, TheQuotaLineDropsOnceAFileIsDeleted) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    // Uses the same key but is a separate store, so its figure comes from its own request and not
    // from anything the page's store has remembered.
    auto &other = relay.member(QStringLiteral("Ann"), relay.ann);
    AppState state;
    FilesWindow w;
    auto *page = w.open(relay.channel, servicesOf(a, &state, relay.ann));
    ASSERT_TRUE(pumpUntil([&] { return !a.of(relay.channel).busy; }, 20000));
    page->add({PickedFile{false, relay.local(QStringLiteral("big.bin"), 3'000'000)},
               PickedFile{false, relay.local(QStringLiteral("small.txt"), 1'000)}});
    // Waits for the transfers to leave as well, so that no upload is still under way when the used
    // space is read.
    ASSERT_TRUE(pumpUntil([&] { return a.of(relay.channel).list.files.size() == 2 && a.transfers.empty(); }, 60000));
    // Refreshes first, then writes the figures in the form the quota line uses, so the two can be
    // compared as text. Without info it records a failure and returns an empty string instead of
    // dereferencing nothing.
    auto serviceSays = [&] {
        waitFor(other.of(relay.channel).refresh());
        const auto &info = other.of(relay.channel).info;
        EXPECT_TRUE(info && info->quota > 0);
        return info ? QStringLiteral("%1 of %2").arg(file_kinds::fileSize(info->used), file_kinds::fileSize(info->quota))
                    : QString();
    };
    auto quotaShown = [&] {
        w.settle();
        QWidget *q = shown(page, QStringLiteral("files-quota"));
        return q ? qobject_cast<QLabel *>(q)->text() : QString();
    };
    const QString before = serviceSays();
    ASSERT_TRUE(pumpUntil([&] { return quotaShown() == before; }, 10000)) << quotaShown().toStdString();

    SpaceFile big;
    // The file is looked up by name, because the test does not know the id it got when it was
    // uploaded.
    for (const SpaceFile &f : a.of(relay.channel).list.files.values())
        if (f.name == QStringLiteral("big.bin"))
            big = f;
    ASSERT_TRUE(waitFor(a.deleteFile(relay.channel, big)));
    const QString after = serviceSays();
    // Guards the wait below: if both texts were equal, the old line would already match and the
    // wait would prove nothing.
    EXPECT_NE(after, before);
    // No timer runs here: the line follows from the delete itself.
    EXPECT_TRUE(pumpUntil([&] { return quotaShown() == after; }, 10000))
        << quotaShown().toStdString() << " / " << after.toStdString();
}

// Under the bevelled chrome the title bar's second line is the page's line:
// the count of the space's files, following an upload.
TEST(FilesScreenOnRelay, TheBevelledTitleBarSaysHowManyFiles) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    AppState state;
    FilesWindow w(QStringLiteral("light"), QStringLiteral("dialup"));
    auto *page = w.open(relay.channel, servicesOf(a, &state, relay.ann));
    ASSERT_TRUE(pumpUntil([&] { return !a.of(relay.channel).busy; }, 20000));
    // Collects the texts of all labels in the visible title bars. The bar shows more than the
    // count, so the checks ask whether the list contains the line.
    const auto barSays = [&] {
        QStringList texts;
        for (auto *bar : page->findChildren<brisomar::TitleBar *>())
            if (bar->isVisible())
                for (auto *l : bar->findChildren<QLabel *>())
                    texts << l->text();
        return texts;
    };
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return barSays().contains(QStringLiteral("No files yet"));
    })) << barSays().join(u'|').toStdString();
    page->add({PickedFile{false, relay.local(QStringLiteral("notes.txt"), 2400)}});
    // 2400 bytes read as "2 KB", since kilobytes are shown without decimals, and a single file
    // takes the singular.
    EXPECT_TRUE(pumpUntil([&] {
        w.settle();
        return barSays().contains(QStringLiteral("1 file · 2 KB"));
    }, 30000)) << barSays().join(u'|').toStdString();
}

TEST(FilesScreenOnRelay, ToolbarColumnsAndTheFolderChipByWidthAndDepth) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    AppState state;
    FilesWindow w;
    auto *page = w.open(relay.channel, servicesOf(a, &state, relay.ann));
    // A chain of eight folders reaches the depth limit. It also makes the toolbar appear: the
    // listing has no files, but it is not empty.
    ASSERT_TRUE(waitFor(a.newFolder(relay.channel, QStringLiteral("1/2/3/4/5/6/7/8"), std::nullopt)));
    w.settle();
    // The window can be wider than the page, so the window is corrected by the difference. With a
    // window of 800 and a page of 780, a target of 519 gives a window of 539. A few tries are
    // allowed because the difference may itself change with the width.
    auto widthTo = [&](int width) {
        for (int i = 0; i < 3 && page->width() != width; ++i)
            w.resize(w.ui.window.width() + width - page->width());
        ASSERT_EQ(page->width(), width);
    };
    struct WidthCase {
        int width;
        bool narrow;
        bool columns;
    };
    // The same limits that the wording tests check as plain functions, here measured on the
    // laid-out page.
    for (const WidthCase c : {WidthCase{519, true, false}, WidthCase{520, false, false}, WidthCase{699, false, false},
                              WidthCase{700, false, true}}) {
        widthTo(c.width);
        QWidget *bar = shown(page, QStringLiteral("files-toolbar"));
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->property("narrow").toBool(), c.narrow) << c.width;
        EXPECT_EQ(shown(page, QStringLiteral("files-columns")) != nullptr, c.columns) << c.width;
        // A narrow toolbar has no room for the search field and shows a button that opens it
        // instead.
        EXPECT_EQ(shown(page, QStringLiteral("files-search-open")) != nullptr, c.narrow) << c.width;
    }
    // The column titles stand semibold, their letters 0.4 apart.
    const auto titles = shown(page, QStringLiteral("files-columns"))->findChildren<QLabel *>(QStringLiteral("files-column-title"));
    // The titles can be found because the loop ended at 700, the one width tried that shows
    // columns. The checks on the folder bar below run at this width too.
    ASSERT_EQ(titles.size(), 4);
    for (QLabel *t : titles) {
        EXPECT_NEAR(t->font().letterSpacing(), 0.4, 1.0 / 64) << t->text().toStdString(); // kept in 64ths
        EXPECT_EQ(t->font().letterSpacingType(), QFont::AbsoluteSpacing);
        EXPECT_EQ(t->font().weight(), QFont::DemiBold);
    }
    page->go(QStringLiteral("1/2/3/4/5/6/7"));
    w.settle();
    EXPECT_TRUE(shown(page, QStringLiteral("folder-new")));
    // The folder bar fades out over its last 48 px.
    auto *folders = qobject_cast<QScrollArea *>(shown(page, QStringLiteral("files-folders")));
    ASSERT_TRUE(folders);
    // The fade is set on the viewport, not on the scrolled content, so it stays at the edge while
    // the chips move beneath it.
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(folders->viewport()->graphicsEffect());
    ASSERT_TRUE(fade);
    EXPECT_TRUE(fade->isEnabled());
    const QGradientStops stops = fade->opacityMask().gradient()->stops();
    ASSERT_EQ(stops.size(), 3);
    // The middle stop marks where the fade begins. For a viewport 480 wide it would lie at 1 - 48
    // / 480 = 0.9.
    EXPECT_NEAR(stops[1].first, 1 - 48.0 / folders->viewport()->width(), 1e-9);
    EXPECT_EQ(stops[2].second.alpha(), 0);
    // Seven chips overflow the row: it stands at its end, the open folder's chip in view.
    QWidget *open = shown(page, QStringLiteral("crumb-1/2/3/4/5/6/7"));
    ASSERT_TRUE(open);
    // Makes sure that the row really overflows; if everything fitted, the chip would be in view
    // without any scrolling.
    ASSERT_GT(folders->horizontalScrollBar()->maximum(), 0);
    // The chip's position is converted to viewport coordinates, so scrolling is taken into
    // account, and contains() requires the whole chip to be inside.
    const QRect inView = QRect(open->mapTo(folders->viewport(), QPoint(0, 0)), open->size());
    EXPECT_TRUE(folders->viewport()->rect().contains(inView)) << inView.x() << " in " << folders->viewport()->width();
    page->go(QStringLiteral("1/2/3/4/5/6/7/8"));
    w.settle();
    // At the eighth level no deeper folder may be made, so the chip for a new one is gone.
    EXPECT_FALSE(shown(page, QStringLiteral("folder-new")));
    EXPECT_TRUE(shown(page, QStringLiteral("folder-all")));

    // The view and the order are the app's, kept in its settings.
    page->go(std::nullopt);
    state.set(QStringLiteral("files_view"), QStringLiteral("grid"));
    // The setting was changed directly in the state, so the page is told to build itself again.
    page->rebuild();
    w.settle();
    EXPECT_TRUE(shown(page, QStringLiteral("files-grid")));
    EXPECT_TRUE(shown(page, QStringLiteral("folder-tile-1")));
}

TEST(FilesScreenOnRelay, FilesDroppedOnTheWindowAreAddedToTheFolderOnShow) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    AppState state;
    FilesWindow w;
    // Names from outside stand as written, never as markup.
    relay.channel.name = QStringLiteral("<b>Plans</b>");
    auto *page = w.open(relay.channel, servicesOf(a, &state, relay.ann));
    ASSERT_TRUE(waitFor(a.newFolder(relay.channel, QStringLiteral("inbox"), std::nullopt)));
    // Counts the labels that show the channel's name. A QLabel left on its default format would
    // detect the tags and draw the name in bold, so each one must be set to plain text.
    int marked = 0;
    for (QLabel *l : page->findChildren<QLabel *>())
        if (l->text().contains(QLatin1String("<b>"))) {
            ++marked;
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
        }
    // Without this the loop could pass by finding no such label.
    EXPECT_GE(marked, 1);
    w.settle();
    page->go(QStringLiteral("inbox"));
    w.settle();
    // Drag and drop events only point to this object, so it has to live until the last of them has
    // been sent.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(relay.local(QStringLiteral("dropped.txt"), 1234))});
    QWidget *window = page->window();
    // The events go to the top-level window, since a drop anywhere on it counts and not just one
    // on the page. sendEvent returns after handling, so the hint can be checked at once.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(shown(page, QStringLiteral("files-drop-hint")));
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    EXPECT_FALSE(shown(page, QStringLiteral("files-drop-hint")));
    // The transfer is registered while the drop is being handled, so nothing has to be pumped
    // before it is counted.
    ASSERT_EQ(a.transfers.size(), 1u);
    EXPECT_EQ(a.transfers.front()->name, QStringLiteral("dropped.txt"));
    EXPECT_EQ(a.transfers.front()->folder, QStringLiteral("inbox"));
    ASSERT_TRUE(pumpUntil([&] { return a.of(relay.channel).list.files.size() == 1; }, 30000));
    EXPECT_EQ(a.of(relay.channel).list.files.values().at(0).folder, QStringLiteral("inbox"));

    // With another page over it, the files page takes no drop: the files
    // are not for a space the user doesn't see.
    w.nav->push(new QLabel(QStringLiteral("over")), stelvane::view::Transition::instant());
    w.settle();
    // A new event is used because the first one already carries its accepted state.
    QDragEnterEvent again(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &again);
    EXPECT_FALSE(shown(page, QStringLiteral("files-drop-hint")));
    QDropEvent under(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &under);
    EXPECT_EQ(a.transfers.size(), 1u) << "a page under another took the drop";
}

// A member whose right to add files comes after the page opened gets the
// space's folder sync entry then, without opening the page again.
TEST(FilesScreenOnRelay, TheFolderSyncEntryComesWithALaterRightToAddFiles) {
    FilesRelay relay;
    bool allowed = false;
    // The rule reads the local variable by reference, so setting it later changes the store's
    // answer without making a new store.
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann, std::nullopt,
                           [&allowed](const FilesChannel &) { return allowed; });
    relay.channel.filesKind = true;
    FolderSyncDeps deps;
    // This is the same folder that member() gives the store named Ann as its sync folder.
    deps.syncFolder = relay.dir.filePath(QStringLiteral("Ann/desk/folder-sync"));
    FolderSync syncs(deps);
    AppState state;
    FilesWindow w;
    FilesScreenServices s = servicesOf(a, &state, relay.ann);
    s.folderSync = &syncs;
    auto *page = w.open(relay.channel, s);
    // Shows that the entry is absent first, so its later appearance can only come from the change
    // of right.
    EXPECT_FALSE(shown(page, QStringLiteral("folder-sync")));
    allowed = true;
    // Setting the variable notifies nobody, so the store's signal is sent by hand to make the page
    // ask again.
    Q_EMIT a.changed();
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return shown(page, QStringLiteral("folder-sync")) != nullptr;
    }, 10000));
}

} // namespace
} // namespace quorvel
