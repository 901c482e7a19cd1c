/*
 * Checks when the wallet's relay link is dialled, redialled and put to sleep, and how the outcome
 * of a connection offer reaches the user. LinkWorld builds a Wallet whose dial function counts
 * each attempt and can be made to fail, and whose client brings the link up when attended. Time
 * comes from a FakeClock moved in small steps with the event loop running in between, so redials
 * and sleeps can be pinned to the millisecond. Tests create the clock and the world before the
 * wallet, so both outlive it.
 */
#include "quorvel_messaging/net/hub_link.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/tests/relay_choice/relay_fakes.h"
#include "quorvel_messaging/wallet/wallet_attending.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/wallet/wc/wc_client.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel::wallet {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::staysFalse;
using stelvane::testing::waitFor;

// A client that keeps its session by connecting the relay link.
struct LinkTestClient : WcLinkClient {
    explicit LinkTestClient(WcRelay &r) : relay(r) {}
    bool hasSession() const override { return session; }
    // Has no error handling: if the dial fails, the exception passes to whoever awaits attend.
    QCoro::Task<void> attend() override {
        ++attends;
        auto connecting = relay.connect();
        co_await std::move(connecting);
    }
    QCoro::Task<std::shared_ptr<WcConnecting>> connect(QStringList chains) override {
        // Noted before the refusal, so an empty list means that the wallet never asked.
        asked = chains;
        // Thrown inside a coroutine, so it comes out when the task is awaited. It stays set for
        // later offers too.
        if (refuse)
            throw *refuse;
        auto made = std::make_shared<WcConnecting>(QStringLiteral("wc:offer"));
        // The wallet and the test share this offer.
        offer = made;
        co_return made;
    }
    QCoro::Task<void> disconnect() override {
        ++disconnects;
        co_return;
    }
    WcRelay &relay;
    bool session = true;
    int attends = 0;
    int disconnects = 0;
    QStringList asked;
    std::optional<WcRelayError> refuse;
    std::shared_ptr<WcConnecting> offer;
};

// A wallet whose relay link dials a loopback door, or fails while the
// door is "down"; every dial is counted.
struct LinkWorld {
    quorvel::testing::FakeDoor door{[](stelvane::web::WebSocket *) {}};
    // Read at each dial only; setting it does not cut a link that is already up.
    bool down = false;
    int dials = 0;
    // Owned by the wallet that make returns, and valid only as long as that wallet.
    LinkTestClient *client = nullptr;
    Tunnel way;

    std::unique_ptr<Wallet> make(bool ready = true) {
        // With ready false the project id stays as the default configuration has it, which the
        // first test expects to count as not set up.
        WcRelayConfig config = Wallet::defaultConfig();
        if (ready)
            config.projectId = QStringLiteral("0123456789abcdef0123456789abcdef");
        config.relayUrl = door.url().chopped(4);
        // This vault reads as a default VaultRead and drops what is saved, so nothing carries over
        // between wallets.
        auto w = std::make_unique<Wallet>(
            WalletVault{[]() -> QCoro::Task<VaultRead> { co_return VaultRead{}; },
                        [](QString) -> QCoro::Task<void> { co_return; }},
            WalletAccount{[]() -> QCoro::Task<QStringList> { co_return QStringList(); },
                          []() -> std::optional<QString> { return std::nullopt; }},
            config,
            [this](QString address) -> QCoro::Task<HubLink *> {
                // Counted before the check for down, so refused dials count as well.
                ++dials;
                if (down)
                    throw stelvane::UserError(QStringLiteral("The connection was refused."));
                auto dialling = hub_link::dialHub(std::move(address), &way);
                co_return co_await std::move(dialling);
            },
            [this](WcRelay &relay) {
                auto c = std::make_unique<LinkTestClient>(relay);
                client = c.get();
                return c;
            });
        waitFor(w->load());
        return w;
    }
    // Moves time in steps, letting loopback traffic (the link's pings and
    // pongs) pass between them.
    void pass(stelvane::FakeClock &clock, qint64 ms) {
        while (ms > 0) {
            const qint64 step = std::min<qint64>(ms, 5000);
            clock.advance(step);
            // The condition never holds, so this simply runs the event loop for 20 ms of real
            // time.
            staysFalse([] { return false; }, 20);
            ms -= step;
        }
    }
    // Advances to just before ms and then onto it: a dial comes exactly then.
    bool dialsAt(stelvane::FakeClock &clock, qint64 ms) {
        // Fails on a dial that comes too early as well as on one that doesn't come. For 1000 it
        // moves 999 ms, expects 50 ms of real time without a dial, then moves the last millisecond
        // and waits for exactly one. The delay runs from the previous dial or drop, so no fake
        // time may pass between that and this call.
        const int before = dials;
        pass(clock, ms - 1);
        if (!staysFalse([&] { return dials != before; }, 50))
            return false;
        clock.advance(1);
        return pumpUntil([&] { return dials == before + 1; });
    }
};

