#include "stelvane_notes/src/editor/code/grammars/cpp.h"
#include "stelvane_notes/tests/code_systems/token_harness.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::cpp {
namespace {

using codetest::expectTokens;

TEST(CppTokens, RawStrings) {
    expectTokens(_rawString(), {
        {"R\"(a)b)\";", 1, 8},           // the ')' inside is not followed by a quote
        {"R\"xy(a)x)xy\"x", 1, 12},      // ")x)" does not close, ")xy\"" does
        {"R\"xy(a)xy)xy\"", 1, 13},      // ")xy)" is no close either
        {"u8R\"(x)\"", 1, 8},
        {"uR\"(x)\"", 1, 7},
        {"UR\"(x)\"", 1, 7},
        {"LR\"(x)\"", 1, 7},
        {"R\"d(open", 1, 8},             // unterminated: to the end
        {"R\"(", 1, 3},
        {"u8\"x\"", -1, 0},
        {"R'x'", -1, 0},
        {"Rx", -1, 0},
        {"LU\"x\"", -1, 0},
        {"R\"a b(x)a b\"", -1, 0},        // a blank in the delimiter
        {"R\"a)(x)a)\"", -1, 0},          // a ')' in the delimiter
        {"R\"a\t(x)a\t\"", -1, 0},
        {"R\"a\n(x)a\n\"", -1, 0},
        {"R\"abc", -1, 0},                // the input ends before the '('
    });
}

TEST(CppTokens, MacroNamesAndShiftHalves) {
    expectTokens(_fallback(), {
        {"FOO", 3, 3},
        {"FOO_BAR(x)", 3, 7},
        {"A1", 3, 2},
        {"_X9", 3, 3},
        {"1A", 3, 2},
        {"FOO.bar", 3, 3},
        {"A", -1, 0},
        {"FOOb", -1, 0},
        {"Foo", -1, 0},
        {"__", -1, 0},
        {"12", -1, 0},
        {"ÄB", -1, 0},
        {">>", 2, 1},
        {">>=", 2, 1},
        {">=", -1, 0},
        {"> >", -1, 0},
    });
}

} // namespace
} // namespace stelvane::notes::code::cpp
