/*
 * Keeps one signed-in link to a relay server and turns its frames and JSON messages into signals,
 * answers to sends, and presence. _connect starts a dial, _dialNow wires up the link, _hello
 * answers the relay's challenge, and _signInAnswer marks the link as usable and says again what
 * was asked for earlier. Sends wait in _pendingSends under a number until _ack, _nak, a timeout or
 * _drop settles them. When a link goes, _drop must clear its state before _lost plans the next
 * dial, since _connect does nothing while _link is set. Dropped links that were signed in linger
 * in _oldLinks so that frames already under way still arrive.
 */
#include "quorvel_messaging/net/hub_carrier.h"

#include "quorvel_relay/hub/wire.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/quietly.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/hub_carrier_parts.h"
#include "quorvel_messaging/net/pass_proof.h"

#include <QRegularExpression>
#include <QUrl>
#include <QStringDecoder>
#include <QUrlQuery>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;
using hub_detail::isTrue;
using hub_detail::textOf;
using hub_detail::integerOf;
using hub_detail::Waiter;


namespace {

const QString notConnected = QStringLiteral("not connected to the relay server");
const QString noAnswer = QStringLiteral("the relay server did not answer");
const QString notInRoom = QStringLiteral("not in that room");

// The range is tested as a negated "inside", so NaN is turned away as well and the cast to qint64
// stays defined. Fractions are cut: 1.9 gives 1.
std::optional<qint64> numberOf(const Json &m, const char *key)
{
    auto it = m.find(key);
    if (it == m.end() || !it->is_number())
        return std::nullopt;
    const double v = it->get<double>();
    if (!(v > -8.64e15 && v < 8.64e15))
        return std::nullopt;
    return qint64(v);
}

// Takes any JSON value: something other than an array gives an empty list, and entries that aren't
// strings are skipped, so callers needn't check first.
QStringList textsOf(const Json &list)
{
    QStringList out;
    if (!list.is_array())
        return out;
    for (const auto &v : list) {
        if (v.is_string())
            out.append(stelvane::toQString(v.get<std::string>()));
    }
    return out;
}

// 32 hex digits of either case, which is 16 bytes. The anchored pattern turns away a longer text
// that merely contains such a run.
bool isId(const QString &hex)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{32}")));
    return pattern.match(hex).hasMatch();
}

QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QString randomHex(int bytes)
{
    return hexOf(NetCrypto::randomBytes(bytes));
}

// Null is allowed. The close is not awaited, so a caller can't take the link for closed when this
// returns.
void closeQuietly(HubLink *link)
{
    if (!link)
        return;
    auto t = stelvane::quietly(QStringLiteral("hub"), QStringLiteral("an old relay link did not close"), link->close());
}

// How long a stop waits for the relay to take what was already said.
constexpr qint64 kStopWaitMs = 5000;

// Done once the relay answered every one of the sends, or each failed.
QCoro::Task<bool> allAnswered(std::vector<std::shared_ptr<hub_detail::Waiter<Handed>>> sends)
{
    // Waiting for them one after another costs no more than the slowest, since the sends are
    // already under way side by side.
    for (const auto &send : sends) {
        auto waiting = send->latch.wait();
        co_await std::move(waiting);
    }
    co_return true;
}

} // namespace

HubCarrier::HubCarrier(std::shared_ptr<stelvane::crypto::NetSigner> signer, QString url, Tunnel &way,
                       QObject *parent)
    : Carrier(parent), _signer(std::move(signer)), _url(std::move(url))
{
    // Registered so that these types can travel through queued signal connections.
    qRegisterMetaType<RoomEvent>();
    qRegisterMetaType<RoomPacket>();
    useWayOut(&way);
}

// The tunnel must not be null, as it is dereferenced here. A link already up is left alone; the
// new way counts from the next dial.
void HubCarrier::useWayOut(Tunnel *way)
{
    dial = hub_link::dialVia(*way);
    learnOnion = [held = QPointer<Tunnel>(way)](const QString &host, const QString &onion) {
        if (held)
            held->learnOnion(host, onion);
    };
}

void HubCarrier::useMoves(Moves *moves)
{
    // Anything but a refusal counts as taken. Without a book, or once it is gone, every move
    // counts as not taken.
    takeMove = [book = QPointer<Moves>(moves)](const Json &move, const QString &forOld) {
        return book && book->take(move, forOld) != MoveTake::refused;
    };
}

HubCarrier::~HubCarrier()
{
    // Cleared first, so that _connect and _lost do nothing if a waiter woken below leads back into
    // them. Each waiter is settled, or the coroutine waiting on it would hang.
    _started = false;
    for (const auto &waiter : _pendingSends)
        waiter->fail(QStringLiteral("stopped"));
    for (const auto &waiter : _joining)
        waiter->fail(QStringLiteral("stopped"));
    for (auto &[id, probe] : _probes)
        probe->waiter->complete(false);
}

QString HubCarrier::about() const
{
    return QStringLiteral(
        "Through a server on the internet. Works between any two networks; the server sees who talks to whom, never "
        "what is said.");
}

bool HubCarrier::retrying() const
{
    return _retry && _retry->isActive();
}

// ---------------------------------------------------------------- addresses

