/*
 * Keeps the chat in maps by id or task, changes them through local writes and through bodies heard
 * from other devices, and sends each local change out through the port. Records merge without a
 * master: a message is taken once by its id, while a state or archive mark gives way to one with a
 * later time. A change goes into the maps first, then to a save on a worker thread, then to a
 * send, and messages and saved states that fail to go out are owed and tried again after a later
 * success. Coroutines can outlive the store, so after each wait they check a shared flag before
 * touching it.
 */
#include "quorvel_messaging/assistant/claude_dm.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

// Passing this count makes take() drop whole tasks, oldest first, with their threads.
constexpr int kMostMessages = 600;
constexpr int kMostOwed = 400;
// A ready mark counts for 75 seconds after it was heard, by this device's clock.
constexpr qint64 kReadyMs = 75000;
constexpr qint64 kQuietMs = 90000;
constexpr int kHandOverMessages = 200;

// Indexed by the enum's value, so both must keep the same order and length. The words are stored
// and sent, and a changed word would make older records read as waiting.
const char *const kStatusNames[] = {"waiting", "running", "asking", "done", "failed", "stopped"};

bool isText(const Json &j, const char *key) {
    return j.contains(key) && j[key].is_string();
}

bool isInteger(const Json &j, const char *key) {
    return j.contains(key) && (j[key].is_number_integer() || j[key].is_number_unsigned());
}

// Flags travel as the integer 1. A missing key, a JSON true or any other number reads as off.
bool isOne(const Json &j, const char *key) {
    return j.contains(key) && (j[key].is_number_integer() || j[key].is_number_unsigned()) && j[key].get<qint64>() == 1;
}

// The id breaks ties, so messages of the same millisecond sort the same way on every device.
bool earlier(const ClaudeMessage &a, const ClaudeMessage &b) {
    if (a.at != b.at)
        return a.at < b.at;
    return a.id < b.id;
}

// One shape for the stored text, the archive body and the hand-over. "on" is written as 0 too,
// because taking a task out of the archive must reach the other devices as a mark of its own.
Json markJson(const QString &task, const ClaudeArchiveMark &mark) {
    Json j = Json::object();
    j["k"] = toStd(task);
    j["on"] = mark.on ? 1 : 0;
    j["at"] = mark.at;
    return j;
}

} // namespace

QString claudeStatusName(ClaudeTaskStatus status) {
    return QString::fromLatin1(kStatusNames[int(status)]);
}

// Empty optional fields are left out, and fromJson() gives them back as their defaults.
Json ClaudeMessage::toJson() const {
    Json j = Json::object();
    j["i"] = toStd(id);
    j["b"] = by == ClaudeBy::claude ? "claude" : "me";
    j["t"] = toStd(text);
    j["at"] = at;
    if (root)
        j["r"] = toStd(*root);
    if (progress)
        j["p"] = 1;
    if (files)
        j["f"] = *files;
    if (!model.isEmpty())
        j["mo"] = toStd(model);
    if (!effort.isEmpty())
        j["ef"] = toStd(effort);
    return j;
}

// Id, text and time are required; anything else that is missing or of the wrong type falls back to
// its default. For example, a body with just i, t and at becomes a message by the user with no
// root, which makes it a task.
std::optional<ClaudeMessage> ClaudeMessage::fromJson(const Json &j) {
    if (!j.is_object() || !isText(j, "i") || !isText(j, "t") || !isInteger(j, "at"))
        return std::nullopt;
    ClaudeMessage m;
    m.id = toQString(j["i"].get<std::string>());
    m.text = toQString(j["t"].get<std::string>());
    m.at = j["at"].get<qint64>();
    // Any author other than "claude", or none, reads as the user.
    m.by = j.contains("b") && j["b"] == "claude" ? ClaudeBy::claude : ClaudeBy::me;
    if (isText(j, "r"))
        m.root = toQString(j["r"].get<std::string>());
    m.progress = isOne(j, "p");
    if (j.contains("f") && j["f"].is_object())
        m.files = j["f"];
    if (isText(j, "mo"))
        m.model = toQString(j["mo"].get<std::string>());
    if (isText(j, "ef"))
        m.effort = toQString(j["ef"].get<std::string>());
    return m;
}

