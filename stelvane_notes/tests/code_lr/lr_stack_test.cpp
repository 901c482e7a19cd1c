/*
 * Exercises a single parse stack by hand, without running a parse over real text. The tests store
 * nodes, shift, split and recover, then compare the raw record buffer, the frames, the score and
 * the positions. A node record is four ints: term, start, end and a size that counts the ints of
 * the node with its children. Stacks come from Stack::start with a pointer to their parse, so the
 * parse has to stay in scope while they are used.
 */
#include "stelvane_notes/tests/code_lr/lr_test_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::lr {
namespace {

using Ints = std::vector<int>;

struct StackTestParse {
    Parse parse{testing::miniParser(), QString(40, QLatin1Char('x'))};
    StackRef fresh(int state = 0) { return Stack::start(&parse, state); }
};

TEST(LrStack, AdjacentErrorNodesMerge)
{
    StackTestParse p;
    StackRef s = p.fresh();
    // The second error starts at 5, inside the first one's range of 3 to 6, so the existing record
    // grows to end at 9 and no second one is added.
    s->storeNode(0, 3, 6);
    s->storeNode(0, 5, 9);
    EXPECT_EQ(s->buffer(), (Ints{0, 3, 9, 4}));
    s->storeNode(0, 7, 7); // empty: dropped
    EXPECT_EQ(s->buffer(), (Ints{0, 3, 9, 4}));
    s->storeNode(0, 12, 14); // after the error's end: a node of its own
    EXPECT_EQ(s->buffer(), (Ints{0, 3, 9, 4, 0, 12, 14, 4}));
}

TEST(LrStack, NodesSinkBelowTrailingSkippedTokens)
{
    StackTestParse p;
    StackRef s = p.fresh();
    s->setPos(20);
    s->storeNode(1, 10, 20); // a comment after the node's end
    // The node ends at 8, before the comment starts at 10, so its record goes in front of the
    // comment's. Its size drops from 8 to 4 because the comment no longer lies inside it.
    s->storeNode(5, 0, 8, 8, true);
    EXPECT_EQ(s->buffer(), (Ints{5, 0, 8, 4, 1, 10, 20, 4}));

    // Marker records alone are not moved over.
    StackRef m = p.fresh();
    m->setPos(20);
    m->setLookAhead(30);
    m->setLookAhead(35); // one marker in a row
    ASSERT_EQ(m->buffer(), (Ints{0, 20, 20, -4}));
    m->storeNode(5, 0, 8, 4, true);
    EXPECT_EQ(m->buffer(), (Ints{0, 20, 20, -4, 5, 0, 8, 4}));
}

TEST(LrStack, SplitCopiesWhatCanStillChangeAndSharesTheRest)
{
    StackTestParse p;
    StackRef s = p.fresh();
    s->storeNode(7, 0, 1);
    s->storeNode(0, 1, 2);
    s->setReducedTo(2);
    StackRef copy = s->split();
    EXPECT_EQ(copy->buffer(), (Ints{0, 1, 2, 4})); // the error node may still grow
    EXPECT_EQ(copy->bufferOffset(), 4);
    EXPECT_EQ(copy->parent(), s->records());
    copy->storeNode(9, 2, 3);

    // A cursor steps from the copy's own records into the shared ones.
    RecordCursor c(copy->records().get(), copy->bufferOffset() + int(copy->buffer().size()));
    // The copy owns 8 ints behind an offset of 4, so the cursor starts at 12 and walks back to 0,
    // crossing into the shared records at 4.
    std::vector<Ints> seen;
    for (; !c.atStart(); c.next())
        seen.push_back({c.term(), c.start(), c.end()});
    EXPECT_EQ(seen, (std::vector<Ints>{{9, 2, 3}, {0, 1, 2}, {7, 0, 1}}));
}

TEST(LrStack, InsertRecoveryIsBounded)
{
    StackTestParse p;
    const int number = fixtures::mini_terms::Number;
    StackRef s = p.fresh();
    const std::vector<StackRef> made = s->recoverByInsert(number);
    EXPECT_FALSE(made.empty());
    EXPECT_LE(made.size(), 4u);
    for (const StackRef &m : made) {
        EXPECT_EQ(m->score(), -200);
        EXPECT_EQ(m->frames().size(), 3u);
        EXPECT_EQ(m->buffer(), (Ints{0, 0, 0, 4}));
    }
    EXPECT_EQ(s->score(), 0);

    StackRef deep = p.fresh();
    // Each shift pushes a frame of three ints, so 100 shifts give 300. At that depth recovery by
    // insertion offers no stacks at all.
    for (int i = 0; i < 100; ++i)
        deep->shift(int(action::kGotoFlag), 0, 0, 0);
    ASSERT_EQ(deep->frames().size(), 300u);
    EXPECT_TRUE(deep->recoverByInsert(number).empty());
}

TEST(LrStack, ZeroLengthTokenLeavesReducedToAlone)
{
    StackTestParse p;
    const LRParser &parser = testing::miniParser();
    int target = 1;
    while (parser.stateFlag(target, state_flag::kSkipped))
        ++target;
    StackRef s = p.fresh();
    s->setReducedTo(4);
    s->setPos(4);
    // A term above maxNode gets no record. The token is empty and lies at 10 while the stack
    // stands at 4, so only the position moves on.
    s->shift(target, parser.maxNode() + 2, 10, 10);
    EXPECT_EQ(s->reducedTo(), 4);
    EXPECT_EQ(s->pos(), 10);
    EXPECT_EQ(s->frames()[1], 4);     // the frame starts at the smaller of the two
    EXPECT_TRUE(s->buffer().empty()); // not a node
}

TEST(LrStack, DeadEndNeedsNoDefaultReduction)
{
    // State 1 has no actions; its default reduction is switched on below.
    for (quint32 deflt : {0u, 0x10001u}) {
        // Each state takes six numbers. Both lists of state 1 start at index 2 of the data, where
        // an end mark makes them empty, so its fifth number, the default reduction, alone decides
        // whether the stack is stuck.
        const std::string states = testing::packNumbers({0, 0, 0, 0, 0, 0, 0, 2, 2, 0, deflt, 0});
        const std::string data = testing::packNumbers({0xFFFF, 0, 0xFFFF, 0});
        LRParserSpec record;
        record.states = states;
        record.stateData = data;
        record.nodeNames = "⚠ A";
        record.maxTerm = 3;
        record.topRules = {{QStringLiteral("A"), 0, 1}};
        record.tokenPrec = 0;
        Parse parse(LRParser::deserialize(record), QString());
        StackRef s = Stack::start(&parse, 0);
        s->shift(int(action::kGotoFlag) | 1, 0, 0, 0);
        EXPECT_EQ(s->deadEnd(), deflt == 0) << deflt;
    }
}

} // namespace
} // namespace stelvane::notes::code::lr
