/*
 * Holds the two chain records the code knows, Monad testnet and Monad, and builds explorer links
 * from them. The testnet record carries the RPC addresses, the token and the bridge contracts; the
 * main one sets none of these, so its tokenPage(), holdingsPage() and bridgeVersion() answer
 * nothing. Both records are built once, on first use, and of() and withContracts() hand out
 * copies.
 */
#include "quorvel_messaging/quintar/quintar_chain.h"

namespace quorvel::quintar {

namespace EthAddress = wallet::EthAddress;

namespace {

// Bridge contracts (build settings): the current one first.
QString bridgeAddress(int n) {
    // n must be 0 to 3. currentBridge() and the testnet record's bridge field use index 0, so the
    // order here and the version list in makeTestnet() have to change together.
    static const char *const raw[] = {"0x7a1c0b9e3f2d4c5b6a798897a6b5c4d3e2f1a0b9",
                                      "0x1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e",
                                      "0x2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f",
                                      "0x3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60"};
    return EthAddress::checksummed(QString::fromLatin1(raw[n]));
}

QuintarChain makeTestnet() {
    const wallet::WalletChain &w = wallet::WalletChain::monadTestnet();
    QuintarChain c;
    c.chainId = 10143;
    c.network = QStringLiteral("Monad testnet");
    c.rpcs = w.rpcs;
    c.token = wallet::quintarToken();
    c.bridge = bridgeAddress(0);
    c.bridges = {{bridgeAddress(0), QStringLiteral("2")},
                 {bridgeAddress(1), QStringLiteral("1")},
                 {bridgeAddress(2), QStringLiteral("1")},
                 {bridgeAddress(3), QStringLiteral("1")}};
    c.explorer = w.explorer;
    c.explorerName = w.explorerName;
    return c;
}

QuintarChain makeMain() {
    const wallet::WalletChain &w = wallet::WalletChain::monad();
    QuintarChain c;
    c.chainId = 143;
    c.network = QStringLiteral("Monad");
    c.walletChain = w;
    c.explorer = w.explorer;
    c.explorerName = w.explorerName;
    return c;
}

} // namespace

const QuintarChain &QuintarChain::testnet() {
    static const QuintarChain c = makeTestnet();
    return c;
}

QString QuintarChain::currentBridge() { return bridgeAddress(0); }

// 10143 gives the testnet record, 143 the main one, and another id nothing.
std::optional<QuintarChain> QuintarChain::of(int64_t chainId) {
    static const QuintarChain main = makeMain();
    for (const QuintarChain *c : {&testnet(), &main})
        if (c->chainId == chainId)
            return *c;
    return std::nullopt;
}

// Both fields are replaced even when the argument is null, so a null bridge clears the built-in
// one. The bridges list and the rest stay those of the testnet.
QuintarChain QuintarChain::withContracts(const std::optional<QString> &bridge, const std::optional<QString> &token) {
    QuintarChain c = testnet();
    const auto tidied = [](const std::optional<QString> &a) -> std::optional<QString> {
        if (!a)
            return std::nullopt;
        // An address that tidy() gives nothing for is kept as it came instead of being dropped.
        return EthAddress::tidy(*a).value_or(*a);
    };
    c.bridge = tidied(bridge);
    c.token = tidied(token);
    return c;
}

std::optional<QString> QuintarChain::bridgeVersion(const QString &address) const {
    for (const QuintarBridgeAt &b : bridges)
        if (EthAddress::same(b.address, address))
            return b.version;
    return std::nullopt;
}

std::optional<QString> QuintarChain::tokenPage() const {
    if (!token)
        return std::nullopt;
    return explorer + QStringLiteral("/token/") + *token;
}

std::optional<QString> QuintarChain::holdingsPage(const QString &address) const {
    if (!token)
        return std::nullopt;
    return explorer + QStringLiteral("/token/") + *token + QStringLiteral("?a=") + address;
}

} // namespace quorvel::quintar
