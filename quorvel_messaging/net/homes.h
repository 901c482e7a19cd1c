#pragma once

#include "quorvel_messaging/net/home_record.h"
#include "quorvel_messaging/net/tunnel.h"
#include "stelvane_base/json.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

class HubCarrier;

namespace home_record {

// "quorvel-relay://" + relay id + "?via=" + the via URL, query-encoded.
QString hostedAddress(const QString &relayId, const QString &via);

} // namespace home_record

// Where accounts live, as far as the linked relay is concerned: this
// device's own home record, the records given for other accounts, and what
// the relay is told of them.
class Homes : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 againAfterMs = 60000;

    explicit Homes(QObject *parent = nullptr);

    // Attaches the relay carrier and installs its hooks (none: detached).
    void attach(HubCarrier *carrier);
    HubCarrier *carrier() const { return _carrier; }

    void setOwnRecord(std::optional<HomeRecord> record) { _ownRecord = std::move(record); }
    const std::optional<HomeRecord> &ownRecord() const { return _ownRecord; }
    // Keeps a record given for another account (its JSON form), by its "a".
    void give(const stelvane::Json &record);
    void forget(const QString &account);

    // How the linked relay's own address is written.
    static std::optional<QString> addressOf(const std::optional<HubRelay> &card, const QString &carrierAddress);
    std::optional<QString> here() const;
    bool namesHere(const QStringList &addresses) const;
    bool livesHere(const HomeRecord &record) const { return namesHere(record.h); }

    // Whether a host is one of the network's own site hosts; none: no host is.
    std::function<bool(const QString &host)> ownSite;

    // The carrier's hook bodies.
    std::vector<stelvane::Json> first() const;
    void keptHere(const QString &account);
    void noHome();

private:
    bool _up() const;
    bool _ownRelayByAlias() const;
    bool _elsewhere(const stelvane::Json &record) const;
    bool _isOwnSite(const QString &host) const { return ownSite && ownSite(host); }

    QPointer<HubCarrier> _carrier;
    std::optional<HomeRecord> _ownRecord;
    std::vector<std::pair<QString, stelvane::Json>> _given; // in the order given
    QHash<QString, qint64> _passedAt;
    std::optional<qint64> _noHomeAt;
};

} // namespace quorvel
