/*
 * Reads pipe tables and the text of their cells, and extends table source by a row or a column.
 * Parsing and row insertion both count columns through cellsOfLine, while column insertion appends
 * to the raw lines and leaves the earlier cells as written. A cell is read in passes: links are
 * wrapped in two marker characters while their addresses queue up in the same order, markup is
 * stripped, and a last walk drops the markers and turns their places into offsets. Markers and
 * queue are matched by position alone, so they must stay in step.
 */
#include "stelvane_notes/src/editor/commands/tables.h"

#include "stelvane_notes/src/core/item_syntax.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QUrl>

namespace stelvane::notes::tables {
namespace {

using item_syntax::jsTrim;

// Script white space (\s in script regular expressions), spelled out so
// that the byte-order mark and the Unicode spaces count.
#define JS_SPACE "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"

// Private-use characters that bracket link text while a cell is rewritten. They move with the
// text, so no offsets need correcting when markup around them disappears.
const QChar openMark(0xE000);
const QChar closeMark(0xE001);

// The cache is keyed by the pointer, not the characters, so a pattern must stay at its address for
// the life of the thread. Use the returned reference at once: a later call with a new pattern can
// rehash the table and move its entries.
const QRegularExpression &re(const char *pattern) {
    // Each pattern is a literal; one compiled copy per call site.
    static thread_local QHash<const char *, QRegularExpression> made;
    auto it = made.find(pattern);
    if (it == made.end())
        it = made.insert(pattern, QRegularExpression(QString::fromLatin1(pattern)));
    return *it;
}

// Needs at least one dash: "-", ":--" and ":-:" pass, an empty cell or "::" does not.
const char *const dividerCellRe = "^:?-+:?\\z";
const char *const linkRe = "\\[([^\\]]+)\\]\\([^)]*\\)";
// The address ends at white space, ")" or ">", so an optional title and angle brackets are left
// out.
const char *const targetRe = "\\]\\([" JS_SPACE "]*<?([^)" JS_SPACE ">]*)";
const char *const strongRe = "(\\*\\*|__)(.+?)\\1";
const char *const emphasisRe = "(\\*|_)(.+?)\\1";
const char *const codeRe = "`([^`]+)`";
const char *const bareUrlRe = "https?:\\/\\/[^" JS_SPACE "<]+";
const char *const bareTailRe = "[.,;:!?'\"*_~]+$";
// The lookbehind keeps an escaped pipe, which is cell text, from counting as the closing one.
const char *const closingPipeRe = "(?<!\\\\)\\|[" JS_SPACE "]*$";
const char *const trailingSpaceRe = "[" JS_SPACE "]+$";

// Every match of the pattern replaced by the given group.
QString keepGroup(const QString &text, const char *pattern, int group) {
    QString out;
    qsizetype at = 0;
    auto it = re(pattern).globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(at, m.capturedStart() - at);
        out += m.captured(group);
        at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    return out;
}

// Strong goes before emphasis: the single-mark pattern run first would turn "**a**" into "*a*",
// which the strong pattern no longer matches.
QString stripMarkup(const QString &text) {
    return keepGroup(keepGroup(keepGroup(text, strongRe, 2), emphasisRe, 2), codeRe, 1);
}

bool isBlank(const QString &line) { return jsTrim(line).isEmpty(); }

QString cutTail(const QString &s) {
    const QRegularExpressionMatch m = re(bareTailRe).match(s);
    return m.hasMatch() ? s.left(m.capturedStart()) : s;
}

struct PendingLink {
    QString url;
    bool bare;
};

// Bare addresses of a piece outside markdown links, marked and recorded.
QString markBareUrls(const QString &piece, QList<PendingLink> &links) {
    QString out;
    qsizetype at = 0;
    auto it = re(bareUrlRe).globalMatch(piece);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(piece).mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString match = m.captured(0);
        QString rest = cutTail(match);
        // Closing parentheses go only while they outnumber the opening ones, and each cut can
        // expose more punctuation. A tail of "x_(d))." loses the full stop, then one parenthesis,
        // and stays at "x_(d)".
        while (rest.endsWith(u')') && rest.count(u')') > rest.count(u'(')) {
            rest.chop(1);
            rest = cutTail(rest);
        }
        const QUrl url(rest, QUrl::StrictMode);
        // A rejected match is copied without markers and without a record, which keeps the two in
        // step.
        if (!url.isValid() || url.host().isEmpty()) {
            out += match;
            continue;
        }
        links.append({rest, true});
        // Whatever was trimmed from the match follows the closing marker as ordinary text.
        out += openMark + rest + closeMark + match.mid(rest.size());
    }
    out += QStringView(piece).mid(at);
    return out;
}

} // namespace

