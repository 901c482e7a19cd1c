#pragma once

#include <QtGlobal>

#include <memory>

namespace stelvane {
class Timer;
}

namespace stelvane::web {

// One timer for the keep-alive pings of many sockets at one interval, so an
// idle socket holds no timer of its own. Members wait in the order they are
// due (each is due one interval after it joined or was last told), and the
// timer is set for the first; a member may leave, or be destroyed, at any
// time, also while the schedule is telling others.
class PingSchedule {
public:
    class Member {
    public:
        Member() = default;
        Member(const Member &) = delete;
        Member &operator=(const Member &) = delete;
        bool isScheduled() const { return _on != nullptr; }

    protected:
        ~Member();
        // One interval has passed since it joined or was last told.
        virtual void pingDue() = 0;
        void leaveSchedule();

    private:
        friend class PingSchedule;
        PingSchedule *_on = nullptr;
        Member *_prev = nullptr;
        Member *_next = nullptr;
        qint64 _dueMs = 0;
    };

    explicit PingSchedule(qint64 intervalMs);
    ~PingSchedule();
    PingSchedule(const PingSchedule &) = delete;
    PingSchedule &operator=(const PingSchedule &) = delete;

    qint64 intervalMs() const { return _intervalMs; }
    // Due one interval from now (again, when it is in already).
    void join(Member &member);
    void leave(Member &member);
    bool isEmpty() const { return _head == nullptr; }

private:
    void link(Member &member, qint64 dueMs);
    void unlink(Member &member);
    void tellDue();
    void arm();

    qint64 _intervalMs;
    Member *_head = nullptr;
    Member *_tail = nullptr;
    // Made on the clock of the time while members wait, gone while none do.
    std::unique_ptr<Timer> _timer;
    bool _telling = false;
};

} // namespace stelvane::web
