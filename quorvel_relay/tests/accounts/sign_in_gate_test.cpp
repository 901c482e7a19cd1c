/*
 * Checks in what order SignInGate judges a hello and what that leaves behind for later ones. Gate
 * builds signed hellos and runs them through check and then signedIn, the first deciding and the
 * second taking the decision. The pass phrase is judged before the signature, and an account once
 * recorded as signing the newer way is turned away when it comes back with the older. A held
 * refusal stays with the gate until FakeClock reaches its time.
 */
#include "quorvel_relay/accounts/sign_in_gate.h"

#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/tests/hub/memory_socket.h"
#include "stelvane_base/clock.h"

#include <gtest/gtest.h>

namespace quorvel::relay {
namespace {

using stelvane::Json;
using testing::TestKey;
using Kind = SignInGate::Decision::Kind;

const QString kRelayId = QStringLiteral("00112233445566778899aabbccddeeff");

struct Gate {
    stelvane::FakeClock clock;
    PassPhrase pass;
    SignInRecords records{{QStringLiteral("relay.test")}, std::nullopt};
    // Holds pointers to pass and records, so both have to be declared above it to be built earlier
    // and destroyed later.
    SignInGate gate{&pass, &records};
    QByteArray challenge = QByteArray(32, '\x07');
    TestKey key;

    explicit Gate(const QString &phrase = {}) : pass(phrase, kRelayId, std::nullopt) {}

    Json hello(Json extra = Json::object(), bool goodSignature = true) const
    {
        const bool newer = extra.value("v", Json()) == Json(2);
        const QString host = newer ? QString::fromStdString(extra.value("host", std::string())) : QString();
        // The host is signed in lower case while the hello keeps its spelling, so Relay.Test still
        // verifies. The older way signs the challenge without a host.
        QByteArray text = newer ? Hub::signedV2(host.toLower(), challenge) : Hub::signedV1(challenge);
        // The signature stays well formed but covers one byte too many, so it fails on the content
        // and not on its shape.
        if (!goodSignature)
            text += "x";
        Json h = {{"sig", key.sign(text).toBase64().toStdString()}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            h[it.key()] = it.value();
        return h;
    }
    std::string proof()
    {
        // Uses a fixed phrase, so the proof is right only for a Gate built with that same phrase.
        return PassPhrase::passProof(PassPhrase::passKeyOf(QStringLiteral("sesame"), kRelayId), challenge,
                                     key.account())
            .toHex()
            .toStdString();
    }
    // Refused decisions go to signedIn too. The bad-signature case depends on that: it expects no
    // record afterwards.
    SignInGate::Decision check(const Json &h, bool own = false, const QString &place = QStringLiteral("10.0.0.9"))
    {
        const QByteArray sig = QByteArray::fromBase64(QByteArray::fromStdString(h["sig"].get<std::string>()));
        auto d = gate.check(h, key.account(), key.publicKey(), sig, challenge, place, own);
        gate.signedIn(d, key.account(), place);
        return d;
    }
};

TEST(SignInGateTest, PassPhraseComesFirstAndIsRecordedOnlyWhenSigned)
{
    Gate g(QStringLiteral("sesame"));
    auto d = g.check(g.hello());
    EXPECT_EQ(d.kind, Kind::refuse);
    EXPECT_EQ(d.closeCode, 4401);
    EXPECT_EQ(d.answer["pass"], "needed");
    // A hello without a phrase is merely asked for one and does not count as a failed try.
    EXPECT_FALSE(d.counted);

    d = g.check(g.hello({{"pass", std::string(64, '0')}}));
    EXPECT_EQ(d.answer, (Json{{"ok", false}, {"err", "That pass phrase isn't this relay's."}, {"pass", "wrong"}}));

    // The right proof gets past the phrase, so the refusal comes from the signature. It is
    // counted, and the account must not become known.
    d = g.check(g.hello({{"pass", g.proof()}}, false));
    EXPECT_EQ(d.kind, Kind::refuse);
    EXPECT_EQ(d.answer["err"], "bad hello");
    EXPECT_TRUE(d.counted);
    EXPECT_FALSE(g.pass.passed(g.key.account())); // right phrase, bad signature

    d = g.check(g.hello({{"pass", g.proof()}}));
    EXPECT_EQ(d.kind, Kind::proceed);
    EXPECT_TRUE(g.pass.passed(g.key.account()));

    // The host's own socket needs no phrase.
    EXPECT_EQ(g.check(g.hello(), true).kind, Kind::proceed);
}

TEST(SignInGateTest, NewerWayRecordsRefuseLaterOldWaySignIns)
{
    Gate g;
    // The signature over this host is good; the refusal comes from the name not being among those
    // the records were given.
    auto d = g.check(g.hello({{"v", 2}, {"host", "elsewhere"}}));
    EXPECT_EQ(d.answer["err"], "This relay isn't reached as elsewhere.");
    EXPECT_TRUE(d.counted);
    // A host of 300 characters is not repeated in the answer, which says "that" instead.
    d = g.check(g.hello({{"v", 2}, {"host", std::string(300, 'h')}}));
    EXPECT_EQ(d.answer["err"], "This relay isn't reached as that.");

    EXPECT_EQ(g.check(g.hello()).kind, Kind::proceed); // not yet recorded
    d = g.check(g.hello({{"v", 2}, {"host", "Relay.Test"}}));
    EXPECT_EQ(d.kind, Kind::proceed);
    EXPECT_TRUE(g.records.signsV2(g.key.account()));

    // The signature is good but the account is now on record with the newer way. The refusal gives
    // its reason at once and is not counted.
    d = g.check(g.hello());
    EXPECT_EQ(d.kind, Kind::refuse);
    EXPECT_EQ(d.answer["err"], SignInRecords::refusalText().toStdString());
    EXPECT_EQ(d.closeCode, 4400);
    EXPECT_FALSE(d.counted);

    // Someone holding only the public key: a plain bad hello, never held.
    g.clock.advance(600000);
    for (int i = 0; i < 3; ++i) {
        d = g.check(g.hello(Json::object(), false));
        EXPECT_EQ(d.kind, Kind::refuse);
        EXPECT_EQ(d.answer["err"], "bad hello");
        EXPECT_TRUE(d.counted);
    }
    // Ten minutes on, a good signature the older way is held back instead of refused at once. The
    // three bad ones before it did not change that.
    EXPECT_EQ(g.check(g.hello()).kind, Kind::holdBack);
}

TEST(SignInGateTest, HeldRefusalsReachOnlySocketsStillOpen)
{
    Gate g;
    SignInGate::Decision d;
    d.kind = Kind::holdBack;
    d.answer = Json{{"ok", false}, {"err", SignInRecords::refusalText().toStdString()}};
    d.closeCode = 4400;
    d.closeReason = QStringLiteral("bad hello");
    // The test owns both sockets and deletes them itself. gone is deleted while its refusal is
    // still waiting, so the gate must not touch it when the time comes.
    auto *open = new testing::MemorySocket;
    auto *gone = new testing::MemorySocket;
    ASSERT_TRUE(g.gate.holdBack(open, d));
    ASSERT_TRUE(g.gate.holdBack(gone, d));
    gone->close(1000, {});
    delete gone;
    // After 119000 ms nothing has been sent; the next 1000 complete the 120000 ms, and the answer
    // and the close follow.
    g.clock.advance(119000);
    EXPECT_TRUE(open->texts.empty());
    g.clock.advance(1000);
    EXPECT_EQ(open->last(), d.answer);
    EXPECT_EQ(open->closeCode, 4400);
    // Both entries are off the count, the one delivered and the one whose socket had gone.
    EXPECT_EQ(g.records.heldBack(), 0);
    delete open;
}

} // namespace
} // namespace quorvel::relay
