// The chain-backed Quintar model against a scripted bridge: what is refused
// before anything is signed, the signature's signer (recovered from the
// digest), the second pass after "stale", following a spend and linking.
#include "quorvel_messaging/quintar/quintar_v2.h"

#include "quorvel_messaging/quintar/eip712.h"
#include "quorvel_messaging/quintar/quintar_spending.h"
#include "quorvel_messaging/tests/wallet/scripted_bridge.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/tests/wallet/dev_wallet.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/words.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace quorvel::quintar {
namespace {

using stelvane::Json;

// These words must give the wallet kV2Own: the typed data names that address as "from", and the
// linked record holds it too.
const QString kV2Words = QStringLiteral("test test test test test test test test test test test junk");
const QString kV2Own = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");
const QString kV2Friend = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
const QString kV2Ask = QString(32, u'a');

using quorvel::testing::ScriptedBridge;

// The info with the spend settings. The defaults agree with the record in V2World; a test passes
// another chain or token to make them disagree.
Json v2Info(int64_t chain = 10143, const QString &token = wallet::quintarToken()) {
    return Json{{"ok", true},
                {"on", true},
                {"v2", {{"chain", chain}, {"token", token.toStdString()}, {"bridge", QuintarChain::currentBridge().toStdString()}}}};
}

// The typed data of an ask for a request, as the bridge would make it.
Json typedFor(const Json &request, int64_t n, bool transfer, const QString &to = kV2Friend) {
    // The nonce is fixed, but the deadline follows the system clock, 600 seconds ahead, so the ask
    // is still open when the model signs it.
    Json message{{"from", kV2Own.toStdString()},
                 {"amount", QuintarUnits::of(n).str()},
                 {"nonce", 1},
                 {"deadline", QDateTime::currentSecsSinceEpoch() + 600}};
    // The model checks the ask against the request, so "what" has to be the hash for this same
    // request. A transfer has no "what" and names its recipient.
    if (transfer)
        message["to"] = to.toStdString();
    else
        message["what"] =
            QuintarCalls::hexOf(stelvane::crypto::AccountCrypto::keccak(quintar_spend::whatOf(request).toUtf8())).toStdString();
    return Json{{"domain",
                 {{"name", "Quintar"}, {"version", "2"}, {"chainId", 10143}, {"verifyingContract", wallet::quintarToken().toStdString()}}},
                {"primaryType", transfer ? "Transfer" : "Spend"},
                {"message", message}};
}

// The count and the typed amount come from the same n, so a test that passes another number gets
// an ask that is wrong in both places but agrees with itself.
Json askAnswer(const Json &request, int64_t n, bool transfer, const QString &to = kV2Friend) {
    return Json{{"ok", true}, {"ask", kV2Ask.toStdString()}, {"n", n}, {"typed", typedFor(request, n, transfer, to)}};
}

// The own wallet of the dev words, a record and the model on the bridge.
struct V2World {
    // Joins the model to a loaded wallet, a record that tests can change and the scripted bridge.
    // By default the wallet is linked, the settings agree, "sign" says sent and "spent" says done,
    // so a test has only to answer "spend" for a purchase to go through.
    explicit V2World(bool withOwn = true) {
        // An empty list of words gives a wallet service without an own wallet.
        w = wallet::testing::keptNowhere(withOwn ? kV2Words.split(u' ') : QStringList());
        // Waited for here, before the model gets its pointer, so that a test starts with the
        // wallet already loaded.
        stelvane::testing::waitFor(w->load());
        record.chain = 10143;
        record.token = wallet::quintarToken();
        record.wallet = kV2Own.toLower();
        QuintarV2Ports ports;
        ports.wallet = w.get();
        // Reads record and onChain at each call, so a test can change them after the model is
        // made. The ports hold this, so a V2World must stay where it was made.
        ports.chain = [this]() -> std::optional<ChainQuintar> { return onChain ? std::optional(record) : std::nullopt; };
        ports.askSouls = [this] { ++soulsAsked; };
        // noSigner is looked at each time a client is made, so changing it affects the next client
        // and not one the model already holds.
        ports.makeApi = [this] {
            return noSigner ? QuintarBridgeApi(QStringLiteral("ws://relay.example/hub"), nullptr, bridge.fetch()) : bridge.api();
        };
        // Notes the wait and returns at once. Thirty polls then take no real time, and a test can
        // still check how long the model would have waited.
        ports.sleep = [this](qint64 ms) -> QCoro::Task<void> {
            slept << ms;
            co_return;
        };
        v2 = std::make_unique<QuintarV2>(ports);
        // An empty kind stands for the info itself. These are defaults, and a test may set other
        // answers afterwards.
        bridge.answer(QString(), v2Info());
        bridge.answer(QStringLiteral("sign"), Json{{"ok", true}, {"state", "sent"}});
        bridge.answer(QStringLiteral("spent"), Json{{"ok", true}, {"state", "done"}, {"tx", "0xdone"}});
    }
    // The code the spend failed with, or "(spent <state>)".
    QString spendCode(Json request, int64_t n, std::optional<QString> to = std::nullopt) {
        try {
            const QuintarSpent s = stelvane::testing::waitFor(v2->spend(std::move(request), n, std::move(to)));
            return QStringLiteral("(spent ") + s.state + QLatin1Char(')');
        } catch (const QuintarSpendError &e) {
            // Set only on a refusal. After a spend that goes through, it still holds the sentence
            // of an earlier refusal, so read it only after a code that is an error.
            lastSentence = e.message();
            return e.code();
        }
    }

