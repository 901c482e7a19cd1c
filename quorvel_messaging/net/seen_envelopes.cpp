/*
 * Recognises envelopes taken before by keeping shortened key hashes in one set per arrival day. In
 * the store, an index entry lists the days and each listed day has its own entry of joined hashes.
 * load merges the stored days into memory, take tests and adds keys, and plan starts a delayed
 * flush that writes the changed days and drops expired ones. Nothing is saved until load has
 * finished, so a stored index is not replaced before it has been merged.
 */
#include "quorvel_messaging/net/seen_envelopes.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"

namespace quorvel {

using stelvane::Json;

SeenEnvelopes::SeenEnvelopes(std::shared_ptr<stelvane::crypto::FsStore> store, QObject *parent)
    : QObject(parent), _store(std::move(store))
{
}

// For example, -1 ms gives day -1, where plain division would give 0.
qint64 SeenEnvelopes::dayOf(qint64 ms)
{
    // Whole days since the epoch, rounded down for times before it too.
    return ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs);
}

QString SeenEnvelopes::shortKey(const QString &key)
{
    return stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(key.toUtf8()).left(8));
}

QString SeenEnvelopes::dayKey(qint64 day)
{
    return QStringLiteral("seen_env_") + QString::number(day);
}

QCoro::Task<void> SeenEnvelopes::load()
{
    // A second call returns at once and does not wait for the load in progress.
    if (_loaded || _loading)
        co_return;
    _loading = true;
    QPointer<SeenEnvelopes> self(this);
    auto store = _store;
    const qint64 today = dayOf(stelvane::Clock::instance().nowMs());
    bool dirty = false;
    // Collected locally, because this object may be destroyed during the reads below.
    std::map<qint64, QSet<QString>> read;
    try {
        auto indexTask = store->read(QStringLiteral("seen_env"));
        auto indexText = co_await std::move(indexTask);
        QString text = indexText.value_or(QString());
        if (text.isEmpty())
            text = QStringLiteral("[]");
        auto index = stelvane::parseJson(text.toUtf8());
        if (index && index->is_array()) {
            for (const auto &member : *index) {
                if (!member.is_number_integer())
                    continue;
                const qint64 day = member.get<qint64>();
                // With today at 20000, days 19960 to 20001 are read; an entry outside that range
                // is emptied and leaves the index at the next save.
                if (day < today - kKeepDays || day > today + 1) {
                    auto t = store->write(dayKey(day), QString());
                    co_await std::move(t);
                    dirty = true;
                    continue;
                }
                auto dayTask = store->read(dayKey(day));
                const QString keys = (co_await std::move(dayTask)).value_or(QString());
                auto &set = read[day];
                // Hashes are joined without separators, 16 characters apiece: 48 characters give
                // three keys, and a shorter remainder is ignored.
                for (qsizetype at = 0; at + 16 <= keys.size(); at += 16)
                    set.insert(keys.mid(at, 16));
            }
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"net", QStringLiteral("seen envelopes could not be read: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!self)
        co_return;
    // Merged rather than assigned, as take may have added keys during the reads. Days read before
    // a failure are kept as well.
    for (auto &[day, keys] : read)
        _days[day].unite(keys);
    _loading = false;
    _loaded = true;
    if (dirty)
        _indexChanged = true;
    // Catches up on saves that plan turned down while loading.
    if (!_dirty.empty() || _indexChanged)
        plan();
}

Seen SeenEnvelopes::take(const QString &key, qint64 at, bool checkTime)
{
    const qint64 now = stelvane::Clock::instance().nowMs();
    if (checkTime) {
        // With the check on, an envelope dated up to a day ahead can pass again until 32 days
        // after it first came. Its key is kept for 40, so the repeat is still recognised.
        if (now - at > kTooOldMs)
            return Seen::tooOld;
        if (at - now > kTooNewMs)
            return Seen::tooNew;
    }
    const QString shortened = shortKey(key);
    for (const auto &[day, keys] : _days) {
        if (keys.contains(shortened))
            return Seen::before;
    }
    // Filed under the day of arrival, not the envelope's own time, so retention counts from when
    // it was taken.
    const qint64 today = dayOf(now);
    _days[today].insert(shortened);
    _dirty.insert(today);
    plan();
    return Seen::fresh;
}

bool SeenEnvelopes::savePlanned() const
{
    return _saveTimer && _saveTimer->isActive();
}

void SeenEnvelopes::plan()
{
    // A pending save is left to run, so a burst of new keys shares one write, 2 seconds after the
    // first.
    if (!_loaded || savePlanned())
        return;
    if (!_saveTimer) {
        _saveTimer = stelvane::Clock::instance().createTimer(this);
        _saveTimer->setSingleShot(true);
        connect(_saveTimer, &stelvane::Timer::timeout, this, [this] {
            auto t = flush();
            Q_UNUSED(t); // runs on by itself; its failures are logged inside
        });
    }
    _saveTimer->start(kSaveDelayMs);
}

QCoro::Task<void> SeenEnvelopes::wipe()
{
    if (_saveTimer)
        _saveTimer->stop();
    std::vector<qint64> days;
    for (const auto &[day, ids] : _days)
        days.push_back(day);
    // Memory is cleared before the first wait, so a key taken during the writes below is not lost
    // with the old ones.
    _days.clear();
    _dirty.clear();
    _indexChanged = false;
    auto store = _store;
    for (qint64 day : days) {
        auto w = store->write(dayKey(day), QString());
        co_await std::move(w);
    }
    // The index goes last, so it still names the days while their entries are being emptied.
    auto w = store->write(QStringLiteral("seen_env"), QString());
    co_await std::move(w);
}

QCoro::Task<void> SeenEnvelopes::flush()
{
    if (_saveTimer)
        _saveTimer->stop();
    if (!_loaded)
        co_return;
    const qint64 today = dayOf(stelvane::Clock::instance().nowMs());
    std::vector<std::pair<QString, QString>> writes;
    bool wrote = false;
    for (auto it = _days.begin(); it != _days.end();) {
        if (it->first < today - kKeepDays) {
            writes.emplace_back(dayKey(it->first), QString());
            // Otherwise the loop below would write the expired day a second time.
            _dirty.erase(it->first);
            it = _days.erase(it);
            wrote = true;
        } else {
            ++it;
        }
    }
    for (qint64 day : _dirty) {
        QString joined;
        auto found = _days.find(day);
        if (found != _days.end()) {
            for (const QString &k : found->second)
                joined += k;
        }
        writes.emplace_back(dayKey(day), joined);
        wrote = true;
    }
    // Cleared before the writes begin, so days touched while they run are marked again for the
    // next save.
    _dirty.clear();
    if (wrote || _indexChanged) {
        Json index = Json::array();
        for (const auto &[day, keys] : _days) {
            if (!keys.isEmpty())
                index.push_back(day);
        }
        // Queued after the day entries, so a new day is stored before the index names it.
        writes.emplace_back(QStringLiteral("seen_env"), QString::fromUtf8(stelvane::dumpJson(index)));
        _indexChanged = false;
    }
    auto store = _store;
    try {
        for (auto &[key, text] : writes) {
            auto t = store->write(key, text);
            co_await std::move(t);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"net", QStringLiteral("seen envelopes could not be saved: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace quorvel
