/*
 * Checks the form of relay grants and keeps the accepted ones in memory, in step with a file.
 * reload() passes each item of the file through shape(), which answers nothing for a bad item, so
 * one malformed grant does not cost the others. Signatures and expiry are not tested here; users
 * of the list get the grants as plain JSON objects.
 */
#include "quorvel_relay/federation/circle_grants.h"

#include "stelvane_base/bytes.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace quorvel::relay::fed {

using stelvane::Json;

namespace {

bool lowerHex(const Json &value, int length)
{
    return value.is_string() && stelvane::isLowerHex(stelvane::toQString(value.get<std::string>()), length);
}

bool countOf(const Json &value)
{
    // When jsonInteger gives no value, -1 takes its place and fails the test.
    return value.is_number_integer() && stelvane::jsonInteger(value).value_or(-1) >= 0;
}

// The grant's own relay: "quorvel-relay://<its relay id>", with no name.
bool relayAddress(const Json &value, const Json &relay)
{
    // An explicit null is accepted just like an absent address.
    if (value.is_null())
        return true;
    if (!value.is_string() || !relay.is_string())
        return false;
    const QUrl url(stelvane::toQString(value.get<std::string>()), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("quorvel-relay")
        && url.host() == stelvane::toQString(relay.get<std::string>())
        && !QUrlQuery(url).hasQueryItem(QStringLiteral("n"));
}

} // namespace

std::optional<CircleGrant> CircleGrant::shape(const Json &value)
{
    // Ends in \z because $ would also match before a final newline.
    static const QRegularExpression keyForm(QStringLiteral("^0[23][0-9a-f]{64}\\z"));
    if (!value.is_object())
        return std::nullopt;
    auto at = [&](const char *key) { return value.value(key, Json()); };
    // The number 1.0 compares equal to 1, hence the separate integer test.
    if (at("t") != "relay-grant" || at("v") != Json(1) || !at("v").is_number_integer())
        return std::nullopt;
    if (!lowerHex(at("relay"), 32) || !lowerHex(at("room"), 64) || !lowerHex(at("by"), 32)
        || !lowerHex(at("owner"), 32))
        return std::nullopt;
    if (!at("until").is_number_integer() || !at("sig").is_string() || !at("key").is_string()
        || !keyForm.match(stelvane::toQString(at("key").get<std::string>())).hasMatch())
        return std::nullopt;
    if (value.contains("addr") && !relayAddress(at("addr"), at("relay")))
        return std::nullopt;
    if (value.contains("direct") && !at("direct").is_string())
        return std::nullopt;
    if (!countOf(at("disk")) || !countOf(at("up")) || !countOf(at("down")))
        return std::nullopt;
    if (value.contains("roster") && !at("roster").is_string())
        return std::nullopt;
    CircleGrant g;
    g.object = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it)
        g.object[it.key()] = it.value();
    // The limit is on the grant written out as text. Members that shape() does not know are copied
    // too, so they count towards it.
    if (stelvane::dumpJson(g.object).size() > kMostText)
        return std::nullopt;
    g.until = *stelvane::jsonInteger(at("until"));
    return g;
}

bool CircleGrantsFile::reload()
{
    const QFileInfo info(_file);
    std::optional<QDateTime> modified;
    if (info.exists())
        modified = info.lastModified();
    // The first call always goes on. Later, a file that is still missing compares equal to before
    // and counts as unchanged.
    if (_read && modified == _modified)
        return false;
    _read = true;
    _modified = modified;
    // Changes are judged by content: a file rewritten with the same grants in the same order gets
    // a new time but still returns false.
    const QByteArray before = stelvane::dumpJson(Json(_grants));
    std::vector<Json> fresh;
    if (modified) {
        const auto bytes = stelvane::durable::readAll(_file);
        const auto parsed = bytes ? stelvane::parseJson(*bytes) : std::nullopt;
        Json list;
        if (parsed && parsed->is_object())
            list = parsed->value("grants", Json());
        else if (parsed)
            list = *parsed;
        if (list.is_array())
            for (const Json &item : list) {
                // Counts accepted grants, so malformed items take no place among the 32.
                if (int(fresh.size()) >= kMostGrants)
                    break;
                if (auto g = CircleGrant::shape(item))
                    fresh.push_back(std::move(g->object));
            }
        if (!bytes)
            stelvane::devLog(u"relay", QStringLiteral("the grants file could not be read"));
    }
    // If the file has vanished, fresh is empty: the old grants go, and the call returns true if
    // there were any.
    _grants = std::move(fresh);
    return stelvane::dumpJson(Json(_grants)) != before;
}

} // namespace quorvel::relay::fed
