/*
 * Models a circle: its signed manifest of spaces, roles and admins, the rules for who may change
 * it, and the record and join link around it. Received JSON goes through CircleManifest::fromJson,
 * which keeps the exact signed text in raw beside the parsed fields, while optional settings stay
 * in extra and are read out by accessors such as roles and overrides. To change something, a
 * with... method builds a new extra, next puts it in an unsigned successor, and signedBy signs
 * that. Circle::merged decides whether a received manifest replaces the held one, through
 * trustedFor and follows. permsOf and permsIn work out permissions from the manifest, and
 * CirclePermsIndex gives the same answers from maps filled once.
 */
#include "quorvel_messaging/circles/circle.h"

#include "quorvel_messaging/circles/role_name.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_messaging/friends/link_relay.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/site_host.h"
#include "stelvane_base/given.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <set>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;

namespace {

// Accepts 32 bytes written as 64 lower-case hex digits. The pattern ends in \z because $ would
// also match before a trailing newline.
const QRegularExpression &seedPattern() {
    static const QRegularExpression p(QStringLiteral("^[0-9a-f]{64}\\z"));
    return p;
}
// Accepts a compressed public key in lower-case hex: 02 or 03, then 64 digits, 66 characters in
// all.
const QRegularExpression &keyPattern() {
    static const QRegularExpression p(QStringLiteral("^0[23][0-9a-f]{64}\\z"));
    return p;
}

QString textOf(const Json &v) { return toQString(v.get<std::string>()); }

QString keyText(const std::string &k) { return toQString(k); }

// Text that is not hex counts as a failed check, not as an error, so callers can pass fields
// straight from a received manifest. The manifest's own signature is checked with once false, the
// owner's admin grants with once true.
bool verifyHex(const QString &keyHex, const QByteArray &message, const QString &sigHex, bool once) {
    auto key = hexBytes(keyHex);
    auto sig = hexBytes(sigHex);
    if (!key || !sig)
        return false;
    return once ? NetCrypto::verifyOnce(*key, message, *sig) : NetCrypto::verify(*key, message, *sig);
}

} // namespace

// The order matters: hueOfSeed picks a colour by index, so moving an entry changes the colour of
// placeholder circles. Its divisor of 12 has to match the length of this list.
const QStringList &circleHues() {
    static const QStringList hues{"blue", "purple", "coral", "green",  "amber",   "indigo",
                                  "orange", "cyan", "rose",  "mint",   "magenta", "slate"};
    return hues;
}

bool isCircleHue(const QString &name) { return circleHues().contains(name); }

// QByteArray::fromHex silently skips characters that are not hex, so the text is checked first.
// "abc" fails for its odd length and "0x" for the x, while an empty string gives an empty array
// and not nullopt.
std::optional<QByteArray> hexBytes(const QString &text) {
    if (text.size() % 2)
        return std::nullopt;
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

// ---- permissions ----

const std::vector<CirclePerm> &CirclePerms::order() {
    // Letters are written in this sequence wherever permissions are saved, so equal sets give
    // equal text. CirclePerms::of searches this list too, so a permission left out here could be
    // neither written nor read back.
    static const std::vector<CirclePerm> all{CirclePerm::circle, CirclePerm::spaces, CirclePerm::roles,
                                             CirclePerm::invite, CirclePerm::write,  CirclePerm::voice,
                                             CirclePerm::files,  CirclePerm::claude};
    return all;
}

// The letter is found by the enum's numeric value, so this string has to stay in step with the
// enum. A ninth permission without a ninth letter would read the terminating null at index 8.
QChar CirclePerms::letter(CirclePerm p) {
    static const char letters[] = "csriwvfa";
    return QChar::fromLatin1(letters[int(p)]);
}

QString CirclePerms::label(CirclePerm p) {
    switch (p) {
    case CirclePerm::circle: return QStringLiteral("Change the circle");
    case CirclePerm::spaces: return QStringLiteral("Manage spaces");
    case CirclePerm::roles: return QStringLiteral("Manage roles");
    case CirclePerm::invite: return QStringLiteral("Invite people");
    case CirclePerm::write: return QStringLiteral("Write");
    case CirclePerm::voice: return QStringLiteral("Talk");
    case CirclePerm::files: return QStringLiteral("Share files");
    case CirclePerm::claude: return QStringLiteral("Ask Claude");
    }
    return {};
}

QString CirclePerms::description(CirclePerm p) {
    switch (p) {
    case CirclePerm::circle: return QStringLiteral("Its name, picture, colour and icon");
    case CirclePerm::spaces: return QStringLiteral("Add, rename, change, arrange and delete spaces");
    case CirclePerm::roles: return QStringLiteral("Make and change roles, and give them to people");
    case CirclePerm::invite: return QStringLiteral("Bring people in, and see the invite link");
    case CirclePerm::write: return QStringLiteral("Send messages in chat spaces");
    case CirclePerm::voice: return QStringLiteral("Join voice spaces and talk");
    case CirclePerm::files: return QStringLiteral("Add files in files spaces");
    case CirclePerm::claude: return QStringLiteral("Mention @Claude in chat for an answer, where the circle has Claude");
    }
    return {};
}

// Matching is case-sensitive. An unknown letter gives nullopt, which the readers in this file
// skip, so one strange letter does not spoil the rest of a set.
std::optional<CirclePerm> CirclePerms::of(QChar l) {
    for (CirclePerm p : order())
        if (letter(p) == l)
            return p;
    return std::nullopt;
}

QString CirclePerms::letters() const {
    QString out;
    for (CirclePerm p : order())
        if (has(p))
            out += letter(p);
    return out;
}

CirclePerms CirclePerms::fromLetters(const QString &letters) {
    CirclePerms s;
    for (QChar c : letters)
        if (auto p = of(c))
            s.add(*p);
    return s;
}

// Names what an override may change in a space of this kind; permsIn masks every override with it.
// Managing the circle, its spaces or its roles is in neither set, so an override that allows roles
// has no effect. Text and files spaces share the same four permissions, and voice and open spaces
// have voice in place of files.
CirclePerms CirclePerms::inSpace(SpaceKind kind) {
    switch (kind.id()) {
    case SpaceKind::Text: return {CirclePerm::write, CirclePerm::files, CirclePerm::invite, CirclePerm::claude};
    case SpaceKind::Files: return {CirclePerm::files, CirclePerm::write, CirclePerm::invite, CirclePerm::claude};
    case SpaceKind::Voice:
    case SpaceKind::Open: break;
    }
    return {CirclePerm::voice, CirclePerm::write, CirclePerm::invite, CirclePerm::claude};
}

// Reads "allow/deny" as two runs of letters. "wf/fv" denies f and v and allows only w, because a
// letter on both sides counts as denied. A value that is no string or has no slash gives an empty
// override, which inherits everything.
CircleOverride CircleOverride::fromWire(const Json &value) {
    CircleOverride o;
    if (!value.is_string())
        return o;
    const QString t = textOf(value);
    const qsizetype slash = t.indexOf(u'/');
    if (slash < 0)
        return o;
    // Deny has to be read first, since the allowed letters are then stripped of it.
    o.deny = CirclePerms::fromLetters(t.mid(slash + 1));
    o.allow = CirclePerms::fromLetters(t.left(slash)).without(o.deny);
    return o;
}

QString CircleOverride::wire() const { return allow.letters() + u'/' + deny.letters(); }

PermOverride CircleOverride::of(CirclePerm p) const {
    if (deny.has(p))
        return PermOverride::deny;
    if (allow.has(p))
        return PermOverride::allow;
    return PermOverride::inherit;
}

// Clears the permission from both sides before setting one, so it cannot end up allowed and denied
// at once. Inherit is simply the state left after clearing.
CircleOverride CircleOverride::withState(CirclePerm p, PermOverride state) const {
    CircleOverride o = *this;
    o.allow.remove(p);
    o.deny.remove(p);
    if (state == PermOverride::allow)
        o.allow.add(p);
    else if (state == PermOverride::deny)
        o.deny.add(p);
    return o;
}

// ---- roles ----

CircleRole CircleRole::make(const QString &name, const QString &hue) {
    CircleRole r;
    // Six random bytes give a 12-character id that does not depend on the name. Assignments and
    // overrides point to this id, so a role can be renamed without touching them.
    r.id = NetCrypto::hex(NetCrypto::randomBytes(6));
    r.name = name.trimmed();
    r.hue = hue;
    return r;
}

// The id and the name are required; a bad colour or permission only falls back or is skipped.
std::optional<CircleRole> CircleRole::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    auto id = stelvane::jsonText(value, "id");
    auto n = stelvane::jsonText(value, "n");
    if (!id || !n)
        return std::nullopt;
    CircleRole r;
    r.id = *id;
    r.name = n->trimmed();
    // The length is checked after trimming, so spaces around the name do not count. A name that is
    // too long refuses the role instead of being cut.
    if (r.name.isEmpty() || r.name.size() > RoleName::most)
        return std::nullopt;
    const QString h = stelvane::jsonText(value, "h").value_or(QString());
    // "none" is kept although it is not in the colour list, because nameHueOf uses it to pass over
    // a role. Any other unknown colour becomes blue.
    r.hue = (isCircleHue(h) || h == u"none") ? h : QStringLiteral("blue");
    auto p = value.find("p");
    if (p != value.end() && p->is_array())
        for (const Json &e : *p)
            if (e.is_string()) {
                const QString l = textOf(e);
                // Each entry must hold exactly one letter. An entry such as "wf" is ignored, not
                // split, and an empty one must not reach l[0].
                if (l.size() == 1)
                    if (auto perm = CirclePerms::of(l[0]))
                        r.perms.add(*perm);
            }
    return r;
}

