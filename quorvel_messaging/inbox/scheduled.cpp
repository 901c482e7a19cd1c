/*
 * Holds messages meant for a later time, sorted by that time, and sends them from a repeating
 * timer. add(), cancel() and the outcome of a send all end in keep(), which sorts the list, saves
 * it as JSON through the linked write function, adjusts the timer and emits changed(). On a tick
 * sendDue() picks what is due and hands it to tryOne(), which runs the sender and removes the
 * message or records the failure. The default sender is sendScheduled(), which picks a route by
 * kind. Until link() is called nothing is saved and no timer runs.
 */
#include "quorvel_messaging/inbox/scheduled.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/username_chats.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <algorithm>

namespace quorvel {

using stelvane::Json;

// The doubled optional tells "leave the problem alone" (outer empty) from "set it to this, perhaps
// to none" (outer filled). sendNow() uses the first form, tryOne() the second.
ScheduledMessage ScheduledMessage::copyWith(int newTries, std::optional<std::optional<QString>> newProblem) const {
    ScheduledMessage copy = *this;
    copy.tries = newTries;
    if (newProblem)
        copy.problem = *newProblem;
    return copy;
}

// The who, tries and problem keys are written only when they hold something. fromJson() reads
// their absence as empty, 0 and none, so a message survives the round trip.
Json ScheduledMessage::toJson() const {
    Json j = Json::object();
    j["id"] = stelvane::toStd(id);
    j["k"] = stelvane::toStd(kind);
    j["t"] = stelvane::toStd(thread);
    j["x"] = stelvane::toStd(text);
    j["at"] = at;
    if (!who.isEmpty())
        j["w"] = stelvane::toStd(who);
    if (tries > 0)
        j["n"] = tries;
    if (problem)
        j["p"] = stelvane::toStd(*problem);
    return j;
}

// Needs an object with string "id", "k", "t" and "x" and a numeric "at"; otherwise the result is
// none and link() counts the entry as skipped. The other keys fall back to defaults.
std::optional<ScheduledMessage> ScheduledMessage::fromJson(const Json &j) {
    if (!j.is_object())
        return std::nullopt;
    auto text = [&](const char *key) -> std::optional<QString> {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string())
            return std::nullopt;
        return stelvane::toQString(it->get<std::string>());
    };
    auto id = text("id"), kind = text("k"), thread = text("t"), body = text("x");
    auto at = j.find("at");
    if (!id || !kind || !thread || !body || at == j.end() || !at->is_number())
        return std::nullopt;
    ScheduledMessage m;
    m.id = *id;
    m.kind = *kind;
    m.thread = *thread;
    m.text = *body;
    m.at = at->is_number_float() ? qint64(at->get<double>()) : at->get<qint64>();
    m.who = text("w").value_or(QString());
    auto n = j.find("n");
    m.tries = n != j.end() && n->is_number_integer() ? n->get<int>() : 0;
    m.problem = text("p");
    return m;
}

Scheduled::Scheduled(Sms &phone, QObject *parent) : QObject(parent), _phone(&phone) {
    // The lambda only passes on the task of sendScheduled(), which owns its message as a by-value
    // parameter, so nothing in the lambda has to outlive the call.
    _sender = [this](ScheduledMessage m) { return sendScheduled(std::move(m)); };
}

Scheduled::~Scheduled() = default;

// Saved messages are merged into whatever add() already put in the list. On an equal id the one in
// memory wins, so linking twice does not double the list.
void Scheduled::link(std::function<std::optional<QString>(QString)> read, std::function<void(QString, QString)> write) {
    _read = std::move(read);
    _write = std::move(write);
    const std::optional<QString> saved = _read ? _read(QString::fromLatin1(kKey)) : std::nullopt;
    if (saved && !saved->isEmpty()) {
        auto parsed = stelvane::parseJson(saved->toUtf8());
        if (parsed && parsed->is_array()) {
            int skipped = 0;
            for (const Json &item : *parsed) {
                auto m = ScheduledMessage::fromJson(item);
                if (!m) {
                    ++skipped;
                    continue;
                }
                const bool known = std::any_of(_items.begin(), _items.end(),
                                               [&](const ScheduledMessage &x) { return x.id == m->id; });
                if (!known)
                    _items.append(*m);
            }
            if (skipped)
                stelvane::devLog(u"scheduled", QStringLiteral("skipped %1 unreadable scheduled messages").arg(skipped));
        } else {
            stelvane::devLog(u"scheduled", QStringLiteral("the saved scheduled messages could not be read"));
        }
    }
    std::stable_sort(_items.begin(), _items.end(),
                     [](const ScheduledMessage &a, const ScheduledMessage &b) { return a.at < b.at; });
    watch();
    Q_EMIT changed();
}

