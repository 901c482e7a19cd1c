// The on-chain Quintar card: which items a record gives, the warning and
// the link button by whose wallet is linked, a failed link's sentence, and
// the short form of long hex texts.
#include "quorvel_screens/wallet/chain_quintar_card.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/quintar/quintar_links.h"
#include "quorvel_messaging/quintar/quintar_v2.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/tests/wallet/dev_wallet.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QLabel>
#include <QCoro/QCoroTimer>

#include <stdexcept>

#include <gtest/gtest.h>

namespace quorvel::wallet_screens {
namespace {

using stelvane::Json;

// Twelve words in one string: CardWorld splits them at the spaces to give the dev wallet its word
// list.
const QString kCardWords = QStringLiteral("test test test test test test test test test test test junk");
// The address the card treats as the user's own: with it in the record, the second case below
// expects no link button.
const QString kCardOwn = QStringLiteral("0x70997970c51812dc3a010c7d01b50e0d17dc79c8");
// An address that is not the test wallet's, so a record linked to it must bring up the "other"
// item and the link button.
const QString kCardOther = QStringLiteral("0x3c44cdddb6a900fa2b585dd299e03d12fa4293bc");

// A model on a wallet with or without an own wallet, and a bridge whose
// "wallet" request answers as told, a turn of the loop later.
struct CardWorld {
    // The ports capture this, so a CardWorld has to stay where it was made. They read the record,
    // the answers and the counters when they are called, which is why a test may still change
    // those fields after construction.
    explicit CardWorld(bool withOwn) {
        // An empty word list stands for a user without an own wallet.
        w = wallet::testing::keptNowhere(withOwn ? kCardWords.split(u' ') : QStringList());
        // Loading is waited out here, so the model and the card start from a wallet whose state is
        // already settled.
        stelvane::testing::waitFor(w->load());
        record.chain = 10143;
        record.token = wallet::quintarToken();
        quintar::QuintarV2Ports ports;
        ports.wallet = w.get();
        // Always gives a record, and takes it afresh on each call, so the model sees what the test
        // has written into it since construction.
        ports.chain = [this]() -> std::optional<ChainQuintar> { return record; };
        ports.askSouls = [this] {
            // Counted before the throw, so an ask that fails still shows up in asks.
            ++asks;
            if (askFails)
                throw std::runtime_error("the relay's link closed");
        };
        ports.makeApi = [this] {
            // Takes the place of the network: it ignores the address, request and options it is
            // given and answers from linkStatus and linkAnswer.
            QuintarBridgeApi::Fetch fetch = [this](QUrl, stelvane::web::HttpRequest, stelvane::web::HttpClientOptions)
                -> QCoro::Task<stelvane::web::HttpResponse> {
                // Counted as the request starts, so a request that ends in an error status counts
                // as well.
                ++links;
                // The pause suspends the request, leaving a stretch in which the test can see the
                // card busy and press a second time. With an immediate answer the whole link might
                // be over before the press returns.
                auto turn = QCoro::sleepFor(std::chrono::milliseconds(1));
                co_await std::move(turn);
                stelvane::web::HttpResponse r;
                // Status and body are read after the pause and anew for each request, so changing
                // them between two presses changes the second answer.
                r.status = linkStatus;
                r.body = stelvane::dumpJson(linkAnswer);
                co_return r;
            };
            return QuintarBridgeApi(QStringLiteral("ws://relay.example/hub"),
                                    std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate()),
                                    fetch);
        };
        v2 = std::make_unique<quintar::QuintarV2>(ports);
    }
    // Builds the card from the record as it stands now, so a test fills in the record first and
    // calls this afterwards.
    ChainQuintarCard *card() {
        auto *c = ui.add(new ChainQuintarCard(record, v2.get()));
        ui.show();
        settle();
        return c;
    }
    // Runs frames and events in turns, because a frame can queue events and an event can ask for
    // another frame. It does not wait for timers: a running link needs pumpUntil on busy() first,
    // then this to bring the widgets up to date.
    void settle() {
        for (int i = 0; i < 10; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // Gives the keys of the items present, in the order of this list and not in the order they
    // stand on the card. The comparisons below therefore prove which items exist, not how they are
    // laid out. A new kind of item must be added here or the tests will not notice it.
    static QStringList items(QWidget *card) {
        QStringList keys;
        for (const char *key : {"souls-chain-balance", "souls-chain-locked", "souls-chain-why", "souls-chain-coming",
                                "souls-chain-spending", "souls-chain-held", "souls-chain-other", "souls-chain-said",
                                "souls-chain-link"})
            if (card->findChild<QWidget *>(QString::fromLatin1(key)))
                keys << QString::fromLatin1(key);
        return keys;
    }
    static QString textOf(QWidget *card, const QString &key) {
        auto *l = card->findChild<QLabel *>(key + QStringLiteral("-text"));
        if (!l)
            l = card->findChild<QLabel *>(key);
        return l ? l->text() : QStringLiteral("<none>");
    }

    // Members are destroyed in reverse order, so the wallet, declared first, outlives v2, which
    // was handed a bare pointer to it.
    std::unique_ptr<wallet::Wallet> w;
    brisomar::testing::Themed ui;
    ChainQuintar record;
    std::unique_ptr<quintar::QuintarV2> v2;
    int links = 0;
    int asks = 0;
    bool askFails = false;
    int linkStatus = 200;
    Json linkAnswer = Json{{"ok", true}, {"moved", 0}, {"ready", 0}};
};

TEST(ChainQuintarCard, ItemsFollowTheRecordAndWhoseWalletIsLinked) {
    {
        // No own wallet and a bare record: nothing to tell and nothing to link, so not even the
        // link button appears.
        CardWorld world(false);
        ChainQuintarCard *card = world.card();
        EXPECT_TRUE(CardWorld::items(card).isEmpty()) << CardWorld::items(card).join(u',').toStdString();
    }
    {
        CardWorld world(true);
        world.record.wallet = kCardOwn;
        // 12,345 is shortened to 12.3k, while the 1,500 of the next case is written in full.
        world.record.balance = 12'345;
        ChainQuintarCard *card = world.card();
        EXPECT_EQ(CardWorld::items(card), QStringList{QStringLiteral("souls-chain-balance")});
        EXPECT_EQ(CardWorld::textOf(card, QStringLiteral("souls-chain-balance")), QStringLiteral("12.3k in your wallet"));
        // The linked wallet is already the user's own, so there is nothing left to link.
        EXPECT_FALSE(card->offersLink());
    }
    {
        CardWorld world(true);
        // No balance is set in this case, yet the balance item is expected: a linked wallet is
        // enough to bring it up. The last case has no linked wallet and expects no balance item.
        world.record.wallet = kCardOther;
        world.record.locked = 10'000;
        world.record.coming = 3;
        world.record.spending = 1'500;
        const QDateTime early = QDateTime(QDate(2027, 3, 4), QTime(12, 0));
        // The two amounts are summed, 20 + 5 = 25, and the date shown is the earliest one, 4
        // March, although it comes second in the list.
        world.record.held = {{20, early.addDays(9)}, {5, early}};
        ChainQuintarCard *card = world.card();
        EXPECT_EQ(CardWorld::items(card),
                  (QStringList{"souls-chain-balance", "souls-chain-locked", "souls-chain-coming", "souls-chain-spending",
                               "souls-chain-held", "souls-chain-other", "souls-chain-link"}));
        EXPECT_EQ(CardWorld::textOf(card, QStringLiteral("souls-chain-locked")), QStringLiteral("10k quintar locked"));
        EXPECT_EQ(CardWorld::textOf(card, QStringLiteral("souls-chain-spending")), QStringLiteral("1,500 being spent"));
        EXPECT_EQ(CardWorld::textOf(card, QStringLiteral("souls-chain-held")), QStringLiteral("25 earned, held until 4 Mar"));
        EXPECT_EQ(card->linkLabel(), QStringLiteral("Link this wallet instead"));
    }
    {
        // Locked with no wallet linked: why, and the link button.
        CardWorld world(true);
        // Same button as in the case before but with another label: with no wallet linked there is
        // none to replace, so "instead" is dropped.
        world.record.locked = 7;
        ChainQuintarCard *card = world.card();
        EXPECT_EQ(CardWorld::items(card),
                  (QStringList{"souls-chain-locked", "souls-chain-why", "souls-chain-link"}));
        EXPECT_EQ(card->linkLabel(), QStringLiteral("Link your Stelvane wallet"));
    }
}

TEST(ChainQuintarCard, AFailedLinkShowsItsSentenceAndCanBeTriedAgain) {
    CardWorld world(true);
    // The 503 and its error word are set before the press, and together they must end in the
    // sentence about the relay checked below.
    world.linkStatus = 503;
    world.linkAnswer = Json{{"ok", false}, {"error", "unreachable"}};
    ChainQuintarCard *card = world.card();
    auto *press = card->findChild<brisomar::BrisomarPressable *>(QStringLiteral("souls-chain-link-press"));
    ASSERT_TRUE(press);
    press->activate();
    // Checked with no event processed in between: the card must turn busy within the press itself,
    // or a quick second press could start another link.
    EXPECT_TRUE(card->busy());
    EXPECT_EQ(card->linkLabel(), QStringLiteral("Working…"));
    // A second press while linking asks nothing more.
    auto again = card->link();
    // The returned task is already finished, so the call gave up at once. The count of one link
    // after the wait confirms that it sent nothing.
    EXPECT_TRUE(again.isReady());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !card->busy(); }));
    world.settle();
    EXPECT_EQ(world.links, 1);
    EXPECT_EQ(CardWorld::textOf(card, QStringLiteral("souls-chain-said")), QStringLiteral("The relay can't be reached right now."));
    EXPECT_EQ(card->linkLabel(), QStringLiteral("Link your Stelvane wallet"));
    world.linkStatus = 200;
    world.linkAnswer = Json{{"ok", true}, {"moved", 0}, {"ready", 0}};
    // Looked up again instead of reusing the old pointer, as the card may have rebuilt its items
    // when the failure appeared.
    press = card->findChild<brisomar::BrisomarPressable *>(QStringLiteral("souls-chain-link-press"));
    ASSERT_TRUE(press);
    press->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !card->busy(); }));
    world.settle();
    EXPECT_EQ(world.links, 2);
    // A link that succeeds must clear the earlier failure, both in the card's state and as an item
    // on it.
    EXPECT_FALSE(card->failure());
    EXPECT_FALSE(card->findChild<QWidget *>(QStringLiteral("souls-chain-said")));
}