// Writes each permission as its own one-letter string. A role, unlike a space, carries no unknown
// keys along, so anything fromJson did not read is gone after a rewrite.
Json CircleRole::toJson() const {
    Json j = Json::object();
    j["id"] = toStd(id);
    j["n"] = toStd(name);
    j["h"] = toStd(hue);
    Json p = Json::array();
    for (CirclePerm perm : CirclePerms::order())
        if (perms.has(perm))
            p.push_back(toStd(QString(CirclePerms::letter(perm))));
    j["p"] = p;
    return j;
}

// ---- spaces ----

CircleSpace CircleSpace::make(const QString &name, qint64 order, SpaceKind kind, std::optional<QString> section,
                              Json extra) {
    CircleSpace s;
    // 32 random bytes give the 64 hex digits that seedPattern demands when the space is read back.
    // The id does more than identify the space: channelOf uses it as the seed of the space's
    // channel.
    s.id = NetCrypto::hex(NetCrypto::randomBytes(32));
    s.name = name.trimmed().left(100);
    s.kind = kind;
    s.order = order;
    // A blank section is left unset, so groupings does not gain an empty heading.
    if (section && !section->trimmed().isEmpty())
        s.section = section->trimmed();
    s.extra = extra.is_object() ? std::move(extra) : Json::object();
    return s;
}

// A space needs a seed-shaped id and a name that is not blank. Without them it is refused, and the
// manifest reader skips it and keeps the others.
std::optional<CircleSpace> CircleSpace::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    auto id = stelvane::jsonText(value, "s");
    auto n = stelvane::jsonText(value, "n");
    if (!id || !seedPattern().match(*id).hasMatch() || !n || n->trimmed().isEmpty())
        return std::nullopt;
    CircleSpace s;
    s.id = *id;
    s.name = n->trimmed().left(100);
    auto k = value.find("k");
    // A missing kind means voice, and toJson mirrors this by writing no "k" for a voice space.
    if (k == value.end() || k->is_null()) {
        s.kind = SpaceKind(SpaceKind::Voice);
    } else {
        const QString text = k->is_string() ? textOf(*k) : toQString(k->dump());
        bool known = false;
        for (SpaceKind::Id id2 : {SpaceKind::Voice, SpaceKind::Text, SpaceKind::Files, SpaceKind::Open})
            if (k->is_string() && SpaceKind(id2).name() == text) {
                s.kind = SpaceKind(id2);
                known = true;
            }
        // An unknown kind is treated as text here, but its original wording is kept so that toJson
        // can write it back. A kind of 7 that is not a string is kept as "7" and goes out as that
        // string.
        if (!known) {
            s.kind = SpaceKind(SpaceKind::Text);
            s.foreignKind = text;
        }
    }
    auto o = value.find("o");
    if (o != value.end())
        s.order = jsonInteger(*o).value_or(0);
    if (auto g = stelvane::jsonText(value, "g"); g && !g->trimmed().isEmpty())
        s.section = g->trimmed();
    // Whatever is not a named field is carried in extra, so settings such as "adm" or "bg", and
    // keys unknown to this code, survive a rewrite.
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string &key = it.key();
        if (key == "s" || key == "n" || key == "k" || key == "o" || key == "g")
            continue;
        s.extra[key] = it.value();
    }
    return s;
}

Json CircleSpace::toJson() const {
    Json j = Json::object();
    // extra goes in first so that the named fields written below win if a key clashes. Null values
    // are dropped, so setting a key to null in extra removes it from the output.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        if (!it.value().is_null())
            j[it.key()] = it.value();
    j["s"] = toStd(id);
    j["n"] = toStd(name);
    if (foreignKind)
        j["k"] = toStd(*foreignKind);
    else if (!(kind == SpaceKind(SpaceKind::Voice)))
        j["k"] = toStd(kind.name());
    j["o"] = order;
    if (section && !section->isEmpty())
        j["g"] = toStd(*section);
    return j;
}

CircleSpace CircleSpace::copyWith(const Change &c) const {
    CircleSpace s = *this;
    stelvane::setIfGiven(s.name, c.name);
    // Choosing a kind also drops the foreign one. toJson prefers foreignKind, so a leftover would
    // be written in place of the new kind.
    if (c.kind) {
        s.kind = *c.kind;
        s.foreignKind.reset();
    }
    stelvane::setIfGiven(s.order, c.order);
    // An absent section in the change means "leave it alone", so removing it needs its own flag,
    // which wins if both are given.
    if (c.clearSection)
        s.section.reset();
    else if (c.section)
        s.section = *c.section;
    stelvane::setIfGiven(s.extra, c.extra);
    return s;
}

// Only a real true under "adm" counts, and only in voice and open spaces; on a text or files space
// the flag has no effect. permsIn then takes voice away from everyone but the owner and admins.
bool CircleSpace::adminsOnly() const {
    auto a = extra.find("adm");
    if (a == extra.end() || !a->is_boolean() || !a->get<bool>())
        return false;
    return kind == SpaceKind(SpaceKind::Voice) || kind == SpaceKind(SpaceKind::Open);
}

bool CircleSpace::blendHost() const {
    auto b = extra.find("bl");
    return b != extra.end() && b->is_object();
}

bool CircleSpace::blendGuest() const {
    auto b = extra.find("bg");
    return b != extra.end() && b->is_object();
}

// The key is returned only if it has the shape of a compressed public key. Otherwise channelOf
// falls back to this circle's own owner.
std::optional<QString> CircleSpace::blendHostOwner() const {
    auto b = extra.find("bg");
    if (b == extra.end() || !b->is_object())
        return std::nullopt;
    auto o = stelvane::jsonText(*b, "o");
    if (o && keyPattern().match(*o).hasMatch())
        return o;
    return std::nullopt;
}

// ---- manifest ----

CircleManifest CircleManifest::make(Fields f) {
    CircleManifest m;
    m.owner = std::move(f.owner);
    m.version = f.version;
    m.name = std::move(f.name);
    m.hue = std::move(f.hue);
    m.icon = std::move(f.icon);
    m.picture = std::move(f.picture);
    m.spaces = std::move(f.spaces);
    m.adminGrants = std::move(f.adminGrants);
    m.grantsVersion = f.grantsVersion;
    m.grantsSig = std::move(f.grantsSig);
    // The accessors search extra as an object, so any other JSON type is replaced by an empty one.
    m.extra = f.extra.is_object() ? std::move(f.extra) : Json::object();
    // raw has to be built last, since it is the text that gets signed and must contain every field
    // set above. The result is still unsigned.
    m.raw = m.bodyText();
    return m;
}

// Gives a circle something to show before its real manifest has arrived. It is unsigned, which
// lets follows accept a trusted newer manifest without comparing the changes between the two.
CircleManifest CircleManifest::placeholder(const QString &hue, const QString &name, const QString &owner) {
    return make({.name = name, .owner = owner, .hue = hue});
}

