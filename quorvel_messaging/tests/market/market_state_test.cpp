/*
 * Drives the marketplace state against a fake service, from the fetched catalogue to a finished
 * install. A refresh asks for the catalogue and the revocations, checks approvals against the
 * trusted key, gets the packages and turns what holds up into listings; an entry left out is
 * logged with its reason. Tests change the fake's JSON and refresh again, then look at the
 * listings, the requests it saw and the files on disk. The installer and the state share one
 * reviewer key and one temporary folder, so a rebuilt pair finds what the earlier one stored.
 */
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/tests/market/fake_market.h"
#include "quorvel_messaging/tests/plugins/pack_fixture.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using stelvane::Json;
using stelvane::testing::waitFor;

namespace quorvel::market {
namespace {

using market_tests::FakeMarket;
using stelvane::plugin_kit::PackApproval;
using stelvane::plugin_kit::Review;

// A file that can't be opened gives no value, so a comparison with the expected record simply
// fails.
std::optional<Json> jsonFileAt(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return stelvane::parseJson(f.readAll());
}

// Packages, screenshots and approval fingerprints are all identified by this lower-case hex form
// of a SHA-256.
QString hexOf(const QByteArray &bytes)
{
    return stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(bytes));
}

// The order of the members matters, since they are initialised from top to bottom: the key comes
// from the signer, the installer needs the folder and the key, and the state needs the fake's
// address and the installer. Destruction runs the other way, so the state goes before the
// installer it was built on.
class MarketStateTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FakeMarket market;
    stelvane::crypto::KeysSigner reviewer{stelvane::crypto::NetKeys::generate()};
    QString reviewerKey = QString::fromLatin1(reviewer.publicKey().toBase64());
    std::unique_ptr<InstalledPlugins> installed = makeInstalled();
    std::unique_ptr<MarketState> state = makeState(market.hub());
    QByteArray bills = plugin_tests::bytesOf(plugin_tests::billsPackJson());
    stelvane::LogCapture log;

    std::unique_ptr<InstalledPlugins> makeInstalled()
    {
        // The folder is the same on each call, so a second installer stands for a restart on the
        // same device.
        return std::make_unique<InstalledPlugins>(dir.filePath(QStringLiteral("plugins")),
                                                  InstalledFlags{false, false}, QStringList{reviewerKey});
    }

    std::unique_ptr<MarketState> makeState(const QString &hub)
    {
        MarketSetup setup;
        setup.defaultHub = hub;
        setup.trustedKeys = {reviewerKey};
        // The address is captured by value because the function is called after makeState has
        // returned.
        setup.live = [hub] { return MarketApi(hub, nullptr); };
        return std::make_unique<MarketState>(*installed, setup);
    }

    PackApproval approve(const QString &plugin, const QString &version, const QString &sha,
                         stelvane::crypto::NetSigner *by = nullptr)
    {
        // Without another signer the trusted reviewer signs. The fixed time of 5 keeps the clock
        // out of the records.
        return waitFor(Review::signApproval(by ? by : &reviewer, plugin, sha, version, [] { return qint64(5); }));
    }

    Json entry(const QString &id, const QString &version, const QString &sha, const PackApproval &a,
               qint64 updatedAt = 1)
    {
        // The size is a fixed 10 whatever the package holds, so a verdict on size in these tests
        // can't come from this record. The updatedAt value decides which entries count as newest.
        return Json{{"id", id.toStdString()},   {"version", version.toStdString()}, {"sha256", sha.toStdString()},
                    {"approval", MarketApproval::toJson(a)}, {"size", 10}, {"listedAt", nullptr},
                    {"updatedAt", updatedAt}};
    }

    QString addBills()
    {
        // The fake's hash of the package goes into both the entry and its approval, because the
        // two have to agree for the entry to be listed.
        const QString sha = market.addPackage(bills);
        market.catalogJson["plugins"] = Json::array({entry("bills", "1.2.0", sha, approve("bills", "1.2.0", sha))});
        return sha;
    }

    void refresh()
    {
        // The true forces a run. With false, a refresh soon after another asks for nothing, and
        // tests that refresh twice would see no change.
        auto refreshing = state->refresh(true);
        waitFor(std::move(refreshing));
    }

    QString file(const QString &name) const { return state->folder() + u'/' + name; }
};

