// Frames for accounts on other relays: where they go, how they are queued,
// how a frame from another relay is checked, and the home records that
// travel ahead of them.

#include "quorvel_relay/federation/federation.h"

#include "quorvel_relay/accounts/account_moves.h"
#include "quorvel_relay/store/home_book.h"
#include "quorvel_relay/store/moves.h"
#include "stelvane_base/clock.h"

#include <QStringDecoder>

namespace quorvel::relay::fed {

using stelvane::Json;
using stelvane::nowMs;

namespace {

// Limit on what follows the header. _took compares it after the meters are charged, so an
// oversized frame still counts against its sender.
constexpr qsizetype kMostPayload = 65568;

// Turns 16 raw bytes into the 32 hex digits used as an account id. Frames hold the recipient at
// byte 5 and the sender at byte 21.
QString hexAt(const QByteArray &bytes, int at)
{
    return QString::fromLatin1(bytes.mid(at, 16).toHex());
}

} // namespace

bool Federation::_isSelfUrl(const QString &url) const
{
    // An admitting relay's own public address names it too.
    return url.isEmpty() || _meUrls.contains(url) || (!_config.publicHub.isEmpty() && url == _config.publicHub);
}

// A relay id, if present, decides alone and the hub is not looked at. An address with neither is
// not this relay.
bool Federation::_isSelf(const HomeAddress &address) const
{
    if (address.relay)
        return *address.relay == _id;
    if (address.hub)
        return _isSelfUrl(*address.hub);
    return false;
}

bool Federation::_mayStand(const QString &relay) const
{
    return _config.standing.contains(relay) && _mayLink(relay, std::nullopt);
}

// Picks the way to an account. No value means the account has a home at this relay; a target
// marked far means no permitted way exists. Callers must tell the two apart.
std::optional<Target> Federation::_targetOf(const HomeRecord &record, bool forStanding) const
{
    // All addresses are searched for this relay before any is chosen, so a home here wins even
    // when it is listed last.
    for (const HomeAddress &a : record.addresses())
        if (_isSelf(a))
            return std::nullopt;
    if (hosted()) {
        Target t;
        t.url = _config.via;
        return t;
    }
    // The first usable address wins. With a relay behind V listed before hub H, the frame goes to
    // V, and H is taken only if V may not be linked or dialled.
    for (const HomeAddress &a : record.addresses()) {
        if (a.hub) {
            if (_mayLink(std::nullopt, a.hub, true) && !_dialGuard.shape(*a.hub)) {
                Target t;
                t.url = *a.hub;
                return t;
            }
            continue;
        }
        if (!a.relay)
            continue;
        // An empty via, or one naming this relay, means the home relay sits behind this one. It is
        // reached by id over its standing link, not by dialling.
        if (!a.via || _isSelfUrl(*a.via)) {
            if (_config.standing.contains(*a.relay) && _mayLink(*a.relay, std::nullopt)) {
                Target t;
                t.relay = *a.relay;
                return t;
            }
            continue;
        }
        // A frame being passed on for a standing relay may not go to another relay for passing on
        // again, so forStanding skips this way.
        if (!forStanding && _mayLink(std::nullopt, a.via, true) && !_dialGuard.shape(*a.via)) {
            Target t;
            t.url = *a.via;
            t.kind = 6;
            t.behind = *a.relay;
            return t;
        }
    }
    Target far;
    far.kind = 0;
    far.far = true;
    return far;
}

// Offers a local account's frame to the federation. False means it was not taken, done will not be
// called and the caller must deal with the frame itself; once true is returned, the outcome goes
// through done, possibly before the return.
bool Federation::pass(const QString &to, const QString &from, const QByteArray &payload, PassAnswer done,
                      const QString &place)
{
    if (isOff() || _stopped)
        return false;
    const auto record = _book->of(to);
    if (!record)
        return false;
    const auto target = _targetOf(*record);
    if (!target)
        return false;
    if (target->far) {
        done(std::nullopt, QStringLiteral("far"));
        return true;
    }
    // The sender's own record must name this relay. The receiving side makes the same test in
    // _speaksFor and would turn the frame away.
    const auto mine = _book->of(from);
    bool named = false;
    if (mine)
        for (const HomeAddress &a : mine->addresses())
            named = named || _isSelf(a);
    if (!named) {
        done(std::nullopt, QStringLiteral("home"));
        return true;
    }
    const qint64 now = nowMs();
    // Each frame is charged 384 bytes on top of its payload, so many tiny frames still use up the
    // daily bytes: 1000 bytes cost 1384.
    const qint64 cost = payload.size() + 384;
    Sender &s = _sender(from);
    // An account gets 300 frames a minute and 67108864 bytes a day. If the bytes do not fit, the
    // frame just counted is given back, so a refusal leaves both counts as they were.
    bool ok = s.frames.take(now, 60000, 300);
    if (ok && !s.bytes.take(now, 86400000, 67108864, cost)) {
        s.frames.back();
        ok = false;
    }
    if (ok) {
        // Accounts sharing a place also share 600 frames a minute and 134217728 bytes a day. If
        // this second limit refuses, the account's own charge is undone too, through a fresh
        // look-up, as the reference s is not relied on after _origin has run.
        if (Sender *o = _origin(place)) {
            if (!o->frames.take(now, 60000, 600)) {
                ok = false;
            } else if (!o->bytes.take(now, 86400000, 134217728, cost)) {
                o->frames.back();
                ok = false;
            }
            if (!ok) {
                Sender &again = _sender(from);
                again.frames.back();
                again.bytes.back(cost);
            }
        }
    }
    if (!ok) {
        done(std::nullopt, QStringLiteral("busy"));
        return true;
    }
    // A frame the sending step refuses at once costs its sender nothing.
    auto sending = std::make_shared<bool>(true);
    PassAnswer told = [this, sending, from, place, cost, done = std::move(done)](std::optional<bool> here,
                                                                                 const QString &err) {
        // The flag is true only while _send runs. An error reported in that time returns the
        // charges; one that arrives later, after the frame was queued, does not.
        if (*sending && !here && !err.isEmpty()) {
            Sender &mine = _sender(from);
            mine.frames.back();
            mine.bytes.back(cost);
            if (Sender *o = _origin(place)) {
                o->frames.back();
                o->bytes.back(cost);
            }
        }
        done(here, err);
    };
    _send(*target, to, from, payload, std::move(told), from, false, place);
    *sending = false;
    return true;
}

// Queues a frame at the peer for its target, making the peer if needed. An empty by marks traffic
// passed on for another relay, which skips both the check on adding relays and the peer's meter.
// The result is true on every path; failures travel through done.
bool Federation::_send(const Target &target, const QString &to, const QString &from, const QByteArray &payload,
                       PassAnswer done, const QString &by, bool forStanding, const QString &place)
{
    if (target.far || (target.url && _deadNow(*target.url))) {
        done(std::nullopt, QStringLiteral("far"));
        return true;
    }
    // The prefix keeps peers dialled by URL apart from those known by relay id.
    const QString key = target.url ? QStringLiteral("u:") + *target.url
                                   : QStringLiteral("r:") + target.relay.value_or(QString());
    PeerPtr peer = _peers.value(key);
    if (!peer) {
        if (!by.isEmpty() && target.url && !_mayAddRelay(by, place)) {
            done(std::nullopt, QStringLiteral("busy"));
            return true;
        }
        peer = target.url ? _peerAt(*target.url) : _peerNamed(target.relay.value_or(QString()));
        if (!peer) {
            done(std::nullopt, QStringLiteral("full"));
            return true;
        }
    }
    if (_refusedNow(*peer)) {
        done(std::nullopt, QStringLiteral("far"));
        return true;
    }
    const qint64 now = nowMs();
    const qint64 cost = payload.size() + 384;
    // Senders that are not established share one allowance per peer, 600 frames a minute and
    // 268435456 bytes a day. Established ones are not counted in it.
    if (!by.isEmpty() && !established(by)) {
        if (!peer->frames.take(now, 60000, 600)) {
            done(std::nullopt, QStringLiteral("busy"));
            return true;
        }
        if (!peer->bytes.take(now, 86400000, 268435456, cost)) {
            peer->frames.back();
            done(std::nullopt, QStringLiteral("busy"));
            return true;
        }
    }
    auto out = std::make_shared<Out>();
    out->kind = target.kind == 6 ? 6 : 5;
    out->relay = target.behind;
    out->to = to;
    out->from = from;
    out->bytes = payload;
    // The frame may wait in the queue after the caller has moved on, so it gets bytes of its own.
    out->bytes.detach();
    out->at = now;
    out->done = std::move(done);
    out->forStanding = forStanding;
    // A non-empty result means the frame was not queued. done has already moved into out, so the
    // refusal has to be told through out.
    const QString refused = _enqueue(peer, out);
    if (!refused.isEmpty()) {
        out->tell(std::nullopt, refused);
        return true;
    }
    _pump(peer);
    return true;
}

// Says whether a link may send in an account's name: the account's home record must name the
// link's relay id or its URL, as hub or via. Without a record the answer is no, which is why home
// records have to travel ahead of frames. A hosted relay accepts any sender from its via link.
bool Federation::_speaksFor(const Link &link, const QString &account)
{
    if (hosted() && link.isVia)
        return true;
    const auto record = _book->of(account);
    if (!record)
        return false;
    for (const HomeAddress &a : record->addresses()) {
        if (a.relay && *a.relay == link.id)
            return true;
        if (link.url && ((a.hub && *a.hub == *link.url) || (a.via && *a.via == *link.url)))
            return true;
    }
    return false;
}

void Federation::_give(const LinkPtr &link, const QString &account, bool again)
{
    const auto record = _book->of(account);
    if (!record)
        return;
    // The key holds the record's count and time, so an unchanged record is sent once per link,
    // while a newer one has a new key and goes out again. Setting again overrides this.
    const QString key = account + QLatin1Char(':') + QString::number(record->count()) + QLatin1Char(':')
                      + QString::number(record->time());
    if (!again && link->given.contains(key))
        return;
    link->given.putNewest(key, true);
    while (link->given.size() > 4000)
        link->given.remove(link->given.oldest().first);
    Json rec = record->toJson();
    if (_core.moves)
        if (auto statement = _core.moves->statementOf(account))
            rec["m"] = *statement;
    _tell(*link, Json{{"fed", "home"}, {"rec", rec}});
}

// Checks a frame from another relay before anything is delivered. Byte 0 is the type, 1 to 4 the
// frame's id with the highest byte first, 5 to 20 the recipient and 21 to 36 the sender. A frame
// with nothing after its header is dropped without an answer.
void Federation::_took(const LinkPtr &link, const QByteArray &frame, int headerLength, const QString &standingRelay)
{
    if (frame.size() <= headerLength)
        return;
    const quint32 id = (quint32(uchar(frame[1])) << 24) | (quint32(uchar(frame[2])) << 16)
                     | (quint32(uchar(frame[3])) << 8) | quint32(uchar(frame[4]));
    auto answer = [this, link, id](const QString &err) { _ackOrNak(*link, id, err); };
    const qint64 now = nowMs();
    // Metering comes before all other checks, so frames that are refused further down count as
    // well. Only running out of daily bytes gives the frame count back.
    Meter &meter = _meter(_whoOf(*link));
    if (!meter.frames.take(now, 60000, _config.framesPerMinute)) {
        answer(QStringLiteral("limit"));
        return;
    }
    if (!meter.bytes.take(now, 86400000, _config.bytesPerDay, frame.size())) {
        _meter(_whoOf(*link)).frames.back();
        answer(QStringLiteral("limit"));
        return;
    }
    const QByteArray payload = frame.mid(headerLength);
    if (payload.size() > kMostPayload) {
        answer(QStringLiteral("big"));
        return;
    }
    const QString to = hexAt(frame, 5);
    const QString from = hexAt(frame, 21);
    MovesView *moves = _core.moves;
    if (moves && moves->has(to)) {
        // The entry goes ahead of the answer, so the sender can follow the move.
        if (auto *accountMoves = dynamic_cast<AccountMoves *>(moves))
            if (const MoveEntry *e = accountMoves->store().of(to)) {
                // The holder field is taken out before the entry leaves this relay.
                Json entry = e->toJson();
                entry.erase("holder");
                _tell(*link, Json{{"fed", "move"}, {"entry", entry}});
            }
        answer(QStringLiteral("retired"));
        return;
    }
    if (moves && moves->has(from)) {
        answer(QStringLiteral("refused"));
        return;
    }
    if (!_speaksFor(*link, from)) {
        answer(link->busyHomes.contains(from) ? QStringLiteral("busy") : QStringLiteral("home"));
        return;
    }
    // Reached only by frames that passed every check above, so refused traffic does not make the
    // link look used.
    link->lastUsed = now;
    // A header of 37 bytes, 1 + 4 + 16 + 16, has no room for a relay id. Longer ones name the
    // standing relay the frame is meant for.
    if (headerLength == 37)
        _tookForAccount(link, id, to, from, payload);
    else
        _tookForStanding(link, id, to, from, payload, standingRelay);
}

// Settles where an accepted frame goes, trying in turn: an account present here, one whose home is
// here, passing on for a standing relay, the hosted case, and last the answer that the account has
// moved.
void Federation::_tookForAccount(const LinkPtr &link, quint32 id, const QString &to, const QString &from,
                                const QByteArray &payload)
{
    auto answer = [this, link, id](const QString &err) { _ackOrNak(*link, id, err); };
    auto deliverHere = [&] {
        // A missing deliver hook and a delivery without result both go back as full.
        const auto r = _core.deliver ? _core.deliver(to, from, payload) : std::nullopt;
        answer(r ? QString() : QStringLiteral("full"));
    };
    if (_core.isHere && _core.isHere(to)) {
        deliverHere();
        return;
    }
    const auto record = _book->of(to);
    // An account without a record is taken as living here for now, but the next check still wants
    // it known to the core or the book, so a made-up id is answered with "to".
    bool here = !record;
    if (record)
        for (const HomeAddress &a : record->addresses())
            here = here || _isSelf(a);
    if (here) {
        if (!(_core.knows && _core.knows(to)) && !_book->isOwn(to)) {
            answer(QStringLiteral("to"));
            return;
        }
        deliverHere();
        return;
    }
    if (link->standing) {
        // Traffic of a relay this one stands for, to an account elsewhere.
        bool standsFor = false;
        // Passing on is done only for senders whose record places them at the link's relay, behind
        // this one. A standing link alone does not give that right.
        if (const auto sender = _book->of(from))
            for (const HomeAddress &a : sender->addresses())
                standsFor = standsFor || (a.relay && *a.relay == link->id && a.via && _isSelfUrl(*a.via));
        if (standsFor) {
            const auto target = _targetOf(*record, true);
            if (target && !target->far) {
                // The empty by keeps this frame off the limits meant for this relay's own
                // accounts, and the answer returns under the incoming id.
                _send(*target, to, from, payload, _onwardAnswer(link, id), {}, true, {});
                return;
            }
            deliverHere();
            return;
        }
    }
    if (hosted() && link->isVia) {
        deliverHere();
        return;
    }
    // The current record goes out before the refusal, even if this link had it already, so the
    // sender knows the new home when it reads "moved".
    _give(link, to, true);
    answer(QStringLiteral("moved"));
}

// Hands a frame on to a relay that this one stands for. The recipient's record must place it at
// that relay with this one as via; otherwise the link could use this relay to reach accounts that
// never chose it.
void Federation::_tookForStanding(const LinkPtr &link, quint32 id, const QString &to, const QString &from,
                                 const QByteArray &payload, const QString &standingRelay)
{
    auto answer = [this, link, id](const QString &err) { _ackOrNak(*link, id, err); };
    if (!_mayStand(standingRelay)) {
        answer(QStringLiteral("far"));
        return;
    }
    const auto record = _book->of(to);
    if (!record) {
        answer(QStringLiteral("to"));
        return;
    }
    bool behind = false;
    for (const HomeAddress &a : record->addresses())
        behind = behind || (a.relay && *a.relay == standingRelay && a.via && _isSelfUrl(*a.via));
    if (!behind) {
        answer(QStringLiteral("to"));
        return;
    }
    const QString key = QStringLiteral("r:") + standingRelay;
    // At most four peers known by id are in use for this. With four present, a frame for a fifth
    // gets full, while frames for those four still pass.
    int named = 0;
    for (const PeerPtr &p : std::as_const(_peers))
        named += p->key.startsWith(QLatin1String("r:")) ? 1 : 0;
    if (!_peers.contains(key) && named >= 4) {
        answer(QStringLiteral("full"));
        return;
    }
    Target t;
    t.relay = standingRelay;
    _send(t, to, from, payload, _onwardAnswer(link, id), {}, true, {});
}

// An empty err means success and becomes an ack; any other text becomes a nak carrying it.
void Federation::_ackOrNak(const Link &link, quint32 id, const QString &err)
{
    if (err.isEmpty())
        _tell(link, Json{{"ack", id}});
    else
        _tell(link, Json{{"nak", id}, {"err", stelvane::toStd(err)}});
}

// Brings the outcome of the onward send back to the link the frame came from, under the id that
// link gave it.
Federation::PassAnswer Federation::_onwardAnswer(const LinkPtr &link, quint32 id)
{
    return [this, link, id](std::optional<bool> here, const QString &err) {
        Q_UNUSED(here);
        // A busy home goes back as full.
        _ackOrNak(*link, id, err == QLatin1String("busy") ? QStringLiteral("full") : err);
    };
}

bool Federation::roomTo(int number, const QString &account, const QString &device, const QByteArray &said,
                        const QString &place)
{
    // No room home link here: rooms are served by this relay's own core.
    Q_UNUSED(number); Q_UNUSED(account); Q_UNUSED(device); Q_UNUSED(said); Q_UNUSED(place);
    return false;
}

void Federation::roomEnded(int number)
{
    Q_UNUSED(number);
}

// Puts one flag byte in front, 0 for text and 1 for binary, which is the reverse of the bool.
// _unsaid undoes it.
QByteArray Federation::_said(bool text, const QByteArray &said)
{
    return QByteArray(1, char(text ? 0 : 1)) + said;
}

// Reads what _said wrote: bytes 00 68 69 give text "hi", 01 ff gives one binary byte, and an empty
// part or a flag such as 02 gives nothing.
std::optional<std::pair<bool, QByteArray>> Federation::_unsaid(const QByteArray &part)
{
    if (part.isEmpty())
        return std::nullopt;
    const QByteArray body = part.mid(1);
    if (part[0] == 1)
        return std::pair<bool, QByteArray>{false, body};
    if (part[0] != 0)
        return std::nullopt;
    // The decoding only tests that the text is valid UTF-8; the bytes handed back are the original
    // ones.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(body);
    if (utf8.hasError())
        return std::nullopt;
    Q_UNUSED(text);
    return std::pair<bool, QByteArray>{true, body};
}

// Sends a room's message to a guest on a numbered link. The frame is 41, the guest's number with
// the highest byte first, then the flagged message: 258 travels as 00 00 01 02. If the link is
// closed or not found, the message is dropped silently.
void Federation::roomBackTo(int linkNumber, quint32 number, bool text, const QByteArray &said)
{
    for (const LinkPtr &l : _links) {
        if (l->number != linkNumber)
            continue;
        if (l->isOpen()) {
            QByteArray frame(1, char(41));
            for (int i = 3; i >= 0; --i)
                frame.append(char((number >> (8 * i)) & 0xff));
            frame.append(_said(text, said));
            l->add(frame);
            l->lastUsed = nowMs();
        }
        return;
    }
}

// Takes a guest's frame from a kept link: type, four bytes of number, 16 of account, one of device
// length, the device, then the flagged message. Malformed frames are dropped without an answer.
void Federation::_roomFrame(const LinkPtr &link, const QByteArray &frame)
{
    // Guests come only from kept links.
    if (frame.size() <= 4 || uchar(frame[0]) == 41 || !link->url || !_isKeptUrl(*link->url))
        return;
    link->lastUsed = nowMs();
    const quint32 number = (quint32(uchar(frame[1])) << 24) | (quint32(uchar(frame[2])) << 16)
                         | (quint32(uchar(frame[3])) << 8) | quint32(uchar(frame[4]));
    // A 42 says the guest has left and needs only the number, so it is handled before the longer
    // length check.
    if (uchar(frame[0]) == 42) {
        if (_core.guestGone)
            _core.guestGone(link->number, number);
        return;
    }
    if (frame.size() < 22)
        return;
    const int length = uchar(frame[21]);
    // The length byte comes from the other side, so it is tested against the frame before use. A
    // device of 3 bytes needs 25 in all, and the message starts at byte 25.
    if (frame.size() < 22 + length)
        return;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString device = utf8(frame.mid(22, length));
    if (utf8.hasError())
        return;
    const auto said = _unsaid(frame.mid(22 + length));
    if (!said)
        return;
    // The place begins with the link's id, so equal g values from two relays stay apart. Only a
    // short text with the expected beginning is parsed as JSON, which spares other messages the
    // cost; without an accepted g, the place is just the id and the bar.
    QString place = link->id + QLatin1Char('|');
    if (said->first && said->second.size() <= 4096 && said->second.startsWith("{\"present\":true")) {
        const auto parsed = stelvane::parseJson(said->second);
        if (parsed && parsed->is_object() && _hex(parsed->value("g", Json()), 16))
            place += stelvane::toQString((*parsed)["g"].get<std::string>());
    }
    if (_core.guestSaid)
        _core.guestSaid(link->number, number, hexAt(frame, 5), device, said->first, said->second, place);
}

} // namespace quorvel::relay::fed
