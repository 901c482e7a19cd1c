// My files through the client's real root, on a files store over the
// project's relay on loopback: the toolbar's words and icons, the file
// menu's title, the folder chips under a look's preset, the quota line and
// the marks over the grid's tiles.
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/client_gallery/files_gallery_rig.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/components/field_core.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/files/drive.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_screens/files/files_parts.h"
#include "quorvel_screens/files/my_files.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/tests/files/files_rig.h"
#include "stelvane_base/words.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::files_screens_testing::FilesRelay;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

quorvel::FolderSyncDeps syncDeps(const QTemporaryDir &dir) {
    quorvel::FolderSyncDeps d;
    d.syncFolder = dir.filePath(QStringLiteral("folder-sync"));
    return d;
}

// My files opened from the shell of the client's window.
struct ChromeMine {
    FilesRelay relay;
    client_gallery::WindowServices real;
    quorvel::FilesStore &store = relay.member(QStringLiteral("Ann"), relay.ann);
    const quorvel::FilesChannel drive = quorvel::Drive::channelOf(QByteArray(32, 'm'));
    QTemporaryDir dir;
    quorvel::FolderSync sync{syncDeps(dir)};
    client_gallery::ClientShot shot{{"light", 1, 100, QSize(1100, 720)}};
    std::unique_ptr<ClientHost> host;
    QWidget *window = nullptr;
    quorvel::FilesSpaceScreen *page = nullptr;

    void open() {
        host = std::make_unique<ClientHost>(&shot.state, &shot.keys, nullptr, real.services());
        QPointer<quorvel::FilesStore> live(&store);
        host->useFiles(
            [live, this]() {
                quorvel::FilesScreenServices s;
                s.store = live;
                s.state = &shot.state;
                s.folderSync = &sync;
                return s;
            },
            []() -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray(32, 'm'); });
        window = host->open();
        auto *shell = window->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        files_gallery::settle(shot.clock, 12);
        shell->state()->go(QStringLiteral("files:mine"));
        auto *mine = window->findChild<quorvel::MyFilesScreen *>();
        ASSERT_TRUE(mine);
        ASSERT_TRUE(pumpUntil([&] { return mine->files() != nullptr; }, 10000));
        page = mine->files();
        ASSERT_TRUE(pumpUntil([&] { return !store.of(drive).busy; }, 20000));
        files_gallery::settle(shot.clock, 12);
    }
    void add(const QStringList &paths) {
        store.upload(drive, paths);
        ASSERT_TRUE(pumpUntil([&] { return store.of(drive).list.files.size() >= paths.size(); }, 60000));
        store.transfers.remove_if([](const auto &t) { return t->state == quorvel::TransferState::done; });
        page->rebuild();
        files_gallery::settle(shot.clock, 12);
    }
    ~ChromeMine() {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The shown widget of that name (rebuilt rows leave hidden ones to go later).
QWidget *shownNamed(QWidget *in, const QString &name) {
    for (QWidget *w : in->findChildren<QWidget *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

QColor chromeColorAt(QWidget *w, QPoint at) { return w->grab().toImage().pixelColor(at * w->devicePixelRatioF()); }

// The page's own words go through the app's words table; the sort control
// shows the list-filter icon; the file menu's title says when as the rows do.
TEST(FilesChromeOnRoot, TheToolbarsWordsIconAndTheMenusTitle) {
    ChromeMine at;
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
    EXPECT_EQ(sort->icon().nameText(), QStringLiteral("list-filter"));
    // Upload puts files on the space's drive.
    auto *upload = at.window->findChild<quorvel::FilesPill *>(QStringLiteral("files-upload"));
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->icon().nameText(), QStringLiteral("hard-drive-upload"));

    const quorvel::SpaceFile file = at.store.of(at.drive).list.files.values().front();
    auto *more = at.window->findChild<QWidget *>(QStringLiteral("file-more-") + file.id);
    ASSERT_TRUE(more);
    QWidget *under = more->childAt(more->rect().center());
    QWidget *target = under ? under : more;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(more, more->rect().center()));
    files_gallery::settle(at.shot.clock, 30);
    const QString when =
        quorvel::kit::common::listWhen(file.when(), QDateTime::fromMSecsSinceEpoch(stelvane::nowMs()));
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
    waitFor(at.store.fetch(at.drive, file));
    quorvel::FilesInfo info = at.store.of(at.drive).info.value_or(quorvel::FilesInfo{});
    info.used = 50'000;
    info.quota = 100'000;
    at.store.of(at.drive).info = info;
    at.shot.state.set(QStringLiteral("files_view"), QStringLiteral("grid"));
    at.page->rebuild();
    files_gallery::settle(at.shot.clock, 12);
    // The preset goes on after the settings' change, which sets the look again.
    brisomar::BrisomarTheme *theme = qobject_cast<RovorirAdezizariApp *>(at.window)->theme();
    auto attrs = theme->tokens()->attrs();
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("mist"));
    theme->setAttrs(attrs);
    files_gallery::settle(at.shot.clock, 24);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(at.page);
    ASSERT_TRUE(t);

    QWidget *all = shownNamed(at.window, QStringLiteral("folder-all"));
    ASSERT_TRUE(all);
    const QColor strong = quorvel::backgrounds::strongFill(*t).first;
    ASSERT_NE(strong.rgb(), t->color(QStringLiteral("app-ink")).rgb()) << "the preset's strong fill is its accent";
    EXPECT_EQ(chromeColorAt(all, QPoint(all->width() / 2, 2)).rgb(), strong.rgb());

    QWidget *quota = shownNamed(at.window, QStringLiteral("files-quota-line"));
    ASSERT_TRUE(quota);
    // A hairline along its top: its first row of pixels is not its ground.
    EXPECT_NE(chromeColorAt(quota, QPoint(8, 0)).rgb(), chromeColorAt(quota, QPoint(8, 3)).rgb());

    QWidget *tile = shownNamed(at.window, QStringLiteral("tile-") + file.id);
    ASSERT_TRUE(tile);
    QWidget *here = tile->findChild<QWidget *>(QStringLiteral("tile-here-") + file.id);
    QWidget *tileMore = tile->findChild<QWidget *>(QStringLiteral("tile-more-") + file.id);
    ASSERT_TRUE(here && tileMore);
    EXPECT_TRUE(here->isVisible());
    EXPECT_FALSE(tileMore->isVisible());
    QEnterEvent enter(QPointF(tile->rect().center()), QPointF(tile->rect().center()),
                      QPointF(tile->mapToGlobal(tile->rect().center())));
    QApplication::sendEvent(tile, &enter);
    files_gallery::settle(at.shot.clock, 4);
    EXPECT_TRUE(tileMore->isVisible()) << "no more button while the pointer is over it";
    EXPECT_FALSE(here->isVisible());
}

} // namespace
} // namespace stelvane::admin
