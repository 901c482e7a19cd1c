/*
 * Holds the built-in tables of chains and assets and finds entries in them by id, chain or
 * contract address. The tables nest: known() starts from connectable() and adds the testnet
 * entries, and lookups such as of(), ofId() and token() scan known() and return a copy or nothing.
 * The address helpers bring typed text into one checksummed form and compare without regard to
 * letter case, which the token lookup relies on.
 */
#include "quorvel_messaging/wallet/known_chains.h"

#include "quorvel_messaging/wallet/amounts.h"
#include "stelvane_crypto/account_crypto.h"

#include <QRegularExpression>

namespace quorvel::wallet {

const WalletChain &WalletChain::monad() {
    static const WalletChain c{143,
                               QStringLiteral("Monad"),
                               {QStringLiteral("https://rpc.monad.xyz"), QStringLiteral("https://rpc1.monad.xyz"),
                                QStringLiteral("https://rpc3.monad.xyz")},
                               QStringLiteral("https://monadscan.com"),
                               QStringLiteral("Monadscan")};
    return c;
}

const WalletChain &WalletChain::monadTestnet() {
    static const WalletChain c{10143, QStringLiteral("Monad testnet"), {QStringLiteral("https://testnet-rpc.monad.xyz")},
                               QStringLiteral("https://testnet.monadscan.com"), QStringLiteral("Monadscan")};
    return c;
}

std::vector<WalletChain> WalletChain::connectable() { return {monad()}; }

std::vector<WalletChain> WalletChain::known() {
    std::vector<WalletChain> out = connectable();
    // The comparison goes by id alone, so a testnet already among the connectable chains isn't
    // listed twice.
    if (std::find(out.begin(), out.end(), monadTestnet()) == out.end())
        out.push_back(monadTestnet());
    return out;
}

std::optional<WalletChain> WalletChain::of(int64_t id) {
    for (const WalletChain &c : known())
        if (c.id == id)
            return c;
    return std::nullopt;
}

// False for the zero address and true for any other text; the form of the address isn't checked
// here.
bool WalletChain::spendable(const QString &address) { return !EthAddress::same(address, EthAddress::kZero); }

std::vector<WalletAsset> WalletAsset::connectable() {
    return {{WalletChain::monad(), QStringLiteral("MON"), QStringLiteral("Monad"), 18, std::nullopt},
            {WalletChain::monad(), QStringLiteral("USDC"), QStringLiteral("USD Coin"), 6,
             QStringLiteral("0x754704Bc059F8C67012fEd69BC8A327a5aafb603")}};
}

std::vector<WalletAsset> WalletAsset::known() {
    std::vector<WalletAsset> out = connectable();
    // nativeOfAll reads connectable() only. Calling nativeOf here would come back into known() and
    // recurse without end.
    if (!nativeOfAll(WalletChain::monadTestnet()))
        out.push_back({WalletChain::monadTestnet(), QStringLiteral("MON"), QStringLiteral("Monad"), 18, std::nullopt});
    out.push_back({WalletChain::monadTestnet(), QStringLiteral("QNTAR"), QStringLiteral("Quintar"), 18,
                   quintarToken()});
    return out;
}

std::vector<WalletAsset> WalletAsset::builtIn() {
    // Both lookups succeed because known() puts these two testnet assets in the list itself; the
    // dereference depends on that.
    return {nativeOf(WalletChain::monadTestnet()), *token(10143, quintarToken())};
}

// Throws for a chain outside known(), so callers pass a built-in one.
WalletAsset WalletAsset::nativeOf(const WalletChain &chain) {
    for (const WalletAsset &a : known())
        if (a.chain == chain && !a.contract)
            return a;
    throw std::logic_error("a built-in chain without a native coin");
}

std::optional<WalletAsset> WalletAsset::nativeOfAll(const WalletChain &chain) {
    for (const WalletAsset &a : connectable())
        if (a.chain == chain && !a.contract)
            return a;
    return std::nullopt;
}

std::optional<WalletAsset> WalletAsset::ofId(const QString &id) {
    for (const WalletAsset &a : known())
        if (a.id() == id)
            return a;
    return std::nullopt;
}

std::vector<WalletAsset> WalletAsset::on(const WalletChain &chain) {
    std::vector<WalletAsset> out;
    for (const WalletAsset &a : connectable())
        if (a.chain == chain)
            out.push_back(a);
    return out;
}

std::optional<WalletAsset> WalletAsset::token(int64_t chainId, const QString &address) {
    for (const WalletAsset &a : known())
        if (a.chain.id == chainId && a.contract && EthAddress::same(*a.contract, address))
            return a;
    return std::nullopt;
}

// The chain id alone for a native coin ("143"), or chain id, colon and contract for a token. The
// contract is lower-cased so that two spellings of one address give the same id, which operator==
// compares.
QString WalletAsset::id() const {
    if (!contract)
        return QString::number(chain.id);
    return QString::number(chain.id) + QLatin1Char(':') + contract->toLower();
}

QString WalletAsset::amount(const BigInt &value) const {
    return chains::coinsWords(value, decimals) + QLatin1Char(' ') + label();
}

QString quintarToken() {
    static const QString token = EthAddress::checksummed(QStringLiteral("0x5ee9e7ee6c40d2bb7a3d8c4b8b0e2e7a4f0c7f1d"));
    return token;
}

namespace EthAddress {

// Accepts 40 hex digits after a lower-case "0x" and returns them checksummed. Digits all in one
// case carry no checksum and pass as they are; mixed case must match the checksum exactly, so a
// mistyped letter or digit is likely to be caught.
std::optional<QString> tidy(const QString &text) {
    static const QRegularExpression shape(QStringLiteral("^0x[0-9a-fA-F]{40}\\z"));
    const QString t = text.trimmed();
    if (!shape.match(t).hasMatch())
        return std::nullopt;
    const QString sum = checksummed(t);
    const QString digits = t.mid(2);
    if (digits == digits.toLower() || digits == digits.toUpper() || t == sum)
        return sum;
    return std::nullopt;
}

// Drops the first two characters unread, so the address must already have its prefix; without one,
// two digits would be lost.
QString checksummed(const QString &address) {
    return stelvane::crypto::AccountCrypto::checksummed(address.mid(2).toLower().prepend(QStringLiteral("0x")));
}

// Lower-cased before the match, so capital digits and a "0X" prefix are accepted too.
std::optional<QString> hash(const QString &text) {
    static const QRegularExpression shape(QStringLiteral("^0x[0-9a-f]{64}\\z"));
    const QString t = text.trimmed().toLower();
    if (!shape.match(t).hasMatch())
        return std::nullopt;
    return t;
}

// A 42-character address becomes 11 characters: six, an ellipsis, four. Text under 12 characters
// is returned whole, since cutting it would save nothing.
QString shortForm(const QString &address) {
    if (address.size() < 12)
        return address;
    return address.left(6) + QChar(0x2026) + address.right(4);
}

bool same(const QString &a, const QString &b) { return a.toLower() == b.toLower(); }

} // namespace EthAddress

} // namespace quorvel::wallet
