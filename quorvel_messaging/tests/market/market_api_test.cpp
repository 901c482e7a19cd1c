/*
 * Checks the marketplace client against a fake server that records what reaches it. Two tests need
 * no server: one turns hub addresses into service addresses, the other turns raw answers into JSON
 * or a MarketError. The fixture's tests call through a signing client, wait for the result and,
 * where the request matters, read it back from the fake's record. An outside verifier repeats some
 * signature checks over text written out by hand, so the client and the fake can't simply share
 * one mistake. Calls that must be refused locally are recognised by a record that didn't grow.
 */
#include "quorvel_messaging/market/market_api.h"
#include "quorvel_messaging/tests/market/fake_market.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_plugin_kit/review.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

using stelvane::Json;
using stelvane::testing::waitFor;

namespace quorvel::market {
namespace {

using market_tests::FakeMarket;
using market_tests::SeenRequest;
using market_tests::pythonVerifies;

// Waits for the task and returns the MarketError it threw, so a test can compare code and message
// afterwards. The result of a call that succeeds is dropped, which lets one helper serve calls of
// different types. Another kind of exception isn't caught here and fails the test by itself.
template <typename T>
MarketError apiFailure(QCoro::Task<T> task)
{
    try {
        waitFor(std::move(task));
    } catch (const MarketError &e) {
        return e;
    }
    // This failure doesn't end the test; the blank error returned next makes the caller's
    // comparison of the code fail too.
    ADD_FAILURE() << "the call didn't fail";
    return MarketError({}, {});
}

TEST(MarketUrl, HubAddressesBecomeServiceAddresses)
{
    const struct {
        const char *hub;
        QStringList segments;
        const char *url; // empty: "not_https"
    } cases[] = {
        {"ws://127.0.0.1:8080/hub", {"catalog"}, "http://127.0.0.1:8080/market/catalog"},
        {"ws://localhost/hub", {}, "http://localhost/market"},
        {"wss://relay.example/", {}, "https://relay.example/market"},
        {"wss://relay.example/eu/hub", {"review", "abc"}, "https://relay.example/eu/market/review/abc"},
        {"wss://relay.example/relay", {"catalog"}, "https://relay.example/relay/market/catalog"},
        {" https://relay.example:8443/hub?x=1 ", {"mine"}, "https://relay.example:8443/market/mine?x=1"},
        {"ws://192.168.1.5/hub", {}, ""},
        {"http://relay.example/hub", {}, ""},
        {"ftp://relay.example/hub", {}, ""},
        {"not an address", {}, ""},
    };
    for (const auto &c : cases) {
        // Tests the first character, so an empty string sends the case to the part that expects an
        // exception.
        if (*c.url) {
            EXPECT_EQ(marketUrlFor(QString::fromLatin1(c.hub), c.segments).toString().toStdString(), c.url) << c.hub;
            continue;
        }
        try {
            marketUrlFor(QString::fromLatin1(c.hub), c.segments);
            ADD_FAILURE() << c.hub;
        } catch (const MarketError &e) {
            EXPECT_EQ(e.code(), u"not_https") << c.hub;
            EXPECT_EQ(e.message(), u"The Marketplace is reached over https only.");
        }
    }
}

TEST(MarketDecode, ErrorObjectsAndOddAnswers)
{
    // The body decides, not the status: a 500 with "ok":true is a success, and a 200 whose "ok" is
    // the text "true" is a refusal. Empty error or message fields get the same defaults as absent
    // ones. A body that isn't a JSON object counts as no answer from the service, even when it is
    // valid JSON such as [1,2].
    const struct {
        int status;
        const char *body;
        const char *code; // empty: success
        const char *message;
    } cases[] = {
        {400, R"({"ok":false})", "broken", "The Marketplace said no."},
        {400, R"({"ok":false,"error":"","message":""})", "broken", "The Marketplace said no."},
        {409, R"({"ok":false,"error":"duplicate","message":"Sent before."})", "duplicate", "Sent before."},
        {200, R"({"ok":"true"})", "broken", "The Marketplace said no."},
        {500, R"({"ok":true,"n":1})", "", ""},
        {200, R"([1,2])", "unreachable", "Couldn't reach the Marketplace. Try again in a moment."},
        {502, "<html>", "unreachable", "Couldn't reach the Marketplace. Try again in a moment."},
    };
    for (const auto &c : cases) {
        MarketAnswer a{QByteArray(c.body), {}, c.status};
        if (!*c.code) {
            EXPECT_EQ(MarketApi::decode(a)["n"], 1);
            continue;
        }
        try {
            MarketApi::decode(a);
            ADD_FAILURE() << c.body;
        } catch (const MarketError &e) {
            EXPECT_EQ(e.code().toStdString(), c.code) << c.body;
            EXPECT_EQ(e.message().toStdString(), c.message) << c.body;
            // The status travels with the error even when the body couldn't be read, as with the
            // 502 page.
            EXPECT_EQ(e.status(), c.status);
        }
    }
    try {
        // The second entry in "issues" is a bare number. It is skipped instead of spoiling the
        // whole error, so one issue of the two remains.
        MarketApi::decode({R"({"ok":false,"error":"invalid","issues":[{"code":"size","path":"name"},3]})", {}, 400});
        ADD_FAILURE();
    } catch (const MarketError &e) {
        // Asserted, not merely expected, because the next line indexes the list.
        ASSERT_EQ(e.issues().size(), 1);
        EXPECT_EQ(e.issues()[0].code, u"size");
    }
}

// GoogleTest builds a new fixture for each test, so every one starts with an empty request record
// and newly generated keys.
class MarketApiTest : public ::testing::Test {
protected:
    FakeMarket market;
    std::shared_ptr<stelvane::crypto::KeysSigner> signer =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    // Has to stay below the other two members: members are initialised in order of declaration,
    // and this one reads both the hub address and the signer.
    MarketApi api{market.hub(), signer};
};

TEST_F(MarketApiTest, SignedGetsCarryTheSignedTextAndTimesThatNeverRepeat)
{
    // Time stands still at this value, so both calls below ask for a time within the same
    // millisecond.
    stelvane::FakeClock clock(1'750'000'000'000LL);
    // Both tasks are started before either is waited for, so the second has to pick its time while
    // the first may still be under way.
    auto first = api.reviewQueue();
    auto second = api.reviewQueue();
    waitFor(std::move(first));
    waitFor(std::move(second));
    const QList<SeenRequest> asks = market.seenAt(QStringLiteral("/market/review"));
    ASSERT_EQ(asks.size(), 2);
    QList<qint64> times;
    for (const SeenRequest &r : asks) {
        EXPECT_TRUE(r.signedWell);
        // A GET has no body, so neither header describing one may appear.
        EXPECT_FALSE(r.headers.has("x-quorvel-body-sha256"));
        EXPECT_FALSE(r.headers.has("x-quorvel-body-length"));
        times << r.headers.value("x-quorvel-time").toLongLong();
    }
    // Sorted because the order of arrival isn't what is tested. The second time is the first plus
    // one, though the clock didn't move.
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, (QList<qint64>{1'750'000'000'000LL, 1'750'000'000'001LL}));

    // An outside oracle over the same text; a GET signs the digest of zero bytes.
    const SeenRequest &r = asks[0];
    // Rebuilds the signed text by hand: after the first line come the method, the path, the time
    // exactly as the header gave it, and the body's digest in hex, with no newline at the end.
    const QByteArray text = "yxxyqpj-xowowu l2\nGET\n/market/review\n" + r.headers.value("x-quorvel-time") +
                            "\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    EXPECT_TRUE(pythonVerifies(QByteArray::fromBase64(r.headers.value("x-quorvel-key")), text,
                               QByteArray::fromBase64(r.headers.value("x-quorvel-sig"))));
    // The counter-check: one extra character must break the signature. Without it, a verifier that
    // accepted everything would pass the line above.
    EXPECT_FALSE(pythonVerifies(QByteArray::fromBase64(r.headers.value("x-quorvel-key")), text + "0",
                                QByteArray::fromBase64(r.headers.value("x-quorvel-sig"))));
}

TEST_F(MarketApiTest, ACheckSendsThePackageWithItsBodyHeaders)
{
    // The argument is already base64 and must arrive unchanged, not encoded a second time. The
    // client adds "check": true to it.
    auto checking = api.check(QStringLiteral("cGFjaw=="));
    waitFor(std::move(checking));
    const auto asks = market.seenAt(QStringLiteral("/market/submissions"));
    ASSERT_EQ(asks.size(), 1);
    EXPECT_EQ(asks[0].method, "POST");
    EXPECT_TRUE(asks[0].signedWell);
    EXPECT_EQ(*stelvane::parseJson(asks[0].body), (Json{{"package", "cGFjaw=="}, {"check", true}}));
    EXPECT_EQ(asks[0].headers.value("content-type"), "application/json; charset=utf-8");
}

TEST_F(MarketApiTest, WithoutIdentityOrWithABadNameNothingIsSent)
{
    // A null signer is allowed at construction; the call that needs a signature is where it fails.
    MarketApi anonymous(market.hub(), nullptr);
    MarketError e = apiFailure(anonymous.mine());
    EXPECT_EQ(e.code(), u"no_identity");
    EXPECT_EQ(e.message(), u"Submitting needs your Stelvane identity on this computer. Become the same you as your "
                           u"phone in Settings › Me, or submit from your phone.");
    // The length is 24 and the last letter is the one thing that keeps this from being lower-case
    // hex, so the case of the letters is what gets it refused.
    e = apiFailure(api.reviewItem(QStringLiteral("0123456789abcdef0123456A")));
    EXPECT_EQ(e.code(), u"bad_request");
    EXPECT_EQ(e.message(), u"That isn't a submission's name.");
    // A name becomes part of the request's address, so slashes and dots have to be stopped before
    // one is built.
    e = apiFailure(api.package(QStringLiteral("../../etc/passwd")));
    EXPECT_EQ(e.code(), u"bad_request");
    EXPECT_EQ(e.message(), u"That isn't a package's or a picture's name.");
    // Shows that all three calls failed inside the client; a refusal from the service would have
    // left a request here.
    EXPECT_TRUE(market.seen.isEmpty());
}

TEST_F(MarketApiTest, PackagesAreCappedAtTheirSize)
{
    // 262144 is 256 × 1024 bytes and still fits; a single byte more must fail instead of being cut
    // short.
    const QString fits = market.addPackage(QByteArray(262144, 'a'));
    const QString over = market.addPackage(QByteArray(262145, 'a'));
    EXPECT_EQ(waitFor(api.package(fits)).size(), 262144);
    const MarketError e = apiFailure(api.package(over));
    EXPECT_EQ(e.code(), u"too_large");
    EXPECT_EQ(e.message(), u"The Marketplace sent more than the app reads.");
    // A package that isn't there is the service's error, not bytes.
    EXPECT_EQ(apiFailure(api.package(QString(64, u'0'))).code(), u"not_found");
}

TEST_F(MarketApiTest, ARedirectIsUnreachableAndItsTargetSeesNoSignature)
{
    FakeMarket elsewhere;
    // An answer returned from this hook replaces the fake's own, and nullopt lets the fake answer
    // as usual.
    market.special = [&](const SeenRequest &r) -> std::optional<stelvane::web::HttpResponse> {
        if (r.path != u"/market/review")
            return std::nullopt;
        stelvane::web::HttpResponse moved;
        moved.status = 302;
        // The target has the same path on a second working server, so a client that followed the
        // redirect would leave a request there.
        moved.headers.set("Location", (elsewhere.base() + QStringLiteral("/market/review")).toUtf8());
        return moved;
    };
    const MarketError e = apiFailure(api.reviewQueue());
    EXPECT_EQ(e.code(), u"unreachable");
    // Keeps watching for a while after the error has come back, because a followed request could
    // arrive later than a single look.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return !elsewhere.seen.isEmpty(); }, 300));
}

TEST_F(MarketApiTest, TheCatalogueIsConditionalOnItsTag)
{
    // Without a tag the whole catalogue comes back. With the tag of the current one the result is
    // an empty optional, which means "keep what you have" and isn't an error.
    const auto first = waitFor(api.catalog(std::nullopt));
    ASSERT_TRUE(first);
    // The quotation marks belong to the tag and must go back with it in If-None-Match.
    EXPECT_EQ(first->etag, QStringLiteral("\"c1\""));
    EXPECT_FALSE(waitFor(api.catalog(first->etag)));
    EXPECT_EQ(market.seen.last().headers.value("if-none-match"), "\"c1\"");

    // The entries are empty objects, so it is their number, 2001, that makes the catalogue too
    // large.
    Json many = Json::array();
    for (int i = 0; i < 2001; ++i)
        many.push_back(Json::object());
    market.catalogJson["plugins"] = many;
    EXPECT_EQ(apiFailure(api.catalog(std::nullopt)).code(), u"too_large");
}

// --- the reviewer's listing, withdrawal and block, and plug-in reports ---

TEST_F(MarketApiTest, ListingWithdrawalAndBlockSendTheirBodiesSignedAndReadTheirRecords)
{
    // 32 lower-case letters pass as a developer's name; 31 letters or capitals are refused in a
    // later test.
    const QString dev(32, 'a');
    const PluginState unlisted = waitFor(api.setListed(QStringLiteral("bills"), false));
    EXPECT_EQ(unlisted.listing, u"unlisted");
    const PluginState noted = waitFor(api.setListed(QStringLiteral("bills"), true, QStringLiteral("Fixed now.")));
    EXPECT_EQ(noted.listing, u"listed");
    const DeveloperView blocked = waitFor(api.block(dev, true, std::nullopt, false));
    EXPECT_TRUE(blocked.blocked);
    EXPECT_EQ(blocked.id, dev);
    waitFor(api.block(dev, true, QStringLiteral("Spam."), true));

    const auto listing = market.seenAt(QStringLiteral("/market/plugins/bills/listing"));
    ASSERT_EQ(listing.size(), 2);
    // Comparing the dumped text shows which fields are left out. An absent note isn't sent as
    // null, and an unlist of false isn't sent at all, so the plain block is just {"blocked":true}.
    EXPECT_EQ(stelvane::parseJson(listing[0].body).value().dump(), R"({"listed":false})");
    EXPECT_EQ(stelvane::parseJson(listing[1].body).value().dump(), R"({"listed":true,"note":"Fixed now."})");
    const auto blocks = market.seenAt(QStringLiteral("/market/developers/") + dev + QStringLiteral("/block"));
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(stelvane::parseJson(blocks[0].body).value().dump(), R"({"blocked":true})");
    EXPECT_EQ(stelvane::parseJson(blocks[1].body).value().dump(), R"({"blocked":true,"note":"Spam.","unlist":true})");
    for (const SeenRequest &r : listing + blocks) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_TRUE(r.signedWell);
    }

    // The withdrawal goes as signed, and verifies over its words with its own time.
    const QString sha(64, 'c');
    // The time comes from a function, fixed here so that the signed words can be written out
    // below. The signer is passed as a bare pointer and stays owned by the fixture, which outlives
    // the wait.
    const auto revocation = waitFor(stelvane::plugin_kit::Review::signRevocation(
        signer.get(), QStringLiteral("bills"), sha, QStringLiteral("It mutes texts it shouldn't"),
        [] { return qint64(1741176000123); }));
    waitFor(api.revoke(QStringLiteral("bills"), revocation));
    const auto revokes = market.seenAt(QStringLiteral("/market/plugins/bills/revoke"));
    ASSERT_EQ(revokes.size(), 1);
    EXPECT_TRUE(revokes[0].signedWell);
    const Json sent = stelvane::parseJson(revokes[0].body).value();
    // Collected in the order they were sent. The expected list isn't alphabetical, so this checks
    // the order of the fields as well as their presence.
    QStringList keys;
    for (auto it = sent.begin(); it != sent.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{"v", "plugin", "sha256", "at", "why", "key", "sig"}));
    EXPECT_EQ(sent["at"], 1741176000123LL);
    // Two signatures are involved: the request's, checked through signedWell, and the withdrawal's
    // own, which covers these five lines including its "at".
    const QByteArray words = "quorvel-market revoke v1\nbills\n" + sha.toLatin1() + "\n1741176000123\nIt mutes texts it shouldn't";
    const QByteArray sig = QByteArray::fromBase64(QByteArray::fromStdString(sent["sig"].get<std::string>()));
    EXPECT_TRUE(pythonVerifies(signer->publicKey(), words, sig));
    // One millisecond later and otherwise equal: it must not verify, which proves that the time is
    // part of what was signed.
    const QByteArray later = "quorvel-market revoke v1\nbills\n" + sha.toLatin1() + "\n1741176000124\nIt mutes texts it shouldn't";
    EXPECT_FALSE(pythonVerifies(signer->publicKey(), later, sig));
}

TEST_F(MarketApiTest, NotAdminAndBadNamesReachTheCaller)
{
    market.notAdmin = true;
    EXPECT_EQ(apiFailure(api.setListed(QStringLiteral("bills"), false)).code(), u"not_admin");
    // Counted after the not_admin call, because that one did reach the service.
    const std::size_t asked = market.seen.size();
    // The calls run while this array is being filled, so all five are over before the loop starts.
    // They fail on a capital, a one-letter id, 31 letters for 32, capitals again, and 23 letters.
    // The empty withdrawal never matters, since the id is checked first.
    const struct {
        MarketError error;
        const char *message;
    } cases[] = {
        {apiFailure(api.setListed(QStringLiteral("Bills"), false)), "That isn't a plugin's id."},
        {apiFailure(api.revoke(QStringLiteral("b"), {})), "That isn't a plugin's id."},
        {apiFailure(api.block(QString(31, 'a'), true, std::nullopt, false)), "That isn't a developer's name."},
        {apiFailure(api.block(QString(32, 'A'), true, std::nullopt, false)), "That isn't a developer's name."},
        {apiFailure(api.decide(QString(23, 'a'), Json{{"decision", "start"}})), "That isn't a submission's name."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.code(), u"bad_request");
        EXPECT_EQ(c.error.message().toStdString(), c.message);
    }
    EXPECT_EQ(market.seen.size(), asked);
}

TEST_F(MarketApiTest, TwoReportsInOneMillisecondCarryRisingTimesAndTheirWords)
{
    stelvane::FakeClock clock(1'750'000'000'000LL);
    // One report fills every field and the other leaves the version empty and has no username, to
    // show how each is sent.
    PluginReport withName{QStringLiteral("bills"), QStringLiteral("1.2.0"), QStringLiteral("privacy"),
                          QStringLiteral("It reads every text."), QStringLiteral("mara")};
    PluginReport without{QStringLiteral("bills"), QString(), QStringLiteral("other"), QStringLiteral("Odd."),
                         std::nullopt};
    auto first = api.report(withName);
    auto second = api.report(without);
    // The id is handed on as the service gave it; the numbers also show that the report started
    // first was taken first.
    EXPECT_EQ(waitFor(std::move(first)), QStringLiteral("0000000000000001"));
    EXPECT_EQ(waitFor(std::move(second)), QStringLiteral("0000000000000002"));
    const auto asks = market.seenAt(QStringLiteral("/market/report"));
    ASSERT_EQ(asks.size(), 2);
    QList<qint64> times;
    for (const SeenRequest &r : asks) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_TRUE(r.signedWell);
        times << r.headers.value("x-quorvel-time").toLongLong();
    }
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, (QList<qint64>{1'750'000'000'000LL, 1'750'000'000'001LL}));
    QStringList bodies;
    for (const SeenRequest &r : asks)
        bodies << QString::fromUtf8(r.body);
    // Sorting gives a fixed order: the bodies first differ after "version":" and a quotation mark
    // sorts before the digit 1. An empty version is sent as "", whereas a missing username is left
    // out.
    bodies.sort();
    EXPECT_EQ(bodies, (QStringList{R"({"plugin":"bills","version":"","reason":"other","text":"Odd."})",
                                   R"({"plugin":"bills","version":"1.2.0","reason":"privacy","text":"It reads every text.","username":"mara"})"}));

    // An answer without a text id is still a success; with no identity nothing goes.
    market.special = [](const SeenRequest &) {
        // The id is a number here, and the report still counts as sent; the caller just gets an
        // empty text.
        return std::optional(stelvane::web::HttpResponse::json(200, R"({"ok":true,"id":7})"));
    };
    EXPECT_EQ(waitFor(api.report(without)), QString());
    // Removes the hook, so the fake gives its own answers again.
    market.special = {};
    const std::size_t asked = market.seen.size();
    MarketApi anonymous(market.hub(), nullptr);
    const MarketError e = apiFailure(anonymous.report(without));
    EXPECT_EQ(e.code(), u"no_identity");
    EXPECT_EQ(e.message(), u"Reporting needs your Stelvane identity on this computer. Become the same you as your "
                           u"phone in Settings › Me.");
    EXPECT_EQ(market.seen.size(), asked);
}

TEST(MarketApiClosed, NoAnswerIsUnreachable)
{
    // The probe listens on a port it is given and closes at the end of the block, which leaves a
    // port number where nothing should answer.
    quint16 port = 0;
    {
        stelvane::web::HttpServer probe;
        probe.listen();
        port = probe.port();
    }
    // No signer is needed: the catalogue can be asked for without an identity, so the error is
    // unreachable and not no_identity.
    MarketApi api(QStringLiteral("ws://127.0.0.1:%1/hub").arg(port), nullptr);
    EXPECT_EQ(apiFailure(api.catalog(std::nullopt)).code(), u"unreachable");
}

} // namespace
} // namespace quorvel::market
