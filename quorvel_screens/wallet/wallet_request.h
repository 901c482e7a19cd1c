/*
 * Declares a form for asking a friend for coins, and the two functions that make its page and open
 * it. The screen keeps a draft of coin, amount and note, changed through its public setters, and
 * reports what still stands in the way of asking. It doesn't know how a chat message is sent: the
 * constructor takes that as a function whose task answers with a bool. Wallet changes reach the
 * screen at walletChanged().
 */
#pragma once

// Asking the friend of a chat for coins: a request card, naming the user's
// own address on the chosen coin's chain, goes into the chat. Nothing is
// sent on any chain from here.

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/wallet/wallet_send.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel::wallet_request {

// Why the request can't be sent yet; none when it can.
std::optional<QString> requestWhy(const std::optional<wallet::WalletAsset> &asset, const QString &amount);

// The wallet base is private, so attending the wallet stays the screen's own affair and callers
// can't treat the screen as an attendant.
class RequestCoinsScreen : public kit::Restyled<QWidget>, private wallet::WalletAttending, public UsagePage {
    Q_OBJECT
public:
    RequestCoinsScreen(wallet_send::CoinsServices services, QString name,
                       std::function<QCoro::Task<bool>(QString text)> send, QWidget *parent = nullptr);
    ~RequestCoinsScreen() override;
    QString usagePage() const override { return QStringLiteral("wallet/request"); }
    const wallet_send::CoinsServices &services() const { return _s; }

    std::vector<wallet::WalletAsset> assets() const;
    std::optional<wallet::WalletAsset> asset() const;
    std::optional<wallet::BigInt> value() const;
    std::optional<QString> why() const;

    void choose(const wallet::WalletAsset &asset);
    void setAmount(const QString &text);
    void setNote(const QString &text);
    // The ask row.
    QCoro::Task<void> ask();

    bool sending() const { return _sending; }
    // The reference points into the screen, so copy the value if it must outlive the screen or a
    // later change of the error.
    const std::optional<QString> &error() const { return _error; }

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    bool event(QEvent *e) override;

private:
    void walletChanged() override;
    void soon();
    void rebuild();
    void parts();
    QList<QWidget *> noWallet();
    QList<QWidget *> form();
    QWidget *askSection();
    void makeFields();
    void close();
    bool stillShown() const;

    wallet_send::CoinsServices _s;
    QString _name;
    std::function<QCoro::Task<bool>(QString)> _send;
    std::optional<wallet::WalletAsset> _chosen;
    QString _amount, _note;
    bool _sending = false;
    std::optional<QString> _error;
    bool _scheduled = false;
    bool _building = false;
    bool _focused = false;
    QVBoxLayout *_column = nullptr;
    // Unlike the plain column pointer above, these guarded pointers turn null when their widgets
    // are destroyed, so a null test tells whether a widget from an earlier build still exists.
    QPointer<QWidget> _body;
    QPointer<brisomar::BrisomarInput> _amountField, _noteField;
    QPointer<QWidget> _askSlot;
};

QWidget *requestCoinsPage(wallet_send::CoinsServices services, wallet_cards::WalletFriend buddy);
void openRequestCoins(QWidget *context, wallet_send::CoinsServices services, wallet_cards::WalletFriend buddy);

} // namespace quorvel::wallet_request
