/*
 * Keeps two lists of handlers, one for keys and one for back requests, and offers each request to
 * the latest handler first. Keys arrive through an event filter on the application, installed with
 * the first key handler; back requests come only from requestBack.
 */
#include "stelvane_view/key_route.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace stelvane::view {
namespace {

// Each list counts its own ids from 1, so the same id can stand in both and must go back to the
// remove function of its own list.
template <typename Fn>
struct Handlers {
    struct Entry {
        int id;
        QPointer<QObject> owner;
        Fn fn;
    };
    std::vector<Entry> list; // oldest first
    int nextId = 1;

    int add(QObject *owner, Fn fn) {
        list.push_back({nextId, owner, std::move(fn)});
        return nextId++;
    }
    void remove(int id) {
        std::erase_if(list, [id](const Entry &e) { return e.id == id; });
    }
    bool live(int id) const {
        return std::any_of(list.begin(), list.end(), [id](const Entry &e) { return e.id == id && e.owner; });
    }
    // Latest first until one returns true.
    template <typename... Args>
    bool offer(Args &&...args) {
        std::erase_if(list, [](const Entry &e) { return !e.owner; });
        // Handlers may add or remove handlers while they run, so the walk uses a copy. live() asks
        // the real list again: with 1, 2 and 3 registered, 3 removing 2 leaves 1 as the next one
        // called.
        const auto now = list;
        for (auto it = now.rbegin(); it != now.rend(); ++it)
            if (live(it->id) && it->fn(args...))
                return true;
        return false;
    }
};

Handlers<KeyHandler> &keys() {
    static Handlers<KeyHandler> h;
    return h;
}

Handlers<std::function<bool()>> &backs() {
    static Handlers<std::function<bool()>> h;
    return h;
}

class KeyWatch : public QObject {
public:
    static void ensure() {
        // The application object must exist by the first call.
        static KeyWatch *watch = [] {
            auto *w = new KeyWatch;
            qApp->installEventFilter(w);
            return w;
        }();
        Q_UNUSED(watch);
    }

protected:
    bool eventFilter(QObject *obj, QEvent *e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return false;
        // A key goes first to the focused widget (or the window when nothing
        // has focus), then to its parents: look at it only the first time.
        auto *w = qobject_cast<QWidget *>(obj);
        QWidget *focus = QApplication::focusWidget();
        // With the focus in an edit inside a panel, the edit passes here; the panel and the
        // window, reached if the edit ignores the key, do not.
        if (!w || (focus ? w != focus : !w->isWindow()))
            return false;
        return keys().offer(static_cast<const QKeyEvent &>(*e));
    }
};

} // namespace

int addKeyHandler(QObject *owner, KeyHandler handler) {
    KeyWatch::ensure();
    return keys().add(owner, std::move(handler));
}

void removeKeyHandler(int id) { keys().remove(id); }

int addBackHandler(QObject *owner, std::function<bool()> handler) { return backs().add(owner, std::move(handler)); }

void removeBackHandler(int id) { backs().remove(id); }

bool requestBack() { return backs().offer(); }

} // namespace stelvane::view
