#pragma once

// The network's ties to the phone link: the account's signer, the peers,
// the secret store of forward secrecy, the secrets, and the data texts of
// the SMS route.

#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/sms_carrier.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_signer.h"

#include <QPointer>

namespace quorvel {

class Sms;

// Signs with the identity the phone link holds.
class PhoneSigner : public stelvane::crypto::NetSigner {
public:
    PhoneSigner(Sms &phone, QString id, QByteArray key);
    QString id() const override { return _id; }
    QByteArray publicKey() const override { return _key; }
    QCoro::Task<QByteArray> sign(QByteArray bytes) override;

private:
    QPointer<Sms> _phone;
    QString _id;
    QByteArray _key;
};

// Forward-secrecy secrets in the phone link's secret storage, all under one
// secret name whatever the key.
class SecretFsStore : public stelvane::crypto::FsStore {
public:
    static constexpr const char *secretName = "fs_prekeys";
    explicit SecretFsStore(Sms &phone);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString text) override;

private:
    QPointer<Sms> _phone;
};

// The phone link's network texts (Sms::netSmsAvailable, netSmsSend, netSms).
class PhoneSms : public PhoneTexts {
    Q_OBJECT
public:
    explicit PhoneSms(Sms &phone, QObject *parent = nullptr);
    QCoro::Task<bool> available() override;
    QCoro::Task<void> send(QString address, QByteArray bytes) override;
    // The texts the phone link kept from before the start (Sms::netSmsDrain).
    QCoro::Task<void> replayEarly() override;

private:
    QPointer<Sms> _phone;
};

// The ids of the friends in a kept friend list; throws UserError when the
// text is not a list.
using FriendIdsOf = std::function<QSet<QString>(const QString &keptList)>;

// What the network start takes from the phone link: the identity, the
// peers (named from the contacts) and when they change, the secrets, the
// kept routes under the client's places, the account-moves record given
// (none: no one is retired and no move is taken), whether the device follows
// a phone, and the data texts. The own-devices key is the profile's to give;
// the friend list's records are read with friendIdsOf.
NetSetup phoneNetSetup(Sms &phone, FriendIdsOf friendIdsOf, const Places &places, Moves *moves = nullptr);

// The phone link's secrets as a store of named texts.
class PhoneSecrets : public stelvane::crypto::FsStore {
public:
    explicit PhoneSecrets(Sms &phone);
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString text) override;

private:
    QPointer<Sms> _phone;
};

// Calls changed whenever the phone link's preferences change, while context lives.
QMetaObject::Connection followPhonePeers(Sms &phone, QObject *context, std::function<void()> changed);

// The friends among the peers: the kept friend list's friends whose key
// gives their id, and the friends the encryption states name. A list that
// cannot be read counts as the set worked out before.
QCoro::Task<QSet<QString>> phoneFriendsAmong(QPointer<Sms> phone, std::vector<Peer> peers, QSet<QString> before,
                                             FriendIdsOf friendIdsOf);

} // namespace quorvel
