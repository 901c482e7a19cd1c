/*
 * Stacks rows of one shared height by hand and lets one be dragged to a new place. A press on a
 * grip reaches eventFilter, which drives beginDrag, dragTo and endDrag; each updates the drag
 * state and then calls place, which sets the geometry. Both place and endDrag ask landing for the
 * target index, so the gap on screen and the reported place agree. The stored order changes only
 * in setRows: a finished drag is reported to the owner, not applied.
 */
#include "quorvel_screens/kit/reorder_rows.h"

#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvel::kit {

int reorderDropIndex(const std::vector<double> &otherCentres, double draggedCentre) {
    // With centres 20 and 60, a dragged centre of 60 gives 1 and 61 gives 2, the place after the
    // last; an empty list gives 0.
    for (size_t i = 0; i < otherCentres.size(); ++i)
        if (draggedCentre <= otherCentres[i])
            return int(i);
    return int(otherCentres.size());
}

ReorderRows::ReorderRows(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ReorderRows::setRows(QList<QWidget *> rows) {
    for (QWidget *r : std::as_const(_rows))
        r->deleteLater();
    _rows = std::move(rows);
    _heightAt = -1;
    // setGrip and eventFilter match grips to rows by index, so this list is as long as the rows.
    // Earlier grips are forgotten and must be set again.
    _grips.assign(size_t(_rows.size()), nullptr);
    _dragged = -1;
    for (QWidget *r : std::as_const(_rows)) {
        r->setParent(this);
        r->show();
    }
    updateGeometry();
    place();
}

void ReorderRows::setGrip(int row, QWidget *grip) {
    if (row < 0 || row >= _rows.size() || !grip)
        return;
    if (QWidget *old = _grips[size_t(row)])
        old->removeEventFilter(this);
    _grips[size_t(row)] = grip;
    // A grip takes the pointer, though the row's other parts let it through.
    grip->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    grip->installEventFilter(this);
    grip->setCursor(Qt::OpenHandCursor);
}

void ReorderRows::setRuled(bool ruled) {
    _ruled = ruled;
    update();
}

int ReorderRows::rowHeight() const {
    if (_heightAt == width())
        return _height;
    int h = 0;
    // The tallest row sets the height for all of them. Until the widget has a width, a row's size
    // hint stands in for its height for width.
    for (QWidget *r : _rows)
        h = std::max(h, r->hasHeightForWidth() && width() > 0 ? r->heightForWidth(width()) : r->sizeHint().height());
    _heightAt = width();
    _height = std::max(h, 1);
    return _height;
}

QSize ReorderRows::sizeHint() const {
    int w = 0;
    for (QWidget *r : _rows)
        w = std::max(w, r->sizeHint().width());
    return QSize(w, _rows.isEmpty() ? 0 : rowHeight() * int(_rows.size()));
}

void ReorderRows::resizeEvent(QResizeEvent *) { place(); }

bool ReorderRows::event(QEvent *e) {
    // A row's size changed (restyled, new words): stack the rows again.
    if (e->type() == QEvent::LayoutRequest) {
        // The cached height is keyed by width alone, so a row that changes at the same width would
        // otherwise keep the old height.
        _heightAt = -1;
        updateGeometry();
        place();
    }
    return QWidget::event(e);
}

int ReorderRows::landing() const {
    const int h = rowHeight();
    std::vector<double> centres;
    // One centre fewer than there are rows, as the dragged row is left out. With four rows of 40
    // the centres are 20, 60 and 100; a dragged top of 45 has its centre at 65 and lands at 2.
    for (int k = 0; k + 1 < _rows.size(); ++k)
        centres.push_back(double(k) * h + h / 2.0); // the others closed up
    return reorderDropIndex(centres, _dragTop + h / 2.0);
}

void ReorderRows::place() {
    const int h = rowHeight();
    std::vector<int> order;
    for (int i = 0; i < _rows.size(); ++i)
        if (i != _dragged)
            order.push_back(i);
    if (_dragged >= 0)
        order.insert(order.begin() + landing(), _dragged);
    for (size_t k = 0; k < order.size(); ++k) {
        const int i = order[k];
        // The dragged row holds a slot in the order but is placed at the pointer's height, so its
        // slot shows as the gap.
        const int top = i == _dragged ? int(std::round(_dragTop)) : int(k) * h;
        _rows[i]->setGeometry(0, top, width(), h);
    }
    if (_dragged >= 0)
        _rows[_dragged]->raise();
    setFixedHeight(h * int(_rows.size()));
    update();
}

void ReorderRows::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    const double hair = t->len(QStringLiteral("brisomar-hairline"));
    if (_ruled) {
        const int h = rowHeight();
        for (int k = 1; k < _rows.size(); ++k)
            p.fillRect(QRectF(0, k * h - hair, width(), hair), t->color(QStringLiteral("app-rule")));
    }
}

void ReorderRows::lift(QWidget *row, bool lifted) {
    if (_onLift) {
        _onLift(row, lifted);
        return;
    }
    // The lifted row fills its own box, so the rows it passes over stay under it.
    if (lifted) {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
            _liftedPalette = row->palette();
            QPalette pal = row->palette();
            pal.setColor(QPalette::Window, settings_kit::bevel(*t) ? brisomar::DialupColors::of(*t).chrome
                                                                 : t->color(QStringLiteral("app-paper-3")));
            row->setPalette(pal);
            row->setAutoFillBackground(true);
        }
    } else {
        row->setAutoFillBackground(false);
        row->setPalette(_liftedPalette);
    }
}

void ReorderRows::beginDrag(int row, double y) {
    if (row < 0 || row >= _rows.size() || _dragged >= 0)
        return;
    _dragged = row;
    // Keeping the pointer's offset stops the row from jumping: a press at 50 on a row at 40 stores
    // 10, and a move to 75 puts its top at 65.
    _grab = y - _rows[row]->y();
    _dragTop = _rows[row]->y();
    lift(_rows[row], true);
    place();
}

void ReorderRows::dragTo(double y) {
    if (_dragged < 0)
        return;
    const double most = std::max(0, height() - rowHeight());
    _dragTop = std::clamp(y - _grab, 0.0, most);
    place();
}

void ReorderRows::endDrag() {
    if (_dragged < 0)
        return;
    // The target counts places with the dragged row taken out: moving the first of three rows to
    // the end reports (0, 2).
    const int to = landing();
    const int from = _dragged;
    lift(_rows[from], false);
    _dragged = -1;
    // The rows stand in their old order until the owner rebuilds them.
    place();
    if (to != from && _onMove)
        _onMove(from, to);
}

bool ReorderRows::eventFilter(QObject *watched, QEvent *e) {
    auto *grip = qobject_cast<QWidget *>(watched);
    if (!grip)
        return false;
    int row = -1;
    for (size_t i = 0; i < _grips.size(); ++i)
        if (_grips[i] == grip)
            row = int(i);
    if (row < 0)
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (m->button() != Qt::LeftButton)
            return false;
        beginDrag(row, grip->mapTo(this, m->position().toPoint()).y());
        return true;
    }
    case QEvent::MouseMove:
        if (_dragged != row)
            return false;
        // The grip moves along with its row, so its own coordinates would shift during the drag;
        // this widget's stay put.
        dragTo(grip->mapTo(this, static_cast<QMouseEvent *>(e)->position().toPoint()).y());
        return true;
    case QEvent::MouseButtonRelease:
        if (_dragged != row)
            return false;
        endDrag();
        return true;
    default:
        return false;
    }
}

} // namespace quorvel::kit
