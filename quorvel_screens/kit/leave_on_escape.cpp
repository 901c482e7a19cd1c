/*
 * Pops a page off its navigator on a plain Escape, through an event filter for keys delivered to
 * the page itself and a key handler registered for the page. Both end in one shared test that the
 * page's route is the current one, so a page covered by another route stays.
 */
#include "quorvel_screens/kit/leave_on_escape.h"

#include "stelvane_view/key_route.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace quorvel::kit {

namespace {

bool leftOnEscape(QWidget *page, const QKeyEvent &k) {
    if (k.type() != QEvent::KeyPress || k.key() != Qt::Key_Escape || k.modifiers() != Qt::NoModifier)
        return false;
    auto *nav = stelvane::view::Navigator::of(page);
    stelvane::view::Route *route = stelvane::view::Navigator::routeOf(page);
    if (!nav || !route || nav->current() != route)
        return false;
    // The key counts as used whatever the pop comes to, since its result is not looked at.
    nav->maybePop();
    return true;
}

// The key when it comes to the page itself (no part of the window before it).
class LeavesOnEscape : public QObject {
public:
    explicit LeavesOnEscape(QWidget *page) : QObject(page), _page(page) { page->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched != _page || e->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        if (!leftOnEscape(_page, *k))
            return false;
        k->accept();
        return true;
    }

private:
    QWidget *_page;
};

} // namespace

void leaveOnEscape(QWidget *page) {
    // Owned by the page as its QObject parent, so the filter goes when the page does.
    new LeavesOnEscape(page);
    QPointer<QWidget> held = page;
    stelvane::view::addKeyHandler(page, [held](const QKeyEvent &e) {
        if (!held || !held->isVisible() || e.type() != QEvent::KeyPress)
            return false;
        const QWidget *focus = QApplication::focusWidget();
        // A focused widget decides by its window; without one, the page's window must be active.
        if (focus ? focus->window() != held->window() : !held->window()->isActiveWindow())
            return false;
        return leftOnEscape(held, e);
    });
}

} // namespace quorvel::kit
