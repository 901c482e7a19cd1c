/*
 * Runs the life of the relay's sockets from hello to leaving and joins the parts that do the work:
 * places, rooms, presence, held mail, moves and federation. attach sends a challenge, and the
 * answer goes to _signIn, which takes it through form checks, pacing and the gate before
 * _fullSignIn makes an End. From then on texts go to _dispatch and binary messages to _packet.
 * _conns holds the state of each socket, and _leave undoes it. start loads saved state before the
 * federation starts, stop saves it, and a stopped hub does not start again.
 */
#include "quorvel_relay/hub/hub.h"
#include "stelvane_base/bytes.h"

#include "quorvel_relay/p256.h"
#include "quorvel_relay/accounts/pass_phrase.h"
#include "quorvel_relay/accounts/sign_in_gate.h"
#include "quorvel_relay/accounts/sign_in_records.h"
#include "quorvel_relay/accounts/traffic.h"
#include "quorvel_relay/hub/store_adapters.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace quorvel::relay {

using stelvane::Json;

namespace {

using stelvane::nowMs;

// The held store where the host gave none: the relay's segment-log store.
Keeping::Options keepingOf(HubOptions &options, std::function<Traffic *()> traffic)
{
    if (!options.makeStore)
        options.makeStore = [](const QString &folder) -> std::unique_ptr<HeldKeeper> {
            return std::make_unique<HeldStoreKeeper>(folder);
        };
    // The traffic goes in as a function because the hub sets _traffic in its constructor body,
    // after Keeping is built. A pointer taken here would be too early.
    return {options.mayKeep, options.folder, options.heldFolder, options.makeStore, std::move(traffic)};
}

std::optional<QByteArray> base64Of(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return stelvane::base64Strict(value.get<std::string>());
}

} // namespace

// The state of one attached socket. end is null until _fullSignIn sets it. done means the hello is
// settled without an End (refused, held back, a peek, or passed to the federation), and later
// messages are then ignored here. They are ignored during a pacing wait too.
struct Hub::Conn {
    QPointer<HubSocket> socket;
    QString place;
    bool known = false;
    bool own = false;
    // Set when Places has counted the socket, so that _leave takes it off once and no more.
    bool counted = false;
    QByteArray challenge;
    QString challengeHex;
    bool done = false;
    stelvane::Timer *helloTimer = nullptr;
    stelvane::Timer *paceTimer = nullptr;
    std::optional<QString> reachedAs;
    EndPtr end;
};

Json RelayPlace::toJson() const
{
    return Json{{"city", stelvane::toStd(city)}, {"lat", lat}, {"lon", lon}};
}

// The other members are built from _options, so it has to be initialised before them. The
// callbacks reach members such as _kept when they are called, not while the hub is being built.
Hub::Hub(HubOptions options, QObject *parent)
    : QObject(parent), _options(std::move(options)),
      _keeping(keepingOf(_options, [this] { return traffic(); })),
      _held(_keeping, _options.heldBudget, [this] { _kept.trim(); }),
      _kept(_keeping, _options.keptBudget),
      _rooms(_kept, _keeping, _options.turn, [this] { return traffic(); },
             [this](const EndPtr &end, const Json &object) { _tellEnd(end, object); })
{
    _startedAt = nowMs();
    _helpers = linkHelpers(_options.helpers);
    _names = hubNames(_options.names);
    _relayId = _options.relayId;
    // Without a federation given this points at _noFederation, so the rest of the code calls it
    // without a null test and asks isOff where it matters.
    _federation = _options.federation ? _options.federation : &_noFederation;
    if (!_options.moves) {
        auto own = std::make_unique<AccountMoves>(_options.folder);
        _accountMoves = own.get();
        _ownMoves = std::move(own);
    } else {
        // Null when the moves given are of another class. Neither _retire nor the move messages of
        // presence are then connected below.
        _accountMoves = dynamic_cast<AccountMoves *>(_options.moves);
    }
    _moves = _options.moves ? _options.moves : _ownMoves.get();
    _traffic = _options.traffic ? _options.traffic : nullptr;
    _pass = std::make_unique<PassPhrase>(_options.passPhrase, _relayId, _options.folder, this);
    _records = std::make_unique<SignInRecords>(_options.names, _options.folder, this);
    _gate = std::make_unique<SignInGate>(_pass.get(), _records.get());
    if (_accountMoves) {
        _accountMoves->setRetire([this](const QString &oldId) { _retire(oldId); });
        _presence.setMoveSaid([this](Presence::Id id, const Json &message) -> Json {
            if (const EndPtr e = _endById(id))
                return _accountMoves->said(e->account, e->place, message);
            return Json{{"dir", "move"}, {"ok", false}, {"err", "gone"}};
        });
    }
    if (_options.directory)
        _presence.setDirectory([this](Presence::Id id, const Json &message) -> std::optional<Json> {
            if (const EndPtr e = _endById(id))
                return _options.directory(e->account, message);
            return std::nullopt;
        });
    _budget = _options.wireBudget;
    FederationCore core;
    core.deliver = [this](const QString &to, const QString &from, const QByteArray &payload) {
        return deliver(to, from, payload);
    };
    core.isHere = [this](const QString &account) { return _places.isHere(account); };
    // Here, seen here before, or living here (no home book without a federation).
    core.knows = [this](const QString &account) { return _presence.knows(account, false); };
    core.heardHello = [this](const QString &challengeHex) { return _challenges.contains(challengeHex); };
    core.moves = _moves;
    core.guestSaid = [this](int link, quint32 number, const QString &account, const QString &device, bool text,
                            const QByteArray &said, const QString &place) {
        _guestSaid(link, number, account, device, text, said, place);
    };
    core.guestGone = [this](int link, quint32 number) { _guestGone(link, number); };
    core.guestsGone = [this](int link) { _guestsGone(link); };
    _federation->bind(std::move(core));
}

