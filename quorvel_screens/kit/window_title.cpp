#include "quorvel_screens/kit/window_title.h"

#include "stelvane_view/navigator.h"
#include "stelvane_view/window_held.h"

#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace quorvel::kit {

WindowTitleNow *WindowTitleNow::of(QWidget *inWindow) { return stelvane::view::heldOnWindow<WindowTitleNow>(inWindow); }

void WindowTitleNow::join(WindowTitle *title) {
    _named.push_back(title);
    request();
}

void WindowTitleNow::leave(WindowTitle *title) {
    std::erase(_named, title);
    request();
}

std::optional<QString> WindowTitleNow::pick() const {
    for (const bool bound : {true, false}) {
        for (auto it = _named.rbegin(); it != _named.rend(); ++it) {
            const WindowTitle *w = *it;
            if (w->routeBound() != bound || !w->live())
                continue;
            const QString words = w->title().trimmed();
            if (!words.isEmpty())
                return words;
        }
    }
    return std::nullopt;
}

void WindowTitleNow::request() {
    if (_pending)
        return;
    _pending = true;
    QTimer::singleShot(0, this, [this] {
        _pending = false;
        _now = pick();
        Q_EMIT changed();
    });
}

WindowTitle::WindowTitle(const QString &title, bool routeBound, QWidget *child, QWidget *parent)
    : QWidget(parent), _title(title), _routeBound(routeBound) {
    if (child) {
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(child);
    }
    followWindow();
}

WindowTitle::~WindowTitle() {
    if (_titles)
        _titles->leave(this);
}

// Joins the titles of the window it stands in now, leaving the one before.
void WindowTitle::followWindow() {
    WindowTitleNow *titles = WindowTitleNow::of(this);
    if (titles == _titles)
        return;
    if (_titles)
        _titles->leave(this);
    _titles = titles;
    if (titles)
        titles->join(this);
}

void WindowTitle::request() {
    if (_titles)
        _titles->request();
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
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange)
        followWindow();
    if (_routeBound && (e->type() == QEvent::Show || e->type() == QEvent::ParentChange))
        followRoute();
    return QWidget::event(e);
}

// Live while its page is the navigator's top one; live without a route.
void WindowTitle::followRoute() {
    QObject::disconnect(_navWatch);
    auto *nav = stelvane::view::Navigator::of(this);
    stelvane::view::Route *route = nav ? stelvane::view::Navigator::routeOf(this) : nullptr;
    if (!route) {
        setRouteCurrent(true);
        return;
    }
    QPointer<stelvane::view::Route> mine(route);
    _navWatch = connect(nav, &stelvane::view::Navigator::changed, this, [this, nav, mine] {
        setRouteCurrent(mine && !mine->isPopped() && nav->current() == mine);
    });
    setRouteCurrent(nav->current() == route);
}

std::optional<QString> WindowTitle::now(QWidget *inWindow) {
    WindowTitleNow *titles = WindowTitleNow::of(inWindow);
    return titles ? titles->now() : std::nullopt;
}

} // namespace quorvel::kit
