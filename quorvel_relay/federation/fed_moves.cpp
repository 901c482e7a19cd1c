// Account moves between relays: entries of the moves store told to links,
// entries and statements heard from other relays taken within limits.

#include "quorvel_relay/federation/federation.h"

#include "quorvel_relay/accounts/account_moves.h"
#include "quorvel_relay/store/moves.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

namespace quorvel::relay::fed {

using stelvane::Json;
using stelvane::nowMs;

namespace {

constexpr int kMostFarMoved = 5000;
constexpr int kMostRelayCounts = 2048;
constexpr qint64 kDayMs = 86400000;

// Whether the store's entry for the statement's old key already has it.
bool heldStatement(const Moves &moves, const Json &statement)
{
    // A statement without a text "o" has no key to look up and counts as new. The contest is
    // compared too, since one entry can hold two statements for the same old key.
    const auto o = stelvane::jsonText(statement, "o");
    const MoveEntry *e = o ? moves.of(*o) : nullptr;
    return e && (e->move.sameAs(statement) || (e->contest && e->contest->sameAs(statement)));
}

} // namespace

// Gives null when the core's moves object is absent or is not an AccountMoves, so callers test the
// result before using the store.
Moves *Federation::_moves() const
{
    auto *moves = dynamic_cast<AccountMoves *>(_core.moves);
    return moves ? &moves->store() : nullptr;
}

// Stays silent while _moveHeard merges an entry from a relay that is not kept, and for entries
// marked far or listed in _farMoved, so such moves are not passed on from here.
void Federation::tellMove(const MoveEntry &entry)
{
    if (_merging || entry.far || _farMoved.contains(entry.move.o()))
        return;
    Json e = entry.toJson();
    e.erase("holder");
    const Json message = {{"fed", "move"}, {"entry", e}};
    for (const LinkPtr &link : _links)
        _tell(*link, message);
}

// Charges the limits from narrow to wide: the sender's day, the day of all senders together, the
// source's hour, then the second. A refusal gives back what the earlier counts took. The record
// count per minute is the exception: it is taken first and kept, so repeats use it up too.
bool Federation::_mayTakeMove(const Link &link, const QString &senderKey, const Json &entry)
{
    Q_UNUSED(link);
    Moves *moves = _moves();
    if (!moves || !entry.is_object())
        return false;
    const qint64 now = nowMs();
    if (!_meter(senderKey).records.take(now, 60000, 240))
        return false;
    // The cost is the number of new statements: a known move with a new contest costs 1, two new
    // ones cost 2, and an entry with nothing new is turned away before the day counts.
    int fresh = 0;
    for (const char *key : {"move", "contest"}) {
        auto it = entry.find(key);
        if (it == entry.end())
            continue;
        if (!it->is_object() || !stelvane::jsonText(*it, "o"))
            return false;
        if (!heldStatement(*moves, *it))
            ++fresh;
    }
    if (fresh == 0)
        return false;

    if (_movesByRelay.size() > kMostRelayCounts) {
        std::vector<QString> done;
        for (const auto &[key, count] : _movesByRelay)
            if (count.over(now, kDayMs))
                done.push_back(key);
        for (const QString &key : done)
            _movesByRelay.remove(key);
    }
    if (!_movesByRelay.contains(senderKey))
        _movesByRelay.putNewest(senderKey, Count{});
    Count &byRelay = *_movesByRelay.find(senderKey);
    if (!byRelay.take(now, kDayMs, 50, fresh))
        return false;
    if (!_movesPerDay.take(now, kDayMs, 500, fresh)) {
        byRelay.back(fresh);
        return false;
    }
    const QString source = QStringLiteral("relay:") + senderKey;
    Checks &checks = _checksOf(source);
    // Every link here was dialled by address.
    if (!checks.hour.take(now, 3600000, link.url ? 6000 : 600, fresh)) {
        byRelay.back(fresh);
        _movesPerDay.back(fresh);
        return false;
    }
    if (!_takesPerSecond.take(now, 1000, 20, fresh)) {
        byRelay.back(fresh);
        _movesPerDay.back(fresh);
        checks.hour.back(fresh);
        return false;
    }
    return true;
}

void Federation::_moveHeard(const LinkPtr &link, const Json &message)
{
    const Json entry = message.value("entry", Json());
    const QString sender = _whoOf(*link);
    // A relay linked like the via relay is trusted: its entry is merged
    // whole, outside the limits, and told on to the other links.
    const bool kept = link->dialled && link->url && _isKeptUrl(*link->url);
    Moves *moves = _moves();
    if (kept ? !moves || !entry.is_object() : !_mayTakeMove(*link, sender, entry))
        return;
    link->lastUsed = nowMs();
    std::optional<QString> o;
    if (auto mv = entry.find("move"); mv != entry.end() && mv->is_object())
        o = stelvane::jsonText(*mv, "o");
    // Read before the merge, which may add the key; afterwards a new key could not be told from an
    // old one.
    const bool had = o && moves->has(*o);
    _merging = !kept;
    try {
        moves->merge(entry, sender, kept);
    } catch (...) {
        // Without this reset a merge that throws would leave tellMove silent for later moves as
        // well.
        _merging = false;
        throw;
    }
    _merging = false;
    // A kept relay's word lifts the far mark; a key first learned from another relay gets it.
    // Beyond 5000 marks the oldest go.
    if (o && kept) {
        _farMoved.remove(*o);
    } else if (o && !had && moves->has(*o)) {
        _farMoved.putNewest(*o, true);
        while (_farMoved.size() > kMostFarMoved)
            _farMoved.remove(_farMoved.oldest().first);
    }
}

// Takes a single statement rather than an entry. The count per second is the one _mayTakeMove
// uses, so both paths share its 20; when it refuses, the hour gets its one back.
void Federation::_takeMove(const Json &statement, const QString &source, std::optional<int> perHour)
{
    Moves *moves = _moves();
    if (!moves || heldStatement(*moves, statement))
        return;
    const qint64 now = nowMs();
    Checks &checks = _checksOf(source);
    if (!checks.hour.take(now, 3600000, perHour.value_or(600)))
        return;
    if (!_takesPerSecond.take(now, 1000, 20)) {
        checks.hour.back();
        return;
    }
    moves->take(statement);
}

} // namespace quorvel::relay::fed
