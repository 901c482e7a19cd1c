#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace stelvane::notes::tables {

enum class TableAlign { left, center, right };
QString toString(TableAlign align); // "TableAlign.left"

struct ParsedTable {
    QStringList header;                          // its length is the column count
    QList<std::optional<TableAlign>> alignments; // one per divider cell; absent reads as left
    QList<QStringList> rows;                     // each exactly as wide as the header

    // Missing entries read as absent.
    std::optional<TableAlign> alignment(int column) const;
};

// A link in the plain text of a cell; [start, end) in UTF-16 units.
struct CellLink {
    int start = 0;
    int end = 0;
    QString url;
    bool bare = false; // a bare web address rather than a markdown link
    bool operator==(const CellLink &) const = default;
};
QString toString(const CellLink &link); // "CellLink(0-4, https://…)"
size_t qHash(const CellLink &link, size_t seed = 0);

struct CellText {
    QList<CellLink> links; // in text order
    QString text;
};

// None when the source is no pipe table.
std::optional<ParsedTable> parseTable(const QString &source);
// The cell as drawn: markup removed, links located.
CellText readCell(const QString &cell);
QString plainCell(const QString &cell);
QString addTableRow(const QString &source);
QString addTableColumn(const QString &source);

// Exposed for tests.
QStringList cellsOfLine(const QString &line);
QString appendCell(const QString &line, const QString &cell);

} // namespace stelvane::notes::tables