// The closures hold a QPointer, so once the settings object is gone reads give none and writes do
// nothing.
void Scheduled::link(AppState &settings) {
    QPointer<AppState> store(&settings);
    link(
        [store](QString key) -> std::optional<QString> {
            if (!store)
                return std::nullopt;
            const QString value = store->choice(key, QString());
            return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        },
        [store](QString key, QString value) {
            if (store)
                store->set(key, value);
        });
}

// The messages stay in memory; watch() finds no write function and stops the timer.
void Scheduled::unlink() {
    _read = nullptr;
    _write = nullptr;
    watch();
}

bool Scheduled::timerRunning() const { return _timer && _timer->isActive(); }

ScheduledMessage Scheduled::add(const ScheduleTarget &target, const QString &text, const QDateTime &at) {
    ScheduledMessage m;
    // The counter keeps ids apart when two messages are added in the same millisecond: at
    // 1700000000000 ms they get "1700000000000000-0" and "1700000000000000-1".
    m.id = QString::number(stelvane::Clock::instance().nowMs() * 1000) + QLatin1Char('-') + QString::number(_counter++);
    m.kind = target.kind;
    m.thread = target.thread;
    m.who = target.who;
    m.text = text;
    m.at = at.toMSecsSinceEpoch();
    _items.append(m);
    keep();
    return m;
}

QList<ScheduledMessage> Scheduled::forConversation(const QString &kind, const QString &thread) const {
    QList<ScheduledMessage> out;
    for (const ScheduledMessage &m : _items)
        if (m.kind == kind && m.thread == thread)
            out.append(m);
    return out;
}

void Scheduled::cancel(const QString &id) {
    _items.removeIf([&](const ScheduledMessage &m) { return m.id == id; });
    keep();
}

void Scheduled::keep() {
    std::stable_sort(_items.begin(), _items.end(),
                     [](const ScheduledMessage &a, const ScheduledMessage &b) { return a.at < b.at; });
    if (_write) {
        Json list = Json::array();
        for (const ScheduledMessage &m : _items)
            list.push_back(m.toJson());
        _write(QString::fromLatin1(kKey), QString::fromUtf8(stelvane::dumpJson(list)));
    }
    watch();
    Q_EMIT changed();
}

// Keeps the timer alive exactly while the service is linked and the list has entries; call it
// after either changes.
void Scheduled::watch() {
    if (!_write || _items.isEmpty()) {
        if (_timer) {
            _timer->stop();
            // This can run inside the timer's own timeout, by way of sendDue(), tryOne() and
            // keep(), so the timer must not be deleted on the spot.
            _timer->deleteLater();
            _timer = nullptr;
        }
        return;
    }
    // A running timer is left as it is: restarting it on each change would push the next tick back
    // another 15 seconds.
    if (_timer && _timer->isActive())
        return;
    if (!_timer) {
        _timer = stelvane::Clock::instance().createTimer(this);
        connect(_timer, &stelvane::Timer::timeout, this, [this] { sendDue(); });
    }
    _timer->setSingleShot(false);
    _timer->start(kTickMs);
}

QCoro::Task<void> Scheduled::sendDue() {
    // A send can outlast a tick. Without this flag the next tick would pick the same message,
    // still in the list, and send it twice.
    if (_busy)
        co_return;
    _busy = true;
    QPointer<Scheduled> self(this);
    const qint64 now = stelvane::Clock::instance().nowMs();
    // Copies, because tryOne() erases from _items and sorts it again while the loop below is still
    // going.
    QList<ScheduledMessage> due;
    for (const ScheduledMessage &m : _items)
        if (m.at <= now && m.tries < kMaxTries)
            due.append(m);
    try {
        for (const ScheduledMessage &m : due) {
            co_await tryOne(m);
            if (!self)
                co_return;
        }
    } catch (...) {
        // The flag has to be cleared on failure as well, or later ticks would return at once.
        if (self)
            _busy = false;
        throw;
    }
    _busy = false;
}

