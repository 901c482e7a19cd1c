/*
 * Tests WcClient over a loopback relay, with a scripted wallet on the other side that opens,
 * records and answers the client's frames. A session comes about either by pairing, where the link
 * is scanned, the proposal answered and the session settled, or by restoring one whose key both
 * sides are given. From then on the tests compare three views: what the client holds, what it told
 * its callbacks, and which frames the wallet saw, told apart by tag, lifetime and id. Deadlines
 * run on a fake clock, so they are tested to the millisecond, while frames travel through the real
 * event loop and have to be pumped for.
 */
#include "wc_wallet_peer.h"

#include "quorvel_messaging/wallet/wc/wc_client.h"
#include "quorvel_messaging/net/hub_link.h"
#include "quorvel_messaging/net/tunnel.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quorvel::wallet {
namespace {

using stelvane::Json;
using stelvane::testing::pumpUntil;
using stelvane::testing::staysFalse;
using stelvane::testing::waitFor;
using wc_fakes::aside;
using wc_fakes::WcWalletPeer;

// The form is namespace, chain id and address, joined by colons, so this is one address on chain
// 143.
const QString kClientAccount = QStringLiteral("eip155:143:0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");

// The client on a loopback relay with the scripted wallet behind it, and
// what its callbacks were told.
struct ClientWorld {
    // Members are built in this order and destroyed in reverse: the clock exists before the relay
    // and client, and the client goes before the relay it refers to.
    stelvane::FakeClock clock;
    WcWalletPeer peer;
    Tunnel way;
    WcRelay relay{peer.config(), QByteArray(32, '\x07'), hub_link::dialVia(way)};
    WcClient client{relay};
    // One entry for each onSession call, in order. An entry without a value means that the session
    // ended.
    std::vector<std::optional<WcSession>> told;
    struct Late {
        qint64 id;
        Json result;
        // Has no value when the late answer was a result and not an error.
        std::optional<int> code;
    };
    std::vector<Late> late;

    // The callbacks are set before a test can act, so no report is missed. They hold a pointer to
    // this world.
    ClientWorld() {
        client.onSession = [this](std::optional<WcSession> s) { told.push_back(std::move(s)); };
        client.onLate = [this](qint64 id, Json result, std::optional<WcError> e) {
            late.push_back({id, result, e ? std::optional<int>(e->code()) : std::nullopt});
        };
    }
    // Session and link expiries are in seconds, while the clock counts and advances in
    // milliseconds.
    int64_t now() const { return clock.nowMs() / 1000; }

    // A session the wallet already holds the key of, as if restored.
    WcSession restoreSession(int64_t expiry, QStringList methods = {"eth_sendTransaction", "personal_sign"}) {
        const QByteArray key(32, '\x33');
        WcSession s({kClientAccount}, expiry, methods, WcPeer{QStringLiteral("Rabby"), {}, {}, {}, {}}, key,
                    WcCrypto::topicOf(key));
        peer.sessionKey = key;
        peer.sessionTopic = s.topic();
        client.restore(s);
        return s;
    }
    // Offers a pairing for Monad and lets the wallet scan it.
    std::shared_ptr<WcConnecting> offer(QStringList chains = {QStringLiteral("eip155:143")}) {
        auto offering = client.connect(chains);
        auto made = waitFor(std::move(offering));
        peer.scan(made->uri());
        return made;
    }
    // Pairs and settles; the wallet settles once the client listens.
    void pair() {
        auto made = offer();
        // The topic is read again on each turn, because it may not be known yet when the wait
        // begins.
        EXPECT_TRUE(pumpUntil([&] { return peer.subscribed(peer.sessionTopic); }));
        peer.settle();
        waitFor(made->done());
    }
    size_t answersWith(qint64 tag) const {
        size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto &f : peer.published)
            n += f.tag == tag;
        return n;
    }
};

// Gives no value both when there was no error and when the error is of another type, so comparing
// the result with a number fails in either case.
std::optional<int> codeOf(const std::exception_ptr &error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const WcError &e) {
        return e.code();
    } catch (...) {
        return std::nullopt;
    }
    return std::nullopt;
}

TEST(WcClient, PairsWithALinkAndSettlesTheSessionTheWalletApproves) {
    ClientWorld world;
    const auto made = world.offer();
    // The topic and the key are each 32 bytes, written as 64 lower case hex digits, and the
    // parameters must come in exactly this order.
    static const QRegularExpression shape(
        QStringLiteral("^wc:[0-9a-f]{64}@2\\?expiryTimestamp=\\d+&relay-protocol=irn&symKey=[0-9a-f]{64}$"));
    EXPECT_TRUE(shape.match(made->uri()).hasMatch()) << made->uri().toStdString();
    // The topic is the SHA-256 of the link's key. It is worked out here with Qt's hash and not
    // with the client's own helper, so an error in that helper can't hide.
    EXPECT_EQ(world.peer.pairingTopic,
              QString::fromLatin1(QCryptographicHash::hash(world.peer.pairingKey, QCryptographicHash::Sha256).toHex()));
    EXPECT_TRUE(made->uri().contains(QStringLiteral("expiryTimestamp=%1&").arg(world.now() + 300)));

    // The proposal: sealed with the link's key, prompting, for five minutes.
    ASSERT_TRUE(pumpUntil([&] { return !world.peer.on(world.peer.pairingTopic).empty(); }));
    const auto proposal = world.peer.on(world.peer.pairingTopic).front();
    EXPECT_EQ(proposal.tag, 1100);
    EXPECT_EQ(proposal.ttl, 300);
    EXPECT_TRUE(proposal.prompt);
    const Json &params = proposal.body["params"];
    std::vector<std::string> keys;
    for (auto it = params.begin(); it != params.end(); ++it)
        keys.push_back(it.key());
    // The order is checked as well as the names: "requiredNamespaces" comes before
    // "optionalNamespaces", which sorted keys would not give.
    EXPECT_EQ(keys, (std::vector<std::string>{"requiredNamespaces", "optionalNamespaces", "relays", "proposer",
                                              "expiryTimestamp", "pairingTopic"}));
    EXPECT_EQ(params["optionalNamespaces"]["eip155"]["chains"], Json::array({"eip155:143"}));
    EXPECT_EQ(params["optionalNamespaces"]["eip155"]["methods"], Json::array({"eth_sendTransaction", "personal_sign"}));
    EXPECT_EQ(params["proposer"]["metadata"]["name"], "Stelvane");
    EXPECT_EQ(params["proposer"]["publicKey"].get<std::string>().size(), 64u);

    // The client can listen on the session's topic only after the wallet's answer has given it the
    // session key. Settling waits for that.
    ASSERT_TRUE(pumpUntil([&] { return world.peer.subscribed(world.peer.sessionTopic); }));
    world.peer.settle();
    waitFor(made->done());
    ASSERT_TRUE(world.client.hasSession());
    const WcSession &s = *world.client.session();
    EXPECT_EQ(s.accounts(), QStringList{kClientAccount});
    EXPECT_EQ(s.peer().name, QStringLiteral("Rabby"));
    EXPECT_TRUE(s.allows(QStringLiteral("personal_sign")));
    EXPECT_EQ(s.expiry(), world.now() + 604800);
    EXPECT_EQ(s.topic(), world.peer.sessionTopic);
    // One report for the whole pairing, holding the same session that the client keeps.
    ASSERT_EQ(world.told.size(), 1u);
    EXPECT_EQ(*world.told[0], s);

    // The settlement is answered; the link's topic is left, the session's kept.
    ASSERT_TRUE(pumpUntil([&] { return world.answersWith(1103) == 1; }));
    // The first frame the client sends on the new topic is its answer to the settlement, under the
    // id the wallet used for it.
    const auto settled = world.peer.on(world.peer.sessionTopic).front();
    EXPECT_EQ(settled.ttl, 300);
    EXPECT_EQ(settled.body, (Json{{"id", 1700000000000001}, {"jsonrpc", "2.0"}, {"result", true}}));
    // The client leaves the link's topic by a message to the relay, so this may happen a little
    // after done() has finished.
    EXPECT_TRUE(pumpUntil([&] { return !world.peer.subscribed(world.peer.pairingTopic); }));
    EXPECT_TRUE(world.peer.subscribed(world.peer.sessionTopic));
}

