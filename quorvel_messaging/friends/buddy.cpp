/*
 * Turns friend records between their stored JSON form and Buddy values, and reads a few facts out
 * of them. Loading goes from the list text through buddiesFromText, which hands each array element
 * to Buddy::fromJson; saving runs the other way through Buddy::toJson and buddiesToText. Both
 * directions share the same short JSON keys, so a key changed on one side must change on the
 * other. The optional parts of a record are checked one by one while reading, and a part that does
 * not fit is left out without losing the record. The home record is kept as raw JSON and its
 * fields are checked only when asked for.
 */
#include "quorvel_messaging/friends/buddy.h"

#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_messaging/net/home_record.h"
#include "stelvane_base/dev_log.h"

#include <cmath>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

// A text as it stands; any other value in its JSON text form; empty when absent.
QString textForm(const Json &m, const char *key) {
    // An absent key and an explicit null both give empty text, while a number such as 12 gives
    // "12" instead of being refused.
    if (!m.contains(key) || m[key].is_null())
        return {};
    const Json &v = m[key];
    if (v.is_string())
        return toQString(v.get<std::string>());
    return QString::fromUtf8(stelvane::dumpJson(v));
}

QString textOnly(const Json &m, const char *key) { return stelvane::jsonText(m, key).value_or(QString()); }

} // namespace

// Gives nothing when the value is not an object or when "u", "i" or "k" is missing or not text.
// Throws BuddyReadError when "a" is present but not a number, so callers must handle both
// outcomes.
std::optional<Buddy> Buddy::fromJson(const Json &m) {
    if (!m.is_object())
        return std::nullopt;
    for (const char *k : {"u", "i", "k"})
        if (!m.contains(k) || !m[k].is_string())
            return std::nullopt;
    Buddy b;
    b.username = textOnly(m, "u");
    b.id = textOnly(m, "i");
    b.key = textOnly(m, "k");
    b.name = textForm(m, "n");
    b.bio = textForm(m, "b");
    // A record without a state counts as "yes", the state Buddies::friends() selects.
    b.state = (m.contains("s") && !m["s"].is_null()) ? textForm(m, "s") : QStringLiteral("yes");
    if (m.contains("a") && !m["a"].is_null()) {
        const Json &a = m["a"];
        if (!a.is_number())
            throw BuddyReadError("friend record: \"a\" is not a number");
        // The whole-number reading comes first because a double cannot hold every 64-bit integer
        // exactly. Otherwise the fraction is cut toward zero: 12.9 gives 12.
        if (const auto whole = stelvane::jsonInteger(a))
            b.a = *whole;
        else
            b.a = qint64(std::trunc(a.get<double>()));
    }
    if (m.contains("p") && m["p"].is_string()) {
        const QString p = toQString(m["p"].get<std::string>());
        if (p.size() <= kMostPicture)
            b.picture = p;
    }
    b.status = textForm(m, "st");
    if (m.contains("l") && m["l"].is_object()) {
        int looked = 0;
        // The limit counts entries looked at, not entries kept, so a value that is not text or is
        // too long still uses up a place.
        for (auto it = m["l"].begin(); it != m["l"].end() && looked < kMostLinks; ++it, ++looked) {
            if (!it.value().is_string())
                continue;
            const QString v = toQString(it.value().get<std::string>());
            if (v.size() <= kMostLinkValue)
                b.links.append({toQString(it.key()), v});
        }
    }
    if (m.contains("cx"))
        b.cosmetics = Cosmetics::fromJson(m["cx"]).value_or(Cosmetics{});
    if (m.contains("h") && m["h"].is_object())
        b.home = m["h"];
    if (m.contains("ck")) {
        const Json &ck = m["ck"];
        // The value true is read as "ok"; toJson then writes it back as text. Text other than the
        // three known words leaves the field unset.
        if (ck.is_boolean() && ck.get<bool>())
            b.check = QStringLiteral("ok");
        else if (ck.is_string()) {
            const QString c = toQString(ck.get<std::string>());
            if (c == QLatin1String("ok") || c == QLatin1String("other") || c == QLatin1String("nobody"))
                b.check = c;
        }
    }
    if (m.contains("bp") && m["bp"].is_string()) {
        const QString bp = toQString(m["bp"].get<std::string>());
        if (ProfilePictures::goodBanner(bp))
            b.banner = bp;
    }
    if (m.contains("ol"))
        b.own = OwnLink::listOf(m["ol"]).value_or(QList<OwnLink>());
    if (m.contains("w") && m["w"].is_array()) {
        int looked = 0;
        for (const Json &e : m["w"]) {
            if (looked++ >= kMostFormer)
                break;
            if (e.is_string())
                b.w.append(toQString(e.get<std::string>()));
        }
    }
    if (m.contains("sw") && m["sw"].is_object())
        b.wallet = m["sw"];
    return b;
}

