/*
 * Runs the YAML tokenizers and the context tracker directly, with no parser between. Small
 * factories bind a tokenizer to a context and, where it consults the parse stack, to the set of
 * terms that stack will accept. The tables then name a text, a start offset and the token expected
 * there, or nullopt for none. Contexts form a chain of nested levels down from topContext(), and a
 * level's depth is the column against which lines are judged. The last test checks how shifts and
 * reductions open and close those levels.
 */
#include "stelvane_notes/src/editor/code/grammars/yaml_tokens.h"
#include "stelvane_notes/tests/code_markup/markup_tokens.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::markuptest {
namespace {

namespace ym = grammars::yaml_tokens;
using YamlContext = ym::Context;

// The level hangs directly under the top one; makeContext takes the depth before the type, the
// reverse of the order here.
ym::ContextRef yamlLevel(int type, int depth) { return ym::makeContext(ym::topContext(), depth, type); }

// The context and the set are captured by value, so a table row holds its own. The stack is made
// anew on a run and plays the part of the parser state: with kEof in the set, "a" read at offset 1
// yields kEof.
auto yamlNewlines(ym::ContextRef cx, std::set<int> shiftable = {}) {
    return [cx, shiftable](TestInput &in) {
        TestStack stack{shiftable};
        ym::newlines(in, stack, *cx);
    };
}
// The set matters for an empty key: if the colon term can be shifted, ": x" gives no token,
// because the parser takes the colon itself; otherwise it gives kBlockMapStart.
auto yamlBlockMark(ym::ContextRef cx, std::set<int> shiftable = {}) {
    return [cx, shiftable](TestInput &in) {
        TestStack stack{shiftable};
        ym::blockMark(in, stack, *cx);
    };
}
auto yamlLiterals(ym::ContextRef cx) {
    return [cx](TestInput &in) { ym::literals(in, *cx); };
}
// The context is either the owner of the literal or a kBlockLiteral level, whose depth already is
// the indentation a header digit fixed.
auto yamlBlockLiteral(ym::ContextRef cx) {
    return [cx](TestInput &in) { ym::blockLiteral(in, *cx); };
}

TEST(YamlTokens, CharacterClasses) {
    EXPECT_EQ(ym::charTag(-1), 'u');
    EXPECT_EQ(ym::charTag(' '), 'u');
    EXPECT_EQ(ym::charTag('!'), 'i');
    EXPECT_EQ(ym::charTag('|'), 'i');
    EXPECT_EQ(ym::charTag('@'), 'i');
    EXPECT_EQ(ym::charTag(','), 'f');
    EXPECT_EQ(ym::charTag('}'), 'f');
    EXPECT_EQ(ym::charTag('a'), 's');
    EXPECT_EQ(ym::charTag('$'), 's');
    EXPECT_EQ(ym::charTag('~'), 's');
    EXPECT_EQ(ym::charTag(0xe9), 's');
    // The second argument says whether the scan is inside a flow collection, where a comma
    // separates items instead of being text.
    EXPECT_TRUE(ym::isSafe(',', false));
    EXPECT_FALSE(ym::isSafe(',', true));
}

TEST(YamlTokens, MappingMarks) {
    // The top level has depth -1, so a key at column 0 is deeper and opens a mapping. Under
    // `mapping`, with depth 0, a key at that column continues it.
    const ym::ContextRef top = ym::topContext();
    const ym::ContextRef mapping = yamlLevel(YamlContext::kMapping, 0);
    // Implicit marks are empty tokens before the key, whose text must still be read as a scalar;
    // `?` takes its one character. The tokenizer has to look ahead for the colon, and the rows fix
    // where that look gives up: at a line break, at a bracket of the wrong kind, and at a length
    // somewhere between 1000 and 1100 characters.
    expectTokens({
        {"a first key", yamlBlockMark(top), "a: b", 0, Token{ym::kBlockMapStart, 0, 0}},
        {"a further key of the mapping", yamlBlockMark(mapping), "a: b\nc: d", 5, Token{ym::kBlockMapContinue, 5, 5}},
        {"a key at another column starts a mapping", yamlBlockMark(mapping), "a:\n  c: d", 5, Token{ym::kBlockMapStart, 5, 5}},
        {"a key after a tag and an anchor", yamlBlockMark(top), "!t &a k: v", 0, Token{ym::kBlockMapStart, 0, 0}},
        {"a quoted key", yamlBlockMark(top), "'a b': c", 0, Token{ym::kBlockMapStart, 0, 0}},
        {"a bracketed key", yamlBlockMark(top), "[a, {b: c}]: d", 0, Token{ym::kBlockMapStart, 0, 0}},
        {"an alias key", yamlBlockMark(top), "*a : b", 0, Token{ym::kBlockMapStart, 0, 0}},
        {"no blank after the colon", yamlBlockMark(top), "a:b", 0, std::nullopt},
        {"no colon", yamlBlockMark(top), "a b", 0, std::nullopt},
        {"a quoted key over lines", yamlBlockMark(top), "\"a\nb\": c", 0, std::nullopt},
        {"a bracketed key over lines", yamlBlockMark(top), "[a,\nb]: c", 0, std::nullopt},
        {"unbalanced brackets", yamlBlockMark(top), "[a}: c", 0, std::nullopt},
        {"a plain key of 1000 characters", yamlBlockMark(top), QString(1000, 'k') + ": v", 0, Token{ym::kBlockMapStart, 0, 0}},
        {"a plain key of 1100 characters", yamlBlockMark(top), QString(1100, 'k') + ": v", 0, std::nullopt},
        {"an empty key the parser reads itself", yamlBlockMark(top, {ym::punctuationTerms().colon}), ": x", 0, std::nullopt},
        {"an empty key otherwise", yamlBlockMark(top), ": x", 0, Token{ym::kBlockMapStart, 0, 0}},
        {"a blank at the start", yamlBlockMark(top), " a: b", 0, std::nullopt},
        {"an explicit key", yamlBlockMark(top), "? a", 0, Token{ym::kExplicitMapStart, 0, 1}},
        {"a further explicit key", yamlBlockMark(mapping), "a: b\n? c", 5, Token{ym::kExplicitMapContinue, 5, 6}},
        {"an explicit key in a flow collection", yamlBlockMark(yamlLevel(YamlContext::kFlow, 0)), "? a", 0,
         Token{ym::kFlowMapMark, 0, 1}},
        {"no key marks in a flow collection", yamlBlockMark(yamlLevel(YamlContext::kFlow, 0)), "a: b", 0, std::nullopt},
    });
}

TEST(YamlTokens, SequenceMarksAndDedents) {
    const QString text = "a:\n  - x\n  - y\nb: c";
    const ym::ContextRef mapping = yamlLevel(YamlContext::kMapping, 0);
    const ym::ContextRef sequence = ym::makeContext(mapping, 2, YamlContext::kSequence);
    const std::set<int> dedentShiftable{ym::kDedent};
    // A line closes a level when it stands left of its depth, and a sequence also at its depth if
    // no dash follows: "  y" has column 2, equal to the sequence's. The token is empty and sits at
    // the line start, 9 and not 11, so the indentation is still unread. A tab counts as zero
    // columns.
    expectTokens({
        {"a dash opens a sequence", yamlBlockMark(mapping), text, 5, Token{ym::kSequenceStart, 5, 6}},
        {"the next dash continues it", yamlBlockMark(sequence), text, 11, Token{ym::kSequenceContinue, 11, 12}},
        {"a key beginning with a dash gets no mapping mark", yamlBlockMark(mapping), "-a: b", 0, std::nullopt},
        {"a line at column 0 closes it", yamlNewlines(sequence, dedentShiftable), text, 15, Token{ym::kDedent, 15, 15}},
        {"a continuing dash closes nothing", yamlNewlines(sequence, dedentShiftable), text, 9, std::nullopt},
        {"column 2 without a dash closes it", yamlNewlines(sequence, dedentShiftable), "a:\n  - x\n  y", 9,
         Token{ym::kDedent, 9, 9}},
        {"a tab is no indentation", yamlNewlines(ym::makeContext(mapping, 2, YamlContext::kMapping)), "a:\n\tx", 3,
         Token{ym::kDedent, 3, 3}},
        {"a blank line closes nothing", yamlNewlines(sequence, dedentShiftable), "a:\n\n", 3, std::nullopt},
        {"a comment line closes nothing", yamlNewlines(sequence, dedentShiftable), "a:\n# c", 3, std::nullopt},
        {"not at a line start", yamlNewlines(sequence, dedentShiftable), "a: b", 1, std::nullopt},
        {"flow collections span lines", yamlNewlines(yamlLevel(YamlContext::kFlow, 0)), "[a,\nb]", 4, std::nullopt},
    });
}

TEST(YamlTokens, DocumentMarksAndTheEnd) {
    const ym::ContextRef top = ym::topContext();
    const ym::ContextRef mapping = yamlLevel(YamlContext::kMapping, 0);
    // With kDedent shiftable, a document mark first closes the open level by an empty token at 5,
    // and the dashes stay in the input to be read afterwards.
    expectTokens({
        {"three dashes", yamlNewlines(top), "---\na", 0, Token{ym::kDirectiveEnd, 0, 3}},
        {"three dots", yamlNewlines(top), "a\n...", 2, Token{ym::kDocEnd, 2, 5}},
        {"three dashes and a letter", yamlNewlines(top), "---a", 0, std::nullopt},
        {"three dashes that close a mapping", yamlNewlines(mapping, {ym::kDedent}), "a: b\n---", 5, Token{ym::kDedent, 5, 5}},
        {"the end of input", yamlNewlines(top, {ym::kEof}), "a", 1, Token{ym::kEof, 1, 1}},
    });
}

TEST(YamlTokens, Scalars) {
    const ym::ContextRef top = ym::topContext();
    const ym::ContextRef flow = yamlLevel(YamlContext::kFlow, 0);
    const ym::ContextRef mapping = yamlLevel(YamlContext::kMapping, 0);
    // A plain scalar runs on to the next line if that line is deeper than the level: under depth
    // 0, "a\n  b\nc" ends at 5, before the second break. Blanks before a comment are left out, so
    // "a b # c" ends at 3. A quoted literal without an end takes the rest of the input. Anchors
    // and shorthand tags stop at a comma even outside flow.
    expectTokens({
        {"a hash inside a word", yamlLiterals(top), "a#b", 0, Token{ym::kLiteral, 0, 3}},
        {"a comment after a blank", yamlLiterals(top), "a b # c", 0, Token{ym::kLiteral, 0, 3}},
        {"flow characters outside flow", yamlLiterals(top), "a,b]", 0, Token{ym::kLiteral, 0, 4}},
        {"a comma inside flow", yamlLiterals(flow), "a,b", 0, Token{ym::kLiteral, 0, 1}},
        {"a bracket inside flow", yamlLiterals(flow), "a]", 0, Token{ym::kLiteral, 0, 1}},
        {"a colon and a blank", yamlLiterals(top), "a: b", 0, Token{ym::kLiteral, 0, 1}},
        {"a colon inside a word", yamlLiterals(top), "a:b c", 0, Token{ym::kLiteral, 0, 5}},
        {"continued on a deeper line", yamlLiterals(mapping), "a\n  b\nc", 0, Token{ym::kLiteral, 0, 5}},
        {"not continued at the mapping's column", yamlLiterals(mapping), "a\nb", 0, Token{ym::kLiteral, 0, 1}},
        {"not continued past a document mark", yamlLiterals(top), "a\n---", 0, Token{ym::kLiteral, 0, 1}},
        {"a dash and a word", yamlLiterals(top), "-a", 0, Token{ym::kLiteral, 0, 2}},
        {"an indicator alone", yamlLiterals(top), "- a", 0, std::nullopt},
        {"a quoted literal", yamlLiterals(top), "'a''b' c", 0, Token{ym::kQuotedLiteral, 0, 6}},
        {"an escaped quote", yamlLiterals(top), "\"a\\\"b\" c", 0, Token{ym::kQuotedLiteral, 0, 6}},
        {"a quoted literal over lines", yamlLiterals(top), "\"a\nb\"", 0, Token{ym::kQuotedLiteral, 0, 5}},
        {"an unterminated quoted literal", yamlLiterals(top), "'ab", 0, Token{ym::kQuotedLiteral, 0, 3}},
        {"an anchor", yamlLiterals(top), "&a b", 0, Token{ym::kAnchor, 0, 2}},
        {"an anchor at a comma", yamlLiterals(top), "&a,b", 0, Token{ym::kAnchor, 0, 2}},
        {"an anchor at a brace", yamlLiterals(top), "&a}", 0, Token{ym::kAnchor, 0, 2}},
        {"an anchor at a line break", yamlLiterals(top), "&ab\nc", 0, Token{ym::kAnchor, 0, 3}},
        {"an alias at the end", yamlLiterals(top), "*ab", 0, Token{ym::kAlias, 0, 3}},
        {"a verbatim tag holds commas", yamlLiterals(top), "!<a,b> x", 0, Token{ym::kTag, 0, 6}},
        {"a shorthand tag ends at a comma", yamlLiterals(top), "!a,b", 0, Token{ym::kTag, 0, 2}},
        {"a tag with an escape", yamlLiterals(top), "!a%2Cb c", 0, Token{ym::kTag, 0, 6}},
    });
}

TEST(YamlTokens, BlockLiterals) {
    const ym::ContextRef mapping = yamlLevel(YamlContext::kMapping, 0);
    // The token stops before the line break after its last line. In the first row, 4 characters
    // for "  a" with its break and 4 for "   b" give 8, and the third line's column 1 is less than
    // the fixed 2. Text no deeper than its owner yields an empty token, not none.
    expectTokens({
        {"the first line fixes the indentation", yamlBlockLiteral(mapping), "  a\n   b\n c", 0, Token{ym::kBlockLiteralContent, 0, 8}},
        {"empty lines inside count, trailing ones do not", yamlBlockLiteral(mapping), "  a\n\n  b\n\n\nc", 0,
         Token{ym::kBlockLiteralContent, 0, 8}},
        {"at least one deeper than the owner", yamlBlockLiteral(ym::makeContext(mapping, 2, YamlContext::kMapping)),
         "  a", 0, Token{ym::kBlockLiteralContent, 0, 0}},
        {"a header digit fixes it", yamlBlockLiteral(ym::makeContext(mapping, 2, YamlContext::kBlockLiteral)),
         "    a\n  b\nc", 0, Token{ym::kBlockLiteralContent, 0, 9}},
        {"a document mark ends it", yamlBlockLiteral(yamlLevel(YamlContext::kTop, -1)), "a\n---\nb", 0,
         Token{ym::kBlockLiteralContent, 0, 1}},
    });
}

TEST(YamlTokens, TrackerLevels) {
    const ym::ContextRef top = ym::topContext();
    EXPECT_EQ(top->hash, -17);
    EXPECT_EQ(top->depth, -1);
    // Text is supplied just for the header shifts below. `column` returns the position itself, so
    // a shift at 2 means column 2.
    auto noText = [] { return QString(); };
    auto column = [](int pos) { return pos; };

    const ym::ContextRef mapping = ym::shiftContext(top, ym::kBlockMapStart, 0, column, noText);
    EXPECT_EQ(mapping->type, YamlContext::kMapping);
    // The hash builds on the parent's: -17 * 512 + 2 = -8702.
    EXPECT_EQ(mapping->hash, int32_t(-17 * 512) + 2);
    const ym::ContextRef sequence = ym::shiftContext(mapping, ym::kSequenceStart, 2, column, noText);
    EXPECT_EQ(sequence->depth, 2);
    EXPECT_EQ(sequence->type, YamlContext::kSequence);
    EXPECT_EQ(ym::shiftContext(sequence, ym::kDedent, 5, column, noText), mapping);

    // A header's digit opens a literal at the owner's depth plus the digit.
    const ym::ContextRef literal = ym::shiftContext(mapping, ym::kBlockLiteralHeader, 3, column, [] { return QString("|2-"); });
    EXPECT_EQ(literal->type, YamlContext::kBlockLiteral);
    EXPECT_EQ(literal->depth, 2);
    EXPECT_EQ(ym::shiftContext(mapping, ym::kBlockLiteralHeader, 3, column, [] { return QString(">-"); }), mapping);
    EXPECT_EQ(ym::shiftContext(literal, ym::kBlockLiteralContent, 6, column, noText), mapping);
    // Content follows headers with and without a digit, so it may close a level just when that
    // level is a literal. Otherwise it would close the mapping that owns the text.
    EXPECT_EQ(ym::shiftContext(mapping, ym::kBlockLiteralContent, 6, column, noText), mapping);

    EXPECT_EQ(ym::shiftContext(top, ym::kDedent, 0, column, noText), top); // no level to close

    // Flow collections close with their node.
    const ym::ContextRef flow = ym::shiftContext(mapping, ym::punctuationTerms().bracketOpen, 3, column, noText);
    // The bracket stands at 3, yet the depth is 0: columns carry no nesting inside brackets.
    EXPECT_EQ(flow->depth, 0);
    EXPECT_EQ(ym::reduceContext(flow, ym::kFlowSequence), mapping);
    // An item ends while the brackets are still open, so reducing it must keep the flow level.
    EXPECT_EQ(ym::reduceContext(flow, grammars::yaml_terms::Item), flow);
    EXPECT_EQ(ym::reduceContext(mapping, ym::kFlowMapping), mapping);
}

} // namespace
} // namespace stelvane::notes::code::markuptest
