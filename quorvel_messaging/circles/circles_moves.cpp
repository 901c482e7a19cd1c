// The circles service: a circle's owner moving to new keys, and members'
// moves carried to their new ids (the records are the parts').

#include "quorvel_messaging/circles/circles.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circle_owner_moves.h"
#include "quorvel_messaging/net/account_moves.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;

// Lets the user settle which key owns a circle, and carries members' names and records over to
// their new ids. The owner records and the fold live in the parts called here: a choice that
// yields a changed circle is stored and followed by a fold, and what the fold finds comes back
// through movesNoticed.
bool Circles::ownerContested(const QString &seed) const { return _ownerMoves->contested(seed); }

std::map<QString, bool> Circles::rivalOwners(const QString &seed) const { return _ownerMoves->rivals(seed); }

bool Circles::chooseOwner(const QString &seed, const QString &ownerKey) {
    const Circle *found = bySeed(seed);
    if (!found)
        return false;
    auto choice = _ownerMoves->choose(*found, ownerKey);
    if (!choice.made)
        return false;
    // The choice stands but brings no circle to store, so there is nothing to fold and the
    // listeners are told here.
    if (!choice.taken) {
        Q_EMIT changed();
        return true;
    }
    put(*choice.taken);
    auto f = foldMoves();
    Q_UNUSED(f);
    return true;
}

QCoro::Task<int> Circles::foldMoves() { return _fold->fold(); }

void Circles::movesNoticed(const std::vector<MemberMoveFold::Noted> &noted) {
    for (const MemberMoveFold::Noted &n : noted)
        _names->carry(n.seed, n.old, n.now);
    // One save covers the whole batch, once every name is carried.
    _names->save();
    for (const MemberMoveFold::Noted &n : noted)
        takeWas(n.old, n.now);
}

} // namespace quorvel
