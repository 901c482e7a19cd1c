/*
 * Checks how HubCarrier reaches a relay, signs in and recovers from failure. The test plays the
 * relay: start() dials, a hello brings the challenge, the carrier answers with its id, key and
 * signature, and an ok takes it from connecting to up. Refusals and lost links take it down, and
 * the kind of refusal decides whether and when it dials again. The texts to be signed are also
 * compared with those of the relay's own Hub, because both ends must build the same bytes.
 */
#include "fake_relay_link.h"

#include "quorvel_messaging/net/pass_proof.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_relay/hub/hub.h"

namespace quorvel::testing {
namespace {

using stelvane::crypto::NetCrypto;
using stelvane::testing::waitFor;

// A port is dropped only when it is the default of its own scheme: 443 goes with wss but stays
// with ws. Names in ws and wss addresses are put in lower case. A hosted address gives its n value
// as written, or the id when there is none.
TEST(HubHost, NameTheRelayIsReachedAs)
{
    const std::pair<const char *, const char *> cases[] = {
        {"wss://Relay.Example.ORG:443/hub", "relay.example.org"},
        {"wss://relay.example.org/hub", "relay.example.org"},
        {"wss://relay.example.org:8443/hub", "relay.example.org:8443"},
        {"ws://relay.example.org:80/hub", "relay.example.org"},
        {"ws://relay.example.org:443/hub", "relay.example.org:443"},
        {"ws://[::1]:9000/hub", "[::1]:9000"},
        {"wss://[2001:DB8::1]/hub", "[2001:db8::1]"},
        {"quorvel-relay://00112233445566778899aabbccddeeff?n=Home.Relay", "Home.Relay"},
        {"quorvel-relay://00112233445566778899aabbccddeeff", "00112233445566778899aabbccddeeff"},
    };
    for (const auto &[url, host] : cases)
        EXPECT_EQ(HubCarrier::hostOf(QString::fromLatin1(url)), QString::fromLatin1(host)) << url;
}

// Builds each text with the carrier's code and with the relay's, since a signature verifies only
// over identical bytes. The hosts cover the empty name, a letter outside ASCII and a name longer
// than its length byte can count.
TEST(HubHost, SignInTextsMatchWhatTheRelayVerifies)
{
    const QByteArray challenge = QByteArray::fromHex(kChallenge.toLatin1());
    for (const QString &host : {QString(), QStringLiteral("relay.example.org:8443"), QStringLiteral("r\u00e9lai.example"),
                                QString(300, u'h')})
        EXPECT_EQ(HubCarrier::signedV2(host, challenge), quorvel::relay::Hub::signedV2(host, challenge));
    EXPECT_EQ(HubCarrier::signedV1(challenge), quorvel::relay::Hub::signedV1(challenge));

    const QByteArray longOne = HubCarrier::signedV2(QString(300, u'h'), challenge);
    const int prefix = int(qstrlen("quorvel-hub v2 "));
    // The host is preceded by one length byte, so 300 letters are cut to 255. The whole text is
    // then 15 + 1 + 255 + 32 = 303 bytes, with the challenge still complete at the end.
    EXPECT_EQ(quint8(longOne[prefix]), 255);
    EXPECT_EQ(longOne.size(), prefix + 1 + 255 + 32);
    EXPECT_TRUE(longOne.endsWith(challenge));
}

// The relay's hello chooses the form: with "v2" the signature also covers the host name, without
// it only the challenge. The other optional fields depend on the device id and the mode.
TEST_F(HubFixture, SignInMessageInBothForms)
{
    struct Case {
        bool v2;
        QString device;
        QString mode;
    };
    const Case cases[] = {
        {false, {}, QStringLiteral("online")},
        {true, QStringLiteral("d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1"), QStringLiteral("busy")},
        {true, {}, QStringLiteral("away")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v2);
        // Each case gets a new hub and an empty list of links, so link() cannot return one from
        // the case before.
        links.clear();
        make(QStringLiteral("wss://Relay.Example.org:8443/hub"));
        hub->deviceId = [&] { return c.device; };
        hub->setMode(c.mode);
        start();
        ASSERT_EQ(hub->state(), CarrierState::connecting);
        Json hello = {{"hello", stelvane::toStd(kChallenge)}};
        if (c.v2)
            hello["v2"] = true;
        link()->relay(hello);
        const auto said = link()->fresh();
        ASSERT_EQ(said.size(), 1u);
        const Json &m = said[0];
        EXPECT_EQ(m["id"], stelvane::toStd(signer->id()));
        EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(m["key"].get<std::string>())), signer->publicKey());
        const QByteArray challenge = QByteArray::fromHex(kChallenge.toLatin1());
        QByteArray expected = HubCarrier::signedV1(challenge);
        // The address was given with capitals, but the signed host is in lower case; signing it as
        // written would not match.
        if (c.v2)
            expected = HubCarrier::signedV2(QStringLiteral("relay.example.org:8443"), challenge);
        EXPECT_TRUE(NetCrypto::verify(signer->publicKey(), expected,
                                      QByteArray::fromBase64(QByteArray::fromStdString(m["sig"].get<std::string>()))));
        // The version and host are left out of the older form, where the signature does not cover
        // a host.
        EXPECT_EQ(m.contains("v"), c.v2);
        if (c.v2) {
            EXPECT_EQ(m["v"], 2);
            EXPECT_EQ(m["host"], "relay.example.org:8443");
        }
        // The device id and the stamp go together: with an empty id neither is sent.
        EXPECT_EQ(m.contains("device"), !c.device.isEmpty());
        EXPECT_EQ(m.contains("stamp"), !c.device.isEmpty());
        EXPECT_EQ(m["one"], true);
        // Of the three modes tried here only "busy" is said at sign-in; "online" and "away" leave
        // the field out.
        if (c.mode == u"busy")
            EXPECT_EQ(m["mode"], "busy");
        else
            EXPECT_FALSE(m.contains("mode"));
        EXPECT_FALSE(m.contains("pass"));
        // Having sent the sign-in is not enough to carry messages; the peer counts as reachable
        // only after the relay's ok.
        EXPECT_FALSE(hub->reaches(peer('a')));
        link()->relay(Json{{"ok", true}});
        EXPECT_EQ(hub->state(), CarrierState::up);
        EXPECT_TRUE(hub->reaches(peer('a')));
        waitFor(hub->stop());
        EXPECT_EQ(hub->state(), CarrierState::off);
    }
}