TEST(WcClient, TheWalletsNameIsShownWithItsBlanksFolded) {
    ClientWorld world;
    // No-break, em and ideographic spaces, as a wallet may send them.
    world.peer.name = QString::fromUtf8("Trust\u00A0\u00A0Wallet\u2003\u2003Pro\u3000");
    world.pair();
    ASSERT_TRUE(world.client.hasSession());
    // Each run of blanks becomes one plain space, and the blank at the end is removed.
    EXPECT_EQ(world.client.session()->peer().name, QStringLiteral("Trust Wallet Pro"));
}

TEST(WcClient, PairingsThatEndWithoutASession) {
    {
        // A second link cancels the first and leaves its topic.
        ClientWorld world;
        const auto first = world.offer();
        // Copied because scanning the second link gives the peer a new pairing topic.
        const QString firstTopic = world.peer.pairingTopic;
        ASSERT_TRUE(pumpUntil([&] { return world.peer.subscribed(firstTopic); }));
        // Only the second link goes unanswered. It therefore stays open, which the last check of
        // this block relies on.
        world.peer.answersProposal = false;
        auto waiting = aside(wc_fakes::finished(first->done()));
        const auto second = world.offer();
        ASSERT_TRUE(pumpUntil([&] { return waiting->done; }));
        EXPECT_EQ(codeOf(waiting->error), -5);
        EXPECT_TRUE(pumpUntil([&] { return !world.peer.subscribed(firstTopic); }));
        EXPECT_FALSE(second->settled());
    }
    {
        // No answer within 300 s.
        ClientWorld world;
        world.peer.answersProposal = false;
        const auto made = world.offer();
        auto waiting = aside(wc_fakes::finished(made->done()));
        ASSERT_TRUE(pumpUntil([&] { return world.peer.subscribed(world.peer.pairingTopic); }));
        // The connection is down while the time passes, so the deadline must come from the client
        // itself and not from the relay.
        world.relay.hangUp();
        // The two steps add up to 300000 ms. The pairing is still open one millisecond before the
        // limit and over exactly on it.
        world.clock.advance(299999);
        EXPECT_FALSE(waiting->done);
        world.clock.advance(1);
        ASSERT_TRUE(pumpUntil([&] { return waiting->done; }));
        EXPECT_EQ(codeOf(waiting->error), -1);
        EXPECT_TRUE(world.relay.topics().isEmpty());
    }
    {
        // The wallet refuses, with a blank message.
        ClientWorld world;
        // The message is a single space, which is of no use to a reader, so the client puts its
        // own sentence in its place and keeps the code.
        world.peer.proposalError = Json{{"code", 5000}, {"message", " "}};
        const auto made = world.offer();
        auto waiting = aside(wc_fakes::finished(made->done()));
        ASSERT_TRUE(pumpUntil([&] { return waiting->done; }));
        const auto e = waiting->failure<WcError>();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code(), 5000);
        EXPECT_EQ(e->sentence(), QStringLiteral("The wallet refused."));
    }
    {
        // A small-order answer key would give a session key anyone can
        // compute: the answer is refused and the pairing waits on.
        ClientWorld world;
        world.peer.responderKey = QString(64, QLatin1Char('0'));
        const auto made = world.offer();
        ASSERT_TRUE(pumpUntil([&] { return !world.peer.on(world.peer.pairingTopic).empty(); }));
        // A second topic would mean that the client had derived a session key from the refused
        // answer. Nothing should happen, so the test watches for 200 ms.
        EXPECT_TRUE(staysFalse([&] { return world.relay.topics().size() > 1 || made->settled(); }, 200));
        EXPECT_EQ(world.relay.topics(), QStringList{world.peer.pairingTopic});
    }
    {
        // Accounts only on chains that were not asked for: answered, deleted.
        ClientWorld world;
        // The link asked for chain 143 and the wallet shares an account on chain 1 only, which
        // leaves no account the client can use.
        world.peer.namespaces["eip155"]["accounts"] =
            Json::array({"eip155:1:0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"});
        const auto made = world.offer();
        auto waiting = aside(wc_fakes::finished(made->done()));
        ASSERT_TRUE(pumpUntil([&] { return world.peer.subscribed(world.peer.sessionTopic); }));
        world.peer.settle();
        // The caller's error and the deletion frame travel separately, so neither may be taken as
        // proof of the other.
        ASSERT_TRUE(pumpUntil([&] { return waiting->done && world.answersWith(1112) == 1; }));
        const auto e = waiting->failure<WcError>();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->sentence(), QStringLiteral("That wallet shared no account on Monad."));
        // The settlement is still answered before the session is deleted, so the wallet is not
        // left waiting for a reply.
        EXPECT_EQ(world.answersWith(1103), 1u);
        const auto frames = world.peer.on(world.peer.sessionTopic);
        EXPECT_EQ(frames.back().body["params"], (Json{{"code", 6000}, {"message", "User disconnected."}}));
        EXPECT_EQ(frames.back().ttl, 86400);
        EXPECT_FALSE(world.client.hasSession());
        // The session was never accepted, so neither its start nor its end is reported.
        EXPECT_TRUE(world.told.empty());
    }
}

TEST(WcClient, ASettlementExpiryOutsideFourHundredDaysBecomesAWeek) {
    struct Case {
        int64_t ahead; // seconds from now
        int64_t kept;
    };
    // An expiry a minute in the past and one 401 days ahead are both replaced by 604800 s, which
    // is 7 days. One 30 days ahead, 2592000 s, is within the range and kept.
    for (const Case c : {Case{-60, 604800}, Case{401 * 86400, 604800}, Case{30 * 86400, 30 * 86400}}) {
        ClientWorld world;
        world.peer.expiry = world.now() + c.ahead;
        world.pair();
        ASSERT_TRUE(world.client.hasSession());
        EXPECT_EQ(world.client.session()->expiry(), world.now() + c.kept) << c.ahead;
    }
}

TEST(WcClient, RequestsAreAnsweredRefusedOrHandedOnLate) {
    ClientWorld world;
    world.restoreSession(world.now() + 30 * 86400);
    const QString signature = QStringLiteral("0x") + QString(130, QLatin1Char('a'));
    // The wallet's script refers to this flag, so setting it later in the test silences the wallet
    // from then on.
    bool silent = false;
    // Returning no value leaves the request unanswered. A signature request gets a result, and any
    // other method an error.
    world.peer.answer = [&](const QString &method, const Json &) -> std::optional<Json> {
        if (silent)
            return std::nullopt;
        if (method == "personal_sign")
            return Json{{"result", signature.toStdString()}};
        return Json{{"error", {{"code", 5000}, {"message", "User rejected."}}}};
    };

    // The caller takes the id before asking, so it can later name the request to stopWaiting() or
    // recognise its answer in onLate.
    const qint64 signId = world.client.nextId();
    auto signing = world.client.request(QStringLiteral("eip155:143"), signId, QStringLiteral("personal_sign"),
                                        Json::array({"0x6869", "0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"}));
    EXPECT_EQ(waitFor(std::move(signing)), signature.toStdString());
    const auto asked = world.peer.requests(QStringLiteral("personal_sign")).front();
    EXPECT_EQ(asked["id"], signId);
    EXPECT_EQ(asked["params"].begin().key(), "request");
    EXPECT_EQ(asked["params"]["chainId"], "eip155:143");
    // The wallet is told that the request lives for 300 s. The client waits 330 s, as the end of
    // this test shows, so an answer sent at the last moment can still arrive.
    EXPECT_EQ(asked["params"]["request"]["expiryTimestamp"], world.now() + 300);
    const auto frame = world.peer.on(world.peer.sessionTopic).front();
    EXPECT_EQ(frame.tag, 1108);
    EXPECT_EQ(frame.ttl, 300);
    EXPECT_TRUE(frame.prompt);

    auto sending = world.client.request(QStringLiteral("eip155:143"), world.client.nextId(),
                                        QStringLiteral("eth_sendTransaction"), Json::array({Json::object()}));
    try {
        waitFor(std::move(sending));
        // Reached only if no error was thrown. Without this line a refusal mistaken for an answer
        // would pass unnoticed.
        ADD_FAILURE() << "a refusal was taken as an answer";
    } catch (const WcError &e) {
        EXPECT_EQ(e.code(), 5000);
        EXPECT_EQ(e.sentence(), QStringLiteral("User rejected."));
    }

    // Given up: the caller hears "Cancelled.", the answer goes to onLate.
    silent = true;
    const qint64 lateId = world.client.nextId();
    EXPECT_GT(lateId, signId);
    auto waiting = aside(world.client.request(QStringLiteral("eip155:143"), lateId, QStringLiteral("personal_sign"),
                                              Json::array()));
    // The count includes the answered request from before, so 2 means that this one has reached
    // the wallet and is really waiting when it is given up.
    ASSERT_TRUE(pumpUntil([&] { return world.peer.requests(QStringLiteral("personal_sign")).size() == 2; }));
    world.client.stopWaiting(lateId);
    ASSERT_TRUE(pumpUntil([&] { return waiting->done; }));
    EXPECT_EQ(codeOf(waiting->error), -5);
    // The wallet can't know that the caller left. Its answer still matters, since the user may
    // have approved something, so it is handed to onLate under the same id.
    world.peer.reply(lateId, Json{{"result", "0x12"}});
    ASSERT_TRUE(pumpUntil([&] { return !world.late.empty(); }));
    EXPECT_EQ(world.late[0].id, lateId);
    EXPECT_EQ(world.late[0].result, "0x12");
    EXPECT_FALSE(world.late[0].code);

    // No answer within 330 s.
    auto unanswered = aside(world.client.request(QStringLiteral("eip155:143"), world.client.nextId(),
                                                 QStringLiteral("personal_sign"), Json::array()));
    ASSERT_TRUE(pumpUntil([&] { return world.peer.requests(QStringLiteral("personal_sign")).size() == 3; }));
    // With the connection gone, only the client's own timer can end the wait: open at 329999 ms,
    // over at 330000.
    world.relay.hangUp();
    world.clock.advance(329999);
    EXPECT_FALSE(unanswered->done);
    world.clock.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return unanswered->done; }));
    EXPECT_EQ(codeOf(unanswered->error), -1);
}