// An unset field keeps the old value, while a set but empty one overwrites it: an empty doing
// clears the text. The task and x have no entry in Changes and carry over as they are.
ClaudeTaskState ClaudeTaskState::copyWith(const Changes &c) const {
    ClaudeTaskState s = *this;
    if (c.status)
        s.status = *c.status;
    if (c.at)
        s.at = *c.at;
    if (c.runner)
        s.runner = *c.runner;
    if (c.cost)
        s.cost = *c.cost;
    if (c.doing)
        s.doing = *c.doing;
    if (c.heard)
        s.heard = *c.heard;
    return s;
}

Json ClaudeTaskState::toJson() const {
    Json j = Json::object();
    j["k"] = toStd(task);
    j["s"] = kStatusNames[int(status)];
    j["at"] = at;
    if (!runner.isEmpty())
        j["w"] = toStd(runner);
    if (!x.isEmpty())
        j["x"] = toStd(x);
    // Zero cost and zero heard are left out, since a missing key reads back as zero.
    if (cost > 0)
        j["c"] = cost;
    if (!doing.isEmpty())
        j["d"] = toStd(doing);
    if (heard > 0)
        j["h"] = heard;
    return j;
}

std::optional<ClaudeTaskState> ClaudeTaskState::fromJson(const Json &j) {
    if (!j.is_object() || !isText(j, "k") || !isInteger(j, "at"))
        return std::nullopt;
    ClaudeTaskState s;
    s.task = toQString(j["k"].get<std::string>());
    s.at = j["at"].get<qint64>();
    // An unknown or missing status name leaves the default, waiting, and the record is still
    // accepted.
    if (isText(j, "s")) {
        const std::string name = j["s"].get<std::string>();
        for (int i = 0; i < 6; ++i)
            if (name == kStatusNames[i])
                s.status = ClaudeTaskStatus(i);
    }
    if (isText(j, "w"))
        s.runner = toQString(j["w"].get<std::string>());
    if (isText(j, "x"))
        s.x = toQString(j["x"].get<std::string>());
    if (isText(j, "d"))
        s.doing = toQString(j["d"].get<std::string>());
    if (j.contains("c") && j["c"].is_number())
        s.cost = j["c"].get<double>();
    if (isInteger(j, "h"))
        s.heard = j["h"].get<qint64>();
    return s;
}

qint64 ClaudeDmPort::now() const {
    return stelvane::nowMs();
}

ClaudeDm::ClaudeDm(std::shared_ptr<ClaudeDmPort> port, QObject *parent)
    : QObject(parent), _port(std::move(port)), _random(std::random_device{}()) {
    // A watcher, not a continuation on the future: the job's thread then
    // never touches this object, which may be going while it ends.
    _saveWatch = new QFutureWatcher<std::optional<QString>>(this);
    connect(_saveWatch, &QFutureWatcherBase::finished, this, &ClaudeDm::saved);
    // A computer stops being ready by the mere passing of time, with no body to announce it, so
    // the timer has to tell the views.
    _readyTimer = stelvane::Clock::instance().createTimer(this);
    _readyTimer->setSingleShot(true);
    connect(_readyTimer, &stelvane::Timer::timeout, this, [this] {
        Q_EMIT changed();
        armReady();
    });
    // Runs last and emits nothing: whoever creates the store reads the loaded chat directly.
    load();
}

// The flag falls before anything else, so a send that resumes from here on leaves the store alone.
// Then flush() lands the unsaved changes while the maps still exist.
ClaudeDm::~ClaudeDm() {
    *_alive = false;
    flush();
}

// The map is ordered by id, so the copy is sorted by time; tasks(), threadOf() and the hand-over
// rely on that oldest-first order.
QList<ClaudeMessage> ClaudeDm::messages() const {
    QList<ClaudeMessage> list;
    list.reserve(qsizetype(_messages.size()));
    for (const auto &[id, m] : _messages)
        list.append(m);
    std::sort(list.begin(), list.end(), earlier);
    return list;
}

