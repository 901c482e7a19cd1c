// Links with other relays: the dial, the sign-in on both sides, and how a
// link comes up and is lost.

#include "quorvel_relay/federation/federation.h"

#include "quorvel_relay/accounts/account_moves.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/store/moves.h"
#include "quorvel_relay/p256.h"
#include "quorvel_relay/store/home_book.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <exception>

namespace quorvel::relay::fed {

using stelvane::Json;
using stelvane::nowMs;

namespace {

// Dialled and admitted links draw from the same counter, so a number names one link within the
// process; the first gets 1. _lost hands it to guestsGone.
std::atomic<int> linkCounter{0};

// A missing key, a value that is not a string and text that is not strict base64 all give no
// value, so callers test just once.
std::optional<QByteArray> base64Of(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return stelvane::base64Strict(it->get_ref<const std::string &>());
}

} // namespace

// A relay that dialled this one.
struct Federation::In {
    QString from;
    QPointer<HubSocket> socket;
    // Empty until _admit accepts the dial; frames that come before that are ignored.
    LinkPtr link;
    bool gone = false;
};

// Writes one length byte and then the text, so "abc" becomes 03 61 62 63. The length keeps
// neighbouring fields apart in signed bytes: "ab" with "c" differs from "a" with "bc". Text over
// 255 bytes of UTF-8 is cut to 255.
QByteArray Federation::_sized(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const int n = int(std::min<qsizetype>(utf8.size(), 255));
    return QByteArray(1, char(n)) + utf8.left(n);
}

// Builds the bytes a dialling relay signs, with "our" and "their" seen from the dialler.
// _helloChallenged signs them and _admit rebuilds them with its own id and address in the "their"
// places, so a change to the order or content of the fields must reach both sides or no dial
// verifies. The address is included so that a dial signed for one address does not pass at
// another.
QByteArray Federation::dialBytes(const QString &theirId, const QByteArray &ourChallenge, const QString &address,
                                 const QString &ownId, const QByteArray &theirChallenge, bool stay,
                                 const QString &extra)
{
    QByteArray out = QByteArrayLiteral("quorvel-fed-dial v2 ");
    out += theirChallenge;
    out += _unhex(ownId);
    out += _unhex(theirId);
    out += ourChallenge;
    out += char(stay ? 1 : 0);
    out += _sized(address);
    out += _sized(extra);
    return out;
}

// The counterpart signed by the relay that was dialled. It starts with different words than
// dialBytes, so a signature made for one message cannot serve as the other.
QByteArray Federation::answerBytes(const QString &theirId, const QByteArray &ourChallenge, const QString &address,
                                   const QString &ownId)
{
    QByteArray out = QByteArrayLiteral("quorvel-fed v2 ");
    out += ourChallenge;
    out += _unhex(ownId);
    out += _unhex(theirId);
    out += _sized(address);
    return out;
}

// Starts the dial and returns at once; the rest runs when the dial ends. The caller learns of a
// failure through _failed, not through a return value.
void Federation::_open(PeerPtr peer, QString address)
{
    // The lambda captures nothing and takes what it needs as parameters, because a coroutine
    // copies its parameters into its own frame, while captures would die with the lambda when
    // _open returns.
    auto body = [](QPointer<Federation> self, PeerPtr peer, QString address) -> QCoro::Task<void> {
        HubSocket *socket = nullptr;
        try {
            auto dialled = self->_dial(address);
            socket = co_await std::move(dialled);
        } catch (const std::exception &e) {
            stelvane::devLog(u"relay", QStringLiteral("a dial to %1 failed: %2").arg(address, QString::fromUtf8(e.what())));
            socket = nullptr;
        }
        // This object may have been destroyed while the dial was awaited, so the guarded pointer
        // is tested before any member is touched. The socket has no handlers yet and must be
        // disposed of here.
        if (!self) {
            if (socket)
                socket->deleteLater();
            co_return;
        }
        if (!socket) {
            if (!self->_stopped)
                self->_failed(peer, QStringLiteral("down"));
            co_return;
        }
        // A stop during the dial is not the peer's fault: the socket is closed as going away and
        // the peer is freed without counting a failure.
        if (self->_stopped) {
            if (socket->isOpen())
                socket->close(1001);
            socket->deleteLater();
            peer->busy = false;
            co_return;
        }
        socket->setParent(self);
        auto hello = std::make_shared<Hello>();
        hello->peer = peer;
        hello->socket = socket;
        // The ten seconds run from the open socket, not from the start of the dial.
        hello->deadline = nowMs() + 10000;
        self->_hellos.push_back(hello);
        // The socket's connections keep its hello, and so its link, alive.
        Federation *f = self;
        connect(socket, &HubSocket::textReceived, f, [f, hello](const QString &text) {
            f->_helloHeard(hello, &text, nullptr);
        });
        connect(socket, &HubSocket::binaryReceived, f, [f, hello](const QByteArray &bytes) {
            f->_helloHeard(hello, nullptr, &bytes);
        });
        connect(socket, &HubSocket::ended, f, [f, hello] { f->_helloGone(hello); });
        // A socket that closed before the handlers were connected will not report its end again,
        // so the end is handled by hand. Should the signal still come, _helloGone finds the hello
        // done and does not count a second failure.
        if (!socket->isOpen())
            self->_helloGone(hello);
    };
    auto task = body(this, std::move(peer), std::move(address));
    Q_UNUSED(task);
}

// Serves the socket for its whole life. Before the link exists it expects two texts, the challenge
// and then the answer, and an empty theirChallenge tells which is due. Once the link is set,
// frames go straight to _heard.
void Federation::_helloHeard(const HelloPtr &hello, const QString *text, const QByteArray *bytes)
{
    if (hello->link) {
        _heard(hello->link, text, bytes);
        return;
    }
    // Done without a link means the hello was refused or reached this relay itself; late frames
    // are dropped.
    if (hello->done)
        return;
    std::optional<Json> parsed;
    if (text && text->size() <= 4096)
        parsed = stelvane::parseJson(text->toUtf8());
    // A binary frame arrives here with no text, so it ends the hello just as an oversized text or
    // one that is not a JSON object does.
    if (!parsed || !parsed->is_object()) {
        _helloNo(hello, QStringLiteral("not a relay"));
        return;
    }
    const Json &m = *parsed;
    const QString address = hello->peer->url.value_or(QString());
    const bool viaOrKept = _viaOrKept(address);

    if (hello->theirChallenge.isEmpty())
        _helloChallenged(hello, m, address, viaOrKept);
    else
        _helloAnswered(hello, m, address, viaOrKept);
}

// Checks who the dialled relay says it is, then answers its challenge with a signed dial and a
// challenge of its own.
void Federation::_helloChallenged(const HelloPtr &hello, const Json &m, const QString &address, bool viaOrKept)
{
    const Json relay = m.value("relay", Json());
    const QString noTalk = QStringLiteral("not a relay that talks to others");
    if (!_hex(m.value("hello", Json()), 64) || !relay.is_object() || !_hex(relay.value("id", Json()), 32)) {
        _helloNo(hello, noTalk);
        return;
    }
    const auto key = base64Of(relay, "key");
    const QString id = stelvane::toQString(relay["id"].get<std::string>());
    // The id must be the name derived from the key sent with it, so a relay cannot claim an id
    // that belongs to another key.
    if (!key || key->size() != 33 || Hub::nameOf(*key) != id) {
        _helloNo(hello, noTalk);
        return;
    }
    const QString challengeHex = stelvane::toQString(m["hello"].get<std::string>());
    // Seeing its own id is not enough for this relay to conclude that it dialled itself:
    // heardHello must confirm the challenge too. Otherwise the other side is refused like any that
    // fails the checks above.
    if (id == _id) {
        if (_core.heardHello && _core.heardHello(challengeHex)) {
            // Marked done before the close, so that the end of the socket is not counted as a
            // failed dial.
            hello->done = true;
            std::erase(_hellos, hello);
            if (hello->socket)
                hello->socket->close(1000, QStringLiteral("self"));
            _isMe(hello->peer);
        } else {
            _helloNo(hello, noTalk);
        }
        return;
    }
    if (!_mayLink(id, hello->peer->url)) {
        _helloNo(hello, QStringLiteral("off"));
        return;
    }
    // Filling theirChallenge moves the hello to its second stage: the next text is read as the
    // answer.
    hello->theirChallenge = QByteArray::fromHex(challengeHex.toLatin1());
    hello->theirId = id;
    hello->theirKey = *key;
    hello->ourChallenge = _randomBytes(32);
    const bool offers = viaOrKept && _circle();
    // The via relay is asked to stay even with the circle off, whereas another kept address is
    // asked only with it on. The flag is settled before signing because dialBytes covers it, and
    // _admit reads a missing "stay" as false.
    const bool stay = (!_config.via.isEmpty() && address == _config.via) || offers;
    const QByteArray sig = _sign(dialBytes(id, hello->ourChallenge, address, _id, hello->theirChallenge, stay));
    Json dial = Json::object();
    dial["fed"] = 1;
    dial["id"] = stelvane::toStd(_id);
    dial["key"] = _key.toBase64().toStdString();
    dial["sig"] = sig.toBase64().toStdString();
    dial["c"] = hello->ourChallenge.toHex().toStdString();
    if (stay)
        dial["stay"] = true;
    if (offers) {
        const auto grants = _helloGrants();
        // Remembered so that _helloAnswered can tell whether more grants exist by the time the
        // answer arrives.
        hello->grantsSent = int(grants.size());
        dial["grants"] = Json(grants);
    }
    if (_sharesPublic() && viaOrKept)
        dial["public"] = true;
    if (hello->socket && hello->socket->isOpen())
        hello->socket->addText(QString::fromUtf8(stelvane::dumpJson(dial)));
}

// Verifies the answer and turns the hello into a link. The peer's failure state is cleared only
// after the signature has passed.
void Federation::_helloAnswered(const HelloPtr &hello, const Json &m, const QString &address, bool viaOrKept)
{
    if (m.value("ok", Json()) != Json(true)) {
        const auto err = stelvane::jsonText(m, "err");
        const QString why = err ? *err : QStringLiteral("refused");
        // "busy" is passed on as not refused, unlike other errors, so _failed can treat a full
        // relay differently from one that says no.
        _helloNo(hello, why, why != QLatin1String("busy"));
        return;
    }
    const auto sig = base64Of(m, "sig");
    // The signature is checked with the key shown in the first message and over the challenge made
    // for this hello, so an answer recorded from another connection does not verify.
    const bool good = m.value("fed", Json()) == Json(1) && m.value("id", Json()).is_string()
                   && stelvane::toQString(m["id"].get<std::string>()) == hello->theirId && sig
                   && P256::verify(hello->theirKey, answerBytes(hello->theirId, hello->ourChallenge, address, _id), *sig);
    if (!good) {
        _helloNo(hello, QStringLiteral("bad answer"));
        return;
    }
    const qint64 now = nowMs();
    hello->done = true;
    std::erase(_hellos, hello);
    // Both lists are kept newest first and trimmed from the oldest end, to 1024 keys and 4096
    // addresses.
    _believedKeys.putNewest(address, {now, QString::fromLatin1(hello->theirKey.toBase64())});
    while (_believedKeys.size() > 1024)
        _believedKeys.remove(_believedKeys.oldest().first);
    _linkedUrls.putNewest(address, now);
    while (_linkedUrls.size() > 4096)
        _linkedUrls.remove(_linkedUrls.oldest().first);

    auto link = std::make_shared<Link>();
    link->socket = hello->socket;
    link->id = hello->theirId;
    link->url = address;
    link->dialled = true;
    link->isVia = !_config.via.isEmpty() && address == _config.via;
    link->createdAt = link->heardAt = link->lastUsed = now;
    link->number = ++linkCounter;
    // Needs both sides to agree: the circle is on here and the address is via or kept, and the
    // other relay grants both "stay" and the standing "circle".
    link->circleStanding = viaOrKept && _circle() && m.value("stay", Json()) == Json(true)
                        && m.value("standing", Json()) == "circle";
    hello->link = link;
    if (_sharesPublic() && viaOrKept)
        _heardPublic(*link, m);
    _links.push_back(link);
    // If the dial carried two grants and there are three now, the whole current list is sent
    // again, not just the new one.
    if (link->circleStanding && hello->grantsSent < int(_ownGrants().size()))
        _tell(*link, Json{{"t", "grants"}, {"grants", Json(_ownGrants())}});

    const PeerPtr &peer = hello->peer;
    peer->busy = false;
    peer->fails = 0;
    peer->nextTry.reset();
    peer->refusedUntil.reset();
    peer->known = true;
    peer->problem.reset();
    peer->stays = m.value("stay", Json()) == Json(true);
    // A peer known by address alone learns its relay id here; an id it already has is left as it
    // is.
    if (!peer->relay)
        peer->relay = hello->theirId;
    // Comes last, since it looks for peers served by this link and pumps their queues.
    _linked(link);
}

// Ends a hello with a reason. It is marked done before the close, so _helloGone does not report
// the same failure again as "down".
void Federation::_helloNo(const HelloPtr &hello, const QString &why, bool refused)
{
    hello->done = true;
    std::erase(_hellos, hello);
    if (hello->socket)
        hello->socket->close(1000, QStringLiteral("no"));
    _failed(hello->peer, why, refused);
}

// The end of a socket means one of three things: a lost link if one came up, a failed dial if the
// hello was unfinished, or nothing further if it was already settled.
void Federation::_helloGone(const HelloPtr &hello)
{
    std::erase(_hellos, hello);
    if (hello->socket)
        hello->socket->deleteLater();
    if (hello->link) {
        _lost(hello->link);
        return;
    }
    if (!hello->done) {
        hello->done = true;
        if (!_stopped)
            _failed(hello->peer, QStringLiteral("down"));
    }
}

void Federation::_linked(const LinkPtr &link)
{
    // Moves of the last 31 days that this relay recorded itself go to every new link.
    if (auto *moves = dynamic_cast<AccountMoves *>(_core.moves))
        for (const MoveEntry *e : moves->store().since()) {
            // Moves marked far, or whose account is in _farMoved, are skipped, and "holder" is
            // removed from the copy that is sent.
            if (e->far || _farMoved.contains(e->move.o()))
                continue;
            Json entry = e->toJson();
            entry.erase("holder");
            _tell(*link, Json{{"fed", "move"}, {"entry", entry}});
        }
    // Works on a snapshot, so the loop does not depend on _peers staying unchanged while queues
    // are pumped.
    const auto peers = _peers.values();
    for (const PeerPtr &p : peers)
        if (_linkFor(*p) == link)
            _pump(p);
}

// May be called twice for one link, for instance when _heard drops it for size and the socket then
// reports its end. The second call finds it missing from _links and does nothing.
void Federation::_lost(const LinkPtr &link)
{
    auto it = std::find(_links.begin(), _links.end(), link);
    if (it == _links.end())
        return;
    _links.erase(it);
    _hops.gone(link.get());
    if (_core.guestsGone)
        _core.guestsGone(link->number);
    // Frames in flight are detached but stay in their peers' queues, so they are not answered as
    // failed here.
    for (auto &[id, out] : link->inFlight)
        out->link.reset();
    link->inFlight.clear();
    // The questions are moved out before they are answered, so a callback that touches link->asked
    // cannot disturb the loop.
    auto asked = std::move(link->asked);
    link->asked.clear();
    for (auto &[q, ask] : asked)
        ask->answer(Json{{"none", true}, {"why", "down"}});
    _dropAnswered();
}

// Settles a peer that proved to be this very relay: its frames are delivered locally, its
// questions are answered with "none", and the peer is removed. The address is remembered among the
// newest 256.
void Federation::_isMe(const PeerPtr &peer)
{
    if (peer->url) {
        _meUrls.putNewest(*peer->url, nowMs());
        while (_meUrls.size() > 256)
            _meUrls.remove(_meUrls.oldest().first);
    }
    peer->busy = false;
    // A copy is walked because _dequeue changes the queue.
    const auto queue = peer->queue;
    for (const OutPtr &o : queue) {
        _dequeue(o);
        const std::optional<bool> r = _core.deliver ? _core.deliver(o->to, o->from, o->bytes) : std::nullopt;
        o->tell(r, r ? QString() : QStringLiteral("full"));
    }
    const auto asks = peer->asks;
    for (const AskPtr &a : asks)
        a->answer(Json{{"none", true}});
    peer->asks.clear();
    _peers.remove(peer->key);
}

void Federation::incoming(HubSocket *socket, const Json &dial, const QByteArray &challenge, const QString &from)
{
    auto in = std::make_shared<In>();
    in->from = from;
    in->socket = socket;
    _ins.push_back(in);
    // The connections hold only a weak pointer and _ins owns the entry, unlike the dialling side,
    // where the connections keep the hello alive.
    std::weak_ptr<In> weak = in;
    connect(socket, &HubSocket::textReceived, this, [this, weak](const QString &text) {
        auto i = weak.lock();
        if (i && i->link)
            _heard(i->link, &text, nullptr);
    });
    connect(socket, &HubSocket::binaryReceived, this, [this, weak](const QByteArray &bytes) {
        auto i = weak.lock();
        if (i && i->link)
            _heard(i->link, nullptr, &bytes);
    });
    connect(socket, &HubSocket::ended, this, [this, weak] {
        auto i = weak.lock();
        if (!i)
            return;
        i->gone = true;
        if (i->link)
            _lost(i->link);
        std::erase(_ins, i);
    });
    // The handlers are connected first, so a frame or a close that follows admission is not
    // missed.
    _admit(in, dial, challenge);
}

void Federation::_admit(const std::shared_ptr<In> &in, const Json &dial, const QByteArray &challenge)
{
    // The reason goes out as a text before the close, since the dialling side reads "err" from
    // that text. 4403 lies in the range WebSocket leaves to applications.
    auto refuse = [&](const QString &why) {
        if (in->socket && in->socket->isOpen()) {
            in->socket->addText(QString::fromUtf8(stelvane::dumpJson(Json{{"ok", false}, {"err", stelvane::toStd(why)}})));
            in->socket->close(4403, why);
        }
    };
    if (isOff() || _stopped) {
        refuse(QStringLiteral("fed off"));
        return;
    }
    if (_config.publicHub.isEmpty()) {
        refuse(QStringLiteral("no address"));
        return;
    }
    // A relay with an address of its own admits a dial signed for that
    // address by a relay it may link with.
    const auto key = base64Of(dial, "key");
    const auto sig = base64Of(dial, "sig");
    if (!_hex(dial.value("id", Json()), 32) || !_hex(dial.value("c", Json()), 64) || !key || key->size() != 33
        || !sig || sig->size() != 64) {
        refuse(QStringLiteral("bad hello"));
        return;
    }
    const QString id = stelvane::toQString(dial["id"].get<std::string>());
    // A dial bearing this relay's own id is refused here; the dialling side is the one that
    // recognises itself, from the first message.
    if (Hub::nameOf(*key) != id || id == _id) {
        refuse(QStringLiteral("bad hello"));
        return;
    }
    const bool standing = _config.standing.contains(id);
    if (!_mayLink(id, std::nullopt)) {
        refuse(QStringLiteral("off"));
        return;
    }
    const bool stay = dial.value("stay", Json()) == Json(true);
    const QByteArray theirChallenge = QByteArray::fromHex(dial["c"].get<std::string>().c_str());
    // The roles are swapped against the signing side: this relay is "their", and its public
    // address must be exactly the one dialled.
    if (!P256::verify(*key, dialBytes(_id, theirChallenge, _config.publicHub, id, challenge, stay), *sig)) {
        refuse(QStringLiteral("bad hello"));
        return;
    }
    // Room is tested after the signature, so only a relay that has proved its id is told "busy".
    if (!_room()) {
        refuse(QStringLiteral("busy"));
        return;
    }
    // A newer link from the same relay takes the place of an older one.
    const auto links = _links;
    // The copy is needed because _lost removes from _links. Dialled links are left alone, so two
    // relays may hold one link in each direction.
    for (const LinkPtr &l : links)
        if (!l->dialled && l->id == id) {
            if (l->isOpen())
                l->socket->close(1000, QStringLiteral("replaced"));
            _lost(l);
        }
    const qint64 now = nowMs();
    auto link = std::make_shared<Link>();
    link->socket = in->socket;
    link->id = id;
    link->standing = standing;
    link->createdAt = link->heardAt = link->lastUsed = now;
    link->number = ++linkCounter;
    // From here on the socket's frames reach _heard. The link gets no url, which later means the
    // smaller record allowance and no manage requests.
    in->link = link;
    _links.push_back(link);
    Json answer = Json::object();
    answer["ok"] = true;
    answer["fed"] = 1;
    answer["id"] = stelvane::toStd(_id);
    answer["sig"] = _sign(answerBytes(_id, theirChallenge, _config.publicHub, id)).toBase64().toStdString();
    // Staying must be both asked for and allowed by the configuration for this id; otherwise the
    // field is left out, which the dialler reads as no.
    if (stay && standing)
        answer["stay"] = true;
    // The answer must be the first text on the link, because the dialler takes the next text for
    // it. A move sent earlier by _linked would lack "ok" and end the hello.
    _tell(*link, answer);
    _linked(link);
}

} // namespace quorvel::relay::fed
