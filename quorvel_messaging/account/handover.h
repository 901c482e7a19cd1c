/*
 * Both ends of a handover share one base, HandoverEnd, which holds the code, keys, phase, expiry
 * and timer; each end adds its own part as a subclass. The new device offers its code through
 * codeText, while the phone is constructed with the scanned one. Bytes travel through
 * HubHandoverRoom, sent with say and received by its heard signal. Subclasses implement _heard,
 * which takes Json, and the raw-byte _packet stays private to the base. The words enter at the
 * phone's approve and come out at the new device's onWords callback.
 */
#pragma once

// Handing the account's recovery words from a signed-in device (the phone)
// to a new device through a short-lived sealed room on their relay, after
// both show the same six digits.

#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace stelvane {
class Timer;
}

namespace quorvel {

class HubCarrier;
class Net;

struct HandoverCode {
    static const QString kPrefix;
    static constexpr int kMostRelay = 200;

    QByteArray publicKey;  // 33 bytes
    QByteArray roomSecret; // 32 bytes
    QString relayUrl;

    QString token() const;
    QString room() const;
    QByteArray roomKey() const;
    QString text() const;

    static std::optional<HandoverCode> parse(const QString &text);
    static bool isOne(const QString &text);
    static bool sameRelay(const QString &a, const QString &b);
};

struct HandoverKeys {
    // The only state here: wordsKey, proof and digits take no key of their own, so they all hang
    // on this value, and both ends need the same bytes for their digits to match.
    QByteArray sharedSecret;

    QByteArray wordsKey() const;
    QByteArray proof(const QString &word) const;
    QString digits() const;
    // The six digits of the first four bytes of a derived value.
    static QString digitsOf(const QByteArray &derived);
    void forget();

    // The two public keys are passed by role, not as own and peer, so both ends can give them in
    // the same order; own and peerKey are the arguments that differ between the ends.
    static std::optional<HandoverKeys> make(const stelvane::crypto::NetKeys &own, const QByteArray &newDeviceKey,
                                            const QByteArray &phoneKey, const QByteArray &roomSecret,
                                            const QByteArray &peerKey);
};

enum class HandoverPhase { starting, waiting, compare, sent, done, refused, expired, unreachable, failed };

// The relay room of one handover.
class HubHandoverRoom : public QObject {
    Q_OBJECT
public:
    // Forty looks 250 ms apart span 40 x 250 = 10,000 ms, which stays under the 12,000 ms of
    // kJoinWaitMs; changing one of the three shifts that balance.
    static constexpr int kLooks = 40;
    static constexpr qint64 kLookEveryMs = 250;
    static constexpr qint64 kJoinWaitMs = 12000;

    explicit HubHandoverRoom(Net *net, QObject *parent = nullptr) : QObject(parent), _net(net) {}
    ~HubHandoverRoom() override;

    // None: the network's relay carrier, with a "signin" want held.
    std::function<HubCarrier *()> carrierOf;

    // The strings are taken by value because a coroutine can outlive the caller's own. Both are
    // QString, so the compiler won't notice if room and token are swapped.
    QCoro::Task<void> join(QString room, QString token);
    void leave();
    void say(const QByteArray &bytes);

Q_SIGNALS:
    void heard(const QByteArray &bytes);

private:
    // Not owned: a QPointer turns null when its object is destroyed, so test it before each use
    // and again after a co_await. The same goes for _carrier, and for _room and _timer in
    // HandoverEnd.
    QPointer<Net> _net;
    QMetaObject::Connection _packetSub;
    QPointer<HubCarrier> _carrier;
    QString _room;
    bool _left = false;
};

class HandoverEnd : public QObject {
    Q_OBJECT
public:
    // 120,000 ms is two minutes, and a 3,000 ms hello interval fits into it 40 times.
    static constexpr qint64 kLastsMs = 120000;
    static constexpr qint64 kHelloEveryMs = 3000;

    HandoverPhase phase() const { return _phase; }
    std::optional<QString> digits() const;
    bool ended() const { return _ended; }
    std::function<void()> onChange;

protected:
    explicit HandoverEnd(HubHandoverRoom *room, QObject *parent);
    QCoro::Task<bool> _enter(HandoverCode code);
    void _say(const stelvane::Json &packet);
    bool _proves(const stelvane::Json &packet, const QString &word) const;
    static std::optional<QByteArray> _bytes(const stelvane::Json &value, std::optional<int> length = std::nullopt);
    // The left side may be empty so that a result of _bytes can be passed straight in.
    static bool _same(const std::optional<QByteArray> &a, const QByteArray &b);
    bool _over() const;
    void _setPhase(HandoverPhase phase);
    virtual void _end(HandoverPhase phase);
    // Pure, so each end must say what a packet means to it. _end and _tick have base versions
    // instead; the new device overrides the first and the phone the second.
    virtual void _heard(const stelvane::Json &packet) = 0;
    virtual void _tick();
    stelvane::Json _proofPacket(const char *type, const QString &word) const;

    QPointer<HubHandoverRoom> _room;
    HandoverPhase _phase = HandoverPhase::starting;
    std::optional<qint64> _expiresAt;
    std::optional<HandoverCode> _code;
    std::optional<HandoverKeys> _keys;
    std::optional<stelvane::crypto::NetKeys> _netKeys;
    QMetaObject::Connection _packetSub;
    QPointer<stelvane::Timer> _timer;
    bool _ended = false;

private:
    void _packet(const QByteArray &bytes);
};

class HandoverNewDevice : public HandoverEnd {
    Q_OBJECT
public:
    // onWords: the words received, wiped where they lie once it returns
    // (keep an own copy, stelvane::crypto::ownCopy, of what is used later).
    HandoverNewDevice(HubHandoverRoom *room, QString ownRelay, std::function<void(QStringList)> onWords,
                      QObject *parent = nullptr);
    QCoro::Task<void> start();
    void close();
    // A reference to the member, so it lives only as long as this object and shows later changes;
    // copy it to keep the text.
    const std::optional<QString> &codeText() const { return _codeText; }

protected:
    void _end(HandoverPhase phase) override;
    void _heard(const stelvane::Json &packet) override;

private:
    QString _ownRelay;
    std::function<void(QStringList)> _onWords;
    std::optional<QString> _codeText;
    std::optional<QByteArray> _phoneKey;
};

class HandoverPhone : public HandoverEnd {
    Q_OBJECT
public:
    HandoverPhone(HubHandoverRoom *room, HandoverCode scanned, QString ownRelay, QObject *parent = nullptr);
    QCoro::Task<void> start();
    bool approve(const QStringList &words);
    void refuse();
    void close();
    const std::optional<QString> &otherRelay() const { return _otherRelay; }
    bool peerReady() const { return _peerReady; }

protected:
    void _heard(const stelvane::Json &packet) override;
    void _tick() override;

private:
    void _hello();

    // Held from construction, while the base's _code starts out empty.
    HandoverCode _scanned;
    QString _ownRelay;
    std::optional<QString> _otherRelay;
    bool _peerReady = false;
    bool _wordsSent = false;
    qint64 _helloAt = 0;
};

} // namespace quorvel