Hub::~Hub()
{
    // stop empties _conns, so the loop below has work when the hub was never started. Its sockets
    // are children of the hub and are deleted after this destructor has run, when a call back
    // would reach members that are gone.
    if (_started && !_stopped)
        stop();
    // Sockets still attached go without calling back into a core being torn down.
    for (auto &[socket, conn] : _conns)
        if (conn->socket)
            _letSocketGo(conn->socket);
}

// The socket no longer calls back into the core.
void Hub::_letSocketGo(HubSocket *socket)
{
    // Undoes both ways of delivery, the listener and the signals, since attach may have used
    // either.
    socket->dropListener(this);
    disconnect(socket, nullptr, this, nullptr);
}

void Hub::socketSaid(HubSocket *socket, const QString &text)
{
    if (Conn *cc = _connOf(socket))
        _heardText(cc, text);
}

void Hub::socketSent(HubSocket *socket, const QByteArray &bytes)
{
    if (Conn *cc = _connOf(socket))
        _heardBinary(cc, bytes);
}

Traffic *Hub::traffic() const
{
    return _traffic ? _traffic : _budget ? _budget->traffic() : nullptr;
}

void Hub::start()
{
    if (_stopped)
        return;
    _started = true;
    _moves->load();
    _records->load();
    _pass->load();
    // Comes before settle: if settling retires an account, _retire finds its held mail loaded and
    // can drop it.
    _loadHeld();
    _moves->settle();
    _federation->start();
    if (!_homeTimer) {
        _homeTimer = stelvane::Clock::instance().createTimer(this);
        connect(_homeTimer, &stelvane::Timer::timeout, this, [] {
            // Rooms are never served elsewhere without a federation: nothing to close.
        });
        _homeTimer->start(30000);
    }
    if (!_sweepTimer) {
        _sweepTimer = stelvane::Clock::instance().createTimer(this);
        connect(_sweepTimer, &stelvane::Timer::timeout, this, [this] {
            sweep();
            _moves->settle();
            _moves->save();
        });
        // Ten minutes between sweeps, so a frame can stay in the lists that much past its age.
        // takeFor and toRead test the age themselves for this reason.
        _sweepTimer->start(600000);
    }
    if (_traffic)
        _traffic->start();
}

std::optional<qint64> Hub::oldestKept() const
{
    const auto kept = _kept.oldest();
    const auto held = _held.oldest();
    if (kept && held)
        return std::min(*kept, *held);
    return kept ? kept : held;
}

void Hub::addNames(const QStringList &names)
{
    const QSet<QString> more = hubNames(names);
    _names.unite(more);
    _records->addNames(more);
}

