/*
 * Keeps one list of held frames per account and the totals that bound them, while Keeping has the
 * store, the count of mail in memory and the use per place. hold admits a new frame, takeFor lifts
 * frames out for a device, and holdAgain puts back those not given. What takeFor returns is off
 * the totals but not released, so the caller has to finish each frame with holdAgain or Keeping's
 * unstore. load replaces an account's list, so it belongs before new mail is held. drop and sweep
 * remove frames for good.
 */
#include "quorvel_relay/hub/held_mail.h"

#include "quorvel_relay/hub/keeping.h"
#include "quorvel_relay/hub/places.h"
#include "stelvane_base/clock.h"

#include <algorithm>

namespace quorvel::relay {

namespace {

using stelvane::nowMs;

constexpr int kAccountFrames = 2000;
constexpr qint64 kAccountBytes = 8388608;
constexpr qint64 kRelayFrames = 250000;
constexpr int kSenderFrames = 1500;
constexpr qint64 kSenderBytes = 6291456;
constexpr qint64 kPlaceFrames = 62500;
constexpr qint64 kHeldMemory = 33554432;
constexpr qint64 kOverhead = 256;

// Below 17 bytes the 16 sender bytes after the first are not complete, and 0 keeps such a frame
// out of the per-sender count in hold.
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

HeldMail::HeldMail(Keeping &keeping, qint64 budget, std::function<void()> tookMemory)
    : _keeping(keeping), _heldBudget(budget), _tookMemory(std::move(tookMemory))
{
}

// Tests one more frame and reserves nothing, so the caller still has to call _mailIn. The frame
// count is the one before adding: 1999 passes and 2000 does not.
bool HeldMail::_roomFor(size_t frames, qint64 accountBytes, qint64 length) const
{
    return frames < size_t(kAccountFrames) && accountBytes + length <= kAccountBytes
        && _heldBytes + length + kOverhead <= _heldBudget && _heldCount < kRelayFrames;
}

void HeldMail::_mailIn(const HeldPtr &h)
{
    _heldBytes += h->length() + kOverhead;
    _heldCount += 1;
    if (PlaceUse *u = _keeping.useOf(h->place)) {
        u->heldBytes += h->length() + kOverhead;
        u->heldFrames += 1;
    }
}

void HeldMail::_mailOut(const HeldPtr &h)
{
    _heldBytes -= h->length() + kOverhead;
    _heldCount -= 1;
    if (h->place) {
        if (PlaceUse *u = _keeping.usedBy(h->place)) {
            u->heldBytes -= h->length() + kOverhead;
            u->heldFrames -= 1;
            _keeping.useDone(h->place);
        }
    }
}

bool HeldMail::hold(const QString &account, const QByteArray &frame, const std::optional<QString> &byDevice,
                    const QString &place)
{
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
    if (!_roomFor(list.size(), sum, len))
        return dropEmpty();

    const quint64 from = senderKey(frame);
    const quint64 placeNo = Places::_placeNo(place);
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
        // The sums stay 0 for a frame with no sender key or place, yet its length is still tested:
        // a single frame of more than 6291456 bytes is refused unless the account sent it itself.
        if (fromFrames >= kSenderFrames || placeFrames >= kSenderFrames || fromBytes + len > kSenderBytes
            || placeBytes + len > kSenderBytes)
            return dropEmpty();
        const PlaceUse *use = placeNo ? _keeping.usedBy(placeNo) : nullptr;
        if (use && (use->heldFrames >= kPlaceFrames || use->heldBytes + len + kOverhead > _heldBudget / 4))
            return dropEmpty();
    }

    const bool usable = _keeping.usable();
    // The memory limit is not tested here while the store is usable, as the frame may go to disk.
    // The test after addMail covers a store that gave back 0.
    if (!usable && _keeping.mailInMemory() + len > kHeldMemory)
        return dropEmpty();

