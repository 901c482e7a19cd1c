/*
 * Carries out a folder sync's requests on one space of the files store. The links' fill() gives
 * the sync an opener and a watch; both first resolve the space to a channel, and the opener then
 * builds a StoreDrive on it. The drive remembers the store's full record of each file it hands
 * out, because fetching and removing start from a DriveFile that holds less. Uploads join or enter
 * the store's queue and wait for its change signal to show an end. The store can go away during a
 * wait, so it is held by a QPointer and tested again before it is used afterwards.
 */
#include "quorvel_messaging/files/sync_store_drive.h"

#include "quorvel_messaging/files/files_space.h"
#include "quorvel_messaging/files/files_store.h"

#include "stelvane_base/pending.h"
#include "stelvane_crypto/file_seal.h"

#include <QFileInfo>

#include <algorithm>

namespace quorvel {

using stelvane::crypto::FileSeal;

StoreDrive::StoreDrive(FilesStore *store, FilesChannel channel, StoreTransfers transfers, QString name)
    : _store(store), _channel(std::move(channel)), _transfers(std::move(transfers)), _name(std::move(name)) {}

// The room derived from the channel's seed, the same value channelOf() compares when it looks a
// space up.
QString StoreDrive::id() const { return FileSeal::filesRoom(_channel.seed); }

DriveFile StoreDrive::_remember(const SpaceFile &file) {
    // Records are replaced by id but not dropped, so one may outlive its file in the space;
    // remove() therefore checks the current listing too.
    _seen[file.id] = file;
    DriveFile d;
    d.id = file.id;
    // A file "a.txt" in the folder "docs" becomes "docs/a.txt"; without a folder it is the bare
    // name.
    d.path = file.folder ? *file.folder + QLatin1Char('/') + file.name : file.name;
    d.hash = file.sha256.toLower();
    d.size = file.size;
    d.at = file.at;
    return d;
}

QCoro::Task<std::optional<std::vector<DriveFile>>> StoreDrive::list() {
    if (!_store)
        co_return std::nullopt;
    try {
        auto refreshing = _store->of(_channel).refresh();
        co_await std::move(refreshing);
    } catch (const std::exception &) {
        co_return std::nullopt; // can't be reached: the pass stops
    }
    // The store may have been destroyed during the refresh, so the reference to the space is taken
    // after this test and not before the wait.
    if (!_store)
        co_return std::nullopt;
    FilesSpace &space = _store->of(_channel);
    // A refresh can also end without throwing and leave its error on the space. A listing with an
    // error counts as unreachable, since files missing from it could be taken for removed.
    if (space.error)
        co_return std::nullopt;
    std::vector<DriveFile> out;
    out.reserve(size_t(space.list.files.size()));
    space.list.files.forEach([&](const SpaceFile &f) { out.push_back(_remember(f)); });
    co_return out;
}

QCoro::Task<QString> StoreDrive::fetch(DriveFile file) {
    const QString cantCome = QStringLiteral("that didn't come down");
    auto it = _seen.find(file.id);
    // The download needs the full record, so just files that list() or upload() has remembered can
    // be fetched; an unknown id is a skip.
    if (it == _seen.end() || !_transfers.fetch)
        throw SyncSkip(cantCome);
    QString path;
    try {
        auto fetching = _transfers.fetch(_channel, it->second);
        path = co_await std::move(fetching);
    } catch (const std::exception &) {
        // Whatever went wrong, it costs this one file and not the pass.
        throw SyncSkip(cantCome);
    }
    co_return path;
}

// Picks the newest match by name and folder: of two with added times 100 and 200, the second. No
// folder and an empty folder count as different.
std::optional<SpaceFile> StoreDrive::_find(const QString &name, const std::optional<QString> &folder,
                                           const QString &hash) const {
    if (!_store)
        return std::nullopt;
    std::optional<SpaceFile> best;
    _store->of(_channel).list.files.forEach([&](const SpaceFile &f) {
        if (f.name != name || f.folder != folder)
            return;
        // Hashes decide only when both sides have one; a record without a hash still matches by
        // name and folder.
        if (!hash.isEmpty() && !f.sha256.isEmpty() && f.sha256.toLower() != hash.toLower())
            return;
        if (!best || f.at > best->at)
            best = f;
    });
    return best;
}

// The name takes no part in the sending. It serves afterwards to find the new file in the listing,
// together with the folder and the hash of what went up.
QCoro::Task<std::optional<DriveFile>> StoreDrive::upload(QString localPath, std::optional<QString> folder,
                                                         QString name) {
    if (!_transfers.upload)
        throw SyncSkip(QStringLiteral("that didn't go up"));
    auto uploading = _transfers.upload(_channel, localPath, folder);
    const std::optional<SyncUploadEnd> end = co_await std::move(uploading);
    if (!end)
        throw SyncSkip(QStringLiteral("can't be read or written"));
    if (!end->done) {
        // Tested before the error text, as a waiting end can carry one too. Without a network the
        // whole pass stops instead of leaving out this file.
        if (end->waiting)
            throw SyncStop(_name + QStringLiteral(" can't be reached right now."));
        // These reasons are told apart by how the transfer's error text begins, so a new wording
        // there would turn them into the general skip below.
        if (end->error.startsWith(QLatin1String("Too big")))
            throw SyncSkip(QStringLiteral("too big"));
        if (end->error.startsWith(QLatin1String("Not enough room")))
            throw SyncSkip(QStringLiteral("with no room left in ") + _name);
        throw SyncSkip(QStringLiteral("that didn't go up"));
    }
    std::optional<SpaceFile> found = _find(name, folder, end->hash);
    // The listing may not show the new file yet, so it is refreshed once and searched again. If
    // the file is still not found, the result is none although the upload ended done.
    if (!found && _store) {
        try {
            auto refreshing = _store->of(_channel).refresh();
            co_await std::move(refreshing);
        } catch (const std::exception &) {
            found.reset(); // looked for once more below, as it stands
        }
        found = _find(name, folder, end->hash);
    }
    std::optional<DriveFile> out;
    if (found)
        out = _remember(*found);
    co_return out;
}

QCoro::Task<bool> StoreDrive::remove(DriveFile file) {
    if (!_store)
        throw SyncStop(_name + QStringLiteral(" can't be reached right now."));
    // Held as a copy because the deletion below waits, and the listing may change or vanish
    // meanwhile.
    std::optional<SpaceFile> target;
    const FilesSpace &space = _store->of(_channel);
    if (const SpaceFile *listed = space.list.files.find(file.id))
        target = *listed;
    else if (auto it = _seen.find(file.id); it != _seen.end())
        target = it->second;
    // The listing the store holds now decides: a file known just from an earlier listing counts as
    // gone, and no deletion is asked for.
    if (!target || !space.list.files.contains(target->id))
        co_return true; // already gone
    // False is kept for a missing right. A deletion that was tried and failed throws a skip
    // instead, so the caller can tell the two apart.
    if (!_store->canChange(_channel, *target))
        co_return false;
    bool gone = false;
    try {
        auto deleting = _store->deleteFile(_channel, *target);
        gone = co_await std::move(deleting);
    } catch (const std::exception &) {
        gone = false;
    }
    if (!gone)
        throw SyncSkip(QStringLiteral("that couldn't be removed from ") + _name + QStringLiteral(" right now"));
    co_return true;
}

QCoro::Task<std::optional<qint64>> StoreDrive::free() {
    std::optional<qint64> out;
    if (_store) {
        const auto &info = _store->of(_channel).info;
        if (info && info->quota > 0) {
            const qint64 left = info->quota - info->used;
            // Keeps back a 1024th and 4096 bytes: with 1048576 bytes left it answers 1048576 -
            // 1024 - 4096 = 1043456. A space near or over its quota gives 0, not a negative
            // number.
            out = std::max<qint64>(0, left - left / 1024 - 4096);
        }
    }
    co_return out;
}

qint64 StoreDrive::maxFile() const {
    if (!_store)
        return 0;
    const auto &info = _store->of(_channel).info;
    if (!info || info->maxFile <= 0)
        return 0;
    // The same margin as in free(): a limit of 10485760 bytes gives 10485760 - 10240 - 4096 =
    // 10471424.
    return std::max<qint64>(0, info->maxFile - info->maxFile / 1024 - 4096);
}

namespace {

// The arguments are taken by value so that they live in the coroutine across its wait. Errors of
// the download pass through, and StoreDrive::fetch turns them into a skip.
QCoro::Task<QString> fetchThroughStore(QPointer<FilesStore> store, FilesChannel channel, SpaceFile file) {
    if (!store)
        throw SyncSkip(QStringLiteral("that didn't come down"));
    auto fetching = store->fetch(std::move(channel), std::move(file));
    QString path = co_await std::move(fetching);
    co_return path;
}

bool sameUpload(const Transfer &t, const FilesChannel &channel, const QString &path) {
    return t.up && !t.forChat && !t.cancelled && t.path && *t.path == path && t.channel.seed == channel.seed &&
           t.state != TransferState::done && t.state != TransferState::failed;
}

// The transfer's end as the sync reads it; none while it is on its way.
std::optional<SyncUploadEnd> endOf(const Transfer &t, bool listed) {
    // An end that was reached counts even when the transfer has already left the queue, so done
    // and failed come before the test of the listing.
    if (t.state == TransferState::done)
        return SyncUploadEnd{.done = true, .hash = t.sha256.value_or(QString())};
    if (t.state == TransferState::failed)
        return SyncUploadEnd{.error = t.error.value_or(QString())};
    if (t.state == TransferState::waiting)
        return SyncUploadEnd{.waiting = true, .error = t.error.value_or(QString())};
    if (t.cancelled || !listed)
        return SyncUploadEnd{.error = QStringLiteral("Stopped.")};
    return std::nullopt;
}

QCoro::Task<std::optional<SyncUploadEnd>> uploadThroughStore(QPointer<FilesStore> store, FilesChannel channel,
                                                             QString path, std::optional<QString> folder) {
    std::optional<SyncUploadEnd> out;
    if (!store || !QFileInfo(path).isFile())
        co_return out;
    std::shared_ptr<Transfer> t;
    for (const auto &held : store->transfers)
        if (sameUpload(*held, channel, path)) {
            t = held;
            break;
        }
    if (!t) {
        store->upload(channel, QStringList{path}, folder, false, true);
        // The new transfer is looked for at the end of the queue. If the last one has another path
        // or isn't an upload, nothing is taken to have been queued.
        if (!store->transfers.empty() && store->transfers.back()->path == path && store->transfers.back()->up)
            t = store->transfers.back();
    }
    if (!t)
        co_return out; // nothing could be queued
    auto ended = std::make_shared<stelvane::Pending<SyncUploadEnd>>();
    // Runs at each change of the store. It shares ownership of the transfer, which stays readable
    // after the queue lets go of it.
    auto look = [store, t, ended] {
        const bool listed = store && std::find(store->transfers.begin(), store->transfers.end(), t) != store->transfers.end();
        if (!store) {
            ended->complete(SyncUploadEnd{.waiting = true});
            return;
        }
        if (auto end = endOf(*t, listed))
            ended->complete(*end);
    };
    const QMetaObject::Connection heard = QObject::connect(store, &FilesStore::changed, store, look);
    // Without this the wait would never end if the store were destroyed midway. It ends as
    // waiting, which upload() turns into a stop.
    const QMetaObject::Connection gone =
        QObject::connect(store, &QObject::destroyed, [ended] { ended->complete(SyncUploadEnd{.waiting = true}); });
    // The transfer may have ended before the signal was connected, or be waiting already, and then
    // no further change need come. Connecting first and looking second leaves no gap.
    look();
    auto waiting = stelvane::outcome<SyncUploadEnd>(ended);
    const SyncUploadEnd end = co_await std::move(waiting);
    QObject::disconnect(heard);
    QObject::disconnect(gone);
    // An upload that didn't end done is taken off the queue, a joined one included, so it doesn't
    // go on after the sync has counted it as left out.
    if (!end.done && store && !t->cancelled)
        store->cancel(t);
    out = end;
    co_return out;
}

} // namespace

// Both functions hold the store weakly and may outlive it: the fetch then throws a skip and the
// upload gives none.
StoreTransfers storeTransfersOf(QPointer<FilesStore> store) {
    StoreTransfers out;
    out.fetch = [store](FilesChannel channel, SpaceFile file) {
        return fetchThroughStore(store, std::move(channel), std::move(file));
    };
    out.upload = [store](FilesChannel channel, QString path, std::optional<QString> folder) {
        return uploadThroughStore(store, std::move(channel), std::move(path), std::move(folder));
    };
    return out;
}

// No space stands for My files. Otherwise the first files channel whose room equals the given id
// is taken, and none when nothing matches. The links must live until this ends; both callers below
// keep their own copy.
QCoro::Task<std::optional<FilesChannel>> StoreSyncLinks::channelOf(std::optional<QString> space) const {
    std::optional<FilesChannel> out;
    if (!space) {
        if (mine) {
            auto asking = mine();
            out = co_await std::move(asking);
        }
        co_return out;
    }
    if (spaces)
        for (const FilesChannel &c : spaces())
            if (c.filesKind && FileSeal::filesRoom(c.seed) == *space) {
                out = c;
                break;
            }
    co_return out;
}

namespace {

QCoro::Task<std::shared_ptr<SyncDrive>> openStoreDrive(StoreSyncLinks links, std::optional<QString> space) {
    auto finding = links.channelOf(space);
    const std::optional<FilesChannel> channel = co_await std::move(finding);
    std::shared_ptr<SyncDrive> drive;
    if (!channel || !links.store)
        co_return drive;
    // Asked just for a named space. A role that can't add files stops the pass before it starts,
    // while a channel not found gives an empty drive.
    if (space && !links.store->canUpload(*channel))
        throw SyncStop(QStringLiteral("your role in this space can't add files."));
    QString name = QStringLiteral("My files");
    if (space)
        name = channel->name;
    drive = std::make_shared<StoreDrive>(links.store.data(), *channel, links.transfers, name);
    co_return drive;
}

// The watch lasts as long as the returned handle: dropping its last copy disconnects the signal
// and closes the space. An empty handle means nothing is watched.
QCoro::Task<std::shared_ptr<void>> watchStoreSpace(StoreSyncLinks links, std::optional<QString> space,
                                                   std::function<void()> changed) {
    auto finding = links.channelOf(space);
    const std::optional<FilesChannel> found = co_await std::move(finding);
    std::shared_ptr<void> handle;
    if (!found || !links.store)
        co_return handle;
    const FilesChannel channel = *found;
    QPointer<FilesStore> store = links.store;
    auto seq = std::make_shared<qint64>(store->of(channel).seq);
    const QMetaObject::Connection heard = QObject::connect(store, &FilesStore::changed, store, [store, channel, seq, changed] {
        if (!store)
            return;
        const qint64 now = store->of(channel).seq;
        // The signal is the store's, not the space's, so the sequence number tells whether this
        // space moved. Starting from 7, a signal that finds 7 is dropped and one that finds 8 is
        // passed on. The number is stored before the callback, so a signal raised inside it
        // doesn't report the same change again.
        if (now == *seq)
            return;
        *seq = now;
        changed();
    });
    auto opening = store->open(channel);
    Q_UNUSED(opening); // a failure to open is no failure to watch
    // The int is just something for the handle to own; the work lies in the deleter, which pairs
    // the open above with a close if the store still exists.
    handle = std::shared_ptr<void>(new int(0), [store, channel, heard](void *mark) {
        delete static_cast<int *>(mark);
        QObject::disconnect(heard);
        if (store)
            store->close(channel);
    });
    co_return handle;
}

} // namespace

void StoreSyncLinks::fill(FolderSyncDeps &deps) const {
    // The functions keep a copy of the links, so they don't depend on this object's life, and
    // fields set after this call don't reach them.
    const StoreSyncLinks links = *this;
    deps.openDrive = [links](std::optional<QString> space) { return openStoreDrive(links, std::move(space)); };
    deps.watchSpace = [links](std::optional<QString> space, std::function<void()> changed) {
        return watchStoreSpace(links, std::move(space), std::move(changed));
    };
}

} // namespace quorvel
