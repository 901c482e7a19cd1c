// The friend port's side for the user's own devices: copies of the texts
// sent here, read marks, catch-up asks for what this device missed, and the
// answers this device gives to the asks of the others.

#include "quorvel_messaging/friends/friends_port.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/quietly.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_crypto/net_crypto.h"

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

// takeCopy() files a copy to this address as delivered when it is outgoing, and refuses an
// incoming one.
const QString kNotesAddress = QStringLiteral("@:notes");

qint64 ownNow() { return stelvane::Clock::instance().nowMs(); }

// Starts a task without waiting for it. A QCoro task begins at once and goes on after its Task
// object is dropped, so the caller continues at the task's first suspension.
void aside(QCoro::Task<void> task, QString what) {
    auto running = stelvane::quietly(QStringLiteral("friends"), std::move(what), std::move(task));
    Q_UNUSED(running);
}

const char *stateWord(Friends::AskState s) {
    switch (s) {
    case Friends::AskState::sent:
        return "sent";
    case Friends::AskState::kept:
        return "kept";
    case Friends::AskState::got:
        return "got";
    case Friends::AskState::end:
        return "end";
    }
    return "sent";
}

// Goes through stateWord() for each state, so reading and writing share one set of words. A new
// state has to be added to this list too, or a stored ask in that state is dropped on reading.
std::optional<Friends::AskState> stateOf(const QString &w) {
    for (auto s : {Friends::AskState::sent, Friends::AskState::kept, Friends::AskState::got, Friends::AskState::end})
        if (w == QLatin1String(stateWord(s)))
            return s;
    return std::nullopt;
}

// Takes true or the integer 1, since the bodies here use both forms: copy() writes "o" as a
// boolean and "p" as 1. A missing key or any other value is false.
bool flagOf(const Json &m, const char *key) {
    const auto it = m.find(key);
    if (it == m.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    const auto n = stelvane::jsonInteger(*it);
    return n && *n == 1;
}

// A map of positive integers by text key; anything else is passed over.
QMap<QString, qint64> positiveMap(const Json &m) {
    QMap<QString, qint64> out;
    if (!m.is_object())
        return out;
    for (auto it = m.begin(); it != m.end(); ++it) {
        const auto n = stelvane::jsonInteger(it.value());
        if (n && *n > 0)
            out.insert(toQString(it.key()), *n);
    }
    return out;
}

Json mapJson(const QMap<QString, qint64> &m) {
    Json out = Json::object();
    for (auto it = m.begin(); it != m.end(); ++it)
        out[toStd(it.key())] = it.value();
    return out;
}

// The two kinds of key a read mark may have. Both noteRead() and takeMarks() refuse others, so
// they neither go out nor come in.
bool markKey(const QString &key) {
    return key.startsWith(QLatin1Char('@')) || key.startsWith(QLatin1String("s:"));
}

// Writes an ask for "since_asks". Flags, the map and the relay are left out when unset, and
// askingFrom() reads their absence as the default. The try count and the times of the next try and
// last answer are not stored, so they start over after a restart.
Json askingJson(const Friends::Asking &a) {
    Json m = Json::object();
    m["n"] = toStd(a.nonce);
    m["e"] = toStd(a.envelopeId);
    m["at"] = a.at;
    m["s"] = a.since;
    if (!a.by.isEmpty())
        m["by"] = mapJson(a.by);
    if (a.again)
        m["g"] = 1;
    if (a.inTurn)
        m["b"] = 1;
    if (!a.relay.isEmpty())
        m["r"] = toStd(a.relay);
    m["st"] = stateWord(a.state);
    return m;
}

std::optional<Friends::Asking> askingFrom(const Json &m) {
    if (!m.is_object())
        return std::nullopt;
    const auto n = stelvane::jsonText(m, "n");
    const auto e = stelvane::jsonText(m, "e");
    const auto st = stateOf(stelvane::jsonString(m, "st"));
    // An ask without its nonce could not be matched to an answer, and one without its envelope id
    // could not be repeated as the same envelope.
    if (!n || !e || !st)
        return std::nullopt;
    Friends::Asking a;
    a.nonce = *n;
    a.envelopeId = *e;
    a.at = stelvane::jsonInt(m, "at");
    a.since = stelvane::jsonInt(m, "s");
    if (m.contains("by"))
        a.by = positiveMap(m.at("by"));
    a.again = flagOf(m, "g");
    a.inTurn = flagOf(m, "b");
    a.relay = stelvane::jsonString(m, "r");
    a.state = *st;
    return a;
}

// The busy and again marks are left out: they belong to a send under way, which does not outlive
// the process.
Json copyJson(const Friends::Copy &c) {
    Json m = Json::object();
    m["e"] = toStd(c.envelopeId);
    m["b"] = c.body;
    m["f"] = c.at;
    m["n"] = c.tries;
    m["x"] = c.due;
    if (c.firstSent)
        m["h"] = c.firstSent;
    return m;
}

std::optional<Friends::Copy> copyFrom(const Json &m) {
    if (!m.is_object() || !m.contains("b") || !m.at("b").is_object())
        return std::nullopt;
    const auto e = stelvane::jsonText(m, "e");
    if (!e)
        return std::nullopt;
    Friends::Copy c;
    c.envelopeId = *e;
    c.body = m.at("b");
    c.at = stelvane::jsonInt(m, "f");
    c.tries = int(stelvane::jsonInt(m, "n"));
    c.due = stelvane::jsonInt(m, "x");
    c.firstSent = stelvane::jsonInt(m, "h");
    return c;
}

// Text that does not parse counts as absent. Text that parses comes back whatever its type, so
// callers have to check for the array or object they expect.
Json parsedOr(const QString &text, Json fallback) {
    if (text.isEmpty())
        return fallback;
    auto parsed = stelvane::parseJson(text.toUtf8());
    return parsed ? *parsed : fallback;
}

} // namespace