TEST(WalletLink, WithoutAProjectIdNothingIsDialled) {
    LinkWorld world;
    auto wallet = world.make(false);
    // wake reports whether the link is up; here it gives up before dialling.
    EXPECT_FALSE(waitFor(wallet->wake()));
    waitFor(wallet->startConnecting());
    EXPECT_EQ(wallet->connectError(), QStringLiteral("Wallet connections aren't set up in this build of Stelvane."));
    EXPECT_FALSE(wallet->connecting());
    EXPECT_EQ(world.dials, 0);
    // The refusal comes from the wallet itself, before the client is asked for an offer.
    EXPECT_TRUE(world.client->asked.isEmpty());
}

TEST(WalletLink, RedialsFollowTheSeriesWhileHeldAndRestartAfterALink) {
    stelvane::FakeClock clock;
    LinkWorld world;
    auto wallet = world.make();
    // Set before hold, so that the very first dial already fails.
    world.down = true;
    wallet->hold();
    EXPECT_FALSE(waitFor(wallet->wake()));
    // hold and wake both want the link, yet together they make a single dial.
    EXPECT_EQ(world.dials, 1);
    // Each number is the gap since the previous failed dial, not the time since the start. The
    // repeated 30 shows that the gap stops growing there.
    for (qint64 s : {1, 2, 5, 10, 20, 30, 30})
        ASSERT_TRUE(world.dialsAt(clock, s * 1000)) << "the redial after " << s << " s";

    // A link that comes up resets the series; a drop redials after 1 s.
    world.down = false;
    // The door is open again, but the gap is still 30 s because the last dial failed.
    ASSERT_TRUE(world.dialsAt(clock, 30000));
    ASSERT_TRUE(pumpUntil([&] { return wallet->relay()->linked(); }));
    world.door.sockets.back()->close();
    ASSERT_TRUE(pumpUntil([&] { return !wallet->relay()->linked(); }));
    ASSERT_TRUE(world.dialsAt(clock, 1000));
    ASSERT_TRUE(pumpUntil([&] { return wallet->relay()->linked(); }));
}

TEST(WalletLink, ADropWithNobodyNeedingTheLinkIsNotRedialled) {
    stelvane::FakeClock clock;
    LinkWorld world;
    auto wallet = world.make();
    // wake brings the link up once without holding it, so nobody needs it when it drops.
    EXPECT_TRUE(waitFor(wallet->wake()));
    ASSERT_TRUE(wallet->relay()->linked());
    world.door.sockets.back()->close();
    ASSERT_TRUE(pumpUntil([&] { return !wallet->relay()->linked(); }));
    // Two minutes are four times the longest redial gap, enough for any scheduled redial to show.
    world.pass(clock, 120000);
    EXPECT_TRUE(staysFalse([&] { return world.dials > 1; }, 50));

    // An awaited answer keeps it needed.
    EXPECT_TRUE(waitFor(wallet->wake()));
    // Any id will do: a request being waited for counts as a need, even with no screen holding the
    // link.
    wallet->setWaiting(7);
    world.door.sockets.back()->close();
    ASSERT_TRUE(pumpUntil([&] { return !wallet->relay()->linked(); }));
    ASSERT_TRUE(world.dialsAt(clock, 1000));
}

