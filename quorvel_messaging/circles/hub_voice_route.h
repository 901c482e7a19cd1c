#pragma once

#include "quorvel_messaging/circles/read_only_room.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <optional>

namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {

class HubCarrier;


// The relay route of spaces and circles: one relay carrier and the identity
// it signs in with, which is this device's identity in every room. Room
// traffic comes up on the carrier's signals (roomPacket, roomReaction,
// roomEvent, looked), shared by every room: listeners filter by room id.
class HubVoiceRoute {
public:
    HubVoiceRoute(HubCarrier *carrier, std::shared_ptr<stelvane::crypto::NetSigner> signer);

    HubCarrier *carrier() const;
    const std::shared_ptr<stelvane::crypto::NetSigner> &signer() const { return _signer; }
    QString me() const;

    // The next join asks the relay for everything it keeps for the room.
    void askAllKept(const QString &room);
    QCoro::Task<QStringList> join(QString room, QString token);
    QCoro::Task<QStringList> joinReadOnly(QString room, QString token, ReadOnlyRoom grant);
    void leave(const QString &room);
    void unlook(const QString &room);
    void anchor(const QString &room, const stelvane::Json &map);

    // Room frames for all present, kept by the relay for later joiners with
    // sendKept. The carrier's errors reach the caller: CarrierError "not in
    // that room" unless signed in and joined; nothing happens while the link
    // is momentarily down.
    void send(const QString &room, const QByteArray &bytes);
    void sendKept(const QString &room, const QByteArray &bytes);
    void post(const QString &room, const QByteArray &bytes, bool keep);
    void sendTo(const QString &room, const QString &person, const QByteArray &bytes);
    void sendReaction(const QString &room, const QByteArray &bytes);

private:
    QPointer<HubCarrier> _carrier;
    std::shared_ptr<stelvane::crypto::NetSigner> _signer;
};

} // namespace quorvel
