// Share links and a chat's files through the client's real root: the share
// page before and after making a link, the list (with links and empty), one
// link's page with its views; a message's tiles and chips and messages on
// their way. In light and dark at 2x, at 150 % text and right to left, with
// long and empty content (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/client_gallery/files_gallery_rig.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/tests/files/deal_fakes.h"
#include "quorvel_screens/tests/files/files_rig.h"
#include "quorvel_screens/files/chat_files.h"
#include "quorvel_screens/files/deal_screens.h"
#include "quorvel_screens/files/my_files.h"
#include "quorvel_screens/files/picture_overlay.h"
#include "quorvel_screens/files/space_outgoing.h"
#include "stelvane_crypto/fast_gcm.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::files_screens_testing::FilesRelay;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

using DealLook = files_gallery::FilesLook;
// A reference to the list shared by the files galleries, so a look added there is shot here too.
const auto &kDealLooks = files_gallery::kFilesLooks;

// Runs frames on the fake clock only. Waiting loops pass a small count, so that they look at their
// condition often.
void dealSettle(stelvane::FakeClock &clock, int frames = 40) { files_gallery::settle(clock, frames); }

// Pages come in on the real clock: let them stand first.
void dealStand(stelvane::FakeClock &clock) {
    // Frames are run on both sides of the real wait: first to start what is pending, then to show
    // what arrived in the meantime.
    dealSettle(clock);
    QTest::qWait(400);
    dealSettle(clock);
}

void dealShoot(client_gallery::ClientShot &shot, QWidget *window, QSize size, const QString &name) {
    files_gallery::shoot(shot, window, size, QStringLiteral("deal-"), name);
}

// Gives the last visible widget of the type in findChildren order, or null when none is visible.
// Tests use the null to tell that a page or overlay has closed.
template <class T> T *dealShown(QWidget *window) {
    T *out = nullptr;
    for (T *w : window->findChildren<T *>())
        if (w->isVisible())
            out = w;
    return out;
}

// Finds the widget by object name and activates it directly, without a mouse position. It returns
// false when nothing visible has that name or nothing in it can be pressed, so callers should
// assert on the result.
bool dealPress(QWidget *window, const QString &key, stelvane::FakeClock &clock) {
    QWidget *target = nullptr;
    for (QWidget *w : window->findChildren<QWidget *>(key))
        if (w->isVisible())
            target = w;
    if (!target)
        return false;
    // The name may sit on the pressable itself or on a widget around it; in the second case the
    // first pressable inside is used.
    auto *press = qobject_cast<brisomar::BrisomarPressable *>(target);
    if (!press)
        press = target->findChild<brisomar::BrisomarPressable *>();
    if (!press)
        return false;
    press->activate();
    dealStand(clock);
    return true;
}

// Closes one page at a time, and does nothing when none is visible. The key goes straight to the
// page, so it does not matter where the focus is.
void dealBack(QWidget *window, stelvane::FakeClock &clock) {
    if (auto *page = dealShown<quorvel::DealPage>(window)) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(page, &esc);
        dealStand(clock);
    }
}

QString dealPicture(FilesRelay &relay, const QString &name, QColor a, QColor b) {
    return files_gallery::pictureFile(relay, name, a, b);
}

