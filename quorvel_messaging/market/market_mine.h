#pragma once

// The developer's own view of the marketplace: their submissions and
// plug-ins as last read, what they have already been shown (mine.json in the
// market folder), and the notices for what changed since.

#include "quorvel_messaging/market/market_api.h"
#include "quorvel_messaging/market/market_records.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel::market {

struct PackNotice {
    QString kind = QStringLiteral("submission");
    QString plugin;
    QString text;
};

class MarketMine : public QObject {
    Q_OBJECT
public:
    // live: the client for now; catalogue: the stored catalogue, or none.
    MarketMine(QString marketFolder, std::function<MarketApi()> live,
               std::function<const std::optional<Catalog> &()> catalogue, QObject *parent = nullptr);
    ~MarketMine() override;

    // Reads the own view and tells what changed; none on any failure.
    QCoro::Task<std::optional<MyMarket>> readMine();
    // A view a screen read: taken without telling.
    void seenMine(const MyMarket &view);
    // A submission just sent: first in the own view; in mine.json its
    // status is booked as seen and every other entry kept.
    void submitted(const stelvane::Json &submission);
    const std::optional<MyMarket> &view() const { return _view; }
    // Whether a refresh should read the own view.
    bool mineWanted() const;
    std::optional<QString> currentVersionOf(const QString &packId) const;

    // The sentence for a submission whose status changed, or none.
    static std::optional<QString> toldOf(const stelvane::Json &submission);

Q_SIGNALS:
    void changed();
    void notice(const quorvel::market::PackNotice &notice);

private:
    struct Seen {
        QHash<QString, QString> seen;    // submission id → status
        QHash<QString, QString> plugins; // pack id → listing word
    };
    std::optional<Seen> _stored() const;
    std::optional<stelvane::Json> _storedJson() const;
    void _write(const stelvane::Json &file) const;
    void _heardMine(const MyMarket &view, bool tell);

    QString _folder;
    std::function<MarketApi()> _live;
    std::function<const std::optional<Catalog> &()> _catalogue;
    std::optional<MyMarket> _view;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel::market
