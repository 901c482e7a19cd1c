// The circles service: a circle's owner moving to new keys, and members'
// moves carried to their new ids.

#include "quorvel_messaging/circles/circles.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/account_moves.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;

namespace {

constexpr qint64 kYear9999 = 253402300799000LL;

} // namespace

Json Circles::OwnerMoves::toJson() const {
    Json j = Json::object();
    j["h"] = h;
    if (!x.empty()) {
        Json xs = Json::object();
        for (const auto &[k, m] : x)
            xs[toStd(k)] = m ? *m : Json(nullptr);
        j["x"] = xs;
    }
    if (!r.isEmpty()) {
        Json rs = Json::array();
        for (const QString &k : r)
            rs.push_back(toStd(k));
        j["r"] = rs;
    }
    return j;
}

Circles::OwnerMoves Circles::OwnerMoves::fromJson(const Json &v) {
    OwnerMoves o;
    if (!v.is_object())
        return o;
    if (auto h = v.find("h"); h != v.end() && h->is_array())
        for (const Json &e : *h)
            if (e.is_object())
                o.h.push_back(e);
    if (auto x = v.find("x"); x != v.end() && x->is_object())
        for (auto it = x->begin(); it != x->end(); ++it)
            o.x[toQString(it.key())] = it.value().is_null() ? std::nullopt : std::optional<Json>(it.value());
    if (auto r = v.find("r"); r != v.end() && r->is_array())
        for (const Json &e : *r)
            if (e.is_string())
                o.r << toQString(e.get<std::string>());
    return o;
}

std::map<QString, QString> Circles::OwnerMoves::path() const {
    std::map<QString, QString> out;
    for (const Json &hop : h)
        if (hop.contains("mv"))
            if (auto st = MoveStatement::check(hop["mv"], kYear9999))
                out[st->oldKeyHex()] = st->newKeyHex();
    return out;
}

bool Circles::ownerContested(const QString &seed) const {
    auto it = _ownerMoves.find(seed);
    return it != _ownerMoves.end() && !it->second.x.empty();
}

std::map<QString, bool> Circles::rivalOwners(const QString &seed) const {
    std::map<QString, bool> out;
    if (auto it = _ownerMoves.find(seed); it != _ownerMoves.end())
        for (const auto &[key, manifest] : it->second.x)
            out[key] = manifest.has_value();
    return out;
}

bool Circles::chooseOwner(const QString &seed, const QString &ownerKey) {
    const Circle *found = bySeed(seed);
    auto it = _ownerMoves.find(seed);
    if (!found || it == _ownerMoves.end() || it->second.x.empty())
        return false;
    const Circle held = *found;
    OwnerMoves &om = it->second;
    const auto path = om.path();
    // The move book follows the choice for every old key of the chosen line.
    auto chooseInBook = [this](const std::vector<MoveStatement> &line) {
        if (!_setup.moves)
            return;
        for (const MoveStatement &st : line) {
            _setup.moves->take(st);
            if (_setup.moves->claims(st.oldId).size() > 1)
                _setup.moves->choose(st.oldId, st.newId);
        }
    };
    auto refuseRivalsBut = [&om](const QString &kept) {
        for (const auto &[key, _] : om.x)
            if (key != kept && !om.r.contains(key))
                om.r << key;
        om.x.clear();
    };
    if (ownerKey == held.owner) {
        std::vector<MoveStatement> line;
        for (const Json &hop : om.h)
            if (auto st = MoveStatement::check(hop.value("mv", Json()), kYear9999))
                line.push_back(*st);
        refuseRivalsBut(ownerKey);
        chooseInBook(line);
        keepOwnerMoves();
        Q_EMIT changed();
        return true;
    }
    auto rival = om.x.find(ownerKey);
    if (rival == om.x.end() || !rival->second)
        return false;
    const auto m = CircleManifest::fromJson(*rival->second);
    if (!m || m->owner != ownerKey)
        return false;
    // The rival's chain must leave from an owner key this device held: the
    // first owner or any key along the taken hops.
    QStringList heldKeys{held.owner};
    for (const auto &[from, to] : path)
        heldKeys << from << to;
    std::optional<Circle> taken;
    QString fork;
    for (const QString &k : heldKeys) {
        Circle base = held;
        base.owner = k;
        if ((taken = base.merged(*m))) {
            fork = k;
            break;
        }
    }
    if (!taken)
        return false;
    std::vector<MoveStatement> line;
    QSet<QString> lineOld;
    for (const Json &mv : m->ownerChainFrom(fork, seed, kYear9999).value_or(std::vector<Json>{}))
        if (auto st = MoveStatement::check(mv, kYear9999)) {
            line.push_back(*st);
            lineOld.insert(st->oldKeyHex());
        }
    // Hops that leave a key of the chosen line another way are dropped; the
    // chosen line's links follow.
    Json hops = Json::array();
    QSet<QString> hopOld;
    for (const Json &hop : om.h)
        if (auto st = MoveStatement::check(hop.value("mv", Json()), kYear9999); st && !lineOld.contains(st->oldKeyHex())) {
            hops.push_back(hop);
            hopOld.insert(st->oldKeyHex());
        }
    const auto links = m->extra.find("om");
    const Json chosenLinks = links == m->extra.end() ? Json::array() : links->is_object() ? Json::array({*links}) : *links;
    for (const Json &link : chosenLinks)
        if (link.is_object())
            if (auto st = MoveStatement::check(link.value("mv", Json()), kYear9999);
                st && lineOld.contains(st->oldKeyHex()) && !hopOld.contains(st->oldKeyHex())) {
                hops.push_back(link);
                hopOld.insert(st->oldKeyHex());
            }
    om.h = hops;
    refuseRivalsBut(ownerKey);
    if (!om.r.contains(held.owner))
        om.r << held.owner;
    chooseInBook(line);
    keepOwnerMoves();
    put(*taken);
    auto f = foldMoves();
    Q_UNUSED(f);
    return true;
}

