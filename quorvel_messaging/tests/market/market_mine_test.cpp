/*
 * Checks how the user's own submissions are watched: each read is compared with a small record on
 * disk, and changes become notices. A desk joins a fake server, whose answer a test can replace
 * between reads, to the object under test and collects the notices it sends. The usual path is a
 * first read that sets the record, a changed answer, and a second read whose notices are compared.
 * Views and submissions that arrive another way update the same record, so a later read tells only
 * what is new.
 */
#include "quorvel_messaging/market/market_mine.h"
#include "quorvel_messaging/tests/market/fake_market.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using stelvane::Json;
using stelvane::testing::waitFor;

namespace quorvel::market {
namespace {

using market_tests::FakeMarket;
using market_tests::SeenRequest;

// The order of the members matters: the object under test is built from the folder above it, and
// its callbacks reach the server, signer and catalogue through this desk, which therefore must not
// move.
struct MineDesk {
    QTemporaryDir tmp;
    FakeMarket fake;
    // Turned into text anew for each request, so a change made here shows in the next read.
    Json answer = Json{{"ok", true}, {"blocked", false}, {"submissions", Json::array()}, {"plugins", Json::array()}};
    std::optional<Catalog> catalogue;
    std::shared_ptr<stelvane::crypto::NetSigner> signer =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    // The client is made on demand, and the catalogue is fetched by reference each time, so a test
    // may fill it in after the desk is built.
    MarketMine mine{tmp.path(), [this] { return MarketApi(fake.hub(), signer); },
                    [this]() -> const std::optional<Catalog> & { return catalogue; }};
    QStringList told;

