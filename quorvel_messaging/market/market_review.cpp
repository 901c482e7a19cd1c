/*
 * Turns the service's JSON about submissions, reviews and developers into plain values and back,
 * and writes the text in which reviewers read a pack. Reading goes key by key through reviewField,
 * mostly into the MarketRead helpers, so an absent key and an input that is no object end the same
 * way. Larger records are built from the fromJson of the smaller ones, and toJson mirrors that
 * nesting. The pretty text comes from one recursive function that appends to a single string.
 */
#include "quorvel_messaging/market/market_review.h"

#include "quorvel_messaging/market/market_records.h"

#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <stdexcept>

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace quorvel::market {

namespace {

// A missing key and a non-object obj both yield one shared null, so lookups can be chained without
// checks in between. The result refers into obj, so obj must outlive it; don't pass a temporary.
const Json &reviewField(const Json &obj, const char *key)
{
    static const Json *const none = new Json(); // outlives every reader
    if (!obj.is_object())
        return *none;
    const auto it = obj.find(key);
    return it == obj.end() ? *none : *it;
}

// An absent text is written as null instead of being left out, so a written record has the same
// keys whatever it holds, and an empty text stays distinct from none.
Json textOrNull(const std::optional<QString> &t) { return t ? Json(toStd(*t)) : Json(nullptr); }

Json textList(const QStringList &list)
{
    // A default Json is null, so the explicit array is what makes an empty list come out as [].
    Json out = Json::array();
    for (const QString &t : list)
        out.push_back(toStd(t));
    return out;
}

// Missing and mistyped numbers become 0 here, so callers can't tell them from a written 0. Where
// that matters, use MarketRead::maybeInteger.
qint64 wholeOf(const Json &obj, const char *key) { return MarketRead::integer(reviewField(obj, key)); }

} // namespace

SubmissionNote SubmissionNote::fromJson(const Json &value)
{
    SubmissionNote n;
    n.at = wholeOf(value, "at");
    // The same default stands on the member in the struct; change both together.
    n.by = MarketRead::text(value, "by", QStringLiteral("reviewer"));
    n.text = MarketRead::text(value, "text");
    n.status = MarketRead::optionalText(value, "status");
    return n;
}

Json SubmissionNote::toJson() const
{
    return Json{{"at", at}, {"by", toStd(by)}, {"text", toStd(text)}, {"status", textOrNull(status)}};
}

// A closed list: a status unknown to this code counts as not open. A record read without a status
// is open, because its default is "submitted".
bool SubmissionView::isOpen() const
{
    return status == u"submitted" || status == u"in_review" || status == u"changes_requested";
}

SubmissionView SubmissionView::fromJson(const Json &value)
{
    SubmissionView s;
    s.sid = MarketRead::text(value, "sid");
    s.plugin = MarketRead::text(value, "plugin");
    s.version = MarketRead::text(value, "version");
    s.sha256 = MarketRead::text(value, "sha256");
    s.size = wholeOf(value, "size");
    // Passing the member's own value as the fallback keeps the default in one place, the struct.
    // The symbol, hue, shelf and list below work the same way.
    s.status = MarketRead::text(value, "status", s.status);
    s.name = MarketRead::text(value, "name");
    s.tagline = MarketRead::text(value, "tagline");
    s.description = MarketRead::text(value, "description");
    s.symbol = MarketRead::text(value, "symbol", s.symbol);
    s.hue = MarketRead::text(value, "hue", s.hue);
    s.shelf = MarketRead::text(value, "shelf", s.shelf);
    s.labels = MarketRead::texts(reviewField(value, "labels"));
    s.permissions = MarketRead::texts(reviewField(value, "permissions"));
    s.links = MarketRead::texts(reviewField(value, "links"));
    s.developer = MarketRead::optionalText(value, "developer");
    s.support = MarketRead::optionalText(value, "support");
    s.whatsNew = MarketRead::optionalText(value, "whatsNew");
    s.minApp = MarketRead::optionalText(value, "minApp");
    s.submittedAt = wholeOf(value, "submittedAt");
    s.updatedAt = wholeOf(value, "updatedAt");
    for (const Json &n : MarketRead::maps(reviewField(value, "notes")))
        s.notes << SubmissionNote::fromJson(n);
    // Only the digest of a shot is kept. An entry without a text "sha256" is dropped, so shots can
    // be shorter than the array it came from.
    for (const Json &shot : MarketRead::maps(reviewField(value, "shots"))) {
        if (const auto sha = MarketRead::optionalText(shot, "sha256"))
            s.shots << *sha;
    }
    s.list = MarketRead::text(value, "list", s.list);
    s.listing = MarketRead::optionalText(value, "listing");
    // revokedAt alone decides whether a submission counts as withdrawn: withdrawnByReview and
    // toJson both test it and ignore revokedWhy. Without a "revoked" object both stay none.
    const Json &revoked = reviewField(value, "revoked");
    if (revoked.is_object()) {
        s.revokedAt = MarketRead::maybeInteger(reviewField(revoked, "at"));
        s.revokedWhy = MarketRead::optionalText(revoked, "why");
    }
    return s;
}

Json SubmissionView::toJson() const
{
    Json out = Json::object();
    out["sid"] = toStd(sid);
    out["plugin"] = toStd(plugin);
    out["version"] = toStd(version);
    out["sha256"] = toStd(sha256);
    out["size"] = size;
    out["status"] = toStd(status);
    out["name"] = toStd(name);
    out["tagline"] = toStd(tagline);
    out["description"] = toStd(description);
    out["symbol"] = toStd(symbol);
    out["hue"] = toStd(hue);
    out["shelf"] = toStd(shelf);
    out["labels"] = textList(labels);
    out["permissions"] = textList(permissions);
    out["links"] = textList(links);
    out["developer"] = textOrNull(developer);
    out["support"] = textOrNull(support);
    out["whatsNew"] = textOrNull(whatsNew);
    out["minApp"] = textOrNull(minApp);
    out["submittedAt"] = submittedAt;
    out["updatedAt"] = updatedAt;
    Json ns = Json::array();
    for (const SubmissionNote &n : notes)
        ns.push_back(n.toJson());
    out["notes"] = std::move(ns);
    Json ss = Json::array();
    // The record holds no type for a shot, so "mime" is a constant here, and fromJson doesn't read
    // it back.
    for (const QString &sha : shots)
        ss.push_back(Json{{"sha256", toStd(sha)}, {"mime", "image/png"}});
    out["shots"] = std::move(ss);
    out["list"] = toStd(list);
    out["listing"] = textOrNull(listing);
    // With revokedAt 5 and no reason this writes {"at":5,"why":null}; without revokedAt the whole
    // value is null.
    out["revoked"] = revokedAt ? Json{{"at", *revokedAt}, {"why", textOrNull(revokedWhy)}} : Json(nullptr);
    return out;
}

ReviewRow ReviewRow::fromJson(const Json &value)
{
    ReviewRow r;
    // A row is flat: the submission's fields and the added ones lie side by side in one object, so
    // the same value is read twice, first by the view and then here.
    r.view = SubmissionView::fromJson(value);
    r.developerId = MarketRead::text(value, "developerId");
    r.verified = MarketRead::flag(value, "verified");
    r.blocked = MarketRead::flag(value, "blocked");
    r.isUpdate = MarketRead::flag(value, "isUpdate");
    r.newPermissions = MarketRead::texts(reviewField(value, "newPermissions"));
    r.again = MarketRead::flag(value, "again");
    return r;
}

Json ReviewRow::toJson() const
{
    // Adding to the view's own object keeps the row flat. A new key must not share a name with one
    // of the view's, or it would overwrite it.
    Json out = view.toJson();
    out["developerId"] = toStd(developerId);
    out["verified"] = verified;
    out["blocked"] = blocked;
    out["isUpdate"] = isUpdate;
    out["newPermissions"] = textList(newPermissions);
    out["again"] = again;
    return out;
}

// All or nothing: with "version" and "sha256" present but no "package" the result is none, not a
// half-filled record.
std::optional<PreviousVersion> PreviousVersion::fromJson(const Json &value)
{
    const auto version = MarketRead::optionalText(value, "version");
    const auto sha = MarketRead::optionalText(value, "sha256");
    const auto package = MarketRead::optionalText(value, "package");
    if (!version || !sha || !package)
        return std::nullopt;
    return PreviousVersion{*version, *sha, *package};
}

Json PreviousVersion::toJson() const
{
    return Json{{"version", toStd(version)}, {"sha256", toStd(sha256)}, {"package", toStd(package)}};
}

// Only "package" decides. An object holding nothing else still gives a record, with an empty sid
// and the status "changes_requested".
std::optional<AskedBefore> AskedBefore::fromJson(const Json &value)
{
    const auto package = MarketRead::optionalText(value, "package");
    if (!package)
        return std::nullopt;
    AskedBefore a;
    a.sid = MarketRead::text(value, "sid");
    a.version = MarketRead::text(value, "version");
    a.sha256 = MarketRead::text(value, "sha256");
    a.package = *package;
    a.note = MarketRead::text(value, "note");
    a.status = MarketRead::text(value, "status", a.status);
    return a;
}

Json AskedBefore::toJson() const
{
    return Json{{"sid", toStd(sid)},   {"version", toStd(version)}, {"sha256", toStd(sha256)},
                {"package", toStd(package)}, {"note", toStd(note)}, {"status", toStd(status)}};
}

DeveloperView DeveloperView::fromJson(const Json &value)
{
    DeveloperView d;
    d.id = MarketRead::text(value, "id");
    d.username = MarketRead::optionalText(value, "username");
    d.blocked = MarketRead::flag(value, "blocked");
    d.plugins = wholeOf(value, "plugins");
    d.submissions = wholeOf(value, "submissions");
    d.firstAt = wholeOf(value, "firstAt");
    return d;
}

Json DeveloperView::toJson() const
{
    return Json{{"id", toStd(id)},     {"username", textOrNull(username)}, {"blocked", blocked},
                {"plugins", plugins},  {"submissions", submissions},       {"firstAt", firstAt}};
}

// Hands each part the value under its key. When keys are missing, submission and developer are
// still filled, with defaults, while previous and asked become none; the shared null from
// reviewField needs no special case.
ReviewItem ReviewItem::fromJson(const Json &value)
{
    ReviewItem item;
    item.submission = ReviewRow::fromJson(reviewField(value, "submission"));
    item.package = MarketRead::text(value, "package");
    item.previous = PreviousVersion::fromJson(reviewField(value, "previous"));
    item.asked = AskedBefore::fromJson(reviewField(value, "asked"));
    for (const Json &h : MarketRead::maps(reviewField(value, "history")))
        item.history << SubmissionView::fromJson(h);
    item.developer = DeveloperView::fromJson(reviewField(value, "developer"));
    return item;
}

Json ReviewItem::toJson() const
{
    Json hist = Json::array();
    for (const SubmissionView &s : history)
        hist.push_back(s.toJson());
    Json out = Json::object();
    out["submission"] = submission.toJson();
    out["package"] = toStd(package);
    out["previous"] = previous ? previous->toJson() : Json(nullptr);
    out["asked"] = asked ? asked->toJson() : Json(nullptr);
    out["history"] = std::move(hist);
    out["developer"] = developer.toJson();
    return out;
}

// Narrower than SubmissionView::isOpen, which also takes in "changes_requested": counts of 3
// submitted, 2 in review and 4 with changes requested give 5.
qint64 ReviewQueue::waiting() const { return count(QStringLiteral("submitted")) + count(QStringLiteral("in_review")); }

ReviewQueue ReviewQueue::fromJson(const Json &value)
{
    ReviewQueue q;
    for (const Json &r : MarketRead::maps(reviewField(value, "open")))
        q.open << ReviewRow::fromJson(r);
    for (const Json &r : MarketRead::maps(reviewField(value, "recent")))
        q.recent << ReviewRow::fromJson(r);
    const Json &counts = reviewField(value, "counts");
    if (counts.is_object()) {
        for (auto it = counts.begin(); it != counts.end(); ++it) {
            // A count that is no number is skipped, and count() then answers 0 for its name. From
            // {"submitted":3,"in_review":"2"} only the first is kept, so waiting() is 3.
            if (!it.value().is_number())
                continue;
            if (const auto n = MarketRead::maybeInteger(it.value()))
                q.counts.insert(toQString(it.key()), *n);
        }
    }
    return q;
}

Json ReviewQueue::toJson() const
{
    Json open_ = Json::array();
    for (const ReviewRow &r : open)
        open_.push_back(r.toJson());
    Json recent_ = Json::array();
    for (const ReviewRow &r : recent)
        recent_.push_back(r.toJson());
    // Starts as an object so that an empty map is written as {} and not as null.
    Json counts_ = Json::object();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        counts_[toStd(it.key())] = it.value();
    return Json{{"open", std::move(open_)}, {"recent", std::move(recent_)}, {"counts", std::move(counts_)}};
}

Json RetirementJson::toJson(const stelvane::plugin_kit::PackRetirement &r)
{
    return Json{{"v", r.v}, {"key", toStd(r.key)}, {"at", r.at}, {"sig", toStd(r.sig)}};
}

stelvane::plugin_kit::PackRetirement RetirementJson::fromJson(const Json &value)
{
    constexpr const char *error = "Not a retirement";
    // wholeOf would turn a missing number into 0, so the optional readers are used and all four
    // fields are tested before the record is built.
    const auto v = stelvane::jsonInteger(reviewField(value, "v"));
    const auto key = MarketRead::optionalText(value, "key");
    const auto at = stelvane::jsonInteger(reviewField(value, "at"));
    const auto sig = MarketRead::optionalText(value, "sig");
    if (!v || !key || !at || !sig)
        throw std::invalid_argument(error);
    stelvane::plugin_kit::PackRetirement r;
    // Pinned to the range of int instead of wrapping: 3000000000 becomes 2147483647, where a bare
    // cast would give -1294967296.
    r.v = int(std::clamp<qint64>(*v, INT_MIN, INT_MAX));
    r.key = *key;
    r.at = *at;
    r.sig = *sig;
    return r;
}

namespace {

QString escapedPhrase(const QString &encoded)
{
    QString out;
    out.reserve(encoded.size());
    // Walks code points, not QChars, so a surrogate pair gives one escape instead of two.
    for (const char32_t c : encoded.toUcs4()) {
        if (c < 32 || c > 126)
            out += QStringLiteral("\\u{") + QString::number(qulonglong(c), 16).toUpper().rightJustified(4, u'0') + u'}';
        else
            out += QChar(char16_t(c));
    }
    return out;
}

// Appends value to out and calls itself for each child. The caller has already written the indent
// of the first line; indent is used here for the closing bracket and, two spaces deeper, for the
// children. key is the name value stands under, empty for array elements. phrase says that strings
// are to be escaped, and top is true for the outermost value only.
void writePretty(QString &out, const Json &value, const QString &indent, const QString &key, bool phrase, bool top)
{
    if (value.is_object()) {
        if (value.empty()) {
            out += u"{}";
            return;
        }
        // Holds pointers into value, which saves copying whole subtrees for the sort; value must
        // stay unchanged until the loop ends.
        QList<std::pair<QString, const Json *>> entries;
        for (auto it = value.begin(); it != value.end(); ++it)
            entries.append({toQString(it.key()), &it.value()});
        std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        out += u"{\n";
        const QString inner = indent + QStringLiteral("  ");
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const auto &[k, v] = entries[i];
            out += inner;
            // Encoding the key as a JSON string keeps quotes and line breaks inside it from
            // disturbing the layout. The replace handler writes U+FFFD for broken UTF-8, where the
            // default handler would throw.
            out += toQString(Json(toStd(k)).dump(-1, ' ', false, Json::error_handler_t::replace));
            out += u": ";
            // Only a text under "icon" in the outermost object is shortened; a deeper one, or one
            // of another type, is written out in full.
            if (top && k == u"icon" && v->is_string())
                out += QStringLiteral("<icon: %1 bytes>").arg(ReviewPretty::iconBytes(toQString(v->get<std::string>())));
            else
                writePretty(out, *v, inner, k, phrase, false);
            if (i + 1 < entries.size())
                out += u',';
            out += u'\n';
        }
        out += indent;
        out += u'}';
        return;
    }
    if (value.is_array()) {
        if (value.empty()) {
            out += u"[]";
            return;
        }
        // Switched on by an array under one of these three keys and then handed down, so nested
        // arrays and objects stay in phrase mode although their elements get an empty key. A
        // string directly under such a key, outside an array, doesn't switch it on.
        const bool phrases = phrase || key == u"any" || key == u"all" || key == u"none";
        const QString inner = indent + QStringLiteral("  ");
        out += u"[\n";
        for (std::size_t i = 0; i < value.size(); ++i) {
            out += inner;
            writePretty(out, value[i], inner, QString(), phrases, false);
            if (i + 1 < value.size())
                out += u',';
            out += u'\n';
        }
        out += indent;
        out += u']';
        return;
    }
    // Numbers, booleans and null come out as plain JSON even in phrase mode.
    const QString encoded = toQString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    out += value.is_string() && phrase ? escapedPhrase(encoded) : encoded;
}

} // namespace

