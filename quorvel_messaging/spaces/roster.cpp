/*
 * Turns a space's roster to and from JSON, signs it and answers who may do what in it. A change
 * goes through next(), which raises the version and drops the signature, and then signedBy(),
 * which signs the output of signedBytes(). On the receiving side fromJson() checks shape only, and
 * trustedFor() then ties the roster to the space's owner key and checks that its signer had the
 * right to sign. The permission questions build on isOwner() and roleOf() and take the contents as
 * they stand, so a roster from elsewhere has to pass trustedFor() first.
 */
#include "quorvel_messaging/spaces/roster.h"

#include "stelvane_base/given.h"
#include "stelvane_crypto/net_crypto.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

namespace {

std::optional<QByteArray> bytesOfHex(const QString &hex) {
    try {
        return NetCrypto::unhex(hex);
    } catch (const std::exception &) {
        return std::nullopt; // not hex: does not verify
    }
}

// Bad hex on either side ends in false instead of an exception, so fields of a parsed roster can
// be passed in as they are. With once set it uses verifyOnce, as the owner's admin grants need;
// the roster's own signature goes through verify.
bool verifies(const QString &keyHex, const QByteArray &message, const QString &sigHex, bool once) {
    const auto key = bytesOfHex(keyHex);
    const auto sig = bytesOfHex(sigHex);
    if (!key || !sig)
        return false;
    return once ? NetCrypto::verifyOnce(*key, message, *sig) : NetCrypto::verify(*key, message, *sig);
}

// A value that is not a string is kept as its JSON text, so the number 5 becomes "5" and null
// becomes "null" instead of being dropped.
QString textOf(const Json &v) {
    if (v.is_string())
        return stelvane::toQString(v.get<std::string>());
    return stelvane::toQString(v.dump());
}

Role makeRole(const char *id, const char *name, qint64 rank, perms::Set set) {
    Role r;
    r.id = QString::fromLatin1(id);
    r.name = QString::fromLatin1(name);
    r.rank = rank;
    r.perms = std::move(set);
    return r;
}

} // namespace

// --- Perm -------------------------------------------------------------------

namespace perms {

// Role::toJson() writes permissions in this order and those bytes get signed, so reordering the
// list changes signedBytes() for an unchanged role. named() searches this list too, so a
// permission left out of it cannot be read back.
const std::vector<Perm> &all() {
    static const std::vector<Perm> list{Perm::speak,         Perm::video,         Perm::chat, Perm::invite,
                                        Perm::muteOthers,    Perm::removeMembers, Perm::ban,  Perm::manageMessages,
                                        Perm::uploadFiles,   Perm::manageFiles,   Perm::comment};
    return list;
}

// These names are part of the signed JSON. After a rename, named() would no longer know the old
// name, and a stored role would carry it in otherPerms without any effect on can().
QString nameOf(Perm p) {
    switch (p) {
    case Perm::speak: return QStringLiteral("speak");
    case Perm::video: return QStringLiteral("video");
    case Perm::chat: return QStringLiteral("chat");
    case Perm::invite: return QStringLiteral("invite");
    case Perm::muteOthers: return QStringLiteral("muteOthers");
    case Perm::removeMembers: return QStringLiteral("removeMembers");
    case Perm::ban: return QStringLiteral("ban");
    case Perm::manageMessages: return QStringLiteral("manageMessages");
    case Perm::uploadFiles: return QStringLiteral("uploadFiles");
    case Perm::manageFiles: return QStringLiteral("manageFiles");
    case Perm::comment: return QStringLiteral("comment");
    }
    return {};
}

std::optional<Perm> named(const QString &name) {
    for (Perm p : all())
        if (nameOf(p) == name)
            return p;
    return std::nullopt;
}

Set of(SpaceKind kind) {
    Set s(all().begin(), all().end());
    if (kind.id() != SpaceKind::Files) {
        s.erase(Perm::uploadFiles);
        s.erase(Perm::manageFiles);
    }
    return s;
}

// Roster::can() already lets chat stand for comment, so a set with both loses nothing here. A set
// without chat keeps its comment.
Set tidy(Set set) {
    if (set.count(Perm::chat))
        set.erase(Perm::comment);
    return set;
}

Perm toWrite(const std::optional<QString> &thread) { return thread ? Perm::comment : Perm::chat; }

} // namespace perms

