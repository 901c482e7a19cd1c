#include "quorvel_screens/kit/tabular_text.h"

#include "brisomar/src/tokens/tabular_run.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvel::kit {

QSize TabularText::sizeHint() const {
    ensurePolished();
    const Run &r = run();
    if (!r.ok)
        return ThemeText::sizeHint();
    const QMargins m = contentsMargins();
    return QSize(int(std::ceil(r.width)) + m.left() + m.right(),
                 int(std::ceil(lineBox())) + m.top() + m.bottom());
}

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
    p.drawGlyphRun(QPointF(left, c.top() + (c.height() - fm.height()) / 2 + fm.ascent()), r.glyphs);
}

const TabularText::Run &TabularText::run() const {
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

} // namespace quorvel::kit
