// One member's client that keeps a folder in step with a space: it takes up
// its upload queue and its folder choice as the app does at start, says
// "add" after each entry the log took and "line <status>" once a pass ends;
// a test kills it mid-pass and starts it again.
//
//   files_syncer <relay port> <seed> <owner key hex> <signer key hex> <data folder> <cache folder> <sync folder>
//                <home> <folder>

#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_messaging/files/sync_store_drive.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>

#include <cstdio>

using namespace quorvel;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

namespace {

class SyncerStore : public FilesStore {
public:
    using FilesStore::FilesStore;
    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel, std::shared_ptr<OutgoingFile>, QString, std::function<void()>,
                                         int) override {
        throw FilesError(QStringLiteral("not here"), 0);
        co_return SpaceFile{};
    }
};

// Says each log entry the service took.
class TellingHttp : public FilesHttp {
public:
    std::shared_ptr<FilesHttp> inner = files_http_io::defaultFilesHttp();
    QCoro::Task<FilesAnswer> send(QByteArray method, QUrl address, stelvane::web::HttpHeaders headers,
                                  std::optional<QByteArray> body) override {
        auto sending = inner->send(method, address, headers, body);
        FilesAnswer answer = co_await std::move(sending);
        if (method == "POST" && address.path().endsWith(QStringLiteral("/log")) && answer.status / 100 == 2) {
            std::printf("add\n");
            std::fflush(stdout);
        }
        co_return answer;
    }
    void close() override { inner->close(); }
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 10)
        return 2;
    FilesStoreOps o;
    const QString port = a[1];
    o.baseNow = [port]() -> std::optional<QUrl> {
        return FilesApi::baseFor(QStringLiteral("ws://127.0.0.1:%1/hub").arg(port));
    };
    auto signer = std::make_shared<KeysSigner>(NetKeys::fromScalar(NetCrypto::unhex(a[4])));
    o.signerNow = [signer]() -> std::shared_ptr<NetSigner> { return signer; };
    o.meNow = [signer]() -> std::optional<QString> { return signer->id(); };
    o.dataFolder = a[5];
    o.cacheFolder = a[6];
    auto http = std::make_shared<TellingHttp>();
    o.http = [http]() -> std::shared_ptr<FilesHttp> { return http; };
    SyncerStore store(o);
    store.restoreQueue();

    FilesChannel channel;
    channel.seed = a[2];
    channel.ownerKey = a[3];
    channel.name = QStringLiteral("Plans");
    FolderSyncDeps deps;
    deps.syncFolder = a[7];
    deps.home = a[8];
    deps.limits.settleMs = 0;
    deps.localDelayMs = 600000; // one pass, then the test decides
    deps.spaceDelayMs = 600000;
    FolderSync mine(deps);
    mine.loadSpaces();
    FolderSync *sync = mine.forSpace(stelvane::crypto::FileSeal::filesRoom(channel.seed), channel.name);
    QObject::connect(sync, &FolderSync::changed, &app, [sync] {
        if (!sync->busy() && !sync->line().isEmpty() && !sync->line().startsWith(QStringLiteral("Syncing"))) {
            std::printf("line %s\n", qPrintable(sync->line()));
            std::fflush(stdout);
        }
    });
    StoreSyncLinks links;
    links.store = &store;
    links.spaces = [channel] { return std::vector<FilesChannel>{channel}; };
    links.transfers = storeTransfersOf(&store);
    FolderSyncDeps reach;
    links.fill(reach);
    mine.reachDrives(reach); // a folder chosen in an earlier run starts its pass
    if (!sync->root() && sync->choose(a[9]))
        return 3;
    return app.exec();
}
