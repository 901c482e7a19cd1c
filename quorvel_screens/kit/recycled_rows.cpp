/*
 * Keeps a tall column cheap by making and showing only the rows near the view. place() does the
 * work: it turns heights into tops, picks the rows in reach, makes and measures them, repeats
 * while heights shift, hides the rest, then drops surplus rows and steadies the scroll position.
 * New items, scrolling, resizes, moves, layout requests and style changes lead to it, directly or
 * through placeSoon(), which joins several requests into one. _hashes, _heights and _tops go by
 * index and belong to the current items; _made, _measured, _stale and _seen go by key and outlast
 * them.
 */
#include "quorvel_screens/kit/recycled_rows.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/restyle.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace quorvel::kit {

RecycledRows::RecycledRows(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recycled-rows"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _tops = {0};
}

void RecycledRows::setItems(Items items) {
    _items = std::move(items);
    const std::size_t n = std::size_t(std::max(0, _items.count));
    _hashes.resize(n);
    // Heights start as unknown, then take over what was measured for the same key under an earlier
    // set of items.
    _heights.assign(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        const QString key = _items.keyOf(int(i));
        _hashes[i] = uint(qHash(key));
        if (!_measured.isEmpty())
            _heights[i] = _measured.value(key, -1);
    }
    place();
    updateGeometry();
    // Placed again once the column took its new height.
    placeSoon();
}

QList<QWidget *> RecycledRows::shownRows() const {
    QList<QWidget *> out;
    for (const QPointer<QWidget> &w : _shown)
        if (w)
            out << w;
    return out;
}

int RecycledRows::indexOf(const QString &key) const {
    // The hash only sifts: keyOf is called just where it matches, and the full key then settles
    // collisions. Of items with equal keys the first wins.
    const uint hash = uint(qHash(key));
    for (std::size_t i = 0; i < _hashes.size(); ++i)
        if (_hashes[i] == hash && _items.keyOf(int(i)) == key)
            return int(i);
    return -1;
}

void RecycledRows::measuredAgain() {
    _measured.clear();
    std::fill(_heights.begin(), _heights.end(), -1);
}

void RecycledRows::forget(const QString &key) {
    QWidget *row = _made.take(key);
    // Its height is measured again; by the key's hash alone, so that a key
    // is not asked for while its owner may be between two sets of items.
    if (_measured.remove(key)) {
        const uint hash = uint(qHash(key));
        for (std::size_t i = 0; i < _hashes.size(); ++i)
            if (_hashes[i] == hash)
                _heights[i] = -1;
    }
    _stale.remove(key);
    _seen.remove(key);
    if (!row)
        return;
    // The row lives on until the event loop deletes it, so its guarded pointer is not null yet and
    // must be taken out here.
    std::erase_if(_shown, [row](const QPointer<QWidget> &w) { return w == row; });
    row->setObjectName(QString());
    row->hide();
    row->deleteLater();
}

int RecycledRows::heightOf(int index) const {
    const int h = _heights[std::size_t(index)];
    return (h >= 0 ? h : _estimate) + (_rules && index > 0 ? 1 : 0);
}

void RecycledRows::computeTops() {
    _tops.resize(_heights.size() + 1);
    int y = 0;
    // Heights of 40 and 30 around an unmeasured row at the estimate of 56, with rules on, give
    // tops 0, 40, 97 and 128: a row after the first carries 1 px for its rule.
    for (std::size_t i = 0; i < _heights.size(); ++i) {
        _tops[i] = y;
        y += heightOf(int(i));
    }
    _tops.back() = y;
}

int RecycledRows::topOf(int index) const {
    if (index < 0 || std::size_t(index) >= _tops.size())
        return 0;
    return _tops[std::size_t(index)];
}

QSize RecycledRows::sizeHint() const { return {200, _tops.empty() ? 0 : _tops.back()}; }

void RecycledRows::findArea() {
    QAbstractScrollArea *area = nullptr;
    for (QWidget *w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QAbstractScrollArea *>(w);
    if (area == _area)
        return;
    if (_area) {
        _area->viewport()->removeEventFilter(this);
        disconnect(_area->verticalScrollBar(), nullptr, this, nullptr);
    }
    _area = area;
    if (_area) {
        _area->viewport()->installEventFilter(this);
        // A new value can come while the content is laid out again (its
        // height changed): place now, and again once the turn settled.
        connect(_area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            place();
            placeSoon();
        });
    }
}

void RecycledRows::placeSoon() {
    if (_soon)
        return;
    _soon = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that place() can ask for another turn.
        _soon = false;
        place();
    });
}

