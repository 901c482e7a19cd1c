/*
 * Shows a chat's rows as real widgets in a scroll area whose position counts up from the newest
 * end. New options raise a generation number, and a built row asks for its element again when its
 * generation is behind. relayout() hands the position to the rows engine, adds the corrections it
 * returns, and then place() turns the engine's offsets into widget geometry. The engine calls back
 * through make, measure and drop, which work on the live cells and a pool of hidden widgets kept
 * by type. Every path that changes size, position or options ends in relayout(), which guards
 * itself against re-entry.
 */
#include "stelvane_view/chat_list_view.h"

#include "stelvane_view/chat_selection.h"

#include "stelvane_base/dev_log.h"

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace stelvane::view {

ChatListView::ChatListView(QWidget *parent)
    : QAbstractScrollArea(parent), _ownCache(std::make_shared<RowHeightCache>()) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _selection = new ChatSelection(*this);
    _rows = std::make_unique<ChatRows>(static_cast<ChatRowsChildren &>(*this), _ownCache->named(QString()), 0);
    // setOptions() calls several engine setters that may each ask for a layout. While _configuring
    // is set they are ignored, and one relayout() at the end covers them all.
    _rows->needsLayout = [this] {
        if (!_configuring)
            relayout();
    };
    _rows->layoutAfterFrame = [this] {
        if (_afterQueued)
            return;
        _afterQueued = true;
        // A layout asked for from inside a layout has to wait for the event loop. The flag folds
        // repeated requests into one timer, and passing this as context cancels it if the list is
        // destroyed first.
        QTimer::singleShot(0, this, [this] {
            _afterQueued = false;
            relayout();
        });
    };
}

ChatListView::~ChatListView() {
    delete _selection; // before the rows it reads go
    _selection = nullptr;
    // The engine tests both callbacks before calling them, so clearing them stops it from reaching
    // back into a list that is being torn down.
    _rows->needsLayout = nullptr;
    _rows->layoutAfterFrame = nullptr;
}

ChatListView *ChatListView::under(QWidget *w) {
    if (!w)
        return nullptr;
    if (auto *list = qobject_cast<ChatListView *>(w))
        return list;
    return w->findChild<ChatListView *>();
}

QColor ChatListView::selectionColour(const QColor &tokenColour) {
    if (tokenColour.isValid())
        return tokenColour;
    QColor c(0x4F, 0x5B, 0xD5);
    c.setAlpha(0x66);
    return c;
}

void ChatListView::setOptions(ChatListOptions options) {
    // The height table is looked up again for another chat, for another cache, or the first time
    // an item builder is set. This must be worked out before _options is overwritten.
    const bool newTable = options.chatKey != _options.chatKey || options.heights != _options.heights || !_options.item;
    _options = std::move(options);
    ++_generation;
    _configuring = true;
    if (newTable) {
        auto &cache = _options.heights ? _options.heights : _ownCache;
        _rows->setKept(cache->named(_options.chatKey));
    }
    _selection->setTokenColour(_options.selectionColour);
    _rows->setAfter(afterOf(_options.padding));
    _rows->setRowKey(_options.rowKey);
    _rows->setRows(_options.count);
    _configuring = false;
    relayout();
}

std::optional<int> ChatListView::rowCount() const {
    if (!_options.item)
        return std::nullopt;
    return std::max(0, _options.count);
}

ChatListView::Cell *ChatListView::cellAt(int index) {
    auto it = _live.find(index);
    if (it == _live.end())
        return nullptr;
    Cell &cell = it->second;
    // A stale cell is rebuilt in place when its element type is unchanged. Otherwise its widget is
    // hidden and pooled, and one of the new type is taken from the pool. Pooled slots whose widget
    // has gone are thrown away on the way.
    if (cell.generation != _generation) {
        Element e = _options.item(index);
        if (cell.slot.widget && cell.slot.type != e.type) {
            cell.slot.widget->hide();
            _pool[cell.slot.type].push_back(cell.slot);
            cell.slot = {};
        }
        if (!cell.slot.widget) {
            auto &pool = _pool[e.type];
            while (!pool.empty() && !cell.slot.widget) {
                cell.slot = pool.back();
                pool.pop_back();
            }
        }
        const Slot last = cell.slot;
        cell.slot = realize(*viewport(), e, last.widget, last.widget ? &last : nullptr);
        cell.generation = _generation;
    }
    return &cell;
}

