#include "stelvane_view/pointer_route.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWidget>

#include <algorithm>
#include <tuple>
#include <vector>

namespace stelvane::view {
namespace {

struct Route {
    int id;
    QPointer<QObject> owner;
    PointerRouteFn fn;
};

// The routes of one window (of the owner's window, or of an owner that is
// no widget): it sees the application's presses while the window lives.
class PointerWatch : public QObject {
public:
    explicit PointerWatch(QObject *holder) : QObject(holder) { qApp->installEventFilter(this); }

    static QObject *holderOf(QObject *owner) {
        auto *w = qobject_cast<QWidget *>(owner);
        return w ? w->window() : owner;
    }
    static PointerWatch *findOn(QObject *holder) {
        if (holder)
            for (QObject *child : holder->children())
                if (auto *watch = dynamic_cast<PointerWatch *>(child))
                    return watch;
        return nullptr;
    }
    static PointerWatch &on(QObject *holder) {
        PointerWatch *found = findOn(holder);
        return found ? *found : *new PointerWatch(holder);
    }

    std::vector<Route> routes;
    int nextId = 1;

protected:
    bool eventFilter(QObject *obj, QEvent *e) override {
        const auto type = e->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::TouchBegin)
            return false;
        auto *target = qobject_cast<QWidget *>(obj);
        if (!target)
            return false;
        auto *pointer = static_cast<QPointerEvent *>(e);
        const QPointF global = pointer->points().isEmpty() ? QPointF() : pointer->points().first().globalPosition();
        // A press the target ignores travels on to its parents as a copy:
        // report each press once.
        const auto key = std::tuple(pointer->timestamp(), global, int(type));
        if (_last == key && _lastValid)
            return false;
        _last = key;
        _lastValid = true;
        std::erase_if(routes, [](const Route &r) { return !r.owner; });
        const auto now = routes;
        for (const Route &r : now) {
            const bool live = std::any_of(routes.begin(), routes.end(), [&r](const Route &x) { return x.id == r.id; });
            if (live && r.owner)
                r.fn({target, global});
        }
        return false;
    }

private:
    std::tuple<quint64, QPointF, int> _last;
    bool _lastValid = false;
};

} // namespace

int addPointerRoute(QObject *owner, PointerRouteFn fn) {
    auto &watch = PointerWatch::on(PointerWatch::holderOf(owner));
    const int id = watch.nextId++;
    watch.routes.push_back({id, owner, std::move(fn)});
    return id;
}

void removePointerRoute(QObject *owner, int id) {
    // Looked for where it was added: the owner's window then, or any above it now.
    for (QObject *holder = PointerWatch::holderOf(owner); holder; holder = holder->parent())
        if (PointerWatch *watch = PointerWatch::findOn(holder))
            std::erase_if(watch->routes, [id](const Route &r) { return r.id == id; });
}

} // namespace stelvane::view
