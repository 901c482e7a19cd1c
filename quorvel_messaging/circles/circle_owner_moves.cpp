/*
 * Keeps one record per circle seed: the owner hops taken, the rival claims against them and the
 * refused keys. Hops enter through took, rivals through took (from the move book) and claimSeen
 * (from a manifest), and choose ends a contest by emptying the rivals and refusing the losers.
 * These methods share _records and write it whole through keep after a change, under room ids that
 * restore turns back into seeds. Move statements read from JSON are run through
 * MoveStatement::check each time, and those that fail it are skipped.
 */
#include "quorvel_messaging/circles/circle_owner_moves.h"

#include "quorvel_messaging/net/account_moves.h"

#include <QSet>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

// Every check and ownerChainFrom call here gets this same value, so a hop is judged alike whether
// it was just heard or comes back from storage.
constexpr qint64 kYear9999 = 253402300799000LL;

// The "om" links of a manifest as a list.
Json linksOf(const CircleManifest &m) {
    // A lone link object is wrapped in an array, so callers can loop either way. Other values pass
    // through as they are, which is why callers test each link with is_object.
    const auto links = m.extra.find("om");
    return links == m.extra.end() ? Json::array() : links->is_object() ? Json::array({*links}) : *links;
}

} // namespace

Json CircleOwnerMoves::Record::toJson() const {
    Json j = Json::object();
    j["h"] = h;
    if (!x.empty()) {
        Json xs = Json::object();
        // A claim without a manifest is written as null and read back by fromJson as an empty
        // optional, so the rival key itself is not lost.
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

CircleOwnerMoves::Record CircleOwnerMoves::Record::fromJson(const Json &v) {
    Record o;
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

// Hops A to B and B to C give {A: B, B: C}. If two hops leave the same key, the later one in h
// wins.
std::map<QString, QString> CircleOwnerMoves::Record::path() const {
    std::map<QString, QString> out;
    for (const Json &hop : h)
        if (hop.contains("mv"))
            if (auto st = MoveStatement::check(hop["mv"], kYear9999))
                out[st->oldKeyHex()] = st->newKeyHex();
    return out;
}

CircleOwnerMoves::CircleOwnerMoves(Setup setup) : _setup(std::move(setup)) {}

void CircleOwnerMoves::restore(const Json &stored, const std::function<QString(const QString &)> &seedOf) {
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (const QString seed = seedOf(toQString(it.key())); !seed.isEmpty())
            _records[seed] = Record::fromJson(it.value());
}

bool CircleOwnerMoves::contested(const QString &seed) const {
    auto it = _records.find(seed);
    return it != _records.end() && !it->second.x.empty();
}

// True means a manifest is held, which chooseRival needs before it can take that rival; false
// marks a bare claim that cannot be chosen yet.
std::map<QString, bool> CircleOwnerMoves::rivals(const QString &seed) const {
    std::map<QString, bool> out;
    if (auto it = _records.find(seed); it != _records.end())
        for (const auto &[key, manifest] : it->second.x)
            out[key] = manifest.has_value();
    return out;
}

bool CircleOwnerMoves::refused(const QString &seed, const QString &ownerKey) const {
    auto it = _records.find(seed);
    return it != _records.end() && it->second.r.contains(ownerKey);
}

// The move book follows the choice for every old key of the chosen line.
void CircleOwnerMoves::chooseInBook(const std::vector<MoveStatement> &line) {
    Moves *book = _setup.moves();
    if (!book)
        return;
    for (const MoveStatement &st : line) {
        book->take(st);
        // The statement is taken first so that the book counts it among the claims. A choice is
        // needed only when the old id has more than one.
        if (book->claims(st.oldId).size() > 1)
            book->choose(st.oldId, st.newId);
    }
}

// The kept key need not be a rival. With x holding B and C, keeping C refuses B, while keeping the
// held owner refuses both. Emptying x is what ends contested().
void CircleOwnerMoves::refuseRivalsBut(Record &om, const QString &kept) {
    for (const auto &[key, _] : om.x)
        if (key != kept && !om.r.contains(key))
            om.r << key;
    om.x.clear();
}

CircleOwnerMoves::Choice CircleOwnerMoves::choose(const Circle &held, const QString &ownerKey) {
    auto it = _records.find(held.seed);
    if (it == _records.end() || it->second.x.empty())
        return {};
    Record &om = it->second;
    if (ownerKey != held.owner)
        return chooseRival(held, om, ownerKey);
    std::vector<MoveStatement> line;
    for (const Json &hop : om.h)
        if (auto st = MoveStatement::check(hop.value("mv", Json()), kYear9999))
            line.push_back(*st);
    refuseRivalsBut(om, ownerKey);
    chooseInBook(line);
    keep();
    return {true, std::nullopt};
}

// The record stays untouched until a merge has succeeded, so each early return leaves the contest
// open and nothing stored.
CircleOwnerMoves::Choice CircleOwnerMoves::chooseRival(const Circle &held, Record &om, const QString &ownerKey) {
    const auto path = om.path();
    auto rival = om.x.find(ownerKey);
    if (rival == om.x.end() || !rival->second)
        return {};
    const auto m = CircleManifest::fromJson(*rival->second);
    if (!m || m->owner != ownerKey)
        return {};
    // The rival's chain must leave from an owner key this device held: the
    // first owner or any key along the taken hops.
    QStringList heldKeys{held.owner};
    for (const auto &[from, to] : path)
        heldKeys << from << to;
    std::optional<Circle> taken;
    QString fork;
    for (const QString &k : heldKeys) {
        // Only the copy's owner is set back to k, so merged judges the rival's manifest as if that
        // key still owned the circle. The first key that merges becomes the fork.
        Circle base = held;
        base.owner = k;
        if ((taken = base.merged(*m))) {
            fork = k;
            break;
        }
    }
    if (!taken)
        return {};
    std::vector<MoveStatement> line;
    QSet<QString> lineOld;
    for (const Json &mv : m->ownerChainFrom(fork, held.seed, kYear9999).value_or(std::vector<Json>{}))
        if (auto st = MoveStatement::check(mv, kYear9999)) {
            line.push_back(*st);
            lineOld.insert(st->oldKeyHex());
        }
    // Hops that leave a key of the chosen line another way are dropped; the
    // chosen line's links follow.
    Json hops = Json::array();
    // With A to B held and a rival line A to D, the hop A to B is dropped and the link A to D
    // added, so path() then leads from A to D.
    QSet<QString> hopOld;
    for (const Json &hop : om.h)
        if (auto st = MoveStatement::check(hop.value("mv", Json()), kYear9999); st && !lineOld.contains(st->oldKeyHex())) {
            hops.push_back(hop);
            hopOld.insert(st->oldKeyHex());
        }
    // Hops kept above never leave a key of the chosen line, so here hopOld only stops a second
    // link for the same old key.
    for (const Json &link : linksOf(*m))
        if (link.is_object())
            if (auto st = MoveStatement::check(link.value("mv", Json()), kYear9999);
                st && lineOld.contains(st->oldKeyHex()) && !hopOld.contains(st->oldKeyHex())) {
                hops.push_back(link);
                hopOld.insert(st->oldKeyHex());
            }
    om.h = hops;
    refuseRivalsBut(om, ownerKey);
    // The owner being left is refused separately because refuseRivalsBut only covers keys listed
    // in x.
    if (!om.r.contains(held.owner))
        om.r << held.owner;
    chooseInBook(line);
    keep();
    return {true, std::move(taken)};
}

void CircleOwnerMoves::keep() {
    Json j = Json::object();
    for (const auto &[seed, om] : _records)
        j[toStd(Circle::roomOf(seed))] = om.toJson();
    _setup.store(QStringLiteral("circles_owner_moves"), j, true);
}

// Creates the record when the circle has none yet; claimSeen depends on that, as it ignores
// circles without one. A link whose old key already has a hop is not added, so the hop taken first
// stands.
Circle CircleOwnerMoves::took(const Circle &held, const Circle &taken) {
    Record &om = _records[held.seed];
    const auto path = om.path();
    for (const Json &link : linksOf(taken.manifest))
        if (link.is_object() && link.contains("mv"))
            if (auto st = MoveStatement::check(link["mv"], kYear9999); st && !path.count(st->oldKeyHex()))
                om.h.push_back(link);
    _setup.listen();
    // If B moves to C here and the book also holds a claim of B to D, D's key becomes a rival
    // without a manifest. The count test keeps a manifest already heard from that rival from being
    // overwritten.
    if (Moves *book = _setup.moves())
        for (const Json &mv : taken.manifest.ownerChainFrom(held.owner, held.seed, kYear9999).value_or(std::vector<Json>{}))
            if (auto st = MoveStatement::check(mv, kYear9999))
                if (book->take(*st) == MoveTake::contested)
                    for (const MoveStatement &claim : book->claims(st->oldId))
                        if (claim.newId != st->newId && !om.x.count(claim.newKeyHex()))
                            om.x[claim.newKeyHex()] = std::nullopt;
    keep();
    _setup.fold();
    return taken;
}

void CircleOwnerMoves::claimSeen(const Circle &held, const CircleManifest &m) {
    auto it = _records.find(held.seed);
    if (it == _records.end() || m.owner == held.owner || !m.trustedFor(m.owner))
        return;
    auto chain = m.ownerMoves(held.seed);
    if (!chain)
        return;
    Record &om = it->second;
    const auto path = om.path();
    // Only a different target for a key already moved counts. With A to B taken, a chain saying A
    // to C contradicts it, while A to B to C merely goes further and is ignored here.
    bool contradicts = false;
    for (const Json &mv : *chain)
        if (auto st = MoveStatement::check(mv, kYear9999))
            if (auto p = path.find(st->oldKeyHex()); p != path.end() && p->second != st->newKeyHex())
                contradicts = true;
    if (!contradicts)
        return;
    // A signed manifest already held from this rival gives way only to one that follows it, so an
    // older copy arriving late changes nothing. A bare claim or an unsigned manifest is simply
    // replaced.
    if (auto prev = om.x.find(m.owner); prev != om.x.end() && prev->second)
        if (auto was = CircleManifest::fromJson(*prev->second); was && was->isSigned() && !m.follows(*was, m.owner))
            return;
    om.x[m.owner] = m.toJson();
    _setup.listen();
    if (Moves *book = _setup.moves())
        for (const Json &mv : *chain)
            if (auto st = MoveStatement::check(mv, kYear9999))
                book->take(*st);
    keep();
    _setup.changed();
}

} // namespace quorvel
