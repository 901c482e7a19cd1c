#pragma once

// A lossy link for a call's media on loopback: each host candidate a
// person sends is made to name a forwarder that stands for it, which loses
// and delays packets, or all of them for a while.

#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_crypto/net_crypto.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

namespace quorvel::call_testing {

// Stands for one ICE address: what reaches it from anyone else goes to the
// address, what the address sends goes back to the last sender. Sound
// packets (payload type 96) are lost at the rate once lossy, every packet
// is delayed up to the jitter, and in a blackout everything is lost (both
// ways, or one way when the other is open).
class LossyHop : public QObject {
public:
    LossyHop(QHostAddress address, quint16 port, QObject *parent) : QObject(parent), _address(std::move(address)), _port(port)
    {
        _socket.bind(QHostAddress::LocalHost, 0);
        connect(&_socket, &QUdpSocket::readyRead, this, [this] { forward(); });
    }
    quint16 port() const { return _socket.localPort(); }
    // The person whose address it stands for.
    QString owner;
    bool lossy = false, blackout = false, toOwnerOpen = false, fromOwnerOpen = false;
    // While lossy: the share of sound packets lost, and the most delay.
    double lossRate = 0.05;
    int jitterMs = 40;
    int dropped = 0;
    qint64 soundPackets = 0, soundBytes = 0; // passed on or lost
    // The addresses of people whose media is cut ("address:port"): what
    // comes from them or would go to them is lost, as is everything of a
    // hop that stands for one of them.
    std::shared_ptr<const QSet<QString>> cut;
    // The addresses of people whose sound alone is lost: what they send
    // else (checks, keys, reports) goes on.
    std::shared_ptr<const QSet<QString>> unheard;
    QString address() const { return QStringLiteral("%1:%2").arg(_address.toString()).arg(_port); }

private:
    void forward()
    {
        while (_socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = _socket.receiveDatagram();
            const bool fromOwner = d.senderAddress().isEqual(_address) && d.senderPort() == _port;
            if (!fromOwner) {
                _other = d.senderAddress();
                _otherPort = quint16(d.senderPort());
            }
            if ((blackout && !(fromOwner ? fromOwnerOpen : toOwnerOpen)) || (fromOwner && _otherPort == 0))
                continue;
            if (cut && !cut->isEmpty()) {
                const QString far = fromOwner ? QStringLiteral("%1:%2").arg(_other.toString()).arg(_otherPort)
                                              : QStringLiteral("%1:%2").arg(d.senderAddress().toString()).arg(d.senderPort());
                if (cut->contains(address()) || cut->contains(far))
                    continue;
            }
            const QByteArray data = d.data();
            const bool sound = data.size() > 12 && (quint8(data[0]) & 0xc0) == 0x80 && (quint8(data[1]) & 0x7f) == 96;
            if (sound && fromOwner && unheard && unheard->contains(address()))
                continue;
            if (sound && !fromOwner && unheard &&
                unheard->contains(QStringLiteral("%1:%2").arg(d.senderAddress().toString()).arg(d.senderPort())))
                continue;
            if (sound) {
                ++soundPackets;
                soundBytes += data.size();
            }
            if (lossy && sound && _random.generateDouble() < lossRate) {
                ++dropped;
                continue;
            }
            const QHostAddress to = fromOwner ? _other : _address;
            const quint16 toPort = fromOwner ? _otherPort : _port;
            QTimer::singleShot(lossy && jitterMs > 0 ? int(_random.bounded(jitterMs + 1)) : 0, this, [this, data, to, toPort] {
                _socket.writeDatagram(data, to, toPort);
            });
        }
    }
    QUdpSocket _socket;
    QHostAddress _address, _other;
    quint16 _port, _otherPort = 0;
    QRandomGenerator _random{7001u};
};

// Every call of the space whose messages pass through wrap() sends its
// candidates through hops; the flags hold for hops made later too.
class LossyWay {
public:
    explicit LossyWay(const VoiceChannel &space) : _key(space._derive("voice key")) {}

    // Before the call's first message: its candidates go through hops.
    void wrap(VoiceSession *call) {
        if (!call || _wrapped.contains(call))
            return;
        _wrapped.insert(call);
        call->sendPort = [this, call, send = call->sendPort](const QString &room, const QByteArray &bytes) {
            send(room, throughHops(bytes, call->me()));
        };
    }
    void setLossy(bool on) {
        lossyAll = on;
        for (LossyHop *h : hops)
            h->lossy = on;
    }
    void setBlackout(bool on) {
        blackoutAll = on;
        for (LossyHop *h : hops) {
            h->blackout = on;
            h->toOwnerOpen = h->fromOwnerOpen = false;
        }
    }
    // In a call of two, a blackout ends for what goes to the person only:
    // into the hops that stand for them, and out of the other's hops.
    void clearTowards(const QString &person) {
        for (LossyHop *h : hops)
            (h->owner == person ? h->toOwnerOpen : h->fromOwnerOpen) = true;
    }
    // Every media packet of the person's is lost, both ways, until let
    // through again; the others' media goes on.
    void cutOff(const QString &person, bool on) {
        if (on)
            _cutPeople.insert(person);
        else
            _cutPeople.remove(person);
        recut();
    }
    // The person's sound is lost on its way to everyone, until let through
    // again; their connections still come up and stand.
    void unhear(const QString &person, bool on) {
        if (on)
            _unheardPeople.insert(person);
        else
            _unheardPeople.remove(person);
        recut();
    }
    QByteArray throughHops(const QByteArray &sealed, const QString &from) {
        const auto plain = stelvane::crypto::NetCrypto::open(_key, sealed);
        if (!plain)
            return sealed;
        QVariantMap m = QJsonDocument::fromJson(*plain).object().toVariantMap();
        if (m.value("t") != "ice")
            return sealed;
        QVariantMap c = m.value("c").toMap();
        QStringList f = c.value("candidate").toString().split(u' ');
        if (f.size() < 8 || f[2].compare("udp", Qt::CaseInsensitive) != 0 || f[7] != u"host")
            return {}; // left out: no path around the hops
        auto *hop = new LossyHop(QHostAddress(f[4]), quint16(f[5].toUInt()), &context);
        hop->owner = from;
        hop->lossy = lossyAll;
        hop->lossRate = lossRate;
        hop->jitterMs = jitterMs;
        hop->blackout = blackoutAll;
        hops.push_back(hop);
        recut();
        f[5] = QString::number(hop->port());
        c.insert("candidate", f.join(u' '));
        m.insert("c", c);
        return stelvane::crypto::NetCrypto::seal(_key, QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact));
    }

    QObject context;
    std::vector<LossyHop *> hops;
    bool lossyAll = false, blackoutAll = false;
    // For hops made from now on.
    double lossRate = 0.05;
    int jitterMs = 40;

private:
    void recut() {
        auto addresses = std::make_shared<QSet<QString>>();
        auto unheard = std::make_shared<QSet<QString>>();
        for (LossyHop *h : hops) {
            if (_cutPeople.contains(h->owner))
                addresses->insert(h->address());
            if (_unheardPeople.contains(h->owner))
                unheard->insert(h->address());
        }
        for (LossyHop *h : hops) {
            h->cut = addresses;
            h->unheard = unheard;
        }
    }
    QByteArray _key;
    QSet<VoiceSession *> _wrapped;
    QSet<QString> _cutPeople, _unheardPeople;
};

} // namespace quorvel::call_testing