QString toString(TableAlign align) {
    switch (align) {
    case TableAlign::left: return QStringLiteral("TableAlign.left");
    case TableAlign::center: return QStringLiteral("TableAlign.center");
    case TableAlign::right: return QStringLiteral("TableAlign.right");
    }
    return {};
}

std::optional<TableAlign> ParsedTable::alignment(int column) const {
    if (column < 0 || column >= alignments.size())
        return std::nullopt;
    return alignments[column];
}

QString toString(const CellLink &link) {
    return QStringLiteral("CellLink(%1-%2, %3)").arg(link.start).arg(link.end).arg(link.url);
}

// Covers the same four fields as the defaulted equality, so equal links hash alike; a new field
// belongs in both.
size_t qHash(const CellLink &link, size_t seed) {
    return qHashMulti(seed, link.start, link.end, link.url, link.bare);
}

// Splits at unescaped pipes, then drops the empty pieces outside the outer pipes: "| a | b |"
// gives four pieces and ends as "a" and "b". Empty cells between pipes are kept, so columns do not
// shift.
QStringList cellsOfLine(const QString &line) {
    QStringList cells;
    QString cell;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'\\' && i + 1 < line.size() && line[i + 1] == u'|') {
            cell += u'|';
            ++i;
        } else if (c == u'|') {
            cells.append(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.append(cell);
    const QString trimmed = jsTrim(line);
    if (trimmed.startsWith(u'|') && !cells.isEmpty())
        cells.removeFirst();
    // A line ending in an escaped pipe has no closing pipe, so its last piece is a real cell.
    if (trimmed.endsWith(u'|') && !trimmed.endsWith(QStringLiteral("\\|")) && !cells.isEmpty())
        cells.removeLast();
    for (QString &c : cells)
        c = jsTrim(c);
    return cells;
}

std::optional<ParsedTable> parseTable(const QString &source) {
    QStringList lines;
    for (const QString &line : source.split(u'\n'))
        if (!isBlank(line))
            lines.append(line);
    if (lines.size() < 2)
        return std::nullopt;
    ParsedTable table;
    table.header = cellsOfLine(lines[0]);
    // One bad divider cell rejects the whole table. The number of divider cells is not compared
    // with the header; alignment() answers for columns beyond them.
    for (const QString &cell : cellsOfLine(lines[1])) {
        if (!re(dividerCellRe).match(cell).hasMatch())
            return std::nullopt;
        const bool starts = cell.startsWith(u':'), ends = cell.endsWith(u':');
        if (starts && ends)
            table.alignments.append(TableAlign::center);
        else if (ends)
            table.alignments.append(TableAlign::right);
        else if (starts)
            table.alignments.append(TableAlign::left);
        else
            table.alignments.append(std::nullopt);
    }
    for (qsizetype l = 2; l < lines.size(); ++l) {
        const QStringList cells = cellsOfLine(lines[l]);
        QStringList row;
        // The header sets the width: under three columns, a row holding only "a" becomes "a" and
        // two empty cells, and cells past the third are dropped.
        for (qsizetype i = 0; i < table.header.size(); ++i)
            row.append(i < cells.size() ? cells[i] : QString());
        table.rows.append(row);
    }
    return table;
}

QString plainCell(const QString &cell) {
    return stripMarkup(keepGroup(cell, linkRe, 1));
}

CellText readCell(const QString &cell) {
    // Text that already holds a marker character could not be told from the markers added below,
    // so such a cell is read without links.
    if (cell.contains(openMark) || cell.contains(closeMark))
        return {{}, plainCell(cell)};

    // Markdown links become marked labels, their targets kept in order.
    QList<PendingLink> marked;
    QString working;
    {
        qsizetype at = 0;
        auto it = re(linkRe).globalMatch(cell);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            working += QStringView(cell).mid(at, m.capturedStart() - at);
            working += openMark + m.captured(1) + closeMark;
            at = m.capturedEnd();
            const QRegularExpressionMatch t = re(targetRe).match(m.captured(0));
            // Recorded even when the address is empty, because the label has been given markers
            // and needs its place in the queue.
            marked.append({t.hasMatch() ? t.captured(1) : QString(), false});
        }
        working += QStringView(cell).mid(at);
    }

    // Pieces: marked labels whole, bare addresses marked in everything else.
    QList<PendingLink> ordered;
    QString text;
    qsizetype nextMarked = 0;
    qsizetype from = 0;
    // Labels are passed over whole, so a web address used as a label does not get a second pair of
    // markers. Bare links join the queue between the markdown ones, in the order of their markers.
    while (from < working.size()) {
        qsizetype to;
        if (working[from] == openMark) {
            to = working.indexOf(closeMark, from);
            to = to < 0 ? working.size() : to + 1;
            if (nextMarked < marked.size())
                ordered.append(marked[nextMarked++]);
            text += QStringView(working).mid(from, to - from);
        } else {
            to = working.indexOf(openMark, from);
            const qsizetype close = working.indexOf(closeMark, from);
            if (close >= 0 && (to < 0 || close + 1 < to))
                to = close + 1;
            if (to < 0)
                to = working.size();
            text += markBareUrls(working.mid(from, to - from), ordered);
        }
        from = to;
    }

    text = stripMarkup(text);

    CellText out;
    int start = -1; // none
    qsizetype index = 0;
    // Offsets are taken from the output, where the markers are absent: "go [here](u)" becomes "go
    // here" with a link at 3 to 7.
    for (const QChar c : std::as_const(text)) {
        if (c == openMark) {
            start = int(out.text.size());
        } else if (c == closeMark) {
            const int end = int(out.text.size());
            if (start >= 0 && index < ordered.size() && start < end && !ordered[index].url.isEmpty())
                out.links.append({start, end, ordered[index].url, ordered[index].bare});
            // Advances for a link that was left out too, or the later links would take the wrong
            // addresses.
            ++index;
            start = -1;
        } else {
            out.text += c;
        }
    }
    return out;
}

