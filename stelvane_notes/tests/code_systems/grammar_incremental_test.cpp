/*
 * Edits texts in five languages one character at a time and checks that resuming a parse gives the
 * tree that parsing from scratch gives. The table supplies a parser, a repeatable piece of source
 * and the characters to edit with; the test builds a text from them, parses it whole, then loops
 * over edit, resume and comparison. Each resumed parse is the base of the next one, so text and
 * parse must move on together.
 */
#include "stelvane_notes/src/editor/code/grammars/cpp.h"
#include "stelvane_notes/src/editor/code/grammars/go.h"
#include "stelvane_notes/src/editor/code/grammars/php.h"
#include "stelvane_notes/src/editor/code/grammars/rust.h"
#include "stelvane_notes/src/editor/code/grammars/sql.h"
#include "stelvane_notes/src/editor/code/lezer/lr_language.h"
#include "stelvane_notes/tests/code_systems/parse_harness.h"

#include <gtest/gtest.h>

#include <random>

namespace stelvane::notes::code::grammars {
namespace {

struct EditedGrammar {
    const char *name;
    // Returns the parser by value, so a lambda without captures can also wrap a function that
    // takes an argument, as SQL's does.
    lr::LRParser (*parser)();
    const char *unit; // repeated to make a text with several checkpoints
    // Stands once before the units. PHP's switches to code; its unit leaves and reenters code at
    // its end, so the next unit starts in code again.
    const char *prefix;
    const char *alphabet;
};

const EditedGrammar kEditedGrammars[] = {
    {"C++", [] { return cpp::cppParser(); },
     "template <typename T> int f(T x) {\n  auto s = R\"d(a)b)d\";\n  if (x >> 1) return FOO_BAR(x);\n"
     "  /* note */ return x.y->z;\n}\n",
     "#include <vector>\n", "ab1 ;=(){}<>\"R/*\n"},
    {"Go", [] { return go::goParser(); },
     "func f(x int) int {\n\ty := x + 1 // add\n\tok := true\n\tif ok { return y }\n\tz := 0 /* c */\n\treturn z\n}\n",
     "package main\n", "ab1 ;=(){}\"/*\n\t"},
    {"Rust", [] { return rust::rustParser(); },
     "fn f<T>(x: T) -> f64 {\n    let c = |a| a + 1;\n    let s = r#\"q\"#;\n    1.5e3f64 + c(2) as f64\n}\n", "",
     "ab1 ;=(){}<>|#\"r.\n"},
    {"PHP", [] { return php::phpParser(); },
     "function f($x) {\n  $s = \"a $x[0] {$x}\\n\";\n  return (int) $x;\n}\n?><p>t</p><?php\n", "<?php\n",
     "ab1 ;=(){}$\"<?>[]-\n"},
    {"SQL", [] { return sql::sqlParser(u"MySQL"); },
     "SELECT a.b, 'it''s', 0b101 FROM t WHERE x = @v; -- done\n/* c /* d */ */ INSERT INTO t VALUES (1, \"x\");\n", "",
     "ab1 ;=()'\"-#/*\n"},
};

// After one-character edits a resumed parse gives the same tree, node for
// node and position for position, as a fresh parse.
TEST(GrammarIncremental, EditsReparseLikeAFreshParse) {
    std::mt19937 random(4931);
    for (const EditedGrammar &g : kEditedGrammars) {
        const lr::LRParser parser = g.parser();
        auto language = std::make_shared<lr::LrLanguage>([parser] { return parser; });
        QString text = QString::fromUtf8(g.prefix);
        while (text.size() < 5000) text += QString::fromUtf8(g.unit);
        const QString alphabet = QString::fromUtf8(g.alphabet);
        CodeWorkRef work = language->start(text);
        work->work(int(text.size()), Budget::unlimited());
        int resumed = 0;
        for (int edit = 0; edit < 30; ++edit) {
            // The position may equal the length: an insert then appends, while a removal or
            // replacement leaves the text unchanged.
            const int at = int(random() % (text.size() + 1));
            const QChar c = alphabet[qsizetype(random() % alphabet.size())];
            switch (random() % 3) {
            case 0: text.insert(at, c); break;
            case 1: if (at < text.size()) text.remove(at, 1); break;
            default: if (at < text.size()) text[at] = c;
            }
            // Ask before the next line replaces work: the old parse holds the checkpoints from
            // before this edit.
            if (static_cast<lr::LrWork *>(work.get())->parse().checkpointBefore(at)) ++resumed;
            work = language->resume(work, text);
            work->work(int(text.size()), Budget::unlimited());
            ASSERT_TRUE(work->done()) << g.name;
            const lr::ParsedCodeRef fresh = codetest::parseText(parser, text);
            ASSERT_TRUE(fresh) << g.name;
            ASSERT_EQ(lr::testing::treeText(*static_cast<lr::LrWork *>(work.get())->parsed(), true),
                      lr::testing::treeText(*fresh, true))
                << g.name << " after edit " << edit << " at " << at;
        }
        // At least 11 of the 30 edits must find one; without this check the comparison could pass
        // with nothing reused.
        EXPECT_GT(resumed, 10) << g.name; // most edits reused a checkpoint
    }
}

} // namespace
} // namespace stelvane::notes::code::grammars
