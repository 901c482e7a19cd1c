#include "stelvane_notes/src/editor/code/grammars/cpp.h"
#include "stelvane_notes/src/editor/code/grammars/css.h"
#include "stelvane_notes/src/editor/code/grammars/go.h"
#include "stelvane_notes/src/editor/code/grammars/java.h"
#include "stelvane_notes/src/editor/code/grammars/javascript.h"
#include "stelvane_notes/src/editor/code/grammars/json.h"
#include "stelvane_notes/src/editor/code/grammars/less.h"
#include "stelvane_notes/src/editor/code/grammars/php.h"
#include "stelvane_notes/src/editor/code/grammars/rust.h"
#include "stelvane_notes/src/editor/code/grammars/sass.h"
#include "stelvane_notes/src/editor/code/grammars/sql.h"
#include "stelvane_notes/src/editor/code/grammars/wast.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

namespace stelvane::notes::code::grammars {
namespace {

struct StyledGrammar {
    const char *name;
    const lr::LRParserSpec &(*record)();
    int styledNodes; // -1: the count belongs to other tables
};

// A count of -1: the grammar's tables come from our generator, and the count
// of styled node types belongs to other tables.
const StyledGrammar kStyledGrammars[] = {
    {"C++", cpp::cppSpec, -1}, {"SQL", sql::sqlSpec, 22},  {"Go", go::goSpec, -1},
    {"Rust", rust::rustSpec, -1}, {"PHP", php::phpSpec, -1}, {"JavaScript", javascriptSpec, -1},
    {"JSON", jsonSpec, 12},       {"WebAssembly", wastSpec, 9}, {"Java", javaSpec, -1},
    {"CSS", cssSpec, -1},         {"Less", lessSpec, -1},       {"Sass", sassSpec, -1},
};

bool sameRules(const std::vector<lr::StyleRule> &a, const std::vector<lr::StyleRule> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].tag != b[i].tag || a[i].mode != b[i].mode || a[i].context != b[i].context) return false;
    return true;
}

// Every styled id is a named node, as many as the grammar styles; a plain
// rule (no context) stands last; node types of one name carry the same rules.
TEST(GrammarStyles, RulesCoverTheNamedNodes) {
    for (const StyledGrammar &g : kStyledGrammars) {
        const lr::LRParserSpec &record = g.record();
        const QStringList names =
            QString::fromUtf8(record.nodeNames.data(), qsizetype(record.nodeNames.size())).split(u' ');
        if (g.styledNodes >= 0) { EXPECT_EQ(int(record.styles.size()), g.styledNodes) << g.name; }
        QHash<QString, int> firstIdOfName;
        for (const auto &[id, rules] : record.styles) {
            ASSERT_GT(id, 0) << g.name;
            ASSERT_LT(id, int(names.size())) << g.name;
            ASSERT_FALSE(rules.empty()) << g.name << " " << id;
            // After a plain rule only copies of it may follow (PHP's "->" has its rule twice).
            for (size_t i = 0; i + 1 < rules.size(); ++i) {
                if (!rules[i].context) {
                    EXPECT_TRUE(sameRules({rules.begin() + qsizetype(i), rules.end() - 1},
                                          {rules.begin() + qsizetype(i) + 1, rules.end()}))
                        << g.name << " " << names[id].toStdString();
                }
            }
            const QString &name = names[id];
            if (!firstIdOfName.contains(name)) firstIdOfName.insert(name, id);
            EXPECT_TRUE(sameRules(rules, record.styles.at(firstIdOfName.value(name))))
                << g.name << " " << name.toStdString() << " " << id;
        }
        for (int id = 0; id < int(names.size()); ++id)
            if (firstIdOfName.contains(names[id]) && !record.styles.count(id))
                ADD_FAILURE() << g.name << ": " << names[id].toStdString() << " " << id << " has no rules";
    }
}

} // namespace
} // namespace stelvane::notes::code::grammars
