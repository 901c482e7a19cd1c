#pragma once

#include "stelvane_notes/src/editor/maths/formula.h"
#include "stelvane_notes/src/editor/maths/typeset.h"
#include "stelvane_notes/src/editor/state/state.h"
#include "stelvane_notes/src/editor/view/decoration.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}
namespace stelvane::notes::view {
class EditorView;
}

namespace stelvane::notes::maths {

// The line box of a face at a size: extent above and below the baseline,
// snapped to the 1/64 px grid and to device pixels like a text line.
struct LineBox {
    double above = 0, below = 0;
};
LineBox inlineBox(double devicePixelRatio, double ascent, double descent, double size, double lineHeight);

// The size a formula is typeset at in text of a size.
double formulaSize(double textSize, bool display);
// The box a readable formula takes in text of a size.
LineBox formulaLineBox(double devicePixelRatio, double size, bool display, bool letterInLine);

// A laid-out line of formula children (the formula, its tag or its row labels, or wrap parts).
struct MathsChild {
    double width = 0, height = 0, baseline = 0; // baseline from the top
    std::optional<std::vector<double>> rowBaselines; // an equation array's rows, from the top
};
struct MathsLineLayout {
    std::vector<QPointF> offsets; // top-left of each child
    double width = 0, height = 0, baseline = 0;
    bool clip = false;
};
MathsLineLayout layoutMathsLine(double above, double below, bool tagged, const std::optional<std::vector<int>> &rows,
                                const std::vector<MathsChild> &children, double minWidth, double maxWidth);

// The dots of a dotted underline under one line of text.
std::vector<QRectF> underlineDots(const QRectF &lineBox, double baseline, double fontSize);
double underlineThickness(double fontSize);

// The label of one row of a numbered equation array: its own tag, or the
// next equation number counted from the display's first.
struct RowLabel {
    int row = 0;
    MathNodeRef own;
    int number = 0;
};
std::vector<RowLabel> rowLabels(const Formula &formula, int first);

// Where a formula stands in a note: which wrap part it draws (all when
// none), its whole source, whether a press opens it, whether it is a block.
struct MathsPlace {
    std::optional<int> part;
    QString source;
    bool opens = false, block = false;
};

// Where pressing the formula at pos opens its source: a block's opening
// fence line's end, an inline formula's start; pos itself off a formula.
int _placeAt(const EditorState &state, int pos);
// The same from a point in the view's frame; none off the text.
std::optional<int> _placeOf(view::EditorView &view, QPointF point);

// The drawn formula shown in place of its source: the typeset formula on the
// text's line grid, display equations numbered at the right edge, or the
// source in a small monospace face with a dotted underline when unreadable.
class DrawnMaths : public QWidget,
                   public view::InlineBaseline,
                   public view::InlineRun,
                   public view::SidewaysScroll,
                   public view::HeldPress {
    Q_OBJECT
public:
    DrawnMaths(QString tex, bool display, int number, double textSize, QColor color, QColor quietColor,
               QWidget *parent = nullptr, MathsPlace place = {});
    ~DrawnMaths() override;

    const FormulaRef &formula() const { return _formula; }
    double baseline() const { return _layout.baseline; }
    double baselineOffset() const override;
    void takeRun(const std::shared_ptr<const looks::RunLook> &run) override;
    const MathsPlace &place() const { return _place; }
    int shownParts() const { return int(_boxes.size()); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    double sidewaysScroll() const override { return scrolled(); }
    void setSidewaysScroll(double x) override;
    // A long touch: opens the source where a press would, or tells why an
    // unreadable formula could not be drawn.
    bool pressHeld(QPointF point) override;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void build();
    void heldDown(QPointF point);
    // Opens the source at the place a press at a point stands for; false off it.
    bool openAt(QPointF point);
    std::optional<int> pressedPlace(QPointF point) const;
    QString shownSource() const;
    double leading() const;
    // A block's inset on either side: the look's gutter.
    double gutter() const;
    // What a display draws within its inset: the formula with its labels, or the source lines.
    double shownWidth() const;
    // How far a display wider than its inset is scrolled, kept within its width.
    double scrolled() const;

    QString _tex;
    bool _display;
    int _number;
    double _textSize;
    QColor _color, _quiet;
    FormulaRef _formula;
    std::vector<MathBox> _boxes; // the formula, then its tag or row labels
    MathsLineLayout _layout;
    double _padding = 0;
    MathsPlace _place;
    std::shared_ptr<const looks::RunLook> _run;
    double _buffer = 0, _bufferBelow = 0; // a display line's empty lines above and below
    QPointer<Timer> _hold;
    double _scrollX = 0;
};

// The panel a long press on an unreadable formula opens.
inline constexpr const char *kMathsPanel = "cm-mathsPanel";

// What a note shows in place of a formula's source: equal when all seven
// values are; builds a DrawnMaths in the text's size and ink.
class MathsWidget : public view::EditorWidget {
public:
    QString tex;
    bool display = false, opens = false, block = false;
    int number = 0;
    QString source;
    std::optional<int> part;

    bool eq(const view::EditorWidget &other) const override;
    QWidget *build(QWidget *parent) const override;
    std::optional<QString> className() const override {
        return display ? QStringLiteral("cm-mathsBlock") : QStringLiteral("cm-mathsInline");
    }
};

} // namespace stelvane::notes::maths
