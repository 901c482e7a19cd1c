/*
 * Checks the SQL grammar for each dialect in the table, from tokens through word lists to trees
 * and highlight classes. Token cases look a dialect up by name, build its tokenizer and compare
 * one string that lists the tokens in order; parser cases build a parser from the same dialect
 * name. Many texts appear under two dialects, because the point is often that the same characters
 * read differently. The word list sizes are pinned too, so a changed vocabulary needs its expected
 * count changed with it.
 */
#include "stelvane_notes/src/editor/code/grammars/sql.h"
#include "stelvane_notes/tests/code_systems/parse_harness.h"
#include "stelvane_notes/tests/code_systems/token_harness.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::grammars::sql {
namespace {

using codetest::lexAll;

// A token's node name ("_" for white space).
QString sqlTermName(int term) {
    // A blank shows up as "_:" plus the blank itself, and lexAll joins the tokens with another
    // one. That is why the expected strings have two blanks after "_:"; with a single one they
    // would not match.
    if (term == Term::Whitespace) return QStringLiteral("_");
    const std::string_view names = sqlTables().nodeNames;
    // The names form one blank-separated string in which a name's position is its term number.
    // Empty parts must be kept by the split, since dropping one would shift the names after it; a
    // term with an empty name is printed as its number below.
    const QStringList list = QString::fromUtf8(names.data(), qsizetype(names.size())).split(u' ');
    if (term > 0 && term < list.size() && !list[term].isEmpty()) return list[term];
    return QString::number(term);
}

// The tokens of a text, as "Name:text" joined by blanks ("_" for white space,
// "none@N" where no token starts at N).
std::string sqlTokens(QStringView dialect, const char *text) {
    const SqlDialectSpec *d = findDialect(dialect);
    EXPECT_NE(d, nullptr) << dialect.toString().toStdString();
    // EXPECT_NE records the failure but lets the function go on, so this return keeps the null
    // pointer from being dereferenced below.
    if (!d) return {};
    return lexAll(_tokensFor(*d), QString::fromUtf8(text), sqlTermName).toStdString();
}

struct SqlLexCase {
    const char *dialect;
    const char *text;
    const char *tokens;
};

void expectSqlTokens(const std::vector<SqlLexCase> &cases) {
    for (const SqlLexCase &c : cases)
        EXPECT_EQ(sqlTokens(QString::fromUtf8(c.dialect), c.text), c.tokens) << c.dialect << ": " << c.text;
}

TEST(SqlTokens, CommentsByDialect) {
    expectSqlTokens({
        {"MySQL", "# note\nx", "LineComment:# note _:\n Identifier:x"},
        {"SQL", "#", "none@0"},
        {"MySQL", "--a", "Operator:-- Identifier:a"},
        {"MySQL", "-- a\r\nb", "LineComment:-- a\r _:\n Identifier:b"},
        {"SQL", "--a", "LineComment:--a"},
        {"CQL", "// x\n", "LineComment:// x _:\n"},
        {"SQL", "//", "Operator://"},
        {"SQL", "/* a /* b */ c */x", "BlockComment:/* a /* b */ c */ Identifier:x"},
        {"SQL", "/* open", "BlockComment:/* open"},
    });
}

// A dollar-quoted string ends only at its own tag, so $x$ inside $tag$ is body text. For q'[it's]'
// the end is ]', which leaves the inner quote in the string; a blank cannot serve as that
// delimiter, so q' x' splits into a name and a string. Double quotes make a name in SQLite but a
// string in MySQL and PLSQL.
TEST(SqlTokens, StringsAndQuotedNames) {
    expectSqlTokens({
        {"PostgreSQL", "$tag$ it's $x$ $tag$;", "String:$tag$ it's $x$ $tag$ ;:;"},
        {"PostgreSQL", "$$ text $$", "String:$$ text $$"},
        {"PostgreSQL", "$1", "none@0"},
        {"SQL", "$$", "none@0"},
        {"SQL", "E'it\\'s'", "String:E'it\\'s'"},
        {"MS SQL", "e'\\\\'x", "String:e'\\\\' Identifier:x"},
        {"SQL", "'a''b'", "String:'a' String:'b'"},
        {"SQL", "'open", "String:'open"},
        {"PostgreSQL", "N'abc'", "String:N'abc'"},
        {"SQL", "N'abc'", "Identifier:N String:'abc'"},
        {"MySQL", "_utf8'abc'", "String:_utf8'abc'"},
        {"MySQL", "_a'b'", "none@0"},
        {"PLSQL", "q'[it's]' x", "String:q'[it's]' _:  Identifier:x"},
        {"PLSQL", "q'!a!'", "String:q'!a!'"},
        {"PLSQL", "q' x'", "Identifier:q String:' x'"},
        {"MS SQL", "[col]", "QuotedIdentifier:[col]"},
        {"SQL", "[col]", "[:[ Identifier:col ]:]"},
        {"SQLite", "\"a\"`b`", "QuotedIdentifier:\"a\" QuotedIdentifier:`b`"},
        {"MySQL", "\"a\"`b`", "String:\"a\" QuotedIdentifier:`b`"},
        {"PLSQL", "\"a\"", "String:\"a\""},
    });
}

// A number takes at most one dot: 1.2.3 stops after 1.2, and the next dot starts .3. An exponent
// sign is taken even without digits, as 1e+ shows.
TEST(SqlTokens, NumbersAndBits) {
    expectSqlTokens({
        {"SQL", "x'1F' 0x1F", "Number:x'1F' _:  Number:0x1F"},
        {"SQL", "b'101' B\"1\"", "Bits:b'101' _:  Bits:B\"1\""},
        {"MySQL", "0b101", "Bits:0b101"},
        {"SQL", "0b101", "Number:0 Identifier:b101"},
        {"SQL", ".5e-3", "Number:.5e-3"},
        {"SQL", "1.2.3", "Number:1.2 Number:.3"},
        {"SQL", "1e+", "Number:1e+"},
        {"SQL", "a.b", "Identifier:a .:. Identifier:b"},
    });
}

// A dot on either side turns a keyword into a plain name, while a hyphen does not. lexAll starts
// each read with a fresh token and an empty stack, so the dot has to be seen in the text around
// the word, not in parser state.
TEST(SqlTokens, WordsNextToDotsAreNames) {
    expectSqlTokens({
        {"SQL", "SELECT select Select", "Keyword:SELECT _:  Keyword:select _:  Keyword:Select"},
        {"SQL", "a.select", "Identifier:a .:. Identifier:select"},
        {"SQL", "select.x", "Identifier:select .:. Identifier:x"},
        {"SQL", "end-exec", "Keyword:end Operator:- Keyword:exec"},
    });
}

// The first colon in an expected token is the separator, so SpecialVar::name is the text :name,
// and Punctuation:: is a lone colon. Operator characters are taken as one run, even for a mix like
// <>=.
TEST(SqlTokens, SpecialVariablesAndPunctuation) {
    expectSqlTokens({
        {"MS SQL", "@@version @x", "SpecialVar:@@version _:  SpecialVar:@x"},
        {"MS SQL", "$partition", "none@0"},
        {"SQLite", ":name ?1 $x @y", "SpecialVar::name _:  SpecialVar:?1 _:  SpecialVar:$x _:  SpecialVar:@y"},
        {"MySQL", "@'v x'", "SpecialVar:@'v x'"},
        {"SQL", "a, b:c;", "Identifier:a Punctuation:, _:  Identifier:b Punctuation:: Identifier:c ;:;"},
        {"SQL", "(){}", "(:( ):) {:{ }:}"},
        {"SQL", "a<>=b", "Identifier:a Operator:<>= Identifier:b"},
        {"SQL", "é", "none@0"},
    });
}

TEST(SqlWords, EveryDialectReadsBoolsAndNulls) {
    for (const auto &[name, dialect] : sqlDialects()) {
        // MS SQL is the exception: NULL is a Keyword there, though unknown is still Null.
        const std::string nulls = name == u"MS SQL" ? "Keyword:NULL _:  Null:unknown" : "Null:NULL _:  Null:unknown";
        EXPECT_EQ(sqlTokens(name, "TRUE true True"), "Bool:TRUE _:  Bool:true _:  Bool:True") << name.toStdString();
        EXPECT_EQ(sqlTokens(name, "NULL unknown"), nulls) << name.toStdString();
    }
}

// The same word can change its kind with the dialect: cast is a Builtin in MS SQL and a Keyword in
// plain SQL. A word that a dialect does not list falls back to Identifier, as help does in SQL.
TEST(SqlWords, DialectVocabularies) {
    expectSqlTokens({
        {"MySQL", "group_concat groupby_concat", "Keyword:group_concat _:  Identifier:groupby_concat"},
        {"MariaDB SQL", "group_concat groupby_concat", "Identifier:group_concat _:  Keyword:groupby_concat"},
        {"MS SQL", "cast count left right user set", "Builtin:cast _:  Builtin:count _:  Builtin:left _:  "
                                                     "Builtin:right _:  Builtin:user _:  Builtin:set"},
        {"SQL", "cast help", "Keyword:cast _:  Identifier:help"},
        {"MySQL", "help tinyint", "Builtin:help _:  Type:tinyint"},
        {"PostgreSQL", "jsonb ilike", "Type:jsonb _:  Keyword:ilike"},
        {"CQL", "NaN nan select", "Keyword:NaN _:  Keyword:nan _:  Keyword:select"},
        {"CQL", "absolute", "Identifier:absolute"},
        {"SQLite", "pragma vacuum", "Keyword:pragma _:  Keyword:vacuum"},
        {"PLSQL", "varchar2 spool", "Type:varchar2 _:  Builtin:spool"},
        {"MS SQL", "char nvarchar", "Builtin:char _:  Type:nvarchar"},
    });
}

TEST(SqlWords, DialectTableAndListSizes) {
    struct Sizes {
        const char *name;
        int keywords, types, builtins;
    };
    const Sizes expected[] = {
        {"SQL", 264, 27, 0},          {"PostgreSQL", 763, 64, 0}, {"MySQL", 485, 53, 17}, {"MariaDB SQL", 492, 53, 17},
        {"MS SQL", 336, 42, 348},     {"SQLite", 292, 45, 44},    {"CQL", 82, 41, 0},     {"PLSQL", 387, 43, 69},
    };
    const auto &table = sqlDialects();
    // Has to be an ASSERT: the loop below runs over the table and would index past the end of
    // expected if a dialect were added without a row. Rows are matched by position, so the order
    // counts as well.
    ASSERT_EQ(table.size(), std::size(expected));
    // Skipping empty parts makes an empty list count as 0 instead of 1, as the builtins of plain
    // SQL need. It also hides stray blanks, so those are checked separately for the keywords at
    // the end of the loop.
    auto count = [](const QString &list) { return int(list.split(u' ', Qt::SkipEmptyParts).size()); };
    for (size_t i = 0; i < table.size(); ++i) {
        const auto &[name, d] = table[i];
        EXPECT_EQ(name.toStdString(), expected[i].name);
        EXPECT_EQ(count(d.keywords), expected[i].keywords) << expected[i].name;
        EXPECT_EQ(count(d.types), expected[i].types) << expected[i].name;
        EXPECT_EQ(count(d.builtins), expected[i].builtins) << expected[i].name;
        EXPECT_EQ(d.bools, "false true");
        EXPECT_FALSE(d.keywords.contains(u"  ") || d.keywords.startsWith(u' ') || d.keywords.endsWith(u' '));
    }
}

} // namespace
} // namespace stelvane::notes::code::grammars::sql