QList<ClaudeMessage> ClaudeDm::tasks() const {
    QList<ClaudeMessage> list;
    // A message without a root is a task; one with a root belongs to the thread of that id.
    for (const ClaudeMessage &m : messages())
        if (!m.root)
            list.append(m);
    return list;
}

std::optional<ClaudeMessage> ClaudeDm::message(const QString &id) const {
    auto it = _messages.find(id);
    if (it == _messages.end())
        return std::nullopt;
    return it->second;
}

QList<ClaudeMessage> ClaudeDm::threadOf(const QString &id) const {
    QList<ClaudeMessage> list;
    for (const ClaudeMessage &m : messages())
        if (m.root && *m.root == id)
            list.append(m);
    return list;
}

// A task without a record counts as waiting since its message was written, so a new task needs no
// state of its own to be open. An unknown id gives a waiting state with time 0. Nothing is
// inserted into the map.
ClaudeTaskState ClaudeDm::stateOf(const QString &task) const {
    auto it = _states.find(task);
    if (it != _states.end())
        return it->second;
    ClaudeTaskState s;
    s.task = task;
    auto m = _messages.find(task);
    s.at = m == _messages.end() ? 0 : m->second.at;
    return s;
}

// Measured from when this device last took or made a state for the task, not from the state's own
// time, so clocks that differ between devices do not matter. Those times are not stored: a running
// task loaded from disk gives no value until its next state. Heard at 10000, it gives nothing at
// 100000 and 90001 at 100001.
std::optional<qint64> ClaudeDm::quietFor(const QString &task) const {
    if (stateOf(task).status != ClaudeTaskStatus::running)
        return std::nullopt;
    auto it = _heardAt.find(task);
    if (it == _heardAt.end())
        return std::nullopt;
    const qint64 passed = _port->now() - it->second;
    if (passed > kQuietMs)
        return passed;
    return std::nullopt;
}

bool ClaudeDm::archived(const QString &task) const {
    auto it = _marks.find(task);
    return it != _marks.end() && it->second.on;
}

QStringList ClaudeDm::readyComputers() const {
    QStringList names;
    // This device's own name comes first and never lapses; it is skipped below so that it cannot
    // appear twice.
    if (_w)
        names.append(*_w);
    const qint64 since = _port->now() - kReadyMs;
    for (const auto &[name, at] : _readyAt)
        if (at > since && (!_w || name != *_w))
            names.append(name);
    return names;
}

// Lapsed marks count too, since they stay in the list until the computer says it is off. This
// device's own name is not considered.
std::optional<qint64> ClaudeDm::lastReady() const {
    std::optional<qint64> last;
    for (const auto &[name, at] : _readyAt)
        if (!last || at > *last)
            last = at;
    return last;
}

std::pair<QString, QString> ClaudeDm::picksOf(const QString &task) const {
    QString effort, model;
    QList<ClaudeMessage> all;
    if (auto first = message(task))
        all.append(*first);
    all.append(threadOf(task));
    // Oldest first, so later picks overwrite earlier ones, and the two values are followed
    // separately. If the task picked an effort and a model and a reply picked just another model,
    // the result is the first effort with the second model.
    for (const ClaudeMessage &m : all) {
        if (m.by != ClaudeBy::me)
            continue;
        if (!m.effort.isEmpty())
            effort = m.effort;
        if (!m.model.isEmpty())
            model = m.model;
    }
    return {effort, model};
}

int ClaudeDm::runningCount() const {
    int n = 0;
    for (const ClaudeMessage &t : tasks())
        if (stateOf(t.id).status == ClaudeTaskStatus::running)
            ++n;
    return n;
}

QList<ClaudeMessage> ClaudeDm::openTasks() const {
    QList<ClaudeMessage> list;
    for (const ClaudeMessage &t : tasks()) {
        const auto s = stateOf(t.id).status;
        if (s == ClaudeTaskStatus::waiting || s == ClaudeTaskStatus::running)
            list.append(t);
    }
    return list;
}

