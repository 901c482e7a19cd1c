// The chat's wallet panel on the own wallet of the dev words: balances read
// once per asset, an answer from before "Read the balances again" dropped,
// and what moved with the friend in the chat.
#include "quorvel_screens/wallet/wallet_panel.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/tests/wallet/dev_wallet.h"
#include "quorvel_screens/wallet/coin_icon.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <deque>

namespace quorvel::wallet_panel {
namespace {

using wallet::BigInt;

// The tests expect this to be the loaded wallet's own address: a payment to it counts as received,
// while one to another address does not.
const QString kPanelOwn = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");

// Holds a wallet, a window and one panel whose balance reads stop until the test lets them go. A
// read adds an Ask to asks and then waits, so asks.size() is the number of reads started so far,
// and answer() finishes them in whatever order the test picks.
struct PanelWorld {
    // The latch and the answer sit behind shared pointers because an Ask is copied: the suspended
    // read keeps one copy and asks another, and both must see the same wake and the same value.
    struct Ask {
        std::shared_ptr<stelvane::web::Latch> go = std::make_shared<stelvane::web::Latch>();
        // Empty until the test fills it, and an empty answer is also how a failed read is reported
        // to the panel.
        std::shared_ptr<std::optional<BigInt>> answer = std::make_shared<std::optional<BigInt>>();
        QString asset;
    };
    explicit PanelWorld(std::vector<wallet_cards::ChatPayment> payments = {}, std::vector<PanelRequest> requests = {},
                        wallet_cards::StateOf stateOf = {}) {
        // The wallet is loaded to the end before the panel is built, so the panel starts with a
        // wallet that has already been read.
        wallet = wallet::testing::keptNowhere();
        stelvane::testing::waitFor(wallet->load());
        PanelServices s;
        s.wallet = wallet.get();
        s.stateOf = std::move(stateOf);
        // Captures this, because the reads are recorded in this fixture's asks.
        s.balance = [this](wallet::WalletChain chain, std::optional<wallet::WalletAsset> asset)
            -> QCoro::Task<std::optional<BigInt>> {
            Ask ask;
            // A read without an asset is recorded under the chain's id in decimal, such as
            // "10143".
            ask.asset = asset ? asset->id() : QString::number(chain.id);
            // Recorded before the wait, so a test can count a read that has not been answered yet.
            asks.push_back(ask);
            co_await ask.go->wait();
            // Read after the latch opens, so the value has to be in place before the wake.
            std::optional<BigInt> out = *ask.answer;
            co_return out;
        };
        wallet_cards::WalletFriend f;
        f.address = QStringLiteral("@ana");
        f.id = QString(32, u'a');
        f.name = QStringLiteral("Ana");
        panel = new WalletPanel(s, f, std::move(payments), std::move(requests));
        ui.column->addWidget(panel);
        ui.window.resize(480, 800);
        ui.show();
        settle();
    }
    // Runs before the members are destroyed. Qt holds back deleteLater() deletions until control
    // returns to an event loop, so they are delivered here by hand while the wallet still exists.
    ~PanelWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void settle() {
        // A frame can post events and an event can ask for another frame, so the two are run in
        // turns. The count is fixed: this does not wait for a condition.
        for (int i = 0; i < 8; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // Finishes the read with index i, counted from 0 in the order the reads started. The value is
    // stored first and the latch woken second; the other way round the read could resume with an
    // empty answer.
    void answer(size_t i, std::optional<BigInt> v) {
        *asks[i].answer = std::move(v);
        asks[i].go->wake();
        settle();
    }
    // A missing label gives "(none)", which keeps it apart from a label whose text is empty.
    QString textOf(const QString &key) const {
        auto *l = panel->findChild<QLabel *>(key);
        return l ? l->text() : QStringLiteral("(none)");
    }

    // Declared before ui, so it is destroyed after ui; the panel's services hold a raw pointer to
    // it.
    std::unique_ptr<wallet::Wallet> wallet;
    brisomar::testing::Themed ui;
    std::deque<Ask> asks;
    WalletPanel *panel = nullptr;
};

// The head's wallet and the action tiles' marks stand on discs of their hues:
// the wallet at 16 %, the tiles at 15 %, each 40 px across.
TEST(WalletPanel, TheHeadAndTheTilesWearTheirMarksOnDiscs) {
    PanelWorld world;
    const QList<QWidget *> discs = world.panel->findChildren<QWidget *>(QStringLiteral("wallet-panel-disc"));
    // One disc for the head and one for each of the two tiles checked below; further discs are
    // allowed.
    ASSERT_GE(discs.size(), 3);
    struct Disc {
        const char *inside;
        int alpha;
    };
    // Alpha runs from 0 to 255: 15 % is 38.25, which gives 38, and the head's 16 % is 40.8, which
    // gives 41.
    const Disc expected[] = {{"wallet-panel-send", 38}, {"wallet-panel-request", 38}};
    // The head's disc is the first one laid out.
    QWidget *head = discs.front();
    EXPECT_EQ(head->size(), QSize(40, 40));
    QImage drawn(head->size(), QImage::Format_ARGB32_Premultiplied);
    // Starting from full transparency, the alpha read back comes from the disc's own painting
    // alone.
    drawn.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps the window's opaque background out of the image,
    // which would otherwise hide the disc's alpha.
    head->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // The point lies 3 px below the top edge on the middle line, inside the circle but well away
    // from the centre. Its opacity is compared here, not its hue.
    EXPECT_EQ(drawn.pixelColor(20, 3).alpha(), 41) << "16 % of the amber";
    for (const Disc &d : expected) {
        QWidget *tile = world.panel->findChild<QWidget *>(QString::fromUtf8(d.inside));
        ASSERT_TRUE(tile) << d.inside;
        QWidget *disc = tile->findChild<QWidget *>(QStringLiteral("wallet-panel-disc"));
        ASSERT_TRUE(disc) << d.inside;
        EXPECT_EQ(disc->size(), QSize(40, 40));
        QImage tileDrawn(disc->size(), QImage::Format_ARGB32_Premultiplied);
        tileDrawn.fill(Qt::transparent);
        disc->render(&tileDrawn, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(tileDrawn.pixelColor(20, 3).alpha(), d.alpha) << d.inside << ": 15 % of its hue";
    }
}

TEST(WalletPanel, BalancesReadOnceAndAnAnswerFromBeforeTheRefreshIsDropped) {
    PanelWorld w;
    const QString mon = QStringLiteral("wallet-panel-held-10143");
    // Reads 0 and 1 are now waiting; the refresh below adds 2 and 3, in the same asset order.
    ASSERT_EQ(w.asks.size(), 2u) << "MON and QNTAR on Monad testnet, once each";
    EXPECT_EQ(w.textOf(mon), QStringLiteral("…"));
    // Refreshed while the first two reads are still open, so their answers arrive late.
    w.panel->refresh();
    w.settle();
    ASSERT_EQ(w.asks.size(), 4u) << "read again after the refresh";
    w.answer(0, BigInt("10000000000000000000000")); // from before the refresh
    EXPECT_EQ(w.textOf(mon), QStringLiteral("…")) << "an answer older than the refresh stores nothing";
    w.answer(2, BigInt("1234567000000000000")); // 1.234567
    // Four decimals are kept: rounding 1.234567 would show 1.2346.
    EXPECT_EQ(w.textOf(mon), QStringLiteral("1.2345")) << "cut, not rounded";
    // No value means the read failed, and the second asset's label says so in words instead of
    // showing a zero.
    w.answer(3, std::nullopt);
    EXPECT_TRUE(w.textOf(QStringLiteral("wallet-panel-held-") + wallet::WalletAsset::builtIn().at(1).id())
                    .startsWith(QStringLiteral("Couldn't read")));
    // Neither the late answer nor the failed one started another read.
    EXPECT_EQ(w.asks.size(), 4u);
}

TEST(WalletPanel, WhatMovedWithTheFriendAndTheirOpenRequests) {
    const wallet::WalletChain test = wallet::WalletChain::monadTestnet();
    const wallet::WalletAsset mon = wallet::WalletAsset::nativeOf(test);
    const QString other = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
    // Builds a payment of 0.5 MON, 5 times 10^17 units at 18 decimals, that names no request. The
    // letter is repeated 64 times, so the payments differ in their transaction.
    const auto pay = [&](const QString &to, QChar tx) {
        return wallet::WalletPayment{test, mon, std::nullopt, BigInt("500000000000000000"), to,
                                     QStringLiteral("0x") + QString(64, tx), QString()};
    };
    const auto pending = pay(kPanelOwn, u'c');
    // One confirmed payment to the own address, one to someone else and one still pending.
    // Counting either of the last two as received would give 1 MON instead of 0.5.
    const std::vector<wallet_cards::ChatPayment> payments{
        {pay(kPanelOwn, u'a'), false}, {pay(other, u'b'), false}, {pending, false}};
    const auto request = [&](const char *id, bool mine, bool paid) {
        return PanelRequest{wallet::WalletRequest{mon, BigInt("250000000000000000"), kPanelOwn, QString::fromUtf8(id),
                                                  QString()},
                            mine, paid};
    };
    // Requests 1 and 2 are the friend's and open, 3 is the friend's but paid, and 4 is the own
    // one, still open.
    PanelWorld w(payments,
                 {request("0000000000000001", false, false), request("0000000000000002", false, false),
                  request("0000000000000003", false, true), request("0000000000000004", true, false)},
                 [pending](const wallet::WalletPayment &p) {
                     return p.tx == pending.tx ? wallet::PaymentState::pending : wallet::PaymentState::confirmed;
                 });
    // One line per coin that came, its coin without a badge beside it; the
    // tile reads out its label and the totals' words.
    EXPECT_EQ(w.textOf(QStringLiteral("wallet-panel-received-words-") + mon.id()), QStringLiteral("0.5 MON"))
        << "a card paying someone else is not received; testnet totals show";
    QWidget *received = w.panel->findChild<QWidget *>(QStringLiteral("wallet-panel-received"));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->accessibleName(), QStringLiteral("You received: 0.5 MON on Monad testnet"));
    QWidget *line = received->findChild<QWidget *>(QStringLiteral("wallet-panel-received-") + mon.id());
    ASSERT_TRUE(line);
    auto *coin = line->findChild<wallet_screens::CoinIcon *>();
    ASSERT_TRUE(coin);
    EXPECT_EQ(coin->sizeHint(), QSize(18, 18));
    EXPECT_FALSE(coin->hasBadge());
    EXPECT_EQ(w.textOf(QStringLiteral("wallet-panel-sent-words")), QStringLiteral("Nothing yet"));
    // The label without an asset id carries the words for an empty total, so it must be gone once
    // a coin is listed.
    EXPECT_FALSE(w.panel->findChild<QWidget *>(QStringLiteral("wallet-panel-received-words")));
    EXPECT_EQ(w.textOf(QStringLiteral("wallet-panel-waiting")), QStringLiteral("1 on its way"));
    EXPECT_TRUE(w.panel->findChild<QWidget *>(QStringLiteral("wallet-panel-request-0000000000000001")));
    EXPECT_TRUE(w.panel->findChild<QWidget *>(QStringLiteral("wallet-panel-pay-0000000000000002")));
    EXPECT_FALSE(w.panel->findChild<QWidget *>(QStringLiteral("wallet-panel-request-0000000000000003"))) << "paid";
    EXPECT_EQ(w.textOf(QStringLiteral("wallet-panel-mine-open")),
              QStringLiteral("You asked for 0.25 MON on Monad testnet. Not paid yet."));
    auto *clock = w.panel->findChild<brisomar::AppIcon *>(QStringLiteral("wallet-panel-mine-open-mark"));
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->icon().nameText(), QStringLiteral("clock"));
    EXPECT_EQ(clock->sizeHint(), QSize(14, 14));
}

} // namespace
} // namespace quorvel::wallet_panel
