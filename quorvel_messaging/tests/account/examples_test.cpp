// The exact examples of the account and profile rules.

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/tests/account/test_words.h"
#include "quorvel_messaging/account/password_key.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/net/lookup_budget.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::testing::waitFor;
using stelvane::crypto::NetCrypto;

namespace {

using quorvel::testing::kWords;

TEST(AccountExamples, AddressAndSignedBody) {
    const AccountKeyset keys = Account::keysOf(kWords);
    // The mixed case is the address checksum, so the comparison is deliberately case-sensitive.
    EXPECT_EQ(keys.address, QStringLiteral("0x9858EfFD232B4033E47d90003D41EC34EcaEda94"));
    const Json r = Account::signedRequest(QStringLiteral("acct-devices"), QStringLiteral("devices"), keys,
                                          QStringLiteral("by"), 1700000000000, Json{{"remove", "d1"}});
    EXPECT_EQ(r["dir"], "acct-devices");
    // Keys in the order op, a, by, at, then the fields; "at" is a number.
    EXPECT_EQ(r["body"].get<std::string>(),
              R"({"op":"devices","a":"0x9858EfFD232B4033E47d90003D41EC34EcaEda94","by":"by","at":1700000000000,"remove":"d1"})");
    // 130 hex digits are the 65 bytes of a recoverable signature, from which the next check gets
    // the signer's address without being given a key.
    EXPECT_EQ(r["sig"].get<std::string>().size(), 130u);
    EXPECT_EQ(stelvane::crypto::AccountCrypto::signer(QByteArray::fromStdString(r["body"].get<std::string>()),
                                                      NetCrypto::unhex(stelvane::toQString(r["sig"].get<std::string>()))),
              keys.address);
}

TEST(AccountExamples, DeviceName) {
    // "localhost" and an empty name tell the user nothing, so both fall back to the plain label.
    EXPECT_EQ(AppAccountProfiles::deviceNameFor(QStringLiteral("localhost")), QStringLiteral("Windows PC"));
    EXPECT_EQ(AppAccountProfiles::deviceNameFor(QString()), QStringLiteral("Windows PC"));
    EXPECT_EQ(AppAccountProfiles::deviceNameFor(QStringLiteral("desk")), QString::fromUtf8("Windows PC \u00B7 desk"));
}

// Each refused header breaks a limit by the smallest step: m under 65536, t over 10, p outside 1
// to 4, a salt under 16 bytes. The accepted one sits on the upper limits and is really derived; m
// counts KiB, so that single case needs 256 MiB.
TEST(AccountExamples, KdfHeaderLimits) {
    const QString salt16 = QString::fromLatin1(QByteArray(16, 's').toBase64());
    const QString salt15 = QString::fromLatin1(QByteArray(15, 's').toBase64());
    auto header = [](int m, int t, int p, const QString &s) {
        return Json{{"v", 1}, {"k", "argon2id"}, {"m", m}, {"t", t}, {"p", p}, {"s", stelvane::toStd(s)}};
    };
    struct Case {
        Json h;
        bool gives;
    } cases[] = {
        {header(65535, 3, 1, salt16), false}, {header(65536, 11, 1, salt16), false},
        {header(65536, 3, 0, salt16), false}, {header(65536, 3, 5, salt16), false},
        {header(65536, 3, 1, salt15), false}, {Json{{"v", 2}, {"k", "argon2id"}, {"m", 65536}, {"t", 3}, {"p", 1}}, false},
        {header(262144, 10, 4, salt16), true},
    };
    for (const Case &c : cases) {
        const auto key = waitFor(PasswordKey::forKdf(c.h, QStringLiteral("pw")));
        EXPECT_EQ(key.has_value(), c.gives) << c.h.dump();
        if (key) {
            EXPECT_EQ(key->k.size(), 32);
        }
    }
    EXPECT_FALSE(PasswordKey::fromJson(QString()).has_value());
    // Here "k" is present but is a number, which must give no key rather than an error.
    EXPECT_FALSE(PasswordKey::fromJson(QStringLiteral("{\"k\":1}")).has_value());
    PasswordKey k;
    k.k = QByteArray(32, 'k');
    k.s = QByteArray(16, 's');
    const auto back = PasswordKey::fromJson(k.toJson());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->k, k.k);
    // m was never set on k, so this also pins the default cost that a stored key carries.
    EXPECT_EQ(back->m, 65536);
}

// The first list is kept as it is, and the second adds only objects whose "s" is a new string: "a"
// is a duplicate, "x" is no object and 3 is no string, which leaves "b".
TEST(AccountExamples, UnionKeepsListAndAddsNewMaps) {
    const Json got = Account::unionOf(Json::parse(R"([{"s":"a"}])"),
                                      Json::parse(R"([{"s":"a"},{"s":"b"},"x",{"s":3}])"), "s");
    EXPECT_EQ(got, Json::parse(R"([{"s":"a"},{"s":"b"}])"));
}