// Everything set before the link existed is held and said after the ok, in a fixed order: the
// firstSay texts, watch, away, push, joins, then looks. The indexes below rely on that order.
TEST_F(HubFixture, AfterSignInTheCarrierSaysWhatItKeeps)
{
    make();
    hub->firstSay = [] { return std::vector<Json>{{{"dir", "home"}, {"n", 1}}}; };
    hub->watch({hexId('a'), hexId('b')});
    hub->setAwayNow(true);
    hub->setPush(Json{{"t", "x"}});
    auto joining = hub->join(hexId('1'), QStringLiteral("tok"));
    hub->look(hexId('2'), QStringLiteral("look-tok"));
    QStringList helpers;
    QObject::connect(hub.get(), &HubCarrier::helpersChanged, hub.get(), [&](const QStringList &h) { helpers = h; });
    start();
    link()->relay(Json{{"hello", stelvane::toStd(kChallenge)}});
    // Takes the sign-in message away, so that index 0 below is the first text after the ok.
    link()->fresh();
    // Only https strings of acceptable length count, and at most four are taken. The plain http
    // one, the number and the 208-character one are passed over without using up a place, so a, b,
    // c and d remain and e is cut.
    Json helperList = Json::array({"https://a.example", "http://plain.example", 5, "https://b.example",
                                   "https://" + std::string(200, 'x'), "https://c.example", "https://d.example",
                                   "https://e.example"});
    link()->relay(Json{{"ok", true}, {"helpers", helperList}});
    const auto said = link()->fresh();
    ASSERT_EQ(said.size(), 6u);
    EXPECT_EQ(said[0]["dir"], "home");
    EXPECT_EQ(said[1]["watch"].size(), 2u);
    EXPECT_EQ(said[2], (Json{{"away", true}}));
    EXPECT_EQ(said[3], (Json{{"push", {{"t", "x"}}}}));
    EXPECT_EQ(said[4]["join"], stelvane::toStd(hexId('1')));
    EXPECT_EQ(said[4]["after"], 0);
    EXPECT_EQ(said[5], (Json{{"look", stelvane::toStd(hexId('2'))}, {"token", "look-tok"}}));
    EXPECT_EQ(helpers, (QStringList{"https://a.example", "https://b.example", "https://c.example", "https://d.example"}));
    EXPECT_EQ(hub->signedInAt(), clock.nowMs());
}

