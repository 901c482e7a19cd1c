#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <unordered_map>

namespace stelvane { class Timer; }

namespace quorvel::relay {

class Traffic; // traffic accounting and shaping; none in this build
class WireBudget;

// Pointers kept in the order they were first put in.
template <class T>
class OrderedSet {
public:
    bool contains(T *v) const { return _at.count(v) != 0; }
    void insert(T *v)
    {
        if (!contains(v))
            _at.emplace(v, _items.insert(_items.end(), v));
    }
    void erase(T *v)
    {
        auto it = _at.find(v);
        if (it == _at.end())
            return;
        _items.erase(it->second);
        _at.erase(it);
    }
    bool empty() const { return _items.empty(); }
    size_t size() const { return _items.size(); }
    std::vector<T *> snapshot() const { return {_items.begin(), _items.end()}; }
    T *takeFirst()
    {
        T *v = _items.front();
        erase(v);
        return v;
    }

private:
    std::list<T *> _items;
    std::unordered_map<T *, typename std::list<T *>::iterator> _at;
};

// One connection's bookings on the relay's budget of bytes in flight.
class WireHold {
public:
    ~WireHold();
    WireHold(const WireHold &) = delete;
    WireHold &operator=(const WireHold &) = delete;

    // Bytes of the incoming message in progress (0 when none); false: stop reading.
    bool incoming(qint64 n);
    // Bytes handed to the writer; false when the hold is closed or was dropped.
    bool queued(qint64 n);
    // Bytes put on the relay's own queue for this connection.
    bool behind(qint64 n);
    // Takes n booked bytes off the relay's own queue (handed on or thrown away).
    void behindDone(qint64 n);
    void sent(qint64 n);
    // Runs fn once, on a later turn, when the connection may be given more.
    void whenRoom(std::function<void()> fn);
    qint64 stalledFor(qint64 now) const;
    // The connection ended by itself: drop without the drop callback.
    void close();
    // Ends the connection as the budget does when it makes room: drops the
    // hold and calls the drop callback.
    void end();

    qint64 total() const { return inBytes + queuedBytes + behindBytes; }

    WireBudget *budget = nullptr;
    QString place;
    std::function<void()> onDrop;
    qint64 inBytes = 0;
    qint64 queuedBytes = 0;
    qint64 behindBytes = 0;
    qint64 inMark = 0;
    qint64 inProgressAt = 0;
    qint64 messageSince = 0;
    qint64 movedBytes = 0;
    qint64 outProgressAt = 0;
    qint64 overSince = -1;
    qint64 bigSince = -1;
    bool closed = false;
    bool wantsRoom = false;
    std::function<void()> onRoom;

private:
    friend class WireBudget;
    WireHold() = default;
    // Adds n to the queued or behind count and checks the budget.
    bool _grow(qint64 &count, qint64 n);
    void _over(qint64 now);
    void _changed(qint64 before);
    void _runSoon(std::function<void()> fn);
};

// The cap on bytes that all connections of a relay hold in flight; it frees
// room by ending the connections that hold it up.
class WireBudget : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRoomBelow = 262144;

    explicit WireBudget(Traffic *traffic = nullptr, qint64 most = 67108864, qint64 eachOut = 8388608,
                        QObject *parent = nullptr);
    ~WireBudget() override;

    std::unique_ptr<WireHold> open(std::function<void()> onDrop, const QString &place);
    void sweep();

    Traffic *traffic() const { return _traffic; }
    qint64 most() const { return _most; }
    qint64 eachOut() const { return _eachOut; }
    qint64 total() const { return _total; }
    qint64 bigMark() const { return std::max<qint64>(_most / 32, 1048576); }
    qint64 placeCap() const { return std::max<qint64>(_most / 8, 4194304); }
    qint64 placeBytes(const QString &place) const { return _byPlace.value(place, 0); }
    size_t activeCount() const { return _active.size(); }
    bool sweeping() const;

private:
    friend class WireHold;
    bool _fit(qint64 now, WireHold *hold);
    void _end(WireHold *hold);
    void _drop(WireHold *hold);
    void _inPlace(WireHold *hold, qint64 n);
    void _roomMade();
    void _wake();

    Traffic *_traffic;
    qint64 _most;
    qint64 _eachOut;
    qint64 _total = 0;
    QHash<QString, qint64> _byPlace;
    OrderedSet<WireHold> _active;
    OrderedSet<WireHold> _waiting;
    stelvane::Timer *_sweeper = nullptr;
    bool _roomScheduled = false;
};

} // namespace quorvel::relay