TEST_F(MarketStateTest, ARefreshListsAVerifiedPackAndKeepsItsFiles)
{
    const QString sha = addBills();
    refresh();
    // At least three requests: the catalogue, the revocations and then the package itself.
    ASSERT_GE(market.seen.size(), 3);
    EXPECT_EQ(market.seen[0].path, u"/market/catalog");
    EXPECT_EQ(market.seen[1].path, u"/market/revoked");
    ASSERT_EQ(state->listings().size(), 1);
    // A listing's id is the catalogue's id with an x in front. The log lines and adding() use the
    // plain id.
    EXPECT_EQ(state->listings()[0]->id(), u"xbills");
    EXPECT_EQ(state->listings()[0]->source(), PluginSource::reviewed);
    EXPECT_FALSE(state->problem());
    EXPECT_EQ(state->checking(), 0);

    // verified.json holds the approval's fingerprint over key, sig and the signed words.
    const PackApproval a = MarketApproval::fromJson(market.catalogJson["plugins"][0]["approval"]);
    const QString fingerprint =
        hexOf((a.key + u'\n' + a.sig + QStringLiteral("\nquorvel-market approve v1\nbills\n1.2.0\n") + sha).toUtf8());
    // The whole file is compared, so a leftover or repeated fingerprint would fail too.
    EXPECT_EQ(jsonFileAt(file(QStringLiteral("verified.json"))),
              (Json{{"v", 1}, {"ok", Json::array({fingerprint.toStdString()})}}));
    QFile kept(file(QStringLiteral("packages/") + sha));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bills);

    const auto stored = jsonFileAt(file(QStringLiteral("catalog.json")));
    ASSERT_TRUE(stored);
    // The tag is stored with its quotes, exactly as it has to be sent back in If-None-Match.
    EXPECT_EQ((*stored)["etag"], "\"c1\"");
    std::vector<std::string> keys;
    for (const auto &[k, v] : (*stored)["catalog"].items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "at", "plugins"}));

    // The next refresh asks with the tag, takes 304 and keeps the file as it was.
    market.seen.clear();
    refresh();
    EXPECT_EQ(market.seen[0].headers.value("if-none-match"), "\"c1\"");
    EXPECT_EQ(jsonFileAt(file(QStringLiteral("catalog.json"))), stored);
    EXPECT_EQ(state->listings().size(), 1);
    EXPECT_TRUE(market.seenAt(QStringLiteral("/market/packages/") + sha).isEmpty()); // reused, not fetched
}

TEST_F(MarketStateTest, EntriesThatDontHoldUpAreLeftOutWithTheirReason)
{
    const QString sha = market.addPackage(bills);
    stelvane::crypto::KeysSigner stranger(stelvane::crypto::NetKeys::generate());
    // This approval is right but for its signature, which was made for 1.2.1. It is renamed in the
    // list below so that it matches its entry and the signature is what fails.
    PackApproval forged = approve("bills", "1.2.0", sha);
    forged.sig = approve("bills", "1.2.1", sha).sig; // a signature over other words
    // One byte over the limit of 262,144.
    const QByteArray big(262145, 'x');
    const QString bigSha = market.addPackage(big);
    // Each entry fails for its own cause: an approval for another version, a wrong signature, an
    // unknown key, a package that is too large, and one the fake doesn't have.
    market.catalogJson["plugins"] = Json::array({
        entry("bills", "1.2.1", sha, approve("bills", "1.2.0", sha)),
        entry("forged", "1.2.0", sha, [&] { PackApproval f = forged; f.plugin = "forged"; return f; }()),
        entry("stranger", "1.2.0", sha, approve("stranger", "1.2.0", sha, &stranger)),
        entry("huge", "1.0.0", bigSha, approve("huge", "1.0.0", bigSha)),
        entry("missing", "1.0.0", QString(64, u'e'), approve("missing", "1.0.0", QString(64, u'e'))),
    });
    refresh();
    EXPECT_TRUE(state->listings().isEmpty());
    EXPECT_TRUE(log.contains(u"bills left out: bad_approval"));
    EXPECT_TRUE(log.contains(u"forged left out: bad_approval"));
    EXPECT_TRUE(log.contains(u"stranger left out: untrusted_key"));
    EXPECT_TRUE(log.contains(u"huge left out: fetch too_large"));
    EXPECT_TRUE(log.contains(u"missing left out: fetch not_found"));
    EXPECT_FALSE(state->problem()); // some verified, so the catalogue isn't untrusted
}

TEST_F(MarketStateTest, OnlyUntrustedEntriesMakeTheProblemUntrusted)
{
    stelvane::crypto::KeysSigner stranger(stelvane::crypto::NetKeys::generate());
    const QString sha = market.addPackage(bills);
    // The signature itself is valid and covers the right words; just the key is unknown. With no
    // other entry to vouch for the catalogue, the whole of it is reported as untrusted.
    market.catalogJson["plugins"] = Json::array({entry("bills", "1.2.0", sha, approve("bills", "1.2.0", sha, &stranger))});
    refresh();
    ASSERT_TRUE(state->problem());
    EXPECT_EQ(state->problem()->reason, u"untrusted");
}

TEST_F(MarketStateTest, AChangedApprovalIsVerifiedAgainNotReused)
{
    const QString sha = addBills();
    refresh();
    ASSERT_EQ(state->listings().size(), 1);
    // Same package, same trusted key, but a signature that doesn't hold.
    PackApproval changed = MarketApproval::fromJson(market.catalogJson["plugins"][0]["approval"]);
    // The fingerprint covers the signature, so this approval doesn't match the one in
    // verified.json. If checks were remembered by package hash alone, the listing would wrongly
    // stay.
    changed.sig = approve("bills", "9.9.9", sha).sig;
    market.catalogJson["plugins"][0]["approval"] = MarketApproval::toJson(changed);
    // With the old tag the service would answer 304 and the changed entry wouldn't be seen.
    market.etag = "\"c2\"";
    refresh();
    EXPECT_TRUE(state->listings().isEmpty());
    EXPECT_TRUE(log.contains(u"bills left out: bad_approval"));
}

TEST_F(MarketStateTest, RevokedPacksStayOutAfterARestartWithoutNetwork)
{
    const QString sha = addBills();
    refresh();
    ASSERT_EQ(state->listings().size(), 1);
    // The revocation is signed by the same trusted reviewer and names the package by its hash.
    const auto revocation =
        waitFor(Review::signRevocation(&reviewer, "bills", sha, "malware", [] { return qint64(1700000000001); }));
    market.revokedJson["revoked"] = Json::array({MarketRevocation::toJson(revocation)});
    // The catalogue and its tag are unchanged, so the revocation has to act on a list that is
    // already known.
    refresh();
    EXPECT_TRUE(state->listings().isEmpty());
    EXPECT_TRUE(log.contains(u"bills left out: revoked"));

    // A new process, with the service gone: the stored catalogue and the kept revocation.
    state.reset();
    // The state was reset first because it was built on the old installer, which this assignment
    // destroys.
    installed = makeInstalled();
    state = makeState(QStringLiteral("ws://127.0.0.1:1/hub"));
    // Clearing the log means that the reason found below was written by the restarted state.
    log.clear();
    refresh();
    // An unreachable service isn't a problem to report while a stored catalogue can be read.
    EXPECT_FALSE(state->problem());
    EXPECT_TRUE(state->listings().isEmpty());
    EXPECT_TRUE(log.contains(u"bills left out: revoked"));
}

