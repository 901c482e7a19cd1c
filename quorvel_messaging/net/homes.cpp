/*
 * Keeps this account's home record signed, stored and announced to the attached relay, passes on
 * the records of other accounts, and looks up usernames on relays. ensure(), moveTo() and the
 * reply to an "old" answer run one at a time through _queue() and lead to _make(), which replaces
 * _ownRecord, stores it and says it. attach() connects one carrier, whose messages reach _heard()
 * and may wake a waiting move. Coroutines that touch the object after a wait hold a QPointer to it
 * and test that first.
 */
#include "quorvel_messaging/net/homes.h"

#include "quorvel_messaging/net/name_keys.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/whois_at.h"
#include "stelvane_base/bytes.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_base/pending.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/site_host.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_crypto/net_signer.h"

#include <QScopeGuard>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using home_record::canonicalHub;

namespace home_record {

QString hostedAddress(const QString &relayId, const QString &via)
{
    return QStringLiteral("quorvel-relay://") + relayId + QStringLiteral("?via=") +
           QString::fromLatin1(QUrl::toPercentEncoding(via));
}

} // namespace home_record

namespace {

QString hostOfUrl(const QString &url)
{
    return QUrl(url).host().toLower();
}

} // namespace

// Without a signer nothing is signed: ensure(), moveTo() and fromOwnDevice() return early. Lookups
// and given records still work.
Homes::Homes(QObject *parent) : QObject(parent) {}

// The relay's reply to one said move. _heard() sets the message before waking the latch, and fills
// it once, so a second attempt needs a new object.
struct Homes::MoveAnswer {
    stelvane::web::Latch came;
    std::optional<Json> message;
};

namespace {

// Waits for the latch, at most the given time; true when it woke.
QCoro::Task<bool> wokeWithin(std::shared_ptr<stelvane::web::Latch> latch, qint64 ms)
{
    // A wake that came before the connect below would not reach it, so it is asked for first.
    if (latch->isWoken())
        co_return true;
    auto either = std::make_shared<stelvane::web::Latch>();
    QObject::connect(latch.get(), &stelvane::web::Latch::woke, either.get(), &stelvane::web::Latch::wake);
    // The timer is the latch's child: its slot must not own the latch, or
    // letting the timer go would free the latch, and the timer with it, twice.
    stelvane::Clock::instance().singleShot(ms, either.get(), [e = either.get()] { e->wake(); });
    auto waiting = either->wait();
    co_await std::move(waiting);
    // Latch and timer end the same wait; asking the latch itself tells them apart, so a time-out
    // gives false.
    co_return latch->isWoken();
}

} // namespace

Homes::Homes(std::shared_ptr<stelvane::crypto::NetSigner> signer, ReadPref read, KeepPref keep, QObject *parent)
    : QObject(parent), _signer(std::move(signer)), _read(std::move(read)), _keep(std::move(keep))
{
    const auto own = stelvane::parseJson(_read(QStringLiteral("net_home")).toUtf8());
    // The stored record goes through the full check again. One that has passed its 30 days or
    // belongs to another account is dropped, and the next _ensure() signs a new one.
    if (own)
        _ownRecord = HomeRecord::check(*own, _signer->id());
    const auto others = stelvane::parseJson(_read(QStringLiteral("net_home_others")).toUtf8());
    // Maps the first address of each other device's record to the time that record was signed.
    if (others && others->is_object()) {
        for (auto it = others->begin(); it != others->end(); ++it)
            if (it.value().is_number_integer())
                _others.insert(stelvane::toQString(it.key()), it.value().get<qint64>());
    }
}

Homes::~Homes() = default;

// The flag stops coroutines that resume later from signing or storing, and attach(nullptr) takes
// the callbacks off the carrier.
void Homes::dispose()
{
    _disposed = true;
    attach(nullptr);
}

QString Homes::_ownId() const
{
    if (_signer)
        return _signer->id();
    if (_ownRecord)
        return _ownRecord->a;
    return {};
}

