/*
 * Highlights a small realistic sample per language and compares the final classes, not the mode's
 * own style names. Each sample runs through StreamLanguage and its work, so merging of runs and
 * the mapping from style to class are covered as well as the mode. Styles that map to no class
 * leave no trace in the expected text.
 */
#include "stelvane_notes/src/editor/code/stream/clike_mode.h"
#include "stelvane_notes/src/editor/code/stream/ruby_mode.h"
#include "stelvane_notes/src/editor/code/stream/shell_mode.h"
#include "stelvane_notes/src/editor/code/stream/small_modes.h"
#include "stelvane_notes/src/editor/code/stream/stream_language.h"
#include "stelvane_notes/src/editor/code/stream/swift_mode.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::stream {
namespace {

// The highlighted runs of a whole sample, one line of "[text]classes" per
// text line, read through the stream language as the highlighter does.
std::string sampleRuns(StreamLanguage::ModeFactory factory, const char *sample) {
    const QString text = QString::fromUtf8(sample);
    auto language = std::make_shared<StreamLanguage>(QStringLiteral("Sample"), std::move(factory));
    // The work is called in time slices until it is done, because spans reports only the part
    // already read.
    CodeWorkRef work = language->start(text);
    while (!work->done()) work->work(int(text.size()), Budget(CodeWorkBudget::sliceLimitUs));
    QStringList lines;
    int lineStart = 0;
    // A sample that ends with a newline yields one more, empty line here, so its expected text
    // ends with a newline too.
    for (const QString &line : text.split(u'\n')) {
        QStringList runs;
        // Asking for one line at a time cuts runs at the line's ends. Positions count from the
        // start of the whole text, which is why mid is applied to text and not to line.
        work->spans(lineStart, lineStart + int(line.size()), [&](int a, int b, const QString &classes) {
            runs.append(u'[' + text.mid(a, b - a) + u']' + classes);
        });
        lines.append(runs.join(u' '));
        // The 1 stands for the newline that split removed: after "[package]" with 9 characters the
        // next line starts at 10.
        lineStart += int(line.size()) + 1;
    }
    return lines.join(u'\n').toStdString();
}

// The outer brackets belong to the notation, so "[[package]]" is the run "[package]". Leading
// blanks inside the triple-quoted string are part of its runs.
TEST(StreamSamples, Toml) {
    EXPECT_EQ(sampleRuns(tomlMode, R"~([package]
name = "notes" # the crate
version = "0.1.0"
features = ["a", 'b']
[[bin]]
doc = """
  many
  """)~"),
              R"~([[package]]taskMarker
[name]codeProperty ["notes"]codeString [# the crate]codeComment
[version]codeProperty ["0.1.0"]codeString
[features]codeProperty [[]codePunctuation ["a"]codeString ['b']codeString []]codePunctuation
[[[bin]]]taskMarker
[doc]codeProperty ["""]codeString
[  many]codeString
[  """]codeString)~");
}

// Variables and builtins have no class, so "add", "print" and "string.format" do not appear. The
// second comment line starts at "two", its leading blanks being outside the run.
TEST(StreamSamples, Lua) {
    EXPECT_EQ(sampleRuns(luaMode, R"~(local function add(a, b)
  --[[ sums
  two ]] return a + b -- done
end
print(string.format("%d", add(1, 2.5)))
)~"),
              R"~([local]codeKeyword [function]codeKeyword
[--[[ sums]codeComment
[two ]]]codeComment [return]codeKeyword [-- done]codeComment
[end]codeKeyword
["%d"]codeString [1]codeLiteral [2.5]codeLiteral
)~");
}

// The expected text ends with two empty lines: one for "}", which has no class, and one after the
// last newline.
TEST(StreamSamples, Kotlin) {
    EXPECT_EQ(sampleRuns(kotlinMode, R"~(package demo
/** Greets. */
fun greet(name: String): Unit {
    val n = 0x1F
    println("Hello, ${name}!")
}
)~"),
              R"~([package]codeKeyword
[/** Greets. */]codeComment
[fun]codeKeyword [greet]codeName [String]codeType [Unit]codeType
[val]codeKeyword [n]codeName [=]codePunctuation [0x1F]codeLiteral
["Hello, ${name}!"]codeString

)~");
}

// The name inside "#{name}" has no class, which leaves a gap between the two string runs.
TEST(StreamSamples, Ruby) {
    EXPECT_EQ(sampleRuns(rubyMode, R"~(class Greeter < Base
  def greet(name)
    puts "Hi #{name}" # say it
    @count += 1
    items.each { |x| p x }
  end
end
)~"),
              R"~([class]codeKeyword [Greeter]codeType [<]codePunctuation [Base]codeType
[def]codeKeyword [greet]codeName
["Hi #{]codeString [}"]codeString [# say it]codeComment
[@count]codeProperty [+=]codePunctuation [1]codeLiteral
[.]codePunctuation [each]codeProperty [x]codeName
[end]codeKeyword
[end]codeKeyword
)~");
}

// The sample contains )" after "count", which would end a raw string without the ~ in its
// delimiter. Touching tokens of one class form one run, as "()" does, while a blank keeps "{"
// apart.
TEST(StreamSamples, Swift) {
    EXPECT_EQ(sampleRuns(swiftMode, R"~(import UIKit
@objc final class View: UIView {
    var count: Int = 0 // state
    func show() { print("n = \(count)") }
}
)~"),
              R"~([import]codeKeyword [UIKit]codeName
[@objc]codeProperty [final]codeKeyword [class]codeKeyword [View]codeName [:]codePunctuation [{]codePunctuation
[var]codeKeyword [count]codeName [:]codePunctuation [Int]codeType [=]codePunctuation [0]codeLiteral [// state]codeComment
[func]codeKeyword [show]codeName [()]codePunctuation [{]codePunctuation [(]codePunctuation ["n = \(]codeString [)"]codeString [)]codePunctuation [}]codePunctuation
[}]codePunctuation
)~");
}

// Variables cut a quoted string into pieces, so "$HOME/out" in quotes gives three runs: the
// opening quote, the name, and the rest with the closing quote.
TEST(StreamSamples, Shell) {
    EXPECT_EQ(sampleRuns(shellMode, R"~(#!/bin/bash
# copy files
DEST="$HOME/out"
for f in *.txt; do
  cp -v "$f" "$DEST" && echo done
done
)~"),
              R"~([#!/bin/bash]codeMeta
[# copy files]codeComment
[DEST]codeName [=]codePunctuation ["]codeString [$HOME]codeName [/out"]codeString
[for]codeKeyword [in]codeKeyword [do]codeKeyword
[-v]codeProperty ["]codeString [$f]codeName ["]codeString ["]codeString [$DEST]codeName ["]codeString [done]codeKeyword
[done]codeKeyword
)~");
}

// Added and removed lines are styled by the mode, but those styles have no class, so only the "@@"
// line shows a run.
TEST(StreamSamples, Diff) {
    EXPECT_EQ(sampleRuns(diffMode, R"~(--- a/x
+++ b/x
@@ -1 +1 @@
-old
+new
)~"),
              R"~(

[@@ -1 +1 @@]codeMeta


)~");
}

// The header style has no class, hence the empty second line. The mode answers one character at a
// time, and the work joins these into runs such as "host ".
TEST(StreamSamples, Properties) {
    EXPECT_EQ(sampleRuns(propertiesMode, R"~(# settings
[main]
host = example.org
path: /a/b \
  /c
)~"),
              R"~([# settings]codeComment

[host ]codeName [ example.org]quote
[path]codeName [ /a/b \]quote
[  /c]quote
)~");
}

} // namespace
} // namespace stelvane::notes::code::stream
