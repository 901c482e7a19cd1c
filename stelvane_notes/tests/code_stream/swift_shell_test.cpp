/*
 * Runs the Swift and Shell line modes over short sources and compares the styled tokens with a
 * written-out rendering. A case goes through styledLines, which begins with a fresh state and
 * carries it from line to line, so the cases with several lines test what a mode remembers across
 * a line break. Text that a mode leaves unstyled does not appear in the expected string.
 */
#include "stelvane_notes/src/editor/code/stream/shell_mode.h"
#include "stelvane_notes/src/editor/code/stream/swift_mode.h"
#include "stelvane_notes/tests/code_stream/stream_test_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::stream {
namespace {

struct LineModeCase {
    const char *text;
    const char *styled; // lines separated by "\n"
};

// One mode object serves the whole table, so whatever a case has to remember belongs in the state,
// which is created anew for each case.
void expectLineMode(StreamModeBase &mode, const std::vector<LineModeCase> &cases) {
    for (const LineModeCase &c : cases)
        EXPECT_EQ(testing::styledLines(mode, QString::fromUtf8(c.text)).join(u'\n').toStdString(), c.styled)
            << c.text;
}

TEST(SwiftMode, Lines) {
    Swift mode;
    expectLineMode(mode, {
        {"func name()", "[func]keyword [name]def [(]punctuation [)]punctuation"},
        {"func /* c */ name", "[func]keyword [/* c */]comment [name]def"},
        {"let x = 1", "[let]keyword [x]def [=]operator [1]number"},
        {"for item in list", "[for]keyword [item]def [in]keyword [list]variable"},
        {"x-1", "[x]variable [-1]number"},
        {"a - 1", "[a]variable [-]operator [1]number"},
        {"a.count ...", "[a]variable [.count]property [...]punctuation"},
        {"#if os @objc $0", "[#if]builtin [os]variable [@objc]attribute [$0]variable"},
        {"0b101 0o17 0x1Fp-2 1_000.5e3", "[0b101]number [0o17]number [0x1Fp-2]number [1_000.5e3]number"},
        {"Int String self _ Self Any", "[Int]type [String]type [self]atom [_]atom [Self]keyword [Any]keyword"},
        {"\"a \\(b + (c)) d\"", "[\"a \\(]string [b]variable [+]operator [(]punctuation [c]variable "
                                "[)]punctuation [) d\"]string"},
        {"/* a /* b */ c\nd */ e", "[/* a /* b */]comment [ c]comment\n[d */]comment [e]variable"},
        {"'c' \"open\nx", "['c']string [\"open]string\n[x]variable"},
        {"\"\"\"\ntext \"q\"\n\"\"\" y", "[\"\"\"]string\n[text \"q\"]string\n[\"\"\"]string [y]variable"},
        {"// note", "[// note]comment"},
    });
}

TEST(ShellMode, Lines) {
    Shell mode;
    // The here-document takes in the rest of its opening line and ends at a line that is exactly
    // EOF, so the indented one is still body. The quotes in <<'END' are not part of the closing
    // word, and <<< opens no here-document.
    expectLineMode(mode, {
        {"#!/bin/sh\n# c\necho a#b", "[#!/bin/sh]meta\n[# c]comment\n[echo]builtin [#b]comment"},
        {"NAME=value", "[NAME]def [=]operator"},
        {"if true; then fi", "[if]keyword [true]atom [then]keyword [fi]keyword"},
        {"echo \"home $HOME now\"", "[echo]builtin [\"home ]string [$HOME]def [ now\"]string"},
        {"echo 'a $b'", "[echo]builtin ['a $b']string"},
        {"x=$(cmd arg) ${VAR} $1 $", "[x]def [=]operator [$(cmd arg)]quote [${VAR}]def [$1]def [$]def"},
        {"$(echo \"hi\" x)", "[$(echo ]quote [\"hi\"]string [ x)]quote"},
        {"`date`", "[`date`]quote"},
        {"cat <<EOF | x\nline $a\n  EOF\nEOF\nls", "[cat]builtin [<<EOF]string.special [ | x]string.special\n"
                                              "[line $a]string.special\n[  EOF]string.special\n"
                                              "[EOF]string.special\n[ls]builtin"},
        {"cat <<'END'\nEND", "[cat]builtin [<<'END']string.special\n[END]string.special"},
        {"x <<< y", "[<<<]operator"},
        {"10 2nd -v --verbose", "[10]number [-v]attribute [--verbose]attribute"},
        {"echo \"a\nb\" c", "[echo]builtin [\"a]string\n[b\"]string"},
        {"a\\ b", ""},
    });
}

} // namespace
} // namespace stelvane::notes::code::stream