// The wait doubles from 3000 ms with each failure and stops growing at 30000: the fifth would be
// 48000 and is held to the limit.
TEST_F(HubFixture, DialFailuresBackOff)
{
    failDials = true;
    start();
    EXPECT_EQ(dials, 1);
    EXPECT_EQ(hub->state(), CarrierState::down);
    EXPECT_EQ(hub->lastError(), QStringLiteral("The relay server could not be reached"));
    for (const qint64 wait : {3000, 6000, 12000, 24000, 30000, 30000}) {
        const int before = dials;
        // One millisecond short of the wait nothing may happen; the next one must bring exactly
        // one dial.
        clock.advance(wait - 1);
        EXPECT_EQ(dials, before) << wait;
        clock.advance(1);
        EXPECT_EQ(dials, before + 1) << wait;
    }
    // A sign-in resets the count.
    failDials = false;
    clock.advance(30000);
    signIn();
    EXPECT_EQ(hub->losses(), 0);
    EXPECT_FALSE(hub->lastError());
    link()->end();
    EXPECT_EQ(hub->lastError(), QStringLiteral("The connection to the relay server was lost"));
    const int before = dials;
    // Without the reset at sign-in this wait would still be 30000 ms; after it, the first loss
    // waits 3000 again.
    clock.advance(3000);
    EXPECT_EQ(dials, before + 1);
}

// "wrong" and "needed" stop the attempts until passAgain(), since the same phrase would be refused
// again. "busy" is retried after the relay's wait, given in seconds and held between one minute
// and one hour: 5 becomes 60000 ms and 100000 becomes 3600000. A missing or negative wait becomes
// ten minutes.
TEST_F(HubFixture, PassPhraseRefusals)
{
    struct Case {
        Json answer;
        // Empty means that no retry is planned at all, which is different from a retry after 0 ms.
        std::optional<qint64> retryAfterMs;
        QString sentence;
    };
    const Case cases[] = {
        {{{"ok", false}, {"pass", "wrong"}}, std::nullopt, QStringLiteral("This relay asks for a pass phrase.")},
        {{{"ok", false}, {"pass", "needed"}, {"err", "Say the word."}}, std::nullopt, QStringLiteral("Say the word.")},
        {{{"ok", false}, {"pass", "busy"}, {"wait", 5}}, 60000, QStringLiteral("This relay asks for a pass phrase.")},
        {{{"ok", false}, {"pass", "busy"}, {"wait", 100000}}, 3600000, QStringLiteral("This relay asks for a pass phrase.")},
        {{{"ok", false}, {"pass", "busy"}}, 600000, QStringLiteral("This relay asks for a pass phrase.")},
        {{{"ok", false}, {"pass", "busy"}, {"wait", -3}}, 600000, QStringLiteral("This relay asks for a pass phrase.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer.dump());
        links.clear();
        dials = 0;
        make();
        signIn(Json::object(), c.answer);
        EXPECT_EQ(hub->state(), CarrierState::down);
        EXPECT_EQ(hub->lastError(), c.sentence);
        EXPECT_TRUE(link()->closed);
        EXPECT_EQ(hub->retrying(), c.retryAfterMs.has_value());
        if (c.retryAfterMs) {
            clock.advance(*c.retryAfterMs - 1);
            EXPECT_EQ(dials, 1);
            clock.advance(1);
            EXPECT_EQ(dials, 2);
        } else {
            // Two hours is longer than the longest busy wait, so a retry planned by mistake would
            // show here.
            clock.advance(7200000);
            EXPECT_EQ(dials, 1);
            // A change of network path does not answer the relay's question, so redial() leaves
            // the refusal in place. Only passAgain() dials.
            hub->redial(QStringLiteral("the way out changed"));
            EXPECT_EQ(dials, 1);
            EXPECT_EQ(hub->state(), CarrierState::down);
            hub->passAgain();
            EXPECT_EQ(dials, 2);
            EXPECT_EQ(hub->state(), CarrierState::connecting);
        }
    }
}

// Refusals that do not concern the pass phrase are retried with growing waits, 3000 ms and then
// 6000, and the relay's reason is put into the sentence.
TEST_F(HubFixture, OtherRefusals)
{
    signIn(Json::object(), {{"ok", false}, {"err", "banned"}});
    EXPECT_EQ(hub->lastError(), QStringLiteral("The relay server refused this app: banned"));
    EXPECT_TRUE(hub->retrying());
    clock.advance(3000);
    signIn(Json::object(), {{"ok", false}});
    EXPECT_EQ(hub->lastError(), QStringLiteral("The relay server refused this app: no reason given"));

    // A move statement that is taken ends the attempts.
    QString forOld;
    // Returning true means the move was accepted. The hook is given this account's own id as the
    // old one, and after that there is no point in trying again with these keys.
    hub->takeMove = [&](const Json &, const QString &old) {
        forOld = old;
        return true;
    };
    clock.advance(6000);
    signIn(Json::object(), {{"ok", false}, {"err", "moved"}, {"move", {{"x", 1}}}});
    EXPECT_EQ(forOld, signer->id());
    EXPECT_EQ(hub->lastError(), QStringLiteral("This account started over with new keys on another device."));
    EXPECT_FALSE(hub->retrying());
    EXPECT_EQ(hub->state(), CarrierState::down);
}

// An ok or a hello has a meaning only during sign-in. Once the link is up, a repeated hello brings
// no second signature and a late refusal does not take the link down.
TEST_F(HubFixture, HelloTextsArriveOnlyOncePerLink)
{
    signIn();
    // A second hello on a signed-in link is not a hello; it is ignored.
    link()->relay(Json{{"hello", stelvane::toStd(kChallenge)}});
    link()->relay(Json{{"ok", false}});
    EXPECT_TRUE(link()->fresh().empty());
    EXPECT_EQ(hub->state(), CarrierState::up);
}

// The phrase is trimmed before use: the hook returns it with spaces around it, yet the proof must
// match a key made from "open sesame" alone.
TEST_F(HubFixture, PassPhraseProofGoesWithTheSignIn)
{
    make();
    hub->passPhrase = [] { return std::optional<QString>(QStringLiteral("  open sesame ")); };
    // Derived ahead, so the sign-in takes the cached key.
    const QByteArray cached = waitFor(HubPass::keyOf(QStringLiteral("open sesame"), QStringLiteral("abc123")));
    start();
    link()->relay(Json{{"hello", stelvane::toStd(kChallenge)}, {"pass", true}, {"salt", "abc123"}});
    // Checked straight after the hello, without waiting, which works because the key is already in
    // the cache.
    ASSERT_EQ(link()->texts.size(), 1u);
    const Json m = link()->texts.back();
    const QByteArray key = HubPass::keyNow(QStringLiteral("open sesame"), QStringLiteral("abc123"));
    EXPECT_EQ(cached, key);
    EXPECT_EQ(m["pass"], stelvane::toStd(HubPass::proof(key, QByteArray::fromHex(kChallenge.toLatin1()), signer->id())));
}

// A hosted address names the relay's id, so the relay must prove itself before the carrier says
// anything. It does so with a key that belongs to that id and a signature over the challenge and
// the name.
TEST_F(HubFixture, HostedAddressMustBeAnsweredByItsRelay)
{
    const auto relayKeys = stelvane::crypto::NetKeys::generate();
    const QString relayId = NetCrypto::idOf(relayKeys.publicKey());
    const QString address = QStringLiteral("quorvel-relay://") + relayId + QStringLiteral("?n=Home.Relay");
    const QByteArray challenge = QByteArray::fromHex(kChallenge.toLatin1());
    // The name is signed in lower case although the address has "Home.Relay", so the carrier has
    // to lower it before checking.
    const QByteArray proofText = QByteArrayLiteral("quorvel-hub relay v1 ") + challenge + "home.relay";
    Json hello = {{"hello", stelvane::toStd(kChallenge)},
                  {"relay", {{"id", stelvane::toStd(relayId)}, {"key", relayKeys.publicKey().toBase64().toStdString()}}},
                  {"relaySig", NetCrypto::sign(relayKeys, proofText).toBase64().toStdString()}};
    EXPECT_TRUE(HubCarrier::relayProves(hello, address));

    // Each variant breaks one thing: an id other than the address names, a signature over another
    // name, no signature, and one that is not valid base64. A hello without any of the fields must
    // fail too, not throw.
    Json otherId = hello;
    otherId["relay"]["id"] = std::string(32, 'f');
    Json otherName = hello;
    otherName["relaySig"] = NetCrypto::sign(relayKeys, QByteArrayLiteral("quorvel-hub relay v1 ") + challenge + "x")
                                .toBase64()
                                .toStdString();
    Json noSig = hello;
    noSig.erase("relaySig");
    Json junkSig = hello;
    junkSig["relaySig"] = "%%%";
    for (const Json &bad : {otherId, otherName, noSig, junkSig, Json::object()})
        EXPECT_FALSE(HubCarrier::relayProves(bad, address)) << bad.dump();

    make(address);
    hub->dial = [this](QString) -> QCoro::Task<HubLink *> {
        ++dials;
        auto *l = new FakeLink;
        links.push_back(l);
        co_return l;
    };
    start();
    link()->relay(otherName);
    // After a failed proof nothing may be said, since the sign-in would give this account's id and
    // signature to another relay. The link is closed, but a retry stays planned because the right
    // relay may answer next time.
    EXPECT_TRUE(link()->texts.empty());
    EXPECT_TRUE(link()->closed);
    EXPECT_EQ(hub->lastError(), QStringLiteral("Another relay answered there, not the one this address names."));
    EXPECT_TRUE(hub->retrying());
    clock.advance(3000);
    link()->relay(hello);
    EXPECT_EQ(link()->texts.size(), 1u);
}

// The spaces and capitals in the address show that it is trimmed and its scheme compared without
// regard to case. Otherwise it would not be recognized as hosted and would not give this sentence.
TEST(HubDial, HostedAddressWithoutDiallerIsRefused)
{
    Tunnel way;
    auto dial = hub_link::dialHub(QStringLiteral("  Quorvel-Relay://00112233445566778899aabbccddeeff"), &way);
    try {
        waitFor(std::move(dial));
        FAIL();
    } catch (const HubDialRefused &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("A relay hosted from someone's app can't be reached from here."));
        // std::current_exception() holds the exception only while it is being handled, so this
        // check has to stay inside the catch block.
        EXPECT_EQ(hub_link::dialProblem(std::current_exception()), e.sentence());
    }
}

} // namespace
} // namespace quorvel::testing

