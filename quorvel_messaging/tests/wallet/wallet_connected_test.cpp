/*
 * Runs a whole Wallet against in-process fakes and checks what the user is told, what the wallet
 * is asked and what is left in the vault. ConnectedWorld ties the parts together: a test may first
 * call storeSession to fill the vault, then make builds and loads the Wallet from it. By default
 * requests travel over the loopback relay to the scripted peer; with make(true) a
 * ConnectedFakeClient answers them directly, so failures and odd results can be set by hand. Waits
 * and ages run on a fake clock, so the tests cross limits such as 330 s or fifteen minutes to the
 * exact millisecond.
 */
#include "loopback_chain.h"
#include "wc_wallet_peer.h"
#include "quorvel_messaging/net/hub_link.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/net/tunnel.h"

#include "quorvel_messaging/wallet/wallet_error.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/wallet/wc/curve25519.h"
#include "quorvel_messaging/wallet/wc/wc_client.h"
#include "quorvel_messaging/wallet/wc/wc_session.h"
#include "quorvel_messaging/vpn/vpn.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QPointer>
#include <QCryptographicHash>
#include <QRegularExpression>

#include <sodium.h>

#include <gtest/gtest.h>

namespace quorvel::wallet {
namespace {

using stelvane::Json;
using stelvane::testing::pumpUntil;
using stelvane::testing::staysFalse;
using stelvane::testing::waitFor;
using wc_fakes::aside;
using wc_fakes::WcWalletPeer;

// The account the stored session shares. Signing and sending are expected to name it in just this
// mixed-case form.
const QString kPeerAddress = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
const QString kFriendAddress = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");
// 0x and 64 hex digits, the length of a 32-byte transaction hash. The refusal table further down
// uses a longer string to show that the length matters.
const QString kSentHash = QStringLiteral("0x") + QString(64, QLatin1Char('a'));

// A client whose answers the test sets: a result, or a failure to throw.
struct ConnectedFakeClient : WcLinkClient {
    bool hasSession() const override { return true; }
    QCoro::Task<void> attend() override { co_return; }
    QCoro::Task<std::shared_ptr<WcConnecting>> connect(QStringList) override {
        co_return std::make_shared<WcConnecting>(QStringLiteral("wc:offer"));
    }
    QCoro::Task<void> disconnect() override { co_return; }
    // Records the request before it fails or answers, so a test can read the id of a request that
    // failed too.
    QCoro::Task<Json> request(QString chainId, qint64 id, QString method, Json params) override {
        asked.push_back(Json{{"chain", chainId.toStdString()}, {"id", id}, {"method", method.toStdString()},
                             {"params", params}});
        // A failure wins over a result and stays set, so later requests fail the same way until
        // the test clears it.
        if (failure)
            std::rethrow_exception(failure);
        // Answers with a copy, which leaves result in place for the next request.
        const Json kept = result;
        co_return kept;
    }
    Json result;
    std::exception_ptr failure;
    std::vector<Json> asked;
};

// The wallet with a secret store in memory, a loopback chain behind the
// relay's bridge, a loopback WalletConnect relay with a scripted wallet,
// and the chat texts it posted.
struct ConnectedWorld {
    stelvane::FakeClock clock;
    WcWalletPeer peer;
    testing::LoopbackChain node;
    // The vault's whole content. No value means a vault that was never written, which the reader
    // below reports as empty rather than as found.
    std::optional<QString> stored;
    std::vector<std::pair<QString, QString>> posted;
    // Points into the client the wallet owns. It stays null unless make(true) was called, and must
    // not be used once the wallet is gone.
    ConnectedFakeClient *fake = nullptr;
    std::unique_ptr<Wallet> wallet;

    // Declared after wallet, so by member order alone it would be destroyed first; the destructor
    // resets the wallet by hand for that reason.
    Tunnel chainWay;

    ConnectedWorld() {
        // Both hooks are global and outlast this object. The first captures this and has to be
        // replaced in the destructor; the second holds a QPointer, which turns null by itself when
        // the tunnel is destroyed.
        ChainRpc::relayHub() = [this] { return node.hub(); };
        ChainRpc::wayOut() = [held = QPointer<Tunnel>(&chainWay)]() -> Tunnel * { return held.data(); };
    }
    ~ConnectedWorld() {
        // The wallet goes first, while the tunnel, the relay peer and the chain node it was built
        // on still exist.
        wallet.reset();
        ChainRpc::relayHub() = [] { return QString(); };
    }

