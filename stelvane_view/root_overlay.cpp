/*
 * Lays one overlay over a window and masks it to the places where its entries take pointers, so
 * presses elsewhere reach the pages below. Changes to an entry or its direct children arrive as
 * events, and scheduleHits() folds a burst of them into one updateHits(), which joins the entries'
 * hit regions into the mask. show(), hide() and remove() update the mask at once instead.
 */
#include "stelvane_view/root_overlay.h"

#include "stelvane_view/frame_scheduler.h"

#include <QChildEvent>
#include <QEvent>

namespace stelvane::view {
namespace {

bool changesHits(QEvent::Type t) {
    switch (t) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        return true;
    default:
        return false;
    }
}

} // namespace

OverlayEntry::OverlayEntry(QWidget *parent) : QWidget(parent) {}

OverlayEntry::~OverlayEntry() {
    if (auto *o = overlay())
        o->scheduleHits();
}

RootOverlay *OverlayEntry::overlay() const { return qobject_cast<RootOverlay *>(parentWidget()); }

void OverlayEntry::setCatchesAll(bool all) {
    _all = all;
    if (auto *o = overlay())
        o->scheduleHits();
}

QRegion OverlayEntry::hitRegion() const {
    // isHidden() rather than isVisible(), here and for the children: while the overlay itself is
    // hidden nothing in it is visible, so a test of visibility would keep the mask empty and the
    // overlay hidden for good.
    if (isHidden())
        return {};
    if (_all)
        return QRegion(geometry());
    QRegion region;
    for (QObject *o : children())
        if (auto *w = qobject_cast<QWidget *>(o); w && !w->isHidden())
            region += w->geometry().translated(pos());
    return region;
}

bool OverlayEntry::event(QEvent *e) {
    // Filters a child widget as soon as it is added, since its later moves, resizes, shows and
    // hides are sent to the child and not to this entry.
    if (e->type() == QEvent::ChildAdded) {
        if (auto *w = qobject_cast<QWidget *>(static_cast<QChildEvent *>(e)->child()))
            w->installEventFilter(this);
    }
    if (changesHits(e->type()))
        if (auto *o = overlay())
            o->scheduleHits();
    return QWidget::event(e);
}

bool OverlayEntry::eventFilter(QObject *watched, QEvent *e) {
    // A child moved to another parent still has this filter, so its events count only while it
    // belongs to this entry.
    if (watched->parent() == this && changesHits(e->type()))
        if (auto *o = overlay())
            o->scheduleHits();
    return false;
}

RootOverlay::RootOverlay(QWidget *window) : QWidget(window) {
    setObjectName(QStringLiteral("root-overlay"));
    setGeometry(window->rect());
    window->installEventFilter(this);
    QWidget::hide(); // shown once an entry catches pointers
}

RootOverlay *RootOverlay::find(const QWidget *w) {
    if (!w)
        return nullptr;
    const QWidget *window = w->window();
    for (QObject *o : window->children())
        if (auto *overlay = qobject_cast<RootOverlay *>(o))
            return overlay;
    return nullptr;
}

RootOverlay *RootOverlay::of(QWidget *w) {
    if (auto *found = find(w))
        return found;
    return new RootOverlay(w->window());
}

void RootOverlay::show(OverlayEntry *entry) {
    if (entry->parentWidget() != this)
        entry->setParent(this);
    entry->setGeometry(rect());
    entry->raise();
    entry->QWidget::show();
    updateHits();
}

void RootOverlay::hide(OverlayEntry *entry) {
    entry->QWidget::hide();
    updateHits();
}

void RootOverlay::remove(OverlayEntry *entry) {
    // Hidden first, because deleteLater() leaves the entry among the overlay's children until the
    // event loop gets to it; a hidden entry has an empty hit region, so the update below already
    // leaves it out.
    entry->QWidget::hide();
    entry->deleteLater();
    updateHits();
}

std::vector<OverlayEntry *> RootOverlay::entries() const {
    std::vector<OverlayEntry *> out;
    for (QObject *o : children())
        if (auto *e = qobject_cast<OverlayEntry *>(o))
            out.push_back(e);
    return out;
}

void RootOverlay::scheduleHits() {
    if (_hitsPending)
        return;
    _hitsPending = true;
    FrameScheduler::instance().defer(this, [this] {
        // Cleared before the update, so that a change arriving from then on can schedule another.
        _hitsPending = false;
        updateHits();
    });
}

void RootOverlay::updateHits() {
    QRegion hits;
    for (OverlayEntry *e : entries())
        hits += e->hitRegion();
    // An empty mask means no mask to Qt: hide the overlay instead.
    if (hits.isEmpty()) {
        QWidget::hide();
        return;
    }
    setMask(hits);
    QWidget::show();
    raise();
}

bool RootOverlay::eventFilter(QObject *watched, QEvent *e) {
    if (watched == parentWidget()) {
        if (e->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            for (OverlayEntry *entry : entries())
                entry->setGeometry(rect());
        } else if (e->type() == QEvent::ChildAdded) {
            raise(); // stay above pages added later
        }
    }
    return false;
}

} // namespace stelvane::view
