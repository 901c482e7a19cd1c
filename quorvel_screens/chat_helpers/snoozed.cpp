/*
 * Keeps the lists of snoozed chats, snoozed messages, woken chats and reminders, and moves entries
 * between them as their times come. Changes to these lists end in save(), which writes them all to
 * the attached store, starts or stops the watch timer and emits the change signal. The timer's
 * tick leads to wakeDue(), which turns due chats into woken ones and due messages into reminders,
 * then saves once. Without a store the lists still work in memory, but no timer runs.
 */
#include "quorvel_screens/chat_helpers/snoozed.h"

#include "brisomar/src/components/page_frame.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/common.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/words.h"

#include <algorithm>

namespace quorvel {

using stelvane::Json;

namespace {
constexpr auto kKey = "snoozed";
constexpr auto kAsideKey = "snoozed_unreadable";

QDateTime localAt(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }
} // namespace

Snoozed::Snoozed(QObject *parent) : QObject(parent) {}

Snoozed::~Snoozed() = default;

// On a Wednesday at 16:30 this offers 17:30, 19:30, 18:00 today, 9:00 on Thursday and 9:00 on
// Monday. From 17:00 on, the evening choice is left out.
QList<SnoozeChoice> Snoozed::choices(const QDateTime &now) {
    using brisomar::words::t;
    const QDateTime midnight(now.date(), QTime(0, 0), now.timeSpec());
    QList<SnoozeChoice> out;
    out.append({now.addSecs(3600), t(QStringLiteral("For an hour"))});
    out.append({now.addSecs(10800), t(QStringLiteral("For 3 hours"))});
    if (now.time().hour() < 17)
        out.append({midnight.addSecs(64800), t(QStringLiteral("Until this evening (6 PM)"))});
    out.append({midnight.addSecs(86400 + 32400), t(QStringLiteral("Until tomorrow (9 AM)"))});
    const int weekday = now.date().dayOfWeek(); // 1 Monday .. 7 Sunday
    // Counts the days to the coming Monday: Wednesday gives 8 - 3 = 5, and Monday gives 7, never
    // today. On Sunday it gives 1, so this choice and the one for tomorrow name the same time.
    out.append({midnight.addSecs(qint64(8 - weekday) * 86400 + 32400), t(QStringLiteral("Until next week (Monday, 9 AM)"))});
    return out;
}

// Cuts at the first "#": "text:5#m1" gives "text:5". A chat key must therefore not contain "#"
// itself, while a message id may.
QString Snoozed::chatOf(const QString &key) {
    const qsizetype hash = key.indexOf(QLatin1Char('#'));
    return hash < 0 ? key : key.left(hash);
}

// The pointer leads into the list and holds only until that list changes; callers use it at once.
const Snoozed::Entry *Snoozed::find(const Entries &in, const QString &key) {
    for (const auto &e : in)
        if (e.first == key)
            return &e.second;
    return nullptr;
}

// The result tells whether anything was removed, which lets callers skip a save, and its change
// signal, when nothing happened.
bool Snoozed::drop(Entries &in, const QString &key) {
    return in.removeIf([&](const auto &e) { return e.first == key; }) > 0;
}

void Snoozed::attach(AppState &settings) {
    _settings = &settings;
    const QString value = settings.choice(QString::fromLatin1(kKey), QString());
    if (!value.isEmpty())
        read(value);
    // Snoozes already overdue are not woken here; they wait for the first tick of the watch.
    watch();
    Q_EMIT changed();
}

void Snoozed::read(const QString &value) {
    const auto parsed = stelvane::parseJson(value.toUtf8());
    if (!parsed || !parsed->is_object()) {
        // Kept aside without telling anyone, so the next save cannot lose it.
        _settings->keep(QString::fromLatin1(kAsideKey), value);
        stelvane::devLog(u"snoozed", QStringLiteral("the saved snoozes do not read; set aside"));
        return;
    }
    int skipped = 0;
    // A section that is absent or not an object leaves its list as it was, and one bad item does
    // not stop the others from loading.
    auto entries = [&](const char *name, Entries &into) {
        const auto it = parsed->find(name);
        if (it == parsed->end() || !it->is_object())
            return;
        for (const auto &[key, item] : it->items()) {
            const auto at = item.is_object() && item.contains("at") ? stelvane::jsonInteger(item["at"]) : std::nullopt;
            if (!at) {
                ++skipped;
                continue;
            }
            const QString k = stelvane::toQString(key);
            // Keeps keys unique: a stored entry replaces one already held under the same key.
            drop(into, k);
            into.append({k, {stelvane::jsonString(item, "t"), *at, stelvane::jsonString(item, "x")}});
        }
    };
    entries("u", _chats);
    entries("m", _messages);
    entries("r", _reminders);
    const auto w = parsed->find("w");
    if (w != parsed->end() && w->is_array())
        for (const Json &key : *w)
            if (key.is_string() && !_woken.contains(stelvane::toQString(key.get<std::string>())))
                _woken.append(stelvane::toQString(key.get<std::string>()));
    if (skipped)
        stelvane::devLog(u"snoozed", QStringLiteral("skipped %1 unreadable snoozes").arg(skipped));
}

bool Snoozed::watching() const { return _timer && _timer->isActive(); }

void Snoozed::save() {
    if (_settings) {
        // A chat snoozed as "text:5" becomes "u": {"text:5": {"at": ms, "t": title}}. Messages and
        // reminders also carry their words under "x". These names must match those in read().
        auto object = [](const Entries &from, bool words) {
            Json o = Json::object();
            for (const auto &[key, e] : from) {
                Json item = {{"at", e.until}, {"t", stelvane::toStd(e.title)}};
                if (words)
                    item["x"] = stelvane::toStd(e.words);
                o[stelvane::toStd(key)] = std::move(item);
            }
            return o;
        };
        Json doc = Json::object();
        doc["u"] = object(_chats, false);
        Json w = Json::array();
        for (const QString &key : _woken)
            w.push_back(stelvane::toStd(key));
        doc["w"] = std::move(w);
        // Messages and reminders are written only when there are some, whereas the chat and woken
        // sections are written even when empty.
        if (!_messages.isEmpty())
            doc["m"] = object(_messages, true);
        if (!_reminders.isEmpty())
            doc["r"] = object(_reminders, true);
        _settings->set(QString::fromLatin1(kKey), QString::fromUtf8(stelvane::dumpJson(doc)));
    }
    watch();
    Q_EMIT changed();
}

// Reminders and woken chats have nothing left to wait for, so they do not keep the timer running.
void Snoozed::watch() {
    if (_settings && (!_chats.isEmpty() || !_messages.isEmpty())) {
        // A running timer is left alone; restarting it on each save would push the next tick back
        // every time.
        if (watching())
            return;
        if (_timer)
            _timer->deleteLater();
        _timer = stelvane::Clock::instance().createTimer(this);
        connect(_timer, &stelvane::Timer::timeout, this, &Snoozed::wakeDue);
        _timer->start(watchMs);
        return;
    }
    if (_timer) {
        // May be the timer whose tick brought us here.
        _timer->stop();
        _timer->deleteLater();
        _timer = nullptr;
    }
}

// Snoozing again replaces the earlier time, and the woken mark goes, so a chat is not waiting and
// woken at once.
void Snoozed::snooze(const QString &chat, const QDateTime &until, const QString &title) {
    drop(_chats, chat);
    _chats.append({chat, {title, until.toMSecsSinceEpoch(), {}}});
    _woken.removeAll(chat);
    save();
}

void Snoozed::unsnooze(const QString &chat) {
    if (drop(_chats, chat))
        save();
}

// The clock is not consulted: a chat whose time has passed still counts as snoozed, and hides()
// stays true, until wakeDue() removes it.
std::optional<QDateTime> Snoozed::until(const QString &chat) const {
    const Entry *e = find(_chats, chat);
    return e ? std::optional(localAt(e->until)) : std::nullopt;
}

// Opening a chat clears its woken mark; a chat without one causes no save.
void Snoozed::opened(const QString &chat) {
    if (_woken.removeAll(chat) > 0)
        save();
}

void Snoozed::snoozeMessage(const QString &chat, const QString &id, const QDateTime &until, const QString &title,
                            const QString &words) {
    const QString key = message(chat, id);
    drop(_messages, key);
    _messages.append({key, {title, until.toMSecsSinceEpoch(), words}});
    // Snoozing a message that had come back takes its reminder away until it wakes again.
    drop(_reminders, key);
    save();
}

void Snoozed::unsnoozeMessage(const QString &chat, const QString &id) {
    if (drop(_messages, message(chat, id)))
        save();
}

std::optional<QDateTime> Snoozed::messageUntil(const QString &chat, const QString &id) const {
    const Entry *e = find(_messages, message(chat, id));
    return e ? std::optional(localAt(e->until)) : std::nullopt;
}

QList<SnoozeReminder> Snoozed::remindersIn(const QString &chat) const {
    // With the "#" included, "text:1" does not pick up reminders of "text:12".
    const QString prefix = chat + QLatin1Char('#');
    QList<SnoozeReminder> out;
    for (const auto &[key, e] : _reminders)
        if (key.startsWith(prefix))
            out.append({localAt(e.until), key.mid(prefix.size()), e.words});
    // Messages woken on the same tick share one time; the stable sort keeps them in the order they
    // woke.
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.at < b.at; });
    return out;
}

