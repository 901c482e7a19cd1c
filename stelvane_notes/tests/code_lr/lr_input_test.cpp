/*
 * Checks how tokens are read, from the character stream up to the cache that serves the parser.
 * The first tests call InputStream and single tokenizers directly, after a reset that sets the
 * position and the CachedToken to fill. A small automaton packed by hand then covers precedence
 * and dialects. The cache tests parse up to a state where two counting tokenizers are both
 * switched on and ask a fresh TokenCache for actions, so the counts show which of them was
 * consulted. The last test looks at specialized words through the finished tree.
 */
#include "stelvane_notes/src/editor/code/lezer/parse.h"
#include "stelvane_notes/src/editor/state/errors.h"
#include "stelvane_notes/tests/code_lr/lr_test_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::lr {
namespace {

TEST(LrInput, PeekAndAdvanceStayInsideTheText)
{
    InputStream input(QStringLiteral("0123456789"));
    CachedToken token;
    input.reset(0, &token);
    EXPECT_EQ(input.peek(-1), -1);
    // One past the furthest position looked at. The position given to reset counts as well, so it
    // is 1 although the peek went backwards.
    EXPECT_EQ(token.lookAhead, 1);
    input.reset(5, &token);
    // Reads position 5 + 2 without moving there. Having seen 7, the token must record a lookAhead
    // of at least 8.
    EXPECT_EQ(input.peek(2), '7');
    EXPECT_GE(token.lookAhead, 8);
    EXPECT_EQ(input.peek(5), -1);
    // Counted from 5, as the peeks did not move the stream: 5 + 3 = 8.
    EXPECT_EQ(input.advance(3), '8');
    // Position 8 + 10 would be 18, but the stream stops at the text's length of 10, where next is
    // -1.
    EXPECT_EQ(input.advance(10), -1);
    EXPECT_EQ(input.pos(), 10);
    EXPECT_EQ(input.next(), -1);
    // Takes absolute positions and cuts the end at the end of the text.
    EXPECT_EQ(input.read(8, 99), QStringLiteral("89"));
}

TEST(LrInput, AcceptTokenChecksItsEnd)
{
    InputStream input(QStringLiteral("0123456789"));
    CachedToken token;
    input.reset(8, &token);
    // The second argument counts from the current position: 8 + 3 = 11 lies past the length of 10.
    EXPECT_THROW(input.acceptToken(3, 3), RangeError);
    // Repeats the call to read the message. If nothing were thrown, the check above would be the
    // one to fail.
    try {
        input.acceptToken(3, 3);
    } catch (const RangeError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("Token end out of bounds"));
    }
    // An end of 8 + 2 = 10 equals the length and is accepted, since the end is exclusive.
    input.acceptToken(3, 2);
    EXPECT_EQ(token.value, 3);
    EXPECT_EQ(token.end, 10);
    EXPECT_THROW(input.acceptToken(3, -1), RangeError); // before the token's start
    input.acceptTokenTo(4, 99);                         // unchecked
    EXPECT_EQ(token.end, 99);
}

TEST(LrInput, LocalGroupGivesAnElseTokenOverUnmatchedText)
{
    // The string group of the test grammar: '"' ends, a backslash escape,
    // anything else is string content (the else term).
    const LRParser &parser = testing::miniParser();
    // Called directly and not through the cache, so it runs although the fresh parse is not inside
    // a string.
    const Tokenizer &strings = *parser.tables().tokenizers[1];
    const int content = *fixtures::miniSpec().tokenizers[1].elseToken;
    Parse parse(parser, QStringLiteral("abc\\n\""));
    Stack &stack = *parse.stacks()[0];
    CachedToken token;
    struct Step {
        int at, value, end;
    };
    // The text is abc, a backslash, n and a quote. Content takes 0 to 3 and stops in front of the
    // backslash, the escape takes 3 to 5 and the quote 5 to 6, so a step begins where the one
    // before it ended.
    for (const Step &s :
         {Step{0, content, 3}, Step{3, fixtures::mini_terms::Escape, 5}, Step{5, fixtures::mini_terms::stringEnd, 6}}) {
        parse.input().reset(s.at, &token);
        strings.token(parse.input(), stack);
        EXPECT_EQ(token.value, s.value) << s.at;
        EXPECT_EQ(token.end, s.end) << s.at;
    }
}

// A token automaton by hand: "a" is term 5, "ab" term 6, both in group 0.
struct TokenGroupHarness {
    std::string states = testing::packNumbers({0, 0, 0, 1, 0, 0});
    // A state is named by its index in this array. State 0 takes six numbers, so the next one is
    // 6; that one takes eight, which puts the last at 14. Edges end in such an index, so inserting
    // a number shifts the targets after it.
    std::string tokens = testing::packNumbers({1, 3, 1, 'a', 'a' + 1, 6,         // state 0
                                               1, 11, 1, 5, 1, 'b', 'b' + 1, 14, // state 6: accepts 5
                                               1, 19, 0, 6, 1});                 // state 14: accepts 6
    std::string data;

