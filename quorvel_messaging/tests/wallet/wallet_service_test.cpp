/*
 * Runs Wallet against an in-memory secret store and account and checks what it loads, writes back,
 * shows and sends. The tests fill the fakes, build the wallet on their hooks and wait for load()
 * before they look at its state. A reported account change takes effect after accountChanged() has
 * returned, so the tests pump the event loop until it shows, or for a while to prove that nothing
 * happened. Sends go to a loopback chain node, reached through hooks on ChainRpc that are shared
 * by the whole process.
 */
#include "loopback_chain.h"

#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/wallet/wallet_error.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/wallet/wc/wc_crypto.h"
#include "quorvel_messaging/wallet/wc/wc_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include "stelvane_base/web/stream_reader.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel::wallet {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

// The words are fixed so that the own wallet made from them has a known address,
// 0x70997970C51812dc3A010C7d01b50e0d17dc79C8, which the tests compare with.
const QStringList kServiceWords =
    QStringLiteral("test test test test test test test test test test test junk").split(' ');

// The secret store and the account, in memory.
struct ServiceWorld {
    // No value means an empty store, which vault() reports as Kind::empty. That is a different
    // outcome from a read that throws.
    std::optional<QString> stored;
    // Only reading fails. The write hook still works and counts, so a write made after a failed
    // read would show up in writes and in stored.
    bool readFails = false;
    int reads = 0;
    int writes = 0;
    QStringList words;
    std::optional<QString> account;

    // The hooks point at this world instead of copying it, so a test can change stored, words or
    // account after the wallet is built and the next call sees the change.
    WalletVault vault() {
        return {[this]() -> QCoro::Task<VaultRead> {
                    ++reads;
                    if (readFails)
                        throw stelvane::UserError(QStringLiteral("the keychain is locked"));
                    if (!stored)
                        co_return VaultRead{VaultRead::Kind::empty, {}};
                    co_return VaultRead{VaultRead::Kind::found, *stored};
                },
                [this](QString text) -> QCoro::Task<void> {
                    ++writes;
                    stored = text;
                    co_return;
                }};
    }
    WalletAccount accountHooks() {
        // (a member named in co_return is moved out by g++ 12: copy it first)
        return {[this]() -> QCoro::Task<QStringList> {
                    const QStringList kept = words;
                    co_return kept;
                },
                [this] { return account; }};
    }
    // Needs stored to hold a value, so tests call it after a write or after filling the store
    // themselves.
    Json storedJson() const { return Json::parse(stored->toStdString()); }
};

TEST(WalletService, FirstStartWritesAFreshSeedAlone) {
    ServiceWorld world;
    Wallet wallet(world.vault(), world.accountHooks());
    // Both tasks exist before either is waited for, so the second load() meets one that has not
    // been seen to finish. One read in total shows that they share the work.
    auto a = wallet.load();
    auto b = wallet.load(); // one load for both
    waitFor(std::move(a));
    waitFor(std::move(b));
    EXPECT_EQ(world.reads, 1);
    EXPECT_TRUE(wallet.loaded());
    ASSERT_TRUE(world.stored);
    const Json j = world.storedJson();
    // One key means that the parts not yet in use, such as "own", "session" and "pending", are
    // left out and not written as null or false.
    EXPECT_EQ(j.size(), 1u);
    // The seed is stored as hex: 64 digits for 32 bytes.
    EXPECT_EQ(j["seed"].get<std::string>().size(), 64u);
    EXPECT_FALSE(wallet.own());
    EXPECT_FALSE(wallet.ready());
    EXPECT_FALSE(wallet.setUp());
}

TEST(WalletService, ReplacesAnUnusableSeedAndKeepsAGoodOne) {
    // The first two seeds are valid hex of the wrong length, 31 and 33 bytes. The third has the
    // right 64 characters but ends in a letter that is no hex digit, so a length check alone would
    // let it pass.
    for (const QString &seed : {QString(62, QLatin1Char('a')), QString(66, QLatin1Char('a')),
                                QString(63, QLatin1Char('a')) + QStringLiteral("g")}) {
        ServiceWorld world;
        world.stored = QStringLiteral(R"({"seed":"%1","own":"true"})").arg(seed);
        Wallet wallet(world.vault(), world.accountHooks());
        auto loading = wallet.load();
        waitFor(std::move(loading));
        EXPECT_EQ(world.writes, 1);
        EXPECT_NE(world.storedJson()["seed"].get<std::string>(), seed.toStdString());
        EXPECT_FALSE(world.storedJson().contains("own")); // the text "true" is not true
    }
    ServiceWorld world;
    const QString good(64, QLatin1Char('b'));
    world.stored = QStringLiteral(R"({"seed":"%1","own":true})").arg(good);
    Wallet wallet(world.vault(), world.accountHooks());
    auto loading = wallet.load();
    waitFor(std::move(loading));
    // A usable store is left alone. Rewriting it on each start would risk the seed for no gain.
    EXPECT_EQ(world.writes, 0);
    // Each pair "bb" decodes to the byte 0xbb, so 64 letters give 32 such bytes.
    EXPECT_EQ(wallet.seed(), QByteArray(32, '\xbb'));
}

