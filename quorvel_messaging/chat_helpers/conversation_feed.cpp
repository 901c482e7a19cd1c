/*
 * Keeps one list of conversations in step with the phone through two coroutines: load() fetches
 * the pages, and catchUp() fetches again just what was reported as changed. Reports are gathered
 * in _changedAll and _waiting, and short timers turn a burst of them into one catch-up. Each load
 * takes a number from _loadNumber, and work that wakes from a wait to find a newer number drops
 * its result. State changes are announced by updated() until dispose() silences the object.
 */
#include "quorvel_messaging/chat_helpers/conversation_feed.h"

#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include <QHash>

#include <exception>

namespace quorvel {

namespace {

// A conversation without a date counts as 0, so it is older than any dated one.
qint64 dateOf(const QVariantMap &c) { return c.value(QStringLiteral("date")).toLongLong(); }

// The oldest time among the conversations that are not pinned.
std::optional<QDateTime> oldestOf(const QList<QVariantMap> &items) {
    // With a pinned conversation at 100 and others at 500 and 300 the result is 300. An empty or
    // fully pinned list gives none.
    std::optional<qint64> oldest;
    for (const QVariantMap &c : items)
        if (!c.value(QStringLiteral("pinned")).toBool() && (!oldest || dateOf(c) < *oldest))
            oldest = dateOf(c);
    return oldest ? std::optional(QDateTime::fromMSecsSinceEpoch(*oldest)) : std::nullopt;
}

// The pointer must hold an exception, since rethrowing a null one is undefined; load() checks that
// before it calls.
QString problemText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace

ConversationFeed::ConversationFeed(Sms &phone, bool archived, OnPage onPage, QObject *parent)
    : QObject(parent), _phone(&phone), _archived(archived), _onPage(std::move(onPage)) {}

ConversationFeed::~ConversationFeed() = default;

qint64 ConversationFeed::threadOf(const QVariantMap &c) { return c.value(QStringLiteral("id")).toLongLong(); }

void ConversationFeed::say() {
    if (!_disposed)
        Q_EMIT updated();
}

// Each slot holds at most one running timer: starting it again drops the old one, so the wait
// begins anew.
stelvane::Timer *ConversationFeed::timer(QPointer<stelvane::Timer> &slot, qint64 ms, void (ConversationFeed::*fire)()) {
    stopTimer(slot);
    slot = stelvane::Clock::instance().createTimer(this);
    slot->setSingleShot(true);
    connect(slot, &stelvane::Timer::timeout, this, fire);
    slot->start(ms);
    return slot;
}

void ConversationFeed::stopTimer(QPointer<stelvane::Timer> &slot) {
    if (!slot)
        return;
    slot->stop();
    // The timer may be the one whose timeout is being handled right now, so it is deleted later,
    // from the event loop.
    slot->deleteLater();
    slot = nullptr;
}

void ConversationFeed::slowTimer() {
    stopTimer(_slowTimer);
    if (_disposed || !_loading || _slow)
        return;
    _slow = true;
    say();
}

QCoro::Task<void> ConversationFeed::load() {
    // The object can be destroyed while the coroutine waits for the phone, so self is tested after
    // a wait before any member is touched.
    QPointer<ConversationFeed> self(this);
    const int n = ++_loadNumber;
    _loading = true;
    // A full load covers the changes noted so far, so they are dropped. Those reported from here
    // on are noted again and handled at the end step.
    unwait();
    _changedAll = false;
    _waiting.clear();
    // The indicator is due 350 ms into this load; a newer load restarts it.
    timer(_slowTimer, Sizes::slowMs, &ConversationFeed::slowTimer);
    auto current = [&] { return self && !self->_disposed && self->_loadNumber == n; };
    std::exception_ptr failed;
    try {
        if (_archived) {
            // The archived list comes as one page and replaces the old list whole, without a
            // merge.
            auto asking = _phone->conversationsPage(0, 0, false, true);
            ConversationPage page = co_await std::move(asking);
            if (current()) {
                if (_onPage)
                    _onPage(page.items);
                stopTimer(_slowTimer);
                _slow = false;
                _conversations = page.items;
                _error.reset();
                _more = false;
                ++_generation;
                say();
            }
        } else {
            // The newest copy of each conversation over all pages of this load. One that moves
            // between two requests can arrive twice: after a copy dated 500, one dated 400 is
            // dropped, while another dated 500 replaces it.
            QHash<qint64, QVariantMap> seen;
            std::optional<qint64> offset = 0;
            bool first = true;
            while (offset) {
                auto asking = _phone->conversationsPage(*offset == 0 ? Sizes::firstPage : Sizes::page, *offset, first);
                ConversationPage page = co_await std::move(asking);
                if (!current())
                    break;
                QList<QVariantMap> fresh;
                for (const QVariantMap &c : page.items) {
                    const auto it = seen.constFind(threadOf(c));
                    if (it == seen.cend() || dateOf(c) >= dateOf(*it)) {
                        seen.insert(threadOf(c), c);
                        fresh.append(c);
                    }
                }
                if (_onPage)
                    _onPage(page.items);
                const bool last = !page.next;
                // The full set of ids is known only at the last page, so the merge gets it only
                // then. Before that, a conversation missing from seen may just be on a later page.
                std::optional<QSet<qint64>> only;
                if (last) {
                    only = QSet<qint64>();
                    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
                        only->insert(it.key());
                }
                _conversations = mergeConversations(_conversations, fresh, only);
                _error.reset();
                _more = !last;
                // The page's own floor goes first, the oldest unpinned date is the fallback, and
                // after the last page there is none.
                _floor = last ? std::nullopt : page.floor ? page.floor : oldestOf(page.items);
                // Counts the times the list became complete, not the pages.
                if (last)
                    ++_generation;
                if (first) {
                    stopTimer(_slowTimer);
                    _slow = false;
                }
                first = false;
                say();
                offset = page.next;
            }
        }
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed && current()) {
        // A list already shown survives the failure. If there was none, an empty one shows that
        // the first load has ended.
        if (!_conversations)
            _conversations = QList<QVariantMap>();
        _error = problemText(failed);
        _more = false;
        say();
    }
    // The end step, for the newest load only.
    if (!self || self->_loadNumber != n)
        co_return;
    stopTimer(_slowTimer);
    // Still set here when the load failed before its first page, so listeners must hear once more
    // that the indicator is gone.
    const bool wasSlow = _slow;
    _slow = false;
    _loading = false;
    if (wasSlow)
        say();
    // A catch-up that fires during a load returns at once and leaves its marks; they are taken up
    // here.
    if (!_disposed && (_changedAll || !_waiting.isEmpty()))
        later(0);
}

void ConversationFeed::refresh(qint64 thread) {
    if (thread == -1) {
        changed();
        return;
    }
    _waiting.insert(thread);
    later(Sizes::threadDelayMs);
}

// Asks for the first page again. The thread is noted too, because it may lie beyond that page and
// then needs its own request.
void ConversationFeed::changed(qint64 thread) {
    _changedAll = true;
    if (thread != -1)
        _waiting.insert(thread);
    later(Sizes::changeDelayMs);
}

// Every call restarts the short timer, but the deadline runs from the first one. Refreshes 50 ms
// apart would push a 60 ms timer back forever; the deadline runs the catch-up after 1000 ms.
void ConversationFeed::later(qint64 delayMs) {
    if (_disposed)
        return;
    timer(_catchUpTimer, delayMs, &ConversationFeed::runCatchUp);
    if (!_deadline)
        timer(_deadline, Sizes::latestMs, &ConversationFeed::runCatchUp);
}

void ConversationFeed::unwait() {
    stopTimer(_catchUpTimer);
    stopTimer(_deadline);
}

void ConversationFeed::runCatchUp() {
    auto running = catchUp();
    Q_UNUSED(running);
}

QCoro::Task<void> ConversationFeed::catchUp() {
    unwait();
    if (_disposed || _loading)
        co_return;
    // With more than 12 waiting threads, one full load replaces the many single requests.
    if (_archived || !_conversations || _waiting.size() > Sizes::mostWaiting) {
        auto loading = load();
        co_await std::move(loading);
        co_return;
    }
    QPointer<ConversationFeed> self(this);
    const int n = _loadNumber;
    const bool all = _changedAll;
    // Taken as a copy and cleared before the first wait, so that a change reported meanwhile is
    // kept for the next run.
    QSet<qint64> waiting = _waiting;
    _changedAll = false;
    _waiting.clear();
    // A load begun during the wait fetches everything itself, so this older result is given up.
    auto stale = [&] { return !self || self->_disposed || self->_loading || self->_loadNumber != n; };
    try {
        QList<QVariantMap> list = *_conversations;
        if (all) {
            auto asking = _phone->conversationsPage(Sizes::firstPage, 0, true);
            ConversationPage page = co_await std::move(asking);
            if (stale())
                co_return;
            if (_onPage)
                _onPage(page.items);
            const bool last = !page.next;
            // The page is the whole list here, so its ids bound the merge and no thread needs a
            // request of its own.
            if (last) {
                QSet<qint64> only;
                for (const QVariantMap &c : page.items)
                    only.insert(threadOf(c));
                list = mergeConversations(list, page.items, only);
                _more = false;
                ++_generation;
                waiting.clear();
            } else {
                // Threads on this page are up to date now: with 7 and 90 waiting and 7 on the
                // page, only 90 is asked for.
                list = mergeConversations(list, page.items);
                for (const QVariantMap &c : page.items)
                    waiting.remove(threadOf(c));
            }
        }
        for (qint64 thread : waiting) {
            auto asking = _phone->conversation(thread);
            std::optional<QVariantMap> one = co_await std::move(asking);
            if (stale())
                co_return;
            if (one) {
                if (_onPage)
                    _onPage({*one});
                list = mergeConversations(list, {*one});
            } else {
                // The phone no longer has this conversation, so it leaves the list.
                list.removeIf([thread](const QVariantMap &c) { return threadOf(c) == thread; });
            }
        }
        _conversations = list;
        _error.reset();
        say();
    } catch (const std::exception &e) {
        // The list stays; the next request or load mends it.
        stelvane::devLog(u"feed", QStringLiteral("catch-up failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Changes only the local copy; the phone isn't told, and a later fetch can replace the patched
// entry.
void ConversationFeed::patchAll(const QSet<qint64> &threads, const Patch &patch) {
    if (!_conversations || threads.isEmpty() || !patch)
        return;
    for (QVariantMap &c : *_conversations)
        if (threads.contains(threadOf(c)))
            c = patch(c);
    say();
}

void ConversationFeed::remove(const QSet<qint64> &threads) {
    if (!_conversations || threads.isEmpty())
        return;
    _conversations->removeIf([&](const QVariantMap &c) { return threads.contains(threadOf(c)); });
    say();
}

// Requests under way are not cancelled; they see _disposed when they wake and leave the list
// alone.
void ConversationFeed::dispose() {
    _disposed = true;
    stopTimer(_slowTimer);
    unwait();
}

} // namespace quorvel
