/*
 * Breaks a paragraph into lines, places them at an exact pitch and paints them, with two layers of
 * cache. layoutAt() finds the line ranges for a width and answers the size queries;
 * layOutPainted() shapes those ranges line by line for the current width, and paintEvent() draws
 * the result until the width or pixel ratio changes. The caches are keyed by no more than that, so
 * a change of text, style or layout direction has to empty them.
 */
#include "stelvane_view/text.h"

#include "stelvane_view/semantics.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>
#include <utility>

namespace stelvane::view {
namespace {

// Stands for no width limit. It is one more than the largest size Qt allows a widget, so a real
// widget width cannot be mistaken for it.
constexpr int kNoWidth = 1 << 24;

// Rounds to a whole device pixel and returns logical units: 10.4 at ratio 1.5 is 15.6, rounds to
// 16 and gives about 10.67.
double snap(double v, double ratio) { return std::round(v * ratio) / ratio; }

} // namespace

Text::Text(QWidget *parent) : QWidget(parent) {
    installSemanticsFactory();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void Text::setText(const QString &text) {
    if (text == _text)
        return;
    _text = text;
    // The cached lines hold offsets into the old text and would point at the wrong characters, or
    // past its end.
    _laid = {};
    _nextLaid = 0;
    _natural = {};
    _painted = {};
    updateGeometry();
    update();
}

void Text::setStyle(const TextStyle &style) {
    if (style == _style)
        return;
    // Only these two decide whether the height depends on the width. They are compared before
    // _style is overwritten, and the policy is set afterwards because hasHeightForWidth() reads
    // the new style.
    const bool policy = style.wrap != _style.wrap || style.maxLines != _style.maxLines;
    _style = style;
    _laid = {};
    _nextLaid = 0;
    _natural = {};
    _painted = {};
    setFont(style.font);
    if (policy) {
        QSizePolicy p = sizePolicy();
        p.setHeightForWidth(hasHeightForWidth());
        setSizePolicy(p);
    }
    updateGeometry();
    update();
}

double Text::linePitch() const {
    if (_style.lineHeight > 0)
        return _style.lineHeight;
    return std::ceil(QFontMetricsF(_style.font).height());
}

double Text::baselineInLine() const {
    if (_style.baseline)
        return *_style.baseline;
    const QFontMetricsF fm(_style.font);
    // With pitch 24, ascent 15 and descent 4, the 5 spare pixels are halved: 2.5 + 15 = 17.5,
    // which becomes 18 at ratio 1 and stays 17.5 at ratio 2. A baseline given by the style is
    // returned above without rounding.
    return snap((linePitch() - (fm.ascent() + fm.descent())) / 2 + fm.ascent(), devicePixelRatioF());
}

int Text::baseline() const { return int(std::lround(baselineInLine())); }

Qt::LayoutDirection Text::textDirection() const {
    // The text's own script decides unless the style says otherwise; the
    // layout direction only decides where start and end are.
    if (_style.direction)
        return *_style.direction;
    return _text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

// The result refers to a cache slot. Later calls for other widths or a change of text overwrite
// it, so use it before asking again.
const Text::Laid &Text::layoutAt(int w) const {
    const bool oneLine = !_style.wrap || _style.maxLines == 1;
    // Wrapped widths are at least 1, so the -1 of an empty slot never matches. Text on one line
    // shares a single layout whatever w is.
    const int width = oneLine ? kNoWidth : std::max(1, w);
    if (width == kNoWidth && _natural.width == width)
        return _natural;
    if (width != kNoWidth)
        for (const Laid &l : _laid)
            if (l.width == width)
                return l;
    // Slots are filled in turn, 0 to 3 and then 0 again, so the layout made longest ago is
    // replaced.
    Laid &laid = width == kNoWidth ? _natural : _laid[std::exchange(_nextLaid, (_nextLaid + 1) % _laid.size())];
    laid = {};
    laid.width = width;
    QTextLayout layout(_text, _style.font);
    QTextOption option;
    option.setTextDirection(textDirection());
    option.setWrapMode(oneLine ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The line past the limit is created only to learn that the text goes on. With maxLines 2,
        // a third line sets cut and is not stored.
        if (_style.maxLines > 0 && int(laid.lines.size()) == _style.maxLines) {
            laid.cut = true;
            break;
        }
        laid.lines.push_back({line.textStart(), line.textLength(), line.naturalTextWidth()});
    }
    layout.endLayout();
    // Keeps at least one line, so that empty text still takes up one line's height.
    if (laid.lines.empty())
        laid.lines.push_back({});
    return laid;
}

int Text::lineCount(int w) const { return int(layoutAt(w).lines.size()); }

bool Text::isCut() const {
    const Laid &laid = layoutAt(width());
    return laid.cut || (laid.lines.size() == 1 && laid.lines[0].width > width());
}

QSize Text::sizeHint() const {
    const Laid &laid = layoutAt(kNoWidth);
    double w = 0;
    for (const Line &l : laid.lines)
        w = std::max(w, l.width);
    return QSize(int(std::ceil(w)), int(std::ceil(linePitch() * double(laid.lines.size()))));
}

QSize Text::minimumSizeHint() const {
    // Cut or wrapped text may shrink to nothing across; one line stays.
    return QSize(0, int(std::ceil(linePitch())));
}

// Rounded up once for the whole block, not per line: three lines at 19.5 give 58.5 and so 59.
int Text::heightForWidth(int w) const { return int(std::ceil(linePitch() * lineCount(w))); }

void Text::paintEvent(QPaintEvent *) {
    if (_text.isEmpty())
        return;
    QPainter p(this);
    p.setFont(_style.font);
    p.setPen(_style.color.isValid() ? _style.color : palette().color(QPalette::WindowText));
    const double ratio = devicePixelRatioF();
    if (_painted.width != width() || _painted.ratio != ratio)
        layOutPainted(ratio);
    for (const PaintedLine &line : _painted.lines)
        line.layout->draw(&p, line.at);
}

void Text::layOutPainted(double ratio) {
    _painted = {};
    _painted.width = width();
    _painted.ratio = ratio;
    const Laid &laid = layoutAt(width());
    const QFontMetricsF fm(_style.font);
    const double pitch = linePitch();
    const double baseline = baselineInLine();
    // Start and end become left or right by the widget's layout direction, while the text's own
    // direction goes separately into the option below.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), _style.alignment);
    QTextOption option;
    option.setTextDirection(textDirection());
    option.setWrapMode(QTextOption::NoWrap);
    for (size_t i = 0; i < laid.lines.size(); ++i) {
        const Line &line = laid.lines[i];
        const bool last = i + 1 == laid.lines.size();
        QString lineText;
        // The last line takes all the remaining text, not just its own range, so that the ellipsis
        // falls where the text really continues. Without an ellipsis the line runs on past the
        // widget's edge.
        const bool overflows = last && (laid.cut || line.width > width());
        if (overflows) {
            lineText = _text.mid(line.start);
            lineText.replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (_style.ellipsis)
                lineText = fm.elidedText(lineText, Qt::ElideRight, width());
        } else {
            lineText = _text.mid(line.start, line.length);
            // Trailing blanks would count as width and push right-aligned or centred text off its
            // place.
            while (lineText.endsWith(QLatin1Char('\n')) || lineText.endsWith(QLatin1Char(' ')))
                lineText.chop(1);
        }
        auto lay = std::make_shared<QTextLayout>(lineText, _style.font);
        lay->setTextOption(option);
        lay->beginLayout();
        QTextLine tl = lay->createLine();
        // The line is already broken, so it must not break again. Alignment is worked out by hand
        // below, as this width has no real edge.
        if (tl.isValid())
            tl.setLineWidth(kNoWidth);
        lay->endLayout();
        // The line's own width, from the shaping just done.
        const double w = tl.isValid() ? tl.naturalTextWidth() : 0;
        double x = 0;
        if (align & Qt::AlignRight)
            x = width() - w;
        else if (align & Qt::AlignHCenter)
            x = (width() - w) / 2;
        const double top = pitch * double(i);
        // Drawing starts at the top of the glyphs, so the ascent is taken off: with pitch 24,
        // baseline 18 and ascent 15, the second line is drawn at 27 and its baseline falls on 42.
        _painted.lines.push_back({lay, QPointF(snap(x, ratio), top + baseline - tl.ascent())});
    }
}

void Text::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LayoutDirectionChange) {
        _laid = {};
        _natural = {};
        _painted = {};
        // Start and end have swapped sides but the size is the same, so a repaint is enough.
        update();
    }
}

Element text(QString key, QString content, TextStyle style) {
    struct Inputs {
        QString text;
        TextStyle style;
        bool operator==(const Inputs &) const = default;
    };
    return widgetWith<Text>(std::move(key), Inputs{std::move(content), std::move(style)},
                            [](Text &t, const Inputs &in) {
                                // Both setters return early on equal values, so applying unchanged
                                // inputs again costs no layout.
                                t.setStyle(in.style);
                                t.setText(in.text);
                            });
}

// The returned list is dropped; the call is made so that Qt has its font database loaded.
FontListAhead::FontListAhead() : _work(QStringLiteral("font list"), [] { QFontDatabase::families(); }) {}

} // namespace stelvane::view
