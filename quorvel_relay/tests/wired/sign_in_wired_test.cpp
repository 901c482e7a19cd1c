/*
 * Tests how sockets are admitted: with a pass phrase, as the host's own socket, and with version 2
 * of the hello. A client opens, reads the challenge from the first text, sends a hello that signs
 * it and gets a verdict as the second text. PassTest starts the relay with a phrase and
 * RecordsTest with a host name; both restart it on the same folder to show that what was recorded
 * is read back.
 */
#include "wired_fixture.h"

#include "quorvel_relay/accounts/sign_in_records.h"
#include "quorvel_relay/tests/hub/memory_socket.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace quorvel::relay::testing {
namespace {

const QString kRelayId = QStringLiteral("00112233445566778899aabbccddeeff");

// The client's proof, computed apart from the relay's code.
std::string proofOf(const QString &phrase, const QString &salt, const QByteArray &challenge, const QString &account)
{
    // PBKDF2 stretches the phrase into a 32-byte key, salted with the prefix and the relay id;
    // HMAC-SHA256 under that key then covers the challenge and the account. A proof thus fits one
    // challenge and one account. If OpenSSL fails, the result is an empty string.
    const QByteArray p = phrase.toUtf8();
    const QByteArray s = "quorvel-hub pass v2 " + salt.toUtf8();
    unsigned char key[32];
    if (PKCS5_PBKDF2_HMAC(p.constData(), int(p.size()), reinterpret_cast<const unsigned char *>(s.constData()),
                          int(s.size()), 20000, EVP_sha256(), 32, key) != 1)
        return {};
    const QByteArray message = "quorvel-hub pass v2 " + challenge + QByteArray::fromHex(account.toLatin1());
    unsigned char mac[32];
    unsigned int n = 0;
    if (!HMAC(EVP_sha256(), key, 32, reinterpret_cast<const unsigned char *>(message.constData()),
              size_t(message.size()), mac, &n))
        return {};
    return QByteArray(reinterpret_cast<const char *>(mac), int(n)).toHex().toStdString();
}

class PassTest : public WiredTest {
protected:
    void SetUp() override
    {
        WiredTest::SetUp();
        HubOptions o;
        o.relayId = kRelayId;
        o.passPhrase = QStringLiteral("open sesame");
        startWired(std::move(o));
    }