// Builds the text that a signature will cover. extra is copied first so that a named field wins
// over a key of the same name, and absent optional fields are left out instead of being written as
// null.
QString CircleManifest::bodyText() const {
    Json b = Json::object();
    for (auto it = extra.begin(); it != extra.end(); ++it)
        b[it.key()] = it.value();
    b["o"] = toStd(owner);
    b["v"] = version;
    b["n"] = toStd(name);
    b["h"] = toStd(hue);
    b["i"] = toStd(icon);
    if (picture)
        b["p"] = toStd(*picture);
    Json sp = Json::array();
    for (const CircleSpace &s : spaces)
        sp.push_back(s.toJson());
    b["sp"] = sp;
    Json g = Json::object();
    for (const auto &[id, s] : adminGrants)
        g[toStd(id)] = toStd(s);
    b["g"] = g;
    // Version 0 is not written, and fromJson reads a missing "gv" as 0, so both forms mean the
    // same.
    if (grantsVersion > 0)
        b["gv"] = grantsVersion;
    if (grantsSig)
        b["gs"] = toStd(*grantsSig);
    return QString::fromUtf8(stelvane::dumpJson(b));
}

// The outer object carries the body as a string under "b", with the signer and signature beside
// it. The signature covers those exact characters, and writing the JSON out again could change
// them. Only the shape is checked here; whether the signature holds is left to trustedFor.
std::optional<CircleManifest> CircleManifest::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    auto b = stelvane::jsonText(value, "b");
    if (!b || b->size() > 60000)
        return std::nullopt;
    auto body = stelvane::parseJson(b->toUtf8());
    if (!body || !body->is_object())
        return std::nullopt;
    auto o = stelvane::jsonText(*body, "o");
    auto n = stelvane::jsonText(*body, "n");
    auto vIt = body->find("v");
    if (!o || !n || vIt == body->end())
        return std::nullopt;
    auto v = jsonInteger(*vIt);
    // A version that is missing, negative or at the limit refuses the whole manifest, because
    // follows relies on it for ordering. Colour, icon and picture only fall back.
    if (!v || *v < 0 || *v >= kVersionLimit)
        return std::nullopt;
    qint64 gv = 0;
    if (auto g = body->find("gv"); g != body->end())
        if (auto x = jsonInteger(*g)) {
            if (*x < 0 || *x >= kVersionLimit)
                return std::nullopt;
            gv = *x;
        }
    CircleManifest m;
    // These three may be absent or null, which means unsigned. Any other type but a string refuses
    // the manifest.
    for (const char *k : {"by", "k", "s"}) {
        auto it = value.find(k);
        if (it != value.end() && !it->is_null() && !it->is_string())
            return std::nullopt;
    }
    m.owner = *o;
    m.version = *v;
    m.name = n->trimmed();
    if (m.name.isEmpty())
        m.name = QStringLiteral("Circle");
    const QString h = stelvane::jsonText(*body, "h").value_or(QString());
    m.hue = isCircleHue(h) ? h : QStringLiteral("indigo");
    m.icon = stelvane::jsonText(*body, "i").value_or(QStringLiteral("users"));
    if (auto p = stelvane::jsonText(*body, "p"); p && p->size() <= 24000)
        m.picture = *p;
    if (auto sp = body->find("sp"); sp != body->end() && sp->is_array()) {
        // Of several spaces with the same id the first one counts, and entries that cannot be read
        // are skipped.
        QSet<QString> ids;
        for (const Json &e : *sp)
            if (auto s = CircleSpace::fromJson(e); s && !ids.contains(s->id)) {
                ids.insert(s->id);
                m.spaces.push_back(std::move(*s));
            }
    }
    if (auto g = body->find("g"); g != body->end() && g->is_object())
        for (auto it = g->begin(); it != g->end(); ++it)
            if (it.value().is_string())
                m.adminGrants[keyText(it.key())] = textOf(it.value());
    m.grantsVersion = gv;
    m.grantsSig = stelvane::jsonText(*body, "gs");
    // Must list every key that bodyText writes itself. If "gs" were missing here, an old signature
    // would sit in extra and be written out again even after next had cleared grantsSig.
    static const std::set<std::string> fields{"o", "v", "n", "h", "i", "p", "sp", "g", "gv", "gs"};
    for (auto it = body->begin(); it != body->end(); ++it)
        if (!fields.count(it.key()))
            m.extra[it.key()] = it.value();
    // Keeps the received text instead of calling bodyText, whose output may differ in order,
    // defaults or dropped entries and would then fail the signature check.
    m.raw = *b;
    m.by = stelvane::jsonText(value, "by");
    m.byKey = stelvane::jsonText(value, "k");
    m.sig = stelvane::jsonText(value, "s");
    return m;
}

// Sends raw and not the parsed fields, so a field changed directly on the object does not reach
// the output. Changes have to go through next, which rebuilds raw.
Json CircleManifest::toJson() const {
    Json j = Json::object();
    j["b"] = toStd(raw);
    j["by"] = by ? Json(toStd(*by)) : Json(nullptr);
    j["k"] = byKey ? Json(toStd(*byKey)) : Json(nullptr);
    j["s"] = sig ? Json(toStd(*sig)) : Json(nullptr);
    return j;
}

// Returns an unsigned successor and leaves this manifest as it is; signedBy has to follow before
// others can accept it.
CircleManifest CircleManifest::next(const Change &c) const {
    CircleManifest m = *this;
    // A restart at 1 works together with a higher grantsVersion, which follows compares first:
    // after grants version 2 with version 40, grants version 3 with version 1 is newer.
    m.version = c.restart ? 1 : version + 1;
    stelvane::setIfGiven(m.name, c.name);
    stelvane::setIfGiven(m.hue, c.hue);
    stelvane::setIfGiven(m.icon, c.icon);
    stelvane::setIfGiven(m.spaces, c.spaces);
    stelvane::setIfGiven(m.adminGrants, c.adminGrants);
    if (c.extra)
        m.extra = c.extra->is_object() ? *c.extra : Json::object();
    if (c.clearPicture)
        m.picture.reset();
    else if (c.picture)
        m.picture = c.picture;
    // Version and signature are replaced as a pair, because the signature covers the version and
    // the whole grant map; a grantsSig given alone is ignored. If adminGrants changes without a
    // new pair while the version is above 0, the old signature no longer fits and grantsTrusted
    // turns down every grant.
    if (c.grantsVersion) {
        m.grantsVersion = *c.grantsVersion;
        m.grantsSig = c.grantsSig;
    }
    // The old signature covers the old text, so signer, key and signature are cleared together and
    // raw is rebuilt after all fields are in place.
    m.by.reset();
    m.byKey.reset();
    m.sig.reset();
    m.raw = m.bodyText();
    return m;
}

// The parameters are taken by value and the work is done on a copy, so nothing the caller owns,
// this manifest included, is read after the co_await.
QCoro::Task<CircleManifest> CircleManifest::signedBy(QString id, QByteArray publicKey, Sign sign) const {
    CircleManifest m = *this;
    m.by = id;
    // The signer's id and key are part of signedBytes, so both must be set before it is called.
    m.byKey = NetCrypto::hex(publicKey);
    m.sig.reset();
    auto t = sign(m.signedBytes());
    const QByteArray signature = co_await std::move(t);
    m.sig = NetCrypto::hex(signature);
    co_return m;
}

// The leading words differ from those of the two grant messages, so a signature made for one
// purpose does not fit another. Any change to this layout makes existing signatures fail.
QByteArray CircleManifest::signedBytes() const {
    return (QStringLiteral("quorvel-circle manifest|") + raw + u'|' + by.value_or(QString()) + u'|' +
            byKey.value_or(QString()))
        .toUtf8();
}

// Checks in turn that the manifest names the expected owner, is fully signed, that the key belongs
// to the named signer, that the signature holds, and that this signer may sign. An empty ownerKey
// is refused outright, so a circle with no known owner trusts nothing.
bool CircleManifest::trustedFor(const QString &ownerKey) const {
    if (ownerKey.isEmpty() || ownerKey != owner)
        return false;
    if (!by || !byKey || !sig)
        return false;
    auto key = hexBytes(*byKey);
    // Until here the id in by is only a claim. Without this step a manifest could name the owner's
    // id beside some other key, and canSign would accept it.
    if (!key || NetCrypto::idOf(*key) != *by)
        return false;
    if (!verifyHex(*byKey, signedBytes(), *sig, false))
        return false;
    return canSign(*by);
}

// Gives an empty string when the owner is missing or is not hex. Code that compares an id with it
// must therefore rule out an empty id first, or the two would match.
QString CircleManifest::ownerId() const {
    if (owner.isEmpty())
        return {};
    auto key = hexBytes(owner);
    return key ? NetCrypto::idOf(*key) : QString();
}

bool CircleManifest::canSign(const QString &id) const {
    if (id.isEmpty())
        return false;
    if (id == ownerId())
        return true;
    return granted(id);
}

// A grant needs two things: the map as a whole must hold, and the entry's value must be the
// owner's signature over this very id. Being listed in adminGrants is not enough.
bool CircleManifest::granted(const QString &id) const {
    auto it = adminGrants.find(id);
    if (it == adminGrants.end() || owner.isEmpty() || !grantsTrusted())
        return false;
    return verifyHex(owner, grantMessage(owner, id), it->second, true);
}

