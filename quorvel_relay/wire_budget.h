#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace stelvane { class Timer; }

namespace quorvel::relay {

class Traffic; // traffic accounting and shaping; none in this build
class WireBudget;

// An item's place in one OrderedSet.
template <class T>
struct OrderedLink {
    T *prev = nullptr;
    T *next = nullptr;
    bool in = false;
};

// Pointers kept in the order they were first put in. Each item carries its
// link for the set, so putting in and taking out allocate nothing: holds go
// in and out of the budget's sets with nearly every frame.
template <class T, OrderedLink<T> T::*Link>
class OrderedSet {
public:
    OrderedSet() = default;
    OrderedSet(const OrderedSet &) = delete;
    OrderedSet &operator=(const OrderedSet &) = delete;

    bool contains(T *v) const { return (v->*Link).in; }
    void insert(T *v)
    {
        OrderedLink<T> &l = v->*Link;
        if (l.in)
            return;
        l.in = true;
        l.prev = _last;
        l.next = nullptr;
        if (_last)
            (_last->*Link).next = v;
        else
            _first = v;
        _last = v;
        ++_size;
    }
    void erase(T *v)
    {
        OrderedLink<T> &l = v->*Link;
        if (!l.in)
            return;
        if (l.prev)
            (l.prev->*Link).next = l.next;
        else
            _first = l.next;
        if (l.next)
            (l.next->*Link).prev = l.prev;
        else
            _last = l.prev;
        l = {};
        --_size;
    }
    bool empty() const { return _size == 0; }
    size_t size() const { return _size; }
    std::vector<T *> snapshot() const
    {
        std::vector<T *> out;
        out.reserve(_size);
        for (T *v = _first; v; v = (v->*Link).next)
            out.push_back(v);
        return out;
    }
    T *takeFirst()
    {
        T *v = _first;
        erase(v);
        return v;
    }

private:
    T *_first = nullptr;
    T *_last = nullptr;
    size_t _size = 0;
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
    OrderedLink<WireHold> activeLink;
    OrderedLink<WireHold> waitingLink;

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

    // While one lives, the budget's holds read the clock once: frames
    // handled in one go count as one moment. Safe if the budget goes first.
    class Moment {
    public:
        explicit Moment(WireBudget *budget);
        ~Moment();
        Moment(const Moment &) = delete;
        Moment &operator=(const Moment &) = delete;

    private:
        QPointer<WireBudget> _budget;
    };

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
    qint64 _now() const;

    Traffic *_traffic;
    qint64 _most;
    qint64 _eachOut;
    qint64 _total = 0;
    QHash<QString, qint64> _byPlace;
    OrderedSet<WireHold, &WireHold::activeLink> _active;
    OrderedSet<WireHold, &WireHold::waitingLink> _waiting;
    int _moments = 0;
    qint64 _momentAt = 0;
    stelvane::Timer *_sweeper = nullptr;
    bool _roomScheduled = false;
};

} // namespace quorvel::relay
