/*
 * Answers storage requests against one byte budget shared by chunks and copies. answer() checks
 * the common fields and hands over to a handler by kind; chunks are kept on disk or in memory
 * under room and hash, copies in memory under a name. _used must change together with _sizes,
 * _copies and _copyQueue, or the limit stops matching what is held. Old copies are dropped to make
 * room for new ones, while chunks stay until a request deletes them.
 */
#include "quorvel_relay/federation/public_store.h"

#include "quorvel_relay/sha256.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace quorvel::relay::fed {

using stelvane::Json;

namespace {

bool hex64(const Json &value)
{
    return value.is_string() && stelvane::isLowerHex(value.get<std::string>(), 64);
}

std::optional<QByteArray> base64Within(const Json &value, qint64 most)
{
    // The length is checked before decoding, so oversized text costs no work. For 131072 bytes it
    // allows 174764 characters, which can still decode to 131073 bytes, hence the second check.
    if (!value.is_string() || qint64(value.get_ref<const std::string &>().size()) > (most + 2) / 3 * 4)
        return std::nullopt;
    auto bytes = stelvane::base64Strict(value.get<std::string>());
    if (!bytes || bytes->size() > most)
        return std::nullopt;
    return bytes;
}

} // namespace

// Rebuilds sizes and usage from the folder, so chunks survive a restart; copies start out empty.
// The limit is not applied here, and left() reports zero if the folder already exceeds it.
PublicStore::PublicStore(qint64 limit, std::optional<QString> folder) : _limit(limit), _folder(std::move(folder))
{
    if (!_folder)
        return;
    stelvane::durable::ensureDir(*_folder);
    const QDir root(*_folder);
    QDirIterator it(*_folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QStringList parts = root.relativeFilePath(path).split(QLatin1Char('/'));
        // Only paths of the form room/hash, both 64 lower-case hex digits, count as chunks; other
        // files are ignored.
        if (parts.size() != 2 || !stelvane::isLowerHex(parts[0], 64) || !stelvane::isLowerHex(parts[1], 64))
            continue;
        const qint64 size = it.fileInfo().size();
        _sizes.insert(parts[0] + QLatin1Char('/') + parts[1], size);
        _used += size;
    }
}

// Needs a folder; callers test _folder first.
QString PublicStore::_pathOf(const QString &room, const QString &hash) const
{
    return *_folder + QLatin1Char('/') + room + QLatin1Char('/') + hash;
}

void PublicStore::_dropOldest()
{
    if (_copyQueue.empty())
        return;
    // The queue holds copies of all names in order of arrival, and each name's own list has the
    // same order. With A1, B1, A2 queued, the front is A1, which is also the first in A's list, so
    // removing both fronts removes the same copy.
    const Queued q = _copyQueue.front();
    _copyQueue.pop_front();
    auto it = _copies.find(q.name);
    if (it != _copies.end()) {
        if (!it->empty())
            it->pop_front();
        if (it->empty())
            _copies.erase(it);
    }
    _used -= q.size;
}

void PublicStore::_sweep(qint64 now)
{
    // Works from the front and stops at the first copy dated within the last 30 days.
    while (!_copyQueue.empty() && _copyQueue.front().at < now - kCopyLifeMs)
        _dropOldest();
}

namespace {

Json chunkAnswer(const Json &id, const char *a) { return Json{{"t", "chunk-ans"}, {"id", id}, {"a", a}}; }

} // namespace

Json PublicStore::_withLeft(const Json &id, const char *a) const
{
    // Handlers call this after changing the store, so "left" already includes the request just
    // carried out.
    Json out = chunkAnswer(id, a);
    out["left"] = left();
    return out;
}

std::optional<Json> PublicStore::answer(const Json &request)
{
    if (!request.is_object())
        return std::nullopt;
    const Json id = request.value("id", Json());
    const auto t = stelvane::jsonText(request, "t");
    static const QStringList kinds = {"chunk-put", "chunk-get",  "chunk-del", "chunk-room",
                                      "history-put", "held-put", "copies-get"};
    // Without an integer id or a known kind there is no reply at all; later failures get an answer
    // that carries the id.
    if (!id.is_number_integer() || !t || !kinds.contains(*t))
        return std::nullopt;
    auto ans = [&](const char *a) { return chunkAnswer(id, a); };
    const Json room = request.value("room", Json());
    const bool starTaken = *t == QLatin1String("history-put") || *t == QLatin1String("held-put")
                        || *t == QLatin1String("copies-get") || *t == QLatin1String("chunk-room");
    // Four kinds accept "*" in place of a room. Either way room is known to be a string from here
    // on, which the next conversion relies on.
    if (!hex64(room) && !(starTaken && room == "*"))
        return ans("gone");
    const QString roomText = stelvane::toQString(room.get<std::string>());
    const Json hash = request.value("hash", Json());
    // An empty key means the hash was not a string; the branches below test for that before using
    // it.
    const QString key = hash.is_string() ? roomText + QLatin1Char('/') + stelvane::toQString(hash.get<std::string>())
                                         : QString();

    if (*t == QLatin1String("chunk-put"))
        return _putChunk(request, id, roomText, hash, key);
    if (*t == QLatin1String("chunk-get")) {
        // The lookup comes before any path is built. Keys enter _sizes only from names checked as
        // hex, so other text in "hash" never becomes part of a file path.
        if (key.isEmpty() || !_sizes.contains(key))
            return ans("gone");
        std::optional<QByteArray> bytes;
        if (_folder)
            bytes = stelvane::durable::readAll(_pathOf(roomText, stelvane::toQString(hash.get<std::string>())));
        else if (_memory.contains(key))
            bytes = _memory.value(key);
        if (!bytes)
            return ans("gone");
        Json out = ans("ok");
        out["bytes"] = bytes->toBase64().toStdString();
        return out;
    }
    if (*t == QLatin1String("chunk-del")) {
        // Deleting a chunk that is not held also answers "ok", so a repeated request does no harm
        // and the usage is lowered only once.
        if (!key.isEmpty() && _sizes.contains(key)) {
            _used -= _sizes.take(key);
            _memory.remove(key);
            if (_folder && !QFile::remove(_pathOf(roomText, stelvane::toQString(hash.get<std::string>()))))
                stelvane::devLog(u"relay", QStringLiteral("a shared chunk's file could not be deleted"));
        }
        return _withLeft(id, "ok");
    }
    if (*t == QLatin1String("chunk-room"))
        return _withLeft(id, _limit - _used >= 1 ? "ok" : "full");
    // Only history-put and held-put are left after this, and they share one handler.
    if (*t == QLatin1String("copies-get"))
        return _copiesSince(request, id);
    return _putCopy(request, id, *t == QLatin1String("history-put"));
}