    auto held = std::make_shared<Held>();
    held->at = nowMs();
    held->size = Held::sizeWord(len, true, len ? uint8_t(frame[0]) : 0);
    held->byDevice = byDevice;
    held->from = from;
    held->place = placeNo;
    if (usable) {
        const qint64 id = _keeping.store()->addMail(account, held->at, byDevice, frame);
        if (id != 0) {
            held->storeId = id;
            list.push_back(held);
            _mailIn(held);
            return true;
        }
    }
    if (_keeping.mailInMemory() + len <= kHeldMemory) {
        held->bytes = frame;
        _keeping.mailToMemory(len);
        list.push_back(held);
        _mailIn(held);
        // Called once the frame is listed and counted, so the callback sees the new totals. Hub
        // uses it to trim the kept room frames.
        if (_tookMemory)
            _tookMemory();
        return true;
    }
    return dropEmpty();
}

void HeldMail::holdAgain(const QString &account, const std::vector<HeldPtr> &frames)
{
    std::deque<HeldPtr> existing = _heldMail.value(account);
    qint64 sum = 0;
    for (const HeldPtr &h : existing)
        sum += h->length();
    std::deque<HeldPtr> back;
    std::vector<bool> taken(frames.size(), false);
    // Goes from the newest back, so a spent budget costs the oldest. At a sum of 8000000 with
    // frames of 100000, 300000 and 200000 bytes, the 200000 fits, the 300000 would pass 8388608
    // and ends the walk, and the 100000 is lost with it.
    for (size_t i = frames.size(); i-- > 0;) {
        const HeldPtr &h = frames[i];
        if (!h->storeId && !h->bytes)
            continue;
        if (!_roomFor(existing.size() + back.size(), sum, h->length()))
            break;
        sum += h->length();
        back.push_front(h);
        taken[i] = true;
        _mailIn(h);
    }
    for (size_t i = 0; i < frames.size(); ++i)
        if (!taken[i])
            _keeping.unstore(frames[i]);
    for (auto it = back.rbegin(); it != back.rend(); ++it)
        existing.push_front(*it);
    if (existing.empty())
        _heldMail.remove(account);
    else
        _heldMail.insert(account, std::move(existing));
}

std::vector<HeldPtr> HeldMail::takeFor(const QString &account, const QString &device)
{
    std::vector<HeldPtr> toGive;
    auto heldIt = _heldMail.find(account);
    if (heldIt == _heldMail.end())
        return toGive;
    std::deque<HeldPtr> all = std::move(heldIt.value());
    _heldMail.erase(heldIt);
    std::deque<HeldPtr> stay;
    const qint64 cutoff = nowMs() - Held::kMostAgeMs;
    for (const HeldPtr &h : all) {
        // These go straight back into the map, so they stay charged. The others are taken off the
        // totals before they leave.
        if (h->byDevice && *h->byDevice == device) {
            stay.push_back(h);
            continue;
        }
        _mailOut(h);
        if (h->at > cutoff)
            toGive.push_back(h);
        else
            _keeping.unstore(h);
    }
    if (!stay.empty())
        _heldMail.insert(account, std::move(stay));
    return toGive;
}

void HeldMail::drop(const QString &account)
{
    auto held = _heldMail.find(account);
    if (held == _heldMail.end())
        return;
    const std::deque<HeldPtr> frames = std::move(held.value());
    _heldMail.erase(held);
    for (const HeldPtr &h : frames) {
        _mailOut(h);
        _keeping.unstore(h);
    }
}

void HeldMail::load(std::map<QString, std::vector<HeldPtr>> mail)
{
    for (auto &[account, list] : mail) {
        std::deque<HeldPtr> kept;
        qint64 sum = 0;
        for (const HeldPtr &h : list) {
            // A frame that does not fit is released and skipped, and smaller ones after it may
            // still be loaded. The lists have to come oldest first, because oldest looks at the
            // front alone.
            if (!_roomFor(kept.size(), sum, h->length())) {
                _keeping.unstore(h);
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

void HeldMail::sweep(qint64 cutoff)
{
    const QStringList accounts = _heldMail.keys();
    for (const QString &account : accounts) {
        auto &list = _heldMail[account];
        for (auto it = list.begin(); it != list.end();) {
            // Removing a frame takes both calls: _mailOut lowers the totals and unstore lets go of
            // the bytes. With one left out, either the budget stays spent on a frame that is gone
            // or its record stays behind.
            if ((*it)->at <= cutoff) {
                _mailOut(*it);
                _keeping.unstore(*it);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        if (list.empty())
            _heldMail.remove(account);
    }
}

std::optional<qint64> HeldMail::oldest() const
{
    // An account's frames are oldest first; those given back go in front.
    std::optional<qint64> out;
    for (const auto &frames : _heldMail)
        if (!frames.empty())
            out = out ? std::min(*out, frames.front()->at) : frames.front()->at;
    return out;
}

int HeldMail::toRead(const QString &account) const
{
    const qint64 cutoff = nowMs() - Held::kMostAgeMs;
    int n = 0;
    for (const HeldPtr &h : _heldMail.value(account))
        if (h->at > cutoff && !h->quiet() && !h->byDevice)
            ++n;
    return n;
}

} // namespace quorvel::relay
