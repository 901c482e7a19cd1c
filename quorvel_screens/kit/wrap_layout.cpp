/*
 * Flows items along a row and breaks to a new one when the next item would pass the width. place()
 * alone decides the breaks: heightForWidth() runs it without moving anything, setGeometry() runs
 * it to move the items, so the height promised for a width matches the rows laid out.
 */
#include "quorvel_screens/kit/wrap_layout.h"

#include <QList>
#include <QWidget>

#include <algorithm>

namespace quorvel::kit {

WrapLayout::WrapLayout(QWidget *parent, double across, double down)
    : QLayout(parent), _across(across), _down(down)
{
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

QSize WrapLayout::sizeHint() const
{
    int w = 0, h = 0;
    for (QLayoutItem *item : _items) {
        // Each item brings a gap and the last gap comes off below: widths 30 and 50 with a gap of
        // 8 give 38 + 58 - 8 = 88.
        w += item->sizeHint().width() + int(_across);
        h = std::max(h, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {std::max(0, w - int(_across)) + m.left() + m.right(), h + m.top() + m.bottom()};
}

QSize WrapLayout::minimumSize() const
{
    QSize s(0, 0);
    for (QLayoutItem *item : _items)
        s = s.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int WrapLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

void WrapLayout::setGeometry(const QRect &r)
{
    QLayout::setGeometry(r);
    place(r, true);
}

int WrapLayout::place(const QRect &outer, bool apply) const
{
    const QRect r = outer.marginsRemoved(contentsMargins());
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int x = 0, y = r.y(), line = 0;
    // The row being filled, placed once its height is known.
    QList<std::pair<QLayoutItem *, QRect>> row;
    const auto placeRow = [&] {
        if (apply)
            for (auto &[item, box] : row)
                item->setGeometry(_centred ? box.translated(0, (line - box.height()) / 2) : box);
        row.clear();
    };
    for (QLayoutItem *item : _items) {
        const QSize s = item->sizeHint().boundedTo(QSize(std::max(1, r.width()), QWIDGETSIZE_MAX));
        // With x at 0 an item stays even if it fills the row. In a width of 100 with a gap of 8,
        // items of 60 and 40 reach 68 + 40 = 108, so the second wraps.
        if (x > 0 && x + s.width() > r.width()) {
            placeRow();
            x = 0;
            y += line + int(_down);
            line = 0;
        }
        // QRect::right() is one short of the true edge, hence the + 1.
        row.append({item, QRect(rtl ? r.right() + 1 - x - s.width() : r.x() + x, y, s.width(), s.height())});
        x += s.width() + int(_across);
        line = std::max(line, s.height());
    }
    placeRow();
    const QMargins m = contentsMargins();
    return y + line - outer.y() + m.bottom();
}

} // namespace quorvel::kit
