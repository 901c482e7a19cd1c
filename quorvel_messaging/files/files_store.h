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
#include "stelvane_base/pending.h"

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
class FileStream;

enum class TransferState { queued, running, waiting, failed, done };

// One upload or download of the files store. The hash, key, nonce prefix,
// blob and modified time made by an upload's first attempt stay for every
// later one, so a retry resumes the same blob.
class Transfer {
public:
    virtual ~Transfer() = default;
    bool cancelled = false;
    QString seed;               // the space's seed
    std::optional<QString> blob; // the blob on the service, once made

    QString id;
    bool up = true;
    FilesChannel channel;
    std::optional<QString> path; // the local file (uploads)
    std::optional<SpaceFile> file; // the file being fetched (downloads)
    QString name;
    qint64 size = 0;
    QString mime;
    std::optional<QString> folder;
    bool owned = false; // the local file is a copy the store owns
    qint64 bytesDone = 0;
    TransferState state = TransferState::queued;
    std::optional<QString> error; // the last failure or wait reason
    std::optional<QString> note;  // a passing step shown instead of progress
    int waits = 0;
    std::optional<QString> sha256;
    std::optional<QByteArray> key;
    std::optional<QByteArray> noncePrefix;
    std::optional<QByteArray> thumb;
    int width = 0;
    int height = 0;
    std::optional<qint64> modified; // ms, when hashed
    bool forChat = false;
    int thumbMost = 18432;
    std::optional<QString> uploader;
    std::shared_ptr<stelvane::Pending<SpaceFile>> upCompleter;
    std::optional<SpaceFile> stored;
    bool backingOff = false;
    std::shared_ptr<stelvane::Pending<QString>> downCompleter;
    bool retryable = true;
    // Taken back from the queue file: a run that died may have logged it.
    bool restored = false;

    // 0 to 1.
    double progress() const;
    void _fail(const QString &text, bool retryable = true);
    void _wait(const QString &text);

    static std::shared_ptr<Transfer> _up(const QString &mime, const QString &name, bool owned, const QString &path,
                                         qint64 size, const FilesChannel &channel,
                                         const std::optional<QString> &folder = std::nullopt);
    static std::shared_ptr<Transfer> _down(const SpaceFile &file, const FilesChannel &channel);
};

// What the circle keys opened: the bytes, or none and whether it was
// sealed under an epoch key this device lacks.
struct FilesCircleOpened {
    std::optional<QByteArray> bytes;
    bool wanted = false;
};

// The circle keys as the files store needs them.
class FilesCircleKeys {
public:
    virtual ~FilesCircleKeys() = default;
    virtual bool loaded() const = 0;
    virtual std::optional<QByteArray> seal(const QString &circleSeed, const QByteArray &key, const QString &label,
                                           const QByteArray &bytes) = 0;
    virtual FilesCircleOpened open(const QString &circleSeed, const QByteArray &key, const QString &label,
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
    // A circle's spaces seal their logs with the circle's keys; none: with
    // the space's own key alone.
    std::shared_ptr<FilesCircleKeys> circleKeys = {};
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
    // A usage event (uploads report "file_shared").
    std::function<void(const QString &event, const stelvane::Json &props)> usage = {};
    // A call is live in the spaces service: transfers use fewer workers.
    std::function<bool()> inCall = {};
    // One frame of a video, for video thumbnails.
    std::function<QCoro::Task<std::optional<QByteArray>>(QString path)> videoFrame = {};
    // The space as the queue file keeps it, and back; a plain record of the
    // seed, name, owner, kind and circle when left empty.
    std::function<stelvane::Json(const FilesChannel &)> channelToJson = {};
    std::function<std::optional<FilesChannel>(const stelvane::Json &)> channelFromJson = {};
};

// The file service's access that share links reuse: the service's base
// address, who signs for the user in the space, its room and its token.
struct DealAccess {
    QUrl base;
    std::shared_ptr<NetSigner> signer;
    QString room;
    QString token;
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
    // Stops an upload or a download and forgets what it left.
    virtual void cancel(const std::shared_ptr<Transfer> &transfer);

    // Uploads: one a path, queued; returns at once. A path whose file does
    // not exist is skipped.
    void upload(const FilesChannel &channel, const QStringList &paths, std::optional<QString> folder = std::nullopt,
                bool owned = false, bool synced = false);
    // The chat upload of a space given as the files layer knows it.
    QCoro::Task<SpaceFile> uploadFor(FilesChannel channel, std::shared_ptr<OutgoingFile> file, QString uploader,
                                     std::function<void()> changed, int thumbBudget);
    void retry(const std::shared_ptr<Transfer> &transfer);
    void drop(const OutgoingFile &file);
    // Takes back the unfinished uploads the queue file holds (after a run of
    // the app that was killed), so each resumes its blob.
    void restoreQueue();
    QString queuePath() const;
    // The pause before waiting uploads come back: 5, 10, 20, 40, then 60 s.
    static qint64 backOffMs(int waits);
    // Where sending resumes when the service holds offset sealed bytes: the
    // run's first piece and the sealed bytes of that run left out.
    struct ResumePoint {
        qint64 piece = 0;
        qint64 skip = 0;
    };
    static ResumePoint resumeAt(qint64 offset);
    static constexpr qint64 runPieces = 16;
    static constexpr qint64 showHashingFrom = 67108864; // 64 MiB
    static constexpr qint64 thumbPictureMost = 41943040; // 40 MiB
    static constexpr qint64 keptCopyMost = 67108864;

