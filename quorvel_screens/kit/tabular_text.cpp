/*
 * Paints single lines from glyph runs made by brisomar::tabularRun and falls back to the base
 * class's painting when a run can't be used. TabularText keeps one run and takes both its size and
 * its painting from it, so the two agree. TabularLabel goes through paintTabularLine at each
 * paint, where a false result means nothing was drawn.
 */
#include "quorvel_screens/kit/tabular_text.h"

#include "brisomar/src/tokens/tabular_run.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace quorvel::kit {

QSize TabularText::sizeHint() const {
    // Polishing can change the font, so it has to come before the run is measured.
    ensurePolished();
    const Run &r = run();
    if (!r.ok)
        return ThemeText::sizeHint();
    const QMargins m = contentsMargins();
    return QSize(int(std::ceil(r.width)) + m.left() + m.right(),
                 int(std::ceil(lineBox())) + m.top() + m.bottom());
}

// The minimum equals the full size when there is a run, so a layout that respects it does not
// squeeze the line.
QSize TabularText::minimumSizeHint() const { return run().ok ? sizeHint() : ThemeText::minimumSizeHint(); }

void TabularText::paintEvent(QPaintEvent *e) {
    const Run &r = run();
    if (!r.ok) {
        ThemeText::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QRect c = contentsRect();
    const QFontMetricsF fm(font());
    // Centred lines keep their place in the label's room.
    double left = c.left();
    if (alignment() & Qt::AlignHCenter)
        left += (c.width() - r.width) / 2;
    else if (alignment() & Qt::AlignRight)
        left += c.width() - r.width;
    // The point is the baseline: room 40 high with font height 20 and ascent 15 puts it at 10 + 15
    // = 25 below the top.
    p.drawGlyphRun(QPointF(left, c.top() + (c.height() - fm.height()) / 2 + fm.ascent()), r.glyphs);
}

const TabularText::Run &TabularText::run() const {
    // A failed run is kept as well, so it is not tried again until text or font changes. The
    // returned reference shows the new run after a rebuild.
    if (_run.made && _run.from == text() && _run.font == font())
        return _run;
    _run = Run{};
    _run.made = true;
    _run.from = text();
    _run.font = font();
    const brisomar::TabularRun run = brisomar::tabularRun(font(), _run.from);
    _run.ok = run.ok;
    _run.glyphs = run.glyphs;
    _run.width = run.width;
    return _run;
}

bool paintTabularLine(QPainter &p, const QFont &font, const QString &text, const QRectF &area, Qt::Alignment align) {
    if (text.isEmpty() || text.contains(QLatin1Char('\n')))
        return false;
    const brisomar::TabularRun run = brisomar::tabularRun(font, text);
    // Half a pixel of excess is let through: in an area 100 wide, a run of 100.4 is drawn and one
    // of 100.6 is refused.
    if (!run.ok || run.width > area.width() + 0.5)
        return false;
    const QFontMetricsF fm(font);
    double left = area.left();
    if (align & Qt::AlignHCenter)
        left += (area.width() - run.width) / 2;
    else if (align & Qt::AlignRight)
        left += area.width() - run.width;
    p.drawGlyphRun(QPointF(left, area.top() + (area.height() - fm.height()) / 2 + fm.ascent()), run.glyphs);
    return true;
}

void TabularLabel::paintEvent(QPaintEvent *e) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // Resolves left and right for the layout direction, since paintTabularLine tests the flags as
    // they stand.
    const Qt::Alignment along = QStyle::visualAlignment(layoutDirection(), alignment());
    const QFontMetricsF fm(font());
    QRectF room = contentsRect();
    // paintTabularLine centres vertically, so top or bottom alignment is reached by cutting the
    // room to one line's height.
    if (along & Qt::AlignTop)
        room.setHeight(fm.height());
    else if (along & Qt::AlignBottom)
        room.setTop(room.bottom() - fm.height());
    // Words that wrap keep the label's own lines.
    const bool oneLine = !wordWrap() || fm.horizontalAdvance(text()) <= room.width();
    if (oneLine && paintTabularLine(p, font(), text(), room, along))
        return;
    // QLabel opens its own painter on this widget, and only one may be active at a time.
    p.end();
    QLabel::paintEvent(e);
}

} // namespace quorvel::kit
