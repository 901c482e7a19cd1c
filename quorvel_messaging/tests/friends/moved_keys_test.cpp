/*
 * Runs a friend list through key moves. Signed statements from old keys to new ones go into the
 * port's moves book, and foldMoves then rewrites the friend records by them. Its result counts the
 * friends touched, not the statements. One claim replaces the id and key at once, while rival
 * claims from the same id leave the record contested until chooseMove settles it.
 */
#include "friends_fixture.h"

#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace friends_testing;
using stelvane::testing::waitFor;

class MovedKeys : public ::testing::Test {
protected:
    stelvane::FakeClock clock{1'700'000'000'000LL};
    Side maya{QStringLiteral("maya")};
    TestAccount noor, noorNew, thief1, thief2;

    void SetUp() override {
        noor.name = QStringLiteral("noor");
        Buddy b = recordOf(noor, "yes");
        b.name = QStringLiteral("Noor A.");
        b.picture = QStringLiteral("cGlj");
        b.home = Json{{"v", 1}};
        b.wallet = Json{{"w", "x"}};
        maya.port->stored = buddiesToText({b});
        waitFor(maya.list->load());
    }
    void moved(const TestAccount &from, const TestAccount &to) {
        // A failed ASSERT here ends only this helper; the test that called it goes on.
        ASSERT_NE(maya.port->movesBook.take(MoveStatement::make(from.keys, to.keys, clock.nowMs())), MoveTake::refused);
    }
};

TEST_F(MovedKeys, AFriendFollowsTheirNewKeysOnce) {
    QStringList activityGone;
    maya.list->activityGone = [&](const QString &id) { activityGone.append(id); };
    EXPECT_EQ(waitFor(maya.list->foldMoves()), 0); // never moved
    moved(noor, noorNew);
    EXPECT_EQ(waitFor(maya.list->foldMoves()), 1);
    ASSERT_EQ(maya.list->records().size(), 1);
    const Buddy b = maya.list->records()[0];
    EXPECT_EQ(b.id, noorNew.id());
    EXPECT_EQ(b.key, noorNew.key());
    EXPECT_EQ(b.state, "yes");
    EXPECT_EQ(b.name, "Noor A.");
    EXPECT_EQ(b.picture, "cGlj");
    // Name, picture and state carry over, but home and wallet don't. A wallet word is signed over
    // the old id, so it could not check against the new one.
    EXPECT_FALSE(b.home);
    EXPECT_FALSE(b.wallet);
    EXPECT_EQ(b.w, QStringList({noor.id()}));
    EXPECT_EQ(maya.port->devicesForgotten, QStringList({noor.id()}));
    EXPECT_EQ(activityGone, QStringList({noor.id()}));
    EXPECT_EQ(waitFor(maya.list->foldMoves()), 0); // nothing new
}

TEST_F(MovedKeys, AChainOfMovesKeepsEveryStepAmongTheFormerIds) {
    TestAccount between;
    moved(noor, between);
    moved(between, noorNew);
    // Two statements, one fold: the record goes straight from the first keys to the last and is
    // counted once.
    EXPECT_EQ(waitFor(maya.list->foldMoves()), 1);
    ASSERT_EQ(maya.list->records().size(), 1);
    const Buddy b = maya.list->records()[0];
    EXPECT_EQ(b.id, noorNew.id());
    EXPECT_EQ(b.w, QStringList({noor.id(), between.id()})) << "the step between is a former id too";
}

TEST_F(MovedKeys, AFoldOntoABlockedIdStaysBlocked) {
    waitFor(maya.list->block(noorNew.id(), QStringLiteral("noor"), noorNew.key()));
    moved(noor, noorNew);
    EXPECT_EQ(waitFor(maya.list->foldMoves()), 1);
    // The friend's record and the blocked one become a single record. Blocked wins over "yes", or
    // a move onto blocked keys would undo the block.
    ASSERT_EQ(maya.list->records().size(), 1);
    EXPECT_EQ(maya.list->records()[0].state, "blocked");
}

TEST_F(MovedKeys, AContestedMoveWaitsForTheUsersChoiceAndBlocksTheOthers) {
    moved(noor, noorNew);
    moved(noor, thief1);
    moved(noor, thief2);
    EXPECT_EQ(waitFor(maya.list->foldMoves()), 1);
    // While contested, the record stays under its old id, so that id still finds it.
    Buddy b = *maya.list->byId(noor.id());
    EXPECT_EQ(b.state, "contested");
    const QList<MoveClaim> claims = maya.list->claimsFor(b);
    ASSERT_EQ(claims.size(), 3);
    EXPECT_EQ(Buddies::claimant(b, claims[1]).id, claims[1].first);

    // An id that none of the claims names is refused with an exception, and the record can still
    // be settled by the next call.
    EXPECT_THROW(waitFor(maya.list->chooseMove(b, QString(32, QLatin1Char('9')))), std::invalid_argument);
    waitFor(maya.list->chooseMove(b, noorNew.id()));
    const auto now = maya.list->byId(noorNew.id());
    ASSERT_TRUE(now);
    EXPECT_EQ(now->state, "yes");
    EXPECT_TRUE(maya.list->isBlocked(thief1.id()));
    EXPECT_TRUE(maya.list->isBlocked(thief2.id()));
    // The losing claimants get blocked records of their own, holding the key from their claim and
    // the friend's username.
    EXPECT_EQ(maya.list->byId(thief1.id())->key, thief1.key());
    EXPECT_EQ(maya.list->byId(thief2.id())->username, "noor");
    EXPECT_TRUE(maya.list->claimsFor(*now).isEmpty());
}

} // namespace
} // namespace quorvel
