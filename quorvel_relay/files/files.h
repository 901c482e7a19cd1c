#pragma once

#include "quorvel_relay/store/linked_map.h"
#include "quorvel_relay/store/replay_guard.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
template <typename T>
struct Pending;
} // namespace stelvane

namespace stelvane::web {
class HttpExchange;
class Latch;
class HttpServer;
struct HttpRequest;
struct HttpResponse;
} // namespace stelvane::web

namespace quorvel::relay {

class Traffic;
class FilesRoster;
struct RosterDraft;

// Limits of the file service; the relay host fills them from its disk limit.
struct FilesConfig {
    qint64 maxFile = 50'004'194'304LL;
    qint64 quota = 50'004'194'304LL;
    qint64 poolBytes = 256'000'000'000LL;
    QSet<QString> pooled;
    qint64 totalBytes = 50'004'194'304LL;
    int spacesPerDevice = 20;
    int idleDays = 90;
    int perMinute = 600;
    qint64 maxPiece = 8'388'608;
    qint64 maxOp = 32'768;
    int maxLines = 20'000;
    qint64 maxLogBytes = 16'777'216;
    int spacesPerDay = 20;
    qint64 maxOnTheirWay = 60'000'000'000LL;
    int maxFiles = 10'000;
    int maxSpaces = 100'000;
    int partHours = 24;
    // A download whose reader takes nothing for this long is given up.
    qint64 drainWaitMs = 30'000;
    // Peers whose x-forwarded-for is believed besides loopback (a reverse
    // proxy in front of the relay). Empty: only loopback.
    QStringList trustedProxies;

    qint64 partLifeMs() const { return qint64(partHours) * 3'600'000; }
    qint64 idleLifeMs() const { return qint64(idleDays) * 86'400'000; }
};

struct FilesChunk {
    QString hash;       // hex SHA-256 of the chunk, also its file name
    QStringList relays; // "" is this relay
};

struct FilesBlob {
    QString id;
    QString by;
    qint64 size = 0;
    qint64 have = 0;
    bool done = false;
    qint64 at = 0;
    bool busy = false;
    // While a piece without a hash is written (its signature is checked only
    // after its last byte): breaks it off, for a piece signed from its head.
    std::function<void()> breakUnproved;
    // Woken when the piece being written is over, however it ended.
    std::shared_ptr<stelvane::web::Latch> pieceEnded;
    bool pre = false;
    QString from;
    std::optional<std::vector<FilesChunk>> chunks;
    // Bytes of the part file known to be on the drive: all the record ever
    // claims, so that a power cut never leaves it trusting bytes that were
    // lost. The part file is synced behind the pieces, a batch at a time.
    qint64 synced = 0;
    bool syncing = false;
    QPointer<stelvane::Timer> syncTimer;
};
using FilesBlobPtr = std::shared_ptr<FilesBlob>;

struct FilesSpace {
    QString id;
    QString tokenHash;
    QString owner;
    QString by;
    qint64 createdAt = 0;
    QString day;
    qint64 seq = 0;
    qint64 used = 0;
    qint64 logBytes = 0;
    std::optional<std::vector<qint64>> marks;
    qint64 rosterVersion = 0;
    std::optional<QString> rosterHash;
    std::optional<QSet<QString>> admins;
    bool gone = false;
    std::optional<QString> circle;
    qint64 ca = 0;
    QString ownerNamed;
    std::shared_ptr<stelvane::Pending<bool>> chain;
    store::LinkedMap<FilesBlobPtr> blobs;
    QPointer<stelvane::Timer> saveTimer;
    // The roster last accepted and its hash and normalised signature.
    std::shared_ptr<FilesRoster> cachedRoster;
    std::optional<QString> rosterKey;
};
using FilesSpacePtr = std::shared_ptr<FilesSpace>;

// A good signature on a request: the signer id and its key in hex.
struct FilesWho {
    QString by;
    QString key;
};

// The relay's file service for files spaces: one folder per space under the
// root, its record in meta.json, its log in log.jsonl, its files in blobs/.
// Everything runs on the event loop; requests come in through handle().
class Files : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kChunk = 1'048'576;
    // Unsynced bytes of an upload that start a sync at once, and the pause
    // after its last piece that syncs what is left.
    static constexpr qint64 kSyncEvery = 33'554'432;
    static constexpr qint64 kSyncIdleMs = 1'000;

    Files(FilesConfig config, QString folder, Traffic *traffic, QObject *parent = nullptr);
    ~Files() override;

