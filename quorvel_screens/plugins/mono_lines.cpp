/*
 * Draws a list of text lines in a scrolling viewport and paints only the lines near what is in
 * sight. The constructor measures the font and the longest line, placeBars turns those sizes into
 * scroll ranges, and paintEvent turns the scroll positions back into line indexes and offsets. The
 * lines don't change after construction, so their layouts can be kept by index.
 */
#include "quorvel_screens/plugins/mono_lines.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace quorvel::plugins_screens {

MonoLines::MonoLines(QStringList lines, bool diff, MonoLook look, QWidget *parent)
    : QAbstractScrollArea(parent), _lines(std::move(lines)), _diff(diff), _look(std::move(look))
{
    // Code reads left to right whatever the page's direction.
    setLayoutDirection(Qt::LeftToRight);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    for (const QString &l : _lines)
        _longest = std::max(_longest, int(l.size()));
    const QFontMetrics m(_look.font);
    // Lines 1.45 of the type's size apart, each centred in its pitch.
    const int em = _look.font.pixelSize() > 0 ? _look.font.pixelSize() : QFontInfo(_look.font).pixelSize();
    // A 13 pixel font gives 13 * 1.45 = 18.85, rounded to 19. The floor of 1 keeps paintEvent from
    // dividing by zero.
    _lineHeight = std::max(1, int(std::lround(em * 1.45)));
    // Negative when the font is taller than its pitch; the glyphs then move up and stay centred.
    _lead = (_lineHeight - m.height()) / 2;
    _charWidth = std::max(1, m.horizontalAdvance(QLatin1Char('M')));
    _pad = std::max(4, _lineHeight / 3);
    verticalScrollBar()->setSingleStep(_lineHeight);
    horizontalScrollBar()->setSingleStep(_charWidth * 4);
    placeBars();
}

void MonoLines::placeBars()
{
    // Ten lines of 19 with a pad of 6 make 202. In a viewport 150 high the range is 0 to 52;
    // content that fits gets 0 to 0.
    const int height = int(_lines.size()) * _lineHeight + 2 * _pad;
    const int width = _longest * _charWidth + 2 * _pad;
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void MonoLines::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    placeBars();
}

void MonoLines::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), _look.ground);
    p.setFont(_look.font);
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    // With lines of 19, a pad of 6, top at 190 and a viewport 100 high, first is 184 / 19 = 9 and
    // last is 284 / 19 + 1 = 15, one line to spare. An empty list gives last = -1, so the loop
    // doesn't run.
    const int first = std::max(0, (top - _pad) / _lineHeight);
    const int last = std::min(int(_lines.size()) - 1, (top + viewport()->height() - _pad) / _lineHeight + 1);
    // Bounds the layouts kept while a long file is scrolled through; the lines in sight are laid
    // out again below.
    if (_shaped.size() > 512)
        _shaped.clear();
    for (int i = first; i <= last; ++i) {
        const QString &line = _lines[i];
        QColor ink = _look.ink;
        if (_diff && line.startsWith(u"+ "))
            ink = _look.added;
        else if (_diff && line.startsWith(u"- "))
            ink = _look.removed;
        p.setPen(ink);
        auto shaped = _shaped.find(i);
        if (shaped == _shaped.end()) {
            QStaticText text(line);
            text.setTextFormat(Qt::PlainText);
            shaped = _shaped.insert(i, text);
        }
        // Placed by its top, which sits a line's ascent above the baseline.
        p.drawStaticText(QPointF(_pad - left, _pad + i * _lineHeight + _lead - top), *shaped);
    }
    if (hasFocus()) {
        p.setPen(QPen(_look.focus, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
    }
}

void MonoLines::keyPressEvent(QKeyEvent *e)
{
    QScrollBar *v = verticalScrollBar();
    QScrollBar *h = horizontalScrollBar();
    switch (e->key()) {
    case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Home: v->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case Qt::Key_End: v->triggerAction(QAbstractSlider::SliderToMaximum); break;
    case Qt::Key_Left: h->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: h->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    // Returns before the accept below, leaving the base class to decide about other keys.
    default: QAbstractScrollArea::keyPressEvent(e); return;
    }
    e->accept();
}

void MonoLines::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    // The focus frame is painted on the viewport, so a change of focus has to repaint it.
    viewport()->update();
}

void MonoLines::focusOutEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

} // namespace quorvel::plugins_screens
