#pragma once

// Content-addressed chunks kept on this relay for the circles whose grants
// name it, and for the public share. The byte budget is divided among the
// keys by weight: a key may always fill its share; beyond it, only free
// space that keys still short of their shares have not been promised.

#include "quorvel_relay/federation/federation.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace quorvel::relay {

enum class ChunkStatus { ok, full, gone };

struct ChunkRoom {
    ChunkStatus status = ChunkStatus::full;
    qint64 left = 0;
    qint64 share = 0;
    qint64 over = 0;
    bool operator==(const ChunkRoom &) const = default;
};

class CircleStore : public fed::CircleKeeper {
public:
    using Rooms = std::function<QStringList()>;
    using Capacity = std::function<qint64()>;
    using IsPublic = std::function<bool()>;
    using Weights = std::function<QMap<QString, qint64>()>;

    CircleStore(Rooms grantRooms, QString folder, Capacity capacity, IsPublic isPublic, Weights weights);

    std::optional<stelvane::Json> answer(const stelvane::Json &request) override;
    void dropRoom(const QString &key) override;

    QStringList keys() const;
    qint64 used();
    qint64 free();
    qint64 owed();

    ChunkRoom roomOf(const QString &key);
    qint64 chunksOf(const QString &key);
    qint64 shareOf(const QString &key) const;
    qint64 overOf(const QString &key);
    qint64 left(const QString &key);

    struct Got {
        ChunkStatus status = ChunkStatus::gone;
        std::optional<QByteArray> bytes;
    };
    Got get(const QString &key, const QString &hash);
    ChunkStatus put(const QString &key, const QString &hash, const QByteArray &bytes);
    ChunkStatus del(const QString &key, const QString &hash);

    static QString nameOf(ChunkStatus status);

private:
    void _load();
    static bool _isKey(const QString &text);
    static bool _isHash(const QString &text);
    qint64 _weightOf(const QString &key, const QMap<QString, qint64> &weights) const;
    qint64 _need(const QString &key);
    qint64 _reserved(const std::optional<QString> &except = std::nullopt);
    bool _fits(const QString &key, qint64 n);
    QString _file(const QString &key, const QString &hash) const;

    Rooms _grantRooms;
    QString _folder;
    Capacity _capacity;
    IsPublic _isPublic;
    Weights _weights;
    std::map<QString, qint64> _stored;
    qint64 _used = 0;
    bool _loaded = false;
    std::set<QString> _wanting;
};

} // namespace quorvel::relay