    // A live session on Monad as stored by an earlier run, and pending sends.
    void storeSession(QStringList methods = {"eth_sendTransaction", "personal_sign"}, Json pending = Json::array()) {
        // One key serves both ends: the session is stored with it and the peer is handed the same
        // key and topic, so the two can talk without pairing first.
        const QByteArray key(32, '\x21');
        // The expiry is in seconds while the clock gives milliseconds, hence the division; 86400
        // puts it one day ahead of the fake clock.
        const WcSession s({QStringLiteral("eip155:143:") + kPeerAddress}, clock.nowMs() / 1000 + 86400, methods,
                          WcPeer{QStringLiteral("Rabby"), {}, {}, {}, {}}, key, WcCrypto::topicOf(key));
        peer.sessionKey = key;
        peer.sessionTopic = s.topic();
        Json state{{"seed", std::string(64, 'c')}, {"session", s.toJson()}};
        // The key is written only for a non-empty list, in line with the tests that expect
        // "pending" to be gone from the vault once no send is open.
        if (!pending.empty())
            state["pending"] = pending;
        // Has to happen before make, because the wallet reads the vault while loading.
        stored = QString::fromStdString(state.dump());
    }
    void make(bool fakeClient = false) {
        // Left empty for the scripted peer; only a filled maker puts the fake client in the
        // wallet's hands.
        Wallet::ClientMaker maker;
        if (fakeClient)
            maker = [this](WcRelay &) {
                auto c = std::make_unique<ConnectedFakeClient>();
                // The raw pointer is taken before the return hands ownership to the wallet.
                fake = c.get();
                return c;
            };
        wallet = std::make_unique<Wallet>(
            WalletVault{[this]() -> QCoro::Task<VaultRead> {
                            if (!stored)
                                co_return VaultRead{VaultRead::Kind::empty, {}};
                            const QString kept = *stored;
                            co_return VaultRead{VaultRead::Kind::found, kept};
                        },
                        [this](QString text) -> QCoro::Task<void> {
                            // Each save replaces the whole text, so storedJson shows the latest
                            // state and not a history.
                            stored = text;
                            co_return;
                        }},
            WalletAccount{[]() -> QCoro::Task<QStringList> { co_return QStringList(); },
                          []() -> std::optional<QString> { return std::nullopt; }},
            peer.config(), hub_link::dialVia(chainWay), maker);
        // Set before load, since loading can fetch an answer that was waiting at the relay, and
        // its card needs somewhere to go.
        wallet->setPost([this](QString chat, QString text) -> QCoro::Task<bool> {
            posted.emplace_back(chat, text);
            co_return true;
        });
        waitFor(wallet->load());
    }
    // Needs a filled vault: call it after storeSession or after the wallet has saved something.
    Json storedJson() const { return Json::parse(stored->toStdString()); }
    // Moves time with the relay link up: a round trip through the relay after
    // each step lets the link's pings be answered.
    void pass(qint64 ms) {
        // Steps are at most 20 s. pass(329999), for instance, makes sixteen steps of 20,000 ms and
        // a last one of 9,999 ms.
        while (ms > 0) {
            const qint64 step = std::min<qint64>(ms, 20000);
            clock.advance(step);
            waitFor(wallet->relay()->fetch());
            ms -= step;
        }
    }
    // Sends the chain's own coin; amount is in its smallest unit, so half a MON is 5 followed by
    // 17 zeros.
    QCoro::Task<QString> sendMon(QString chat, QString to, BigInt amount, QString note = {}) {
        return wallet->send(chat, {}, WalletAsset::nativeOf(WalletChain::monad()), to, amount, note);
    }
};

// Returns the WalletError a finished run ended with; wait for done before calling. If there is
// none, it marks the test as failed and returns an error without words, so the caller's own checks
// still run. ADD_FAILURE is used because the fatal gtest macros can't be used in a function that
// returns a value.
template <typename T>
WalletError walletFailure(const std::shared_ptr<wc_fakes::Run<T>> &run) {
    if (const auto e = run->template failure<WalletError>())
        return *e;
    ADD_FAILURE() << "no wallet error";
    return WalletError(QString());
}

// Walks the full path with an empty vault: the offer's uri, the peer's scan, the settled session,
// then one signature, one send and one refused send over that same session.
TEST(WalletConnected, PairsThroughTheRelayThenSignsSendsAndHearsANo) {
    ConnectedWorld world;
    world.make();
    waitFor(world.wallet->startConnecting());
    ASSERT_TRUE(world.wallet->connecting());
    const QString uri = world.wallet->connecting()->uri();
    // The topic and symKey are 64 hex digits each, that is 32 bytes. The pattern also fixes the
    // order of the query items.
    static const QRegularExpression shape(
        QStringLiteral("^wc:[0-9a-f]{64}@2\\?expiryTimestamp=\\d+&relay-protocol=irn&symKey=[0-9a-f]{64}$"));
    EXPECT_TRUE(shape.match(uri).hasMatch()) << uri.toStdString();

    // The relay sign-in token is an Ed25519 JWT of the wallet's seed.
    ASSERT_FALSE(world.peer.door.paths.empty());
    // The token travels in the query of the first connection the relay door saw.
    const QString auth = QUrlQuery(QUrl(world.peer.door.paths[0]).query()).queryItemValue(QStringLiteral("auth"));
    const QStringList parts = auth.split(QLatin1Char('.'));
    ASSERT_EQ(parts.size(), 3);
    // A JWT's signature covers the first two parts in their encoded form with the dot between
    // them, so they are joined again as text and not decoded.
    const QByteArray signedPart = (parts[0] + QLatin1Char('.') + parts[1]).toLatin1();
    const QByteArray sig = QByteArray::fromBase64(parts[2].toLatin1(), QByteArray::Base64UrlEncoding);
    const QByteArray pub = Ed25519::publicKey(world.wallet->seed());
    // libsodium returns 0 for a signature that fits the message and the key, and -1 otherwise.
    EXPECT_EQ(crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
                                          reinterpret_cast<const unsigned char *>(signedPart.constData()),
                                          size_t(signedPart.size()), reinterpret_cast<const unsigned char *>(pub.constData())),
              0);

