#pragma once

// "Run a relay, earn Quintar": how relays are paid, the settings lines a
// relay needs to earn for this account, claiming one, and who earns now.

#include "quorvel_messaging/net/relay_rewards.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {
class Net;
}

namespace quorvel::network {

// A byte count as the page shows it: "10.0 MB", "1024 KB".
QString rewardSize(qint64 bytes);
// A share as a whole percentage, halves away from zero.
qint64 rewardPercent(double share);
// The three lines a relay's settings take; "<your Stelvane id>" without an account.
QString rewardLines(const QString &accountId);
// The rules in words.
QString rewardRulesWords(const RewardRules &rules);
// "Up 94% today · Carried 1.0 MB today".
QString rewardedRelayWords(const RewardedRelay &relay);

class CommunityRelaysScreen : public QWidget {
    Q_OBJECT
public:
    // http: how the rewards service is asked (by default through the
    // network's way out).
    explicit CommunityRelaysScreen(Net *net, RelayRewards::Http http = {}, QUrl base = RelayRewards::rewardsBase(),
                                   QWidget *parent = nullptr);
    ~CommunityRelaysScreen() override;

    const RewardRules &rules() const { return _rules; }
    const std::optional<std::vector<RewardedRelay>> &relays() const { return _relays; }
    const std::optional<QString> &problem() const { return _problem; }
    bool claiming() const { return _claiming; }
    brisomar::BrisomarInput *hubField() const { return _hub; }
    // The account the lines name; "" without one.
    QString accountId() const;

    QCoro::Task<void> read();
    QCoro::Task<void> claim();

private:
    void _rebuild();
    QPointer<Net> _net;
    RelayRewards::Http _http;
    QUrl _base;
    std::unique_ptr<RelayRewards> _rewards;
    RewardRules _rules;
    std::optional<std::vector<RewardedRelay>> _relays;
    std::optional<QString> _problem;
    bool _claiming = false;
    brisomar::BrisomarInput *_hub = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_inner = nullptr;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel::network