// At version 0 the map has no signature of its own and each grant stands on its own. From version
// 1 the owner signs the whole map, so a grant the owner has dropped cannot be put back, even
// though its own signature would still verify.
bool CircleManifest::grantsTrusted() const {
    if (grantsVersion == 0)
        return true;
    if (!grantsSig || owner.isEmpty())
        return false;
    return verifyHex(owner, grantsMessage(owner, grantsVersion, adminGrants), *grantsSig, true);
}

QByteArray CircleManifest::grantMessage(const QString &ownerKey, const QString &id) {
    return (QStringLiteral("quorvel-circle admin|") + ownerKey + u'|' + id).toUtf8();
}

// Signer and checker must build identical bytes. The map iterates in order of id, so the order in
// which grants were added does not matter, and the version number in the text keeps a signature
// for version 2 from passing as version 3.
QByteArray CircleManifest::grantsMessage(const QString &ownerKey, qint64 gv, const std::map<QString, QString> &grants) {
    Json g = Json::object();
    for (const auto &[id, s] : grants)
        g[toStd(id)] = toStd(s);
    return (QStringLiteral("quorvel-circle grants|") + ownerKey + u'|' + QString::number(gv) + u'|').toUtf8() +
           stelvane::dumpJson(g);
}

// Checks two different sizes. The first is the limit fromJson sets on the body, counted in UTF-16
// units; the second is the whole message in bytes. Quotes in raw are escaped inside the message,
// so the 9 characters {"n":"x"} take 13 there, and a body under the first limit can still be too
// large.
bool CircleManifest::fitsAPacket() const {
    if (raw.size() > 60000)
        return false;
    Json msg = Json::object();
    msg["t"] = "circle";
    msg["m"] = toJson();
    return stelvane::dumpJson(msg).size() <= 60000;
}

// Looks only at the shape of the entry; ownerMoves does the actual checking.
bool CircleManifest::hasOwnerMove() const {
    auto om = extra.find("om");
    return om != extra.end() && (om->is_object() || om->is_array());
}

// The seed goes into the signed bytes, so an owner's signature on a move counts for this one
// circle.
QByteArray CircleManifest::ownerText(const QString &seed, const QByteArray &newKey) {
    return QByteArrayLiteral("quorvel-circle-owner v1\n") + QByteArray::fromHex(seed.toLatin1()) + newKey;
}

// Reads "om" as a chain of owner changes and returns its statements if every link holds. With
// moves from A to B and B to C, the chain is accepted when the present owner is C and refused when
// it is B. One bad link, or more than 8, refuses the whole chain.
std::optional<std::vector<Json>> CircleManifest::ownerMoves(const QString &seed, std::optional<qint64> now) const {
    auto om = extra.find("om");
    if (om == extra.end())
        return std::nullopt;
    // A single object is read as a list with one link.
    Json links = om->is_object() ? Json::array({*om}) : *om;
    if (!links.is_array() || links.empty() || links.size() > 8)
        return std::nullopt;
    std::vector<Json> out;
    QByteArray previous;
    for (const Json &link : links) {
        if (!link.is_object() || !link.contains("mv"))
            return std::nullopt;
        auto s = stelvane::jsonText(link, "s");
        if (!s || s->size() > 200)
            return std::nullopt;
        auto st = MoveStatement::check(link["mv"], now);
        // previous is empty only for the first link. After that, each move has to start from the
        // key the one before it ended on.
        if (!st || (!previous.isEmpty() && st->oldKey != previous))
            return std::nullopt;
        auto sig = hexBytes(*s);
        // The old key must also have signed for this circle, so a move statement by itself does
        // not hand the circle over.
        if (!sig || !NetCrypto::verify(st->oldKey, ownerText(seed, st->newKey), *sig))
            return std::nullopt;
        previous = st->newKey;
        out.push_back(link["mv"]);
    }
    if (NetCrypto::hex(previous) != owner)
        return std::nullopt;
    return out;
}

// Returns the part of the chain that leads from o to the present owner. For A to B to C, starting
// at B gives only the last move. If o is already the owner the list is empty but present, so
// callers have to test the optional and not the list's length.
std::optional<std::vector<Json>> CircleManifest::ownerChainFrom(const QString &o, const QString &seed,
                                                               std::optional<qint64> now) const {
    if (o.isEmpty())
        return std::nullopt;
    if (o == owner)
        return std::vector<Json>{};
    auto chain = ownerMoves(seed, now);
    if (!chain)
        return std::nullopt;
    // ownerMoves returns only the JSON of each statement, so each one is parsed again to get at
    // its old key.
    for (size_t i = 0; i < chain->size(); ++i) {
        auto st = MoveStatement::check((*chain)[i], now);
        if (st && NetCrypto::hex(st->oldKey) == o)
            return std::vector<Json>(chain->begin() + qsizetype(i), chain->end());
    }
    return std::nullopt;
}

namespace {

// What a signer who is not the owner may not do between two versions:
// remove or kick an admin or the owner, touch the paid terms, or make a
// signing role or give one.
bool adminChangeAllowed(const CircleManifest &m, const CircleManifest &p) {
    // m is the new version and p the one held before. Rights are looked up in p throughout, so a
    // signer cannot first give himself a right in m and use it in the same step.
    const QString by = m.by.value_or(QString());
    const QSet<QString> wasRemoved = p.removed();
    for (const QString &id : m.removed())
        if (!wasRemoved.contains(id) && !p.mayRemove(by, id))
            return false;
    const auto wasKicked = p.kicked();
    for (const auto &[id, at] : m.kicked()) {
        auto it = wasKicked.find(id);
        // A changed time on an id already in the list counts as a new kick and is judged again.
        if ((it == wasKicked.end() || it->second != at) && !p.mayRemove(by, id))
            return false;
    }
    for (const char *key : {"pay", "pc", "om"}) {
        auto a = m.extra.find(key);
        auto b = p.extra.find(key);
        const bool hasA = a != m.extra.end();
        const bool hasB = b != p.extra.end();
        // Presence is compared before the values, so *b is read only when both entries exist.
        if (hasA != hasB || (hasA && *a != *b))
            return false;
    }
    const auto oldRoles = p.roles();
    // Returns pointers into oldRoles, which must stay unchanged while they are in use.
    auto oldRole = [&](const QString &id) -> const CircleRole * {
        for (const CircleRole &r : oldRoles)
            if (r.id == id)
                return &r;
        return nullptr;
    };
    const auto newRoles = m.roles();
    for (const CircleRole &r : newRoles) {
        const CircleRole *was = oldRole(r.id);
        if (was && *was == r)
            continue;
        // mayManageRole says yes to any id that p does not know if the signer may manage roles,
        // which is how a new role gets through.
        if (!p.mayManageRole(by, r.id))
            return false;
        // An existing role that already signed may be edited, but it may not become a signing role
        // here, and a new one may not start as one.
        if (r.signs() && !(was && was->signs()))
            return false;
    }
    // A role that is in p but not in m has been deleted, which needs the same right as changing
    // it.
    for (const CircleRole &r : oldRoles) {
        bool kept = false;
        for (const CircleRole &n : newRoles)
            kept = kept || n.id == r.id;
        if (!kept && !p.mayManageRole(by, r.id))
            return false;
    }
    // Whether someone's roles sign may change only by the owner's hand.
    const auto oldA = p.roleAssignments();
    const auto newA = m.roleAssignments();
    auto signsIn = [](const CircleManifest &man, const QString &id) {
        for (const CircleRole &r : man.rolesOf(id))
            if (r.signs())
                return true;
        return false;
    };
    // Collects the accounts of both versions, so someone whose entry vanished is compared with an
    // empty list and not overlooked.
    QSet<QString> accounts;
    for (const auto &[id, _] : oldA)
        accounts.insert(id);
    for (const auto &[id, _] : newA)
        accounts.insert(id);
    for (const QString &id : accounts) {
        auto a = oldA.find(id);
        auto b = newA.find(id);
        const QStringList before = a == oldA.end() ? QStringList() : a->second;
        const QStringList after = b == newA.end() ? QStringList() : b->second;
        if (before == after)
            continue;
        if (signsIn(p, id) != signsIn(m, id))
            return false;
        // Only the roles taken away or given are judged; a role on both sides needs no right. A
        // list that was merely reordered therefore passes.
        for (const QString &r : before)
            if (!after.contains(r) && !p.mayManageRole(by, r))
                return false;
        for (const QString &r : after)
            if (!before.contains(r) && !p.mayManageRole(by, r))
                return false;
    }
    return true;
}

} // namespace

