/*
 * Tracks whether frames lie on disk or in memory, and how much each network place uses. load()
 * turns the store's records into frames without their bytes; read() fetches those bytes, and
 * handOver() wraps read() in callbacks that the socket runs part by part. useOf() makes a place's
 * record when it is missing, and useDone() erases it once all its counts are zero.
 */
#include "quorvel_relay/hub/keeping.h"

#include "quorvel_relay/accounts/traffic.h"
#include "quorvel_relay/hub/hub_socket.h"
#include "quorvel_relay/hub/sign_in_words.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"

#include <QDir>

#include <algorithm>

namespace quorvel::relay {

Keeping::Keeping(Options options) : _options(std::move(options)) {}

HeldKeeper *Keeping::store()
{
    // Set before the attempt, so a missing option or a factory that returns nothing is tried once
    // and the answer stays the same.
    if (!_storeMade) {
        _storeMade = true;
        if (_options.mayKeep && _options.makeStore && (_options.heldFolder || _options.folder)) {
            const QString folder = _options.heldFolder ? *_options.heldFolder
                                                       : QDir(*_options.folder).filePath(QStringLiteral("held"));
            _store = _options.makeStore(folder);
        }
    }
    return _store.get();
}

bool Keeping::usable()
{
    // Nothing more goes to disk while the drive is nearly full.
    const Traffic *t = _options.traffic ? _options.traffic() : nullptr;
    HeldKeeper *s = store();
    return !(t && t->driveLow()) && s && s->loaded() && !s->closed() && !s->failed();
}

void Keeping::close(std::optional<qint64> since)
{
    if (_store && _store->loaded())
        _store->close(since);
}

Keeping::Loaded Keeping::load()
{
    Loaded out;
    HeldKeeper *s = store();
    if (!s)
        return out;
    s->load();
    out.since = s->since();
    const qint64 cutoff = stelvane::nowMs() - Held::kMostAgeMs;
    std::vector<qint64> drops;
    s->each([&](const StoredHeldView &r) {
        auto h = std::make_shared<Held>();
        h->storeId = r.id;
        h->at = r.time;
        // For example, mail of length 100 and kind 8 packs as 51200 + 256 + 8 = 51464, and
        // shifting right by 9 gives back 100.
        h->size = Held::sizeWord(r.length, bool(r.account), r.kind);
        if (!r.account) {
            if (r.time > cutoff && SignInWords::_hex(stelvane::toStd(r.roomHash), 64)) {
                h->hash = r.roomHash;
                out.rooms[r.roomKey].push_back(h);
                return;
            }
        } else {
            h->byDevice = r.byDevice;
            h->from = r.from;
            if (r.time > cutoff) {
                out.mail[*r.account].push_back(h);
                return;
            }
        }
        // Reached by records past the cutoff and by room records whose hash fails the check. They
        // are dropped after the walk, not while each() is still going over the store.
        drops.push_back(r.id);
    });
    for (qint64 id : drops)
        s->drop(id);
    const auto byStoreOrder = [](const HeldPtr &a, const HeldPtr &b) { return a->storeId < b->storeId; };
    for (auto *groups : {&out.rooms, &out.mail})
        for (auto &[key, group] : *groups)
            std::sort(group.begin(), group.end(), byStoreOrder);
    return out;
}

PlaceUse *Keeping::useOf(quint64 place)
{
    if (place == 0)
        return nullptr;
    // The pointer stays good while other places come and go, since map nodes do not move, but not
    // past a useDone() that erases this place.
    return &_usesByPlace[place];
}

PlaceUse *Keeping::usedBy(quint64 place)
{
    auto it = _usesByPlace.find(place);
    return it == _usesByPlace.end() ? nullptr : &it->second;
}

void Keeping::useDone(quint64 place)
{
    auto it = _usesByPlace.find(place);
    if (it != _usesByPlace.end() && it->second.idle())
        _usesByPlace.erase(it);
}

void Keeping::unstore(const HeldPtr &h)
{
    // Clearing the id and the bytes makes a second call do nothing. Memory of kept frames is not
    // counted here, so KeptBoxes must subtract it before calling.
    if (h->storeId) {
        if (_store)
            _store->drop(h->storeId);
        h->storeId = 0;
    }
    if (h->bytes && h->isMail())
        _mailInMemory -= h->length();
    h->bytes.reset();
}

std::vector<MaybeBytes> Keeping::read(const std::vector<HeldPtr> &frames)
{
    std::vector<qint64> ids;
    for (const HeldPtr &h : frames)
        if (!h->bytes && h->storeId)
            ids.push_back(h->storeId);
    std::map<qint64, QByteArray> got;
    if (!ids.empty() && _store)
        got = _store->read(ids);
    std::vector<MaybeBytes> out;
    out.reserve(frames.size());
    // Frames with neither bytes nor a stored record get an empty entry, which keeps the answers in
    // step with the frames asked for.
    for (const HeldPtr &h : frames) {
        if (h->bytes)
            out.emplace_back(*h->bytes);
        else if (auto it = got.find(h->storeId); h->storeId && it != got.end())
            out.emplace_back(it->second);
        else
            out.emplace_back(std::nullopt);
    }
    return out;
}

void Keeping::handOver(HubSocket *socket, std::vector<HeldPtr> frames,
                       std::function<QByteArray(const HeldPtr &, const QByteArray &)> as,
                       std::function<void(size_t)> notGiven, std::function<void()> gone)
{
    if (frames.empty() || !socket)
        return;
    auto handing = std::make_shared<Handing>();
    for (const HeldPtr &h : frames)
        handing->sizes.push_back(h->length());
    auto shared = std::make_shared<std::vector<HeldPtr>>(std::move(frames));
    // A hand-over may run after this object is gone; the expired pointer then makes the callbacks
    // do nothing, and fill() pads the empty answer.
    std::weak_ptr<char> alive = _alive;
    handing->partReader = [this, alive, shared, as](size_t from, size_t to) {
        std::vector<MaybeBytes> out;
        if (alive.expired())
            return out;
        // A frame unstored since the hand-over began is still in this list but has lost its id and
        // bytes, so read() gives an empty entry.
        std::vector<HeldPtr> part(shared->begin() + qsizetype(from), shared->begin() + qsizetype(to));
        out = read(part);
        if (as)
            for (size_t i = 0; i < out.size(); ++i)
                if (out[i])
                    out[i] = as(part[i], *out[i]);
        return out;
    };
    handing->notGiven = [alive, notGiven](size_t left) {
        if (!alive.expired() && notGiven)
            notGiven(left);
    };
    handing->gone = [alive, gone] {
        if (!alive.expired() && gone)
            gone();
    };
    socket->handOver(handing);
}

} // namespace quorvel::relay
