/*
 * Runs a view's build() and brings its live widgets in line with the result. A mark goes through
 * the frame scheduler to rebuildNow(), which drops the last build's watches and scope
 * registrations, collects new ones while build() runs and then reconciles. Flags keep these steps
 * from nesting within one view.
 */
#include "stelvane_view/view.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/scope.h"

#include <QVBoxLayout>

#include <exception>

namespace stelvane::view {
namespace {

View *g_building = nullptr;

} // namespace

View::View(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Goes straight to the scheduler: _dirty starts out true, so markNeedsBuild() would return
    // without queuing the view.
    FrameScheduler::instance().markNeedsBuild(this);
}

View::~View() {
    // Cut here so that no signal reaches the view after its own members are gone.
    for (const auto &c : std::as_const(_buildWatches))
        disconnect(c);
    for (const auto &c : std::as_const(_watches))
        disconnect(c);
}

View *View::building() { return g_building; }

void View::markNeedsBuild() {
    if (_dirty && !_building)
        return;
    _dirty = true;
    FrameScheduler::instance().markNeedsBuild(this);
}

void View::rebuildNow() {
    if (_building)
        return;
    if (_reconciling) {
        // Asked while its content is being brought up to date (a resize
        // during it): once more on the next frame.
        _dirty = true;
        FrameScheduler::instance().markNeedsBuild(this);
        return;
    }
    // Cleared before build(), so that a mark made during it still counts for the next frame.
    _dirty = false;
    for (const auto &c : std::as_const(_buildWatches))
        disconnect(c);
    _buildWatches.clear();
    for (const auto &s : _scopes)
        if (s)
            s->removeDependant(this);
    _scopes.clear();

    // Another view's build may be under way, so it is remembered and put back afterwards.
    View *outer = g_building;
    g_building = this;
    _building = true;
    std::vector<Element> root;
    try {
        root.push_back(build());
    } catch (const std::exception &e) {
        devLog(u"view", QStringLiteral("%1 failed to build: %2").arg(metaObject()->className(), e.what()));
        root.clear();
    }
    _building = false;
    g_building = outer;
    ++_builds;
    // The old widgets stay. Whatever was read before the failure is still watched, so a change
    // there tries again.
    if (root.empty())
        return;
    _reconciling = true;
    try {
        reconcile(*this, root);
    } catch (const std::exception &e) {
        devLog(u"view", QStringLiteral("%1 failed to update: %2").arg(metaObject()->className(), e.what()));
    }
    _reconciling = false;
    // Tab follows what the screen shows, also for widgets made just now.
    orderFocusChain(*this, &_focusOrder);
}

void View::placeChildren(const std::vector<Slot> &children) {
    auto *box = static_cast<QVBoxLayout *>(layout());
    QWidget *child = children.empty() ? nullptr : children.front().widget.data();
    if (box->count() == 1 && box->itemAt(0)->widget() == child)
        return;
    // Deleting a layout item leaves its widget alive.
    while (QLayoutItem *item = box->takeAt(0))
        delete item;
    if (child)
        box->addWidget(child);
}

void View::showEvent(QShowEvent *e) {
    // The first paint shows built content rather than an empty box.
    if (_dirty)
        rebuildNow();
    QWidget::showEvent(e);
}

} // namespace stelvane::view
