#pragma once

// The marketplace state of the process: the stored catalogue, its refresh,
// the revocations taken in, the approvals verified against the review keys
// this build trusts, the listings built from them, and the package and
// screenshot caches. The client root makes one and hands it on.

#include "quorvel_messaging/market/listing_plugin.h"
#include "quorvel_messaging/market/market_api.h"
#include "quorvel_messaging/market/market_drafts.h"
#include "quorvel_messaging/market/market_mine.h"
#include "quorvel_messaging/plugins/installed_plugins.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <list>
#include <memory>

namespace stelvane {
template <typename T>
struct Pending;
}

namespace quorvel::market {

struct MarketProblem {
    qint64 atMs = 0;
    QString reason; // "off", "unreachable" or "untrusted"
};

struct MarketSetup {
    QString defaultHub;
    QStringList trustedKeys;
    QString appVersion = QStringLiteral("0.13.62");
    // The usernames offered the review console.
    QStringList reviewers;
    // The client for now; none: a client of the default hub without identity.
    std::function<MarketApi()> live;
    // The spaces' signer, which signs a report when the client has none.
    std::function<std::shared_ptr<stelvane::crypto::NetSigner>()> spacesSigner;
    // This computer has no texts of its own to sort (always so on the console).
    bool noTexts = true;
    // Counts a usage event with its details; none counts nothing.
    std::function<void(const QString &, const stelvane::Json &)> count;

    // This build's settings: the maker's main relay and the built-in review keys.
    static MarketSetup builtIn();
};

// One approval to check, as the worker sees it.
struct ApprovalCheck {
    stelvane::plugin_kit::PackApproval approval;
    QString plugin;
    QSet<QString> retired;
    QString sha256;
    QString version;
};

class MarketState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostCandidates = 200;
    static constexpr qint64 kQuietMs = 600000;
    static constexpr qint64 kMostHeldBytes = 67108864;
    static constexpr qint64 kMostFileBytes = 67108864;
    static constexpr int kMostShots = 24;

    MarketState(InstalledPlugins &installed, MarketSetup setup, QObject *parent = nullptr);
    ~MarketState() override;

    QCoro::Task<void> refresh(bool force = false);
    void opened();

    QList<std::shared_ptr<ListingPlugin>> listings() const { return _listings; }
    std::shared_ptr<ListingPlugin> listingOf(const QString &packId) const;
    int checking() const { return _checking; }
    std::optional<MarketProblem> problem() const { return _problem; }
    const std::optional<Catalog> &catalogue() const { return _catalogue; }
    const QString &folder() const { return _folder; }
    MarketApi api() const;
    QString defaultServiceUrl() const;
    int reviewQueueCount() const { return _reviewQueueCount; }
    // Whether a review queue was read in this run.
    bool reviewQueueKnown() const { return _reviewQueueKnown; }
    const QStringList &reviewers() const { return _setup.reviewers; }
    // The review keys this build trusts (a test key in tests).
    const QStringList &trustedKeys() const { return _setup.trustedKeys; }
    void reviewQueueRead(int count);
    // None on this console: no store pack is ever installed.
    QList<std::pair<InstalledPack, std::shared_ptr<ListingPlugin>>> updates() const;

    QCoro::Task<std::optional<QByteArray>> shotOf(QString sha256);
    QCoro::Task<std::optional<QByteArray>> packageOf(MarketApi api, CatalogEntry entry, bool keep = true);
    std::optional<QByteArray> heldOf(const QString &sha256);
    void hold(const QString &sha256, const QByteArray &bytes);
    qint64 heldBytes() const { return _heldBytes; }
    QString packageFile(const QString &sha256) const;
    void keepPackage(const QString &path, const QByteArray &bytes);

    // The developer's own view and the submit screen's drafts.
    MarketMine &mine() { return *_mine; }
    MarketDrafts &drafts() { return *_drafts; }
    // A submission the marketplace just took: booked as seen in the own view.
    void submitted(const stelvane::Json &answer) { _mine->submitted(answer); }

    // Adding a listed plug-in: fetched (or taken from the caches), its
    // SHA-256 checked against the listing, then handed with its approval to
    // the installer, which checks them again. One at a time per pack.
    bool adding(const QString &packId) const { return _adding.contains(packId); }
    QCoro::Task<PackOutcome> install(std::shared_ptr<ListingPlugin> listing);
    bool noTexts() const { return _setup.noTexts; }
    // What signs a report sent through `client`: none for the client's own
    // signer, else the spaces' signer, when there is one.
    std::shared_ptr<stelvane::crypto::NetSigner> reportSigner(const MarketApi &client) const
    {
        if (client.signer() || !_setup.spacesSigner)
            return nullptr;
        return _setup.spacesSigner();
    }
    void count(const QString &event, const stelvane::Json &details) const;

    // On a worker of its own; one answer per item, in order.
    static QCoro::Task<QList<bool>> verifyApprovals(QList<ApprovalCheck> batch, QStringList trusted);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> _refresh();
    QCoro::Task<void> _takeRevoked(MarketApi api);
    QCoro::Task<void> _check(MarketApi api, Catalog catalogue);
    QCoro::Task<QList<CatalogEntry>> _verified(QList<CatalogEntry> entries, QSet<QString> retired);
    QCoro::Task<QList<std::pair<CatalogEntry, QByteArray>>> _fetchAll(MarketApi api, QList<CatalogEntry> entries);
    QSet<QString> _verifiedSet() const;
    std::optional<QString> _approvalProblem(const CatalogEntry &entry, const QSet<QString> &retired) const;
    bool _newer(const std::optional<QString> &version) const;
    void _leaveOut(const CatalogEntry &entry, const QString &reason) const;
    void _write(const QString &name, const QByteArray &bytes) const;
    void _log(const QString &line) const;

    InstalledPlugins &_installed;
    MarketSetup _setup;
    QString _folder;
    std::optional<Catalog> _catalogue;
    QList<std::shared_ptr<ListingPlugin>> _listings;
    int _checking = 0;
    std::optional<MarketProblem> _problem;
    bool _wanted = false;
    std::optional<qint64> _lastRefreshMs;
    std::shared_ptr<stelvane::Pending<bool>> _running;
    int _reviewQueueCount = 0;
    bool _reviewQueueKnown = false;

    std::list<std::pair<QString, QByteArray>> _held; // least recent first
    qint64 _heldBytes = 0;
    std::list<std::pair<QString, QByteArray>> _shots;
    std::unique_ptr<MarketMine> _mine;
    std::unique_ptr<MarketDrafts> _drafts;
    QSet<QString> _adding;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel::market
