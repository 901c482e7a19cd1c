/*
 * Keeps account of who may draw each call stream, and remembers the streams' shapes. A view takes
 * a claim on a stream id and waits in free(). It then counts its renderer with hold() and hands
 * the renderer's disposal to let(). When that disposal ends, disposed() lowers both counts and
 * counted() wakes the waiters whose stream has come free. Changed claims are announced once, after
 * the frame.
 */
#include "quorvel_screens/calls/stream_claims.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_view/frame_scheduler.h"

#include <cmath>

namespace quorvel {

// Waiters left asleep when the claims go stay asleep: their views are gone
// first (the client's scope outlives its screens).
StreamClaims::~StreamClaims() = default;

void StreamClaims::take(const QString &id, QObject *view)
{
    _takers[id].append(view);
    say();
}

// Takes back one claim. With A then B claiming, B draws; once B gives up, last() is A again. A
// view that holds no claim changes nothing and causes no notice.
void StreamClaims::give(const QString &id, QObject *view)
{
    auto it = _takers.find(id);
    if (it == _takers.end() || !it->contains(view))
        return;
    it->removeOne(view);
    if (it->isEmpty())
        _takers.erase(it);
    say();
}

QObject *StreamClaims::takerOf(const QString &id) const
{
    const auto it = _takers.constFind(id);
    return it == _takers.constEnd() || it->isEmpty() ? nullptr : it->last();
}

bool StreamClaims::claims(const QString &id, const QObject *view) const
{
    const auto it = _takers.constFind(id);
    return it != _takers.constEnd() && it->contains(const_cast<QObject *>(view));
}

bool StreamClaims::freeFor(const QString &id, bool all) const { return all ? _held.value(id) == 0 : _letting.value(id) == 0; }

// Being let through reserves nothing: the caller has to call hold() itself once it resumes.
QCoro::Task<void> StreamClaims::free(QString id, bool all)
{
    if (freeFor(id, all))
        co_return;
    auto done = std::make_shared<stelvane::web::Latch>();
    _waiting.push_back({all, done, id});
    auto waiting = done->wait();
    co_await std::move(waiting);
}

int StreamClaims::hold(const QString &id) { return ++_held[id]; }

void StreamClaims::let(const QString &id, QCoro::Task<void> disposal)
{
    ++_letting[id];
    auto t = awaitDisposal(QPointer<StreamClaims>(this), id, std::move(disposal));
    Q_UNUSED(t);
}

// Static, with a guarded pointer, because the claims may be destroyed while the disposal still
// runs.
QCoro::Task<void> StreamClaims::awaitDisposal(QPointer<StreamClaims> self, QString id, QCoro::Task<void> disposal)
{
    try {
        co_await std::move(disposal);
    } catch (const std::exception &e) {
        // A failed disposal still ends the renderer's hold.
        stelvane::devLog(u"call", QStringLiteral("video renderer not disposed of cleanly: ") + stelvane::errorText(e));
    }
    if (self)
        self->disposed(id);
}

// With two renderers held and one disposal running, its end leaves held 1 and letting 0, so
// waiters with all unset wake and the others sleep on.
void StreamClaims::disposed(const QString &id)
{
    const int letting = _letting.value(id, 1) - 1;
    const int held = _held.value(id, 1) - 1;
    if (letting < 1)
        _letting.remove(id);
    else
        _letting[id] = letting;
    if (held < 1)
        _held.remove(id);
    else
        _held[id] = held;
    counted();
}

void StreamClaims::counted()
{
    // Walks a copy, since a woken waiter may change _waiting. Each one is tested afresh, as the
    // one before may have taken a hold.
    const std::vector<Waiter> copy = _waiting;
    for (const Waiter &w : copy) {
        if (!freeFor(w.id, w.all))
            continue;
        auto it = std::find_if(_waiting.begin(), _waiting.end(), [&](const Waiter &o) { return o.done == w.done; });
        if (it != _waiting.end())
            _waiting.erase(it);
        w.done->wake();
    }
}

void StreamClaims::say()
{
    if (_noticePending)
        return;
    _noticePending = true;
    stelvane::view::FrameScheduler::instance().afterFrame(this, [this] {
        _noticePending = false;
        Q_EMIT changed();
    });
}

// A changed stream moves to the end of the list. A new id arriving at 32 entries pushes out the
// first; a difference under 0.01 publishes nothing.
void VideoShapes::say(const QString &id, double aspect)
{
    if (!std::isfinite(aspect) || aspect <= 0)
        return;
    if (const std::optional<double> known = of(id); known && std::abs(*known - aspect) < 0.01)
        return;
    Map next = _map;
    next.removeIf([&](const std::pair<QString, double> &e) { return e.first == id; });
    while (next.size() >= limit)
        next.removeFirst();
    next.append({id, aspect});
    _map = std::move(next);
    Q_EMIT changed();
}

std::optional<double> VideoShapes::of(const QString &id) const
{
    if (id.isEmpty())
        return std::nullopt;
    for (const auto &[key, aspect] : _map)
        if (key == id)
            return aspect;
    return std::nullopt;
}

} // namespace quorvel