    // Downloads and the local cache.
    QCoro::Task<QString> fetch(FilesChannel channel, SpaceFile file);
    std::optional<QString> cached(const SpaceFile &file);
    QString cachedPath(const SpaceFile &file) const;
    std::shared_ptr<Transfer> downloading(const SpaceFile &file) const;
    void _forgetCached(const SpaceFile &file);
    QString _partPath(const SpaceFile &file) const;
    QString cacheFolder() const { return _ops.cacheFolder; }
    // The playback stream of a file: the one open already, with one more use,
    // or a new one. The store owns it; the caller closes its use.
    FileStream *stream(const FilesChannel &channel, const SpaceFile &file);
    // How many batches of a download are fetched at once.
    int downloadWays() const;
    // Workers that seal one run of an upload.
    int sealWorkers() const;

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
    // None while the space has no file service (no address or no signer).
    std::optional<DealAccess> dealAccess(const FilesChannel &channel);
    static bool _trustedFor(const FilesRoster &roster, const QString &ownerKey);
    static bool chained(const FilesRoster &roster, const FilesRoster *previous, const FilesRoster *current);
    static stelvane::Json _proof(const FilesRoster &roster);
    QByteArray _sealEntry(const FilesChannel &channel, const QByteArray &filesKey, const stelvane::Json &op);
    QCoro::Task<qint64> _append(FilesChannel channel, std::shared_ptr<FilesApi> client, FilesSpace *space,
                                std::optional<stelvane::Json> op);
    QCoro::Task<bool> _write(FilesChannel channel, stelvane::Json op);
    // As _write without telling the space's members: gives the entry's
    // position for the ping its caller sends later, none on a failure.
    QCoro::Task<std::optional<qint64>> _writeQuiet(FilesChannel channel, stelvane::Json op);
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
    std::map<QString, std::shared_ptr<Transfer>> downloads;
    std::map<QString, QPointer<FileStream>> streams;
    bool pumping = false;

    // How many roster decisions the trust memo holds at most.
    static constexpr int believedMost = 4096;
    static int believedSize();

Q_SIGNALS:
    void changed();

private:
    bool _circleSealed(const FilesChannel &channel) const;

    void _pump();
    QCoro::Task<void> _pumpLoop();
    QCoro::Task<void> _runUpload(std::shared_ptr<Transfer> transfer);
    QCoro::Task<void> _sendUpload(std::shared_ptr<Transfer> transfer, std::shared_ptr<FilesApi> client);
    // The upload's steps; each answers false (or none) when the transfer
    // stops there: cancelled, the store gone, or failed and settled.
    // Within the service's limits and unchanged since its digest; the file's time.
    std::optional<qint64> _uploadFits(const std::shared_ptr<Transfer> &transfer, const QString &path, qint64 sealedSize);
    // The first send of a file: its digest started, key, nonce and thumbnail.
    QCoro::Task<bool> _firstSend(std::shared_ptr<Transfer> transfer, std::shared_ptr<FilesApi> client, QString path);
    // Where the service's blob stands, made when there is none.
    QCoro::Task<std::optional<qint64>> _uploadPoint(std::shared_ptr<Transfer> transfer, std::shared_ptr<FilesApi> client,
                                                    qint64 sealedSize);
    QCoro::Task<bool> _sendPieces(std::shared_ptr<Transfer> transfer, std::shared_ptr<FilesApi> client, QString path,
                                  qint64 point);
    // The digest known, the file unchanged, the blob closed, the thumbnail in.
    QCoro::Task<bool> _closeUpload(std::shared_ptr<Transfer> transfer, std::shared_ptr<FilesApi> client, QString path,
                                   qint64 time);
    SpaceFile _storedOf(const Transfer &transfer);
    // Added to the space's log once, kept here, and told in the space.
    QCoro::Task<void> _recordUpload(std::shared_ptr<Transfer> transfer, std::shared_ptr<FilesApi> client, SpaceFile stored);
    QCoro::Task<bool> _unchanged(std::shared_ptr<Transfer> transfer);
    // The whole file's digest, worked out beside the sending of its pieces:
    // started once a run of the app, kept on the transfer when it comes.
    void _startHash(const std::shared_ptr<Transfer> &transfer);
    QCoro::Task<void> _hashKnown(std::shared_ptr<Transfer> transfer);
    void _settle(const std::shared_ptr<Transfer> &transfer);
    void _saveQueue();
    void _keepLocal(const Transfer &transfer, const SpaceFile &stored);
    void _backOff();
    stelvane::Json _queueEntry(const Transfer &transfer) const;
    QCoro::Task<void> _runDownload(std::shared_ptr<Transfer> transfer);
    void _endDownload(const std::shared_ptr<Transfer> &transfer, std::optional<FilesError> error,
                      std::optional<QString> path);

    std::map<const Transfer *, std::shared_ptr<stelvane::Pending<std::optional<QByteArray>>>> _pendingThumbs;
    std::map<QString, std::shared_ptr<stelvane::Pending<QString>>> _pendingHashes; // by transfer id

    FilesStoreOps _ops;
    QPointer<stelvane::Timer> _movedTimer;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel
