#include "quorvel_messaging/net/homes.h"

#include "quorvel_messaging/net/hub_carrier.h"
#include "stelvane_base/clock.h"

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

Homes::Homes(QObject *parent) : QObject(parent) {}

void Homes::attach(HubCarrier *carrier)
{
    _carrier = carrier;
    if (!carrier)
        return;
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
}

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
}

void Homes::forget(const QString &account)
{
    _given.erase(std::remove_if(_given.begin(), _given.end(), [&](const auto &e) { return e.first == account; }),
                 _given.end());
}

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

bool Homes::_ownRelayByAlias() const
{
    if (!_carrier || !_isOwnSite(hostOfUrl(_carrier->url())))
        return false;
    const auto &card = _carrier->relay();
    return !card || !card->url || _isOwnSite(hostOfUrl(*card->url));
}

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

void Homes::keptHere(const QString &account)
{
    auto it = std::find_if(_given.begin(), _given.end(), [&](const auto &e) { return e.first == account; });
    if (it == _given.end() || !_up() || !_carrier->relay() || !_carrier->relay()->federates || !_elsewhere(it->second))
        return;
    const qint64 now = stelvane::Clock::instance().nowMs();
    if (_passedAt.contains(account) && now - _passedAt.value(account) < againAfterMs)
        return;
    _passedAt[account] = now;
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
    _noHomeAt = now;
    if (livesHere(*_ownRecord))
        _carrier->sayHandles({{"dir", "home"}, {"rec", _ownRecord->toJson()}});
}

} // namespace quorvel