// Moves all listening from the old carrier to the new one. Attaching the same carrier again does
// nothing, but null always goes on to the clearing.
void Homes::attach(HubCarrier *carrier)
{
    if (carrier && carrier == _carrier)
        return;
    for (const auto &c : _listening)
        disconnect(c);
    _listening.clear();
    if (_carrier) {
        _carrier->firstSay = nullptr;
        _carrier->keptHere = nullptr;
        _carrier->noHome = nullptr;
    }
    _carrier = carrier;
    if (!carrier)
        return;
    // Qt cuts connections when this object dies, but these are plain functions stored on the
    // carrier, so they must test the pointer themselves.
    QPointer<Homes> self(this);
    carrier->firstSay = [self] { return self ? self->first() : std::vector<Json>{}; };
    carrier->keptHere = [self](const QString &account) {
        if (self)
            self->keptHere(account);
    };
    carrier->noHome = [self] {
        if (self)
            self->noHome();
    };
    _listening.push_back(connect(carrier, &HubCarrier::homes, this, [this](const Json &m) { _heard(m); }));
    _listening.push_back(connect(carrier, &Carrier::stateChanged, this, [this] { _state(); }));
    // The carrier may already be up, and then no state change would follow to start ensure().
    _state();
}

void Homes::_state()
{
    if (_carrier && _carrier->state() == CarrierState::up && _signer) {
        // The task isn't awaited: a QCoro coroutine starts at once and runs on after its Task
        // object is gone.
        auto t = ensure();
    }
}

// Says nothing while the link is down. The records stay in _ownRecord and _given, from where
// first() offers them.
void Homes::_say(const Json &message)
{
    if (_up())
        _carrier->sayHandles(message);
}

// The highest sequence number known to be in use, never below 0. The number is stored apart from
// the record, so it survives a record that no longer passes its check. Unreadable text counts as
// 0.
qint64 Homes::count() const
{
    qint64 n = 0;
    if (_read) {
        bool ok = false;
        const qint64 stored = _read(QStringLiteral("net_home_n")).toLongLong(&ok);
        if (ok)
            n = stored;
    }
    if (_ownRecord)
        n = std::max<qint64>(n, _ownRecord->n);
    return std::max<qint64>(n, 0);
}

// One above the known count, but at least the clock in seconds, so a device that lost its storage
// still lands above small old numbers. At 1700000000 s a count of 7 gives 1700000000, and a count
// of 1700000005 gives 1700000006. At the cap the number stops growing, and order() falls back to
// the time.
qint64 Homes::nextNumber() const
{
    const qint64 seconds = stelvane::Clock::instance().nowMs() / 1000;
    return std::min<qint64>(std::max(count() + 1, seconds), 4294967295LL);
}

// The addresses for a new record: here first, then the other devices' homes, latest signed first,
// three at most as a record holds no more.
QStringList Homes::addressesFor(const QString &here) const
{
    QStringList out{here};
    const qint64 now = stelvane::Clock::instance().nowMs();
    std::vector<std::pair<qint64, QString>> others;
    for (auto it = _others.begin(); it != _others.end(); ++it) {
        if (now - it.value() >= othersLifeMs)
            continue;
        const auto canonical = canonicalHub(it.key());
        // The same place may be stored in another spelling; without the canonical test it would
        // take up two of the three slots.
        if (it.key() == here || (canonical && *canonical == here))
            continue;
        others.emplace_back(it.value(), it.key());
    }
    std::sort(others.begin(), others.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[at, address] : others) {
        if (out.size() >= 3)
            break;
        out.append(address);
    }
    return out;
}

// Whether signing again would add an address. A full record never counts as short; otherwise a
// fourth home would have _ensure() sign anew each time.
bool Homes::_namesTooFew(const HomeRecord &record, const QString &here) const
{
    if (record.h.size() >= 3)
        return false;
    const QStringList wanted = addressesFor(here);
    return std::any_of(wanted.begin(), wanted.end(), [&](const QString &a) { return !record.names(a); });
}

// Runs jobs in the order of the calls. Each call takes the previous latch from _tail and puts its
// own there before it first suspends. job is taken by value so that the lambda, and with it the
// captures its coroutine reads, lives in this frame until it has finished.
QCoro::Task<> Homes::_queue(std::function<QCoro::Task<>()> job)
{
    auto before = _tail;
    auto done = std::make_shared<stelvane::web::Latch>();
    _tail = done;
    QPointer<Homes> self(this);
    if (before) {
        auto waiting = before->wait();
        co_await std::move(waiting);
    }
    // A throwing job is logged and swallowed, or its latch would stay asleep and block every later
    // job.
    try {
        if (self) {
            auto running = job();
            co_await std::move(running);
        }
    } catch (...) {
        stelvane::logCaught(u"homes", QStringLiteral("a queued step of the home records failed"));
    }
    // Woken even when the object is gone, because later jobs wait on it. The tail is cleared only
    // if no newer job has taken it.
    done->wake();
    if (self && _tail == done)
        _tail.reset();
}

// Goes through the queue because two signings at once could both pick the same nextNumber().
QCoro::Task<> Homes::ensure()
{
    QPointer<Homes> self(this);
    auto queued = _queue([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto t = self->_ensure();
        co_await std::move(t);
    });
    co_await std::move(queued);
}

QCoro::Task<> Homes::_ensure()
{
    const auto hereNow = here();
    if (!hereNow || _disposed || !_signer)
        co_return;
    const QString place = *hereNow;
    const qint64 now = stelvane::Clock::instance().nowMs();
    // During a move the old relay is still attached for a while, and signing for it would undo the
    // move. The block ends when the new place is reached or moveSettlesMs has passed.
    if (_movingTo) {
        if (place != *_movingTo && now - _movingSince <= moveSettlesMs)
            co_return;
        _movingTo.reset();
    }
    // The record stands while it names this place first, is younger than refreshMs and lacks no
    // address that would fit.
    if (_ownRecord && !_ownRecord->h.isEmpty() && _ownRecord->h.first() == place && now - _ownRecord->t < refreshMs &&
        !_namesTooFew(*_ownRecord, place))
        co_return;
    auto making = _make(place);
    co_await std::move(making);
}

// Signs a record with the given place first, then keeps and says it. On failure the earlier record
// stays, _problem holds the sentence for the user, and the result is none.
QCoro::Task<std::optional<HomeRecord>> Homes::_make(QString place)
{
    QPointer<Homes> self(this);
    std::optional<HomeRecord> made;
    try {
        auto signing = HomeRecord::make(_signer, addressesFor(place), nextNumber(), stelvane::Clock::instance().nowMs());
        HomeRecord record = co_await std::move(signing);
        made = record;
    } catch (const stelvane::UserError &e) {
        if (self) {
            _problem = QStringLiteral("Where this account lives could not be signed: ") + e.sentence();
            Q_EMIT changed();
        }
        co_return std::nullopt;
    } catch (const std::exception &e) {
        if (self) {
            _problem = QStringLiteral("Where this account lives could not be signed: ") + QString::fromUtf8(e.what());
            Q_EMIT changed();
        }
        co_return std::nullopt;
    }
    // The object may have been destroyed or disposed of while the signer worked; nothing is stored
    // then.
    if (!self || _disposed)
        co_return std::nullopt;
    _ownRecord = made;
    _problem.reset();
    if (_keep) {
        _keep(QStringLiteral("net_home"), QString::fromUtf8(stelvane::dumpJson(made->toJson())));
        _keep(QStringLiteral("net_home_n"), QString::number(made->n));
    }
    _say({{"dir", "home"}, {"rec", made->toJson()}});
    Q_EMIT changed();
    co_return made;
}

QCoro::Task<> Homes::moveTo(QString address)
{
    QPointer<Homes> self(this);
    auto queued = _queue([self, address]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto t = self->_moveTo(address);
        co_await std::move(t);
    });
    co_await std::move(queued);
}

// Holds on to the answer current at the call, so a later reset of _moveAnswerNow doesn't disturb
// the wait. None means a time-out or no move under way.
QCoro::Task<std::optional<Json>> Homes::_moveAnswer(qint64 withinMs)
{
    auto answer = _moveAnswerNow;
    std::optional<Json> out;
    if (!answer)
        co_return out;
    // The latch is shared with the answer, so it outlives a Homes that goes away.
    std::shared_ptr<stelvane::web::Latch> came(answer, &answer->came);
    auto waiting = wokeWithin(came, withinMs);
    const bool woke = co_await std::move(waiting);
    if (woke)
        out = answer->message;
    co_return out;
}