// ---- copies ----

QCoro::Task<void> Friends::copy(QString address, QString envelopeId, QString text, qint64 at, bool out, bool fresh,
                                bool passedOn) {
    if (!address.startsWith(QLatin1Char('@')))
        co_return;
    Json body = Json::object();
    body["a"] = toStd(address);
    body["t"] = toStd(text);
    body["i"] = toStd(envelopeId);
    body["at"] = at;
    body["o"] = out;
    if (fresh)
        body["n"] = 1;
    // sendCopy() reads this flag back from the body: a copy passed on in answer to an ask goes
    // without the "kept" mode.
    if (passedOn)
        body["p"] = 1;
    // The copy is stored before the first try, so one that does not get through stays for
    // sendCopies(). No result means that the same text is waiting already.
    const auto held = holdCopy(body);
    if (!held)
        co_return;
    auto sending = sendCopy(*held);
    co_await std::move(sending);
}

// Queues a body, one per text id. The envelope made here serves just to fix an id and a time;
// sendCopy() builds it anew from these.
std::optional<QString> Friends::holdCopy(const Json &body) {
    const QString textId = stelvane::jsonString(body, "i");
    for (const Copy &c : _copies)
        if (stelvane::jsonString(c.body, "i") == textId)
            return std::nullopt;
    EnvelopeInit init;
    init.body = body;
    const Envelope e = Envelope::make(QStringLiteral("mine"), std::move(init));
    Copy c;
    c.envelopeId = e.id();
    c.body = body;
    c.at = e.at();
    _copies.append(c);
    // Beyond kMostCopies the oldest copies go, whether they were sent or not.
    while (_copies.size() > kMostCopies)
        _copies.removeFirst();
    keepCopiesOut();
    return e.id();
}

// The pointer leads into _copies and ends with the next append or removal, so it must be fetched
// again after each co_await.
Friends::Copy *Friends::copyOf(const QString &envelopeId) {
    for (Copy &c : _copies)
        if (c.envelopeId == envelopeId)
            return &c;
    return nullptr;
}

void Friends::dropCopy(const QString &envelopeId) {
    _copies.erase(std::remove_if(_copies.begin(), _copies.end(),
                                 [&](const Copy &c) { return c.envelopeId == envelopeId; }),
                  _copies.end());
}

// True means sent and false means the send failed. An empty result means that there was nothing to
// judge: the copy is gone, too long or already being sent. sendCopies() counts just false as a
// failure.
QCoro::Task<std::optional<bool>> Friends::sendCopy(QString envelopeId, bool again) {
    QPointer<Friends> self(this);
    Copy *c = copyOf(envelopeId);
    if (!c)
        co_return std::nullopt;
    // A copy has one send under way at a time. A second caller may leave a wish for another try,
    // which is looked at when the first send returns.
    if (c->busy) {
        if (again)
            c->again = true;
        co_return std::nullopt;
    }
    // The stored id and time go in, so each try carries the same envelope as the one before.
    EnvelopeInit init;
    init.id = c->envelopeId;
    init.body = c->body;
    init.at = c->at;
    const Envelope e = Envelope::make(QStringLiteral("mine"), std::move(init));
    if (e.encode().size() > kLongestCopy) {
        // Too long for one envelope: the other devices catch it up no better.
        stelvane::devLog(u"friends", QStringLiteral("a copy of %1 bytes is too long for the own devices; dropped")
                                         .arg(e.encode().size()));
        dropCopy(envelopeId);
        keepCopiesOut();
        co_return std::nullopt;
    }
    const QString mode = flagOf(c->body, "p") ? QString() : QStringLiteral("kept");
    c->busy = true;
    auto sending = sendMineSafely(e, mode, false, true);
    const Delivery d = co_await std::move(sending);
    if (!self)
        co_return std::nullopt;
    // Copies may have been added or dropped during the wait, so the old pointer cannot be used.
    c = copyOf(envelopeId);
    if (!c)
        co_return std::nullopt;
    c->busy = false;
    const bool sent = d.sent();
    // Being sent is not enough to finish a copy: it stays until a device has acknowledged it or
    // the relay holds it.
    const bool done = sent && (d.acked || d.handed == Handed::held);
    // Here no repeat was asked for, or the copy is done and needs none. Otherwise the code below
    // clears the wish and starts one more send.
    if (!c->again || done) {
        c->again = false;
        if (!sent)
            co_return false;
        if (done)
            dropCopy(envelopeId);
        else
            sentOnce(*c);
        keepCopiesOut();
        watchOut();
        co_return true;
    }
    c->again = false;
    if (sent)
        sentOnce(*c);
    // The port and the id are parameters and not captures: parameters are copied into the
    // coroutine's frame, while captures live in the lambda object, which is gone once this
    // function returns.
    auto more = [](Friends *port, QString id) -> QCoro::Task<void> {
        auto t = port->sendCopy(std::move(id));
        co_await std::move(t);
    };
    aside(more(this, envelopeId), QStringLiteral("sending a copy again"));
    co_return sent;
}

// Books a send that nobody has confirmed yet. The first time stays fixed and measures staleness,
// while the due time moves on with each try.
void Friends::sentOnce(Copy &c) {
    const qint64 now = ownNow();
    if (c.firstSent == 0)
        c.firstSent = now;
    c.tries += 1;
    c.due = now + resendAfter(c.tries);
}