QList<ClaudeMessage> ClaudeDm::askingTasks() const {
    QList<ClaudeMessage> list;
    for (const ClaudeMessage &t : tasks())
        if (stateOf(t.id).status == ClaudeTaskStatus::asking)
            list.append(t);
    return list;
}

int ClaudeDm::aheadOf(const QString &task) const {
    const auto held = message(task);
    const qint64 at = held ? held->at : 0;
    int n = 0;
    // Compares the times of the task messages, not of their states, so a task put back to waiting
    // by a reply keeps its old place.
    for (const ClaudeMessage &t : tasks())
        if (t.id != task && t.at <= at && stateOf(t.id).status == ClaudeTaskStatus::waiting)
            ++n;
    return n;
}

QStringList ClaudeDm::owedKeys() const {
    QStringList keys;
    for (const auto &[key, body] : _owed)
        keys.append(key);
    return keys;
}

// The time in base 36 followed by six random digits: at time 71 the id would begin with "1z", as
// 71 is 1 * 36 + 35.
QString ClaudeDm::newId() {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString id = QString::number(_port->now(), 36);
    std::uniform_int_distribution<int> pick(0, 35);
    // Six random digits: two devices writing in one millisecond must not meet.
    for (int i = 0; i < 6; ++i)
        id.append(QLatin1Char(digits[pick(_random)]));
    return id;
}

QString ClaudeDm::write(QString text, ClaudeWrite how) {
    const qsizetype limit = how.files ? 8000 : 24000;
    // The ellipsis is counted in the limit: 24001 characters become 23999 and the ellipsis, 24000
    // in all.
    if (text.size() > limit)
        text = text.left(limit - 1) + QStringLiteral("…");
    ClaudeMessage m;
    m.id = newId();
    m.by = how.by;
    m.text = text;
    m.at = _port->now();
    m.root = how.root;
    m.progress = how.progress;
    m.files = how.files;
    m.model = how.model;
    m.effort = how.effort;
    // Held and due for saving before it is sent, so a failed send cannot lose it here.
    take(m);
    save();
    Json body = Json::object();
    body["m"] = m.toJson();
    send(std::move(body), QStringLiteral("m:") + m.id);
    // A reply by the user reopens a task that nobody is working on: one that is asking, done,
    // failed or stopped, or running but quiet for over 90 seconds. A waiting task or one running
    // normally keeps its state. The runner and cost carry over.
    if (m.by == ClaudeBy::me && m.root) {
        const ClaudeTaskState s = stateOf(*m.root);
        const bool onIt = (s.status == ClaudeTaskStatus::waiting || s.status == ClaudeTaskStatus::running)
            && !quietFor(*m.root);
        if (!onIt)
            say(s.copyWith({.status = ClaudeTaskStatus::waiting, .doing = QString()}));
    }
    Q_EMIT changed();
    return m.id;
}

void ClaudeDm::take(const ClaudeMessage &message) {
    _messages[message.id] = message;
    // Must be renewed with the message, because storedForm() uses a kept form as it is.
    _encoded[message.id] = stelvane::dumpJson(message.toJson());
    const int count = int(_messages.size());
    if (count <= kMostMessages)
        return;
    // Counts tasks, not messages: 601 messages drop one task, 640 drop 40 / 4 + 1 = 11. Replies go
    // with their task, so far more messages may leave than the number says.
    const int drop = (count - kMostMessages) / 4 + 1;
    // A copy, so each task's id stays valid while its entry is erased from the map below.
    const QList<ClaudeMessage> oldest = tasks().mid(0, drop);
    for (const ClaudeMessage &task : oldest) {
        for (auto it = _messages.begin(); it != _messages.end();) {
            if (it->first == task.id || (it->second.root && *it->second.root == task.id)) {
                _encoded.erase(it->first);
                it = _messages.erase(it);
            }
            else
                ++it;
        }
        // Without their message these records would be saved and handed over for a task that is
        // gone.
        _states.erase(task.id);
        _marks.erase(task.id);
    }
}

