// Relay rewards over loopback HTTPS and asking one relay who an account is.

#include "relay_fakes.h"

#include "quorvel_messaging/net/relay_rewards.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/net/whois_at.h"
#include "quorvel_messaging/tests/net_hub/fake_relay_link.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace quorvel::testing {
namespace {

using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

// Runs the task to its end and gives the sentence of a RewardsError. A success gives "no failure",
// which then shows up as a plain mismatch in the comparison; an exception of another type passes
// through and fails the test.
template <typename T>
QString rewardsFailure(QCoro::Task<T> task) {
    try {
        waitFor(std::move(task));
    } catch (const RewardsError &e) {
        return e.sentence();
    }
    return QStringLiteral("no failure");
}

// The table pins which words win. A 200 or 404 without a usable answer means the service isn't
// there, a server's own "err" text is passed on as it is, and other failures name the status,
// whether the body is JSON or not.
TEST(RelayRewardsService, AnswersAndTheirWords) {
    Tunnel rewardsWay;
    TrustFakes trust;
    struct Case {
        int status;
        QByteArray body;
        const char *words;
    } cases[] = {
        {200, "<html>hi</html>", "Stelvane's relay doesn't pay for relays yet."},
        {404, "[1]", "Stelvane's relay doesn't pay for relays yet."},
        {500, R"({"err":"Try tomorrow."})", "Try tomorrow."},
        {500, "{}", "Stelvane's relay said 500."},
        {502, "bad gateway", "Stelvane's relay said 502."},
    };
    for (const Case &c : cases) {
        HttpsFake service([&](const stelvane::web::HttpRequest &) {
            return stelvane::web::HttpResponse::json(c.status, c.body);
        });
        RelayRewards rewards(QUrl(service.base() + "/rewards"), appHttpVia(rewardsWay));
        EXPECT_EQ(rewardsFailure(rewards.list()), QString::fromUtf8(c.words)) << c.status;
    }
    // The body is well-formed JSON of 262152 bytes, 256 KiB of letters plus 8 around them, so its
    // size alone can make it fail. An answer that is too long reads as a failed connection, not as
    // a bad one.
    HttpsFake tooLong([](const stelvane::web::HttpRequest &) {
        return stelvane::web::HttpResponse::json(200, "{\"x\":\"" + QByteArray(262144, 'a') + "\"}");
    });
    RelayRewards rewards(QUrl(tooLong.base() + "/rewards"), appHttpVia(rewardsWay));
    EXPECT_EQ(rewardsFailure(rewards.list()),
              QStringLiteral("Stelvane's relay couldn't be reached. Check your connection and try again."));
}

TEST(RelayRewardsService, ListRulesAndEntries) {
    // Without a "rules" object the defaults hold; a step of 10485760 is 10 MiB.
    auto rules = RelayRewards::readList(Json::parse(R"({"relays":[]})")).rules;
    EXPECT_EQ(rules.daily, 20);
    EXPECT_EQ(rules.perStep, 1);
    EXPECT_EQ(rules.step, 10485760);
    EXPECT_EQ(rules.most, 200);
    EXPECT_DOUBLE_EQ(rules.up, 0.9);
    // A fraction is cut, not rounded, so 5.7 becomes 5, and a rule left out keeps its default even
    // when others are given.
    rules = RelayRewards::readList(Json::parse(R"({"rules":{"daily":5.7}})")).rules;
    EXPECT_EQ(rules.daily, 5);
    EXPECT_EQ(rules.most, 200);
    const auto list = RelayRewards::readList(Json::parse(R"({"relays":[
        {"relay":"a","host":"a.example.com","linked":"yes","up":3.9},
        {"relay":"b"}, {"relay":5,"host":"c.example.com"}, 7]})"));
    // Only "a" survives: "b" has no host, the third has a number for its name and the last isn't
    // an object. Within "a", a "linked" that isn't a boolean counts as false and 3.9 is cut to 3.
    ASSERT_EQ(list.relays.size(), 1u);
    EXPECT_FALSE(list.relays[0].linked);
    EXPECT_EQ(list.relays[0].up, 3);
    // Some faults spoil the whole list instead of one entry: "relays" not being an array, or a
    // "paid" of the wrong type.
    EXPECT_THROW(RelayRewards::readList(Json::parse(R"({"relays":{}})")), stelvane::UserError);
    EXPECT_THROW(RelayRewards::readList(Json::parse(R"({"relays":[{"relay":"a","host":"h","paid":"x"}]})")),
                 stelvane::UserError);
}