QString HubCarrier::hostOf(const QString &address)
{
    // This text is both signed and sent in a v2 sign-in, so changing how it is written changes the
    // signed bytes.
    const QString trimmed = address.trimmed();
    if (trimmed.toLower().startsWith(u"quorvel-relay://")) {
        // quorvel-relay://<relay id>[?n=<name>...]
        const QUrl u(trimmed);
        const QString n = QUrlQuery(u.query()).queryItemValue(QStringLiteral("n"), QUrl::FullyDecoded);
        if (!n.isEmpty())
            return n;
        QString id = u.host();
        // When QUrl finds no host, the id is cut out by hand: 16 is the length of the scheme with
        // its slashes, and "ab?x=1" behind it leaves "ab".
        if (id.isEmpty())
            id = trimmed.mid(16).section(u'?', 0, 0).section(u'/', 0, 0);
        return id;
    }
    const QUrl u(trimmed);
    QString host = u.host().toLower();
    if (host.isEmpty())
        return {};
    // QUrl gives an IPv6 host without brackets; they are put back so that its colons can't be
    // mistaken for the one before a port.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    const int port = u.port();
    // The scheme's usual port is left out, so wss with 443 and wss with no port give the same
    // text, while wss with 8443 ends in ":8443".
    const int standard = u.scheme().toLower() == u"wss" ? 443 : 80;
    if (port > 0 && port != standard)
        host += u':' + QString::number(port);
    return host;
}

QByteArray HubCarrier::signedV1(const QByteArray &challenge)
{
    return QByteArrayLiteral("quorvel-hub v1 ") + challenge;
}

// The length byte marks where the host ends and the challenge begins: host "ab" gives the prefix,
// a byte 2, "ab", then the challenge. One byte holds at most 255, so a longer host is cut there,
// counted in UTF-8 bytes.
QByteArray HubCarrier::signedV2(const QString &host, const QByteArray &challenge)
{
    const QByteArray h = host.toUtf8();
    const int n = int(std::min<qsizetype>(h.size(), 255));
    QByteArray out = QByteArrayLiteral("quorvel-hub v2 ");
    out.append(char(quint8(n)));
    out.append(h.left(n));
    out.append(challenge);
    return out;
}

// ---------------------------------------------------------------- life cycle

QCoro::Task<void> HubCarrier::start()
{
    // A second start does nothing. This returns before the link is up; progress shows in the
    // carrier's state.
    if (_started)
        co_return;
    _started = true;
    _connect();
}

QCoro::Task<void> HubCarrier::stop()
{
    // Cleared before the wait below, so that a link lost meanwhile is not dialled again.
    _started = false;
    if (_retry)
        _retry->stop();
    // What was said goes before the link does: an acknowledgement said just
    // before the app quits is otherwise lost with it, and its sender keeps
    // the message as not delivered.
    if (_link && _signedIn && !_pendingSends.isEmpty()) {
        QPointer<HubCarrier> self(this);
        // A copy, because _ack and _nak take entries out of _pendingSends during the wait. A send
        // made after this point isn't waited for here, and _drop fails it if it is still open.
        std::vector<std::shared_ptr<SendWaiter>> said(_pendingSends.cbegin(), _pendingSends.cend());
        auto answered = allAnswered(std::move(said));
        auto bounded = stelvane::within<bool>(kStopWaitMs, std::move(answered));
        co_await std::move(bounded);
        // A start during the wait wins: the link is kept and the stop ends here.
        if (!self || _started)
            co_return;
    }
    _drop(QStringLiteral("stopped"));
    // With _started false, _drop doesn't add the current link to this list, so what is closed here
    // are links left from earlier drops.
    for (auto &old : _oldLinks)
        closeQuietly(old);
    _oldLinks.clear();
    setState(CarrierState::off);
    co_return;
}

void HubCarrier::redial(const QString &reason)
{
    if (!_started)
        return;
    if (_retry)
        _retry->stop();
    // The count goes back to zero, so if this dial fails too, the next try comes after the
    // shortest wait.
    _losses = 0;
    if (_link)
        _drop(reason);
    _connect();
}

void HubCarrier::passAgain()
{
    // _connect refuses to dial while the state is "wrong" or "needed", so it has to be forgotten
    // before the call below.
    _passState.reset();
    if (!_started)
        return;
    if (_retry)
        _retry->stop();
    _losses = 0;
    if (_link)
        _drop(QStringLiteral("made again with a pass phrase"));
    _connect();
}

void HubCarrier::_connect()
{
    // At most one link and one dial at a time. A redial during a running dial therefore changes
    // nothing, and that dial goes on.
    if (!_started || _link || _dialling)
        return;
    // Another try with the same phrase would end the same way, so the carrier stays down until
    // passAgain clears the state.
    if (_passState && (*_passState == u"wrong" || *_passState == u"needed")) {
        setState(CarrierState::down);
        return;
    }
    setState(CarrierState::connecting);
    auto t = _dialNow();
}

QCoro::Task<> HubCarrier::_dialNow()
{
    QPointer<HubCarrier> self(this);
    _dialling = true;
    HubLink *link = nullptr;
    bool failed = false;
    try {
        auto dialling = dial(_url);
        link = co_await std::move(dialling);
    } catch (...) {
        failed = true;
        if (self)
            stelvane::devLog(QStringLiteral("hub"), QStringLiteral("dial failed: ") + hub_link::dialProblem(std::current_exception()));
    }
    // The carrier went away during the dial. The link has no parent yet, so it is closed here.
    if (!self) {
        if (link)
            closeQuietly(link);
        co_return;
    }
    _dialling = false;
    if (failed || !link) {
        _lost(QStringLiteral("The relay server could not be reached"));
        co_return;
    }
    link->setParent(this);
    // A stop during the dial makes the fresh link unwanted. A stop followed by a start leaves
    // _started true, and this same dial then serves the new start.
    if (!_started || _link) {
        closeQuietly(link);
        co_return;
    }
    _link = link;
    // Each handler carries its own link, so _said and _gone can tell the current one from an old
    // one.
    connect(link, &HubLink::saidText, this, [this, link](const QString &text) { _said(link, &text, nullptr); });
    connect(link, &HubLink::saidBytes, this, [this, link](const QByteArray &bytes) { _said(link, nullptr, &bytes); });
    connect(link, &HubLink::gone, this, [this, link] { _gone(link); });
    // Begun after the signals are connected, since the relay speaks first and its hello would
    // otherwise be missed.
    link->begin();
}

