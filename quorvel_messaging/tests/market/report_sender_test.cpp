// A report sheet's report goes to the marketplace sealed to the reviewer
// keys, signed by the reporter; only a reviewer's key opens it.

#include "quorvel_messaging/conversation/pieces/report.h"
#include "quorvel_messaging/market/report_sender.h"
#include "quorvel_messaging/tests/market/fake_market.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/key_seal.h"
#include "stelvane_crypto/net_signer.h"

#include <gtest/gtest.h>

namespace quorvel::market {
namespace {

using stelvane::testing::waitFor;

// An opener whose private key sits in memory, so the test can play both a reviewer and someone
// else. The key pair is handed to unwrap together with the sender's one-time public key and the
// wrapped slot.
struct SenderHeldKeys : SealOpener {
    explicit SenderHeldKeys(stelvane::crypto::NetKeys k) : keys(std::move(k)) {}
    QByteArray publicKey() const override { return keys.publicKey(); }
    // The arguments are taken by value, so the coroutine's frame keeps them for as long as it
    // runs.
    QCoro::Task<std::optional<QByteArray>> openSlot(QByteArray oneTimePublic, QByteArray wrapped) override {
        co_return stelvane::crypto::key_seal::unwrap(keys, oneTimePublic, wrapped);
    }
    stelvane::crypto::NetKeys keys;
};

// The target a report sheet would hand over: one person, the space it happened in and two
// messages. The first message is context and the second is the one reported, which the test later
// tells apart by its flag.
conversation::ReportTarget spaceTarget() {
    conversation::ReportTarget t;
    t.friendId = QStringLiteral("ab12");
    t.username = QStringLiteral("mallory");
    t.name = QStringLiteral("Mallory");
    t.whereKind = QStringLiteral("space");
    t.whereName = QStringLiteral("General");
    t.messages = {{QStringLiteral("ab12"), QStringLiteral("Mallory"), 1700000000000, QStringLiteral("before"), false, false},
                  {QStringLiteral("ab12"), QStringLiteral("Mallory"), 1700000000500, QStringLiteral("buy now"), true, false}};
    return t;
}

TEST(ReportSender, TheSheetsReportGoesSealedToTheReviewersAndSignedByTheReporter) {
    quorvel::market_tests::FakeMarket market;
    std::optional<quorvel::market_tests::SeenRequest> got;
    // Catches the report's POST and keeps a copy for the checks below. Other requests return no
    // value here, which leaves them to the fake's own answers.
    market.special = [&](const quorvel::market_tests::SeenRequest &r) -> std::optional<stelvane::web::HttpResponse> {
        if (r.path != u"/market/abuse" || r.method != "POST")
            return std::nullopt;
        got = r;
        return stelvane::web::HttpResponse::json(200, R"({"ok":true,"id":"0123456789abcdef"})");
    };
    auto reviewer = std::make_shared<SenderHeldKeys>(stelvane::crypto::NetKeys::generate());
    auto bystander = std::make_shared<SenderHeldKeys>(stelvane::crypto::NetKeys::generate());
    auto signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    ReportSenderSetup setup;
    setup.api = [&] { return MarketApi(market.hub(), signer); };
    // Only the reviewer's public key is listed. The bystander has a valid key pair too, but
    // nothing is sealed to it.
    setup.reviewerKeys = {QString::fromLatin1(reviewer->publicKey().toBase64())};
    setup.reporter = [] { return QStringLiteral("alice"); };
    setup.platform = QStringLiteral("linux");
    setup.appVersion = QStringLiteral("1.2.3");
    // A fixed clock, so the time inside the opened report can be compared exactly.
    setup.now = [] { return qint64(1700000009000); };
    const auto send = reportSender(setup);
    // The target travels as JSON, the form in which the sheet gives it to the sender.
    waitFor(send(spaceTarget().toJson()));

    ASSERT_TRUE(got);
    EXPECT_TRUE(got->signedWell);
    const auto body = stelvane::parseJson(got->body);
    ASSERT_TRUE(body && body->contains("sealed"));
    const QString sealed = stelvane::toQString((*body)["sealed"].get<std::string>());
    EXPECT_FALSE(sealed.contains(QStringLiteral("buy now"))) << "the marketplace never reads it";
    // A key that isn't among the recipients gets no value back, not an exception.
    EXPECT_FALSE(waitFor(abuse_report::openReport(sealed, bystander)));
    const auto opened = waitFor(abuse_report::openReport(sealed, reviewer));
    ASSERT_TRUE(opened);
    // Two signatures are involved: the one on the request, checked above, and the one inside the
    // sealed report, which tells the reviewer who wrote it. The inner one must be by the
    // reporter's key.
    EXPECT_TRUE(opened->signatureOk);
    EXPECT_EQ(opened->reporterKey, signer->publicKey());
    const AbuseReport &r = opened->report;
    EXPECT_EQ(r.kind, "message");
    EXPECT_EQ(r.personId, "ab12");
    EXPECT_EQ(r.personUsername, "mallory");
    EXPECT_EQ(r.whereKind, "space");
    EXPECT_EQ(r.whereName, "General");
    ASSERT_EQ(r.messages.size(), 2);
    EXPECT_TRUE(r.messages[1].reported);
    EXPECT_EQ(r.messages[1].text, "buy now");
    EXPECT_EQ(r.reporterUsername, "alice");
    // This is the time from the setup's clock, later than both messages, and not a message's own
    // time.
    EXPECT_EQ(r.at, 1700000009000);
    EXPECT_EQ(r.platform, "linux");
    EXPECT_EQ(r.appVersion, "1.2.3");
}

TEST(ReportSender, FailuresReachTheSheet) {
    quorvel::market_tests::FakeMarket market;
    // Refuses each request to the report path, whatever its method, with a status and body like
    // those of a rate limit.
    market.special = [&](const quorvel::market_tests::SeenRequest &r) -> std::optional<stelvane::web::HttpResponse> {
        if (r.path != u"/market/abuse")
            return std::nullopt;
        return stelvane::web::HttpResponse::json(429, R"({"ok":false,"error":"rate_limited","message":"Too many reports."})");
    };
    auto signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    ReportSenderSetup setup;
    setup.api = [&] { return MarketApi(market.hub(), signer); };
    setup.reviewerKeys = {QString::fromLatin1(stelvane::crypto::NetKeys::generate().publicKey().toBase64())};
    const auto send = reportSender(setup);
    // The marketplace's refusal, and a body that is no report's target.
    EXPECT_THROW(waitFor(send(spaceTarget().toJson())), MarketError);
    // An array has none of the target's fields. The error is a different type from the
    // marketplace's, because the fault lies in what was passed in.
    EXPECT_THROW(waitFor(send(stelvane::Json::array())), stelvane::UserError);
    // No signer: the reporting sentence, before anything goes.
    setup.api = [&] { return MarketApi(market.hub(), nullptr); };
    // The requests above have already been recorded, so the check compares against this count
    // instead of zero.
    const int before = int(market.seen.size());
    try {
        // A new sender is made from the changed setup, whose API has no signer.
        waitFor(reportSender(setup)(spaceTarget().toJson()));
        ADD_FAILURE();
    } catch (const MarketError &e) {
        EXPECT_EQ(e.message(), MarketApi::reporting());
    }
    EXPECT_EQ(int(market.seen.size()), before);
}

} // namespace
} // namespace quorvel::market
