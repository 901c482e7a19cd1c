/*
 * Answers account move requests and carries out what follows when a move entry changes. said
 * checks a statement and hands it to the Moves store, then turns the outcome into a reply. Changes
 * the store reports arrive at changed through the listener set in the constructor, which updates
 * the holder, tells peers and saves.
 */
#include "quorvel_relay/accounts/account_moves.h"

#include "stelvane_base/clock.h"

namespace quorvel::relay {

using stelvane::Json;

namespace {

Json refused(const char *err)
{
    return Json{{"dir", "move"}, {"ok", false}, {"err", err}};
}

} // namespace

AccountMoves::AccountMoves(std::optional<QString> folder) : _moves(std::make_unique<Moves>(std::move(folder)))
{
    // Capturing this is sound because _moves is owned here, and the unique_ptr member keeps this
    // object from being copied.
    _moves->listen([this](const MoveEntry &entry, MoveChange change) { changed(entry, change); });
}

AccountMoves::~AccountMoves() = default;

Json AccountMoves::said(const QString &account, const QString &place, const Json &request)
{
    const Json statement = request.is_object() ? request.value("move", Json()) : Json();
    const auto checked = MoveStatement::check(statement, stelvane::Clock::instance().nowMs());
    if (!checked)
        return refused("bad");
    // Only the account the statement names as n may hand it in.
    if (checked->n() != account)
        return refused("not yours");
    auto [entry, outcome] = _moves->take(checked->json(), false, QString(), place);
    // A missing entry is refused whatever the outcome; without a more exact reason it falls
    // through to "bad".
    if (!entry || outcome == MoveTake::late || outcome == MoveTake::taken || outcome == MoveTake::bad
        || outcome == MoveTake::busy) {
        if (outcome == MoveTake::late)
            return refused("late");
        if (outcome == MoveTake::taken)
            return refused("taken");
        if (outcome == MoveTake::busy)
            return refused("busy");
        return refused("bad");
    }
    // When the entry's own move names another n, this statement is a rival claim, so its listing
    // is read from contestListed.
    const bool isMove = entry->move.n() == checked->n();
    Json answer = {{"dir", "move"},
                   {"ok", true},
                   {"o", stelvane::toStd(checked->o())},
                   {"n", stelvane::toStd(checked->n())},
                   {"listed", isMove ? entry->listed : entry->contestListed},
                   {"contested", entry->contest.has_value() || entry->wasnt.has_value()}};
    // A repeat is still ok; "again" only marks it.
    if (outcome == MoveTake::repeat)
        answer["again"] = true;
    return answer;
}

void AccountMoves::changed(const MoveEntry &entry, MoveChange change)
{
    const QString o = entry.move.o();
    switch (change) {
    case MoveChange::taken:
        if (_retire)
            _retire(o);
        // An undisputed move passes the place on to where n leads; a disputed one leaves it with
        // the old account.
        if (!entry.contest && !entry.wasnt)
            _moves->setHolder(o, _moves->follow(entry.move.n()));
        else
            _moves->setHolder(o, o);
        break;
    case MoveChange::contested:
        _moves->setHolder(o, o);
        break;
    case MoveChange::released: {
        const auto claims = entry.claims();
        // The place moves on only when the entry isn't frozen and a single claim is left;
        // otherwise the holder stays as it was.
        if (!entry.frozen() && claims.size() == 1)
            _moves->setHolder(o, _moves->follow(claims.front().n()));
        break;
    }
    case MoveChange::settled: {
        const auto claims = entry.claims();
        // Listeners hear of a settled move only if exactly one claim remains, and the holder isn't
        // touched here.
        if (claims.size() == 1) {
            const QString leadsTo = _moves->follow(claims.front().n());
            for (const Listener &l : _listeners)
                l(o, leadsTo);
        }
        break;
    }
    case MoveChange::changed:
        break;
    }
    // Reached for every kind of change, so peers are told and the store is saved even where the
    // switch did nothing.
    if (_tellPeers)
        _tellPeers(entry);
    _moves->save();
}

} // namespace quorvel::relay