void Snoozed::dismiss(const QString &chat, const QString &id) {
    if (drop(_reminders, message(chat, id)))
        save();
}

// Gives the id once and forgets it. A request for another chat returns nothing and leaves the
// stored key for its own chat.
std::optional<QString> Snoozed::takeShow(const QString &chat) {
    if (!_show || chatOf(*_show) != chat)
        return std::nullopt;
    const QString id = _show->mid(chat.size() + 1);
    _show.reset();
    return id;
}

void Snoozed::wakeDue() {
    const qint64 now = stelvane::nowMs();
    // Due entries are copied out first, because the loops below remove from the lists and the
    // callbacks may change them too.
    Entries chats, messages;
    for (const auto &e : _chats)
        if (e.second.until <= now)
            chats.append(e);
    for (const auto &e : _messages)
        if (e.second.until <= now)
            messages.append(e);
    if (chats.isEmpty() && messages.isEmpty())
        return;
    for (const auto &[key, e] : chats) {
        // Removed before the callback runs, so a callback asking about this chat no longer finds
        // it snoozed.
        drop(_chats, key);
        if (!_woken.contains(key))
            _woken.append(key);
        if (woke)
            woke(key, e.title);
    }
    for (const auto &[key, e] : messages) {
        drop(_messages, key);
        drop(_reminders, key);
        // The reminder holds the time it really woke, not the time asked for: due at 9:00:00 and
        // found by a tick at 9:00:20, it says 9:00:20.
        _reminders.append({key, {e.title, now, e.words}});
        const QString chat = chatOf(key);
        // A woken message marks its whole chat as woken, once, however many of its messages wake
        // together.
        if (!_woken.contains(chat))
            _woken.append(chat);
        if (wokeMessage)
            wokeMessage(chat, key.mid(chat.size() + 1), e.title, e.words);
    }
    // One save covers the whole batch, so listeners get a single change signal from here.
    save();
}

QString snoozeWakeDay(const QDateTime &at, const QDateTime &now) {
    static const char *const weekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Counts calendar dates, not spans of 24 hours: from 23:00 to 1:00 the next morning is one
    // day, "Tomorrow". A past date gives zero or less and reads "Today".
    const qint64 days = now.date().daysTo(at.date());
    QString day;
    // Weekday names stop at six days, since the seventh would repeat today's name. Seen from Mar
    // 4, Mar 10 shows its weekday and Mar 11 shows "Mar 11".
    if (days <= 0)
        day = stelvane::words::t(QStringLiteral("Today"));
    else if (days == 1)
        day = stelvane::words::t(QStringLiteral("Tomorrow"));
    else if (days <= 6)
        day = stelvane::words::t(QString::fromLatin1(weekdays[at.date().dayOfWeek() - 1]));
    else
        day = stelvane::words::t(QStringLiteral("{month} {day}"),
                                 {{QStringLiteral("month"), stelvane::words::t(QString::fromLatin1(months[at.date().month() - 1]))},
                                  {QStringLiteral("day"), QString::number(at.date().day())}});
    return day + QLatin1Char(' ') + kit::common::clock(at);
}

QString snoozeWakeText(const QDateTime &at, const QDateTime &now) {
    // The time is filled into a translated phrase, not appended, so a language can place it where
    // it belongs.
    return stelvane::words::t(QStringLiteral("Until {when}"), {{QStringLiteral("when"), snoozeWakeDay(at, now)}});
}

} // namespace quorvel
