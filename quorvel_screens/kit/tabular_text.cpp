#include "quorvel_screens/kit/tabular_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>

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
                 int(std::ceil(QFontMetricsF(font()).height())) + m.top() + m.bottom());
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
    const QRawFont raw = QRawFont::fromFont(font());
    const QString s = _run.from;
    if (!raw.isValid() || s.isEmpty())
        return _run;
    const QList<quint32> glyphs = raw.glyphIndexesForString(s);
    if (glyphs.size() != s.size() || glyphs.contains(0u))
        return _run;
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    const QList<quint32> digits = raw.glyphIndexesForString(QStringLiteral("0123456789"));
    double cell = 0;
    for (const QPointF &a : raw.advancesForGlyphIndexes(digits))
        cell = std::max(cell, a.x());
    QList<QPointF> at;
    double x = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const double a = advances.value(i).x();
        const bool digit = s[i] >= u'0' && s[i] <= u'9';
        at << QPointF(digit ? x + (cell - a) / 2 : x, 0);
        x += digit ? cell : a;
    }
    _run.glyphs.setRawFont(raw);
    _run.glyphs.setGlyphIndexes(glyphs);
    _run.glyphs.setPositions(at);
    _run.width = x;
    _run.ok = true;
    return _run;
}

} // namespace quorvel::kit