// The first seven keys are written even when their values are empty; the rest appear only when
// they hold something, which fromJson reads back as the same defaults. Only keys named here
// survive a load followed by a save, so a new field needs a line in both methods.
Json Buddy::toJson() const {
    Json m = Json::object();
    m["u"] = toStd(username);
    m["i"] = toStd(id);
    m["k"] = toStd(key);
    m["n"] = toStd(name);
    m["b"] = toStd(bio);
    m["s"] = toStd(state);
    m["a"] = a;
    if (!picture.isEmpty())
        m["p"] = toStd(picture);
    if (!status.isEmpty())
        m["st"] = toStd(status);
    if (!links.isEmpty()) {
        Json l = Json::object();
        for (const auto &[k, v] : links)
            l[toStd(k)] = toStd(v);
        m["l"] = l;
    }
    if (!cosmetics.isEmpty())
        m["cx"] = cosmetics.toJson();
    if (home)
        m["h"] = *home;
    if (!check.isEmpty())
        m["ck"] = toStd(check);
    if (!banner.isEmpty())
        m["bp"] = toStd(banner);
    if (!own.isEmpty()) {
        Json ol = Json::array();
        for (const OwnLink &o : own)
            ol.push_back(o.toJson());
        m["ol"] = ol;
    }
    if (!w.isEmpty()) {
        Json list = Json::array();
        for (const QString &x : w)
            list.push_back(toStd(x));
        m["w"] = list;
    }
    if (wallet)
        m["sw"] = *wallet;
    return m;
}

QString Buddy::shown() const { return names::bareName(name.isEmpty() ? username : name); }

// Gives 0 when there is no home record or its "n" is not an integer; a fractional number is not
// rounded.
qint64 Buddy::homeCount() const {
    if (!home || !home->is_object() || !home->contains("n"))
        return 0;
    const Json &n = (*home)["n"];
    if (!n.is_number_integer() && !n.is_number_unsigned())
        return 0;
    return stelvane::jsonInteger(n).value_or(0);
}

// No value means there is no address array at all; an empty list means the array is there but
// holds no text. Elements of other types are passed over.
std::optional<QStringList> Buddy::homeAddresses() const {
    if (!home || !home->is_object() || !home->contains("h") || !(*home)["h"].is_array())
        return std::nullopt;
    QStringList out;
    for (const Json &e : (*home)["h"])
        if (e.is_string())
            out.append(toQString(e.get<std::string>()));
    return out;
}

QString Buddy::homeHost() const {
    for (const QString &a : homeAddresses().value_or(QStringList())) {
        // An address that yields no host is skipped, so the result comes from the first usable one
        // in stored order.
        const QString host = hostOfHome(a);
        if (!host.isEmpty())
            return host;
    }
    return {};
}

// Reads what it can: for three records, one lacking "k" and one with text in "a", the result holds
// one Buddy and skipped is set to 2. The skipped pointer may be null.
QList<Buddy> buddiesFromText(const QString &text, int *skipped) {
    QList<Buddy> out;
    int bad = 0;
    const auto parsed = stelvane::parseJson(text.toUtf8());
    if (!parsed || !parsed->is_array()) {
        if (!text.trimmed().isEmpty() && text.trimmed() != QLatin1String("[]"))
            stelvane::devLog(QStringLiteral("buddies"), QStringLiteral("the stored friend list is not a JSON list"));
        if (skipped)
            *skipped = 0;
        return out;
    }
    for (const Json &e : *parsed) {
        // The catch sits inside the loop so that a throwing record costs only itself and the ones
        // after it are still read.
        try {
            if (auto b = Buddy::fromJson(e))
                out.append(*b);
            else
                ++bad;
        } catch (const BuddyReadError &error) {
            ++bad;
            stelvane::devLog(QStringLiteral("buddies"), QString::fromUtf8(error.what()));
        }
    }
    if (bad)
        stelvane::devLog(QStringLiteral("buddies"), QStringLiteral("skipped %1 unreadable friend records").arg(bad));
    if (skipped)
        *skipped = bad;
    return out;
}

QString buddiesToText(const QList<Buddy> &list) {
    Json arr = Json::array();
    for (const Buddy &b : list)
        arr.push_back(b.toJson());
    return QString::fromUtf8(stelvane::dumpJson(arr));
}

} // namespace quorvel
