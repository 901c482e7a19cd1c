/*
 * Checks the Ruby mode in two ways: a table compares styled runs with expected strings, and a
 * second test feeds lines into one lasting state to follow the block contexts. What a character
 * means often depends on what came before it, so many table rows are pairs that differ only in
 * that.
 */
#include "stelvane_notes/src/editor/code/stream/ruby_mode.h"
#include "stelvane_notes/tests/code_stream/stream_test_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::stream {
namespace {

struct RubyCase {
    const char *text;
    const char *styled; // lines separated by "\n"
};

// "/" divides after a name but opens a regular expression after "=". Names between the bars of a
// block are definitions, and later uses are variables. Double quotes and %Q split at "#{", single
// quotes do not.
TEST(RubyMode, Lines) {
    Ruby mode;
    const std::vector<RubyCase> cases{
        {"def name", "[def]keyword [name]def"},
        {"obj.size", "[obj]variable [.]operator [size]property"},
        {"Foo.new", "[Foo]tag [.]operator [new]property"},
        {"list.each do |a|\n  a\nend", "[list]variable [.]operator [each]property [do]keyword [a]def\n[a]variable\n[end]keyword"},
        {"list.each { |a, b| a }", "[list]variable [.]operator [each]property [a]def [b]def [a]variable"},
        {"x = y / 2", "[x]variable [=]operator [y]variable [/]operator [2]number"},
        {"a = /ab+c/i", "[a]variable [=]operator [/ab+c/]string.special [i]variable"},
        {"\"a #{x + 1} b\"", "[\"a #{]string [x]variable [+]operator [1]number [} b\"]string"},
        {"%Q{a #{x} b} c", "[%Q{a #{]string [x]variable [} b}]string [c]variable"},
        {"\"#@name!\"", "[\"#]string [@name]propertyName [!\"]string"},
        {"'#@name'", "['#@name']string"},
        {":sym :\"a b\" :<< name: :<=", "[:sym]atom [:\"a b\"]atom [:<<]atom [name:]atom [:<]atom [=]operator"},
        {"0.5 0x1f 0b101 12_000 ?a", "[0.5]number [0x1f]number [0b101]number [12_000]number [?a]string"},
        {"%w(a b) %r{x} x % 2", "[%w(a b)]string [%r{x}]string.special [x]variable [%]operator [2]number"},
        {"@x $stdout $1 # c", "[@x]propertyName [$stdout]variableName.special [$1]variableName.special [# c]comment"},
        {"a = 'open\nstill' b", "[a]variable [=]operator ['open]string\n[still']string [b]variable"},
        {"x = <<~EOS\n  text #{y}\n  EOS\nz", "[x]variable [=]operator [<<~EOS]string\n[  text #{y}]string\n[  EOS]string\n[z]variable"},
        {"x = <<EOS\ny", "[x]variable [=]operator [<<]operator [EOS]tag\n[y]variable"},
        {"=begin\ncode\n=end\nx", "[=begin]comment\n[code]comment\n[=end]comment\n[x]variable"},
        // Text after "=begin" opens no comment; the marker itself gets no style.
        {"=begin x\ny", "[x]variable\n[y]variable"},
    };
    for (const RubyCase &c : cases)
        EXPECT_EQ(testing::styledLines(mode, QString::fromUtf8(c.text)).join(u'\n').toStdString(), c.styled)
            << c.text;
}

TEST(RubyMode, BlockKeywordsNestAndClose) {
    Ruby mode;
    // The state outlives the calls of read, so each expectation below builds on the lines before
    // it and their order matters.
    RubyState state = mode.startState(2);
    auto read = [&](const char *line) {
        StringStream stream(QString::fromLatin1(line));
        while (!stream.eol()) {
            stream.start = stream.pos;
            mode.token(stream, state);
        }
        // Answers the type of the innermost context after the line.
        return state.context->type.toStdString();
    };
    EXPECT_EQ(read("class A"), "keyword");
    EXPECT_EQ(read("  if x"), "keyword");
    // Nested blocks all answer "keyword", so depth shows only in the number of "end" lines needed.
    // "class" and "if" opened two, and two "end" lines reach "top"; had this "if" opened a third,
    // the second "end" would still answer "keyword".
    EXPECT_EQ(read("  y if z"), "keyword"); // a trailing "if" opens nothing
    EXPECT_EQ(read("  [1,"), "[");
    // Closing the bracket uncovers the block of "if" below it.
    EXPECT_EQ(read("  2]"), "keyword");
    EXPECT_EQ(read("  end"), "keyword");
    EXPECT_EQ(read("end"), "top");
    EXPECT_EQ(read("end"), "top"); // the outermost context stays
}

} // namespace
} // namespace stelvane::notes::code::stream