void Circles::keepOwnerMoves() {
    Json j = Json::object();
    for (const auto &[seed, om] : _ownerMoves)
        j[toStd(Circle::roomOf(seed))] = om.toJson();
    store(QStringLiteral("circles_owner_moves"), j);
}

void Circles::listenMoves() {
    if (_movesFollowed == _setup.moves)
        return;
    if (_movesFollowed)
        disconnect(_movesFollowed, nullptr, this, nullptr);
    _movesFollowed = _setup.moves;
    if (_movesFollowed)
        connect(_movesFollowed, &Moves::changedNow, this, [this] {
            auto t = foldMoves();
            Q_UNUSED(t);
        });
}

Circle Circles::tookOwner(const Circle &held, const Circle &taken) {
    OwnerMoves &om = _ownerMoves[held.seed];
    const auto path = om.path();
    auto hops = taken.manifest.extra.find("om");
    const Json links = hops == taken.manifest.extra.end() ? Json::array()
                       : hops->is_object()                ? Json::array({*hops})
                                                          : *hops;
    for (const Json &link : links)
        if (link.is_object() && link.contains("mv"))
            if (auto st = MoveStatement::check(link["mv"], kYear9999); st && !path.count(st->oldKeyHex()))
                om.h.push_back(link);
    listenMoves();
    if (_setup.moves)
        for (const Json &mv : taken.manifest.ownerChainFrom(held.owner, held.seed, kYear9999).value_or(std::vector<Json>{}))
            if (auto st = MoveStatement::check(mv, kYear9999))
                if (_setup.moves->take(*st) == MoveTake::contested)
                    for (const MoveStatement &claim : _setup.moves->claims(st->oldId))
                        if (claim.newId != st->newId && !om.x.count(claim.newKeyHex()))
                            om.x[claim.newKeyHex()] = std::nullopt;
    keepOwnerMoves();
    auto f = foldMoves();
    Q_UNUSED(f);
    return taken;
}

void Circles::claimSeen(const Circle &held, const CircleManifest &m) {
    auto it = _ownerMoves.find(held.seed);
    if (it == _ownerMoves.end() || m.owner == held.owner || !m.trustedFor(m.owner))
        return;
    auto chain = m.ownerMoves(held.seed);
    if (!chain)
        return;
    OwnerMoves &om = it->second;
    const auto path = om.path();
    bool contradicts = false;
    for (const Json &mv : *chain)
        if (auto st = MoveStatement::check(mv, kYear9999))
            if (auto p = path.find(st->oldKeyHex()); p != path.end() && p->second != st->newKeyHex())
                contradicts = true;
    if (!contradicts)
        return;
    if (auto prev = om.x.find(m.owner); prev != om.x.end() && prev->second)
        if (auto was = CircleManifest::fromJson(*prev->second); was && was->isSigned() && !m.follows(*was, m.owner))
            return;
    om.x[m.owner] = m.toJson();
    listenMoves();
    if (_setup.moves)
        for (const Json &mv : *chain)
            if (auto st = MoveStatement::check(mv, kYear9999))
                _setup.moves->take(*st);
    keepOwnerMoves();
    Q_EMIT changed();
}

