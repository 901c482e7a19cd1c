/*
 * Checks how a move from one identity to another is stated, verified and followed. MoveStatement
 * makes a statement from both identities and checks its JSON; Moves takes statements, keeps rival
 * claims about one old id and follows a chain of moves to the id in use now. Statements go in
 * through take, choose settles an id with two claims, and current, currentKey and foldedInto
 * answer from both. Each test gets its own fake clock and an empty Moves.
 */
#include "quorvel_messaging/net/account_moves.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

using stelvane::Json;
using stelvane::crypto::NetKeys;

class MovesTest : public ::testing::Test {
protected:
    // Leaving at out, or passing 0, dates the statement by the fake clock.
    MoveStatement move(const NetKeys &from, const NetKeys &to, qint64 at = 0)
    {
        return MoveStatement::make(from, to, at ? at : clock.nowMs());
    }
    stelvane::FakeClock clock;
    Moves moves;
};

TEST_F(MovesTest, StatementsAndTheirChecks)
{
    const NetKeys a = NetKeys::generate(), b = NetKeys::generate();
    // Five years old and still good: age doesn't end a statement. Only the future is limited, as
    // the row dated 11 minutes ahead shows below.
    const MoveStatement m = MoveStatement::make(a, b, clock.nowMs() - 5LL * 365 * 86400000, QString(32, u'd'));
    EXPECT_TRUE(MoveStatement::check(m.toJson()));
    EXPECT_TRUE(MoveStatement::check(m.toJson(), std::nullopt, a.id()));
    // The last argument is the old id the caller expects, so naming the new one fails a statement
    // that is otherwise good.
    EXPECT_FALSE(MoveStatement::check(m.toJson(), std::nullopt, b.id()));

    // Copies the good statement and changes one field, so each row differs from a valid one in a
    // single place.
    auto with = [&](const char *key, Json value) {
        Json j = m.toJson();
        j[key] = std::move(value);
        return j;
    };
    // Well-formed values have to fail too: "nk" gets a real key that isn't the new identity's, and
    // "so" gets the new identity's signature, which can't serve twice. The last row isn't an
    // object at all.
    const Json bad[] = {
        with("v", 2),
        with("ok", std::string(65, 'A')),
        with("n", stelvane::toStd(a.id())),  // to itself
        with("d", "short"),
        with("t", clock.nowMs() + 11 * 60000),
        with("nk", NetKeys::generate().publicKey().toBase64().toStdString()),
        with("so", m.newSig.toBase64().toStdString()),
        with("sn", "@@@"),
        Json::array(),
    };
    for (const auto &j : bad)
        EXPECT_FALSE(MoveStatement::check(j)) << j.dump();
}

TEST_F(MovesTest, TakingMoves)
{
    const NetKeys a = NetKeys::generate(), b = NetKeys::generate(), c = NetKeys::generate(), d = NetKeys::generate();
    QStringList saved;
    // Called with the whole state as JSON when something new is learned. Four takes follow but
    // only two saves: the repeat and the second a to c add nothing.
    moves.changed = [&](const QString &json) { saved << json; };
    const MoveStatement ab = move(a, b);
    EXPECT_EQ(moves.take(ab.toJson()), MoveTake::first);
    EXPECT_EQ(moves.take(ab), MoveTake::repeat);
    EXPECT_EQ(moves.take(move(a, c)), MoveTake::contested);
    EXPECT_EQ(moves.take(move(a, c)), MoveTake::contested);
    EXPECT_EQ(moves.claims(a.id()).size(), 2u);
    EXPECT_EQ(saved.size(), 2);
    // One move heard is enough to retire an id, while its current id stays open until the rival
    // claims are settled.
    EXPECT_TRUE(moves.retired(a.id()));
    EXPECT_FALSE(moves.current(a.id()));
    moves.choose(a.id(), c.id());
    EXPECT_EQ(moves.current(a.id()), c.id());
    // The statement is a's move but is handed over as b's, so it is refused.
    EXPECT_EQ(moves.take(ab.toJson(), b.id()), MoveTake::refused);

    // A move to an id that has itself moved on is refused.
    EXPECT_EQ(moves.take(move(c, d)), MoveTake::first);
    EXPECT_EQ(moves.take(move(NetKeys::generate(), c)), MoveTake::refused);

    const Json stored = *stelvane::parseJson(saved.back().toUtf8());
    // The first claims are a to b and c to d, the one other is a to c, and the choice of c is
    // stored under a's id.
    EXPECT_EQ(stored["first"].size(), 2u);
    EXPECT_EQ(stored["others"].size(), 1u);
    EXPECT_EQ(stored["chosen"][stelvane::toStd(a.id())], stelvane::toStd(c.id()));
}

