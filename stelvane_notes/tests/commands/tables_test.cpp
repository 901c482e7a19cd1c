/*
 * Tests the table model on plain strings, without an editor state: splitting a line, parsing a
 * table, reading the text and links of a cell, and adding a row or column. Outer pipes are
 * optional, and a backslash turns a pipe into cell text. Parsing gives a model, whereas the adding
 * functions return new source text, which can be parsed again.
 */
#include "stelvane_notes/src/editor/commands/tables.h"

#include <gtest/gtest.h>

namespace stelvane::notes::tables {
namespace {

// Writes out a cell for failure messages. Bare links are marked here because toString leaves that
// out.
std::string show(const CellText &c) {
    QString s = c.text + " [";
    for (const CellLink &l : c.links)
        s += toString(l) + (l.bare ? " bare;" : ";");
    return (s + "]").toStdString();
}

TEST(TableModel, SplitsLinesIntoTrimmedCells) {
    struct Case {
        QString line;
        QStringList cells;
    };
    // A lone pipe gives no cell at all, while an empty line gives one empty cell. The backslash is
    // dropped only in front of a pipe, so "\\x" keeps it.
    const Case cases[] = {
        {"| a | b | c |", {"a", "b", "c"}},
        {"a | b | c", {"a", "b", "c"}},
        {"|a|b|c|", {"a", "b", "c"}},
        {"  | a | b |  ", {"a", "b"}},
        // An escaped pipe at the end keeps the last cell, which ends in a pipe.
        {"| a | b \\|", {"a", "b |"}},
        {"| a \\| b | c |", {"a | b", "c"}},
        // Only a backslash protects a pipe: code spans and links do not.
        {"| `x|y` | z |", {"`x", "y`", "z"}},
        {"| [a|b](u) |", {"[a", "b](u)"}},
        {"| a \\x |", {"a \\x"}},
        {"| | |", {"", ""}},
        {"|", {}},
        {"", {""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cellsOfLine(c.line), c.cells) << c.line.toStdString();
}

TEST(TableModel, ParsesHeaderAlignmentsAndRows) {
    // Blank lines around the table and after the divider are skipped. Rows are fitted to the four
    // columns of the header: "surplus" is dropped and the short row is filled up with empty cells.
    // One dash is enough for a divider cell, and its colons give the alignment.
    const auto t = parseTable("\n| Name | Qty | Mid | Plain |\n|:--|--:|:-:|-|\n\n| a | 1 | x | y | surplus |\n| b |\n");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->header, QStringList({"Name", "Qty", "Mid", "Plain"}));
    const QList<std::optional<TableAlign>> aligns = {TableAlign::left, TableAlign::right, TableAlign::center,
                                                     std::nullopt};
    EXPECT_EQ(t->alignments, aligns);
    EXPECT_EQ(t->rows, QList<QStringList>({{"a", "1", "x", "y"}, {"b", "", "", ""}}));
    // An index past the last column gives no alignment rather than an error.
    EXPECT_FALSE(t->alignment(7));
    EXPECT_EQ(toString(TableAlign::center), "TableAlign.center");

    // A divider with fewer cells than the header keeps its own count.
    const auto narrow = parseTable("a | b | c\n--- | :-:");
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->alignments.size(), 2);
    EXPECT_EQ(narrow->alignment(1), TableAlign::center);
    EXPECT_TRUE(narrow->rows.isEmpty());
}

TEST(TableModel, RejectsWhatIsNoTable) {
    // In order: no second line, only blank ones, a colon without a dash, a colon between dashes,
    // plain text, and an empty divider cell. One bad divider cell is enough to reject the whole
    // table.
    for (const QString &source : {QString("| a | b |"), QString("| a | b |\n\n  \n"), QString("| a |\n| : |"),
                                  QString("| a |\n| -:- |"), QString("| a |\n| text |"), QString("| a | b |\n| --- | |")})
        EXPECT_FALSE(parseTable(source)) << source.toStdString();
}

TEST(TableModel, ReadsCellsWithLinks) {
    struct Case {
        QString cell, text;
        QList<CellLink> links;
    };
    const QString b = "https://b.example/x";
    // Link ranges count in the text left after the markup is gone: "docs" sits at 9 to 13 of "Bold
    // and docs". A bare address ends before a final full stop, and keeps a closing bracket only if
    // it opened one, so "_(y)))" keeps the first of three. An address without a host is no link.
    // With U+E000 in the cell the markup is still removed, but no links are given.
    const Case cases[] = {
        {"**Bold** and [docs](https://a.example/docs)", "Bold and docs", {{9, 13, "https://a.example/docs", false}}},
        {"[a]( <https://a.example> )", "a", {{0, 1, "https://a.example", false}}},
        {"[empty]()", "empty", {}},
        {"see " + b + ".", "see " + b + ".", {{4, 23, b, true}}},
        {"(" + b + "_(y))) z", "(" + b + "_(y))) z", {{1, 24, b + "_(y)", true}}},
        {"wiki https://w.example/A_(B)).", "wiki https://w.example/A_(B)).", {{5, 28, "https://w.example/A_(B)", true}}},
        {"http://:8080 here", "http://:8080 here", {}},
        {"snake_case_name", "snakecasename", {}},
        {"`code [l](https://c.example)`", "code l", {{5, 6, "https://c.example", false}}},
        {"[**bold** label](https://d.example) then https://e.example",
         "bold label then https://e.example",
         {{0, 10, "https://d.example", false}, {16, 33, "https://e.example", true}}},
        {QString("x") + QChar(0xE000) + " [l](https://a.example)", QString("x") + QChar(0xE000) + " l", {}},
        {QString(QChar(0xE001)) + " *y*", QString(QChar(0xE001)) + " y", {}},
    };
    for (const Case &c : cases) {
        const CellText got = readCell(c.cell);
        EXPECT_EQ(got.text, c.text) << c.cell.toStdString() << " -> " << show(got);
        EXPECT_EQ(got.links, c.links) << c.cell.toStdString() << " -> " << show(got);
    }
    EXPECT_EQ(plainCell("**a** [b](https://x.example) `c` _d_"), "a b c d");
    EXPECT_EQ(toString(CellLink{0, 4, "https://x.example", true}), "CellLink(0-4, https://x.example)");
    // bare takes part in the hash, so a written link and a bare one with the same range and
    // address are told apart.
    EXPECT_NE(qHash(CellLink{0, 4, "u", true}), qHash(CellLink{0, 4, "u", false}));
}

TEST(TableModel, AddsRows) {
    struct Case {
        QString source, want;
    };
    // The new row goes after the last line that isn't blank, so the blank lines at the end stay
    // behind it. It has an empty cell for each column and outer pipes, even where the source has
    // none. A missing divider doesn't prevent it, and a header without cells still gets a row with
    // one.
    const Case cases[] = {
        {"| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n\n  ",
         "| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n|  |  |  |\n\n  "},
        {"a | b\n--|--", "a | b\n--|--\n|  |  |"},
        {"a | b\n\n\n", "a | b\n|  |  |\n\n\n"},
        {"|\n|-|", "|\n|-|\n|  |"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(addTableRow(c.source), c.want) << c.source.toStdString();
}

TEST(TableModel, AddsColumns) {
    struct Case {
        QString source, want;
    };
    // The header gets "Column", the second line "---" and later lines an empty cell, while blank
    // lines stay untouched. Each line keeps its own style: one with a closing pipe is closed
    // again, one without stays open. Blanks after a closing pipe are dropped before the cell is
    // added.
    const Case cases[] = {
        {"a | b\n--|--\n1 | 2", "a | b | Column\n--|-- | ---\n1 | 2 | "},
        {"| a |\n|---|\n\n| 1 |  ", "| a | Column |\n|---| --- |\n\n| 1 |  |"},
        // An escaped pipe at the end is cell text, not a closing pipe.
        {"| a \\|\n| - \\|", "| a \\| | Column\n| - \\| | ---"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(addTableColumn(c.source), c.want) << c.source.toStdString();
    // The grown table parses with the new column.
    const auto t = parseTable(addTableColumn("| a |\n|---|\n| 1 |"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->header, QStringList({"a", "Column"}));
    // The added cell is empty but still counts, so the row has two cells like the header.
    EXPECT_EQ(t->rows, QList<QStringList>({{"1", ""}}));
}

} // namespace
} // namespace stelvane::notes::tables
