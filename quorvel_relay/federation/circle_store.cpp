/*
 * Stores chunks as files named by their SHA-256, in one folder per key, and divides a byte budget
 * among the keys. The sizes come from one folder scan on first use and are then kept in step by
 * put, del and dropRoom, so the totals miss files changed from outside. Keys, weights and capacity
 * are asked afresh through callbacks, so a share can move between two calls without a write.
 * answer() turns JSON requests into these operations.
 */
#include "quorvel_relay/federation/circle_store.h"

#include "quorvel_relay/store/store_digest.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace quorvel::relay {

using stelvane::Json;

CircleStore::CircleStore(Rooms grantRooms, QString folder, Capacity capacity, IsPublic isPublic, Weights weights)
    : _grantRooms(std::move(grantRooms)), _folder(std::move(folder)), _capacity(std::move(capacity)),
      _isPublic(std::move(isPublic)), _weights(std::move(weights)) {}

QString CircleStore::nameOf(ChunkStatus status) {
    switch (status) {
    case ChunkStatus::ok:
        return QStringLiteral("ok");
    case ChunkStatus::full:
        return QStringLiteral("full");
    case ChunkStatus::gone:
        break;
    }
    return QStringLiteral("gone");
}

bool CircleStore::_isHash(const QString &text) { return stelvane::isLowerHex(text, 64); }

bool CircleStore::_isKey(const QString &text) { return text == QLatin1String("public") || _isHash(text); }

// put, get and del check both parts with _isKey and _isHash before coming here, so neither part
// can hold a slash or dots.
QString CircleStore::_file(const QString &key, const QString &hash) const {
    return _folder + QLatin1Char('/') + key + QLatin1Char('/') + hash;
}

QStringList CircleStore::keys() const {
    QStringList out;
    // Duplicates are dropped because shareOf adds one weight per entry; a room listed twice would
    // shrink the other shares.
    for (const QString &room : _grantRooms ? _grantRooms() : QStringList())
        if (_isHash(room) && !out.contains(room))
            out << room;
    if (_isPublic && _isPublic())
        out << QStringLiteral("public");
    return out;
}

void CircleStore::_load() {
    if (_loaded)
        return;
    // Set before the scan, so a folder that does not exist yet also counts as loaded, with totals
    // of zero.
    _loaded = true;
    const QDir root(_folder);
    if (!root.exists())
        return;
    for (const QString &key : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!_isKey(key))
            continue;
        const QDir sub(root.filePath(key));
        for (const QFileInfo &file : sub.entryInfoList(QDir::Files | QDir::Hidden)) {
            if (_isHash(file.fileName())) {
                // Folders of keys without a current grant are counted too, since their files still
                // take up the budget.
                _stored[key] += file.size();
                _used += file.size();
            } else if (file.fileName().endsWith(QLatin1String(".part"))) {
                // put hands this suffix to writeAtomic, so such a file is left from a write that
                // did not finish.
                QFile::remove(file.filePath());
            }
        }
    }
}

qint64 CircleStore::_weightOf(const QString &key, const QMap<QString, qint64> &weights) const {
    const auto it = weights.constFind(key);
    // A missing or negative weight counts as 1. Zero is kept as it is and gives the key no share.
    return it != weights.constEnd() && *it >= 0 ? *it : 1;
}

qint64 CircleStore::shareOf(const QString &key) const {
    const QStringList all = keys();
    if (!all.contains(key))
        return 0;
    const QMap<QString, qint64> weights = _weights ? _weights() : QMap<QString, qint64>();
    // Weights may be any size: the sum and the product are taken in 128 bits.
    __int128 total = 0;
    for (const QString &k : all)
        total += _weightOf(k, weights);
    // The total is zero when each key has weight zero; leaving here avoids the division by zero.
    if (total <= 0)
        return 0;
    const __int128 capacity = _capacity ? _capacity() : 0;
    // Rounds down, so the shares together stay within the capacity: 1000 bytes at weights 1 and 2
    // give 333 and 666.
    return qint64(capacity * __int128(_weightOf(key, weights)) / total);
}