QCoro::Task<int> Circles::foldMoves() {
    if (_folding) {
        _foldAgain = true;
        co_return 0;
    }
    QPointer<Circles> self(this);
    _folding = true;
    int total = 0;
    do {
        _foldAgain = false;
        try {
            auto t = foldNow();
            total += co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("member moves not carried: %1").arg(QString::fromUtf8(e.what())));
        }
    } while (self && _foldAgain);
    if (self)
        _folding = false;
    co_return total;
}

QCoro::Task<int> Circles::foldNow() {
    QPointer<Circles> self(this);
    Moves *book = _setup.moves;
    if (!book)
        co_return 0;
    struct Noted {
        QString now, old, seed;
    };
    std::vector<Noted> noted;
    for (const Circle &c : _circles)
        for (const QString &id : knownIn(c)) {
            if (book->claims(id).empty() || book->contested(id) || _movesDone.contains(c.seed + u'|' + id))
                continue;
            const auto now = book->current(id);
            if (!now || *now == id)
                continue;
            noted.push_back({*now, id, c.seed});
        }
    if (noted.empty())
        co_return 0;
    for (const Noted &n : noted) {
        auto &names = _seen[n.seed];
        if (names[n.now].isEmpty()) {
            auto old = names.find(n.old);
            names[n.now] = old == names.end() ? QString() : old->second;
        }
    }
    saveSeen();
    for (const Noted &n : noted)
        takeWas(n.old, n.now);
    int count = 0;
    for (const Noted &n : noted) {
        auto t = carryMove(n.seed, n.old, n.now);
        const bool ok = co_await std::move(t);
        if (!self)
            co_return count;
        if (ok) {
            _movesDone << n.seed + u'|' + n.old;
            ++count;
        }
    }
    if (count > 0) {
        Json j = Json::array();
        for (const QString &d : _movesDone)
            j.push_back(toStd(d));
        store(QStringLiteral("circles_moves_done"), j);
    }
    Q_EMIT changed();
    co_return count;
}

QCoro::Task<bool> Circles::carryMove(QString seed, QString old, QString now) {
    QPointer<Circles> self(this);
    const Circle *c = bySeed(seed);
    if (!c)
        co_return true;
    if (old == c->manifest.ownerId())
        co_return false;
    auto s = signer();
    if (!s || !c->manifest.isSigned() || !c->manifest.mayRemove(s->id(), old))
        co_return true;
    const Circle held = *c;
    const bool wasAdmin = held.manifest.granted(old);
    QStringList signing, movable;
    for (const CircleRole &r : held.manifest.rolesOf(old)) {
        if (r.signs())
            signing << r.id;
        else if (held.manifest.permsOf(s->id()).has(CirclePerm::roles) && held.manifest.mayManageRole(s->id(), r.id))
            movable << r.id;
    }
    const auto assigned = held.manifest.roleAssignments();
    if (!movable.isEmpty() && !assigned.count(now)) {
        auto t = publish(held, [old, now, movable](const CircleManifest &m) {
            auto a = m.roleAssignments();
            a.erase(old);
            a[now] = movable;
            return m.next({.extra = m.withRoles({.assignments = a})});
        });
        co_await std::move(t);
        if (!self)
            co_return false;
    }
    if (const Circle *cur = bySeed(seed); cur && !cur->manifest.removed().contains(old)) {
        auto t = removeMember(*cur, old);
        if (!co_await std::move(t))
            co_return false;
        if (!self)
            co_return false;
    }
    const Circle *cur = bySeed(seed);
    if ((wasAdmin || !signing.isEmpty()) && cur && s->id() == cur->manifest.ownerId() && !cur->manifest.granted(now)) {
        const CircleAdminAsk ask{seed, old, now, signing};
        if (std::find(_adminAsks.begin(), _adminAsks.end(), ask) == _adminAsks.end()) {
            _adminAsks.push_back(ask);
            saveAdminAsks();
            Q_EMIT changed();
        }
    }
    co_return true;
}

} // namespace quorvel
