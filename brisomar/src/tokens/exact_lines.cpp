/*
 * Lays a paragraph out in lines of whole-pixel pitch, passes the resulting height to the
 * ExactLinesLayout, and paints the lines shifted by the slices that returns. ensure() rebuilds the
 * layout and box when the text, font, width, pitch, direction or alignment has changed, and the
 * painting and baseline code calls it first. Line height and baseline are not part of that
 * comparison, so their setters go through relayout(). Measuring for other widths uses a scratch
 * layout and a shared table of heights, which leaves the painted layout alone.
 */
#include "brisomar/src/tokens/exact_lines.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QTextLine>

#include <cmath>

namespace brisomar {

namespace {

// The engine's pitch for a style: its line height in whole pixels, or 0 for
// the font's own lines.
double enginePitchOf(const TextStyle &style) {
    if (!style.fontSize || !style.height || *style.height <= 0) return 0;
    // A 15 px font at a line height of 1.5 asks for 22.5 and gets 23.
    return std::round(*style.fontSize * *style.height);
}

// Measured heights of laid-out texts, shared by every paragraph: a layout
// asks the same few widths many times in one pass, and pages make their
// rows again on every change. Dropped whole when it grows past a few
// thousand.
QHash<QString, double> &measuredHeights() {
    static QHash<QString, double> kept;
    return kept;
}

} // namespace

std::optional<ExactLinesSpec> exactLinesFor(const TextStyle &style, double pixelRatio) {
    if (!style.fontSize || !style.height || *style.height <= 0) return std::nullopt;
    const LineBox box = normalLineBox(style, pixelRatio);
    ExactLinesSpec exact;
    exact.lineHeight = box.height;
    // At ratio 1 the baseline stays unset and the restacking gets only a line height.
    if (pixelRatio != 1) exact.baseline = box.ascent;
    return exact;
}

ExactLinesText::ExactLinesText(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes parent layouts ask heightForWidth(), since the wrapped text grows taller as it gets
    // narrower.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ExactLinesText::ExactLinesText(const QString &text, const TextStyle &style, double pixelRatio, QWidget *parent)
    : ExactLinesText(text, parent) {
    setTextStyle(style, pixelRatio);
}

void ExactLinesText::setText(const QString &text) {
    if (text == QLabel::text()) return;
    QLabel::setText(text);
    relayout();
}

void ExactLinesText::setTextStyle(const TextStyle &style, double pixelRatio) {
    const auto exact = exactLinesFor(style, pixelRatio);
    // A style without exact lines passes a line height of 0, which makes ensure() and
    // heightForWidth() use the plain layout height.
    setTextStyle(style, exact ? exact->lineHeight : 0, exact ? exact->baseline : std::nullopt);
}

void ExactLinesText::setTextStyle(const TextStyle &style, double lineHeight, std::optional<double> baseline) {
    // Compared before the member is overwritten. The new style must be stored before relayout(),
    // because wanted() takes the pitch from it.
    const bool same = style == _style;
    _style = style;
    setFont(style.font());
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, style.color.value_or(Qt::black));
    setPalette(pal);
    // Both setters run before their answers are joined; calling them inside the condition would
    // skip the baseline whenever the line height had changed.
    const bool a = _box.setLineHeight(lineHeight);
    const bool b = _box.setBaseline(baseline);
    if (!same || a || b) relayout();
}

void ExactLinesText::setSpec(double lineHeight, std::optional<double> baseline) {
    const bool a = _box.setLineHeight(lineHeight);
    const bool b = _box.setBaseline(baseline);
    if (a || b) relayout();
}

double ExactLinesText::contentWidth() const {
    const QMargins m = contentsMargins();
    // A widget without a width yet is measured at its hint, and the result is at least 1 even when
    // the margins take everything.
    return std::max(1, (width() > 0 ? width() : sizeHint().width()) - m.left() - m.right());
}

ExactLinesText::Laid ExactLinesText::wanted(double width) const {
    Laid laid;
    laid.text = text();
    laid.font = font();
    laid.width = width;
    laid.pitch = enginePitchOf(_style);
    // The words run in their own direction, as a label's do; they stand at
    // the widget's side.
    laid.direction = laid.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    // Turns leading and trailing alignment into plain left or right by the widget's direction, and
    // drops the vertical bits.
    laid.alignment = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    return laid;
}

// Works on whichever layout it is given, so the painted text and the scratch measurement break
// their lines by the same rules.
double ExactLinesText::layOut(QTextLayout &layout, const Laid &laid) {
    layout.clearLayout();
    layout.setText(laid.text);
    layout.setFont(laid.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(laid.direction);
    option.setAlignment(laid.alignment);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1.0, laid.width));
        const double glyphs = line.ascent() + line.descent();
        // Without a style pitch each line takes its own glyph height, rounded. With a pitch of 24
        // and glyphs 18 high, the lines start at 3, 27 and 51.
        const double pitch = laid.pitch > 0 ? laid.pitch : std::round(glyphs);
        // The glyphs in the middle of a line of whole pixels.
        line.setPosition(QPointF(0, y + (pitch - glyphs) / 2));
        y += pitch;
    }
    layout.endLayout();
    return y;
}