// A live state is shown and sent but neither saved at once nor owed when the send fails, which
// suits frequent progress. Other states are saved, kept by the relay and retried.
void ClaudeDm::say(ClaudeTaskState state, bool live) {
    auto held = _states.find(state.task);
    const qint64 heldAt = held == _states.end() ? 0 : held->second.at;
    // The new time must pass the held one, or devices holding the old record would ignore this one
    // in heard(). With a held time of 5000 and a clock at 4990, the state gets 5001.
    state.at = std::max(_port->now(), heldAt + 1);
    _states[state.task] = state;
    _heardAt[state.task] = _port->now();
    if (!live)
        save();
    Json body = Json::object();
    body["s"] = state.toJson();
    std::optional<QString> key;
    if (!live)
        key = QStringLiteral("s:") + state.task;
    send(std::move(body), key);
    Q_EMIT changed();
}

// Calling this again with the same name is useful: it sends the mark anew, and other devices drop
// a computer they have not heard for 75 seconds. The signal fires just when the name changes. An
// empty optional sends an off mark for the old name, if there was one.
void ClaudeDm::here(std::optional<QString> name) {
    const std::optional<QString> old = _w;
    _w = name;
    Json body = Json::object();
    if (name) {
        body["here"] = {{"w", toStd(*name)}};
        send(std::move(body), std::nullopt);
    } else if (old) {
        body["here"] = {{"w", toStd(*old)}, {"off", 1}};
        send(std::move(body), std::nullopt);
    }
    if (old != name)
        Q_EMIT changed();
}

// Other devices answer with handOver(), and their bodies come in through heard().
void ClaudeDm::ask() {
    send(Json{{"ask", 1}}, std::nullopt);
}

void ClaudeDm::archive(const QString &task, bool on) {
    if (!_messages.count(task))
        return;
    auto held = _marks.find(task);
    if (held != _marks.end() && held->second.on == on)
        return;
    // A task never marked is already out of the archive, so there is nothing to record or send.
    if (held == _marks.end() && !on)
        return;
    const qint64 heldAt = held == _marks.end() ? 0 : held->second.at;
    // As with states, the time must pass the held mark's for other devices to take it.
    ClaudeArchiveMark mark{.at = std::max(_port->now(), heldAt + 1), .on = on};
    _marks[task] = mark;
    save();
    // Kept by the relay, though not owed here.
    Json body = Json::object();
    body["a"] = markJson(task, mark);
    // Captures nothing and takes the port and body by value: parameters live as long as the
    // coroutine, while captures would go with the lambda when this method returns. It never
    // touches the store, so it needs no check that the store is alive.
    auto sending = [](std::shared_ptr<ClaudeDmPort> port, Json b) -> QCoro::Task<void> {
        try {
            auto s = port->send(std::move(b), true);
            co_await std::move(s);
        } catch (const std::exception &e) {
            stelvane::devLog(QStringLiteral("claude"), QStringLiteral("archive mark not sent: %1").arg(QString::fromUtf8(e.what())));
        }
    };
    auto started = sending(_port, std::move(body));
    Q_UNUSED(started);
    Q_EMIT changed();
}