QString toString(Perm p) { return QStringLiteral("Perm.") + perms::nameOf(p); }

// --- Role -------------------------------------------------------------------

Json Role::toJson() const {
    Json j = Json::object();
    // Unknown fields go in first, so the role's own keys written below win over an extra of the
    // same name.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        if (!it.value().is_null())
            j[it.key()] = it.value();
    j["id"] = stelvane::toStd(id);
    j["n"] = stelvane::toStd(name);
    Json p = Json::array();
    for (Perm perm : perms::all())
        if (perms.count(perm))
            p.push_back(stelvane::toStd(perms::nameOf(perm)));
    for (const QString &o : otherPerms)
        p.push_back(stelvane::toStd(o));
    j["p"] = std::move(p);
    j["r"] = rank;
    if (color)
        j["c"] = stelvane::toStd(*color);
    return j;
}

// Id, name, an integer rank and a permission array are required. A role lacking one of them gives
// nothing, and Roster::fromJson() then skips that role while keeping the rest of the roster.
std::optional<Role> Role::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto id = stelvane::jsonText(value, "id");
    const auto n = stelvane::jsonText(value, "n");
    auto r = value.find("r");
    auto p = value.find("p");
    if (!id || !n || r == value.end() || !stelvane::jsonInteger(*r) || p == value.end() || !p->is_array())
        return std::nullopt;
    Role role;
    role.id = *id;
    role.name = *n;
    role.rank = *stelvane::jsonInteger(*r);
    for (const Json &item : *p) {
        const QString name = textOf(item);
        if (auto perm = perms::named(name))
            role.perms.insert(*perm);
        else
            role.otherPerms << name;
    }
    // \z matches only at the very end, where $ would also accept a trailing newline. A colour that
    // does not match is left unset, and "#E74C3C" is stored as "#e74c3c".
    static const QRegularExpression colour(QStringLiteral("^#[0-9a-fA-F]{6}\\z"));
    if (const auto c = stelvane::jsonText(value, "c"); c && colour.match(*c).hasMatch())
        role.color = c->toLower();
    // Fields that are not understood are kept because signedBytes() is rebuilt from the parsed
    // role: losing one would change the bytes under an existing signature.
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string &k = it.key();
        if (k != "id" && k != "n" && k != "p" && k != "r" && k != "c")
            role.extra[k] = it.value();
    }
    return role;
}

// The fallback colours are worked out on each call and not stored, so toJson() writes no "c" for a
// role that has no colour of its own.
std::optional<QString> Role::shownColor() const {
    if (color)
        return color;
    if (id == u"admin")
        return QStringLiteral("#e74c3c");
    if (id == u"moderator")
        return QStringLiteral("#3498db");
    return std::nullopt;
}

// The order is relied on: roleOf() takes front() as the admin and back() as the member when a
// roster lacks them, and can() reads back() too. Of the 11 permissions, the admin of a Files space
// gets 10, since tidy() drops comment beside chat; in other kinds the two file permissions go as
// well, which leaves 8.
std::vector<Role> Role::defaultsFor(SpaceKind kind) {
    const bool files = kind.id() == SpaceKind::Files;
    perms::Set moderator{Perm::speak, Perm::video, Perm::chat, Perm::invite, Perm::muteOthers, Perm::removeMembers,
                         Perm::manageMessages};
    perms::Set member{Perm::speak, Perm::video, Perm::chat, Perm::invite};
    if (files) {
        moderator.insert({Perm::uploadFiles, Perm::manageFiles});
        member.insert(Perm::uploadFiles);
    }
    return {makeRole("admin", "Admin", 30, perms::tidy(perms::of(kind))), makeRole("moderator", "Moderator", 20, moderator),
            makeRole("member", "Member", 10, member)};
}

