#pragma once

// The network's ties to the phone link: the account's signer, the peers,
// the secret store of forward secrecy and the secrets read at start.

#include "quorvel_messaging/net/net.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_signer.h"

namespace quorvel {

// Signs with the identity the phone link holds.
class PhoneSigner : public stelvane::crypto::NetSigner {
public:
    PhoneSigner(QString id, QByteArray key) : _id(std::move(id)), _key(std::move(key)) {}
    QString id() const override { return _id; }
    QByteArray publicKey() const override { return _key; }
    QCoro::Task<QByteArray> sign(QByteArray bytes) override;

private:
    QString _id;
    QByteArray _key;
};

// Forward-secrecy secrets in the phone link's secret storage, all under one
// secret name whatever the key.
class SecretFsStore : public stelvane::crypto::FsStore {
public:
    static constexpr const char *secretName = "fs_prekeys";
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString text) override;
};

// What the network start takes from the phone link: the identity, the
// peers (named from the contacts), the secrets, the kept routes and the
// account-moves record.
NetSetup phoneNetSetup();

// The friends among the peers: the kept friend list's friends whose key
// gives their id, and the friends the encryption states name. A list that
// cannot be read counts as the set worked out before.
QCoro::Task<QSet<QString>> phoneFriendsAmong(std::vector<Peer> peers, QSet<QString> before);
// The ids of the friends in a kept friend list (a JSON list of records);
// throws UserError when the text is not a list.
QSet<QString> keptFriendIds(const QString &keptList);

} // namespace quorvel
