/*
 * Checks signed home records and the helpers that take relay addresses and user names apart.
 * Records are made through a coroutine with a fresh key per test, turned into JSON and put to
 * check, which judges them against a time passed in rather than the real clock. The relay's own
 * HomeRecord class is run on the same record, since both sides must agree on the signed bytes. The
 * last test needs no key and runs the helpers over tables of hosts and addresses.
 */
#include "quorvel_messaging/net/home_record.h"

#include "quorvel_relay/store/home_book.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

// Serves both as the signing time and as the "now" given to check, so ages in these tests are
// exact to the millisecond.
constexpr qint64 kNow = 1'700'000'000'000LL;

class HomeRecordTest : public ::testing::Test {
protected:
    // Blocks until the signing coroutine ends. What it throws comes out here, which the refusal
    // test relies on.
    HomeRecord make(QStringList h = {QStringLiteral("wss://relay.example.org/hub")}, qint64 n = 1, qint64 t = kNow)
    {
        return waitFor(HomeRecord::make(signer, h, n, t));
    }
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
};

TEST_F(HomeRecordTest, MadeRecordsPassHereAndOnTheRelay)
{
    const HomeRecord r = make({QStringLiteral("wss://a.example/hub"), QStringLiteral("quorvel-relay://x?via=y")}, 7);
    const Json j = r.toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    // This order isn't alphabetical, so it holds only while Json keeps its keys in the order they
    // were put in.
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "a", "k", "h", "n", "t", "s"}));
    // The second and third arguments are the id and key the caller expects; nullopt leaves that
    // comparison out. The two refusals below pass a good record with a wrong expectation.
    EXPECT_TRUE(HomeRecord::check(j, std::nullopt, std::nullopt, kNow));
    EXPECT_TRUE(HomeRecord::check(j, signer->id(), QString::fromLatin1(signer->publicKey().toBase64()), kNow));
    EXPECT_FALSE(HomeRecord::check(j, QString(32, u'0'), std::nullopt, kNow));
    EXPECT_FALSE(HomeRecord::check(j, std::nullopt, QStringLiteral("AAAA"), kNow));
    // If the two sides built different bytes, a signature made here would not hold on the relay.
    EXPECT_EQ(HomeRecord::signedBytes(r.a, r.h, r.n, r.t),
              quorvel::relay::HomeRecord::signedBytes(r.a, r.h, r.n, r.t));
    const auto read = quorvel::relay::HomeRecord::read(j, kNow);
    EXPECT_TRUE(read.record) << read.why.toStdString();
}

TEST_F(HomeRecordTest, ChecksRefuseBadRecords)
{
    const Json good = make().toJson();
    auto with = [&](const char *key, Json value) {
        Json j = good;
        j[key] = std::move(value);
        return j;
    };
    const Json otherKey = NetKeys::generate().publicKey().toBase64().toStdString();
    const Json bad[] = {
        with("v", 2),
        with("a", std::string(32, 'A')),
        with("k", otherKey),              // a is not its id
        with("k", "!!!"),
        with("s", std::string(88, 'A')),  // signature does not hold
        with("h", Json::array()),
        with("h", {"a", "b", "c", "d"}),
        with("h", {"has space"}),
        with("n", 0),
        with("n", 4294967296LL),
        with("t", -1),
        with("h", {"wss://other.example/hub"}),
        Json::array(),
        Json("text"),
    };
    for (const auto &j : bad)
        EXPECT_FALSE(HomeRecord::check(j, std::nullopt, std::nullopt, kNow)) << j.dump();
}

// Each record is really signed with its own t, so age alone decides. The old edge is exclusive:
// exactly lifeMs old fails, one millisecond younger passes. Ahead of the clock, 299 seconds pass
// and 301 do not.
TEST_F(HomeRecordTest, TimeWindow)
{
    const qint64 day30 = HomeRecord::lifeMs;
    const std::pair<qint64, bool> cases[] = {
        {kNow + 301000, false}, {kNow + 299000, true}, {kNow - day30, false}, {kNow - day30 + 1, true}};
    for (const auto &[t, passes] : cases)
        EXPECT_EQ(HomeRecord::check(make({QStringLiteral("h")}, 1, t).toJson(), std::nullopt, std::nullopt, kNow).has_value(),
                  passes)
            << t - kNow;
}

