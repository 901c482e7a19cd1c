// The grid of a drawn table: column widths between the widest unbreakable
// piece and the whole cell, rows set in their columns, rules on device pixels.
#include "stelvane_notes/src/editor/tables/table_layout.h"

#include <QHash>
#include <QPainter>
#include <QTextLine>

#include <cmath>

namespace stelvane::notes::tables {
namespace {

// Added before a floor so that a value just under a whole number through floating-point error
// still counts as that number: 1.9999999 floors to 2.
constexpr double kSlack = 0.000001;

// Fallback for breakPieces when the break rule gives no answer. It takes one UTF-16 unit;
// surrogate halves lie outside these ranges, so a surrogate pair does not count as wide.
bool wide(int c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

// The width of a text set as one line, floored to 1/64.
double oneLineWidth(const QString &text, const WordsFace &face) {
    QTextLayout layout(text, face.style().font(face.fontSize()));
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e7);
    layout.endLayout();
    return looks::layoutUnitFloor(line.isValid() ? line.naturalTextWidth() : 0);
}

WordsStyle linkStyle(const WordsStyle &base, const CellLink &link, const TableLook &look) {
    WordsStyle style = base;
    style.color = link.bare ? look.bareLinkColor : look.linkColor;
    style.underline = !link.bare;
    return style;
}

} // namespace

// Compares the whole look. A field added to TableLook must be added here too, or
// BrenikTable::setInputs would keep a layout made with the old value.
bool TableLook::same(const TableLook &o) const {
    return headerFace.same(o.headerFace) && bodyFace.same(o.bodyFace) && insetAcross == o.insetAcross &&
           insetDown == o.insetDown && rule == o.rule && widestColumn == o.widestColumn && ruleColor == o.ruleColor &&
           headerFill == o.headerFill && screenDpr == o.screenDpr && linkColor == o.linkColor &&
           bareLinkColor == o.bareLinkColor;
}

std::optional<CellLink> DrawnCell::linkAt(QPointF point) const {
    // The cell's rectangle is tested first, so the sideways tolerance below cannot reach into a
    // neighbouring cell.
    if (!words || links.isEmpty() || !rect.contains(point))
        return std::nullopt;
    const QList<QList<QRectF>> &rects = words->linkRects();
    // Links and rectangle lists share their index, because setRows makes one run per link in the
    // same order. The rectangles are relative to the words, hence the shift by origin.
    for (qsizetype i = 0; i < std::min(links.size(), rects.size()); ++i)
        for (const QRectF &r : rects[i]) {
            const QRectF at = r.translated(origin);
            // A link from x 20 to 60 answers from 17 up to, but not including, 63. Where two
            // tolerances overlap, the earlier link wins. The half-open vertical test gives the
            // border between two lines to the lower one.
            if (point.x() >= at.left() - 3 && point.x() < at.right() + 3 && point.y() >= at.top() &&
                point.y() < at.bottom())
                return links[i];
        }
    return std::nullopt;
}

// Splits at spaces and tabs, which are dropped, and between characters where a line may break. The
// widest piece then sets how narrow measure lets a body column become.
QStringList TableLayout::breakPieces(const QString &text) {
    QStringList pieces;
    QString piece;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u' ' || c == u'\t') {
            if (!piece.isEmpty())
                pieces.append(piece);
            piece.clear();
            continue;
        }
        piece += c;
        if (i + 1 >= text.size())
            break;
        const QChar n = text[i + 1];
        if (n == u' ' || n == u'\t')
            continue;
        const int prev = i > 0 ? text[i - 1].unicode() : -1;
        const std::optional<bool> breaks = looks::line_breaks::blinkBreaks(prev, c.unicode(), n.unicode());
        // An answer from blinkBreaks is final; without one, a break is allowed next to a wide
        // character on either side.
        if (breaks ? *breaks : (wide(c.unicode()) || wide(n.unicode()))) {
            pieces.append(piece);
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

double TableLayout::deviceRule(double dpr) {
    // At dpr 1.5 this gives one device pixel, 1 / 1.5 = 0.667; at dpr 2 it gives two, 2 / 2 = 1.
    // Below dpr 1 the lower bound keeps the rule one device pixel thick.
    return std::max(1.0, std::floor(dpr + kSlack)) / dpr;
}

double TableLayout::deviceFloor(double length, double dpr) {
    return std::floor(length * dpr * 64 + kSlack) / 64 / dpr;
}

TableLayout::TableLayout(const QList<QStringList> &rows, const QList<std::optional<TableAlign>> &aligns,
                         TableLook look, const LinksOf &linksOf, double width)
    : _look(std::move(look)), _width(width) {
    // The header row fixes the column count: extra cells in longer rows are left out, and no rows
    // means no columns.
    const qsizetype columns = rows.isEmpty() ? 0 : rows[0].size();
    QList<double> minimum(columns), natural(columns);
    measure(rows, minimum, natural);

    const double r = _look.rule;
    double sMin = 0, sNat = 0;
    for (qsizetype c = 0; c < columns; ++c) {
        sMin += minimum[c];
        sNat += natural[c];
    }
    // The table takes its natural width up to the space given, but not less than its minimum or
    // about 0.6 of that space. The minimum wins over the space, so a table may be wider than
    // width.
    const double target = std::max({std::min(sNat, width - r), sMin, looks::layoutUnitFloor(0.6 * width) - r});
    QList<double> widths(columns);
    for (qsizetype c = 0; c < columns; ++c) {
        // Spare room is shared in proportion to natural widths; a shortage is spread between
        // minimum and natural. With minimums 60 and 140, naturals 100 and 300 and a target of 300,
        // half of the span of 200 is available, giving 80 and 220.
        if (target >= sNat)
            widths[c] = natural[c] + (sNat > 0 ? natural[c] * (target - sNat) / sNat : 0);
        else if (sNat - sMin > 0)
            widths[c] = minimum[c] + (natural[c] - minimum[c]) * (target - sMin) / (sNat - sMin);
        else
            widths[c] = minimum[c];
    }
    // Edges are the centres of the rules, so the first lies half a rule in. Each later edge starts
    // from the one before it as already rounded, and setRows needs them all in place.
    _columnEdges.append(r / 2);
    for (qsizetype c = 0; c < columns; ++c)
        _columnEdges.append(looks::layoutUnit(_columnEdges.back() + widths[c]));
    setRows(rows, aligns, linksOf, widths);
}

TableLayout::~TableLayout() { dispose(); }

void TableLayout::measure(const QList<QStringList> &rows, QList<double> &minimum, QList<double> &natural) const {
    // Both insets plus half a rule on each side. Columns start from this, so one with no text
    // still has its padding.
    const double c = 2 * _look.insetAcross + _look.rule;
    for (qsizetype i = 0; i < minimum.size(); ++i)
        minimum[i] = natural[i] = c;
    // The key is the piece alone, which holds because just body pieces, in the one body face, are
    // stored here.
    QHash<QString, double> pieceWidths;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const WordsFace &face = row == 0 ? _look.headerFace : _look.bodyFace;
        for (qsizetype col = 0; col < minimum.size() && col < rows[row].size(); ++col) {
            const QString &text = rows[row][col];
            if (text.isEmpty())
                continue;
            const double textWidth = oneLineWidth(text, face);
            double pieceWidth = textWidth;
            // Header cells are set as one line, so their minimum stays the full text width; body
            // cells can shrink to their widest piece.
            if (row > 0) {
                pieceWidth = 0;
                for (const QString &piece : breakPieces(text)) {
                    auto it = pieceWidths.find(piece);
                    if (it == pieceWidths.end())
                        it = pieceWidths.insert(piece, oneLineWidth(piece, _look.bodyFace));
                    pieceWidth = std::max(pieceWidth, *it);
                }
            }
            // The cap applies to the minimum too: with a widest column of 300, a piece of 500 asks
            // for 300 and has to break inside.
            minimum[col] = std::max(minimum[col], std::min(pieceWidth + c, _look.widestColumn));
            natural[col] = std::max(natural[col], std::min(textWidth + c, _look.widestColumn));
        }
    }
}

void TableLayout::setRows(const QList<QStringList> &rows, const QList<std::optional<TableAlign>> &aligns,
                          const LinksOf &linksOf, const QList<double> &widths) {
    const double r = _look.rule, c = 2 * _look.insetAcross + r;
    _rowEdges.append(r / 2);
    for (qsizetype row = 0; row < rows.size(); ++row) {
        QList<DrawnCell> cells;
        int lines = 0;
        for (qsizetype col = 0; col < widths.size(); ++col) {
            DrawnCell cell;
            cell.row = int(row);
            cell.column = int(col);
            cell.text = col < rows[row].size() ? rows[row][col] : QString();
            cell.align = col < aligns.size() ? aligns[col] : std::nullopt;
            cell.links = linksOf ? linksOf(int(row), int(col)) : QList<CellLink>{};
            if (!cell.text.isEmpty()) {
                const WordsFace &face = row == 0 ? _look.headerFace : _look.bodyFace;
                SetWords::Options options;
                // One run per link, in link order, keeps the link rectangles matched to cell.links
                // for DrawnCell::linkAt.
                for (const CellLink &link : cell.links)
                    options.runs.append({link.start, linkStyle(face.style(), link, _look), link.end});
                if (row > 0) {
                    // Measured widths were floored to 1/64, about 0.016, so the extra 0.05 keeps
                    // text that just fits its column from wrapping.
                    options.width = std::max(0.0, widths[col] - c) + 0.05;
                    options.align = cell.align == TableAlign::center ? Qt::AlignHCenter
                                    : cell.align == TableAlign::right ? Qt::AlignRight
                                                                      : Qt::AlignLeft;
                }
                cell.words = std::make_shared<SetWords>(cell.text, face, options);
                lines = std::max(lines, cell.words->lines());
            }
            cells.append(std::move(cell));
        }
        // The tallest cell sets the row height, and the header counts in body line heights too.
        // Two lines of 20 with insetDown 6 and a rule of 1 take 40 + 12 + 1 = 53; a row without
        // text keeps its insets and rule.
        const double content = lines * _look.bodyFace.lineHeight();
        _rowEdges.append(_rowEdges.back() + content + 2 * _look.insetDown + r);
        _cells.append(std::move(cells));
    }
    for (QList<DrawnCell> &row : _cells)
        for (DrawnCell &cell : row) {
            cell.rect = QRectF(QPointF(_columnEdges[cell.column], _rowEdges[cell.row]),
                               QPointF(_columnEdges[cell.column + 1], _rowEdges[cell.row + 1]));
            if (!cell.words)
                continue;
            double x = _columnEdges[cell.column] + r / 2 + _look.insetAcross;
            // Header words have no wrap width to align within, so they are moved here. In a column
            // of 100 with c 17 and words 43 wide, 40 is free: centre moves them by 20, right by
            // 40. Body words were aligned by SetWords.
            if (cell.row == 0) {
                const double free = widths[cell.column] - c - cell.words->width();
                if (free > 0 && cell.align == TableAlign::center)
                    x += free / 2;
                else if (free > 0 && cell.align == TableAlign::right)
                    x += free;
            }
            cell.origin = QPointF(x, _rowEdges[cell.row] + r / 2 + _look.insetDown);
        }
    _size = QSizeF(_columnEdges.back() + r / 2, _rowEdges.back() + r / 2);
}

std::optional<CellLink> TableLayout::linkAt(QPointF point) const {
    for (const QList<DrawnCell> &row : _cells)
        for (const DrawnCell &cell : row)
            if (const auto link = cell.linkAt(point))
                return link;
    return std::nullopt;
}

void TableLayout::paint(QPainter &canvas, QPointF offset, QPointF shift) const {
    // A row and a column must exist before _rowEdges[1] and the last column edge bound a header
    // band. The band is painted first so that words and rules lie over it.
    if (_look.headerFill && !_cells.isEmpty() && _columnEdges.size() > 1)
        canvas.fillRect(QRectF(QPointF(_columnEdges.front(), _rowEdges[0]), QPointF(_columnEdges.back(), _rowEdges[1]))
                            .translated(offset),
                        *_look.headerFill);
    for (const QList<DrawnCell> &row : _cells)
        for (const DrawnCell &cell : row)
            if (cell.words)
                cell.words->paint(canvas, offset + cell.origin, shift);

    const double dpr = _look.screenDpr, r = _look.rule;
    // Rules are rounded to device pixels in window position, then moved back by shift. At dpr 1.5
    // a position of 10.4 becomes 15.6, rounds to 16 and is drawn at 10.667.
    const auto dev = [dpr](double v) { return std::floor(v * dpr + 0.5); };
    const double L = dev(shift.x() + offset.x()), R = dev(_size.width() + offset.x() + shift.x());
    const double T = dev(shift.y() + offset.y()), B = dev(_size.height() + offset.y() + shift.y());
    canvas.save();
    // Antialiasing would soften the edges of these fills; restore brings the painter's own hint
    // back.
    canvas.setRenderHint(QPainter::Antialiasing, false);
    for (double x : _columnEdges) {
        const double X = dev(x + offset.x() - r / 2 + shift.x());
        canvas.fillRect(QRectF(X / dpr - shift.x(), T / dpr - shift.y(), r, (B - T) / dpr), _look.ruleColor);
    }
    for (double y : _rowEdges) {
        const double Y = dev(y + offset.y() - r / 2 + shift.y());
        canvas.fillRect(QRectF(L / dpr - shift.x(), Y / dpr - shift.y(), (R - L) / dpr, r), _look.ruleColor);
    }
    canvas.restore();
}

// Frees the text layouts but keeps the cells, edges and size. Copies of a cell share its words, so
// they lose their layouts too; painting afterwards draws the band and rules without words.
void TableLayout::dispose() {
    for (QList<DrawnCell> &row : _cells)
        for (DrawnCell &cell : row)
            if (cell.words)
                cell.words->dispose();
}

} // namespace stelvane::notes::tables
