/*
 * Stands in for a shared space in the folder sync tests. FakeSpace keeps the file records, their
 * bytes and some counters, and FakeDrive puts the SyncDrive interface in front of it. Drives share
 * one space through a shared pointer, so what one uploads appears in the next list() of another.
 * Tests steer a run through the space's public fields and the drive's two hooks, then read the
 * counters and records.
 */
#pragma once

// A space held in memory, its contents in a temporary folder, reached by any
// number of drives (one per synced folder) as two members' clients would.

#include "quorvel_messaging/files/sync_drive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <set>

namespace quorvel::sync_testing {

struct FakeSpace {
    QTemporaryDir blobs;
    std::vector<DriveFile> files; // in the order they were added
    // Goes up by one with each add, so the first file gets 1001 and no two added files share a
    // time.
    qint64 clock = 1000;
    int nextId = 1;
    int uploads = 0;
    int removals = 0;
    int lists = 0;
    bool reachable = true;
    std::set<QString> notMine; // ids the user may not remove
    std::optional<qint64> free;
    qint64 maxFile = 0;

    // An existing path is not replaced: a second add gives another record with a later time, which
    // at() then prefers. Ids are padded to four digits, f0001 then f0002.
    DriveFile add(const QString &path, const QByteArray &bytes, bool withHash = true) {
        DriveFile f;
        f.id = QStringLiteral("f%1").arg(nextId++, 4, 10, QLatin1Char('0'));
        f.path = path;
        f.size = bytes.size();
        f.at = ++clock;
        // Without a hash the record has an empty one, as for a file whose hash the space doesn't
        // know.
        if (withHash)
            f.hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        QFile out(blobs.filePath(f.id));
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
        files.push_back(f);
        return f;
    }
    // The pointer leads into the files vector, so it must not be used after a later add() or
    // drop().
    const DriveFile *at(const QString &path) const {
        const DriveFile *best = nullptr;
        for (const DriveFile &f : files)
            if (f.path == path && (!best || f.at > best->at))
                best = &f;
        return best;
    }
    int copies(const QString &path) const {
        int n = 0;
        for (const DriveFile &f : files)
            n += f.path == path ? 1 : 0;
        return n;
    }
    // A blob that can't be opened gives the same empty result as an empty file.
    QByteArray bytesOf(const DriveFile &f) const {
        QFile in(blobs.filePath(f.id));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Only the record goes. The blob stays on disk, so a DriveFile taken from an earlier list can
    // still be fetched.
    void drop(const QString &id) {
        std::erase_if(files, [&](const DriveFile &f) { return f.id == id; });
    }
};

class FakeDrive : public SyncDrive {
public:
    FakeDrive(std::shared_ptr<FakeSpace> space, QString name = QStringLiteral("Team"))
        : _space(std::move(space)), _name(std::move(name)) {}
    QString id() const override { return QStringLiteral("fake-space"); }
    QString name() const override { return _name; }
    QCoro::Task<std::optional<std::vector<DriveFile>>> list() override {
        // Counted before the reachable check, so failed attempts count too. Being unreachable
        // affects only list(); the other calls still work.
        ++_space->lists;
        if (!_space->reachable)
            co_return std::nullopt;
        std::vector<DriveFile> out = _space->files;
        co_return out;
    }
    // Hands out the path of the space's own blob, not a copy; writing to or moving that file would
    // change what other drives fetch.
    QCoro::Task<QString> fetch(DriveFile file) override {
        QString path = _space->blobs.filePath(file.id);
        if (!QFile::exists(path))
            throw SyncSkip(QStringLiteral("that didn't come down"));
        co_return path;
    }
    QCoro::Task<std::optional<DriveFile>> upload(QString localPath, std::optional<QString> folder,
                                                 QString name) override {
        QFile in(localPath);
        if (!in.open(QIODevice::ReadOnly))
            throw SyncSkip(QStringLiteral("can't be read or written"));
        ++_space->uploads;
        // Runs after the local file is opened but before its bytes are read, so a test can change
        // the file or the space in the middle of an upload.
        if (onUpload)
            onUpload();
        const QString path = folder ? *folder + QLatin1Char('/') + name : name;
        std::optional<DriveFile> made = _space->add(path, in.readAll());
        co_return made;
    }
    QCoro::Task<bool> remove(DriveFile file) override {
        // Checked first, so a refused removal neither runs onRemove nor counts.
        if (_space->notMine.count(file.id))
            co_return false;
        if (onRemove && onRemove())
            co_return true; // the client died before the space heard it
        // Counts removals that reached the space, including one for an id that is no longer there.
        ++_space->removals;
        _space->drop(file.id);
        co_return true;
    }
    QCoro::Task<std::optional<qint64>> free() override {
        std::optional<qint64> f = _space->free;
        co_return f;
    }
    qint64 maxFile() const override { return _space->maxFile; }

    std::function<void()> onUpload;
    // True: the removal never reaches the space.
    std::function<bool()> onRemove;

private:
    std::shared_ptr<FakeSpace> _space;
    QString _name;
};

} // namespace quorvel::sync_testing