QCoro::Task<bool> Scheduled::sendNow(QString id) {
    auto it = std::find_if(_items.begin(), _items.end(), [&](const ScheduledMessage &m) { return m.id == id; });
    if (it == _items.end())
        co_return false;
    // Counting restarts at 0, so a failure here stores 1 try and sendDue() will pick the message
    // up again.
    co_return co_await tryOne(it->copyWith(0));
}

QCoro::Task<bool> Scheduled::tryOne(ScheduledMessage message) {
    QPointer<Scheduled> self(this);
    bool sent = false;
    std::optional<QString> problem;
    try {
        sent = co_await _sender(message);
        if (!sent)
            problem = kNotReached;
    } catch (const stelvane::UserError &e) {
        problem = e.sentence();
    } catch (const std::exception &e) {
        problem = QString::fromUtf8(e.what());
    }
    // The service may have been destroyed during the send; from here on members are touched only
    // if it still exists.
    if (!self)
        co_return sent;
    // Searched again by id, since the list may have changed during the wait. A message cancelled
    // meanwhile is not put back.
    auto it = std::find_if(_items.begin(), _items.end(), [&](const ScheduledMessage &m) { return m.id == message.id; });
    if (it == _items.end())
        co_return sent;
    if (sent)
        _items.erase(it);
    else
        *it = message.copyWith(message.tries + 1, problem);
    keep();
    co_return sent;
}

// False means nothing went out, which tryOne() turns into kNotReached; an exception brings its own
// wording instead.
QCoro::Task<bool> Scheduled::sendScheduled(ScheduledMessage message) {
    if (message.kind == u"text") {
        QStringList addresses;
        for (const QString &part : message.thread.split(QLatin1Char(',')))
            if (!part.isEmpty())
                addresses.append(part);
        if (addresses.isEmpty())
            co_return false;
        QPointer<Sms> phone = _phone;
        if (!phone)
            co_return false;
        const bool friendsRoute = phone->can() || phone->standalone() ||
                                  (phone->ownNetwork() && addresses.size() == 1 &&
                                   UsernameChats::isUsername(addresses.first()));
        // One address may go by the friends route first. If that answers false, the text falls
        // through to the phone link.
        if (addresses.size() == 1 && friendsRoute && _routes.friends) {
            if (co_await _routes.friends(addresses.first(), message.text))
                co_return true;
        }
        // The phone link refuses what it cannot send by failing the call; a
        // thread id below 0, or a thread whose last text failed, is no send
        // either.
        if (!phone)
            co_return false;
        const qint64 thread = co_await phone->send(addresses, message.text);
        if (thread < 0)
            co_return false;
        if (!phone)
            co_return true; // sent; its thread can no longer be read
        std::optional<QVariantMap> conversation;
        try {
            conversation = co_await phone->conversation(thread);
        } catch (...) {
            // The text has already been handed over, so failing to read its thread still counts as
            // sent; otherwise the next tick would send it again.
            stelvane::logCaught(u"scheduled", QStringLiteral("the sent message's thread could not be read"));
        }
        co_return !(conversation && conversation->value(QStringLiteral("error")).toBool());
    }
    if (message.kind == u"group")
    {
        if (!_routes.group)
            co_return false;
        co_return co_await _routes.group(message.thread, message.text);
    }
    if (message.kind == u"inbox") {
        // The colon is only checked for; the route gets the whole "<network>:<chat>" string.
        const int colon = message.thread.indexOf(QLatin1Char(':'));
        if (colon < 0 || !_routes.inbox)
            co_return false;
        co_return co_await _routes.inbox(message.thread, message.text);
    }
    if (message.kind == u"space")
    {
        if (!_routes.space)
            co_return false;
        co_return co_await _routes.space(message.thread, message.text);
    }
    co_return false;
}

} // namespace quorvel