void ExactLinesText::ensure() const {
    const Laid laid = wanted(contentWidth());
    if (laid == _laid) return;
    _laid = laid;
    const double h = layOut(_layout, laid);
    std::optional<double> baseline;
    // The first baseline as laid out, before any restacking shift.
    if (_layout.lineCount() > 0) baseline = _layout.lineAt(0).y() + _layout.lineAt(0).ascent();
    _height = _box.lineHeight() > 0 ? _box.layout(h, true, baseline) : h;
    ++_passes;
}

void ExactLinesText::relayout() {
    // The blank record has width -1, which contentWidth() cannot return, so ensure() lays out
    // again even when only the line height or baseline changed.
    _laid = Laid{};
    ensure();
    updateGeometry();
    update();
}

const ExactLinesLayout &ExactLinesText::box() const {
    ensure();
    return _box;
}

double ExactLinesText::enginePitch() const {
    ensure();
    return _box.engineLineHeight();
}

double ExactLinesText::baselineOfLine(int i) const {
    ensure();
    if (i < 0 || i >= _layout.lineCount()) return 0;
    const QTextLine line = _layout.lineAt(i);
    const auto slices = _box.paintSlices(contentWidth());
    // Lines beyond the last slice use that slice's shift, so a single slice moves the whole
    // paragraph.
    const double dy = slices.isEmpty() ? 0 : slices[std::min<qsizetype>(i, slices.size() - 1)].dy;
    return line.y() + line.ascent() + dy;
}

int ExactLinesText::baseline() const {
    ensure();
    if (_layout.lineCount() == 0)
        return -1;
    // Line positions count from the contents, so the top margin is added for the widget's own
    // coordinates.
    return contentsRect().top() + int(std::lround(baselineOfLine(0)));
}

int ExactLinesText::heightForWidth(int w) const {
    const QMargins m = contentsMargins();
    const Laid laid = wanted(std::max(1, w - m.left() - m.right()));
    // The zero characters keep text and font description from running together into the same key.
    // Alignment is left out because it moves lines sideways without changing the height.
    const QString key = laid.text + QChar(0) + laid.font.key() + QChar(0) + QString::number(laid.width) + u' ' +
                        QString::number(laid.pitch) + u' ' + QString::number(int(laid.direction));
    QHash<QString, double> &kept = measuredHeights();
    double h = 0;
    if (const auto it = kept.constFind(key); it != kept.cend()) {
        h = *it;
    } else {
        QTextLayout scratch;
        h = layOut(scratch, laid);
        if (kept.size() >= 4096) kept.clear();
        kept.insert(key, h);
    }
    // The table holds heights before restacking, so paragraphs with different exact line heights
    // can share an entry. Rounding up keeps a fraction of a pixel from being cut off.
    return qCeil(_box.lineHeight() > 0 ? _box.dryHeight(h) : h) + m.top() + m.bottom();
}