// Signs a record for the new address and says it over the relay still attached, so that the old
// home learns where the account went. It then waits for the answer, tries once more on "busy", and
// gives beforeLeaving its time. It doesn't switch the carrier itself.
QCoro::Task<> Homes::_moveTo(QString address)
{
    QPointer<Homes> self(this);
    std::optional<QString> target;
    // canonicalHub() takes only ws and wss, so a hosted address is kept as written.
    if (address.trimmed().toLower().startsWith(u"quorvel-relay://"))
        target = address;
    else
        target = canonicalHub(address);
    if (!target || _disposed || !_signer)
        co_return;
    if (_ownRecord && !_ownRecord->h.isEmpty() && _ownRecord->h.first() == *target)
        co_return;
    _movingTo = target;
    _movingSince = stelvane::Clock::instance().nowMs();
    // Must exist before _make() says the record, or a quick answer would find nobody waiting.
    _moveAnswerNow = std::make_shared<MoveAnswer>();
    auto making = _make(*target);
    const std::optional<HomeRecord> made = co_await std::move(making);
    // With the link down there is no answer to wait for; the signed record is stored all the same.
    if (!self || !made || !_up())
        co_return;
    auto first = _moveAnswer(moveAnswerMs);
    const std::optional<Json> answer = co_await std::move(first);
    if (!self)
        co_return;
    // Only "busy" earns a second try. Silence or another refusal doesn't hold up the move.
    if (answer && !(answer->contains("ok") && (*answer)["ok"] == true) && answer->contains("err") &&
        (*answer)["err"] == "busy") {
        // The first latch has already woken and can't wait again.
        _moveAnswerNow = std::make_shared<MoveAnswer>();
        auto pause = stelvane::sleepFor(busyStepMs);
        co_await std::move(pause);
        if (!self)
            co_return;
        _say({{"dir", "home"}, {"rec", made->toJson()}});
        auto second = _moveAnswer(moveAnswerMs);
        co_await std::move(second);
        if (!self)
            co_return;
    }
    _moveAnswerNow.reset();
    if (beforeLeaving) {
        auto done = std::make_shared<stelvane::web::Latch>();
        // Hook and latch are parameters, not captures: the coroutine may outlast this function
        // when the wait times out, and parameters are copied into its own frame.
        auto telling = [](std::function<QCoro::Task<>()> hook, std::shared_ptr<stelvane::web::Latch> done) -> QCoro::Task<> {
            try {
                auto t = hook();
                co_await std::move(t);
            } catch (...) {
                stelvane::logCaught(u"homes", QStringLiteral("the step before leaving the old home failed"));
            }
            done->wake();
        };
        auto running = telling(beforeLeaving, done);
        auto waiting = wokeWithin(done, beforeLeavingMs);
        co_await std::move(waiting);
    }
}

// Takes two kinds of message: "home?" brings the relay's copy of a record, "home" answers one that
// was said. An answer is handled as ok, "old" or "busy"; other errors end here.
void Homes::_heard(const Json &m)
{
    const auto dir = m.contains("dir") && m["dir"].is_string() ? stelvane::toQString(m["dir"].get<std::string>()) : QString();
    if (dir == u"home?") {
        _heardOwn(m);
        return;
    }
    if (dir != u"home")
        return;
    std::optional<QString> account;
    if (m.contains("a") && m["a"].is_string())
        account = stelvane::toQString(m["a"].get<std::string>());
    const bool own = account && *account == _ownId();
    // Any first answer about the own account, good or bad, wakes the waiting move.
    if (own && _moveAnswerNow && !_moveAnswerNow->came.isWoken()) {
        _moveAnswerNow->message = m;
        _moveAnswerNow->came.wake();
    }
    if (m.contains("ok") && m["ok"] == true) {
        if (account)
            _busy.remove(*account);
        // The relay holds a higher number than is known here, so its copy is asked for; it comes
        // back through _heardOwn().
        if (own && m.contains("n") && m["n"].is_number_integer() && count() < m["n"].get<qint64>())
            _say({{"dir", "home?"}, {"a", stelvane::toStd(*account)}});
        return;
    }
    const std::string err = m.contains("err") && m["err"].is_string() ? m["err"].get<std::string>() : std::string();
    // Signs again for the current place, which takes a higher number than the refused record had.
    // It is queued so as not to cross a move or refresh.
    if (err == "old" && own) {
        QPointer<Homes> self(this);
        auto t = _queue([self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            const auto place = self->here();
            if (!place)
                co_return;
            auto making = self->_make(*place);
            co_await std::move(making);
        });
        return;
    }
    if (err == "busy" && account) {
        // The pauses grow by one step each time: busyStepMs, then twice that, then three times.
        // Past mostBusy the count is dropped and nothing more is tried until the record is said
        // again.
        const int times = _busy.value(*account) + 1;
        if (times > mostBusy) {
            _busy.remove(*account);
            return;
        }
        _busy[*account] = times;
        const QString who = *account;
        stelvane::Clock::instance().singleShot(busyStepMs * times, this, [this, who] {
            if (!_up())
                return;
            // The record is looked up when the timer fires, so a newer one goes out in place of
            // the refused one, and a forgotten account sends nothing.
            if (who == _ownId()) {
                if (_ownRecord)
                    _say({{"dir", "home"}, {"rec", _ownRecord->toJson()}});
                return;
            }
            auto it = std::find_if(_given.begin(), _given.end(), [&](const auto &e) { return e.first == who; });
            if (it != _given.end())
                _say({{"dir", "home"}, {"rec", it->second}});
        });
    }
}