// A failed read says nothing about what the store holds. Here it holds a seed, a session and a
// pending send, and saving fresh state over them would lose all three.
TEST(WalletService, NeverWritesOverAStoreThatCouldNotBeRead) {
    ServiceWorld world;
    world.stored = QStringLiteral(R"({"seed":"%1","session":{"topic":"t"},"pending":[{"i":1,"at":0}]})")
                       .arg(QString(64, QLatin1Char('c')));
    const QString before = *world.stored;
    world.readFails = true;
    world.words = kServiceWords;
    Wallet wallet(world.vault(), world.accountHooks());
    auto loading = wallet.load();
    waitFor(std::move(loading));
    // Loading counts as finished even though the read failed, and vaultFailed() tells the two
    // outcomes apart.
    EXPECT_TRUE(wallet.loaded());
    EXPECT_TRUE(wallet.vaultFailed());
    // The choice between the wallets is part of the stored state, under "own", so this is a call
    // that could save over the unread text.
    auto choosing = wallet.useOwn(true);
    waitFor(std::move(choosing));
    EXPECT_EQ(world.writes, 0);
    EXPECT_EQ(*world.stored, before);
    EXPECT_TRUE(wallet.own()); // the own wallet still works
}

TEST(WalletService, UsesTheOwnWalletOnMonadTestnet) {
    ServiceWorld world;
    world.words = kServiceWords;
    world.account = QStringLiteral("0xaccount");
    Wallet wallet(world.vault(), world.accountHooks());
    auto loading = wallet.load();
    waitFor(std::move(loading));
    ASSERT_TRUE(wallet.own());
    EXPECT_TRUE(wallet.usingOwn());
    EXPECT_EQ(wallet.walletName(), QStringLiteral("Stelvane wallet"));
    ASSERT_EQ(wallet.chains().size(), 1u);
    EXPECT_EQ(wallet.chains()[0], WalletChain::monadTestnet());
    EXPECT_FALSE(wallet.addressOn(WalletChain::monad()));
    // The shared text carries the address twice, once for a reader and once as JSON, where "c"
    // lists the chain ids: 10143 is Monad testnet.
    EXPECT_EQ(wallet.shareable()->words(),
              QStringLiteral("My wallet address is 0x70997970C51812dc3A010C7d01b50e0d17dc79C8.\nWallet address: "
                             "{\"a\":\"0x70997970C51812dc3A010C7d01b50e0d17dc79C8\",\"c\":[10143]}"));
    // A new account address with the same words keeps the wallet and says nothing.
    const OwnWallet *before = wallet.own().get();
    QSignalSpy spy(&wallet, &Wallet::changed);
    world.account = QStringLiteral("0xother");
    wallet.accountChanged();
    // The account's words are fetched by a coroutine, so a wrong signal could come after
    // accountChanged() returns. Watching for 300 ms gives it time to appear.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return spy.count() > 0; }, 300));
    EXPECT_EQ(wallet.own().get(), before);
    // Signed out: no words, the wallet is forgotten and dropped.
    std::shared_ptr<OwnWallet> held = wallet.own();
    world.words.clear();
    world.account.reset();
    wallet.accountChanged();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !wallet.own(); }));
    EXPECT_TRUE(held->signedOut());
}

// One pending send in its stored form. The time "at" is in milliseconds like nowMs(), while a
// session's expiry is in seconds.
Json serviceSend(qint64 id, qint64 at) {
    return Json{{"i", id}, {"c", 143}, {"to", "0x70997970C51812dc3A010C7d01b50e0d17dc79C8"}, {"v", "5"}, {"a", ""},
                {"at", at}};
}