bool ChatListView::make(int index) {
    if (!_options.item || index < 0 || index >= _options.count)
        return false;
    auto [it, fresh] = _live.try_emplace(index);
    if (fresh)
        it->second.generation = -1;
    return cellAt(index) != nullptr;
}

double ChatListView::measure(int index, double crossExtent) {
    Cell *cell = cellAt(index);
    if (!cell || !cell->slot.widget)
        return 0;
    QWidget *w = cell->slot.widget;
    const int width = std::max(0, int(std::floor(crossExtent)));
    int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    // The engine's width is rounded down to whole pixels, and the height is held between the
    // widget's own limits, so the row gets the height it was measured for.
    return std::clamp(h, w->minimumHeight(), w->maximumHeight());
}

void ChatListView::drop(int index) {
    auto it = _live.find(index);
    if (it == _live.end())
        return;
    Slot slot = it->second.slot;
    _live.erase(it);
    if (!slot.widget)
        return;
    // The row holding the focus would lose it: hand it to the list.
    QWidget *focus = QApplication::focusWidget();
    if (focus && (slot.widget == focus || slot.widget->isAncestorOf(focus)))
        setFocus(Qt::OtherFocusReason);
    slot.widget->hide();
    // The widget is kept, hidden, for the next row of the same type, so scrolling reuses widgets.
    // The cell itself is gone, and make() starts a new one at generation -1.
    _pool[slot.type].push_back(slot);
}

double ChatListView::maxPixels() const {
    const Insets &pad = _options.padding;
    // With paddings of 20 and 10, rows of 1000 and a viewport of 600 this gives 430. A list
    // shorter than the view gives 0.
    return std::max(0.0, pad.bottom + _extent + pad.top - viewport()->height());
}

std::optional<std::pair<double, double>> ChatListView::range() const {
    if (!_rows->laidOut())
        return std::nullopt;
    return std::pair(0.0, maxPixels());
}

void ChatListView::jumpTo(double pixels) {
    if (pixels == _pixels)
        return;
    _pixels = pixels;
    relayout();
    // relayout() may have corrected the position by now, so this reports the final value. It
    // signals by itself when it corrects, so one jump can emit twice.
    Q_EMIT pixelsChanged(_pixels);
}

void ChatListView::scrollBy(double delta) {
    if (delta == 0)
        return;
    // The upper bound includes the current position, so a list standing beyond its end doesn't
    // snap back. At 500 with a maximum of 430, a delta of -10 gives 490 and +10 stays at 500.
    jumpTo(std::clamp(_pixels + delta, 0.0, std::max(_pixels, maxPixels())));
}

void ChatListView::relayout() {
    // Measuring a row can lead back here. The inner call just marks another round for the running
    // one to pick up, up to three rounds in all.
    if (_laying) {
        _again = true;
        return;
    }
    if (viewport()->width() <= 0)
        return;
    _laying = true;
    const double before = _pixels;
    const double oldExtent = _extent;
    try {
        for (int round = 0; round < 3; ++round) {
            _again = false;
            const Insets &pad = _options.padding;
            const double cross = std::max(0, viewport()->width() - pad.start - pad.end);
            for (int pass = 0; pass < 10; ++pass) {
                const auto g = _rows->layout(ChatRowsFrame::at(_pixels, pad.bottom, viewport()->height(), cross,
                                                               _options.cacheExtent));
                // The rows have moved under the view, so the position follows by the same amount
                // and the layout runs again from there.
                if (g.correction) {
                    _pixels += *g.correction;
                    continue;
                }
                _extent = g.scrollExtent;
                break;
            }
            if (!_again)
                break;
        }
        place();
    } catch (const std::exception &e) {
        devLog(u"view", QStringLiteral("chat list %1 failed to lay out: %2").arg(_options.chatKey, e.what()));
    }
    // The flag is cleared before the signals go out, so a slot that scrolls or changes the list
    // gets a full layout. Catching above makes sure this is reached when a row's builder throws a
    // standard exception.
    _laying = false;
    if (_pixels != before)
        Q_EMIT pixelsChanged(_pixels);
    if (_extent != oldExtent)
        Q_EMIT metricsChanged();
}

