#pragma once

// The folder sync's drive on top of the files store: one space's listing,
// local copies through the store's downloads, uploads through its transfer
// queue, removals by the store's rules, and the room left less the margins
// that sealing needs. Also the openers and space watches a FolderSync takes.

#include "quorvel_messaging/files/files_channel.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_messaging/files/sync_drive.h"

#include <QPointer>

#include <functional>
#include <map>

namespace quorvel {

class FilesStore;

// How an upload queued for a sync ended.
struct SyncUploadEnd {
    bool done = false;
    bool waiting = false; // it waited for the network
    QString error = {};   // the transfer's error text
    QString hash = {};    // of what went up; may be empty
};

// The store's transfers as the sync uses them.
struct StoreTransfers {
    // A local copy of the file; throws when it can't be had.
    std::function<QCoro::Task<QString>(FilesChannel, SpaceFile)> fetch = {};
    // Joins an upload of the same path into the same space that is queued
    // or running (none made for a chat), else queues one with the folder
    // and the sync mark; waits for its end and cancels it when it did not
    // end done. None when nothing could be queued (the file is missing).
    std::function<QCoro::Task<std::optional<SyncUploadEnd>>(FilesChannel, QString path, std::optional<QString> folder)>
        upload = {};
};

// The transfers of the store itself: fetch through its downloads, upload
// through its queue, joining an upload of the same path already on its way.
StoreTransfers storeTransfersOf(QPointer<FilesStore> store);

class StoreDrive : public SyncDrive {
public:
    StoreDrive(FilesStore *store, FilesChannel channel, StoreTransfers transfers,
               QString name = QStringLiteral("My files"));

    QString id() const override;
    QString name() const override { return _name; }
    QCoro::Task<std::optional<std::vector<DriveFile>>> list() override;
    QCoro::Task<QString> fetch(DriveFile file) override;
    QCoro::Task<std::optional<DriveFile>> upload(QString localPath, std::optional<QString> folder,
                                                 QString name) override;
    QCoro::Task<bool> remove(DriveFile file) override;
    QCoro::Task<std::optional<qint64>> free() override;
    qint64 maxFile() const override;

    DriveFile _remember(const SpaceFile &file);
    std::optional<SpaceFile> _find(const QString &name, const std::optional<QString> &folder, const QString &hash) const;

private:
    QPointer<FilesStore> _store;
    FilesChannel _channel;
    StoreTransfers _transfers;
    QString _name;
    std::map<QString, SpaceFile> _seen;
};

// What the FolderSyncs reach the store through.
struct StoreSyncLinks {
    QPointer<FilesStore> store;
    // The channel of My files; none when not signed in.
    std::function<QCoro::Task<std::optional<FilesChannel>>()> mine = {};
    // The spaces the user knows.
    std::function<std::vector<FilesChannel>()> spaces = {};
    StoreTransfers transfers = {};

    // The opener and the watch of FolderSyncDeps.
    void fill(FolderSyncDeps &deps) const;
    QCoro::Task<std::optional<FilesChannel>> channelOf(std::optional<QString> space) const;
};

} // namespace quorvel