TEST(WcClient, FollowsWhatTheWalletSaysOfTheSession) {
    ClientWorld world;
    const WcSession start = world.restoreSession(world.now() + 86400);
    // The relay must know of the subscription before the wallet speaks, or the first message could
    // find no listener.
    auto subscribing = world.relay.subscribe(start.topic());
    waitFor(std::move(subscribing));
    const auto say = [&](const char *method, Json params, qint64 id) {
        world.peer.deliver(world.peer.sessionTopic, world.peer.sessionKey,
                           Json{{"id", id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    };
    // An answer counts only if id, tag and lifetime all match, so a reply to another message or
    // with the wrong lifetime is not taken for it. A frame without an id reads as 0, which no test
    // message uses.
    const auto answeredWith = [&](qint64 id, qint64 tag, qint64 ttl) {
        return pumpUntil([&] {
            for (const auto &f : world.peer.on(world.peer.sessionTopic))
                if (f.body.value("id", qint64(0)) == id && f.tag == tag && f.ttl == ttl)
                    return true;
            return false;
        });
    };

    say("wc_sessionPing", Json::object(), 11);
    EXPECT_TRUE(answeredWith(11, 1115, 30));
    // The account's address is not a valid one. The update is answered all the same, but the
    // session stays as it was and nothing is reported.
    say("wc_sessionUpdate", Json{{"namespaces", {{"eip155", {{"accounts", Json::array({"eip155:143:0xnope"})}}}}}}, 12);
    EXPECT_TRUE(answeredWith(12, 1105, 86400));
    say("wc_somethingElse", Json::object(), 13);
    // The two frames counted are the answers to the ping and the update. A third would be an
    // answer to the unknown method.
    EXPECT_TRUE(staysFalse([&] { return world.peer.on(world.peer.sessionTopic).size() > 2; }, 100));
    EXPECT_TRUE(world.told.empty());

    // Unopenable, and on a topic nobody holds: dropped without a word.
    world.peer.deliver(world.peer.sessionTopic, QByteArray(32, '\x44'),
                       Json{{"id", 14}, {"jsonrpc", "2.0"}, {"method", "wc_sessionDelete"}, {"params", {}}});
    world.peer.deliver(WcCrypto::topicOf(QByteArray(32, '\x55')), world.peer.sessionKey,
                       Json{{"id", 15}, {"jsonrpc", "2.0"}, {"method", "wc_sessionDelete"}, {"params", {}}});
    // Both messages ask for the session's deletion, so if either had been accepted, the session
    // would be gone and an answer sent.
    EXPECT_TRUE(staysFalse([&] { return world.peer.on(world.peer.sessionTopic).size() > 2; }, 100));
    EXPECT_TRUE(world.client.hasSession());

    // accountsChanged: an address the session does not hold changes nothing;
    // one it holds, in other letter case, becomes the active one as sent.
    const auto event = [](const char *account) {
        return Json{{"event", {{"name", "accountsChanged"}, {"data", Json::array({account})}}},
                    {"chainId", "eip155:143"}};
    };
    say("wc_sessionEvent", event("0x70997970C51812dc3A010C7d01b50e0d17dc79C8"), 16);
    EXPECT_TRUE(answeredWith(16, 1111, 300));
    EXPECT_TRUE(world.told.empty());
    say("wc_sessionEvent", event("eip155:143:0x3c44cdddb6a900fa2b585dd299e03d12fa4293bc"), 17);
    ASSERT_TRUE(pumpUntil([&] { return world.told.size() == 1; }));
    // The chain prefix is cut off, but the letter case stays as the wallet sent it.
    EXPECT_EQ(world.client.session()->active(), QStringLiteral("0x3c44cdddb6a900fa2b585dd299e03d12fa4293bc"));

    say("wc_sessionExtend", Json::object(), 18);
    ASSERT_TRUE(pumpUntil([&] { return world.told.size() == 2; }));
    EXPECT_TRUE(answeredWith(18, 1107, 86400));
    // The message carries no expiry of its own. The session moves from one day ahead to a week
    // from now.
    EXPECT_EQ(world.client.session()->expiry(), world.now() + 604800);

    const QString updated = QStringLiteral("eip155:10143:0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
    say("wc_sessionUpdate", Json{{"namespaces", {{"eip155", {{"accounts", Json::array({updated.toStdString()})}}}}}},
        19);
    ASSERT_TRUE(pumpUntil([&] { return world.told.size() == 3; }));
    // The new list replaces the old one and is not added to it: the account on chain 143 is gone.
    EXPECT_EQ(world.client.session()->accounts(), QStringList{updated});
    EXPECT_TRUE(world.client.session()->allows(QStringLiteral("personal_sign"))); // methods kept

    // The wallet ends it: a waiting request fails, listeners hear none.
    auto waiting = aside(world.client.request(QStringLiteral("eip155:143"), world.client.nextId(),
                                              QStringLiteral("personal_sign"), Json::array()));
    // The request has to be on its way before the wallet ends the session, or it would be turned
    // away for having no session and not fail while waiting.
    ASSERT_TRUE(pumpUntil([&] { return !world.peer.requests(QStringLiteral("personal_sign")).empty(); }));
    say("wc_sessionDelete", Json{{"code", 6000}, {"message", "User disconnected."}}, 20);
    ASSERT_TRUE(pumpUntil([&] { return waiting->done; }));
    EXPECT_EQ(codeOf(waiting->error), -3);
    // The deletion is answered too, although the client gives up the session because of it.
    EXPECT_TRUE(answeredWith(20, 1113, 86400));
    EXPECT_FALSE(world.client.hasSession());
    EXPECT_FALSE(world.told.back());
}

TEST(WcClient, AnExpiredSessionIsEndedWhenUsed) {
    ClientWorld world;
    world.restoreSession(world.now() + 60);
    // The session was given 60 s and exactly 60000 ms pass, so a session whose expiry equals the
    // present second already counts as over.
    world.clock.advance(60000);
    auto asking =
        world.client.request(QStringLiteral("eip155:143"), world.client.nextId(), QStringLiteral("personal_sign"), {});
    try {
        waitFor(std::move(asking));
        ADD_FAILURE() << "an expired session was used";
    } catch (const WcError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("No wallet is connected."));
    }
    // Trying to use the session is what ends it: the listener hears of the end once, with no
    // message from the wallet.
    ASSERT_EQ(world.told.size(), 1u);
    EXPECT_FALSE(world.told[0]);
}

TEST(WcClient, AttendExtendsAtMostHourlyAndOnlyInTheLastThreeAndAHalfDays) {
    ClientWorld world;
    // Counts the client's own extension requests by tag, lifetime and method, so that answers and
    // other frames on the topic are left out.
    const auto extensions = [&] {
        size_t n = 0;
        for (const auto &f : world.peer.on(world.peer.sessionTopic))
            n += f.tag == 1106 && f.ttl == 86400 && f.body.value("method", "") == "wc_sessionExtend";
        return n;
    };
    // The window is the last 302400 s, which is 3.5 days. Starting 10 s outside it, the first
    // attend() must not extend.
    world.restoreSession(world.now() + 302400 + 10);
    waitFor(world.client.attend());
    EXPECT_TRUE(staysFalse([&] { return extensions() > 0; }, 100));
    // Attending also asks the relay for messages that it kept while the client was away.
    EXPECT_GE(world.peer.count(QStringLiteral("irn_batchFetchMessages"), {}), 1);

    world.relay.hangUp();
    // The 20 s leave 302390 s to go, which is inside the window, so the next attend() extends. The
    // one right after it must not, because an hour has not passed.
    world.clock.advance(20000);
    waitFor(world.client.attend());
    ASSERT_TRUE(pumpUntil([&] { return extensions() == 1; }));
    waitFor(world.client.attend());
    EXPECT_TRUE(staysFalse([&] { return extensions() > 1; }, 100));
    world.relay.hangUp();
    // One hour in milliseconds. The wallet has not answered the first request, so the expiry is
    // unchanged and a second request is due.
    world.clock.advance(3600000);
    waitFor(world.client.attend());
    ASSERT_TRUE(pumpUntil([&] { return extensions() == 2; }));

    // The wallet's answer moves the expiry a week on.
    const qint64 id = world.peer.on(world.peer.sessionTopic).back().body["id"].get<qint64>();
    world.peer.reply(id, Json{{"result", true}});
    ASSERT_TRUE(pumpUntil([&] { return !world.told.empty(); }));
    EXPECT_EQ(world.client.session()->expiry(), world.now() + 604800);
    // The client asked for the extension itself, so the answer is used up inside it and not passed
    // to the caller as a late one.
    EXPECT_TRUE(world.late.empty());
}

TEST(WcClient, DisconnectEndsTheSessionEvenWhenTheRelayIsOut) {
    ClientWorld world;
    world.restoreSession(world.now() + 86400);
    // The relay now turns connections away with status 503, so the wallet can't be told.
    world.peer.door.refuseWith = 503;
    // Finishes without an error even so. The user's wish to disconnect must not depend on the
    // network, and the end is still reported once.
    waitFor(world.client.disconnect());
    EXPECT_FALSE(world.client.hasSession());
    ASSERT_EQ(world.told.size(), 1u);
    EXPECT_FALSE(world.told[0]);
}

} // namespace
} // namespace quorvel::wallet
