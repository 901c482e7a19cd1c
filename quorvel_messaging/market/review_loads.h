#pragma once

// What the review console's and the developer's screens load, each as a
// small state object the screen owns: when the screen goes, its state goes,
// and work that completes later changes nothing.

#include "quorvel_messaging/market/abuse_report.h"
#include "quorvel_messaging/market/market_api.h"
#include "quorvel_messaging/market/market_review.h"
#include "quorvel_messaging/market/pack_consent.h"
#include "quorvel_messaging/plugins/pack/plugin_pack.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel::market {

class MarketState;

// A failure that is no MarketError, as the page shows it; logged under "market".
MarketError brokenRead(const char *where, const std::exception &e);

// One submission under review.
class ReviewItemState : public QObject {
    Q_OBJECT
public:
    static constexpr int kIconSide = 512;

    ReviewItemState(MarketApi api, QString sid, QString appVersion = QStringLiteral("0.13.62"),
                    QObject *parent = nullptr);
    ~ReviewItemState() override;

    const QString &sid() const { return _sid; }
    MarketApi &api() { return _api; }

    // Loads the item and what comes of it; pictures and diffs follow on their own.
    QCoro::Task<void> read();

    std::optional<ReviewItem> item;
    // Items read so far: what was worked out from one read is the same until the next.
    int reads = 0;
    std::optional<MarketError> error;
    QByteArray packageBytes;
    QString packageDigest;
    bool sentCanonical = false;
    std::optional<PackParse> parse;
    std::shared_ptr<const PluginPack> previousPack;
    std::optional<QString> previousDigest;
    bool withdrawPreviousToo = false;
    std::optional<QString> pretty;
    // Worked out with the read, off the page's thread: the file's lines as
    // shown, what to look at closely in the pack and how that changed since
    // the previous version, and what the pack gained over it.
    QStringList fileLines;
    QStringList risky;
    std::optional<QStringList> riskySince;
    std::optional<PackGrowth> grew;
    std::optional<QStringList> sincePrevious;
    std::optional<QStringList> sinceAsked;
    // The lines of each diff the page shows (changes with their context).
    std::optional<QStringList> sincePreviousShown;
    std::optional<QStringList> sinceAskedShown;
    bool previousTooDifferent = false;
    bool askedTooDifferent = false;
    bool comparing = false;
    QHash<int, QImage> pictures;
    QHash<int, QString> pictureNotes;
    QSet<int> picturesFailed;
    QSet<int> picturesAsked;
    QSet<int> picturesDone; // fetched, whatever came of it
    std::optional<QImage> icon;
    std::optional<QByteArray> iconBytes;

    // The decision being sent ("start", "approve", "changes", "reject"), the
    // one kept to send again, and whether the last send didn't reach.
    std::optional<QString> deciding;
    std::optional<stelvane::Json> held;
    bool unreachable = false;
    bool heldForSignIn = false;

    struct Outcome {
        QString words;        // toasted
        bool danger = false;
        bool done = false;    // the page reads again
    };
    // Sends a decision once; a refusal that asks for a sign-in or didn't
    // reach keeps it in `held`, signed as it is.
    QCoro::Task<Outcome> decide(stelvane::Json decision);
    // Signs the approval (and the withdrawal of the previous version when
    // chosen and checked here) with the client's signer, then sends it.
    QCoro::Task<Outcome> approve(QString note, std::function<qint64()> nowMs);
    static stelvane::Json decisionJson(const QString &kind, const QString &note,
                                       const std::optional<stelvane::plugin_kit::PackApproval> &approval = {},
                                       const QList<stelvane::plugin_kit::PackRevocation> &revokes = {});

    std::shared_ptr<const PluginPack> pack() const;
    // The package is the one the submission names.
    bool packageIsListed() const;
    void setWithdrawPreviousToo(bool on);

    // Both diffs on a worker; a side without lines gives none.
    static QCoro::Task<std::pair<std::optional<QStringList>, std::optional<QStringList>>>
    diffBoth(std::optional<QStringList> previous, std::optional<QStringList> asked, QStringList current);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> _pictures(QStringList digests);
    QCoro::Task<void> _iconOf(std::optional<QByteArray> bytes);
    QCoro::Task<void> _diffs();

    MarketApi _api;
    QString _sid;
    QString _appVersion;
};

class ReviewQueueState : public QObject {
    Q_OBJECT
public:
    ReviewQueueState(MarketApi api, QPointer<MarketState> market, QObject *parent = nullptr);

    // Completes with the error it met, or none; a failed reload keeps the last queue.
    QCoro::Task<std::optional<MarketError>> read();

    std::optional<ReviewQueue> queue;
    bool loading = false;
    std::optional<MarketError> error;

Q_SIGNALS:
    void changed();

private:
    MarketApi _api;
    QPointer<MarketState> _market;
};

class ReportsState : public QObject {
    Q_OBJECT
public:
    explicit ReportsState(MarketApi api, QObject *parent = nullptr);

    QCoro::Task<void> read();
    // Marked done in place, without a reload.
    void markedDone(const QString &rid, qint64 atMs);

    std::optional<QList<ReportView>> reports;
    std::optional<MarketError> error;

Q_SIGNALS:
    void changed();

private:
    MarketApi _api;
};

struct PeopleReport {
    SealedReportRow row;
    std::optional<OpenedReport> opened;
};

class PeopleReportsState : public QObject {
    Q_OBJECT
public:
    // keys: this device's key holder; it throws when the key can't be read.
    using Keys = std::function<QCoro::Task<std::shared_ptr<SealOpener>>()>;
    PeopleReportsState(MarketApi api, Keys keys, QObject *parent = nullptr);

    QCoro::Task<void> read();
    void markedDone(const QString &rid);

    // Every row, in order, opened where it opens with these keys.
    static QCoro::Task<QList<PeopleReport>> openAll(QList<SealedReportRow> rows, std::shared_ptr<SealOpener> keys);

    std::optional<QList<PeopleReport>> reports;
    std::optional<MarketError> error;
    std::optional<QString> keyProblem;

Q_SIGNALS:
    void changed();

private:
    MarketApi _api;
    Keys _keys;
};

class MySubmissionsState : public QObject {
    Q_OBJECT
public:
    MySubmissionsState(MarketApi api, QPointer<MarketState> market, QObject *parent = nullptr);

    QCoro::Task<void> read();

    std::optional<MyMarket> mine;
    bool loading = true;
    bool unreachable = false;
    std::optional<QString> problem;

Q_SIGNALS:
    void changed();

private:
    MarketApi _api;
    QPointer<MarketState> _market;
};

class MySubmissionState : public QObject {
    Q_OBJECT
public:
    MySubmissionState(MarketApi api, SubmissionView submission, QObject *parent = nullptr);

    // The fresh copy, the file, then the screenshots.
    QCoro::Task<void> load();

    SubmissionView submission;
    std::optional<QByteArray> packageBytes;
    std::shared_ptr<const PluginPack> pack;
    bool packageUnreadable = false;
    QHash<int, QByteArray> shots;

Q_SIGNALS:
    void changed();

private:
    MarketApi _api;
};

} // namespace quorvel::market
