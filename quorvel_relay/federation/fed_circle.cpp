// Circle relays: the grants this relay holds, handed to its via relay and
// kept current on the standing link, and the via relay's requests for the
// granted rooms.

#include "quorvel_relay/federation/federation.h"

#include "quorvel_relay/federation/circle_grants.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

namespace quorvel::relay::fed {

using stelvane::Json;
using stelvane::nowMs;

namespace {

constexpr qint64 kHelloGrantBytes = 12288;
constexpr qint64 kGrantsLookMs = 10000;

bool isStorageAsk(const QString &t)
{
    return t == QLatin1String("chunk-put") || t == QLatin1String("chunk-get") || t == QLatin1String("chunk-del")
        || t == QLatin1String("chunk-room") || t == QLatin1String("history-put") || t == QLatin1String("held-put");
}

} // namespace

std::vector<Json> Federation::_ownGrants() const
{
    std::vector<Json> out;
    if (!_circleGrants)
        return out;
    for (const Json &g : _circleGrants->grants())
        if (!_withdrawnRooms.contains(stelvane::jsonString(g, "room")))
            out.push_back(g);
    return out;
}

std::vector<Json> Federation::_helloGrants() const
{
    std::vector<Json> out;
    qint64 total = 0;
    for (const Json &g : _ownGrants()) {
        total += stelvane::dumpJson(g).size() + 1;
        if (total > kHelloGrantBytes)
            break;
        out.push_back(g);
    }
    return out;
}

QSet<QString> Federation::ownGrantRooms() const
{
    QSet<QString> rooms;
    for (const Json &g : _ownGrants())
        rooms.insert(stelvane::jsonString(g, "room"));
    return rooms;
}

void Federation::_sendGrants()
{
    const Json message = {{"t", "grants"}, {"grants", Json(_ownGrants())}};
    for (const LinkPtr &l : _links)
        if (l->dialled && l->circleStanding && l->isOpen())
            _tell(*l, message);
}

void Federation::_forget(const LinkPtr &link, const QString &reason)
{
    if (link->isOpen())
        link->socket->close(1000, reason);
    _lost(link);
}

void Federation::_lookAtGrants(qint64 now)
{
    if (!_circleGrants || (_grantsLookedAt && now - *_grantsLookedAt < kGrantsLookMs))
        return;
    _grantsLookedAt = now;
    if (!_circleGrants->reload())
        return;
    const bool own = _circle();
    const auto ls = _links;
    for (const LinkPtr &l : ls) {
        if (!l->dialled || !l->isOpen())
            continue;
        if (l->circleStanding)
            _tell(*l, Json{{"t", "grants"}, {"grants", Json(_ownGrants())}});
        else if (own && l->url && _viaOrKept(*l->url))
            _forget(l, QStringLiteral("grants"));
    }
}

void Federation::_circleSaid(const LinkPtr &link, const Json &m)
{
    const QString t = stelvane::jsonString(m, "t");
    if (t == QLatin1String("manage")) {
        _manageHeard(link, m);
        return;
    }
    if (t == QLatin1String("manage-back") || !link->circleStanding || !link->dialled)
        return;
    if (t == QLatin1String("withdrawn")) {
        const QString room = stelvane::jsonString(m, "room");
        if (!m.value("room", Json()).is_string() || !ownGrantRooms().contains(room))
            return;
        _withdrawnRooms.insert(room);
        if (_circleStore)
            _circleStore->dropRoom(room);
        _sendGrants();
        return;
    }
    if (isStorageAsk(t)) {
        link->lastUsed = nowMs();
        std::optional<Json> answer = _circleStore ? _circleStore->answer(m) : std::nullopt;
        if (!answer && m.value("id", Json()).is_number_integer())
            answer = Json{{"t", "chunk-ans"}, {"id", m["id"]}, {"a", "full"}, {"left", 0}};
        if (answer)
            _tell(*link, *answer);
        return;
    }
    if (t == QLatin1String("hop-open")) {
        _hopOpened(link, m);
        return;
    }
    if (t == QLatin1String("hop-close"))
        _hops.frame(link.get(), m);
    // "grants", "chunk-ans" and the rest belong to a relay that takes links.
}

void Federation::_hopOpened(const LinkPtr &link, const Json &m)
{
    // No link here is one this relay accepted as a circle link.
    const Json h = m.value("h", Json());
    if (!h.is_number_integer())
        return;
    const auto n = stelvane::jsonInteger(h);
    if (n && *n >= 0 && *n <= 0xffffffffLL)
        _hops.refuse(link.get(), quint32(*n));
}

void Federation::_ownersAsked(const LinkPtr &link, const Json &m)
{
    // Asked only by a relay linked like the via relay; an answer to such a
    // question ("owners") is never asked for here and is dropped.
    const Json q = m.value("q", Json());
    const Json rooms = m.value("rooms", Json());
    if (!q.is_number_integer() || !rooms.is_array() || !link->dialled || !link->url || !_isKeptUrl(*link->url))
        return;
    link->lastUsed = nowMs();
    // This relay knows no room owners: each asked room maps to the empty text.
    Json owners = Json::object();
    int read = 0;
    for (const Json &room : rooms) {
        if (++read > 32)
            break;
        if (room.is_string() && stelvane::isLowerHex(std::string_view(room.get_ref<const std::string &>()), 64))
            owners[room.get<std::string>()] = "";
    }
    _tell(*link, Json{{"fed", "room-owner"}, {"q", q}, {"owners", owners}});
}

} // namespace quorvel::relay::fed