// A failure of no known kind is not kept quiet: the card says to look in the
// wallet, and a second press links again.
TEST(ChainQuintarCard, AnUnforeseenFailureSaysToLookInTheWallet) {
    CardWorld world(true);
    // The bridge still answers with success here; what fails is the ask, with an exception that
    // carries no known error word.
    world.askFails = true;
    ChainQuintarCard *card = world.card();
    auto *press = card->findChild<brisomar::BrisomarPressable *>(QStringLiteral("souls-chain-link-press"));
    ASSERT_TRUE(press);
    press->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !card->busy(); }));
    world.settle();
    // One request and one ask: the link itself went through, and the failure came from askSouls.
    EXPECT_EQ(world.links, 1);
    EXPECT_EQ(world.asks, 1);
    EXPECT_EQ(CardWorld::textOf(card, QStringLiteral("souls-chain-said")),
              QStringLiteral("That didn't work. Look in your wallet before sending again."));
    // The exception must not leave the model marked as linking, or the second press below could
    // not start a new request.
    EXPECT_FALSE(world.v2->linking());
    world.askFails = false;
    press = card->findChild<brisomar::BrisomarPressable *>(QStringLiteral("souls-chain-link-press"));
    ASSERT_TRUE(press);
    press->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !card->busy(); }));
    world.settle();
    EXPECT_EQ(world.links, 2);
    EXPECT_FALSE(card->failure());
}

TEST(ChainQuintarCard, ShortHexKeepsShortTexts) {
    // These 14 characters are returned whole, although the short form would take only 11.
    EXPECT_EQ(quintar::quintar_links::shortHex(QStringLiteral("0x123456789abc")), QStringLiteral("0x123456789abc"));
    const QString s = quintar::quintar_links::shortHex(QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8"));
    EXPECT_EQ(s, QStringLiteral("0x7099") + QChar(0x2026) + QStringLiteral("79C8"));
    // Six characters from the front with "0x" included, one ellipsis and four from the end: 6 + 1
    // + 4 = 11. The letters keep their case, as "79C8" shows.
    EXPECT_EQ(s.size(), 11);
}

} // namespace
} // namespace quorvel::wallet_screens
