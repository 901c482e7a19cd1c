/*
 * Turns one document line and its decorations into an ordered list of segments plus the string to
 * display, and maps offsets between the two. The builder receives absolute document offsets,
 * subtracts the line start, and extends the segments and the display string in step through one
 * running display position. A finishing pass gathers line classes and attributes, splits text at
 * atomic ranges and moves everything into the projection. The lookups then walk the segments from
 * the start and depend on their being in document order.
 */
#include "stelvane_notes/src/editor/view/line/line_projection.h"

namespace stelvane::notes::view {

namespace {

constexpr QChar kObject(0xFFFC);

// One shared empty list lets unmarked segments match by pointer before any element is compared.
const std::shared_ptr<const Marks> &noMarks() {
    static const auto none = std::make_shared<const Marks>();
    return none;
}

class ProjectionBuilder : public SpanIterator {
public:
    ProjectionBuilder(const QString &text, int from) : _text(text), _from(from) {}

    void span(int from, int to, const Values &active) override { addSpan(from - _from, to - _from, active); }

    // Takes offsets relative to the line, unlike span. An empty span adds nothing, so an empty
    // undecorated line ends up with no segments at all.
    void addSpan(int from, int to, const Values &active) {
        if (from >= to)
            return;
        Segment s;
        s.kind = SegmentKind::text;
        s.from = from;
        s.to = to;
        s.displayFrom = _displayPos;
        s.displayTo = _displayPos + (to - from);
        s.marks = marksOf(active);
        _segments.push_back(std::move(s));
        _display += QStringView(_text).mid(from, to - from);
        _displayPos += to - from;
    }

    void point(int absFrom, int absTo, const RangeValueRef &value, const Values &active) override {
        const int from = absFrom - _from, to = absTo - _from;
        if (auto line = std::dynamic_pointer_cast<const LineDecoration>(value)) {
            // A line decoration yields no segment and counts only when it sits at the line's first
            // offset.
            if (from == 0)
                _lines.push_back(line);
            return;
        }
        auto deco = std::dynamic_pointer_cast<const PointDecoration>(value);
        // A block point is dropped without a segment, so document offsets can have a gap here;
        // toDisplay sends positions in a gap to the start of the next segment.
        if (!deco || deco->block)
            return;
        Segment s;
        s.from = from;
        s.to = to;
        s.displayFrom = _displayPos;
        s.marks = marksOf(active);
        s.decoration = deco;
        if (deco->widget) {
            s.kind = SegmentKind::widget;
            // A widget takes one display offset whatever its document length: one replacing 2-5 at
            // display 2 is shown at 2-3.
            s.displayTo = _displayPos + 1;
            s.widget = deco->widget;
            // 0 means the widget replaces text. Otherwise a negative startSide puts it before its
            // document position and the rest, zero included, after; toDisplay and segmentAt need
            // this for widgets of no length.
            s.side = deco->isReplace ? 0 : (deco->startSide < 0 ? -1 : 1);
            _display += kObject;
            _displayPos += 1;
        } else if (from < to) {
            s.kind = SegmentKind::hidden;
            // Hidden text keeps its document range but has no display width, so the segments
            // around it meet at one display offset.
            s.displayTo = _displayPos;
        } else {
            return;
        }
        _segments.push_back(std::move(s));
    }

    LineProjectionRef finish(const std::vector<LineProjection::AtomicRange> &atomic) {
        QStringList classes;
        Attrs attrs;
        for (const auto &line : _lines) {
            if (line->desc.cls && !line->desc.cls->isEmpty())
                classes.append(*line->desc.cls);
            if (line->desc.attributes && !line->desc.attributes->isEmpty())
                combineAttrs(*line->desc.attributes, attrs);
        }
        // Must run before the segments are moved out below, since it rewrites the list. That move
        // also means a builder can finish only once.
        if (!atomic.empty())
            markAtomic(atomic);
        return std::make_shared<const LineProjection>(_text, _display, std::move(_segments), classes.join(u' '),
                                                      std::move(attrs));
    }

private:
    // Lists the marks in the reverse of their active order and skips other values, so the result
    // may be a fresh empty list instead of the shared one.
    static std::shared_ptr<const Marks> marksOf(const Values &active) {
        if (active.empty())
            return noMarks();
        auto marks = std::make_shared<Marks>();
        for (auto it = active.rbegin(); it != active.rend(); ++it)
            if (auto mark = std::dynamic_pointer_cast<const MarkDecoration>(*it))
                marks->push_back(mark);
        return marks;
    }

