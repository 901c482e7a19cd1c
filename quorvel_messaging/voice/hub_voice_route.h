#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {

class HubCarrier;

// The relay route of spaces and circles: one relay carrier and the identity
// it signs in with, which is this device's identity in every room.
class HubVoiceRoute {
public:
    HubVoiceRoute(HubCarrier *carrier, std::shared_ptr<stelvane::crypto::NetSigner> signer);

    HubCarrier *carrier() const;
    const std::shared_ptr<stelvane::crypto::NetSigner> &signer() const { return _signer; }
    QString me() const;

    QCoro::Task<QStringList> join(QString room, QString token);
    void leave(const QString &room);
    // Failures (not in the room, link down) are dropped.
    void send(const QString &room, const QByteArray &bytes);
    void sendKept(const QString &room, const QByteArray &bytes);

private:
    QPointer<HubCarrier> _carrier;
    std::shared_ptr<stelvane::crypto::NetSigner> _signer;
};

} // namespace quorvel
