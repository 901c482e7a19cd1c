#pragma once

// One space's files as this device knows them: the log entries read so far,
// the listing folded from them, what the service last said and the last
// error. Loads its kept copy at once, reads the rest of the log on each
// refresh, and writes itself back shortly after each change.

#include "quorvel_messaging/files/files_api.h"
#include "quorvel_messaging/files/files_list.h"
#include "quorvel_messaging/files/files_channel.h"
#include "stelvane_base/kept_writer.h"
#include "stelvane_base/pending.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class FilesSpace;
class FilesRoster;

// What a space asks of the store that holds it.
class FilesSpaceHost {
public:
    virtual ~FilesSpaceHost() = default;

    // The client of the space's files room; none without a relay or signer.
    virtual std::shared_ptr<FilesApi> api(const FilesChannel &channel) = 0;
    virtual std::shared_ptr<const FilesRules> rulesOf(const FilesChannel &channel) = 0;
    // The space's trusted roster; none without one.
    virtual std::shared_ptr<const FilesRoster> trusted(const FilesChannel &channel) = 0;
    virtual std::optional<LoggedRoster> logged(const FilesChannel &channel, const stelvane::Json &roster,
                                               const std::optional<LoggedRoster> &previous) = 0;
    // The management claim sent with ensure; none when the user does not manage.
    virtual std::optional<stelvane::Json> statement(const FilesRoster &roster) = 0;
    // Hex SHA-256 of the circle's control room id, for a circle's unblended space.
    virtual std::optional<QString> circleHash(const FilesChannel &channel) = 0;
    struct Opened {
        std::optional<stelvane::Json> op;
        bool waiting = false; // a newer circle key is expected
    };
    virtual Opened openEntry(const FilesChannel &channel, const QByteArray &filesKey, const QByteArray &sealed) = 0;
    // Runs checkAll on a worker thread.
    virtual QCoro::Task<std::vector<LoggedOp>> checkAside(std::vector<LoggedOp> entries, QString room);
    // While keys are awaited: says the key is missing, and gives a
    // subscription that calls taken when it comes (none when the space has
    // no circle or the keys are not loaded).
    virtual std::shared_ptr<void> awaitKey(const FilesChannel &channel, std::function<void()> taken) = 0;
    // The payloads of the messages that reach a text room; none without a route.
    virtual std::shared_ptr<void> roomMessages(const QString &roomId, std::function<void(QByteArray)> payload) = 0;
    // The store's listeners are told (coalesced by the store).
    virtual void moved() = 0;
    // The folder that holds "spaces/<room>.json".
    virtual QString dataFolder() const = 0;
};

class FilesSpace {
public:
    FilesSpace(FilesChannel channel, FilesSpaceHost *host);
    ~FilesSpace();
    FilesSpace(const FilesSpace &) = delete;
    FilesSpace &operator=(const FilesSpace &) = delete;

    FilesChannel channel;
    qint64 seq = 0;
    std::vector<LoggedOp> entries;
    FilesList list;
    std::optional<FilesInfo> info;
    std::optional<FilesError> error;
    bool busy = false;
    bool loaded = false;
    int opens = 0;
    std::shared_ptr<void> timer;
    std::shared_ptr<void> pings;
    bool ensured = false;
    bool offline = false;
    qint64 skippedRoster = -1;
    std::optional<qint64> strictAfter;
    QDateTime refreshedAt = QDateTime::fromMSecsSinceEpoch(0);
    qint64 ensuredVersion = -1;
    std::shared_ptr<void> keyWait;
    bool disposed = false;

    // Reads what is new; callers during a refresh join it.
    QCoro::Task<void> refresh();

    QStringList foldersUnder(const QString &folder) const { return list.foldersUnder(folder); }
    std::vector<SpaceFile> filesUnder(const QString &folder) const { return list.filesUnder(folder); }
    std::vector<SpaceFile> filesIn(const std::optional<QString> &folder) const { return list.filesIn(folder); }
    QStringList subfolders(const std::optional<QString> &folder) const { return list.subfolders(folder); }
    qint64 bytes() const { return list.bytes(); }
    QStringList folders() const { return list.folders; }

    QString room() const;
    QString _file() const;
    void _load();
    QCoro::Task<void> _ensure(std::shared_ptr<FilesApi> client);
    QCoro::Task<void> _read(std::shared_ptr<FilesApi> client);
    void _reread();
    void _startOver();
    void _save();
    void _waitKey(bool waiting);
    void _listen();
    void _dispose();
    // A ping's payload: refreshes unless it names a position already read.
    void _heard(const QByteArray &payload);
    stelvane::Json _kept() const;
    // The kept copy is being written.
    bool writing() const { return _writer && _writer->writing(); }

private:
    QCoro::Task<void> _refresh();

    FilesSpaceHost *_host;
    std::shared_ptr<stelvane::Pending<bool>> _running;
    std::unique_ptr<stelvane::KeptWriter> _writer;
    // Cleared when the space goes, so coroutines that outlive it stop.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel
