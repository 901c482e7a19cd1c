// The data folder and the files: the folder with the client's places under
// it, the folder syncs, the spaces' files store with its thumbnails and
// share links, and the files' part of signing out, behind the shown window.

#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/client_core.h"
#include "stelvane_admin/admin_folder.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/files/deal_rooms.h"
#include "quorvel_messaging/files/drive.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_messaging/files/local_thumbs.h"
#include "quorvel_messaging/files/sync_store_drive.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/relay_host/make_relay_host.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "stelvane_voice/frames/video_frame.h"

#include "stelvane_base/durable_file.h"
#include "stelvane_base/web/dial.h"
#include "stelvane_base/web/wire_stream.h"
#include "stelvane_base/platform.h"
#include "stelvane_base/user_error.h"

#include <QCryptographicHash>
#include <QDir>

namespace stelvane::admin {

namespace {

// The wipe waits for every folder sync to end and forget its files.
QCoro::Task<void> stopSyncsOf(QPointer<quorvel::FolderSync> syncs) {
    if (!syncs)
        co_return;
    auto stopping = syncs->stopAllAndForget();
    co_await std::move(stopping);
}

// The share links' keys, as one secret of the phone link.
class PhoneDealVault : public quorvel::DealVault {
public:
    explicit PhoneDealVault(QPointer<quorvel::Sms> link) : _link(std::move(link)) {}
    QCoro::Task<std::optional<QString>> read(QString name) override {
        QPointer<quorvel::Sms> link = _link;
        if (!link)
            throw stelvane::UserError(QStringLiteral("The phone link is gone."));
        auto reading = link->secretRead(std::move(name));
        auto kept = co_await std::move(reading);
        co_return kept;
    }
    QCoro::Task<void> write(QString name, QString text) override {
        QPointer<quorvel::Sms> link = _link;
        if (!link)
            throw stelvane::UserError(QStringLiteral("The phone link is gone."));
        auto keeping = link->secretKeep(std::move(name), std::move(text));
        co_await std::move(keeping);
    }

private:
    QPointer<quorvel::Sms> _link;
};

// One connection to the files service, opened by the core's way out (Tor,
// a hop or the VPN when one is on), the one in place when it opens.
QCoro::Task<stelvane::web::WireStream *> dialFiles(std::weak_ptr<int> alive, ClientCore *core, QUrl address) {
    if (alive.expired())
        throw stelvane::UserError(QStringLiteral("the app is closing"));
    const QPointer<quorvel::Tunnel> way = core->tunnel;
    if (!way) {
        auto dialling = stelvane::web::dialStream(std::move(address), quorvel::IoFilesHttp::connectMs);
        co_return co_await std::move(dialling);
    }
    auto connecting = way->connect(std::move(address));
    co_return co_await std::move(connecting);
}

std::shared_ptr<quorvel::FilesHttp> filesHttpOf(ClientCore &core) {
    return std::make_shared<quorvel::IoFilesHttp>(
        [alive = core.alive(), core = &core](QUrl address) { return dialFiles(alive, core, std::move(address)); });
}

} // namespace

quorvel::SpacesFilesStore &ClientCore::makeFiles(quorvel::Voice &voice) {
    if (files)
        return *files;
    quorvel::SpacesFilesSetup setup;
    setup.voice = &voice;
    setup.deskFolder = folder;
    setup.cacheFolder = QDir(folder).filePath(QStringLiteral("cache"));
    setup.seen = seen;
    setup.videoFrame = [](QString path) { return stelvane::voice::videoFrame(std::move(path)); };
    setup.circleKeys = [this]() -> quorvel::CircleKeys * { return circles ? circles->keys() : nullptr; };
    if (quorvel::Analytics *counted = analytics)
        setup.usage = [counted](const QString &event, const stelvane::Json &props) { counted->capture(event, props); };
    quorvel::FilesStoreOps ops = quorvel::spacesFilesOps(setup);
    // Signing out ends every folder sync and forgets its choices and state.
    ops.syncFolder = QDir(folder).filePath(QStringLiteral("folder-sync"));
    ops.stopSyncs = [syncs = folderSync] { return stopSyncsOf(syncs); };
    ops.http = [this] { return filesHttpOf(*this); };
    // A circle's space: its circle's hash for the files service, and whether
    // the circle gives the user its files permission.
    ops.circleHash = [this](const quorvel::FilesChannel &channel) -> std::optional<QString> {
        const quorvel::Circle *held = channel.circle && !channel.blended && circles ? circles->bySeed(*channel.circle)
                                                                                   : nullptr;
        if (!held)
            return std::nullopt;
        return QString::fromLatin1(QCryptographicHash::hash(held->room().toUtf8(), QCryptographicHash::Sha256).toHex());
    };
    ops.circleAllowsFiles = [this](const quorvel::FilesChannel &channel) {
        if (!circles)
            return true;
        quorvel::VoiceChannel space;
        space.seed = channel.seed;
        space.circle = channel.circle;
        space.blended = channel.blended;
        return circles->allows(space, quorvel::CirclePerm::files);
    };
    files = std::make_unique<quorvel::SpacesFilesStore>(std::move(ops));
    auto *store = files.get();
    thumbs = std::make_unique<quorvel::LocalThumbs>(
        store, [](QString path, bool video) {
            return quorvel::file_thumbs::thumbnailOfFile(
                std::move(path), video, 18432, [](QString p) { return stelvane::voice::videoFrame(std::move(p)); });
        });
    files->restoreQueue();
    dealVault = std::make_unique<PhoneDealVault>(phone);
    deals = std::make_unique<quorvel::DealRooms>(dealVault.get(), filesHttpOf(*this));
    // The folder syncs reach My files and the spaces through this store.
    if (folderSync) {
        quorvel::StoreSyncLinks links;
        links.store = store;
        links.mine = [me = me]() -> QCoro::Task<std::optional<quorvel::FilesChannel>> {
            std::optional<quorvel::FilesChannel> out;
            if (!me)
                co_return out;
            auto finding = quorvel::Drive::mine([me]() -> QCoro::Task<std::optional<QByteArray>> {
                std::optional<QByteArray> key;
                if (me) {
                    auto asking = me->mineKey();
                    key = co_await std::move(asking);
                }
                co_return key;
            });
            out = co_await std::move(finding);
            co_return out;
        };
        links.spaces = [v = QPointer<quorvel::Voice>(&voice)] {
            std::vector<quorvel::FilesChannel> out;
            if (v)
                for (const quorvel::VoiceChannel &c : v->channels())
                    out.push_back(quorvel::filesChannelOf(c));
            return out;
        };
        links.transfers = quorvel::storeTransfersOf(store);
        quorvel::FolderSyncDeps reach;
        links.fill(reach);
        if (quorvel::Analytics *counted = analytics)
            reach.capture = [counted](const QString &event, const QString &with) {
                counted->capture(event, stelvane::Json{{"with", stelvane::toStd(with)}});
            };
        folderSync->load();
        folderSync->loadSpaces();
        folderSync->reachDrives(reach);
    }
    return *files;
}

namespace startup {

QString join(const QString &a, const char *b) { return platform::join(a, QString::fromLatin1(b)); }

// The admin data folder and the client's places under it. It holds keys
// and messages: only the user may enter.
void useDataFolder(ClientCore &core) {
    const QString folder = adminFolder();
    core.folder = folder;
    core.places = quorvel::Places{join(folder, "kept"), folder};
    if (folder.isEmpty() || !durable::ensureOwnerOnlyDir(folder))
        throw UserError(QStringLiteral("Can't make the data folder %1.").arg(folder));
}

// The folder syncs (My files, and each space on first use); never into
// this folder or the hosted relay's data. Their drives come with the files store.
void makeFolderSync(ClientCore &core) {
    const QString folder = core.folder;
    quorvel::FolderSyncDeps syncs;
    syncs.syncFolder = join(folder, "folder-sync");
    const QString userHome = qEnvironmentVariable("USERPROFILE", qEnvironmentVariable("HOME"));
    if (!userHome.isEmpty())
        syncs.home = userHome;
    syncs.ownFolders = [folder, net = core.net] {
        QStringList own{folder};
        const quorvel::relay_host::RelayHost *host = net ? quorvel::relay_host::hostedBy(*net) : nullptr;
        if (host && host->limits() && !host->limits()->drive().isEmpty())
            own << host->limits()->drive();
        return own;
    };
    core.folderSync = new quorvel::FolderSync(std::move(syncs), std::nullopt, QStringLiteral("My files"), qApp);
}

namespace {

// The earlier wipe steps, then every inbox network signed out.
QCoro::Task<void> signOutInboxThen(QPointer<quorvel::Inbox> inbox, std::function<QCoro::Task<void>()> before) {
    if (before) {
        auto earlier = before();
        co_await std::move(earlier);
    }
    if (inbox) {
        auto out = inbox->signOutAll(12000);
        co_await std::move(out);
    }
}

} // namespace

// The spaces' files, on the spaces service; signing out forgets their
// caches and the uploads still queued. A wipe also signs every inbox
// network out, 12 s each.
bool startFiles(ClientCore &core, const StartOn &on) {
    quorvel::AccountLists &lists = core.account->profiles.lists;
    try {
        if (!on.here())
            return false;
        quorvel::SpacesFilesStore &files = core.makeFiles(*core.voice);
        QPointer<quorvel::FilesStore> store(&files);
        lists.wipeMore = [store, before = lists.wipeMore]() -> QCoro::Task<void> {
            return quorvel::wipeFilesThen(store, before);
        };
    } catch (const std::exception &e) {
        logNotStarted(u"files", "files", e);
    }
    const QPointer<quorvel::Inbox> inbox = core.inbox.get();
    lists.wipeMore = [inbox, before = lists.wipeMore]() { return signOutInboxThen(inbox, before); };
    return true;
}

} // namespace startup

} // namespace stelvane::admin