QString addTableRow(const QString &source) {
    QStringList lines = source.split(u'\n');
    // At least one cell, even when the first line yields none. Two columns give "|  |  |".
    const qsizetype columns = std::max<qsizetype>(1, cellsOfLine(lines[0]).size());
    const QString row = QStringLiteral("| ") + QStringList(columns, QString()).join(QStringLiteral(" | ")) +
                        QStringLiteral(" |");
    // Goes after the last line with content, so trailing blank lines stay below the new row; with
    // no such line after the first, it becomes the second line.
    qsizetype after = 0;
    for (qsizetype l = lines.size() - 1; l >= 1; --l) {
        if (!isBlank(lines[l])) {
            after = l;
            break;
        }
    }
    lines.insert(after + 1, row);
    return lines.join(u'\n');
}

QString appendCell(const QString &line, const QString &cell) {
    QString cut = line;
    const QRegularExpressionMatch m = re(trailingSpaceRe).match(cut);
    if (m.hasMatch())
        cut.truncate(m.capturedStart());
    // Follows the line's own style: "| a |" with "b" becomes "| a | b |", while "a" becomes "a |
    // b".
    if (re(closingPipeRe).match(cut).hasMatch())
        return cut + u' ' + cell + QStringLiteral(" |");
    return cut + QStringLiteral(" | ") + cell;
}

QString addTableColumn(const QString &source) {
    QStringList lines = source.split(u'\n');
    int seen = 0;
    for (QString &line : lines) {
        if (isBlank(line))
            continue;
        // Blank lines are not counted, so the title and the dashes go to the first two lines with
        // content, the ones parseTable takes as header and divider.
        line = appendCell(line, seen == 0 ? QStringLiteral("Column") : seen == 1 ? QStringLiteral("---") : QString());
        ++seen;
    }
    return lines.join(u'\n');
}

} // namespace stelvane::notes::tables
