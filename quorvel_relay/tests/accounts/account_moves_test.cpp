/*
 * Feeds AccountMoves signed statements that hand an old account to a new one, first by calling
 * said directly, then with a running relay beside it. statement builds the doubly signed move and
 * post wraps it as a directory message; the answers are then compared with the stored holder, the
 * callbacks and the saved file. Time matters throughout, because a rival claim counts for a
 * limited span and a move settles after it, so the first two tests run on FakeClock.
 */
#include "quorvel_relay/accounts/account_moves.h"

#include "quorvel_relay/tests/hub/relay_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/durable_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace quorvel::relay {
namespace {

using stelvane::Json;
using testing::TestKey;

// The signing order is fixed: the old key signs the statement's bytes, then the new key signs
// those bytes together with the old signature, so sn cannot be made before so. The t in the JSON
// has to be the t that was signed.
Json statement(const TestKey &oldKey, const TestKey &newKey, qint64 t)
{
    const QByteArray ok = oldKey.publicKey(), nk = newKey.publicKey();
    const QByteArray bytes = MoveStatement::signedBytes(oldKey.account(), ok, newKey.account(), nk, t, QString());
    const QByteArray so = oldKey.sign(bytes);
    const QByteArray sn = newKey.sign(MoveStatement::countersignedBytes(bytes, so));
    return Json{{"v", 1},
                {"o", oldKey.account().toStdString()},
                {"ok", ok.toBase64().toStdString()},
                {"n", newKey.account().toStdString()},
                {"nk", nk.toBase64().toStdString()},
                {"t", t},
                {"d", ""},
                {"so", so.toBase64().toStdString()},
                {"sn", sn.toBase64().toStdString()}};
}

Json post(const Json &st) { return Json{{"dir", "move"}, {"move", st}}; }

std::string acc(const TestKey &k) { return k.account().toStdString(); }

TEST(AccountMovesTest, TakesClaimsContestsAndRefusals)
{
    stelvane::FakeClock clock;
    QTemporaryDir dir;
    AccountMoves moves(dir.path());
    QStringList retired;
    int told = 0;
    moves.setRetire([&](const QString &o) { retired << o; });
    moves.setTellPeers([&](const MoveEntry &) { ++told; });
    const TestKey a, b, c, d;
    const QString place = QStringLiteral("10.0.0.1");
    const Json ab = statement(a, b, clock.nowMs());

    // The move has to be posted by the account that receives it. Here a, the one being given up,
    // posts it and is turned away although both signatures are good.
    EXPECT_EQ(moves.said(a.account(), place, post(ab)), (Json{{"dir", "move"}, {"ok", false}, {"err", "not yours"}}));
    // One millisecond added after signing leaves both signatures over other bytes, so the
    // statement is bad and the retire callback must not have run.
    Json broken = ab;
    broken["t"] = clock.nowMs() + 1;
    EXPECT_EQ(moves.said(b.account(), place, post(broken))["err"], "bad");
    EXPECT_TRUE(retired.isEmpty());

    EXPECT_EQ(moves.said(b.account(), place, post(ab)),
              (Json{{"dir", "move"}, {"ok", true}, {"o", acc(a)}, {"n", acc(b)}, {"listed", false}, {"contested", false}}));
    EXPECT_EQ(retired, QStringList{a.account()});
    EXPECT_EQ(moves.store().of(a.account())->holder, b.account());
    EXPECT_EQ(told, 1);
    auto saved = stelvane::parseJson(*stelvane::durable::readAll(QDir(dir.path()).filePath("moves.json")));
    ASSERT_TRUE(saved);
    EXPECT_TRUE((*saved)["moves"].contains(acc(a)));

    // Posting the same statement twice is harmless: the answer is marked as a repeat and a is not
    // retired a second time.
    const Json again = moves.said(b.account(), place, post(ab));
    EXPECT_EQ(again["again"], true);
    EXPECT_EQ(retired.size(), 1);

    // A second statement signed by a, naming c, is accepted but turns the move into a contest, and
    // neither b nor c holds the account. A third claimant is then refused outright.
    const Json contested = moves.said(c.account(), place, post(statement(a, c, clock.nowMs())));
    EXPECT_EQ(contested["ok"], true);
    EXPECT_EQ(contested["contested"], true);
    EXPECT_EQ(moves.store().of(a.account())->holder, a.account()); // back to the old account while contested
    EXPECT_EQ(moves.said(d.account(), place, post(statement(a, d, clock.nowMs())))["err"], "taken");
}

TEST(AccountMovesTest, LateClaimsAreRefusedAndSettledMovesAreHeardOf)
{
    stelvane::FakeClock clock;
    AccountMoves moves(std::nullopt);
    std::vector<std::pair<QString, QString>> heard;
    moves.addListener([&](const QString &o, const QString &to) { heard.emplace_back(o, to); });
    const TestKey a, b, c;
    ASSERT_EQ(moves.said(b.account(), {}, post(statement(a, b, clock.nowMs())))["ok"], true);
    // Exactly one day after the first claim a rival is already late. The test steps one
    // millisecond further before settle is called and the listener hears of the move.
    clock.advance(Moves::kDay);
    EXPECT_EQ(moves.said(c.account(), {}, post(statement(a, c, clock.nowMs())))["err"], "late");
    clock.advance(1);
    moves.settle();
    EXPECT_EQ(heard, (std::vector<std::pair<QString, QString>>{{a.account(), b.account()}}));
    EXPECT_TRUE(moves.store().of(a.account())->settled);
}

class AccountMovesRelayTest : public testing::RelayTest {
protected:
    // The hub is given a pointer to this member, which lives through the test body and TearDown.
    AccountMoves moves{std::nullopt};
};

TEST_F(AccountMovesRelayTest, AMovedAccountIsRefusedAtSignIn)
{
    HubOptions options;
    options.moves = &moves;
    startRelay(std::move(options));
    auto oldKey = std::make_shared<TestKey>();
    const TestKey newKey;

    // This sign-in shows the key was accepted before the move, so the later refusal can be put
    // down to the move.
    testing::Client before(oldKey);
    const auto first = before.signIn(url());
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["ok"], true);

    const Json st = statement(*oldKey, newKey, stelvane::Clock::instance().nowMs());
    ASSERT_EQ(moves.said(newKey.account(), {}, post(st))["ok"], true);

    testing::Client after(oldKey);
    const auto refused = after.signIn(url());
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["ok"], false);
    EXPECT_EQ((*refused)["err"], "moved");
    // The refusal carries the stored statement itself, not just the error word.
    EXPECT_EQ((*refused)["move"], *moves.statementOf(oldKey->account()));
    // The close comes after the answer, so its code and reason are read once the socket has
    // closed.
    ASSERT_TRUE(after.waitClosed());
    EXPECT_EQ(after.closeCode, 4410);
    EXPECT_EQ(after.closeReason, QStringLiteral("moved"));
}

} // namespace
} // namespace quorvel::relay
