/*
 * Decides whether a signed management request is acceptable and builds the reply. refusal() checks
 * shape, addressee, time, signature, manager list and repeated ids in that order, and answer()
 * turns its verdict into JSON. The ids already taken are the only state kept between requests; the
 * manager list is read from disk. Signer and verifier must both use the text canonicalText
 * produces, or signatures will not match.
 */
#include "quorvel_relay/federation/manage_door.h"

#include "quorvel_relay/p256.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/durable_file.h"

#include <QRegularExpression>

namespace quorvel::relay::fed {

using stelvane::Json;

namespace {

bool isManagerKey(const QString &text)
{
    static const QRegularExpression key(QStringLiteral("^0[23][0-9a-f]{64}\\z"));
    return key.match(text).hasMatch();
}

} // namespace

ManageDoor::ManageDoor(std::optional<QString> folder)
{
    // Without a folder there is no list, so managers() is empty and nobody passes as a manager.
    if (folder)
        _file = *folder + QStringLiteral("/managers.json");
}

QSet<QString> ManageDoor::managers() const
{
    QSet<QString> out;
    if (!_file)
        return out;
    const auto bytes = stelvane::durable::readAll(*_file);
    const auto parsed = bytes ? stelvane::parseJson(*bytes) : std::nullopt;
    if (!parsed)
        return out;
    // The file may be a bare array or an object with a "managers" array, and an entry may be a key
    // or an object with "key". A missing or unreadable file gives an empty set.
    const Json *list = &*parsed;
    if (parsed->is_object()) {
        auto it = parsed->find("managers");
        if (it == parsed->end())
            return out;
        list = &*it;
    }
    if (!list->is_array())
        return out;
    for (const Json &entry : *list) {
        const Json *key = &entry;
        if (entry.is_object()) {
            auto it = entry.find("key");
            if (it == entry.end())
                continue;
            key = &*it;
        }
        // Only a manager's key counts; a mistyped entry names nobody.
        if (!key->is_string())
            continue;
        const QString lower = stelvane::toQString(key->get<std::string>()).toLower();
        if (isManagerKey(lower))
            out.insert(lower);
    }
    return out;
}

QByteArray ManageDoor::canonicalText(const Json &value)
{
    return stelvane::dumpJson(stelvane::canonicalJson(value));
}

std::optional<QString> ManageDoor::refusal(const Json &request, const QString &relayId)
{
    const QString bad = QStringLiteral("bad");
    if (!request.is_object())
        return bad;
    static const QSet<QString> ops = {"get-limits", "set-limits", "stats", "pause", "resume"};
    const auto op = stelvane::jsonText(request, "op");
    if (!op || !ops.contains(*op))
        return bad;
    if (request.contains("body") && !request["body"].is_object())
        return bad;
    // A missing "relay" compares unequal too, so it gets this same answer.
    if (stelvane::jsonText(request, "relay") != relayId)
        return QStringLiteral("not this relay");
    const auto n = stelvane::jsonText(request, "n");
    if (!request.contains("at") || !request["at"].is_number_integer() || !n)
        return bad;
    const auto key = stelvane::jsonText(request, "key");
    if (!stelvane::isLowerHex(*n, 32) || !key)
        return bad;
    const auto sigText = stelvane::jsonText(request, "sig");
    // The key must already be in lower case here, the form managers() returns; only keys from the
    // file are converted.
    if (!isManagerKey(*key) || !sigText)
        return bad;
    const qint64 now = stelvane::nowMs();
    const auto at = stelvane::jsonInteger(request["at"]);
    // Up to five minutes either way is accepted, which allows for clocks that differ.
    if (!at || *at > now + kSkewMs || *at < now - kSkewMs)
        return QStringLiteral("old");
    const auto sig = stelvane::base64Strict(sigText->toStdString());
    if (!sig)
        return bad;
    Json unsigned_ = request;
    // A signature cannot cover itself. All other fields stay in, unknown ones included, so
    // changing any of them breaks it.
    unsigned_.erase("sig");
    if (!P256::verify(QByteArray::fromHex(key->toLatin1()), canonicalText(unsigned_), *sig))
        return QStringLiteral("bad signature");
    if (!managers().contains(*key))
        return QStringLiteral("not a manager");
    // Ten minutes is enough: a request dated five minutes ahead stays acceptable until five
    // minutes past its date, ten minutes after it was first taken. Ids are added in order of
    // arrival, so the oldest are removed first.
    while (!_seen.empty() && now - _seen.oldest().second > kSeenMs)
        _seen.remove(_seen.oldest().first);
    // A full table refuses new requests rather than forgetting ids that could still be used again.
    if (_seen.contains(*n) || _seen.size() > kMostSeen)
        return QStringLiteral("seen");
    // Noted only after every check has passed, so a refused request does not use up its id.
    _seen.putNewest(*n, now);
    return std::nullopt;
}

Json ManageDoor::answer(const Json &request, const QString &relayId)
{
    const auto why = refusal(request, relayId);
    return Json{{"ok", false}, {"err", stelvane::toStd(why.value_or(QStringLiteral("not set up")))}};
}

// Including the request's id and the relay ties the text to one exchange, so it does not fit
// another request.
QByteArray ManageDoor::answerMessage(const Json &answer, const QString &n, const QString &relayId)
{
    return canonicalText(Json{{"a", answer}, {"n", stelvane::toStd(n)}, {"relay", stelvane::toStd(relayId)}});
}

} // namespace quorvel::relay::fed