void Hub::stop()
{
    if (_stopped)
        return;
    _stopped = true;
    // Asked before the federation is stopped. With messages still queued, the keeper is closed
    // below without a start time.
    const bool queued = _federation->hasQueued();
    for (stelvane::Timer **t : {&_sweepTimer, &_homeTimer}) {
        if (*t) {
            (*t)->stop();
            delete *t;
            *t = nullptr;
        }
    }
    _records->stop();
    _pass->flushNow();
    _moves->save();
    _moves->flush();
    _federation->stop();

    // Every attached socket goes, signed in or not: its timers are cancelled
    // and it no longer calls back into the core.
    std::vector<HubSocket *> sockets;
    // The sockets are copied out first because _leave erases from _conns.
    for (auto &[socket, conn] : _conns)
        sockets.push_back(socket);
    for (HubSocket *socket : sockets) {
        auto it = _conns.find(socket);
        if (it == _conns.end())
            continue;
        QPointer<HubSocket> s = it->second->socket;
        if (s) {
            // Let go before the close, so that closing does not come back through the ended signal
            // and run _leave from inside this loop.
            _letSocketGo(s);
            if (s->isOpen())
                s->close(1001);
        }
        _leave(socket);
    }

    _keeping.close(queued ? std::nullopt : std::optional<qint64>(_startedAt));
    if (_traffic)
        _traffic->close();
}

void Hub::_loadHeld()
{
    if (!_keeping.store())
        return;
    Keeping::Loaded loaded = _keeping.load();
    // An earlier time from the store replaces this start, so the since value told at sign-in
    // reaches back to it. A later time, as after the clock was set back, is ignored.
    if (loaded.since && *loaded.since <= _startedAt)
        _startedAt = *loaded.since;
    _kept.load(std::move(loaded.rooms));
    _held.load(std::move(loaded.mail));
}

void Hub::sweep()
{
    const qint64 cutoff = nowMs() - kHeldAgeMs;
    _kept.sweep(cutoff);
    _held.sweep(cutoff);
}

QStringList Hub::linkHelpers(const QStringList &list)
{
    QStringList out;
    for (const QString &raw : list) {
        const QString t = raw.trimmed();
        if (t.size() >= 9 && t.size() <= 200 && t.startsWith(QLatin1String("https://")))
            out << t;
        if (out.size() == 4)
            break;
    }
    return out;
}

void Hub::_tell(HubSocket *socket, const Json &object) const
{
    if (!socket || !socket->isOpen())
        return;
    // A failure costs this one message. The exception must not get out, because callers may be
    // halfway through a sign-in with state still to set.
    try {
        socket->addText(QString::fromUtf8(stelvane::dumpJson(object)));
    } catch (...) {
        stelvane::logCaught(u"relay", QStringLiteral("an answer that could not be encoded or sent was dropped"));
    }
}

void Hub::_tellAck(const EndPtr &end, quint32 seq, bool here) const
{
    HubSocket *socket = end->socket;
    if (!socket || !socket->isOpen())
        return;
    // Written in place and lent for the call: no allocation of its own.
    char buf[40];
    // The longest text takes 31 bytes: 7 for the opening, 10 for 4294967295 and 14 for the ending
    // with false. Add this up again when the text changes, as the copies do not check the buffer.
    char *p = std::copy_n("{\"ack\":", 7, buf);
    p = std::to_chars(p, buf + sizeof buf, seq).ptr;
    const std::string_view tail = here ? ",\"here\":true}" : ",\"here\":false}";
    p = std::copy(tail.begin(), tail.end(), p);
    socket->addTextUtf8(QByteArray::fromRawData(buf, p - buf));
}

Hub::Conn *Hub::_connOf(HubSocket *socket)
{
    auto it = _conns.find(socket);
    return it == _conns.end() ? nullptr : it->second.get();
}