// Three links on the service: a live one with a long title and views, one
// turned off and one with no title that ran out.
void seedLinks(quorvel::deal_fakes::FakeShareService &service, quorvel::DealRooms &rooms,
               const std::shared_ptr<stelvane::crypto::KeysSigner> &signer, const std::vector<quorvel::SpaceFile> &files) {
    // A null in the second field marks the live link. It comes last on purpose: the test has
    // already made one link by then, which makes this the fourth share, the one it opens as link4.
    const struct {
        const char *title;
        const char *gone;
    } links[] = {{"", "expired"},
                 {"Garden", "revoked"},
                 {"Receipts and warranties for everything in the flat, sorted by year, for the insurance", nullptr}};
    for (const auto &l : links) {
        quorvel::DealManifest m;
        m.title = QString::fromUtf8(l.title);
        m.files = files;
        m.watermark = l.gone == nullptr;
        // The link must be finished before the next lines, because they change the newest share on
        // the service and would otherwise hit the one before.
        waitFor(rooms.make(service.filesBase(), quorvel::DealLife::week, m, signer, QStringLiteral("r"), QStringLiteral("t")));
        // The end of a link is written straight into the service's record, as every link here is
        // made with a life of a week.
        if (l.gone)
            service.shares.back()["gone"] = l.gone;
        // A fixed time keeps the pictures the same from run to run.
        service.shares.back()["created"] = 1772870100000;
    }
    // The views are sealed with the key of the first link in the list, so that has to be the link
    // whose page is opened later. With another key they could not be decrypted.
    const QByteArray key = rooms.links()->front().key;
    // The views range from one that tells nothing about the visitor, through a full one with a
    // long name, to one with a name but no address.
    const stelvane::Json views[] = {
        stelvane::Json::object(),
        stelvane::Json{{"n", "Noor, who keeps the bees at the far end of the allotment"},
                       {"e", "noor@example.org"},
                       {"f", 0},
                       {"ua", "Mozilla/5.0 (Windows NT 10.0) Chrome/120.0 Safari/537.36 Edg/120.0"}},
        stelvane::Json{{"n", "Sam"}, {"f", 9}, {"ua", "X11; Linux x86_64 Firefox/121.0"}}};
    for (std::size_t i = 0; i < std::size(views); ++i) {
        // Each view gets its own random nonce, since GCM must not use a nonce twice with the same
        // key.
        const QByteArray nonce = stelvane::crypto::NetCrypto::randomBytes(12);
        stelvane::crypto::FastGcm gcm(key);
        // The nonce is put in front of the sealed bytes and both are encoded together, so the
        // reader can split it off again. The times rise by 3600000 per view, starting 600000 after
        // the links' creation time.
        service.viewList.push_back(stelvane::Json{
            {"v", (nonce + gcm.seal(nonce, "stelvane-share view v1", stelvane::dumpJson(views[i]))).toBase64().toStdString()},
            {"at", 1772870700000 + qint64(i) * 3600000}});
    }
}

// A page of a chat's files and messages on their way.
QWidget *chatFilesPage(const std::vector<quorvel::SpaceFile> &files, quorvel::FilesStore *store,
                       const quorvel::FilesChannel &drive, bool onTheWay) {
    // The body has no parent until a gallery page takes it. One call builds either the chat's
    // files or the messages on their way, never both.
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 24);
    col->setSpacing(16);
    quorvel::ChatFilesServices s;
    s.store = store;
    s.space = drive;
    std::vector<quorvel::SpaceFile> pictures, docs;
    // Files that the chat shows as tiles are parted from the rest.
    for (const quorvel::SpaceFile &f : files)
        (quorvel::chat_files::tiled(f) ? pictures : docs).push_back(f);
    // Pictures come first and the other files after them, each group in its old order.
    std::vector<quorvel::SpaceFile> mixed = pictures;
    mixed.insert(mixed.end(), docs.begin(), docs.end());
    if (!onTheWay) {
        col->addWidget(new quorvel::SpaceChatFiles(s, mixed, false, false, 280, QColor(), QColor(), QColor()));
        // Needs at least one tiled file, since front() on an empty vector is undefined; the test
        // uploads two pictures.
        col->addWidget(new quorvel::SpaceChatFiles(s, {pictures.front()}, false, true, 280, QColor(), QColor(), QColor()));
        // This file exists only as a description. It was never uploaded, so the store knows
        // nothing of it.
        quorvel::SpaceFile voice;
        voice.id = QString(32, QLatin1Char('v'));
        voice.name = QStringLiteral("voice.m4a");
        voice.size = 38000;
        col->addWidget(new quorvel::SpaceChatFiles(s, {voice}, true, false, 280, QColor(), QColor(), QColor()));
        return body;
    }

    // The type is derived from the name, so the name has to be set first. An empty path stands for
    // a file with no local copy to show.
    auto file = [](const QString &path, const char *name, qint64 size) {
        auto f = std::make_shared<quorvel::OutgoingFile>();
        f->path = path;
        f->name = QString::fromUtf8(name);
        f->mime = quorvel::FileKind::mimeOf(f->name);
        f->size = size;
        f->retryable = true;
        return f;
    };
    // The last picture with a cached copy wins. The path stays empty when none has been fetched,
    // which is why the test fetches the pictures before building this page.
    QString picturePath;
    for (const quorvel::SpaceFile &f : pictures)
        if (auto here = store->cached(f))
            picturePath = *here;
    // Three states follow: a message partly sent, one that failed, and one that waits. In the
    // first, only the picture has progress, at 0.6; the document beside it has not started.
    auto going = std::make_shared<quorvel::OutgoingMessage>();
    going->id = QStringLiteral("g1");
    going->text = QStringLiteral("The harbour at dusk, and the minutes of Saturday's meeting about the hedge and the bins");
    going->files = {file(picturePath, "harbour.jpg", 420000),
                    file(QString(), "A letter to the neighbours about the hedge, third draft.docx", 41000)};
    going->files[0]->progress = 0.6;
    auto failed = std::make_shared<quorvel::OutgoingMessage>();
    failed->id = QStringLiteral("g2");
    failed->files = {file(QString(), "minutes.pdf", 182000)};
    failed->files[0]->error = QStringLiteral("The relay said 507.");
    auto waiting = std::make_shared<quorvel::OutgoingMessage>();
    waiting->id = QStringLiteral("g3");
    // Three tiles in one message, with the waiting note on the middle one only.
    waiting->files = {file(picturePath, "1.jpg", 1), file(picturePath, "2.jpg", 1), file(QString(), "3.mp4", 1)};
    waiting->files[1]->waitNote = QStringLiteral("Waiting for the relay");
    for (const auto &m : {going, failed, waiting}) {
        auto *line = new QHBoxLayout;
        // The stretch comes before the view and pushes it to the trailing edge, which is the left
        // one in a right to left layout.
        line->addStretch(1);
        // Both callbacks do nothing, as the gallery only looks at these messages.
        auto *view = new quorvel::SpaceOutgoing(m, 280, QColor(), QColor(), QColor(), [] {}, [] {});
        line->addWidget(view);
        col->addLayout(line);
    }
    return body;
}