    world.peer.scan(uri);
    // The pairing topic is the SHA-256 of the pairing key in hex, so whoever has the key can work
    // out the topic.
    EXPECT_EQ(world.peer.pairingTopic,
              QString::fromLatin1(QCryptographicHash::hash(world.peer.pairingKey, QCryptographicHash::Sha256).toHex()));
    // The peer settles only after the wallet listens on the session topic, so the settlement has a
    // subscriber when it is published.
    ASSERT_TRUE(pumpUntil([&] { return world.peer.subscribed(world.peer.sessionTopic); }));
    world.peer.settle();
    // Success needs both: a session is there and the offer has been put away.
    ASSERT_TRUE(pumpUntil([&] { return world.wallet->hasSession() && !world.wallet->connecting(); }));
    EXPECT_FALSE(world.wallet->connectError());
    EXPECT_EQ(world.wallet->walletName(), QStringLiteral("Rabby"));
    EXPECT_EQ(world.wallet->addressOn(WalletChain::monad()), kPeerAddress);
    // Saving runs on its own after the session is live in memory, so the vault is waited for
    // separately.
    ASSERT_TRUE(pumpUntil([&] { return world.storedJson().contains("session"); }));

    // Upper-case digits on purpose: the check below expects lower case and so shows that the
    // wallet normalises the signature. 130 digits are 65 bytes.
    const QString signature = QStringLiteral("0x") + QString(130, QLatin1Char('B'));
    // personal_sign is handled first because its first parameter is a string, and asking a JSON
    // string for a "value" member would throw. Of the two sends below, the one of amount 1 arrives
    // as 0x1 and is refused; the other gets the hash.
    world.peer.answer = [&](const QString &method, const Json &params) -> std::optional<Json> {
        if (method == "personal_sign")
            return Json{{"result", signature.toStdString()}};
        if (params[0].value("value", "") == "0x1")
            return Json{{"error", {{"code", 4001}, {"message", "User rejected the request."}}}};
        return Json{{"result", kSentHash.toStdString()}};
    };
    EXPECT_EQ(waitFor(world.wallet->signText(QStringLiteral("hello"))), signature.toLower());
    const Json signAsk = world.peer.requests(QStringLiteral("personal_sign")).front();
    // The text goes as the hex of its bytes, 68 65 6c 6c 6f for "hello", followed by the signing
    // address.
    EXPECT_EQ(signAsk["params"]["request"]["params"], Json::array({"0x68656c6c6f", kPeerAddress.toStdString()}));
    EXPECT_EQ(signAsk["params"]["chainId"], "eip155:143");

    // Half a MON to an account without code: the fixed gas rides along.
    const BigInt half("500000000000000000");
    EXPECT_EQ(waitFor(world.sendMon(kFriendAddress, kFriendAddress.toLower(), half)), kSentHash);
    const Json tx = world.peer.requests(QStringLiteral("eth_sendTransaction")).front()["params"]["request"]["params"][0];
    // The receiver was given in lower case and is sent in its checksummed form. 0x6f05b59d3b20000
    // is 500000000000000000, and 0x5208 is 21000, the gas of a plain transfer.
    EXPECT_EQ(tx.dump(), Json({{"from", kPeerAddress.toStdString()},
                               {"to", kFriendAddress.toStdString()},
                               {"value", "0x6f05b59d3b20000"},
                               {"data", "0x"},
                               {"gas", "0x5208"}})
                             .dump());
    EXPECT_TRUE(world.wallet->pending().empty());
    EXPECT_FALSE(world.wallet->waiting());

    // aside keeps the task running and holds on to its exception, so the failure can be examined
    // instead of being thrown into the test.
    auto refused = aside(world.sendMon(kFriendAddress, kFriendAddress, 1));
    ASSERT_TRUE(pumpUntil([&] { return refused->done; }));
    const WalletError no = walletFailure(refused);
    EXPECT_EQ(no.message(), QStringLiteral("You said no in your wallet. Nothing was sent."));
    EXPECT_FALSE(no.maybeSent());
    // A clear no settles the send, so it is dropped from memory and from the vault and no later
    // answer is expected.
    EXPECT_TRUE(world.wallet->pending().empty());
    EXPECT_FALSE(world.storedJson().contains("pending"));
}

// The VPN's way to the wallet gives up the wallet's wait, as turning the VPN
// off while it signs asks.
TEST(WalletConnected, TheVpnStopsWaitingForTheWallet) {
    ConnectedWorld world;
    world.storeSession();
    world.make();
    // The peer has no answer scripted here, so the send stays open until something ends the wait.
    auto sending = aside(world.sendMon(kFriendAddress, kFriendAddress, 7));
    ASSERT_TRUE(pumpUntil([&] { return world.wallet->waiting().has_value(); }));
    Sms phone;
    Net net;
    Tunnel way;
    // The setup is bound to this very wallet, which is why calling its stopWaiting ends the send
    // started above.
    Vpn::Setup setup = Vpn::appSetup(phone, *world.wallet, net, way);
    ASSERT_TRUE(setup.wallet.stopWaiting);
    setup.wallet.stopWaiting();
    ASSERT_TRUE(pumpUntil([&] { return sending->done; }));
    // The request had already gone out, so the wallet may still approve it; giving up must not
    // claim that nothing was sent.
    EXPECT_TRUE(walletFailure(sending).maybeSent());
    EXPECT_FALSE(world.wallet->waiting());
}

// Each case first lets the wait end without an answer, then delivers the answer late. Whatever it
// says, the answer must clear the pending send; a card follows only for a hash with a chat to put
// it in.
TEST(WalletConnected, ALateAnswerStillPutsThePaymentCardIntoTheChat) {
    struct Case {
        const char *what;
        QString chat;
        Json answer;
        // Whether the late answer should put a card into the chat.
        bool card;
        bool giveUp; // the screen stops waiting before the 330 s are up
    };
    const std::vector<Case> cases{
        {"a hash", kFriendAddress, Json{{"result", kSentHash.toStdString()}}, true, false},
        {"a hash after giving up", kFriendAddress, Json{{"result", kSentHash.toStdString()}}, true, true},
        {"an error", kFriendAddress, Json{{"error", {{"code", 5000}, {"message", "No."}}}}, false, true},
        {"no chat", QString(), Json{{"result", kSentHash.toStdString()}}, false, false},
    };
    for (const Case &c : cases) {
        ConnectedWorld world;
        world.storeSession();
        world.make();
        // The untidy spaces check the note's clean-up: it is trimmed and inner runs shrink to one
        // space, giving "for lunch" both in the vault and on the card.
        auto sending = aside(world.sendMon(c.chat, kFriendAddress, 7, QStringLiteral("  for   lunch ")));
        ASSERT_TRUE(pumpUntil([&] { return !world.peer.requests(QStringLiteral("eth_sendTransaction")).empty(); }));
        // The peer needs this id later, as a late answer is matched to its request by it.
        const qint64 id = world.peer.requests(QStringLiteral("eth_sendTransaction")).front()["id"].get<qint64>();
        EXPECT_EQ(world.wallet->waiting(), id);
        // The send is in the vault while the answer is still awaited, so a restart at this point
        // would not lose it.
        ASSERT_EQ(world.storedJson()["pending"].size(), 1u) << c.what;
        EXPECT_EQ(world.storedJson()["pending"][0]["n"], "for lunch");

        // No answer in 330 s, or given up: the send may still happen, so it
        // stays pending.
        if (c.giveUp) {
            world.wallet->stopWaiting();
        } else {
            // Stops one millisecond short of the limit to show that the wait is still on, then
            // takes the last one. A single jump of 330 s would give the relay link no chance to
            // have its pings answered.
            world.pass(329999);
            EXPECT_FALSE(sending->done);
            world.clock.advance(1);
        }
        ASSERT_TRUE(pumpUntil([&] { return sending->done; }));
        const WalletError late = walletFailure(sending);
        EXPECT_EQ(late.message(), QStringLiteral("Your wallet hasn't answered. If you approve it there, the card is "
                                                 "still put in the chat. Look in your wallet before sending again."));
        EXPECT_TRUE(late.maybeSent());
        EXPECT_FALSE(world.wallet->waiting());
        // Only the wait has ended. The entry stays, because it holds the chat, amount and note the
        // card is made from.
        ASSERT_EQ(world.wallet->pending().size(), 1u);

        world.peer.reply(id, c.answer);
        ASSERT_TRUE(pumpUntil([&] { return world.wallet->pending().empty(); })) << c.what;
        ASSERT_TRUE(pumpUntil([&] { return !world.storedJson().contains("pending"); })) << c.what;
        if (c.card) {
            ASSERT_TRUE(pumpUntil([&] { return world.posted.size() == 1; }));
            EXPECT_EQ(world.posted[0].first, kFriendAddress);
            // Reading the posted text back as a payment shows that the receiving side can parse
            // it, not merely that something was posted.
            const auto card = WalletPayment::of(world.posted[0].second);
            ASSERT_TRUE(card) << world.posted[0].second.toStdString();
            EXPECT_EQ(card->tx, kSentHash);
            EXPECT_EQ(card->value, 7);
            EXPECT_EQ(card->note, QStringLiteral("for lunch"));
        } else {
            // Pending is already empty here, so a short quiet spell is needed to show that no card
            // trails behind.
            EXPECT_TRUE(staysFalse([&] { return !world.posted.empty(); }, 100)) << c.what;
        }
    }
}

TEST(WalletConnected, AnAnswerGivenWhileTheAppWasClosedIsFetchedAfterLoading) {
    ConnectedWorld world;
    // The id equals the one the peer holds an answer for, and the send is one minute old, well
    // inside the fifteen minutes after which old sends are dropped.
    const Json send{{"i", 1700000000000123}, {"c", 143},    {"to", kFriendAddress.toStdString()},
                    {"v", "9"},              {"a", kFriendAddress.toStdString()}, {"n", "rent"},
                    {"at", world.clock.nowMs() - 60000}};
    world.storeSession({"eth_sendTransaction", "personal_sign"}, Json::array({send}));
    // Put at the relay before the wallet exists, so the answer can only arrive by being fetched.
    world.peer.hold(1700000000000123, Json{{"result", kSentHash.toStdString()}});
    world.make();
    // The test asks the wallet for nothing after loading; loading alone has to lead to the card.
    ASSERT_TRUE(pumpUntil([&] { return world.posted.size() == 1; }));
    const auto card = WalletPayment::of(world.posted[0].second);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->value, 9);
    EXPECT_EQ(card->note, QStringLiteral("rent"));
    EXPECT_TRUE(world.wallet->pending().empty());
    ASSERT_TRUE(pumpUntil([&] { return !world.storedJson().contains("pending"); }));
}

TEST(WalletConnected, SendsPendingOverFifteenMinutesAreDroppedAtTheNextSend) {
    ConnectedWorld world;
    const qint64 now = world.clock.nowMs();
    // Builds a pending entry that was made ago milliseconds before the fake clock's present time.
    const auto stored = [&](qint64 id, qint64 ago) {
        return Json{{"i", id}, {"c", 143}, {"to", kFriendAddress.toStdString()}, {"v", "5"}, {"a", ""}, {"at", now - ago}};
    };
    world.storeSession({"eth_sendTransaction", "personal_sign"}, Json::array({stored(1, 840000), stored(2, 839999)}));
    world.make(true);
    // Both are still under the limit of 900,000 ms at load, so both are kept.
    ASSERT_EQ(world.wallet->pending().size(), 2u);
    // A cancelled request leaves the outcome open, so the new send fails and yet stays pending.
    world.fake->failure = std::make_exception_ptr(WcError::cancelled());

    // One minute on, the first is 900,001 ms old and the second 900,000.
    world.clock.advance(60001);
    auto sending = world.sendMon(kFriendAddress, kFriendAddress, 3);
    EXPECT_THROW(waitFor(std::move(sending)), WalletError);
    std::vector<qint64> ids;
    for (const PendingSend &p : world.wallet->pending())
        ids.push_back(p.id);
    // The limit itself still counts as young enough: the entry aged exactly 900,000 ms stays and
    // the one a millisecond older goes. The new send comes after the survivor.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], world.fake->asked.back()["id"].get<qint64>());
}

TEST(WalletConnected, SendRefusalsAndAnswersReadAsTheUserShouldSeeThem) {
    const QString reconnect = QStringLiteral(
        "Rabby was connected before Stelvane asked wallets to sign. Disconnect it and connect it again.");
    // One outcome of the client with both readings of it. send and sign are the words for a
    // transfer and for a signature, maybeSent tells whether coins may have moved, stays whether
    // the send remains pending, and reconnect whether signing asks for a fresh connection.
    struct Case {
        std::exception_ptr failure;
        Json result;
        QString send;
        bool maybeSent;
        bool stays;
        QString sign;
        bool reconnect = false;
    };
    const auto wc = [](int code, const char *words) { return std::make_exception_ptr(WcError(code, words)); };
    const QString noAnswer = QStringLiteral("Your wallet hasn't answered. If you approve it there, the card is still "
                                            "put in the chat. Look in your wallet before sending again.");
    // maybeSent and stays differ on purpose. Without an answer (-1 and -5) both are true, as one
    // may still come. An answer that is no hash also leaves the transfer in doubt, but the request
    // has been answered, so the entry is dropped. With a refusal, a lost connection or a relay
    // that is out, nothing was sent.
    const std::vector<Case> cases{
        {wc(4001, "x"), {}, "You said no in your wallet. Nothing was sent.", false, false, "You said no in your wallet."},
        {wc(5003, "x"), {}, "You said no in your wallet. Nothing was sent.", false, false, "You said no in your wallet."},
        {wc(-3, "x"), {}, "The wallet isn't connected any more. Nothing was sent.", false, false,
         "The wallet isn't connected any more."},
        {wc(-2, "x"), {}, "The wallet isn't connected any more. Nothing was sent.", false, false,
         "The wallet isn't connected any more."},
        {wc(-1, "x"), {}, noAnswer, true, true, "Your wallet didn't answer. Try again."},
        {wc(-5, "x"), {}, noAnswer, true, true, "Your wallet didn't answer. Try again."},
        {wc(-32601, "Method not found."), {}, "Rabby couldn't send it: Method not found.", false, false, reconnect, true},
        {wc(7, "Chain not approved."), {}, "Rabby couldn't send it: Chain not approved.", false, false,
         "Rabby couldn't sign it: Chain not approved."},
        {std::make_exception_ptr(WcRelayError(QStringLiteral("offline"), QStringLiteral("The relay is out."))), {},
         "The relay is out. Nothing was sent.", false, false, "The relay is out."},
        {nullptr, Json(42), "Your wallet answered, but not with a transfer. Look in your wallet before sending again.",
         true, false, "Your wallet answered, but not with a signature. Try again."},
        {nullptr, Json("0x" + std::string(128, 'a')),
         "Your wallet answered, but not with a transfer. Look in your wallet before sending again.", true, false,
         "Your wallet answered, but not with a signature. Try again."},
    };
    for (const Case &c : cases) {
        // A new world for each case, so a send that stays pending can't add to the next case's
        // count.
        ConnectedWorld world;
        world.storeSession();
        world.make(true);
        world.fake->failure = c.failure;
        // The string of 128 digits is wrong for both uses: a hash has 64 digits and a signature
        // 130.
        world.fake->result = c.result;
        auto sending = aside(world.sendMon(kFriendAddress, kFriendAddress, 1));
        ASSERT_TRUE(pumpUntil([&] { return sending->done; }));
        const WalletError sent = walletFailure(sending);
        EXPECT_EQ(sent.message(), c.send);
        EXPECT_EQ(sent.maybeSent(), c.maybeSent) << c.send.toStdString();
        EXPECT_EQ(world.wallet->pending().size(), c.stays ? 1u : 0u) << c.send.toStdString();
        EXPECT_FALSE(world.wallet->waiting());

        // The same failure or result still applies, so signing is judged on the same outcome as
        // the send before it.
        auto signing = aside(world.wallet->signText(QStringLiteral("hi")));
        ASSERT_TRUE(pumpUntil([&] { return signing->done; }));
        const WalletError signed_ = walletFailure(signing);
        EXPECT_EQ(signed_.message(), c.sign);
        EXPECT_EQ(signed_.reconnect(), c.reconnect) << c.sign.toStdString();
        // Signing moves no coins, so its errors must not suggest that something was sent, even
        // when the answer never came.
        EXPECT_FALSE(signed_.maybeSent());
    }
}