    // The token read from "ab" as (term, end).
    std::pair<int, int> read(const std::vector<quint32> &precedence, std::optional<QString> dialect = std::nullopt)
    {
        // Two numbers in front put the precedence list at index 2, where tokenPrec points, and
        // 0xFFFF ends a list. For {5, 6} the array is 0xFFFF, 0, 5, 6, 0xFFFF, 6, 0xFFFF, so
        // dialectAt is 5, the start of the dialect's own list with term 6.
        std::vector<quint32> d{0xFFFF, 0};
        d.insert(d.end(), precedence.begin(), precedence.end());
        d.push_back(0xFFFF);
        const int dialectAt = int(d.size());
        d.insert(d.end(), {6, 0xFFFF});
        data = testing::packNumbers(d);
        LRParserSpec record;
        record.states = states;
        record.stateData = data;
        record.nodeNames = "⚠ A";
        record.tokenData = tokens;
        record.maxTerm = 7;
        record.tokenizers = {TokenizerSpec{.group = 0}};
        record.topRules = {{QStringLiteral("A"), 0, 1}};
        record.dialects = {{QStringLiteral("long"), dialectAt}};
        record.tokenPrec = 2;
        // Without an argument the dialect "long" is switched on, and term 6 with it. A string
        // passed in takes its place.
        const LRParser parser = LRParser::deserialize(record).configure(dialect.value_or(QStringLiteral("long")));
        Parse parse(parser, QStringLiteral("ab"));
        CachedToken token;
        parse.input().reset(0, &token);
        parser.tables().tokenizers[0]->token(parse.input(), *parse.stacks()[0]);
        return {token.value, token.end};
    }
};

TEST(LrInput, TokenGroupPrecedenceAndDialects)
{
    // On "ab" the automaton accepts term 5 after one character and term 6 after two. The cases
    // below differ in whether the second may replace the first.
    TokenGroupHarness h;
    using P = std::pair<int, int>;
    EXPECT_EQ(h.read({}), P(6, 2));            // longest match
    EXPECT_EQ(h.read({5, 6}), P(5, 1));        // the earlier term keeps its token
    EXPECT_EQ(h.read({6, 5}), P(6, 2));        // a term earlier in the list overrides
    EXPECT_EQ(h.read({5}), P(6, 2));           // a term not in the list counts as earlier
    EXPECT_EQ(h.read({}, QString()), P(5, 1)); // dialect off: its term is refused
}

// The tracked grammar with counting tokenizers: the first accepts firstTerm
// (one character) once armed, the second reads with the grammar's own token
// group.
struct TokenCacheHarness {
    int firstCalls = 0, secondCalls = 0;
    // At -1 the first tokenizer accepts nothing even when armed.
    int firstTerm = -1;
    // Off until the state under test is reached, so that the first tokenizer does not alter the
    // way there.
    bool armed = false;
    // Handed over when parser() builds the tokenizers, so they have to be set before that call.
    // firstTerm and armed are read whenever the first tokenizer runs and may change later.
    TokenizerFlags firstFlags, secondFlags;

    // The tokenizers capture this, so the harness has to outlive the parser and stay in place.
    LRParser parser()
    {
        // Needed for its token group at index 1, which the second tokenizer calls. The external
        // tokenizer it gets accepts nothing, and its tracker returns the context unchanged.
        static const LRParser plain = LRParser::deserialize(
            fixtures::trackedSpec(),
            {{"autoSemicolon", std::make_shared<ExternalTokenizer>([](InputStream &, Stack &) {})}}, {},
            std::make_shared<ContextTracker>(
                ContextTracker{.shift = [](const ContextValue &c, int, Stack &, InputStream &) { return c; }}));
        LRParserSpec record = fixtures::trackedSpec();
        // Puts the counting tokenizer at the index of the group it wraps, so the bits in the
        // states' tokenizer masks still fit.
        record.tokenizers[1] = TokenizerSpec{.external = QStringLiteral("second")};
        record.contextTracker.reset();
        auto first = std::make_shared<ExternalTokenizer>(
            [this](InputStream &in, Stack &) {
                ++firstCalls;
                if (armed && firstTerm >= 0)
                    in.acceptToken(firstTerm, 1);
            },
            firstFlags);
        const TokenizerRef group = plain.tables().tokenizers[1];
        auto second = std::make_shared<ExternalTokenizer>(
            [this, group](InputStream &in, Stack &stack) {
                ++secondCalls;
                group->token(in, stack);
            },
            secondFlags);
        return LRParser::deserialize(record, {{"autoSemicolon", first}, {"second", second}});
    }

