// The "Verified on Monad" pill against a real local EVM node holding a names
// contract: the node's own blocks, receipts and logs are what the pill reads.

#include "quorvel_messaging/tests/wallet/chain_node.h"

#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/name_chain.h"
#include "quorvel_screens/me/faces/name_on_monad.h"
#include "quorvel_messaging/wallet/name_chain_nodes.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel::wallet {
namespace {

using stelvane::Json;
using stelvane::crypto::NetCrypto;
using stelvane::testing::pumpUntil;

const QString kWords = QStringLiteral("test test test test test test test test test test test junk");
const QString kSender = QStringLiteral("0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"); // index 0 of those words
const QString kContract = QStringLiteral("0x00000000000000000000000000000000000000c0");
const QString kExplorer = QStringLiteral("https://explorer.test");

// A names contract as small as it gets, in EVM code. holderOf(key), selector
// 0xfe6a9a8c, answers the six words kept for the key (all zero: no holder).
// Any other call claims: calldata = selector, key, then the six words of the
// record (offset 0x60, id, time, 33, the key's 33 bytes); the time word is
// the block's, and the claim logs (claim event, key, id word).
//   if selector == 0xfe6a9a8c: base = keccak(key); return sload(base + 0..5)
//   else: base = keccak(key); sstore(base + i, word i), word 2 = timestamp;
//         log3(claim event, key, word 1)
const char *const kTinyNames =
    "0x60003560e01c63fe6a9a8c14607557600435600052602060002060243581600001556044358160010155428160020155608435816003"
    "015560a435816004015560c43581600501556044356004357fb1947c4d0ce8f7bb93560a42135d90d296d74a39e8f24a83ee77ec1cf5f9"
    "95f160006000a3005b600435600052602060002080600001546000528060010154602052806002015460405280600301546060528060"
    "040154608052806005015460a05260c06000f3";

QString word(const QByteArray &bytes) { return QString::fromLatin1(bytes.leftJustified(32, '\0').toHex()); }

// The claim of nameKey for the holder of publicKey (33 bytes).
QString claimInput(const QString &nameKey, const QByteArray &publicKey) {
    const QByteArray id = NetCrypto::sha256(publicKey).left(16);
    QString data = QStringLiteral("0x00000001") + nameKey;
    data += QStringLiteral("%1").arg(0x60, 64, 16, QLatin1Char('0'));
    data += word(id);
    data += word(QByteArray());
    data += QStringLiteral("%1").arg(33, 64, 16, QLatin1Char('0'));
    data += word(publicKey.left(32)) + word(publicKey.mid(32));
    return data;
}

// The node's reads, counted by method.
class CountedReads : public NameChainReads {
public:
    explicit CountedReads(std::shared_ptr<NameChainNodes> nodes) : _nodes(std::move(nodes)) {}
    QCoro::Task<Json> call(QString method, Json params) override {
        asked << method;
        auto calling = _nodes->call(std::move(method), std::move(params));
        co_return co_await std::move(calling);
    }
    QString txPage(const QString &hash) const override { return _nodes->txPage(hash); }
    QString addressPage(const QString &address) const override { return _nodes->addressPage(address); }
    QStringList asked;

private:
    std::shared_ptr<NameChainNodes> _nodes;
};

TEST(MonadPillOnAChain, AClaimedNameShowsItsPillForItsHolderAndOpensTheClaim) {
    chaintest::ChainNodeOptions o;
    o.mnemonic = kWords;
    chaintest::ChainNode node(o);
    if (!node.running())
        GTEST_SKIP() << node.why().toStdString();
    ASSERT_EQ(node.call("evm_setAccountCode", Json::array({kContract.toStdString(), kTinyNames})), true);

    const QString alice = Me::nameKeyOf(QStringLiteral("@alice"));
    const QByteArray aliceKey = QByteArray::fromHex("02" + QByteArray(64, 'a'));
    const QString aliceId = QString::fromLatin1(NetCrypto::sha256(aliceKey).left(16).toHex());
    const Json sent = node.call("eth_sendTransaction",
                                Json::array({Json{{"from", kSender.toStdString()},
                                                  {"to", kContract.toStdString()},
                                                  {"gas", "0x30000"},
                                                  {"data", claimInput(alice, aliceKey).toStdString()}}}));
    ASSERT_TRUE(sent.is_string()) << sent.dump();
    const QString hash = QString::fromStdString(sent.get<std::string>());

    // A stand-in browser on the path writes down what it is asked to open.
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("opened.txt"));
    QFile script(dir.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n").toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()) + ":" + path);

    NameChain::setContract(kContract);
    WalletChain local{10143, QStringLiteral("Local"), {node.url().toString()}, kExplorer, QStringLiteral("Explorer")};
    auto reads = std::make_shared<CountedReads>(std::make_shared<NameChainNodes>(local));
    faces::MonadLinks links = faces::MonadLinks::chain();
    links.proof = [reads](QString key) { return NameChain::proof(std::move(key), reads); };
    links.txPage = [reads](const QString &h) { return reads->txPage(h); };
    links.contractPage = [reads] { return NameChain::explorerPage(*reads); };

    faces::NameOnMonadPill hers(QStringLiteral("@alice"), aliceId, links);
    EXPECT_TRUE(pumpUntil([&] { return hers.shown(); }, 20000));
    EXPECT_EQ(reads->asked.count(QStringLiteral("eth_call")), 1);
    EXPECT_EQ(hers.link(), kExplorer + QStringLiteral("/tx/") + hash);
    hers.press();
    EXPECT_TRUE(pumpUntil([&] { return QFile::exists(log); }, 10000));

    // Another holder shows none; a name nobody claimed shows none either.
    faces::NameOnMonadPill other(QStringLiteral("alice"), QString(32, u'0'), links);
    faces::NameOnMonadPill nobody(QStringLiteral("@bob"), QString(), links);
    EXPECT_TRUE(pumpUntil([&] { return reads->asked.count(QStringLiteral("eth_call")) >= 2; }, 20000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(other.shown());
    EXPECT_FALSE(nobody.shown());

    qputenv("PATH", path);
    NameChain::setContract(QString());
    QFile seen(log);
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    EXPECT_EQ(seen.readAll(), (kExplorer + QStringLiteral("/tx/") + hash + u'\n').toUtf8());
}

} // namespace
} // namespace quorvel::wallet
