#pragma once

#include "stelvane_notes/src/editor/view/decoration.h"

#include <QSet>

#include <memory>
#include <optional>
#include <vector>

namespace stelvane::notes::view {

enum class SegmentKind { text, hidden, widget };

using Marks = std::vector<std::shared_ptr<const MarkDecoration>>;

// A piece of a document line as shown: offsets relative to the line start.
struct Segment {
    SegmentKind kind = SegmentKind::text;
    int from = 0, to = 0;
    int displayFrom = 0, displayTo = 0;
    std::shared_ptr<const Marks> marks;
    EditorWidgetRef widget;
    int side = 0;
    bool atomic = false;
    std::shared_ptr<const PointDecoration> decoration;

    bool same(const Segment &other) const;
    // For diagnostics: "text(0-3 @0-3 strong>em)".
    QString toString() const;
};

// One document line as the editor shows it: hidden ranges out, one U+FFFC
// per inline widget, segments mapping offsets both ways.
class LineProjection {
public:
    struct AtomicRange {
        int from, to;
    };
    static std::shared_ptr<const LineProjection> build(const QString &text, int from,
                                                       const std::vector<RangeSetRef> &decorationSets,
                                                       const std::vector<AtomicRange> &atomicRanges);

    int docLength() const { return int(_text.size()); }
    const QString &text() const { return _text; }
    const QString &display() const { return _display; }
    const std::vector<Segment> &segments() const { return _segments; }
    const QString &classes() const { return _classes; }
    const Attrs &attributes() const { return _attributes; }
    bool isEmpty() const { return _display.isEmpty(); }
    // Display offsets where hidden text separates two text segments.
    const QSet<int> &hiddenBreaks() const;

    int toDisplay(int pos, int side) const;
    int toDoc(int displayPos, int side) const;
    const Segment *segmentAt(int pos, int side) const;
    bool same(const LineProjection &other) const;
    // For diagnostics: "LineProjection(" and the segments' forms joined by ", " and ")".
    QString toString() const;

    LineProjection(QString text, QString display, std::vector<Segment> segments, QString classes, Attrs attributes)
        : _text(std::move(text)), _display(std::move(display)), _segments(std::move(segments)),
          _classes(std::move(classes)), _attributes(std::move(attributes)) {}

private:
    QString _text;
    QString _display;
    std::vector<Segment> _segments;
    QString _classes;
    Attrs _attributes;
    mutable std::optional<QSet<int>> _hiddenBreaks;
};
using LineProjectionRef = std::shared_ptr<const LineProjection>;

} // namespace stelvane::notes::view
