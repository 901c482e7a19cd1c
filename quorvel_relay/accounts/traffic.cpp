/*
 * Meters bytes in both directions, turns them into waits and keeps the month's usage on disk. Each
 * counted amount goes through count, which rolls the month over if due, adds to the totals and
 * takes the bytes from that direction's token bucket. A one-second tick moves the recent counts
 * into the rolling series and now and then saves and looks at the drive. Per-room and per-kind
 * figures come in through separate calls and do not change the totals. Whatever changes the usage
 * sets _dirty, without which save writes nothing.
 */
#include "quorvel_relay/accounts/traffic.h"

#include "quorvel_relay/sha256.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

#include <cmath>

namespace quorvel::relay {

using stelvane::Json;

QString roomHashOf(const QString &name)
{
    return sha256::hexOf(sha256::sha256(name.toUtf8()));
}

// --- TokenBucket -----------------------------------------------------------

TokenBucket::TokenBucket(Now now) : _now(std::move(now))
{
    if (!_now)
        _now = [] { return stelvane::Clock::instance().nowMs() * 1000; };
    _at = _now();
}

void TokenBucket::refill()
{
    const qint64 t = _now();
    const qint64 elapsed = t - _at;
    // Moves on even at rate 0 or when the clock steps back, so such time earns no credit later.
    _at = t;
    if (_rate == 0 || elapsed <= 0)
        return;
    // At most a quarter second of bytes may pile up, but at least 16384: a rate of 1,000,000
    // allows 250,000, a rate of 20,000 allows 16,384.
    const double burst = double(std::max<qint64>(_rate / 4, 16384));
    tokens = std::min(burst, tokens + double(elapsed) * double(_rate) / 1e6);
}

void TokenBucket::setRate(qint64 v)
{
    // Credits the time so far at the old rate before the new one takes over.
    refill();
    _rate = std::max<qint64>(v, 0);
    const double ceiling = v > 0 ? double(std::max<qint64>(_rate / 4, 16384)) : 0.0;
    // Trims saved credit to the new burst but leaves debt in place. Rate 0 means unpaced, and
    // negative rates become 0.
    tokens = std::min(tokens, ceiling);
}

qint64 TokenBucket::reserve(qint64 n)
{
    if (_rate == 0)
        return 0;
    refill();
    // The bytes are taken even when the balance goes below zero, so later callers queue behind the
    // debt. At rate 100,000 and balance 0, two calls for 50,000 in the same instant wait 500,000
    // and 1,000,000 microseconds.
    tokens -= double(n);
    if (tokens >= 0)
        return 0;
    return qint64(std::ceil(-tokens / double(_rate) * 1e6));
}

// --- HostUsage -------------------------------------------------------------

QString HostUsage::monthOf(qint64 ms, int resetDay)
{
    const QDate d = QDateTime::fromMSecsSinceEpoch(ms).date(); // local calendar
    int year = d.year(), month = d.month();
    // Days before resetDay belong to the month before. With resetDay 15, 10 January 2027 gives
    // "2026-12" and 15 January gives "2027-01".
    if (d.day() < resetDay) {
        if (--month == 0) {
            month = 12;
            --year;
        }
    }
    return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

// The reference points into a vector, so a later call that adds a key may invalidate it. _index
// holds positions, so entries of _rooms must not be removed or reordered.
RoomUsage &HostUsage::room(const QString &key)
{
    auto it = _index.constFind(key);
    if (it != _index.cend())
        return _rooms[size_t(*it)].second;
    _index.insert(key, int(_rooms.size()));
    _rooms.emplace_back(key, RoomUsage{});
    return _rooms.back().second;
}

const RoomUsage *HostUsage::find(const QString &key) const
{
    auto it = _index.constFind(key);
    return it == _index.cend() ? nullptr : &_rooms[size_t(*it)].second;
}

Json HostUsage::toJson() const
{
    Json rooms = Json::object();
    for (const auto &[key, r] : _rooms)
        rooms[stelvane::toStd(key)] = Json{{"up", r.up}, {"down", r.down}, {"disk", r.disk}};
    return Json{{"month", stelvane::toStd(month)}, {"up", up}, {"down", down}, {"byRoom", rooms}};
}

namespace {

// Reads a stored count as a value from 0 to INT64_MAX: -5 gives 0, 3.9 gives 3, and a missing or
// non-numeric field gives 0.
qint64 countOr0(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number())
        return 0;
    // Must precede the integer test, which unsigned numbers pass too; read as signed, a value
    // above INT64_MAX would turn negative and end up as 0.
    if (it->is_number_unsigned())
        return qint64(std::min<std::uint64_t>(it->get<std::uint64_t>(), std::uint64_t(INT64_MAX)));
    if (it->is_number_integer())
        return std::max<qint64>(0, it->get<std::int64_t>());
    const double d = it->get<double>();
    if (!std::isfinite(d) || d < 0)
        return 0;
    // The constant is 2^63, the first double too large for qint64; casting it would be undefined
    // behaviour.
    return d >= 9.2233720368547758e18 ? INT64_MAX : qint64(std::trunc(d));
}

} // namespace

std::optional<HostUsage> HostUsage::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    auto month = value.find("month");
    // The month is the one required field. Its form is not checked, because rollMonth replaces the
    // usage whenever the text differs from the current key.
    if (month == value.end() || !month->is_string())
        return std::nullopt;
    HostUsage u(stelvane::toQString(month->get<std::string>()), countOr0(value, "up"), countOr0(value, "down"));
    auto rooms = value.find("byRoom");
    if (rooms != value.end() && rooms->is_object()) {
        for (auto it = rooms->begin(); it != rooms->end() && u.keyCount() < kMostKeys; ++it) {
            if (!it.value().is_object())
                continue;
            RoomUsage &r = u.room(stelvane::toQString(it.key()));
            r = RoomUsage{countOr0(it.value(), "up"), countOr0(it.value(), "down"), countOr0(it.value(), "disk")};
        }
    }
    return u;
}

