// The paid VPN against a loopback HTTPS node service and a fake core that
// records the tunnel's configuration.

#include "relay_fakes.h"

#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/vpn/vpn.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/words.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quorvel::testing {
namespace {

using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;
using stelvane::web::HttpRequest;
using stelvane::web::HttpResponse;

// Runs the paid VPN from the node list to a working tunnel, with one local HTTPS fake playing both
// the service and the node. Turning on fetches a challenge, has the wallet sign where needed,
// takes a lease, joins the node and starts the core with a wg-quick text; the resulting port and
// proxy user go to the Tunnel. The fakes record what they were asked, and the tests read those
// records by position, so the order of the signed requests matters. Other tests cover record
// parsing, error codes, restarts, running out of data and translated messages.
const QString kServerKey = QString::fromLatin1(QByteArray(32, '\x07').toBase64());
// Well formed like the server key but different, so a join answer carrying it can be refused for
// the mismatch alone.
const QString kOtherKey = QString::fromLatin1(QByteArray(32, '\x08').toBase64());

TEST(VpnRecords, ReadersKeysAndWords) {
    const auto node = [](const char *server, const char *api, const char *full) {
        return Json::parse(QStringLiteral(R"({"code":"fra","city":"Frankfurt","endpoint":"1.2.3.4:51820",
            "server":"%1","api":"%2","full":%3})").arg(server, api, full).toStdString());
    };
    const QByteArray key = kServerKey.toLatin1();
    EXPECT_TRUE(VpnNodeInfo::of(node(key, "https://fra.example/vpn", "true"))->full);
    // The text "yes" is not a JSON true. The node is still taken, with full left false.
    EXPECT_FALSE(VpnNodeInfo::of(node(key, "https://fra.example/vpn", "\"yes\""))->full);
    // 32 bytes make 44 base64 characters; the first 43 lack the closing padding, and the node is
    // refused.
    EXPECT_FALSE(VpnNodeInfo::of(node(key.left(43), "https://fra.example/vpn", "false")));
    // A node whose service is plain HTTP is not taken.
    EXPECT_FALSE(VpnNodeInfo::of(node(key, "http://fra.example/vpn", "false")));

    // 31 bytes encode to 44 characters ending in two padding signs, and the extra one makes 45.
    EXPECT_FALSE(isWireGuardKey(QString::fromLatin1(QByteArray(31, 'a').toBase64()) + QStringLiteral("=")));
    // 33 bytes also encode to 44 characters, without padding, so a check of the text length alone
    // would accept this key.
    EXPECT_FALSE(isWireGuardKey(QString::fromLatin1(QByteArray(33, 'a').toBase64())));
    EXPECT_TRUE(isWireGuardKey(kServerKey));

    const auto usage = VpnUsage::of(Json::parse(R"({"used":1,"free":2,"limit":3,"resetsAt":1700000000000})"));
    ASSERT_TRUE(usage);
    // The answer names no speed, so mbit takes its default of 20.
    EXPECT_EQ(usage->mbit, 20);
    EXPECT_EQ(usage->resetsAt.timeSpec(), Qt::UTC);
    // A resetsAt that is not a number makes the whole record unreadable, not just that field.
    EXPECT_FALSE(VpnUsage::of(Json::parse(R"({"used":1,"free":2,"limit":3,"resetsAt":"soon"})")));

    VpnHeld held;
    // Exactly 60,000 ms past the time asked about. A lease needs more than a minute left to count
    // as good, so this one fails and one millisecond more passes.
    held.until = 1'000'060'000;
    EXPECT_FALSE(held.goodAt(1'000'000'000));
    held.until = 1'000'060'001;
    EXPECT_TRUE(held.goodAt(1'000'000'000));

    // An unknown code gets the general sentence. A message that came with the error wins over it,
    // and a known code such as no_wallet has a sentence of its own.
    EXPECT_EQ(vpnProblemWords(VpnError(QStringLiteral("whatever"))),
              QStringLiteral("The VPN couldn't be turned on. Try again."));
    EXPECT_EQ(vpnProblemWords(VpnError(QStringLiteral("whatever"), QStringLiteral("Said so."))),
              QStringLiteral("Said so."));
    EXPECT_EQ(vpnProblemWords(VpnError(QStringLiteral("no_wallet"))), QStringLiteral("Connect a wallet to turn on the VPN."));

    // The empty third argument is the DNS server: the text then has no DNS line at all, rather
    // than one without a value.
    const QString config = wgQuickConfig("10.0.0.2/32", "0.0.0.0/0, ::/0", "", "1.2.3.4:51820", "PRIV", "PUB");
    EXPECT_EQ(config, QStringLiteral("[Interface]\nPrivateKey = PRIV\nAddress = 10.0.0.2/32\n\n[Peer]\nPublicKey = PUB\n"
                                     "AllowedIPs = 0.0.0.0/0, ::/0\nEndpoint = 1.2.3.4:51820\nPersistentKeepalive = 25\n"));
    // Eight lines of content and the blank one between the sections; an extra DNS line would make
    // ten.
    EXPECT_EQ(config.count(u'\n'), 9);
}

// The node service and one node's join door, both on one HTTPS fake.
struct FakeVpnService {
    // When set, this answers the join instead of the default address and DNS. duringJoin runs
    // before either, while the client is still waiting for its answer.
    std::function<HttpResponse(const HttpRequest &)> join;
    std::function<void()> duringJoin;
    std::optional<Json> leaseRefusal; // the first lease answer, when set
    QString usageLease = QStringLiteral("lease-1");
    bool listsFree = true;
    qint64 used = 0;
    int joins = 0;
    // Requests that carried a signature header, in order of arrival. Tests index into it, so an
    // added or dropped signed request shifts what they look at.
    std::vector<HttpRequest> signedAsks;
    std::unique_ptr<HttpsFake> http;

    FakeVpnService() {
        http = std::make_unique<HttpsFake>([this](const HttpRequest &r) { return answer(r); });
    }
    QString base() const { return http->base() + QStringLiteral("/vpn"); }

    Json usage() const {
        // The limit stays at 1000 while a test raises used, so setting used to 1000 reports the
        // allowance as spent.
        return Json{{"used", used}, {"free", 1000}, {"limit", 1000}, {"resetsAt", 1800000000000LL},
                    {"lease", usageLease.toStdString()}, {"wallet", "0xabc"}};
    }
    HttpResponse ok(Json body) const {
        body["ok"] = true;
        return HttpResponse::json(200, stelvane::dumpJson(body));
    }
    HttpResponse answer(const HttpRequest &r) {
        const QString path = r.path();
        if (!r.header("x-quorvel-sig").isEmpty())
            signedAsks.push_back(r);
        // This variant leaves out the prices, the packs and the free allowance, so the client
        // learns of no usage from the list.
        if (path == u"/vpn/nodes" && !listsFree)
            return ok(Json{{"nodes", Json::array({Json{{"code", "fra"}, {"city", "Frankfurt"},
                                                        {"endpoint", "1.2.3.4:51820"},
                                                        {"server", kServerKey.toStdString()},
                                                        {"api", (http->base() + "/node/").toStdString()}}})}});
        // The pack of 0 is there to be dropped: the client is expected to keep 10 and 50.
        if (path == u"/vpn/nodes")
            return ok(Json{{"nodes", Json::array({Json{{"code", "fra"}, {"city", "Frankfurt"},
                                                        {"endpoint", "1.2.3.4:51820"},
                                                        {"server", kServerKey.toStdString()},
                                                        {"api", (http->base() + "/node/").toStdString()},
                                                        {"full", false}}})},
                           {"quintarPerGb", 5}, {"packs", Json::array({10, 0, 50})}, {"free", 1000}});
        // The nonce counts the signed requests so far, this one included. A challenge that arrives
        // as the first gives n-1, and one that arrives third gives n-3, which tells a fresh
        // challenge from a reused one.
        if (path == u"/vpn/challenge")
            return ok(Json{{"nonce", "n-" + std::to_string(signedAsks.size())}, {"id", "acct"}});
        if (path == u"/vpn/lease") {
            if (leaseRefusal) {
                // Copied out before the reset, which destroys the stored value. After that the
                // next lease request succeeds, so a refusal happens once per setting.
                Json refusal = *leaseRefusal;
                leaseRefusal.reset();
                return HttpResponse::json(400, stelvane::dumpJson(refusal));
            }
            // The lease runs for one hour from the current time as stelvane::nowMs gives it, so a
            // test that moves the clock can make it run out.
            return ok(Json{{"lease", Json{{"sig", "s"},
                                         {"lease", Json{{"id", "lease-1"}, {"node", "fra"}, {"wallet", "0xabc"},
                                                        {"until", stelvane::nowMs() + 3600000}}}}},
                           {"usage", usage()}});
        }
        if (path == u"/node/join") {
            // Counted before the hook and the override, so refused or interrupted joins count too.
            ++joins;
            if (duringJoin)
                duringJoin();
            if (join)
                return join(r);
            return ok(Json{{"address", "10.0.0.2/32"}, {"dns", "10.0.0.1"}});
        }
        if (path == u"/vpn/usage" || path == u"/vpn/end")
            return ok(Json{{"usage", usage()}});
        return HttpResponse::json(404, "{}");
    }
};

// Stands in for the native VPN core: it keeps each configuration and proxy user it is started
// with, answers with port 40000 and counts stops. An empty configs therefore proves that no tunnel
// was started. The lambdas hold this, so the fake must outlive the tunnels built from it.
struct FakeVpnCore {
    std::vector<QByteArray> configs, users;
    int stateIs = 2;
    int stops = 0;
    std::shared_ptr<CoreVpnCalls> calls() {
        auto c = std::make_shared<CoreVpnCalls>();
        c->start = [this](const QByteArray &config, const QByteArray &user) {
            configs.push_back(config);
            users.push_back(user);
            return 40000;
        };
        c->state = [this] { return stateIs; };
        // A length of 0 means the core has no problem text to show.
        c->problem = [](char *, int) { return 0; };
        c->stop = [this] { ++stops; };
        return c;
    }
};

// Wires a Vpn::Setup to the fakes: requests go through the Tunnel's HTTP path, the vault is one
// string in memory, and the wallet signs with a fixed text. The lambdas point back into the
// fixture, and tests may change setup before they build a Vpn from it.
class VpnFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setup.http = appHttpVia(way);
        setup.base = QUrl(service.base());
        setup.identity = [this] { return signer; };
        // Reads and writes share vaultText, so a second Vpn built from the same setup finds what
        // the first one kept, as after a restart.
        setup.vault.read = [this]() -> QCoro::Task<std::optional<QString>> { co_return vaultText; };
        setup.vault.write = [this](QString t) -> QCoro::Task<void> {
            vaultText = t;
            co_return;
        };
        setup.wallet.load = []() -> QCoro::Task<bool> { co_return true; };
        // Mixed case on purpose: the lease request is expected to carry the address as 0xabc.
        setup.wallet.address = [] { return std::optional<QString>(QStringLiteral("0xABC")); };
        setup.wallet.signMessage = [this](QString text) -> QCoro::Task<QString> {
            walletAsked.push_back(text);
            co_return QStringLiteral("0xsig");
        };
        setup.offered = true;
        // The callback is how a started or stopped tunnel reaches the Tunnel: it passes on a port
        // and user, or empties them so that vpnPort has no value.
        setup.makeTunnel = [this]() -> std::unique_ptr<VpnTunnel> {
            return std::make_unique<CoreVpnTunnel>(core.calls(), [this](std::optional<quint16> p, std::optional<QString> u) {
                way.useVpn(p, std::move(u));
            });
        };
    }
    // Resets the way out while the fakes it may still be using exist; the members are destroyed
    // after this.
    void TearDown() override { way.reset(); }

    TrustFakes trust;
    Tunnel way;
    FakeVpnService service;
    FakeVpnCore core;
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    std::optional<QString> vaultText;
    std::vector<QString> walletAsked;
    Vpn::Setup setup;
};

TEST_F(VpnFixture, TurningOnSignsLeasesJoinsAndHandsTheProxyToTheWayOut) {
    Vpn vpn(setup);
    waitFor(vpn.turnOn());
    ASSERT_EQ(vpn.phase(), VpnPhase::on) << (vpn.problem() ? vpn.problem()->toString().toStdString() : "");
    EXPECT_TRUE(vpn.switchOn());
    EXPECT_EQ(vpn.quintarPerGb(), 5);
    EXPECT_EQ(vpn.packs(), (std::vector<int>{10, 50}));
    // The list's allowance seeds a usage without a wallet: the wallet signs.
    EXPECT_EQ(walletAsked.size(), 1u);
    EXPECT_EQ(Json::parse(service.signedAsks[1].body.toStdString())["walletSig"], "0xsig");

    // Every signed request verifies over "quorvel-vpn v1\nPOST\n<path>\n<t>\n<sha256 hex>".
    ASSERT_GE(service.signedAsks.size(), 2u);
    for (const HttpRequest &r : service.signedAsks) {
        const QByteArray text = "quorvel-vpn v1\nPOST\n" + r.path().toUtf8() + "\n" + r.header("x-quorvel-time") +
                                "\n" + NetCrypto::hex(NetCrypto::sha256(r.body)).toLatin1();
        EXPECT_TRUE(NetCrypto::verify(QByteArray::fromBase64(r.header("x-quorvel-key")), text,
                                      QByteArray::fromBase64(r.header("x-quorvel-sig"))))
            << r.path().toStdString();
    }
    // Index 0 is the challenge and index 1 the lease request, which names the wallet in lower case
    // and the chosen node.
    const Json lease = Json::parse(service.signedAsks[1].body.toStdString());
    EXPECT_EQ(lease["wallet"], "0xabc");
    EXPECT_EQ(lease["node"], "fra");

    // The core got the wg-quick text, with this run's proxy user.
    ASSERT_EQ(core.configs.size(), 1u);
    // The address and DNS come from the join answer, the endpoint and server key from the node
    // list, and the private key from the lease the client holds.
    const QString expected = wgQuickConfig("10.0.0.2/32", "0.0.0.0/0, ::/0", "10.0.0.1", "1.2.3.4:51820",
                                           vpn.lease()->key, kServerKey);
    EXPECT_EQ(QString::fromUtf8(core.configs[0]), expected);
    EXPECT_EQ(QString::fromUtf8(core.users[0]), CoreVpnTunnel::user());
    EXPECT_EQ(way.vpnPort(), quint16(40000));
    EXPECT_EQ(way.vpnUser(), CoreVpnTunnel::user());

    // Kept: node, lease and the wish.
    ASSERT_TRUE(vaultText);
    const Json kept = Json::parse(vaultText->toStdString());
    EXPECT_EQ(kept["on"], true);
    EXPECT_EQ(kept["lease"]["signed"]["lease"]["id"], "lease-1");

    waitFor(vpn.turnOff(std::nullopt));
    EXPECT_EQ(vpn.phase(), VpnPhase::off);
    EXPECT_FALSE(way.vpnPort());
    EXPECT_EQ(core.stops, 1);
    // Turning off also gives the lease back: the last signed request must be the one to end it.
    EXPECT_EQ(service.signedAsks.back().path(), QStringLiteral("/vpn/end"));
}

TEST_F(VpnFixture, AWalletSignsOverAFreshChallengeWhenAsked) {
    // No usage known: the wallet counts as linked until the service asks.
    service.listsFree = false;
    // The first lease request gets wallet_sign, which makes the client fetch a new challenge and
    // ask the wallet. The refusal is then used up, so the second lease request goes through.
    service.leaseRefusal = Json{{"ok", false}, {"error", "wallet_sign"}};
    Vpn vpn(setup);
    waitFor(vpn.turnOn());
    EXPECT_EQ(vpn.phase(), VpnPhase::on);
    ASSERT_EQ(walletAsked.size(), 1u);
    EXPECT_TRUE(walletAsked[0].startsWith(QStringLiteral("Stelvane VPN\n\nConnect this device to the fra relay.\n\n"
                                                         "Wallet: 0xabc\nDevice: ")));
    // challenge, refused lease, second challenge, signed lease
    ASSERT_GE(service.signedAsks.size(), 4u);
    EXPECT_EQ(service.signedAsks[2].path(), QStringLiteral("/vpn/challenge"));
    // The second challenge is the third signed request, hence n-3. Signing over the first nonce
    // would end in n-1.
    EXPECT_TRUE(walletAsked[0].endsWith(QStringLiteral("Nonce: n-3")));
    EXPECT_EQ(Json::parse(service.signedAsks[3].body.toStdString())["walletSig"], "0xsig");
}

TEST_F(VpnFixture, AJoinAnswerMayNotMoveTheTunnelElsewhere) {
    // Once with another server key and once with another endpoint. Both answers are otherwise
    // valid, so the changed field is what stops the tunnel.
    for (const char *field : {"server", "endpoint"}) {
        service.join = [&, field](const HttpRequest &) {
            Json a{{"ok", true}, {"address", "10.0.0.2/32"}};
            if (QByteArray(field) == "server")
                a["server"] = kOtherKey.toStdString();
            else
                a["endpoint"] = "6.6.6.6:51820";
            return HttpResponse::json(200, stelvane::dumpJson(a));
        };
        Vpn vpn(setup);
        waitFor(vpn.turnOn());
        EXPECT_EQ(vpn.phase(), VpnPhase::off) << field;
        // The core is shared by both rounds, so this also shows that the earlier round started
        // nothing.
        EXPECT_TRUE(core.configs.empty()) << field;
        EXPECT_FALSE(way.vpnPort()) << field;
    }
}

TEST_F(VpnFixture, TurningOffDuringTheJoinLeavesNoTunnel) {
    Vpn vpn(setup);
    service.duringJoin = [&] {
        // Called from within the service's answer, so turnOn is still waiting for the join. The
        // task is not awaited here: a QCoro task starts at once and runs on after its handle is
        // gone.
        auto off = vpn.turnOff(std::nullopt);
        Q_UNUSED(off);
    };
    waitFor(vpn.turnOn());
    EXPECT_EQ(vpn.phase(), VpnPhase::off);
    EXPECT_FALSE(vpn.wantOn());
    // The join itself is answered normally; the client must notice afterwards that it is no longer
    // wanted and leave the core alone.
    EXPECT_TRUE(core.configs.empty());
    EXPECT_FALSE(way.vpnPort());
}

TEST_F(VpnFixture, AfterARestartTheSwitchFollowsTheTunnel) {
    {
        Vpn first(setup);
        waitFor(first.turnOn());
        ASSERT_EQ(first.phase(), VpnPhase::on);
    }
    // A good lease: the wish to be on reconnects with it, without a new lease.
    const size_t asked = service.signedAsks.size();
    Vpn second(setup);
    waitFor(second.load());
    EXPECT_TRUE(second.wantOn());
    // The wish and the switch are separate: after loading, the wish is known but no tunnel runs,
    // so the switch still shows off.
    EXPECT_FALSE(second.switchOn());
    waitFor(second.resume());
    EXPECT_EQ(second.phase(), VpnPhase::on);
    // One join by the first Vpn and one by the second: the lease is reused but the node is joined
    // again.
    EXPECT_EQ(service.joins, 2);
    EXPECT_EQ(service.signedAsks.size(), asked);

    // A lease that ran out: the wish is dropped and the switch is off.
    stelvane::FakeClock clock(stelvane::nowMs() + 7200000);
    Vpn third(setup);
    waitFor(third.resume());
    EXPECT_FALSE(third.wantOn());
    EXPECT_FALSE(third.switchOn());
}

TEST_F(VpnFixture, AnswersAndTheirCodes) {
    // Each answer must end in an error. A 201 is refused even with ok true, a blank error and
    // message count as absent, and " Wait. " loses its outer spaces. Without readable JSON the
    // status decides: 404 gives not_here and 502 unreachable. The last body is valid but holds a
    // text of 65537 letters, and is treated as unreachable for its size.
    struct Case {
        int status;
        QByteArray body;
        const char *code;
        std::optional<QString> message;
    } cases[] = {
        {201, R"({"ok":true})", "refused", std::nullopt},
        {400, R"({"ok":false,"error":"","message":"  "})", "refused", std::nullopt},
        {400, R"({"ok":false,"error":"too_new","message":" Wait. "})", "too_new", QStringLiteral("Wait.")},
        {404, "<html>no</html>", "not_here", std::nullopt},
        {502, "<html>bad</html>", "unreachable", std::nullopt},
        {200, "{\"ok\":true,\"x\":\"" + QByteArray(65537, 'a') + "\"}", "unreachable", std::nullopt},
    };
    for (const Case &c : cases) {
        HttpsFake one([&](const HttpRequest &) { return HttpResponse::json(c.status, c.body); });
        setup.base = QUrl(one.base() + QStringLiteral("/vpn"));
        Vpn vpn(setup);
        try {
            waitFor(vpn.askSigned(QStringLiteral("usage"), Json::object()));
            // Reached when no error was thrown, which would otherwise let the case pass unnoticed.
            ADD_FAILURE() << c.status;
        } catch (const VpnError &e) {
            EXPECT_EQ(e.code(), QString::fromLatin1(c.code)) << c.status;
            EXPECT_EQ(e.message(), c.message) << c.status;
        }
    }
    Vpn plain(setup);
    plain.askSigned(QStringLiteral("usage"), Json::object()); // started, not awaited
    // Two signed requests in the same millisecond carry t and t + 1.
    stelvane::FakeClock frozen;
    std::vector<qint64> times;
    HttpsFake timing([&](const HttpRequest &r) {
        times.push_back(r.header("x-quorvel-time").toLongLong());
        return HttpResponse::json(200, R"({"ok":true})");
    });
    setup.base = QUrl(timing.base() + QStringLiteral("/vpn"));
    Vpn timed(setup);
    waitFor(timed.askSigned(QStringLiteral("usage"), Json::object()));
    waitFor(timed.askSigned(QStringLiteral("usage"), Json::object()));
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[1], times[0] + 1);
}

TEST_F(VpnFixture, WithoutTheCoreTheVpnIsNotOffered) {
    setup.offered = false;
    Vpn vpn(setup);
    waitFor(vpn.turnOn());
    EXPECT_EQ(vpn.phase(), VpnPhase::off);
    ASSERT_TRUE(vpn.problem());
    EXPECT_EQ(vpn.problem()->code(), QStringLiteral("not_offered"));
    // The refusal comes before any traffic: not even the node list is fetched.
    EXPECT_TRUE(service.http->asked.empty());
}

TEST_F(VpnFixture, APollThatFindsTheDataUsedUpTurnsOff) {
    stelvane::FakeClock clock;
    Vpn vpn(setup);
    waitFor(vpn.turnOn());
    ASSERT_EQ(vpn.phase(), VpnPhase::on);
    // Equal to the limit of 1000. The client sees it at its next poll, which the minute added to
    // the clock brings on.
    service.used = 1000;
    clock.advance(60000);
    ASSERT_TRUE(pumpUntil([&] { return vpn.phase() == VpnPhase::off; }, 10000));
    ASSERT_TRUE(vpn.problem());
    EXPECT_EQ(vpn.problem()->code(), QStringLiteral("out_of_data"));
    // The phase turns off before the request to end the lease arrives, so that request is waited
    // for separately.
    ASSERT_TRUE(pumpUntil([&] { return service.signedAsks.back().path() == u"/vpn/end"; }, 10000));
}

// The app's own sentences come in the interface language; a message the
// service sent is shown as it came.
TEST(VpnRecords, ProblemWordsAreTranslatedButTheServicesOwnMessageIsNot) {
    // The translator is shared by the process, so it is removed again at the end. Its prefix shows
    // which sentences passed through it.
    stelvane::words::setTranslator([](const QString &text) { return QStringLiteral("[fr] ") + text; });
    struct Case {
        VpnError error;
        QString shown;
    };
    const Case cases[] = {
        {VpnError(QStringLiteral("no_wallet")), QStringLiteral("[fr] Connect a wallet to turn on the VPN.")},
        {VpnError(QStringLiteral("unreachable")),
         QStringLiteral("[fr] Couldn't reach the VPN. Check your connection and try again.")},
        {VpnError(QStringLiteral("whatever")), QStringLiteral("[fr] The VPN couldn't be turned on. Try again.")},
        {VpnError(QStringLiteral("whatever"), QStringLiteral("Said so.")), QStringLiteral("Said so.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vpnProblemWords(c.error), c.shown) << c.error.code().toStdString();
    stelvane::words::setTranslator({});
}

} // namespace
} // namespace quorvel::testing
