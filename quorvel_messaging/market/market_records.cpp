/*
 * Converts the marketplace's records between JSON and structs. Approvals and revocations are read
 * strictly and throw std::invalid_argument when a field is missing or of the wrong type. The other
 * records mostly fall back to defaults, and lists leave out the items they can't use. Both ways of
 * reading go through fieldOf, which turns a missing key into a JSON null, so one type check covers
 * missing and wrong values alike. Optional fields are written as null, which reads back as none.
 */
#include "quorvel_messaging/market/market_records.h"

#include "stelvane_crypto/net_crypto.h"

#include <algorithm>
#include <climits>
#include <limits>

#include <cmath>
#include <stdexcept>

using stelvane::Json;
using stelvane::toStd;

namespace quorvel::market {

namespace {

// Capital letters are refused, so an id has just one spelling and can be compared as plain text.
bool isLowerHex(const QString &text, int digits)
{
    if (text.size() != digits)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

// The key is still written when there is no value, with null in its place.
Json orNull(const std::optional<QString> &text) { return text ? Json(toStd(*text)) : Json(nullptr); }
Json orNull(const std::optional<qint64> &value) { return value ? Json(*value) : Json(nullptr); }

// The result refers into obj or to the shared null, so obj must outlive it. Something that isn't
// an object acts like one without the key.
const Json &fieldOf(const Json &obj, const char *key)
{
    static const Json *const none = new Json(); // outlives every reader
    if (!obj.is_object())
        return *none;
    const auto it = obj.find(key);
    return it == obj.end() ? *none : *it;
}

// A required field of a signed record: the value must have its type exactly.
QString requiredText(const Json &obj, const char *key, const char *error)
{
    // A missing key arrives as null and fails the same test as a wrong type, so both throw the
    // same error.
    const Json &v = fieldOf(obj, key);
    if (!v.is_string())
        throw std::invalid_argument(error);
    return stelvane::toQString(v.get<std::string>());
}

qint64 requiredInteger(const Json &obj, const char *key, const char *error)
{
    // Goes by jsonInteger alone; the truncating and clamping of maybeInteger is not applied to
    // signed records.
    const auto v = stelvane::jsonInteger(fieldOf(obj, key));
    if (!v)
        throw std::invalid_argument(error);
    return *v;
}

// A number's or a text's text form; none for anything else.
std::optional<QString> textForm(const Json &v)
{
    if (v.is_string())
        return stelvane::toQString(v.get<std::string>());
    if (v.is_number_integer() || v.is_number_unsigned())
        return QString::number(*stelvane::jsonInteger(v));
    // Fractions keep the form JSON writes them in, so 1.5 becomes "1.5".
    if (v.is_number_float())
        return stelvane::toQString(v.dump());
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, arrays and objects have no text form, which lets the caller's default step in.
    return std::nullopt;
}

} // namespace

// A number written as text, such as "12", isn't converted and gives the fallback.
qint64 MarketRead::integer(const Json &value, qint64 fallback) { return maybeInteger(value).value_or(fallback); }

std::optional<qint64> MarketRead::maybeInteger(const Json &value)
{
    if (const auto whole = stelvane::jsonInteger(value))
        return whole;
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // NaN and infinities have no whole number to stand for them and count as absent.
        if (!std::isfinite(d))
            return std::nullopt;
        // Cuts towards zero: 3.9 gives 3 and -3.9 gives -3.
        const double t = std::trunc(d);
        // Converting a double outside the range of qint64 is undefined in C++. The bound lies a
        // little inside that range, about 9.223e18, so values from 9.2e18 up already become the
        // maximum.
        if (t >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (t <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(t);
    }
    return std::nullopt;
}

// Items of another type are left out, so ["a", 1, "b"] gives two texts and positions may differ
// from the array's.
QStringList MarketRead::texts(const Json &value)
{
    QStringList out;
    if (!value.is_array())
        return out;
    for (const Json &item : value) {
        if (item.is_string())
            out << stelvane::toQString(item.get<std::string>());
    }
    return out;
}

// The same for objects: what isn't an object is dropped, and a value that isn't an array gives an
// empty list.
QList<Json> MarketRead::maps(const Json &value)
{
    QList<Json> out;
    if (!value.is_array())
        return out;
    for (const Json &item : value) {
        if (item.is_object())
            out << item;
    }
    return out;
}

QString MarketRead::text(const Json &obj, const char *key, const QString &fallback)
{
    // The fallback stands in for a missing or wrongly typed value only; an empty text that is
    // present stays empty.
    return optionalText(obj, key).value_or(fallback);
}

std::optional<QString> MarketRead::optionalText(const Json &obj, const char *key)
{
    const Json &v = fieldOf(obj, key);
    if (!v.is_string())
        return std::nullopt;
    return stelvane::toQString(v.get<std::string>());
}

bool MarketRead::flag(const Json &obj, const char *key)
{
    const Json &v = fieldOf(obj, key);
    // Only a JSON true counts; 1 and "true" are read as false.
    return v.is_boolean() && v.get<bool>();
}

QString MarketRead::marketWords(const QString &text)
{
    QString out = text;
    // Pairs have to go first, or each "\r\n" would turn into two line breaks. "a\r\nb\r" ends up
    // as "a\nb", since the last break is trimmed.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out.trimmed();
}

// The kinds of id differ here only in length: 64, 24, 16 or 32 lower-case hex digits, with nothing
// before or after.
bool MarketIds::isSha256(const QString &text) { return isLowerHex(text, 64); }
bool MarketIds::isSid(const QString &text) { return isLowerHex(text, 24); }
bool MarketIds::isRid(const QString &text) { return isLowerHex(text, 16); }
bool MarketIds::isDeveloperId(const QString &text) { return isLowerHex(text, 32); }

stelvane::plugin_kit::PackApproval MarketApproval::fromJson(const Json &value)
{
    constexpr const char *error = "Not an approval";
    if (!value.is_object())
        throw std::invalid_argument(error);
    stelvane::plugin_kit::PackApproval a;
    // Clamped rather than cut to 32 bits: 4294967297 would otherwise turn into 1 and pass for
    // another version number. Here it becomes 2147483647.
    a.v = int(std::clamp<qint64>(requiredInteger(value, "v", error), INT_MIN, INT_MAX));
    a.plugin = requiredText(value, "plugin", error);
    a.version = requiredText(value, "version", error);
    a.sha256 = requiredText(value, "sha256", error);
    a.key = requiredText(value, "key", error);
    // The signature is only read as text; verifying it isn't part of reading.
    a.sig = requiredText(value, "sig", error);
    a.at = requiredInteger(value, "at", error);
    return a;
}

// Writes the same keys that fromJson requires, so a written approval reads back.
Json MarketApproval::toJson(const stelvane::plugin_kit::PackApproval &a)
{
    return Json{{"v", a.v},           {"plugin", toStd(a.plugin)}, {"version", toStd(a.version)},
                {"sha256", toStd(a.sha256)}, {"key", toStd(a.key)},       {"sig", toStd(a.sig)},
                {"at", a.at}};
}

QString MarketApproval::fingerprint(const stelvane::plugin_kit::PackApproval &a)
{
    // v and at don't go into the hash, so two approvals that differ only in those share a
    // fingerprint. Changing the order or the line breaks would change every fingerprint.
    const QString words = a.key + u'\n' + a.sig + u'\n' +
                          stelvane::plugin_kit::Review::approvalWords(a.plugin, a.version, a.sha256);
    return stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(words.toUtf8()));
}

stelvane::plugin_kit::PackRevocation MarketRevocation::fromJson(const Json &value)
{
    constexpr const char *error = "Not a revocation";
    if (!value.is_object())
        throw std::invalid_argument(error);
    stelvane::plugin_kit::PackRevocation r;
    // Clamped for the same reason as an approval's v.
    r.v = int(std::clamp<qint64>(requiredInteger(value, "v", error), INT_MIN, INT_MAX));
    // Every field is required, the reason in "why" included; an empty text passes, a missing one
    // throws.
    r.plugin = requiredText(value, "plugin", error);
    r.sha256 = requiredText(value, "sha256", error);
    r.at = requiredInteger(value, "at", error);
    r.why = requiredText(value, "why", error);
    r.key = requiredText(value, "key", error);
    r.sig = requiredText(value, "sig", error);
    return r;
}

Json MarketRevocation::toJson(const stelvane::plugin_kit::PackRevocation &r)
{
    return Json{{"v", r.v},         {"plugin", toStd(r.plugin)}, {"sha256", toStd(r.sha256)}, {"at", r.at},
                {"why", toStd(r.why)}, {"key", toStd(r.key)},       {"sig", toStd(r.sig)}};
}

CatalogEntry CatalogEntry::fromJson(const Json &value)
{
    constexpr const char *error = "Not a catalog entry";
    const Json &approval = fieldOf(value, "approval");
    // These fields are checked up front, so the tolerant MarketRead::text calls below can't hide a
    // missing one behind a fallback. An approval that is an object but incomplete throws from
    // MarketApproval::fromJson, with the same exception type.
    if (!fieldOf(value, "id").is_string() || !fieldOf(value, "version").is_string() ||
        !fieldOf(value, "sha256").is_string() || !approval.is_object())
        throw std::invalid_argument(error);
    CatalogEntry e;
    e.id = MarketRead::text(value, "id");
    e.version = MarketRead::text(value, "version");
    e.sha256 = MarketRead::text(value, "sha256");
    e.approval = MarketApproval::fromJson(approval);
    // Size and times are read tolerantly; a bad one doesn't cost the entry its place in the
    // catalogue.
    e.size = MarketRead::integer(fieldOf(value, "size"));
    // Kept optional, so that an unknown time stays apart from a real number.
    e.listedAt = MarketRead::maybeInteger(fieldOf(value, "listedAt"));
    e.updatedAt = MarketRead::integer(fieldOf(value, "updatedAt"));
    return e;
}

Json CatalogEntry::toJson() const
{
    return Json{{"id", toStd(id)},
                {"version", toStd(version)},
                {"sha256", toStd(sha256)},
                {"approval", MarketApproval::toJson(approval)},
                {"size", size},
                {"listedAt", orNull(listedAt)},
                {"updatedAt", updatedAt}};
}

Catalog Catalog::fromJson(const Json &value, std::optional<QString> etag)
{
    Catalog c;
    c.v = MarketRead::integer(fieldOf(value, "v"), 1);
    c.at = MarketRead::integer(fieldOf(value, "at"));
    // The etag comes from the caller and not from the JSON. toJson doesn't write it either, so it
    // has to be kept separately and handed in again.
    c.etag = std::move(etag);
    const Json &list = fieldOf(value, "plugins");
    // A missing list gives an empty catalogue, not an error.
    if (!list.is_array())
        return c;
    for (const Json &item : list) {
        if (!item.is_object())
            continue;
        // Caught for each entry, so with three entries of which the second lacks its sha256, the
        // other two are still listed.
        try {
            c.plugins << CatalogEntry::fromJson(item);
        } catch (const std::invalid_argument &) {
            continue; // an entry that doesn't read is not listed
        }
    }
    return c;
}

Json Catalog::toJson() const
{
    Json list = Json::array();
    for (const CatalogEntry &e : plugins)
        list.push_back(e.toJson());
    return Json{{"v", v}, {"at", at}, {"plugins", std::move(list)}};
}

// Both lists are picked out of answer anew on each call and returned as copies. Their objects are
// not checked further here.
QList<Json> RevokedList::revoked() const { return MarketRead::maps(fieldOf(answer, "revoked")); }
QList<Json> RevokedList::retired() const { return MarketRead::maps(fieldOf(answer, "retired")); }

PackIssue MarketIssue::fromJson(const Json &value)
{
    PackIssue issue;
    // The code may come as a number: 404 becomes "404". Without a usable one the issue is kept as
    // "invalid" rather than dropped.
    issue.code = textForm(fieldOf(value, "code")).value_or(QStringLiteral("invalid"));
    issue.path = textForm(fieldOf(value, "path")).value_or(QString());
    issue.message = textForm(fieldOf(value, "message")).value_or(QString());
    // Anything but "warning" counts as an error, so an unknown severity isn't played down.
    issue.severity = MarketRead::text(value, "severity") == u"warning" ? PackSeverity::warning : PackSeverity::error;
    return issue;
}

Json MarketIssue::toJson(const PackIssue &issue)
{
    return Json{{"code", toStd(issue.code)},
                {"path", toStd(issue.path)},
                {"message", toStd(issue.message)},
                {"severity", issue.severity == PackSeverity::warning ? "warning" : "error"}};
}

PluginState PluginState::fromJson(const Json &value)
{
    PluginState s;
    s.id = MarketRead::text(value, "id");
    // A state without a listing word reads as "none", which is neither "listed" nor "unlisted" to
    // the code that compares these words.
    s.listing = MarketRead::text(value, "listing", QStringLiteral("none"));
    s.current = MarketRead::optionalText(value, "current");
    // Stays none when absent, so a missing author isn't mistaken for a named one.
    s.by = MarketRead::optionalText(value, "by");
    s.note = MarketRead::optionalText(value, "note");
    s.noteAt = MarketRead::maybeInteger(fieldOf(value, "noteAt"));
    return s;
}

Json PluginState::toJson() const
{
    return Json{{"id", toStd(id)},     {"listing", toStd(listing)}, {"current", orNull(current)},
                {"by", orNull(by)},    {"note", orNull(note)},      {"noteAt", orNull(noteAt)}};
}

MyMarket MyMarket::fromJson(const Json &value)
{
    MyMarket m;
    m.blocked = MarketRead::flag(value, "blocked");
    // Submissions stay raw JSON, so fields this code doesn't know survive toJson. Plug-in states
    // are rebuilt from their known fields and lose the others.
    m.submissions = MarketRead::maps(fieldOf(value, "submissions"));
    for (const Json &item : MarketRead::maps(fieldOf(value, "plugins")))
        m.plugins << PluginState::fromJson(item);
    return m;
}

Json MyMarket::toJson() const
{
    // Starts as an array so that a view without submissions writes [] and not null.
    Json subs = Json::array();
    for (const Json &s : submissions)
        subs.push_back(s);
    Json states = Json::array();
    for (const PluginState &p : plugins)
        states.push_back(p.toJson());
    return Json{{"blocked", blocked}, {"submissions", std::move(subs)}, {"plugins", std::move(states)}};
}

ReportView ReportView::fromJson(const Json &value)
{
    // Reading a report doesn't throw; missing parts take their fallbacks, and a missing reason
    // becomes "other".
    ReportView r;
    r.rid = MarketRead::text(value, "rid");
    r.plugin = MarketRead::text(value, "plugin");
    r.version = MarketRead::text(value, "version");
    r.reason = MarketRead::text(value, "reason", QStringLiteral("other"));
    r.text = MarketRead::text(value, "text");
    r.username = MarketRead::optionalText(value, "username");
    r.verified = MarketRead::flag(value, "verified");
    r.at = MarketRead::integer(fieldOf(value, "at"));
    r.done = MarketRead::flag(value, "done");
    // Separate from done: a report can be marked done without a known time.
    r.doneAt = MarketRead::maybeInteger(fieldOf(value, "doneAt"));
    return r;
}

Json ReportView::toJson() const
{
    return Json{{"rid", toStd(rid)},   {"plugin", toStd(plugin)},   {"version", toStd(version)},
                {"reason", toStd(reason)}, {"text", toStd(text)},   {"username", orNull(username)},
                {"verified", verified},    {"at", at},              {"done", done},
                {"doneAt", orNull(doneAt)}};
}

std::optional<SealedReportRow> SealedReportRow::fromJson(const Json &value)
{
    const auto rid = MarketRead::optionalText(value, "rid");
    const auto sealed = MarketRead::optionalText(value, "sealed");
    const auto at = stelvane::jsonInteger(fieldOf(value, "at"));
    // Without its id, its sealed content or its time the row is refused as a whole; only done may
    // be missing and then counts as false.
    if (!rid || !sealed || !at)
        return std::nullopt;
    // The values are matched by position, so they must follow the order of the struct's fields.
    return SealedReportRow{*rid, *sealed, *at, MarketRead::flag(value, "done")};
}

} // namespace quorvel::market