// Sends the waiting copies one by one, in one pass at a time. A call during a pass is remembered
// and runs afterwards, and it covers all copies if any of the calls in between asked for that.
QCoro::Task<void> Friends::sendCopies(bool all) {
    if (_copies.isEmpty() || !_running)
        co_return;
    if (_copiesBusy) {
        _copiesAgain = true;
        if (all)
            _copiesAgainAll = true;
        co_return;
    }
    QPointer<Friends> self(this);
    _copiesBusy = true;
    // The pass walks over a list of ids, because _copies itself can change during each wait.
    QStringList ids;
    for (const Copy &c : _copies)
        ids.append(c.envelopeId);
    const int n = int(ids.size());
    // Starts where the last pass broke off; the modulo keeps the start within a list that has
    // become shorter since.
    const int start = _copiesFrom % n;
    _copiesFrom = 0;
    int failures = 0;
    for (int k = 0; k < n && _running; ++k) {
        const int at = (start + k) % n;
        const QString id = ids[at];
        const Copy *c = copyOf(id);
        if (!c)
            continue;
        const qint64 now = ownNow();
        // A copy first sent more than kStaleCopyMs ago gets one more try regardless of its due
        // time, and is dropped below once that try goes out. A copy that was never sent has
        // firstSent 0, so it is not stale and is tried on each pass.
        const bool stale = c->firstSent != 0 && now - c->firstSent > kStaleCopyMs;
        if (!stale && c->firstSent != 0 && !all && now < c->due)
            continue;
        auto sending = sendCopy(id, all);
        const std::optional<bool> r = co_await std::move(sending);
        if (!self)
            co_return;
        if (!r)
            continue;
        if (*r) {
            failures = 0;
            if (stale)
                dropCopy(id);
        } else if (copyOf(id) && ++failures >= 2) {
            // Two failures in a row end the pass, and the next begins behind them so that the same
            // two do not block the rest. With five copies failing at 0 and 1, the next pass goes
            // 2, 3, 4, 0, 1.
            _copiesFrom = at + 1;
            break;
        }
    }
    if (_running) {
        keepCopiesOut();
        watchOut();
    }
    _copiesBusy = false;
    if (_copiesAgain && _running) {
        const bool again = _copiesAgainAll;
        _copiesAgain = false;
        _copiesAgainAll = false;
        aside(sendCopies(again), QStringLiteral("a copies pass"));
    }
}

void Friends::keepCopiesOut() {
    if (_copies.isEmpty()) {
        _link->keep(QStringLiteral("copies_out"), QString());
        return;
    }
    Json list = Json::array();
    for (const Copy &c : _copies)
        list.push_back(copyJson(c));
    _link->keep(QStringLiteral("copies_out"), QString::fromUtf8(stelvane::dumpJson(list)));
}

// ---- read marks ----

void Friends::noteRead(const QString &key, qint64 time, bool passedOn) {
    // Marks move forward: a time no later than the one already waiting for this key is passed
    // over.
    if (time <= 0 || !markKey(key))
        return;
    if (_marksOut.contains(key) && time <= _marksOut.value(key))
        return;
    // Another device told this mark already: it is not sent back.
    if (time <= _marksHeard.value(key, 0))
        return;
    _marksOut.insert(key, time);
    // A fresh mark makes sendRead() use the "kept" mode for the whole batch it is in.
    if (!passedOn)
        _marksFresh.insert(key);
    // Stored at once, before the delayed send, so that a mark survives a restart during the delay.
    keepReadOut();
    if (!_running)
        return;
    if (!_marksTimer) {
        _marksTimer = stelvane::Clock::instance().createTimer(this);
        _marksTimer->setSingleShot(true);
        connect(_marksTimer, &stelvane::Timer::timeout, this,
                [this] { aside(sendRead(), QStringLiteral("sending read marks")); });
    }
    // Each new mark starts the delay again, so marks that follow each other closely go out
    // together.
    _marksTimer->stop();
    _marksTimer->start(kReadAfterMs);
}

QCoro::Task<void> Friends::sendRead() {
    QPointer<Friends> self(this);
    if (_marksTimer)
        _marksTimer->stop();
    if (!_marksOut.isEmpty()) {
        // The marks are taken out before the wait, so those noted meanwhile gather in an empty map
        // and do not mix with this batch.
        const Marks marks = std::exchange(_marksOut, {});
        const QSet<QString> fresh = std::exchange(_marksFresh, {});
        bool anyFresh = false;
        for (auto it = marks.begin(); it != marks.end(); ++it)
            anyFresh = anyFresh || fresh.contains(it.key());
        auto sending = sendMarks(marks, anyFresh ? QStringLiteral("kept") : QString(), true, true);
        const bool ok = co_await std::move(sending);
        if (!self)
            co_return;
        // After a failure the whole batch goes back, unless a later mark has come for a key: if
        // 100 failed and 120 was noted meanwhile, 120 stays. Parts that did go out are sent again,
        // which does no harm, as takeMarks() passes over times it already has.
        if (!ok)
            for (auto it = marks.begin(); it != marks.end(); ++it) {
                if (_marksOut.contains(it.key()) && _marksOut.value(it.key()) >= it.value())
                    continue;
                _marksOut.insert(it.key(), it.value());
                if (fresh.contains(it.key()))
                    _marksFresh.insert(it.key());
            }
    }
    if (_running) {
        keepReadOut();
        watchOut();
    }
}

// Splits the marks into envelopes of at most kMarksPerEnvelope and stops at the first that does
// not go. If one envelope took two marks, five marks would make three envelopes.
QCoro::Task<bool> Friends::sendMarks(Marks marks, QString mode, bool relay, bool watched) {
    QPointer<Friends> self(this);
    QList<Marks> chunks;
    for (auto it = marks.begin(); it != marks.end(); ++it) {
        if (chunks.isEmpty() || chunks.last().size() >= kMarksPerEnvelope)
            chunks.append(Marks());
        chunks.last().insert(it.key(), it.value());
    }
    for (const Marks &chunk : chunks) {
        EnvelopeInit init;
        init.body = Json{{"r", mapJson(chunk)}};
        const Envelope e = Envelope::make(QStringLiteral("mine-read"), std::move(init));
        auto sending = sendMineSafely(e, mode, false, relay);
        const Delivery d = co_await std::move(sending);
        if (!self || !d.sent())
            co_return false;
        // A confirmed envelope sets the tries back to zero. One that was sent without confirmation
        // is remembered for readAgain(), until kMostMarkTries is reached.
        if (d.acked || d.handed == Handed::held)
            _marksTries = 0;
        else if (watched && _running && _marksTries < kMostMarkTries)
            _marksInFlight.insert(e.id(), MarksInFlight{ownNow(), mode == QLatin1String("kept"), chunk});
    }
    co_return true;
}