namespace stelvane::notes::code::grammars::sql {
namespace {

TEST(SqlParser, StatementsAndBrackets) {
    const lr::LRParser parser = sqlParser(u"SQL");
    // The last statement needs no semicolon, and an empty text still gives a Script node, just
    // without children.
    codetest::expectTrees(parser, {
        {"SELECT a FROM t; SELECT 1",
         "Script(Statement(Keyword,Identifier,Keyword,Identifier,;),Statement(Keyword,Number))"},
        {"SELECT f(a.b, [c]) {x}", "Script(Statement(Keyword,Identifier,Parens((,CompositeIdentifier(Identifier,.,"
                                   "Identifier),Punctuation,Brackets([,Identifier,]),)),Braces({,Identifier,})))"},
        {"", "Script"},
    });
}

TEST(SqlParser, EveryDialectMakesItsOwnParser) {
    for (const auto &[name, dialect] : sqlDialects()) {
        const lr::LRParser parser = sqlParser(name);
        EXPECT_EQ(parser.nameOf(parser.topTerm()), "Script") << name.toStdString();
    }
    // An unknown dialect name throws here, whereas findDialect, used for the token cases, is
    // checked for a null result.
    EXPECT_THROW(sqlParser(u"Oracle"), std::invalid_argument);
}

// Real statements of each dialect parse without an error node.
TEST(SqlParser, DialectSamplesParseWithoutErrors) {
    struct Sample {
        const char *dialect;
        const char *text;
    };
    const Sample samples[] = {
        {"SQL", "SELECT t.*, s.name AS n FROM sch.t AS t JOIN s ON s.id = t.sid\n"
                "WHERE t.x IN (1, 2, .5e-3) AND s.\"Odd Name\" IS NOT NULL\nORDER BY 2 DESC;\n"
                "INSERT INTO t (a, b) VALUES (?, 'it''s'); -- trailing\n"},
        {"PostgreSQL", "CREATE FUNCTION add(a int, b int) RETURNS int AS $$ SELECT a + b $$ LANGUAGE sql;\n"
                       "SELECT x::text, (arr)[1], ARRAY[1, 2], E'\\n' FROM t WHERE j @> '{}'::jsonb;"},
        {"MySQL", "# note\nSELECT `t`.`a`, @v := 1, 0b101, _utf8'x' FROM `db`.`t` LIMIT 10;\n"
                  "UPDATE t SET a = \"s\" WHERE id = 1 -- done\n"},
        {"MS SQL", "DECLARE @n int = 1;\nSELECT TOP (10) [t].[col], @@ROWCOUNT FROM dbo.[My Table] AS t;\n"
                   "EXEC sp_who;"},
        {"SQLite", "SELECT * FROM t WHERE a = ?1 OR b = :name OR c = $x OR d = @y;\n"
                   "PRAGMA table_info(\"t\");"},
        {"CQL", "CREATE TABLE ks.users (id uuid PRIMARY KEY, tags set<text>) // note\n;\n"
                "SELECT * FROM ks.users WHERE id = ? ALLOW FILTERING;"},
        {"PLSQL", "BEGIN\n  DBMS_OUTPUT.PUT_LINE(q'[it's]');\n  x := 1;\nEND;\n/"},
        {"MariaDB SQL", "SELECT * FROM t WHERE a <> b /* c /* d */ e */;"},
    };
    for (const Sample &s : samples) {
        const std::string tree = codetest::tree(sqlParser(QString::fromUtf8(s.dialect)), s.text);
        EXPECT_EQ(tree.find("⚠"), std::string::npos) << s.dialect << ": " << tree;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test for the top node.
        EXPECT_EQ(tree.rfind("Script", 0), 0u) << s.dialect << ": " << tree;
    }
}

// A dot that ends a name (t.*) stays with it, and a name never takes a
// keyword's place after a dot.
TEST(SqlParser, DottedNames) {
    const lr::LRParser parser = sqlParser(u"SQL");
    // Longer names stay flat: a.b.c is one CompositeIdentifier with five children, not a nested
    // pair. In the last row the second semicolon forms a Statement of its own.
    codetest::expectTrees(parser, {
        {"t.*", "Script(Statement(CompositeIdentifier(Identifier,.),Operator))"},
        {"a.b.c", "Script(Statement(CompositeIdentifier(Identifier,.,Identifier,.,Identifier)))"},
        {"x.select", "Script(Statement(CompositeIdentifier(Identifier,.,Identifier)))"},
        {"\"s\".t;;", "Script(Statement(CompositeIdentifier(QuotedIdentifier,.,Identifier),;),Statement(;))"},
    });
}

TEST(SqlHighlight, TagsByNode) {
    const lr::LRParser parser = sqlParser(u"PostgreSQL");
    // Brackets and :: get codePunctuation, but the semicolon and the dot in a.b get no class. The
    // double-quoted "b" has the same class as the string 'a'.
    codetest::expectHighlights(parser, {
        {"SELECT x::int FROM t -- c", "SELECT", "codeKeyword"},
        {"SELECT x::int FROM t -- c", "int", "codeType"},
        {"SELECT x::int FROM t -- c", "x", ""},
        {"SELECT x::int FROM t -- c", "::", "codePunctuation"},
        {"SELECT x::int FROM t -- c", "-- c", "codeComment"},
        {"SELECT 'a', \"b\", true, null, b'01'", "'a'", "codeString"},
        {"SELECT 'a', \"b\", true, null, b'01'", "\"b\"", "codeString"},
        {"SELECT 'a', \"b\", true, null, b'01'", "true", "codeLiteral"},
        {"SELECT 'a', \"b\", true, null, b'01'", "null", "codeLiteral"},
        {"SELECT 'a', \"b\", true, null, b'01'", "b'01'", "codeLiteral"},
        {"SELECT (1);", "(", "codePunctuation"},
        {"SELECT (1);", ";", ""},
        {"SELECT a.b", ".", ""},
    });
}

} // namespace
} // namespace stelvane::notes::code::grammars::sql
