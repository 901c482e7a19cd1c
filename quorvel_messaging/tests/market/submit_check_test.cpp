/*
 * Runs SubmitCheck against a fake hub to pin when it sends a package for checking and how it sorts
 * the answer. CheckDesk holds the hub, the signer and the other-hub switch, which the check reads
 * through callbacks, so a test can change them before it asks. factsFor describes a pack that is
 * ready to be asked about, and tests vary its version, bytes or errors. They then wait for
 * maybeCheck, count the requests the hub saw and read the state the form would show.
 */
#include "quorvel_messaging/market/submit_check.h"
#include "quorvel_messaging/tests/market/fake_market.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

using stelvane::Json;
using stelvane::testing::waitFor;

namespace quorvel::market {
namespace {

using market_tests::FakeMarket;
using market_tests::SeenRequest;

// Must stay where it was built, since the callbacks hold this. check comes last because they read
// the members above it: it is built after them and destroyed before them.
struct CheckDesk {
    FakeMarket fake;
    std::shared_ptr<stelvane::crypto::NetSigner> signer =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    bool other = false;
    SubmitCheck check{[this] { return MarketApi(fake.hub(), signer); }, [this] { return other; }};

    QList<SeenRequest> checks() const { return fake.seenAt(QStringLiteral("/market/submissions")); }
    // Holds status and body by value, so the reply outlives this call, and a later call replaces
    // it. Other paths get nullopt, meaning no special answer.
    void answerWith(int status, Json body) {
        fake.special = [status, body](const SeenRequest &r) -> std::optional<stelvane::web::HttpResponse> {
            if (r.path != u"/market/submissions")
                return std::nullopt;
            return stelvane::web::HttpResponse::json(status, stelvane::dumpJson(body));
        };
    }
};

CheckFacts factsFor(const QString &version, QByteArray canonical = R"({"id":"bills"})") {
    return CheckFacts{.packLoaded = true, .canonical = std::move(canonical), .parseHasErrors = false, .version = version};
}

} // namespace

TEST(SubmitCheck, AsksWithTheSignedPackageOnlyForANewVersionOrWhenForced) {
    CheckDesk desk;
    // The spaces are deliberate: "1.0.0" below counts as the same version, so versions are
    // compared trimmed.
    waitFor(desk.check.maybeCheck(factsFor(QStringLiteral(" 1.0.0 "))));
    ASSERT_EQ(desk.checks().size(), 1);
    const SeenRequest r = desk.checks().front();
    EXPECT_EQ(r.method, "POST");
    EXPECT_TRUE(r.signedWell);
    // The hub gets the canonical bytes as base64, and "check" marks the request as a check.
    EXPECT_EQ(stelvane::parseJson(r.body).value(),
              (Json{{"package", QByteArray(R"({"id":"bills"})").toBase64().toStdString()}, {"check", true}}));
    EXPECT_TRUE(desk.check.ok());
    EXPECT_FALSE(desk.check.checking());

    // Other edits (same version, other bytes) don't ask again; a new version or a forced ask does.
    waitFor(desk.check.maybeCheck(factsFor(QStringLiteral("1.0.0"), R"({"id":"bills","d":1})")));
    EXPECT_EQ(desk.checks().size(), 1);
    waitFor(desk.check.maybeCheck(factsFor(QStringLiteral("1.0.1"))));
    EXPECT_EQ(desk.checks().size(), 2);
    // Same version and same bytes as the ask before, so only the force flag can cause this third
    // request.
    waitFor(desk.check.maybeCheck(factsFor(QStringLiteral("1.0.1")), true));
    EXPECT_EQ(desk.checks().size(), 3);
}

TEST(SubmitCheck, NeverAsksWithoutWhatItNeeds) {
    // Each case lacks one thing. "1.0" counts as no version, where "1.0.0" would do.
    const struct {
        const char *what;
        CheckFacts facts;
        bool unsigned_;
        bool otherHub;
    } cases[] = {
        {"no pack", CheckFacts{.packLoaded = false, .canonical = QByteArray("{}"), .version = "1.0.0"}, false, false},
        {"no canonical bytes", CheckFacts{.packLoaded = true, .canonical = std::nullopt, .version = "1.0.0"}, false, false},
        {"no version", factsFor(QStringLiteral("1.0")), false, false},
        {"no signer", factsFor(QStringLiteral("1.0.0")), true, false},
        {"another hub", factsFor(QStringLiteral("1.0.0")), false, true},
    };
    for (const auto &c : cases) {
        CheckDesk desk;
        if (c.unsigned_)
            desk.signer = nullptr;
        desk.other = c.otherHub;
        // Forced, so a missing request can't be put down to the rule against repeated asks.
        waitFor(desk.check.maybeCheck(c.facts, true));
        EXPECT_TRUE(desk.checks().isEmpty()) << c.what;
        EXPECT_FALSE(desk.check.checking()) << c.what;
    }
}

TEST(SubmitCheck, AnswersSortIntoErrorsBadPacksAndUnreachable) {
    // The status is weighed before the code: "duplicate" with 409 is an answer kept for the form,
    // but with 500 the hub counts as unreachable. The 400 refusals clear ok without keeping an
    // error, and 401 leaves ok set with nothing to show.
    const struct {
        int status;
        const char *code;
        bool ok;
        bool unreachable;
        bool shown; // the error is kept for the form
    } cases[] = {
        {409, "duplicate", true, false, true}, // reached and answered: shown by its words
        {400, "invalid_package", false, false, false},
        {400, "bad_shot", false, false, false},
        {503, "anything", false, true, false},
        {500, "duplicate", false, true, false},
        {429, "busy", false, true, false},
        {401, "no_identity", true, false, false},
    };
    for (const auto &c : cases) {
        CheckDesk desk;
        // The same body shape throughout, so only status and code make the difference.
        desk.answerWith(c.status, Json{{"ok", false}, {"error", c.code}, {"message", "No."}});
        waitFor(desk.check.maybeCheck(factsFor(QStringLiteral("1.0.0"))));
        EXPECT_EQ(desk.check.ok(), c.ok) << c.code << c.status;
        EXPECT_EQ(desk.check.unreachable(), c.unreachable) << c.code << c.status;
        EXPECT_EQ(desk.check.error().has_value(), c.shown) << c.code << c.status;
        EXPECT_FALSE(desk.check.checking());
    }
}

TEST(SubmitCheck, RefusalsAreAskedAgainOnceTheirCauseChanged) {
    CheckDesk desk;
    desk.answerWith(409, Json{{"ok", false}, {"error", "duplicate"}, {"message", "Already sent."}});
    waitFor(desk.check.maybeCheck(factsFor(QStringLiteral("1.0.0"))));
    // Same version and same bytes: the refusal stands and nothing is sent.
    waitFor(desk.check.maybeCheck(factsFor(QStringLiteral("1.0.0"))));
    EXPECT_EQ(desk.checks().size(), 1);
    // After a refusal new bytes are enough to ask again, unlike after a good answer, where the
    // first test needs a new version.
    waitFor(desk.check.maybeCheck(factsFor(QStringLiteral("1.0.0"), R"({"id":"bills","n":2})")));
    EXPECT_EQ(desk.checks().size(), 2);

    desk.answerWith(400, Json{{"ok", false}, {"error", "invalid_package"}});
    waitFor(desk.check.maybeCheck(factsFor(QStringLiteral("1.0.1"))));
    EXPECT_EQ(desk.checks().size(), 3);
    // While the pack still has errors of its own, the hub isn't asked again about a package it
    // called invalid.
    CheckFacts stillBad = factsFor(QStringLiteral("1.0.1"));
    stillBad.parseHasErrors = true;
    waitFor(desk.check.maybeCheck(stillBad));
    EXPECT_EQ(desk.checks().size(), 3);
    // Version and bytes are those of the refused ask; the cleared error flag alone lets this one
    // through.
    waitFor(desk.check.maybeCheck(factsFor(QStringLiteral("1.0.1"))));
    EXPECT_EQ(desk.checks().size(), 4);
}

TEST(SubmitCheck, OnlyTheNewestOfQuickChecksIsSentAndShown) {
    CheckDesk desk;
    // The first goes out; the second waits behind it; the third replaces the second.
    auto first = desk.check.maybeCheck(factsFor(QStringLiteral("1.0.0")));
    auto second = desk.check.maybeCheck(factsFor(QStringLiteral("1.0.1")));
    auto third = desk.check.maybeCheck(factsFor(QStringLiteral("1.0.2")));
    waitFor(std::move(first));
    waitFor(std::move(second));
    waitFor(std::move(third));
    // Versions 1.0.0 and 1.0.2 went out. The call for 1.0.1 still finishes, or its wait above
    // would not return, but sends nothing.
    EXPECT_EQ(desk.check.asked(), 2);
    ASSERT_EQ(desk.checks().size(), 2);
    EXPECT_TRUE(desk.check.ok());
    EXPECT_FALSE(desk.check.checking());
}

TEST(SubmitCheck, AClosedScreenTakesNoAnswer) {
    CheckDesk desk;
    int changes = 0;
    // Held by pointer so the test can destroy it while its request is out, as closing the screen
    // would.
    auto check = std::make_unique<SubmitCheck>([&] { return MarketApi(desk.fake.hub(), desk.signer); },
                                               [] { return false; });
    check->onChange = [&] { ++changes; };
    auto running = check->maybeCheck(factsFor(QStringLiteral("1.0.0")));
    EXPECT_EQ(changes, 1); // checking shown at once
    // From here the running call must not touch the check or its onChange.
    check.reset();
    // Waiting for the call to end is what gives the count below its meaning: the answer had its
    // chance to be reported.
    waitFor(std::move(running));
    EXPECT_EQ(changes, 1);
}

} // namespace quorvel::market
