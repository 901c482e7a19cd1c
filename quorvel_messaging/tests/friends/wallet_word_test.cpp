/*
 * Checks wallet words, in which a friend signs an address for one chain, and the link for adding
 * someone. A word is signed with a test account's keys, turned into JSON and read back, with
 * malformed fields refused. The friend list then gives the address only for the chain named and
 * only if the signature fits the id of the friend who holds it.
 */
#include "friends_fixture.h"

#include "quorvel_messaging/wallet/wallet_word.h"
#include "quorvel_messaging/net/site_host.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace friends_testing;

const QString kLowerAddress = QStringLiteral("0x52908400098527886e0f7030069857d2e4169ee7");

WalletWord signedWord(const TestAccount &who, qint64 chain) {
    WalletWord w;
    w.chain = chain;
    w.address = *wallet::EthAddress::tidy(kLowerAddress);
    w.at = 1'700'000'000'000LL;
    // Signed last, because the signed text is built from the address, id, chain and time; a change
    // to one of them afterwards would spoil the signature.
    w.signature = NetCrypto::sign(who.keys, WalletWord::signedBytes(w.address, who.id(), chain, w.at));
    return w;
}

TEST(WalletWordTest, SignedTextAndReading) {
    // The address is signed in lower case, 0xABcd as 0xabcd, so the case it is written in doesn't
    // affect the signature.
    EXPECT_EQ(WalletWord::signedBytes("0xABcd", QString(32, QLatin1Char('a')), 1, 77),
              QByteArray("quorvel-wallet v1\n") + QByteArray(32, 'a') + "\n1\n0xabcd\n77");
    const TestAccount who;
    Json m = signedWord(who, 1).toJson();
    m["a"] = stelvane::toStd(kLowerAddress);
    const auto w = WalletWord::fromJson(m);
    ASSERT_TRUE(w);
    // The JSON carried the lower-case address; reading puts the checksummed form back.
    EXPECT_EQ(w->address, wallet::EthAddress::checksummed(kLowerAddress));
    EXPECT_NE(w->address, kLowerAddress);
    struct Case {
        const char *what;
        const char *key;
        Json value;
    } cases[] = {
        {"65-byte signature", "s", QByteArray(65, 'x').toBase64().toStdString()},
        {"101 characters", "s", std::string(101, 'A')},
        {"not base64", "s", "!!!"},
        {"t of 0", "t", 0},
        {"c as a fraction", "c", 1.5},
    };
    for (const Case &c : cases) {
        // Each case spoils one field of a word that was just read without trouble, so the refusal
        // can only come from that field.
        Json bad = m;
        bad[c.key] = c.value;
        EXPECT_FALSE(WalletWord::fromJson(bad)) << c.what;
    }
}

TEST(WalletWordTest, AFriendsWalletCountsOnlyOnItsChainAndWhileItChecks) {
    stelvane::FakeClock clock;
    Side maya{QStringLiteral("maya")};
    TestAccount noor;
    noor.name = QStringLiteral("noor");
    Buddy b = recordOf(noor, "yes");
    b.wallet = signedWord(noor, 143).toJson();
    Buddy forged = recordOf(TestAccount{}, "yes");
    forged.wallet = signedWord(noor, 143).toJson(); // signed by someone else
    maya.port->stored = buddiesToText({b, forged});
    stelvane::testing::waitFor(maya.list->load());
    EXPECT_EQ(maya.list->walletOf(noor.id(), 143), wallet::EthAddress::checksummed(kLowerAddress));
    EXPECT_FALSE(maya.list->walletOf(noor.id(), 1));
    EXPECT_FALSE(maya.list->walletOf(forged.id, 143));
}

TEST(AddMeLink, NamesTheIdAndAGoodRelay) {
    const QString id(32, QLatin1Char('a'));
    const QString base = siteOrigin() + QStringLiteral("/add/maya");
    EXPECT_EQ(add_link::addMeLink("maya", id, QStringLiteral("  Relay.Example.ORG ")),
              base + "#" + id + "@relay.example.org");
    // A relay that is no good host name is dropped and the id stays.
    EXPECT_EQ(add_link::addMeLink("maya", id, QStringLiteral("bad host!")), base + "#" + id);
    // An id in upper case or one character short is left out, and a good relay goes with it, so
    // the fragment never names a relay alone.
    EXPECT_EQ(add_link::addMeLink("maya", id.toUpper(), std::nullopt), base);
    EXPECT_EQ(add_link::addMeLink("maya", id.left(31), QStringLiteral("relay.example.org")), base);
}

} // namespace
} // namespace quorvel