    MineDesk() {
        // Replaces the answer for this one path; the fake handles any other itself.
        fake.special = [this](const SeenRequest &r) -> std::optional<stelvane::web::HttpResponse> {
            if (r.path != u"/market/mine")
                return std::nullopt;
            return stelvane::web::HttpResponse::json(200, stelvane::dumpJson(answer));
        };
        // Joins id and text, so one comparison checks both the wording and the plug-in it belongs
        // to.
        QObject::connect(&mine, &MarketMine::notice, [this](const PackNotice &n) { told << n.plugin + u'|' + n.text; });
    }
    // Both lists are replaced, so leaving out the plug-ins empties theirs.
    void answerWith(Json submissions, Json plugins = Json::array()) {
        answer["submissions"] = std::move(submissions);
        answer["plugins"] = std::move(plugins);
    }
    std::optional<Json> stored() const {
        QFile f(tmp.path() + QStringLiteral("/mine.json"));
        return f.open(QIODevice::ReadOnly) ? stelvane::parseJson(f.readAll()) : std::nullopt;
    }
};

// Fields in extra win over the defaults: {"sid", "s2"} turns the same submission into a second
// one.
Json submission(const char *status, Json extra = Json::object()) {
    Json s{{"sid", "s1"}, {"plugin", "bills"}, {"name", "Bills"}, {"version", "1.0.0"}, {"status", status}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s[it.key()] = *it;
    return s;
}

} // namespace

TEST(MarketMine, TheFirstReadTellsNothingAndKeepsWhatWasSeen) {
    MineDesk desk;
    desk.answerWith(Json::array({submission("in_review"), submission("approved", {{"sid", "s2"}})}),
                    Json::array({Json{{"id", "bills"}, {"listing", "listed"}}}));
    ASSERT_TRUE(waitFor(desk.mine.readMine()));
    EXPECT_TRUE(desk.told.isEmpty());
    // The record holds the last status by submission and the last listing by plug-in id. With no
    // earlier record there is nothing to compare, so an approval already present is noted and not
    // told.
    EXPECT_EQ(desk.stored(), Json::parse(R"({"v":1,"seen":{"s1":"in_review","s2":"approved"},"plugins":{"bills":"listed"}})"));
    ASSERT_EQ(desk.fake.seenAt(QStringLiteral("/market/mine")).size(), 1);
    EXPECT_TRUE(desk.fake.seenAt(QStringLiteral("/market/mine")).front().signedWell);
}

TEST(MarketMine, ChangedStatusesAndListingsBecomeNotices) {
    // For an approval, "listing" counts first: unlisted asks the user to list it even though
    // "list" says now. Without a listing, "list": "later" does the same, and with neither the
    // plug-in is said to be listed. Going back to submitted, or staying the same, says nothing.
    const struct {
        const char *storedStatus;
        Json now;
        const char *notice; // empty: none
    } cases[] = {
        {"in_review", submission("approved", {{"listing", "listed"}}), "Bills 1.0.0 was approved and is listed."},
        {"in_review", submission("approved"), "Bills 1.0.0 was approved and is listed."},
        {"in_review", submission("approved", {{"list", "later"}}),
         "Bills 1.0.0 was approved. List it from My submissions when you're ready."},
        {"in_review", submission("approved", {{"listing", "unlisted"}, {"list", "now"}}),
         "Bills 1.0.0 was approved. List it from My submissions when you're ready."},
        {"submitted", submission("changes_requested"),
         "Bills 1.0.0: changes asked for. See Settings \u203a Plugins \u203a My submissions."},
        {"in_review", submission("rejected"), "Bills 1.0.0 wasn't accepted."},
        {"in_review", submission("submitted"), ""},
        {"approved", submission("approved"), ""},
    };
    // A new desk for each case, so the stored status comes from this case's first read alone.
    for (const auto &c : cases) {
        MineDesk desk;
        desk.answerWith(Json::array({submission(c.storedStatus)}));
        waitFor(desk.mine.readMine());
        // The extra submission is approved but wasn't in the record. It must stay silent, or the
        // list would hold a second notice.
        desk.answerWith(Json::array({c.now, submission("approved", {{"sid", "unknown"}})}));
        waitFor(desk.mine.readMine());
        const QStringList want = *c.notice ? QStringList{QStringLiteral("bills|") + QString::fromUtf8(c.notice)} : QStringList{};
        EXPECT_EQ(desk.told, want) << c.storedStatus << " → " << c.now.dump();
    }

    // The listing goes from listed to unlisted both times. A developer who took it off already
    // knows, so only the admin's doing is told.
    for (const char *by : {"admin", "developer"}) {
        MineDesk desk;
        desk.answerWith(Json::array({submission("approved")}), Json::array({Json{{"id", "bills"}, {"listing", "listed"}}}));
        waitFor(desk.mine.readMine());
        desk.answerWith(Json::array({submission("approved")}),
                        Json::array({Json{{"id", "bills"}, {"listing", "unlisted"}, {"by", by}}}));
        waitFor(desk.mine.readMine());
        EXPECT_EQ(desk.told, QString::fromLatin1(by) == u"admin"
                                 ? QStringList{QStringLiteral("bills|Bills was taken off the Marketplace.")}
                                 : QStringList{})
            << by;
    }
}

// A plug-in whose first submission has no name is named by its id.
TEST(MarketMine, ANamelessPluginTakenOffIsNamedByItsId) {
    Json nameless = submission("approved");
    nameless.erase("name");
    // An empty name and an absent one must lead to the same wording.
    for (const Json &first : {submission("approved", {{"name", ""}}), nameless}) {
        MineDesk desk;
        // A later submission does have a name, and the notice must not borrow it.
        const Json later = submission("approved", {{"sid", "s2"}, {"name", "Bills 2"}});
        desk.answerWith(Json::array({first, later}), Json::array({Json{{"id", "bills"}, {"listing", "listed"}}}));
        waitFor(desk.mine.readMine());
        desk.answerWith(Json::array({first, later}),
                        Json::array({Json{{"id", "bills"}, {"listing", "unlisted"}, {"by", "admin"}}}));
        waitFor(desk.mine.readMine());
        EXPECT_EQ(desk.told, QStringList{QStringLiteral("bills|bills was taken off the Marketplace.")}) << first.dump();
    }
}

TEST(MarketMine, ASeenViewIsNotToldLater) {
    MineDesk desk;
    desk.answerWith(Json::array({submission("in_review")}));
    waitFor(desk.mine.readMine());
    // The view is handed in directly, as if the user had just looked at it. The record moves on to
    // rejected without a notice, so the read below finds no difference.
    desk.mine.seenMine(MyMarket::fromJson(Json{{"submissions", Json::array({submission("rejected")})}}));
    EXPECT_TRUE(desk.told.isEmpty());
    desk.answerWith(Json::array({submission("rejected")}));
    waitFor(desk.mine.readMine());
    EXPECT_TRUE(desk.told.isEmpty());
}

TEST(MarketMine, ASentSubmissionIsBookedBesideWhatWasSeen) {
    MineDesk desk;
    // No file yet: the new one alone, with an empty plug-in map.
    desk.mine.submitted(submission("submitted", {{"sid", "s9"}}));
    // Booking a submission creates the record if there is none.
    EXPECT_EQ(desk.stored(), Json::parse(R"({"v":1,"seen":{"s9":"submitted"},"plugins":{}})"));

    // A record written since (the own view wasn't read in this run): it
    // stays beside the new one, so every later change is told.
    QFile f(desk.tmp.path() + QStringLiteral("/mine.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Opening the file for writing empties it, so s9 is gone. It doesn't come back in the record
    // expected below, which shows that booking adds to what is on disk and not to what was booked
    // before.
    f.write(R"({"v":1,"seen":{"s1":"in_review"},"plugins":{"bills":"listed"}})");
    // Closing puts the bytes on disk before the next call reads them.
    f.close();
    desk.mine.submitted(submission("submitted", {{"sid", "s2"}, {"version", "1.1.0"}}));
    EXPECT_EQ(desk.stored(),
              Json::parse(R"({"v":1,"seen":{"s1":"in_review","s2":"submitted"},"plugins":{"bills":"listed"}})"));
    ASSERT_TRUE(desk.mine.view());
    // The new submission stands at the front of the view, so it shows before any server answer
    // lists it.
    EXPECT_EQ(desk.mine.view()->submissions.front()["sid"], "s2");

    // Both entries of the merged record differ from this answer: s1 goes from in_review to
    // approved and s2 from submitted to rejected. The notices follow the answer's order.
    desk.answerWith(Json::array({submission("approved"), submission("rejected", {{"sid", "s2"}, {"version", "1.1.0"}})}));
    ASSERT_TRUE(waitFor(desk.mine.readMine()));
    EXPECT_EQ(desk.told, (QStringList{QStringLiteral("bills|Bills 1.0.0 was approved and is listed."),
                                      QStringLiteral("bills|Bills 1.1.0 wasn't accepted.")}));
}

TEST(MarketMine, AFailedReadChangesNothing) {
    MineDesk desk;
    // Replaces the desk's own hook, so this refusal answers every path.
    desk.fake.special = [](const SeenRequest &) -> std::optional<stelvane::web::HttpResponse> {
        return stelvane::web::HttpResponse::json(503, R"({"ok":false,"error":"busy"})");
    };
    // A refusal comes back as false and doesn't throw. With no view and no file left behind, the
    // next good read is still a first one.
    EXPECT_FALSE(waitFor(desk.mine.readMine()));
    EXPECT_FALSE(desk.mine.view());
    EXPECT_FALSE(desk.stored());
}

TEST(MarketMine, ARefreshWantsTheViewOnlyWhileSomethingIsOpenOrListed) {
    // Approved and rejected submissions are settled and need no refresh, while in_review and
    // changes_requested are still open. A listed plug-in is reason enough without any submission,
    // because it could be taken off; an unlisted one isn't.
    const struct {
        Json submissions;
        Json plugins;
        bool wanted;
    } cases[] = {
        {Json::array({submission("approved"), submission("rejected", {{"sid", "s2"}})}), Json::array(), false},
        {Json::array({submission("approved"), submission("in_review", {{"sid", "s2"}})}), Json::array(), true},
        {Json::array({submission("changes_requested")}), Json::array(), true},
        {Json::array(), Json::array({Json{{"id", "bills"}, {"listing", "listed"}}}), true},
        {Json::array(), Json::array({Json{{"id", "bills"}, {"listing", "unlisted"}}}), false},
    };
    for (const auto &c : cases) {
        MineDesk desk;
        EXPECT_FALSE(desk.mine.mineWanted()); // no file yet
        desk.answerWith(c.submissions, c.plugins);
        waitFor(desk.mine.readMine());
        EXPECT_EQ(desk.mine.mineWanted(), c.wanted) << c.submissions.dump() << c.plugins.dump();
    }
}

TEST(MarketMine, TheOwnCurrentVersionComesBeforeTheCatalogues) {
    MineDesk desk;
    Catalog catalogue;
    for (const auto &[id, version] : {std::pair{"bills", "1.0.2"}, std::pair{"notes", "2.0.0"}}) {
        CatalogEntry entry;
        entry.id = QString::fromLatin1(id);
        entry.version = QString::fromLatin1(version);
        catalogue.plugins << entry;
    }
    // Set after the desk was built and still seen, because the catalogue is looked up at each
    // question.
    desk.catalogue = catalogue;
    EXPECT_EQ(desk.mine.currentVersionOf(QStringLiteral("bills")), QStringLiteral("1.0.2"));
    desk.answerWith(Json::array(), Json::array({Json{{"id", "bills"}, {"listing", "listed"}, {"current", "1.0.4"}}}));
    waitFor(desk.mine.readMine());
    // The own view says 1.0.4 and the catalogue 1.0.2, so the own one wins. notes isn't in the own
    // view and falls back to the catalogue's 2.0.0, and an id in neither has no version.
    EXPECT_EQ(desk.mine.currentVersionOf(QStringLiteral("bills")), QStringLiteral("1.0.4"));
    EXPECT_EQ(desk.mine.currentVersionOf(QStringLiteral("notes")), QStringLiteral("2.0.0"));
    EXPECT_FALSE(desk.mine.currentVersionOf(QStringLiteral("other")));
}

} // namespace quorvel::market
