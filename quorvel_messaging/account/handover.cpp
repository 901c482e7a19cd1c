#include "quorvel_messaging/account/handover.h"

#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/secret_bytes.h"

#include <QCoro/QCoroSignal>

#include <stdexcept>

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

namespace quorvel {

namespace {

void log(const QString &line) { stelvane::devLog(u"handover", line); }

void zero(QByteArray &bytes) {
    if (!bytes.isEmpty())
        bytes.fill('\0');
}

QString textOf(const Json &m, const char *key) {
    auto it = m.find(key);
    return it != m.end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
}

std::string b64(const QByteArray &bytes) { return bytes.toBase64().toStdString(); }

} // namespace

// ---- the code and the keys ---------------------------------------------------

const QString HandoverCode::kPrefix = QStringLiteral("QUORVSIGNIN1:");

QString HandoverCode::token() const { return NetCrypto::hex(NetCrypto::derive(roomSecret, QStringLiteral("signin token"))); }

QString HandoverCode::room() const {
    return NetCrypto::hex(NetCrypto::derive(roomSecret, QStringLiteral("signin room")).left(16));
}

QByteArray HandoverCode::roomKey() const { return NetCrypto::derive(roomSecret, QStringLiteral("signin room key")); }

QString HandoverCode::text() const {
    return kPrefix +
           QString::fromLatin1((publicKey + roomSecret)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           u':' + relayUrl;
}

std::optional<HandoverCode> HandoverCode::parse(const QString &input) {
    const QString t = input.trimmed();
    if (!t.startsWith(kPrefix))
        return std::nullopt;
    const QString rest = t.mid(kPrefix.size());
    const qsizetype colon = rest.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QString relay = rest.mid(colon + 1).trimmed();
    if (relay.isEmpty() || relay.size() > kMostRelay)
        return std::nullopt;
    QByteArray part = rest.left(colon).toLatin1();
    while (part.size() % 4 != 0)
        part += '=';
    const auto decoded =
        QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 65)
        return std::nullopt;
    const QByteArray key = decoded.decoded.left(33);
    if (!NetCrypto::agree(NetKeys::generate(), key))
        return std::nullopt;
    return HandoverCode{key, decoded.decoded.mid(33), relay};
}

bool HandoverCode::isOne(const QString &text) { return text.trimmed().startsWith(kPrefix); }

bool HandoverCode::sameRelay(const QString &a, const QString &b) {
    auto plain = [](QString s) {
        s = s.trimmed().toLower();
        while (s.endsWith(u'/'))
            s.chop(1);
        return s;
    };
    return plain(a) == plain(b);
}

QByteArray HandoverKeys::wordsKey() const { return NetCrypto::derive(sharedSecret, QStringLiteral("signin words")); }

QByteArray HandoverKeys::proof(const QString &word) const {
    return NetCrypto::hmac(NetCrypto::derive(sharedSecret, QStringLiteral("signin proof")), word.toUtf8());
}

QString HandoverKeys::digitsOf(const QByteArray &d) {
    const quint32 n = (quint32(quint8(d[0])) << 24) | (quint32(quint8(d[1])) << 16) | (quint32(quint8(d[2])) << 8) |
                      quint32(quint8(d[3]));
    return QStringLiteral("%1").arg(n % 1000000u, 6, 10, QLatin1Char('0'));
}

QString HandoverKeys::digits() const {
    return digitsOf(NetCrypto::derive(sharedSecret, QStringLiteral("signin digits")));
}

void HandoverKeys::forget() { zero(sharedSecret); }

std::optional<HandoverKeys> HandoverKeys::make(const NetKeys &own, const QByteArray &newDeviceKey,
                                               const QByteArray &phoneKey, const QByteArray &roomSecret,
                                               const QByteArray &peerKey) {
    const auto agreed = NetCrypto::agree(own, peerKey);
    if (!agreed)
        return std::nullopt;
    const QByteArray info = QByteArray("quorvel signin v1") + newDeviceKey + phoneKey;
    return HandoverKeys{NetCrypto::hkdf(*agreed, info, roomSecret)};
}

// ---- the room --------------------------------------------------------------------

HubHandoverRoom::~HubHandoverRoom() { leave(); }

QCoro::Task<void> HubHandoverRoom::join(QString room, QString token) {
    QPointer<HubHandoverRoom> self(this);
    if (!carrierOf && _net) {
        auto wanting = _net->want(QStringLiteral("signin"), true);
        co_await std::move(wanting);
    }
    HubCarrier *carrier = nullptr;
    for (int i = 0; i < kLooks && self && !_left; ++i) {
        carrier = carrierOf ? carrierOf() : (_net ? qobject_cast<HubCarrier *>(_net->hub()) : nullptr);
        if (carrier)
            break;
        auto pause = stelvane::sleepFor(kLookEveryMs);
        co_await std::move(pause);
    }
    if (!self)
        co_return;
    if (!carrier || _left) {
        leave();
        throw std::runtime_error("no relay");
    }
    _carrier = carrier;
    _room = room;
    _packetSub = connect(carrier, &HubCarrier::roomPacket, this, [this](const RoomPacket &p) {
        if (p.room == _room)
            Q_EMIT heard(p.bytes);
    });
    try {
        auto joining = carrier->join(room, token);
        auto joined = std::make_shared<bool>(false);
        auto errorOut = std::make_shared<std::exception_ptr>();
        auto latch = std::make_shared<stelvane::web::Latch>();
        auto waitJoin = [](QCoro::Task<QStringList> t, std::shared_ptr<bool> ok, std::shared_ptr<std::exception_ptr> err,
                           std::shared_ptr<stelvane::web::Latch> l) -> QCoro::Task<void> {
            try {
                co_await std::move(t);
                *ok = true;
            } catch (...) {
                *err = std::current_exception();
            }
            l->wake();
        };
        auto waiting = waitJoin(std::move(joining), joined, errorOut, latch);
        stelvane::Clock::instance().singleShot(kJoinWaitMs, nullptr, [weak = std::weak_ptr(latch)] {
            if (auto l = weak.lock())
                l->wake();
        });
        auto woken = latch->wait();
        co_await std::move(woken);
        if (*errorOut)
            std::rethrow_exception(*errorOut);
        if (!*joined)
            throw std::runtime_error("the relay did not let the room be joined in time");
    } catch (...) {
        if (self)
            leave();
        throw;
    }
}

void HubHandoverRoom::leave() {
    if (_left)
        return;
    _left = true;
    QObject::disconnect(_packetSub);
    if (_carrier && !_room.isEmpty())
        _carrier->leave(_room);
    _carrier.clear();
    _room.clear();
    if (!carrierOf && _net) {
        auto t = _net->want(QStringLiteral("signin"), false);
        Q_UNUSED(t);
    }
}

void HubHandoverRoom::say(const QByteArray &bytes) {
    if (!_carrier || _room.isEmpty())
        throw std::runtime_error("not in the room");
    _carrier->sendRoom(_room, bytes);
}

// ---- both ends ----------------------------------------------------------------------

HandoverEnd::HandoverEnd(HubHandoverRoom *room, QObject *parent) : QObject(parent), _room(room) {}

std::optional<QString> HandoverEnd::digits() const {
    if (!_keys)
        return std::nullopt;
    return _keys->digits();
}

bool HandoverEnd::_over() const {
    return _ended || !_expiresAt || stelvane::Clock::instance().nowMs() >= *_expiresAt;
}

void HandoverEnd::_setPhase(HandoverPhase phase) {
    if (phase == _phase)
        return;
    _phase = phase;
    if (onChange)
        onChange();
}

QCoro::Task<bool> HandoverEnd::_enter(HandoverCode code) {
    QPointer<HandoverEnd> self(this);
    _code = code;
    _expiresAt = stelvane::Clock::instance().nowMs() + kLastsMs;
    if (_room)
        _packetSub = connect(_room.data(), &HubHandoverRoom::heard, this, [this](const QByteArray &b) { _packet(b); });
    try {
        if (!_room)
            throw std::runtime_error("no room");
        auto joining = _room->join(code.room(), code.token());
        co_await std::move(joining);
    } catch (const std::exception &e) {
        log(QStringLiteral("joining the handover room failed: ") + QString::fromUtf8(e.what()));
        if (self)
            _end(HandoverPhase::unreachable);
        co_return false;
    }
    if (!self || _ended)
        co_return false;
    _timer = stelvane::Clock::instance().createTimer(this);
    connect(_timer.data(), &stelvane::Timer::timeout, this, [this] { _tick(); });
    _timer->start(1000);
    co_return true;
}

void HandoverEnd::_tick() {
    if (_ended)
        return;
    if (_over())
        _end(HandoverPhase::expired);
}

void HandoverEnd::_packet(const QByteArray &bytes) {
    if (_ended)
        return;
    if (_over()) {
        _end(HandoverPhase::expired);
        return;
    }
    const auto opened = NetCrypto::open(_code->roomKey(), bytes);
    if (!opened)
        return;
    const auto j = stelvane::parseJson(*opened);
    if (!j || !j->is_object())
        return;
    _heard(*j);
}

void HandoverEnd::_say(const Json &packet) {
    if (!_code || _ended || !_room)
        return;
    try {
        _room->say(NetCrypto::seal(_code->roomKey(), stelvane::dumpJson(packet)));
    } catch (const std::exception &e) {
        log(QStringLiteral("a handover packet could not be said: ") + QString::fromUtf8(e.what()));
    }
}

std::optional<QByteArray> HandoverEnd::_bytes(const Json &value, std::optional<int> length) {
    if (!value.is_string() || value.get<std::string>().size() > 4096)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(value.get<std::string>()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (length && decoded.decoded.size() != *length))
        return std::nullopt;
    return *decoded;
}

bool HandoverEnd::_same(const std::optional<QByteArray> &a, const QByteArray &b) {
    if (!a || a->size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < b.size(); ++i)
        diff |= static_cast<unsigned char>((*a)[i] ^ b[i]);
    return diff == 0;
}

bool HandoverEnd::_proves(const Json &packet, const QString &word) const {
    if (!_keys)
        return false;
    auto m = packet.find("m");
    return m != packet.end() && _same(_bytes(*m, 32), _keys->proof(word));
}

Json HandoverEnd::_proofPacket(const char *type, const QString &word) const {
    return Json{{"t", type}, {"m", b64(_keys->proof(word))}};
}

void HandoverEnd::_end(HandoverPhase phase) {
    if (_ended)
        return;
    _ended = true;
    if (_timer)
        _timer->deleteLater();
    QObject::disconnect(_packetSub);
    if (_room)
        _room->leave();
    if (_keys)
        _keys->forget();
    _keys.reset();
    _netKeys.reset();
    if (_code)
        zero(_code->roomSecret);
    _code.reset();
    _setPhase(phase);
}

// ---- the new device ---------------------------------------------------------------

HandoverNewDevice::HandoverNewDevice(HubHandoverRoom *room, QString ownRelay, std::function<void(QStringList)> onWords,
                                     QObject *parent)
    : HandoverEnd(room, parent), _ownRelay(std::move(ownRelay)), _onWords(std::move(onWords)) {}

QCoro::Task<void> HandoverNewDevice::start() {
    QPointer<HandoverNewDevice> self(this);
    _netKeys = NetKeys::generate();
    const HandoverCode code{_netKeys->publicKey(), NetCrypto::randomBytes(32), _ownRelay};
    _codeText = code.text();
    auto entering = _enter(code);
    const bool in = co_await std::move(entering);
    if (self && in)
        _setPhase(HandoverPhase::waiting);
}

void HandoverNewDevice::close() {
    if (_ended)
        return;
    if (_keys)
        _say(_proofPacket("gone", QStringLiteral("gone")));
    _end(_phase);
}

void HandoverNewDevice::_end(HandoverPhase phase) {
    if (_ended)
        return;
    _codeText.reset();
    _phoneKey.reset();
    HandoverEnd::_end(phase);
}

void HandoverNewDevice::_heard(const Json &packet) {
    const QString t = textOf(packet, "t");
    if (t == u"hello") {
        const auto key = packet.contains("k") ? _bytes(packet["k"], 33) : std::nullopt;
        if (!key)
            return;
        if (!_phoneKey) {
            auto keys = HandoverKeys::make(*_netKeys, _netKeys->publicKey(), *key, _code->roomSecret, *key);
            if (!keys)
                return;
            _phoneKey = *key;
            _keys = *keys;
            _say(_proofPacket("ready", QStringLiteral("ready")));
            _setPhase(HandoverPhase::compare);
        } else if (_same(_phoneKey, *key)) {
            _say(_proofPacket("ready", QStringLiteral("ready")));
        } else {
            _end(HandoverPhase::failed); // a second phone answered
        }
    } else if (t == u"words") {
        if (!_keys)
            return;
        const auto sealed = packet.contains("c") ? _bytes(packet["c"]) : std::nullopt;
        auto opened = sealed ? NetCrypto::open(_keys->wordsKey(), *sealed) : std::nullopt;
        if (!opened) {
            _end(HandoverPhase::failed);
            return;
        }
        QString text = QString::fromUtf8(*opened);
        zero(*opened);
        // The words are wiped once handed on: the caller copies what it keeps.
        QStringList words = text.isEmpty() ? QStringList() : text.split(u' ');
        stelvane::crypto::wipe(text);
        const stelvane::crypto::WipeOnExit forgetWords(words);
        if (!stelvane::crypto::AccountCrypto::validWords(words)) {
            _end(HandoverPhase::failed);
            return;
        }
        _say(_proofPacket("done", QStringLiteral("done")));
        auto onWords = _onWords;
        _end(HandoverPhase::done);
        if (onWords)
            onWords(words);
    } else if (t == u"no") {
        if (_proves(packet, QStringLiteral("no")))
            _end(HandoverPhase::refused);
    }
}

// ---- the phone --------------------------------------------------------------------

HandoverPhone::HandoverPhone(HubHandoverRoom *room, HandoverCode scanned, QString ownRelay, QObject *parent)
    : HandoverEnd(room, parent), _scanned(std::move(scanned)), _ownRelay(std::move(ownRelay)) {}

QCoro::Task<void> HandoverPhone::start() {
    QPointer<HandoverPhone> self(this);
    _netKeys = NetKeys::generate();
    if (!HandoverCode::sameRelay(_ownRelay, _scanned.relayUrl)) {
        _otherRelay = _scanned.relayUrl;
        _end(HandoverPhase::unreachable);
        co_return;
    }
    auto keys = HandoverKeys::make(*_netKeys, _scanned.publicKey, _netKeys->publicKey(), _scanned.roomSecret,
                                   _scanned.publicKey);
    if (!keys) {
        _end(HandoverPhase::failed);
        co_return;
    }
    _keys = *keys;
    auto entering = _enter(_scanned);
    const bool in = co_await std::move(entering);
    if (!self || !in)
        co_return;
    _hello();
    _setPhase(HandoverPhase::waiting);
}

void HandoverPhone::_hello() {
    _helloAt = stelvane::Clock::instance().nowMs();
    _say(Json{{"t", "hello"}, {"k", b64(_netKeys->publicKey())}});
}

bool HandoverPhone::approve(const QStringList &words) {
    if (_ended || _wordsSent || !_peerReady || !_keys)
        return false;
    if (_over()) {
        _end(HandoverPhase::expired);
        return false;
    }
    _wordsSent = true;
    QString text = words.join(u' ');
    QByteArray bytes = text.toUtf8();
    stelvane::crypto::wipe(text);
    _say(Json{{"t", "words"}, {"c", b64(NetCrypto::seal(_keys->wordsKey(), bytes))}});
    stelvane::crypto::wipe(bytes);
    _setPhase(HandoverPhase::sent);
    return true;
}

void HandoverPhone::refuse() {
    if (_ended)
        return;
    if (_keys && !_wordsSent)
        _say(_proofPacket("no", QStringLiteral("no")));
    _end(_wordsSent ? _phase : HandoverPhase::refused);
}

void HandoverPhone::close() {
    if (_ended)
        return;
    if (_wordsSent)
        _end(_phase);
    else
        refuse();
}

void HandoverPhone::_heard(const Json &packet) {
    const QString t = textOf(packet, "t");
    if (t == u"ready") {
        if (!_peerReady && _proves(packet, QStringLiteral("ready"))) {
            _peerReady = true;
            _setPhase(HandoverPhase::compare);
        }
    } else if (t == u"done") {
        if (_wordsSent && _proves(packet, QStringLiteral("done")))
            _end(HandoverPhase::done);
    } else if (t == u"gone") {
        if (_proves(packet, QStringLiteral("gone")))
            _end(HandoverPhase::refused);
    }
}

void HandoverPhone::_tick() {
    if (_ended)
        return;
    if (_over()) {
        _end(HandoverPhase::expired);
        return;
    }
    if (!_peerReady && _netKeys && _helloAt > 0 && stelvane::Clock::instance().nowMs() - _helloAt >= kHelloEveryMs)
        _hello();
}

} // namespace quorvel
