#pragma once

#include "stelvane_notes/src/editor/code/lezer/parse.h"
#include "stelvane_notes/tests/code_lr/fixtures/mini_tables.h"
#include "stelvane_notes/tests/code_lr/fixtures/tracked_tables.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace stelvane::notes::code::lr::testing {

// Packs numbers the way the tables are written: the count first, base 46
// digits from the space upward skipping '"' and '\', the last digit +46.
inline std::string packNumbers(const std::vector<quint32> &numbers)
{
    auto one = [](quint64 v, std::string &out) {
        std::string digits;
        bool last = true;
        do {
            int c = int(v % 46) + (last ? 46 : 0) + 32;
            if (c >= 34)
                ++c;
            if (c >= 92)
                ++c;
            digits.insert(digits.begin(), char(c));
            v /= 46;
            last = false;
        } while (v);
        out += digits;
    };
    std::string out;
    one(numbers.size(), out);
    for (quint32 n : numbers)
        one(n, out);
    return out;
}

// The records before stopOffset as a tree text: names, with positions when
// asked, repeat nodes flattened into their parents and markers left out.
inline std::vector<std::string> recordChildren(const LRParser &parser, RecordCursor &c, int stopOffset, bool positions)
{
    std::vector<std::string> out;
    while (c.offset() > stopOffset && !c.atStart()) {
        const int term = c.term(), start = c.start(), end = c.end(), size = c.size();
        if (size < 0 || term >= parser.minRepeatTerm()) {
            c.next();
            continue;
        }
        const int nodeStop = c.offset() - size;
        std::string text = parser.nameOf(term).toStdString();
        if (positions)
            text += "[" + std::to_string(start) + "," + std::to_string(end) + "]";
        c.next();
        if (size > 4) {
            std::vector<std::string> inner = recordChildren(parser, c, nodeStop, positions);
            // children that are all unnamed tokens print nothing
            if (!inner.empty()) {
                text += "(";
                for (size_t i = 0; i < inner.size(); ++i)
                    text += (i ? "," : "") + inner[inner.size() - 1 - i];
                text += ")";
            }
        }
        out.push_back(text);
    }
    return out;
}

inline std::string treeText(const ParsedCode &code, bool positions = false)
{
    RecordCursor c = code.cursor();
    std::vector<std::string> nodes = recordChildren(code.parser, c, 0, positions);
    std::string text;
    for (size_t i = 0; i < nodes.size(); ++i)
        text += (i ? "," : "") + nodes[nodes.size() - 1 - i];
    return text;
}

// Runs a parse to its end, failing past a step bound instead of looping.
inline ParsedCodeRef parseAll(Parse &parse, int maxSteps = 1000000)
{
    for (int i = 0; i < maxSteps; ++i)
        if (ParsedCodeRef done = parse.advance())
            return done;
    return nullptr;
}

inline const LRParser &miniParser()
{
    static const LRParser parser = LRParser::deserialize(fixtures::miniSpec());
    return parser;
}

inline std::string miniTree(const QString &text, bool positions = false)
{
    Parse parse(miniParser(), text);
    ParsedCodeRef code = parseAll(parse);
    return code ? treeText(*code, positions) : std::string("<no result>");
}

} // namespace stelvane::notes::code::lr::testing
