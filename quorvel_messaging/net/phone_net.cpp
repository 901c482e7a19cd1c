/*
 * Connects the network to the phone link by filling a setup with callbacks and stores. Identity,
 * secrets and peers are fetched through Sms when the network calls for them, not when the setup is
 * built. The signer keeps the id and public key it was given, but each signature is made by the
 * phone link.
 */
#include "quorvel_messaging/net/phone_net.h"

#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/kept_values.h"
#include "quorvel_messaging/net/lan/lan_sockets.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/dev_log.h"

namespace quorvel {

QCoro::Task<QByteArray> PhoneSigner::sign(QByteArray bytes)
{
    auto t = Sms::instance().netSign(std::move(bytes));
    co_return co_await std::move(t);
}

QCoro::Task<std::optional<QString>> SecretFsStore::read(QString key)
{
    Q_UNUSED(key);
    auto t = Sms::instance().secretRead(QString::fromLatin1(secretName));
    co_return co_await std::move(t);
}

QCoro::Task<void> SecretFsStore::write(QString key, QString text)
{
    // The key plays no part in the lookup, so a write under one key is what a read under another
    // returns.
    Q_UNUSED(key);
    auto t = Sms::instance().secretKeep(QString::fromLatin1(secretName), std::move(text));
    co_await std::move(t);
}

namespace {

QCoro::Task<std::shared_ptr<stelvane::crypto::NetSigner>> phoneIdentity()
{
    auto t = Sms::instance().netIdentity();
    const NetIdentity identity = co_await std::move(t);
    // Id and key are a snapshot from this one call; a later change of identity needs a new signer.
    co_return std::make_shared<PhoneSigner>(identity.id, identity.key);
}

QCoro::Task<std::vector<Peer>> phonePeers()
{
    auto t = Sms::instance().netPeers();
    const QList<NetPeer> listed = co_await std::move(t);
    std::vector<Peer> peers;
    peers.reserve(listed.size());
    // Contacts are looked up one after another, so the peers keep the order of the list and the
    // time taken grows with its length.
    for (const NetPeer &p : listed) {
        std::optional<QString> name;
        if (!p.address.isEmpty()) {
            // Caught per peer, so one failed lookup costs only that name and the rest of the list
            // still comes through.
            try {
                auto lookup = Sms::instance().contact(p.address);
                const Person person = co_await std::move(lookup);
                name = person.name;
            } catch (...) {
                stelvane::logCaught(u"net", QStringLiteral("a friend's name could not be read; shown without it"));
            }
        }
        std::optional<QByteArray> key;
        // An empty key or address becomes no value, so later code can test for presence instead of
        // emptiness.
        if (!p.key.isEmpty())
            key = p.key;
        std::optional<QString> address;
        if (!p.address.isEmpty())
            address = p.address;
        peers.push_back(Peer{p.id, key, address, name});
    }
    co_return peers;
}

QCoro::Task<std::optional<QString>> phoneSecret(QString name)
{
    auto t = Sms::instance().secretRead(std::move(name));
    co_return co_await std::move(t);
}

} // namespace

NetSetup phoneNetSetup()
{
    NetSetup setup;
    setup.identity = [] { return phoneIdentity(); };
    // The name is moved into the coroutine's own parameter, so it stays valid while the read is
    // suspended.
    setup.secretRead = [](QString name) { return phoneSecret(std::move(name)); };
    setup.peers = [] { return phonePeers(); };
    // Friends are told apart only for the local-network route; working
    // them out from the kept friend list is still to come.
    setup.friendsAmong = [](const std::vector<Peer> &) { return QSet<QString>(); };
    setup.lanGround = [] { return lan::makeLanGround(); };
    setup.secrets = std::make_shared<SecretFsStore>();
    setup.routesStore = FilesFsStore::ofKind(QStringLiteral("routes"));
    setup.retired = [](const QString &id) { return Moves::instance().retired(id); };
    return setup;
}

} // namespace quorvel
