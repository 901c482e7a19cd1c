// What travels on a link once it is up: the dispatcher, keep-alive pings,
// answers to frames, and numbered questions with their answers.

#include "quorvel_relay/federation/federation.h"

#include "quorvel_relay/store/home_book.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

namespace quorvel::relay::fed {

using stelvane::Json;
using stelvane::nowMs;

namespace {

// One MiB plus 1024 bytes, for frames of type 40 and 41; other binary frames get 64 KiB plus 256
// bytes.
constexpr qsizetype kMostRoomBytes = 1049600;
constexpr qsizetype kMostBytes = 65792;
// Text limits count UTF-16 units, not bytes.
constexpr qsizetype kMostText = 65536;
constexpr qsizetype kMostWideText = 2097152;
// On a link that is not wide, a text above this is ignored but does not cost the link. A text of
// 20000 is dropped there, and one of 70000 closes the socket.
constexpr qsizetype kMostReadText = 8192;

// Accepts exactly what fits 32 unsigned bits: 4294967295 passes, while 4294967296 and -1 give no
// value.
std::optional<quint32> idOf(const Json &value)
{
    const auto n = stelvane::jsonInteger(value);
    if (!n || *n < 0 || *n > 0xffffffffLL)
        return std::nullopt;
    return quint32(*n);
}

} // namespace

// A message for a closed link is dropped silently, and one that fails to serialise is logged and
// dropped, so callers get no sign of either.
void Federation::_tell(const Link &link, const Json &object) const
{
    if (!link.isOpen())
        return;
    try {
        link.socket->addText(QString::fromUtf8(stelvane::dumpJson(object)));
    } catch (const std::exception &e) {
        stelvane::logCaught(u"relay", QStringLiteral("a message to another relay could not be sent: %1")
                                          .arg(QString::fromUtf8(e.what())));
    }
}

// Sorts each frame by its first byte or its JSON keys. The order matters for texts: a string "t"
// is tested first, then ack or nak, pong, ping, and "fed" last.
void Federation::_heard(const LinkPtr &link, const QString *text, const QByteArray *bytes)
{
    const qint64 now = nowMs();
    // Any frame proves the other side alive, even one that is ignored below.
    link->heardAt = now;
    // Circle and public-share links may carry large texts.
    const bool wide = link->circle || link->publicState || (link->dialled && link->circleStanding);
    if (bytes) {
        const bool room = !bytes->isEmpty() && (uchar(bytes->at(0)) == 40 || uchar(bytes->at(0)) == 41);
        if (bytes->size() > (room ? kMostRoomBytes : kMostBytes)) {
            if (link->isOpen())
                link->socket->close(1009, QStringLiteral("too big"));
            // The link is given up at once instead of waiting for the socket to report its end.
            _lost(link);
            return;
        }
        if (bytes->isEmpty())
            return;
        switch (uchar(bytes->at(0))) {
        case 5:
            _took(link, *bytes, 37, {});
            break;
        case 6:
            // Type 6 carries 16 more bytes than type 5, at 37 to 52, passed on as 32 hex digits.
            // The payload starts at 53, so a frame that ends there is dropped.
            if (bytes->size() > 53)
                _took(link, *bytes, 53, QString::fromLatin1(bytes->mid(37, 16).toHex()));
            break;
        case 40:
        case 41:
        case 42:
            _roomFrame(link, *bytes);
            break;
        case 43:
        case 44:
            if (link->dialled && link->circleStanding)
                _hops.frame(link.get(), *bytes);
            break;
        default:
            break;
        }
        return;
    }
    if (!text)
        return;
    if (text->size() > (wide ? kMostWideText : kMostText)) {
        if (link->isOpen())
            link->socket->close(1009, QStringLiteral("too big"));
        _lost(link);
        return;
    }
    if (text->size() > kMostReadText && !wide)
        return;
    auto parsed = stelvane::parseJson(text->toUtf8());
    if (!parsed || !parsed->is_object())
        return;
    const Json &m = *parsed;
    if (m.contains("t") && m["t"].is_string()) {
        if (link->publicState && _publicFrame(*link, m))
            _publicSaid(link, m);
        else
            _circleSaid(link, m);
        return;
    }
    if (m.contains("ack") || m.contains("nak")) {
        _answered(link, m);
        return;
    }
    if (m.contains("pong")) {
        const auto v = stelvane::jsonInteger(m["pong"]);
        // Only the value of the outstanding ping clears it; an older or invented pong changes
        // nothing.
        if (v && link->pingMs && *v == *link->pingMs)
            link->pingMs.reset();
        return;
    }
    if (m.contains("ping")) {
        const Json &v = m["ping"];
        // The value is echoed, so it is held to an integer or a string of at most 32 units, and to
        // 60 answers a minute.
        const bool fit = v.is_number_integer()
                      || (v.is_string() && stelvane::toQString(v.get<std::string>()).size() <= 32);
        if (fit && link->pings.take(now, 60000, 60))
            _tell(*link, Json{{"pong", v}});
        return;
    }
    const auto fed = stelvane::jsonText(m, "fed");
    if (!fed)
        return;
    if (*fed == QLatin1String("home")) {
        _homeHeard(link, m);
    } else if (*fed == QLatin1String("move")) {
        _moveHeard(link, m);
    } else if (*fed == QLatin1String("whois")) {
        _whoisHeard(link, m);
    } else if (*fed == QLatin1String("dir")) {
        _dirHeard(link, m);
    } else if (*fed == QLatin1String("room-owner")) {
        _ownersAsked(link, m);
    }
}

// Settles one frame in flight by its number. An ack or a final refusal takes it off the peer's
// queue, a missing or outdated record may send it once more, and a limit leaves it queued under a
// pause.
void Federation::_answered(const LinkPtr &link, const Json &answer)
{
    const bool ack = answer.contains("ack");
    const auto id = idOf(ack ? answer["ack"] : answer["nak"]);
    if (!id)
        return;
    auto it = link->inFlight.find(*id);
    if (it == link->inFlight.end())
        return;
    // The pointer is copied before the erase, which would otherwise drop the map's reference while
    // the frame is still in use.
    OutPtr out = it->second;
    link->inFlight.erase(it);
    out->link.reset();
    PeerPtr peer = out->peer.lock();
    if (!peer) {
        out->tell(std::nullopt, QStringLiteral("full"));
        return;
    }
    if (ack) {
        // An ack shows that the peer accepts frames again, so the pause ends and the next one
        // starts from the first step.
        if (peer->paused) {
            peer->paused = false;
            peer->pauses = 0;
        }
        _dequeue(out);
        out->tell(false, {});
        _pump(peer);
        return;
    }
    const QString err = stelvane::jsonString(answer, "err");
    // A frame follows a move once. If the book's record gives no target, the account is served
    // here and the frame is delivered locally.
    if (err == QLatin1String("moved") && !out->followed) {
        out->followed = true;
        if (auto record = _book->of(out->to)) {
            const auto target = _targetOf(*record, out->forStanding);
            if (!target) {
                _dequeue(out);
                const auto r = _core.deliver ? _core.deliver(out->to, out->from, out->bytes) : std::nullopt;
                out->tell(r, r ? QString() : QStringLiteral("full"));
                _pump(peer);
                return;
            }
            // Built in the form of peer->key, to see whether the new home is the same peer. If it
            // is, the code falls through and offers the record again instead.
            const QString key = target->url ? QStringLiteral("u:") + *target->url
                                            : QStringLiteral("r:") + target->relay.value_or(QString());
            if (!target->far && key != peer->key) {
                _dequeue(out);
                // The frame's answer goes to the same callback, which still fires once.
                auto shared = out;
                PassAnswer again = [shared](std::optional<bool> here, const QString &e) { shared->tell(here, e); };
                _send(*target, out->to, out->from, out->bytes, again, out->forStanding ? QString() : out->from,
                      out->forStanding, {});
                _pump(peer);
                return;
            }
        }
    }
    if (err == QLatin1String("home") || err == QLatin1String("to") || err == QLatin1String("moved")) {
        // "home" complains about the sender's record, while "to" and "moved" concern the
        // recipient's.
        const QString whose = err == QLatin1String("home") ? out->from : out->to;
        const bool has = bool(_book->of(whose));
        // With a record at hand, it is given to the other relay and the frame flies again on the
        // same link. The flag allows this once, so two relays that disagree cannot loop.
        if (!out->retried && has) {
            out->retried = true;
            _give(link, whose, true);
            _fly(link, out);
            return;
        }
        _dequeue(out);
        const bool noOwnRecord = !_book->of(out->from);
        // The sender hears "home" only when the book has no record of its own; if one was given
        // and still refused, the answer is "refused".
        out->tell(std::nullopt,
                  err == QLatin1String("home") && noOwnRecord ? QStringLiteral("home") : QStringLiteral("refused"));
        _pump(peer);
        return;
    }
    // The frame is not dequeued and its callback stays silent, so it can go out again after the
    // pause.
    if (err == QLatin1String("limit") || err == QLatin1String("busy")) {
        if (err == QLatin1String("busy")) {
            // After "busy" the sender's records no longer count as given on this link. The keys
            // are collected first because removing them during the walk would upset it.
            std::vector<QString> drop;
            const QString prefix = out->from + QLatin1Char(':');
            for (const auto &[given, unused] : link->given)
                if (given.startsWith(prefix))
                    drop.push_back(given);
            for (const QString &g : drop)
                link->given.remove(g);
        }
        const qint64 now = nowMs();
        // Refusals that arrive during a running pause do not lengthen it: three in a row raise the
        // count from 0 to 1, not to 3.
        if (!(peer->pausedUntil && now < *peer->pausedUntil)) {
            peer->pauses += 1;
            peer->pausedUntil = now + pauseAfter(peer->pauses);
        }
        peer->paused = true;
        return;
    }
    _dequeue(out);
    if (err == QLatin1String("retired"))
        out->tell(std::nullopt, QStringLiteral("moved"));
    else if (err == QLatin1String("full"))
        out->tell(std::nullopt, QStringLiteral("full"));
    else
        out->tell(std::nullopt, QStringLiteral("refused"));
    _pump(peer);
}

ManageDoor &Federation::manage()
{
    if (!_manage)
        _manage = std::make_unique<ManageDoor>(_folder);
    return *_manage;
}

// Answers manage requests only on links this relay dialled to its via or a kept address. The
// signature covers the answer, the request's "n" and this relay's id, which ties the answer to
// that request.
void Federation::_manageHeard(const LinkPtr &link, const Json &m)
{
    if (!link->dialled || !link->url || !_viaOrKept(*link->url))
        return;
    const Json q = m.value("q", Json());
    if (!q.is_number_integer())
        return;
    const Json request = m.value("m", Json());
    const Json answer = manage().answer(request, _id);
    const QString n = request.is_object() ? stelvane::jsonString(request, "n") : QString();
    Json back = Json::object();
    back["t"] = "manage-back";
    back["q"] = q;
    back["a"] = answer;
    back["rkey"] = _key.toHex().toStdString();
    back["rsig"] = _sign(ManageDoor::answerMessage(answer, n, _id)).toBase64().toStdString();
    _tell(*link, back);
}

void Federation::_dropAnswered()
{
    for (const PeerPtr &p : std::as_const(_peers))
        std::erase_if(p->asks, [](const AskPtr &a) { return a->answered; });
}

// The same message kind carries questions and answers; a string "name" marks a question, and
// anything else is matched by number to one asked here.
void Federation::_whoisHeard(const LinkPtr &link, const Json &m)
{
    const Json qv = m.value("q", Json());
    const auto q = idOf(qv);
    if (m.contains("name") && m["name"].is_string()) {
        if (!q || !qv.is_number_integer())
            return;
        // A question from the other relay, answered through the directory relay when there is one.
        if (!_meter(_whoOf(*link)).lookups.take(nowMs(), 3600000, _config.whoisPerHour)) {
            _tell(*link, Json{{"fed", "whois"}, {"q", *q}, {"none", true}, {"why", "busy"}});
            return;
        }
        link->lastUsed = nowMs();
        if (_config.directoryRelay.isEmpty()) {
            _tell(*link, Json{{"fed", "whois"}, {"q", *q}, {"none", true}});
            return;
        }
        const quint32 number = *q;
        // The directory may answer after the link is gone, so the callback holds it weakly and
        // then sends nothing.
        std::weak_ptr<Link> weak = link;
        _askDirectory(stelvane::toQString(m["name"].get<std::string>()), [this, weak, number](const Json &a) {
            LinkPtr l = weak.lock();
            if (!l)
                return;
            Json out = {{"fed", "whois"}, {"q", number}};
            for (auto it = a.begin(); it != a.end(); ++it)
                out[it.key()] = it.value();
            _tell(*l, out);
        });
        return;
    }
    if (!q)
        return;
    auto it = link->asked.find(*q);
    if (it == link->asked.end())
        return;
    AskPtr ask = it->second;
    // Removed before the callback runs, so a repeated answer with the same number finds nothing.
    link->asked.erase(it);
    ask->answer(m);
    _dropAnswered();
}

// "said" marks a request from the other relay; without it, the message answers a question asked on
// this link.
void Federation::_dirHeard(const LinkPtr &link, const Json &m)
{
    const auto q = idOf(m.value("q", Json()));
    if (!q || !m["q"].is_number_integer())
        return;
    if (m.contains("said") && m["said"].is_object()) {
        _dirFromRelay(link, *q, m["said"]);
        return;
    }
    auto it = link->asked.find(*q);
    if (it == link->asked.end())
        return;
    AskPtr ask = it->second;
    link->asked.erase(it);
    ask->answer(m);
    _dropAnswered();
}

void Federation::_homeHeard(const LinkPtr &link, const Json &m)
{
    const QString who = _whoOf(*link);
    // At most 240 messages a minute are looked at per relay; more are ignored without a reply.
    if (!_meter(who).records.take(nowMs(), 60000, 240))
        return;
    const Json rec = m.value("rec", Json());
    // A link with an address, which this relay dialled, may bring 6000 records an hour; an
    // admitted one may bring 600.
    const QString result = _takeRecord(rec, QStringLiteral("relay:") + who, false, link->url ? 6000 : 600);
    if (!rec.is_object())
        return;
    const auto a = stelvane::jsonText(rec, "a");
    if (!a)
        return;
    if (result == QLatin1String("busy")) {
        // Remembers up to 1000 names whose record was turned away for load; any other outcome for
        // the name clears it.
        link->busyHomes.putNewest(*a, true);
        while (link->busyHomes.size() > 1000)
            link->busyHomes.remove(link->busyHomes.oldest().first);
        return;
    }
    link->busyHomes.remove(*a);
}

} // namespace quorvel::relay::fed
