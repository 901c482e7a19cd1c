// The public share: the via relay's word on where this relay stands, its
// storage requests answered from the public store, and the watch on its link.

#include "quorvel_relay/federation/federation.h"

#include "quorvel_relay/federation/public_store.h"
#include "stelvane_base/clock.h"

namespace quorvel::relay::fed {

using stelvane::Json;
using stelvane::nowMs;

namespace {

constexpr qint64 kSilentMs = 90000;

bool isPublicAsk(const QString &t)
{
    return t == QLatin1String("chunk-put") || t == QLatin1String("chunk-get") || t == QLatin1String("chunk-del")
        || t == QLatin1String("chunk-room") || t == QLatin1String("history-put") || t == QLatin1String("held-put")
        || t == QLatin1String("copies-get");
}

} // namespace

// Updates the link's public state from the "public" field, or from "standing" if that field is
// absent. Words outside the list change nothing, and "none" is stored as "waiting". A wait is
// turned into a point in time: 5000 heard at 1000 gives 6000. A missing or negative wait clears
// the old one.
void Federation::_heardPublic(Link &link, const Json &m)
{
    std::optional<QString> word = stelvane::jsonText(m, "public");
    if (!m.contains("public"))
        word = m.value("standing", Json()) == "public" ? std::optional<QString>(QStringLiteral("public")) : std::nullopt;
    static const QStringList words = {"public", "waiting", "full", "none"};
    if (!word || !words.contains(*word))
        return;
    link.publicState = *word == QLatin1String("none") ? QStringLiteral("waiting") : *word;
    const Json wait = m.value("wait", Json());
    const auto ms = wait.is_number_integer() ? stelvane::jsonInteger(wait) : std::nullopt;
    if (ms && *ms >= 0)
        link.publicWaitUntil = nowMs() + *ms;
    else
        link.publicWaitUntil.reset();
}

// Tells public frames from circle frames on a link that may carry both. Without a circle on the
// link everything is public. Otherwise a frame with "c" equal to 1 is not, nor are the types named
// below, and a hop-open is public just on a dialled link with a text "to".
bool Federation::_publicFrame(const Link &link, const Json &m) const
{
    if (!link.circleStanding && !link.circle)
        return true;
    if (m.value("c", Json()) == Json(1))
        return false;
    const QString t = stelvane::jsonString(m, "t");
    if (t == QLatin1String("grants") || t == QLatin1String("withdrawn") || t == QLatin1String("manage")
        || t == QLatin1String("manage-back") || t == QLatin1String("hop-close"))
        return false;
    if (t == QLatin1String("hop-open"))
        return link.dialled && m.value("to", Json()).is_string();
    return true;
}

// Both relays must have their own open, dialled link here that stands public, and they must
// differ, since a hop from a relay to itself is not carried.
bool Federation::carriesSecondHop(const QString &fromRelay, const QString &toRelay) const
{
    if (!_sharesPublic() || fromRelay == toRelay)
        return false;
    auto standsPublic = [&](const QString &relay) {
        for (const LinkPtr &l : _links)
            if (l->id == relay && l->dialled && l->isOpen() && l->publicState == QLatin1String("public"))
                return true;
        return false;
    };
    return standsPublic(fromRelay) && standsPublic(toRelay);
}

void Federation::_publicSaid(const LinkPtr &link, const Json &m)
{
    link->lastUsed = nowMs();
    if (!link->dialled || !link->publicState)
        return;
    const QString t = stelvane::jsonString(m, "t");
    // Handled before the state check below, because this word is what moves a link out of
    // "waiting" or "full"; after the check it could no longer do so.
    if (t == QLatin1String("public")) {
        _heardPublic(*link, m);
        return;
    }
    if (link->publicState != QLatin1String("public"))
        return;
    // A hop that can be carried gets no reply here. One that cannot is closed under its own number
    // "h"; without a whole number there is nothing to name, and so no reply.
    if (t == QLatin1String("hop-open")) {
        const Json to = m.value("to", Json());
        if (to.is_string() && carriesSecondHop(link->id, stelvane::toQString(to.get<std::string>())))
            return;
        const Json h = m.value("h", Json());
        if (h.is_number_integer())
            _tell(*link, Json{{"t", "hop-close"}, {"h", h}});
        return;
    }
    std::optional<Json> answer;
    if (_publicStore)
        answer = _publicStore->answer(m);
    else if (m.value("id", Json()).is_number_integer() && isPublicAsk(t))
        answer = Json{{"t", "chunk-ans"}, {"id", m["id"]}, {"a", "full"}, {"left", 0}};
    if (answer && !answer->empty())
        _tell(*link, *answer);
}

// Forgets dialled links with a public state that have been quiet for 90 seconds. It walks a copy
// of the list, as _forget may take links out of it.
void Federation::_tickPublic(qint64 now)
{
    if (!_sharesPublic())
        return;
    const auto ls = _links;
    for (const LinkPtr &l : ls)
        if (l->dialled && l->publicState && l->isOpen() && now - l->heardAt >= kSilentMs)
            _forget(l, QStringLiteral("silent"));
}

// Sums up the links in a fixed order of weight: one public link outweighs any waiting one, a known
// wait outweighs "full", and "off" is what remains. The count is nonzero just for "public".
Federation::PublicShare Federation::publicShare() const
{
    if (!_sharesPublic())
        return {0, QStringLiteral("off"), std::nullopt};
    const qint64 now = nowMs();
    int standing = 0;
    std::optional<qint64> earliest;
    bool full = false;
    for (const LinkPtr &l : _links) {
        if (!l->dialled || !l->isOpen() || !l->publicState)
            continue;
        if (*l->publicState == QLatin1String("public"))
            ++standing;
        else if (*l->publicState == QLatin1String("waiting") && l->publicWaitUntil)
            earliest = earliest ? std::min(*earliest, *l->publicWaitUntil) : *l->publicWaitUntil;
        else if (*l->publicState == QLatin1String("full"))
            full = true;
    }
    if (standing > 0)
        return {standing, QStringLiteral("public"), std::nullopt};
    if (earliest)
        return {0, QStringLiteral("waiting"), std::max<qint64>(*earliest - now, 0)};
    if (full)
        return {0, QStringLiteral("full"), std::nullopt};
    return {0, QStringLiteral("off"), std::nullopt};
}

} // namespace quorvel::relay::fed
