#pragma once

// The reviewer's queue: what waits for review, in review or for the
// developer's changes, the open reports, what was decided lately, and this
// device's review key with a retirement to keep offline.

#include "quorvel_messaging/market/abuse_report.h"
#include "quorvel_messaging/market/market_review.h"
#include "quorvel_screens/plugins/admin_sign_in.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {
class InstalledPlugins;
class PluginRegistry;
class PluginStore;
namespace market {
class MarketState;
class ReviewQueueState;
} // namespace market
} // namespace quorvel

namespace quorvel::plugins_screens {

struct ReviewQueueInputs {
    QPointer<market::MarketState> market;
    InstalledPlugins *installed = nullptr;
    // The plug-in settings a pack tried out on the review page reads.
    PluginStore *store = nullptr;
    PluginRegistry *registry = nullptr;
    std::function<QCoro::Task<std::shared_ptr<market::SealOpener>>()> reviewerKeys;
    // The profile's admin call, for the sign-in the Marketplace may ask for.
    AdminCall admin;
    QString reviewer;
};

struct ReviewQueueRules {
    // "New plugin", "Update" or "Update from <current>", then what to look out for.
    static QString rowHint(const market::ReviewRow &row, const std::optional<QString> &current);
    // "<name> <version> · @<developer>", "?" without one.
    static QString rowTitle(const market::ReviewRow &row);
    // The version listed now: an approved, listed, unrevoked row, else the catalogue's.
    static std::optional<QString> currentOf(const QString &plugin, const market::ReviewQueue &queue,
                                            const market::MarketState *market);
    // The first 12 characters of the key, and whether this build trusts it.
    static QString keyHint(const QString &key, bool trusted);
};

// Escape pops a pushed marketplace page, from anywhere inside it.
void marketLeaveOnEscape(QWidget *page);

class ReviewQueueScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReviewQueueScreen(ReviewQueueInputs inputs, QWidget *parent = nullptr);
    ~ReviewQueueScreen() override;

    market::ReviewQueueState &state() { return *_state; }
    QCoro::Task<void> refresh();
    // Pushes one submission's review, or a report page, over the queue.
    void openItem(const QString &sid);
    void openReports(bool people);

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    QWidget *keySection();
    QWidget *rowOf(const market::ReviewRow &row, bool decided);
    void retire();
    static QCoro::Task<void> signedIn(QPointer<ReviewQueueScreen> self);

    ReviewQueueInputs _in;
    market::ReviewQueueState *_state = nullptr;
    bool _built = false;
    QVBoxLayout *_column = nullptr;
    QWidget *_list = nullptr;
};

} // namespace quorvel::plugins_screens
