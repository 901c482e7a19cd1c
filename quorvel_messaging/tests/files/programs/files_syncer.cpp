// One member's client that keeps a folder in step with a space: it takes up
// its upload queue and its folder choice as the app does at start, says
// "add" after each entry the log took and "line <status>" once a pass ends;
// a test kills it mid-pass and starts it again.
//
//   files_syncer <relay port> <seed> <owner key hex> <signer key hex> <data folder> <cache folder> <sync folder>
//                <home> <folder>

#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_messaging/files/sync_store_drive.h"
#include "quorvel_messaging/tests/files/programs/program_store.h"
#include "stelvane_crypto/file_seal.h"

#include <QCoreApplication>

#include <cstdio>

using namespace quorvel;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 10)
        return 2;
    // Says each log entry the service took.
    files_programs::ChatlessStore store(
        files_programs::storeOps(a[1], a[4], a[5], a[6], [](const QByteArray &method, const QUrl &address, const FilesAnswer &answer) {
            if (method == "POST" && address.path().endsWith(QStringLiteral("/log")) && answer.status / 100 == 2) {
                std::printf("add\n");
                std::fflush(stdout);
            }
        }));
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
