#pragma once

#include "stelvane_notes/src/editor/state/rangeset.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace stelvane::notes {
class EditorViewLike;
}

namespace stelvane::notes::looks {
struct RunLook;
}

namespace stelvane::notes::view {

using Attrs = QMap<QString, QString>;

// Equal maps, null counting as empty.
bool attrsEq(const Attrs *a, const Attrs *b);
// Merges source into target ("class" joined by a blank, "style" by ";",
// others overwritten) and returns target.
Attrs &combineAttrs(const Attrs &source, Attrs &target);

// Something shown in the text: inline in place of U+FFFC, or as a block.
class EditorWidget {
public:
    virtual ~EditorWidget() = default;
    // Value equality with another widget of the same concrete type.
    virtual bool eq(const EditorWidget &other) const { return this == &other; }
    // A new widget showing this one (owned by parent).
    virtual QWidget *build(QWidget *parent) const = 0;
    // The same object, or the same type and eq.
    bool compare(const EditorWidget &other) const;
    // The class of block widget kinds that carry one (tables, formulas, folds).
    virtual std::optional<QString> className() const { return std::nullopt; }
    // A press on the shown widget; true when the widget used it.
    virtual bool pressed(EditorViewLike &) const { return false; }
};
using EditorWidgetRef = std::shared_ptr<const EditorWidget>;

// An inline widget that places its own baseline (from its top).
class InlineBaseline {
public:
    virtual ~InlineBaseline() = default;
    virtual double baselineOffset() const = 0;
};

// A widget that scrolls its own content sideways: how far, so that the
// widget made again for a new look or text size stands where it stood.
class SidewaysScroll {
public:
    virtual ~SidewaysScroll() = default;
    virtual double sidewaysScroll() const = 0;
    virtual void setSidewaysScroll(double x) = 0;
};

// An inline view or block that takes pointers itself: a press held on it (a
// long touch) is its own, and selects no text. True when it took the press
// held at a point of its own.
class HeldPress {
public:
    virtual ~HeldPress() = default;
    virtual bool pressHeld(QPointF point) = 0;
};

// An inline widget that takes the look of the run of text around it (none
// outside a run).
class InlineRun {
public:
    virtual ~InlineRun() = default;
    virtual void takeRun(const std::shared_ptr<const looks::RunLook> &run) = 0;
};

struct DecorationSpec {
    std::optional<QString> cls;
    std::optional<Attrs> attributes;
};

class Decoration : public RangeValue, public std::enable_shared_from_this<Decoration> {
public:
    EditorWidgetRef widget;
    DecorationSpec desc;

    // A range of this decoration (made by the factories below); checks the
    // kind's rules.
    Range range(int from, std::optional<int> to = std::nullopt) const;

    static std::shared_ptr<const class MarkDecoration> mark(std::optional<QString> cls,
                                                           std::optional<Attrs> attributes = std::nullopt);
    static std::shared_ptr<const class LineDecoration> line(std::optional<QString> cls,
                                                           std::optional<Attrs> attributes = std::nullopt);
    static std::shared_ptr<const class PointDecoration> replace(bool block = false, EditorWidgetRef widget = nullptr);
    // A widget inserted at a point; side < 1 sits before the position.
    static std::shared_ptr<const class PointDecoration> widgetAt(EditorWidgetRef widget, int side = 0,
                                                               bool block = false);
    static RangeSetRef none() { return RangeSet::empty(); }
    static RangeSetRef set(std::vector<Range> ranges, bool sort = false) { return RangeSet::of(std::move(ranges), sort); }

protected:
    virtual void check(int from, int to) const = 0;
};
using DecorationRef = std::shared_ptr<const Decoration>;

class MarkDecoration : public Decoration {
public:
    explicit MarkDecoration(DecorationSpec desc);
    QString tagName = QStringLiteral("span");
    Attrs attributes; // the class under "class" merged with the given attributes
    bool eq(const RangeValue &other) const override;
    QString toString() const override { return QStringLiteral("MarkDecoration"); }

protected:
    void check(int from, int to) const override;
};

class LineDecoration : public Decoration {
public:
    explicit LineDecoration(DecorationSpec desc);
    MapMode mapMode() const override { return MapMode::trackBefore; }
    bool eq(const RangeValue &other) const override;
    QString toString() const override { return QStringLiteral("LineDecoration"); }

protected:
    void check(int from, int to) const override;
};

class PointDecoration : public Decoration {
public:
    PointDecoration(DecorationSpec desc, int startSide, int endSide, bool block, EditorWidgetRef widget, bool replace);
    bool block = false;
    bool isReplace = false;
    MapMode mapMode() const override;
    bool eq(const RangeValue &other) const override;
    QString toString() const override { return QStringLiteral("PointDecoration"); }

protected:
    void check(int from, int to) const override;
};

namespace sides {
constexpr int kMarkStart = 500000000, kMarkEnd = -600000000;
constexpr int kLine = -200000000;
constexpr int kBlockReplaceStart = -300000001, kBlockReplaceEnd = 200000001;
constexpr int kInlineReplaceStart = 499999999, kInlineReplaceEnd = -599999999;
int widget(int side);
} // namespace sides

} // namespace stelvane::notes::view