void HubCarrier::_lost(const QString &sentence, std::optional<qint64> againMs)
{
    if (!_started)
        return;
    _lastError = sentence;
    setState(CarrierState::down);
    if (_retry)
        _retry->stop();
    std::optional<qint64> wait;
    if (!_passState) {
        // The waits grow as 3, 6, 12 and 24 seconds, then stay at 30. A successful sign-in, redial
        // or passAgain starts them over.
        wait = 3000 * (_losses < 4 ? (qint64(1) << _losses) : 10);
        ++_losses;
    } else if (againMs) {
        wait = *againMs;
    }
    if (!wait)
        return;
    if (!_retry) {
        _retry = stelvane::Clock::instance().createTimer(this);
        _retry->setSingleShot(true);
        connect(_retry, &stelvane::Timer::timeout, this, [this] { _connect(); });
    }
    // One timer serves all retries, so starting it again replaces the earlier wait instead of
    // adding a second dial.
    _retry->start(*wait);
}

void HubCarrier::_gone(HubLink *link)
{
    // Old links end here as well, but only the end of the current one is a loss that calls for a
    // new dial.
    if (link == _link) {
        const bool replaced = link->closeCode() == quorvel::relay::wire::kCloseReplaced;
        _drop(QStringLiteral("the connection was lost"), replaced);
        _lost(QStringLiteral("The connection to the relay server was lost"));
    }
    _oldLinks.erase(std::remove_if(_oldLinks.begin(), _oldLinks.end(),
                                   [link](const QPointer<HubLink> &l) { return !l || l == link; }),
                    _oldLinks.end());
    // Links are deleted here and not in _drop, because a dropped link may still deliver bytes
    // while it closes.
    link->deleteLater();
}

void HubCarrier::_drop(const QString &reason, bool replaced)
{
    HubLink *dropped = _link;
    // Kept only if it had signed in and the carrier still runs: those are the links that may have
    // messages on the way. During a stop nothing is kept.
    if (dropped && _signedIn && _started) {
        _oldLinks.push_back(dropped);
        // Past the limit the oldest is let go, and from then on _said ignores its bytes too.
        while (int(_oldLinks.size()) > mostOldLinks) {
            closeQuietly(_oldLinks.front());
            _oldLinks.pop_front();
        }
    }
    // Cleared before the close, so that when this link reports its end, _gone doesn't take it for
    // the current one and plan a second retry.
    _link = nullptr;
    _signedIn = false;
    closeQuietly(dropped);

    // The waiters are copied and the members emptied before any of them fails, because a woken
    // caller may send again and change the containers during the loop.
    const auto sends = _pendingSends;
    _pendingSends.clear();
    _sentTo.clear();
    for (const auto &waiter : sends)
        waiter->fail(reason);

    const auto probes = std::move(_probes);
    _probes.clear();
    for (const auto &[id, probe] : probes) {
        if (probe->timer)
            probe->timer->deleteLater();
        probe->waiter->complete(false);
    }

    for (const auto &[mark, entry] : _marks) {
        if (entry->again)
            entry->again->deleteLater();
    }
    _marks.clear();
    _settledNow.clear();

    const auto joins = _joining;
    _joining.clear();
    for (const auto &waiter : joins)
        waiter->fail(reason);

    // _joined itself is not emptied: the rooms stay in it and _signInAnswer joins them again on
    // the next link.
    const auto joined = _joined;
    for (const auto &[room, token] : joined) {
        RoomEvent e;
        e.room = room;
        e.dropped = true;
        e.replaced = replaced;
        Q_EMIT roomEvent(e);
    }

    // Who is here, away or busy was known through this link, so it is emptied. _seenAt stays,
    // since a past time remains true, and listeners hear nothing if there was nothing to empty.
    if (!_here.isEmpty() || !_away.isEmpty() || !_busy.isEmpty())
        _setPresence({}, {}, {});
}

// ---------------------------------------------------------------- messages in

void HubCarrier::_said(HubLink *link, const QString *text, const QByteArray *bytes)
{
    // An old link may still bring binary frames, which hold messages. Its JSON is ignored, because
    // answers and presence from it would change the state of the current link.
    if (link != _link) {
        const bool old = std::any_of(_oldLinks.begin(), _oldLinks.end(), [link](const auto &l) { return l == link; });
        if (!bytes || !old)
            return;
    }
    if (bytes) {
        _saidBytes(link, *bytes);
        return;
    }
    auto parsed = stelvane::parseJson(text->toUtf8());
    if (!parsed || !parsed->is_object()) {
        stelvane::devLog(QStringLiteral("hub"), QStringLiteral("dropped a message that is not a JSON object"));
        return;
    }
    // A field of an unexpected type can make the JSON calls throw. That costs this one message and
    // not the link.
    try {
        _saidText(link, *parsed);
    } catch (const std::exception &e) {
        stelvane::devLog(QStringLiteral("hub"), QStringLiteral("dropped a message: ") + QString::fromUtf8(e.what()));
    }
}