TEST(RelayRewardsService, ClaimsAreSignedOverTheLabelledText) {
    Tunnel rewardsWay;
    TrustFakes trust;
    // Time stands still under this clock, so both claims below are made in the same millisecond.
    stelvane::FakeClock clock;
    HttpsFake service([](const stelvane::web::HttpRequest &) {
        return stelvane::web::HttpResponse::json(200, R"({"host":"r.example.com","relay":"abc"})");
    });
    RelayRewards rewards(QUrl(service.base() + "/rewards"), appHttpVia(rewardsWay));
    auto signer = std::make_shared<KeysSigner>(NetKeys::generate());
    // The spaces around the address must be gone before it is sent, as the body check below
    // expects the bare address.
    const RewardsClaim claim = waitFor(rewards.claim(QStringLiteral("  wss://r.example.com/hub "), signer));
    EXPECT_EQ(claim.host, QStringLiteral("r.example.com"));
    waitFor(rewards.claim(QStringLiteral("wss://r.example.com/hub"), signer)); // the same millisecond
    ASSERT_EQ(service.asked.size(), 2u);
    std::vector<qint64> times;
    for (const auto &asked : service.asked) {
        EXPECT_EQ(asked.method, QByteArray("POST"));
        EXPECT_EQ(asked.path(), QStringLiteral("/rewards/claim"));
        EXPECT_EQ(Json::parse(asked.body.toStdString())["hub"], "wss://r.example.com/hub");
        const qint64 t = asked.header("x-quorvel-time").toLongLong();
        times.push_back(t);
        // The signed text is built again from what the server received: label, method, path, time
        // and the hash of the body, one to a line. A change to the order, the line breaks or the
        // body bytes on either side makes the verification fail.
        const QByteArray text = "quorvel-files v1\nPOST\n/rewards/claim\n" + QByteArray::number(t) + "\n" +
                                NetCrypto::hex(NetCrypto::sha256(asked.body)).toLatin1();
        EXPECT_TRUE(NetCrypto::verify(QByteArray::fromBase64(asked.header("x-quorvel-key")), text,
                                      QByteArray::fromBase64(asked.header("x-quorvel-sig"))));
        EXPECT_EQ(QByteArray::fromBase64(asked.header("x-quorvel-key")), signer->publicKey());
    }
    // The second time is pushed one past the first although the clock didn't move, so two equal
    // claims still carry different signed texts.
    EXPECT_EQ(times[1], times[0] + 1);
}


// Puts a scripted link in place of the real dialling for as long as it lives. The dial hook is
// global, so only one script can be in force at a time. A test changes setUp or fed between
// questions, and each dial makes a new link from the values of that moment.
struct WhoisScript {
    // The latest link; it turns null by itself if the link is deleted.
    QPointer<ScriptedLink> link;
    std::function<void(ScriptedLink *)> setUp;
    bool fed = true;
    WhoisScript() {
        whois_at::dial() = [this](QString) -> QCoro::Task<HubLink *> {
            auto *l = new ScriptedLink;
            link = l;
            // Runs before the hello is sent, so that answers and flags such as hangUpAfterHello
            // are in place when the link needs them.
            if (setUp)
                setUp(l);
            // The hello waits for the event loop, so the caller has the link in hand before the
            // first message comes. With the link as context, the timer is dropped if the link is
            // deleted first.
            QTimer::singleShot(0, l, [this, l] {
                Json h = Json::object();
                h["hello"] = kChallenge.toStdString();
                if (fed)
                    h["relay"] = Json{{"fed", true}};
                l->relay(h);
                if (l->hangUpAfterHello)
                    l->end();
            });
            co_return l;
        };
    }
    ~WhoisScript() { whois_at::dial() = nullptr; }
};

