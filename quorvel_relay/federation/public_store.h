#pragma once

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <deque>
#include <optional>
#include <tuple>
#include <vector>

namespace quorvel::relay::fed {

// The part of this relay's disk shared with everyone: chunks of rooms'
// stored data, one file each under folder/<room>/<sha-256>, and copies of
// room history and held frames, in memory only. Bounded by a byte limit.
class PublicStore {
public:
    static constexpr qint64 kMostChunk = 2097152;
    static constexpr qint64 kMostCopy = 131072;
    static constexpr qint64 kMostCopiesAnswer = 786432;
    static constexpr qint64 kCopyLifeMs = 2592000000LL;

    // folder none: chunks live in memory. Counts what the folder holds.
    PublicStore(qint64 limit, std::optional<QString> folder);

    // The answer to one storage request, or none (no integer "id", or not a request).
    std::optional<stelvane::Json> answer(const stelvane::Json &request);

    struct Counts {
        qint64 bytes = 0;
        qint64 chunks = 0;
        qint64 copies = 0;
    };
    Counts counts() const { return {_used, qint64(_sizes.size()), qint64(_copyQueue.size())}; }
    qint64 left() const { return std::max<qint64>(_limit - _used, 0); }

private:
    struct Copy {
        qint64 at;
        QByteArray frame;
    };
    struct Queued {
        qint64 at;
        QString name;
        qint64 size;
    };
    QString _pathOf(const QString &room, const QString &hash) const;
    stelvane::Json _withLeft(const stelvane::Json &id, const char *a) const;
    // chunk-put, copies-get, and history-put or held-put.
    stelvane::Json _putChunk(const stelvane::Json &request, const stelvane::Json &id, const QString &room,
                             const stelvane::Json &hash, const QString &key);
    stelvane::Json _copiesSince(const stelvane::Json &request, const stelvane::Json &id) const;
    stelvane::Json _putCopy(const stelvane::Json &request, const stelvane::Json &id, bool history);
    void _dropOldest();
    void _sweep(qint64 now);

    qint64 _limit;
    std::optional<QString> _folder;
    qint64 _used = 0;
    QHash<QString, qint64> _sizes;
    QHash<QString, QByteArray> _memory;
    QHash<QString, std::deque<Copy>> _copies;
    std::deque<Queued> _copyQueue;
};

} // namespace quorvel::relay::fed