TEST(WalletService, RestoresALiveSessionAndItsRecentPendingSends) {
    stelvane::FakeClock clock;
    const qint64 now = clock.nowMs();
    const QByteArray key(32, '\x22');
    // The topic is derived from the key, so the stored session must carry a matching pair.
    const WcSession session({QStringLiteral("eip155:143:0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC")},
                            now / 1000 + 3600, {}, WcPeer{QStringLiteral("Rabby"), {}, {}, {}, {}}, key,
                            WcCrypto::topicOf(key));
    // The two sends are 14 and 16 minutes old. The first is kept and the second dropped, so the
    // age limit lies between them.
    Json stored{{"seed", std::string(64, 'a')},
                {"session", session.toJson()},
                {"pending", Json::array({serviceSend(1, now - 14 * 60000), serviceSend(2, now - 16 * 60000)})},
                {"own", true}};
    ServiceWorld world;
    world.stored = QString::fromStdString(stored.dump());
    world.words = kServiceWords;
    Wallet wallet(world.vault(), world.accountHooks());
    auto loading = wallet.load();
    waitFor(std::move(loading));
    ASSERT_TRUE(wallet.hasSession());
    EXPECT_EQ(world.writes, 1); // written again without the old send
    EXPECT_EQ(world.storedJson()["pending"].size(), 1u);
    EXPECT_EQ(world.storedJson()["pending"][0]["i"], 1);
    EXPECT_TRUE(wallet.usingOwn()); // "own" was stored true
    // With the own wallet switched off, the name, address and chains come from the restored
    // session instead.
    auto choosing = wallet.useOwn(false);
    waitFor(std::move(choosing));
    EXPECT_FALSE(wallet.usingOwn());
    EXPECT_EQ(wallet.walletName(), QStringLiteral("Rabby"));
    EXPECT_EQ(wallet.addressOn(WalletChain::monad()), QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"));
    EXPECT_EQ(wallet.chains().size(), 1u);

    // An expired session is dropped, and no pending send outlives it.
    const WcSession old = session.copyWith(std::nullopt, std::nullopt, now / 1000 - 1);
    stored["session"] = old.toJson();
    ServiceWorld later;
    later.stored = QString::fromStdString(stored.dump());
    Wallet again(later.vault(), later.accountHooks());
    auto reloading = again.load();
    waitFor(std::move(reloading));
    EXPECT_FALSE(again.hasSession());
    EXPECT_FALSE(later.storedJson().contains("pending"));
    EXPECT_FALSE(later.storedJson().contains("session"));
}

TEST(WalletService, SendsFromTheOwnWalletOneAtATime) {
    testing::LoopbackChain node;
    // This hook outlives the test and refers to the local node, so the last line of the test
    // replaces it with one that returns an empty string.
    ChainRpc::relayHub() = [&] { return node.hub(); };
    Tunnel chainWay;
    // The guarded pointer turns null when the tunnel is destroyed, so this hook can stay behind
    // without dangling.
    ChainRpc::wayOut() = [held = QPointer<Tunnel>(&chainWay)]() -> Tunnel * { return held.data(); };
    ServiceWorld world;
    world.words = kServiceWords;
    Wallet wallet(world.vault(), world.accountHooks());
    auto loading = wallet.load();
    waitFor(std::move(loading));
    const WalletAsset mon = WalletAsset::nativeOf(WalletChain::monadTestnet());
    const QString to = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
    const auto yes = [](OwnSendQuote) -> QCoro::Task<bool> { co_return true; };
    const auto no = [](OwnSendQuote) -> QCoro::Task<bool> { co_return false; };
    // The amount is in the coin's smallest unit: 5 * 10^17 is 0.5 MON at 18 decimals.
    auto sending = wallet.send(QString(), yes, mon, to, BigInt("500000000000000000"));
    const QString hash = waitFor(std::move(sending));
    EXPECT_TRUE(EthAddress::hash(hash));
    EXPECT_EQ(node.raws.size(), 1);
    // Gives the sentence the user would read, or "(sent)" when the send went through, so a missing
    // refusal fails as a plain text mismatch. Errors of other types pass on and fail the test.
    const auto refusal = [&](Wallet::Approve approve, WalletAsset asset, QString address, BigInt amount) {
        try {
            auto s = wallet.send(QString(), std::move(approve), std::move(asset), std::move(address), std::move(amount));
            waitFor(std::move(s));
        } catch (const WalletError &e) {
            return e.message();
        }
        return QStringLiteral("(sent)");
    };
    EXPECT_EQ(refusal(no, mon, to, 1), QStringLiteral("You said no. Nothing was sent."));
    // The address is given in lower case to show that the comparison with the own address ignores
    // letter case.
    EXPECT_EQ(refusal(yes, mon, wallet.own()->address().toLower(), 1), QStringLiteral("That is your own address."));
    EXPECT_EQ(refusal(yes, mon, EthAddress::kZero, 1), QStringLiteral("That isn't an address coins can be sent to."));
    EXPECT_EQ(refusal(yes, mon, to, 0), QStringLiteral("Say how much to send."));
    EXPECT_EQ(refusal(yes, WalletAsset::nativeOf(WalletChain::monad()), to, 1),
              QStringLiteral("Your Stelvane wallet sends only MON and Quintar, on Monad testnet."));
    // The recipient is the contract of the very token being sent, which is refused with a sentence
    // that names the token.
    EXPECT_EQ(refusal(yes, *WalletAsset::token(10143, quintarToken()), quintarToken(), 1),
              QStringLiteral("That is the QNTAR on Monad testnet contract itself, not a person's address."));
    // While one send waits for approval, a second is refused.
    stelvane::web::Latch approved;
    bool asked = false;
    const auto later = [&](OwnSendQuote) -> QCoro::Task<bool> {
        asked = true;
        co_await approved.wait();
        co_return true;
    };
    auto first = wallet.send(QString(), later, mon, to, 1);
    // The second send may start only once the first is inside its approval. Without this wait the
    // two could meet in another order.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return asked; }));
    EXPECT_EQ(refusal(yes, mon, to, 1),
              QStringLiteral("Your Stelvane wallet is already sending something. Wait for it, then try again."));
    // The first send must still finish normally: the refused second one has not disturbed it.
    approved.wake();
    EXPECT_TRUE(EthAddress::hash(waitFor(std::move(first))));
    // The node would refuse the transaction and also gives a balance that is no hex number. The
    // expected sentence is about the balance, so the bad reading ends the send and "boom" is not
    // what the user hears.
    node.refuseSend = QStringLiteral("boom");
    node.balance = QStringLiteral("0xzz");
    EXPECT_EQ(refusal(yes, mon, to, 1),
              QStringLiteral("Monad testnet didn't say what that address holds. Nothing was sent."));
    ChainRpc::relayHub() = [] { return QString(); };
}

} // namespace
} // namespace quorvel::wallet