TEST(AccountExamples, RemovalProvenFromTenMinutesBeforeJoining) {
    const AccountKeyset keys = Account::keysOf(kWords);
    const qint64 joined = 1'700'000'600'000;
    // Keeps only body and sig of a signed request, the two parts a device needs to check a removal
    // for itself.
    auto removal = [&](qint64 at, const char *op, const char *device, const AccountKeyset &by) {
        const Json r = Account::signedRequest(QStringLiteral("acct-devices"), QString::fromLatin1(op), by,
                                              QString(), at, Json{{"remove", device}});
        return Json{{"body", r["body"]}, {"sig", r["sig"]}};
    };
    const AccountKeyset other = Account::keysOf(stelvane::crypto::AccountCrypto::newWords());
    // A removal counts from 600000 ms before joining, inclusive, so one more millisecond makes it
    // too old; later ones count too. It must also be the "devices" operation, name this very
    // device, and be signed by this account: the one from other carries a valid signature, but of
    // the wrong address. A body without a signature proves nothing.
    struct Case {
        Json removed;
        bool proven;
    } cases[] = {
        {removal(joined - 600000, "devices", "me", keys), true},
        {removal(joined - 600001, "devices", "me", keys), false},
        {removal(joined + 5, "devices", "me", keys), true},
        {removal(joined, "wasnt", "me", keys), false},
        {removal(joined, "devices", "other", keys), false},
        {Json{{"body", removal(joined, "devices", "me", other)["body"]}, {"sig", removal(joined, "devices", "me", other)["sig"]}}, false},
        {Json{{"body", "{}"}}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Account::removalProven(c.removed, keys.address, QStringLiteral("me"), joined), c.proven)
            << c.removed.dump();
}

TEST(AccountExamples, DeviceList) {
    // Entries are read leniently: "x" is skipped, the numbers 7 and 12 become text, and a numeric
    // "h" is taken as absent. The entry whose id equals the second argument is marked as this
    // device.
    const auto list = AccountDevice::list(Json::parse(R"(["x",{"d":7,"n":"PC","h":5,"at":12},{"d":"me"}])"),
                                          QStringLiteral("me"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, QStringLiteral("7"));
    EXPECT_EQ(list[0].hubDevice, QString());
    EXPECT_EQ(list[0].addedAt, QStringLiteral("12"));
    EXPECT_TRUE(list[1].here);
    EXPECT_TRUE(AccountDevice::list(Json(), QStringLiteral("me")).empty());
}

TEST(ProfileExamples, UsernameRule) {
    // The length runs from 3 to 20, so the names of 20 and 21 letters sit on either side of the
    // limit. Spaces, leading @ signs and capitals are tidied before judging, which is why "
    // @@Alice " passes.
    struct Case {
        const char *name;
        bool good;
    } cases[] = {{"ab", false},          {"a..b", false},      {"abc", true},
                 {"a.bc", true},         {"a_bc", true},       {"abcdefghijklmnopqrst", true},
                 {"abcdefghijklmnopqrstu", false}, {" @@Alice ", true}, {"_abc", false},
                 {"ab-c", false}};
    for (const Case &c : cases)
        EXPECT_EQ(me::goodUsername(QString::fromLatin1(c.name)), c.good) << c.name;
    EXPECT_EQ(me::tidyHandle(QStringLiteral("  @@Alice ")), QStringLiteral("alice"));
    // Unlike tidyHandle, bareName keeps the capitals, and it also drops a space after the @ signs.
    EXPECT_EQ(names::bareName(QStringLiteral(" @@ Alice ")), QStringLiteral("Alice"));
    // The hash covers the tidied name behind a fixed prefix, so "@Alice" and "alice" share one key
    // and name keys can't coincide with handle keys.
    EXPECT_EQ(me::nameKeyOf(QStringLiteral("@Alice")),
              NetCrypto::hex(NetCrypto::sha256(QByteArrayLiteral("quorvel-name v1|alice"))));
    EXPECT_EQ(me::handleKey(QStringLiteral("x"), QStringLiteral("@Al")),
              NetCrypto::hex(NetCrypto::sha256(QByteArrayLiteral("quorvel-handle v1|x|al"))));
}

TEST(ProfileExamples, LookupBudgetShares) {
    // Each row is device count, lookups per device, and the part open to requests. The rows fit 30
    // divided by the count, rounded down but at least 2: 4 devices get 7, and 40 still get 2.
    // Requests get that less a third, with at least one held back: 7 leaves 5, and 2 leaves 1.
    const int shares[][3] = {{1, 30, 20}, {2, 15, 10}, {3, 10, 7}, {4, 7, 5},  {5, 6, 4},  {6, 5, 4},
                             {7, 4, 3},   {8, 3, 2},   {10, 3, 2}, {11, 2, 1}, {40, 2, 1}};
    LookupBudget b;
    for (const auto &s : shares) {
        const int n = s[0];
        b.devices = [n] { return std::optional<int>(n); };
        EXPECT_EQ(b.perDevice(), s[1]) << n;
        EXPECT_EQ(b.forRequests(), s[2]) << n;
    }
    // A count of zero is treated as one device, which also avoids dividing by it.
    b.devices = [] { return std::optional<int>(0); };
    EXPECT_EQ(b.perDevice(), 30);
}

TEST(ProfileExamples, LookupBudgetWindowAndRefusal) {
    stelvane::FakeClock clock;
    LookupBudget b;
    const qint64 first = clock.nowMs();
    // Thirty lookups one second apart use up the whole share of a single device.
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(b.may(true)) << i;
        b.took();
        clock.advance(1000);
    }
    EXPECT_FALSE(b.may(true));
    // The window slides: a place frees one hour after the oldest lookup, not after the latest.
    EXPECT_EQ(b.nextFree(true), first + 3'600'000);
    b.refused();
    const qint64 refusedAt = clock.nowMs();
    // A refusal outweighs the window. It comes 30 seconds after the first lookup, so its hour ends
    // 30 seconds later than the window's, while freesBy still reports the window alone.
    EXPECT_GE(b.nextFree(true), refusedAt + 3'600'000);
    EXPECT_EQ(b.refusedUntil(), refusedAt + 3'600'000);
    EXPECT_EQ(b.freesBy(), first + 3'600'000);
    // A clock set back by a day drops the times and pulls the refusal back.
    clock.setWallMs(clock.nowMs() - 86'400'000);
    EXPECT_TRUE(b.refusedUntil().has_value());
    // Left alone, the refusal would now lie 25 hours ahead; it is cut to one hour from the new
    // time.
    EXPECT_EQ(*b.refusedUntil(), clock.nowMs() + 3'600'000);
    b.clear();
    EXPECT_TRUE(b.may(true));
}

TEST(ProfileExamples, HandlesNumbersAndNetworks) {
    // Mastodon handles need a user part and a server with a dot, and Bluesky handles need a dotted
    // name.
    struct Case {
        const char *network, *handle;
        bool fits;
    } cases[] = {{"mastodon", "al@mastodon.social", true}, {"mastodon", "@mastodon.social", false},
                 {"mastodon", "al@localhost", false},       {"bluesky", "al.bsky.social", true},
                 {"bluesky", "al", false},                  {"x", "al_x.y-z", true},
                 {"x", "al x", false},                      {"github", QByteArray(65, 'a').constData(), false}};
    for (const Case &c : cases)
        EXPECT_EQ(me::handleFits(QString::fromLatin1(c.network), QString::fromLatin1(c.handle)), c.fits) << c.handle;
    // Ten digits without a plus are read as a North American number and get +1; a number with a
    // plus keeps its own country code.
    EXPECT_EQ(me::tidyNumber(QStringLiteral(" (555) 123-4567 ")), QStringLiteral("+15551234567"));
    EXPECT_EQ(me::tidyNumber(QStringLiteral("+44 20 7946 0958")), QStringLiteral("+442079460958"));
    EXPECT_EQ(me::tidyNumber(QStringLiteral("call me")), QString());
    EXPECT_TRUE(me::numberFits(QStringLiteral("+15551234567")));
    // The North American plan has no area code starting with 0, so the right length alone is not
    // enough.
    EXPECT_FALSE(me::numberFits(QStringLiteral("+10551234567")));
    EXPECT_EQ(me::networkOf(QStringLiteral("mastodon")).name, QStringLiteral("Mastodon"));
    // An unknown id yields a usable entry instead of failing, so callers can't tell from the
    // result's presence that the network was unknown.
    EXPECT_EQ(me::networkOf(QStringLiteral("nowhere")).id, QStringLiteral("discord"));
}

TEST(ProfileExamples, Base58AndDidKey) {
    EXPECT_EQ(Base58::encode(QByteArray(1, '\0')), QStringLiteral("1"));
    // Each leading zero byte becomes a "1" of its own, and the value 1 is written "2", the
    // alphabet's second sign. The explicit length keeps the zero bytes from ending the literal.
    EXPECT_EQ(Base58::encode(QByteArray("\0\0\x01", 3)), QStringLiteral("112"));
    EXPECT_EQ(Base58::encode(QByteArrayLiteral("hello world")), QStringLiteral("StV1DL6CwTryKyV"));
    const auto keys = stelvane::crypto::NetKeys::generate();
    const QString did = Did::ofKey(keys.publicKey());
    // This is how a did:key for a P-256 key begins, so it pins both the key type prefix and the
    // Base58 coding.
    EXPECT_TRUE(did.startsWith(QLatin1String("did:key:zDn"))) << did.toStdString();
    EXPECT_EQ(Did::keyOf(did), keys.publicKey());
    // Length and first byte are those of an uncompressed point, but the coordinates are not
    // accepted, so the check goes beyond the shape.
    EXPECT_THROW(Did::ofKey(QByteArray(65, '\x04')), std::invalid_argument);
}

} // namespace
