/*
 * Reads and writes the welcome settings held in a manifest's extra JSON, works out the relay room
 * of a read-only space, and compares two manifests to list what changed. Space ids are checked
 * against the manifest's spaces on each read, so a setting that points to a deleted space counts
 * as unset without being cleaned up. The with... functions work on a copy of extra and keep its
 * other keys; nothing takes effect until the caller stores the result.
 */
#include "quorvel_messaging/circles/welcome.h"

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circles.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;

namespace {

// An absent or malformed "wl" becomes an empty object, so callers can look up its fields without
// checking first.
Json wlOf(const CircleManifest &m) {
    auto it = m.extra.find("wl");
    return it != m.extra.end() && it->is_object() ? *it : Json::object();
}

bool names(const CircleManifest &m, const QString &id) {
    for (const CircleSpace &s : m.spaces)
        if (s.id == id)
            return true;
    return false;
}

const CircleSpace *spaceIn(const CircleManifest &m, const QString &id) {
    for (const CircleSpace &s : m.spaces)
        if (s.id == id)
            return &s;
    return nullptr;
}

bool guestOnly(const CircleSpace &s) { return s.blendGuest() && !s.extra.contains("bl"); }

} // namespace

namespace CircleWelcome {

QString welcomeText(const CircleManifest &m) {
    // The cap is applied on reading too, as a manifest may hold a longer text than withWelcome
    // would write.
    const auto t = stelvane::jsonText(wlOf(m), "t");
    return t ? t->trimmed().left(mostWelcomeChars) : QString();
}

std::optional<QString> welcomeSpace(const CircleManifest &m) {
    auto s = stelvane::jsonText(wlOf(m), "s");
    if (s && names(m, *s))
        return s;
    return std::nullopt;
}

// Three cases: "none" turns the greeting off, the id of an existing space is used, and an absent
// or outdated id falls back to the general space.
std::optional<QString> greetSpace(const CircleManifest &m) {
    auto gr = stelvane::jsonText(m.extra, "gr");
    if (gr == u"none")
        return std::nullopt;
    if (gr && names(m, *gr))
        return gr;
    return generalSpace(m);
}

// Takes the first match in display order by name, ignoring case and outer blanks, so " General "
// counts. File spaces, read-only spaces and those with a "bl" or "bg" entry are passed over.
std::optional<QString> generalSpace(const CircleManifest &m) {
    for (const CircleSpace &s : m.ordered())
        if (s.name.trimmed().toLower() == u"general" && !(s.kind == SpaceKind(SpaceKind::Files)) && !readOnlyOf(s) &&
            !s.extra.contains("bl") && !s.extra.contains("bg"))
            return s.id;
    return std::nullopt;
}

std::optional<QString> systemSpace(const CircleManifest &m) {
    auto sy = stelvane::jsonText(m.extra, "sy");
    if (!sy)
        return std::nullopt;
    const CircleSpace *s = spaceIn(m, *sy);
    // The space must still be read-only. If that is switched off, the stored id stays but has no
    // effect.
    if (!s || !readOnlyOf(*s))
        return std::nullopt;
    return sy;
}

Json withWelcome(const CircleManifest &m, const std::optional<QString> &space, const QString &text) {
    Json out = m.extra.is_object() ? m.extra : Json::object();
    out.erase("wl");
    const QString t = text.trimmed();
    // With neither words nor a space, "wl" is left out entirely instead of being stored as an
    // empty object.
    if (t.isEmpty() && !space)
        return out;
    Json wl = Json::object();
    if (!t.isEmpty())
        wl["t"] = toStd(t.left(mostWelcomeChars));
    if (space)
        wl["s"] = toStd(*space);
    out["wl"] = wl;
    return out;
}

Json withGreetSpace(const CircleManifest &m, const std::optional<QString> &space) {
    Json out = m.extra.is_object() ? m.extra : Json::object();
    // Having no space is written as "none". Erasing the key would instead bring back greetSpace's
    // fallback to the general space.
    out["gr"] = toStd(space.value_or(QStringLiteral("none")));
    return out;
}

Json withSystemSpace(const CircleManifest &m, const std::optional<QString> &space) {
    Json out = m.extra.is_object() ? m.extra : Json::object();
    out.erase("sy");
    if (space)
        out["sy"] = toStd(*space);
    return out;
}

} // namespace CircleWelcome

QString welcomeFor(const QString &words, const QString &name) {
    const QString n = name.trimmed();
    // The copy is needed because replace() changes the string in place. "Hi {name}" with a blank
    // name gives "Hi friend".
    QString out = words;
    return out.replace(QStringLiteral("{name}"), n.isEmpty() ? QStringLiteral("friend") : n);
}