void HubCarrier::_saidBytes(HubLink *link, const QByteArray &b)
{
    const qsizetype n = b.size();
    if (n < 1)
        return;
    using namespace quorvel::relay::wire;
    // A kind not handled below, or a frame too short for its kind, is dropped without a word.
    const quint8 kind = quint8(b[0]);
    // Strictly longer than the header, so a message with an empty payload is not passed on.
    if (n > kFromPayloadAt && kind == kDirect) {
        Arrived a;
        a.via = id();
        a.bytes = b.mid(kFromPayloadAt);
        a.from = hexOf(b.mid(kSenderAt, kIdBytes));
        Q_EMIT arrived(a);
    } else if (n > kStampLengthAt + 1 && kind == kStamped) {
        const int len = quint8(b[kStampLengthAt]);
        const int deviceAt = kStampLengthAt + 1;
        // At least one payload byte must follow the device name: with a length of 3, the frame
        // needs deviceAt + 4 bytes or more.
        if (n <= deviceAt + len)
            return;
        Arrived a;
        a.via = id();
        a.bytes = b.mid(deviceAt + len);
        a.from = hexOf(b.mid(kSenderAt, kIdBytes));
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString device = utf8.decode(b.mid(deviceAt, len));
        // A device name that isn't valid UTF-8 is left out, but the message itself still arrives.
        if (!utf8.hasError())
            a.device = device;
        Q_EMIT arrived(a);
    } else if (n > kRoomFromPayloadAt && kind == kRoom) {
        const QString room = hexOf(b.mid(kRoomNameAt, kIdBytes));
        // Packets in these rooms belong to the carrier's own bookkeeping and are not shown to
        // roomPacket listeners.
        if (_markRooms.contains(room)) {
            _marked(link, room);
            return;
        }
        Q_EMIT roomPacket({b.mid(kRoomFromPayloadAt), hexOf(b.mid(kRoomSenderAt, kIdBytes)), room});
    } else if (n > kRoomFromPayloadAt && kind == kReaction) {
        Q_EMIT roomReaction(
            {b.mid(kRoomFromPayloadAt), hexOf(b.mid(kRoomSenderAt, kIdBytes)), hexOf(b.mid(kRoomNameAt, kIdBytes))});
    }
}

void HubCarrier::_saidText(HubLink *link, const Json &m)
{
    // hello and ok count only before sign-in, so a late one can't start the exchange over on a
    // working link.
    if (m.contains("hello") && m["hello"].is_string() && !_signedIn) {
        auto t = _hello(link, m);
        return;
    }
    if (m.contains("ok") && !_signedIn) {
        _signInAnswer(m);
        return;
    }
    if (m.contains("pong")) {
        // The number may come back as a number or as text: 7 and "7" both give "7", the form in
        // which alive() filed the probe.
        const Json &p = m["pong"];
        QString pid;
        if (p.is_string())
            pid = stelvane::toQString(p.get<std::string>());
        else
            pid = stelvane::toQString(p.dump());
        _answered(link, pid, false);
        return;
    }
    if (auto dir = textOf(m, "dir")) {
        const auto about = textOf(m, "about");
        // Homes and handles share the "dir" key. An error goes to homes only when "about" says it
        // concerns them; any other error goes to handles.
        const bool home = *dir == u"home" || *dir == u"home?" ||
                          (*dir == u"err" && about && (*about == u"home" || *about == u"home?"));
        if (home)
            Q_EMIT homes(m);
        else
            Q_EMIT handles(m);
        return;
    }
    if (auto moved = textOf(m, "moved"); moved && m.contains("move")) {
        const bool taken = takeMove && takeMove(m["move"], *moved);
        // Only a move the book accepted marks the old account as refused. One it turned down
        // changes nothing.
        if (taken) {
            _waiting.remove(*moved);
            _refuse(*moved, QStringLiteral("they started over with new keys"));
        }
        return;
    }
    if (m.contains("ack")) {
        _ack(m);
        return;
    }
    if (m.contains("nak")) {
        _nak(m);
        return;
    }
    const auto room = textOf(m, "room");
    if (room && m.contains("look") && m["look"].is_array()) {
        // alive() asks about a room of its own making, so its answer is matched first and does not
        // reach the looked signal.
        auto it = _probes.find(*room);
        if (it != _probes.end()) {
            _answered(link, *room, true);
            return;
        }
        const QStringList members = textsOf(m["look"]);
        _lookAnswers[*room] = members;
        Q_EMIT looked(members, *room);
        return;
    }
    // Presence messages carry no key common to all of them, so they are tried last, once
    // everything else without a room has been ruled out.
    if (!room) {
        _presenceSaid(m);
        return;
    }
    _roomAnswer(link, m);
}

// ---------------------------------------------------------------- sign-in