const std::vector<Role> &Role::defaults() {
    // _roles() hands out a reference to this list, so it has to live as long as the process.
    static const std::vector<Role> list = defaultsFor(SpaceKind(SpaceKind::Voice));
    return list;
}

bool Role::operator==(const Role &o) const {
    return id == o.id && name == o.name && rank == o.rank && color == o.color && perms == o.perms &&
           otherPerms == o.otherPerms && extra == o.extra;
}

// --- Roster -----------------------------------------------------------------

Roster Roster::fresh(const QString &ownerKey, SpaceKind kind) {
    Roster r;
    r.ownerKey = ownerKey;
    r.roles = Role::defaultsFor(kind);
    return r;
}

// The part that signedBytes() and toJson() share. Adding, dropping or renaming a field here
// changes the signed bytes, and rosters signed before would no longer verify.
Json Roster::_body() const {
    Json j = Json::object();
    j["o"] = stelvane::toStd(ownerKey);
    j["v"] = version;
    Json rl = Json::array();
    for (const Role &r : roles)
        rl.push_back(r.toJson());
    j["roles"] = std::move(rl);
    Json a = Json::object();
    for (const auto &[k, v] : assigned) // std::map keeps them sorted
        a[stelvane::toStd(k)] = stelvane::toStd(v);
    j["a"] = std::move(a);
    Json g = Json::object();
    for (const auto &[k, v] : adminGrants)
        g[stelvane::toStd(k)] = stelvane::toStd(v);
    j["g"] = std::move(g);
    Json b = Json::array();
    for (const QString &id : banned)
        b.push_back(stelvane::toStd(id));
    j["b"] = std::move(b);
    Json m = Json::array();
    for (const QString &id : muted)
        m.push_back(stelvane::toStd(id));
    j["m"] = std::move(m);
    j["n"] = stelvane::toStd(newcomer);
    return j;
}

namespace {
Json optionalText(const std::optional<QString> &t) { return t ? Json(stelvane::toStd(*t)) : Json(nullptr); }
} // namespace

// Covers the signer's id and key besides the body, so neither can be exchanged under a finished
// signature; the signature itself has to stay out. The text in front keeps these bytes apart from
// a grant or an automod message signed with the same key.
QByteArray Roster::signedBytes() const {
    Json j = _body();
    j["by"] = optionalText(by);
    j["k"] = optionalText(key);
    return QByteArrayLiteral("quorvel-hangout roster|") + stelvane::dumpJson(j);
}

Json Roster::toJson() const {
    Json j = _body();
    j["by"] = optionalText(by);
    j["k"] = optionalText(key);
    j["s"] = optionalText(sig);
    return j;
}

// Only "o" and an integer "v" must be there. Other fields may be absent, but a list or map of the
// wrong type refuses the whole roster, as does a "by", "k" or "s" that is neither text nor null.
std::optional<Roster> Roster::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto o = stelvane::jsonText(value, "o");
    auto v = value.find("v");
    if (!o || v == value.end() || !stelvane::jsonInteger(*v))
        return std::nullopt;
    Roster r;
    r.ownerKey = *o;
    r.version = *stelvane::jsonInteger(*v);
    if (auto it = value.find("roles"); it != value.end()) {
        if (!it->is_array())
            return std::nullopt;
        for (const Json &e : *it)
            if (auto role = Role::fromJson(e))
                r.roles.push_back(std::move(*role));
    }
    // True means read or absent; false is kept for a value of the wrong type, which ends the parse
    // below. readSet and readOptional follow the same rule.
    auto readMap = [&](const char *k, std::map<QString, QString> &out) {
        auto it = value.find(k);
        if (it == value.end())
            return true;
        if (!it->is_object())
            return false;
        for (auto e = it->begin(); e != it->end(); ++e)
            out[stelvane::toQString(e.key())] = textOf(e.value());
        return true;
    };
    auto readSet = [&](const char *k, std::set<QString> &out) {
        auto it = value.find(k);
        if (it == value.end())
            return true;
        if (!it->is_array())
            return false;
        for (const Json &e : *it)
            out.insert(textOf(e));
        return true;
    };
    if (!readMap("a", r.assigned) || !readMap("g", r.adminGrants) || !readSet("b", r.banned) || !readSet("m", r.muted))
        return std::nullopt;
    r.newcomer = stelvane::jsonText(value, "n").value_or(QStringLiteral("member"));
    auto readOptional = [&](const char *k, std::optional<QString> &out) {
        auto it = value.find(k);
        if (it == value.end() || it->is_null())
            return true;
        if (!it->is_string())
            return false;
        out = stelvane::toQString(it->get<std::string>());
        return true;
    };
    if (!readOptional("by", r.by) || !readOptional("k", r.key) || !readOptional("s", r.sig))
        return std::nullopt;
    return r;
}