// One body may carry several parts, each handled on its own. Hearing the same record twice changes
// nothing, so hand-overs may overlap with what is already held.
void ClaudeDm::heard(const Json &body) {
    if (!body.is_object())
        return;
    bool took = false;
    if (body.contains("m")) {
        // A held id is never overwritten: messages do not change once written.
        if (auto m = ClaudeMessage::fromJson(body["m"]); m && !_messages.count(m->id)) {
            take(*m);
            took = true;
        }
    }
    if (body.contains("s")) {
        if (auto s = ClaudeTaskState::fromJson(body["s"])) {
            auto held = _states.find(s->task);
            // Strictly later wins; an equal time keeps the held record.
            if (held == _states.end() || s->at > held->second.at) {
                _states[s->task] = *s;
                _heardAt[s->task] = _port->now();
                took = true;
            }
        }
    }
    if (body.contains("here") && body["here"].is_object() && isText(body["here"], "w")) {
        // Ready marks are repeated often, so the signal is sent when ready() flips and not at each
        // mark. They are not saved either.
        const bool was = ready();
        const QString name = toQString(body["here"]["w"].get<std::string>());
        const auto held = std::find_if(_readyAt.begin(), _readyAt.end(), [&](const auto &m) { return m.first == name; });
        if (isOne(body["here"], "off")) {
            if (held != _readyAt.end())
                _readyAt.erase(held);
        } else if (held != _readyAt.end()) {
            // Refreshed in place, so the order of the computers does not jump.
            held->second = _port->now();
        } else {
            _readyAt.emplace_back(name, _port->now());
        }
        armReady();
        if (was != ready())
            Q_EMIT changed();
    }
    if (body.contains("a") && body["a"].is_object() && isText(body["a"], "k") && isInteger(body["a"], "at")) {
        const Json &a = body["a"];
        const QString task = toQString(a["k"].get<std::string>());
        auto held = _marks.find(task);
        const qint64 at = a["at"].get<qint64>();
        // Taken even if the task is not held yet, since its message may arrive later. With no mark
        // held, the time must be above 0.
        if (at > (held == _marks.end() ? 0 : held->second.at)) {
            _marks[task] = ClaudeArchiveMark{.at = at, .on = isOne(a, "on")};
            took = true;
        }
    }
    if (isOne(body, "ask"))
        handOver();
    if (took) {
        save();
        Q_EMIT changed();
    }
}