    // Cuts text at the edges of atomic ranges: text 0-10 with range 3-6 becomes 0-3, 3-6 atomic
    // and 6-10. Ranges must be sorted by start, because the scan stops at the first one that
    // begins at or past the end of the remaining text.
    void markAtomic(const std::vector<LineProjection::AtomicRange> &absolute) {
        std::vector<LineProjection::AtomicRange> ranges;
        ranges.reserve(absolute.size());
        for (const auto &r : absolute)
            ranges.push_back({r.from - _from, r.to - _from});
        std::vector<Segment> out;
        out.reserve(_segments.size() + 2);
        for (Segment seg : _segments) {
            // Widgets and hidden ranges are not cut; they become atomic only when a single range
            // covers them whole.
            if (seg.kind != SegmentKind::text) {
                for (const auto &r : ranges) {
                    if (r.from <= seg.from && r.to >= seg.to) {
                        seg.atomic = true;
                        break;
                    }
                }
                out.push_back(std::move(seg));
                continue;
            }
            std::optional<Segment> rest = seg;
            for (const auto &r : ranges) {
                if (!rest)
                    break;
                // Ranges that end before the remaining text are passed over. An empty range at its
                // start gets through but changes nothing, while one further in splits the text
                // without adding an atomic piece.
                if (r.to <= rest->from && !(r.from == r.to && r.from == rest->from))
                    continue;
                if (r.from >= rest->to)
                    break;
                auto cut = [&](const Segment &s, int from, int to, bool atomicFlag) {
                    Segment piece = s;
                    piece.from = from;
                    piece.to = to;
                    // Shifting display offsets by the document distance is valid only because text
                    // maps one to one.
                    piece.displayFrom = s.displayFrom + (from - s.from);
                    piece.displayTo = s.displayFrom + (to - s.from);
                    piece.atomic = atomicFlag;
                    return piece;
                };
                if (r.from > rest->from) {
                    out.push_back(cut(*rest, rest->from, r.from, rest->atomic));
                    rest = cut(*rest, r.from, rest->to, rest->atomic);
                }
                const int end = std::min(r.to, rest->to);
                if (end > rest->from)
                    out.push_back(cut(*rest, rest->from, end, true));
                if (end >= rest->to)
                    rest.reset();
                else
                    rest = cut(*rest, end, rest->to, rest->atomic);
            }
            if (rest && rest->from < rest->to)
                out.push_back(std::move(*rest));
        }
        _segments = std::move(out);
    }

    const QString &_text;
    const int _from;
    std::vector<Segment> _segments;
    std::vector<std::shared_ptr<const LineDecoration>> _lines;
    QString _display;
    int _displayPos = 0;
};

// Marks are compared pairwise, so the same marks in another order are different.
bool sameMarks(const Marks &a, const Marks &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !attrsEq(&a[i]->attributes, &b[i]->attributes))
            return false;
    return true;
}

} // namespace

// displayTo can be left out because the builder derives it from the kind, the document range and
// displayFrom. A null mark list equals an empty one.
bool Segment::same(const Segment &o) const {
    if (kind != o.kind || from != o.from || to != o.to || displayFrom != o.displayFrom || atomic != o.atomic ||
        side != o.side)
        return false;
    if (marks != o.marks && !sameMarks(marks ? *marks : *noMarks(), o.marks ? *o.marks : *noMarks()))
        return false;
    return widget == o.widget || (widget && o.widget && widget->compare(*o.widget));
}

QString Segment::toString() const {
    const char *name = kind == SegmentKind::text ? "text" : kind == SegmentKind::widget ? "widget" : "hidden";
    QString out = QStringLiteral("%1(%2-%3 @%4-%5").arg(QString::fromLatin1(name)).arg(from).arg(to).arg(displayFrom).arg(displayTo);
    if (marks && !marks->empty()) {
        QStringList classes;
        for (const auto &mark : *marks)
            classes.push_back(mark ? mark->attributes.value(QStringLiteral("class")) : QString());
        out += u' ' + classes.join(u'>');
    }
    return out + u')';
}

QString LineProjection::toString() const {
    QStringList parts;
    for (const Segment &s : _segments)
        parts.push_back(s.toString());
    return QStringLiteral("LineProjection(") + parts.join(QStringLiteral(", ")) + u')';
}

LineProjectionRef LineProjection::build(const QString &text, int from, const std::vector<RangeSetRef> &decorationSets,
                                        const std::vector<AtomicRange> &atomicRanges) {
    ProjectionBuilder builder(text, from);
    if (!decorationSets.empty())
        RangeSet::spans(decorationSets, from, from + int(text.size()), builder);
    else
        builder.addSpan(0, int(text.size()), {});
    return builder.finish(atomicRanges);
}