bool CircleManifest::follows(const CircleManifest &p, const QString &ownerKey) const {
    if (!trustedFor(ownerKey))
        return false;
    if (version >= kVersionLimit)
        return false;
    // The grants version is compared first and the version only on a tie. If grants version 1 with
    // version 9 is held, then 1 with 10 and 2 with 1 are both newer, while 1 with 9 again is not.
    const bool newer = grantsVersion == p.grantsVersion ? version > p.version : grantsVersion > p.grantsVersion;
    if (!newer)
        return false;
    // The owner may change anything, and an unsigned p is a placeholder with nothing to measure
    // changes against.
    if (by.value_or(QString()) == ownerId() || !p.isSigned())
        return true;
    // An admin has to leave the grants exactly as they were; only then are the other changes
    // examined.
    if (grantsVersion != p.grantsVersion || adminGrants != p.adminGrants)
        return false;
    return adminChangeAllowed(*this, p);
}

// ---- roles and permissions over the manifest ----

std::vector<CircleRole> CircleManifest::roles() const {
    // The position in this list is the rank of a role: index 0 stands highest. rankOf,
    // mayManageRole and mayOrder all build on that.
    std::vector<CircleRole> out;
    auto ro = extra.find("ro");
    if (ro == extra.end() || !ro->is_array())
        return out;
    int seen = 0;
    for (const Json &e : *ro) {
        // Counts every entry, including those that turn out unreadable or repeated, so the work is
        // bounded whatever the input. withRoles writes no more than the same 30.
        if (seen++ >= 30)
            break;
        auto r = CircleRole::fromJson(e);
        if (!r)
            continue;
        bool dup = false;
        // The first role with a given id wins, so later code can treat ids as unique.
        for (const CircleRole &k : out)
            dup = dup || k.id == r->id;
        if (!dup)
            out.push_back(std::move(*r));
    }
    return out;
}

// Drops ids of roles that no longer exist, and leaves out accounts with no role remaining. The
// lists keep their written order, which is not rank order.
std::map<QString, QStringList> CircleManifest::roleAssignments() const {
    std::map<QString, QStringList> out;
    auto ra = extra.find("ra");
    if (ra == extra.end() || !ra->is_object())
        return out;
    const auto current = roles();
    QSet<QString> ids;
    for (const CircleRole &r : current)
        ids.insert(r.id);
    for (auto it = ra->begin(); it != ra->end(); ++it) {
        if (!it.value().is_array())
            continue;
        QStringList list;
        for (const Json &e : it.value())
            if (e.is_string() && ids.contains(textOf(e)))
                list << textOf(e);
        if (!list.isEmpty())
            out[keyText(it.key())] = list;
    }
    return out;
}

namespace {

// The roles an account holds, in rank order, and the index of the first,
// from one reading of the role keys.
struct Held {
    // The full list is kept as well, because rankOf uses its length as the rank of someone who
    // holds no role.
    std::vector<CircleRole> roles;
    std::vector<CircleRole> mine;
    // Here -1 means that no role is held. It is not the -1 of rankOf, which stands for an admin.
    int first = -1;
};

Held heldBy(const CircleManifest &m, const QString &id) {
    Held h;
    h.roles = m.roles();
    auto ra = m.extra.find("ra");
    if (ra == m.extra.end() || !ra->is_object())
        return h;
    auto entry = ra->find(toStd(id));
    if (entry == ra->end() || !entry->is_array())
        return h;
    QSet<QString> listed;
    for (const Json &e : *entry)
        if (e.is_string())
            listed.insert(textOf(e));
    // Going through the role list instead of the account's own gives rank order without sorting,
    // and passes over repeated ids and deleted roles.
    for (int i = 0; i < int(h.roles.size()); ++i)
        if (listed.contains(h.roles[size_t(i)].id)) {
            if (h.first < 0)
                h.first = i;
            h.mine.push_back(h.roles[size_t(i)]);
        }
    return h;
}

} // namespace

std::vector<CircleRole> CircleManifest::rolesOf(const QString &id) const { return heldBy(*this, id).mine; }

// A lower number stands higher. With three roles the owner is -2, an admin without roles -1, the
// holder of the second role 1, and someone with neither 3.
int CircleManifest::rankOf(const QString &id) const {
    if (!id.isEmpty() && id == ownerId())
        return -2;
    const Held h = heldBy(*this, id);
    // Roles are looked at before the grant, so an admin who holds a role is ranked by that role.
    // permsFrom likewise stops giving such an admin everything.
    if (h.first >= 0)
        return h.first;
    if (granted(id))
        return -1;
    return int(h.roles.size());
}

// The highest held role that has a colour decides; roles set to "none" are passed over.
std::optional<QString> CircleManifest::nameHueOf(const QString &id) const {
    for (const CircleRole &r : rolesOf(id))
        if (r.hue != u"none")
            return r.hue;
    return std::nullopt;
}

int CircleManifest::holdersOf(const QString &roleId) const {
    int n = 0;
    for (const auto &[_, list] : roleAssignments())
        if (list.contains(roleId))
            ++n;
    return n;
}

// A missing "re" gives these five defaults, but an empty list means no permissions at all.
// withRoles therefore writes an empty set as [] instead of leaving the key out.
CirclePerms CircleManifest::everyone() const {
    auto re = extra.find("re");
    if (re == extra.end() || !re->is_array())
        return {CirclePerm::invite, CirclePerm::write, CirclePerm::voice, CirclePerm::files, CirclePerm::claude};
    CirclePerms s;
    for (const Json &e : *re)
        if (e.is_string()) {
            const QString l = textOf(e);
            if (l.size() == 1)
                if (auto p = CirclePerms::of(l[0]))
                    s.add(*p);
        }
    return s;
}

namespace {

// Expects the caller to have dealt with the owner and removed people already. An admin without
// roles gets everything; an admin with roles gets what those roles and everyone's set add up to.
CirclePerms permsFrom(const CircleManifest &m, const QString &id, const Held &h, bool admin) {
    if (admin && h.mine.empty())
        return CirclePerms::all();
    CirclePerms s = m.everyone();
    for (const CircleRole &r : h.mine)
        s = s | r.perms;
    // Without a grant from the owner, the permissions in CirclePerms::admin() are taken out, even
    // if a held role lists them.
    if (!admin)
        s = s.without(CirclePerms::admin());
    (void)id;
    return s;
}

} // namespace

// The empty id is ruled out first because ownerId can be empty as well. Removal is tested before
// the grant, so a removed admin has no permissions even while the grant is still listed.
CirclePerms CircleManifest::permsOf(const QString &id) const {
    if (id.isEmpty())
        return {};
    if (id == ownerId())
        return CirclePerms::all();
    if (removed().contains(id))
        return {};
    return permsFrom(*this, id, heldBy(*this, id), granted(id));
}

// Maps a space id to overrides by role id, with "@" standing for everyone. Entries for deleted
// roles and overrides that change nothing are dropped; the space ids are not compared with the
// list of spaces.
std::map<QString, std::map<QString, CircleOverride>> CircleManifest::overrides() const {
    std::map<QString, std::map<QString, CircleOverride>> out;
    auto po = extra.find("po");
    if (po == extra.end() || !po->is_object())
        return out;
    QSet<QString> ids;
    for (const CircleRole &r : roles())
        ids.insert(r.id);
    for (auto it = po->begin(); it != po->end(); ++it) {
        if (!it.value().is_object())
            continue;
        std::map<QString, CircleOverride> inner;
        for (auto jt = it.value().begin(); jt != it.value().end(); ++jt) {
            const QString key = keyText(jt.key());
            if (key != u"@" && !ids.contains(key))
                continue;
            CircleOverride o = CircleOverride::fromWire(jt.value());
            if (!o.isEmpty())
                inner[key] = o;
        }
        if (!inner.empty())
            out[keyText(it.key())] = std::move(inner);
    }
    return out;
}

CircleOverride CircleManifest::overrideOf(const QString &spaceId, const QString &roleKey) const {
    const auto all = overrides();
    auto s = all.find(spaceId);
    if (s == all.end())
        return {};
    auto r = s->second.find(roleKey);
    return r == s->second.end() ? CircleOverride{} : r->second;
}