TEST_F(MovesTest, ChainsAndLoops)
{
    std::vector<NetKeys> keys;
    for (int i = 0; i < 10; ++i)
        keys.push_back(NetKeys::generate());
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(moves.take(move(keys[i], keys[i + 1])), MoveTake::first);
    EXPECT_EQ(moves.current(keys[0].id()), keys[8].id());
    ASSERT_EQ(moves.take(move(keys[8], keys[9])), MoveTake::first);
    // The ninth move puts key 0 one step too far, so it loses the current id it had. Key 1 is
    // eight moves from key 9 and still gets there.
    EXPECT_FALSE(moves.current(keys[0].id()));
    EXPECT_EQ(moves.current(keys[1].id()), keys[9].id());

    // Eight moves reach a current key; nine are too many.
    EXPECT_FALSE(moves.currentKey(keys[0].id()));
    EXPECT_EQ(moves.currentKey(keys[1].id()), QString::fromLatin1(keys[9].publicKey().toHex()));
    EXPECT_FALSE(moves.currentKey(keys[9].id())); // no move made
    EXPECT_EQ(moves.foldedInto(keys[9].id()).size(), 8);  // keys 1 to 8; key 0 is nine moves away
    EXPECT_FALSE(moves.foldedInto(keys[9].id()).contains(keys[0].id()));
    // Gives the next step only, not the end of the chain.
    EXPECT_EQ(moves.of(keys[3].id())->newId, keys[4].id());
    EXPECT_FALSE(moves.of(keys[9].id()));

    // Statements cannot close a loop (b -> a is refused once a has moved),
    // and a choice of a claim never heard is refused.
    Moves looped;
    const NetKeys a = NetKeys::generate(), b = NetKeys::generate(), c = NetKeys::generate();
    ASSERT_EQ(looped.take(move(a, b)), MoveTake::first);
    ASSERT_EQ(looped.take(move(b, c)), MoveTake::first);
    EXPECT_EQ(looped.take(move(b, a)), MoveTake::refused);
    try {
        looped.choose(b.id(), a.id());
        ADD_FAILURE() << "an unheard claim was chosen";
    } catch (const std::invalid_argument &e) {
        EXPECT_EQ(std::string(e.what()), "no move from " + b.id().toStdString() + " to " + a.id().toStdString() + " was heard");
    }
    // The refused move and the refused choice changed nothing: a still leads through b to c.
    EXPECT_EQ(looped.current(a.id()), c.id());
    EXPECT_TRUE(looped.foldedInto(c.id()) == QStringList({a.id(), b.id()}));
}

TEST_F(MovesTest, MakingAndChoosingBetweenClaims)
{
    const NetKeys a = NetKeys::generate(), b = NetKeys::generate(), c = NetKeys::generate();
    EXPECT_THROW(MoveStatement::make(a, a, clock.nowMs()), std::invalid_argument);
    EXPECT_THROW(MoveStatement::make(a, b, clock.nowMs(), QStringLiteral("ABCDEF")), std::invalid_argument);
    const MoveStatement plain = MoveStatement::make(a, b, clock.nowMs());
    EXPECT_EQ(plain.signedBytes().back(), '\0'); // an empty device id signs a zero length
    EXPECT_TRUE(MoveStatement::check(plain.toJson()));
    // With the identities' signers, made now.
    auto oldSigner = std::make_shared<stelvane::crypto::KeysSigner>(a), newSigner = std::make_shared<stelvane::crypto::KeysSigner>(c);
    // No time is passed in, yet the statement carries the fake clock's, so this form of make reads
    // the clock itself.
    const MoveStatement signed_ = stelvane::testing::waitFor(MoveStatement::make(oldSigner, newSigner, QString(32, u'd')));
    EXPECT_EQ(signed_.time, clock.nowMs());
    EXPECT_TRUE(MoveStatement::check(signed_.toJson(), std::nullopt, a.id()));
    EXPECT_THROW(stelvane::testing::waitFor(MoveStatement::make(oldSigner, oldSigner, QString())), std::invalid_argument);

    // Two claims of one old id and no choice: no current key until the user chooses.
    ASSERT_EQ(moves.take(plain), MoveTake::first);
    ASSERT_EQ(moves.take(move(a, c)), MoveTake::contested);
    // Both claims are well signed, so neither wins by coming first, and neither new id has a
    // folded into it yet.
    EXPECT_FALSE(moves.currentKey(a.id()));
    EXPECT_TRUE(moves.foldedInto(c.id()).isEmpty());
    moves.choose(a.id(), c.id());
    EXPECT_EQ(moves.currentKey(a.id()), QString::fromLatin1(c.publicKey().toHex()));
    EXPECT_TRUE(moves.foldedInto(c.id()) == QStringList{a.id()});
    // A choice isn't final: choosing again moves the current key over to b.
    moves.choose(a.id(), b.id());
    EXPECT_EQ(moves.currentKey(a.id()), QString::fromLatin1(b.publicKey().toHex()));
}

} // namespace
} // namespace quorvel::testing
