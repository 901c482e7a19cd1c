#pragma once

#include "stelvane_view/element.h"
#include "stelvane_view/view.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <vector>

class QGridLayout;
class QVBoxLayout;

namespace stelvane::view {

// How a row or column lays out: the gap between children, the padding
// around them (start and end follow the layout direction) and where
// children sit across (stretched by default: a row's children are as high
// as its tallest; baseline: a row's texts on one alphabetic baseline).
struct Flex {
    enum class Cross { stretch, start, center, end, baseline };
    Flex(int gap = 0, Insets padding = {}, Cross cross = Cross::stretch) : gap(gap), padding(padding), cross(cross) {}
    int gap = 0;
    Insets padding;
    Cross cross = Cross::stretch;
    bool operator==(const Flex &) const = default;
};

Element column(QString key, std::vector<Element> children, Flex flex);
Element row(QString key, std::vector<Element> children, Flex flex);
// Empty room of a fixed length along the row or column it is in.
Element gap(int length);
// Room around one child.
Element padded(QString key, Insets padding, Element child);
// The child at its natural size (at most the box's), placed by alignment
// inside the box (leading and trailing follow the layout direction).
Element align(QString key, Qt::Alignment alignment, Element child);
Element center(QString key, Element child);
// A row no higher than its tallest child, every child stretched to that.
Element intrinsicHeight(Element rowElement);
// Content chosen by the width the element is given: band is how many of
// breakpoints (ascending) the width exceeds, so {960} gives band 1 above
// 960. build runs again when the band changes (or the parent rebuilds).
Element byWidth(QString key, std::vector<int> breakpoints, std::function<Element(int band, int width)> build);
// Children in lines that wrap, gap apart along a line and lineGap apart
// between lines; alignment places each line (start, centre or end).
Element wrap(QString key, std::vector<Element> children, int gap = 0, int lineGap = 0,
             Qt::Alignment alignment = Qt::AlignLeading);
// Children in a grid of columns, filled row by row; columnStretch gives
// each column's share of the width (equal shares when empty).
struct GridOptions {
    int columns = 2;
    int gap = 0;
    int rowGap = 0;
    std::vector<int> columnStretch;
    Insets padding; // inside the grid, where its children's shadows fall
    bool operator==(const GridOptions &) const = default;
};
Element grid(QString key, std::vector<Element> children, GridOptions options);
// Only the child at index shows (tabs); the others keep their widgets and
// state, hidden. The box is as big as its biggest child.
Element indexedStack(QString key, int index, std::vector<Element> children);

// A box drawn behind its child: fill, a border per side, a corner radius
// and shadows. The values come from the design system's tokens. Outer
// shadows take no room: the box's parent paints them before its children,
// so they reach as far as the parent's own box (give it padding for them)
// and lie under the box's siblings.
struct BorderSide {
    double width = 0;
    QColor color;
    bool operator==(const BorderSide &) const = default;
};
struct BoxShadow {
    QPointF offset;
    double blur = 0;   // the blur radius; sigma is half of it
    double spread = 0;
    QColor color;
    bool inset = false;
    bool operator==(const BoxShadow &) const = default;
};
struct Decoration {
    QColor fill;
    BorderSide start, top, end, bottom;
    double radius = 0;
    std::vector<BoxShadow> shadows;
    Insets padding;
    bool clip = false; // cut the child to the rounded box
    Decoration &border(BorderSide side) {
        start = top = end = bottom = side;
        return *this;
    }
    bool operator==(const Decoration &) const = default;
};
Element decorated(QString key, Decoration decoration, Element child);
// The child cut to the box, with rounded corners when radius > 0.
Element clipped(QString key, Element child, double radius = 0);
// The child drawn at an opacity (0..1).
Element opacity(QString key, double value, Element child);

// One child filling the box inside a direction-aware padding.
class SingleChildBox : public QWidget, public ChildHost {
    Q_OBJECT
public:
    explicit SingleChildBox(QWidget *parent = nullptr);
    void setPadding(Insets padding);
    QWidget *child() const;

protected:
    void placeChildren(const std::vector<Slot> &children) override;
    void changeEvent(QEvent *e) override;

private:
    QVBoxLayout *_layout;
    Insets _padding;
};

class Gap : public QWidget {
    Q_OBJECT
public:
    explicit Gap(QWidget *parent = nullptr);
    void setLength(int length);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int _length = 0;
};

class AlignBox : public QWidget, public ChildHost {
    Q_OBJECT
public:
    explicit AlignBox(QWidget *parent = nullptr);
    void setAlignment(Qt::Alignment a);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    void placeChildren(const std::vector<Slot> &children) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    void place();
    QWidget *child() const;
    Qt::Alignment _alignment = Qt::AlignCenter;
};

class WidthView : public View {
    Q_OBJECT
public:
    explicit WidthView(QWidget *parent = nullptr);
    void setBuilder(std::vector<int> breakpoints, std::function<Element(int, int)> build);
    int band() const { return _band; }

protected:
    Element build() override;
    void resizeEvent(QResizeEvent *e) override;

private:
    int bandFor(int width) const;
    std::vector<int> _breakpoints;
    std::function<Element(int, int)> _build;
    int _band = -1;
};

class WrapBox : public QWidget, public ChildHost {
    Q_OBJECT
public:
    explicit WrapBox(QWidget *parent = nullptr);
    void setSpacing(int gap, int lineGap, Qt::Alignment alignment);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void placeChildren(const std::vector<Slot> &children) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    int arrange(int width, bool apply) const;
    int _gap = 0, _lineGap = 0;
    Qt::Alignment _alignment = Qt::AlignLeading;
};

class GridBox : public QWidget, public ChildHost {
    Q_OBJECT
public:
    explicit GridBox(QWidget *parent = nullptr);
    void setOptions(const GridOptions &options);

protected:
    void placeChildren(const std::vector<Slot> &children) override;

private:
    QGridLayout *_layout;
    GridOptions _options;
    std::vector<QPointer<QWidget>> _placed;
};

class IndexedStack : public Stack {
    Q_OBJECT
public:
    explicit IndexedStack(QWidget *parent = nullptr);
    void setIndex(int index);
    int index() const { return _index; }

protected:
    void placeChildren(const std::vector<Slot> &children) override;

private:
    void showCurrent();
    int _index = 0;
};

class DecoratedBox : public SingleChildBox {
    Q_OBJECT
public:
    explicit DecoratedBox(QWidget *parent = nullptr);
    ~DecoratedBox() override;
    void setDecoration(const Decoration &d);
    const Decoration &decoration() const { return _decoration; }
    QPainterPath outline() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void followShadow();
    Decoration _decoration;
    QPointer<QWidget> _painter; // the parent that paints the outer shadows
    QRect _shadowRect;          // where they reach, in the parent
};

class ClipBox : public SingleChildBox {
    Q_OBJECT
public:
    explicit ClipBox(QWidget *parent = nullptr);
    void setRadius(double radius);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void updateMask();
    double _radius = 0;
};

// Sends the layout requests that wait (a child's size hint changed, a widget
// restyled on its show) at once, and those they make in turn, so the next
// frame shows their result.
void layOutNow();
// Shows w, a window or a new section, with its layout run before its first
// frame: polished, shown, then the layout requests its show made.
void showLaidOut(QWidget *w);

} // namespace stelvane::view
