#include "quorvel_messaging/relay_host/memory_pair.h"

#include <QMetaObject>

namespace quorvel::relay_host {

std::shared_ptr<MemoryPair> MemoryPair::make(Cut cut)
{
    return std::shared_ptr<MemoryPair>(new MemoryPair(std::move(cut)));
}

MemoryAppEnd *MemoryPair::appEnd()
{
    if (!_madeApp) {
        _madeApp = true;
        _app = new MemoryAppEnd(shared_from_this());
    }
    return _app;
}

MemoryHubEnd *MemoryPair::hubEnd()
{
    if (!_madeHub) {
        _madeHub = true;
        _hub = new MemoryHubEnd(shared_from_this());
    }
    return _hub;
}

void MemoryPair::toHub(bool text, const QString &t, const QByteArray &b)
{
    if (!_open || !_hub)
        return;
    // A deep copy: the sender may change its buffer after saying it.
    const QByteArray copy(b.constData(), b.size());
    QPointer<MemoryHubEnd> hub = _hub;
    QMetaObject::invokeMethod(
        hub,
        [hub, text, t, copy] {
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
    if (!_open || !_app)
        return;
    const QByteArray copy(b.constData(), b.size());
    QPointer<MemoryAppEnd> app = _app;
    QMetaObject::invokeMethod(
        app,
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
    if (!_open)
        return;
    _open = false;
    // Keep this pair alive through the listeners and the cut action.
    auto self = shared_from_this();
    if (_hub)
        emit _hub->ended();
    if (_app) {
        QPointer<MemoryAppEnd> app = _app;
        app->deliver([app] { emit app->gone(); });
    }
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