void RecycledRows::place() {
    // Making, showing and resizing rows can send events that lead back here; the pass under way is
    // left to finish.
    if (_placing)
        return;
    _placing = true;
    const int w = width();
    if (w != _measuredWidth) {
        measuredAgain();
        _measuredWidth = w;
    }
    const int before = _tops.empty() ? -1 : _tops.back();
    computeTops();
    // The part of this column the scroll area shows, in its coordinates.
    int viewTop = 0, viewBottom = _tops.back();
    if (_area && _area->viewport()) {
        // With the column at the top of the content and scrolled by 300, this gives a viewTop of
        // 300. Without a scroll area the whole column counts as in view.
        const QPoint o = mapFrom(_area->viewport(), QPoint(0, 0));
        viewTop = o.y();
        viewBottom = o.y() + _area->viewport()->height();
    }
    // When this is false no row is wanted, so those shown before are hidden below.
    const bool live = isVisible() && w > 0 && _items.make && atEndOnce(viewBottom - viewTop);
    QScrollBar *bar = _area ? _area->verticalScrollBar() : nullptr;
    // The first row starting in view, and where it stood, to hold the view;
    // not at the foot, where the reader stays at the newest.
    int anchor = -1, anchorTop = 0;
    if (_holdsView && live && !_heights.empty() && bar && bar->value() < bar->maximum()) {
        // With tops 0, 40, 97 and a viewTop of 50 this is row 2; when no row starts further down,
        // the clamp takes the last one.
        anchor = int(std::upper_bound(_tops.begin(), _tops.end() - 1, viewTop) - _tops.begin());
        anchor = std::clamp(anchor, 0, int(_heights.size()) - 1);
        anchorTop = _tops[std::size_t(anchor)];
    }
    QWidget *focus = QApplication::focusWidget();
    std::vector<QPointer<QWidget>> shown;
    bool madeAny = false;
    // A newly measured height moves the rows after it and can change which are in reach, so the
    // choice is made again, in four rounds at most.
    for (int round = 0; live && round < 4; ++round) {
        std::vector<int> wanted;
        const int from = viewTop - _overscan, to = viewBottom + _overscan;
        // One before the first top beyond from is the row that from falls in: with tops 0, 40, 97
        // and from at 50 it is row 1. Above the column it would be -1, hence the max below.
        int i = int(std::upper_bound(_tops.begin(), _tops.end() - 1, from) - _tops.begin()) - 1;
        for (i = std::max(0, i); i < _items.count && _tops[std::size_t(i)] < to; ++i)
            wanted.push_back(i);
        if (focus)
            for (auto it = _made.cbegin(); it != _made.cend(); ++it)
                if (it.value() == focus || it.value()->isAncestorOf(focus)) {
                    const int at = indexOf(it.key());
                    // Inserted in sorted place, because the tab order set below follows the order
                    // of this list.
                    if (at >= 0 && !std::binary_search(wanted.begin(), wanted.end(), at))
                        wanted.insert(std::lower_bound(wanted.begin(), wanted.end(), at), at);
                }
        bool moved = false;
        shown.clear();
        for (int idx : wanted) {
            const QString key = _items.keyOf(idx);
            QWidget *row = _made.value(key);
            if (!row) {
                row = _items.make(idx);
                row->setParent(this);
                _made.insert(key, row);
                madeAny = true;
            }
            const int rule = _rules && idx > 0 ? 1 : 0;
            row->setGeometry(0, _tops[std::size_t(idx)] + rule, w, heightOf(idx) - rule);
            if (row->isHidden())
                row->show();
            if (!_measured.contains(key) || _stale.contains(key)) {
                int h = row->hasHeightForWidth() ? row->heightForWidth(w) : -1;
                if (h <= 0)
                    h = row->sizeHint().height();
                // A first measurement is compared with the estimate, so a row that matches it
                // causes no further round.
                moved = moved || h != _measured.value(key, _estimate);
                _measured.insert(key, h);
                _heights[std::size_t(idx)] = h;
                _stale.remove(key);
                row->resize(w, h);
            }
            shown.push_back(row);
            _seen.insert(key, _turn);
        }
        if (!moved)
            break;
        computeTops();
        // Heights still shifted in the fourth round: carry on in a later turn instead of looping
        // here.
        if (round == 3)
            placeSoon();
    }
    for (const QPointer<QWidget> &old : _shown)
        if (old && std::find(shown.begin(), shown.end(), old) == shown.end())
            old->hide();
    // Must come before letGo(), which spares only the rows in _shown.
    _shown = std::move(shown);
    ++_turn;
    letGo();
    // Made out of order (scrolled up): Tab walks the rows in their order.
    if (madeAny)
        for (std::size_t k = 1; k < _shown.size(); ++k)
            QWidget::setTabOrder(_shown[k - 1], _shown[k]);
    if (_tops.back() != before)
        updateGeometry();
    update();
    // Released before holdView(), since moving the bar there calls place() again through
    // valueChanged.
    _placing = false;
    holdView(anchor, anchorTop);
}

