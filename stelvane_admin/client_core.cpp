#include "stelvane_admin/client_core.h"

#include "quorvel_messaging/app_seen.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_messaging/files/local_thumbs.h"
#include "quorvel_messaging/circles/circle_fallback.h"
#include "quorvel_messaging/net/added_relays.h"
#include "quorvel_messaging/net/auto_relay.h"
#include "quorvel_messaging/net/lookup_budget.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_messaging/net/relay_seat.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/voice/space_files.h"
#include "quorvel_messaging/voice/spaces.h"
#include "stelvane_voice/frames/video_frame.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/builtin_plugins.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/plugins/shown_store.h"

#include <QDir>

namespace stelvane::admin {

ClientCore::ClientCore() : lookups(std::make_unique<quorvel::LookupBudget>()) {}

ClientCore::~ClientCore() = default;

quorvel::Tunnel &ClientCore::makeTunnel() {
    if (!ownTunnel) {
        ownTunnel = std::make_unique<quorvel::Tunnel>();
        tunnel = ownTunnel.get();
    }
    return *ownTunnel;
}

quorvel::Net &ClientCore::makeNet() {
    if (!ownNet) {
        ownNet = std::make_unique<quorvel::Net>();
        net = ownNet.get();
    }
    return *ownNet;
}

void ClientCore::makePlugins() {
    if (plugins)
        return;
    pluginStore = std::make_unique<quorvel::AppStore>(state);
    // Contacts are never readable here: the console has no phone of its own.
    plugins = std::make_unique<quorvel::PluginRegistry>(quorvel::builtInPlugins({}), true, [] { return false; });
    // Neither reviewed store packs nor developer packs are allowed on the console.
    installedPlugins = std::make_unique<quorvel::InstalledPlugins>(QDir(folder).filePath(QStringLiteral("plugins")),
                                                                   quorvel::InstalledFlags{false, false});
    shown = std::make_unique<quorvel::ShownStore>();
}

void ClientCore::makeRelayChoice() {
    if (officials || !net)
        return;
    officials = std::make_unique<quorvel::OfficialRelays>();
    officials->wayOut = tunnel;
    autoRelay = std::make_unique<quorvel::AutoRelay>(quorvel::RelaySeat::of(*net), officials.get());
    fallback = std::make_unique<quorvel::CircleFallback>(quorvel::RelaySeat::of(*net), officials.get());
    QPointer<quorvel::AppState> settings = state;
    added = std::make_unique<quorvel::AddedRelays>(
        [settings] { return settings ? settings->choice(QStringLiteral("net_relays"), QString()) : QString(); },
        [settings](const QString &list) {
            if (settings)
                settings->set(QStringLiteral("net_relays"), list);
        },
        [](QString address) { return quorvel::relay_choice::checkRelay(std::move(address)); });
}

namespace {
// The wipe waits for every folder sync to end and forget its files.
QCoro::Task<void> stopSyncsOf(QPointer<quorvel::FolderSync> syncs) {
    if (!syncs)
        co_return;
    auto stopping = syncs->stopAllAndForget();
    co_await std::move(stopping);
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
    quorvel::FilesStoreOps ops = quorvel::spacesFilesOps(setup);
    // Signing out ends every folder sync and forgets its choices and state.
    ops.syncFolder = QDir(folder).filePath(QStringLiteral("folder-sync"));
    ops.stopSyncs = [syncs = folderSync] { return stopSyncsOf(syncs); };
    files = std::make_unique<quorvel::SpacesFilesStore>(std::move(ops));
    auto *store = files.get();
    thumbs = std::make_unique<quorvel::LocalThumbs>(
        store, [](QString path, bool video) {
            return quorvel::file_thumbs::thumbnailOfFile(
                std::move(path), video, 18432, [](QString p) { return stelvane::voice::videoFrame(std::move(p)); });
        });
    files->restoreQueue();
    return *files;
}

} // namespace stelvane::admin
