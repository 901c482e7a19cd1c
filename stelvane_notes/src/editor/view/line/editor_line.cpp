/*
 * Lays out, measures, hit-tests and paints one document line, wrapped to a width. Offsets pass
 * through four spaces: the document, the display text, the paint text with its break hints and
 * forced breaks, and the body, which starts after a hanging marker. layout() has to run first: it
 * builds the text layouts and the visual lines that the position queries and paint() read. Qt
 * breaks the text and places the letters, but line heights come from the runs' metrics, so a
 * visual line keeps its place both on screen and in Qt's layout.
 */
#include "stelvane_notes/src/editor/view/line/editor_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <cmath>
#include <limits>

namespace stelvane::notes::view {

using looks::layoutUnitCeil;
using looks::RunLook;
using looks::snapToDevicePixel;

namespace {

// What stands for a placeholder in the engine's text: the engine gives U+FFFC
// no width outside a document, and an ideographic mark breaks on both sides
// as a placeholder does.
constexpr QChar kHolder(0x3013);
constexpr double kUnbounded = 1e7;
// Slack for rounding: text measuring a hair over its width does not wrap, and a marker counts as
// overhanging only beyond it.
constexpr double kSixtyFourth = 1.0 / 64;
// Each forced break costs a whole new layout, so a body is laid out at most 25 times: once, then
// once for each of up to 24 breaks.
constexpr int kMaxForcedBreaks = 24;

// U+FFFC in a one-pixel font, spaced out to the placeholder's width: a bare
// text layout has no sized inline objects.
QFont placeholderFont(double width) {
    QFont f;
    f.setPixelSize(1);
    // Letter spacing is added to the mark's own advance: with an advance of 1 and a width of 40 it
    // is 39. For a width of 0 it turns negative and cancels the mark.
    const double own = QFontMetricsF(f).horizontalAdvance(kHolder);
    f.setLetterSpacing(QFont::AbsoluteSpacing, width - own);
    return f;
}

QTextCharFormat formatOf(const RunLook &run, std::optional<QColor> color) {
    QTextCharFormat f;
    f.setFont(run.font());
    f.setForeground(color ? *color : run.style.color.isValid() ? run.style.color : QColor(Qt::black));
    return f;
}

// Tells the marks that must take no room: makePainter() keeps letter spacing off them, and hitAt()
// steps over them at a line's end.
bool zeroWidth(QChar c) {
    return c.unicode() == kZeroWidthSpace || c.unicode() == kWordJoiner;
}

// One character replaces one, so offsets into the paint text hold in the layout as well.
QString engineText(QString text) {
    // The engine ends a line only at a line separator.
    for (QChar &c : text)
        if (c == u'\n')
            c = QChar::LineSeparator;
    return text;
}

// The direction is pinned so that the text's first letters cannot turn the line round. A word
// wider than the line is cut anywhere; lateBreak() then looks for a better place before the cut.
QTextOption leftToRight() {
    QTextOption o;
    o.setTextDirection(Qt::LeftToRight);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    o.setUseDesignMetrics(true);
    return o;
}

double layoutLines(QTextLayout &layout, double maxWidth) {
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Setting the width is what fills the line with text, so it comes before the height is
        // read and the next line is created.
        line.setLineWidth(maxWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

std::unique_ptr<QTextLayout> pieceLayout(const QString &text, const RunLook &run, std::optional<QColor> color) {
    auto layout = std::make_unique<QTextLayout>(engineText(text), run.font());
    layout->setTextOption(leftToRight());
    layout->setCacheEnabled(true);
    QTextLayout::FormatRange range{0, int(text.size()), formatOf(run, color)};
    layout->setFormats({range});
    layoutLines(*layout, kUnbounded);
    return layout;
}

} // namespace

double placeholderAdvance(double width, double) {
    QTextLayout layout(QString(kHolder), placeholderFont(width));
    layoutLines(layout, kUnbounded);
    return layout.lineAt(0).cursorToX(1) - layout.lineAt(0).cursorToX(0);
}

// One laid-out text: the marker, the body, or a copy for measuring or for the selection's ink. Its
// offsets count from its own first character, not from the document's. The layout stays as
// makePainter() left it, which the cached caret positions in xs rely on.
struct RenderEditorLine::Painter {
    std::unique_ptr<QTextLayout> layout;
    int length = 0;
    std::vector<int> placeholders; // painter offsets of the placeholders, in order

    int lineCount() const { return layout->lineCount(); }
    QTextLine line(int i) const { return layout->lineAt(i); }
    double width() const {
        double w = 0;
        for (int i = 0; i < lineCount(); ++i)
            w = std::max(w, line(i).naturalTextWidth());
        return w;
    }
    // Caret x at an offset: downstream on the line holding it, upstream on
    // the line ending there.
    double caretX(int pos, bool upstream) const {
        const int n = lineCount();
        if (n == 0)
            return 0;
        for (int i = 0; i < n; ++i) {
            const QTextLine l = line(i);
            const int end = l.textStart() + l.textLength();
            if ((upstream ? pos <= end : pos < end) || i == n - 1)
                return l.cursorToX(std::clamp(pos, l.textStart(), end));
        }
        return 0;
    }
    double baseline() const { return lineCount() ? line(0).ascent() : 0; }
    // Caret x of an offset on line i, kept: the layout answers each in time
    // linear in its line, and a line's runs ask for every boundary.
    double xAt(int i, int pos) const {
        if (xs.size() < size_t(lineCount()))
            xs.resize(size_t(lineCount()));
        const QTextLine l = line(i);
        std::vector<double> &row = xs[size_t(i)];
        // A line of 5 characters has 6 caret places, hence the extra slot; NaN marks those not yet
        // asked for.
        if (row.empty())
            row.assign(size_t(l.textLength()) + 1, std::numeric_limits<double>::quiet_NaN());
        double &x = row[size_t(std::clamp(pos - l.textStart(), 0, l.textLength()))];
        if (std::isnan(x))
            x = l.cursorToX(pos);
        return x;
    }
    // One box per line over [from, to), in the painter's coordinates.
    QList<QRectF> boxes(int from, int to) const {
        QList<QRectF> out;
        for (int i = 0; i < lineCount(); ++i) {
            const QTextLine l = line(i);
            const int a = std::max(from, l.textStart()), b = std::min(to, l.textStart() + l.textLength());
            if (a >= b)
                continue;
            const double x0 = xAt(i, a), x1 = xAt(i, b);
            // Right-to-left letters can put the later offset further left, so the two edges are
            // sorted.
            out.append(QRectF(QPointF(std::min(x0, x1), l.y()), QPointF(std::max(x0, x1), l.y() + l.height())));
        }
        return out;
    }
    mutable std::vector<std::vector<double>> xs;
};

RenderEditorLine::RenderEditorLine(int start, LineSpecRef desc, LineSelection selection)
    : from(start), _spec(std::move(desc)), _selection(std::move(selection)) {}

RenderEditorLine::~RenderEditorLine() = default;

void RenderEditorLine::setSpec(LineSpecRef desc) {
    if (desc == _spec)
        return;
    // Compared while _spec still holds the old value. An equal spec in another object only
    // replaces the reference: the painters stay and no new layout is asked for.
    const bool same = desc && _spec && desc->same(*_spec);
    _spec = std::move(desc);
    _runBoxes.clear();
    if (!same) {
        disposePainters();
        _needsLayout = true;
    }
}

bool RenderEditorLine::setSelection(LineSelection selection) {
    if (selection.same(_selection))
        return false;
    _selection = std::move(selection);
    _inked.reset();
    return true;
}

// Drops whatever was worked out from the old spec. A width of -1 equals no content width, as those
// are at least 0, so the next layout() and dryHeight() cannot take a stale painter for a fitting
// one.
void RenderEditorLine::disposePainters() {
    _runBoxes.clear();
    _body.reset();
    _marker.reset();
    _inked.reset();
    _raised.clear();
    _dryPainter.reset();
    _laidWidth = -1;
    _dryWidth = -1;
    _baseText.reset();
    _hasText = false;
    _text = PaintText();
}

// The paint text without forced breaks, kept until the painters are dropped. _text is the version
// that layout() settled on and may hold breaks that fit one width only.
const PaintText &RenderEditorLine::basePaintText() {
    if (!_baseText) {
        const LineProjection &p = *_spec->projection;
        _baseText.emplace(p.display(), p.hiddenBreaks(), _spec->lineLook->tabSize);
    }
    return *_baseText;
}

// Finds the run by the segment's index, taken from its address, so `seg` has to point into this
// projection's own segments. No segment, a segment that is not text, or a missing run gives the
// line's base run.
const RunLook &RenderEditorLine::runOf(const Segment *seg) const {
    if (seg && seg->kind == SegmentKind::text) {
        const auto i = size_t(seg - _spec->projection->segments().data());
        if (i < _spec->runs.size() && _spec->runs[i])
            return *_spec->runs[i];
    }
    return *_spec->lineLook->run;
}

std::vector<int> RenderEditorLine::widgetPaintOffsets(const PaintText &text) const {
    std::vector<int> out;
    for (const Segment &s : _spec->projection->segments())
        if (s.kind == SegmentKind::widget)
            out.push_back(text.toPaint(s.displayFrom));
    return out;
}

// Lays the children out at _contentWidth, which layout() has to set beforehand. A widget without a
// child still gets an entry, so that the n-th entry belongs to the n-th widget segment wherever
// the sizes are looked up.
std::vector<PlaceholderDims> RenderEditorLine::widgetDims() {
    std::vector<PlaceholderDims> dims;
    size_t child = 0;
    for (const Segment &s : _spec->projection->segments()) {
        if (s.kind != SegmentKind::widget)
            continue;
        if (child < _children.size() && _children[child]) {
            LineChild *c = _children[child];
            const QSizeF size = c->layout(_contentWidth);
            dims.push_back({size, c->baseline()});
        } else {
            dims.push_back({});
        }
        ++child;
    }
    return dims;
}

// Builds a laid-out text from [from, to) of the paint text, segment by segment. One character goes
// in for each one taken, so painter offset j stands for paint offset from + j, or one less when
// `lead` puts a filler in front. `ink` overrides the runs' colours. Without `placeholders`,
// widgets take no width.
std::unique_ptr<RenderEditorLine::Painter> RenderEditorLine::makePainter(const PaintText &text, int from, int to,
                                                                         bool lead, std::optional<QColor> ink,
                                                                         bool placeholders,
                                                                         const std::vector<PlaceholderDims> &dims,
                                                                         double maxWidth) const {
    auto painter = std::make_unique<Painter>();
    QString out;
    QList<QTextLayout::FormatRange> formats;
    const LineSpec &desc = *_spec;
    const int base = lead ? 1 : 0;
    if (lead) {
        // The filler is as wide as the part of the marker that reaches past the hang. It pushes
        // only the first line to the right; wrapped lines start at the content's left edge.
        out.append(kHolder);
        QTextCharFormat f;
        f.setFont(placeholderFont(_leadDims ? _leadDims->size.width() : 0));
        f.setForeground(Qt::transparent);
        formats.append({0, 1, f});
        painter->placeholders.push_back(0);
    }
    const QString &paint = text.text();
    const auto &segments = desc.projection->segments();
    size_t widget = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment &s = segments[i];
        if (s.kind == SegmentKind::hidden)
            continue;
        // Counted before the range is checked: `dims` covers the whole line, so in a body the
        // marker's widgets still have to move the index on.
        const size_t w = widget;
        if (s.kind == SegmentKind::widget)
            ++widget;
        const int a = std::max(from, text.toPaint(s.displayFrom));
        // The segment that ends the display text also takes whatever the paint text holds after
        // the last shown character.
        const int b = std::min(to, s.displayTo >= desc.projection->display().size() ? int(paint.size())
                                                                                    : text.toPaint(s.displayTo));
        if (a >= b)
            continue;
        const RunLook &run = i < desc.runs.size() && desc.runs[i] ? *desc.runs[i] : *desc.lineLook->run;
        const int at = int(out.size());
        QString piece = paint.mid(a, b - a);
        if (s.kind == SegmentKind::widget) {
            // The object character, then any hints written after it.
            QTextCharFormat f;
            if (placeholders) {
                piece[0] = kHolder;
                f.setFont(placeholderFont(w < dims.size() ? dims[w].size.width() : 0));
                painter->placeholders.push_back(at);
            } else {
                piece[0] = QChar(kZeroWidthSpace);
                f = formatOf(run, Qt::transparent);
            }
            f.setForeground(Qt::transparent);
            out += piece;
            formats.append({at, 1, f});
            if (piece.size() > 1)
                formats.append({at + 1, int(piece.size()) - 1, formatOf(run, Qt::transparent)});
            continue;
        }
        std::optional<QColor> color;
        // Raised and lowered runs, and runs whose paint draws the words itself, keep their room
        // here but stay transparent. In the selection's ink only the shifted runs stay
        // transparent, as paintSelectedInk() draws their pieces again.
        const bool apart = run.shift != 0 || (run.paint && run.paint->drawsWords());
        if (ink)
            color = run.shift != 0 ? QColor(Qt::transparent) : *ink;
        else if (apart)
            color = QColor(Qt::transparent);
        QTextCharFormat f = formatOf(run, color);
        if (ink)
            f.setUnderlineColor(*ink);
        out += piece;
        // Letter spacing would widen the zero-width marks too and open gaps in a word. The piece
        // is therefore cut into stretches: two letters, a mark and two letters give formats over 0
        // to 2, 2 to 3 (flat) and 3 to 5.
        if (run.tracking != 0) {
            QTextCharFormat flat = f;
            QFont font = flat.font();
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
            flat.setFont(font);
            int k = 0;
            while (k < piece.size()) {
                int e = k;
                const bool z = zeroWidth(piece[k]);
                while (e < piece.size() && zeroWidth(piece[e]) == z)
                    ++e;
                formats.append({at + k, e - k, z ? flat : f});
                k = e;
            }
        } else {
            formats.append({at, int(piece.size()), f});
        }
    }
    Q_UNUSED(base);
    painter->length = int(out.size());
    QFont font = desc.lineLook->run->font();
    painter->layout = std::make_unique<QTextLayout>(engineText(out), font);
    painter->layout->setTextOption(leftToRight());
    // Shaped glyphs are kept past the layout: otherwise each caret x and
    // each draw shapes the line's words again.
    painter->layout->setCacheEnabled(true);
    painter->layout->setFormats(formats);
    layoutLines(*painter->layout, maxWidth);
    return painter;
}

// Gives the end of each line but the last, in painter offsets, so a single line gives an empty
// list. `offset` turns a painter offset into a paint offset.
std::vector<int> RenderEditorLine::lineEnds(const Painter &painter, int limit, const PaintText &text,
                                            int offset) const {
    std::vector<int> ends;
    const int n = painter.lineCount();
    if (n < 2)
        return ends;
    const QString &paint = text.text();
    int end = 0;
    for (int i = 0; i + 1 < n; ++i) {
        int j = painter.line(i + 1).textStart();
        // The engine may start a line with the break hint after a blank; the
        // hint belongs to the line it ends.
        while (j < limit && offset + j >= 0 && offset + j < paint.size() && paint[offset + j] == kZeroWidthSpace)
            ++j;
        // Keeps the ends rising: with the previous end at 5, a line that would also end at 5 ends
        // at 6, or at the limit.
        if (j <= end)
            j = std::min(limit, end + 1);
        ends.push_back(j);
        end = j;
    }
    return ends;
}

// Finds the first line that Qt cut where no break is allowed although the line holds an allowed
// one further back. If a line runs from 0 to 10 and its last allowed break is at 7, the display
// offset of 7 is returned to be forced. A word with no earlier break stays cut, and a break
// already forced is not returned again, so the caller's loop moves on.
std::optional<int> RenderEditorLine::lateBreak(const PaintText &text, const std::vector<int> &ends, int offset) const {
    int b = 0;
    for (int c : ends) {
        if (!mayBreak(text.text(), offset + c)) {
            for (int p = offset + c - 1; p >= offset + b + 1; --p) {
                if (!mayBreak(text.text(), p))
                    continue;
                const int d = text.toDisplay(p);
                if (d >= 1 && !text.forced().contains(d))
                    return d;
                break;
            }
        }
        b = c;
    }
    return std::nullopt;
}

std::unique_ptr<RenderEditorLine::Painter> RenderEditorLine::bodyWithBreaks(PaintText &text,
                                                                            const std::vector<PlaceholderDims> &dims,
                                                                            double width, std::vector<int> &ends) {
    const double maxWidth = std::max(1.0, width + kSixtyFourth);
    auto body = makePainter(text, _hangEnd, int(text.text().size()), _lead, std::nullopt, true, dims, maxWidth);
    ++_bodyLayouts;
    ends.clear();
    if (_spec->projection->display().isEmpty())
        return body;
    const LineProjection &p = *_spec->projection;
    for (int pass = 0; pass < kMaxForcedBreaks; ++pass) {
        ends = lineEnds(*body, body->length, text, _hangEnd - _lead);
        const std::optional<int> at = lateBreak(text, ends, _hangEnd - _lead);
        if (!at)
            break;
        // One break at a time, since each shifts all the lines after it. Breaks are kept as
        // display offsets, which do not move when the paint text is built anew with one more.
        QSet<int> forced = text.forced();
        forced.insert(*at);
        text = PaintText(p.display(), p.hiddenBreaks(), _spec->lineLook->tabSize, forced);
        body = makePainter(text, _hangEnd, int(text.text().size()), _lead, std::nullopt, true, dims, maxWidth);
        ++_bodyLayouts;
        // Read again so that `ends` fits this body even if the pass limit ends the loop here.
        ends = lineEnds(*body, body->length, text, _hangEnd - _lead);
    }
    return body;
}

// The visual line's height and ink from the runs and widgets on it; `i` its index.
void RenderEditorLine::takeRunHeights(VisualLine &vl, int i) const {
    const RunLook &base = *_spec->lineLook->run;
    const auto &segments = _spec->projection->segments();
    size_t widget = 0;
    for (size_t s = 0; s < segments.size(); ++s) {
        const Segment &seg = segments[s];
        if (seg.kind == SegmentKind::hidden)
            continue;
        const size_t w = widget;
        if (seg.kind == SegmentKind::widget)
            ++widget;
        const int pa = _text.toPaint(seg.displayFrom), pb = _text.toPaint(seg.displayTo);
        const int ba = toBody(pa), bb = toBody(pb);
        // A segment wholly inside the marker counts for the first line only. Any other counts for
        // each line it overlaps, and one that ends exactly where a line starts is not on that
        // line.
        const bool inMarker = pb <= _hangEnd;
        const bool on = inMarker ? i == 0 : (bb > _lead && ba < vl.to && bb > vl.from);
        if (!on)
            continue;
        const RunLook &run = s < _spec->runs.size() && _spec->runs[s] ? *_spec->runs[s] : base;
        if (seg.kind == SegmentKind::widget) {
            if (w < _dims.size() && !_dims[w].size.isEmpty()) {
                // A widget 20 high with its baseline at 15 asks for 15 above the line's baseline
                // and 5 below; without a baseline it stands on it with its full height.
                const double h = _dims[w].size.height(), b = _dims[w].baseline.value_or(h);
                vl.ascent = std::max(vl.ascent, b);
                vl.descent = std::max(vl.descent, h - b);
            }
            vl.ascent = std::max(vl.ascent, run.lineAscent);
            vl.descent = std::max(vl.descent, run.lineDescent);
            continue;
        }
        vl.ascent = std::max(vl.ascent, run.lineAscent);
        vl.descent = std::max(vl.descent, run.lineDescent);
        // The shift moves the ink only: a run with 12 above and 4 below, raised by 5, has ink from
        // 17 above to 1 above the baseline.
        vl.inkAscent = std::max(vl.inkAscent, run.textAscent + run.shift);
        vl.inkDescent = std::max(vl.inkDescent, run.textDescent - run.shift);
    }
}

// Puts each inline widget at its place on its visual line (a marker's at the hang).
void RenderEditorLine::placeChildren() {
    const looks::LineLook &look = *_spec->lineLook;
    const auto &segments = _spec->projection->segments();
    // Placeholder 0 of the body is the filler when there is one, so the widgets start after it.
    // The marker's placeholders are counted apart.
    size_t child = 0, placeholder = _lead;
    size_t markerPlaceholder = 0;
    for (const Segment &seg : segments) {
        if (seg.kind != SegmentKind::widget)
            continue;
        const size_t w = child++;
        LineChild *c = w < _children.size() ? _children[w] : nullptr;
        const int pa = _text.toPaint(seg.displayFrom);
        const PlaceholderDims &d = _dims[w];
        // Widgets are set on the line's baseline: with the line's top at 100, an ascent of 15 and
        // a widget baseline of 12, the widget's top is at 103.
        const double b = d.baseline.value_or(d.size.height());
        if (pa < _hangEnd) {
            double x = 0;
            if (_marker && markerPlaceholder < _marker->placeholders.size())
                x = _marker->caretX(_marker->placeholders[markerPlaceholder++], false);
            if (c)
                c->place(QPointF(_contentLeft - look.hang + x, _visualLines[0].top + _visualLines[0].ascent - b));
            continue;
        }
        const VisualLine &vl = _visualLines[size_t(lineOfPaint(toBody(pa), 1))];
        double x = 0;
        if (placeholder < _body->placeholders.size())
            x = _body->caretX(_body->placeholders[placeholder++], false);
        if (c)
            c->place(QPointF(_contentLeft + x, vl.top + vl.ascent - b));
    }
}

// Raised and lowered runs are laid out apart, one piece a visual line they cross.
void RenderEditorLine::layRaisedRuns() {
    const auto &segments = _spec->projection->segments();
    for (size_t s = 0; s < segments.size(); ++s) {
        const Segment &seg = segments[s];
        if (seg.kind != SegmentKind::text || s >= _spec->runs.size() || !_spec->runs[s] || _spec->runs[s]->shift == 0)
            continue;
        const RunLook &run = *_spec->runs[s];
        const int ba = std::max(_lead, toBody(_text.toPaint(seg.displayFrom)));
        const int bb = toBody(_text.toPaint(seg.displayTo));
        for (const VisualLine &vl : _visualLines) {
            const int a = std::max(ba, vl.from), b = std::min(bb, vl.to);
            if (a >= b)
                continue;
            auto piece = pieceLayout(_text.text().mid(fromBody(a), b - a), run, std::nullopt);
            const double baseline = piece->lineCount() ? piece->lineAt(0).ascent() : 0;
            // The x comes from the transparent letters that hold the run's room in the body. The y
            // puts the piece's baseline, rounded to a whole pixel, `shift` above the line's.
            const QPointF at(_contentLeft + _body->caretX(a, false),
                             vl.top + vl.ascent - run.shift - std::floor(baseline + 0.5));
            _raised.push_back({std::move(piece), at, _spec->runs[s]});
        }
    }
}

QSizeF RenderEditorLine::layout(double width, double minWidth) {
    _needsLayout = false;
    _inked.reset();
    _runBoxes.clear();
    if (!std::isfinite(width))
        width = minWidth;
    const looks::LineLook &look = *_spec->lineLook;
    const LineProjection &projection = *_spec->projection;
    _contentLeft = look.marginLeft + look.borderLeft + look.padLeft;
    _contentWidth = std::max(0.0, width - look.insetX());
    const bool hasWidgets = std::any_of(projection.segments().begin(), projection.segments().end(),
                                        [](const Segment &s) { return s.kind == SegmentKind::widget; });
    // At an unchanged width the settled text is kept with its forced breaks; otherwise the line
    // starts from the plain text.
    PaintText text = (_body && _laidWidth == _contentWidth && _hasText) ? _text : basePaintText();
    // Has to come before the painters are made, since the widgets' widths go into the
    // placeholders' fonts.
    _dims = widgetDims();
    _raised.clear();
    // A line with widgets is built anew even at the same width, as a child may have changed its
    // size.
    if (_laidWidth != _contentWidth || !_body || hasWidgets) {
        if (!text.forced().isEmpty())
            text = basePaintText();
        _body.reset();
        _marker.reset();
        _inked.reset();
        _hangEnd = look.hang > 0 && _spec->hangChars > 0
                       ? text.toPaint(projection.toDisplay(_spec->hangChars, -1))
                       : 0;
        double overhang = 0;
        if (_hangEnd >= 1) {
            _marker = makePainter(text, 0, _hangEnd, false, std::nullopt, true, _dims, kUnbounded);
            // A marker 30 wide at a hang of 24 reaches 6 into the content. That becomes the
            // filler's width, unless nothing follows the marker.
            overhang = layoutUnitCeil(_marker->width()) - look.hang;
        }
        _lead = overhang > kSixtyFourth && _hangEnd < text.text().size() ? 1 : 0;
        _leadDims.reset();
        if (_lead)
            _leadDims = PlaceholderDims{QSizeF(overhang, 0), 0.0};
        // dryHeight() may have built this very body already. It builds without widget sizes and
        // without a filler, so its painter serves only a line that has neither.
        if (_dryPainter && _dryWidth == _contentWidth && !hasWidgets && !_lead) {
            _body = std::move(_dryPainter);
            text = _dryText;
            _ends = _dryEnds;
        } else {
            _body = bodyWithBreaks(text, _dims, _contentWidth, _ends);
        }
        _text = text;
        _hasText = true;
        _laidWidth = _contentWidth;
    } else {
        _ends = lineEnds(*_body, _body->length, _text, _hangEnd - _lead);
    }
    _dryPainter.reset();
    _dryWidth = -1;

    // Visual lines.
    const RunLook &base = *look.run;
    const bool empty = projection.display().isEmpty();
    const int metricLines = empty ? 0 : _body->lineCount();
    // An empty line still gets one visual line with the base run's metrics, which gives the caret
    // a place.
    const int n = std::max(1, metricLines);
    _visualLines.clear();
    double y = look.marginTop + look.padTop;
    double paraY = 0;
    int lineFrom = 0;
    for (int i = 0; i < n; ++i) {
        VisualLine vl;
        vl.from = lineFrom;
        vl.to = i < int(_ends.size()) ? _ends[i] : _body->length;
        if (i == n - 1)
            vl.to = _body->length;
        vl.ascent = base.lineAscent;
        vl.descent = base.lineDescent;
        takeRunHeights(vl, i);
        // No text run is on this line, only widgets or nothing, so the base run stands in for the
        // ink.
        if (vl.inkAscent == 0 && vl.inkDescent == 0) {
            vl.inkAscent = base.textAscent;
            vl.inkDescent = base.textDescent;
        }
        if (i < metricLines) {
            const QTextLine l = _body->line(i);
            vl.paraTop = paraY;
            vl.paraBottom = paraY + l.height();
            vl.paraBaseline = std::floor(l.ascent() + 0.5) + paraY;
            paraY += l.height();
        } else {
            vl.paraTop = vl.paraBottom = paraY;
        }
        vl.top = y;
        y += vl.ascent + vl.descent;
        _visualLines.push_back(vl);
        lineFrom = vl.to;
    }
    _size = QSizeF(width, y + look.padBottom + look.marginBottom);

    // Both steps read the visual lines and _text, so they come last.
    placeChildren();
    layRaisedRuns();
    return _size;
}

// An offset where one line ends and the next begins belongs to the next, or to the earlier line
// when `side` is negative. Offsets past the end fall to the last line.
int RenderEditorLine::lineOfPaint(int bodyPos, int side) const {
    const int n = int(_visualLines.size());
    for (int i = 0; i < n; ++i) {
        const VisualLine &l = _visualLines[size_t(i)];
        if (bodyPos < l.to || i == n - 1 || (bodyPos == l.to && side < 0))
            return i;
    }
    return 0;
}

// Height at a width without disturbing the current layout. The line count comes from the current
// layout if that fits, then from the last dry painter, and only then from a new one, built with
// the same search for late breaks as the body.
double RenderEditorLine::dryHeight(double width) {
    const looks::LineLook &look = *_spec->lineLook;
    const double x = std::max(0.0, width - look.insetX());
    const LineProjection &projection = *_spec->projection;
    const bool hasWidgets = std::any_of(projection.segments().begin(), projection.segments().end(),
                                        [](const Segment &s) { return s.kind == SegmentKind::widget; });
    int count = 1;
    if (!hasWidgets && _body && _laidWidth == x && !_lead && !_visualLines.empty()) {
        count = int(_visualLines.size());
    } else if (_dryPainter && _dryWidth == x) {
        count = _dryLines;
    } else {
        PaintText text = basePaintText();
        // The queries still read these two members for the current layout, so they are put back
        // once the count is known.
        const int savedHang = _hangEnd, savedLead = _lead;
        _hangEnd = look.hang > 0 && _spec->hangChars > 0 ? text.toPaint(projection.toDisplay(_spec->hangChars, -1))
                                                         : 0;
        _lead = 0;
        const double maxWidth = std::max(1.0, x + kSixtyFourth);
        auto painter = makePainter(text, _hangEnd, int(text.text().size()), false, std::nullopt, false, {}, maxWidth);
        std::vector<int> ends;
        if (!projection.display().isEmpty()) {
            for (int pass = 0; pass < kMaxForcedBreaks; ++pass) {
                ends = lineEnds(*painter, painter->length, text, _hangEnd);
                const std::optional<int> at = lateBreak(text, ends, _hangEnd);
                if (!at)
                    break;
                QSet<int> forced = text.forced();
                forced.insert(*at);
                text = PaintText(projection.display(), projection.hiddenBreaks(), look.tabSize, forced);
                painter = makePainter(text, _hangEnd, int(text.text().size()), false, std::nullopt, false, {},
                                      maxWidth);
                ends = lineEnds(*painter, painter->length, text, _hangEnd);
            }
        }
        count = std::max(1, painter->lineCount());
        // Only a painter that layout() could take over as its body is kept, so lines with a marker
        // or widgets are measured anew.
        if (!hasWidgets && _hangEnd == 0) {
            _dryPainter = std::move(painter);
            _dryText = text;
            _dryEnds = ends;
            _dryWidth = x;
            _dryLines = count;
        }
        _hangEnd = savedHang;
        _lead = savedLead;
    }
    // Each line is counted at the height of the tallest run anywhere in it: three lines with runs
    // 20 and 30 high give 90, where layout() lets a line without the taller run stay lower. Widget
    // sizes are not counted.
    double a = look.run->lineAscent, d = look.run->lineDescent;
    for (size_t s = 0; s < projection.segments().size(); ++s) {
        if (projection.segments()[s].kind == SegmentKind::hidden || s >= _spec->runs.size() || !_spec->runs[s])
            continue;
        a = std::max(a, _spec->runs[s]->lineAscent);
        d = std::max(d, _spec->runs[s]->lineDescent);
    }
    return look.marginTop + look.padTop + count * (a + d) + look.padBottom + look.marginBottom;
}

// Width of the line when nothing wraps. The marker is measured in one row with the rest, and
// widgets count as zero wide.
double RenderEditorLine::maxIntrinsicWidth() {
    const PaintText &text = basePaintText();
    auto painter = makePainter(text, 0, int(text.text().size()), false, std::nullopt, false, {}, kUnbounded);
    return painter->width() + _spec->lineLook->insetX();
}

std::optional<double> RenderEditorLine::baselineDistance() const {
    if (_visualLines.empty())
        return std::nullopt;
    return _visualLines[0].top + _visualLines[0].ascent;
}

QString RenderEditorLine::bodyText() const {
    return _body ? _body->layout->text() : QString();
}

// The caret's box at a document position, zero wide and as high as the run there. `side` picks the
// segment at a seam between two and the visual line at a wrap. Gives nothing before layout().
std::optional<QRectF> RenderEditorLine::coordsAtPos(int pos, int side) const {
    if (!_body || _visualLines.empty() || !_hasText)
        return std::nullopt;
    const LineProjection &projection = *_spec->projection;
    const int p = std::clamp(pos, 0, projection.docLength());
    const Segment *seg = projection.segmentAt(p, side);
    const RunLook &run = runOf(seg);
    const int c = _text.toPaint(projection.toDisplay(p, side));
    if (seg && seg->kind == SegmentKind::hidden)
        side = -1;
    const VisualLine *line = &_visualLines[0];
    double x = _contentLeft;
    if (!_marker || c >= _hangEnd) {
        const int e = toBody(c);
        line = &_visualLines[size_t(lineOfPaint(e, side))];
        // With nothing after the marker the body has no letters to measure, so the caret stays at
        // the content's left edge.
        const bool wholeMarker = _marker && _hangEnd >= int(_text.text().size());
        if (!projection.display().isEmpty() && !wholeMarker) {
            const bool atEnd = e == line->to && side < 0;
            double bx;
            // A line feed belongs to the line it ends, so the end of that line is the place before
            // the feed, one offset back.
            if (atEnd && e > 0 && c > 0 && _text.feedAt(c - 1))
                bx = _body->caretX(e - 1, false);
            else if (atEnd)
                bx = _body->caretX(e, true);
            else
                bx = _body->caretX(e, false);
            x = _contentLeft + bx;
            // Qt adds letter spacing after each letter, so stepping back by half puts the caret in
            // the middle of the gap: 1 pixel for a tracking of 2. At a line's start there is no
            // letter before it to step back from.
            if (e != line->from) {
                const Segment *before = projection.segmentAt(p, -1);
                if (before && before->kind == SegmentKind::text && before->from < p)
                    x -= runOf(before).tracking / 2;
            }
        }
    } else {
        x = _contentLeft - _spec->lineLook->hang + _marker->caretX(c, false);
    }
    const double baseline = line->top + line->ascent - run.shift;
    return QRectF(QPointF(x, baseline - run.textAscent), QPointF(x, baseline + run.textDescent));
}

// Joins what lies on the same visual line into one box from the leftmost to the rightmost edge.
// Comparing the tops exactly works because they come from the same sum for the same line.
void RenderEditorLine::addRect(QList<QRectF> &rects, const VisualLine &line, double left, double right) const {
    const double top = std::min(line.top, line.contentTop());
    const double bottom = std::max(line.top + line.ascent + line.descent, line.contentBottom());
    for (QRectF &r : rects) {
        if (r.top() == top) {
            r.setLeft(std::min(r.left(), left));
            r.setRight(std::max(r.right(), right));
            return;
        }
    }
    rects.append(QRectF(QPointF(left, top), QPointF(right, bottom)));
}

namespace {

double spaceWidth(const RunLook &run) {
    auto layout = pieceLayout(QStringLiteral(" "), run, std::nullopt);
    return layout->lineCount() ? layout->lineAt(0).naturalTextWidth() : 0;
}

} // namespace

// One box per visual line over a document range, in the line's coordinates. The part in the marker
// and the part in the body are measured in their own painters and joined on the first line by
// addRect().
QList<QRectF> RenderEditorLine::rectsForRange(int from, int to, bool pastEnd) const {
    QList<QRectF> rects;
    if (!_body || _visualLines.empty() || !_hasText)
        return rects;
    const LineProjection &projection = *_spec->projection;
    const int length = projection.docLength();
    const int b = _text.toPaint(projection.toDisplay(std::clamp(from, 0, length), 1));
    const int c = _text.toPaint(projection.toDisplay(std::clamp(to, 0, length), -1));
    if (_marker && b < _hangEnd) {
        for (const QRectF &box : _marker->boxes(b, std::min(c, _hangEnd))) {
            const double dx = _contentLeft - _spec->lineLook->hang;
            addRect(rects, _visualLines[0], box.left() + dx, box.right() + dx);
        }
    }
    // Keeps the filler out of the range, as it stands for no text.
    const int d = std::max(_lead, toBody(b)), e = toBody(c);
    if (d < e) {
        for (const QRectF &box : _body->boxes(d, e)) {
            // The boxes are in Qt's layout, whose heights differ from those on screen, so the line
            // is looked up by its para values and only the x is taken from the box.
            const double middle = box.center().y();
            const VisualLine *line = &_visualLines.back();
            for (const VisualLine &vl : _visualLines) {
                if (vl.paraBottom > middle) {
                    line = &vl;
                    break;
                }
            }
            addRect(rects, *line, box.left() + _contentLeft, box.right() + _contentLeft);
        }
    }
    // Adds a mark one space wide after the end, so that even an empty line shows that a selection
    // runs on past it.
    if (pastEnd) {
        if (const auto r = coordsAtPos(length, 1)) {
            const Segment *seg = projection.segmentAt(length, -1);
            const double w = spaceWidth(runOf(seg));
            addRect(rects, _visualLines.back(), r->left(), r->left() + w);
        }
    }
    return rects;
}

// Maps a point to a document position and the side its caret belongs on. Points outside the line
// go to the nearest visual line and are reported with `inside` false.
std::optional<LineHit> RenderEditorLine::hitAt(QPointF point) const {
    if (!_body || _visualLines.empty() || !_hasText)
        return std::nullopt;
    const LineProjection &projection = *_spec->projection;
    LineHit hit;
    hit.inside = point.y() >= 0 && point.y() < _size.height() && point.x() >= 0 && point.x() <= _size.width();
    size_t index = 0;
    for (size_t i = 1; i < _visualLines.size(); ++i) {
        const VisualLine &up = _visualLines[i - 1], &down = _visualLines[i];
        // A gap between two lines is shared: contents ending at 20 and starting at 24 meet at 22.
        // Where they overlap, the lower line begins at its content's top. The 0.001 gives a point
        // on the border to the lower line despite rounding.
        const double bound = down.contentTop() > up.contentBottom() ? (up.contentBottom() + down.contentTop()) / 2
                                                                    : down.contentTop();
        if (bound <= point.y() + 0.001)
            index = i;
    }
    const VisualLine &line = _visualLines[index];
    int paintPos = 0, side = 1;
    bool plainDownstream = false;
    if (projection.display().isEmpty()) {
        paintPos = 0;
    } else if (!_marker || index > 0 || point.x() >= _contentLeft) {
        if (_marker && _hangEnd >= int(_text.text().size())) {
            paintPos = _hangEnd;
        } else {
            const QTextLine l = _body->line(int(std::min<size_t>(index, size_t(_body->lineCount() - 1))));
            double x = point.x() - _contentLeft;
            int v = l.xToCursor(x, QTextLine::CursorBetweenCharacters);
            const int docPos = projection.toDoc(_text.toDisplay(fromBody(v)), 1);
            const Segment *seg = projection.segmentAt(docPos, 1);
            if (seg && seg->kind == SegmentKind::text) {
                // The first lookup only tells which run is hit. With letter spacing it is repeated
                // half a gap to the right, matching the half gap by which coordsAtPos() moves the
                // caret left.
                const double t = runOf(seg).tracking;
                if (t != 0)
                    v = l.xToCursor(x + t / 2, QTextLine::CursorBetweenCharacters);
            }
            const int low = std::max(line.from, _lead), high = line.to;
            // Past the last letter the engine stops before trailing blanks.
            const QString &body = _body->layout->text();
            // If only blanks, zero-width marks or a separator remain up to the line's end, the hit
            // moves on to that end; any other character leaves it where it is.
            if (v < high && x >= l.naturalTextWidth()) {
                int k = v;
                while (k < high && (body[k].isSpace() || zeroWidth(body[k]) || body[k] == QChar::LineSeparator))
                    ++k;
                if (k == high)
                    v = high;
            }
            const int clamped = std::clamp(v, low, high);
            const bool last = index + 1 == _visualLines.size();
            const bool feedBefore = clamped + 1 == high && _text.feedAt(fromBody(clamped));
            // At the end of a wrapped line, or just before the feed that closes it, the caret
            // belongs on this line and not at the start of the next. The last line has no next
            // one, and a line's first offset stays downstream.
            side = (clamped == high || feedBefore) && !last ? -1 : 1;
            if (clamped == line.from && index > 0)
                side = 1;
            if (side < 0 && feedBefore)
                side = -1;
            plainDownstream = clamped == v && side > 0;
            paintPos = fromBody(clamped);
        }
    } else {
        const QTextLine l = _marker->line(0);
        const int v = l.xToCursor(point.x() - (_contentLeft - _spec->lineLook->hang), QTextLine::CursorBetweenCharacters);
        paintPos = std::clamp(v, 0, _hangEnd);
        side = 1;
    }
    const int display = _text.toDisplay(paintPos);
    // Inside the text, only an unclamped downstream hit maps forwards into the document; the
    // others map backwards, to what stands before them.
    const int s = display > 0 && display < projection.display().size() && !plainDownstream ? -1 : 1;
    hit.pos = projection.toDoc(display, s);
    hit.side = side;
    return hit;
}

// Children are matched to widget segments by order. Their boxes are half-open, so of two widgets
// that touch only one is hit; the places are those set by layout().
std::optional<std::pair<LineChild *, const Segment *>> RenderEditorLine::widgetAt(QPointF point) const {
    size_t child = 0;
    for (const Segment &seg : _spec->projection->segments()) {
        if (seg.kind != SegmentKind::widget)
            continue;
        if (child >= _children.size())
            return std::nullopt;
        LineChild *c = _children[child++];
        if (!c)
            continue;
        const QRectF box(c->offset(), c->size());
        if (point.x() >= box.left() && point.x() < box.right() && point.y() >= box.top() && point.y() < box.bottom())
            return std::make_pair(c, &seg);
    }
    return std::nullopt;
}

// Boxes of one segment at the height of its letters, not of the line, worked out once. setSpec()
// and layout() clear them, so a returned reference holds only until then.
const QList<QRectF> &RenderEditorLine::runBoxes(size_t s) const {
    if (_runBoxes.size() <= s)
        _runBoxes.resize(_spec->projection->segments().size());
    if (_runBoxes[s])
        return *_runBoxes[s];
    QList<QRectF> &boxes = _runBoxes[s].emplace();
    const Segment &seg = _spec->projection->segments()[s];
    const RunLook &run = runOf(&seg);
    for (const QRectF &r : rectsForRange(seg.from, seg.to)) {
        for (const VisualLine &vl : _visualLines) {
            // rectsForRange() gives no line index, so the line is found by its top. This has to be
            // the same expression as in addRect(), or no line would match.
            if (std::min(vl.top, vl.contentTop()) != r.top())
                continue;
            const double baseline = vl.top + vl.ascent - run.shift;
            boxes.append(QRectF(QPointF(r.left(), baseline - run.textAscent), QPointF(r.right(), baseline + run.textDescent)));
        }
    }
    return boxes;
}

// A segment's run boxes where they are painted: each moved with its visual
// line onto that line's snapped place, as the words are.
QList<QRectF> RenderEditorLine::paintedRunBoxes(const QPainter &canvas, size_t s, QPointF offset) const {
    QList<QRectF> boxes = runBoxes(s);
    for (QRectF &b : boxes) {
        const VisualLine *line = &_visualLines.back();
        for (const VisualLine &vl : _visualLines)
            if (b.center().y() < vl.top + vl.ascent + vl.descent) {
                line = &vl;
                break;
            }
        // Only the change made by snapping is added to the y: a line at 10.3 that snaps to 10
        // moves its boxes up by 0.3.
        b.translate(offset.x(), snapToDevicePixel(canvas, offset.y() + line->top) - line->top);
    }
    return boxes;
}

void RenderEditorLine::drawBodyLines(QPainter &canvas, QPointF offset, const Painter &painter) const {
    const LineProjection &projection = *_spec->projection;
    if (projection.display().isEmpty() || _hangEnd >= int(_text.text().size()))
        return;
    const int n = std::min(int(_visualLines.size()), painter.lineCount());
    for (int i = 0; i < n; ++i) {
        const VisualLine &vl = _visualLines[size_t(i)];
        // Each line is snapped by itself, so rounding does not add up down the paragraph.
        const double y = snapToDevicePixel(canvas, vl.top + offset.y());
        const QTextLine l = painter.line(i);
        // The paragraph's own baseline for this line falls on the visual line's.
        const double py = y + vl.ascent - vl.paraBaseline;
        // Qt adds the line's place in the layout when it draws, and paraBaseline contains that
        // place. For a baseline wanted at 60 and a paraBaseline of 32 the layout is therefore
        // drawn at 28.
        l.draw(&canvas, QPointF(_contentLeft + offset.x(), py));
    }
}

namespace {

// Snaps the edges rather than the size, so that boxes sharing an edge still meet without a seam.
QRectF snapRect(const QPainter &canvas, QRectF r) {
    const double ratio = looks::paintPixelRatio(canvas);
    return QRectF(QPointF(snapToDevicePixel(r.left(), ratio), snapToDevicePixel(r.top(), ratio)),
                  QPointF(snapToDevicePixel(r.right(), ratio), snapToDevicePixel(r.bottom(), ratio)));
}

// The line's own box inside its margins: ground, left border and bar, clipped to its corners.
void paintLineBox(QPainter &canvas, const looks::LineLook &look, QRectF outer) {
    const QRectF box = snapRect(canvas, outer);
    canvas.save();
    if (look.hasRadius()) {
        QPainterPath path;
        const QSizeF tl = look.radiusTopLeft, tr = look.radiusTopRight, bl = look.radiusBottomLeft,
                     br = look.radiusBottomRight;
        // Elliptical corners, each drawn as a quarter of its ellipse.
        path.moveTo(box.left() + tl.width(), box.top());
        // The outline runs clockwise. Qt counts angles anticlockwise from three o'clock, hence the
        // negative sweep of each corner.
        path.lineTo(box.right() - tr.width(), box.top());
        if (!tr.isEmpty())
            path.arcTo(QRectF(box.right() - 2 * tr.width(), box.top(), 2 * tr.width(), 2 * tr.height()), 90, -90);
        path.lineTo(box.right(), box.bottom() - br.height());
        if (!br.isEmpty())
            path.arcTo(QRectF(box.right() - 2 * br.width(), box.bottom() - 2 * br.height(), 2 * br.width(),
                              2 * br.height()),
                       0, -90);
        path.lineTo(box.left() + bl.width(), box.bottom());
        if (!bl.isEmpty())
            path.arcTo(QRectF(box.left(), box.bottom() - 2 * bl.height(), 2 * bl.width(), 2 * bl.height()), 270,
                       -90);
        path.lineTo(box.left(), box.top() + tl.height());
        if (!tl.isEmpty())
            path.arcTo(QRectF(box.left(), box.top(), 2 * tl.width(), 2 * tl.height()), 180, -90);
        path.closeSubpath();
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setClipPath(path, Qt::IntersectClip);
    }
    if (look.background)
        canvas.fillRect(box, *look.background);
    if (look.borderLeft > 0 && look.borderLeftColor)
        canvas.fillRect(QRectF(box.left(), box.top(), look.borderLeft, box.height()), *look.borderLeftColor);
    if (look.barColor && look.barWidth > 0)
        canvas.fillRect(QRectF(box.left() + look.borderLeft, box.top(), look.barWidth, box.height()),
                        *look.barColor);
    canvas.restore();
}

} // namespace

// The selected text drawn again in the selection's ink, clipped to the selection.
void RenderEditorLine::paintSelectedInk(QPainter &canvas, QPointF offset, const QList<QRectF> &selected) {
    const looks::LineLook &look = *_spec->lineLook;
    canvas.save();
    QPainterPath clip;
    // The whole text is drawn again; the clip is what limits the new ink to the selected letters,
    // even in the middle of a word.
    for (const QRectF &r : selected)
        clip.addRect(r);
    canvas.setClipPath(clip, Qt::IntersectClip);
    if (_marker) {
        auto inkMarker = makePainter(_text, 0, _hangEnd, false, _selection.selectedInk, true, _dims, kUnbounded);
        const VisualLine &first = _visualLines[0];
        const double y = snapToDevicePixel(canvas, offset.y() + first.top) + first.ascent -
                         looks::inkBaseline(inkMarker->baseline());
        inkMarker->line(0).draw(&canvas, QPointF(offset.x() + _contentLeft - look.hang, y));
    }
    if (_hangEnd < int(_text.text().size())) {
        // Made from the settled text, breaks included, at the body's own wrap width, so that its
        // lines fall exactly over the body's. It is kept until the selection or the layout
        // changes.
        if (!_inked)
            _inked = makePainter(_text, _hangEnd, int(_text.text().size()), _lead, _selection.selectedInk, true,
                                 _dims, std::max(1.0, _contentWidth + kSixtyFourth));
        drawBodyLines(canvas, offset, *_inked);
        for (const Raised &r : _raised) {
            auto inked = pieceLayout(r.painter->text(), *r.run, _selection.selectedInk);
            inked->draw(&canvas, QPointF(offset.x() + r.offset.x(), snapToDevicePixel(canvas, offset.y() + r.offset.y())));
        }
    }
    canvas.restore();
}

std::optional<QList<QRectF>> RenderEditorLine::overBoxes(const QPainter &canvas, size_t s, QPointF offset) const {
    const auto &segments = _spec->projection->segments();
    if (segments[s].kind != SegmentKind::text || s >= _spec->runs.size() || !_spec->runs[s] || !_spec->runs[s]->paint)
        return std::nullopt;
    // Runs whose paint cannot reach the exposed part are left out: letters
    // reach past their boxes by a few em at most (blurs, glows, bends).
    const std::optional<QRectF> exposed =
        canvas.hasClipping() ? std::optional<QRectF>(canvas.clipBoundingRect()) : std::nullopt;
    const QList<QRectF> boxes = paintedRunBoxes(canvas, s, offset);
    // For a run of size 16 the margin is 4 * 16 + 32 = 96 on each side.
    const double reach = 4 * _spec->runs[s]->size + 32;
    bool near = !exposed;
    for (const QRectF &b : boxes)
        near = near || b.adjusted(-reach, -reach, reach, reach).intersects(*exposed);
    if (!near)
        return std::nullopt;
    return boxes;
}

void RenderEditorLine::prepareOverWords(const QPainter &canvas, QPointF offset, looks::PaintWork &work) const {
    // Without threads nothing is prepared ahead; paintOverWords() calls the same paints either
    // way.
    if (looks::PaintWork::threads() <= 0)
        return;
    const auto &segments = _spec->projection->segments();
    for (size_t s = 0; s < segments.size(); ++s)
        if (const auto boxes = overBoxes(canvas, s, offset))
            _spec->runs[s]->paint->prepareOver(canvas, *boxes, *_spec->runs[s], work);
}

void RenderEditorLine::paintOverWords(QPainter &canvas, QPointF offset) {
    const auto &segments = _spec->projection->segments();
    for (size_t s = 0; s < segments.size(); ++s)
        if (const auto boxes = overBoxes(canvas, s, offset))
            _spec->runs[s]->paint->paintOver(canvas, *boxes, *_spec->runs[s]);
}

// Paints from back to front: the line's box, run backgrounds, the selection, marker and words, the
// selected words in their ink, the paints over the words, child widgets and the carets. A later
// step covers an earlier one, so moving one changes what is seen. Nothing is drawn before
// layout().
void RenderEditorLine::paint(QPainter &canvas, QPointF offset, double caretOpacity) {
    if (!_body)
        return;
    // What the paints over the words draw from is made by the pool's threads
    // while the line's ground and words are painted.
    looks::PaintWork work;
    prepareOverWords(canvas, offset, work);
    work.start();
    const looks::LineLook &look = *_spec->lineLook;
    const LineProjection &projection = *_spec->projection;
    // The line box.
    if (look.background || look.barColor || look.borderLeft > 0)
        paintLineBox(canvas, look,
                     QRectF(QPointF(look.marginLeft, look.marginTop),
                            QPointF(_size.width() - look.marginRight, _size.height() - look.marginBottom))
                         .translated(offset));
    // Behind the words.
    const auto &segments = projection.segments();
    for (size_t s = 0; s < segments.size(); ++s) {
        if (segments[s].kind != SegmentKind::text || s >= _spec->runs.size() || !_spec->runs[s])
            continue;
        const RunLook &run = *_spec->runs[s];
        if (run.backgrounds.isEmpty() && !run.paint)
            continue;
        const QList<QRectF> boxes = paintedRunBoxes(canvas, s, offset);
        for (const QColor &c : run.backgrounds)
            for (const QRectF &b : boxes)
                canvas.fillRect(b, c);
        if (run.paint)
            run.paint->paintBehind(canvas, boxes, run);
    }
    // The selection.
    QList<QRectF> selected;
    // The mark past the end is asked for only when the selection runs on and this range reaches
    // the line's end.
    for (const LineSelection::Span &r : _selection.ranges)
        for (const QRectF &rect : rectsForRange(r.from, r.to, _selection.runsOn && r.to >= projection.docLength()))
            selected.append(snapRect(canvas, rect.translated(offset)));
    for (const QRectF &r : selected)
        canvas.fillRect(r, _selection.selectionColor);
    // The marker.
    if (_marker && !_visualLines.empty()) {
        const VisualLine &first = _visualLines[0];
        const double y = snapToDevicePixel(canvas, offset.y() + first.top);
        const QTextLine l = _marker->line(0);
        // Puts the marker's rounded baseline on the first line's. The line's own y is taken off
        // because Qt adds it when drawing.
        const double top = first.ascent + y - std::floor(_marker->baseline() + 0.5);
        l.draw(&canvas, QPointF(_contentLeft + offset.x() - look.hang, top - l.y()));
    }
    drawBodyLines(canvas, offset, *_body);
    for (const Raised &r : _raised)
        r.painter->draw(&canvas, QPointF(offset.x() + r.offset.x(), snapToDevicePixel(canvas, offset.y() + r.offset.y())));
    if (!selected.isEmpty() && !projection.display().isEmpty())
        paintSelectedInk(canvas, offset, selected);
    // Has to come before the paints over the words, which draw from what the work has made.
    work.finish();
    paintOverWords(canvas, offset);
    for (LineChild *c : _children)
        if (c)
            c->paint(canvas, offset + c->offset());
    // Carets.
    if (caretOpacity > 0) {
        for (const LineSelection::Caret &caret : _selection.carets) {
            const auto rect = coordsAtPos(caret.pos, caret.side);
            if (!rect)
                continue;
            QColor color = _selection.caretColor;
            color.setAlphaF(color.alphaF() * caretOpacity);
            const QRectF r = rect->translated(offset);
            // One pixel wide, centred on the position: an x of 40 fills 39.5 to 40.5.
            canvas.fillRect(QRectF(QPointF(r.left() - 0.5, r.top()), QPointF(r.left() + 0.5, r.bottom())), color);
        }
    }
}

} // namespace stelvane::notes::view
