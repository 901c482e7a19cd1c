/*
 * Sets a piece of text in a face, wrapped or as one line, and draws it on a fixed line pitch
 * instead of Qt's own line heights. SetWords first adjusts the break points, then lets a main
 * layout choose the lines; when there are several, each is laid out again by itself so it can be
 * placed alone. The resulting records and link rectangles serve painting and hit testing. Records
 * point into layouts that SetWords owns, so disposing clears both together.
 */
#include "stelvane_notes/src/editor/tables/table_layout.h"

#include <QPainter>
#include <QTextLine>

#include <cmath>

namespace stelvane::notes::tables {
namespace {

// Rounds halves up, as the screen snapping expects (not away from zero).
double roundHalfUp(double v) { return std::floor(v + 0.5); }

QTextCharFormat formatOf(const WordsStyle &style, double faceSize) {
    QTextCharFormat f;
    f.setFont(style.font(style.fontSize.value_or(faceSize)));
    // An unset colour is left out of the format, so merging a run over its parent keeps the
    // parent's colour.
    if (style.color.isValid())
        f.setForeground(style.color);
    return f;
}

constexpr double unbounded = 1e7;

// Lays out one paragraph; wrapped at width, or as one line.
std::unique_ptr<QTextLayout> layOut(const StyledText &styled, const WordsFace &face, Qt::Alignment align,
                                    std::optional<double> width) {
    auto layout = std::make_unique<QTextLayout>(styled.text, face.style().font(face.fontSize()));
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    // Without a wrap width the line is given an enormous one, and centring or right alignment
    // would push the text far out of view.
    option.setAlignment(width ? align : Qt::AlignLeft);
    option.setWrapMode(width ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(option);
    if (styled.children.isEmpty())
        layout->setFormats({{0, int(styled.text.size()), styled.parent}});
    else
        layout->setFormats(styled.children);
    // Lines are measured and drawn after endLayout, so the layout's data is kept instead of being
    // worked out again.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width ? *width : unbounded);
        if (!width)
            break;
    }
    layout->endLayout();
    return layout;
}

// Full-height rectangles of the runs over [start, end) of a layout.
void addRects(const QTextLine &line, const QList<WordsRun> &runs, int start, int end,
              bool relative, double x0, int n, double lineHeight, QList<QList<QRectF>> &rects) {
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const int from = std::max(runs[r].from, start), to = std::min(runs[r].to, end);
        if (from >= to)
            continue;
        // A line's own layout counts from 0. For a line over 10 to 25 and a run from 12 to 30, the
        // run is cut to 12 to 25 and looked up at 2 and 15.
        const int base = relative ? start : 0;
        double a = line.cursorToX(from - base), b = line.cursorToX(to - base);
        // In right-to-left text the later position can lie further left.
        if (a > b)
            std::swap(a, b);
        rects[r].append(QRectF(QPointF(a + x0, n * lineHeight), QPointF(b + x0, (n + 1) * lineHeight)));
    }
}

} // namespace

WordsFace::WordsFace(WordsStyle style, double lineHeight, double dpr)
    : _style(std::move(style)), _fontSize(_style.fontSize.value_or(16)), _lineHeight(lineHeight), _dpr(dpr) {
    const looks::FaceMetrics m = looks::FaceMetrics::of(_style);
    std::tie(_ascent, _descent) = snapMetrics(m.ascent, m.descent, _fontSize, _dpr);
}

std::pair<double, double> WordsFace::snapMetrics(double ma, double md, double s, double dpr) {
    if (dpr == 1)
        return {roundHalfUp(ma * s), roundHalfUp(md * s)};
    double a = roundHalfUp(ma * s * dpr), d = roundHalfUp(md * s * dpr);
    // Moves one pixel from ascent to descent, leaving their sum unchanged. With 0.9 and 0.22 at
    // size 16 and dpr 2, 28.8 and 7.04 round to 29 and 7, then become 28 and 8, giving 14 and 4.
    if (d < md * s * dpr - 0.0001) { // the descent was rounded down
        d += 1;
        a -= 1;
    }
    return {a / dpr, d / dpr};
}

bool WordsFace::same(const WordsFace &other) const {
    // Font size, ascent and descent are derived from these three, so they need no comparison.
    return _style == other._style && _lineHeight == other._lineHeight && _dpr == other._dpr;
}

BreakRule defaultBreakRule() {
    return looks::line_breaks::breakFix;
}

StyledText SetWords::styledText(const QString &text, const WordsFace &face, const QList<WordsRun> &runs, int start,
                                 int end) {
    StyledText out{text.mid(start, end - start), formatOf(face.style(), face.fontSize()), {}};
    // Runs must come in ascending order without overlap, since cursor moves forward through them
    // and fills the gaps with the parent format. For the range 10 to 25 and a run 12 to 18, the
    // children start at 0, 2 and 8 with lengths 2, 6 and 7.
    int cursor = start;
    for (const WordsRun &run : runs) {
        const int from = std::max(run.from, start), to = std::min(run.to, end);
        if (from >= to)
            continue;
        if (cursor < from)
            out.children.append({cursor - start, from - cursor, out.parent});
        QTextCharFormat f = out.parent;
        f.merge(formatOf(run.style, face.fontSize()));
        out.children.append({from - start, to - from, f});
        cursor = to;
    }
    if (!out.children.isEmpty() && cursor < end)
        out.children.append({cursor - start, end - cursor, out.parent});
    return out;
}