// Bodies are collected before the first send, so the coroutine works on its own list and later
// changes to the maps do not disturb it.
void ClaudeDm::handOver() {
    // What this device holds now, sent live one body after another.
    std::vector<Json> bodies;
    if (_w) {
        Json here = Json::object();
        here["here"] = {{"w", toStd(*_w)}};
        bodies.push_back(std::move(here));
    }
    const QList<ClaudeMessage> all = messages();
    // The newest messages at the end of the sorted list: of 250 held, those from index 50 on are
    // sent. States and marks go out in full.
    for (qsizetype i = std::max<qsizetype>(0, all.size() - kHandOverMessages); i < all.size(); ++i) {
        Json b = Json::object();
        b["m"] = all[i].toJson();
        bodies.push_back(std::move(b));
    }
    for (const auto &[task, s] : _states) {
        Json b = Json::object();
        b["s"] = s.toJson();
        bodies.push_back(std::move(b));
    }
    for (const auto &[task, mark] : _marks) {
        Json b = Json::object();
        b["a"] = markJson(task, mark);
        bodies.push_back(std::move(b));
    }
    auto sending = [](std::shared_ptr<ClaudeDmPort> port, std::vector<Json> list) -> QCoro::Task<void> {
        for (Json &b : list) {
            // Caught per body, so one failure does not hold back the rest. Nothing here is owed,
            // as the other device can ask again.
            try {
                auto s = port->send(std::move(b), false);
                const bool sent = co_await std::move(s);
                Q_UNUSED(sent);
            } catch (const std::exception &e) {
                stelvane::devLog(QStringLiteral("claude"), QStringLiteral("hand-over body not sent: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    };
    auto started = sending(_port, std::move(bodies));
    Q_UNUSED(started);
}

void ClaudeDm::armReady() {
    _readyTimer->stop();
    const qint64 now = _port->now();
    std::optional<qint64> latest;
    for (const auto &[name, at] : _readyAt)
        if (at > now - kReadyMs && (!latest || at > *latest))
            latest = at;
    if (!latest)
        return;
    // Fires 50 ms after the newest mark lapses, when readyComputers() surely leaves it out. A mark
    // heard 1000 ms ago gives 75000 - 1000 + 50 = 74050.
    _readyTimer->start(*latest - now + kReadyMs + 50);
}

// One body per key: a newer state of a task replaces the older unsent one and moves to the end.
// Beyond 400 the oldest are given up for sending, though the chat still holds them.
void ClaudeDm::owe(const QString &key, const Json &body) {
    std::erase_if(_owed, [&](const auto &e) { return e.first == key; });
    _owed.emplace_back(key, body);
    while (int(_owed.size()) > kMostOwed)
        _owed.erase(_owed.begin());
}

// The body must match as well as the key. While one state was on its way, a newer one may have
// been owed under the same key, and that one must stay.
void ClaudeDm::unowe(const QString &key, const Json &body) {
    std::erase_if(_owed, [&](const auto &e) { return e.first == key && e.second == body; });
}

// Returns without waiting for the outcome. With a key, the relay keeps the body and a failure
// makes it owed; without one, a failed body is let go.
void ClaudeDm::send(Json body, std::optional<QString> oweKey) {
    auto sending = [](QPointer<ClaudeDm> self, std::shared_ptr<bool> alive, std::shared_ptr<ClaudeDmPort> port, Json b,
                      std::optional<QString> key) -> QCoro::Task<void> {
        bool sent = false;
        try {
            // Sends a copy, because the body is needed afterwards to owe or unowe it.
            auto s = port->send(b, key.has_value());
            sent = co_await std::move(s);
        } catch (const std::exception &e) {
            stelvane::devLog(QStringLiteral("claude"), QStringLiteral("chat body not sent: %1").arg(QString::fromUtf8(e.what())));
        }
        // The store may have gone during the wait. The flag falls at the start of the destructor,
        // earlier than the QPointer clears.
        if (!*alive || !self)
            co_return;
        if (key) {
            if (sent)
                self->unowe(*key, b);
            else
                self->owe(*key, b);
        }
        // A send that worked shows the way is open again, so even a live body sets off the retry
        // of what is owed.
        if (sent && !self->_owed.empty()) {
            auto retry = self->retryOwed();
            co_await std::move(retry);
        }
    };
    auto started = sending(QPointer<ClaudeDm>(this), _alive, _port, std::move(body), std::move(oweKey));
    Q_UNUSED(started);
}

QCoro::Task<void> ClaudeDm::retryOwed() {
    // One pass at a time, or two successful sends close together would each send the whole list.
    if (_retrying || _owed.empty())
        co_return;
    _retrying = true;
    QPointer<ClaudeDm> self(this);
    std::shared_ptr<bool> alive = _alive;
    std::shared_ptr<ClaudeDmPort> port = _port;
    // Sends that finish while this one waits may change the list, which would break a loop over it
    // directly.
    const auto snapshot = _owed;
    try {
        for (const auto &[key, body] : snapshot) {
            auto s = port->send(body, true);
            const bool sent = co_await std::move(s);
            if (!*alive || !self)
                co_return;
            // The first failure ends the pass; the rest stay owed in their order for the next
            // success.
            if (!sent)
                break;
            unowe(key, body);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(QStringLiteral("claude"), QStringLiteral("re-send stopped: %1").arg(QString::fromUtf8(e.what())));
    }
    // Reached after a break or an exception too, so a failed pass does not block later ones.
    if (*alive && self)
        _retrying = false;
}

// The numbers are the byte lengths of the literals and must change with them. Two messages A and B
// and nothing else give {"m":[A,B],"s":[],"a":[]}.
void ClaudeStoredForm::pieces(const std::function<void(const char *, qsizetype)> &take) const {
    take("{\"m\":[", 6);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i)
            take(",", 1);
        take(messages[i].constData(), messages[i].size());
    }
    take("],\"s\":[", 7);
    take(states.constData(), states.size());
    take("],\"a\":[", 7);
    take(marks.constData(), marks.size());
    take("]}", 2);
}

QByteArray ClaudeStoredForm::joined() const {
    // Runs the pieces twice, first to add up the size and then to fill, so the array is allocated
    // once.
    qsizetype size = 0;
    pieces([&](const char *, qsizetype n) { size += n; });
    QByteArray all;
    all.reserve(size);
    pieces([&](const char *data, qsizetype n) { all.append(data, n); });
    return all;
}

// By default nothing is written aside, and the joined text goes to write() on the store's thread.
bool ClaudeDmPort::writeAside(const ClaudeStoredForm &) { return false; }

namespace {

// Returns the text that write() still has to store. No value means there is nothing left to do:
// the port wrote it itself, or it failed and was logged. Catching here keeps the exception out of
// the future, whose result() would throw it again.
std::optional<QString> putStored(ClaudeDmPort &port, const ClaudeStoredForm &form) {
    try {
        if (port.writeAside(form))
            return std::nullopt;
        return QString::fromUtf8(form.joined());
    } catch (const std::exception &e) {
        stelvane::devLog(QStringLiteral("claude"), QStringLiteral("the chat was not saved: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

} // namespace

// Runs on the store's thread and gives the worker a form of its own, so the worker never reads the
// maps.
ClaudeStoredForm ClaudeDm::storedForm() {
    ClaudeStoredForm form;
    const QList<ClaudeMessage> ordered = messages();
    form.messages.reserve(std::size_t(ordered.size()));
    for (const ClaudeMessage &msg : ordered) {
        // A missing entry is created empty here and filled just below.
        QByteArray &encoded = _encoded[msg.id];
        if (encoded.isEmpty())
            encoded = stelvane::dumpJson(msg.toJson());
        form.messages.push_back(encoded);
    }
    for (const auto &[task, st] : _states) {
        if (!form.states.isEmpty())
            form.states += ',';
        form.states += stelvane::dumpJson(st.toJson());
    }
    for (const auto &[task, mark] : _marks) {
        if (!form.marks.isEmpty())
            form.marks += ',';
        form.marks += stelvane::dumpJson(markJson(task, mark));
    }
    return form;
}

// Changes made during a running job just mark another save as due: ten of them lead to one further
// job with the newest content.
void ClaudeDm::save() {
    _saveDue = true;
    if (!_saving)
        startSave();
}

void ClaudeDm::startSave() {
    // Cleared before the form is taken, so a change made afterwards marks a new save.
    _saveDue = false;
    _saving = true;
    // The job holds the port and the form, not this object.
    _saveWatch->setFuture(QtConcurrent::run([port = _port, form = storedForm()] { return putStored(*port, form); }));
}

void ClaudeDm::saved() {
    // The finished text is written before the next job starts, so an older form cannot land over a
    // newer one.
    _saving = false;
    if (auto text = _saveWatch->result())
        _port->write(*text);
    if (_saveDue)
        startSave();
}

void ClaudeDm::flush() {
    if (_saving) {
        // The watcher goes with the store, so its finished signal is never
        // heard: what the job would write lands here.
        _saveWatch->waitForFinished();
        _saving = false;
        if (auto text = _saveWatch->result())
            _port->write(*text);
    }
    // Reached after the running job's text has landed, so the newer content is written last, this
    // time on the calling thread.
    if (!_saveDue)
        return;
    _saveDue = false;
    if (auto text = putStored(*_port, storedForm()))
        _port->write(*text);
}

// Fills the maps directly, without the trimming in take(), a save or a signal. Unusable entries
// are skipped one by one, while text that does not parse is logged and leaves the chat empty.
void ClaudeDm::load() {
    const QString text = _port->read();
    if (text.isEmpty())
        return;
    try {
        const Json all = Json::parse(text.toStdString());
        if (!all.is_object())
            return;
        if (all.contains("m") && all["m"].is_array())
            for (const Json &j : all["m"])
                if (auto m = ClaudeMessage::fromJson(j)) {
                    _messages[m->id] = *m;
                    // Encoded again from what was read, so keys this code does not know are gone
                    // after the next save.
                    _encoded[m->id] = stelvane::dumpJson(m->toJson());
                }
        if (all.contains("s") && all["s"].is_array())
            for (const Json &j : all["s"])
                if (auto s = ClaudeTaskState::fromJson(j))
                    _states[s->task] = *s;
        if (all.contains("a") && all["a"].is_array())
            for (const Json &j : all["a"])
                if (j.is_object() && isText(j, "k") && isInteger(j, "at"))
                    _marks[toQString(j["k"].get<std::string>())] = ClaudeArchiveMark{.at = j["at"].get<qint64>(), .on = isOne(j, "on")};
    } catch (const std::exception &e) {
        stelvane::devLog(QStringLiteral("claude"), QStringLiteral("stored chat stopped reading: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace quorvel
