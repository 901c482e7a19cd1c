#pragma once

#include "stelvane_notes/src/editor/state/view_like.h"
#include "stelvane_notes/src/editor/view/decoration.h"
#include "stelvane_notes/src/editor/view/line/editor_line.h"
#include "brisomar/src/tokens/text_style.h"

#include <memory>

namespace stelvane::notes::view {

// The hint an empty editor shows after position 0.
class PlaceholderWidget : public EditorWidget {
public:
    explicit PlaceholderWidget(QString hint) : hint(std::move(hint)) {}
    QString hint;
    bool eq(const EditorWidget &other) const override {
        return hint == static_cast<const PlaceholderWidget &>(other).hint;
    }
    // One line in the parent's font, in the palette's placeholder colour;
    // not an accessible element (the hint is the editor's description).
    QWidget *build(QWidget *parent) const override;
};

// Decorations showing the hint while the document is empty.
Extension placeholder(const QString &hint);

// The height of a block brought to whole lines of the grid: the nearest
// whole number of lines (counted at the line height rounded to a pixel)
// times the unrounded line height; the child's own height when the
// rounded line height is not positive.
double gridHeight(double childHeight, double lineHeight);

// Where a plain text child's baseline sits below the top of a grid line, or
// none (the child is then centred): only for a text that is not made of spans
// (plainText set), whose style sets a font size, on a positive line height,
// at a device pixel ratio other than exactly 1.
std::optional<double> pageBaseline(const brisomar::TextStyle *plainText, double lineHeight, double ratio);

// A box that takes whole grid lines around one child and sets the child on
// a given baseline (distance from the box's top), or centres it.
class LineGridBox : public LineChild {
public:
    LineGridBox(std::unique_ptr<LineChild> child, double lineHeight, std::optional<double> baseline = {});
    void setLineHeight(double lineHeight);
    void setBaseline(std::optional<double> baseline);
    bool needsLayout() const { return _needsLayout; }

    QSizeF layout(double maxWidth) override;
    QSizeF size() const override { return _size; }
    std::optional<double> baseline() const override;
    void place(QPointF offset) override;
    QPointF offset() const override { return _offset; }
    void paint(QPainter &painter, QPointF at) const override;
    LineChild &child() { return *_child; }

private:
    std::unique_ptr<LineChild> _child;
    double _lineHeight;
    std::optional<double> _baseline;
    QSizeF _size;
    QPointF _offset;
    double _childTop = 0;
    bool _needsLayout = true;
};

} // namespace stelvane::notes::view