std::optional<QRectF> ChatListView::rowRect(int index) const {
    const Insets &pad = _options.padding;
    const QMargins m = pad.resolved(layoutDirection());
    const double h = viewport()->height();
    for (const auto &c : _rows->children()) {
        if (c.index != index || !c.offset || !c.extent)
            continue;
        // Offsets grow upwards from the newest row, widget coordinates downwards. In a view of 600
        // with bottom padding 20 and position 0, row 0 of height 50 ends at 580 and starts at 530.
        const double bottom = h - (pad.bottom + *c.offset - _pixels);
        return QRectF(m.left(), bottom - *c.extent, viewport()->width() - m.left() - m.right(), *c.extent);
    }
    return std::nullopt;
}

void ChatListView::place() {
    std::vector<QPointer<QWidget>> toShow;
    for (const auto &c : _rows->children()) {
        auto it = _live.find(c.index);
        if (it == _live.end() || !it->second.slot.widget)
            continue;
        const auto r = rowRect(c.index);
        if (!r)
            continue;
        QWidget *w = it->second.slot.widget;
        const QRect g(int(std::lround(r->x())), int(std::lround(r->y())), int(std::lround(r->width())),
                      int(std::lround(r->height())));
        if (w->geometry() != g)
            w->setGeometry(g);
        if (w->isHidden())
            toShow.push_back(w);
    }
    // Rows are shown after all of them have their geometry, so none appears at an old place.
    // Showing runs event handlers, hence the guarded pointers.
    for (const auto &w : toShow)
        if (w)
            w->show();
    if (_selection)
        _selection->reshow();
    _ahead.arm();
}

std::vector<QWidget *> ChatListView::rowsNearestFirst() const {
    const QRectF view(viewport()->rect());
    std::vector<std::pair<double, QWidget *>> rows;
    for (const auto &[index, cell] : _live) {
        const auto r = rowRect(index);
        if (!cell.slot.widget || !r)
            continue;
        // Rows that touch the view count as distance 0, the others by the gap to the nearer edge.
        // A row starting at 650 under a view ending at 600 gets 50.
        const double distance = r->intersects(view) ? 0
                                : r->top() >= view.bottom() ? r->top() - view.bottom()
                                                            : view.top() - r->bottom();
        rows.emplace_back(distance, cell.slot.widget);
    }
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<QWidget *> out;
    for (const auto &row : rows)
        out.push_back(row.second);
    return out;
}

QWidget *ChatListView::rowWidget(int index) const {
    auto it = _live.find(index);
    return it == _live.end() ? nullptr : it->second.slot.widget.data();
}

void ChatListView::wheelEvent(QWheelEvent *e) {
    const QPoint pixel = e->pixelDelta();
    // Pixel deltas from a touchpad are used as they are. Otherwise a wheel notch of 120 scrolls 72
    // pixels.
    const double delta = !pixel.isNull() ? pixel.y() : e->angleDelta().y() / 120.0 * 72;
    if (delta == 0) {
        e->ignore();
        return;
    }
    e->accept();
    scrollBy(delta); // up is older: the list is reversed
}

void ChatListView::resizeEvent(QResizeEvent *e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

bool ChatListView::viewportEvent(QEvent *e) {
    if (e->type() == QEvent::Resize) {
        const bool result = QAbstractScrollArea::viewportEvent(e);
        relayout();
        return result;
    }
    // A shown row's size hint changed (a new text size, say): measure again.
    if (e->type() == QEvent::LayoutRequest) {
        relayout();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void ChatListView::changeEvent(QEvent *e) {
    QAbstractScrollArea::changeEvent(e);
    // The start and end paddings swap sides with the direction, so the rows need new rectangles.
    if (e->type() == QEvent::LayoutDirectionChange)
        relayout();
}

Element chatListView(QString key, ChatListOptions options) {
    return widget<ChatListView>(std::move(key),
                                [options = std::move(options)](ChatListView &l) { l.setOptions(options); });
}

} // namespace stelvane::view
