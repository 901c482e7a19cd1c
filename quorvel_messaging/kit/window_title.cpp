/*
 * Keeps one process-wide list of title widgets and publishes the words of one of them. A change to
 * the list, to a title or to its live flag goes through request(), which books a single
 * after-frame callback; that callback runs pick(), stores the result for now() and emits
 * changed(). Route-bound titles get their live flag from the navigator through followRoute(),
 * which runs when the widget is shown or reparented.
 */
#include "quorvel_messaging/kit/window_title.h"

#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <vector>

namespace quorvel::kit {

namespace {
struct Titles {
    std::vector<WindowTitle *> named; // in the order they were made
    bool pending = false;
    std::optional<QString> now;
    WindowTitleNow notifier;
};
Titles &titles() {
    static Titles t;
    return t;
}
} // namespace

WindowTitle::WindowTitle(const QString &title, bool routeBound, QWidget *child, QWidget *parent)
    : QWidget(parent), _title(title), _routeBound(routeBound) {
    if (child) {
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(child);
    }
    titles().named.push_back(this);
    request();
}

WindowTitle::~WindowTitle() {
    std::erase(titles().named, this);
    request();
}

void WindowTitle::setTitle(const QString &title) {
    if (title == _title)
        return;
    _title = title;
    request();
}

void WindowTitle::setRouteCurrent(bool current) {
    const bool live = !_routeBound || current;
    if (live == _live)
        return;
    _live = live;
    request();
}

bool WindowTitle::event(QEvent *e) {
    if (_routeBound && (e->type() == QEvent::Show || e->type() == QEvent::ParentChange))
        followRoute();
    return QWidget::event(e);
}

// Live while its page is the navigator's top one; live without a route.
void WindowTitle::followRoute() {
    // Drops the earlier connection first, since show and reparent events can bring the widget here
    // again, perhaps under another navigator.
    QObject::disconnect(_navWatch);
    auto *nav = stelvane::view::Navigator::of(this);
    stelvane::view::Route *route = nav ? stelvane::view::Navigator::routeOf(this) : nullptr;
    if (!route) {
        setRouteCurrent(true);
        return;
    }
    // The QPointer turns null when the route is destroyed, so a later navigator change makes the
    // title not live instead of touching a dead route.
    QPointer<stelvane::view::Route> mine(route);
    _navWatch = connect(nav, &stelvane::view::Navigator::changed, this, [this, nav, mine] {
        setRouteCurrent(mine && !mine->isPopped() && nav->current() == mine);
    });
    setRouteCurrent(nav->current() == route);
}

std::optional<QString> WindowTitle::now() { return titles().now; }
WindowTitleNow *WindowTitle::notifier() { return &titles().notifier; }

std::optional<QString> WindowTitle::pick() {
    // Two passes, bound titles first, each from newest to oldest. A live title with blank words is
    // passed over, so an older one can still win.
    for (const bool bound : {true, false}) {
        const auto &named = titles().named;
        for (auto it = named.rbegin(); it != named.rend(); ++it) {
            WindowTitle *w = *it;
            if (w->_routeBound != bound || !w->_live)
                continue;
            const QString words = w->_title.trimmed();
            if (!words.isEmpty())
                return words;
        }
    }
    return std::nullopt;
}

void WindowTitle::request() {
    Titles &t = titles();
    if (t.pending)
        return;
    t.pending = true;
    stelvane::view::FrameScheduler::instance().afterFrame(QCoreApplication::instance(), [] {
        Titles &tt = titles();
        // Cleared before the signal, so a listener that changes a title can book another frame.
        tt.pending = false;
        tt.now = pick();
        Q_EMIT tt.notifier.changed();
    });
}

} // namespace quorvel::kit