// The gallery's page of chat files, closed by Escape like the link pages.
class ChatFilesGalleryPage : public quorvel::DealPage {
public:
    // Being a DealPage is what lets dealBack find this page and close it.
    explicit ChatFilesGalleryPage(QWidget *body)
        : DealPage(QStringLiteral("chat-files-gallery"), QStringLiteral("Chat files")) {
        addSection(body);
    }
};

// A chat tile's picture over the whole app, then one whose picture never
// came under a long title; each closes on Escape.
void shootPictureOverlay(client_gallery::ClientShot &shot, QWidget *window, QSize size, const QString &name) {
    stelvane::FakeClock &clock = shot.clock;
    // Takes the first visible tile that draws a picture, unlike dealShown, which takes the last
    // match.
    quorvel::ChatPicture *tile = nullptr;
    for (auto *t : window->findChildren<quorvel::ChatPicture *>())
        if (t->isVisible() && quorvel::chat_files::drawsPicture(t->file()) && !tile)
            tile = t;
    // A failed assertion here leaves only this function; the calling test goes on to close the
    // page.
    ASSERT_TRUE(tile);
    tile->activate();
    dealStand(clock);
    auto *over = dealShown<quorvel::PictureOverlay>(window);
    ASSERT_TRUE(over);
    EXPECT_TRUE(over->showsPicture());
    dealShoot(shot, window, size, QStringLiteral("picture-") + name);
    // Escape goes to whatever has the focus, as a real key press would, and to the overlay only
    // when nothing has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : over, Qt::Key_Escape);
    dealStand(clock);
    EXPECT_FALSE(dealShown<quorvel::PictureOverlay>(window));
    // The values are left without a picture, so the overlay has just its title to show.
    quorvel::picture_overlay::PictureValues none;
    none.more = [] {};
    quorvel::picture_overlay::showPictureOverlay(
        tile, QStringLiteral("The harbour from the sea wall at low tide, with the boats of the sailing club drawn up on the shingle"),
        none);
    dealStand(clock);
    dealShoot(shot, window, size, QStringLiteral("picture-none-") + name);
    // Looked up again because the earlier pointer belongs to the overlay that was closed.
    over = dealShown<quorvel::PictureOverlay>(window);
    ASSERT_TRUE(over);
    QTest::keyClick(over, Qt::Key_Escape);
    dealStand(clock);
    EXPECT_FALSE(dealShown<quorvel::PictureOverlay>(window));
}