void Hub::attach(HubSocket *socket, const QString &from, bool own, const std::optional<QString> &reachedAs)
{
    if (!socket)
        return;
    // The hub owns the socket from here on, even one it refuses, and lets it go with deleteLater.
    socket->setParent(this);
    const bool known = Places::_placeKnown(from);
    if (_stopped || !_places.mayAttach(from, known)) {
        socket->close(wire::kCloseFull, QStringLiteral("full"));
        socket->deleteLater();
        return;
    }
    auto conn = std::make_unique<Conn>();
    Conn *c = conn.get();
    c->socket = socket;
    c->place = from;
    c->known = known;
    c->own = own;
    c->reachedAs = reachedAs;
    c->counted = true;
    _places.attached(from, known);

    // Each socket gets its own 32 bytes, filled as eight quint32 values. The gate is given them
    // together with the signature, and _challenges lets the federation ask whether a challenge is
    // one of this hub's.
    c->challenge.resize(32);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(c->challenge.data()),
                                         reinterpret_cast<quint32 *>(c->challenge.data() + 32));
    c->challengeHex = QString::fromLatin1(c->challenge.toHex());
    _challenges.insert(c->challengeHex);
    _conns.emplace(socket, std::move(conn));

    // Closes a socket that still has no End when the time is up. It runs on during a pacing wait,
    // so waiting for a turn does not buy more time.
    c->helloTimer = stelvane::Clock::instance().createTimer(this);
    c->helloTimer->setSingleShot(true);
    QPointer<HubSocket> guard(socket);
    connect(c->helloTimer, &stelvane::Timer::timeout, this, [this, guard] {
        Conn *cc = _connOf(guard.data());
        if (!cc || !guard || cc->end)
            return;
        guard->close(wire::kCloseNoHello, QStringLiteral("no hello"));
    });
    c->helloTimer->start(kHelloMs);

    Json hello = {{"hello", stelvane::toStd(c->challengeHex)},
                  {"peek", true}, {"react", true}, {"adm", true}, {"quiet", true}, {"one", true}};
    if (!_federation->isOff()) {
        hello["relay"] = _federation->card();
        if (reachedAs)
            hello["relaySig"] = _federation->signReached(c->challenge, *reachedAs).toBase64().toStdString();
    }
    if (!_names.isEmpty())
        hello["v2"] = true;
    hello["hosted"] = true;
    if (!own)
        _pass->addToHello(hello);
    if (_options.place)
        hello["place"] = _options.place->toJson();
    _tell(socket, hello);

    // With the listener accepted, messages arrive through socketSaid and socketSent. Connecting
    // the signals as well could handle a message twice.
    if (socket->setListener(this))
        return;
    connect(socket, &HubSocket::textReceived, this, [this, guard](const QString &text) {
        if (Conn *cc = _connOf(guard.data()))
            _heardText(cc, text);
    });
    connect(socket, &HubSocket::binaryReceived, this, [this, guard](const QByteArray &bytes) {
        if (Conn *cc = _connOf(guard.data()))
            _heardBinary(cc, bytes);
    });
    connect(socket, &HubSocket::ended, this, [this, guard] {
        if (guard)
            _leave(guard.data());
    });
}

void Hub::_heardText(Conn *conn, const QString &text)
{
    if (conn->end) {
        auto parsed = stelvane::parseJson(text.toUtf8());
        if (parsed && parsed->is_object())
            _dispatch(conn->end, std::move(*parsed));
        return;
    }
    // The first hello stands while it waits for its turn, and whatever is sent meanwhile is
    // dropped.
    if (conn->done || conn->paceTimer)
        return;
    auto parsed = stelvane::parseJson(text.toUtf8());
    if (parsed && parsed->is_object() && !_federation->isOff() && parsed->value("fed", Json()) == Json(1)) {
        // A relay dialling this one: from here on the federation has its messages.
        conn->done = true;
        if (conn->helloTimer) {
            conn->helloTimer->stop();
            conn->helloTimer->deleteLater();
            conn->helloTimer = nullptr;
        }
        _challenges.remove(conn->challengeHex);
        _federation->incoming(conn->socket, *parsed, conn->challenge, conn->place);
        return;
    }
    // Text that is not a JSON object is passed on as an empty one, which _signIn refuses as a bad
    // hello and counts against a known place.
    _signIn(conn, parsed && parsed->is_object() ? *parsed : Json::object(), false);
}

void Hub::_heardBinary(Conn *conn, const QByteArray &bytes)
{
    if (conn->end) {
        _packet(conn->end, bytes);
        return;
    }
    if (conn->done || conn->paceTimer)
        return;
    _signIn(conn, Json::object(), false);
}

void Hub::_bad(Conn *conn, const QString &err, bool counted)
{
    conn->done = true;
    if (counted && conn->known)
        _helloFailed(conn->place);
    _tell(conn->socket, Json{{"ok", false}, {"err", stelvane::toStd(err)}});
    if (conn->socket)
        conn->socket->close(wire::kCloseBadHello, QStringLiteral("bad hello"));
}

