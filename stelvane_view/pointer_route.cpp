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

class PointerWatch : public QObject {
public:
    static PointerWatch &instance() {
        static PointerWatch *watch = [] {
            auto *w = new PointerWatch;
            qApp->installEventFilter(w);
            return w;
        }();
        return *watch;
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
    auto &watch = PointerWatch::instance();
    const int id = watch.nextId++;
    watch.routes.push_back({id, owner, std::move(fn)});
    return id;
}

void removePointerRoute(int id) {
    std::erase_if(PointerWatch::instance().routes, [id](const Route &r) { return r.id == id; });
}

} // namespace stelvane::view
