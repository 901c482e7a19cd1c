// The developer's submissions: groups per plug-in, the version a new one
// starts at, and the developer's requests against the fake service.
#include "quorvel_messaging/market/my_submissions.h"
#include "quorvel_messaging/tests/market/fake_market.h"

#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

using stelvane::Json;
using stelvane::testing::waitFor;

namespace quorvel::market {
namespace {

// One row as the service lists a developer's submissions. The version is fixed, since grouping
// doesn't depend on it.
Json mineRow(const char *sid, const char *plugin, const char *name, const char *status)
{
    return Json{{"sid", sid}, {"plugin", plugin}, {"name", name}, {"version", "1.0.0"}, {"status", status}};
}

TEST(MySubmissions, ANewVersionStartsAboveWhatWasApprovedAndWhatIsListed)
{
    struct Case {
        const char *status;
        const char *version;
        const char *listed; // "" for none
        const char *proposed;
    };
    // An approved 1.2.3 is used up, so 1.2.4 is proposed. A version sent back for changes may be
    // reused unless the listed one is as high or higher: 1.2.5 listed gives 1.2.6, while 1.2.2
    // listed leaves 1.2.3. A version without three parts, such as 1.2, is returned unchanged.
    const Case cases[] = {
        {"approved", "1.2.3", "", "1.2.4"},
        {"changes_requested", "1.2.3", "1.2.5", "1.2.6"},
        {"changes_requested", "1.2.3", "1.2.2", "1.2.3"},
        {"rejected", "1.2.3", "", "1.2.3"},
        {"approved", "1.2", "1.2.5", "1.2"},
    };
    for (const Case &c : cases) {
        SubmissionView s;
        s.status = QString::fromLatin1(c.status);
        s.version = QString::fromLatin1(c.version);
        const auto listed = *c.listed ? std::optional<QString>(QString::fromLatin1(c.listed)) : std::nullopt;
        EXPECT_EQ(MySubmissions::resubmitVersion(s, listed).toStdString(), c.proposed) << c.status << " " << c.listed;
    }
}

TEST(MySubmissions, SubmissionsGroupByPluginInTheServicesOrder)
{
    // Row b stands between the two rows of bills, so grouping has to gather rows that aren't
    // neighbours. Only bills has an entry under plugins.
    const MyMarket m = MyMarket::fromJson(Json{
        {"submissions", Json::array({mineRow("a", "bills", "Bills", "approved"), mineRow("b", "quiet", "", "submitted"),
                                     mineRow("c", "bills", "Bills", "submitted")})},
        {"plugins", Json::array({Json{{"id", "bills"}, {"listing", "unlisted"}, {"by", "admin"}, {"note", "Broken links"}}})}});
    const auto groups = MySubmissions::groups(m);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].plugin, QStringLiteral("bills"));
    ASSERT_EQ(groups[0].submissions.size(), 2);
    // Groups come in the order their plug-in first appears, and rows keep their order within a
    // group: a, then c.
    EXPECT_EQ(groups[0].submissions[1].sid, QStringLiteral("c"));
    EXPECT_EQ(groups[0].subtitle(), QStringLiteral("Approved, not listed · Broken links"));
    // The row's name is empty, so the plug-in's id stands in for it.
    EXPECT_EQ(groups[1].name(), QStringLiteral("quiet"));
    EXPECT_EQ(groups[1].subtitle(), QStringLiteral("Not listed"));
    // Without an entry under plugins the group has no state, and its subtitle falls back to the
    // plain words for not listed.
    EXPECT_FALSE(groups[1].state.has_value());
}

TEST(MySubmissions, TheDevelopersRequestsAreSignedAndNamesAreCheckedFirst)
{
    market_tests::FakeMarket fake;
    auto signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    MarketApi api(fake.hub(), signer);

    // A submission's name of 23 digits, 25, or with capitals: refused here, nothing sent.
    for (const QString &sid : {QString(23, u'a'), QString(25, u'a'), QStringLiteral("A").repeated(24)}) {
        try {
            waitFor(api.withdraw(sid));
            // Reached only if withdraw accepted the name; the failure then says which one.
            ADD_FAILURE() << sid.toStdString();
        } catch (const MarketError &e) {
            EXPECT_EQ(e.code(), QStringLiteral("bad_request"));
            EXPECT_EQ(e.message(), QStringLiteral("That isn't a submission's name."));
        }
    }
    EXPECT_TRUE(fake.seen.isEmpty());

    const Json sent = waitFor(api.submit(Json{{"package", "e30="}, {"shots", Json::array()}, {"notes", ""},
                                              {"list", "now"}, {"agree", true}}));
    // The fake service chooses the name, and the withdrawal has to use that one to pass the name
    // check and find the submission.
    const QString sid = QString::fromStdString(sent["sid"].get<std::string>());
    const Json withdrawn = waitFor(api.withdraw(sid));
    EXPECT_EQ(withdrawn["status"], "withdrawn");
    const auto deleted = fake.seenAt(QStringLiteral("/market/submissions/") + sid);
    // Submitting goes to another path, so the withdrawal is the single request recorded under the
    // submission's own name.
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted.front().method, "DELETE");
    EXPECT_TRUE(deleted.front().signedWell);

    const PluginState off = waitFor(api.setListed(QStringLiteral("bills"), false));
    EXPECT_EQ(off.listing, QStringLiteral("unlisted"));
    const auto listing = fake.seenAt(QStringLiteral("/market/plugins/bills/listing"));
    ASSERT_EQ(listing.size(), 1);
    EXPECT_TRUE(listing.front().signedWell);
    // The whole body is compared, so an extra field would fail as well as a wrong value.
    EXPECT_EQ(stelvane::parseJson(listing.front().body).value(), (Json{{"listed", false}}));
}

} // namespace
} // namespace quorvel::market
