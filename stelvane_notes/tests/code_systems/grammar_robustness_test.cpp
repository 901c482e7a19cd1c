/*
 * Feeds grammars text from well-formed to absurd and checks that the parse finishes within the
 * harness's step bound and that well-formed code gives no error node. One table of snippets serves
 * twice: as it stands, then cut short or with pieces removed, where error nodes are allowed. Odd
 * strings go through a wider set of grammars, and C++ sources are read from disk for the C++ one.
 * Parsers are passed as functions without arguments that return a reference, so one loop can run
 * over them.
 */
#include "stelvane_notes/src/editor/code/grammars/cpp.h"
#include "stelvane_notes/src/editor/code/grammars/go.h"
#include "stelvane_notes/src/editor/code/grammars/java.h"
#include "stelvane_notes/src/editor/code/grammars/wast.h"
#include "stelvane_notes/src/editor/code/grammars/xml.h"
#include "stelvane_notes/src/editor/code/grammars/php.h"
#include "stelvane_notes/src/editor/code/grammars/rust.h"
#include "stelvane_notes/src/editor/code/grammars/sql.h"
#include "stelvane_notes/tests/code_systems/parse_harness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace stelvane::notes::code::grammars {
namespace {

struct RealSnippet {
    const char *language;
    const lr::LRParser &(*parser)();
    const char *text;
};

// Gives the SQL parser the shape the table needs: no argument, a reference as result. The static
// is built on the first call and lives on, so the reference stays valid after the return.
const lr::LRParser &sqlDefaultParser() {
    static const lr::LRParser parser = sql::sqlParser(u"PostgreSQL");
    return parser;
}

const RealSnippet kRealSnippets[] = {
    {"C++", cpp::cppParser, R"(#include <vector>
#define MAX(a, b) ((a) > (b) ? (a) : (b))

namespace demo {

template <typename T>
class Box : public Base {
public:
    explicit Box(T value) : _value(std::move(value)) {}
    ~Box() override = default;
    const T &get() const noexcept { return _value; }

private:
    T _value;
};

static std::vector<std::vector<int>> grid(int n) {
    std::vector<std::vector<int>> out(n, std::vector<int>(n, 0));
    for (int i = 0; i < n; ++i) {
        out[i][i] = i >> 1;
    }
    auto s = R"x(raw ) text)x";
    return out;
}

} // namespace demo
)"},
    {"C", cpp::cppParser, R"(#include <stdio.h>

struct point { int x, y; };

int main(int argc, char **argv) {
    unsigned long n = 0;
    /* count the arguments */
    while (n < (unsigned long)argc) n++;
    printf("%lu\n", n);
    return NULL == argv ? 1 : 0;
}
)"},
    {"Go", go::goParser, R"(package main

import (
	"fmt"
	"strings"
)

type Point struct {
	X, Y int // coordinates
}

func (p *Point) Scale(k int) Point { return Point{p.X * k, p.Y * k} }

func main() {
	words := []string{"a", "b"}
	for i, w := range words {
		if i > 0 {
			fmt.Println(strings.ToUpper(w))
		}
	}
	x := 1
	x++
	m := make(map[string]int)
	m["a"] = x
	switch {
	case x > 1:
		fallthrough
	default:
		return
	}
}
)"},
    {"Rust", rust::rustParser, R"(use std::collections::HashMap;

#[derive(Debug, Clone)]
pub struct Point<T> {
    x: T,
    y: T,
}

impl<T: Copy + std::ops::Add<Output = T>> Point<T> {
    pub fn sum(&self) -> T { self.x + self.y }
}

fn main() {
    let mut m: HashMap<&str, f64> = HashMap::new();
    m.insert("pi", 3.14f64);
    let add = |a: i32, b: i32| a + b;
    let r = r#"raw "quoted" text"#;
    for i in 0..10 {
        println!("{} {}", i, add(i, 1));
    }
    let big = 1_000.5e-3;
    match m.get("pi") {
        Some(v) if *v > 1.0 => println!("{}", v),
        _ => {}
    }
}
)"},
    {"PHP", php::phpParser, R"(<html><body>
<?php
namespace App;

class Greeter extends Base implements Speaker {
    private static $count = 0;

    public function greet(string $name): string {
        $n = (int) $this->count;
        $text = <<<EOT
Hello {$name}, you are $n
EOT;
        return "Hi $name->first and {$name}\n" . $text;
    }
}

$g = new Greeter();
echo $g->greet("you");
?>
<p>done</p>
</body></html>
)"},
    {"SQL", sqlDefaultParser, R"(-- schema
CREATE TABLE users (
  id serial PRIMARY KEY,
  name text NOT NULL,
  meta jsonb DEFAULT '{}'
);
SELECT u.id, count(*) AS n FROM users u WHERE u.name LIKE 'a%' GROUP BY u.id;
SELECT $body$ raw $body$, E'esc\'d', x'1F', array[1, 2] /* nested /* c */ */;
)"},
};

// Looks for the error node's sign in a printed tree. An empty tree and the text for an unfinished
// parse hold no such sign and count as free of errors, so finishing has to be checked apart.
bool hasErrorNode(const std::string &tree) { return tree.find("⚠") != std::string::npos; }

TEST(GrammarParses, RealSnippetsHaveNoErrors) {
    for (const RealSnippet &s : kRealSnippets) {
        const std::string t = codetest::tree(s.parser(), s.text);
        EXPECT_NE(t, "(did not finish)") << s.language;
        EXPECT_FALSE(hasErrorNode(t)) << s.language << ": " << t;
    }
}

// Cut texts and texts with random deletions always finish (recovery makes
// error nodes, never a crash or a loop).
TEST(GrammarParses, BrokenInputFinishes) {
    QRandomGenerator random(31);
    for (const RealSnippet &s : kRealSnippets) {
        const QString text = QString::fromUtf8(s.text);
        // Lengths 1, 8, 15 and so on, so the text ends in many kinds of places for about a seventh
        // of the parses.
        for (int cut = 1; cut < text.size(); cut += 7)
            EXPECT_TRUE(codetest::parseText(s.parser(), text.left(cut))) << s.language << " cut at " << cut;
        for (int round = 0; round < 20; ++round) {
            // Each round starts from the whole snippet, so damage does not add up over rounds.
            // Five removals of one to three characters (the upper bound 4 is exclusive) take at
            // most 15; the empty check keeps the bound for the position above zero.
            QString broken = text;
            for (int k = 0; k < 5 && !broken.isEmpty(); ++k)
                broken.remove(int(random.bounded(int(broken.size()))), int(random.bounded(1, 4)));
            EXPECT_TRUE(codetest::parseText(s.parser(), broken)) << s.language << ": " << broken.toStdString();
        }
    }
}

TEST(GrammarParses, BinaryAndOddInputFinishes) {
    QRandomGenerator random(7);
    // 600 code units from 1 to 0x2FFF: control characters can occur, zero and surrogate halves
    // cannot.
    QString noise;
    for (int i = 0; i < 600; ++i)
        noise += QChar(char16_t(random.bounded(1, 0x3000)));
    // Nothing, blank lines, brackets that never close, a raw string and a heredoc without an end,
    // and noise. The step bound follows the length: the empty text gets 1000 steps, 2000 brackets
    // get 1000 + 200 * 2000 = 401000.
    const QString odd[] = {QString(),
                           QStringLiteral("\n\n\n"),
                           QString(2000, u'('),
                           QString(2000, u'{'),
                           QStringLiteral("R\"x(") + QString(500, u'a'),
                           QStringLiteral("<<<EOT\n"),
                           noise};
    // The list compiles only while its functions share one type, so SQL comes in through
    // sqlDefaultParser. Every text goes to every grammar, even the heredoc to XML.
    for (const auto parser : {cpp::cppParser, go::goParser, rust::rustParser, php::phpParser, sqlDefaultParser,
                              javaParser, wastParser, xml::xmlParser}) {
        for (const QString &text : odd)
            EXPECT_TRUE(codetest::parseText(parser(), text)) << text.left(20).toStdString();
    }
}

// This repository's own sources are real C++ of many kinds: templates,
// lambdas, directives inside functions, designated initializers, "= {}"
// default arguments, if-statements with a declaration before the condition.
TEST(GrammarParses, RepositoryCppFiles) {
    // Three levels up from this test's directory is the root that the names below start from. It
    // comes from the path the compiler recorded, so the sources must still be there when the test
    // runs.
    const QDir root = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("../../.."));
    const char *files[] = {
        "stelvane_notes/src/editor/code/grammars/cpp.cpp",
        "stelvane_notes/src/editor/code/grammars/php.cpp",
        "stelvane_notes/src/editor/code/grammars/sql.cpp",
        "stelvane_notes/src/editor/code/grammars/sql_dialects.cpp",
        "stelvane_base/clock.cpp",
        "stelvane_base/durable_file.cpp",
        "stelvane_base/json.cpp",
        "stelvane_notes/src/editor/state/text.cpp",
        "stelvane_notes/src/editor/code/lezer/parse.cpp",
        "stelvane_notes/src/editor/code/lezer/parser.cpp",
        "stelvane_notes/src/editor/code/lezer/lr_language.cpp",
        "stelvane_notes/src/editor/code/lezer/nesting.cpp",
        "stelvane_notes/src/editor/code/lezer/stack.h",
        "stelvane_notes/src/editor/code/grammars/html_tokens.cpp",
    };
    for (const char *name : files) {
        QFile f(root.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QString text = QString::fromUtf8(f.readAll());
        const lr::ParsedCodeRef code = codetest::parseText(cpp::cppParser(), text);
        ASSERT_TRUE(code) << name;
        // A tree could be free of errors and still end early; comparing lengths, both in UTF-16
        // units, rules that out.
        EXPECT_EQ(code->length, text.size()) << name;
        EXPECT_FALSE(hasErrorNode(lr::testing::treeText(*code))) << name;
    }
}

} // namespace
} // namespace stelvane::notes::code::grammars
