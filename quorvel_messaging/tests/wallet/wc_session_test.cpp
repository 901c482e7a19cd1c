/*
 * Builds session and peer records in memory and checks what survives a trip through JSON, what is
 * refused and what is trimmed. The session tests start from one sound record, then change a single
 * field at a time. The namespace and peer tests feed in wallet-supplied JSON and look at the lists
 * and texts that come out. No relay or event loop is involved.
 */
#include "quorvel_messaging/wallet/wc/wc_crypto.h"
#include "quorvel_messaging/wallet/wc/wc_session.h"

#include <gtest/gtest.h>

namespace quorvel::wallet {
namespace {

using stelvane::Json;

WcSession sessionFixture(QString active = {}, QStringList methods = {}) {
    // The topic is derived from the same key, so key and topic agree in the record that the tests
    // then bend.
    const QByteArray key(32, '\x11');
    return WcSession({QStringLiteral("eip155:143:0x70997970C51812dc3A010C7d01b50e0d17dc79C8"),
                      QStringLiteral("eip155:143:0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC")},
                     1'800'000'000, std::move(methods), WcPeer{QStringLiteral("Rabby"), {}, {}, {}, {}}, key,
                     WcCrypto::topicOf(key), std::move(active));
}

TEST(WcSession, RoundTripsAndRefusesUnsoundRecords) {
    const WcSession plain = sessionFixture();
    const Json j = plain.toJson();
    // Empty optional parts leave no key in the record, and reading it back must still give an
    // equal session.
    EXPECT_FALSE(j.contains("c"));
    EXPECT_FALSE(j.contains("m"));
    EXPECT_EQ(WcSession::fromJson(j), plain);
    // The active address is given in lower case, yet addressOn(143) answers in the spelling of the
    // account list. Without an active address the first account on that chain wins, and a chain
    // with no account gives nothing.
    const WcSession full = sessionFixture(QStringLiteral("0x3c44cdddb6a900fa2b585dd299e03d12fa4293bc"),
                                          {QStringLiteral("personal_sign")});
    EXPECT_EQ(WcSession::fromJson(full.toJson()), full);
    EXPECT_TRUE(full.allows(QStringLiteral("personal_sign")));
    EXPECT_EQ(full.addressOn(143), QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"));
    EXPECT_EQ(plain.addressOn(143), QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8"));
    EXPECT_FALSE(plain.addressOn(10143));
    // Works on a copy, so a refusal can come only from the one key that was changed.
    const auto bent = [&](const char *key, const Json &value) {
        Json b = j;
        b[key] = value;
        return WcSession::fromJson(b);
    };
    EXPECT_FALSE(bent("t", std::string(64, '0')));
    // 62 hex digits make 31 bytes, one short of the 32-byte key; the next case has the right
    // length but no hex digits.
    EXPECT_FALSE(bent("k", std::string(62, '1')));
    EXPECT_FALSE(bent("k", std::string(64, 'z')));
    // The first entry has a leading zero in its chain number, the second an address of 39 digits
    // instead of 40.
    EXPECT_FALSE(bent("a", Json::array({"eip155:0143:0x70997970C51812dc3A010C7d01b50e0d17dc79C8",
                                        "eip155:1:0x70997970C51812dc3A010C7d01b50e0d17dc79C"})));
    EXPECT_EQ(bent("a", Json::array({"eip155:1:0x70997970C51812DC3A010C7D01B50E0D17DC79C8"}))->accounts().size(), 1);
    // The expiry second itself already counts as expired; one second earlier the session still
    // lives.
    EXPECT_FALSE(plain.expiredAt(QDateTime::fromSecsSinceEpoch(1'799'999'999)));
    EXPECT_TRUE(plain.expiredAt(QDateTime::fromSecsSinceEpoch(1'800'000'000)));
    EXPECT_EQ(plain.copyWith(std::nullopt, std::nullopt, 5).expiry(), 5);
    EXPECT_EQ(plain.copyWith(std::nullopt, std::nullopt, 5).topic(), plain.topic());
}

TEST(WcSession, ReadsNamespacesOfASettlement) {
    Json accounts = Json::array();
    for (int i = 0; i < 201; ++i)
        accounts.push_back(QStringLiteral("eip155:%1:0x70997970C51812dc3A010C7d01b50e0d17dc79C8").arg(i + 1).toStdString());
    // The 81-character method is dropped, and "personal_sign", named in both namespaces, is kept
    // once at its first place.
    const Json namespaces{
        {"eip155", {{"accounts", accounts}, {"methods", Json::array({"personal_sign", std::string(81, 'm')})}}},
        {"other", {{"accounts", Json::array({accounts[0], "eip155:143:0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"})},
                   {"methods", Json::array({"personal_sign", "eth_sendTransaction"})}}}};
    const QStringList a = WcSession::accountsOf(namespaces);
    EXPECT_EQ(a.size(), 201); // 200 of the first list, the repeat skipped, one more
    EXPECT_FALSE(a.contains(QString::fromStdString(accounts[200].get<std::string>()))); // the 201st entry
    EXPECT_EQ(a.last(), QStringLiteral("eip155:143:0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"));
    EXPECT_EQ(WcSession::methodsOf(namespaces),
              (QStringList{QStringLiteral("personal_sign"), QStringLiteral("eth_sendTransaction")}));
    EXPECT_TRUE(WcSession::accountsOf(Json::array()).isEmpty());
}

TEST(WcPeer, CleansWhatTheWalletSays) {
    // A control character, blanks and a zero-width space leave nothing visible, so the default
    // name steps in.
    EXPECT_EQ(WcPeer::fromJson(Json{{"n", "\u0001 \u200b\t"}}).name, QStringLiteral("Wallet"));
    EXPECT_EQ(WcPeer::fromJson(Json{{"n", std::string(70, 'w')}}).name.size(), 60);
    EXPECT_EQ(WcPeer::fromJson(Json{{"n", "Rab\u202eby"}}).name, QStringLiteral("Rab by"));
    const auto site = [](const std::string &url) { return WcPeer::ofMetadata(Json{{"url", url}}).url; };
    EXPECT_EQ(site("https://rabby.io"), QStringLiteral("https://rabby.io"));
    EXPECT_EQ(site("http://rabby.io"), QString());
    EXPECT_EQ(site("https://localhost"), QString());
    EXPECT_EQ(site("https://me@rabby.io"), QString());
    // An address that is too long is dropped whole, not cut as a name is, since a cut link would
    // lead elsewhere.
    EXPECT_EQ(site("https://rabby.io/" + std::string(290, 'a')), QString());
    const WcPeer meta = WcPeer::ofMetadata(Json{{"name", "Rabby"},
                                                {"icons", Json::array({"https://rabby.io/i.png"})},
                                                {"redirect", {{"universal", "https://rabby.io/wc"}}}});
    EXPECT_EQ(meta.icon, QStringLiteral("https://rabby.io/i.png"));
    EXPECT_EQ(meta.link, QStringLiteral("https://rabby.io/wc"));
    EXPECT_EQ(WcPeer::fromJson(meta.toJson()), meta);
    EXPECT_EQ(WcPeer::fromJson(Json()).name, QStringLiteral("Wallet"));
}

} // namespace
} // namespace quorvel::wallet