namespace {

// The pass phrase proof for a hello, or none; any failure leaves it out.
QCoro::Task<std::optional<QString>> passProofOf(std::function<std::optional<QString>()> phraseOf, Json salt,
                                                QByteArray challenge, QString id)
{
    try {
        const std::optional<QString> phrase = phraseOf();
        // Trimmed before the key is derived, so a stray space around the phrase doesn't give
        // another key.
        const QString trimmed = phrase ? phrase->trimmed() : QString();
        if (trimmed.isEmpty() || !HubPass::saltOk(salt))
            co_return std::nullopt;
        auto deriving = HubPass::keyOf(trimmed, stelvane::toQString(salt.get<std::string>()));
        const QByteArray key = co_await std::move(deriving);
        co_return HubPass::proof(key, challenge, id);
    } catch (...) {
        stelvane::logCaught(u"hub", QStringLiteral("the pass phrase proof was left out"));
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<> HubCarrier::_hello(QPointer<HubLink> link, Json hello)
{
    QPointer<HubCarrier> self(this);
    // Read anew from each hello before the first wait, so nothing said by an earlier relay carries
    // over.
    _reacts = isTrue(hello, "react");
    _adminRooms = isTrue(hello, "adm");
    _quiet = isTrue(hello, "quiet");
    _oneLink = isTrue(hello, "one");
    _hosted = isTrue(hello, "hosted");
    _asksPass = isTrue(hello, "pass");
    _relay.reset();
    if (hello.contains("relay"))
        _relay = HubRelay::from(hello["relay"]);

    const bool hostedAddress = _url.trimmed().toLower().startsWith(u"quorvel-relay://");
    {
        QString host;
        if (!hostedAddress)
            host = QUrl(_url.trimmed()).host();
        QString onion;
        if (auto o = textOf(hello, "onion"))
            onion = *o;
        if (learnOnion)
            learnOnion(host, onion);
    }
    // A hosted address names the relay's id, so the relay has to prove it is the one. This comes
    // before signing, so another relay gets no signature.
    if (hostedAddress && !relayProves(hello, _url)) {
        _drop(QStringLiteral("wrong relay"));
        _lost(QStringLiteral("Another relay answered there, not the one this address names."));
        co_return;
    }

    const QString challengeHex = *textOf(hello, "hello");
    const QByteArray challenge = QByteArray::fromHex(challengeHex.toLatin1());
    const bool v2 = isTrue(hello, "v2");
    const QString host = hostOf(_url);
    // v2 binds the signature to the host dialled, v1 covers the challenge alone. The relay's hello
    // decides which one is used.
    QByteArray toSign;
    if (v2)
        toSign = signedV2(host, challenge);
    else
        toSign = signedV1(challenge);

    // A shared copy keeps the signer alive through the waits below, even if the carrier goes away
    // meanwhile.
    auto signer = _signer;
    QByteArray sig;
    try {
        auto signing = signer->sign(toSign);
        sig = co_await std::move(signing);
    } catch (...) {
        if (!self)
            co_return;
        stelvane::devLog(QStringLiteral("hub"), QStringLiteral("could not sign in: ") + hub_link::dialProblem(std::current_exception()));
        // The relay waits for a sign-in that will not come: end the link and try again later.
        if (link && link == _link && !_signedIn) {
            _drop(QStringLiteral("could not sign in"));
            _lost(QStringLiteral("This device could not sign in to the relay server"));
        }
        co_return;
    }
    if (!self)
        co_return;

    std::optional<QString> proof;
    if (_asksPass && passPhrase) {
        auto proving = passProofOf(passPhrase, hello.contains("salt") ? hello["salt"] : Json(), challenge, signer->id());
        proof = co_await std::move(proving);
    }
    // Signing and deriving take time, and the link may have been replaced by then. The challenge
    // belongs to the link it came on, so an answer is worth nothing on another.
    if (!self || !link || link != _link || _signedIn)
        co_return;

    Json answer = Json::object();
    answer["id"] = stelvane::toStd(signer->id());
    answer["key"] = signer->publicKey().toBase64().toStdString();
    answer["sig"] = sig.toBase64().toStdString();
    if (v2) {
        answer["v"] = 2;
        // The same text that went into signedV2, so the relay can build the signed bytes again.
        answer["host"] = stelvane::toStd(host);
    }
    QString device;
    if (deviceId)
        device = deviceId();
    if (!device.isEmpty()) {
        answer["device"] = stelvane::toStd(device);
        answer["stamp"] = true;
    }
    answer["one"] = true;
    // "away" doesn't show up here: _hubMode turns it into "online", and being away is said
    // separately after sign-in.
    if (_hubMode() != u"online")
        answer["mode"] = stelvane::toStd(_hubMode());
    if (proof)
        answer["pass"] = stelvane::toStd(*proof);
    _sayOn(link, answer);
}

void HubCarrier::_signInAnswer(const Json &m)
{
    if (!isTrue(m, "ok")) {
        _drop(QStringLiteral("refused"));
        if (auto pass = textOf(m, "pass")) {
            // Set before _lost, which looks at it to choose between growing waits and no retry of
            // its own.
            _passState = *pass;
            // Seconds, used when the relay names no positive wait. A named one is held between a
            // minute and an hour: 5 becomes 60, and so 60000 ms below.
            qint64 wait = 600;
            if (auto w = integerOf(m, "wait"); w && *w > 0)
                wait = std::clamp<qint64>(*w, 60, 3600);
            QString sentence = QStringLiteral("This relay asks for a pass phrase.");
            if (auto err = textOf(m, "err"))
                sentence = *err;
            std::optional<qint64> again;
            // Only "busy" passes with time. The other answers leave the wait empty, so nothing is
            // dialled until passAgain.
            if (*pass == u"busy")
                again = wait * 1000;
            _lost(sentence, again);
            return;
        }
        const auto err = textOf(m, "err");
        // Signing in with the old keys can't succeed any more, so _lost is bypassed and no retry
        // is planned. If the move isn't accepted, this falls through to an ordinary refusal.
        if (err && *err == u"moved" && m.contains("move") && takeMove && takeMove(m["move"], _signer->id())) {
            _lastError = QStringLiteral("This account started over with new keys on another device.");
            setState(CarrierState::down);
            if (_retry)
                _retry->stop();
            return;
        }
        QString why = QStringLiteral("no reason given");
        if (m.contains("err")) {
            if (err)
                why = *err;
            else
                why = stelvane::toQString(m["err"].dump());
        }
        _lost(QStringLiteral("The relay server refused this app: ") + why);
        return;
    }

    _signedIn = true;
    _losses = 0;
    _lastError.reset();
    _passState.reset();
    _signedInAt = stelvane::Clock::instance().nowMs();
    std::optional<QString> keeper;
    if (auto rooms = textOf(m, "rooms"); rooms && rooms->size() <= 300) {
        // An empty name means the rooms are kept at this address itself. A missing or overlong one
        // leaves the keeper unknown.
        keeper = rooms->isEmpty() ? _url : *rooms;
    }
    // Join times were noted with another keeper, so they are forgotten when it changes. A
    // reconnect to the same keeper leaves them.
    if (keeper != _roomsKeeper) {
        _roomsKeeper = keeper;
        _joinedAt.clear();
    }
    // firstSay and the listeners of helpersChanged run outside code that may drop the link, so it
    // is compared again after each.
    QPointer<HubLink> link = _link;
    if (firstSay) {
        try {
            for (const auto &message : firstSay()) {
                if (!link || link != _link)
                    break;
                // Said before the state turns to up, so these messages go ahead of whatever
                // listeners send on hearing it.
                _say(message);
            }
        } catch (...) {
            stelvane::logCaught(u"hub", QStringLiteral("the first words after signing in were not said"));
        }
    }
    QStringList helpers;
    if (m.contains("helpers") && m["helpers"].is_array()) {
        const Json &list = m["helpers"];
        // Looks at no more than 16 entries and keeps at most 4, so a long list can't cost much.
        // Entries that aren't text, are overlong or don't use https are passed over.
        for (size_t i = 0; i < list.size() && i < 16 && helpers.size() < 4; ++i) {
            if (!list[i].is_string())
                continue;
            const QString h = stelvane::toQString(list[i].get<std::string>());
            if (h.size() <= 200 && h.startsWith(u"https://"))
                helpers.append(h);
        }
    }
    _helpers = helpers;
    Q_EMIT helpersChanged(_helpers);
    if (!link || link != _link)
        return;
    setState(CarrierState::up);
    // From here on, wishes are said that may have been made while offline: watch, setPush, setMode
    // and setAwayNow only store them then and rely on this.
    if (!_watched.isEmpty()) {
        Json ids = Json::array();
        for (const auto &w : _watched)
            ids.push_back(stelvane::toStd(w));
        _say({{"watch", ids}});
    }
    if (_awaySaid())
        _say({{"away", true}});
    if (_push)
        _say({{"push", *_push}});
    for (const auto &[room, token] : _joined)
        _say(_joinMessage(room));
    for (const auto &[room, token] : _lookTokens)
        _say({{"look", stelvane::toStd(room)}, {"token", stelvane::toStd(token)}});
}

// ---------------------------------------------------------------- probes

QCoro::Task<bool> HubCarrier::alive(qint64 timeoutMs, bool rooms)
{
    if (!_link || !_signedIn)
        co_return false;
    int roomProbes = 0;
    // Probes through a room share the limit with real looks. When it is reached, this one falls
    // back to a plain ping.
    for (const auto &[id, p] : _probes)
        roomProbes += p->room ? 1 : 0;
    auto probe = std::make_shared<Probe>();
    probe->room = rooms && int(_lookTokens.size()) + roomProbes < mostRoomProbes;
    probe->link = _link;
    QString pid;
    if (probe->room) {
        // 16 random bytes give 32 hex digits, the length of a room name, so the probe's room won't
        // meet a real one.
        pid = randomHex(16);
    } else {
        _pingSeq = (_pingSeq + 1) & 0x7fffffffu;
        pid = QString::number(_pingSeq);
    }
    probe->timer = stelvane::Clock::instance().createTimer(this);
    probe->timer->setSingleShot(true);
    connect(probe->timer, &stelvane::Timer::timeout, this, [this, pid, probe] {
        auto it = _probes.find(pid);
        // An answered probe is already gone from the map. The comparison also covers a ping number
        // that came round again and now belongs to a newer probe.
        if (it == _probes.end() || it->second != probe)
            return;
        _probes.erase(it);
        // The look was made on the link the probe started on, so there is nothing to take back on
        // another.
        if (probe->room && probe->link && probe->link == _link)
            _say({{"unlook", stelvane::toStd(pid)}});
        probe->timer->deleteLater();
        probe->waiter->complete(false);
    });
    _probes[pid] = probe;
    probe->timer->start(timeoutMs);
    if (probe->room)
        _say({{"look", stelvane::toStd(pid)}, {"token", stelvane::toStd(randomHex(32))}});
    else
        _say({{"ping", _pingSeq}});
    auto waiting = hub_detail::outcome(probe->waiter);
    co_return co_await std::move(waiting);
}

void HubCarrier::_answered(HubLink *link, const QString &probeId, bool room)
{
    auto it = _probes.find(probeId);
    // The kind must match too, so a pong can't settle a room probe or the other way round.
    if (it == _probes.end() || it->second->room != room)
        return;
    auto probe = it->second;
    _probes.erase(it);
    if (probe->timer) {
        probe->timer->stop();
        probe->timer->deleteLater();
    }
    // The look was only there to get an answer, so it is ended on the link that gave it.
    if (room)
        _sayOn(link, {{"unlook", stelvane::toStd(probeId)}});
    probe->waiter->complete(link == probe->link);
}

// ---------------------------------------------------------------- direct sends

QCoro::Task<Handed> HubCarrier::send(Peer peer, QByteArray bytes)
{
    auto t = _send(std::move(peer), std::move(bytes), false);
    co_return co_await std::move(t);
}

QCoro::Task<Handed> HubCarrier::sendQuiet(Peer peer, QByteArray bytes)
{
    // _quiet comes from the relay's hello. For a relay that didn't offer it, this goes out as an
    // ordinary send.
    auto t = _send(std::move(peer), std::move(bytes), _quiet);
    co_return co_await std::move(t);
}

QCoro::Task<Handed> HubCarrier::_send(Peer peer, QByteArray bytes, bool quiet)
{
    if (!_link || !_signedIn)
        throw CarrierError(notConnected);
    // A recipient id of another length would shift the frame the relay reads.
    if (!isId(peer.id))
        throw CarrierError(QStringLiteral("that is not an account id"));
    // Kept to 31 bits: after 0x7fffffff comes 0. Numbers can therefore return, which the timeout
    // below allows for.
    _seq = (_seq + 1) & 0x7fffffffu;
    const quint32 seq = _seq;
    const QString to = peer.id.toLower();
    auto waiter = std::make_shared<Waiter<Handed>>();
    // Filed before the frame is said, so even an immediate answer finds its waiter.
    _pendingSends.insert(seq, waiter);
    _sentTo.insert(seq, to);

    QByteArray frame;
    using namespace quorvel::relay::wire;
    frame.reserve(kDirectPayloadAt + bytes.size());
    // The header is 21 bytes: the kind, the number in four bytes with the highest first, and the
    // 16-byte account id. Number 258 is written as 00 00 01 02.
    frame.append(char(quiet ? kQuiet : kDirect));
    for (int i = 3; i >= 0; --i)
        frame.append(char((seq >> (8 * i)) & 0xff));
    frame.append(QByteArray::fromHex(to.toLatin1()));
    frame.append(bytes);
    _link->say(frame);

    QPointer<HubCarrier> self(this);
    QPointer<stelvane::Timer> timer = stelvane::Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    connect(timer, &stelvane::Timer::timeout, this, [this, seq, waiter] {
        // Removed only if the number still belongs to this send. A timeout doesn't show that the
        // relay didn't take the message, and an ack that comes later finds nothing and is ignored.
        if (_pendingSends.value(seq) == waiter) {
            _pendingSends.remove(seq);
            _sentTo.remove(seq);
        }
        waiter->fail(noAnswer);
    });
    timer->start(sendWaitMs);
    auto waiting = hub_detail::outcomeThenDrop(waiter, timer);
    co_return co_await std::move(waiting);
}

void HubCarrier::_ack(const Json &m)
{
    const Json &a = m["ack"];
    if (!a.is_number_integer())
        return;
    const quint32 seq = quint32(a.get<qint64>());
    const auto to = _sentTo.take(seq);
    const bool here = isTrue(m, "here");
    if (!to.isEmpty()) {
        // The relay took a message for this account, so an earlier refusal no longer holds.
        _refusals.erase(std::remove_if(_refusals.begin(), _refusals.end(), [&](const auto &r) { return r.first == to; }),
                        _refusals.end());
        if (isTrue(m, "waiting"))
            _waiting.insert(to);
        else
            _waiting.remove(to);
        if (isTrue(m, "fed")) {
            _passedOn.insert(to);
        } else {
            _passedOn.remove(to);
            // Not passed to another relay and not delivered at once, so the message stays at this
            // relay, which the hook is told.
            if (!here && keptHere)
                keptHere(to);
        }
    }
    // "passed" when the relay said the account is here, otherwise "held".
    if (auto waiter = _pendingSends.take(seq))
        waiter->complete(here ? Handed::passed : Handed::held);
}

void HubCarrier::_nak(const Json &m)
{
    const Json &n = m["nak"];
    quint32 seq = 0;
    // A nak may come without a usable number. Its reason is still heard below, but no send is
    // failed by it.
    bool known = n.is_number_integer();
    if (known)
        seq = quint32(n.get<qint64>());
    const QString to = known ? _sentTo.take(seq) : QString();
    const auto err = textOf(m, "err");
    // Called before the waiter fails, so the relay has been told of the home by the time the
    // sender hears of it and tries again.
    if (err && *err == u"home" && noHome)
        noHome();
    QString sentence = QStringLiteral("the relay server would not take it");
    if (err) {
        static const QHash<QString, QString> sentences = {
            {QStringLiteral("full"), QStringLiteral("their relay, or yours, is holding too much for them already")},
            {QStringLiteral("far"), QStringLiteral("their relay can't be reached from yours")},
            {QStringLiteral("refused"), QStringLiteral("their relay would not take it")},
            {QStringLiteral("home"),
             QStringLiteral("your relay didn't know where you live yet; it has been told, and it goes again")},
            {QStringLiteral("busy"), QStringLiteral("you have sent a lot to other relays just now; it goes again in a while")},
            {QStringLiteral("moved"), QStringLiteral("they started over with new keys")},
            {QStringLiteral("retired"), QStringLiteral("they started over with new keys")},
        };
        // A reason not in the table keeps the general sentence, so a code unknown here never
        // reaches the user.
        sentence = sentences.value(*err, sentence);
    }
    if (!to.isEmpty()) {
        _waiting.remove(to);
        _refuse(to, sentence);
    }
    if (known) {
        if (auto waiter = _pendingSends.take(seq))
            waiter->fail(sentence);
    }
}

void HubCarrier::_refuse(const QString &who, const QString &sentence)
{
    // One refusal per account: a new one replaces the old and moves to the end, so the limit below
    // removes the one longest unrefreshed.
    _refusals.erase(std::remove_if(_refusals.begin(), _refusals.end(), [&](const auto &r) { return r.first == who; }),
                    _refusals.end());
    _refusals.emplace_back(who, sentence);
    while (int(_refusals.size()) > mostRefusals)
        _refusals.erase(_refusals.begin());
}

std::optional<QString> HubCarrier::refusalOf(const QString &who) const
{
    // Ids are compared exactly. Refusals of sends are filed in lower case, as _send wrote them.
    for (const auto &[id, sentence] : _refusals) {
        if (id == who)
            return sentence;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- presence

std::optional<qint64> HubCarrier::seenAt(const QString &who) const
{
    auto it = _seenAt.find(who);
    if (it == _seenAt.end())
        return std::nullopt;
    return *it;
}

void HubCarrier::_setPresence(QSet<QString> here, QSet<QString> away, QSet<QString> busy)
{
    _here = std::move(here);
    _away = std::move(away);
    _busy = std::move(busy);
    // Counts up on every call, even when the sets are the same as before, so the number tells of
    // an update and not of a difference.
    ++_presence;
    Q_EMIT presenceChanged(_presence);
}

void HubCarrier::_presenceSaid(const Json &m)
{
    const qint64 now = stelvane::Clock::instance().nowMs();
    if (m.contains("here") && m["here"].is_array()) {
        const QStringList list = textsOf(m["here"]);
        // Works on copies that grow: accounts the message doesn't name keep their place.
        QSet<QString> here = _here, away = _away, busy = _busy;
        for (const auto &who : list) {
            here.insert(who);
            // Cleared before the two lists below are read, so an account that is here but missing
            // from "away" stops being away.
            away.remove(who);
            busy.remove(who);
        }
        if (m.contains("away"))
            for (const auto &who : textsOf(m["away"]))
                away.insert(who);
        if (m.contains("busy"))
            for (const auto &who : textsOf(m["busy"]))
                busy.insert(who);
        if (m.contains("seen") && m["seen"].is_object()) {
            for (auto it = m["seen"].begin(); it != m["seen"].end(); ++it) {
                if (!it.value().is_number())
                    continue;
                const double v = it.value().get<double>();
                if (v > -8.64e15 && v < 8.64e15)
                    _seenAt[stelvane::toQString(it.key())] = qint64(v);
            }
        }
        _setPresence(here, away, busy);
    } else if (auto came = textOf(m, "came")) {
        QSet<QString> here = _here, away = _away, busy = _busy;
        here.insert(*came);
        away.remove(*came);
        busy.remove(*came);
        _setPresence(here, away, busy);
    } else if (auto went = textOf(m, "went")) {
        QSet<QString> here = _here, away = _away, busy = _busy;
        here.remove(*went);
        away.remove(*went);
        busy.remove(*went);
        // Without a usable time from the relay, the moment the news came is noted.
        _seenAt[*went] = numberOf(m, "at").value_or(now);
        _setPresence(here, away, busy);
    } else if (auto who = textOf(m, "away")) {
        // Here "away" is the name of one account, not the list that comes along with "here".
        QSet<QString> away = _away;
        if (isTrue(m, "is")) {
            away.insert(*who);
            if (auto at = numberOf(m, "at"))
                _seenAt[*who] = *at;
        } else {
            away.remove(*who);
        }
        _setPresence(_here, away, _busy);
    } else if (auto who2 = textOf(m, "busy")) {
        QSet<QString> busy = _busy;
        if (isTrue(m, "is"))
            busy.insert(*who2);
        else
            busy.remove(*who2);
        _setPresence(_here, _away, busy);
    }
}

// ---------------------------------------------------------------- small control messages

void HubCarrier::_say(const Json &message)
{
    // Without a link the message is lost silently, and sign-in is not checked here; callers see to
    // both where it matters.
    if (_link)
        _link->say(QString::fromUtf8(stelvane::dumpJson(message)));
}

// For answers that belong to a certain link, which may no longer be the current one.
void HubCarrier::_sayOn(HubLink *link, const Json &message)
{
    if (link)
        link->say(QString::fromUtf8(stelvane::dumpJson(message)));
}

QString HubCarrier::_hubMode() const
{
    if (_mode == u"busy" || _mode == u"invisible")
        return _mode;
    return QStringLiteral("online");
}

// True means the message was given to the link, not that the relay answered it.
bool HubCarrier::sayHandles(const Json &message)
{
    if (!_link || !_signedIn)
        return false;
    _say(message);
    return true;
}

void HubCarrier::watch(const QStringList &ids)
{
    Json fresh = Json::array();
    for (const auto &who : ids) {
        // Only new ids are said: with "a" watched, asking for "a", "b" and "b" says just "b".
        // While offline they are stored, and sign-in says the whole set.
        if (_watched.contains(who))
            continue;
        _watched.insert(who);
        fresh.push_back(stelvane::toStd(who));
    }
    if (!fresh.empty() && _signedIn && _link)
        _say({{"watch", fresh}});
}

void HubCarrier::setPush(std::optional<Json> settings)
{
    const bool had = _push.has_value();
    _push = std::move(settings);
    // Taking settings away is said as null, but only if there were some. Clearing what was never
    // set says nothing.
    if (_signedIn && _link && (had || _push)) {
        Json value = _push ? *_push : Json();
        _say({{"push", value}});
    }
}

void HubCarrier::setMode(const QString &wanted)
{
    QString mode = wanted;
    // An unknown mode counts as online.
    if (mode != u"online" && mode != u"away" && mode != u"busy" && mode != u"invisible")
        mode = QStringLiteral("online");
    if (mode == _mode)
        return;
    const bool awayBefore = _awaySaid();
    _mode = mode;
    if (_signedIn && _link) {
        _say({{"mode", stelvane::toStd(_hubMode())}});
        // Both the mode and _awayNow can bear on being away, so the result is compared before and
        // after, and only a change is said.
        if (_awaySaid() != awayBefore)
            _say({{"away", _awaySaid()}});
    }
}

void HubCarrier::setAwayNow(bool away)
{
    if (away == _awayNow)
        return;
    const bool awayBefore = _awaySaid();
    _awayNow = away;
    if (_signedIn && _link && _awaySaid() != awayBefore)
        _say({{"away", _awaySaid()}});
}

} // namespace quorvel