// For {"b":1,"a":[]} the lines are {, then "a": [], then "b": 1, then }, with the two middle ones
// indented by two spaces.
QString ReviewPretty::prettyPack(const Json &value)
{
    QString out;
    writePretty(out, value, QString(), QString(), false, true);
    return out;
}

std::optional<QString> ReviewPretty::prettyOf(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end of bytes an error, instead of something kept
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs when the result is turned into a QString, so this must come before
    // hasError. The text itself isn't used further; the parser reads the bytes.
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    const auto parsed = stelvane::parseJson(bytes);
    if (!parsed)
        return std::nullopt;
    return prettyPack(*parsed);
}

qint64 ReviewPretty::iconBytes(const QString &text)
{
    // The abort flag matters: by default Qt skips characters outside the alphabet, and a damaged
    // text would still give a size. "AAAA" gives 3, while "AA*A" fails and falls back to its
    // length, 4.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    bool latin = true;
    for (const QChar c : text)
        latin = latin && c.unicode() < 128;
    if (!latin || !decoded)
        return text.size();
    return decoded.decoded.size();
}

// An empty text gives empty bytes too, so a caller that must tell it from a bad one has to look at
// text itself.
QByteArray ReviewPretty::decode(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 128)
            return {};
    }
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

} // namespace quorvel::market