// Version 4 gives 5 even when no change is given. The owner key is not among the changes and
// carries over. The old signature covers the old version and contents, so signer, key and
// signature are cleared, and the result fails trustedFor() until signedBy() has run.
Roster Roster::next(const Changes &c) const {
    Roster r = *this;
    r.version = version + 1;
    stelvane::setIfGiven(r.adminGrants, c.adminGrants);
    stelvane::setIfGiven(r.assigned, c.assigned);
    stelvane::setIfGiven(r.banned, c.banned);
    stelvane::setIfGiven(r.muted, c.muted);
    stelvane::setIfGiven(r.newcomer, c.newcomer);
    stelvane::setIfGiven(r.roles, c.roles);
    r.by.reset();
    r.key.reset();
    r.sig.reset();
    return r;
}

QCoro::Task<Roster> Roster::signedBy(QString signerId, QByteArray publicKey,
                                     std::function<QCoro::Task<QByteArray>(QByteArray)> sign) const {
    // Work goes on in a copy made before the co_await, so nothing of this object is read once the
    // signer has been waited for.
    Roster r = *this;
    // The signer's id and key must be set before signedBytes() is taken, because it includes them
    // and trustedFor() rebuilds the same bytes from the finished roster.
    r.by = signerId;
    r.key = NetCrypto::hex(publicKey);
    r.sig.reset();
    auto t = sign(r.signedBytes());
    const QByteArray signature = co_await std::move(t);
    r.sig = NetCrypto::hex(signature);
    co_return r;
}

QString Roster::ownerId() const {
    if (ownerKey.isEmpty())
        return {};
    // Shared by all rosters and without a lock, so calls have to stay on one thread. A key that is
    // not hex is remembered too, with an empty id.
    static QHash<QString, QString> ids; // owner key -> id, for the process
    auto it = ids.constFind(ownerKey);
    if (it != ids.constEnd())
        return *it;
    const auto bytes = bytesOfHex(ownerKey);
    const QString id = bytes ? NetCrypto::idOf(*bytes) : QString();
    ids.insert(ownerKey, id);
    return id;
}

bool Roster::isOwner(const QString &person) const {
    if (ownerKey.isEmpty())
        return false;
    const QString id = ownerId();
    // An owner key that is not hex has an empty id; without the first test an empty person would
    // then count as the owner.
    return !id.isEmpty() && person == id;
}

// A roster without roles acts as if it had the defaults of a Voice space, whatever kind of space
// it belongs to.
const std::vector<Role> &Roster::_roles() const { return roles.empty() ? Role::defaults() : roles; }

std::optional<Role> Roster::roleById(const QString &id) const {
    for (const Role &r : _roles())
        if (r.id == id)
            return r;
    return std::nullopt;
}

// What the owner signs to make a person admin. Both the owner key and the person are in it, so a
// grant does not verify for somebody else or under another owner.
QByteArray Roster::grantMessage(const QString &owner, const QString &person) {
    return (QStringLiteral("quorvel-hangout admin|") + owner + QLatin1Char('|') + person).toUtf8();
}

bool Roster::_granted(const QString &person) const {
    auto it = adminGrants.find(person);
    if (it == adminGrants.end() || ownerKey.isEmpty())
        return false;
    return verifies(ownerKey, grantMessage(ownerKey, person), it->second, true);
}