// Works in layers: the circle-wide permissions, then the override for everyone, then those of the
// held roles, then the admins-only rule. CirclePermsIndex::permsIn repeats these steps, so a
// change here has to be made there too.
CirclePerms CircleManifest::permsIn(const QString &id, const QString &spaceId) const {
    if (id.isEmpty())
        return {};
    if (id == ownerId())
        return CirclePerms::all();
    if (removed().contains(id))
        return {};
    const Held h = heldBy(*this, id);
    const bool admin = granted(id);
    CirclePerms base = permsFrom(*this, id, h, admin);
    // Admins skip every layer below, so neither an override nor an admins-only space limits them.
    if (admin)
        return base;
    const CircleSpace *space = nullptr;
    for (const CircleSpace &s : spaces)
        if (s.id == spaceId) {
            space = &s;
            break;
        }
    // An unknown space id falls back to the circle-wide permissions.
    if (!space)
        return base;
    // Reads only this space's entry, where overrides() would parse those of all spaces. Overrides
    // of deleted roles do no harm, since only "@" and the roles actually held are looked up.
    auto po = extra.find("po");
    if (po != extra.end() && po->is_object()) {
        auto entry = po->find(toStd(spaceId));
        if (entry != po->end() && entry->is_object()) {
            const CirclePerms scope = CirclePerms::inSpace(space->kind);
            auto overrideFor = [&](const QString &key) -> CircleOverride {
                auto it = entry->find(toStd(key));
                return it == entry->end() ? CircleOverride{} : CircleOverride::fromWire(*it);
            };
            const CircleOverride all = overrideFor(QStringLiteral("@"));
            // Comes before the roles so that a role can make an exception: if "@" denies write and
            // a held role allows it, the holder can write and the others cannot.
            base = base.without(all.deny & scope) | (all.allow & scope);
            CirclePerms deny, allow;
            for (const CircleRole &r : h.mine) {
                const CircleOverride o = overrideFor(r.id);
                deny = deny | o.deny;
                allow = allow | o.allow;
            }
            // The overrides of all held roles are gathered first and applied once, with allow
            // added after deny. If one role denies voice and another allows it, allow wins
            // whatever their rank, although within a single override deny wins.
            base = base.without(deny & scope) | (allow & scope);
        }
    }
    // Has to come last, or an override allowing voice would undo it.
    if (space->adminsOnly())
        base.remove(CirclePerm::voice);
    return base;
}

// Needs the roles permission and a rank strictly above the role in question; the owner needs
// neither.
bool CircleManifest::mayManageRole(const QString &actor, const QString &roleId) const {
    if (actor.isEmpty())
        return false;
    if (actor == ownerId())
        return true;
    if (!permsOf(actor).has(CirclePerm::roles))
        return false;
    const auto current = roles();
    // The holder of role 1 may manage roles 2 and below, but not role 0 or role 1 itself.
    for (int i = 0; i < int(current.size()); ++i)
        if (current[size_t(i)].id == roleId)
            return rankOf(actor) < i;
    // An id not in the list belongs to a role about to be created, so the roles permission is
    // enough.
    return true;
}

bool CircleManifest::mayOrder(const QString &actor, const QStringList &order) const {
    const auto current = roles();
    if (order.size() != qsizetype(current.size()))
        return false;
    QSet<QString> now;
    for (const CircleRole &r : current)
        now.insert(r.id);
    // Together with the length check this makes order a true rearrangement: [a, a, b] has the
    // right length for roles a, b and c, but its set differs.
    if (QSet<QString>(order.begin(), order.end()) != now)
        return false;
    if (!actor.isEmpty() && actor == ownerId())
        return true;
    if (!permsOf(actor).has(CirclePerm::roles))
        return false;
    const int rank = rankOf(actor);
    // Roles down to and including the actor's own must stay in place. With roles a, b, c, d and
    // rank 1, only c and d may swap. An admin without roles has rank -1 and may move all, while
    // someone with no role at all may move none.
    for (int i = 0; i <= rank && i < int(current.size()); ++i)
        if (order[i] != current[size_t(i)].id)
            return false;
    return true;
}

// Nobody can remove the owner or themselves. An admin can remove ordinary people, but removing
// another admin is left to the owner.
bool CircleManifest::mayRemove(const QString &remover, const QString &target) const {
    if (target.isEmpty() || target == remover || target == ownerId())
        return false;
    if (!canSign(remover))
        return false;
    return remover == ownerId() || !granted(target);
}

// Returns a changed copy of extra to hand to next; the manifest itself stays as it is, and parts
// not given keep their old value.
Json CircleManifest::withRoles(const RolesChange &c) const {
    Json e = extra;
    if (c.roles) {
        Json ro = Json::array();
        for (size_t i = 0; i < c.roles->size() && i < 30; ++i)
            ro.push_back((*c.roles)[i].toJson());
        e["ro"] = ro;
    }
    if (c.assignments) {
        Json ra = Json::object();
        for (const auto &[id, list] : *c.assignments) {
            // An account whose last role was taken away loses its entry instead of keeping an
            // empty list.
            if (list.isEmpty())
                continue;
            Json l = Json::array();
            for (const QString &r : list)
                l.push_back(toStd(r));
            ra[toStd(id)] = l;
        }
        e["ra"] = ra;
    }
    if (c.everyone) {
        Json re = Json::array();
        for (CirclePerm p : CirclePerms::order())
            if (c.everyone->has(p))
                re.push_back(toStd(QString(CirclePerms::letter(p))));
        e["re"] = re;
    }
    return e;
}

// Replaces all overrides, so map has to hold the ones to keep as well. Entries for unknown spaces
// and roles are dropped; when the same change adds or deletes some, the new lists must be passed
// in, or overrides for a new role or space would be lost.
Json CircleManifest::withOverrides(const std::map<QString, std::map<QString, CircleOverride>> &map,
                                   std::optional<std::vector<CircleRole>> rolesGiven,
                                   std::optional<std::vector<CircleSpace>> spacesGiven) const {
    const auto rs = rolesGiven ? *rolesGiven : roles();
    const auto ss = spacesGiven ? *spacesGiven : spaces;
    QSet<QString> spaceIds, keys{QStringLiteral("@")};
    for (const CircleSpace &s : ss)
        spaceIds.insert(s.id);
    for (const CircleRole &r : rs)
        keys.insert(r.id);
    Json po = Json::object();
    for (const auto &[spaceId, inner] : map) {
        if (!spaceIds.contains(spaceId))
            continue;
        Json in = Json::object();
        for (const auto &[key, o] : inner)
            if (keys.contains(key) && !o.isEmpty())
                in[toStd(key)] = toStd(o.wire());
        if (!in.empty())
            po[toStd(spaceId)] = in;
    }
    Json e = extra;
    // With nothing left to say the key is removed, so no empty object stays in the signed text.
    if (po.empty())
        e.erase("po");
    else
        e["po"] = po;
    return e;
}

// ---- spaces and settings ----

std::vector<CircleSpace> CircleManifest::ordered() const {
    std::vector<CircleSpace> out = spaces;
    // Spaces with the same order number are sorted by name without regard to case. If the names
    // match too, the stable sort keeps their place in the manifest.
    std::stable_sort(out.begin(), out.end(), [](const CircleSpace &a, const CircleSpace &b) {
        if (a.order != b.order)
            return a.order < b.order;
        return a.name.toLower() < b.name.toLower();
    });
    return out;
}

// Lists the headings set under "gp" first, in their own order, so that a heading without spaces
// can exist too.
QStringList CircleManifest::groupings() const {
    QStringList out;
    auto gp = extra.find("gp");
    if (gp != extra.end() && gp->is_array()) {
        int seen = 0;
        for (const Json &e : *gp) {
            if (seen++ >= 50)
                break;
            if (!e.is_string())
                continue;
            const QString t = textOf(e);
            if (t.size() <= 100 && !t.trimmed().isEmpty() && !out.contains(t))
                out << t;
        }
    }
    // Sections that spaces use but "gp" does not name follow in the order of the spaces. The limit
    // of 50 does not apply to them, so every section in use has its heading.
    for (const CircleSpace &s : ordered())
        if (s.section && !s.section->isEmpty() && !out.contains(*s.section))
            out << *s.section;
    return out;
}

QSet<QString> CircleManifest::removed() const {
    const QStringList list = removedInOrder();
    return QSet<QString>(list.begin(), list.end());
}

// Keeps the written order and the first of repeated ids. The owner is left out even if listed, so
// a manifest cannot remove its own owner.
QStringList CircleManifest::removedInOrder() const {
    QStringList out;
    auto rm = extra.find("rm");
    if (rm == extra.end() || !rm->is_array())
        return out;
    const QString o = ownerId();
    QSet<QString> seen;
    for (const Json &e : *rm) {
        if (!e.is_string())
            continue;
        const QString id = textOf(e);
        if (id != o && !seen.contains(id)) {
            seen.insert(id);
            out << id;
        }
    }
    return out;
}