bool readOnlyOf(const CircleSpace &space) {
    auto it = space.extra.find("rdo");
    // Only a JSON true counts; a number or the string "true" leaves the space writable.
    return it != space.extra.end() && it->is_boolean() && it->get<bool>();
}

std::optional<ReadOnlyRoom> readOnlyRoomOf(const CircleManifest &m, const CircleSpace &space) {
    // The owner must be 66 lowercase hex characters, 33 bytes. The \z rejects a trailing newline,
    // which $ would let through.
    static const QRegularExpression ownerKey(QStringLiteral("^0[23][0-9a-f]{64}\\z"));
    if (!readOnlyOf(space) || !ownerKey.match(m.owner).hasMatch())
        return std::nullopt;
    auto spaceBytes = hexBytes(space.id);
    if (!spaceBytes)
        return std::nullopt;
    const QByteArray base = NetCrypto::derive(*spaceBytes, QStringLiteral("read-only room")).left(16);
    const QByteArray owner = QByteArray::fromHex(m.owner.toLatin1());
    ReadOnlyRoom r;
    // The room id depends on both the space and the owner, so a new owner means a new room while
    // the base stays the same. Changing the label, the prefix, the order of the parts or either
    // cut to 16 bytes would lead to a different room from the one other devices compute.
    r.room = NetCrypto::hex(NetCrypto::sha256(QByteArrayLiteral("quorvel-ro|") + base + owner).left(16));
    r.base = NetCrypto::hex(base);
    r.owner = m.owner;
    r.grantsVersion = m.grantsVersion;
    r.grants = m.adminGrants;
    r.grantsSig = m.grantsSig;
    return r;
}

// Notes come out grouped: bans, kicks, new admins, former admins, blends added, blends left. All
// carry the same time, and other note kinds are not produced here.
std::vector<CircleSystemNote> systemNotesBetween(const CircleManifest &a, const CircleManifest &b, qint64 at,
                                                 const std::function<QString(const QString &)> &nameOf) {
    std::vector<CircleSystemNote> out;
    const QSet<QString> ra = a.removed(), rb = b.removed();
    // In the order the new manifest lists them, each once.
    QSet<QString> noted;
    if (auto rm = b.extra.find("rm"); rm != b.extra.end() && rm->is_array())
        for (const Json &e : *rm) {
            const QString id = e.is_string() ? toQString(e.get<std::string>()) : QString();
            if (rb.contains(id) && !ra.contains(id) && !noted.contains(id)) {
                noted.insert(id);
                out.push_back({SystemNoteKind::removed, id, nameOf(id), at, {}});
            }
        }
    const auto ka = a.kicked(), kb = b.kicked();
    for (const auto &[id, when] : kb) {
        auto old = ka.find(id);
        // A repeated kick is noted only when its time has moved on: 100 to 200 gives a note, 100
        // to 100 none. A ban hides the kick, so one person does not get both lines.
        if ((old == ka.end() || when > old->second) && !rb.contains(id))
            out.push_back({SystemNoteKind::kicked, id, nameOf(id), at, {}});
    }
    for (const auto &[id, _] : b.adminGrants)
        if (b.granted(id) && !a.granted(id))
            out.push_back({SystemNoteKind::admin, id, nameOf(id), at, {}});
    // An admin who is banned gets only the ban note. Asking granted() rather than looking for an
    // entry means a listed grant that does not hold counts for nothing.
    for (const auto &[id, _] : a.adminGrants)
        if (a.granted(id) && !b.granted(id) && !rb.contains(id))
            out.push_back({SystemNoteKind::unadmin, id, nameOf(id), at, {}});
    // The pointers lead into the caller's manifests, which outlive this call.
    auto guests = [](const CircleManifest &m) {
        std::vector<const CircleSpace *> list;
        for (const CircleSpace &s : m.spaces)
            if (guestOnly(s))
                list.push_back(&s);
        return list;
    };
    auto hostName = [](const CircleSpace &s) {
        // at() throws when "bg" is absent, so this is called only for spaces that guests() has
        // picked.
        return stelvane::jsonText(s.extra.at("bg"), "hn").value_or(QString());
    };
    // Looks at the guest state as well as the id, so a space found in both manifests is still
    // noted when it becomes or stops being guest-only.
    auto isGuestIn = [](const CircleManifest &m, const QString &id) {
        const CircleSpace *s = spaceIn(m, id);
        return s && guestOnly(*s);
    };
    for (const CircleSpace *s : guests(b))
        if (!isGuestIn(a, s->id))
            out.push_back({SystemNoteKind::blendAdded, s->id, s->name, at, hostName(*s)});
    for (const CircleSpace *s : guests(a))
        if (!isGuestIn(b, s->id))
            out.push_back({SystemNoteKind::blendLeft, s->id, s->name, at, hostName(*s)});
    return out;
}

} // namespace quorvel