TEST(WalletConnected, ChecksTheSendBeforeTheWalletSeesIt) {
    ConnectedWorld world;
    world.storeSession();
    world.make(true);
    // A good answer is ready, so a send that slipped past the checks would succeed and show up as
    // a missing error.
    world.fake->result = Json(kSentHash.toStdString());
    const auto assets = WalletAsset::connectable();
    // Takes the first connectable asset that has a contract. The result is dereferenced at once,
    // so the list must contain at least one token.
    const WalletAsset usdc =
        *std::find_if(assets.begin(), assets.end(), [](const WalletAsset &a) { return a.contract.has_value(); });
    struct Case {
        WalletAsset asset;
        QString to;
        BigInt amount;
        QString refusal;
    };
    const QString notAddress = QStringLiteral("That isn't an address coins can be sent to.");
    const WalletAsset mon = WalletAsset::nativeOf(WalletChain::monad());
    // The lower-case own address shows that an address without checksum capitals is accepted and
    // compared regardless of case. The last case is refused because the stored session has an
    // account on chain 143 only.
    const std::vector<Case> cases{
        {mon, QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79c8"), 1, notAddress}, // wrong checksum
        {mon, EthAddress::kZero, 1, notAddress},
        {mon, kPeerAddress.toLower(), 1, QStringLiteral("That is your own address.")},
        {usdc, *usdc.contract, 1, QStringLiteral("That is the %1 contract itself, not a person's address.").arg(usdc.label())},
        {mon, kFriendAddress, 0, QStringLiteral("Say how much to send.")},
        {WalletAsset::nativeOf(WalletChain::monadTestnet()), kFriendAddress, 1,
         QStringLiteral("Rabby shared no account on Monad testnet. Connect it again with Monad testnet switched on.")},
    };
    for (const Case &c : cases) {
        auto sending = aside(world.wallet->send(kFriendAddress, {}, c.asset, c.to, c.amount));
        ASSERT_TRUE(pumpUntil([&] { return sending->done; }));
        EXPECT_EQ(walletFailure(sending).message(), c.refusal);
    }
    // Asked once for all the cases: none of the refused sends reached the client.
    EXPECT_TRUE(world.fake->asked.empty());

    // A token goes as a transfer call; a receiver with code gets no fixed gas.
    EXPECT_EQ(waitFor(world.wallet->send(kFriendAddress, {}, usdc, kFriendAddress, 2)), kSentHash);
    const Json token = world.fake->asked.back()["params"][0];
    // For a token the transaction goes to the contract with no coins of its own; the receiver and
    // amount are inside data, which starts with the selector of the ERC-20 transfer function.
    EXPECT_EQ(token["to"], usdc.contract->toStdString());
    EXPECT_EQ(token["value"], "0x0");
    EXPECT_TRUE(token["data"].get<std::string>().starts_with("0xa9059cbb"));
    EXPECT_FALSE(token.contains("gas"));
    // From here on the node reports code at the friend's address. The fixed gas covers only a
    // plain transfer and could be too little for a receiver that runs code.
    world.node.contracts.insert(kFriendAddress.toLower());
    EXPECT_EQ(waitFor(world.sendMon(kFriendAddress, kFriendAddress, 2)), kSentHash);
    EXPECT_FALSE(world.fake->asked.back()["params"][0].contains("gas"));

    // A chain that says nothing for 5 s: the wallet estimates the gas itself.
    stelvane::web::HttpServer silent;
    ASSERT_TRUE(silent.listen());
    // Counts requests without replying to them, which leaves the wallet's question to the chain
    // open.
    int heard = 0;
    QObject::connect(&silent, &stelvane::web::HttpServer::request, &silent,
                     [&](stelvane::web::HttpExchange *) { ++heard; });
    ChainRpc::relayHub() = [&] { return QStringLiteral("ws://127.0.0.1:%1/hub").arg(silent.port()); };
    const size_t before = world.fake->asked.size();
    auto slow = aside(world.sendMon(kFriendAddress, kFriendAddress, 2));
    // Time may move only after the question has arrived; moved earlier, it could pass before the 5
    // s wait had begun.
    ASSERT_TRUE(pumpUntil([&] { return heard > 0; }));
    world.clock.advance(5000);
    ASSERT_TRUE(pumpUntil([&] { return slow->done; }));
    // Exactly one more request: the chain's silence delays the send but neither stops nor repeats
    // it.
    ASSERT_EQ(world.fake->asked.size(), before + 1);
    EXPECT_FALSE(world.fake->asked.back()["params"][0].contains("gas"));
}

TEST(WalletConnected, AWalletConnectedBeforeSigningMustBeConnectedAgain) {
    ConnectedWorld world;
    // A session without any approved methods. Unlike the -32601 case above, the wallet knows this
    // beforehand and refuses without asking the client.
    world.storeSession({});
    world.make(true);
    auto signing = aside(world.wallet->signText(QStringLiteral("hi")));
    ASSERT_TRUE(pumpUntil([&] { return signing->done; }));
    const WalletError e = walletFailure(signing);
    EXPECT_EQ(e.message(), QStringLiteral(
                               "Rabby was connected before Stelvane asked wallets to sign. Disconnect it and connect it "
                               "again."));
    EXPECT_TRUE(e.reconnect());
    EXPECT_TRUE(world.fake->asked.empty());
}

TEST(WalletConnected, BalancesWithoutAnAddressAskNoChain) {
    ConnectedWorld world;
    world.storeSession();
    world.make(true);
    EXPECT_EQ(waitFor(world.wallet->balance(WalletChain::monadTestnet())), std::nullopt);
    // Has to be checked before the Monad balance is read, since that call does reach the node.
    EXPECT_TRUE(world.node.methods.isEmpty());
    // 1 followed by 18 zeros is one whole MON.
    EXPECT_EQ(waitFor(world.wallet->balance(WalletChain::monad())), BigInt("1000000000000000000"));
    EXPECT_EQ(world.wallet->assetsOn(WalletChain::monad()).size(), WalletAsset::on(WalletChain::monad()).size());
}

} // namespace
} // namespace quorvel::wallet