void Hub::_signIn(Conn *conn, const Json &hello, bool pacedRetry)
{
    HubSocket *socket = conn->socket;
    if (!socket)
        return;

    const auto key = base64Of(hello.value("key", Json()));
    const auto sig = base64Of(hello.value("sig", Json()));
    const Json idValue = hello.value("id", Json());
    // The id has to be the name that nameOf gives for the key, so the account follows from the key
    // and not from the client's word. A malformed hello ends here, before it takes up a turn.
    if (!key || !sig || !_hex(idValue, 32) || stelvane::toQString(idValue.get<std::string>()) != nameOf(*key)) {
        _bad(conn, QStringLiteral("bad hello"), true);
        return;
    }
    const QString account = stelvane::toQString(idValue.get<std::string>());

    // The retry from the timer below skips this step. Otherwise the hello would take a second turn
    // and could be made to wait again and again.
    if (!pacedRetry && conn->known) {
        auto wait = _helloTurn(conn->place);
        if (!wait) {
            _bad(conn, QStringLiteral("busy"), false);
            return;
        }
        if (*wait > 0) {
            conn->paceTimer = stelvane::Clock::instance().createTimer(this);
            conn->paceTimer->setSingleShot(true);
            QPointer<HubSocket> guard(socket);
            // The connection is looked up again because the socket may have left during the wait.
            // The timer is let go with deleteLater since its own signal is still running, and is
            // cleared so that _signIn sees no wait pending.
            connect(conn->paceTimer, &stelvane::Timer::timeout, this, [this, guard, hello] {
                Conn *cc = _connOf(guard.data());
                if (!cc || !guard || !guard->isOpen())
                    return;
                cc->paceTimer->deleteLater();
                cc->paceTimer = nullptr;
                _signIn(cc, hello, true);
            });
            conn->paceTimer->start(*wait);
            return;
        }
    }
    if (conn->paceTimer) {
        conn->paceTimer->deleteLater();
        conn->paceTimer = nullptr;
    }

    if (_moved(account)) {
        conn->done = true;
        Json answer = {{"ok", false}, {"err", "moved"}};
        if (auto st = _moveOf(account))
            answer["move"] = *st;
        _tell(socket, answer);
        socket->close(wire::kCloseMoved, QStringLiteral("moved"));
        return;
    }

    const SignInGate::Decision decision =
        _gate->check(hello, account, *key, *sig, conn->challenge, conn->place, conn->own);
    if (decision.kind == SignInGate::Decision::refuse) {
        conn->done = true;
        if (decision.counted && conn->known)
            _helloFailed(conn->place);
        _tell(socket, decision.answer);
        socket->close(decision.closeCode, decision.closeReason);
        return;
    }
    // The socket stays open without an End, so the hello timer has to go or it would close it. If
    // the gate does not keep the socket, it gets the decision's answer and is closed right away.
    if (decision.kind == SignInGate::Decision::holdBack) {
        if (conn->helloTimer) {
            conn->helloTimer->stop();
            conn->helloTimer->deleteLater();
            conn->helloTimer = nullptr;
        }
        conn->done = true;
        if (!_gate->holdBack(socket, decision)) {
            _tell(socket, decision.answer);
            socket->close(decision.closeCode, decision.closeReason);
        }
        return;
    }

    if (conn->helloTimer) {
        conn->helloTimer->stop();
        conn->helloTimer->deleteLater();
        conn->helloTimer = nullptr;
    }
    _challenges.remove(conn->challengeHex);
    // Spent: a signed-in socket keeps no challenge.
    conn->challenge = QByteArray();
    conn->challengeHex = QString();
    _gate->signedIn(decision, account, conn->place);

    // A peek passes the same checks but makes no End, so it replaces no signed-in device and takes
    // no held mail. It learns the unread count and is closed.
    if (stelvane::jsonBool(hello, "peek")) {
        conn->done = true;
        _tell(socket, Json{{"ok", true}, {"held", _held.toRead(account)}, {"peek", true}, {"here", _places.isHere(account)}});
        socket->close(1000, QStringLiteral("looked"));
        return;
    }
    _fullSignIn(conn, hello, account);
}

