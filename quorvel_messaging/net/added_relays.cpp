/*
 * Keeps the user's own list of relay addresses and what the latest check found out about each. The
 * list lives behind _readList and _writeList and is parsed afresh on each use, while statuses are
 * held only in memory. add checks a relay before listing it, and refresh checks the whole list at
 * once. Both wait on the network, so they look again at whether the object still exists before
 * touching it.
 */
#include "quorvel_messaging/net/added_relays.h"

#include "quorvel_messaging/net/choice_store.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_relays.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QPointer>

namespace quorvel {

namespace {

// A relay that does not answer keeps the place known before, so a failed check does not drop it
// from placed. One that answers takes the new place, even if that is empty.
AddedRelayStatus statusFrom(const RelayCheck &check, const std::optional<RelayPlace> &before, const QDateTime &at) {
    AddedRelayStatus s;
    s.answers = !check.problem;
    if (s.answers && check.tookMs)
        s.ms = *check.tookMs;
    s.linked = check.relay && check.relay->federates;
    s.checkedAt = at;
    s.place = s.answers ? check.place : before;
    return s;
}

} // namespace

AddedRelays::AddedRelays(std::function<QString()> readList, std::function<void(const QString &)> writeList,
                         Check check, QObject *parent)
    : QObject(parent), _readList(std::move(readList)), _writeList(std::move(writeList)), _check(std::move(check)) {}

AddedRelays::~AddedRelays() = default;

// Text that is not a JSON array gives an empty list. Entries are tidied before comparison, so two
// spellings with the same tidy form count once.
QStringList AddedRelays::urls() const {
    QStringList out;
    const auto json = stelvane::parseJson(_readList().toUtf8());
    if (!json || !json->is_array())
        return out;
    for (const auto &item : *json) {
        if (!item.is_string())
            continue;
        const auto tidy = relay_choice::tidyRelayAddress(stelvane::toQString(item.get<std::string>()));
        if (!tidy || tidy->isEmpty() || out.contains(*tidy))
            continue;
        out << *tidy;
    }
    return out;
}

std::optional<AddedRelayStatus> AddedRelays::statusOf(const QString &url) const {
    for (const auto &[u, s] : _statuses)
        if (u == url)
            return s;
    return std::nullopt;
}

std::vector<PlacedRelay> AddedRelays::placed() const {
    std::vector<PlacedRelay> out;
    for (const QString &url : urls()) {
        const auto s = statusOf(url);
        if (s && s->place)
            out.push_back(PlacedRelay{*s->place, url});
    }
    return out;
}

// Gives a sentence for the user on failure, and nullopt when the relay was added or was already
// listed.
QCoro::Task<std::optional<QString>> AddedRelays::add(QString address) {
    const auto tidy = relay_choice::tidyRelayAddress(address);
    if (!tidy || tidy->isEmpty())
        co_return QStringLiteral("That isn't a relay server's address. It looks like relay.example.com or "
                                 "wss://relay.example.com/hub.");
    if (market_api::marketIsOwn(*tidy) || official_relays::officialRelayAt(*tidy))
        co_return QStringLiteral("That's one of Stelvane's own relays, already listed.");
    if (urls().contains(*tidy))
        co_return std::nullopt;
    // The sentence spells out 20, so it must change whenever most does.
    if (urls().size() >= most)
        co_return QStringLiteral("You can keep 20 relays here. Remove one to add another.");
    QPointer<AddedRelays> self(this);
    auto checking = _check(*tidy);
    const RelayCheck check = co_await std::move(checking);
    // The object may have been deleted during the wait; from here on, members may be used only if
    // it is still there.
    if (!self)
        co_return std::nullopt;
    if (check.problem) {
        QString problem = *check.problem;
        co_return problem;
    }
    const AddedRelayStatus s = statusFrom(check, std::nullopt, stelvane::Clock::instance().now());
    bool found = false;
    for (auto &[u, old] : _statuses)
        if (u == *tidy) {
            old = s;
            found = true;
        }
    if (!found)
        _statuses.emplace_back(*tidy, s);
    // Read again because another add or remove may have changed the list during the wait. The
    // status is already stored, so handlers of changed can find it.
    QStringList list = urls();
    if (!list.contains(*tidy))
        list << *tidy;
    _keep(list);
    co_return std::nullopt;
}

// The address must be in the tidied form that urls gives; one not found changes nothing and sends
// no signal.
void AddedRelays::remove(const QString &address) {
    QStringList list = urls();
    const qsizetype i = list.indexOf(address);
    if (i < 0)
        return;
    list.removeAt(i);
    std::erase_if(_statuses, [&](const auto &e) { return e.first == address; });
    _keep(list);
}

void AddedRelays::_keep(const QStringList &list) {
    stelvane::Json array = stelvane::Json::array();
    for (const QString &u : list)
        array.push_back(stelvane::toStd(u));
    // Written before the signal, because handlers that call urls read the list back through
    // _readList.
    _writeList(QString::fromUtf8(stelvane::dumpJson(array)));
    Q_EMIT changed();
}

QCoro::Task<void> AddedRelays::refresh() {
    // A call during a running pass returns at once and does not wait for that pass.
    if (_refreshing)
        co_return;
    const QStringList list = urls();
    if (list.isEmpty())
        co_return;
    _refreshing = true;
    QPointer<AddedRelays> self(this);
    const QDateTime at = stelvane::Clock::instance().now();
    auto checks = std::make_shared<std::vector<RelayCheck>>(list.size());
    auto left = std::make_shared<int>(int(list.size()));
    auto done = std::make_shared<stelvane::web::Latch>();
    // Everything comes in as a parameter because a coroutine keeps its parameters in its own
    // frame, while a lambda's captures would be lost with the lambda.
    auto one = [](Check check, QString url, std::shared_ptr<std::vector<RelayCheck>> checks, int i,
                  std::shared_ptr<int> left, std::shared_ptr<stelvane::web::Latch> done) -> QCoro::Task<void> {
        // A check that throws must still reach the countdown, or the wait below would never end.
        // With three relays, left goes 3, 2, 1, 0 and the last one wakes the latch.
        try {
            auto checking = check(url);
            (*checks)[size_t(i)] = co_await std::move(checking);
        } catch (const stelvane::UserError &e) {
            (*checks)[size_t(i)] = RelayCheck::failed(e.sentence());
        } catch (const std::exception &e) {
            (*checks)[size_t(i)] = RelayCheck::failed(QString::fromUtf8(e.what()));
        }
        if (--*left == 0)
            done->wake();
    };
    std::vector<QCoro::Task<void>> running;
    for (int i = 0; i < list.size(); ++i)
        running.push_back(one(_check, list[i], checks, i, left, done));
    co_await done->wait();
    if (!self)
        co_return;
    for (int i = 0; i < list.size(); ++i) {
        const auto before = statusOf(list[i]);
        std::optional<RelayPlace> place;
        if (before)
            place = before->place;
        const AddedRelayStatus s = statusFrom((*checks)[size_t(i)], place, at);
        bool found = false;
        for (auto &[u, old] : _statuses)
            if (u == list[i]) {
                old = s;
                found = true;
            }
        if (!found)
            _statuses.emplace_back(list[i], s);
    }
    // Cleared before the signal so that a handler can start a new refresh.
    _refreshing = false;
    Q_EMIT changed();
}

// Shows the port only when it is not the scheme's usual one: under wss, 443 is dropped and 8443 is
// shown, while under ws, 80 is dropped. An address without a readable host comes back unchanged.
QString AddedRelays::hostOf(const QString &address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return address;
    const int fallback = url.scheme().toLower() == u"ws" ? 80 : 443;
    if (url.port() != -1 && url.port() != fallback)
        return url.host() + u':' + QString::number(url.port());
    return url.host();
}

void AddedRelays::addListener() { _watch.add(); }

void AddedRelays::removeListener() { _watch.remove(); }

} // namespace quorvel
