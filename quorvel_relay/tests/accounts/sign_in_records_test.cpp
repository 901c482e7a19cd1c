/*
 * Drives SignInRecords through its public calls: sawV2 records an account as seen from a place,
 * and signsV2, accounts and count read the records back. oldWay decides how a sign-in the old way
 * is answered, and holdBack keeps refusals to be sent later. The FakeClock is not handed to the
 * records, yet moving it drives their hourly limits and delays, so each test that depends on time
 * constructs it first. Most tests pass nullopt as the folder and stay in memory; the file test
 * gives a temporary one.
 */
#include "quorvel_relay/accounts/sign_in_records.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/file_tools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace quorvel::relay {
namespace {

using OldWay = SignInRecords::OldWay;

// Pads n with zeros to 32 hex digits, so recordId(30) ends in 1e and distinct numbers give
// distinct ids.
QString recordId(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

TEST(SignInRecordsTest, NamesAreTidied)
{
    // Seven names shrink to three: trimming, lower case and dropping :443 turn the first into
    // relay.example, which the second repeats. The names with a slash, with an inner space and
    // with nothing in them are left out. Port 80 is dropped as well, while 8443 stays part of its
    // name.
    SignInRecords r({QStringLiteral("  Relay.Example:443 "), QStringLiteral("relay.example"), QStringLiteral("a/b"),
                     QStringLiteral("a b"), QString(), QStringLiteral("other:80"), QStringLiteral("x:8443")},
                    std::nullopt);
    EXPECT_EQ(r.names(), (QSet<QString>{"relay.example", "other", "x:8443"}));
    EXPECT_TRUE(r.answersTo(QStringLiteral("RELAY.example")));
}

TEST(SignInRecordsTest, NewRecordsArePacedPerPlaceAndBounded)
{
    stelvane::FakeClock clock;
    SignInRecords r({QStringLiteral("relay")}, std::nullopt);
    for (int i = 0; i < 31; ++i)
        r.sawV2(recordId(i), QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(r.signsV2(recordId(29)));
    EXPECT_FALSE(r.signsV2(recordId(30))); // the 31st from one place within the hour
    // An account without a record is allowed the old way even when its sign-in is signed.
    EXPECT_EQ(r.oldWay(recordId(30), true), OldWay::allowed);
    r.sawV2(recordId(0), QStringLiteral("10.0.0.1")); // known ones stay fresh
    // Seeing id 0 again moves it from the front to the end of accounts(), which runs from the
    // least to the most recently seen.
    EXPECT_EQ(r.accounts().last(), recordId(0));
    clock.advance(3600000);
    r.sawV2(recordId(30), QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(r.signsV2(recordId(30)));

    // 200 new records relay-wide an hour; then the oldest give way at 2000.
    SignInRecords wide({QStringLiteral("relay")}, std::nullopt);
    // Every id comes from a place of its own, so the limit per place stays out of it and only the
    // relay-wide one turns the 201st away.
    for (int i = 0; i < 201; ++i)
        wide.sawV2(recordId(i), QStringLiteral("10.0.%1.1").arg(i));
    EXPECT_EQ(wide.count(), 200);
    // Starts from 200 and adds 200 an hour, so it ends after hour 9 with 200 + 9 * 200 = 2000. The
    // ids begin at 1000 and never meet the first 200.
    for (int hour = 1; wide.count() < 2000; ++hour) {
        clock.advance(3600000);
        for (int i = 0; i < 200; ++i)
            wide.sawV2(recordId(hour * 1000 + i), QStringLiteral("10.1.%1.1").arg(i));
    }
    clock.advance(3600000);
    wide.sawV2(recordId(99999), QStringLiteral("10.2.0.1"));
    EXPECT_EQ(wide.count(), 2000);
    // Id 0 was the oldest and made way for the newcomer; with its record gone, the old way is open
    // to it again.
    EXPECT_FALSE(wide.signsV2(recordId(0)));
    EXPECT_EQ(wide.oldWay(recordId(0), true), OldWay::allowed);
}

TEST(SignInRecordsTest, TheOlderFileFormIsReadAndRewrittenAsLines)
{
    stelvane::FakeClock clock;
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("hub-v2.json"));
    stelvane::Json ids = stelvane::Json::array();
    // Of 2500 valid ids the load keeps the last 2000, which are 500 to 2499. The malformed entry
    // added after them takes up no place.
    for (int i = 0; i < 2500; ++i)
        ids.push_back(recordId(i).toStdString());
    ids.push_back("NOT-AN-ID");
    ASSERT_TRUE(stelvane::durable::writeAtomic(file, QByteArray::fromStdString(stelvane::Json{{"ids", ids}}.dump())));

    SignInRecords r({QStringLiteral("relay")}, dir.path());
    r.load();
    EXPECT_EQ(r.count(), 2000);
    EXPECT_FALSE(r.signsV2(recordId(499)));
    EXPECT_TRUE(r.signsV2(recordId(500)));
    EXPECT_TRUE(r.signsV2(recordId(2499)));
    r.stop();
    const QByteArray text = *stelvane::durable::readAll(file);
    const QList<QByteArray> lines = text.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2000);
    // The oldest kept id comes first. The expected line goes through checkedJson too, since the
    // bytes are compared whole.
    EXPECT_EQ(lines.front(), stelvane::testing::checkedJson(
                                 QByteArray::fromStdString(stelvane::Json{{"s", recordId(500).toStdString()}, {"x", 1}}.dump())));

    SignInRecords again({QStringLiteral("relay")}, dir.path());
    again.load();
    EXPECT_EQ(again.accounts(), r.accounts());
}

TEST(SignInRecordsTest, RepeatedOldWayRefusalsAreHeldBackOnlyWhenSigned)
{
    stelvane::FakeClock clock;
    SignInRecords r({QStringLiteral("relay")}, std::nullopt);
    const QString a = recordId(7);
    r.sawV2(a, QStringLiteral("10.0.0.1"));

    EXPECT_EQ(r.oldWay(a, true), OldWay::refuseNow);
    clock.advance(600000);
    // A sign-in that does not verify never takes a slot nor touches the
    // refusal times, whoever knows the account's key.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(r.oldWay(a, false), OldWay::badSignature);
    EXPECT_EQ(r.heldBack(), 0);
    EXPECT_EQ(r.oldWay(a, true), OldWay::holdBack);
    // One millisecond more than an hour after the attempt that was answered with holdBack.
    clock.advance(3600001);
    EXPECT_EQ(r.oldWay(a, true), OldWay::refuseNow);

    SignInRecords none({}, std::nullopt);
    none.sawV2(a, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(none.oldWay(a, true), OldWay::allowed); // a relay without names refuses nobody
}

TEST(SignInRecordsTest, HeldRefusalsAreSentAfterTheirDelayOrDroppedAtStop)
{
    stelvane::FakeClock clock;
    SignInRecords r({QStringLiteral("relay")}, std::nullopt);
    int sent = 0;
    ASSERT_TRUE(r.holdBack([&] { ++sent; }));
    // The delay is exactly 120000 ms: nothing is sent one millisecond before it.
    clock.advance(119999);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(r.heldBack(), 1);
    clock.advance(1);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(r.heldBack(), 0);

    for (int i = 0; i < SignInRecords::kMostHeld; ++i)
        ASSERT_TRUE(r.holdBack([&] { ++sent; }));
    EXPECT_FALSE(r.holdBack([&] { ++sent; }));
    const QString a = recordId(1);
    r.sawV2(a, QStringLiteral("p"));
    // The first refusal goes out at once in any case, so its answer is ignored. The second would
    // be held back, as in the test above, if a slot were free.
    r.oldWay(a, true);
    EXPECT_EQ(r.oldWay(a, true), OldWay::refuseNow); // no slot left to hold it in
    r.stop();
    // Well past the 120000 ms delay, so a refusal that outlived stop() would raise the count above
    // 1.
    clock.advance(200000);
    EXPECT_EQ(sent, 1);
}

} // namespace
} // namespace quorvel::relay