    // Signs in with the proof of `phrase`, none when empty.
    std::optional<Json> tryPass(Client &c, const QString &phrase)
    {
        // nullopt means that the connection did not open or no verdict came in time.
        if (!c.open(url()))
            return std::nullopt;
        Json extra = Json::object();
        if (!phrase.isEmpty())
            extra["pass"] = proofOf(phrase, kRelayId, c.challenge(), c.account());
        c.send(c.helloWith(extra));
        if (!waitUntil([&] { return c.texts.size() >= 2; }))
            return std::nullopt;
        // texts[0] is the relay's hello, so the verdict is texts[1].
        return c.texts[1];
    }
};

TEST_F(PassTest, TheHelloAsksAndOnlyTheRightPhraseSignsIn)
{
    Client a;
    ASSERT_TRUE(a.open(url()));
    EXPECT_EQ(a.texts.front()["pass"], true);
    EXPECT_EQ(a.texts.front()["salt"], std8(kRelayId));

    // The second phrase is the right one plus a single character, so a near match is refused as
    // well.
    const std::pair<QString, Json> refused[] = {
        {QString(), Json{{"ok", false}, {"err", "This relay asks for a pass phrase."}, {"pass", "needed"}}},
        {QStringLiteral("open sesame!"),
         Json{{"ok", false}, {"err", "That pass phrase isn't this relay's."}, {"pass", "wrong"}}},
    };
    for (const auto &[phrase, answer] : refused) {
        Client c;
        EXPECT_EQ(tryPass(c, phrase), answer) << phrase.toStdString();
        ASSERT_TRUE(c.waitClosed());
        EXPECT_EQ(c.closeCode, 4401);
        EXPECT_EQ(c.closeReason, "pass");
    }
    Client ok;
    EXPECT_EQ((*tryPass(ok, QStringLiteral("open sesame")))["ok"], true);
    EXPECT_TRUE(HubTestPeer(*hub).passPhrase().passed(ok.account()));
}

TEST_F(PassTest, WrongTriesBackOffThePlace)
{
    // Five wrong tries are each still answered "wrong"; the sixth connection is told "busy"
    // although its phrase is right. The wait of 60 is in seconds, which is why 60000 ms on the
    // clock lets the next one in.
    for (int i = 0; i < 5; ++i) {
        Client c;
        EXPECT_EQ((*tryPass(c, QStringLiteral("guess")))["pass"], "wrong") << i;
    }
    Client early;
    EXPECT_EQ(tryPass(early, QStringLiteral("open sesame")),
              (Json{{"ok", false}, {"err", "Too many wrong pass phrases lately. Try again in a while."},
                    {"pass", "busy"}, {"wait", 60}}));
    clock->advance(60000);
    Client later;
    EXPECT_EQ((*tryPass(later, QStringLiteral("open sesame")))["ok"], true);
}

TEST_F(PassTest, TheRecordOfRightPhrasesOutlivesARestart)
{
    Client a;
    ASSERT_EQ((*tryPass(a, QStringLiteral("open sesame")))["ok"], true);
    stopRelay();
    // The new hub is given the phrase again, but the record of who passed has to come from the
    // folder.
    HubOptions o;
    o.relayId = kRelayId;
    o.passPhrase = QStringLiteral("open sesame");
    startWired(std::move(o));
    EXPECT_TRUE(HubTestPeer(*hub).passPhrase().passed(a.account()));
}

TEST_F(PassTest, TheHostsOwnSocketIsNotAskedForThePhrase)
{
    auto *own = new MemorySocket;
    hub->attach(own, QString(), true);
    ASSERT_FALSE(own->texts.empty());
    EXPECT_FALSE(own->texts[0].contains("pass"));
    EXPECT_FALSE(own->texts[0].contains("salt"));
    TestKey key;
    // The hello carries the challenge as hex, while the signature covers the decoded bytes.
    const QByteArray challenge =
        QByteArray::fromHex(QByteArray::fromStdString(own->texts[0]["hello"].get<std::string>()));
    own->say({{"id", std8(key.account())},
              {"key", key.publicKey().toBase64().toStdString()},
              {"sig", key.sign(Hub::signedV1(challenge)).toBase64().toStdString()}});
    ASSERT_EQ(own->texts.size(), 2u);
    EXPECT_EQ(own->texts[1]["ok"], true);
    // Getting in without the phrase leaves no record of having passed it.
    EXPECT_FALSE(HubTestPeer(*hub).passPhrase().passed(key.account()));

    // Any other socket without a proof is refused, even from the same place.
    MemoryDevice device;
    EXPECT_EQ(device.signIn(*hub)["pass"], "needed");
}

class RecordsTest : public WiredTest {
protected:
    void start()
    {
        HubOptions o;
        // Configured with capitals and a port, yet the client signs plain "relay.example"; the
        // sign-in works only if names match without regard to either.
        o.names = {"Relay.Example:443"};
        startWired(std::move(o));
    }
    std::optional<Json> newerWay(Client &c)
    {
        if (!c.open(url()))
            return std::nullopt;
        c.send(c.helloWith({{"v", 2}, {"host", "relay.example"},
                            {"sig", c.key().sign(Hub::signedV2("relay.example", c.challenge())).toBase64().toStdString()}}));
        if (!waitUntil([&] { return c.texts.size() >= 2; }))
            return std::nullopt;
        return c.texts[1];
    }
};

TEST_F(RecordsTest, AnAccountSeenTheNewerWayIsRefusedTheOldWayEvenAfterARestart)
{
    start();
    auto key = std::make_shared<TestKey>();
    Client v2(key);
    ASSERT_EQ((*newerWay(v2))["ok"], true);
    EXPECT_TRUE(HubTestPeer(*hub).signInRecords().signsV2(key->account()));
    stopRelay();
    start();

    const Json refusal = {{"ok", false}, {"err", std8(SignInRecords::refusalText())}};
    Client v1(key);
    EXPECT_EQ(v1.signIn(url()), refusal);
    ASSERT_TRUE(v1.waitClosed());
    EXPECT_EQ(v1.closeCode, 4400);

    // A repeat within the hour is held back: not answered at once, nor closed
    // for want of a hello; stopping drops it unsent.
    Client again(key);
    ASSERT_TRUE(again.open(url()));
    again.send(again.helloWith());
    ASSERT_TRUE(waitUntil([&] { return HubTestPeer(*hub).signInRecords().heldBack() == 1; }));
    clock->advance(Hub::kHelloMs + 1);
    Client other;
    EXPECT_EQ((*other.signIn(url()))["ok"], true); // another account still signs in the old way
    // One text means that just the hello has come; the other client's full sign-in gave the relay
    // time to send more.
    EXPECT_EQ(again.texts.size(), 1u);
    EXPECT_FALSE(again.closed);
    // Stopping the hub empties the held-back list before the relay itself goes, so the count can
    // still be read.
    hub->stop();
    EXPECT_EQ(HubTestPeer(*hub).signInRecords().heldBack(), 0);
    stopRelay();
    ASSERT_TRUE(again.waitClosed());
    EXPECT_EQ(again.texts.size(), 1u);
}

} // namespace
} // namespace quorvel::relay::testing
