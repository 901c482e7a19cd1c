/*
 * Holds frames for accounts until a device can take them, on disk where the store is usable and
 * otherwise in memory. A frame comes in through _hold, is charged to the relay and place totals by
 * _mailIn, and is read back by _read while _handOver feeds a socket. It ends in _unstore, which
 * frees its disk record or its memory. _mailIn and _mailOut have to be paired for each frame, or
 * the budgets drift. _loadHeld rebuilds mail and kept room boxes from the store, and sweep removes
 * what is past the age limit.
 */
#include "quorvel_relay/hub/hub.h"

#include "quorvel_relay/accounts/traffic.h"
#include "stelvane_base/clock.h"

#include <QDir>

#include <algorithm>

namespace quorvel::relay {

using stelvane::Json;

namespace {

using stelvane::nowMs;

// One sender or one place may fill three quarters of an account (1500 of 2000 frames, 6291456 of
// 8388608 bytes), which leaves the rest to others. One place may hold a quarter of the relay's
// frames (62500 of 250000). A change to one number shifts these shares.
constexpr int kAccountFrames = 2000;
constexpr qint64 kAccountBytes = 8388608;
constexpr qint64 kRelayFrames = 250000;
constexpr int kSenderFrames = 1500;
constexpr qint64 kSenderBytes = 6291456;
constexpr qint64 kPlaceFrames = 62500;
constexpr qint64 kHeldMemory = 33554432;
// Charged per frame on top of its length in the relay and place totals, so many tiny frames still
// use up budget: a 10-byte frame costs 266. Account sums and the memory limit count the bare
// length.
constexpr qint64 kOverhead = 256;

// Packs bytes 1 to 7 into one number, the first highest: 01 02 03 04 05 06 07 gives
// 0x01020304050607. That is the front part of the 16-byte sender, cheap to compare for each held
// frame. With 0 the per-sender count is skipped.
quint64 senderKey(const QByteArray &frame)
{
    if (frame.size() < 17)
        return 0;
    quint64 v = 0;
    for (int i = 1; i <= 7; ++i)
        v = (v << 8) | uint8_t(frame[i]);
    return v;
}

} // namespace

HeldKeeper *Hub::_heldStore()
{
    // The flag is set before anything is tried, so a factory that returns null is asked once and
    // not again for each frame.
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

bool Hub::_mayStore() const
{
    // Nothing more goes to disk while the drive is nearly full.
    const Traffic *t = traffic();
    return !(t && t->driveLow());
}

bool Hub::_storeUsable()
{
    // The store is made here on first use, even when a nearly full drive then makes the answer
    // false.
    HeldKeeper *s = _heldStore();
    return _mayStore() && s && s->loaded() && !s->closed() && !s->failed();
}

PlaceUse *Hub::_useOf(quint64 place)
{
    if (place == 0)
        return nullptr;
    return &_usesByPlace[place];
}

void Hub::_useDone(quint64 place)
{
    auto it = _usesByPlace.find(place);
    if (it != _usesByPlace.end() && it->second.idle())
        _usesByPlace.erase(it);
}

void Hub::_mailIn(const HeldPtr &h)
{
    _heldBytes += h->length() + kOverhead;
    _heldCount += 1;
    if (PlaceUse *u = _useOf(h->place)) {
        u->heldBytes += h->length() + kOverhead;
        u->heldFrames += 1;
    }
}

// Must take off what _mailIn added for this frame, and do so once. _useDone comes last because it
// may erase the entry that the iterator points to.
void Hub::_mailOut(const HeldPtr &h)
{
    _heldBytes -= h->length() + kOverhead;
    _heldCount -= 1;
    if (h->place) {
        auto it = _usesByPlace.find(h->place);
        if (it != _usesByPlace.end()) {
            it->second.heldBytes -= h->length() + kOverhead;
            it->second.heldFrames -= 1;
            _useDone(h->place);
        }
    }
}

// A second call on the same frame does nothing, because the id and the bytes are cleared. The
// relay and place totals are left alone, so a frame that is still charged needs _mailOut as well.
void Hub::_unstore(const HeldPtr &h)
{
    if (h->storeId) {
        if (_store)
            _store->drop(h->storeId);
        h->storeId = 0;
    }
    if (h->bytes && h->isMail())
        _heldInMemory -= h->length();
    h->bytes.reset();
}

bool Hub::_hold(const QString &account, const QByteArray &frame, const std::optional<QString> &byDevice,
                const QString &place)
{
    // The lookup makes an empty list for a new account, so a refusal has to return through
    // dropEmpty, or accounts with nothing held would stay in the map.
    auto &list = _heldMail[account];
    auto dropEmpty = [&] {
        if (list.empty())
            _heldMail.remove(account);
        return false;
    };
    const qint64 len = frame.size();
    qint64 sum = 0;
    for (const HeldPtr &h : list)
        sum += h->length();
    if (list.size() >= size_t(kAccountFrames) || sum + len > kAccountBytes
        || _heldBytes + len + kOverhead > _options.heldBudget || _heldCount >= kRelayFrames)
        return dropEmpty();

    const quint64 from = senderKey(frame);
    const quint64 placeNo = Places::_placeNo(place);
    // Bytes 1 to 16 in hex are the sender's account. An account's own frames skip the sender and
    // place shares but still meet the account and relay limits.
    const bool fromSelf = frame.size() >= 17 && QString::fromLatin1(frame.mid(1, 16).toHex()) == account;
    if (!fromSelf) {
        qint64 fromFrames = 0, fromBytes = 0, placeFrames = 0, placeBytes = 0;
        for (const HeldPtr &h : list) {
            if (h->byDevice)
                continue;
            if (from && h->from == from) {
                ++fromFrames;
                fromBytes += h->length();
            }
            if (placeNo && h->place == placeNo) {
                ++placeFrames;
                placeBytes += h->length();
            }
        }
        if (fromFrames >= kSenderFrames || placeFrames >= kSenderFrames || fromBytes + len > kSenderBytes
            || placeBytes + len > kSenderBytes)
            return dropEmpty();
        // The place's share over all accounts, besides its share of this one. With a heldBudget of
        // 1000000 and 249000 bytes in use, a 900-byte frame is refused, since 249000 + 900 + 256
        // is over 250000.
        auto use = _usesByPlace.find(placeNo);
        if (placeNo && use != _usesByPlace.end()
            && (use->second.heldFrames >= kPlaceFrames
                || use->second.heldBytes + len + kOverhead > _options.heldBudget / 4))
            return dropEmpty();
    }

    const bool usable = _storeUsable();
    // Without a usable store the frame has to fit in memory. With one, this limit is tested
    // further down, in case the store does not take the frame.
    if (!usable && _heldInMemory + len > kHeldMemory)
        return dropEmpty();

    auto held = std::make_shared<Held>();
    held->at = nowMs();
    held->size = Held::sizeWord(len, true, len ? uint8_t(frame[0]) : 0);
    held->byDevice = byDevice;
    held->from = from;
    held->place = placeNo;
    if (usable) {
        const qint64 id = _store->addMail(account, held->at, byDevice, frame);
        // An id of 0 means the store did not take the frame, and it goes on to memory. On the disk
        // path bytes stays unset, and _read fetches them by id.
        if (id != 0) {
            held->storeId = id;
            list.push_back(held);
            _mailIn(held);
            return true;
        }
    }
    if (_heldInMemory + len <= kHeldMemory) {
        held->bytes = frame;
        _heldInMemory += len;
        list.push_back(held);
        _mailIn(held);
        _trimKept();
        return true;
    }
    return dropEmpty();
}

// Expects frames oldest first and older than what has arrived since, because they go in front. The
// walk starts at the newest and stops at the first that does not fit, so the oldest are lost: with
// 1998 frames waiting and 5 returned, the last 2 stay and the first 3 are unstored.
void Hub::_holdAgain(const QString &account, const std::vector<HeldPtr> &frames)
{
    std::deque<HeldPtr> existing = _heldMail.value(account);
    qint64 sum = 0;
    for (const HeldPtr &h : existing)
        sum += h->length();
    std::deque<HeldPtr> back;
    std::vector<bool> taken(frames.size(), false);
    for (size_t i = frames.size(); i-- > 0;) {
        const HeldPtr &h = frames[i];
        // With neither an id nor bytes the frame was already released, so it is passed over
        // without using budget.
        if (!h->storeId && !h->bytes)
            continue;
        if (existing.size() + back.size() + 1 > size_t(kAccountFrames) || sum + h->length() > kAccountBytes
            || _heldBytes + h->length() + kOverhead > _options.heldBudget || _heldCount >= kRelayFrames)
            break;
        sum += h->length();
        back.push_front(h);
        taken[i] = true;
        _mailIn(h);
    }
    for (size_t i = 0; i < frames.size(); ++i)
        if (!taken[i])
            _unstore(frames[i]);
    for (auto it = back.rbegin(); it != back.rend(); ++it)
        existing.push_front(*it);
    if (existing.empty())
        _heldMail.remove(account);
    else
        _heldMail.insert(account, std::move(existing));
}

// Gives one entry per frame in the same order, with nullopt where no bytes were found, so callers
// can match by index. The ids are gathered first for a single read of the store.
std::vector<MaybeBytes> Hub::_read(const std::vector<HeldPtr> &frames)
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

int Hub::toRead(const QString &account) const
{
    const qint64 cutoff = nowMs() - kHeldAgeMs;
    int n = 0;
    for (const HeldPtr &h : _heldMail.value(account))
        if (h->at > cutoff && !h->quiet() && !h->byDevice)
            ++n;
    return n;
}

int Hub::heldFor(const QString &account) const
{
    return int(_heldMail.value(account).size());
}

void Hub::_handOver(HubSocket *socket, std::vector<HeldPtr> frames,
                    std::function<QByteArray(const HeldPtr &, const QByteArray &)> as,
                    std::function<void(size_t)> notGiven, std::function<void()> gone)
{
    if (frames.empty() || !socket)
        return;
    auto handing = std::make_shared<Handing>();
    for (const HeldPtr &h : frames)
        handing->sizes.push_back(h->length());
    auto shared = std::make_shared<std::vector<HeldPtr>>(std::move(frames));
    QPointer<Hub> self(this);
    // The range is half open: 0 to 3 reads frames 0, 1 and 2. Stored bytes are fetched part by
    // part, so a long list need not be in memory at once. If the hub is gone, the answer is empty.
    handing->partReader = [self, shared, as](size_t from, size_t to) {
        std::vector<MaybeBytes> out;
        if (!self)
            return out;
        std::vector<HeldPtr> part(shared->begin() + qsizetype(from), shared->begin() + qsizetype(to));
        out = self->_read(part);
        if (as)
            for (size_t i = 0; i < out.size(); ++i)
                if (out[i])
                    out[i] = as(part[i], *out[i]);
        return out;
    };
    handing->notGiven = [self, notGiven](size_t left) {
        if (self && notGiven)
            notGiven(left);
    };
    handing->gone = [self, gone] {
        if (self && gone)
            gone();
    };
    socket->handOver(handing);
}

void Hub::_loadHeld()
{
    HeldKeeper *store = _heldStore();
    if (!store)
        return;
    store->load();
    if (auto since = store->since(); since && *since <= _startedAt)
        _startedAt = *since;
    const qint64 cutoff = nowMs() - kHeldAgeMs;
    std::map<QString, std::vector<HeldPtr>> rooms;
    std::map<QString, QString> roomHash;
    std::map<QString, std::vector<HeldPtr>> mail;
    // Ids to drop are gathered here and dropped after the walk, so the store is not changed while
    // it runs over its own records.
    std::vector<qint64> drops;
    store->each([&](const StoredHeldView &r) {
        auto h = std::make_shared<Held>();
        h->storeId = r.id;
        h->at = r.time;
        h->size = Held::sizeWord(r.length, bool(r.account), r.kind);
        if (!r.account) {
            if (r.time > cutoff && _hex(stelvane::toStd(r.roomHash), 64)) {
                auto &group = rooms[r.roomKey];
                if (group.empty())
                    roomHash[r.roomKey] = r.roomHash;
                h->hash = r.roomHash;
                group.push_back(h);
                return;
            }
        } else {
            h->byDevice = r.byDevice;
            h->from = r.from;
            if (r.time > cutoff) {
                mail[*r.account].push_back(h);
                return;
            }
        }
        drops.push_back(r.id);
    });
    for (qint64 id : drops)
        store->drop(id);

    for (auto &[key, group] : rooms) {
        std::sort(group.begin(), group.end(), [](const HeldPtr &a, const HeldPtr &b) { return a->storeId < b->storeId; });
        // After the sort the last frame is the newest, and its hash decides for the box. With
        // hashes A, A, B, the two A frames are unstored.
        const QString boxHash = group.back()->hash;
        if (_keptBoxes.size() >= 50000) {
            for (const HeldPtr &h : group)
                _unstore(h);
            continue;
        }
        auto box = std::make_shared<KeptBox>();
        box->hash = boxHash;
        _keptOrder.emplace_back(key, box);
        _keptBoxes.insert(key, std::prev(_keptOrder.end()));
        for (const HeldPtr &h : group) {
            if (h->hash != boxHash) {
                _unstore(h);
                continue;
            }
            h->hash.clear();
            box->frames.push_back(h);
            box->bytes += h->length();
            _keptBytes += h->length();
            _keptCount += 1;
        }
        _trimRoom(key);
        if (box->frames.empty())
            _keptBoxGone(key);
    }
    _trimKept();

    for (auto &[account, list] : mail) {
        std::sort(list.begin(), list.end(), [](const HeldPtr &a, const HeldPtr &b) { return a->storeId < b->storeId; });
        std::deque<HeldPtr> kept;
        qint64 sum = 0;
        for (const HeldPtr &h : list) {
            // Skips the frame but goes on, since a smaller one may still fit: at a sum of 8000000,
            // a frame of 500000 is refused and a following 300000 is kept. Here the older frames
            // get the room first.
            if (kept.size() >= size_t(kAccountFrames) || sum + h->length() > kAccountBytes
                || _heldBytes + h->length() + kOverhead > _options.heldBudget || _heldCount >= kRelayFrames) {
                _unstore(h);
                continue;
            }
            sum += h->length();
            kept.push_back(h);
            _mailIn(h);
        }
        if (!kept.empty())
            _heldMail.insert(account, std::move(kept));
    }
}

void Hub::sweep()
{
    const qint64 cutoff = nowMs() - kHeldAgeMs;
    const QStringList keys = _keptBoxes.keys();
    for (const QString &key : keys) {
        auto it = _keptBoxes.find(key);
        if (it == _keptBoxes.end())
            continue;
        KeptBoxPtr box = it.value()->second;
        // Stops at the first frame that is young enough, so it relies on a box being oldest first.
        // The mail lists below are scanned in full.
        while (!box->frames.empty() && box->frames.front()->at <= cutoff)
            _dropKeptFront(key, box);
        if (box->frames.empty())
            _keptBoxGone(key);
    }
    const QStringList accounts = _heldMail.keys();
    for (const QString &account : accounts) {
        auto &list = _heldMail[account];
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->at <= cutoff) {
                _mailOut(*it);
                _unstore(*it);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        if (list.empty())
            _heldMail.remove(account);
    }
}

} // namespace quorvel::relay
