#pragma once

// The client of the marketplace service under a relay hub's address. One
// client per use: it holds no connection between calls, only the time of
// its last signed request, so that its signed times never repeat.

#include "quorvel_messaging/market/market_records.h"
#include "quorvel_messaging/market/market_review.h"
#include "quorvel_messaging/market/plugin_report.h"
#include "stelvane_base/user_error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {
class Net;
}

namespace quorvel::market {

class MarketError : public stelvane::UserError {
public:
    MarketError(QString code, QString message, int status = 0, QList<PackIssue> issues = {});

    const QString &code() const { return _code; }
    const QString &message() const { return sentence(); }
    int status() const { return _status; }
    const QList<PackIssue> &issues() const { return _issues; }

    static MarketError unreachable(int status = 0);

private:
    QString _code;
    int _status = 0;
    QList<PackIssue> _issues;
};

struct MarketAnswer {
    QByteArray body;
    QMap<QString, QString> headers; // lower-case names
    int status = 0;
};

struct MarketAsk {
    std::optional<stelvane::Json> body;
    QMap<QString, QString> headers;
    // Given: the call is signed, and this is the sentence when no identity is held.
    std::optional<QString> who;
    std::shared_ptr<stelvane::crypto::NetSigner> signer;
    qint64 answerMs = 20000;
};

class MarketApi {
public:
    static constexpr qint64 kJsonCap = 2097152;
    static constexpr qint64 kCatalogCap = 8388608;
    static constexpr qint64 kPackageCap = 262144;
    static constexpr qint64 kShotCap = 1048576;
    static constexpr qint64 kSealedCap = 16777216;

    MarketApi(QString hub, std::shared_ptr<stelvane::crypto::NetSigner> signer);

    // The client for now: the relay in use when it is one of the network's
    // own hosts, else the default hub; the relay carrier's signer.
    static MarketApi live(const Net &net, const QString &defaultHub);
    MarketApi at(QString hub) const;

    const QString &hub() const { return _hub; }
    const std::shared_ptr<stelvane::crypto::NetSigner> &signer() const { return _signer; }
    qint64 lastSignedMs() const { return *_lastSigned; }

    // Sentences for a call that needs an identity.
    static QString reviewing();
    static QString submitting();
    static QString reporting();

    // None for 304.
    QCoro::Task<std::optional<Catalog>> catalog(std::optional<QString> etag);
    QCoro::Task<std::optional<RevokedList>> revoked();
    QCoro::Task<QByteArray> package(QString sha256);
    QCoro::Task<QByteArray> shot(QString sha256);
    // package: the base64 text of the package bytes.
    QCoro::Task<void> check(QString package);
    QCoro::Task<MyMarket> mine();
    QCoro::Task<stelvane::Json> submission(QString sid);
    QCoro::Task<QByteArray> submissionPackage(QString sid);
    // One screenshot of a submission, by its place; who: the sentence without identity.
    QCoro::Task<QByteArray> submissionShot(QString sid, int index, QString who);
    QCoro::Task<stelvane::Json> reviewQueue();
    QCoro::Task<stelvane::Json> reviewItem(QString sid);
    QCoro::Task<QList<ReportView>> reports();
    // POST "abuse" with {"sealed": sealed}, signed with the reporting
    // sentence by signer (the client's when none); the answer's "id" or "".
    QCoro::Task<QString> reportPerson(QString sealed, std::shared_ptr<stelvane::crypto::NetSigner> signer = nullptr);
    // POST reports/<rid> and abuse/<rid> with {"done": true}.
    QCoro::Task<void> resolveReport(QString rid);
    QCoro::Task<void> resolveSealedReport(QString rid);
    // POST review/<sid> with a decision's JSON; the submission's new row.
    QCoro::Task<stelvane::Json> decide(QString sid, stelvane::Json decision);
    QCoro::Task<QList<SealedReportRow>> sealedReports();

    // --- the reviewer's listing, withdrawal and block, and plug-in reports ---
    // POST plugins/<id>/listing {"listed"[, "note"]}.
    QCoro::Task<PluginState> setListed(QString id, bool listed, std::optional<QString> note = std::nullopt);
    // POST plugins/<id>/revoke with the signed revocation.
    QCoro::Task<PluginState> revoke(QString id, stelvane::plugin_kit::PackRevocation revocation);
    // POST developers/<dev>/block {"blocked"[, "note"][, "unlist": true]}.
    QCoro::Task<DeveloperView> block(QString dev, bool blocked, std::optional<QString> note, bool unlist);
    // POST report; the answer's id, "" without one. signer: none signs with the client's.
    QCoro::Task<QString> report(PluginReport report,
                                std::shared_ptr<stelvane::crypto::NetSigner> signer = nullptr);
    // The developer's requests: a submission sent (answered in 60 s), one
    // withdrawn from review (an approved plug-in is taken off or listed
    // again through setListed).
    QCoro::Task<stelvane::Json> submit(stelvane::Json request);
    QCoro::Task<stelvane::Json> withdraw(QString sid);

    // The request primitives every call goes through.
    QCoro::Task<MarketAnswer> ask(QByteArray method, QStringList segments, qint64 cap, MarketAsk options = {});
    QCoro::Task<stelvane::Json> askJson(QByteArray method, QStringList segments, QString who,
                                        std::optional<stelvane::Json> body = std::nullopt, qint64 cap = kJsonCap);
    QCoro::Task<QByteArray> askBytes(QStringList segments, qint64 cap, std::optional<QString> who = std::nullopt);
    static stelvane::Json decode(const MarketAnswer &answer);

    static QString signedText(const QByteArray &method, const QByteArray &path, qint64 time,
                              const QString &bodyDigest);

private:
    QString _hub;
    std::shared_ptr<stelvane::crypto::NetSigner> _signer;
    // Shared by the copies of one client (its calls may be in flight at once).
    std::shared_ptr<qint64> _lastSigned;
};

// The service URL for a hub address and one call's segments; throws
// MarketError "not_https".
QUrl marketUrlFor(const QString &address, const QStringList &segments = {});
// An address a pack may be fetched from, under the same rule: https, or
// http to this machine's loopback; none for anything else.
std::optional<QUrl> packLinkFor(const QString &address);

} // namespace quorvel::market
