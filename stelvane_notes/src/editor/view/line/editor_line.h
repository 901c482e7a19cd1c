#pragma once

#include "stelvane_notes/src/editor/view/line/line_spec.h"
#include "stelvane_notes/src/editor/view/line/paint_text.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace stelvane::notes::view {

// The box of an inline widget inside a line.
class LineChild {
public:
    virtual ~LineChild() = default;
    // Lays the child out within maxWidth; its size.
    virtual QSizeF layout(double maxWidth) = 0;
    virtual QSizeF size() const = 0;
    // Distance from its top to its alphabetic baseline, when it has one.
    virtual std::optional<double> baseline() const = 0;
    // Where the line puts it, in line coordinates.
    virtual void place(QPointF offset) = 0;
    virtual QPointF offset() const = 0;
    // Painted by the line unless it paints itself (a child widget).
    virtual void paint(QPainter &, QPointF) const {}
};

// One wrapped line of a document line.
struct VisualLine {
    int from = 0, to = 0; // body offsets
    double top = 0;
    double ascent = 0, descent = 0;
    double inkAscent = 0, inkDescent = 0;
    double paraTop = 0, paraBottom = 0, paraBaseline = 0;
    double contentTop() const { return top + ascent - inkAscent; }
    double contentBottom() const { return top + ascent + inkDescent; }
};

struct LineHit {
    int pos = 0;
    int side = 1;
    bool inside = false;
};

// A placeholder's size in the line: its alphabetic baseline lies `baseline`
// below its top.
struct PlaceholderDims {
    QSizeF size;
    std::optional<double> baseline;
};

// Lays out, paints and hit-tests one document line from its description.
class RenderEditorLine {
public:
    RenderEditorLine(int from, LineSpecRef desc, LineSelection selection = LineSelection::empty());
    ~RenderEditorLine();
    RenderEditorLine(const RenderEditorLine &) = delete;
    RenderEditorLine &operator=(const RenderEditorLine &) = delete;

    int from = 0;
    const LineSpec &desc() const { return *_spec; }
    const LineSpecRef &specRef() const { return _spec; }
    // A description that is not the same drops the painters and asks for layout.
    void setSpec(LineSpecRef desc);
    const LineSelection &selection() const { return _selection; }
    // True when the line must be painted again.
    bool setSelection(LineSelection selection);
    // One per widget segment, in segment order; not owned.
    void setChildren(std::vector<LineChild *> children) { _children = std::move(children); _needsLayout = true; }
    const std::vector<LineChild *> &children() const { return _children; }

    bool needsLayout() const { return _needsLayout; }
    // Lays the line out at a width (a non-finite width lays it out at minWidth).
    QSizeF layout(double width, double minWidth = 0);
    QSizeF size() const { return _size; }
    double dryHeight(double width);
    double maxIntrinsicWidth();
    std::optional<double> baselineDistance() const;
    void fontsChanged() { disposePainters(); _needsLayout = true; }

    void paint(QPainter &canvas, QPointF offset, double caretOpacity = 1.0);

    std::optional<QRectF> coordsAtPos(int pos, int side) const;
    QList<QRectF> rectsForRange(int from, int to, bool pastEnd = false) const;
    std::optional<LineHit> hitAt(QPointF point) const;
    // The child under a point and its widget segment.
    std::optional<std::pair<LineChild *, const Segment *>> widgetAt(QPointF point) const;

    const std::vector<VisualLine> &visualLines() const { return _visualLines; }
    const PaintText &paintText() const { return _text; }
    int hangEnd() const { return _hangEnd; }
    int lead() const { return _lead; }
    double contentLeft() const { return _contentLeft; }
    double contentWidth() const { return _contentWidth; }
    // The body painter's text (for tests).
    QString bodyText() const;
    int forcedBreakCount() const { return int(_text.forced().size()); }
    int bodyLayouts() const { return _bodyLayouts; }

    // May a line of the paint text end at paint offset pos.
    static bool mayBreakAt(const PaintText &text, int pos) { return mayBreak(text.text(), pos); }

private:
    struct Painter;
    struct Raised {
        std::unique_ptr<QTextLayout> painter;
        QPointF offset;
        RunLookRef run;
    };

    const PaintText &basePaintText();
    void disposePainters();
    std::vector<PlaceholderDims> widgetDims();
    std::vector<int> widgetPaintOffsets(const PaintText &text) const;
    std::unique_ptr<Painter> makePainter(const PaintText &text, int from, int to, bool lead,
                                         std::optional<QColor> ink, bool placeholders,
                                         const std::vector<PlaceholderDims> &dims, double maxWidth) const;
    std::vector<int> lineEnds(const Painter &painter, int limit, const PaintText &text, int offset) const;
    std::optional<int> lateBreak(const PaintText &text, const std::vector<int> &ends, int offset) const;
    std::unique_ptr<Painter> bodyWithBreaks(PaintText &text, const std::vector<PlaceholderDims> &dims, double width,
                                            std::vector<int> &ends);
    int lineOfPaint(int bodyPos, int side) const;
    void takeRunHeights(VisualLine &vl, int i) const;
    void placeChildren();
    void layRaisedRuns();
    void paintSelectedInk(QPainter &canvas, QPointF offset, const QList<QRectF> &selected);
    // The runs' paints over the words; their pixel work is asked for ahead,
    // to be done together.
    std::optional<QList<QRectF>> overBoxes(const QPainter &canvas, size_t segment, QPointF offset) const;
    void prepareOverWords(const QPainter &canvas, QPointF offset, looks::PaintWork &work) const;
    void paintOverWords(QPainter &canvas, QPointF offset);
    int toBody(int paint) const { return paint - _hangEnd + _lead; }
    int fromBody(int body) const { return body - _lead + _hangEnd; }
    const looks::RunLook &runOf(const Segment *seg) const;
    // A text segment's boxes on its visual lines, kept until the next layout.
    const QList<QRectF> &runBoxes(size_t segment) const;
    QList<QRectF> paintedRunBoxes(const QPainter &canvas, size_t segment, QPointF offset) const;
    void addRect(QList<QRectF> &rects, const VisualLine &line, double left, double right) const;
    void drawBodyLines(QPainter &canvas, QPointF offset, const Painter &painter) const;

    LineSpecRef _spec;
    LineSelection _selection;
    std::vector<LineChild *> _children;
    bool _needsLayout = true;

    std::optional<PaintText> _baseText;
    PaintText _text;
    bool _hasText = false;
    std::unique_ptr<Painter> _body;
    std::unique_ptr<Painter> _marker;
    mutable std::unique_ptr<Painter> _inked;
    std::vector<Raised> _raised;
    std::vector<PlaceholderDims> _dims; // per widget segment
    std::optional<PlaceholderDims> _leadDims;
    int _hangEnd = 0;
    int _lead = 0;
    double _contentLeft = 0;
    double _contentWidth = 0;
    double _laidWidth = -1;
    std::vector<VisualLine> _visualLines;
    std::vector<int> _ends;
    QSizeF _size;
    std::unique_ptr<Painter> _dryPainter;
    PaintText _dryText;
    std::vector<int> _dryEnds;
    double _dryWidth = -1;
    int _dryLines = 1;
    int _bodyLayouts = 0;
    mutable std::vector<std::optional<QList<QRectF>>> _runBoxes; // per segment
};

// The advance U+FFFC gets in a placeholder format of a width (for tests).
double placeholderAdvance(double width, double height);

} // namespace stelvane::notes::view