// make throws instead of signing something that check would refuse later.
TEST_F(HomeRecordTest, MakeRefusesWhatNoRecordHolds)
{
    const std::pair<QStringList, qint64> cases[] = {
        {{QStringLiteral("a b")}, 1},
        {{QString(201, u'a')}, 1},
        {{"a", "b", "c", "d"}, 1},
        {{}, 1},
        {{"a"}, 0},
        {{"a"}, 4294967296LL},
    };
    for (const auto &[h, n] : cases) {
        try {
            make(h, n);
            // Reached only when make did not throw, so a record that got through counts as a
            // failure.
            ADD_FAILURE() << n;
        } catch (const HomeRecordError &e) {
            // Counts run from 1 to 4294967295, the range of 32 bits without zero. Rows with a bad
            // count have a good address and the other way round, so each row has one possible
            // sentence.
            const bool countWrong = n == 0 || n == 4294967296LL;
            EXPECT_EQ(e.sentence(), countWrong ? QStringLiteral("not a count a home record can hold")
                                               : QStringLiteral("not addresses a home record can hold"));
        }
    }
}

// Records are ordered by n, then by t, then by the bytes of the signature. Each step starts again
// from a copy of a, so only one field differs.
TEST_F(HomeRecordTest, Order)
{
    HomeRecord a = make({"a"}, 2, kNow);
    HomeRecord b = a;
    EXPECT_EQ(a.order(b), 0);
    b.n = 3;
    EXPECT_TRUE(b.newerThan(a));
    b = a;
    b.t = kNow + 1;
    EXPECT_TRUE(b.newerThan(a));
    b = a;
    // Flipping the top bit tells unsigned from signed comparison: 0x12 becomes 0x92, which is
    // larger as quint8 but negative as a signed char.
    b.s[0] = char(quint8(a.s[0]) ^ 0x80);
    EXPECT_EQ(a.order(b), quint8(a.s[0]) < quint8(b.s[0]) ? -1 : 1);
    b = a;
    // When one signature is the start of the other, the longer one counts as newer.
    b.s.chop(1);
    EXPECT_TRUE(a.newerThan(b));
    // Both addresses are brought to one form first: lower-case host, no default port, no closing
    // slash.
    EXPECT_TRUE(make({"wss://Relay.Example.org:443/hub/"}).names(QStringLiteral("wss://relay.example.org/hub")));
}

TEST(RelayHosts, Helpers)
{
    const std::pair<const char *, bool> dialable[] = {
        {"relay.example", true},      {"relay.example:443", true}, {"relay.example:8443", false},
        {"box.lan", false},           {"10.1.2.3", false},         {"8.8.8.8", true},
        {"1.2.3", false},             {"localhost", false},        {"Relay.example", false},
        {"192.168.1.1:443", false},   {"100.64.0.1", false},       {"100.128.0.1", true},
        {"relay.example\n", false},  {"8.8.8.8\n", false},
    };
    for (const auto &[host, ok] : dialable)
        EXPECT_EQ(dialableRelayHost(QString::fromLatin1(host)), ok) << host;

    EXPECT_EQ(hubOfHost(QStringLiteral("relay.example:443")), QStringLiteral("wss://relay.example/hub"));
    EXPECT_FALSE(hubOfHost(QStringLiteral("bad host")));

    // For a quorvel-relay address the host comes from the percent-decoded via. An address that
    // yields no host gives an empty string, not an error.
    const std::pair<const char *, const char *> homes[] = {
        {"wss://relay.example:443/hub", "relay.example"},
        {"ws://relay.example:8080/hub", "relay.example:8080"},
        {"quorvel-relay://abc?via=wss%3A%2F%2Fvia.example%2Fhub", "via.example"},
        {"https://relay.example/hub", ""},
        {"quorvel-relay://abc", ""},
    };
    for (const auto &[address, host] : homes)
        EXPECT_EQ(hostOfHome(QString::fromLatin1(address)), QString::fromLatin1(host)) << address;

    // The port dropped is the default of the scheme at hand, 443 for wss and 80 for ws. A query
    // makes the address unfit instead of being cut off.
    const std::pair<const char *, std::optional<QString>> canon[] = {
        {"wss://Relay.Example:443/hub/", QStringLiteral("wss://relay.example/hub")},
        {"ws://relay.example:80/hub", QStringLiteral("ws://relay.example/hub")},
        {"wss://relay.example/hub?x=1", std::nullopt},
        {"https://relay.example/hub", std::nullopt},
    };
    for (const auto &[url, result] : canon)
        EXPECT_EQ(home_record::canonicalHub(QString::fromLatin1(url)), result) << url;
    // Sixteen characters and 185 more make 201, the length at which make refuses an address too.
    EXPECT_FALSE(home_record::canonicalHub(QStringLiteral("wss://r.example/") + QString(185, u'h')));

    // Spaces around the name and leading @ signs go, and both parts are lower-cased. Without a
    // host the second part is nullopt, not an empty string.
    EXPECT_EQ(splitUsername(QStringLiteral("  @@Maya")), std::make_pair(QStringLiteral("maya"), std::optional<QString>()));
    EXPECT_EQ(splitUsername(QStringLiteral("Maya@RELAY.EXAMPLE")),
              std::make_pair(QStringLiteral("maya"), std::optional<QString>(QStringLiteral("relay.example"))));
}

} // namespace
} // namespace quorvel::testing
