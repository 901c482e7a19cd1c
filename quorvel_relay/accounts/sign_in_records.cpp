/*
 * Keeps the accounts seen signing in the newer way, ordered by when they were last seen, and
 * judges old-way sign-ins against them. sawV2 adds accounts within hourly quotas and schedules a
 * save, while oldWay reads the record and notes refusal times. Delayed refusals wait as timers in
 * _held until they fire or stop drops them. The log, present only with a folder, carries the
 * record across restarts through load and save.
 */
#include "quorvel_relay/accounts/sign_in_records.h"

#include "quorvel_relay/accounts/account_id.h"
#include "quorvel_relay/hub/sign_in_words.h"
#include "stelvane_base/clock.h"

#include <QDir>

namespace quorvel::relay {

using stelvane::Json;

namespace {

using stelvane::nowMs;


} // namespace

SignInRecords::SignInRecords(const QStringList &names, std::optional<QString> folder, QObject *parent)
    : QObject(parent), _names(SignInWords::hubNames(names))
{
    if (folder)
        _log = std::make_unique<KeptLog>(QDir(*folder).filePath(QStringLiteral("hub-v2.json")));
}

SignInRecords::~SignInRecords() = default; // timers are children

QString SignInRecords::refusalText()
{
    return QStringLiteral("This account signs in a newer way now: update Stelvane on this device.");
}

void SignInRecords::sawV2(const QString &account, const QString &place)
{
    // Removing and re-adding moves a known account to the newest end, so evict hits the one unseen
    // longest. Known accounts skip mayPinFrom and use up no quota.
    const bool was = _accounts.remove(account);
    if (!was && !mayPinFrom(place))
        return;
    _accounts.putNewest(account, true);
    while (_accounts.size() > size_t(kMostRecords))
        evict();
    if (was || !_log)
        return;
    _log->set(account, 1);
    // The first change starts the timer and later ones within kSaveDelayMs share its save; save
    // clears the pointer so that the next change can start another.
    if (!_saveTimer) {
        _saveTimer = stelvane::Clock::instance().createTimer(this);
        _saveTimer->setSingleShot(true);
        connect(_saveTimer, &stelvane::Timer::timeout, this, [this] { save(); });
        _saveTimer->start(kSaveDelayMs);
    }
}

void SignInRecords::evict()
{
    // The key is copied because removing the entry destroys it, and the log still needs it.
    const QString gone = _accounts.oldest().first;
    _accounts.remove(gone);
    if (_log)
        _log->remove(gone);
}

bool SignInRecords::mayPinFrom(const QString &place)
{
    // Both windows are fixed hours that start at first use, not sliding ones. A place that opens
    // its window at 10:00 and records 30 accounts is turned down at 10:59 and starts again from
    // zero at 11:00.
    const qint64 t = nowMs();
    if (t - _pinWindow.from >= kHourMs)
        _pinWindow = {t, 0};
    auto entry = _pinsByPlace.take(place);
    if (!entry || t - entry->from >= kHourMs)
        entry = Window{t, 0};
    // The entry was taken out above, so it must go back here too or the place would lose its
    // count. A refused attempt adds to neither count.
    if (entry->n >= kPerPlaceHour || _pinWindow.n >= kPerHour) {
        _pinsByPlace.putNewest(place, *entry);
        return false;
    }
    entry->n += 1;
    _pinsByPlace.putNewest(place, *entry);
    _pinWindow.n += 1;
    while (_pinsByPlace.size() > size_t(kMostPlaces))
        _pinsByPlace.remove(_pinsByPlace.oldest().first);
    return true;
}

SignInRecords::OldWay SignInRecords::oldWay(const QString &account, bool signatureOk)
{
    if (_names.isEmpty() || !signsV2(account))
        return OldWay::allowed;
    // Must come before holdRefusal, which also stores the refusal time; otherwise an unverified
    // hello would change how the account's next real one is answered.
    if (!signatureOk)
        return OldWay::badSignature;
    return holdRefusal(account) ? OldWay::holdBack : OldWay::refuseNow;
}

bool SignInRecords::holdRefusal(const QString &account)
{
    const qint64 t = nowMs();
    // Each refusal restarts the hour: refusals at 0, 50 and 100 minutes hold back both the second
    // and the third, as each is 50 minutes after the one before.
    const auto previous = _lastRefusal.take(account);
    _lastRefusal.putNewest(account, t);
    while (_lastRefusal.size() > size_t(kMostRefusals))
        _lastRefusal.remove(_lastRefusal.oldest().first);
    return previous && t - *previous < kHourMs && _held.size() < size_t(kMostHeld);
}

bool SignInRecords::holdBack(std::function<void()> send)
{
    // Checked again because the slots may have filled since holdRefusal looked.
    if (_held.size() >= size_t(kMostHeld))
        return false;
    stelvane::Timer *timer = stelvane::Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    _held.insert(timer);
    connect(timer, &stelvane::Timer::timeout, this, [this, timer, send = std::move(send)] {
        dropTimer(timer); // leaves the set first
        send();
    });
    timer->start(kHoldMs);
    return true;
}

void SignInRecords::dropTimer(stelvane::Timer *timer)
{
    _held.erase(timer);
    timer->stop();
    // deleteLater, as this also runs inside the timer's own timeout signal.
    timer->deleteLater();
}

KeptMap SignInRecords::all() const
{
    KeptMap map;
    for (const auto &entry : _accounts)
        map.set(entry.first, 1);
    return map;
}

QStringList SignInRecords::accounts() const
{
    QStringList out;
    for (const auto &entry : _accounts)
        out << entry.first;
    return out;
}

void SignInRecords::save()
{
    // A direct call makes the pending delayed save needless, so its timer goes first.
    if (_saveTimer) {
        _saveTimer->stop();
        _saveTimer->deleteLater();
        _saveTimer = nullptr;
    }
    if (_log)
        _log->flush(int(_accounts.size()), [this] { return all(); });
}

void SignInRecords::stop()
{
    // Walks a copy, since dropTimer erases from _held and would invalidate the loop's iterator.
    for (stelvane::Timer *t : std::set<stelvane::Timer *>(_held))
        dropTimer(t);
    if (_saveTimer) {
        _saveTimer->stop();
        _saveTimer->deleteLater();
        _saveTimer = nullptr;
    }
    if (_log)
        _log->flushNow([this] { return all(); }, int(_accounts.size()));
}

void SignInRecords::load()
{
    if (!_log)
        return;
    // The older form: one object {"ids": [account id, ...]}.
    const KeptLog::WholeReader older = [](const Json &doc) {
        std::vector<KeptMap::Entry> out;
        auto ids = doc.find("ids");
        if (ids == doc.end() || !ids->is_array())
            return out;
        for (const Json &id : *ids)
            if (id.is_string())
                out.emplace_back(stelvane::toQString(id.get<std::string>()), Json(1));
        return out;
    };
    const KeptMap map = _log->load(older);
    QStringList taken;
    for (const auto &[key, value] : map)
        if (isAccountId(key))
            taken << key;
    // Keeps the tail, as later entries count as newer: of 2500 ids the first 500 are dropped. The
    // loop below then adds them in order, so the last becomes the newest.
    if (taken.size() > kMostRecords)
        taken = taken.mid(taken.size() - kMostRecords);
    for (const QString &id : taken)
        _accounts.putNewest(id, true);
}

} // namespace quorvel::relay
