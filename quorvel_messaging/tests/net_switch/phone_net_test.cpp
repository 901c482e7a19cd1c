/*
 * Starts a Net on a setup that phoneNetSetup builds over a faked phone link, then checks what the
 * network takes from that link and what it gives back to be kept. FakePhone answers method calls
 * from its own fields, Sms wraps it, and AppState stands on that Sms. The phone belongs to the
 * fixture and outlives the Net objects inside a test, so secrets kept by one Net are there for the
 * next; that is how a restart and a restore are played out.
 */
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/kept_friends.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/phone_net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

// A phone link that holds an identity, two peers, a contact book and
// secrets, with its preferences in memory.
class FakePhone : public SmsCalls {
public:
    // Answers by method name. This is a coroutine, so the exception thrown for an unknown contact
    // is held in the task and reaches whoever awaits it.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override
    {
        const QVariantMap a = arguments.toMap();
        if (method == u"prefs")
            co_return prefs;
        if (method == u"setPref")
            prefs.insert(a.value("key").toString(), a.value("value").toString());
        if (method == u"netIdentity")
            co_return QVariantMap{{"id", signer.id()}, {"key", QString::fromLatin1(signer.publicKey().toBase64())}};
        if (method == u"netSign") {
            auto t = signer.sign(a.value("message").toByteArray());
            co_return co_await std::move(t);
        }
        if (method == u"netPeers") {
            QVariantList list;
            // A peer without an address or key is still listed, with an empty value in that place.
            for (const Peer &p : peers)
                list << QVariantMap{{"address", p.address.value_or(QString())}, {"id", p.id}, {"key", p.key.value_or(QByteArray())}};
            co_return list;
        }
        // One number is known. The peer at +15550100 gets the name Ada, while the lookup for
        // +15550199 throws and leaves that peer without a name.
        if (method == u"contact") {
            if (a.value("address").toString() != u"+15550100")
                throw std::runtime_error("no such contact");
            co_return QVariantMap{{"address", "+15550100"}, {"name", "Ada"}};
        }
        if (method == u"secretRead") {
            const QString name = a.value("name").toString();
            // Noted before the lookup, so a question about a secret that isn't there is recorded
            // too.
            secretsAsked << name;
            // A missing secret is answered with an invalid QVariant, which can be told from a kept
            // empty string.
            if (!secrets.contains(name))
                co_return QVariant();
            co_return secrets.value(name);
        }
        if (method == u"secretKeep")
            secrets.insert(a.value("name").toString(), a.value("value").toString());
        // The setPref and secretKeep calls end here after their insert, as do method names the
        // fake doesn't know.
        co_return QVariant();
    }

    KeysSigner signer{NetKeys::generate()};
    std::vector<Peer> peers;
    QVariantMap prefs;
    QHash<QString, QString> secrets;
    QStringList secretsAsked;
};

class PhoneNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        link.setStandalone(true);
    }

    // The order of these members matters: link is built from phone, and places reads the path of
    // kept.
    std::shared_ptr<FakePhone> phone = std::make_shared<FakePhone>();
    Sms link{phone};
    QTemporaryDir kept;
    Places places{kept.path(), {}};
};

TEST_F(PhoneNet, TheStartTakesIdentityPeersAndSecretsFromThePhoneLink)
{
    const QString named = NetCrypto::hex(NetCrypto::randomBytes(16));
    const QString unnamed = NetCrypto::hex(NetCrypto::randomBytes(16));
    phone->peers = {Peer{named, NetCrypto::randomBytes(32), QStringLiteral("+15550100"), {}},
                    Peer{unnamed, NetCrypto::randomBytes(32), QStringLiteral("+15550199"), {}}};
    AppState state{link};
    state.set(QStringLiteral("net_on"), QStringLiteral("off")); // no relay dial in this test
    Net net;
    waitFor(net.start(&state, phoneNetSetup(link, keptFriendIds, places)));
    ASSERT_TRUE(net.started()) << net.setupProblem().value_or(QString()).toStdString();
    EXPECT_EQ(net.me(), phone->signer.id());

    const auto people = net.people();
    ASSERT_EQ(people.size(), 2u);
    EXPECT_EQ(people[0].id, named);
    EXPECT_EQ(people[0].name, QStringLiteral("Ada"));
    EXPECT_EQ(people[1].name, std::nullopt); // the lookup failed
    EXPECT_EQ(people[1].key, phone->peers[1].key);
    EXPECT_TRUE(net.friends().empty());

    // The signer waits for the phone, and the phone's key checks it.
    PhoneSigner signer(link, phone->signer.id(), phone->signer.publicKey());
    const QByteArray signature = waitFor(signer.sign(QByteArrayLiteral("where I live")));
    EXPECT_TRUE(NetCrypto::verify(signer.publicKey(), QByteArrayLiteral("where I live"), signature));

    // Forward-secrecy secrets are kept by the phone link, never in the settings.
    const QString device = net.deviceId();
    waitFor(net.shutdown());
    ASSERT_TRUE(phone->secrets.contains(QStringLiteral("fs_prekeys")));
    const QString prekeys = phone->secrets.value(QStringLiteral("fs_prekeys"));
    // Needed for the loop below: contains() is true for an empty string, so empty prekeys would
    // match every preference.
    EXPECT_FALSE(prekeys.isEmpty());
    for (auto it = phone->prefs.begin(); it != phone->prefs.end(); ++it)
        EXPECT_FALSE(it.value().toString().contains(prekeys)) << it.key().toStdString();

    // ...so they are the same after a restart.
    Net again;
    // The second Net gets the same state and phone, so its device id and prekeys can only match if
    // the first one's were kept and read back.
    waitFor(again.start(&state, phoneNetSetup(link, keptFriendIds, places)));
    ASSERT_TRUE(again.started());
    EXPECT_EQ(again.deviceId(), device);
    waitFor(again.shutdown());
    EXPECT_EQ(phone->secrets.value(QStringLiteral("fs_prekeys")), prekeys);
}

TEST_F(PhoneNet, ARestoreIsToldByTheMissingNodeKey)
{
    const QString device(32, QLatin1Char('d'));
    for (const bool keyHere : {true, false}) {
        AppState state{link};
        state.set(QStringLiteral("net_on"), QStringLiteral("off"));
        state.set(QStringLiteral("hub_device"), device);
        state.set(QStringLiteral("p2p_id"), QStringLiteral("node"));
        // Both rounds share one phone, so the secret left by the round before is taken out first.
        phone->secrets.remove(QStringLiteral("p2p_node"));
        if (keyHere)
            phone->secrets.insert(QStringLiteral("p2p_node"), QStringLiteral("node key"));
        Net net;
        waitFor(net.start(&state, phoneNetSetup(link, keptFriendIds, places)));
        ASSERT_TRUE(net.started());
        // Compares two truths: with the node key present the device id must stay the 32 d's, and
        // without it the id must differ, although hub_device and p2p_id are still set.
        EXPECT_EQ(net.deviceId() == device, keyHere);
        EXPECT_TRUE(phone->secretsAsked.contains(QStringLiteral("p2p_node")));
        waitFor(net.shutdown());
    }
}

} // namespace
} // namespace quorvel
