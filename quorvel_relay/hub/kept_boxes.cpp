/*
 * Stores the recent frames of each room and drops old ones when a limit is passed. _keptOrder
 * holds the boxes in the order they were made, and _keptBoxes finds them by key through list
 * iterators, which stay valid as other boxes come and go. A new frame goes through keep(),
 * _keptIn(), _trimRoom() and trim(). Only _keptIn() and _keptOut() change the frame, byte and
 * memory totals, so frames must enter and leave a box through them.
 */
#include "quorvel_relay/hub/kept_boxes.h"

#include "quorvel_relay/hub/keeping.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"

#include <algorithm>

namespace quorvel::relay {

using stelvane::Json;

namespace {
using stelvane::nowMs;
constexpr qint64 kBoxes = 50000;
// A place may have an eighth of the boxes and, below, of the frames: 50000 / 8 = 6250 and 250000 /
// 8 = 31250.
constexpr qint64 kPlaceBoxes = 6250;
constexpr qint64 kKeptFrames = 250000;
// Trimming by count goes 1024 below the limit, so that the next frames do not each cause another
// trim.
constexpr qint64 kKeptFramesTrimmed = 248976;
constexpr size_t kBoxFrames = 5000;
constexpr qint64 kBoxBytes = 33554432;
constexpr int kBoxReactions = 2500;
constexpr qint64 kPlaceShareFrames = 31250;
constexpr qint64 kMemory = 67108864;
constexpr size_t kJoinerFrames = 300;
} // namespace

KeptBoxes::KeptBoxes(Keeping &keeping, qint64 budget) : _keeping(keeping), _keptBudget(budget) {}

void KeptBoxes::_keptIn(const KeptBoxPtr &box, const HeldPtr &h)
{
    // A stored frame lets go of its bytes and counts no memory; Keeping::read() fetches them when
    // needed.
    if (h->storeId) {
        h->bytes.reset();
    } else {
        box->inMemory += h->length();
        _keptInMemory += h->length();
    }
    box->frames.push_back(h);
    if (h->kind() == 4)
        box->reactions += 1;
    box->bytes += h->length();
    _keptBytes += h->length();
    _keptCount += 1;
    if (PlaceUse *u = _keeping.useOf(h->place)) {
        u->keptBytes += h->length();
        u->keptFrames += 1;
    }
}

void KeptBoxes::_keptOut(const KeptBoxPtr &box, size_t count, size_t start)
{
    // Clamps the range to the frames there are: with 8 frames, start 6 and count 5 take 2.
    count = std::min(count, box->frames.size() - std::min(start, box->frames.size()));
    for (size_t i = start; i < start + count; ++i) {
        const HeldPtr &h = box->frames[i];
        // Must be tested before unstore() below, which clears both the id and the bytes.
        if (!h->storeId && h->bytes) {
            box->inMemory -= h->length();
            _keptInMemory -= h->length();
        }
        if (h->kind() == 4)
            box->reactions -= 1;
        box->bytes -= h->length();
        _keptBytes -= h->length();
        _keptCount -= 1;
        if (h->place) {
            if (PlaceUse *u = _keeping.usedBy(h->place)) {
                u->keptBytes -= h->length();
                u->keptFrames -= 1;
                _keeping.useDone(h->place);
            }
        }
        _keeping.unstore(h);
    }
    box->frames.erase(box->frames.begin() + qsizetype(start), box->frames.begin() + qsizetype(start + count));
}

void KeptBoxes::_keptBoxGone(const QString &key)
{
    auto it = _keptBoxes.find(key);
    if (it == _keptBoxes.end())
        return;
    KeptBoxPtr box = it.value()->second;
    _keptOut(box, box->frames.size());
    _keptOrder.erase(it.value());
    _keptBoxes.erase(it);
    // The place's record is still there after _keptOut(), because this box is counted in it until
    // now.
    if (box->place) {
        if (PlaceUse *u = _keeping.usedBy(box->place)) {
            u->keptBoxes -= 1;
            _keeping.useDone(box->place);
        }
    }
}

void KeptBoxes::keep(const QString &key, const QString &hash, quint64 place, const QByteArray &frame)
{
    auto existing = _keptBoxes.find(key);
    if (existing != _keptBoxes.end() && existing.value()->second->hash != hash) {
        _keptBoxGone(key);
        existing = _keptBoxes.end();
    }
    // Fetched only after an old box has gone, as its going may erase this place's record and leave
    // the pointer dangling.
    PlaceUse *use = _keeping.useOf(place);
    KeptBoxPtr box;
    if (existing == _keptBoxes.end()) {
        if (qint64(_keptBoxes.size()) >= kBoxes || (use && use->keptBoxes >= kPlaceBoxes)) {
            _keeping.useDone(place);
            return;
        }
        box = std::make_shared<KeptBox>();
        box->hash = hash;
        box->place = place;
        _keptOrder.emplace_back(key, box);
        _keptBoxes.insert(key, std::prev(_keptOrder.end()));
        if (use)
            use->keptBoxes += 1;
    } else {
        box = existing.value()->second;
    }
    const qint64 len = frame.size();
    if (place != 0) {
        // Either test admits the frame. With a budget of 800 bytes all used, a place keeping 100
        // within its frame share still gets in, since 800 / 8 = 100, and trim() makes room; one
        // keeping 101 is refused. Place 0 skips both.
        const bool roomy = _keptBytes + len <= _keptBudget && _keptCount < kKeptFrames;
        const bool fair = use->keptBytes <= _keptBudget / 8 && use->keptFrames <= kPlaceShareFrames;
        if (!roomy && !fair) {
            if (box->frames.empty())
                _keptBoxGone(key);
            _keeping.useDone(place);
            return;
        }
    }
    const int kind = uint8_t(frame[0]);
    if (kind == 4 && box->reactions >= kBoxReactions) {
        // The oldest reaction makes way, so that many reactions do not push out the room's other
        // frames.
        for (size_t i = 0; i < box->frames.size(); ++i)
            if (box->frames[i]->kind() == 4) {
                _keptOut(box, 1, i);
                break;
            }
    }
    auto held = std::make_shared<Held>();
    held->bytes = frame;
    held->at = nowMs();
    held->size = Held::sizeWord(len, false, kind);
    held->place = place;
    // Without a usable store the id stays 0, and _keptIn() then keeps the bytes in memory.
    if (_keeping.usable())
        held->storeId = _keeping.store()->addKept(key, hash, held->at, frame);
    _keptIn(box, held);
    _trimRoom(key);
    trim();
}

void KeptBoxes::_trimRoom(const QString &key)
{
    auto it = _keptBoxes.find(key);
    if (it == _keptBoxes.end())
        return;
    KeptBoxPtr box = it.value()->second;
    size_t n = 0;
    qint64 bytes = box->bytes;
    // The newest frame stays even when it alone exceeds the byte limit. The frames are counted
    // first and then removed in one go.
    while (box->frames.size() - n > kBoxFrames
           || (bytes > kBoxBytes && box->frames.size() - n > 1)) {
        bytes -= box->frames[n]->length();
        ++n;
    }
    if (n)
        _keptOut(box, n);
}

void KeptBoxes::trim()
{
    const qint64 budget = _keptBudget;
    // Goes a little below the budget, by a 64th or at most 1 MiB. With a budget of 6400 the target
    // is 6300: from 6500, two frames of 150 go, leaving 6200.
    const qint64 bytesTo = budget - std::min<qint64>(budget / 64, 1048576);
    while ((_keptBytes > budget || _keptCount > kKeptFrames) && !_keptOrder.empty()) {
        auto biggest = _keptOrder.begin();
        for (auto it = _keptOrder.begin(); it != _keptOrder.end(); ++it)
            if (it->second->bytes > biggest->second->bytes)
                biggest = it;
        const QString key = biggest->first;
        KeptBoxPtr box = biggest->second;
        size_t n = 0;
        qint64 bytes = _keptBytes, count = _keptCount;
        while (n < box->frames.size() && (bytes > bytesTo || count > kKeptFramesTrimmed)) {
            bytes -= box->frames[n]->length();
            count -= 1;
            ++n;
        }
        _keptOut(box, n);
        // Frames left over mean that both targets are met; an emptied box is removed, and the next
        // biggest one follows if needed.
        if (!box->frames.empty())
            break;
        _keptBoxGone(key);
    }
    while (_keptInMemory > kMemory - _keeping.mailInMemory() && !_keptOrder.empty()) {
        auto most = _keptOrder.begin();
        for (auto it = _keptOrder.begin(); it != _keptOrder.end(); ++it)
            if (it->second->inMemory > most->second->inMemory)
                most = it;
        // What still fills the memory is then held mail, which trimming boxes cannot free.
        if (most->second->inMemory == 0)
            break;
        const QString key = most->first;
        KeptBoxPtr box = most->second;
        size_t n = 0;
        // Stored frames older than the first one in memory go too, so that the box is cut only
        // from its front.
        while (n < box->frames.size()) {
            const bool inMem = !box->frames[n]->storeId && box->frames[n]->bytes;
            ++n;
            if (inMem)
                break;
        }
        _keptOut(box, n);
        if (box->frames.empty())
            _keptBoxGone(key);
    }
}

QHash<QString, qint64> KeptBoxes::bytesByRoom() const
{
    QHash<QString, qint64> out;
    for (const auto &[key, box] : _keptOrder) {
        if (box->bytes < 1)
            continue;
        const QString room = key.startsWith(QLatin1String("ro:")) ? key.mid(3) : key;
        out[room] += box->bytes;
    }
    return out;
}

std::optional<qint64> KeptBoxes::oldest() const
{
    // A box's frames are in the order they were kept.
    std::optional<qint64> out;
    for (const auto &entry : _keptOrder)
        if (!entry.second->frames.empty()) {
            const qint64 at = entry.second->frames.front()->at;
            out = out ? std::min(*out, at) : at;
        }
    return out;
}

std::optional<QString> KeptBoxes::hashOf(const QString &key) const
{
    auto it = _keptBoxes.find(key);
    if (it == _keptBoxes.end())
        return std::nullopt;
    return it.value()->second->hash;
}

std::vector<HeldPtr> KeptBoxes::forJoiner(const QString &key, const QString &hash, qint64 t, const Json &after) const
{
    auto found = _keptBoxes.find(key);
    if (found == _keptBoxes.end() || found.value()->second->hash != hash)
        return {};
    const KeptBoxPtr &box = found.value()->second;
    const qint64 cutoff = t - Held::kMostAgeMs;
    std::vector<HeldPtr> out;
    // A time gives every later frame within the cutoff, not just 300, and leaves out one kept at
    // exactly that time. A negative or non-integer value falls through to the newest 300.
    if (after.is_number_integer() && after.get<qint64>() >= 0) {
        const qint64 since = after.get<qint64>();
        for (const HeldPtr &h : box->frames)
            if (h->at > cutoff && h->at > since)
                out.push_back(h);
        return out;
    }
    for (auto it = box->frames.rbegin(); it != box->frames.rend() && out.size() < kJoinerFrames; ++it)
        if ((*it)->at > cutoff)
            out.push_back(*it);
    std::reverse(out.begin(), out.end());
    return out;
}

void KeptBoxes::load(std::map<QString, std::vector<HeldPtr>> rooms)
{
    for (auto &[key, group] : rooms) {
        // Keeping::load() sorts each group by store id and makes none empty, so the last frame has
        // the newest record's hash; frames under another hash are dropped.
        const QString boxHash = group.back()->hash;
        if (qint64(_keptBoxes.size()) >= kBoxes) {
            for (const HeldPtr &h : group)
                _keeping.unstore(h);
            continue;
        }
        auto box = std::make_shared<KeptBox>();
        // Loaded boxes and frames have place 0 and count towards no place's use.
        box->hash = boxHash;
        _keptOrder.emplace_back(key, box);
        _keptBoxes.insert(key, std::prev(_keptOrder.end()));
        for (const HeldPtr &h : group) {
            if (h->hash != boxHash) {
                _keeping.unstore(h);
                continue;
            }
            h->hash.clear();
            _keptIn(box, h);
        }
        _trimRoom(key);
        if (box->frames.empty())
            _keptBoxGone(key);
    }
    trim();
}

void KeptBoxes::sweep(qint64 cutoff)
{
    // Works on a copy of the keys, because _keptBoxGone() changes the hash on the way.
    const QStringList keys = _keptBoxes.keys();
    for (const QString &key : keys) {
        auto it = _keptBoxes.find(key);
        if (it == _keptBoxes.end())
            continue;
        KeptBoxPtr box = it.value()->second;
        while (!box->frames.empty() && box->frames.front()->at <= cutoff)
            _keptOut(box, 1);
        if (box->frames.empty())
            _keptBoxGone(key);
    }
}

} // namespace quorvel::relay