    ScriptedBridge bridge;
    std::unique_ptr<wallet::Wallet> w;
    ChainQuintar record;
    bool onChain = true;
    bool noSigner = false; // the relay link has no signer yet
    int soulsAsked = 0;
    QList<qint64> slept;
    QString lastSentence;
    // Declared last and so destroyed first, while the wallet, the bridge and the record that its
    // ports point to still exist. Keep it below them.
    std::unique_ptr<QuintarV2> v2;
};

// Must equal the request that buy() makes for "hat": the test of a whole purchase compares the
// two, and the asks for buy() are made from this one.
const Json kShop{{"kind", "shop"}, {"item", "hat"}};

// The first four rows make the linked wallet or the bridge's settings disagree, and the last three
// change what "spend" answers. Whichever check refuses, no signature may reach the bridge, so
// "sign" must not have been asked, and there must be a sentence to show.
TEST(QuintarV2, RefusesBeforeAnythingIsSigned) {
    const Json send{{"kind", "send"}, {"to", "friend-id"}, {"n", 5}, {"id", "g1"}};
    const struct {
        const char *name;
        std::function<void(V2World &)> setUp;
        Json request;
        int64_t n;
        std::optional<QString> to;
        const char *code;
    } cases[] = {
        {"another wallet linked", [](V2World &w) { w.record.wallet = kV2Friend.toLower(); }, kShop, 5, {}, "other_wallet"},
        {"settings of chain 143", [](V2World &w) { w.bridge.answer(QString(), v2Info(143)); }, kShop, 5, {}, "bad_ask"},
        {"settings of another token", [](V2World &w) { w.bridge.answer(QString(), v2Info(10143, kV2Friend)); }, kShop, 5,
         {}, "bad_ask"},
        {"no spend settings", [](V2World &w) { w.bridge.answer(QString(), Json{{"ok", true}, {"on", true}}); }, kShop, 5,
         {}, "off"},
        {"an ask for 6 when 5 were chosen", [](V2World &w) { w.bridge.answer("spend", askAnswer(kShop, 6, false)); },
         kShop, 5, {}, "bad_ask"},
        {"a transfer to another wallet than the friend's",
         [send](V2World &w) { w.bridge.answer("spend", askAnswer(send, 5, true, kV2Own)); }, send, 5, kV2Friend,
         "friend_wallet"},
        {"the bridge's own refusal", [](V2World &w) {
             w.bridge.answer("spend", Json{{"ok", false}, {"error", "not_enough"}}, 400);
         }, kShop, 5, {}, "not_enough"},
    };
    for (const auto &c : cases) {
        V2World world;
        // Runs after the constructor, so what it sets takes the place of the default record and
        // answers before the first spend.
        c.setUp(world);
        EXPECT_EQ(world.spendCode(c.request, c.n, c.to).toStdString(), c.code) << c.name;
        EXPECT_EQ(world.bridge.count(QStringLiteral("sign")), 0) << c.name;
        EXPECT_FALSE(world.lastSentence.isEmpty()) << c.name;
    }
    {
        // A device without an own wallet asks nothing at all.
        V2World world(false);
        EXPECT_EQ(world.spendCode(kShop, 5), QStringLiteral("no_own_wallet"));
        EXPECT_TRUE(world.bridge.asked.isEmpty());
    }
    {
        V2World world;
        world.bridge.answer("spend", askAnswer(kShop, 6, false));
        world.spendCode(kShop, 5);
        // The table compares codes only; this pins the whole sentence, which promises the user
        // that nothing was signed.
        EXPECT_EQ(world.lastSentence,
                  QStringLiteral("The relay asked for a signature that wasn't for what you chose. Nothing was signed."));
    }
}

// The path of one purchase: "spend" fetches an ask, the own wallet signs its typed data, "sign"
// delivers the signature, and "spent" is polled until it says done. The polls here answer sent,
// then a 503, then done.
TEST(QuintarV2, SignsTheChosenSpendWithTheOwnWalletAndFollowsIt) {
    V2World world;
    // The ask as answered: its deadline is of this second, so the digest is
    // read from it, not made again.
    const Json asked = askAnswer(kShop, 5, false);
    world.bridge.answer("spend", asked);
    world.bridge.answer("spent", Json{{"ok", true}, {"state", "sent"}});
    world.bridge.then("spent", Json{{"ok", false}, {"error", "unreachable"}}, 503); // a poll that fails uses its turn
    world.bridge.then("spent", Json{{"ok", true}, {"state", "done"}, {"tx", "0xfeed"}});
    int changes = 0;
    QObject::connect(world.v2.get(), &QuintarV2::changed, world.v2.get(), [&] { ++changes; });
    const QuintarSpent spent = stelvane::testing::waitFor(world.v2->buy(QStringLiteral("hat"), 5));
    EXPECT_EQ(spent.state, QStringLiteral("done"));
    EXPECT_EQ(spent.tx, QStringLiteral("0xfeed"));
    EXPECT_EQ(spent.ask, kV2Ask);
    EXPECT_EQ(world.bridge.count(QStringLiteral("spent")), 3);
    // Three waits for three polls: the wait comes before each poll, the first included, and none
    // follows the one that says done. The poll that failed is followed by the same 2000 ms as the
    // others.
    EXPECT_EQ(world.slept, (QList<qint64>{2000, 2000, 2000}));
    // Called once for the whole spend, not once for each poll.
    EXPECT_EQ(world.soulsAsked, 1);
    // A lower bound, so that the model may signal more often without breaking this test.
    EXPECT_GE(changes, 2);
    // The signature is the own wallet's over the typed data's digest.
    Json signedBody;
    for (const auto &a : world.bridge.asked)
        if (a.first == u"sign")
            signedBody = a.second;
    // Stays null if "sign" was never asked; stopping here keeps the reads below from throwing on
    // it.
    ASSERT_TRUE(signedBody.is_object());
    EXPECT_EQ(signedBody["ask"], kV2Ask.toStdString());
    const QString sig = QString::fromStdString(signedBody["sig"].get<std::string>());
    const QByteArray digest = QuintarTyped::fromJson(asked["typed"])->digest();
    // The 0x is cut off because fromHex would take its 0 for a digit, and the result would no
    // longer be the 65 bytes of a signature.
    EXPECT_EQ(Eip712::signer(digest, QByteArray::fromHex(sig.mid(2).toLatin1())), kV2Own);
    // The request the bridge was asked for.
    for (const auto &a : world.bridge.asked)
        if (a.first == u"spend") {
            // The body is the request alone, without the 5 the user chose. That number stays with
            // the model, which holds the ask against it when it comes back.
            EXPECT_EQ(a.second, kShop);
        }
}

TEST(QuintarV2, FollowingEndsAsSentOrFailedAndStaleRunsOnce) {
    {
        V2World world;
        world.bridge.answer("spend", askAnswer(kShop, 5, false));
        world.bridge.answer("spent", Json{{"ok", true}, {"state", "sent"}, {"tx", "0xabc"}});
        const QuintarSpent spent = stelvane::testing::waitFor(world.v2->buy(QStringLiteral("hat"), 5));
        EXPECT_EQ(spent.state, QStringLiteral("sent"));
        EXPECT_EQ(spent.tx, QStringLiteral("0xabc"));
        // Polling ends after 30 tries. A spend that is still "sent" by then is no error: it is
        // returned as it stands, with the tx known so far. At 2000 ms a poll, that is a minute.
        EXPECT_EQ(world.bridge.count(QStringLiteral("spent")), 30);
        EXPECT_EQ(world.slept.size(), 30);
    }
    {
        V2World world;
        world.bridge.answer("spend", askAnswer(kShop, 5, false));
        world.bridge.answer("spent", Json{{"ok", true}, {"state", "failed"}});
        // The answer says ok, yet a state of "failed" ends the spend as an error, and askSouls is
        // still called.
        EXPECT_EQ(world.spendCode(kShop, 5), QStringLiteral("failed"));
        EXPECT_EQ(world.lastSentence, QStringLiteral("It didn't go through on the chain. Nothing was spent."));
        EXPECT_EQ(world.soulsAsked, 1);
    }
    {
        // "stale" once: a fresh ask is fetched and signed; twice: its sentence.
        V2World world;
        world.bridge.answer("spend", askAnswer(kShop, 5, false));
        world.bridge.answer("sign", Json{{"ok", false}, {"error", "stale"}}, 409);
        world.bridge.then("sign", Json{{"ok", true}, {"state", "sent"}});
        EXPECT_EQ(world.spendCode(kShop, 5), QStringLiteral("(spent done)"));
        // Two of each: the second pass goes back to "spend" for a new ask and signs that, instead
        // of sending the first signature again.
        EXPECT_EQ(world.bridge.count(QStringLiteral("spend")), 2);
        EXPECT_EQ(world.bridge.count(QStringLiteral("sign")), 2);
        world.bridge.answer("sign", Json{{"ok", false}, {"error", "stale"}}, 409);
        // Now "sign" says stale on the second pass too, and that refusal goes to the caller.
        EXPECT_EQ(world.spendCode(kShop, 5), QStringLiteral("stale"));
        EXPECT_EQ(world.lastSentence, QStringLiteral("Another spend went first. Try again."));
    }
    {
        // The item is owned already: done, nothing signed.
        V2World world;
        world.bridge.answer("spend", Json{{"ok", false}, {"error", "owned"}}, 409);
        EXPECT_EQ(world.spendCode(kShop, 5), QStringLiteral("(spent done)"));
        EXPECT_EQ(world.bridge.count(QStringLiteral("sign")), 0);
        // Although nothing was signed, askSouls is called as after a finished spend.
        EXPECT_EQ(world.soulsAsked, 1);
    }
}

TEST(QuintarV2, LinksByHandOnceAtATimeAndByItselfOnceInTenMinutes) {
    stelvane::FakeClock clock(1'800'000'000'000);
    V2World world;
    world.record.wallet.reset();
    // With no wallet linked at all both flags are false, so otherLinked() is not simply the
    // opposite of linkedHere().
    EXPECT_FALSE(world.v2->linkedHere());
    EXPECT_FALSE(world.v2->otherLinked());
    // Unlinked: the spend links first; a failed link gives "no_wallet".
    world.bridge.answer(QStringLiteral("wallet"), Json{{"ok", false}, {"error", "bad_wallet"}}, 400);
    EXPECT_EQ(world.spendCode(kShop, 5), QStringLiteral("no_wallet"));
    EXPECT_EQ(world.bridge.count(QStringLiteral("wallet")), 1);
    // Again within ten minutes: no second attempt for the same address.
    clock.advance(599'000);
    // The clock is 599 seconds past the first attempt, one short of ten minutes, so the spend is
    // refused without asking the bridge.
    EXPECT_EQ(world.spendCode(kShop, 5), QStringLiteral("no_wallet"));
    EXPECT_EQ(world.bridge.count(QStringLiteral("wallet")), 1);
    // Makes it 601 seconds, past the ten minutes, so autoLink() asks again and the count goes to
    // two. Its failure is told as false, not as an exception.
    clock.advance(2'000);
    EXPECT_FALSE(stelvane::testing::waitFor(world.v2->autoLink()));
    EXPECT_EQ(world.bridge.count(QStringLiteral("wallet")), 2);
    // By hand: the bridge's sentence, and the own wallet's address.
    try {
        // The clock hasn't moved since autoLink() tried, so a link by hand isn't held back by the
        // ten minutes. Unlike autoLink() it throws, and with the bridge's own code, not
        // "no_wallet".
        stelvane::testing::waitFor(world.v2->link());
        ADD_FAILURE() << "the link should fail";
    } catch (const QuintarSpendError &e) {
        EXPECT_EQ(e.code(), QStringLiteral("bad_wallet"));
        EXPECT_EQ(e.message(), QStringLiteral("Your wallet's signature didn't check out."));
    }
    // The flag has to fall after a failure as well, or later links would take it for one still
    // under way and give 0.
    EXPECT_FALSE(world.v2->linking());
    world.bridge.answer(QStringLiteral("wallet"), Json{{"ok", true}, {"moved", 7}, {"ready", 1'800'000'000'000}});
    const int souls = world.soulsAsked;
    // One link at a time: the second gives 0 at once and asks nothing.
    world.bridge.turn = ScriptedBridge::Turn::real;
    // Kept and not yet waited for: a QCoro task starts running when it is called, so linking() is
    // already true on the next line while the answer is still to come.
    auto first = world.v2->link();
    ASSERT_TRUE(world.v2->linking());
    const int asked = world.bridge.count(QStringLiteral("wallet"));
    EXPECT_EQ(stelvane::testing::waitFor(world.v2->link()), 0);
    EXPECT_EQ(world.bridge.count(QStringLiteral("wallet")), asked);
    // The second call doesn't disturb the first, which still brings the 7 from the bridge's
    // answer.
    EXPECT_EQ(stelvane::testing::waitFor(std::move(first)), 7);
    // One more than before both calls: the link that gave 0 doesn't call askSouls.
    EXPECT_EQ(world.soulsAsked, souls + 1);
    for (const auto &a : world.bridge.asked)
        if (a.first == u"wallet") {
            // Looks at each link request of this test, the failed ones included.
            EXPECT_EQ(QString::fromStdString(a.second["address"].get<std::string>()), kV2Own);
        }
    // Another linked wallet: the warning's flag.
    world.record.wallet = kV2Friend.toLower();
    EXPECT_TRUE(world.v2->otherLinked());
    // The record has the address in lower case and the wallet's own is checksummed, so
    // linkedHere() has to compare them without regard to case.
    world.record.wallet = kV2Own.toLower();
    EXPECT_TRUE(world.v2->linkedHere());
    EXPECT_FALSE(world.v2->otherLinked());
}

// A spend asked before the relay link had a signer is refused in its own
// words; once the link has one, the next spend is signed for through it.
TEST(QuintarV2, AClientMadeBeforeTheLinkHadASignerIsNotKept) {
    // Both spends use the same model, since what matters is what it keeps from the first. If it
    // held on to the client with the null signer, the second spend would give "no_identity" again.
    V2World world;
    world.bridge.answer("spend", askAnswer(kShop, 5, false));
    world.noSigner = true;
    EXPECT_EQ(world.spendCode(kShop, 5), QStringLiteral("no_identity"));
    EXPECT_EQ(world.lastSentence, QStringLiteral("Sign in to move Quintar."));
    EXPECT_EQ(world.bridge.count(QStringLiteral("spend")), 0);
    world.noSigner = false;
    EXPECT_EQ(world.spendCode(kShop, 5), QStringLiteral("(spent done)"));
    EXPECT_EQ(world.bridge.count(QStringLiteral("sign")), 1);
}

TEST(QuintarV2, RefusalsAreToldInTheWordsOfTheAppsLanguage) {
    // A language whose table knows two of the sentences; the identity again
    // when the test ends.
    struct Language {
        // The translator is shared by the whole process, so it is reset in a destructor, which
        // also runs if an assertion ends the test early. Otherwise later tests would get these
        // sentences too.
        ~Language() { stelvane::words::setTranslator({}); }
    } language;
    // The whole English sentence is the key. If its wording changes in the code, the entry here no
    // longer matches and the English comes out.
    stelvane::words::setTranslator([](const QString &text) {
        if (text == QStringLiteral("You don't have enough Quintar for that yet."))
            return QStringLiteral("Du hast noch nicht genug Quintar dafür.");
        if (text == QStringLiteral("Your account is too new to withdraw Quintar yet."))
            return QStringLiteral("Dein Konto ist noch zu neu.");
        return text;
    });
    const struct {
        const char *code;
        const char *sentence;
    } cases[] = {
        {"not_enough", "Du hast noch nicht genug Quintar dafür."}, // a spend's own sentence
        {"young", "Dein Konto ist noch zu neu."},                  // the bridge's sentence
        {"rate_limited", "Too many at once. Try again in a while."}, // no entry: the English
    };
    for (const auto &c : cases) {
        V2World world;
        world.bridge.answer("spend", Json{{"ok", false}, {"error", c.code}}, 400);
        // The code stays as the bridge sent it; only the sentence goes through the translator, so
        // code that compares codes works in any language.
        EXPECT_EQ(world.spendCode(kShop, 5).toStdString(), c.code);
        EXPECT_EQ(world.lastSentence.toStdString(), c.sentence) << c.code;
    }
}

} // namespace
} // namespace quorvel::quintar