Json PublicStore::_putChunk(const Json &request, const Json &id, const QString &room, const Json &hash,
                            const QString &key)
{
    const auto bytes = base64Within(request.value("bytes", Json()), kMostChunk);
    // The bytes must hash to the name they are stored under, so a chunk cannot be filed under
    // another's hash.
    if (!hex64(hash) || !bytes || sha256::hexOf(sha256::sha256(*bytes)) != stelvane::toQString(hash.get<std::string>()))
        return chunkAnswer(id, "gone");
    // A chunk already held is neither written nor counted again, and the sender still gets "ok".
    if (!_sizes.contains(key)) {
        // Chunks do not push out copies: if the budget is used up, the put is refused, even when
        // copies take up the space.
        if (_used + bytes->size() > _limit)
            return _withLeft(id, "full");
        // The write comes before the bookkeeping, so a failed one leaves _sizes and _used as they
        // were.
        if (_folder) {
            const QString path = _pathOf(room, stelvane::toQString(hash.get<std::string>()));
            if (!stelvane::durable::ensureDir(*_folder + QLatin1Char('/') + room)
                || !stelvane::durable::writeAtomic(path, *bytes)) {
                stelvane::devLog(u"relay", QStringLiteral("a shared chunk could not be written"));
                return chunkAnswer(id, "gone");
            }
        } else {
            _memory.insert(key, *bytes);
        }
        _sizes.insert(key, bytes->size());
        _used += bytes->size();
    }
    return _withLeft(id, "ok");
}

Json PublicStore::_copiesSince(const Json &request, const Json &id) const
{
    const Json name = request.value("name", Json());
    const Json since = request.value("since", Json());
    if (!name.is_string() || !since.is_number_integer())
        return chunkAnswer(id, "gone");
    const qint64 from = *stelvane::jsonInteger(since);
    Json frames = Json::array();
    qint64 sum = 0;
    auto it = _copies.find(stelvane::toQString(name.get<std::string>()));
    // A name with no copies gives "ok" with an empty list, not an error.
    if (it != _copies.end())
        for (const Copy &c : *it) {
            // The bound is inclusive: a copy dated exactly "since" is returned.
            if (c.at < from)
                continue;
            // The cap counts raw bytes, before base64 adds a third: six copies of 131072 bytes
            // fill 786432 exactly, and a seventh is left out. It stops there instead of trying
            // smaller ones, so no matching copy is skipped ahead of a later one.
            if (sum + c.frame.size() > kMostCopiesAnswer)
                break;
            sum += c.frame.size();
            frames.push_back(c.frame.toBase64().toStdString());
        }
    Json out = chunkAnswer(id, "ok");
    out["copies"] = frames;
    return out;
}

Json PublicStore::_putCopy(const Json &request, const Json &id, bool history)
{
    // A history copy is filed under "name" and a held frame under "to", but both go into the same
    // map, so copies-get can return either.
    const Json name = request.value(history ? "name" : "to", Json());
    const Json at = request.value("at", Json());
    const auto frame = base64Within(request.value("frame", Json()), kMostCopy);
    if (!hex64(name) || !at.is_number_integer() || !frame)
        return chunkAnswer(id, "gone");
    _sweep(stelvane::nowMs());
    // Expired copies have gone by now; if that is not enough, the oldest follow. With a limit of
    // 1000 and 950 used, a frame of 100 bytes drops copies until at most 900 are used.
    while (_used + frame->size() > _limit && !_copyQueue.empty())
        _dropOldest();
    // Reached with the queue empty, so chunks alone leave too little room.
    if (_used + frame->size() > _limit)
        return chunkAnswer(id, "full");
    const QString n = stelvane::toQString(name.get<std::string>());
    const qint64 when = *stelvane::jsonInteger(at);
    // These three updates belong together, as _dropOldest later undoes all of them. Equal frames
    // are not merged: a copy sent twice is stored and counted twice.
    _copies[n].push_back(Copy{when, *frame});
    _copyQueue.push_back(Queued{when, n, frame->size()});
    _used += frame->size();
    return _withLeft(id, "ok");
}

} // namespace quorvel::relay::fed