// Takes in the relay's copy of the own record, if it is signed by this key and newer than the one
// held.
void Homes::_heardOwn(const Json &m)
{
    if (!m.contains("a") || !m["a"].is_string() || stelvane::toQString(m["a"].get<std::string>()) != _ownId() ||
        !_signer || !m.contains("rec"))
        return;
    const auto record = HomeRecord::check(m["rec"], _signer->id(), QString::fromLatin1(_signer->publicKey().toBase64()));
    if (!record || (_ownRecord && !record->newerThan(*_ownRecord)))
        return;
    // Kept even if the record isn't adopted, so that the next signature gets a higher number.
    if (count() < record->n && _keep)
        _keep(QStringLiteral("net_home_n"), QString::number(record->n));
    // A newer record that names this relay first can serve as the own one unchanged. One that
    // starts elsewhere is another device's home and joins _others.
    if (!record->h.isEmpty() && namesHere({record->h.first()})) {
        _ownRecord = record;
        if (_keep)
            _keep(QStringLiteral("net_home"), QString::fromUtf8(stelvane::dumpJson(record->toJson())));
    } else {
        fromOwnDevice(record->toJson());
    }
    Q_EMIT changed();
}

// Learns another home of this account from a record signed with the same key. Its first address
// goes into _others, and ensure() then signs a record naming both if there is room.
void Homes::fromOwnDevice(const Json &value)
{
    if (!_signer || _disposed)
        return;
    const auto record = HomeRecord::check(value, _signer->id(), QString::fromLatin1(_signer->publicKey().toBase64()));
    if (!record)
        return;
    if (count() < record->n && _keep)
        _keep(QStringLiteral("net_home_n"), QString::number(record->n));
    // Only the first address is the signing device's own place; the rest were added by
    // addressesFor(). check() guarantees at least one.
    const QString first = record->h.first();
    const auto hereNow = here();
    const auto canonical = canonicalHub(first);
    if (hereNow && (first == *hereNow || (canonical && *canonical == *hereNow)))
        return;
    // A repeated or older record changes nothing, so it can't set the time back or cause another
    // signing.
    if (_others.contains(first) && _others.value(first) >= record->t)
        return;
    _others[first] = record->t;
    const qint64 now = stelvane::Clock::instance().nowMs();
    for (auto it = _others.begin(); it != _others.end();) {
        if (now - it.value() >= othersLifeMs)
            it = _others.erase(it);
        else
            ++it;
    }
    if (_keep) {
        Json map = Json::object();
        for (auto it = _others.begin(); it != _others.end(); ++it)
            map[stelvane::toStd(it.key())] = it.value();
        _keep(QStringLiteral("net_home_others"), QString::fromUtf8(stelvane::dumpJson(map)));
    }
    if (_up()) {
        auto t = ensure();
    }
}

// Remembers one record per account, the last one given. It is said at once only if the account
// lives elsewhere; first() repeats it on a new link.
void Homes::give(const Json &record)
{
    if (!record.is_object() || !record.contains("a") || !record["a"].is_string())
        return;
    const QString account = stelvane::toQString(record["a"].get<std::string>());
    auto it = std::find_if(_given.begin(), _given.end(), [&](const auto &e) { return e.first == account; });
    if (it != _given.end())
        it->second = record;
    else
        _given.emplace_back(account, record);
    if (_up() && _elsewhere(record))
        _carrier->sayHandles({{"dir", "home"}, {"rec", record}});
}

// The account's entry in _passedAt goes later, when keptHere() next sweeps it.
void Homes::forget(const QString &account)
{
    _given.erase(std::remove_if(_given.begin(), _given.end(), [&](const auto &e) { return e.first == account; }),
                 _given.end());
}

// The address that names a relay best: the URL on its card, else a hosted address made of its id
// and its via relay, else the URL the carrier dials. A card URL without a canonical form falls
// through to the next choice.
std::optional<QString> Homes::addressOf(const std::optional<HubRelay> &card, const QString &carrierAddress)
{
    if (card && card->url) {
        if (auto canonical = canonicalHub(*card->url))
            return canonical;
    }
    if (card && card->via) {
        if (auto canonical = canonicalHub(*card->via))
            return home_record::hostedAddress(card->id, *canonical);
    }
    return canonicalHub(carrierAddress);
}

std::optional<QString> Homes::here() const
{
    if (!_carrier)
        return std::nullopt;
    return addressOf(_carrier->relay(), _carrier->url());
}

bool Homes::_up() const
{
    return _carrier && _carrier->state() == CarrierState::up;
}

// True when the dialled host is an own-site host and the card names no URL or another own-site
// one. Different own-site hosts then count as the same relay.
bool Homes::_ownRelayByAlias() const
{
    if (!_carrier || !_isOwnSite(hostOfUrl(_carrier->url())))
        return false;
    const auto &card = _carrier->relay();
    return !card || !card->url || _isOwnSite(hostOfUrl(*card->url));
}

// The ownSite hook, when set, replaces the built-in test altogether.
bool Homes::_isOwnSite(const QString &host) const
{
    return ownSite ? ownSite(host) : isSiteHost(host);
}

bool Homes::onOfficial() const
{
    return _carrier && official_relays::officialRelayAt(_carrier->url()).has_value();
}

// The card's address and the dialled URL may differ, so the host is compared with both before the
// alias rule.
bool Homes::_isThisRelay(const QString &host) const
{
    if (!_carrier)
        return false;
    const auto hub = hubOfHost(host);
    if (!hub)
        return false;
    const auto hereNow = here();
    if (hereNow && *hub == *hereNow)
        return true;
    const auto carrierCanonical = canonicalHub(_carrier->url());
    if (carrierCanonical && *hub == *carrierCanonical)
        return true;
    return _ownRelayByAlias() && _isOwnSite(hostOfUrl(*hub));
}

// Wider than _isThisRelay(): from any official relay, an own-site host counts as here too.
bool Homes::isHere(const QString &host) const
{
    if (_isThisRelay(host))
        return true;
    if (!onOfficial())
        return false;
    const auto hub = hubOfHost(host);
    return hub && _isOwnSite(hostOfUrl(*hub));
}

// One matching address is enough, and an empty list gives false. From an official relay, any other
// official relay is in the same network.
bool Homes::sameNetwork(const QStringList &addresses) const
{
    if (namesHere(addresses))
        return true;
    if (!onOfficial())
        return false;
    return std::any_of(addresses.begin(), addresses.end(),
                       [](const QString &a) { return official_relays::officialRelayAt(a).has_value(); });
}

bool Homes::sameNetworkHost(const QString &host) const
{
    if (isHere(host))
        return true;
    if (!onOfficial())
        return false;
    const auto hub = hubOfHost(host);
    return hub && official_relays::officialRelayAt(*hub).has_value();
}

// The default relay's host while another official relay is attached; none when that default is the
// one in use or the relay isn't official.
std::optional<QString> Homes::directoryHost() const
{
    const QString host = official_relays::defaultRelayHost();
    if (!onOfficial() || _isThisRelay(host))
        return std::nullopt;
    return host;
}

// Whether any address means the attached relay: by its own address, the dialled URL, its card id
// or an own-site alias.
bool Homes::namesHere(const QStringList &addresses) const
{
    if (!_carrier)
        return false;
    const auto hereNow = here();
    const auto carrierCanonical = canonicalHub(_carrier->url());
    std::optional<QString> cardId;
    if (_carrier->relay())
        cardId = _carrier->relay()->id;
    const bool byAlias = _ownRelayByAlias();
    for (const auto &a : addresses) {
        const auto canonical = canonicalHub(a);
        if (hereNow && (a == *hereNow || (canonical && *canonical == *hereNow)))
            return true;
        if (carrierCanonical && canonical && *canonical == *carrierCanonical)
            return true;
        // With an empty id the prefix would be the bare scheme and match addresses that name no
        // relay.
        if (cardId && !cardId->isEmpty()) {
            const QString prefix = QStringLiteral("quorvel-relay://") + *cardId;
            if (a == prefix || a.startsWith(prefix + u'?'))
                return true;
        }
        if (byAlias && canonical && _isOwnSite(hostOfUrl(*canonical)))
            return true;
    }
    return false;
}

// False also for a malformed record or without a carrier, so such a record isn't passed on.
bool Homes::_elsewhere(const Json &record) const
{
    if (!record.is_object() || !record.contains("h") || !record["h"].is_array() || !_carrier)
        return false;
    QStringList h;
    for (const auto &entry : record["h"])
        if (entry.is_string())
            h.append(stelvane::toQString(entry.get<std::string>()));
    return !namesHere(h);
}

// What to say first on a link. After a move is signed, the own record names the new place, so the
// old relay isn't offered it here.
std::vector<Json> Homes::first() const
{
    std::vector<Json> out;
    if (_ownRecord && livesHere(*_ownRecord))
        out.push_back({{"dir", "home"}, {"rec", _ownRecord->toJson()}});
    for (const auto &[account, record] : _given)
        if (_elsewhere(record))
            out.push_back({{"dir", "home"}, {"rec", record}});
    return out;
}

// Passes an account's record on again when the carrier reports it kept here, though the record
// says it lives elsewhere. This needs a relay that federates, and happens at most once per
// againAfterMs and account.
void Homes::keptHere(const QString &account)
{
    auto it = std::find_if(_given.begin(), _given.end(), [&](const auto &e) { return e.first == account; });
    if (it == _given.end() || !_up() || !_carrier->relay() || !_carrier->relay()->federates || !_elsewhere(it->second))
        return;
    const qint64 now = stelvane::Clock::instance().nowMs();
    if (_passedAt.contains(account) && now - _passedAt.value(account) < againAfterMs)
        return;
    _passedAt[account] = now;
    // Drops the times of accounts no longer in _given, so the map can't outgrow it.
    for (auto p = _passedAt.begin(); p != _passedAt.end();) {
        const bool given =
            std::any_of(_given.begin(), _given.end(), [&](const auto &e) { return e.first == p.key(); });
        if (given)
            ++p;
        else
            p = _passedAt.erase(p);
    }
    _carrier->sayHandles({{"dir", "home"}, {"rec", it->second}});
}

void Homes::noHome()
{
    if (!_ownRecord || !_up())
        return;
    const qint64 now = stelvane::Clock::instance().nowMs();
    if (_noHomeAt && now - *_noHomeAt < againAfterMs)
        return;
    // Set before the livesHere() test, so the pause runs even when nothing is said.
    _noHomeAt = now;
    if (livesHere(*_ownRecord))
        _carrier->sayHandles({{"dir", "home"}, {"rec", _ownRecord->toJson()}});
}

namespace {

// The answer's home record when it is the found account's own and sound.
std::optional<stelvane::Json> checkedHome(const stelvane::Json &answer, const QString &id, const QString &key)
{
    // A record that fails the check is treated like a missing one: the account is still found,
    // just without a home. The result is rebuilt from the checked fields.
    auto home = answer.find("home");
    if (home == answer.end())
        return std::nullopt;
    const auto record = HomeRecord::check(*home, id, key, stelvane::Clock::instance().nowMs());
    if (!record)
        return std::nullopt;
    return record->toJson();
}

// Whether the key is the id's: a holder whose key isn't its id's is no answer.
bool keyIsTheIds(const QString &id, const QString &key)
{
    const auto bytes = stelvane::base64Strict(key.toLatin1());
    return bytes && stelvane::crypto::NetCrypto::idOf(*bytes) == id;
}

} // namespace

// Asks the own relay first if it federates, and dials the host directly only when dial is true.
// None means no usable holder was found; a refusal or a failed ask throws HomeError with a
// sentence for the user.
QCoro::Task<std::optional<FoundOnRelay>> Homes::whois(QString name, QString host, bool dial)
{
    const auto hub = hubOfHost(host);
    if (!hub)
        throw HomeError(u'"' + host + QStringLiteral("\" isn't a relay's address."));
    if (!dialableRelayHost(host))
        throw HomeError(u'"' + host +
                        QStringLiteral("\" isn't a relay this app can ask: a relay's address is a name on the "
                                       "internet, on the usual port."));
    QPointer<Homes> self(this);
    QPointer<HubCarrier> carrier = _carrier;
    if (_up() && carrier->relay() && carrier->relay()->federates) {
        auto asking = _askOwn(carrier, name, host);
        const std::optional<Json> answer = co_await std::move(asking);
        // The network stopped meanwhile: nothing more is asked for it.
        if (!self)
            co_return std::nullopt;
        if (answer) {
            const Json &m = *answer;
            if (stelvane::jsonText(m, "dir") == QStringLiteral("err"))
                throw HomeError(stelvane::jsonText(m, "err").value_or(QStringLiteral("That did not work.")));
            const auto id = stelvane::jsonText(m, "id"), key = stelvane::jsonText(m, "key");
            if (id && key) {
                if (!keyIsTheIds(*id, *key))
                    co_return std::nullopt;
                FoundOnRelay found;
                found.id = *id;
                found.key = *key;
                found.home = checkedHome(m, *id, *key);
                found.here = stelvane::jsonBool(m, "here");
                found.talks = true;
                co_return found;
            }
            // Without a reason, the relay's answer is a plain "nobody" and ends the lookup. "off"
            // and "refused" throw; any other reason, like a time-out, goes on to the direct way.
            const auto why = stelvane::jsonText(m, "why");
            if (!why)
                co_return std::nullopt;
            if (*why == u"off")
                throw HomeError(QStringLiteral("Your relay doesn't pass messages to ") + host + u'.');
            if (*why == u"refused")
                throw HomeError(host + QStringLiteral(" doesn't take messages from your relay."));
        }
    }
    if (!dial)
        throw HomeError(host + QStringLiteral(" can't be asked through your relay just now."));
    std::optional<WhoisAnswer> direct;
    try {
        auto asking = whoisAt(_wayOut.data(), *hub, name);
        direct = co_await std::move(asking);
    } catch (const RelayAskError &e) {
        throw HomeError(e.sentence());
    }
    if (!direct)
        co_return std::nullopt;
    FoundOnRelay found;
    found.id = direct->id;
    found.key = direct->key;
    // Wrapped in an object because checkedHome() looks under the key "home". On this way
    // found.here stays false, as the own relay didn't answer.
    if (direct->home)
        found.home = checkedHome(Json{{"home", *direct->home}}, direct->id, direct->key);
    found.talks = direct->talks;
    co_return found;
}

QCoro::Task<std::optional<Json>> Homes::_askOwn(QPointer<HubCarrier> carrier, QString name, QString host)
{
    if (!carrier)
        co_return std::nullopt;
    // Both sides are tidied before comparing, so a reply that spells the name differently still
    // matches.
    const QString tidied = me::tidyHandle(name);
    auto answer = std::make_shared<stelvane::Pending<Json>>();
    // Listening before asking: the answer may come at once.
    const auto heard = QObject::connect(carrier.data(), &HubCarrier::handles, carrier.data(), [answer, tidied, host](const Json &m) {
        // Several messages may match; the first one settles the answer. An error about "whois" is
        // matched by host alone, as its name isn't looked at.
        if (answer->done)
            return;
        const auto dir = stelvane::jsonText(m, "dir");
        if (stelvane::jsonText(m, "at") != host)
            return;
        const auto named = stelvane::jsonText(m, "name");
        if ((dir == u"whois" && named && me::tidyHandle(*named) == tidied) ||
            (dir == u"err" && stelvane::jsonText(m, "about") == u"whois"))
            answer->complete(m);
    });
    std::optional<Json> out;
    Json ask = Json::object();
    ask["dir"] = "whois";
    ask["name"] = stelvane::toStd(name);
    ask["at"] = stelvane::toStd(host);
    // Cancelled however the wait ends.
    const auto cancel = qScopeGuard([heard] { QObject::disconnect(heard); });
    // If the question can't be sent there is nothing to wait for, and the result is none at once,
    // which sends whois() on to its direct way.
    if (carrier->sayHandles(ask)) {
        auto answered = stelvane::outcome<Json>(answer);
        auto waiting = stelvane::within<Json>(askOwnMs, std::move(answered));
        out = co_await std::move(waiting);
        // Ends the wait left running after a time-out.
        answer->fail(std::make_exception_ptr(HomeError(QStringLiteral("The relay didn't answer."))));
    }
    co_return out;
}

} // namespace quorvel