// Maps an account to the time of its kick. Entries for the owner or without a readable time are
// skipped.
std::map<QString, qint64> CircleManifest::kicked() const {
    std::map<QString, qint64> out;
    auto kk = extra.find("kk");
    if (kk == extra.end() || !kk->is_object())
        return out;
    const QString o = ownerId();
    for (auto it = kk->begin(); it != kk->end(); ++it)
        if (auto t = jsonInteger(it.value()); t && keyText(it.key()) != o)
            out[keyText(it.key())] = *t;
    return out;
}

std::map<QString, Json> CircleManifest::plugins() const {
    std::map<QString, Json> out;
    auto pl = extra.find("pl");
    if (pl == extra.end() || !pl->is_object())
        return out;
    for (auto it = pl->begin(); it != pl->end(); ++it)
        if (it.value().is_object())
            out[keyText(it.key())] = it.value();
    return out;
}

// Has three answers: nullopt if the circle has no entry for the plugin, otherwise true or false.
// An entry without a plain true under "on" is off.
std::optional<bool> CircleManifest::pluginOn(const QString &id) const {
    const auto all = plugins();
    auto it = all.find(id);
    if (it == all.end())
        return std::nullopt;
    auto on = it->second.find("on");
    return on != it->second.end() && on->is_boolean() && on->get<bool>();
}

std::optional<QString> CircleManifest::banner() const {
    auto b = stelvane::jsonText(extra, "bn");
    if (b && b->size() <= 26000)
        return b;
    return std::nullopt;
}

std::optional<Json> CircleManifest::bannerFile() const {
    auto bf = extra.find("bf");
    if (bf != extra.end() && bf->is_object())
        return *bf;
    return std::nullopt;
}

// The file is tied to the picture by its mark. If the picture is replaced and "pf" is not, the
// marks differ and the old file is no longer offered; a missing "of" counts as different.
std::optional<Json> CircleManifest::pictureFile() const {
    auto pf = extra.find("pf");
    if (pf == extra.end() || !pf->is_object() || !picture)
        return std::nullopt;
    if (stelvane::jsonText(*pf, "of") != pictureMark(*picture))
        return std::nullopt;
    return *pf;
}

std::optional<QString> CircleManifest::inviteWord() const {
    auto w = stelvane::jsonText(extra, "iw");
    if (w && w->size() <= 32)
        return w;
    return std::nullopt;
}

// Anything missing, unreadable or below 1 comes out as 0, so callers have a single value for "no
// epoch".
qint64 CircleManifest::keyEpoch() const {
    auto ke = extra.find("ke");
    if (ke == extra.end())
        return 0;
    const qint64 e = jsonInteger(*ke).value_or(0);
    return e >= 1 ? e : 0;
}

// Six bytes of the hash, 12 hex characters, are enough to notice a changed picture without storing
// it twice.
QString CircleManifest::pictureMark(const QString &picture) {
    return NetCrypto::hex(NetCrypto::sha256(picture.toUtf8()).left(6));
}

Json CircleManifest::withGroupings(const QStringList &names) const {
    Json e = extra;
    Json gp = Json::array();
    for (int i = 0; i < names.size() && i < 50; ++i)
        gp.push_back(toStd(names[i]));
    e["gp"] = gp;
    return e;
}

// Starts from removed(), so repeated ids and the owner drop out on the way. With back set, the id
// is taken off the list again.
Json CircleManifest::withRemoved(const QString &id, bool back) const {
    QSet<QString> set = removed();
    if (back)
        set.remove(id);
    else
        set.insert(id);
    QStringList sorted(set.begin(), set.end());
    // A QSet has no fixed order, so sorting makes equal sets give the same text. The list is
    // therefore ordered by id, not by when people were removed.
    std::sort(sorted.begin(), sorted.end());
    Json rm = Json::array();
    for (const QString &s : sorted)
        rm.push_back(toStd(s));
    Json e = extra;
    e["rm"] = rm;
    return e;
}

// A second kick overwrites the earlier time, and adminChangeAllowed recognises the new kick by
// that difference.
Json CircleManifest::withKicked(const QString &id, qint64 atMs) const {
    auto map = kicked();
    map[id] = atMs;
    Json kk = Json::object();
    for (const auto &[k, t] : map)
        kk[toStd(k)] = t;
    Json e = extra;
    e["kk"] = kk;
    return e;
}

// Lays the given settings over the existing ones, so keys that are not mentioned keep their value.
Json CircleManifest::withPlugin(const QString &id, const Json &settings, bool on) const {
    auto all = plugins();
    Json s = all.count(id) ? all[id] : Json::object();
    if (settings.is_object())
        for (auto it = settings.begin(); it != settings.end(); ++it)
            s[it.key()] = it.value();
    // Set after the merge, so an "on" inside settings cannot override the argument.
    s["on"] = on;
    all[id] = s;
    Json pl = Json::object();
    for (const auto &[k, v] : all)
        pl[toStd(k)] = v;
    Json e = extra;
    e["pl"] = pl;
    return e;
}

// ---- the parsed permission reading ----

CirclePermsIndex::CirclePermsIndex(const CircleManifest &m)
    : _raw(m.raw), _ownerId(m.ownerId()), _removed(m.removed()), _everyone(m.everyone()) {
    // Grants are verified here, once, so later questions need no signature checks. The index is a
    // snapshot of m, and a newer manifest needs a new index.
    for (const auto &[id, _] : m.adminGrants)
        if (m.granted(id))
            _admins.insert(id);
    for (const CircleRole &r : m.roles())
        _rolePerms[r.id] = r.perms;
    // Held roles in rank order: the role list's order, not the assignment's.
    const auto roles = m.roles();
    for (const auto &[id, list] : m.roleAssignments())
        for (const CircleRole &r : roles)
            if (list.contains(r.id))
                _assigned[id].push_back(r.id);
    const auto po = m.overrides();
    for (const CircleSpace &s : m.spaces) {
        // The first space with an id wins, as in the search in CircleManifest::permsIn.
        if (_spaces.count(s.id))
            continue;
        Space sp{s.kind, s.adminsOnly(), {}};
        if (auto it = po.find(s.id); it != po.end())
            sp.overrides = it->second;
        _spaces[s.id] = std::move(sp);
    }
}

// The counterpart of permsFrom. held is only filled when the account has roles, so the caller must
// pass it in empty.
CirclePerms CirclePermsIndex::base(const QString &id, bool &admin, std::vector<QString> &held) const {
    admin = _admins.contains(id);
    if (auto it = _assigned.find(id); it != _assigned.end())
        held = it->second;
    if (admin && held.empty())
        return CirclePerms::all();
    CirclePerms s = _everyone;
    // at() finds every id, because _assigned was filled from the same role list as _rolePerms.
    for (const QString &r : held)
        s = s | _rolePerms.at(r);
    return admin ? s : s.without(CirclePerms::admin());
}

CirclePerms CirclePermsIndex::permsOf(const QString &id) const {
    if (id.isEmpty())
        return {};
    if (id == _ownerId)
        return CirclePerms::all();
    if (_removed.contains(id))
        return {};
    bool admin = false;
    std::vector<QString> held;
    return base(id, admin, held);
}

// The steps and their order match CircleManifest::permsIn and must stay that way, or the same
// person would get different answers depending on which one is asked.
CirclePerms CirclePermsIndex::permsIn(const QString &id, const QString &spaceId) const {
    if (id.isEmpty())
        return {};
    if (id == _ownerId)
        return CirclePerms::all();
    if (_removed.contains(id))
        return {};
    bool admin = false;
    std::vector<QString> held;
    CirclePerms p = base(id, admin, held);
    if (admin)
        return p;
    auto sp = _spaces.find(spaceId);
    if (sp == _spaces.end())
        return p;
    const CirclePerms scope = CirclePerms::inSpace(sp->second.kind);
    if (auto all = sp->second.overrides.find(QStringLiteral("@")); all != sp->second.overrides.end())
        p = p.without(all->second.deny & scope) | (all->second.allow & scope);
    CirclePerms deny, allow;
    for (const QString &r : held)
        if (auto o = sp->second.overrides.find(r); o != sp->second.overrides.end()) {
            deny = deny | o->second.deny;
            allow = allow | o->second.allow;
        }
    p = p.without(deny & scope) | (allow & scope);
    if (sp->second.adminsOnly)
        p.remove(CirclePerm::voice);
    return p;
}

// ---- the circle record ----