// Computed on first use and then kept, which works because the segments do not change after
// construction.
const QSet<int> &LineProjection::hiddenBreaks() const {
    if (_hiddenBreaks)
        return *_hiddenBreaks;
    QSet<int> breaks;
    const int n = int(_segments.size()), length = int(_display.size());
    for (int i = 0; i < n; ++i) {
        const Segment &s = _segments[i];
        if (s.kind != SegmentKind::hidden || s.displayFrom <= 0 || s.displayFrom >= length)
            continue;
        // Adjacent hidden segments share this display offset, so the search looks past them to the
        // nearest visible neighbours. A widget on either side means no entry.
        int before = i - 1, after = i + 1;
        while (before >= 0 && _segments[before].kind == SegmentKind::hidden)
            --before;
        while (after < n && _segments[after].kind == SegmentKind::hidden)
            ++after;
        if (before >= 0 && after < n && _segments[before].kind == SegmentKind::text &&
            _segments[after].kind == SegmentKind::text)
            breaks.insert(s.displayFrom);
    }
    _hiddenBreaks = std::move(breaks);
    return *_hiddenBreaks;
}

// The first segment ending after pos decides, so a position on a boundary belongs to the later
// segment. The side matters only inside a replacing widget.
int LineProjection::toDisplay(int pos, int side) const {
    if (_segments.empty())
        return 0;
    for (const Segment &s : _segments) {
        switch (s.kind) {
        case SegmentKind::widget:
            if (s.from == s.to) {
                // A widget of no length with side -1 is passed over at its own position, which
                // places that position after it; with side 0 or 1 the position comes before it.
                if (pos < s.from || (pos == s.from && s.side >= 0))
                    return s.displayFrom;
            } else if (pos < s.to) {
                return pos <= s.from || side < 0 ? s.displayFrom : s.displayTo;
            }
            break;
        case SegmentKind::hidden:
            if (pos < s.to)
                return s.displayFrom;
            break;
        case SegmentKind::text:
            if (pos < s.to)
                return s.displayFrom + std::max(0, pos - s.from);
            break;
        }
    }
    return int(_display.size());
}

// Several segments can touch one display offset; a negative side takes the low end of the first,
// any other side the high end of the last. With text 0-2, hidden 2-4 and text 4-6, display offset
// 2 gives 2 for side -1 and 4 for side 1.
int LineProjection::toDoc(int displayPos, int side) const {
    std::optional<int> firstLow, lastHigh;
    for (const Segment &s : _segments) {
        if (s.displayFrom > displayPos)
            break;
        if (displayPos > s.displayTo)
            continue;
        int low = 0, high = 0;
        switch (s.kind) {
        case SegmentKind::text:
            low = high = s.from + (displayPos - s.displayFrom);
            break;
        case SegmentKind::hidden:
            low = s.from;
            high = s.to;
            break;
        case SegmentKind::widget:
            low = displayPos == s.displayFrom ? s.from : s.to;
            high = std::max(low, displayPos == s.displayTo ? s.to : s.from);
            break;
        }
        if (!firstLow)
            firstLow = low;
        lastHigh = high;
    }
    if (!firstLow)
        return displayPos > 0 ? docLength() : 0;
    return side < 0 ? *firstLow : *lastHigh;
}

// A segment strictly around pos wins at once. On a boundary the side chooses between the last
// segment ending there and the first starting there, falling back to the other. The pointer is
// null when none touches pos, and it lives no longer than the projection.
const Segment *LineProjection::segmentAt(int pos, int side) const {
    const Segment *ending = nullptr, *starting = nullptr;
    for (const Segment &s : _segments) {
        if (s.from < pos && pos < s.to)
            return &s;
        if (s.to == pos && s.from < pos)
            ending = &s;
        else if (s.from == pos && s.to == pos && s.side < 0)
            ending = &s;
        if (!starting && ((s.from == pos && pos < s.to) || (s.from == pos && s.to == pos && s.side >= 0)))
            starting = &s;
    }
    if (side < 0)
        return ending ? ending : starting;
    return starting ? starting : ending;
}

// The document text is compared by length only; a changed character shows up through the display
// string.
bool LineProjection::same(const LineProjection &o) const {
    if (this == &o)
        return true;
    if (_display != o._display || docLength() != o.docLength() || _classes != o._classes ||
        !attrsEq(&_attributes, &o._attributes) || _segments.size() != o._segments.size())
        return false;
    for (size_t i = 0; i < _segments.size(); ++i)
        if (!_segments[i].same(o._segments[i]))
            return false;
    return true;
}

} // namespace stelvane::notes::view
