/*
 * Checks the text cards that carry payments, requests and wallet addresses through a chat. A card
 * is a readable sentence, an optional note and a last marker line with JSON; words() writes it and
 * of() reads it back, giving nothing when the sentence and the JSON disagree. The tests write
 * cards, bend single parts of the text and read them again, and also check the previews that hide
 * the marker line.
 */
#include "quorvel_messaging/wallet/pay_card.h"

#include <QSet>

#include <gtest/gtest.h>

namespace quorvel::wallet {
namespace {

const QString kCardTo = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");
const QString kCardTx = QStringLiteral("0x") + QString(64, QLatin1Char('a'));

// Builds a payment of 1.5 coins, counted in units of 10^-18. The fields are filled by position, so
// reordering WalletPayment's members would break this helper.
WalletPayment cardPayment(const WalletChain &chain, std::optional<WalletAsset> asset = std::nullopt) {
    return {chain, asset.value_or(WalletAsset::nativeOf(chain)), std::nullopt, BigInt("1500000000000000000"), kCardTo,
            kCardTx, QString()};
}

TEST(WalletCards, RoundTripPaymentsAndRequestsOnBothChains) {
    const WalletAsset qntar = *WalletAsset::token(10143, quintarToken());
    const WalletAsset usdc = *WalletAsset::ofId(QStringLiteral("143:0x754704bc059f8c67012fed69bc8a327a5aafb603"));
    std::vector<WalletPayment> payments = {cardPayment(WalletChain::monad()), cardPayment(WalletChain::monadTestnet()),
                                           cardPayment(WalletChain::monadTestnet(), qntar)};
    WalletPayment withNote = cardPayment(WalletChain::monad(), usdc);
    // USDC has six decimals, so 1500000 units are 1.5 USDC.
    withNote.value = 1500000;
    withNote.note = QStringLiteral("for   the\tpizza");
    withNote.request = QStringLiteral("0123456789abcdef");
    payments.push_back(withNote);
    for (const WalletPayment &p : payments) {
        const auto back = WalletPayment::of(p.words());
        ASSERT_TRUE(back) << p.words().toStdString();
        EXPECT_EQ(back->words(), p.words());
        EXPECT_EQ(back->claim(), p.claim());
        // The card holds the tidied note, here "for the pizza", so the result is compared with
        // tidyNote and not with the note as typed.
        EXPECT_EQ(back->note, pay_card::tidyNote(p.note));
    }
    EXPECT_TRUE(payments[1].words().startsWith(QStringLiteral("I sent you 1.5 MON on Monad testnet.\n")));
    EXPECT_EQ(WalletPayment::of(withNote.words())->request, QStringLiteral("0123456789abcdef"));
    for (const WalletChain &chain : {WalletChain::monad(), WalletChain::monadTestnet()}) {
        const WalletRequest r{WalletAsset::nativeOf(chain), 5, kCardTo, WalletRequest::newId(), QStringLiteral("rent")};
        const auto back = WalletRequest::of(r.words());
        ASSERT_TRUE(back) << r.words().toStdString();
        EXPECT_EQ(back->words(), r.words());
        // The sentence and the note "rent" remain; the marker line is gone.
        EXPECT_EQ(pay_card::walletPreview(r.words()).split('\n').size(), 2);
    }
}

TEST(WalletCards, RefusesPaymentsThatDoNotAgree) {
    const QString good = cardPayment(WalletChain::monad()).words();
    // Fatal, as the refusals below mean something only if the unbent card reads.
    ASSERT_TRUE(WalletPayment::of(good));
    QString longer = good;
    // Trailing zeros are accepted: amounts are compared by value, and 1.50 equals 1.5.
    longer.replace(QStringLiteral("I sent you 1.5 MON"), QStringLiteral("I sent you 1.50 MON"));
    EXPECT_TRUE(WalletPayment::of(longer));
    // Replaces each occurrence of one piece in the good card and reads the outcome. A pattern that
    // no longer occurs leaves the card good, so the checks for refusal would then fail visibly.
    const auto bent = [&](const QString &from, const QString &to) {
        QString t = good;
        t.replace(from, to);
        return WalletPayment::of(t);
    };
    // One unit of 10^-18 more than the sentence says is enough to refuse.
    EXPECT_FALSE(bent(QStringLiteral("\"1500000000000000000\""), QStringLiteral("\"1500000000000000001\"")));
    // The address is lowered wherever it stands, so both places still agree; it is the lost
    // checksum spelling that refuses the card.
    EXPECT_FALSE(bent(kCardTo, kCardTo.toLower()));
    // Unknown keys refuse the card rather than being ignored.
    EXPECT_FALSE(bent(QStringLiteral("\"c\":143,"), QStringLiteral("\"c\":143,\"x\":1,")));
    // Fifteen digits, where the accepted request ids above have sixteen.
    EXPECT_FALSE(bent(QStringLiteral("\"c\":143,"), QStringLiteral("\"c\":143,\"r\":\"0123456789abcde\",")));
    EXPECT_FALSE(bent(QStringLiteral("on Monad."), QStringLiteral("on Monad testnet.")));
    EXPECT_FALSE(bent(QStringLiteral("\"c\":143,"), QStringLiteral("\"c\":1,")));
    // An empty note line, an untidied note and a note of 81 characters are refused; 80 is the
    // longest that reads.
    EXPECT_FALSE(bent(QStringLiteral(".\nWallet"), QStringLiteral(".\n\nWallet")));
    EXPECT_FALSE(bent(QStringLiteral(".\nWallet"), QStringLiteral(".\ntwo  spaces\nWallet")));
    EXPECT_FALSE(bent(QStringLiteral(".\nWallet"), QStringLiteral(".\n") + QString(81, QLatin1Char('n')) +
                                                       QStringLiteral("\nWallet")));
    EXPECT_TRUE(bent(QStringLiteral(".\nWallet"), QStringLiteral(".\n") + QString(80, QLatin1Char('n')) +
                                                      QStringLiteral("\nWallet")));
    const WalletAsset usdc = *WalletAsset::ofId(QStringLiteral("143:0x754704bc059f8c67012fed69bc8a327a5aafb603"));
    QString token = cardPayment(WalletChain::monad(), usdc).words();
    // The checksum rule covers the token's contract as well as the receiver.
    token.replace(*usdc.contract, usdc.contract->toLower());
    EXPECT_FALSE(WalletPayment::of(token));
    // To the zero address: a payment reads, a request does not.
    WalletPayment zeroPay = cardPayment(WalletChain::monad());
    zeroPay.to = EthAddress::kZero;
    EXPECT_TRUE(WalletPayment::of(zeroPay.words()));
    const WalletRequest zeroAsk{WalletAsset::nativeOf(WalletChain::monad()), 5, EthAddress::kZero,
                                QStringLiteral("0123456789abcdef"), QString()};
    EXPECT_FALSE(WalletRequest::of(zeroAsk.words()));
}

TEST(WalletCards, ReadsAddressCards) {
    const WalletAddress own = WalletAddress::on(WalletChain::monadTestnet(), kCardTo);
    EXPECT_TRUE(own.words().endsWith(
        QStringLiteral("Wallet address: {\"a\":\"0x70997970C51812dc3A010C7d01b50e0d17dc79C8\",\"c\":[10143]}")));
    EXPECT_EQ(WalletAddress::of(own.words()), own);
    // Equal cards hash alike, so a set holds each card once.
    const WalletAddress both{kCardTo, {143, 10143}};
    EXPECT_EQ(qHash(*WalletAddress::of(own.words())), qHash(own));
    const QSet<WalletAddress> cards{own, *WalletAddress::of(own.words()), both};
    // Three cards go in and two stay, because the first two are equal.
    EXPECT_EQ(cards.size(), 2);
    EXPECT_TRUE(cards.contains(WalletAddress{kCardTo, {143, 10143}}));
    // Equality looks at the order of the chains, so cards built by hand have to list them as the
    // reader does, lowest first.
    EXPECT_FALSE(cards.contains(WalletAddress{kCardTo, {10143, 143}}));
    // Fills the address into both the sentence and the JSON, so that just the chain list varies.
    const auto card = [&](const QString &ids) {
        return WalletAddress::of(QStringLiteral("My wallet address is %1.\nWallet address: {\"a\":\"%1\",\"c\":%2}")
                                     .arg(kCardTo, ids));
    };
    // A repeated chain refuses the card, while an unknown one is dropped as long as a known one is
    // left: [143,999999] reads as 143, and [999999] doesn't read.
    EXPECT_FALSE(card(QStringLiteral("[143,143]")));
    EXPECT_EQ(card(QStringLiteral("[10143,143]"))->chains, (std::vector<int64_t>{143, 10143}));
    EXPECT_EQ(card(QStringLiteral("[143,999999]"))->chains, (std::vector<int64_t>{143}));
    EXPECT_FALSE(card(QStringLiteral("[999999]")));
    EXPECT_FALSE(card(QStringLiteral("[]")));
    EXPECT_EQ(card(QStringLiteral("[10143,143]"))->chainWords(), QStringLiteral("Monad and Monad testnet"));
    EXPECT_EQ(card(QStringLiteral("[143]"))->receiveWords(), QStringLiteral("MON and USDC on Monad"));
    // A second address in the JSON must also stand in the sentence, so a reader sees what the card
    // carries.
    EXPECT_FALSE(WalletAddress::of(
        QStringLiteral("My wallet address is %1.\nWallet address: {\"a\":\"%1\",\"c\":[143],\"s\":\"Sol1\"}")
            .arg(kCardTo)));
    EXPECT_TRUE(WalletAddress::of(QStringLiteral("My wallet address is %1, and Sol1 on Solana.\nWallet address: "
                                                 "{\"a\":\"%1\",\"c\":[143],\"s\":\"Sol1\"}")
                                      .arg(kCardTo)));
}

TEST(WalletCards, StripsMarkerLinesFromPreviews) {
    EXPECT_EQ(pay_card::walletPreview(pay_card::kAddressAsk),
              QStringLiteral("What's your wallet address? I'd like to send you some coins."));
    EXPECT_EQ(pay_card::walletPreview(cardPayment(WalletChain::monad()).words()),
              QStringLiteral("I sent you 1.5 MON on Monad."));
    // A marker line of another kind of message stays, with its text unchanged.
    const QString souls = QStringLiteral("3 quintar\nSouls receipt: {}");
    EXPECT_EQ(pay_card::walletPreview(souls), souls);
    // Leading spaces and a missing marker line don't matter here; this test is looser than reading
    // a card.
    EXPECT_TRUE(pay_card::walletCardLike(QStringLiteral("  I'm asking for 5 MON on Monad.")));
    EXPECT_FALSE(pay_card::walletCardLike(QStringLiteral("hello")));
    EXPECT_EQ(pay_card::tidyNote(QStringLiteral("  a \n b  ")), QStringLiteral("a b"));
    // The input has 81 characters. Cutting at 80 leaves a space at the end, which is trimmed too,
    // so 79 remain.
    EXPECT_EQ(pay_card::tidyNote(QString(79, QLatin1Char('x')) + QStringLiteral(" y")).size(), 79);
}

} // namespace
} // namespace quorvel::wallet
