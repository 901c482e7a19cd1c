#pragma once

// "My submissions": the developer's plug-ins with their listing, each
// submission's status; and one submission's page with its notes, what its
// pack can do, its screenshots, withdrawing, a new version and its file.

#include "quorvel_messaging/market/market_api.h"
#include "quorvel_messaging/market/my_submissions.h"
#include "quorvel_messaging/market/submit_form.h"
#include "quorvel_screens/plugins/market_block.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QVBoxLayout;
class QScrollArea;
class QLayout;

namespace quorvel::market {
class MySubmissionState;
class MySubmissionsState;
} // namespace quorvel::market

namespace quorvel::plugins_screens {

struct MySubmissionsInputs {
    QPointer<market::MarketState> market;
    // The client given; none: the marketplace state's.
    std::function<market::MarketApi()> api;
    std::function<QString()> hubUrl;
    bool desktop = true;
    std::optional<QString> mark; // a submission to mark
    // Opens the submit page, for a new version when given a pack.
    std::function<void(QWidget *from, std::optional<market::SubmittingPack> pack, std::optional<QString> version,
                       std::optional<market::SubmissionView> submission)>
        openSubmit;
    std::function<void(QWidget *from, std::optional<QString> seek)> openMe;
};

class MySubmissionsScreen : public MarketScrollPage {
    Q_OBJECT
public:
    explicit MySubmissionsScreen(MySubmissionsInputs inputs, QWidget *parent = nullptr);

    market::MarketApi api() const;
    QCoro::Task<void> read();
    // Takes a plug-in off (after asking) or lists it again.
    void setListed(const QString &plugin, bool listed);
    void openSubmission(const market::SubmissionView &s);

    const std::optional<market::MyMarket> &mine() const { return _mine; }
    bool loading() const { return _loading; }
    bool scrolledToMark() const { return _scrolled; }

Q_SIGNALS:
    // A read began or ended.
    void loadingChanged();

private:
    void rebuild() override;
    // One section per plug-in; the marked row, if shown.
    QWidget *groupSections(QVBoxLayout *col);
    QCoro::Task<void> changeListing(QString plugin, bool listed);

    MySubmissionsInputs _in;
    std::optional<market::MyMarket> _mine;
    bool _loading = true;
    bool _unreachable = false;
    std::optional<QString> _problem;
    QSet<QString> _changing;
    bool _scrolled = false;
    QWidget *_list = nullptr;
    QPointer<market::MySubmissionsState> _reading;
};

class MySubmissionScreen : public MarketScrollPage {
    Q_OBJECT
public:
    MySubmissionScreen(market::SubmissionView submission, market::MarketApi api, std::optional<QString> current,
                       MySubmissionsInputs inputs, QWidget *parent = nullptr);

    QCoro::Task<void> load();
    void withdraw();
    void resubmit();
    void copyPackage();
    QString title() const { return market::MySubmissions::title(_s); }
    const market::SubmissionView &submission() const { return _s; }
    bool packageUnreadable() const { return _unreadable; }
    const std::optional<market::SubmittingPack> &pack() const { return _pack; }
    const QHash<int, QByteArray> &shots() const { return _shots; }

private:
    void rebuild() override;
    void bodySections(QVBoxLayout *col);

    market::SubmissionView _s;
    market::MarketApi _api;
    std::optional<QString> _current;
    MySubmissionsInputs _in;
    std::optional<QByteArray> _bytes;
    std::optional<market::SubmittingPack> _pack;
    bool _unreadable = false;
    QHash<int, QByteArray> _shots;
    bool _withdrawing = false;
    QWidget *_list = nullptr;
    QPointer<market::MySubmissionState> _loading;
};

} // namespace quorvel::plugins_screens