void Hub::_fullSignIn(Conn *conn, const Json &hello, const QString &account)
{
    auto end = std::make_shared<End>();
    end->account = account;
    end->socket = conn->socket;
    const Json device = hello.value("device", Json());
    if (device.is_string()) {
        const QString d = stelvane::toQString(device.get<std::string>());
        // A longer device name is passed over without an error, and the End keeps its default.
        if (d.size() <= 64)
            end->device = d;
    }
    end->place = conn->place;
    end->stamps = stelvane::jsonBool(hello, "stamp");
    end->greetsOne = stelvane::jsonBool(hello, "one");

    const std::vector<EndPtr> replaced = _places.signIn(end);
    conn->end = end;
    for (const EndPtr &old : replaced)
        if (old->socket)
            old->socket->close(wire::kCloseReplaced, QStringLiteral("replaced"));

    // Held mail: frames this device sent itself stay for the account's other devices.
    const std::vector<HeldPtr> toGive = _held.takeFor(account, end->device);

    Json answer = {{"ok", true}, {"held", toGive.size()}, {"now", nowMs()}, {"since", _startedAt}};
    if (!_helpers.isEmpty()) {
        Json helpers = Json::array();
        for (const QString &h : _helpers)
            helpers.push_back(stelvane::toStd(h));
        answer["helpers"] = helpers;
    }
    // Sent before the hand-over, so the device knows how many held frames to expect before the
    // first one comes.
    _tell(conn->socket, answer);

    if (!toGive.empty()) {
        // Weak, so that the hand-over does not keep the End alive. Once it is gone, the bytes pass
        // through unchanged.
        std::weak_ptr<End> weak = end;
        auto given = std::make_shared<std::vector<HeldPtr>>(toGive);
        auto goneCount = std::make_shared<size_t>(0);
        _keeping.handOver(
            conn->socket, toGive,
            [this, weak](const HeldPtr &h, const QByteArray &bytes) {
                auto e = weak.lock();
                return e ? _forDevice(*e, bytes, h->byDevice) : bytes;
            },
            [this, account, given, goneCount](size_t left) {
                // left counts from the end: with 3 of 10 not given, frames 7, 8 and 9 go back.
                // They were not released, so holdAgain can list them as they are.
                std::vector<HeldPtr> back(given->end() - qsizetype(left), given->end());
                _held.holdAgain(account, back);
            },
            [this, given, goneCount] {
                // Each call releases the next frame in order, so it relies on the socket reporting
                // once per frame, from the first on. Calls beyond the last frame do nothing.
                if (*goneCount < given->size())
                    _keeping.unstore((*given)[(*goneCount)++]);
            });
    }

    QPointer<HubSocket> to(conn->socket);
    _presence.arrive(end->id, account, stelvane::jsonString(hello, "mode"), [this, to](const Json &object) { _tell(to, object); });
    // Replaced sockets leave presence after the new one came, so watchers see no gap.
    for (const EndPtr &old : replaced)
        _presence.depart(old->id);
    emit signedIn(account);
}

void Hub::_leave(HubSocket *socket)
{
    auto it = _conns.find(socket);
    if (it == _conns.end())
        return;
    // Taken out of _conns before the rest is undone, so a nested call for the same socket finds
    // nothing and returns.
    std::unique_ptr<Conn> conn = std::move(it->second);
    _conns.erase(it);

    for (stelvane::Timer **t : {&conn->helloTimer, &conn->paceTimer}) {
        if (*t) {
            (*t)->stop();
            (*t)->deleteLater();
            *t = nullptr;
        }
    }
    _challenges.remove(conn->challengeHex);
    if (conn->counted) {
        conn->counted = false;
        _places.detached(conn->place, conn->known);
    }
    if (EndPtr end = conn->end) {
        _presence.depart(end->id);
        _rooms.outOf(end);
        _places.signOut(end);
    }
    if (conn->socket) {
        _letSocketGo(conn->socket);
        // Not deleted at once, because this can run inside one of the socket's own signals.
        conn->socket->deleteLater();
    }
}

void Hub::_dispatch(const EndPtr &end, Json message)
{
    // The first match wins: a message with both ping and push gets a pong and nothing more. What
    // no branch takes is dropped without an answer.
    if (message.contains("ping")) {
        // Moved, not copied: the value is the sender's.
        Json pong = Json::object();
        pong["pong"] = std::move(message["ping"]);
        _tellEnd(end, pong);
        return;
    }
    if (message.contains("push")) {
        _tellEnd(end, Json{{"push", false}});
        return;
    }
    if (!_federation->isOff() && _federation->takes(message)) {
        // The answer may come after the device has left or the hub is gone. It is then dropped
        // instead of reaching a dead object.
        std::weak_ptr<End> weak = end;
        QPointer<Hub> self(this);
        _federation->said(end->account, message, [self, weak](const Json &answer) {
            auto e = weak.lock();
            if (self && e)
                self->_tellEnd(e, answer);
        }, end->place);
        return;
    }
    if (Presence::isShared(message)) {
        _presence.said(end->id, message);
        return;
    }
    if (Rooms::isRoomSaid(message))
        _rooms.said(end, message);
}