    // Parses on to the first state that switches both tokenizers on: after the
    // line break that follows "x = 1", where a semicolon is due.
    static Stack &atLineBreak(Parse &parse)
    {
        for (int i = 0; i < 50 && !parse.stacks().empty(); ++i) {
            Stack &s = *parse.stacks()[0];
            const LRParser &p = parse.parser();
            // Mask 3 has the bits of tokenizers 0 and 1. States with a default reduction are
            // passed over, because they reduce without reading a token.
            if (p.stateSlot(s.state(), state_slot::kTokenizerMask) == 3 &&
                !p.stateSlot(s.state(), state_slot::kDefaultReduce))
                return s;
            parse.advance();
        }
        ADD_FAILURE() << "no state with both tokenizers";
        // A reference is due even after the failure, and there may be no stack left to refer to.
        static Stack none(nullptr);
        return parse.stacks().empty() ? none : *parse.stacks()[0];
    }
};

TEST(LrInput, TokenizerOrderFallbackAndExtend)
{
    const int semicolon = 6;                        // due there
    const int name = fixtures::tracked_terms::Name; // has no action there
    struct Case {
        const char *what;
        int firstTerm;
        TokenizerFlags first, second;
        int firstCalls, secondCalls, actions;
    };
    // The numbers at the end are calls of the first tokenizer, calls of the second and actions
    // found. In the fallback case the second one is asked but brings no action either, and in the
    // extending case the first one's action is kept.
    const Case cases[] = {
        {"a token with actions ends the search", semicolon, {}, {}, 1, 0, 1},
        {"a token without actions skips a plain tokenizer", name, {}, {}, 1, 0, 0},
        {"a fallback tokenizer is still asked", name, {}, {.fallback = true}, 1, 1, 0},
        {"an extending token lets the next one be asked", semicolon, {.extend = true}, {}, 1, 1, 1},
        {"nothing accepted: the next tokenizer is asked", -1, {}, {}, 1, 1, 0},
    };
    for (const Case &c : cases) {
        TokenCacheHarness h;
        h.firstTerm = c.firstTerm;
        h.firstFlags = c.first;
        h.secondFlags = c.second;
        const LRParser parser = h.parser();
        Parse parse(parser, QStringLiteral("x = 1\ny = 2"));
        Stack &stack = TokenCacheHarness::atLineBreak(parse);
        h.armed = true;
        // Drops the calls made while parsing up to this state.
        h.firstCalls = h.secondCalls = 0;
        // A cache of its own starts empty, so tokens read on the way here cannot answer in place
        // of the tokenizers.
        TokenCache cache(parse.parser(), parse.input());
        cache.getActions(stack);
        EXPECT_EQ(h.firstCalls, c.firstCalls) << c.what;
        EXPECT_EQ(h.secondCalls, c.secondCalls) << c.what;
        // An action takes three entries in the flat list, hence the division.
        EXPECT_EQ(cache.actionCount() / 3, c.actions) << c.what;
    }
}

TEST(LrInput, CachedTokensAreReusedUnlessContextual)
{
    for (bool contextual : {false, true}) {
        TokenCacheHarness h;
        h.firstTerm = 6;
        h.firstFlags.contextual = contextual;
        const LRParser parser = h.parser();
        Parse parse(parser, QStringLiteral("x = 1\ny = 2"));
        Stack &stack = TokenCacheHarness::atLineBreak(parse);
        h.armed = true;
        h.firstCalls = 0;
        TokenCache cache(parse.parser(), parse.input());
        cache.getActions(stack);
        // The split stack has the same state and position, so an ordinary token serves again and
        // the first tokenizer runs once. A contextual one may depend on the stack and is read
        // again, which makes 2.
        cache.getActions(*stack.split());
        EXPECT_EQ(h.firstCalls, contextual ? 2 : 1) << contextual;
    }
}

TEST(LrInput, SpecializersReplaceOrAddAReading)
{
    using testing::miniTree;
    // Here the new reading replaces the name: true is spelled like a VariableName but comes out as
    // a Boolean.
    EXPECT_EQ(miniTree("let x = true;"), "LetStatement(let,VariableName,=,Boolean(Boolean),;)");
    // "maybe" stays a name where a name fits and is the keyword elsewhere.
    EXPECT_EQ(miniTree("maybe;"), "ExpressionStatement(VariableName,;)");
    EXPECT_EQ(miniTree("maybe x;"), "MaybeStatement(maybe,VariableName,;)");
    // Specializing looks at the whole token, so lets is a name and not the keyword let with an s
    // behind it.
    EXPECT_EQ(miniTree("lets;"), "ExpressionStatement(VariableName,;)");
}

} // namespace
} // namespace stelvane::notes::code::lr