std::optional<HostUsage> HostUsage::decode(const QByteArray &text)
{
    auto parsed = stelvane::parseJson(text);
    if (!parsed)
        return std::nullopt;
    return fromJson(*parsed);
}

// --- Traffic ---------------------------------------------------------------

Traffic::Traffic(std::optional<QString> folder, HostLimits limits, std::optional<QString> usageFile, QObject *parent)
    : QObject(parent),
      _usageFile(std::move(usageFile)),
      _folder(std::move(folder)),
      _driveOf([](QString path) { return DriveSpace::of(std::move(path)); }),
      _limits(std::move(limits)),
      _up([this] { return nowMs() * 1000; }),
      _down([this] { return nowMs() * 1000; })
{
    // Both buckets have already called nowMs while the members were being built, so _clock must
    // stay declared ahead of _up and _down.
    if (auto stored = read())
        _usage = std::move(*stored);
    else
        _usage = HostUsage(HostUsage::monthOf(nowMs(), _limits.resetDay));
    _second = nowMs() / 1000;
    // Needs the usage in place, since a stored month may already be over the cap.
    rates();
}

Traffic::~Traffic() = default;

qint64 Traffic::nowMs() const
{
    return _clock ? _clock() : stelvane::Clock::instance().nowMs();
}

void Traffic::setClock(std::function<qint64()> nowMs)
{
    _clock = std::move(nowMs);
    // An empty span makes the next rollMonth work out the key under the new clock.
    _monthFrom = 1;
    _monthUntil = 0;
    // Restarts the second count so that tick does not take the change of clock for missed seconds.
    _second = this->nowMs() / 1000;
}

std::optional<HostUsage> Traffic::read() const
{
    if (!_usageFile)
        return std::nullopt;
    auto bytes = stelvane::durable::readAll(*_usageFile);
    if (!bytes)
        return std::nullopt;
    return HostUsage::decode(*bytes);
}

bool Traffic::capped() const
{
    // Up and down share one cap, and a month limit of 0 means none.
    return _limits.month > 0 && _usage.up + _usage.down >= _limits.month;
}

void Traffic::rates()
{
    const bool isCapped = capped();
    auto rateOf = [&](qint64 limit) {
        if (!isCapped)
            return limit;
        // 0 stands for unlimited and needs its own case: a plain minimum would give 0 and lift the
        // throttle just when the cap is reached.
        return limit == 0 ? kCappedRate : std::min(limit, kCappedRate);
    };
    _up.setRate(rateOf(_limits.up));
    _down.setRate(rateOf(_limits.down));
}

void Traffic::rollMonth()
{
    // Local calendar sums cost microseconds: while now lies within the span
    // of the month last found, the key cannot have changed.
    const qint64 t = nowMs();
    if (t >= _monthFrom && t < _monthUntil)
        return;
    const QString key = HostUsage::monthOf(t, _limits.resetDay);
    spanOf(key);
    if (key == _usage.month)
        return;
    _usage = HostUsage(key);
    _kindBytes = {0, 0, 0, 0};
    // Set before save, which would otherwise skip the write.
    _dirty = true;
    save();
    // Comes after the usage is reset, so a throttle from the old month's cap is lifted.
    rates();
}

void Traffic::spanOf(const QString &key)
{
    // Emptied first, so each early return leaves no span and rollMonth works the key out on every
    // call.
    _monthFrom = 1;
    _monthUntil = 0;
    const int year = key.left(4).toInt();
    const int month = key.mid(5, 2).toInt();
    const QDate first(year, month, _limits.resetDay);
    // Fails when the month lacks the reset day, such as day 30 in February.
    if (!first.isValid())
        return;
    const QDateTime from(first, QTime(0, 0));
    // addMonths falls back to a shorter month's last day. With reset day 31, key "2027-01" ends
    // its span at 28 February 00:00; that day still has the January key but lies outside the span
    // and is worked out afresh.
    const QDateTime until(first.addMonths(1), QTime(0, 0));
    if (!from.isValid() || !until.isValid())
        return;
    // Only a span that the calendar agrees with at both ends is trusted.
    if (HostUsage::monthOf(from.toMSecsSinceEpoch(), _limits.resetDay) != key
        || HostUsage::monthOf(until.toMSecsSinceEpoch() - 1, _limits.resetDay) != key)
        return;
    _monthFrom = from.toMSecsSinceEpoch();
    _monthUntil = until.toMSecsSinceEpoch();
}

qint64 Traffic::count(qint64 n, bool up)
{
    if (n < 1)
        return 0;
    // Runs before adding, so the first bytes after a reset count towards the new month.
    rollMonth();
    const bool was = capped();
    if (up) {
        _usage.up += n;
        _upNow += n;
    } else {
        _usage.down += n;
        _downNow += n;
    }
    _dirty = true;
    // Rates change only on the call that crosses the cap, and before reserve, so the bytes that
    // cross it are already paced at the capped rate.
    if (!was && capped())
        rates();
    return (up ? _up : _down).reserve(n);
}

qint64 Traffic::inWait(qint64 n) { return count(n, false); }
qint64 Traffic::outWait(qint64 n) { return count(n, true); }

QCoro::Task<> Traffic::out(qint64 n)
{
    const qint64 waitUs = outWait(n);
    if (waitUs > 0) {
        // Rounds up to whole milliseconds, so 1 microsecond sleeps 1 ms and the pause is not cut
        // short. Nothing after the wait touches this object.
        auto pause = stelvane::sleepFor((waitUs + 999) / 1000);
        co_await std::move(pause);
    }
}

QString Traffic::keyOf(const QString &name) const
{
    const QString h = roomHashOf(name);
    // A circle wins over the public key, so its rooms are counted to it on a public relay as well.
    auto it = _circleOf.constFind(h);
    if (it != _circleOf.cend())
        return *it;
    return _limits.isPublic ? QStringLiteral("public") : h;
}

void Traffic::room(const QString &name, qint64 up, qint64 down)
{
    if (up <= 0 && down <= 0)
        return;
    const QString key = keyOf(name);
    // With kMostKeys keys in use, a new key gets no entry of its own; known keys go on counting,
    // and the month's totals are kept by count regardless.
    if (!_usage.has(key) && _usage.keyCount() >= HostUsage::kMostKeys)
        return;
    RoomUsage &r = _usage.room(key);
    r.up += std::max<qint64>(up, 0);
    r.down += std::max<qint64>(down, 0);
    _dirty = true;
}

void Traffic::kind(TrafficKind kind, qint64 n)
{
    if (n > 0)
        _kindBytes[size_t(kind)] += n;
}

void Traffic::roomsKeep(const std::vector<std::pair<QString, qint64>> &kept)
{
    // Zeroed first because the list replaces the old figures and several rooms can share a key:
    // two rooms of one circle with 100 and 50 bytes add up to 150. Keys not in the list end at 0.
    for (auto &[key, r] : _usage.byRoom())
        r.disk = 0;
    for (const auto &[name, bytes] : kept) {
        const QString key = keyOf(name);
        if (!_usage.has(key) && _usage.keyCount() >= HostUsage::kMostKeys)
            continue;
        _usage.room(key).disk += bytes;
    }
    _dirty = true;
}

void Traffic::circles(const std::vector<std::pair<QString, QSet<QString>>> &map)
{
    _circleKeys.clear();
    _circleOf.clear();
    for (const auto &[key, hashes] : map) {
        if (!_circleKeys.contains(key))
            _circleKeys << key;
        // The circle's key also maps to itself, so a room whose own hash is that key counts to the
        // circle without being listed. If two circles list the same hash, the later one wins.
        _circleOf.insert(key, key);
        for (const QString &h : hashes)
            _circleOf.insert(h, key);
    }
}

qint64 Traffic::keptAll() const
{
    qint64 sum = 0;
    for (const auto &[key, r] : _usage.byRoom())
        sum += r.disk;
    return sum;
}

qint64 Traffic::keptBy(const QString &key) const
{
    const RoomUsage *r = _usage.find(key);
    return r ? r->disk : 0;
}

QStringList Traffic::shareKeys() const
{
    QStringList keys = _circleKeys;
    if (_limits.isPublic && !keys.contains(QStringLiteral("public")))
        keys << QStringLiteral("public");
    return keys;
}

std::vector<std::pair<QString, qint64>> Traffic::shares() const
{
    return _limits.shareBytes(shareKeys());
}

bool Traffic::mayKeep(const QString &name, qint64 n) const
{
    const QString key = keyOf(name);
    // Fitting in its own share is enough, whatever the others hold. With a share of 100 and 80
    // kept, 20 more passes here, while 30 more depends on the whole disk limit below.
    for (const auto &[k, share] : shares())
        if (k == key && keptBy(key) + n <= share)
            return true;
    return keptAll() + n <= _limits.disk;
}

std::array<qint64, 4> Traffic::kinds() const
{
    auto out = _kindBytes;
    // Messages are what the other kinds leave over: 1000 in total with 300 files, 100 hops and 50
    // history gives 550. The floor of 0 covers kinds reported beyond what was counted.
    const qint64 other = _usage.up + _usage.down - out[size_t(TrafficKind::files)]
                         - out[size_t(TrafficKind::hops)] - out[size_t(TrafficKind::history)];
    out[size_t(TrafficKind::messages)] = std::max<qint64>(0, other);
    return out;
}

Traffic::Pair Traffic::rate() const
{
    // Averages the last three samples, or fewer just after the start: 300, 600 and 0 bytes give
    // 300 per second.
    const size_t n = std::min<size_t>(3, _seconds.size());
    if (n == 0)
        return {0, 0};
    qint64 up = 0, down = 0;
    for (size_t i = _seconds.size() - n; i < _seconds.size(); ++i) {
        up += _seconds[i].first;
        down += _seconds[i].second;
    }
    return {up / qint64(n), down / qint64(n)};
}

std::vector<Traffic::Pair> Traffic::series(TrafficSpan span) const
{
    const std::deque<Pair> &q = span == TrafficSpan::minute ? _seconds : span == TrafficSpan::hour ? _minutes : _quarters;
    return std::vector<Pair>(q.begin(), q.end());
}

void Traffic::start()
{
    // A repeated start keeps the one timer but still looks at the drive again.
    if (!_timer) {
        _timer = stelvane::Clock::instance().createTimer(this);
        connect(_timer, &stelvane::Timer::timeout, this, [this] { tick(); });
        _timer->start(1000);
    }
    // A QCoro task starts at once and runs on when its handle is dropped, so the result need not
    // be awaited.
    auto look = lookAtDrive();
    Q_UNUSED(look);
}

void Traffic::close()
{
    // A drive lookup still under way checks this after its wait and then leaves the state alone.
    _closed = true;
    if (_timer) {
        _timer->stop();
        _timer->deleteLater();
        _timer = nullptr;
    }
    save();
}

void Traffic::tick()
{
    const qint64 nowSecond = nowMs() / 1000;
    // Late ticks catch up on missed seconds, up to the 60 the series holds; an early tick still
    // adds one sample.
    const qint64 steps = std::clamp<qint64>(nowSecond - _second, 1, 60);
    auto push = [](std::deque<Pair> &q, Pair p, size_t most) {
        q.push_back(p);
        while (q.size() > most)
            q.pop_front();
    };
    for (qint64 i = 0; i < steps; ++i) {
        // Bytes since the last tick all go into the newest sample: after a 4 second gap come three
        // zeros and then the full amount.
        const Pair sample = i == steps - 1 ? Pair{_upNow, _downNow} : Pair{0, 0};
        push(_seconds, sample, 60);
        _minuteUp += sample.first;
        _minuteDown += sample.second;
        // Minutes and quarters close after 60 samples and 15 minutes counted from the first tick,
        // not on the wall clock's marks. 96 quarters make one day.
        if (++_minuteSeconds == 60) {
            push(_minutes, {_minuteUp, _minuteDown}, 60);
            _quarterUp += _minuteUp;
            _quarterDown += _minuteDown;
            _minuteUp = _minuteDown = 0;
            _minuteSeconds = 0;
            if (++_quarterMinutes == 15) {
                push(_quarters, {_quarterUp, _quarterDown}, 96);
                _quarterUp = _quarterDown = 0;
                _quarterMinutes = 0;
            }
        }
    }
    _upNow = _downNow = 0;
    _second = nowSecond;
    ++_ticks;
    if (_ticks % kDriveEvery == 0) {
        auto look = lookAtDrive();
        Q_UNUSED(look);
    }
    if (_ticks % kSaveEvery == 0)
        save();
    // Lets the month turn over even when no bytes flow.
    rollMonth();
}

QCoro::Task<> Traffic::lookAtDrive()
{
    if (!_folder || !_driveOf)
        co_return;
    // The object may be destroyed during the lookup, so after the wait members are reached only
    // through self, once it is known to be alive.
    QPointer<Traffic> self(this);
    std::optional<DriveSpace> answer;
    try {
        auto lookup = _driveOf(*_folder);
        answer = co_await std::move(lookup);
    } catch (...) {
        // A failed lookup counts as no answer, and the last known drive state stays.
        answer.reset();
    }
    if (!self || !answer || self->_closed)
        co_return;
    self->_drive = answer;
    // Low means at most 5 percent free: 50 GB or less on a 1000 GB drive.
    self->_driveLow = double(answer->free) <= double(answer->total) * 0.05;
}

bool Traffic::save()
{
    // Nothing due counts as success, so false always means a failed write.
    if (!_usageFile || !_dirty)
        return true;
    const QString dir = QFileInfo(*_usageFile).absolutePath();
    QString error;
    if (!stelvane::durable::ensureDir(dir)) {
        error = QStringLiteral("its folder could not be made");
    } else if (stelvane::durable::writeAtomic(*_usageFile, QByteArray::fromStdString(_usage.toJson().dump()),
                                              stelvane::durable::Access::Normal, &error)) {
        // Only a write that reached the file clears the mark; a failed one is
        // tried again at the next save.
        _dirty = false;
        return true;
    }
    stelvane::devLog(u"relay", QStringLiteral("%1 could not be written (%2)").arg(*_usageFile, error));
    return false;
}

void Traffic::setLimits(const HostLimits &limits)
{
    _limits = limits;
    _monthFrom = 1; // a new reset day moves the month's span
    _monthUntil = 0;
    // Before rates, because a new reset day can start another month and clear the totals the cap
    // looks at. rates still has to follow, as rollMonth skips it when the month stays the same.
    rollMonth();
    rates();
}

} // namespace quorvel::relay
