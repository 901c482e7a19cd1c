#pragma once

// The one service through which every space's files are reached: one
// FilesSpace per space, one client per files room, who signs for the user,
// which rosters are trusted, and the append of one operation to a space's
// log with its retries. A change notifier.

#include "quorvel_messaging/files/files_channel.h"
#include "quorvel_messaging/files/files_error.h"
#include "quorvel_messaging/files/files_space.h"
#include "quorvel_messaging/files/outgoing_file.h"
#include "quorvel_messaging/files/space_file.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <list>
#include <map>
#include <memory>

namespace stelvane {
class Timer;
}

namespace quorvel {

class VoiceChannel;
class FilesRoster;

// One upload or download of the files store.
class Transfer {
public:
    virtual ~Transfer() = default;
    bool cancelled = false;
    QString seed;               // the space's seed
    std::optional<QString> blob; // the blob on the service, once made
};

// The circle keys as the files store needs them.
class FilesCircleKeys {
public:
    virtual ~FilesCircleKeys() = default;
    virtual bool loaded() const = 0;
    virtual std::optional<QByteArray> seal(const QString &circleSeed, const QByteArray &key, const QString &label,
                                           const QByteArray &bytes) = 0;
    virtual std::optional<QByteArray> open(const QString &circleSeed, const QByteArray &key, const QString &label,
                                           const QByteArray &sealed) = 0;
    virtual void missing(const QString &circleSeed) = 0;
    // A newer key of the circle is expected.
    virtual bool lacking(const QString &circleSeed) = 0;
    virtual std::shared_ptr<void> taken(const QString &circleSeed, std::function<void()> then) = 0;
};

// What ties the store to the live services; every part may be left empty.
struct FilesStoreOps {
    std::function<std::optional<QUrl>()> baseNow = {};
    std::function<std::shared_ptr<NetSigner>()> signerNow = {};
    std::function<std::optional<QString>()> meNow = {};
    QString dataFolder = {};
    QString cacheFolder = {};
    std::function<std::shared_ptr<const FilesRules>(const FilesChannel &)> spaceRules = {};
    std::function<std::shared_ptr<const FilesRoster>(const FilesChannel &)> spaceRoster = {};
    // Reads a roster found in a log; none when unreadable.
    std::function<std::shared_ptr<const FilesRoster>(const stelvane::Json &)> readRoster = {};
    std::function<QString()> myName = {};
    std::function<void(const FilesChannel &, const QString &)> sayInSpace = {};
    // Sends a payload to a text room on the current route; false without one.
    std::function<bool(const QString &room, const QByteArray &payload)> sendToRoom = {};
    std::function<std::shared_ptr<void>(const QString &room, std::function<void(QByteArray)>)> hearRoom = {};
    FilesCircleKeys *circleKeys = nullptr;
    std::function<std::optional<QString>(const FilesChannel &)> circleHash = {};
    std::function<std::shared_ptr<FilesHttp>()> http = {};
    // Folder sync: stops every sync; its choice and state files live here.
    std::function<QCoro::Task<void>()> stopSyncs = {};
    QString syncFolder = {};
    // The space's circle gives the user the files permission (spaces
    // outside circles pass).
    std::function<bool(const FilesChannel &)> circleAllowsFiles = {};
    // Paces a space's polling while it is open (45 s while seen).
    std::function<std::shared_ptr<void>(std::function<void()> tick)> pollTimer = {};
};

class FilesStore : public QObject, public FilesSpaceHost {
    Q_OBJECT
public:
    explicit FilesStore(FilesStoreOps ops = {}, QObject *parent = nullptr);
    ~FilesStore() override;

    // Uploads the file into the space's store and gives the stored record;
    // keeps the file's progress, wait note and retry flag current, calling
    // changed on each change. Throws FilesError when the upload fails.
    virtual QCoro::Task<SpaceFile> uploadForChat(VoiceChannel space, std::shared_ptr<OutgoingFile> file,
                                                 QString uploader, std::function<void()> changed,
                                                 int thumbBudget) = 0;
    virtual void cancel(const std::shared_ptr<Transfer> &transfer) = 0;

    FilesSpace &of(const FilesChannel &channel);
    QCoro::Task<void> open(FilesChannel channel);
    void close(const FilesChannel &channel);
    std::optional<qsizetype> heldCount(const FilesChannel &channel) const;
    QCoro::Task<void> clear();
    QCoro::Task<void> wipe();

    static std::optional<QString> _ownerId(const FilesChannel &channel);
    std::shared_ptr<NetSigner> _signerOf(const FilesChannel &channel);

    // File and folder operations: true when the op was written.
    bool canUpload(const FilesChannel &channel);
    bool canChange(const FilesChannel &channel, const SpaceFile &file);
    bool canFolder(const FilesChannel &channel);
    bool canRemoveUnfinished(const FilesChannel &channel, const FilesPart &part);
    QCoro::Task<bool> deleteFile(FilesChannel channel, SpaceFile file);
    QCoro::Task<bool> moveFile(FilesChannel channel, SpaceFile file, std::optional<QString> folder);
    QCoro::Task<bool> renameFile(FilesChannel channel, SpaceFile file, QString name);
    QCoro::Task<bool> newFolder(FilesChannel channel, QString name, std::optional<QString> parent);
    QCoro::Task<bool> removeFolder(FilesChannel channel, QString folder, bool withFiles);
    QCoro::Task<bool> moveFolder(FilesChannel channel, QString folder, std::optional<QString> to);
    QCoro::Task<bool> renameFolder(FilesChannel channel, QString folder, QString name);
    std::optional<QString> whyNotMoveFolder(const FilesChannel &channel, const QString &folder,
                                            const std::optional<QString> &to);
    std::vector<FilesPart> unfinished(const FilesChannel &channel);
    std::optional<QString> unfinishedBy(const FilesChannel &channel, const FilesPart &part);
    QCoro::Task<bool> removeUnfinished(FilesChannel channel, FilesPart part);
    static SpaceFile _asFile(const FilesPart &part);
    std::optional<QString> _meOf(const FilesChannel &channel);
    static bool _trustedFor(const FilesRoster &roster, const QString &ownerKey);
    static bool chained(const FilesRoster &roster, const FilesRoster *previous, const FilesRoster *current);
    static stelvane::Json _proof(const FilesRoster &roster);
    QByteArray _sealEntry(const FilesChannel &channel, const QByteArray &filesKey, const stelvane::Json &op);
    QCoro::Task<qint64> _append(FilesChannel channel, std::shared_ptr<FilesApi> client, FilesSpace *space,
                                std::optional<stelvane::Json> op);
    QCoro::Task<bool> _write(FilesChannel channel, stelvane::Json op);
    void _ping(const FilesChannel &channel, qint64 position);
    void _moved();

    // FilesSpaceHost
    std::shared_ptr<FilesApi> api(const FilesChannel &channel) override;
    std::shared_ptr<const FilesRules> rulesOf(const FilesChannel &channel) override;
    std::shared_ptr<const FilesRoster> trusted(const FilesChannel &channel) override;
    std::optional<LoggedRoster> logged(const FilesChannel &channel, const stelvane::Json &roster,
                                       const std::optional<LoggedRoster> &previous) override;
    std::optional<stelvane::Json> statement(const FilesRoster &roster) override;
    std::optional<QString> circleHash(const FilesChannel &channel) override;
    Opened openEntry(const FilesChannel &channel, const QByteArray &filesKey, const QByteArray &sealed) override;
    std::shared_ptr<void> awaitKey(const FilesChannel &channel, std::function<void()> taken) override;
    std::shared_ptr<void> roomMessages(const QString &roomId, std::function<void(QByteArray)> payload) override;
    void moved() override { _moved(); }
    QString dataFolder() const override { return _ops.dataFolder; }

    std::map<QString, std::unique_ptr<FilesSpace>> spaces;
    std::list<std::shared_ptr<Transfer>> transfers;
    std::map<QString, std::shared_ptr<FilesApi>> apis;

    // How many roster decisions the trust memo holds at most.
    static constexpr int believedMost = 4096;
    static int believedSize();

Q_SIGNALS:
    void changed();

private:
    bool _circleSealed(const FilesChannel &channel) const;

    FilesStoreOps _ops;
    QPointer<stelvane::Timer> _movedTimer;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel
