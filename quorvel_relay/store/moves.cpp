/*
 * Keeps one record per old account id of its move to new keys, with a rival claim if there is one,
 * and decides when that move stands. load() fills _entries from a near and a far JSON file. take()
 * tests a single statement, merge() folds in a peer's whole entry, and a change in either goes
 * through tell(), which marks the right file and calls the listeners. Near changes wait for
 * save(), while far changes are written by a timer or by flush(). An entry's far flag picks its
 * file, and _farCount must follow that flag.
 */
#include "quorvel_relay/store/moves.h"

#include "quorvel_relay/store/json_read.h"
#include "quorvel_relay/store/store_files.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"

#include <QFileInfo>
#include <QObject>

namespace quorvel::relay {

using stelvane::Json;
using namespace quorvel::relay::store;

namespace {

using stelvane::nowMs;

// The bounds are the whole qint64 range, so limits such as "not after now" are left to the
// callers.
std::optional<qint64> intMember(const Json &obj, const char *key) {
    return integerOf(obj, key, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

// A peer's word that the old account was never moved, kept once.
bool takeWasnt(MoveEntry &entry, const Json &heard, qint64 now, MoveChange &change) {
    // The first word stays: once entry.wasnt is set, later ones are ignored, and an empty text
    // counts as set.
    const auto wasnt = textOf(heard, "wasnt");
    if (!wasnt || !(wasnt->isEmpty() || isLowerHex32(*wasnt)) || entry.wasnt)
        return false;
    // From here frozen() is true until a claimant is released, and settle() no longer sees the
    // entry as clear.
    entry.wasnt = *wasnt;
    const auto wasntAt = intMember(heard, "wasntAt");
    entry.wasntAt = wasntAt ? *wasntAt : now;
    change = MoveChange::contested;
    return true;
}

// The claimants a peer says were released, of those the entry knows.
bool takeReleased(MoveEntry &entry, const Json &heard, MoveChange &change) {
    auto rel = heard.find("released");
    if (rel == heard.end() || !rel->is_array())
        return false;
    bool any = false;
    // Taken before the loop, so a list naming both claimants releases both.
    const QStringList claimants = entry.claimants();
    for (const Json &item : *rel) {
        if (!item.is_string())
            continue;
        const QString r = stelvane::toQString(item.get_ref<const std::string &>());
        if (claimants.contains(r) && !entry.released.contains(r)) {
            entry.released.append(r);
            // A release replaces plain changed only; taken or contested, set earlier in the same
            // merge, is what listeners hear.
            if (change == MoveChange::changed)
                change = MoveChange::released;
            any = true;
        }
    }
    return any;
}

} // namespace

QString moveTakeName(MoveTake take) {
    switch (take) {
    case MoveTake::fresh: return QStringLiteral("fresh");
    case MoveTake::repeat: return QStringLiteral("repeat");
    case MoveTake::contested: return QStringLiteral("contested");
    case MoveTake::taken: return QStringLiteral("taken");
    case MoveTake::late: return QStringLiteral("late");
    case MoveTake::busy: return QStringLiteral("busy");
    case MoveTake::bad: return QStringLiteral("bad");
    }
    return {};
}

// ---- MoveEntry ----

QStringList MoveEntry::claimants() const {
    // Zero to two new ids, the first move's before the contest's; follow() and settle() go on when
    // exactly one is left.
    QStringList out;
    if (!released.contains(move.n()))
        out.append(move.n());
    if (contest && !released.contains(contest->n()))
        out.append(contest->n());
    return out;
}

std::vector<MoveStatement> MoveEntry::claims() const {
    std::vector<MoveStatement> out;
    if (!released.contains(move.n()))
        out.push_back(move);
    if (contest && !released.contains(contest->n()))
        out.push_back(*contest);
    return out;
}

bool MoveEntry::frozen() const {
    // A dispute freezes the entry until a release leaves fewer than two claimants. With claimants
    // A and B and nothing released it is frozen; with B released, one is left and it is not. The
    // size test matters when released holds an id that is neither of them.
    if (!contest && !wasnt)
        return false;
    return released.isEmpty() || claimants().size() == 2;
}

Json MoveEntry::toJson() const {
    Json j = Json::object();
    j["move"] = move.json();
    j["listed"] = listed;
    j["at"] = at;
    // Optional members are left out when unset, so fromJson() reads them back as unset.
    if (contest) {
        j["contest"] = contest->json();
        j["contestListed"] = contestListed;
    }
    if (contestAt)
        j["contestAt"] = *contestAt;
    if (wasnt)
        j["wasnt"] = utf8Of(*wasnt);
    if (wasntAt)
        j["wasntAt"] = *wasntAt;
    if (!released.isEmpty()) {
        Json list = Json::array();
        for (const QString &r : released)
            list.push_back(utf8Of(r));
        j["released"] = list;
    }
    if (settled)
        j["settled"] = true;
    if (holder)
        j["holder"] = utf8Of(*holder);
    return j;
}

std::optional<MoveEntry> MoveEntry::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    auto mv = value.find("move");
    if (mv == value.end())
        return std::nullopt;
    // Statements enter the store through check() in take() and merge(), so a stored one is read
    // back with verify off.
    auto move = MoveStatement::read(*mv, nowMs(), false);
    if (!move)
        return std::nullopt;
    // An entry without its time is dropped, because the day's wait in settle() and the age tests
    // count from it.
    const auto at = intMember(value, "at");
    if (!at)
        return std::nullopt;
    MoveEntry e;
    e.move = *move;
    e.listed = stelvane::jsonBool(value, "listed");
    e.at = *at;
    auto ct = value.find("contest");
    if (ct != value.end())
        e.contest = MoveStatement::read(*ct, nowMs(), false);
    if (e.contest)
        e.contestListed = stelvane::jsonBool(value, "contestListed");
    e.contestAt = intMember(value, "contestAt");
    e.wasnt = textOf(value, "wasnt");
    e.wasntAt = intMember(value, "wasntAt");
    auto rel = value.find("released");
    if (rel != value.end() && rel->is_array())
        for (const Json &item : *rel)
            if (item.is_string()) {
                const QString r = stelvane::toQString(item.get_ref<const std::string &>());
                if (!e.released.contains(r))
                    e.released.append(r);
            }
    e.settled = stelvane::jsonBool(value, "settled");
    e.holder = textOf(value, "holder");
    return e;
}

// ---- Moves ----

Moves::Moves(std::optional<QString> folder) : _folder(std::move(folder)), _ctx(std::make_unique<QObject>()) {}

// Defined here because the header only forward declares QObject, and the unique_ptr needs the full
// type to delete it.
Moves::~Moves() = default;

// Without a folder the paths are empty and the store lives in memory: load(), save() and flush()
// touch no file.
QString Moves::nearPath() const { return _folder ? *_folder + QStringLiteral("/moves.json") : QString(); }
QString Moves::farPath() const { return _folder ? *_folder + QStringLiteral("/moves-far.json") : QString(); }

bool Moves::loadFile(const QString &path, bool far) {
    // A missing file holds nothing to lose, so writing is allowed.
    if (!QFileInfo::exists(path))
        return true;
    QString error;
    const std::optional<QByteArray> bytes = stelvane::durable::readAll(path);
    std::optional<Json> doc;
    // The order matters: *bytes is read only once it is known to be there, and doc is filled
    // inside the JSON test, so the last test and the loop below can dereference it.
    if (!bytes)
        error = QStringLiteral("it cannot be opened");
    else if (stelvane::durable::sealOf(*bytes) == stelvane::durable::Seal::Damaged)
        error = QStringLiteral("its check fails");
    else if (!isValidUtf8(*bytes) || !(doc = stelvane::parseJson(*bytes)))
        error = QStringLiteral("it is not JSON");
    else if (!doc->is_object() || !doc->contains("moves") || !(*doc)["moves"].is_object())
        error = QStringLiteral("it has no moves");
    if (!error.isEmpty()) {
        stelvane::devLog(u"relay", path + QStringLiteral(" could not be read (") + error +
                                       QStringLiteral("): the moves in it are not known until it is put right."));
        // Its bytes go aside first; then the next save may write over it
        // with the moves known, so moves taken meanwhile are not lost. When
        // no copy can be made, nothing is written over it.
        const bool copied =
            bytes && !stelvane::durable::setAside(path, error, QStringLiteral("it in place until the next save"),
                                                  stelvane::durable::Aside::Copy)
                          .isEmpty();
        return copied;
    }
    for (auto it = (*doc)["moves"].begin(); it != (*doc)["moves"].end(); ++it) {
        auto entry = MoveEntry::fromJson(it.value());
        // The id comes from the statement, not from the JSON key. The first entry loaded for an id
        // wins, and load() reads the near file first, so a far copy left over from before
        // makeNear() is passed over.
        if (!entry || _entries.contains(entry->move.o()))
            continue;
        entry->far = far;
        if (far)
            ++_farCount;
        // Copied out before the entry is moved from, since o() returns a reference into it.
        const QString key = entry->move.o();
        _entries.putNewest(key, std::move(*entry));
    }
    return true;
}

void Moves::load() {
    if (_folder) {
        _nearHeld = !loadFile(nearPath(), false);
        _farHeld = !loadFile(farPath(), true);
    }
    // Must come after both held flags are set, as it may schedule a far write.
    forgetOldFar();
}

// Splits the entries by their far flag, so an entry is in exactly one of the two documents.
Json Moves::document(bool far) const {
    Json moves = Json::object();
    for (const auto &[id, entry] : _entries)
        if (entry.far == far)
            moves[utf8Of(id)] = entry.toJson();
    Json doc = Json::object();
    doc["v"] = 1;
    doc["moves"] = moves;
    return doc;
}

void Moves::save() {
    if (!_folder || !_nearChanged)
        return;
    if (_nearHeld) {
        stelvane::devLog(u"relay", QStringLiteral("moves.json is not written while it cannot be read"));
        return;
    }
    const QByteArray text = stelvane::durable::sealed(stelvane::dumpJson(document(false)));
    try {
        KeptWhole::writeOwnerOnly(nearPath(), text);
        // Cleared only after the write came back without throwing, so a failed save is tried again
        // by the next call.
        _nearChanged = false;
    } catch (const StoreError &e) {
        stelvane::devLog(u"relay", QStringLiteral("moves.json could not be written: ") + e.sentence());
    }
}

void Moves::flush() {
    // The pending timed write is dropped because this call writes the same document at once.
    if (_farTimer)
        _farTimer->stop();
    if (!_farChangedFlag || !_folder || _farHeld)
        return;
    if (!_farWriter)
        _farWriter = std::make_unique<KeptWhole>(farPath());
    _farChangedFlag = false;
    // A failed write puts the flag back, so a later flush() or timer still has something to write.
    if (!_farWriter->now(document(true)))
        _farChangedFlag = true;
}

void Moves::farChanged() {
    _farChangedFlag = true;
    if (!_folder || _farHeld)
        return;
    // Made before the timer can fire, as its handler uses _farWriter without a null test.
    if (!_farWriter)
        _farWriter = std::make_unique<KeptWhole>(farPath());
    if (!_farTimer) {
        // Parented to _ctx, which is also the connection's context, so the handler and its
        // captured this go away with the store.
        _farTimer = stelvane::Clock::instance().createTimer(_ctx.get());
        _farTimer->setSingleShot(true);
        QObject::connect(_farTimer, &stelvane::Timer::timeout, _ctx.get(), [this] {
            if (!_farChangedFlag || _farHeld)
                return;
            _farChangedFlag = false;
            _farWrite = _farWriter->soon([this] { return document(true); });
        });
    }
    // A running timer is not started again, so steady changes cannot put the write off: changes at
    // 0 s and 4 s both go into the write due at 5 s.
    if (!_farTimer->isActive())
        _farTimer->start(kFarDelayMs);
}

void Moves::tell(MoveEntry &entry, MoveChange change) {
    // The file is marked before listeners run, so a listener that calls save() writes this change
    // too.
    if (entry.far)
        farChanged();
    else
        _nearChanged = true;
    // Loops over a copy, so a listener may call listen() meanwhile; the new one hears from the
    // next change on.
    const std::vector<Listener> listeners = _listeners;
    for (const Listener &l : listeners)
        l(entry, change);
}

// Both files are marked, as the entry leaves one and joins the other. The early return keeps
// _farCount from falling twice for one entry. Listeners are not told.
void Moves::makeNear(MoveEntry &entry) {
    if (!entry.far)
        return;
    entry.far = false;
    --_farCount;
    _nearChanged = true;
    farChanged();
}

// Sliding window of one day per key: with a limit of 100, the 101st call within a day is refused.
// Refused calls are not recorded, so they do not lengthen the wait.
bool Moves::rate(const QString &key, int limit, qint64 now) {
    std::deque<qint64> &times = _rates[key];
    while (!times.empty() && times.front() < now - kDay)
        times.pop_front();
    if (int(times.size()) >= limit)
        return false;
    times.push_back(now);
    // Keys with no call in the last day are swept once the table is large. The current key has
    // just been given a time, so it survives.
    if (_rates.size() > 4096) {
        for (auto it = _rates.begin(); it != _rates.end();) {
            if (it.value().empty() || it.value().back() < now - kDay)
                it = _rates.erase(it);
            else
                ++it;
        }
    }
    return true;
}

std::pair<MoveEntry *, MoveTake> Moves::take(const Json &statement, bool far, const QString &from,
                                             const QString &place) {
    const qint64 now = nowMs();
    MoveEntry *entry = nullptr;
    if (auto o = textOf(statement, "o")) {
        entry = _entries.find(*o);
        // A statement already held is answered before the limits and the check, so repeats use up
        // no quota.
        if (entry && (entry->move.sameAs(statement) || (entry->contest && entry->contest->sameAs(statement)))) {
            if (!far && entry->far)
                makeNear(*entry);
            return {entry, MoveTake::repeat};
        }
    }
    // Limits apply to accounts with no entry yet. They come before check(), so a statement that
    // turns out bad uses one up too, and the number of checks stays bounded.
    if (!entry) {
        // A full far store refuses newcomers; it does not push out older entries.
        if (far && _farCount >= kMostFar)
            return {nullptr, MoveTake::busy};
        if (far && !rate(QStringLiteral("far:") + from, kFarPerRelay, now))
            return {nullptr, MoveTake::busy};
        if (!far && !place.isEmpty() && !place.endsWith(QLatin1Char('|')) &&
            !rate(QStringLiteral("place:") + place, kPerPlace, now))
            return {nullptr, MoveTake::busy};
    }
    const auto st = MoveStatement::check(statement, now);
    if (!st)
        return {entry, MoveTake::bad};
    if (!far && entry && entry->far)
        makeNear(*entry);
    if (!entry) {
        MoveEntry fresh;
        fresh.move = *st;
        // The local time of hearing, not the statement's own t, starts the day in which a contest
        // is accepted.
        fresh.at = now;
        fresh.far = far;
        if (far)
            ++_farCount;
        _entries.putNewest(st->o(), std::move(fresh));
        // The pointer handed back is into _entries, so do not keep it across forgetOldFar() or
        // settle(), which may remove the entry.
        MoveEntry *made = _entries.find(st->o());
        tell(*made, MoveChange::taken);
        return {made, MoveTake::fresh};
    }
    // A different statement for a new id already held changes nothing; the stored one stays.
    if (st->n() == entry->move.n() || (entry->contest && st->n() == entry->contest->n()))
        return {entry, MoveTake::repeat};
    // There is room for one contest, so a third new id is turned away.
    if (entry->contest)
        return {entry, MoveTake::taken};
    // The same limit as in settle(): with at 1000, a rival at 86400999 is still accepted, while at
    // 86401000 it is late and the entry may settle.
    if (now - entry->at >= kDay)
        return {entry, MoveTake::late};
    entry->contest = *st;
    entry->contestListed = false;
    entry->contestAt = now;
    tell(*entry, MoveChange::contested);
    return {entry, MoveTake::contested};
}

bool Moves::mergeUntrusted(const Json &heard, const QString &from) {
    bool any = false;
    // The move goes first, so that when both are new it makes the entry and the contest is then
    // set against it. Times, listed marks, wasnt and released from such a peer are not read.
    for (const char *key : {"move", "contest"}) {
        auto it = heard.find(key);
        if (it == heard.end())
            continue;
        const MoveTake t = take(*it, true, from).second;
        any = any || t == MoveTake::fresh || t == MoveTake::contested;
    }
    return any;
}

bool Moves::merge(const Json &heard, const QString &from, bool trusted) {
    if (!heard.is_object())
        return false;
    if (!trusted)
        return mergeUntrusted(heard, from);
    const qint64 now = nowMs();
    auto mv = heard.find("move");
    if (mv == heard.end() || !mv->is_object())
        return false;
    const auto oText = textOf(*mv, "o");
    MoveEntry *held = oText ? _entries.find(*oText) : nullptr;
    // A statement equal to one already held is reused without another check().
    auto readHeld = [&](const Json &j) -> std::optional<MoveStatement> {
        if (held && held->move.sameAs(j))
            return held->move;
        if (held && held->contest && held->contest->sameAs(j))
            return held->contest;
        return MoveStatement::check(j, now);
    };
    const auto m = readHeld(*mv);
    if (!m)
        return false;
    std::optional<MoveStatement> c;
    auto ct = heard.find("contest");
    if (ct != heard.end() && ct->is_object()) {
        c = readHeld(*ct);
        // A contest for another old account, or for the same new id, makes the whole entry
        // refused.
        if (!c || c->o() != m->o() || c->n() == m->n())
            return false;
    }
    const auto heardAtRaw = intMember(heard, "at");
    // Capped at now, so a peer's clock running ahead cannot lengthen the day's wait: with now
    // 5000, a heard 7000 becomes 5000 and 3000 stays.
    const qint64 heardAt = heardAtRaw && *heardAtRaw < now ? *heardAtRaw : now;
    const bool heardListed = stelvane::jsonBool(heard, "listed");
    const bool heardContestListed = stelvane::jsonBool(heard, "contestListed");
    const auto heardContestAt = intMember(heard, "contestAt");

    MoveEntry *entry = _entries.find(m->o());
    // Happens even if nothing else is new and merge() returns false; makeNear() marks the files
    // itself.
    if (entry && entry->far)
        makeNear(*entry);
    MoveChange change = entry ? MoveChange::changed : MoveChange::taken;
    bool any = false;
    // Fills the contest if it is free and the claim names a new id. Call it only when entry is
    // set. The day limit of take() does not apply here.
    auto offer = [&](const MoveStatement &claim, bool listedMark) {
        if (claim.n() == entry->move.n() || (entry->contest && claim.n() == entry->contest->n()) || entry->contest)
            return;
        entry->contest = claim;
        entry->contestListed = listedMark;
        entry->contestAt = heardContestAt ? *heardContestAt : now;
        change = MoveChange::contested;
        any = true;
    };
    if (!entry) {
        MoveEntry made;
        made.move = *m;
        made.at = heardAt;
        made.listed = heardListed;
        _entries.putNewest(m->o(), std::move(made));
        entry = _entries.find(m->o());
        any = true;
    } else {
        // If the entry holds A and the peer sends move B with contest A, B becomes the contest and
        // A is skipped as known, so both sides know the same pair.
        offer(*m, heardListed);
        if (c)
            offer(*c, heardContestListed);
        if (m->n() == entry->move.n() && heardListed && !entry->listed) {
            entry->listed = true;
            any = true;
        }
        // The earliest time wins, so relays that exchange entries come to agree on it.
        if (heardAt < entry->at) {
            entry->at = heardAt;
            any = true;
        }
    }
    // Takes effect for an entry just made; for an older one the offers above have already filled
    // the contest.
    if (c && !entry->contest) {
        entry->contest = *c;
        entry->contestListed = heardContestListed;
        entry->contestAt = heardContestAt ? *heardContestAt : now;
        change = MoveChange::contested;
        any = true;
    }
    if (takeWasnt(*entry, heard, now, change))
        any = true;
    // Comes last, because a contest added above must be among the claimants before its release can
    // count.
    if (takeReleased(*entry, heard, change))
        any = true;
    if (!any)
        return false;
    tell(*entry, change);
    return true;
}

std::vector<MoveEntry *> Moves::settle() {
    // Runs before pointers are gathered, so none of those returned points to an entry removed
    // here.
    forgetOldFar();
    const qint64 now = nowMs();
    std::vector<MoveEntry *> out;
    for (auto &[id, entry] : _entries) {
        if (entry.settled || now - entry.at < kDay)
            continue;
        const QStringList claimants = entry.claimants();
        if (claimants.isEmpty())
            continue;
        // Either nobody disputed the move, or a release left one claimant: with A and B claiming
        // and A released, B remains and the entry settles.
        const bool clear = !entry.contest && !entry.wasnt;
        const bool decided = !entry.released.isEmpty() && claimants.size() == 1;
        if (!clear && !decided)
            continue;
        // Set before tell(), so listeners see it and the entry is not returned a second time.
        entry.settled = true;
        tell(entry, MoveChange::settled);
        out.push_back(&entry);
    }
    return out;
}

// Walks from old id to new: with A moved to B and B to C, A gives C. A frozen entry stops the walk
// at its own id. The step limit also ends a loop such as A to B to A.
QString Moves::follow(const QString &id) const {
    QString at = id;
    for (int i = 0; i < kFollowSteps; ++i) {
        const MoveEntry *e = _entries.find(at);
        if (!e || e->frozen())
            break;
        const QStringList claimants = e->claimants();
        if (claimants.size() != 1)
            break;
        at = claimants.front();
    }
    return at;
}

std::vector<const MoveEntry *> Moves::since() const {
    // kRecent is 31 days. Unset times count as 0 and so fall before the floor.
    const qint64 floor = nowMs() - kRecent;
    std::vector<const MoveEntry *> out;
    for (const auto &[id, e] : _entries) {
        if (e.far)
            continue;
        if (e.at >= floor || e.contestAt.value_or(0) >= floor || e.wasntAt.value_or(0) >= floor)
            out.push_back(&e);
    }
    return out;
}

std::optional<Json> Moves::statementOf(const QString &oldId) const {
    const MoveEntry *e = _entries.find(oldId);
    if (!e)
        return std::nullopt;
    return e->move.json();
}

QFuture<bool> Moves::farWrite() const {
    // Covers writes started by the timer; flush() does not set it.
    return _farWrite ? *_farWrite : QtFuture::makeReadyFuture(true);
}

void Moves::setHolder(const QString &oldId, const QString &holder) {
    MoveEntry *e = _entries.find(oldId);
    if (!e || e->holder == holder)
        return;
    e->holder = holder;
    // Marks the file directly instead of using tell(), so listeners hear nothing of a new holder.
    if (e->far)
        farChanged();
    else
        _nearChanged = true;
}

int Moves::forgetOldFar() {
    if (_farCount == 0)
        return 0;
    // kFarLife is 180 days; a later contest keeps an entry for as long again from its own time.
    const qint64 floor = nowMs() - kFarLife;
    std::vector<QString> gone;
    for (const auto &[id, e] : _entries)
        if (e.far && e.at < floor && e.contestAt.value_or(0) < floor)
            gone.push_back(id);
    // Removed in a second pass, so the map does not change while it is being walked.
    for (const QString &id : gone)
        _entries.remove(id);
    _farCount -= int(gone.size());
    if (!gone.empty())
        farChanged();
    return int(gone.size());
}

} // namespace quorvel::relay