namespace quorvel::testing {
namespace {

// This device's key, whose signing fails.
class RefusingSigner : public stelvane::crypto::NetSigner {
public:
    // Wraps the real signer and passes on its id and key, so signing is the only step of the
    // sign-in that fails.
    explicit RefusingSigner(std::shared_ptr<stelvane::crypto::NetSigner> keys) : _keys(std::move(keys)) {}
    QString id() const override { return _keys->id(); }
    QByteArray publicKey() const override { return _keys->publicKey(); }
    QCoro::Task<QByteArray> sign(QByteArray) override
    {
        throw stelvane::UserError(QStringLiteral("the key store is locked"));
        // Never reached, but it makes this function a coroutine. The exception is therefore kept
        // in the task and comes out where the task is awaited, not at the call.
        co_return QByteArray();
    }

private:
    std::shared_ptr<stelvane::crypto::NetSigner> _keys;
};

// A signature that fails must not leave the carrier stuck in connecting: the link ends with
// nothing said, the problem is kept and a new attempt is planned.
TEST_F(HubFixture, AFailedSignatureEndsTheLinkAndTriesAgain)
{
    // Built by hand because the refusing signer has to go into the constructor; the dial hook must
    // then be set on this new hub as well.
    hub = std::make_unique<HubCarrier>(std::make_shared<RefusingSigner>(signer), QStringLiteral("ws://127.0.0.1:9/hub"),
                                       way);
    hub->dial = [this](QString) -> QCoro::Task<HubLink *> {
        ++dials;
        auto *l = new FakeLink;
        links.push_back(l);
        co_return l;
    };
    start();
    // The carrier may delete the link when it ends it. A QPointer then turns null, and the last
    // check on it allows for that.
    QPointer<FakeLink> first = link();
    ASSERT_TRUE(first);
    first->relay(Json{{"hello", stelvane::toStd(kChallenge)}});
    // The failure may come through the event loop, so events are run until the state changes,
    // before anything is checked.
    stelvane::testing::pumpUntil([&] { return hub->state() == CarrierState::down; });
    EXPECT_EQ(hub->state(), CarrierState::down);
    EXPECT_TRUE(hub->problem().has_value());
    EXPECT_TRUE(hub->retrying());
    EXPECT_TRUE(!first || first->fresh().empty());
    waitFor(hub->stop());
}

} // namespace
} // namespace quorvel::testing
