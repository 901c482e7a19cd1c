/*
 * Shows a hint in an empty editor and fits block children to the line grid. The hint is a
 * decoration recomputed on document changes. LineGridBox rounds its child's height with gridHeight
 * and shifts the child inside the box; layout() has to run before baseline(), place() and paint(),
 * which all use the shift it stores.
 */
#include "stelvane_notes/src/editor/view/placeholder.h"

#include "brisomar/src/tokens/line_box.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace stelvane::notes::view {

namespace {

class HintLabel : public QWidget {
public:
    HintLabel(QString hint, QWidget *parent) : QWidget(parent), _hint(std::move(hint)) {
        // Lets a click on the hint reach the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override {
        const QFontMetrics m(font());
        return {m.horizontalAdvance(_hint) + 1, m.height()};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _hint);
    }

private:
    QString _hint;
};

} // namespace

QWidget *PlaceholderWidget::build(QWidget *parent) const { return new HintLabel(hint, parent); }

Extension placeholder(const QString &hint) {
    // Built once and captured below, so recomputing hands out the same set and widget.
    const RangeSetRef shown =
        Decoration::set({Decoration::widgetAt(std::make_shared<PlaceholderWidget>(hint), 1)->range(0)});
    return EditorViewLike::decorations().compute({Dependency::doc()}, [shown](const EditorState &state) {
        return DecorationSource(state.doc()->length() == 0 ? shown : Decoration::none());
    });
}

double gridHeight(double childHeight, double lineHeight) {
    const double whole = std::round(lineHeight);
    if (whole <= 0)
        return childHeight;
    // With a line height of 19.6, counted as 20, a child of 45 is 2.25 lines, so 2, and gets 39.2.
    return std::round(childHeight / whole) * lineHeight;
}

std::optional<double> pageBaseline(const brisomar::TextStyle *plainText, double lineHeight, double ratio) {
    // Written as a negated comparison so that NaN is turned away too.
    if (!plainText || !plainText->fontSize || !(lineHeight > 0) || ratio == 1)
        return std::nullopt;
    return brisomar::leadedBaseline(*plainText, lineHeight, ratio);
}

LineGridBox::LineGridBox(std::unique_ptr<LineChild> child, double lineHeight, std::optional<double> baseline)
    : _child(std::move(child)), _lineHeight(lineHeight), _baseline(baseline) {}

void LineGridBox::setLineHeight(double lineHeight) {
    // Only marks the box; the new height takes effect at the next layout().
    if (lineHeight != _lineHeight) {
        _lineHeight = lineHeight;
        _needsLayout = true;
    }
}

void LineGridBox::setBaseline(std::optional<double> baseline) {
    if (baseline != _baseline) {
        _baseline = baseline;
        _needsLayout = true;
    }
}

QSizeF LineGridBox::layout(double maxWidth) {
    // The child goes first, since its height and baseline decide the rest.
    const QSizeF child = _child->layout(maxWidth);
    _size = QSizeF(std::min(child.width(), maxWidth), gridHeight(child.height(), _lineHeight));
    const std::optional<double> childBaseline = _child->baseline();
    // A baseline of 15 over a child's 12 puts the child 3 down. Centring a child of 45 in 39.2
    // gives -2.9, so it overhangs both edges equally.
    _childTop = _baseline && childBaseline ? *_baseline - *childBaseline : (_size.height() - child.height()) / 2;
    _needsLayout = false;
    return _size;
}

std::optional<double> LineGridBox::baseline() const {
    if (const std::optional<double> b = _child->baseline())
        return _childTop + *b;
    return std::nullopt;
}

void LineGridBox::place(QPointF offset) {
    _offset = offset;
    // The box keeps the plain offset and only the child gets the shift; paint() adds the same
    // shift.
    _child->place(offset + QPointF(0, _childTop));
}

void LineGridBox::paint(QPainter &painter, QPointF at) const { _child->paint(painter, at + QPointF(0, _childTop)); }

} // namespace stelvane::notes::view
