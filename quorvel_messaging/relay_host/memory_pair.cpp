/*
 * Joins two ends through a shared MemoryPair: what one end says is queued to the other end's
 * thread and emitted there as a signal. One mutex guards the raw end pointers, and one atomic flag
 * tells whether the pair is open. cut() clears that flag once and tells both sides; the app end
 * holds back its signals until begin() is called.
 */
#include "quorvel_messaging/relay_host/memory_pair.h"

#include <QMetaObject>
#include <QThread>

namespace quorvel::relay_host {

std::shared_ptr<MemoryPair> MemoryPair::make(Cut cut)
{
    // The constructor is private, so std::make_shared can't reach it. The pair must be held by a
    // shared_ptr, as the ends are made with shared_from_this().
    return std::shared_ptr<MemoryPair>(new MemoryPair(std::move(cut)));
}

MemoryAppEnd *MemoryPair::appEnd()
{
    // The flag, not the pointer, tells whether the end was made: after the app end is destroyed
    // this gives null, never a second end.
    std::lock_guard lock(_ends);
    if (!_madeApp) {
        _madeApp = true;
        _app = new MemoryAppEnd(shared_from_this());
    }
    return _app;
}

MemoryHubEnd *MemoryPair::hubEnd()
{
    std::lock_guard lock(_ends);
    if (!_madeHub) {
        _madeHub = true;
        _hub = new MemoryHubEnd(shared_from_this());
    }
    return _hub;
}

void MemoryPair::forget(QObject *end)
{
    std::lock_guard lock(_ends);
    if (end == _app)
        _app = nullptr;
    if (end == _hub)
        _hub = nullptr;
}

// Posting happens under the lock: an end is not destroyed meanwhile, and the
// guard made here sees its destruction before the delivery runs.
void MemoryPair::toHub(bool text, const QString &t, const QByteArray &b)
{
    std::lock_guard lock(_ends);
    if (!_open || !_hub)
        return;
    // A deep copy: the sender may change its buffer after saying it.
    const QByteArray copy(b.constData(), b.size());
    QPointer<MemoryHubEnd> hub = _hub;
    QMetaObject::invokeMethod(
        _hub,
        [hub, text, t, copy] {
            // A frame still queued when the pair is cut is dropped here.
            if (!hub || !hub->isOpen())
                return;
            if (text)
                emit hub->textReceived(t);
            else
                emit hub->binaryReceived(copy);
        },
        Qt::QueuedConnection);
}

void MemoryPair::toApp(bool text, const QString &t, const QByteArray &b)
{
    std::lock_guard lock(_ends);
    if (!_open || !_app)
        return;
    const QByteArray copy(b.constData(), b.size());
    QPointer<MemoryAppEnd> app = _app;
    QMetaObject::invokeMethod(
        _app,
        [app, text, t, copy] {
            if (!app || !app->_pair->isOpen())
                return;
            app->deliver([app, text, t, copy] {
                if (text)
                    emit app->saidText(t);
                else
                    emit app->saidBytes(copy);
            });
        },
        Qt::QueuedConnection);
}

void MemoryPair::cut()
{
    // exchange gives the former value, so of two threads cutting at once only one goes on.
    if (_open.exchange(false) == false)
        return;
    // Keep this pair alive through the listeners and the cut action.
    auto self = shared_from_this();
    // Ends living on this thread are only noted under the lock and told after it is released: a
    // listener may destroy an end, whose destructor takes the same mutex in forget().
    QPointer<MemoryHubEnd> hub;
    QPointer<MemoryAppEnd> app;
    {
        std::lock_guard lock(_ends);
        QThread *here = QThread::currentThread();
        // An end on another thread hears of it there; one on this thread at once.
        if (_hub && _hub->thread() != here)
            QMetaObject::invokeMethod(
                _hub, [h = QPointer<MemoryHubEnd>(_hub)] { if (h) emit h->ended(); }, Qt::QueuedConnection);
        else
            hub = _hub;
        auto gone = [](QPointer<MemoryAppEnd> a) {
            if (a)
                a->deliver([a] {
                    if (a)
                        emit a->gone();
                });
        };
        if (_app && _app->thread() != here)
            QMetaObject::invokeMethod(
                _app, [gone, a = QPointer<MemoryAppEnd>(_app)] { gone(a); }, Qt::QueuedConnection);
        else
            app = _app;
    }
    if (hub)
        emit hub->ended();
    if (app)
        app->deliver([app] {
            if (app)
                emit app->gone();
        });
    // Moved out before it runs, so the pair no longer holds the action or what it captured.
    if (_cutAction) {
        auto action = std::move(_cutAction);
        _cutAction = nullptr;
        action(this);
    }
}

QCoro::Task<> MemoryAppEnd::close()
{
    _pair->cut();
    co_return;
}

void MemoryAppEnd::begin()
{
    if (_begun)
        return;
    _begun = true;
    // Replays what came before begin() in its order: a text followed by a cut is heard as
    // saidText, then gone.
    auto early = std::move(_early);
    _early.clear();
    for (auto &fn : early)
        fn();
}

void MemoryAppEnd::deliver(std::function<void()> emitIt)
{
    if (_begun)
        emitIt();
    else
        _early.push_back(std::move(emitIt));
}

} // namespace quorvel::relay_host
