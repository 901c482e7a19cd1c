// The shared words, the coin marks and the own-wallet approval sheet, the
// last in front of a real own-wallet send to a loopback chain.
#include "quorvel_screens/wallet/coin_icon.h"
#include "quorvel_screens/wallet/own_approve.h"
#include "quorvel_screens/wallet/send_out.h"
#include "stelvane_icons/src/icon_data.h"
#include "quorvel_screens/wallet/wallet_words.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/tests/wallet/loopback_chain.h"
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/wallet_error.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/tests/wallet/dev_wallet.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorvel::wallet_screens {
namespace {

using wallet::BigInt;

TEST(WalletWords, CountsAndAmounts) {
    // Below 10,000 a count is written in full with commas. From 10,000 it is in thousands with one
    // decimal, and from 100,000 in whole thousands. Halves round up: 10050 is 10.05, so 10.1k, and
    // 100500 is 100.5, so 101k. 99950 rounds to 100.0 and so already drops its decimal, and past a
    // million the k stays, without a comma.
    const std::pair<qint64, const char *> counts[] = {
        {0, "0"},           {999, "999"},       {1000, "1,000"},     {9999, "9,999"},
        {10000, "10k"},     {10050, "10.1k"},   {12345, "12.3k"},    {99949, "99.9k"},
        {99950, "100k"},    {100499, "100k"},   {100500, "101k"},    {1234567, "1235k"},
        {1000000, "1000k"},
    };
    for (const auto &[n, text] : counts)
        EXPECT_EQ(soulsCount(n).toStdString(), text) << n;

    // The raw amount is divided by ten to the power of places, cut to four decimals and stripped
    // of trailing zeros. 1234567891234000000000000 at 18 places is 1,234,567.891234, shown as
    // 1,234,567.8912. An amount too small for four decimals reads as a plain 0, not as an empty
    // text.
    const struct {
        const char *amount;
        int places;
        const char *text;
    } amounts[] = {
        {"1234567891234000000000000", 18, "1,234,567.8912"},
        {"1000000000000000000000", 18, "1,000"},
        {"50000000000000", 18, "0"}, // 0.00005: cut, never rounded up
        {"2500000", 6, "2.5"},
        {"-1234567500000000000000000", 18, "-1,234,567.5"},
        {"123", 0, "123"},
        {"999", 18, "0"},
    };
    for (const auto &c : amounts)
        EXPECT_EQ(groupedCoins(BigInt(c.amount), c.places).toStdString(), c.text) << c.amount;
}

TEST(WalletWords, GoldFollowsTheThemeAndCopyKeepsTheText) {
    for (const auto &[theme, gold] : {std::pair{"dark", 0xFFD978u}, std::pair{"light", 0xD69A1Eu}}) {
        brisomar::testing::Themed ui(QString::fromUtf8(theme));
        ui.show();
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::of(ui.content);
        // The mask drops the alpha byte, which rgb() always sets, so that only red, green and blue
        // are compared.
        EXPECT_EQ(quintarGold(*tk).rgb() & 0xFFFFFF, gold) << theme;
    }
    brisomar::testing::Themed ui;
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(new QWidget));
    ui.show();
    // The spaces and the line break are there on purpose: the clipboard must get the text exactly
    // as given, with nothing trimmed.
    walletCopy(toasts, QStringLiteral("  0xAbC \n"), QStringLiteral("Address copied"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("  0xAbC \n"));
}

TEST(CoinMarks, BadgeGeometryAndRepaints) {
    // For a 34 pixel coin the network mark is 0.46 of the size (15.64) and hangs over by 0.08 of
    // it (2.72). The circle behind it adds a rim of 0.045 of the size on both sides, 15.64 + 2 *
    // 1.53 = 18.7 wide, and ends at 36.72 on the right and at the bottom.
    const CoinBadge b = CoinBadge::of(34);
    EXPECT_NEAR(b.network, 15.64, 1e-9);
    EXPECT_NEAR(b.overhang, 2.72, 1e-9);
    EXPECT_NEAR(b.circle.right(), 34 + 2.72, 1e-9);
    EXPECT_NEAR(b.circle.bottom(), 34 + 2.72, 1e-9);
    EXPECT_NEAR(b.circle.width(), 15.64 + 2 * 0.045 * 34, 1e-9);

    const auto mon = wallet::WalletAsset::nativeOf(wallet::WalletChain::monad());
    const auto testMon = wallet::WalletAsset::nativeOf(wallet::WalletChain::monadTestnet());
    std::optional<wallet::WalletAsset> usdc;
    // A contract tells a token from the chain's own coin. The last token listed wins, and the
    // accessible name checked below needs that one to be USDC.
    for (const auto &a : wallet::WalletAsset::on(wallet::WalletChain::monad()))
        if (a.contract)
            usdc = a;
    // Must stop the test here, since the next line dereferences the asset.
    ASSERT_TRUE(usdc);
    // The icons differ in one thing at a time: own coin on two networks, then a token with its
    // badge and the same token with the badge turned off by the last argument.
    CoinIcon a(mon, 34), b2(testMon, 34), c(*usdc, 34), plain(*usdc, 34, false);
    EXPECT_FALSE(a.hasBadge()) << "a chain's own coin never has the badge";
    EXPECT_TRUE(c.hasBadge());
    EXPECT_FALSE(plain.hasBadge());
    // 34 + 2.72 is 36.72, rounded up to whole pixels so that the badge isn't clipped.
    EXPECT_EQ(c.sizeHint(), QSize(37, 37)) << "the badge overhangs the coin's square";
    EXPECT_FALSE(a.painter().shouldRepaint(b2.painter())) << "MON looks the same on both networks";
    EXPECT_TRUE(c.painter().shouldRepaint(a.painter()));
    EXPECT_EQ(c.accessibleName(), QStringLiteral("USDC on Monad"));

    // Drawn: the disc in the coin's colour, the mark in white at the centre
    // line of the ring and nothing outside the disc.
    const auto drawn = [](const CoinPainter &pt) {
        QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
        // A fresh QImage holds undefined pixels, so it has to be cleared first; the corner check
        // below relies on untouched pixels having alpha 0.
        img.fill(Qt::transparent);
        QPainter p(&img);
        pt.paint(p, 48);
        return img;
    };
    const QImage ring = drawn(a.painter());
    // The samples are offsets from the centre at (24, 24) of a 48 pixel drawing: 14 below is disc
    // outside the ring, 9 above is on the ring's stroke. They hold for this size only.
    EXPECT_EQ(ring.pixelColor(24, 24 + 14).rgb() & 0xFFFFFF, CoinColors::monad().rgb() & 0xFFFFFF) << "below the ring";
    EXPECT_EQ(ring.pixelColor(24, 24).rgb() & 0xFFFFFF, CoinColors::monad().rgb() & 0xFFFFFF) << "the ring's hole";
    EXPECT_EQ(ring.pixelColor(24, 24 - 9).rgb() & 0xFFFFFF, 0xFFFFFFu) << "on the ring";
    EXPECT_EQ(ring.pixelColor(1, 1).alpha(), 0);
    const QImage dollar = drawn(c.painter());
    EXPECT_EQ(dollar.pixelColor(24, 13).rgb() & 0xFFFFFF, 0xFFFFFFu) << "the dollar's stroke above the S";
    EXPECT_EQ(dollar.pixelColor(24, 3).rgb() & 0xFFFFFF, CoinColors::usdc().rgb() & 0xFFFFFF) << "gap at the top";
}

// Builds a quote without a wallet or a chain. No call means a plain send of the chain's own coin;
// with a call the asset is the QNTAR token on chain 10143. The default amount is 0.5 of a coin
// with 18 decimals.
wallet::OwnSendQuote approveQuote(std::optional<QString> call, const char *amount = "500000000000000000") {
    // The token lookup gives an optional that is dereferenced unchecked, so this chain and token
    // pair has to stay known to WalletAsset.
    const wallet::WalletAsset asset = call ? *wallet::WalletAsset::token(10143, wallet::quintarToken())
                                           : wallet::WalletAsset::nativeOf(wallet::WalletChain::monadTestnet());
    const QString to = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
    // Most: 1 gas at 0.00008 MON; expected 0.0000421 MON.
    wallet::OwnSendQuote q{asset, to, BigInt(amount),
                           wallet::Eip1559Tx(10143, 0, 1, BigInt("80000000000000"), 1, to, BigInt(0)),
                           BigInt("42100000000000"), std::move(call)};
    return q;
}

TEST(OwnApproval, WordsOfEachKind) {
    using own_approve::ApproveWords;
    // The call alone picks the wording, and the name is filled in where the title has a place for
    // it. Only the plain send, with no call, says "Approve and send"; the calls listed here say
    // "Approve". A new kind of call needs a row of its own.
    const struct {
        std::optional<QString> call;
        const char *name;
        const char *title;
        const char *choice;
        const char *hint;
    } cases[] = {
        {std::nullopt, "", "Send 0.5 MON on Monad testnet?", "Approve and send",
         "From your Stelvane wallet. A transfer can't be taken back."},
        {std::nullopt, "Noor", "Send 0.5 MON on Monad testnet to Noor?", "Approve and send",
         "From your Stelvane wallet. A transfer can't be taken back."},
        {"pay", "", "Pay 0.5 QNTAR on Monad testnet for ?", "Approve",
         "From your Stelvane wallet. A transfer can't be taken back."},
        {"allow", "Tea", "Allow paying 0.5 QNTAR on Monad testnet for Tea?", "Approve",
         "Nothing moves yet: this lets the circle's pass take it when you pay."},
        {"withdraw", "", "Claim 0.5 QNTAR on Monad testnet into your Stelvane wallet?", "Approve",
         "Your Stelvane wallet pays the network's fee."},
        {"deposit", "", "Deposit 0.5 QNTAR on Monad testnet into Stelvane?", "Approve",
         "From your Stelvane wallet. A transfer can't be taken back."},
        {"terms", "Tea", "Set Tea's price on the network?", "Approve", "Your Stelvane wallet pays the network's fee."},
        {"leave", "Tea", "Ask for your balance in Tea back?", "Approve",
         "Posting there stops now. In a week the rest comes back to this wallet, less what the owner collects for "
         "posts you already made."},
        {"takeback", "Tea", "Take your balance in Tea back?", "Approve", "Your Stelvane wallet pays the network's fee."},
        {"collect", "Tea", "Collect for posts in Tea?", "Approve", "Your Stelvane wallet pays the network's fee."},
    };
    for (const auto &c : cases) {
        const ApproveWords w = ApproveWords::of(approveQuote(c.call), QString::fromUtf8(c.name));
        EXPECT_EQ(w.title.toStdString(), c.title);
        EXPECT_EQ(w.choice.toStdString(), c.choice) << c.title;
        EXPECT_EQ(w.hint.toStdString(), c.hint) << c.title;
    }
    const ApproveWords named = ApproveWords::of(approveQuote(std::nullopt), QStringLiteral("Noor"));
    // With a name, the receiver takes two lines, name first. The full address stays below it, so
    // the name never stands in for what is really being paid.
    EXPECT_EQ(named.to, QStringList({"Noor", "0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"}));
    // The expected fee of 0.0000421 MON is shortened to 0.000042 here, while the limit comes from
    // the transaction's own gas and price, not from the estimate.
    EXPECT_EQ(named.fee, QStringLiteral("About 0.000042 MON, at most 0.00008 MON"));
    EXPECT_EQ(named.on, QStringLiteral("Monad testnet, from your Stelvane wallet"));
    const ApproveWords deposit = ApproveWords::of(approveQuote(QStringLiteral("deposit")));
    EXPECT_EQ(deposit.to, QStringList({"Your Quintar in Stelvane"})) << "no address for a deposit";
    EXPECT_EQ(ApproveWords::of(approveQuote(QStringLiteral("withdraw"))).to.first(), QStringLiteral("Your Stelvane wallet"));
}

// A real own wallet (index 1 of the dev words) on a loopback chain, with
// the sheet on a navigator.
struct ApproveWorld {
    ApproveWorld() {
        // The hooks are shared by the whole process and are set before the wallet loads, so that
        // its chain calls go to the loopback node. This one captures the world itself and has to
        // be replaced before the node goes.
        wallet::ChainRpc::relayHub() = [this] { return node.hub(); };
        // Held through a QPointer, so once the tunnel is destroyed the hook yields null instead of
        // a dangling pointer. That is why the destructor resets only the hub.
        wallet::ChainRpc::wayOut() = [held = QPointer<Tunnel>(&way)]() -> Tunnel * { return held.data(); };
        first = new QWidget;
        nav = new stelvane::view::Navigator(first);
        ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(480, 640);
        ui.window.resize(512, 672);
        ui.show();
        w = wallet::testing::keptNowhere();
        // Loading is asynchronous; the tests use the wallet as soon as the constructor returns, so
        // it is waited for here.
        stelvane::testing::waitFor(w->load());
    }
    ~ApproveWorld() {
        wallet::ChainRpc::relayHub() = [] { return QString(); };
        // Widgets closed with deleteLater are deleted now, while the node, the tunnel and the
        // wallet still exist. Members are destroyed only after this body has run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Starts a send of 0.5 MON and hands back the unfinished task. The task stays pending until
    // the sheet is answered, so a caller must answer it before waiting on the result, or the wait
    // can't end well.
    QCoro::Task<QString> send() {
        // The approval may be asked for after the page has gone; the QPointer then gives null
        // rather than a stale widget.
        QPointer<QWidget> context(first);
        wallet::Wallet::Approve approve = [context](wallet::OwnSendQuote q) -> QCoro::Task<bool> {
            auto t = own_approve::approveOwnSend(context, std::move(q), QStringLiteral("Noor"));
            co_return co_await std::move(t);
        };
        return w->send(QString(), approve, wallet::WalletAsset::nativeOf(wallet::WalletChain::monadTestnet()),
                       QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"), BigInt("500000000000000000"));
    }
    // Call it after a send has been started. The sheet opens only once the quote is ready, so this
    // pumps events until it is the navigator's current page. If it doesn't come, the cast gives
    // null, which is why callers assert on the result.
    kit::ChoiceSheet *sheet() {
        stelvane::testing::pumpUntil([&] { return qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) != nullptr; });
        // Being the current page doesn't mean the sheet is laid out and styled yet. A few rounds
        // of frames and events let that happen before a test reads labels or sends keys.
        for (int i = 0; i < 10; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        return qobject_cast<kit::ChoiceSheet *>(nav->current()->page());
    }

    // Members are destroyed in reverse order: the wallet first, then the window, the tunnel and
    // last the node. Keep the node above everything that may still talk to it.
    wallet::testing::LoopbackChain node;
    Tunnel way;
    brisomar::testing::Themed ui;
    QWidget *first = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    std::unique_ptr<wallet::Wallet> w;
};

TEST(OwnApproval, NothingReachesTheNodeUntilApprovedAndEscapeSaysNo) {
    ApproveWorld world;
    ASSERT_TRUE(world.w->usingOwn());
    {
        auto sending = world.send();
        kit::ChoiceSheet *sheet = world.sheet();
        ASSERT_TRUE(sheet);
        auto *fee = sheet->findChild<QLabel *>(QStringLiteral("own-send-fee"));
        ASSERT_TRUE(fee);
        EXPECT_TRUE(fee->text().startsWith(QStringLiteral("About "))) << fee->text().toStdString();
        EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("own-send-amount"))->text(),
                  QStringLiteral("0.5 MON on Monad testnet"));
        // The fee is already on the sheet at this point, so the quote has been worked out; the
        // signed transaction must still not have been handed to the node.
        EXPECT_FALSE(world.node.methods.contains(QStringLiteral("eth_sendRawTransaction")));
        // The receiver's address keeps its monospace face once the sheet is styled.
        auto *to = sheet->findChild<QLabel *>(QStringLiteral("own-send-to"));
        ASSERT_TRUE(to);
        EXPECT_TRUE(QFontInfo(to->font()).fixedPitch()) << QFontInfo(to->font()).family().toStdString();
        // The family found depends on the fonts installed, so the requested style hint is checked
        // as well as the resolved font.
        EXPECT_EQ(to->font().styleHint(), QFont::Monospace);
        sheet->setFocus();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key at once and straight to the sheet, without relying on the
        // window being active.
        QApplication::sendEvent(sheet, &esc);
        QString said;
        try {
            // waitFor rethrows what the task threw. Should the send go through instead, the text
            // stays empty and the comparison below fails.
            stelvane::testing::waitFor(std::move(sending));
        } catch (const wallet::WalletError &e) {
            said = e.message();
        }
        EXPECT_EQ(said, QStringLiteral("You said no. Nothing was sent."));
        EXPECT_TRUE(world.node.raws.isEmpty());
    }
    // A second send in the same world shows that a refusal leaves the wallet usable.
    auto sending = world.send();
    kit::ChoiceSheet *sheet = world.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(world.node.raws.isEmpty()) << "nothing while the sheet is open";
    // Choice 0 is the approving one.
    sheet->choose(0);
    // The send returns the transaction's hash, and its form is checked rather than its value.
    EXPECT_TRUE(wallet::EthAddress::hash(stelvane::testing::waitFor(std::move(sending))));
    // Exactly one over both sends, so the refused one left nothing behind to be sent later.
    EXPECT_EQ(world.node.raws.size(), 1);
}

// The sheet's words are looked up once: the title before the amount and the
// name go in, the choice and its hint as they come.
TEST(OwnApproval, EachWordIsLookedUpOnce) {
    // Puts a mark in front of every text looked up, so the number of marks shows the number of
    // lookups. It is declared before the world, so it outlives the sheet, and its destructor
    // clears the process-wide translator even when an assertion leaves the test early.
    struct EveryLookUpMarks {
        EveryLookUpMarks() { stelvane::words::setTranslator([](const QString &text) { return u'\u00AB' + text; }); }
        ~EveryLookUpMarks() { stelvane::words::setTranslator({}); }
    } table;
    ApproveWorld world;
    auto sending = world.send();
    kit::ChoiceSheet *sheet = world.sheet();
    ASSERT_TRUE(sheet);
    auto *title = sheet->findChild<QLabel *>(QStringLiteral("choice-sheet-title"));
    ASSERT_TRUE(title);
    // One mark at the very front and none before the amount or the name: the sentence is looked up
    // with its gaps still open, and the filled-in parts are not looked up.
    EXPECT_EQ(title->text(), QStringLiteral("\u00ABSend 0.5 MON on Monad testnet to Noor?"));
    QStringList shown;
    for (const QLabel *l : sheet->findChildren<QLabel *>())
        shown << l->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("\u00ABApprove and send"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\u00ABFrom your Stelvane wallet. A transfer can't be taken back.")))
        << shown.join(u'|').toStdString();
    // A text looked up a second time would begin with two marks, so this covers every label,
    // including those not named above.
    for (const QString &text : shown)
        EXPECT_FALSE(text.contains(QStringLiteral("\u00AB\u00AB"))) << text.toStdString();
    sheet->setFocus();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(sheet, &esc);
    // Refusing ends the pending task, and waiting for it here lets it finish while the world still
    // exists.
    EXPECT_THROW(stelvane::testing::waitFor(std::move(sending)), wallet::WalletError);
}

TEST(SendOut, ReasonsTheCardCannotSend) {
    using send_out::why;
    const auto mon = wallet::WalletAsset::nativeOf(wallet::WalletChain::monadTestnet());
    const auto qntar = *wallet::WalletAsset::token(10143, wallet::quintarToken());
    const QString own = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");
    const QString to = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
    QString badSum = to;
    // Index 3 is the first letter after 0x3, so C becomes c. The address is still mixed case,
    // which makes its case count as a checksum. The all-lowercase form in the table carries no
    // checksum and is accepted.
    badSum[3] = badSum[3].isUpper() ? badSum[3].toLower() : badSum[3].toUpper(); // the checksum no longer holds
    // An empty reason means the card can send. Own and contract addresses are recognised whatever
    // their case. A comma works as a decimal point, so "1,5" is 1.5 and fits in a holding of 2,
    // while ",0" is a zero and a lone "." is no number. A holding that hasn't been read is not
    // treated as zero and doesn't block.
    const struct {
        std::optional<wallet::WalletAsset> asset;
        QString to, amount;
        std::optional<BigInt> held;
        const char *why;
    } cases[] = {
        {std::nullopt, to, "1", {}, "Choose what to send."},
        {mon, "  ", "1", {}, "Paste the address to send to."},
        {mon, badSum, "1", {}, "That isn't an address on Monad testnet."},
        {mon, to.toLower(), "1", {}, ""},
        {mon, wallet::EthAddress::kZero, "1", {}, "That isn't an address on Monad testnet."},
        {mon, own.toUpper().replace("0X", "0x"), "1", {}, "That is your own address."},
        {qntar, wallet::quintarToken().toLower(), "1", {},
         "That is the QNTAR on Monad testnet contract itself, not an address to send to."},
        {mon, to, "", {}, "Say how much to send."},
        {mon, to, "0", {}, "Say how much to send."},
        {mon, to, "0.0", {}, "Say how much to send."},
        {mon, to, ",0", {}, "Say how much to send."},
        {mon, to, ".", {}, "That isn't an amount."},
        {mon, to, "1.2.3", {}, "That isn't an amount."},
        {mon, to, "2", BigInt("1000000000000000000"), "Your wallet holds 1 MON on Monad testnet."},
        {mon, to, "2", std::nullopt, ""}, // not read yet: ready
        {mon, to, "1,5", BigInt("2000000000000000000"), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(why(c.asset, c.to, c.amount, c.held, own).value_or(QString()).toStdString(), c.why)
            << c.to.toStdString() << " " << c.amount.toStdString();
    // A 7th decimal of a 6-decimal coin can't be read; 12,500,000 of its units are 12.5.
    EXPECT_FALSE(wallet::chains::parseCoins(QStringLiteral("1.0000001"), 6));
    EXPECT_EQ(wallet::chains::coinsWords(BigInt(12500000), 6), QStringLiteral("12.5"));
    // Filters characters only: digits, commas and dots stay, and letters and the minus go. The
    // result may still be no amount, as here with two separators; judging that is left to why.
    EXPECT_EQ(send_out::amountChars(QStringLiteral("1a,5-e.2")), QStringLiteral("1,5.2"));
}

TEST(SendOut, AnOwnSendIsApprovedOnTheSheetAndEscapeSendsNothing) {
    ApproveWorld world;
    std::pair<std::optional<BigInt>, bool> holding{BigInt("12500000000000000000"), true};
    int cleared = 0;
    send_out::SendOutServices s;
    s.wallet = world.w.get();
    // Gives the same 12.5 for whichever asset is asked about, so the switch between coins below
    // doesn't change the holding.
    s.held = [&](const wallet::WalletAsset &) { return holding; };
    s.sent = [&] { ++cleared; };
    auto *card = new send_out::SendOutCard(s);
    auto *page = new QVBoxLayout(world.first);
    // The layout makes the card a child of the navigator's first page, which is where the approval
    // sheet opens from.
    page->addWidget(card);
    card->show();
    // The indexes below count on this order: 0 is MON and 1 is QNTAR.
    ASSERT_EQ(card->assets().size(), 2u) << "MON and QNTAR on Monad testnet";
    card->choose(card->assets()[1]);
    auto *allOf = card->findChild<send_out::OutPill *>(QStringLiteral("wallet-home-out-all"));
    ASSERT_TRUE(allOf);
    EXPECT_TRUE(allOf->icon() && *allOf->icon() == stelvane::icons::lucide::stack);
    // Fills in the whole holding: 12500000000000000000 units at 18 decimals are 12.5.
    card->all();
    auto *amount = card->findChild<brisomar::BrisomarInput *>(QStringLiteral("wallet-home-out-amount"));
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->text(), QStringLiteral("12.5"));
    card->choose(card->assets()[0]);
    // The pill has to be gone from the card, not just hidden, since findChild finds hidden widgets
    // too. The network's fee is paid in the chain's own coin, so the whole holding could not be
    // sent.
    EXPECT_FALSE(card->findChild<QWidget *>(QStringLiteral("wallet-home-out-all"))) << "never for a chain's own coin";
    EXPECT_EQ(card->buttonLabel(), QStringLiteral("Review and send"));
    // Spaces around a pasted address are ignored, and the lowercase form is good enough for the
    // check mark.
    card->setTo(QStringLiteral("  0x3c44cdddb6a900fa2b585dd299e03d12fa4293bc "));
    EXPECT_TRUE(card->findChild<QWidget *>(QStringLiteral("wallet-home-out-good")));
    card->setAmount(QStringLiteral("0.5"));
    // The label names the amount and the coin only now that the address and the amount are both
    // filled in.
    EXPECT_EQ(card->buttonLabel(), QStringLiteral("Review and send 0.5 MON on Monad testnet"));

    card->ask();
    kit::ChoiceSheet *sheet = world.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(card->busy());
    EXPECT_EQ(card->hint(), QStringLiteral("Working out the fee, then asking you to approve it."));
    EXPECT_TRUE(world.node.raws.isEmpty());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(sheet, &esc);
    // The card learns of the refusal through the task, after the key has been handled, so its
    // state is read only once it is no longer busy.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !card->busy(); }));
    EXPECT_EQ(card->hint(), QStringLiteral("You said no. Nothing was sent."));
    EXPECT_TRUE(world.node.raws.isEmpty());
    EXPECT_EQ(amount->text(), QStringLiteral("0.5")) << "a failure keeps what was typed";

    // Asks again without typing anything, which works only because the refusal left the address
    // and the amount in place.
    card->ask();
    sheet = world.sheet();
    ASSERT_TRUE(sheet);
    sheet->choose(0);
    // Waits for the record of the sent transaction rather than for busy to end, since a failure
    // would end that too.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return card->sentRecord().has_value(); }));
    EXPECT_EQ(world.node.raws.size(), 1);
    // The callback ran for the approved send and not for the refused one.
    EXPECT_EQ(cleared, 1) << "every holding is read again";
    EXPECT_EQ(amount->text(), QString());
    // Both fields are empty after a send, and the missing address is reported before the missing
    // amount.
    EXPECT_EQ(card->hint(), QStringLiteral("Paste the address to send to."));
    EXPECT_TRUE(card->findChild<QWidget *>(QStringLiteral("wallet-home-out-sent")));
}

} // namespace
} // namespace quorvel::wallet_screens