TEST_F(MarketStateTest, AtMostTheTwoHundredNewestAreConsidered)
{
    stelvane::crypto::KeysSigner stranger(stelvane::crypto::NetKeys::generate());
    // A stranger's approval makes every considered entry fail and be logged, so counting log lines
    // counts the entries considered. No package is needed for that.
    const PackApproval a = approve("p", "1.0.0", QString(64, u'a'), &stranger);
    Json list = Json::array();
    // The times run from 0 to 299, so the newest 200 are p100 to p299. Padding to three digits
    // keeps the names distinct in the log search.
    for (int i = 0; i < 300; ++i)
        list.push_back(entry(QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')), "1.0.0", QString(64, u'a'), a, i));
    market.catalogJson["plugins"] = list;
    refresh();
    EXPECT_EQ(log.count(u" left out: "), 200);
    EXPECT_TRUE(log.contains(u"p299 left out"));
    EXPECT_TRUE(log.contains(u"p100 left out"));
    EXPECT_FALSE(log.contains(u"p099 left out"));
}

TEST_F(MarketStateTest, RefreshesShareOneRunAndRestWithinTenMinutes)
{
    addBills();
    auto first = state->refresh(true);
    // This starts before the first has been waited for, so it joins that run rather than asking
    // again.
    auto second = state->refresh(false);
    waitFor(std::move(first));
    waitFor(std::move(second));
    EXPECT_EQ(market.seenAt(QStringLiteral("/market/catalog")).size(), 1);
    // The run has ended by now, but an unforced refresh soon after it still sends nothing.
    auto third = state->refresh(false);
    waitFor(std::move(third));
    EXPECT_EQ(market.seenAt(QStringLiteral("/market/catalog")).size(), 1);
}

TEST_F(MarketStateTest, ClosedMarketplaceEmptiesTheListings)
{
    addBills();
    refresh();
    ASSERT_EQ(state->listings().size(), 1);
    // The handler answers for the catalogue alone; returning nothing leaves other paths to the
    // fake's usual answers.
    market.special = [](const market_tests::SeenRequest &r) -> std::optional<stelvane::web::HttpResponse> {
        if (r.path != u"/market/catalog")
            return std::nullopt;
        return stelvane::web::HttpResponse::json(503, R"({"ok":false,"error":"off"})");
    };
    refresh();
    EXPECT_TRUE(state->listings().isEmpty());
    ASSERT_TRUE(state->problem());
    EXPECT_EQ(state->problem()->reason, u"off");
    // One request from each refresh: the revocations are asked for even when the catalogue is
    // closed.
    EXPECT_EQ(market.seenAt(QStringLiteral("/market/revoked")).size(), 2);
}

TEST_F(MarketStateTest, CachesKeepTheirBounds)
{
    // Two of these, 60 MiB, fit in memory together; three, 90 MiB, don't.
    const QByteArray mib30(30 * 1024 * 1024, 'a');
    state->hold(QStringLiteral("one"), mib30);
    state->hold(QStringLiteral("two"), mib30);
    // Reading counts as use, so "two" becomes the oldest and is the one dropped when "three" comes
    // in.
    EXPECT_TRUE(state->heldOf(QStringLiteral("one"))); // now the most recent
    state->hold(QStringLiteral("three"), mib30);
    EXPECT_FALSE(state->heldOf(QStringLiteral("two")));
    EXPECT_TRUE(state->heldOf(QStringLiteral("one")));
    state->hold(QStringLiteral("huge"), QByteArray(70 * 1024 * 1024, 'b'));
    EXPECT_TRUE(state->heldOf(QStringLiteral("huge"))); // the newest stays, however large
    // The total equals the one large item, so everything else was dropped to make room for it.
    EXPECT_EQ(state->heldBytes(), 70 * 1024 * 1024);

    // Package files: the oldest go until the folder is at most 64 MiB.
    const QString folder = file(QStringLiteral("packages"));
    QDir().mkpath(folder);
    // Set a day back and one second apart, the times make old0 the oldest however quickly the
    // files are written.
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int i = 0; i < 3; ++i) {
        QFile f(folder + QStringLiteral("/old%1").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(20 * 1024 * 1024, 'c'));
        f.setFileTime(base.addSecs(i), QFileDevice::FileModificationTime);
    }
    // 3 × 20 + 10 = 70 MiB is over the bound. Removing old0 brings it to 50, so old1 may stay.
    state->keepPackage(folder + QStringLiteral("/new"), QByteArray(10 * 1024 * 1024, 'd'));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/old0")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/old1")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/new")));

    // A package file over 262,144 bytes isn't used: the service is asked.
    const QString sha = addBills();
    // The oversized file is planted under the very name the state looks up for this package.
    QFile over(state->packageFile(sha));
    ASSERT_TRUE(over.open(QIODevice::WriteOnly));
    over.write(QByteArray(262145, 'e'));
    over.close();
    CatalogEntry e = CatalogEntry::fromJson(market.catalogJson["plugins"][0]);
    EXPECT_EQ(waitFor(state->packageOf(state->api(), e, true)), bills);
    // Exactly one request shows that the planted file was passed over and the package fetched.
    EXPECT_EQ(market.seenAt(QStringLiteral("/market/packages/") + sha).size(), 1);
}

TEST_F(MarketStateTest, ScreenshotsAreCheckedAndTheLeastRecentGo)
{
    const QByteArray shot("picture");
    const QString sha = hexOf(shot);
    // The fake serves bytes that don't hash to the name they are stored under, so they are
    // refused.
    market.shots.insert(sha, "not the picture");
    EXPECT_FALSE(waitFor(state->shotOf(sha)));
    market.shots.insert(sha, shot);
    EXPECT_EQ(waitFor(state->shotOf(sha)), shot);
    // Two requests: the refused bytes weren't cached, so the second call had to ask again.
    EXPECT_EQ(market.seenAt(QStringLiteral("/market/shots/") + sha).size(), 2);
    // With the first picture these make 25 different ones, one more than the cache keeps.
    for (int i = 0; i < 24; ++i) {
        const QByteArray other = "shot " + QByteArray::number(i);
        market.shots.insert(hexOf(other), other);
        EXPECT_TRUE(waitFor(state->shotOf(hexOf(other))));
    }
    EXPECT_EQ(waitFor(state->shotOf(sha)), shot); // the 25th pushed it out: asked again
    EXPECT_EQ(market.seenAt(QStringLiteral("/market/shots/") + sha).size(), 3);
}