TEST(DealGallery, ShareLinksAndChatFilesInEachLook) {
    client_gallery::WindowServices real;
    FilesRelay relay;
    quorvel::FilesStore &store = relay.member(QStringLiteral("Ann"), relay.ann);
    // The same key is handed to the host below, so the app opens the very drive that the files are
    // uploaded to.
    const QByteArray accountKey(32, 'm');
    const quorvel::FilesChannel drive = quorvel::Drive::channelOf(accountKey);
    // The drive must have finished its first load before anything is uploaded to it.
    ASSERT_TRUE(pumpUntil([&] { return !store.of(drive).busy; }, 20000));
    // Two pictures for the tiles and two documents, one with a very long name. They are uploaded
    // once and shared by all looks.
    store.upload(drive, {dealPicture(relay, QStringLiteral("harbour.jpg"), QColor(0x2a6f97), QColor(0xf4a261)),
                         dealPicture(relay, QStringLiteral("garden.png"), QColor(0x588157), QColor(0xe9c46a)),
                         relay.local(QStringLiteral("minutes.pdf"), 182'000),
                         relay.local(QStringLiteral("A letter to the neighbours about the hedge, the bins and the "
                                                    "noise on Saturday mornings, third draft.docx"),
                                     41'000)});
    ASSERT_TRUE(pumpUntil([&] { return store.of(drive).list.files.size() == 4; }, 60000));
    // Finished uploads are dropped here, so they do not linger in the store's transfers while the
    // looks are shot.
    store.transfers.remove_if([](const auto &t) { return t->state == quorvel::TransferState::done; });
    const std::vector<quorvel::SpaceFile> files = store.of(drive).list.files.values();
    // Remembered by id, found by the start of its name, for the share page that shows a single
    // file.
    QString longFile;
    for (const quorvel::SpaceFile &f : files)
        if (f.name.startsWith(QStringLiteral("A letter")))
            longFile = f.id;

    for (const DealLook &look : kDealLooks) {
        // Service, vault and rooms are new for each look. The links are therefore counted from one
        // again, which the name deal-link-link4 below depends on.
        quorvel::deal_fakes::FakeShareService service;
        quorvel::deal_fakes::MemoryVault vault;
        quorvel::DealRooms rooms(&vault);
        // The store reaches the share service as its file service.
        auto &linked = relay.member(QStringLiteral("Ann-") + QString::fromUtf8(look.name), relay.ann,
                                    QStringLiteral("ws://127.0.0.1:%1/hub").arg(service.server.port()));
        const QSize size(1100, 720);
        client_gallery::ClientShot shot({look.theme, 2, look.text, size});
        ClientHost host(&shot.state, &shot.keys, nullptr, real.services());
        // Guarded pointers turn null if their object is destroyed, so the callback below cannot
        // hand out a dangling one.
        QPointer<quorvel::FilesStore> live(&store), links(&linked);
        QPointer<quorvel::DealRooms> deals(&rooms);
        // The callback also keeps a reference to shot, so the window has to be deleted before shot
        // goes out of scope.
        host.useFiles(
            [live, links, deals, &shot]() {
                quorvel::FilesScreenServices s;
                s.store = live;
                s.state = &shot.state;
                s.deals.rooms = deals;
                s.deals.myName = [] { return QStringLiteral("Ann"); };
                s.deals.copy = [](const QString &) { return true; };
                return s;
            },
            [accountKey]() -> QCoro::Task<std::optional<QByteArray>> { co_return accountKey; });
        QWidget *window = host.open();
        window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto *shell = window->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        dealSettle(shot.clock);
        // Set before the screen is opened, so that it comes up as a list from the start.
        shot.state.set(QStringLiteral("files_view"), QStringLiteral("list"));
        shell->state()->go(QStringLiteral("files:mine"));
        auto *mine = window->findChild<quorvel::MyFilesScreen *>();
        ASSERT_TRUE(mine);
        // The share pages are pushed from this screen, so its files must have arrived first.
        ASSERT_TRUE(pumpUntil([&] { return mine->files() != nullptr; }, 10000));
        dealSettle(shot.clock);
        const QString name = QString::fromUtf8(look.name);
        // The pages stand on the store that reaches the share service.
        quorvel::DealScreenServices ds;
        ds.rooms = &rooms;
        ds.store = &linked;
        ds.myName = [] { return QStringLiteral("Ann"); };
        // Reports success without touching the clipboard.
        ds.copy = [](const QString &) { return true; };

        // The share page for the long-named file, then for every file.
        std::vector<quorvel::SpaceFile> one;
        for (const quorvel::SpaceFile &f : files)
            if (f.id == longFile)
                one.push_back(f);
        // The vector holds one entry, as the long-named file is among the four uploaded. This page
        // is only shot and closed; no link is made from it.
        quorvel::shareAsLink(mine, drive, one, ds, one.front().name);
        dealStand(shot.clock);
        dealShoot(shot, window, size, QStringLiteral("share-") + name);
        dealBack(window, shot.clock);
        quorvel::shareAsLink(mine, drive, files, ds, QString());
        dealStand(shot.clock);
        ASSERT_TRUE(dealPress(window, QStringLiteral("deal-make"), shot.clock));
        // Making a link needs both clocks: the pump lets the real requests through, and the few
        // frames move the fake clock between checks.
        ASSERT_TRUE(pumpUntil([&] {
            dealSettle(shot.clock, 4);
            auto *page = dealShown<quorvel::DealShareScreen>(window);
            return page && page->made();
        }, 10000));
        dealStand(shot.clock);
        dealShoot(shot, window, size, QStringLiteral("made-") + name);
        dealBack(window, shot.clock);

        // The list, empty of this install's links but for the one made, then seeded.
        seedLinks(service, rooms, relay.ann, files);
        quorvel::openDealLinks(mine, drive, ds);
        ASSERT_TRUE(pumpUntil([&] {
            dealSettle(shot.clock, 4);
            auto *page = dealShown<quorvel::DealLinksScreen>(window);
            return page && !page->loading();
        }, 10000));
        dealStand(shot.clock);
        dealShoot(shot, window, size, QStringLiteral("links-") + name);
        // One link from the button and three seeded ones make four; the fourth is the live one
        // with the long title.
        ASSERT_TRUE(dealPress(window, QStringLiteral("deal-link-link4"), shot.clock));
        // The page appears before its views do, so the wait is for the row of the first view.
        ASSERT_TRUE(pumpUntil([&] {
            dealSettle(shot.clock, 4);
            auto *page = dealShown<quorvel::DealLinkScreen>(window);
            return page && page->findChild<QWidget *>(QStringLiteral("deal-view-0"));
        }, 10000));
        dealStand(shot.clock);
        dealShoot(shot, window, size, QStringLiteral("link-") + name);
        // This only brings up the question. Escape closes it below, so the link is not removed.
        ASSERT_TRUE(dealPress(window, QStringLiteral("deal-remove"), shot.clock));
        dealShoot(shot, window, size, QStringLiteral("remove-ask-") + name);
        if (auto *sheet = dealShown<quorvel::kit::ChoiceSheet>(window)) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(sheet, &esc);
            dealStand(shot.clock);
        }
        // Two pages are open on top of each other, the link's and the list's, and each call closes
        // one.
        dealBack(window, shot.clock);
        dealBack(window, shot.clock);

        // No links and no service yet.
        quorvel::deal_fakes::MemoryVault emptyVault;
        // Rooms over an empty vault hold no links. Everything else is copied from the services
        // above, so only the list differs.
        quorvel::DealRooms none(&emptyVault);
        quorvel::DealScreenServices empty = ds;
        empty.rooms = &none;
        quorvel::openDealLinks(mine, drive, empty);
        ASSERT_TRUE(pumpUntil([&] {
            dealSettle(shot.clock, 4);
            auto *page = dealShown<quorvel::DealLinksScreen>(window);
            return page && !page->loading();
        }, 10000));
        dealStand(shot.clock);
        dealShoot(shot, window, size, QStringLiteral("links-empty-") + name);
        dealBack(window, shot.clock);

        // A chat's files and messages on their way.
        for (const quorvel::SpaceFile &f : files)
            if (quorvel::chat_files::drawsPicture(f))
                waitFor(store.fetch(drive, f));
        // The pictures fetched just above are in the store by now, and the page for messages on
        // their way takes its picture path from there.
        for (bool going : {false, true}) {
            quorvel::kit::common::push(mine, new ChatFilesGalleryPage(chatFilesPage(files, &store, drive, going)));
            dealStand(shot.clock);
            dealShoot(shot, window, size, (going ? QStringLiteral("chat-going-") : QStringLiteral("chat-files-")) + name);
            // Only the first of the two pages has chat tiles to open a picture from.
            if (!going)
                shootPictureOverlay(shot, window, size, name);
            dealBack(window, shot.clock);
        }
        // The window holds pointers to this look's rooms, stores and shot, so it is deleted while
        // they still exist. Sending the deferred deletes then clears widgets that were waiting for
        // the event loop before the next look begins.
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace stelvane::admin