// Statements recorded straight into the view count as well as the store's.
bool Hub::_moved(const QString &account) const
{
    // The qualified call runs MovesView's own has without virtual dispatch, so the two tests can
    // differ. _moveOf asks in the same order, so its statement comes from the side that matched
    // here.
    return _moves->has(account) || _moves->MovesView::has(account);
}

std::optional<Json> Hub::_moveOf(const QString &account) const
{
    if (_moves->has(account))
        return _moves->statementOf(account);
    return _moves->MovesView::statementOf(account);
}

void Hub::_retire(const QString &account)
{
    // The old account of a move: its sockets go and its held mail with them.
    const std::vector<EndPtr> ends = _places.endsOf(account);
    for (const EndPtr &e : ends)
        if (e->socket && e->socket->isOpen())
            e->socket->close(wire::kCloseMoved, QStringLiteral("moved"));
    // Its guests from other relays end too: they leave their rooms and presence.
    std::vector<std::pair<int, quint32>> guests;
    // A key is the link and the number with a slash between: 3/17 gives link 3 and number 17. The
    // pairs are gathered first, since _guestGone may change _guests during the walk.
    for (auto it = _guests.cbegin(); it != _guests.cend(); ++it)
        if (it.value()->account == account) {
            const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
            guests.emplace_back(it.key().left(slash).toInt(), it.key().mid(slash + 1).toUInt());
        }
    for (const auto &[link, number] : guests)
        _guestGone(link, number);
    // Comes last, so that frames given back by the sockets closed above, if they are back by now,
    // go too.
    _held.drop(account);
}

void Hub::_helloState(const QString &place, qint64 t)
{
    auto it = _helloFailures.find(place);
    if (it == _helloFailures.end())
        return;
    HelloRecord &r = it.value().first;
    // One failure is forgiven per 2000 ms, and the unused rest carries over: 5 failures at time 0,
    // looked at again at 7000, make 3 steps, so 2 remain and the record's time becomes 6000. A
    // clock set back gives no steps.
    const qint64 steps = std::max<qint64>(0, (t - r.at) / 2000);
    r.fails -= int(std::min<qint64>(steps, r.fails));
    r.at += steps * 2000;
    if (r.fails <= 0) {
        // The order entry goes first, because the iterator to it lives in the record that is
        // erased next.
        _helloOrder.erase(it.value().second);
        _helloFailures.erase(it);
    }
}

void Hub::_helloFailed(const QString &place)
{
    const qint64 t = nowMs();
    _helloState(place, t);
    auto it = _helloFailures.find(place);
    if (it == _helloFailures.end()) {
        _helloOrder.push_back(place);
        it = _helloFailures.insert(place, {HelloRecord{t, 0, 0}, std::prev(_helloOrder.end())});
    }
    // The cap bounds how long pacing lasts: from 120 it takes 91 steps, or 182 seconds without a
    // new failure, to come below the 30 that _helloTurn tests for.
    it.value().first.fails = std::min(it.value().first.fails + 1, 120);
    // Past 20000 places the one recorded first goes. A further failure does not move a place back
    // in this order.
    while (_helloFailures.size() > 20000) {
        _helloFailures.remove(_helloOrder.front());
        _helloOrder.pop_front();
    }
}

std::optional<qint64> Hub::_helloTurn(const QString &place)
{
    const qint64 t = nowMs();
    _helloState(place, t);
    auto it = _helloFailures.find(place);
    if (it == _helloFailures.end() || it.value().first.fails < 30)
        return 0;
    HelloRecord &r = it.value().first;
    // Turns of one place are 50 ms apart: two hellos at time 1000 wait 0 and 50 ms. If next
    // already stands at 9100, the wait would be 8100, so the caller gets nullopt and no turn is
    // used up.
    const qint64 turn = std::max(r.next, t);
    if (turn - t > 8000)
        return std::nullopt;
    r.next = turn + 50;
    return turn - t;
}

} // namespace quorvel::relay
