/*
 * Checks the Properties, TOML, diff and Lua modes directly, without the work that merges runs and
 * maps styles to classes. The expected strings therefore hold the modes' own style names, one
 * entry per token. Cases with several lines check what the state carries over a line end.
 */
#include "stelvane_notes/src/editor/code/stream/small_modes.h"
#include "stelvane_notes/tests/code_stream/stream_test_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::stream {
namespace {

using testing::styledLine;
using testing::styledLines;

struct SmallModeCase {
    const char *text;
    const char *styled; // lines separated by "\n"
};

// The caller's mode object serves all cases of a table, so the cases also check that reading one
// text leaves nothing behind in the mode.
void expectSmallMode(StreamModeBase &mode, const std::vector<SmallModeCase> &cases) {
    for (const SmallModeCase &c : cases)
        EXPECT_EQ(styledLines(mode, QString::fromUtf8(c.text)).join(u'\n').toStdString(), c.styled)
            << c.text;
}

// A backslash at the end of a value makes the next line part of it, so " b" is a quote; "c" on the
// line after starts a new key.
TEST(SmallModes, Properties) {
    Properties mode;
    expectSmallMode(mode, {
        // One call per character; equal styles merge only in the work.
        {"k=v", "[k]def [v]quote"},
        {"# note", "[# note]comment"},
        {"  ! note", "[  ! note]comment"},
        {"a: b", "[a]def [ ]quote [b]quote"},
        {"[section]k", "[[section]]header [k]def"},
        {"k=a\\\n b\nc", "[k]def [a]quote [\\]quote\n[ b]quote\n[c]def"},
    });
}

// A word left of "=" is a property, and values are recognised only to its right. The side also
// decides what "[" means: a table header at the start of a line, an array bracket after "=". A
// date is one atom, not a row of numbers.
TEST(SmallModes, Toml) {
    Toml mode;
    expectSmallMode(mode, {
        {"[server]", "[[server]]atom"},
        {"[[bin]]", "[[[bin]]]atom"},
        {"name = \"x\"", "[name]property [\"x\"]string"},
        {"ports = [ 8000, 8001 ]", "[ports]property [[]bracket [8000]number [8001]number []]bracket"},
        {"when = 1979-05-27T07:32:00Z", "[when]property [1979-05-27T07:32:00Z]atom"},
        {"on = true # c", "[on]property [true]atom [# c]comment"},
        {"n = -3.5", "[n]property [-3.5]number"},
        {"s = \"a\\\"b\"", "[s]property [\"a\\\"b\"]string"},
        {"t = \"\"\"one\ntwo\"\"\"\nk = 1", "[t]property [\"\"\"one]string\n[two\"\"\"]string\n[k]property [1]number"},
        // An array spanning lines keeps the right-hand side.
        {"a = [\n  1,\n]\nb = 2", "[a]property [[]bracket\n[1]number\n[]]bracket\n[b]property [2]number"},
    });
}

// Trailing blanks become a token of their own that carries both "error" and the style of the line.
// On a context line, which has no style, "error" stands alone.
TEST(SmallModes, Diff) {
    Diff mode;
    expectSmallMode(mode, {
        {"+added  ", "[+added]inserted [  ]error inserted"},
        {"-gone", "[-gone]deleted"},
        {"@@ -1,2 +1,2 @@", "[@@ -1,2 +1,2 @@]meta"},
        {" context", ""},
        {" context \t", "[ \t]error"},
        {"   ", "[   ]error"},
        {"+a\n\n-b", "[+a]inserted\n\n[-b]deleted"},
    });
}

// Keywords match in any letter case. A long bracket closes only with as many "=" as it opened
// with, so "]]" and "]=]" stay inside "--[==[". A single "[" is an index and opens no string.
TEST(SmallModes, Lua) {
    Lua mode;
    expectSmallMode(mode, {
        {"local x = 1", "[local]keyword [x]variable [1]number"},
        {"AND Return", "[AND]keyword [Return]keyword"},
        {"print(string.format('%d', 0x1F))",
         "[print]builtin [string.format]builtin ['%d']string [0x1F]number"},
        {"s = \"a\\\"b\" -- c", "[s]variable [\"a\\\"b\"]string [-- c]comment"},
        {"--[[ long\nstill ]] x", "[--[[ long]comment\n[still ]]]comment [x]variable"},
        {"--[==[ a ]] ]=] b\n]==] y", "[--[==[ a ]] ]=] b]comment\n[]==]]comment [y]variable"},
        {"t = [[a\nb]]", "[t]variable [[[a]string\n[b]]]string"},
        {"s = 'a\\\nb' c", "[s]variable ['a\\]string\n[b']string [c]variable"},
        // Without a trailing backslash an open string ends with its line.
        {"s = 'a\nb", "[s]variable ['a]string\n[b]variable"},
        {"x = a[1]", "[x]variable [a]variable [1]number"},
    });
}

} // namespace
} // namespace stelvane::notes::code::stream