bool RecycledRows::atEndOnce(int viewHeight) {
    QScrollBar *bar = _area ? _area->verticalScrollBar() : nullptr;
    if (!_startsAtEnd || _reachedEnd || !bar)
        return true;
    // Not yet at the foot while the column overflows the view (the range
    // may not have caught up with the column's height yet).
    const bool overflows = _tops.back() > viewHeight;
    // A 2000 px column in a 600 px view with the bar at 0 is not there yet, and a maximum of 0
    // counts as a range that lags behind. Once true, the answer stays true.
    _reachedEnd = !overflows || (bar->maximum() > 0 && bar->value() >= bar->maximum());
    return _reachedEnd;
}

void RecycledRows::holdView(int anchor, int anchorTop) {
    // Rows above the view that grew or shrank move the view by as much:
    // the range grows with the column's new height, so the value fits.
    if (anchor < 0 || !_area || anchor >= int(_heights.size()))
        return;
    const int moved = _tops[std::size_t(anchor)] - anchorTop;
    if (moved == 0)
        return;
    QScrollBar *bar = _area->verticalScrollBar();
    // setValue is held to the bar's range, so the range grows first. If a row above turns out 96
    // tall instead of 56, maximum and value both go up by 40.
    if (moved > 0)
        bar->setMaximum(bar->maximum() + moved);
    bar->setValue(bar->value() + moved);
}

void RecycledRows::letGo() {
    if (_keepMost <= 0 || int(_made.size()) <= _keepMost)
        return;
    std::vector<std::pair<quint64, QString>> unseen;
    for (auto it = _made.cbegin(); it != _made.cend(); ++it)
        if (std::find(_shown.begin(), _shown.end(), it.value()) == _shown.end())
            unseen.push_back({_seen.value(it.key(), 0), it.key()});
    std::sort(unseen.begin(), unseen.end());
    // With 130 rows made, 20 of them shown and 100 to keep, the 30 longest unseen of 110 go. Shown
    // rows are no candidates, so more than _keepMost can remain.
    const int over = int(_made.size()) - _keepMost;
    for (int i = 0; i < over && i < int(unseen.size()); ++i) {
        const QString &key = unseen[std::size_t(i)].second;
        QWidget *row = _made.take(key);
        _seen.remove(key);
        row->hide();
        row->deleteLater();
    }
}

bool RecycledRows::event(QEvent *e) {
    if (e->type() == QEvent::Move) {
        // A move changes which part of the column the view covers, even when its size stays.
        place();
    } else if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) {
        findArea();
        if (e->type() == QEvent::Show)
            place();
    } else if (e->type() == QEvent::LayoutRequest) {
        // A shown row asked for another height (a vanish closing, a
        // card filled in): measure the shown rows again.
        for (const QPointer<QWidget> &row : _shown)
            if (row)
                _stale.insert(_made.key(row));
        placeSoon();
    } else if (isStyleEvent(e)) {
        // Rows restyle on the same event: measure them again after.
        measuredAgain();
        placeSoon();
    }
    return QWidget::event(e);
}

bool RecycledRows::eventFilter(QObject *watched, QEvent *e) {
    if (_area && watched == _area->viewport() && e->type() == QEvent::Resize) {
        // A taller view needs more rows even though the column keeps its own size.
        place();
        placeSoon();
    }
    return QWidget::eventFilter(watched, e);
}

void RecycledRows::resizeEvent(QResizeEvent *) { place(); }

void RecycledRows::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t || !_rules)
        return;
    QPainter p(this);
    const double hair = t->len(QStringLiteral("brisomar-hairline"));
    const QColor rule = t->color(QStringLiteral("app-rule"));
    // Each rule is drawn just above its row, where heightOf() left a pixel; the row at 0 has none.
    for (const QPointer<QWidget> &row : _shown)
        if (row && row->y() > 0)
            p.fillRect(QRectF(0, row->y() - hair, width(), hair), rule);
}

} // namespace quorvel::kit