    QCoro::Task<> start();
    void stop();
    QCoro::Task<> sweep();
    std::vector<std::pair<QString, qint64>> usedBySpace() const;

    // Answers one request under "/files"; a failure inside is answered 500.
    QCoro::Task<> handle(stelvane::web::HttpExchange *exchange);
    // Called with a request's head before its body is read: a refusal to send
    // at once, and the body limit the route takes.
    std::optional<stelvane::web::HttpResponse> checkHead(const stelvane::web::HttpRequest &head, qint64 &bodyLimit);
    // The refusal of a body that ran past its route's limit as it came.
    std::optional<stelvane::web::HttpResponse> tooBig(const stelvane::web::HttpRequest &head) const;
    // Routes the server's requests whose first path segment is "files" here
    // and installs the head check; other requests are left to rest().
    void serveOn(stelvane::web::HttpServer *server,
                 std::function<void(stelvane::web::HttpExchange *)> rest = {});

    static QByteArray signedWords(const QByteArray &method, const QByteArray &target, qint64 time,
                                  const QString &bodyHash);
    static bool isFilesPath(const QString &path);
    // The requests whose body the service takes as it comes (upload pieces).
    static bool streamsBody(const stelvane::web::HttpRequest &head);
    QString addressOf(const stelvane::web::HttpExchange *exchange) const;
    // The client's place: the peer, or the last forwarded address when the
    // peer is loopback or a trusted proxy.
    static QString placeFor(const QString &peer, const std::optional<QString> &forwarded,
                            const QStringList &trustedProxies);
    static bool _hex(const QString &value, int length);

    // Model, for the service's own parts and tests.
    const FilesConfig &config() const { return _config; }
    const QString &folder() const { return _folder; }
    qint64 stored() const { return _stored; }
    FilesSpacePtr spaceOf(const QString &id) const;
    int spaceCount() const { return int(_spaces.size()); }
    bool sweepRunning() const;

    nlohmann::ordered_json _info(const FilesSpace &space) const;
    qint64 _quotaOf(const FilesSpace &space) const;
    qint64 _ownQuotaOf(const FilesSpace &space) const;
    void _touch(FilesSpace &space);
    void _saveSoon(const FilesSpacePtr &space);
    void _saveNow(FilesSpace &space);
    // After a piece: syncs the part file behind the answers (a full batch at
    // once, the rest after a pause) and then records what reached the drive.
    void _syncSoon(const FilesSpacePtr &space, const FilesBlobPtr &blob);
    QCoro::Task<> _syncPart(FilesSpacePtr space, FilesBlobPtr blob);
    QString _dirOf(const QString &spaceId) const;
    QString _blobFile(const QString &spaceId, const QString &fileId, bool part = false) const;
    QString _chunkFile(const QString &spaceId, const QString &hash) const;
    void _dropBlob(FilesSpace &space, const FilesBlobPtr &blob);
    void _unplace(FilesSpace &space, const FilesBlob &blob, bool here = true);
    void _remove(const FilesSpacePtr &space, const QString &reason);
    qint64 _keptChunksOf(const FilesSpace &space) const;
    qint64 _placedOf(const FilesSpace &space) const;
    void _reclaim(qint64 need);
    qint64 _promisedTo(const QString &address) const;
    void _refund(const QString &signer);
    static QString _day();

    // Roster checks.
    struct RosterOutcome {
        bool busy = false;
        std::shared_ptr<FilesRoster> roster;
        QString why;
    };
    static QString _lowS(const QByteArray &signature);
    QCoro::Task<RosterOutcome> _rosterOf(FilesSpacePtr space, nlohmann::ordered_json given, QString place);
    std::optional<QString> _mayFollow(const FilesSpace &space, const FilesRoster &roster, const QString &hash) const;
    QCoro::Task<std::optional<bool>> _checkRoster(QString checkKey, RosterDraft draft, QString place);
    void _learn(const FilesSpacePtr &space, const FilesWho &who, const nlohmann::ordered_json &note);

private:
    struct Answer;