TEST_F(MarketStateTest, AddingFetchesOnceChecksTheHashAndHandsTheBytesToTheInstaller)
{
    const QString sha = addBills();
    refresh();
    ASSERT_EQ(state->listings().size(), 1);
    const std::shared_ptr<ListingPlugin> listing = state->listings()[0];
    // A fresh state holds nothing in memory, and the kept file is gone: adding must fetch.
    QList<std::pair<QString, Json>> counted;
    // The setup is written out here to add the count callback, which records into a list declared
    // before the states and so outliving them.
    MarketSetup setup;
    setup.defaultHub = market.hub();
    setup.trustedKeys = {reviewerKey};
    setup.live = [hub = market.hub()] { return MarketApi(hub, nullptr); };
    setup.count = [&](const QString &event, const Json &details) { counted.append({event, details}); };
    auto fresh = std::make_unique<MarketState>(*installed, setup);
    // The assertion also proves that the refresh had kept the file; without it there would be
    // nothing to remove.
    ASSERT_TRUE(QFile::remove(fresh->packageFile(sha)));
    // The refresh has already fetched this package, so the later check counts from here.
    const int before = int(market.seenAt(QStringLiteral("/market/packages/") + sha).size());

    // The plugin is marked as being added as soon as install is called, before anything is waited
    // for. That is why the second call is turned away as busy.
    auto first = fresh->install(listing);
    EXPECT_TRUE(fresh->adding(QStringLiteral("bills")));
    auto second = fresh->install(listing);
    const PackOutcome busy = waitFor(std::move(second));
    EXPECT_EQ(busy.code, u"busy");
    EXPECT_EQ(busy.message, listing->name() + QStringLiteral(" is being added."));
    // The installer checked the bytes and approval again; nothing is loaded on this console.
    const PackOutcome done = waitFor(std::move(first));
    EXPECT_EQ(done.code, u"not_loaded");
    EXPECT_EQ(done.message, u"Plugins haven't been read on this device yet. Try again in a moment.");
    // The mark is cleared although the outcome wasn't a success; otherwise a later try would be
    // told it is busy.
    EXPECT_FALSE(fresh->adding(QStringLiteral("bills")));
    // One more request for two calls: the busy one fetched nothing.
    EXPECT_EQ(market.seenAt(QStringLiteral("/market/packages/") + sha).size(), before + 1);
    ASSERT_EQ(counted.size(), 2);
    EXPECT_EQ(counted[0].first, u"plugin_added");
    EXPECT_EQ(counted[0].second, (Json{{"plugin", "xbills"}}));

    // Other bytes under the listed name: nothing goes to the installer.
    market.packages.insert(sha, bills + " ");
    auto third = std::make_unique<MarketState>(*installed, setup);
    // The earlier install may have kept the right bytes on disk, and finding them would avoid the
    // fetch this part is about.
    QFile::remove(third->packageFile(sha));
    const PackOutcome refused = waitFor(third->install(listing));
    EXPECT_EQ(refused.code, u"fetch_failed");
    EXPECT_EQ(refused.message, QStringLiteral("Couldn't fetch ") + listing->name() + QStringLiteral(". Try again in a moment."));
    EXPECT_FALSE(third->adding(QStringLiteral("bills")));
    // Bytes that fail the hash check aren't written to the package folder either.
    EXPECT_FALSE(QFile::exists(third->packageFile(sha)));
}

TEST_F(MarketStateTest, TheInstallerRefusesBytesItsApprovalDoesNotName)
{
    const QString sha = hexOf(bills);
    const PackApproval good = approve("bills", "1.2.0", sha);
    // No plugins have been loaded here, so not_loaded is the furthest an install can get. It shows
    // that the bytes and the approval were accepted.
    EXPECT_EQ(waitFor(installed->installReviewed(bills, good)).code, u"not_loaded");
    // The same approval over changed bytes, a changed version, or an untrusted key.
    stelvane::crypto::KeysSigner stranger{stelvane::crypto::NetKeys::generate()};
    PackApproval moved = good;
    // The signature still covers 1.2.0, so changing the version breaks it.
    moved.version = QStringLiteral("1.2.1");
    for (const auto &[bytes, approval] : QList<std::pair<QByteArray, PackApproval>>{
             {bills + " ", good}, {bills, moved}, {bills, approve("bills", "1.2.0", sha, &stranger)}}) {
        // The installer is called directly, without the state's own checks in front, so the
        // refusal has to be its own.
        const PackOutcome o = waitFor(installed->installReviewed(bytes, approval));
        EXPECT_EQ(o.code, u"not_approved");
        EXPECT_FALSE(o.ok);
    }
}

} // namespace
} // namespace quorvel::market