// The same idea as rewardsFailure, for RelayAskError. A result without an answer is no error here
// and also gives "no failure".
QString whoisFailure(QCoro::Task<std::optional<WhoisAnswer>> task) {
    try {
        waitFor(std::move(task));
    } catch (const RelayAskError &e) {
        return e.sentence();
    }
    return QStringLiteral("no failure");
}

TEST(WhoisAtOneRelay, AnswersRefusalsAndMismatchedKeys) {
    WhoisScript script;
    auto signer = std::make_shared<KeysSigner>(NetKeys::generate());
    const std::string key = signer->publicKey().toBase64().toStdString();
    const QString hub = QStringLiteral("wss://r.example.com/hub");

    // Id and key come from one signer, so they belong together, which the answer has to show
    // before it is believed.
    script.setUp = [&](ScriptedLink *l) {
        l->answer = Json{{"dir", "whois"}, {"id", signer->id().toStdString()}, {"key", key}, {"home", Json{{"h", 1}}}};
    };
    const auto found = waitFor(whoisAt(nullptr, hub, QStringLiteral("ann")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, signer->id());
    EXPECT_TRUE(found->talks);
    EXPECT_TRUE(found->home);
    // The first message introduces the app and the second asks the question, so their order
    // matters to the checks below.
    ASSERT_GE(script.link->texts.size(), 2u);
    EXPECT_EQ(script.link->texts[0]["mode"], "invisible");
    EXPECT_NE(script.link->texts[0]["id"], signer->id().toStdString()); // a throw-away key
    EXPECT_EQ(script.link->texts[1]["name"], "ann");
    EXPECT_TRUE(script.link->closed);

    // An id that isn't the key's is no answer.
    script.setUp = [&](ScriptedLink *l) {
        l->answer = Json{{"dir", "whois"}, {"id", std::string(32, 'a')}, {"key", key}};
    };
    EXPECT_FALSE(waitFor(whoisAt(nullptr, hub, QStringLiteral("ann"))));

    script.fed = false;
    // A relay that says it knows nobody of that name gives an empty result, unlike the refusals
    // below, which throw.
    script.setUp = [&](ScriptedLink *l) { l->answer = Json{{"dir", "whois"}, {"none", true}}; };
    EXPECT_FALSE(waitFor(whoisAt(nullptr, hub, QStringLiteral("ann"))));

    script.setUp = [&](ScriptedLink *l) { l->answer = Json{{"dir", "err"}, {"about", "whois"}}; };
    EXPECT_EQ(whoisFailure(whoisAt(nullptr, hub, QStringLiteral("ann"))), QStringLiteral("That relay couldn't say."));

    script.setUp = [&](ScriptedLink *l) { l->hangUpAfterHello = true; };
    EXPECT_EQ(whoisFailure(whoisAt(nullptr, hub, QStringLiteral("ann"))), QStringLiteral("That relay closed the connection."));

    // The sign-in itself is turned down here, so it fails with words of its own.
    script.setUp = [&](ScriptedLink *l) { l->okWith = Json(false); };
    EXPECT_EQ(whoisFailure(whoisAt(nullptr, hub, QStringLiteral("ann"))), QStringLiteral("That relay refused this app."));
}

TEST(WhoisAtOneRelay, AnAnswerForAnotherQuestionIsIgnored) {
    stelvane::FakeClock clock;
    WhoisScript script;
    script.setUp = [&](ScriptedLink *l) {
        // The "at" of this answer doesn't belong to the question. Were it taken, "none" would end
        // the call with an empty result and the test would see "no failure".
        l->answer = Json{{"dir", "whois"}, {"at", "x"}, {"none", true}};
        // Moves the clock 10 s once the answer is out, so the time limit is reached without a real
        // wait.
        l->afterAnswer = [&clock] { clock.advance(10000); };
    };
    EXPECT_EQ(whoisFailure(whoisAt(nullptr, QStringLiteral("wss://r.example.com/hub"), QStringLiteral("ann"))),
              QStringLiteral("That relay didn't answer."));
}

} // namespace
} // namespace quorvel::testing
