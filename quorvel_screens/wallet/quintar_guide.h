#pragma once

// "Earn Quintar": a short guide in a sheet with two tabs, what invited
// friends bring, and the own wallet linked to the account so Quintar can be
// withdrawn to it.

#include "quorvel_messaging/me/souls.h"
#include "quorvel_messaging/quintar/quintar_bridge.h"
#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace stelvane::view {
class Route;
}

namespace quorvel::quintar_guide {

struct GuideServices {
    // The referral record; a failure leaves the invite tab's defaults.
    std::function<QCoro::Task<stelvane::Json>()> referral;
    // The own wallet's address once the wallet has loaded; none without one.
    std::function<QCoro::Task<std::optional<QString>>()> ownAddress;
    // The bridge's standing of the account; a failure counts as none.
    std::function<QCoro::Task<QuintarStanding>()> standing;
    // Links the own wallet, signed by it: the time (ms) from which Quintar
    // can be withdrawn to it.
    std::function<QCoro::Task<qint64>(QString address)> link;
    std::function<std::optional<ChainQuintar>()> chain;
    // The explorer's pages, when the chain settings name one.
    QString explorerName;
    std::function<std::optional<QString>()> tokenPage;
    std::function<std::optional<QString>(const QString &address)> holdingsPage;
    std::function<void(const QString &url)> openLink;
    // The pages the guide leads to.
    std::function<QWidget *()> referralPage;
    std::function<QWidget *()> withdrawPage;
    std::function<QWidget *()> walletPage;
    std::function<QDateTime()> now;
};

// The invite tab's step texts for a referral record.
QString codeWords(const stelvane::Json &record);
QString earnWords(const stelvane::Json &record);
// What step 2 of the wallet tab says.
QString linkStatus(bool read, const std::optional<QString> &address, bool linked);
// The outcome of a link whose Quintar can be withdrawn from ready.
QString linkedWords(qint64 readyMs, const QDateTime &now);

class QuintarGuide : public QWidget {
    Q_OBJECT
public:
    // open: closes the guide's sheet and pushes the page.
    QuintarGuide(GuideServices services, std::function<void(QWidget *page)> open, QWidget *parent = nullptr);
    bool onWallet() const { return _onWallet; }
    void showWallet(bool on);
    bool linked() const;
    bool read() const { return _read; }
    bool linking() const { return _linking; }
    QCoro::Task<void> link();

private:
    QCoro::Task<void> start();
    QCoro::Task<void> readWallet();
    void rebuild();
    QWidget *inviteTab();
    QWidget *walletTab();

    GuideServices _s;
    std::function<void(QWidget *)> _open;
    bool _onWallet = false;
    std::optional<stelvane::Json> _referral;
    std::optional<QString> _address;
    std::optional<QuintarStanding> _standing;
    bool _read = false;
    bool _linking = false;
    std::optional<QString> _message;
    QPointer<QWidget> _body;
};

// The guide in a choices sheet with "Done" over the root navigator.
stelvane::view::Route *showQuintarGuide(QWidget *context, GuideServices services);

} // namespace quorvel::quintar_guide
