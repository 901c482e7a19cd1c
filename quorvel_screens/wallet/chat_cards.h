#pragma once

// The wallet's messages of a chat with a friend as cards: a payment, a
// shared address, a request and the address question; each says what the
// chain and the chat tell of it and leads on (pay, share, send, look).

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/wallet/wallet_cards.h"
#include "quorvel_screens/wallet/wallet_send.h"

#include "stelvane_icons/src/lucide_icon.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace brisomar {
class BrisomarPressable;
}
namespace stelvane {
class Timer;
}

namespace quorvel {
class SoulsReceipts;
}

namespace quorvel::wallet_cards {

// What a chat's wallet cards, panel and choices stand on.
struct ChatWallet {
    QPointer<wallet::Wallet> wallet;
    QPointer<wallet::Payments> payments;
    QPointer<wallet::WalletBook> book;
    QPointer<AppState> store;
    // The wallet plug-in is on; none: off.
    std::function<bool()> walletOn;
    // The phone link is on its own network (not following a phone).
    std::function<bool()> ownNetwork;
    std::function<void(QString url)> openLink;
    std::function<QWidget *()> settingsPage;
    // The Quintar cards: the relay's receipts, the user's relay id (empty
    // without a relay) and a fresh read of the user's count.
    QPointer<SoulsReceipts> receipts;
    std::function<QString()> ownId;
    std::function<void()> askSouls;
    // The send Quintar page for the chat's friend; none: not offered.
    std::function<void(QWidget *context, WalletFriend buddy)> sendQuintar;

    bool on() const { return walletOn && walletOn(); }
    bool checks() const { return on() && ownNetwork && ownNetwork(); }
    wallet_send::CoinsServices coins() const;
    ShareServices share() const;
};

// The common box of the cards: a symbol or a coin, a title, a detail and
// an extra line; dimmed unless lit; a tap and the message's menu.
struct CardFields {
    std::optional<stelvane::icons::LucideIcon> symbol;
    std::optional<wallet::WalletAsset> coin;
    QString title;
    std::optional<QString> detail;
    std::optional<QString> extra;
    bool lit = true;
    // Lit, the Quintar flame stands in the symbol's place.
    bool flameWhenLit = false;
    bool monoDetail = false;
    double maxWidth = 320;
    std::function<void()> tap;
    std::function<void()> menu;
};

class WalletCardBox : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    explicit WalletCardBox(CardFields fields, QWidget *parent = nullptr);
    const CardFields &fields() const { return _f; }
    void setFields(CardFields fields);
    QString said() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void build();
    CardFields _f;
    QWidget *_inner = nullptr;
    brisomar::BrisomarPressable *_press = nullptr;
    bool _soon = false;
};

// A payment card: looks the transfer up after its first frame and again
// on a timer until the chain has settled it; repaints with the checker.
class WalletPaymentCard : public WalletCardBox {
    Q_OBJECT
public:
    WalletPaymentCard(ChatWallet wallet, WalletFriend buddy, wallet::WalletPayment payment, bool mine, bool repeated,
                      double maxWidth, std::function<void()> menu, QWidget *parent = nullptr);
    ~WalletPaymentCard() override;
    const wallet::WalletPayment &payment() const { return _payment; }
    int checks() const { return _checks; }
    // Whether a look again is due on the timer.
    bool waiting() const;

private:
    CardFields fieldsNow();
    QCoro::Task<void> check();
    void openMenu();
    ChatWallet _w;
    WalletFriend _friend;
    wallet::WalletPayment _payment;
    bool _mine, _repeated;
    double _maxWidth;
    std::function<void()> _menu;
    int _checks = 0;
    QPointer<stelvane::Timer> _timer;
};

// Which card a message of the chat is (messages newest first, the
// message at index), with what makes it; none shows the message as text.
struct ChatCard {
    QString key;       // "wallet-paid-", "wallet-address-", "wallet-request-", "wallet-ask-" and the message key
    QString signature; // changes when the card would change
    std::function<QWidget *()> make;
    // The card as one line of text, for a chat laid out as lines; read
    // again whenever the chat's rows are, so a payment's follows its state.
    std::function<QString()> line;
};
std::optional<ChatCard> walletCardFor(const ChatWallet &wallet, const Message &message, const WalletFriend &buddy,
                                      const QList<Message> &messages, int index, double maxWidth,
                                      std::function<void()> menu);

// A payment card's words as they stand: what the chain said of it so far.
CardWords paymentWordsNow(const ChatWallet &wallet, const wallet::WalletPayment &payment, bool mine, const QString &name,
                          bool repeated);
// A card's title and detail as one line: "<title>. <detail>", or "<title>.".
QString lineOf(const QString &title, const std::optional<QString> &detail);

// The request card's status line.
QString requestStatus(const wallet::WalletRequest &request, bool mine, bool paid, bool walletOn, const QString &name);

} // namespace quorvel::wallet_cards
