/*
 * Stores recent route use per peer as one JSON record under a single store key. A change hands
 * over a writer callback and starts a timer; when it fires, or when flush is called, the callback
 * moves into _write, which asks it for the data and saves that. Writes run one after another:
 * _chain holds the latch of the newest write, and the next write waits on it. Wiping sets _wiped,
 * lets the chain run out and then empties the entry, after which this object saves nothing more.
 */
#include "quorvel_messaging/net/routes_kept.h"
#include "stelvane_base/bytes.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_crypto/fs_store.h"

#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

using stelvane::Json;

namespace {

const QString kKey = QStringLiteral("used");

bool isPeerId(const QString &text)
{
    return stelvane::isLowerHex(text, 32);
}

bool isRoute(const Json &v)
{
    // \z matches at the very end, where $ would also accept a trailing newline.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9]{1,12}\\z"));
    return v.is_string() && pattern.match(stelvane::toQString(v.get<std::string>())).hasMatch();
}

std::optional<qint64> timeOf(const Json &v)
{
    // The upper bound of 2^62 keeps the cast to qint64 in range; zero, negative and fractional
    // values give no time.
    if (v.is_number_unsigned())
        return v.get<quint64>() >= 1 && v.get<quint64>() < (1ULL << 62) ? std::optional<qint64>(qint64(v.get<quint64>()))
                                                                          : std::nullopt;
    if (v.is_number_integer() && v.get<qint64>() >= 1)
        return v.get<qint64>();
    return std::nullopt;
}

Json orNull(const std::optional<QString> &text)
{
    return text ? Json(stelvane::toStd(*text)) : Json();
}

Json orNull(const std::optional<qint64> &n)
{
    return n ? Json(*n) : Json();
}

} // namespace

RoutesKept::RoutesKept(std::shared_ptr<stelvane::crypto::FsStore> store, QString me, QObject *parent)
    : QObject(parent), _store(std::move(store)), _me(std::move(me)), _chain(std::make_shared<stelvane::web::Latch>())
{
    // No write precedes the first one, so the initial latch is already awake; otherwise the first
    // flush would wait forever.
    _chain->wake();
}

RoutesKept::~RoutesKept() = default;

bool RoutesKept::waiting() const
{
    return _timer && _timer->isActive();
}

QCoro::Task<RouteUses> RoutesKept::read()
{
    RouteUses out;
    try {
        auto reading = _store->read(kKey);
        const std::optional<QString> text = co_await std::move(reading);
        if (!text || text->isEmpty())
            co_return out;
        const auto parsed = stelvane::parseJson(text->toUtf8());
        if (!parsed || !parsed->is_object())
            co_return out;
        const Json &j = *parsed;
        // A record of another format version or another account reads as empty.
        if (!j.contains("v") || j["v"] != 1 || !j.contains("me") || !j["me"].is_string() ||
            stelvane::toQString(j["me"].get<std::string>()) != _me || !j.contains("u") || !j["u"].is_object())
            co_return out;
        const qint64 now = stelvane::Clock::instance().nowMs();
        std::vector<std::pair<qint64, std::pair<QString, RouteUse>>> kept;
        for (auto it = j["u"].begin(); it != j["u"].end(); ++it) {
            const QString peer = stelvane::toQString(it.key());
            const Json &v = it.value();
            if (!isPeerId(peer) || !v.is_array() || v.size() != 4)
                continue;
            RouteUse use;
            // The sent and came halves stand alone: [null, null, "sms", 5000] fills cameBy and
            // cameAt only. A route without a valid time is dropped, so the two are set together.
            if (isRoute(v[0])) {
                if (auto t = timeOf(v[1])) {
                    use.sentBy = stelvane::toQString(v[0].get<std::string>());
                    use.sentAt = t;
                }
            }
            if (isRoute(v[2])) {
                if (auto t = timeOf(v[3])) {
                    use.cameBy = stelvane::toQString(v[2].get<std::string>());
                    use.cameAt = t;
                }
            }
            if (!use.sentAt && !use.cameAt)
                continue;
            const qint64 last = std::max(use.sentAt.value_or(0), use.cameAt.value_or(0));
            // A use 8 days old is dropped, and so is one 2 days ahead, as after a clock set back;
            // up to a day ahead is accepted.
            if (last < now - weekMs || last > now + dayMs)
                continue;
            kept.push_back({last, {peer, use}});
        }
        std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        // The list runs oldest first, so the surplus comes off the front: of 230 peers the 30
        // least recently used go.
        if (kept.size() > size_t(mostPeers))
            kept.erase(kept.begin(), kept.end() - mostPeers);
        for (auto &entry : kept)
            out.push_back(std::move(entry.second));
    } catch (...) {
        out.clear();
    }
    co_return out;
}

void RoutesKept::changed(std::function<RouteUses()> writer)
{
    _writer = std::move(writer);
    // A running timer is not restarted: changes at 0 s and 5 s give one write at 8 s, using the
    // second writer. Steady changes therefore cannot put the write off.
    if (_wiped || waiting())
        return;
    if (!_timer) {
        _timer = stelvane::Clock::instance().createTimer(this);
        _timer->setSingleShot(true);
        connect(_timer, &stelvane::Timer::timeout, this, [this] { auto t = flush(); });
    }
    _timer->start(delayMs);
}

QCoro::Task<> RoutesKept::flush()
{
    if (_timer)
        _timer->stop();
    // Taking the writer out means a change made during the write sets a new one and gets its own
    // write.
    auto writer = std::move(_writer);
    _writer = nullptr;
    auto tail = _chain;
    if (writer && !_wiped) {
        auto done = std::make_shared<stelvane::web::Latch>();
        // The new latch goes in before _write starts, so a later flush or wipe queues behind this
        // write.
        _chain = done;
        auto step = _write(tail, done, std::move(writer));
        tail = done;
    }
    // With nothing pending this still waits for a write already under way.
    auto waiting = tail->wait();
    co_await std::move(waiting);
}

QCoro::Task<> RoutesKept::_write(std::shared_ptr<stelvane::web::Latch> before, std::shared_ptr<stelvane::web::Latch> done,
                                 std::function<RouteUses()> writer)
{
    QPointer<RoutesKept> self(this);
    auto waiting = before->wait();
    co_await std::move(waiting);
    // The object may have been destroyed or wiped during the wait, so self is tested before any
    // member is read.
    if (self && !_wiped) {
        try {
            const qint64 cutoff = stelvane::Clock::instance().nowMs() - weekMs;
            Json u = Json::object();
            for (const auto &[peer, use] : writer()) {
                const qint64 last = std::max(use.sentAt.value_or(0), use.cameAt.value_or(0));
                if (last <= cutoff)
                    continue;
                u[stelvane::toStd(peer)] = Json::array({orNull(use.sentBy), orNull(use.sentAt), orNull(use.cameBy),
                                                        orNull(use.cameAt)});
            }
            const Json record = {{"v", 1}, {"me", stelvane::toStd(_me)}, {"u", u}};
            auto store = _store;
            auto writing = store->write(kKey, QString::fromUtf8(stelvane::dumpJson(record)));
            co_await std::move(writing);
        } catch (const std::exception &e) {
            stelvane::devLog(QStringLiteral("routes"), QStringLiteral("could not keep the routes used: ") +
                                                           QString::fromUtf8(e.what()));
        }
    }
    // Woken after a failed or skipped write too, since whoever waits on this latch would otherwise
    // hang.
    done->wake();
}

QCoro::Task<> RoutesKept::wipe()
{
    // Set before the first wait, so a queued write that has not begun skips its save. Waiting for
    // the chain then keeps a running write from landing after the entry is emptied.
    _wiped = true;
    if (_timer)
        _timer->stop();
    _writer = nullptr;
    auto tail = _chain;
    auto store = _store;
    auto waiting = tail->wait();
    co_await std::move(waiting);
    auto forgetting = forget(store);
    co_await std::move(forgetting);
}

QCoro::Task<> RoutesKept::forget(std::shared_ptr<stelvane::crypto::FsStore> store)
{
    // An empty text stands for no record; read returns an empty list for it.
    auto writing = store->write(kKey, QString());
    co_await std::move(writing);
}

} // namespace quorvel
