#pragma once

// An in-memory link between the app's relay carrier and the relay hosted
// here: no network socket. Frames are copied and delivered in order, in a
// later turn of the receiving end's event loop. The two ends may live on
// different threads (the hosted relay runs on its own): each side's signals
// are emitted on its own end's thread.

#include "quorvel_messaging/net/hub_link.h"
#include "quorvel_relay/hub/hub_socket.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace quorvel::relay_host {

class MemoryAppEnd;
class MemoryHubEnd;

class MemoryPair : public std::enable_shared_from_this<MemoryPair> {
public:
    using Cut = std::function<void(MemoryPair *)>;
    static std::shared_ptr<MemoryPair> make(Cut cut);

    bool isOpen() const { return _open.load(); }
    // The ends are made once, each on the thread it is to live on; the
    // caller owns the app end, the hub the other.
    MemoryAppEnd *appEnd();
    MemoryHubEnd *hubEnd();
    // Ends both sides' streams once, from either thread; cutting a cut pair
    // does nothing. The cut action runs on the cutting thread.
    void cut();

private:
    friend class MemoryAppEnd;
    friend class MemoryHubEnd;
    explicit MemoryPair(Cut cut) : _cutAction(std::move(cut)) {}
    void toHub(bool text, const QString &t, const QByteArray &b);
    void toApp(bool text, const QString &t, const QByteArray &b);
    void forget(QObject *end);

    std::atomic<bool> _open{true};
    Cut _cutAction;
    // The ends, while they exist; an end's destructor clears its own.
    std::mutex _ends;
    bool _madeApp = false, _madeHub = false;
    MemoryAppEnd *_app = nullptr;
    MemoryHubEnd *_hub = nullptr;
};

class MemoryAppEnd : public HubLink {
    Q_OBJECT
public:
    explicit MemoryAppEnd(std::shared_ptr<MemoryPair> pair) : _pair(std::move(pair)) {}
    ~MemoryAppEnd() override { _pair->forget(this); }
    void say(const QString &text) override { _pair->toHub(true, text, {}); }
    void say(const QByteArray &bytes) override { _pair->toHub(false, {}, bytes); }
    QCoro::Task<> close() override;
    void begin() override;

private:
    friend class MemoryPair;
    void deliver(std::function<void()> emitIt);
    std::shared_ptr<MemoryPair> _pair;
    bool _begun = false;
    std::vector<std::function<void()>> _early;
};

class MemoryHubEnd : public relay::HubSocket {
    Q_OBJECT
public:
    explicit MemoryHubEnd(std::shared_ptr<MemoryPair> pair) : _pair(std::move(pair)) {}
    ~MemoryHubEnd() override { _pair->forget(this); }
    void addText(const QString &text) override { _pair->toApp(true, text, {}); }
    void addBinary(const QByteArray &bytes) override { _pair->toApp(false, {}, bytes); }
    void close(int, const QString & = {}) override { _pair->cut(); }
    bool isOpen() const override { return _pair->isOpen(); }

private:
    std::shared_ptr<MemoryPair> _pair;
};

} // namespace quorvel::relay_host