    QCoro::Task<> _load();
    QCoro::Task<> _handle(stelvane::web::HttpExchange *exchange);
    void _answer(stelvane::web::HttpExchange *exchange, int status, const nlohmann::ordered_json &map,
                 bool closeAfter = false);
    void _refuse(stelvane::web::HttpExchange *exchange, int status, const QString &text);
    void _refuseUnread(stelvane::web::HttpExchange *exchange, int status, const QString &text);
    std::optional<FilesWho> _who(const stelvane::web::HttpExchange *exchange, const QString &bodyHash);
    void _unsigned(stelvane::web::HttpExchange *exchange, bool unread = false);
    bool _allowed(const QString &signer);
    std::optional<QByteArray> _small(const stelvane::web::HttpExchange *exchange, qint64 limit) const;

    QCoro::Task<> _putSpace(QPointer<stelvane::web::HttpExchange> exchange, QString spaceId, QString tokenHash);
    void _deleteSpace(stelvane::web::HttpExchange *exchange, const FilesSpacePtr &space);
    QCoro::Task<> _postLog(QPointer<stelvane::web::HttpExchange> exchange, FilesSpacePtr space);
    QCoro::Task<> _emptyLog(QPointer<stelvane::web::HttpExchange> exchange, FilesSpacePtr space);
    void _addBlob(stelvane::web::HttpExchange *exchange, const FilesSpacePtr &space);
    QCoro::Task<> _deleteBlob(QPointer<stelvane::web::HttpExchange> exchange, FilesSpacePtr space, FilesBlobPtr blob);
    std::optional<QString> _trafficRefusal(const QString &spaceId, qint64 size) const;
    QCoro::Task<> _finishBlob(QPointer<stelvane::web::HttpExchange> exchange, FilesSpacePtr space, FilesBlobPtr blob);

    // Uploads and downloads.
    std::optional<Answer> _pieceRefusal(const stelvane::web::HttpRequest &request, const FilesBlob &blob) const;
    // Whether a piece whose hash is declared may come in (else answered).
    bool _pieceMayCome(stelvane::web::HttpExchange *exchange, const FilesBlob &blob, const QString &declared);
    QCoro::Task<bool> _breakIn(QPointer<stelvane::web::HttpExchange> exchange, FilesBlobPtr blob);
    // Whether the body taken is the uploader's: by its declared hash, or
    // by a signature over the digest when none was declared.
    bool _pieceProved(stelvane::web::HttpExchange *exchange, const FilesBlob &blob, const QString &declared,
                      const QString &digest);
    QCoro::Task<> _writeBlob(QPointer<stelvane::web::HttpExchange> exchange, FilesSpacePtr space,
                             FilesBlobPtr blob);
    QCoro::Task<> _readBlob(QPointer<stelvane::web::HttpExchange> exchange, FilesSpacePtr space,
                            FilesBlobPtr blob);
    QCoro::Task<bool> _drained(QPointer<stelvane::web::HttpExchange> exchange) const;
    QCoro::Task<> _readPlaced(QPointer<stelvane::web::HttpExchange> exchange, FilesSpacePtr space,
                              FilesBlobPtr blob, qint64 first, qint64 last, stelvane::web::HttpResponse head);
    std::optional<QByteArray> _fetchChunk(const FilesSpace &space, const FilesChunk &chunk) const;
    void _rangeRefused(stelvane::web::HttpExchange *exchange, qint64 size);

    // The operation log.
    QCoro::Task<std::pair<int, nlohmann::ordered_json>> _appendLine(QByteArray target, FilesSpacePtr space,
                                                                    FilesWho who, QByteArray op);
    QCoro::Task<> _readLog(QPointer<stelvane::web::HttpExchange> exchange, FilesSpacePtr space);
    static std::vector<qint64> _marksOf(const QString &logFile);

    FilesConfig _config;
    QString _folder;
    QPointer<Traffic> _traffic;
    store::LinkedMap<FilesSpacePtr> _spaces;
    qint64 _stored = 0;
    int _logReads = 0;
    stelvane::Timer *_sweepTimer = nullptr;
    Replays _replays{1'200'000};
    BadSignatures _badSignatures{30};
    QHash<QString, int> _perSigner;
    qint64 _minute = -1;
    QHash<QString, int> _madeFrom;
    QString _madeOn;
    bool _overBadSignatures = false;
    bool _bootNoted = false; // this boot written beside the spaces
    store::LinkedMap<bool> _rostersRefused;
    store::LinkedMap<bool> _sigsGood;
    QHash<QString, std::shared_ptr<stelvane::Pending<bool>>> _checksRunning;
    std::shared_ptr<stelvane::Pending<bool>> _checkChain;
    int _checkCount = 0;
    QHash<QString, int> _checksByPlace;
};

} // namespace quorvel::relay