// Ends with a role for anyone, trying in turn the owner's admin role, the assigned role or else
// the newcomer one, the roster's "member", and the built-in member. An id that names no role
// therefore lands on member instead of failing.
Role Roster::roleOf(const QString &person) const {
    if (!ownerKey.isEmpty() && isOwner(person)) {
        if (auto admin = roleById(QStringLiteral("admin")))
            return *admin;
        return Role::defaults().front();
    }
    auto it = assigned.find(person);
    QString id = it != assigned.end() ? it->second : newcomer;
    // Being assigned admin is not enough without the owner's grant. Someone assigned "admin" with
    // no valid grant gets the newcomer role, and if that is "admin" as well, "member".
    if (id == u"admin" && !_granted(person)) {
        id = newcomer;
        if (id == u"admin")
            id = QStringLiteral("member");
    }
    if (auto r = roleById(id))
        return *r;
    if (auto r = roleById(QStringLiteral("member")))
        return *r;
    return Role::defaults().back();
}

// The owner is tested first, so the ban and mute lists cannot touch them. A ban takes away
// everything, a mute only speak.
bool Roster::can(const QString &person, Perm perm) const {
    if (isOwner(person))
        return true;
    if (banned.count(person))
        return false;
    if (perm == Perm::speak && muted.count(person))
        return false;
    // Without an owner key roles are not looked up: whoever is not banned has the default member's
    // speak, video, chat and invite.
    const perms::Set &held = ownerKey.isEmpty() ? Role::defaults().back().perms : roleOf(person).perms;
    if (held.count(perm))
        return true;
    return perm == Perm::comment && held.count(Perm::chat);
}

// The role's id decides, not its rank or permissions, so a custom role of rank 50 cannot manage.
// Nobody can manage a roster without an owner key.
bool Roster::canManage(const QString &person) const {
    if (isOwner(person))
        return true;
    if (ownerKey.isEmpty())
        return false;
    return roleOf(person).id == u"admin";
}

// The owner has to be settled before ranks are compared, because roleOf() gives them the admin
// role and they would tie with other admins. Equal ranks give false: of two moderators at 20
// neither outranks the other.
bool Roster::outranks(const QString &a, const QString &b) const {
    if (a == b || isOwner(b))
        return false;
    if (isOwner(a))
        return true;
    return roleOf(b).rank < roleOf(a).rank;
}

// Sorts a copy, since the stored order is part of the signed bytes. Roles of equal rank keep that
// order.
std::vector<Role> Roster::ranked() const {
    std::vector<Role> out = _roles();
    std::stable_sort(out.begin(), out.end(), [](const Role &x, const Role &y) { return x.rank > y.rank; });
    return out;
}

bool Roster::trustedFor(const QString &spaceOwnerKey) const {
    // The owner key to compare with comes from the caller, so a roster cannot name its own owner.
    if (spaceOwnerKey.isEmpty() || spaceOwnerKey != ownerKey)
        return false;
    if (!by || !key || !sig)
        return false;
    const auto keyBytes = bytesOfHex(*key);
    // Ties the claimed id to the signing key. Otherwise a valid signature by some other key could
    // stand under the owner's id, and canManage() below would be asked about the wrong person.
    if (!keyBytes || NetCrypto::idOf(*keyBytes) != *by)
        return false;
    if (!verifies(*key, signedBytes(), *sig, false))
        return false;
    if (!canManage(*by))
        return false;
    // roleOf() would merely demote an admin without a grant, but here one such entry refuses the
    // whole roster. An admin may thus sign changes, while new admins still need the owner's
    // signature.
    for (const auto &[person, role] : assigned) {
        if (role != u"admin")
            continue;
        auto g = adminGrants.find(person);
        if (g == adminGrants.end() || !verifies(ownerKey, grantMessage(ownerKey, person), g->second, true))
            return false;
    }
    const QString owner = ownerId();
    if (banned.count(owner) || muted.count(owner))
        return false;
    if (!roleById(QStringLiteral("admin")))
        return false;
    // The newcomer role must exist and cannot be admin, which takes a grant for each person.
    return roleById(newcomer) && newcomer != u"admin";
}

} // namespace quorvel
