#pragma once

// One space file made playable while it comes down: a loopback HTTP server
// answers a player's range requests, and the sealed pieces are fetched only
// as far as the player reads (with a read-ahead), opened, and kept in slots
// of a cache file in the order they came. Once every piece is held they are
// joined into the whole file, checked, and kept in the store's cache.

#include "quorvel_messaging/files/space_file.h"
#include "stelvane_base/pending.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::web {
class HttpExchange;
class HttpServer;
} // namespace stelvane::web

namespace quorvel {

class FileStream : public QObject {
    Q_OBJECT
public:
    // The sealed bytes first..last (inclusive) of the file's blob.
    using RangeReader = std::function<QCoro::Task<QByteArray>(qint64 first, qint64 last)>;

    static constexpr qint64 readAheadBytes = 8388608;
    static constexpr qint64 runMost = 16;
    static constexpr qint64 cacheBudget = 1073741824;
    static constexpr qint64 cacheAgeSecs = 1209600;

    FileStream(QString wholePath, QString cacheFolder, SpaceFile file, std::function<void()> gone,
               std::function<void(QString)> assembled, RangeReader reader, QObject *parent = nullptr);
    ~FileStream() override;

    // The address a player plays; throws FilesError "Stopped." once shut.
    QCoro::Task<QString> open();
    // One more use; gives the count before.
    int hold();
    // One use less; the last one shuts the stream.
    void close();
    // Every piece, then the whole file's path.
    QCoro::Task<QString> whole(std::function<void(qint64 held, qint64 size)> progress);

    // Runs of held pieces as fractions of the size.
    std::vector<std::pair<double, double>> held() const;
    qint64 haveBytes() const;
    QString dataPath() const;
    QString indexPath() const;
    bool shut() const { return _shut; }
    const std::optional<QString> &error() const { return _error; }
    const SpaceFile &file() const { return _file; }
    // Slot of each piece (-1: not held), for tests and the buffer bars.
    const std::vector<qint32> &pieceSlots() const { return _slots; }

    // Drops cached partial streams beyond the budget or 14 days old, newest
    // kept first; the ids in keep are never touched.
    static void evict(const QString &folder, const QSet<QString> &keep, qint64 budget);
    // The first range of a Range header value; none when it can't be served.
    static std::optional<std::pair<qint64, qint64>> rangeOf(const QByteArray &value, qint64 size);

Q_SIGNALS:
    void changed();

private:
    qint64 pieces() const;
    qint64 plainLength(qint64 piece) const;
    QCoro::Task<void> _load();
    QCoro::Task<void> _loadOnce();
    void _useWhole(const QString &path);
    std::shared_ptr<stelvane::Pending<bool>> _ensure(qint64 piece, qint64 want);
    QCoro::Task<void> _fetchRun(qint64 first, qint64 count, std::shared_ptr<stelvane::Pending<bool>> done);
    QCoro::Task<QByteArray> _fetchSealed(qint64 first, qint64 last);
    void _readAhead(qint64 piece);
    QCoro::Task<QByteArray> _chunkAt(qint64 piece, qint64 want);
    QCoro::Task<void> _assemble();
    QCoro::Task<void> _assembleOnce();
    QCoro::Task<void> _serve(QPointer<stelvane::web::HttpExchange> exchange);
    // Waits for the cache files; the answer releases them.
    QCoro::Task<std::shared_ptr<stelvane::Pending<bool>>> _lock();
    void _setError(const QString &text);
    void _resetCache();
    bool _keepRun(qint64 first, qint64 count, const QByteArray &plain);
    void _shutDown();

    QString _wholePath;
    QString _cacheFolder;
    SpaceFile _file;
    std::function<void()> _gone;
    std::function<void(QString)> _assembled;
    RangeReader _reader;

    std::vector<qint32> _slots;
    qint32 _nextSlot = 0;
    qint64 _heldCount = 0;
    std::map<qint64, std::shared_ptr<stelvane::Pending<bool>>> _pending;
    std::shared_ptr<stelvane::Pending<bool>> _tail;
    QFile _data;
    QFile _index;
    std::optional<QString> _wholeInUse;
    std::shared_ptr<stelvane::Pending<bool>> _loading;
    std::shared_ptr<stelvane::Pending<bool>> _assembling;
    stelvane::web::HttpServer *_server = nullptr;
    QString _token;
    int _users = 1;
    int _wholeUsers = 0;
    bool _shut = false;
    bool _goneTold = false;
    std::optional<QString> _error;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel
