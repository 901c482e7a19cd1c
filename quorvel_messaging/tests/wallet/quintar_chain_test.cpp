/*
 * Checks the table of Quintar chains: finding a chain by its id, telling a bridge's version from
 * its address, and making the explorer's page addresses.
 */
#include "quorvel_messaging/quintar/quintar_chain.h"

#include <gtest/gtest.h>

namespace quorvel::quintar {
namespace {

TEST(QuintarChain, KnowsItsChainsBridgesAndPages) {
    EXPECT_EQ(QuintarChain::of(10143)->network, QStringLiteral("Monad testnet"));
    EXPECT_EQ(QuintarChain::of(143)->walletChain->id, 143);
    EXPECT_FALSE(QuintarChain::of(1));
    const QuintarChain &t = QuintarChain::testnet();
    ASSERT_EQ(t.bridges.size(), 4u);
    // Only the digits are put in capitals, as the prefix goes back to 0x; the lookup must not
    // depend on letter case.
    EXPECT_EQ(t.bridgeVersion(QuintarChain::currentBridge().toUpper().replace(QStringLiteral("0X"), QStringLiteral("0x"))),
              QStringLiteral("2"));
    EXPECT_EQ(t.bridgeVersion(t.bridges[3].address), QStringLiteral("1"));
    EXPECT_FALSE(t.bridgeVersion(*t.token));
    // A bridge belongs to its chain: the testnet's current one is unknown to chain 143.
    EXPECT_FALSE(QuintarChain::of(143)->bridgeVersion(QuintarChain::currentBridge()));
    const QuintarChain mine = QuintarChain::withContracts(std::nullopt, t.token->toLower());
    EXPECT_EQ(mine.token, t.token); // checksummed again
    EXPECT_FALSE(mine.bridge);
    // Text that isn't an address is kept as given, not dropped.
    EXPECT_EQ(QuintarChain::withContracts(QStringLiteral("not an address"), std::nullopt).bridge,
              QStringLiteral("not an address"));
    EXPECT_EQ(*t.holdingsPage(QStringLiteral("0xabc")),
              t.explorer + QStringLiteral("/token/") + *t.token + QStringLiteral("?a=0xabc"));
    EXPECT_FALSE(QuintarChain::of(143)->tokenPage());
    EXPECT_EQ(t.txPage(QStringLiteral("0x1")), t.explorer + QStringLiteral("/tx/0x1"));
    EXPECT_EQ(t.bridges[0].toString(), t.bridges[0].address + QStringLiteral(" (2)"));
}

} // namespace
} // namespace quorvel::quintar