TEST(WalletLink, TheLinkSleeps45SecondsAfterTheLastScreenLeaves) {
    stelvane::FakeClock clock;
    LinkWorld world;
    auto wallet = world.make();
    {
        WalletAttending screen(wallet.get());
        screen.attendWallet();
        EXPECT_EQ(wallet->holds(), 1);
        ASSERT_TRUE(pumpUntil([&] { return wallet->relay()->linked(); }));
        screen.leaveWallet();
        // 30 s of the 45 s are used up before the next screen comes. The 60 s after it pass the
        // point where the first sleep would have struck, so a link still up shows that it was
        // called off.
        world.pass(clock, 30000);
        // Another screen comes within the 45 seconds: the sleep is off.
        WalletAttending next(wallet.get());
        next.attendWallet();
        world.pass(clock, 60000);
        EXPECT_TRUE(wallet->relay()->linked());
    }
    // next never calls leaveWallet; its destructor at the end of the block gives the hold back and
    // starts the 45 s.
    EXPECT_EQ(wallet->holds(), 0);
    // One millisecond short of the limit the link must still be up.
    world.pass(clock, 44999);
    EXPECT_TRUE(wallet->relay()->linked());
    world.pass(clock, 1);
    EXPECT_FALSE(wallet->relay()->linked());

    // A release with no holder still arms the sleep.
    waitFor(wallet->wake());
    ASSERT_TRUE(wallet->relay()->linked());
    wallet->release();
    world.pass(clock, 45000);
    EXPECT_FALSE(wallet->relay()->linked());
    // The count stops at zero, so a surplus release can't cancel out a later hold.
    EXPECT_EQ(wallet->holds(), 0);
}

TEST(WalletLink, ConnectingFollowsItsOfferOnly) {
    LinkWorld world;
    auto wallet = world.make();
    waitFor(wallet->startConnecting());
    EXPECT_EQ(world.client->asked, QStringList{"eip155:143"});
    // Keeps the offer alive after the wallet lets go of it, so that its end can still be checked.
    auto first = wallet->connecting();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->uri(), "wc:offer");

    // Cancelled by the user: nothing to show.
    wallet->cancelConnecting();
    EXPECT_FALSE(wallet->connecting());
    // Cancelling settles the offer itself, so nothing is left waiting on it, and leaves no error
    // to show.
    ASSERT_TRUE(pumpUntil([&] { return first->settled(); }));
    EXPECT_FALSE(wallet->connectError());

    // Words with no value mean that the offer vanishes silently, as after a success or a
    // cancellation. A known WcError gets fixed words, code -4 shows its own text, and an exception
    // of an unrelated type gets the general sentence.
    const std::vector<std::pair<std::exception_ptr, std::optional<QString>>> cases{
        {std::make_exception_ptr(WcError(5000, "User rejected.")), "The wallet said no. Nothing was connected."},
        {std::make_exception_ptr(WcError(4001, "No.")), "The wallet said no. Nothing was connected."},
        {std::make_exception_ptr(WcError::timedOut()), "No wallet answered within five minutes. Try again."},
        {std::make_exception_ptr(WcError(-4, "That wallet shared no account on Monad.")),
         "That wallet shared no account on Monad."},
        {std::make_exception_ptr(WcRelayError::offline()),
         "Couldn't reach WalletConnect's relay. Check your connection and try again."},
        {std::make_exception_ptr(std::runtime_error("x")), "That didn't work. Try again."},
        {std::make_exception_ptr(WcError::cancelled()), std::nullopt},
        {nullptr, std::nullopt},
    };
    // All cases share one wallet. The silent ones come after a failure, so they also show that
    // starting again clears the earlier error.
    for (const auto &[failure, words] : cases) {
        waitFor(wallet->startConnecting());
        auto offer = wallet->connecting();
        ASSERT_TRUE(offer);
        if (failure)
            offer->fail(failure);
        else
            offer->succeed();
        ASSERT_TRUE(pumpUntil([&] { return !wallet->connecting(); }));
        EXPECT_EQ(wallet->connectError(), words);
    }

    // A replaced offer's outcome changes nothing.
    waitFor(wallet->startConnecting());
    auto old = wallet->connecting();
    waitFor(wallet->startConnecting());
    auto now = wallet->connecting();
    ASSERT_NE(old, now);
    old->fail(std::make_exception_ptr(WcError(5000, "late")));
    // Watches both ways a late outcome could leak: the current offer being replaced or dropped,
    // and an error appearing.
    EXPECT_TRUE(staysFalse([&] { return wallet->connecting() != now || wallet->connectError(); }, 50));

    // This failure comes before there is an offer, so the error is already set when
    // startConnecting returns.
    world.client->refuse = WcRelayError::timeout();
    waitFor(wallet->startConnecting());
    EXPECT_EQ(wallet->connectError(), QStringLiteral("WalletConnect's relay didn't answer. Try again."));
    EXPECT_FALSE(waitFor(wallet->openWallet()));
    waitFor(wallet->disconnect());
    EXPECT_EQ(world.client->disconnects, 1);
}

} // namespace
} // namespace quorvel::wallet