qint64 CircleStore::chunksOf(const QString &key) {
    _load();
    const auto it = _stored.find(key);
    return it == _stored.end() ? 0 : it->second;
}

qint64 CircleStore::used() {
    _load();
    return _used;
}

// The capacity can drop below what is already stored; free space then reads as zero, not negative.
qint64 CircleStore::free() { return std::max<qint64>(0, (_capacity ? _capacity() : 0) - used()); }

qint64 CircleStore::_need(const QString &key) { return std::max<qint64>(0, shareOf(key) - chunksOf(key)); }

qint64 CircleStore::_reserved(const std::optional<QString> &except) {
    const QStringList all = keys();
    // Promises are cleaned up here on use: a key leaves the set once it has filled its share or is
    // no longer among the keys.
    std::erase_if(_wanting, [&](const QString &k) { return !all.contains(k) || _need(k) == 0; });
    qint64 sum = 0;
    for (const QString &k : _wanting)
        if (!except || k != *except)
            sum += _need(k);
    return sum;
}

// The part of the promised bytes that free space cannot cover, which overOf charges to the keys
// above their shares.
qint64 CircleStore::owed() { return std::max<qint64>(0, _reserved() - free()); }

qint64 CircleStore::overOf(const QString &key) {
    qint64 owing = owed();
    if (owing == 0 || shareOf(key) >= chunksOf(key))
        return 0;
    std::vector<std::pair<QString, qint64>> over;
    for (const QString &k : keys()) {
        const qint64 excess = chunksOf(k) - shareOf(k);
        if (excess > 0)
            over.emplace_back(k, excess);
    }
    // The largest excess pays first. With 50 bytes owed and excesses of 40 and 30, the first key
    // must give up 40 and the second 10. The stable sort keeps ties in the order of keys(), so
    // repeated calls agree.
    std::stable_sort(over.begin(), over.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    for (const auto &[k, excess] : over) {
        const qint64 part = std::min(owing, excess);
        if (k == key)
            return part;
        if (part == owing)
            return 0;
        owing -= part;
    }
    // Reached for a key that still has chunks but is no longer in keys(), and so is not in the
    // list above.
    return 0;
}

qint64 CircleStore::left(const QString &key) {
    if (!keys().contains(key) || overOf(key) > 0)
        return 0;
    // The unfilled share is reported even when the disk lacks room for it. With a share of 500,
    // 200 stored, 100 free and no other promises this gives 300, though a put of 250 is answered
    // "full" for now and only registers the key as wanting.
    return std::max(_need(key), std::max<qint64>(0, free() - _reserved(key)));
}

ChunkRoom CircleStore::roomOf(const QString &key) {
    if (!_isKey(key) || !keys().contains(key))
        return ChunkRoom{};
    return ChunkRoom{ChunkStatus::ok, left(key), shareOf(key), overOf(key)};
}

bool CircleStore::_fits(const QString &key, qint64 n) {
    if (!keys().contains(key) || overOf(key) > 0)
        return false;
    // The difference can be negative when others are promised more than is free; any chunk then
    // fails the test.
    if (n <= free() - _reserved(key))
        return true;
    // The chunk is within the key's share but space is short. Recording the key raises _reserved
    // and so owed(), which stops keys above their shares from adding more until the space is
    // there.
    if (n <= _need(key))
        _wanting.insert(key);
    return false;
}

ChunkStatus CircleStore::put(const QString &key, const QString &hash, const QByteArray &bytes) {
    _load();
    // The content must match its name, which is why a file already at that path can be taken as
    // the same chunk below.
    if (!_isKey(key) || !_isHash(hash) || bytes.isEmpty() || store::hexOf(store::sha256Of(bytes)) != hash)
        return ChunkStatus::full;
    const QString path = _file(key, hash);
    if (QFileInfo::exists(path))
        return ChunkStatus::ok;
    if (!_fits(key, bytes.size()))
        return ChunkStatus::full;
    if (!QDir().mkpath(_folder + QLatin1Char('/') + key))
        return ChunkStatus::full;
    if (!stelvane::durable::writeAtomic(path, bytes, stelvane::durable::Access::Normal, nullptr,
                                        QStringLiteral(".part")))
        return ChunkStatus::full;
    // Counted only after the write has succeeded, so a failed one leaves the totals as they were.
    _stored[key] += bytes.size();
    _used += bytes.size();
    return ChunkStatus::ok;
}

CircleStore::Got CircleStore::get(const QString &key, const QString &hash) {
    _load();
    // Only the form is checked here and in del, unlike put: chunks of a key that has lost its
    // grant can still be read and removed.
    if (!_isKey(key) || !_isHash(hash))
        return {};
    auto bytes = stelvane::durable::readAll(_file(key, hash));
    if (!bytes)
        return {};
    return Got{ChunkStatus::ok, std::move(bytes)};
}

ChunkStatus CircleStore::del(const QString &key, const QString &hash) {
    _load();
    if (!_isKey(key) || !_isHash(hash))
        return ChunkStatus::gone;
    const QString path = _file(key, hash);
    const QFileInfo info(path);
    if (!info.exists())
        return ChunkStatus::gone;
    // The size has to be taken before the removal, as the totals need it afterwards.
    const qint64 length = info.size();
    if (!QFile::remove(path))
        return ChunkStatus::gone;
    auto it = _stored.find(key);
    if (it != _stored.end()) {
        it->second -= length;
        if (it->second < 1)
            _stored.erase(it);
    }
    _used -= length;
    return ChunkStatus::ok;
}

void CircleStore::dropRoom(const QString &key) {
    _load();
    if (!_isKey(key))
        return;
    QDir sub(_folder + QLatin1Char('/') + key);
    if (sub.exists())
        sub.removeRecursively();
    if (const auto it = _stored.find(key); it != _stored.end()) {
        _used -= it->second;
        _stored.erase(it);
    }
    // The promise goes with the chunks, so a dropped room no longer holds back space from others.
    _wanting.erase(key);
}

// Gives nothing for a request that is not an object or has an unknown type, leaving the reply to
// the caller.
std::optional<Json> CircleStore::answer(const Json &request) {
    if (!request.is_object())
        return std::nullopt;
    const QString t = stelvane::jsonText(request, "t").value_or(QString());
    const QString room = stelvane::jsonText(request, "room").value_or(QString());
    const QString hash = stelvane::jsonText(request, "hash").value_or(QString());
    const auto id = request.find("id");
    // The id is echoed as it came, whatever its type, or as null when there was none.
    Json out{{"t", "chunk-ans"}, {"id", id == request.end() ? Json(nullptr) : *id}};
    auto bytesOf = [&](const char *name) -> std::optional<QByteArray> {
        const auto text = stelvane::jsonText(request, name);
        return text ? stelvane::base64Strict(text->toLatin1()) : std::nullopt;
    };
    if (t == QLatin1String("chunk-put")) {
        const auto bytes = bytesOf("bytes");
        // Bytes that are missing or not valid base64 get the same "full" as a chunk without room.
        out["a"] = stelvane::toStd(nameOf(bytes ? put(room, hash, *bytes) : ChunkStatus::full));
    } else if (t == QLatin1String("chunk-get")) {
        const Got got = get(room, hash);
        out["a"] = stelvane::toStd(nameOf(got.status));
        if (got.bytes)
            out["bytes"] = got.bytes->toBase64().toStdString();
    } else if (t == QLatin1String("chunk-del")) {
        out["a"] = stelvane::toStd(nameOf(del(room, hash)));
    } else if (t == QLatin1String("chunk-room")) {
        const ChunkRoom r = roomOf(room);
        out["a"] = stelvane::toStd(nameOf(r.status));
        // Sent for an unknown room too, where the default ChunkRoom makes it 0 beside the status
        // "full".
        out["left"] = r.left;
        if (r.status == ChunkStatus::ok)
            out["share"] = r.share;
        if (r.over > 0)
            out["over"] = r.over;
    } else if (t == QLatin1String("history-put") || t == QLatin1String("held-put")) {
        // These two are turned down without touching the store.
        out["a"] = "full";
    } else {
        return std::nullopt;
    }
    return out;
}

} // namespace quorvel::relay