QSize ExactLinesText::sizeHint() const {
    const int w = QLabel::sizeHint().width();
    return {w, heightForWidth(w)};
}

QSize ExactLinesText::minimumSizeHint() const {
    const int w = QLabel::minimumSizeHint().width();
    // The height at practically unlimited width, where the fewest lines are needed, capped by the
    // hint's height.
    return {w, std::min(heightForWidth(QWIDGETSIZE_MAX), sizeHint().height())};
}

void ExactLinesText::resizeEvent(QResizeEvent *e) {
    QLabel::resizeEvent(e);
    // Only a repaint is asked for; paintEvent() reaches ensure(), which notices a changed width.
    update();
}

void ExactLinesText::changeEvent(QEvent *e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::LayoutDirectionChange) updateGeometry();
}

void ExactLinesText::paintEvent(QPaintEvent *) {
    ensure();
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const QPointF at = contentsRect().topLeft();
    const auto slices = _box.paintSlices(contentWidth());
    const auto shiftOf = [&](int i) {
        if (slices.isEmpty()) return 0.0;
        return slices[std::min<qsizetype>(i, slices.size() - 1)].dy;
    };
    // Given less height than its lines take, the lines that fit whole are
    // drawn and the last of them ends in an ellipsis.
    int fit = _layout.lineCount();
    // Half a pixel of tolerance keeps a last line that overshoots by a rounding fraction.
    const double room = contentsRect().height() + 0.5;
    // Stops at one line, so something is drawn however small the room is.
    while (fit > 1) {
        const QTextLine last = _layout.lineAt(fit - 1);
        if (last.y() + shiftOf(fit - 1) + last.ascent() + last.descent() <= room) break;
        --fit;
    }
    if (fit < _layout.lineCount()) {
        for (int i = 0; i < fit - 1; ++i) _layout.lineAt(i).draw(&p, at + QPointF(0, shiftOf(i)));
        const QTextLine line = _layout.lineAt(fit - 1);
        // Takes all the text from this line on, not just the line's own words, so that it
        // overflows and gets its ellipsis.
        QString rest = text().mid(line.textStart());
        rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QFontMetricsF fm(font());
        const double width = contentWidth();
        const QString cut = fm.elidedText(rest, Qt::ElideRight, width);
        const bool atRight = (_laid.alignment & Qt::AlignRight) || (!(_laid.alignment & Qt::AlignHCenter) &&
                                                                   _laid.direction == Qt::RightToLeft &&
                                                                   !(_laid.alignment & Qt::AlignLeft));
        double x = at.x();
        // The cut text is drawn outside the layout, so its alignment is worked out here from its
        // own advance.
        if (_laid.alignment & Qt::AlignHCenter) x += (width - fm.horizontalAdvance(cut)) / 2;
        else if (atRight) x += width - fm.horizontalAdvance(cut);
        p.setFont(font());
        p.drawText(QPointF(x, at.y() + line.y() + shiftOf(fit - 1) + line.ascent()), cut);
        return;
    }
    if (slices.isEmpty()) {
        _layout.draw(&p, at);
        return;
    }
    if (slices.size() == 1) {
        _layout.draw(&p, at + QPointF(0, slices[0].dy));
        return;
    }
    for (int i = 0; i < slices.size() && i < _layout.lineCount(); ++i) {
        p.save();
        // Each line shows only within its slice, and the restore lifts the clip before the next
        // line.
        p.setClipRect(slices[i].clip.translated(at));
        _layout.lineAt(i).draw(&p, at + QPointF(0, slices[i].dy));
        p.restore();
    }
}

} // namespace brisomar
