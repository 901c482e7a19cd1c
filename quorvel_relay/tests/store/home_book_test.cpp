/*
 * Exercises signed home records, the address forms they carry, and the book that stores them. Test
 * JSON is signed with a fresh key and read back against a fixed time, so one changed field leads
 * to one expected reason. The book tests keep records under a fake clock, save, and usually open a
 * second book on the same path to see what reached the disk. Records kept as own are written out;
 * merely heard ones live in memory until their account becomes own.
 */
#include "quorvel_relay/store/home_book.h"

#include "store_test_util.h"
#include "quorvel_relay/tests/common/test_keys.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/testing/file_tools.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace quorvel::relay;
using namespace quorvel::relay::testing;
using stelvane::Json;
using stelvane::testing::readFile;
using stelvane::testing::writeFile;

namespace {

// Test times are offsets from this fixed value, so the age limits can be hit to the exact
// millisecond.
constexpr qint64 kNow = 1'700'000'000'000LL;

// Signs the account, addresses, count and time as passed in, so a test that edits one of those
// fields afterwards holds a signature that no longer fits. Signatures are random: two calls with
// equal arguments differ in "s".
Json recordJson(const TestKey &key, qint64 n, qint64 t, QStringList h = {QStringLiteral("wss://relay.example/hub")}) {
    const QByteArray sig = key.sign(HomeRecord::signedBytes(key.account(), h, n, t));
    Json hs = Json::array();
    for (const QString &a : h)
        hs.push_back(a.toStdString());
    // Key order matters here, because one test compares this object's dump with that of the record
    // read from it.
    return Json{{"v", 1},
                {"a", key.account().toStdString()},
                {"k", key.publicKey().toBase64().toStdString()},
                {"h", hs},
                {"n", n},
                {"t", t},
                {"s", sig.toBase64().toStdString()}};
}

// Needs values that read accepts at kNow, as the result is dereferenced: a count of at least 1 and
// a time less than 30 days old and at most 300 s ahead.
HomeRecord recordOf(const TestKey &key, qint64 n, qint64 t) {
    auto r = HomeRecord::read(recordJson(key, n, t), kNow);
    EXPECT_TRUE(r.record) << r.why.toStdString();
    return *r.record;
}

// Each case starts from a well-signed record and spoils one thing. Where a change breaks two
// rules, the expected reason shows which check comes first: putting another account in "a" also
// spoils the signature, yet the answer must be "name".
TEST(HomeRecordTest, ReadGivesTheFirstFailingReason) {
    const TestKey key;
    const TestKey other;
    // The life span is open at its end: a record exactly this old is refused as "old", one a
    // millisecond younger is accepted.
    const qint64 day30 = HomeRecord::kLifeMs;
    struct Case {
        const char *name;
        std::function<Json()> make;
        const char *why;
    } cases[] = {
        {"good", [&] { return recordJson(key, 5, kNow); }, ""},
        {"300 s ahead", [&] { return recordJson(key, 5, kNow + 300000); }, ""},
        {"301 s ahead", [&] { return recordJson(key, 5, kNow + 301000); }, "future"},
        {"exactly 30 days old", [&] { return recordJson(key, 5, kNow - day30); }, "old"},
        {"a millisecond younger", [&] { return recordJson(key, 5, kNow - day30 + 1); }, ""},
        {"four addresses", [&] { return recordJson(key, 5, kNow, {"wss://a", "wss://b", "wss://c", "wss://d"}); }, "addresses"},
        {"empty address", [&] { return recordJson(key, 5, kNow, {""}); }, "addresses"},
        {"201 characters", [&] { return recordJson(key, 5, kNow, {QString(201, QLatin1Char('a'))}); }, "addresses"},
        {"a space", [&] { return recordJson(key, 5, kNow, {"wss://a b"}); }, "addresses"},
        {"count 0", [&] { return recordJson(key, 0, kNow); }, "count"},
        {"count 2^32", [&] { return recordJson(key, 4294967296LL, kNow); }, "count"},
        {"count as float", [&] { Json j = recordJson(key, 5, kNow); j["n"] = 5.0; return j; }, "count"},
        {"negative time", [&] { Json j = recordJson(key, 5, kNow); j["t"] = -1; return j; }, "time"},
        {"wrong name before signature",
         [&] { Json j = recordJson(key, 5, kNow); j["a"] = other.account().toStdString(); return j; }, "name"},
        {"bad signature", [&] { Json j = recordJson(key, 5, kNow); j["n"] = 6; return j; }, "signature"},
        {"version 2", [&] { Json j = recordJson(key, 5, kNow); j["v"] = 2; return j; }, "shape"},
        {"key not base64", [&] { Json j = recordJson(key, 5, kNow); j["k"] = "!!!"; return j; }, "shape"},
        {"uncompressed key", [&] { Json j = recordJson(key, 5, kNow); j["k"] = QByteArray(65, 4).toBase64().toStdString(); return j; }, "shape"},
        {"upper-case name", [&] { Json j = recordJson(key, 5, kNow); j["a"] = key.account().toUpper().toStdString(); return j; }, "shape"},
        {"not an object", [&] { return Json::array(); }, "shape"},
    };
    for (const Case &c : cases) {
        const auto r = HomeRecord::read(c.make(), kNow);
        EXPECT_EQ(r.why, QString::fromLatin1(c.why)) << c.name;
        // An empty reason has a zero first character, so a record must be present exactly when no
        // reason is expected.
        EXPECT_EQ(bool(r.record), *c.why == 0) << c.name;
    }
    // Without verifying, the future and the signature are not looked at.
    Json unsigned_ = recordJson(key, 5, kNow + 999999);
    // The time is 999999 ms ahead, well past the 300000 ms allowed, and a count of 7 does not fit
    // a signature made over 5. Either would fail a verifying read.
    unsigned_["n"] = 7;
    EXPECT_TRUE(HomeRecord::read(unsigned_, kNow, false).record);
}

TEST(HomeRecordTest, JsonKeepsItsKeyOrderAndOrderGoesByCountTimeSignature) {
    const TestKey key;
    const Json j = recordJson(key, 5, kNow);
    const HomeRecord r = *HomeRecord::read(j, kNow).record;
    // Compares text, not values, so a change in the order in which toJson writes its keys fails
    // here.
    EXPECT_EQ(r.toJson().dump(), j.dump());
    EXPECT_EQ(r.addresses().size(), 1u);
    EXPECT_EQ(r.addresses()[0].hub, QStringLiteral("wss://relay.example/hub"));

    const HomeRecord a = recordOf(key, 5, kNow);
    const HomeRecord b = recordOf(key, 5, kNow); // new random signature
    // Count and time are equal, so only the signature is left to decide, the smaller one ordering
    // first. Without this last step two different records could compare as equal.
    EXPECT_EQ(HomeRecord::order(a, b), a.sig() < b.sig() ? -1 : 1);
    // Count outranks time: 6 beats 5 although its time is 10 ms earlier.
    EXPECT_TRUE(recordOf(key, 6, kNow - 10).newerThan(a));
    EXPECT_TRUE(recordOf(key, 5, kNow + 1).newerThan(a));
    EXPECT_EQ(HomeRecord::order(a, a), 0);
}

// The host is lower-cased, trailing slashes go, and a port is dropped only when it is the default
// of its own scheme: 80 goes from ws, 81 stays. A query, fragment, user name, foreign scheme or
// missing host gives no address at all.
TEST(HomeRecordTest, CanonicalHubAddresses) {
    const std::pair<const char *, const char *> cases[] = {
        {"wss://Relay.Example:443/hub//", "wss://relay.example/hub"},
        {"ws://relay.example:81/", "ws://relay.example:81"},
        {"ws://relay.example:80/x", "ws://relay.example/x"},
        {"wss://[::1]:7787/hub", "wss://[::1]:7787/hub"},
        {"wss://relay.example/hub?x=1", nullptr},
        {"wss://relay.example/hub#f", nullptr},
        {"wss://me@relay.example/hub", nullptr},
        {"https://relay.example/hub", nullptr},
        {"wss:///hub", nullptr},
    };
    for (const auto &[in, out] : cases) {
        const auto got = canonicalHub(QString::fromLatin1(in));
        if (out)
            EXPECT_EQ(got, QString::fromLatin1(out)) << in;
        else
            EXPECT_FALSE(got) << in;
    }
    // 16 characters plus 185 make 201, the length that is also refused inside a record.
    EXPECT_FALSE(canonicalHub(QStringLiteral("wss://a.example/") + QString(185, QLatin1Char('p'))));

    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    // The id must be 32 characters with no port after it, as the two refusals below show. The via
    // part is brought to canonical form too, losing its default port and slash.
    auto relay = HomeAddress::parse(QStringLiteral("quorvel-relay://") + id + QStringLiteral("?via=wss://v.example:443/"));
    ASSERT_TRUE(relay);
    EXPECT_EQ(relay->relay, id);
    EXPECT_EQ(relay->via, QStringLiteral("wss://v.example"));
    EXPECT_FALSE(HomeAddress::parse(QStringLiteral("quorvel-relay://") + id + QStringLiteral(":9?via=wss://v.example")));
    EXPECT_FALSE(HomeAddress::parse(QStringLiteral("quorvel-relay://") + id.left(31)));
    EXPECT_EQ(HomeAddress::parse(QStringLiteral("wss://h.example:443"))->hub, QStringLiteral("wss://h.example"));
}

// Books are not handed the clock; advancing it changes the time they see. Those made in a test
// body are destroyed before the fixture's members, so the folder outlives them.
class HomeBookTest : public ::testing::Test {
protected:
    QString file() const { return dir.filePath(QStringLiteral("homes.json")); }
    stelvane::FakeClock clock{kNow};
    QTemporaryDir dir;
    stelvane::FileFaultScope faults;
};

TEST_F(HomeBookTest, OwnRecordsPersistWithTheirSinceTime) {
    const TestKey a, b;
    {
        HomeBook book(file());
        book.load();
        EXPECT_TRUE(book.keep(recordOf(a, 1, kNow), true));
        clock.advance(1000);
        // The clock has moved 1000 ms since the first keep, so a since time wrongly renewed here
        // would show up after the reload as kNow + 1000.
        EXPECT_TRUE(book.keep(recordOf(a, 2, kNow), true)); // newer: since stays
        EXPECT_FALSE(book.keep(recordOf(a, 1, kNow), true));
        EXPECT_TRUE(book.keep(recordOf(b, 1, kNow), false));
        EXPECT_TRUE(book.changed());
        EXPECT_TRUE(awaitFuture(book.save()));
        EXPECT_FALSE(book.changed());
    }
    HomeBook book(file());
    book.load();
    EXPECT_TRUE(book.isOwn(a.account()));
    EXPECT_EQ(book.ownSince(a.account()), kNow);
    EXPECT_EQ(book.of(a.account())->count(), 2);
    EXPECT_FALSE(book.of(b.account())); // others are not kept on disk
    EXPECT_FALSE(book.changed());
}

// Keeping as own does two separate things: it marks the account as own and offers a record. The
// offer of count 3 loses to the heard count 9, hence false, but the mark still takes effect.
TEST_F(HomeBookTest, OwnKeepOfAnOlderRecordTakesTheNewerHeardOne) {
    const TestKey a;
    HomeBook book(file());
    book.load();
    const HomeRecord newer = recordOf(a, 9, kNow);
    EXPECT_TRUE(book.keep(newer, false));
    EXPECT_FALSE(book.keep(recordOf(a, 3, kNow), true));
    EXPECT_TRUE(book.isOwn(a.account()));
    EXPECT_EQ(book.of(a.account())->count(), 9);
    EXPECT_TRUE(book.holds(a.account(), 9, newer.sig()));
    // The signature is right but the count is not; holds needs both to match.
    EXPECT_FALSE(book.holds(a.account(), 3, newer.sig()));
    book.saveNow();
    HomeBook again(file());
    again.load();
    // Count 9 arrived as a heard record, which alone would not be saved. It is on disk because its
    // account became own.
    EXPECT_EQ(again.of(a.account())->count(), 9);
}

TEST_F(HomeBookTest, TheOldestOwnAccountGivesWayPastAThousand) {
    // One key more than the book may hold, so exactly one account has to go. The clock stands
    // still, so the order of keeping decides which is oldest.
    std::vector<TestKey> keys(HomeBook::kMost + 1);
    HomeBook book(file());
    book.load();
    for (const TestKey &k : keys)
        book.keep(recordOf(k, 1, kNow), true);
    EXPECT_EQ(book.ownCount(), HomeBook::kMost);
    EXPECT_FALSE(book.isOwn(keys.front().account()));
    EXPECT_TRUE(book.isOwn(keys.back().account()));
    book.saveNow();
    HomeBook again(file());
    again.load();
    EXPECT_EQ(again.ownCount(), HomeBook::kMost);
    EXPECT_FALSE(again.isOwn(keys.front().account()));
}

TEST_F(HomeBookTest, ExpiredOwnRecordsAreLetGo) {
    const TestKey a;
    HomeBook book(file());
    book.load();
    book.keep(recordOf(a, 1, kNow), true);
    book.saveNow();
    // Lands exactly on the age limit, where a record is already too old. Dropping it is a change
    // to be saved, and it reaches the file as a "d" line.
    clock.advance(HomeRecord::kLifeMs);
    EXPECT_FALSE(book.of(a.account()));
    EXPECT_FALSE(book.isOwn(a.account()));
    EXPECT_TRUE(book.changed());
    book.saveNow();
    EXPECT_TRUE(readFile(file()).contains("{\"d\":\""));
}

TEST_F(HomeBookTest, OlderWholeFileIsReadAndRewrittenAsLines) {
    const TestKey a;
    // The old form has no since time, so the book takes the record's own time, 5000 ms before the
    // clock, rather than the moment of loading.
    Json own = recordJson(a, 4, kNow - 5000);
    ASSERT_TRUE(writeFile(file(), QByteArray::fromStdString(Json{{"own", Json::array({own})}}.dump(2))));
    HomeBook book(file());
    book.load();
    EXPECT_EQ(book.ownSince(a.account()), kNow - 5000);
    EXPECT_TRUE(book.changed());
    EXPECT_TRUE(awaitFuture(book.save()));
    const QByteArray text = readFile(file());
    // After the rewrite the record sits under "x" in its usual key order, with since added at its
    // end and the line's check following.
    EXPECT_TRUE(text.startsWith("{\"s\":\"" + a.account().toLatin1() + "\",\"x\":{\"v\":1,"));
    EXPECT_TRUE(text.contains(",\"since\":" + QByteArray::number(kNow - 5000) + "},\"ck\":\""));
}

// A homes.json with one damaged line keeps every good record, and the
// original is kept aside before the rewrite.
TEST_F(HomeBookTest, ADamagedFileLosesNoGoodRecord) {
    const TestKey a, b;
    {
        HomeBook book(file());
        book.load();
        book.keep(recordOf(a, 1, kNow), true);
        book.keep(recordOf(b, 1, kNow), true);
        book.saveNow();
    }
    QByteArray text = readFile(file());
    // The bytes c3 28 are not valid UTF-8. The bad line goes in after the first newline, between
    // the two records, so reading must carry on past it to find the second.
    text.insert(text.indexOf('\n') + 1, "{\"s\":\"\xc3\x28\"}\n");
    ASSERT_TRUE(writeFile(file(), text));
    HomeBook book(file());
    book.load();
    EXPECT_TRUE(book.isOwn(a.account()) && book.isOwn(b.account()));
    // Checked before the save, since the copy has to exist by the time load returns.
    EXPECT_EQ(filesLike(dir.path(), QStringLiteral("homes.json.bad-")).size(), 1);
    EXPECT_TRUE(awaitFuture(book.save()));
    HomeBook again(file());
    again.load();
    EXPECT_EQ(again.ownCount(), 2u);
}

} // namespace
