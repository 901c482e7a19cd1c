/*
 * Builds, reads and writes the records that carry a blend. The fromJson readers return nothing
 * when an essential field is missing or malformed, and mend lesser fields with defaults, cuts or
 * omissions. Host and guest records live as JSON in a space's extra data, and the SpaceBlend
 * functions parse them anew on each call. An invite travels as a link with a packed payload, which
 * parse() turns back into fields. The random invite key ties the parts together: the invited
 * place, the guest record and the invite all hold it, and their shared id is a hash of it.
 */
#include "quorvel_messaging/circles/blend.h"

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/friends/link_relay.h"
#include "quorvel_messaging/net/site_host.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;

namespace {

std::optional<qint64> integerAt(const Json &v, const char *key) {
    auto it = v.find(key);
    if (it == v.end())
        return std::nullopt;
    return jsonInteger(*it);
}

qint64 nowMs() { return stelvane::Clock::instance().nowMs(); }

// 32 bytes as 64 lowercase hex digits. Capitals are refused, so one key has one spelling and plain
// string comparison is enough.
bool isKey(const QString &t) {
    if (t.size() != 64)
        return false;
    for (QChar c : t)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// A compressed elliptic-curve public key: 02 or 03 followed by 32 bytes. \z is used because $
// would also accept a final newline.
bool isOwnerKey(const QString &t) {
    static const QRegularExpression key(QStringLiteral("^0[23][0-9a-f]{64}\\z"));
    return key.match(t).hasMatch();
}

// Entries that are not strings or are longer than 64 characters are dropped first, and the rest is
// then cut to the limit.
QStringList idsOf(const Json &v, int most = 40) {
    QStringList out;
    if (!v.is_array())
        return out;
    for (const Json &x : v)
        if (x.is_string()) {
            const QString s = toQString(x.get<std::string>());
            if (s.size() <= 64)
                out << s;
        }
    return out.mid(0, most);
}

Json idsJson(const QStringList &ids) {
    Json a = Json::array();
    for (const QString &i : ids)
        a.push_back(toStd(i));
    return a;
}

// Trims before cutting, so leading spaces do not use up the limit; a missing or blank text gives
// the fallback.
QString textOr(const Json &v, const char *key, const QString &fallback, int most) {
    auto t = stelvane::jsonText(v, key);
    const QString s = t ? t->trimmed().left(most) : QString();
    return s.isEmpty() ? fallback : s;
}

// A missing or non-integer time reads as 0, which the records treat as "not set".
qint64 timeOf(const Json &v, const char *key) {
    auto it = v.find(key);
    return it == v.end() ? 0 : jsonInteger(*it).value_or(0);
}

QString randomKey() { return NetCrypto::hex(NetCrypto::randomBytes(32)); }

// The link's text fields are separated by NUL, so a NUL inside a name would shift every field
// after it.
QString clean(const QString &text) {
    QString t = text;
    t.replace(QChar(0), u' ');
    return t.trimmed();
}

const QStringList &linkStarts() {
    // The site links are written with, and its short second address.
    static const QStringList starts{siteOrigin() + QStringLiteral("/join/#b."),
                                    QStringLiteral("https://qvl.link/join/#b.")};
    return starts;
}

} // namespace

// Six bytes of the hash give 12 hex digits. The prefix is part of the hashed text, so changing it
// would change every id.
QString blendIdOf(const QString &inviteKey) {
    return NetCrypto::hex(NetCrypto::sha256((QStringLiteral("quorvel-blend id|") + inviteKey).toUtf8()).left(6));
}

QString blendHueOf(const Json &v) {
    if (v.is_string()) {
        const QString h = toQString(v.get<std::string>());
        if (isCircleHue(h))
            return h;
    }
    return QStringLiteral("indigo");
}

// ---- invited circles ----

BlendCircle BlendCircle::invite(const QString &to) {
    // The joined time j stays 0, which is what marks the place as still waiting.
    BlendCircle c;
    c.x = randomKey();
    c.t = nowMs();
    c.to = to.trimmed().left(60);
    return c;
}

// Only a waiting place with a known invite time can lapse, and at exactly seven days it has not
// yet done so.
bool BlendCircle::lapsed(qint64 now) const { return j == 0 && t > 0 && now - t > kBlendInviteLifeMs; }

int BlendCircle::daysLeft(qint64 now) const {
    if (t <= 0)
        return 7;
    // Rounds to the nearest day: an invite made 2.4 days ago has 4.6 left and shows 5. The clamp
    // keeps a time in the future from showing more than 7, and a lapsed one from going below 0.
    const double days = std::round(double(t - now + kBlendInviteLifeMs) / 86400000.0);
    return int(std::clamp(days, 0.0, 7.0));
}

// Hue, joined time and name keep their old values when not given, but mods and owner key are
// always replaced; a caller who wants to keep those must pass the current ones.
BlendCircle BlendCircle::copyWith(std::optional<QString> hue, std::optional<qint64> joined, QStringList mods,
                                  std::optional<QString> name, QString ownerKey) const {
    BlendCircle c = *this;
    if (hue)
        c.h = *hue;
    if (joined)
        c.j = *joined;
    if (name)
        c.n = *name;
    c.m = std::move(mods);
    c.o = std::move(ownerKey);
    return c;
}

Json BlendCircle::toJson() const {
    // Fields at their empty or zero default are left out, and fromJson() restores the same
    // defaults.
    Json j2 = Json::object();
    j2["x"] = toStd(x);
    if (!n.isEmpty())
        j2["n"] = toStd(n);
    j2["h"] = toStd(h);
    if (!o.isEmpty())
        j2["o"] = toStd(o);
    if (j > 0)
        j2["j"] = j;
    if (!m.isEmpty())
        j2["m"] = idsJson(m);
    if (t > 0)
        j2["t"] = t;
    if (!to.isEmpty())
        j2["to"] = toStd(to);
    return j2;
}

std::optional<BlendCircle> BlendCircle::fromJson(const Json &v) {
    if (!v.is_object())
        return std::nullopt;
    // The invite key is the one field without a fallback: it gives the place its id and, in the
    // rosters, its box.
    auto x = stelvane::jsonText(v, "x");
    if (!x || !isKey(*x))
        return std::nullopt;
    BlendCircle c;
    c.x = *x;
    c.n = textOr(v, "n", QString(), 100);
    c.h = blendHueOf(v.contains("h") ? v["h"] : Json());
    const QString o = stelvane::jsonText(v, "o").value_or(QString());
    // A malformed owner key is blanked and the place itself is kept.
    c.o = isOwnerKey(o) ? o : QString();
    c.j = timeOf(v, "j");
    c.m = idsOf(v.contains("m") ? v["m"] : Json());
    c.t = timeOf(v, "t");
    c.to = textOr(v, "to", QString(), 60);
    return c;
}

// ---- the host record ----

BlendHost BlendHost::fresh() { return BlendHost{1, randomKey(), {}}; }

// The epoch and the key change together, so the new key never goes under the old epoch number;
// withCircles() keeps both.
BlendHost BlendHost::rotated(std::vector<BlendCircle> circles) const { return BlendHost{e + 1, randomKey(), std::move(circles)}; }

BlendHost BlendHost::withCircles(std::vector<BlendCircle> circles) const { return BlendHost{e, k, std::move(circles)}; }

// The pointer leads into this record's own vector, so it must not be used after the record is
// destroyed or its list is changed.
const BlendCircle *BlendHost::byId(const QString &id) const {
    for (const BlendCircle &x : c)
        if (blendIdOf(x.x) == id)
            return &x;
    return nullptr;
}

std::vector<BlendCircle> BlendHost::joined() const {
    std::vector<BlendCircle> out;
    for (const BlendCircle &x : c)
        if (x.j != 0)
            out.push_back(x);
    return out;
}

std::vector<BlendCircle> BlendHost::waiting() const {
    std::vector<BlendCircle> out;
    for (const BlendCircle &x : c)
        if (x.j == 0)
            out.push_back(x);
    return out;
}

int BlendHost::room() const { return std::clamp(kMostBlendCircles - int(c.size()), 0, 8); }

Json BlendHost::toJson() const {
    Json list = Json::array();
    for (const BlendCircle &x : c)
        list.push_back(x.toJson());
    return Json{{"e", e}, {"k", toStd(k)}, {"c", list}};
}

std::optional<BlendHost> BlendHost::fromJson(const Json &v) {
    if (!v.is_object())
        return std::nullopt;
    auto e = integerAt(v, "e");
    auto k = stelvane::jsonText(v, "k");
    if (!e || *e < 1 || !k || !isKey(*k))
        return std::nullopt;
    BlendHost h{*e, *k, {}};
    if (auto c = v.find("c"); c != v.end() && c->is_array()) {
        int i = 0;
        for (const Json &x : *c) {
            // Entries are counted before they are checked. Of nine entries with two malformed
            // among the first seven, five are kept and the last two are never looked at.
            if (i++ >= kMostBlendCircles)
                break;
            auto entry = BlendCircle::fromJson(x);
            if (!entry)
                continue;
            // When an invite key repeats, the first entry wins, so byId() has one place to find
            // per key.
            bool repeat = false;
            for (const BlendCircle &y : h.c)
                repeat = repeat || y.x == entry->x;
            if (!repeat)
                h.c.push_back(*entry);
        }
    }
    return h;
}

// ---- the guest record ----

Json BlendGuest::toJson() const { return Json{{"x", toStd(x)}, {"ho", toStd(ho)}, {"hn", toStd(hn)}, {"hh", toStd(hh)}}; }

std::optional<BlendGuest> BlendGuest::fromJson(const Json &v) {
    if (!v.is_object())
        return std::nullopt;
    auto x = stelvane::jsonText(v, "x");
    auto ho = stelvane::jsonText(v, "ho");
    if (!x || !isKey(*x) || !ho || !isOwnerKey(*ho))
        return std::nullopt;
    return BlendGuest{*x, *ho, textOr(v, "hn", QStringLiteral("Circle"), 100), blendHueOf(v.contains("hh") ? v["hh"] : Json())};
}

namespace SpaceBlend {

std::optional<BlendHost> hostOf(const CircleSpace &space) {
    auto it = space.extra.find("bl");
    return it == space.extra.end() ? std::nullopt : BlendHost::fromJson(*it);
}

// A readable host record takes precedence: a space that has both is treated as the host and its
// guest record is ignored.
std::optional<BlendGuest> guestOf(const CircleSpace &space) {
    if (hostOf(space))
        return std::nullopt;
    auto it = space.extra.find("bg");
    return it == space.extra.end() ? std::nullopt : BlendGuest::fromJson(*it);
}

bool isBlend(const CircleSpace &space) { return hostOf(space) || guestOf(space); }

bool isBlended(const CircleSpace &space) {
    if (guestOf(space))
        return true;
    // Hosting alone is not enough; at least one invited circle must have joined.
    const auto host = hostOf(space);
    return host && !host->joined().empty();
}

// Works on a copy, so the change takes effect only if the caller keeps the returned space. No host
// means the record is removed.
CircleSpace withBlendHost(const CircleSpace &space, const std::optional<BlendHost> &host) {
    CircleSpace s = space;
    if (host)
        s.extra["bl"] = host->toJson();
    else
        s.extra.erase("bl");
    return s;
}

CircleSpace withBlendGuest(const CircleSpace &space, const BlendGuest &guest) {
    CircleSpace s = space;
    s.extra["bg"] = guest.toJson();
    return s;
}

} // namespace SpaceBlend

// ---- roster members ----

Json BlendMember::toJson() const {
    Json j2 = Json::object();
    j2["i"] = toStd(i);
    j2["n"] = toStd(n);
    j2["h"] = toStd(h);
    if (!m.isEmpty())
        j2["m"] = idsJson(m);
    if (j > 0)
        j2["j"] = j;
    return j2;
}

std::optional<BlendMember> BlendMember::fromJson(const Json &v) {
    if (!v.is_object())
        return std::nullopt;
    auto i = stelvane::jsonText(v, "i");
    auto n = stelvane::jsonText(v, "n");
    // Unlike a place, a member must have a name. The id limit of 16 leaves room for both "h" and
    // the 12-digit place ids.
    if (!i || i->size() > 16 || !n || n->trimmed().isEmpty())
        return std::nullopt;
    BlendMember b;
    b.i = *i;
    b.n = n->left(40);
    b.h = blendHueOf(v.contains("h") ? v["h"] : Json());
    b.m = idsOf(v.contains("m") ? v["m"] : Json());
    const qint64 j = timeOf(v, "j");
    b.j = j >= 1 ? j : 0;
    return b;
}

// ---- invites ----

QString BlendInvite::link(const QString &relayHost) const {
    // The fixed part is 102 bytes: a format byte of 2, the space at 1, the key at 33, the owner
    // key at 65 and the time at 98. The space and key must be 64 hex digits and the owner key 66,
    // or every later offset moves and parse() reads the wrong bytes.
    QByteArray p;
    p.append(char(2));
    p.append(QByteArray::fromHex(space.toLatin1()));
    p.append(QByteArray::fromHex(key.toLatin1()));
    p.append(QByteArray::fromHex(hostOwner.toLatin1()));
    // The time is sent in whole seconds, high byte first, so 1700000000123 comes back as
    // 1700000000000.
    const quint32 s = quint32(at / 1000);
    p.append(char((s >> 24) & 255)).append(char((s >> 16) & 255)).append(char((s >> 8) & 255)).append(char(s & 255));
    // Voice is sent as an empty kind, which parse() reads as Voice again. The order kind, hue,
    // host name, blend name must match the part numbers there.
    const QString kindName = kind == SpaceKind(SpaceKind::Voice) ? QString() : kind.name();
    p.append((kindName + QChar(0) + hostHue + QChar(0) + clean(hostName) + QChar(0) + clean(name)).toUtf8());
    const QString out = siteOrigin() + QStringLiteral("/join/#b.") +
                        QString::fromLatin1(p.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    return relayHost.isEmpty() ? out : LinkRelay::mark(out, relayHost);
}

QString BlendInvite::words(const QString &relayHost) const {
    return hostName + QStringLiteral(" invites your circle into ") + name + QStringLiteral(", a blend on Stelvane: ") +
           link(relayHost);
}

std::optional<BlendInvite> BlendInvite::parse(const QString &input) {
    QString text = input.trimmed();
    qsizetype first = -1;
    // Takes whichever known address comes first in the text and cuts at the next white space, so a
    // link inside a longer message is found.
    for (const QString &start : linkStarts()) {
        const qsizetype at = text.indexOf(start);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    if (first >= 0) {
        text = text.mid(first);
        static const QRegularExpression space(QStringLiteral("\\s"));
        const qsizetype ws = text.indexOf(space);
        if (ws >= 0)
            text = text.left(ws);
    }
    // The relay mark has to come off before matching, since the first pattern must reach the very
    // end of the text.
    text = LinkRelay::split(text).first;
    if (const qsizetype hash = text.indexOf(u'#'); hash >= 0)
        text = text.mid(hash + 1);
    static const QRegularExpression whole(QStringLiteral("^b\\.([A-Za-z0-9_-]{40,})\\z"));
    static const QRegularExpression anywhere(QStringLiteral("b\\.([A-Za-z0-9_-]{40,})"));
    // The exact form is tried first; failing that, a payload anywhere in the text will do. The
    // 40-character minimum keeps short words after "b." from matching.
    auto m = whole.match(text);
    if (!m.hasMatch())
        m = anywhere.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString group = m.captured(1);
    // link() leaves off the trailing equals signs, so they are put back: 42 characters get two.
    while (group.size() % 4)
        group += u'=';
    auto decoded = QByteArray::fromBase64Encoding(group.toLatin1(), QByteArray::Base64UrlEncoding |
                                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    const QByteArray p = decoded.decoded;
    BlendInvite in;
    // The first byte tells the forms apart: a brace opens a JSON invite, and the packed form
    // starts with the byte 2.
    if (p.at(0) == '{') {
        auto j = stelvane::parseJson(p);
        if (!j || !j->is_object())
            return std::nullopt;
        auto s = stelvane::jsonText(*j, "s");
        auto x = stelvane::jsonText(*j, "x");
        auto o = stelvane::jsonText(*j, "o");
        if (!s || !isKey(*s) || !x || !isKey(*x) || !o || !isOwnerKey(*o))
            return std::nullopt;
        // The JSON form sets no time, so at stays 0 and lapsed() is never true for such an invite.
        in.space = *s;
        in.key = *x;
        in.hostOwner = *o;
        in.hostName = textOr(*j, "hn", QStringLiteral("Circle"), 100);
        in.hostHue = blendHueOf(j->contains("hh") ? (*j)["hh"] : Json());
        in.name = textOr(*j, "n", QStringLiteral("Blend"), 100);
        in.kind = SpaceKind::of(j->contains("k") ? (*j)["k"] : Json());
        return in;
    }
    if (p.size() < 102 || p.at(0) != 2)
        return std::nullopt;
    // Only the owner key needs checking here, for its leading 02 or 03; any 32 bytes make a
    // well-formed space or key.
    const QString owner = QString::fromLatin1(p.mid(65, 33).toHex());
    if (!isOwnerKey(owner))
        return std::nullopt;
    in.space = QString::fromLatin1(p.mid(1, 32).toHex());
    in.key = QString::fromLatin1(p.mid(33, 32).toHex());
    in.hostOwner = owner;
    // Read as unsigned, because a byte above 127 in a signed char would spread its sign over the
    // higher bits of the time.
    const auto *b = reinterpret_cast<const unsigned char *>(p.constData());
    in.at = qint64((quint32(b[98]) << 24) | (quint32(b[99]) << 16) | (quint32(b[100]) << 8) | quint32(b[101])) * 1000;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QStringList parts = QString(utf8(p.mid(102))).split(QChar(0));
    // Fields missing at the end read as empty and then get the defaults below.
    auto part = [&](int i) { return i < parts.size() ? parts[i] : QString(); };
    in.hostHue = blendHueOf(Json(toStd(part(1))));
    const QString hn = part(2).trimmed(), bn = part(3).trimmed();
    in.hostName = (hn.isEmpty() ? QStringLiteral("Circle") : hn).left(100);
    in.name = (bn.isEmpty() ? QStringLiteral("Blend") : bn).left(100);
    in.kind = part(0).isEmpty() ? SpaceKind(SpaceKind::Voice) : SpaceKind::of(part(0));
    return in;
}

std::optional<QString> BlendInvite::linkIn(const QString &text) {
    qsizetype first = -1;
    for (const QString &start : linkStarts()) {
        const qsizetype at = text.indexOf(start);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    if (first < 0)
        return std::nullopt;
    QString link = text.mid(first);
    static const QRegularExpression space(QStringLiteral("\\s"));
    if (const qsizetype ws = link.indexOf(space); ws >= 0)
        link = link.left(ws);
    // Punctuation after a link in a sentence is dropped, so a link ending in ")." loses both. None
    // of these characters occur in the payload's alphabet.
    static const QString trailing = QStringLiteral(".,;:!?)'\"");
    while (!link.isEmpty() && trailing.contains(link.back()))
        link.chop(1);
    // The known address alone does not count; the payload must also parse.
    if (!parse(link))
        return std::nullopt;
    return link;
}

// ---- offers ----

Json BlendOffer::toJson() const {
    Json j = Json::object();
    j["l"] = toStd(l);
    j["f"] = toStd(f);
    j["at"] = at;
    // Written only when set. The fresh flag is not written, so a loaded offer has it false.
    if (later)
        j["lt"] = 1;
    return j;
}

std::optional<BlendOffer> BlendOffer::fromJson(const Json &v) {
    if (!v.is_object())
        return std::nullopt;
    // Only the link is stored; the invite is rebuilt from it, and an offer whose link does not
    // parse is dropped.
    auto l = stelvane::jsonText(v, "l");
    auto invite = l ? BlendInvite::parse(*l) : std::nullopt;
    if (!invite)
        return std::nullopt;
    BlendOffer o;
    o.l = *l;
    o.invite = *invite;
    o.f = stelvane::jsonText(v, "f").value_or(QString());
    o.at = timeOf(v, "at");
    auto lt = v.find("lt");
    o.later = lt != v.end() && lt->is_number() && lt->get<double>() == 1;
    return o;
}

} // namespace quorvel