SetWords::SetWords(QString text, WordsFace face, Options options) : _text(std::move(text)), _face(std::move(face)) {
    QList<WordsRun> runs = options.runs;
    const bool wrapped = options.width.has_value();
    if (wrapped && options.breakRule) {
        QString fixed;
        QList<int> inserted;
        for (qsizetype i = 0; i < _text.size(); ++i) {
            fixed += _text[i];
            if (i + 1 >= _text.size())
                break;
            const int prev = i > 0 ? _text[i - 1].unicode() : -1;
            const BreakFix fix = options.breakRule(prev, _text[i].unicode(), _text[i + 1].unicode());
            if (fix == BreakFix::none)
                continue;
            // A zero-width space permits a break here and a word joiner prevents one. The index
            // stored is that of the character before the insertion, in the original text.
            fixed += QChar(fix == BreakFix::allow ? 0x200B : 0x2060);
            inserted.append(int(i));
        }
        // Shifts run ends past the inserted characters. After one insertion behind index 1, a run
        // from 2 to 4 becomes 3 to 5, while a position of 1 stays.
        const auto moved = [&](int at) {
            return at + int(std::count_if(inserted.begin(), inserted.end(), [at](int i) { return i < at; }));
        };
        for (WordsRun &run : runs) {
            run.from = moved(run.from);
            run.to = moved(run.to);
        }
        _text = fixed;
    }

    _main = layOut(styledText(_text, _face, runs, 0, int(_text.size())), _face, options.align, options.width);
    _lines = _main->lineCount();
    _linkRects = QList<QList<QRectF>>(runs.size());
    const double lh = _face.lineHeight(), dpr = _face.dpr();
    // Half the space left around ascent and descent, floored to a device pixel. A line height of
    // 24 with 15 and 4 leaves 5: 2 at dpr 1, and 2.5 at dpr 2.
    const double halfLeading = std::floor((lh - (_face.ascent() + _face.descent())) * dpr / 2 + 0.000001) / dpr;
    for (int n = 0; n < _lines; ++n) {
        const QTextLine line = _main->lineAt(n);
        const double x0 = wrapped ? line.naturalTextRect().x() : 0;
        _width = std::max(_width, line.naturalTextWidth());
        const double top = n * lh + halfLeading;
        // A single line is drawn from the main layout, which already carries its alignment, so no
        // left offset is added.
        if (_lines == 1) {
            _records.append({std::floor(line.ascent() + 0.5), 0, _main.get(), top + _face.ascent()});
            addRects(line, runs, 0, int(_text.size()), false, 0, 0, lh, _linkRects);
            continue;
        }
        const int start = line.textStart(), end = start + line.textLength();
        // The line is set again unwrapped and left-aligned; x0 carries the alignment found by the
        // main layout.
        auto own = layOut(styledText(_text, _face, runs, start, end), _face, Qt::AlignLeft, std::nullopt);
        const bool has = own->lineCount() > 0;
        const double baseline = has ? std::floor(own->lineAt(0).ascent() + 0.5) : _face.ascent();
        _records.append({baseline, x0, own.get(), top + _face.ascent()});
        if (has)
            addRects(own->lineAt(0), runs, start, end, true, x0, n, lh, _linkRects);
        _own.push_back(std::move(own));
    }
}

SetWords::~SetWords() { dispose(); }

QList<QPointF> SetWords::paintPositions(QPointF origin, QPointF shift) const {
    QList<QPointF> at;
    for (const Line &line : _records) {
        // Rounds the baseline in window position, then returns to paint coordinates. With origin
        // 5.3, shift 100.4 and to 18.6, the sum 124.3 becomes 124; less the shift and a baseline
        // of 15, the layout is drawn at 8.6.
        const double y = roundHalfUp(origin.y() + shift.y() + line.to) - shift.y() - line.baseline;
        at.append(QPointF(origin.x() + line.left, y));
    }
    return at;
}

void SetWords::paint(QPainter &canvas, QPointF origin, QPointF shift) const {
    const QList<QPointF> at = paintPositions(origin, shift);
    for (qsizetype i = 0; i < _records.size(); ++i) {
        QTextLayout *layout = _records[i].painter;
        if (!layout || layout->lineCount() == 0)
            continue;
        // Lines are placed one by one; the layout's own line position is not used.
        const QTextLine line = layout->lineAt(0);
        // draw adds the line's own position, so it is subtracted first.
        line.draw(&canvas, at[i] - QPointF(line.x(), line.y()));
    }
}

void SetWords::dispose() {
    _own.clear();
    _main.reset();
    // The pointers would dangle once the layouts are gone. Line count, width and link rectangles
    // stay, and paint skips the null entries.
    for (Line &line : _records)
        line.painter = nullptr;
}

double blinkLineHeight(double factor, double size, double dpr) {
    // Works in device pixels in steps of 1/64. Size 13 at dpr 1.5 is 19.5; times 1.45 it is
    // 28.275, floored to 28.265625, which is 18.84375 in logical pixels.
    const double px = std::round(size * dpr * 64) / 64;
    return std::floor(px * factor * 64 + 0.000001) / 64 / dpr;
}

} // namespace stelvane::notes::tables