void Friends::readAgain(bool all) {
    if (_marksInFlight.isEmpty())
        return;
    // The wait doubles with each round: 20, 40, 80 and 160 seconds, then 300 at most. The shift is
    // held to 10, so a high count of tries cannot overflow it.
    const qint64 wait = std::clamp<qint64>(20'000LL << std::clamp(_marksTries, 0, 10), 20'000, 300'000);
    const qint64 now = ownNow();
    QStringList due;
    for (auto it = _marksInFlight.begin(); it != _marksInFlight.end(); ++it)
        if (all || now - it->at >= wait)
            due.append(it.key());
    if (due.isEmpty())
        return;
    _marksTries += 1;
    for (const QString &id : due) {
        // Overdue marks move back into _marksOut, where the later time wins for each key, and
        // sendRead() puts them into new envelopes.
        const MarksInFlight f = _marksInFlight.take(id);
        for (auto it = f.marks.begin(); it != f.marks.end(); ++it) {
            if (!_marksOut.contains(it.key()) || _marksOut.value(it.key()) < it.value())
                _marksOut.insert(it.key(), it.value());
            if (f.fresh)
                _marksFresh.insert(it.key());
        }
    }
    aside(sendRead(), QStringLiteral("sending read marks again"));
}

// Stores the waiting marks together with those in flight, the later time winning. Without the ones
// in flight, a restart would lose marks that no device has confirmed.
void Friends::keepReadOut() {
    Marks all = _marksOut;
    for (const MarksInFlight &f : _marksInFlight)
        for (auto it = f.marks.begin(); it != f.marks.end(); ++it)
            if (!all.contains(it.key()) || all.value(it.key()) < it.value())
                all.insert(it.key(), it.value());
    _link->keep(QStringLiteral("read_out"),
                all.isEmpty() ? QString() : QString::fromUtf8(stelvane::dumpJson(mapJson(all))));
}

// ---- the watch's step ----

bool Friends::ownWaits() {
    // Copies that were never sent do not count as waiting here; resendOwn() likewise starts a pass
    // just for copies that went out before.
    for (const Copy &c : _copies)
        if (c.firstSent != 0)
            return true;
    if (!_marksInFlight.isEmpty())
        return true;
    // An ask keeps the watch busy while it may still be repeated, or while it has been received
    // and the one forced ask is unused.
    if (const Asking *a = currentAsk())
        return (a->state == AskState::sent && a->tries <= 3) || (a->state == AskState::got && _forcedAsks == 0);
    return false;
}

void Friends::resendOwn(bool all) {
    if (!_running || !_link->internet())
        return;
    // With all set, the copies are left out here and just the marks and the ask are looked at.
    if (!all && std::any_of(_copies.begin(), _copies.end(), [](const Copy &c) { return c.firstSent != 0; }))
        aside(sendCopies(false), QStringLiteral("a copies pass"));
    readAgain(all);
    const Asking *a = currentAsk();
    if (!a || _askBusy)
        return;
    if (a->state == AskState::sent) {
        aside(askingAgain(all), QStringLiteral("asking for missed messages again"));
    } else if (a->state == AskState::got && _forcedAsks == 0 &&
               ownNow() - std::max(a->at, a->heardAt) >= kForcedAskAfterMs) {
        // The ask was received, but kForcedAskAfterMs has passed since it was made or last
        // answered and it has not ended. One new ask goes past the spacing; the raised count
        // closes this branch for the next round.
        _forcedAsks += 1;
        aside(askSince(true), QStringLiteral("asking for missed messages once more"));
    }
}

// ---- catch-up asks ----

bool Friends::raise(Asking &asking, AskState state) {
    // States are compared by their order in the enum and move upwards, so the result of a send and
    // an answer from a device can come in either order without one undoing the other.
    if (state <= asking.state)
        return false;
    asking.state = state;
    return true;
}

Friends::Asking *Friends::askingOf(const QString &nonce) {
    for (Asking &a : _askings)
        if (a.nonce == nonce)
            return &a;
    return nullptr;
}

Friends::Asking *Friends::currentAsk() { return _currentAsk ? askingOf(*_currentAsk) : nullptr; }

// The wish is stored before the ask is tried, so it outlasts a failed send or a restart. If
// another ask is under way, askSince() returns at once here and picks the wish up when that ask is
// done.
void Friends::catchUpAgain() {
    againLater();
    if (_running)
        aside(askSince(true), QStringLiteral("asking for a catch-up from scratch"));
}

void Friends::againLater() {
    _askAgain = true;
    _link->keep(QStringLiteral("since_again"), QStringLiteral("1"));
}

void Friends::reconnected() {
    if (!_running)
        return;
    // With this set, an ask that comes too soon gets a timer instead of being dropped, and one the
    // relay still keeps does not stand in the way.
    _askLater = true;
    aside(askSince(), QStringLiteral("asking for missed messages"));
}

// For each own device, the time up to which it has already answered. takeAnswer() moves it on,
// askSince() sends it along, and answerAsk() on the other side looks up its own entry.
QMap<QString, qint64> Friends::sinceBy() const {
    return positiveMap(parsedOr(_link->read(QStringLiteral("since_by")), Json()));
}

// Asks the other own devices for texts this one missed. One ask is under way at a time; force
// skips both the spacing and the check for an ask the relay still keeps.
QCoro::Task<void> Friends::askSince(bool force, bool inTurn) {
    if (!_running || !_link->internet() || _askBusy)
        co_return;
    const auto device = thisDevice();
    if (!device)
        co_return;
    QPointer<Friends> self(this);
    const qint64 now = ownNow();
    if (!force && !_askAgain && now - _lastAskAt < kSinceEveryMs) {
        if (_askLater && !_askTimer) {
            _askTimer = stelvane::Clock::instance().createTimer(this);
            _askTimer->setSingleShot(true);
            connect(_askTimer, &stelvane::Timer::timeout, this, [this] {
                // The timer is inside its own signal at this point, so it is deleted later and not
                // at once.
                if (_askTimer)
                    _askTimer->deleteLater();
                _askTimer = nullptr;
                aside(askSince(), QStringLiteral("asking for missed messages"));
            });
            // The extra millisecond puts the next call just past the spacing: at exactly
            // kSinceEveryMs plus one, the check above no longer holds it back.
            _askTimer->start(std::max<qint64>(0, _lastAskAt + kSinceEveryMs + 1 - now));
        }
        co_return;
    }
    // A new ask would be a repeat while the same relay still holds the last one and it is younger
    // than kKeptAskForMs. Another relay address ends this, since that relay holds nothing of it.
    if (!force && !_askAgain && !_askLater && !_askings.isEmpty()) {
        const Asking &latest = _askings.last();
        if (latest.state == AskState::kept && latest.relay == _link->hubUrl() && now - latest.at < kKeptAskForMs)
            co_return; // the relay still keeps it for the devices
    }
    const bool again = _askAgain;
    // From scratch means forgetting how far this device and the others had come. It has to happen
    // before the reads below, so that the start falls back to the floor and the map is empty.
    if (again) {
        _link->keep(QStringLiteral("since_last"), QString());
        _link->keep(QStringLiteral("since_by"), QString());
        _link->keep(QStringLiteral("since_reset"), QString::number(now));
    }
    bool number = false;
    const qint64 last = _link->read(QStringLiteral("since_last")).toLongLong(&number);
    const qint64 floor = now - kSinceBackMs;
    // Starts a little before the last text taken, but not before the floor. If now were 1000, the
    // reach back 100 and the overlap 5, a last text at 950 would give 945, and one at 903 would
    // give the floor, 900.
    const qint64 since = number && last >= 1 && last - kSinceOverlapMs >= floor ? last - kSinceOverlapMs : floor;

    Asking asking;
    // Twelve random bytes make 16 characters without padding. The nonce ties answers to this ask
    // and lets a device recognise a repeat.
    asking.nonce = QString::fromLatin1(stelvane::crypto::NetCrypto::randomBytes(12).toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // The envelope id is fixed here, so that askingAgain() can repeat the ask under the same id.
    asking.envelopeId = Envelope::make(QStringLiteral("mine-since")).id();
    asking.at = now;
    asking.since = since;
    asking.by = sinceBy();
    asking.again = again;
    asking.inTurn = inTurn;
    asking.relay = _link->hubUrl();
    _lastAskAt = now;
    _askBusy = true;
    // Added before the send, so that an answer arriving during the wait already finds its ask.
    _askings.append(asking);

    Delivery d;
    try {
        auto sending = sendAsking(asking, *device);
        d = co_await std::move(sending);
    } catch (const std::exception &e) {
        // The exception ends here so that _askBusy is cleared below; if it stayed set, no further
        // ask would go.
        stelvane::devLog(u"friends", QStringLiteral("a catch-up ask did not go: ") + stelvane::errorText(e));
    }
    if (!self)
        co_return;
    _askBusy = false;
    if (!_running)
        co_return;
    // An ask that did not go leaves no trace, and setting the time to zero lets the next one go
    // without waiting for the spacing.
    if (!d.sent()) {
        _askings.erase(std::remove_if(_askings.begin(), _askings.end(),
                                      [&](const Asking &a) { return a.nonce == asking.nonce; }),
                       _askings.end());
        _lastAskAt = 0;
        co_return;
    }
    if (Asking *a = askingOf(asking.nonce)) {
        raise(*a, d.acked ? AskState::got : d.handed == Handed::held ? AskState::kept : AskState::sent);
        a->next = ownNow() + resendAfter(a->tries);
    }
    // The ask becomes the current one after it was sent, and from then on ownWaits() and
    // resendOwn() follow it.
    _currentAsk = asking.nonce;
    _askLater = false;
    if (_askTimer) {
        _askTimer->stop();
        _askTimer->deleteLater();
        _askTimer = nullptr;
    }
    while (_askings.size() > kMostAskings)
        _askings.removeFirst();
    keepAskings();
    watchOut();
    // The wish for a catch-up from scratch is cleared once such an ask has gone out. If it came up
    // while an ordinary ask was under way, a forced one follows now.
    if (asking.again) {
        _askAgain = false;
        _link->keep(QStringLiteral("since_again"), QString());
    } else if (_askAgain) {
        aside(askSince(true), QStringLiteral("asking for a catch-up from scratch"));
    }
}

QCoro::Task<Delivery> Friends::sendAsking(Asking asking, QString deviceId) {
    Json body = Json::object();
    body["n"] = toStd(asking.nonce);
    body["d"] = toStd(deviceId);
    body["s"] = asking.since;
    body["v"] = 2;
    // The farthest point an answer may reach back to. It is counted from the time of the ask and
    // not from now, so a repeat has the same body.
    body["s0"] = asking.at - kSinceBackMs;
    if (!asking.by.isEmpty())
        body["by"] = mapJson(asking.by);
    if (asking.again)
        body["g"] = 1;
    if (asking.inTurn)
        body["b"] = 1;
    EnvelopeInit init;
    init.id = asking.envelopeId;
    init.at = asking.at;
    init.body = body;
    auto sending = _link->sendMine(Envelope::make(QStringLiteral("mine-since"), std::move(init)),
                                   QStringLiteral("kept"), true, true);
    co_return co_await std::move(sending);
}

// Repeats the current ask with its nonce and envelope id while no device or relay is known to have
// it. Once the tries are above 3 it is left alone.
QCoro::Task<void> Friends::askingAgain(bool all) {
    QPointer<Friends> self(this);
    Asking *a = currentAsk();
    const auto device = thisDevice();
    if (!a || !device || _askBusy || !_running || !_link->internet() || a->tries > 3 || a->state != AskState::sent)
        co_return;
    const qint64 now = ownNow();
    if (!all && now < a->next)
        co_return;
    // Counted before the send, so a try that fails is used up as well.
    a->tries += 1;
    a->next = now + resendAfter(a->tries);
    _askBusy = true;
    // A copy is kept for the wait, because _askings may change and the pointer may end; the ask is
    // then looked up again by its nonce.
    const Asking asking = *a;
    try {
        auto sending = sendAsking(asking, *device);
        const Delivery d = co_await std::move(sending);
        if (self && d.sent())
            if (Asking *back = askingOf(asking.nonce))
                raise(*back, d.acked ? AskState::got : d.handed == Handed::held ? AskState::kept : AskState::sent);
    } catch (const std::exception &e) {
        stelvane::devLog(u"friends", QStringLiteral("a catch-up ask did not go again: ") + stelvane::errorText(e));
    }
    if (!self)
        co_return;
    _askBusy = false;
    if (_running) {
        keepAskings();
        watchOut();
    }
}

void Friends::keepAskings() {
    if (_askings.isEmpty()) {
        _link->keep(QStringLiteral("since_asks"), QString());
        return;
    }
    Json list = Json::array();
    for (const Asking &a : _askings)
        list.push_back(askingJson(a));
    _link->keep(QStringLiteral("since_asks"), QString::fromUtf8(stelvane::dumpJson(list)));
}

// ---- start ----

void Friends::readOwnQueues() {
    // Restores what the earlier run stored. The lists in memory are cleared first, so reading
    // twice does not double them.
    _copies.clear();
    for (const Json &e : parsedOr(_link->read(QStringLiteral("copies_out")), Json::array()))
        if (auto c = copyFrom(e))
            _copies.append(*c);
    // Freshness is not kept: what waited goes as fresh, the relay keeps it.
    _marksInFlight.clear(); // "read_out" holds them too
    _marksOut = positiveMap(parsedOr(_link->read(QStringLiteral("read_out")), Json()));
    for (auto it = _marksOut.begin(); it != _marksOut.end(); ++it)
        if (markKey(it.key()))
            _marksFresh.insert(it.key());
    _askings.clear();
    const Json asks = parsedOr(_link->read(QStringLiteral("since_asks")), Json::array());
    if (asks.is_array())
        for (const Json &e : asks)
            if (auto a = askingFrom(e))
                _askings.append(*a);
    while (_askings.size() > kMostAskings)
        _askings.removeFirst();
    // The last stored ask is followed again, so its repeats go on after a restart.
    _currentAsk = _askings.isEmpty() ? std::nullopt : std::optional<QString>(_askings.last().nonce);
    _askAgain = _link->read(QStringLiteral("since_again")) == QLatin1String("1");
    _log = parsedOr(_link->read(QStringLiteral("friends_log")), Json::array());
    if (!_log.is_array())
        _log = Json::array();
}

// Turns an exception into a delivery that carries just the id, so callers need to check a result
// and not catch anything. The id is taken first, because the envelope is moved into the send.
QCoro::Task<Delivery> Friends::sendMineSafely(Envelope envelope, QString mode, bool hubOnly, bool relay) {
    const QString id = envelope.id();
    try {
        auto sending = _link->sendMine(std::move(envelope), std::move(mode), hubOnly, relay);
        co_return co_await std::move(sending);
    } catch (const std::exception &e) {
        stelvane::devLog(u"friends", QStringLiteral("a send to the own devices failed: ") + stelvane::errorText(e));
        Delivery d;
        d.id = id;
        co_return d;
    }
}

// ---- saves of own-device state ----

std::shared_ptr<stelvane::web::Latch> Friends::trackOwnSave(QCoro::Task<void> save) {
    const quint64 n = ++_ownSaveCount;
    auto done = std::make_shared<stelvane::web::Latch>();
    // Entered before the save starts: a save that finishes without suspending removes its entry at
    // once, and an entry made afterwards would stay for good.
    _ownSaves.insert(n, done);
    auto run = [](QPointer<Friends> self, quint64 n, std::shared_ptr<stelvane::web::Latch> done,
                  QCoro::Task<void> save) -> QCoro::Task<void> {
        try {
            co_await std::move(save);
        } catch (const std::exception &e) {
            stelvane::devLog(u"friends", QStringLiteral("a save for the own devices failed: ") + stelvane::errorText(e));
        } catch (...) {
            stelvane::devLog(u"friends", QStringLiteral("a save for the own devices failed"));
        }
        // Removed before the latch wakes, so that ownSettled() does not find a finished save when
        // it looks again.
        if (self)
            self->_ownSaves.remove(n);
        // Wakes after a failure too, and when this object is gone, or those waiting for the save
        // would hang.
        done->wake();
    };
    auto running = run(QPointer<Friends>(this), n, done, std::move(save));
    Q_UNUSED(running);
    return done;
}

void Friends::ownSave(QCoro::Task<void> save) { trackOwnSave(std::move(save)); }

QCoro::Task<void> Friends::ownSettled() {
    QPointer<Friends> self(this);
    // A save may start while another is awaited: look again until none is left.
    while (self && !_ownSaves.isEmpty()) {
        // The latches are copied out, since saves take themselves off the map during the wait; the
        // shared pointers keep each latch alive until it has been awaited.
        const QList<std::shared_ptr<stelvane::web::Latch>> pending = _ownSaves.values();
        for (const auto &latch : pending) {
            auto waiting = latch->wait();
            co_await std::move(waiting);
        }
    }
}

// ---- what the other devices send ----

QCoro::Task<bool> Friends::heardMine(Received received) {
    // False means the envelope was turned away here. True means it was handed on, even if the
    // handler then dropped it as unreadable.
    const QString kind = received.envelope.kind();
    auto dropped = [&](const QString &why) {
        stelvane::devLog(u"friends",
                         QStringLiteral("dropped \"%1\" from %2: %3").arg(kind, received.peer.id.left(8), why));
        return false;
    };
    if (!received.sealed)
        co_return dropped(QStringLiteral("not sealed"));
    // These envelopes file texts and move read marks, so they have to be sealed and come from this
    // very account.
    const auto own = _link->ownId();
    if (!own || received.peer.id != *own)
        co_return dropped(QStringLiteral("not from this account"));
    if (kind == QLatin1String("mine")) {
        // Filing the copy is a save the network waits for before it moves
        // the point the relay replays from.
        auto done = trackOwnSave(takeCopy(received.envelope));
        auto filed = done->wait();
        co_await std::move(filed);
    } else if (kind == QLatin1String("mine-read")) {
        takeMarks(received.envelope);
    } else if (received.envelope.body().contains("re")) {
        // Asks and answers share a kind; an answer is told by "re", which holds the nonce of the
        // ask.
        takeAnswer(received.envelope);
    } else {
        auto answering = answerAsk(received.envelope);
        co_await std::move(answering);
    }
    co_return true;
}

// Files a text that another own device sent or received, once per text id. The id is in _takingIds
// while the filing runs and passes to _seenIds when it is done. If filing fails the id is
// released, so a later copy of the same text gets another chance.
QCoro::Task<void> Friends::takeCopy(Envelope envelope) {
    QPointer<Friends> self(this);
    const Json &b = envelope.body();
    const QString address = envelope.bodyText("a");
    const QString text = envelope.bodyText("t");
    const QString id = envelope.bodyText("i");
    const qint64 at = stelvane::jsonInt(b, "at");
    const bool out = flagOf(b, "o");
    if (!address.startsWith(QLatin1Char('@')) || text.isEmpty() || id.isEmpty() ||
        id.size() > Envelope::kLongestId || at <= 0 || (!out && address == kNotesAddress)) {
        stelvane::devLog(u"friends", QStringLiteral("dropped a copy that does not read"));
        co_return;
    }
    // The same text by two ways, or a copy of one this device has.
    if (_seenIds.contains(id) || _takingIds.contains(id))
        co_return;
    _takingIds.insert(id);
    try {
        if (out) {
            const auto state = address == kNotesAddress ? QStringLiteral("delivered") : QStringLiteral("sent");
            auto filing = _link->storeOut(address, text, at, id, state);
            co_await std::move(filing);
        } else {
            auto filing = _link->storeIn(address, text, at, id);
            co_await std::move(filing);
        }
    } catch (const std::exception &e) {
        if (self)
            _takingIds.remove(id);
        stelvane::devLog(u"friends", QStringLiteral("a copy was not filed: ") + stelvane::errorText(e));
        co_return;
    }
    if (!self)
        co_return;
    _takingIds.remove(id);
    // The same text may have come in by another way during the wait; then it is not logged a
    // second time.
    if (_seenIds.contains(id))
        co_return;
    see(id);
    // Logging the text lets this device pass it on in its own answers, and tookAt() moves the
    // point from which its next ask starts.
    log(address, text, id, at, out);
    tookAt(at);
}

void Friends::takeMarks(const Envelope &envelope) {
    const auto it = envelope.body().find("r");
    if (it == envelope.body().end() || !it->is_object()) {
        stelvane::devLog(u"friends", QStringLiteral("dropped read marks that do not read"));
        return;
    }
    const QMap<QString, qint64> marks = positiveMap(*it);
    for (auto m = marks.begin(); m != marks.end(); ++m) {
        if (!markKey(m.key()) || m.value() <= _marksHeard.value(m.key(), 0))
            continue;
        // Remembered before the signal goes out: if a listener marks the conversation as read and
        // that comes back to noteRead(), the mark is known and not sent again.
        _marksHeard.insert(m.key(), m.value());
        Q_EMIT readElsewhere(m.key(), m.value());
    }
}

// Answers another device's ask: sends what that device lacks from _log as copies, then a closing
// envelope that tells how far the answer reaches.
QCoro::Task<void> Friends::answerAsk(Envelope envelope) {
    QPointer<Friends> self(this);
    const auto me = thisDevice();
    const QString nonce = envelope.bodyText("n");
    const QString asker = envelope.bodyText("d");
    if (!me || asker == *me || !_running)
        co_return; // this device's own ask, or nothing to answer with yet
    if (nonce.isEmpty() || asker.isEmpty()) {
        stelvane::devLog(u"friends", QStringLiteral("dropped a catch-up ask that does not read"));
        co_return;
    }
    // A repeated ask has the same nonce and is answered once, as long as the nonce is among the
    // last 50.
    if (_answeredAsks.contains(nonce))
        co_return;
    _answeredAsks.append(nonce);
    while (_answeredAsks.size() > 50)
        _answeredAsks.removeFirst();
    const Json &b = envelope.body();
    const bool again = flagOf(b, "g");
    const qint64 floor = stelvane::jsonInt(b, "s0");
    const qint64 since = again ? floor : std::max(floor, stelvane::jsonInt(b, "s"));
    // The time up to which the asker already has this device's answers. With s0 at 100, s at 250
    // and 300 for this device, entries after 300 go out; with "g" set, everything from 100 on
    // does.
    const qint64 told = again || !b.contains("by") ? 0 : positiveMap(b.at("by")).value(*me, 0);

    // Oldest first, so that an answer cut short leaves only later ones.
    QList<Json> answer;
    for (const Json &e : _log) {
        const qint64 at = stelvane::jsonInt(e, "at");
        if (at >= since && at > told)
            answer.append(e);
    }
    std::stable_sort(answer.begin(), answer.end(), [](const Json &x, const Json &y) {
        return stelvane::jsonInt(x, "at") < stelvane::jsonInt(y, "at");
    });
    const bool more = answer.size() > kMostAnswered;
    if (more)
        answer.resize(kMostAnswered);
    qint64 upTo = 0;
    for (const Json &e : answer) {
        upTo = std::max(upTo, stelvane::jsonInt(e, "at"));
        // The copies are awaited one by one, so each has been queued and tried before the closing
        // envelope goes. They are marked as passed on and not as fresh.
        auto copying = copy(stelvane::jsonString(e, "a"), stelvane::jsonString(e, "i"), stelvane::jsonString(e, "t"),
                            stelvane::jsonInt(e, "at"), flagOf(e, "o"), false, true);
        co_await std::move(copying);
        if (!self || !_running)
            co_return;
    }
    Json body = Json::object();
    body["re"] = toStd(nonce);
    body["d"] = toStd(*me);
    // The time of the latest text in this answer, or 0 when there was none, which takeAnswer()
    // passes over.
    body["u"] = upTo;
    if (more)
        body["m"] = 1;
    EnvelopeInit init;
    init.body = body;
    auto telling = sendMineSafely(Envelope::make(QStringLiteral("mine-since"), std::move(init)), QString(), false, true);
    co_await std::move(telling);
}

void Friends::takeAnswer(const Envelope &envelope) {
    Asking *a = askingOf(envelope.bodyText("re"));
    const QString device = envelope.bodyText("d");
    if (!a || device.isEmpty()) {
        stelvane::devLog(u"friends", QStringLiteral("dropped a catch-up answer to no ask of this device"));
        return;
    }
    // Puts off the forced ask in resendOwn(), which counts from the last answer heard.
    a->heardAt = ownNow();
    const qint64 upTo = stelvane::jsonInt(envelope.body(), "u");
    if (upTo > 0) {
        QMap<QString, qint64> by = sinceBy();
        // The time for a device moves forward, so a late answer to an older ask cannot make that
        // device send the same texts again.
        if (by.value(device, 0) < upTo) {
            by.insert(device, upTo);
            _link->keep(QStringLiteral("since_by"), QString::fromUtf8(stelvane::dumpJson(mapJson(by))));
        }
    }
    // Without "m" the ask has ended. With it the ask keeps its state, and a further one fetches
    // what lies behind the time just stored.
    const bool more = flagOf(envelope.body(), "m");
    if (!more)
        raise(*a, AskState::end);
    keepAskings();
    watchOut();
    if (more) {
        // That device holds more: the next ask goes as soon as spacing allows.
        _askLater = true;
        aside(askSince(), QStringLiteral("asking for the rest of the missed messages"));
    }
}

void Friends::log(const QString &address, const QString &text, const QString &id, qint64 at, bool out) {
    if (!address.startsWith(QLatin1Char('@')))
        return;
    // An id is logged once, so a text is not passed on twice in one answer.
    for (const Json &e : _log)
        if (stelvane::jsonString(e, "i") == id)
            return;
    // Entries older than the reach of an ask are dropped, and beyond kMostLogged the ones added
    // first go too. The log is in order of arrival and not of time, which is why answerAsk()
    // sorts.
    const qint64 floor = ownNow() - kSinceBackMs;
    Json kept = Json::array();
    for (Json &e : _log)
        if (stelvane::jsonInt(e, "at") >= floor)
            kept.push_back(std::move(e));
    kept.push_back(Json{{"a", toStd(address)}, {"t", toStd(text)}, {"i", toStd(id)}, {"at", at}, {"o", out}});
    while (kept.size() > std::size_t(kMostLogged))
        kept.erase(kept.begin());
    _log = std::move(kept);
    _link->keep(QStringLiteral("friends_log"), QString::fromUtf8(stelvane::dumpJson(_log)));
}

// The stored time moves forward: an old text filed during a catch-up leaves it alone, so the next
// ask does not start further back.
void Friends::tookAt(qint64 at) {
    bool number = false;
    const qint64 last = _link->read(QStringLiteral("since_last")).toLongLong(&number);
    if (!number || at > last)
        _link->keep(QStringLiteral("since_last"), QString::number(at));
}

} // namespace quorvel
