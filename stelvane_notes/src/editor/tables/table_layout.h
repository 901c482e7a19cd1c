#pragma once

#include "stelvane_notes/src/editor/commands/tables.h"
#include "stelvane_notes/src/editor/looks/face_metrics.h"
#include "stelvane_notes/src/editor/looks/line_breaks.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace stelvane::notes::tables {

using looks::WordsStyle;

// The face words are set in; ascent and descent snapped to device pixels.
class WordsFace {
public:
    WordsFace(WordsStyle style, double lineHeight, double dpr);

    const WordsStyle &style() const { return _style; }
    double fontSize() const { return _fontSize; }
    double lineHeight() const { return _lineHeight; }
    double dpr() const { return _dpr; }
    double ascent() const { return _ascent; }
    double descent() const { return _descent; }
    bool same(const WordsFace &other) const;

    // Ascent and descent from per-unit metrics (exposed for tests).
    static std::pair<double, double> snapMetrics(double ascentPerUnit, double descentPerUnit, double size, double dpr);

private:
    WordsStyle _style;
    double _fontSize;
    double _lineHeight;
    double _dpr;
    double _ascent = 0;
    double _descent = 0;
};

// A range of the text drawn in its own style.
struct WordsRun {
    int from = 0;
    WordsStyle style;
    int to = 0;
};

using looks::BreakFix;
// prev is -1 at the start of the text.
using BreakRule = std::function<BreakFix(int prev, int a, int b)>;
// The editor's line-break rule (the same as its lines').
BreakRule defaultBreakRule();

// Text plus the format ranges of its runs.
struct StyledText {
    QString text;
    QTextCharFormat parent;                   // the face's style
    QList<QTextLayout::FormatRange> children; // positions relative to the range's start
};

// One piece of cell text set on a fixed line pitch, baselines on whole pixels.
class SetWords {
public:
    struct Options {
        Qt::Alignment align = Qt::AlignLeft;
        QList<WordsRun> runs;
        std::optional<double> width; // wrap at this width; none: one line
        BreakRule breakRule = defaultBreakRule();
    };
    struct Line {
        double baseline; // whole pixels, from the top of the line's layout
        double left;
        QTextLayout *painter;
        double to; // unsnapped baseline y in the cell text box
    };

    SetWords(QString text, WordsFace face, Options options);
    SetWords(QString text, WordsFace face) : SetWords(std::move(text), std::move(face), Options{}) {}
    ~SetWords();
    SetWords(const SetWords &) = delete;
    SetWords &operator=(const SetWords &) = delete;

    const QString &text() const { return _text; }
    const WordsFace &face() const { return _face; }
    int lines() const { return _lines; }
    double width() const { return _width; }
    const QList<Line> &lineRecords() const { return _records; }
    const QList<QList<QRectF>> &linkRects() const { return _linkRects; }
    QTextLayout *mainLayout() const { return _main.get(); }

    // Where each line's layout is drawn.
    QList<QPointF> paintPositions(QPointF origin, QPointF shift) const;
    void paint(QPainter &canvas, QPointF origin, QPointF shift) const;
    void dispose();

    // The styled text of [start, end) of the (fixed) text.
    static StyledText styledText(const QString &text, const WordsFace &face, const QList<WordsRun> &runs, int start,
                                 int end);

private:
    QString _text;
    WordsFace _face;
    int _lines = 0;
    double _width = 0;
    QList<Line> _records;
    QList<QList<QRectF>> _linkRects;
    std::unique_ptr<QTextLayout> _main;
    std::vector<std::unique_ptr<QTextLayout>> _own; // per-line layouts
};

// Line height for a font size, floored to 1/64 of a device pixel.
double blinkLineHeight(double factor, double size, double dpr);

} // namespace stelvane::notes::tables

namespace stelvane::notes::tables {

// Every measure and colour a drawn table needs, snapped to device pixels.
struct TableLook {
    WordsFace headerFace;
    WordsFace bodyFace;
    double insetAcross = 0;
    double insetDown = 0;
    double rule = 1;
    double widestColumn = 1e9;
    QColor ruleColor = {};
    std::optional<QColor> headerFill = {}; // none: no header band
    double screenDpr = 1;
    QColor linkColor = {};
    QColor bareLinkColor = {};

    bool same(const TableLook &other) const;
};

// One cell of the grid; short rows get empty cells.
struct DrawnCell {
    int row = 0, column = 0;
    QString text;
    std::optional<TableAlign> align;
    QList<CellLink> links;
    QRectF rect;
    std::shared_ptr<SetWords> words; // none for an empty text
    QPointF origin;

    std::optional<CellLink> linkAt(QPointF point) const;
};

// The column and row edges of one table, its set cell texts and its size.
class TableLayout {
public:
    using LinksOf = std::function<QList<CellLink>(int row, int column)>;
    TableLayout(const QList<QStringList> &rows, const QList<std::optional<TableAlign>> &aligns, TableLook look,
                const LinksOf &linksOf, double width);
    ~TableLayout();
    TableLayout(const TableLayout &) = delete;
    TableLayout &operator=(const TableLayout &) = delete;

    const TableLook &look() const { return _look; }
    double width() const { return _width; }
    const QList<QList<DrawnCell>> &cells() const { return _cells; }
    const QList<double> &columnEdges() const { return _columnEdges; }
    const QList<double> &rowEdges() const { return _rowEdges; }
    QSizeF size() const { return _size; }

    std::optional<CellLink> linkAt(QPointF point) const;
    // shift: the painted layer's screen position less the paint coordinates.
    void paint(QPainter &canvas, QPointF offset, QPointF shift) const;
    void dispose();

    // The unbreakable pieces of a text.
    static QStringList breakPieces(const QString &text);
    // A rule's width: whole device pixels, at least one, in logical pixels.
    static double deviceRule(double dpr);
    // Floored to 1/64 of a device pixel.
    static double deviceFloor(double length, double dpr);

private:
    void measure(const QList<QStringList> &rows, QList<double> &minimum, QList<double> &natural) const;
    void setRows(const QList<QStringList> &rows, const QList<std::optional<TableAlign>> &aligns,
                 const LinksOf &linksOf, const QList<double> &widths);

    TableLook _look;
    double _width = 0;
    QList<QList<DrawnCell>> _cells;
    QList<double> _columnEdges, _rowEdges;
    QSizeF _size;
};

} // namespace stelvane::notes::tables
