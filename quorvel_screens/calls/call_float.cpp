/*
 * Decides whether the call's floating picture is due by working the answer out afresh from current
 * state whenever a source changes. The sources are followed only while at least one listener is
 * registered, though page reports and reopen() bring a fresh look at any time. Call pages report
 * through their marks, and a single mark in the set keeps the picture away.
 */
#include "quorvel_screens/calls/call_float.h"

#include "quorvel_messaging/app_seen.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "stelvane_view/navigator.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace quorvel {

void CallPip::setActive(bool on)
{
    if (_active == on)
        return;
    _active = on;
    Q_EMIT changed();
}

CallFloat::CallFloat(QPointer<Voice> voice, QPointer<CallPictures> pictures, QPointer<CallPip> pip, QPointer<AppSeen> seen,
                     QObject *parent)
    : QObject(parent), _voice(std::move(voice)), _pictures(std::move(pictures)), _pip(std::move(pip)), _seen(std::move(seen))
{
}

void CallFloat::page(const QObject *mark, bool showing)
{
    // Compared before the set is touched, so a mark that repeats itself causes no new look.
    const bool changedSet = showing ? !_pages.contains(mark) : _pages.contains(mark);
    if (showing)
        _pages.insert(mark);
    else
        _pages.remove(mark);
    if (changedSet)
        update();
}

void CallFloat::update()
{
    const bool live = _voice && _voice->liveCall();
    std::optional<CallPictures::Picture> picture = live && _pictures ? _pictures->current() : std::nullopt;
    // A missing AppSeen counts as seen and a missing CallPip as off, but without a voice or a
    // picture nothing is ever due.
    const bool shown = live && picture && _pages.isEmpty() && (!_seen || _seen->now()) && !(_pip && _pip->active());
    const bool pictureChanged = picture.has_value() != _picture.has_value() || (picture && !picture->sameAs(_picture));
    if (shown == _shown && !pictureChanged)
        return;
    _shown = shown;
    _picture = std::move(picture);
    afterBuild(this, [this] { Q_EMIT changed(); });
}

void CallFloat::addListener(QObject *listener)
{
    if (!listener || _listeners.contains(listener))
        return;
    _listeners.insert(listener);
    // A listener that dies without removing itself must still leave the set, or the sources would
    // stay wired for nobody.
    connect(listener, &QObject::destroyed, this, [this, listener] { removeListener(listener); });
    if (_wired)
        return;
    _wired = true;
    if (_voice) {
        _follows << connect(_voice, &Voice::changed, this, &CallFloat::update);
        _follows << connect(_voice, &Voice::callChanged, this, &CallFloat::update);
    }
    if (_pictures) {
        _follows << connect(_pictures, &CallPictures::changed, this, &CallFloat::update);
        _pictures->addListener(this);
    }
    if (_seen)
        _follows << connect(_seen, &AppSeen::nowChanged, this, &CallFloat::update);
    if (_pip)
        _follows << connect(_pip, &CallPip::changed, this, &CallFloat::update);
    // Catches up on whatever the sources did while nobody followed them.
    update();
}

void CallFloat::removeListener(QObject *listener)
{
    if (!_listeners.remove(listener))
        return;
    // Without this, a listener that is added again would hold two destroyed connections.
    disconnect(listener, &QObject::destroyed, this, nullptr);
    if (!_listeners.isEmpty() || !_wired)
        return;
    _wired = false;
    for (const auto &c : std::as_const(_follows))
        disconnect(c);
    _follows.clear();
    if (_pictures)
        _pictures->removeListener(this);
}

CallPageMark::CallPageMark(QPointer<CallFloat> floating, bool on, QWidget *child, QWidget *parent)
    : QWidget(parent), _float(std::move(floating)), _child(child), _on(on)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    if (child)
        lay->addWidget(child);
}

CallPageMark::~CallPageMark()
{
    // A mark left in the set after its widget is gone would keep the floating picture hidden for
    // good.
    if (_float)
        _float->page(this, false);
}

void CallPageMark::setOn(bool on)
{
    if (_on == on)
        return;
    _on = on;
    say();
}

void CallPageMark::say()
{
    // Seen: shown up to the window, so not covered by another page.
    _said = _on && isVisible();
    if (_float)
        _float->page(this, _said);
}

void CallPageMark::showEvent(QShowEvent *event)
{
    // Qt has already updated isVisible() when this event arrives, so say() reads the new state.
    QWidget::showEvent(event);
    say();
}

void CallPageMark::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    say();
}

void popOutCall(QWidget *context, CallFloat *floating, const std::function<bool(QWidget *context)> &closeShell)
{
    // While the page's mark is still on, this look leaves the picture hidden; the mark's hide
    // event brings the next one.
    if (floating)
        floating->reopen();
    if (!context)
        return;
    if (closeShell && closeShell(context))
        return;
    if (auto *nav = stelvane::view::Navigator::of(context); nav && nav->canPop())
        nav->pop();
}

} // namespace quorvel