QString Circle::roomOf(const QString &seed) {
    // Room, key and token all come from the seed and differ through their label. A changed label
    // would give different values for every existing circle. The room uses 16 bytes, so its name
    // has 32 hex characters.
    return NetCrypto::hex(NetCrypto::derive(QByteArray::fromHex(seed.toLatin1()), QStringLiteral("circle room")).left(16));
}

QByteArray Circle::keyOf(const QString &seed) {
    return NetCrypto::derive(QByteArray::fromHex(seed.toLatin1()), QStringLiteral("circle key"));
}

QString Circle::token() const {
    return NetCrypto::hex(NetCrypto::derive(QByteArray::fromHex(seed.toLatin1()), QStringLiteral("circle token")));
}

// Refuses a record without a valid seed or a readable manifest.
std::optional<Circle> Circle::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    auto s = stelvane::jsonText(value, "s");
    if (!s || !seedPattern().match(*s).hasMatch())
        return std::nullopt;
    Circle c;
    c.seed = *s;
    // A malformed owner key is dropped, which leaves the owner empty. The record then passes the
    // comparison below only if the manifest names no owner either.
    if (auto o = stelvane::jsonText(value, "o"); o && keyPattern().match(*o).hasMatch())
        c.owner = *o;
    auto m = value.find("m");
    if (m == value.end())
        return std::nullopt;
    auto manifest = CircleManifest::fromJson(*m);
    if (!manifest || manifest->owner != c.owner)
        return std::nullopt;
    c.manifest = std::move(*manifest);
    auto mine = value.find("mine");
    c.mine = mine != value.end() && mine->is_number() && !mine->is_boolean() && mine->get<double>() == 1;
    return c;
}

Json Circle::toJson() const {
    Json j = Json::object();
    j["s"] = toStd(seed);
    j["o"] = toStd(owner);
    j["m"] = manifest.toJson();
    if (mine)
        j["mine"] = 1;
    return j;
}

Circle Circle::copyWith(std::optional<CircleManifest> m, std::optional<bool> isMine) const {
    Circle c = *this;
    if (m)
        c.manifest = std::move(*m);
    if (isMine)
        c.mine = *isMine;
    return c;
}

// Returns the updated circle, or nullopt if the held manifest should stay.
std::optional<Circle> Circle::merged(const CircleManifest &received) const {
    // Both owners are known and differ, so the received manifest must be trusted under its own
    // owner and carry a chain of moves that starts at ours. The two versions are not compared on
    // this path.
    if (received.owner != owner && !owner.isEmpty() && !received.owner.isEmpty()) {
        if (!received.trustedFor(received.owner) || received.version >= kVersionLimit ||
            !received.ownerChainFrom(owner, seed))
            return std::nullopt;
        Circle c = *this;
        c.owner = received.owner;
        c.manifest = received;
        return c;
    }
    // Without an ownership change the ordinary rules apply. They need an owner key, so a circle
    // whose owner is empty takes over nothing here.
    if (received.follows(manifest, owner))
        return copyWith(received);
    return std::nullopt;
}

// The pointer leads into this circle's manifest and becomes invalid when the manifest is replaced
// or the circle is gone.
const CircleSpace *Circle::space(const QString &id) const {
    for (const CircleSpace &s : manifest.spaces)
        if (s.id == id)
            return &s;
    return nullptr;
}

VoiceChannel Circle::channelOf(const CircleSpace &s) const {
    VoiceChannel v;
    const bool blended = s.blendGuest() || s.blendHost();
    v.seed = s.id;
    v.name = s.name;
    v.mine = false;
    // A space shared in from another circle is checked against that circle's owner. If no valid
    // key is given for it, this circle's owner is used.
    const auto hostOwner = s.blendGuest() ? s.blendHostOwner() : std::nullopt;
    v.ownerKey = hostOwner ? *hostOwner : owner;
    v.kind = s.kind;
    v.circle = seed;
    v.blended = blended;
    // The admin key is set only for an admins-only space that is not blended, and only if the
    // owner key is well formed.
    if (s.adminsOnly() && !blended && keyPattern().match(manifest.owner).hasMatch())
        v.adminKey = manifest.owner;
    return v;
}

std::vector<VoiceChannel> Circle::channels() const {
    std::vector<VoiceChannel> out;
    for (const CircleSpace &s : manifest.ordered())
        out.push_back(channelOf(s));
    return out;
}

// Uses the circle's own seed where channelOf uses a space id, so the banner has a files channel
// even in a circle without a files space.
VoiceChannel Circle::bannerChannel() const {
    VoiceChannel v;
    v.seed = seed;
    v.name = manifest.name;
    v.ownerKey = owner;
    v.kind = SpaceKind(SpaceKind::Files);
    v.circle = seed;
    return v;
}

QString Circle::link(const QString &relayHost) const {
    // The parts after # are separated by dots: c, the seed, the name and, if known, the owner key.
    // Browsers do not send that part of an address to the site, so the seed stays out of the
    // request. Base64url without padding contains no dot, so the name cannot break the format.
    QString out = siteOrigin() + QStringLiteral("/join/#c.") + seed + u'.' +
                  QString::fromLatin1(manifest.name.toUtf8().toBase64(QByteArray::Base64UrlEncoding |
                                                                     QByteArray::OmitTrailingEquals));
    if (!owner.isEmpty())
        out += u'.' + owner;
    return relayHost.isEmpty() ? out : LinkRelay::mark(out, relayHost);
}

// Takes a whole link or just the part after #. The result holds only a placeholder manifest until
// the real one is merged in.
std::optional<Circle> Circle::fromLink(const QString &text) {
    QString rest = LinkRelay::split(text).first;
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0)
        rest = rest.mid(hash + 1);
    // Name and owner are optional, but the owner is recognised only as the part after the name; an
    // empty name still needs its dot.
    static const QRegularExpression pattern(
        QStringLiteral("^c\\.([0-9a-f]{64})(?:\\.([A-Za-z0-9_-]*))?(?:\\.(0[23][0-9a-f]{64}))?\\z"));
    const auto m = pattern.match(rest);
    if (!m.hasMatch())
        return std::nullopt;
    QString name;
    QString part = m.captured(2);
    if (!part.isEmpty()) {
        // Puts back the padding that link leaves off: "QQ" becomes "QQ==", which decodes to "A".
        while (part.size() % 4)
            part += u'=';
        auto decoded = QByteArray::fromBase64Encoding(part.toLatin1(), QByteArray::Base64UrlEncoding |
                                                                           QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString s = utf8(*decoded);
            // A name that is not valid UTF-8 is dropped, and the link still works under the
            // default name.
            if (!utf8.hasError())
                name = s;
        }
    }
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Circle");
    Circle c;
    c.seed = m.captured(1);
    c.owner = m.captured(3);
    // The colour comes from the seed, so everyone who opens the link sees the same one. The owner
    // is passed on as well, because fromJson demands that record and manifest agree on it.
    c.manifest = CircleManifest::placeholder(hueOfSeed(c.seed), name, c.owner);
    return c;
}

// A rolling hash kept to 31 bits. For "ab" it is 97 * 31 + 98 = 3105, and 3105 % 12 = 9 picks
// "mint".
QString Circle::hueOfSeed(const QString &text) {
    quint32 h = 0;
    for (QChar c : text)
        h = (h * 31u + c.unicode()) & 0x7fffffffu;
    return circleHues()[int(h % 12)];
}

// Gives nullopt if the circle has no files space to put recordings in.
std::optional<RecordingsPlace> recordingsPlaceOf(const Circle &circle) {
    QStringList files;
    for (const CircleSpace &sp : circle.manifest.ordered())
        if (sp.kind == SpaceKind::Files)
            files << sp.id;
    if (files.isEmpty())
        return std::nullopt;
    const auto all = circle.manifest.plugins();
    const auto found = all.find(QStringLiteral("recordcall"));
    const stelvane::Json settings = found == all.end() ? stelvane::Json::object() : found->second;
    const std::optional<QString> space = settings.is_object() ? stelvane::jsonText(settings, "space") : std::nullopt;
    std::optional<QString> folder;
    if (settings.is_object() && settings.contains("folder"))
        folder = SpaceFile::cleanFolder(settings["folder"]);
    // The space from the plugin's settings counts only while it is still one of the files spaces;
    // otherwise the first in display order is used. A missing folder, or one that is empty after
    // cleaning, becomes "Recordings".
    return RecordingsPlace{space && files.contains(*space) ? *space : files.front(),
                           folder && !folder->isEmpty() ? *folder : QStringLiteral("Recordings")};
}

} // namespace quorvel