namespace quorvel::wallet {
namespace {

TEST(WalletService, FollowsTheAccountItIsGivenAndDropsTheWalletOfTheOneBefore) {
    ServiceWorld none;
    Wallet wallet(none.vault(), none.accountHooks());
    auto loading = wallet.load();
    waitFor(std::move(loading));
    EXPECT_FALSE(wallet.own());

    // The start hands the wallet its account: the own wallet is made at once.
    ServiceWorld signedIn;
    signedIn.words = kServiceWords;
    signedIn.account = QStringLiteral("0x9858EfFD232B4033E47d90003D41EC34EcaEda94");
    // Swapping the hooks is enough to make the wallet ask for the words. No accountChanged() call
    // is needed here.
    wallet.useAccount(signedIn.accountHooks());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wallet.own() != nullptr; }));
    // The account's address and the own wallet's differ: the wallet's comes from the words, not
    // from the account hook.
    EXPECT_EQ(wallet.own()->address(), QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8"));
    const std::shared_ptr<OwnWallet> first = wallet.own();

    // Signed out: forgotten where its key lay, and dropped.
    signedIn.words.clear();
    signedIn.account.reset();
    wallet.accountChanged();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wallet.own() == nullptr; }));
    EXPECT_TRUE(first->signedOut());
    // The key bytes are zeroed inside the object itself, so code that still holds the old wallet
    // does not keep the key alive.
    EXPECT_EQ(first->keyBuffer(), QByteArray(32, '\0'));
}

TEST(WalletService, AnAccountChangeThatEndsFirstIsNotUndoneByAnOlderOne) {
    // Signing in, the words come late; a sign-out in between ends first.
    stelvane::web::Latch late;
    std::optional<QString> address;
    WalletVault vault{[]() -> QCoro::Task<VaultRead> { co_return VaultRead{VaultRead::Kind::empty, {}}; },
                      [](QString) -> QCoro::Task<void> { co_return; }};
    // The address is looked at when the fetch begins. The first fetch passes that check and stops
    // at the latch, while the one after the sign-out returns an empty list at once and so finishes
    // first.
    WalletAccount account{[&]() -> QCoro::Task<QStringList> {
                              if (!address)
                                  co_return QStringList();
                              auto waiting = late.wait();
                              co_await std::move(waiting);
                              co_return kServiceWords;
                          },
                          [&] { return address; }};
    Wallet wallet(vault, account);
    auto loading = wallet.load();
    waitFor(std::move(loading));
    address = QStringLiteral("0xaccount");
    wallet.accountChanged(); // signed in: the words are on their way
    address.reset();
    wallet.accountChanged(); // signed out before they came
    // Only now does the older fetch return its words. If the wallet took the last result to arrive
    // instead of the newest request, it would bring back the signed-out account's wallet.
    late.wake();
    stelvane::testing::pumpUntil([] { return false; }, 2000); // the late words have long been used
    EXPECT_FALSE(wallet.own());
}

} // namespace
} // namespace quorvel::wallet
