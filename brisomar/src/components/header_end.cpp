#include "brisomar/src/components/header_end.h"

#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/window_held.h"

#include <QMetaMethod>

namespace brisomar {

void HeaderEndCount::bump() {
    ++_value;
    Q_EMIT changed(_value);
}

bool HeaderEndCount::heard() const { return isSignalConnected(QMetaMethod::fromSignal(&HeaderEndCount::changed)); }

void HeaderEndCount::connectNotify(const QMetaMethod &signal) {
    if (signal == QMetaMethod::fromSignal(&HeaderEndCount::changed))
        Q_EMIT listened();
}

HeaderEndCount *HeaderEnd::changedIn(QWidget *inWindow) { return stelvane::view::heldOnWindow<HeaderEndCount>(inWindow); }

HeaderEnd::HeaderEnd(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("page-header-end"));
    setFixedHeight(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

HeaderEnd::~HeaderEnd() { say(); }

// Reports go to the count of the window it is shown in.
void HeaderEnd::followWindow() {
    HeaderEndCount *count = changedIn(this);
    if (count == _count)
        return;
    QObject::disconnect(_listen);
    _count = count;
    if (count)
        _listen = connect(count, &HeaderEndCount::listened, this, [this] {
            if (isVisible())
                watch();
        });
}

void HeaderEnd::say() {
    // Counted after the frame, once per report.
    if (!_count)
        return;
    auto &frames = stelvane::view::FrameScheduler::instance();
    frames.afterFrame(_count, [count = _count] {
        if (count)
            count->bump();
    });
}

bool HeaderEnd::event(QEvent *e) {
    switch (e->type()) {
    case QEvent::Show:
        followWindow();
        _route = stelvane::view::Route::of(this);
        HeaderCover::of(this); // depend on the cover and the column
        HeaderColumn::of(this);
        say();
        watch();
        break;
    case QEvent::ParentChange:
        if (isVisible())
            followWindow();
        if (isVisible() && stelvane::view::Route::of(this) != _route) {
            _route = stelvane::view::Route::of(this);
            say();
        }
        break;
    default:
        if (e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
            HeaderCover::of(this);
            HeaderColumn::of(this);
            say();
            return true;
        }
    }
    return QWidget::event(e);
}

// Looks again on every frame that comes for any reason (a paint, a move, a
// scroll), without asking for frames of its own; only while someone
// listens, since a waiting look makes every paint bring a frame.
void HeaderEnd::watch() {
    if (_watching || !_count || !_count->heard())
        return;
    _watching = true;
    stelvane::view::FrameScheduler::instance().addFrameCallback(
        this,
        [this](qint64) {
            _watching = false;
            look();
            if (isVisible())
                watch();
        },
        false);
}

void HeaderEnd::look() {
    QWidget *win = window();
    if (!win || !isVisible())
        return;
    const int top = mapTo(win, QPoint(0, 0)).y();
    if (_lastTop == top)
        return;
    _lastTop = top;
    say();
}

} // namespace brisomar
