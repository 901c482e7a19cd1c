#pragma once

#include "stelvane_notes/src/editor/code/lezer/highlight.h"
#include "stelvane_notes/src/editor/code/lezer/parse.h"
#include "stelvane_notes/tests/code_lr/lr_test_util.h"

#include <QString>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

// Parses of small texts with the web grammars, read back as node lists,
// tree texts and highlighted runs.
namespace stelvane::notes::code::webtest {

struct ParsedNode {
    int term;
    int from;
    int to;
    bool operator==(const ParsedNode &) const = default;
};

inline void PrintTo(const ParsedNode &n, std::ostream *os) {
    *os << "node " << n.term << " [" << n.from << "," << n.to << ")";
}

struct WebParse {
    lr::ParsedCodeRef code;
    std::vector<ParsedNode> nodes; // every named node, markers and repeat nodes left out
    const lr::LRParser *parser = nullptr;

    bool has(int term, int from, int to) const {
        return std::find(nodes.begin(), nodes.end(), ParsedNode{term, from, to}) != nodes.end();
    }
    // A node of that name over [from, to), whichever of the name's terms it has.
    bool hasNamed(const QString &name, int from, int to) const {
        return std::any_of(nodes.begin(), nodes.end(), [&](const ParsedNode &n) {
            return n.from == from && n.to == to && parser->nameOf(n.term) == name;
        });
    }
    bool hasTerm(int term) const {
        return std::any_of(nodes.begin(), nodes.end(), [&](const ParsedNode &n) { return n.term == term; });
    }
    int errors() const {
        return int(std::count_if(nodes.begin(), nodes.end(), [](const ParsedNode &n) { return n.term == 0; }));
    }
    std::string tree(bool positions = false) const { return lr::testing::treeText(*code, positions); }
};

inline WebParse parseWith(const lr::LRParser &parser, const QString &text) {
    lr::Parse parse(parser, text);
    WebParse out;
    out.parser = &parser;
    out.code = lr::testing::parseAll(parse);
    if (!out.code) return out;
    for (lr::RecordCursor c = out.code->cursor(); !c.atStart(); c.next())
        if (c.size() >= 0 && c.term() < parser.minRepeatTerm()) out.nodes.push_back({c.term(), c.start(), c.end()});
    return out;
}

// The classes the highlighter gives the text at [from, to), "" when none covers it whole.
inline QString classesAt(const WebParse &parsed, int from, int to) {
    QString found;
    lr::highlightCode(*parsed.code, from, to, [&](int a, int b, const QString &classes) {
        if (a <= from && b >= to) found = classes;
    });
    return found;
}

// The same as text, for readable failures.
inline std::string classesText(const WebParse &parsed, int from, int to) {
    return classesAt(parsed, from, to).toStdString();
}

} // namespace stelvane::notes::code::webtest
