/*
 * Pins which spellings of addresses, hashes and asset ids are accepted, and how amounts are
 * worded. The address test derives its variants from one mixed-case constant, and the lookup test
 * uses that constant again to reach a token both by id and by address. Neither test changes shared
 * state, so they can run in either order.
 */
#include "quorvel_messaging/wallet/known_chains.h"

#include <gtest/gtest.h>

namespace quorvel::wallet {
namespace {

const QString kKnownUsdc = QStringLiteral("0x754704Bc059F8C67012fEd69BC8A327a5aafb603");

TEST(EthAddress, TidiesOnlyAddressesWithARightOrNoChecksum) {
    EXPECT_EQ(EthAddress::tidy(QStringLiteral("  ") + kKnownUsdc.toLower() + QStringLiteral("\t")), kKnownUsdc);
    EXPECT_EQ(EthAddress::tidy(QStringLiteral("0x") + kKnownUsdc.mid(2).toUpper()), kKnownUsdc);
    EXPECT_EQ(EthAddress::tidy(kKnownUsdc), kKnownUsdc);
    QString flipped = kKnownUsdc;
    flipped[8] = flipped[8].toLower(); // the "B" of 0x754704Bc
    // Guards the next check: if that character were a digit, lowering it would change nothing and
    // a valid address would be expected to fail.
    ASSERT_NE(flipped, kKnownUsdc);
    EXPECT_FALSE(EthAddress::tidy(flipped));
    // A capital "0X" is refused here though hash() takes it, so the all-capitals case above raises
    // only what follows the prefix.
    EXPECT_FALSE(EthAddress::tidy(QStringLiteral("0X") + kKnownUsdc.mid(2)));
    EXPECT_FALSE(EthAddress::tidy(kKnownUsdc.left(41)));
    EXPECT_FALSE(EthAddress::tidy(kKnownUsdc + QStringLiteral("0")));
    EXPECT_EQ(EthAddress::hash(QStringLiteral(" 0X") + QString(64, QLatin1Char('A'))),
              QStringLiteral("0x") + QString(64, QLatin1Char('a')));
    EXPECT_FALSE(EthAddress::hash(QStringLiteral("0x") + QString(63, QLatin1Char('a'))));
    EXPECT_EQ(EthAddress::shortForm(kKnownUsdc), QStringLiteral("0x7547…b603"));
    // Eleven characters stay whole: six in front, the ellipsis and four behind would be just as
    // long.
    EXPECT_EQ(EthAddress::shortForm(QStringLiteral("0x123456789")), QStringLiteral("0x123456789"));
    EXPECT_FALSE(WalletChain::spendable(QStringLiteral("0x") + QString(40, QLatin1Char('0'))));
    EXPECT_TRUE(WalletChain::spendable(kKnownUsdc));
}

TEST(KnownChains, LooksUpChainsAndAssets) {
    EXPECT_FALSE(WalletChain::of(1));
    EXPECT_EQ(WalletChain::of(10143)->name, QStringLiteral("Monad testnet"));
    EXPECT_EQ(WalletChain::monad().caip(), QStringLiteral("eip155:143"));
    EXPECT_EQ(WalletAsset::ofId(QStringLiteral("143"))->label(), QStringLiteral("MON on Monad"));
    EXPECT_EQ(WalletAsset::ofId(QStringLiteral("143:") + kKnownUsdc.toLower())->symbol, QStringLiteral("USDC"));
    // An id matches only with its address in lowercase, while token() below also finds the
    // capitals.
    EXPECT_FALSE(WalletAsset::ofId(QStringLiteral("143:") + kKnownUsdc));
    EXPECT_TRUE(WalletAsset::on(WalletChain::monadTestnet()).empty());
    const auto own = WalletAsset::builtIn();
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].label(), QStringLiteral("MON on Monad testnet"));
    EXPECT_EQ(own[1].label(), QStringLiteral("QNTAR on Monad testnet"));
    EXPECT_EQ(WalletAsset::token(143, kKnownUsdc.toUpper().replace(QStringLiteral("0X"), QStringLiteral("0x")))->name,
              QStringLiteral("USD Coin"));
    const WalletAsset mon = WalletAsset::nativeOf(WalletChain::monad());
    EXPECT_EQ(mon.amount(0), QStringLiteral("0 MON on Monad"));
    EXPECT_EQ(mon.amount(1), QStringLiteral("0.000000000000000001 MON on Monad"));
    // Six decimals: 1500000 / 10^6 = 1.5, with trailing zeros dropped.
    EXPECT_EQ(WalletAsset::ofId(QStringLiteral("143:") + kKnownUsdc.toLower())->amount(1500000),
              QStringLiteral("1.5 USDC on Monad"));
}

} // namespace
} // namespace quorvel::wallet
