#pragma once

// Giving a friend some Quintar from a one-to-one chat: the page that says
// how many and sends them (through the relay's souls service, or signed on
// chain when the account's Quintar lives there), and the card a Quintar
// message of the chat shows as, with the relay's word on it.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/souls/souls_receipts.h"
#include "quorvel_screens/wallet/chat_cards.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {
class Me;
}
namespace quorvel::quintar {
class QuintarV2;
}

namespace quorvel::souls_send {

// What the screen stands on.
struct SoulsSendServices {
    // The user's Quintar count; none reads 0.
    std::function<qint64()> have;
    // Whether the account's Quintar is on chain.
    std::function<bool()> onChain;
    // The count after a gift, as the relay told it.
    std::function<void(qint64)> took;
    // Listened to for the count; none: nothing is followed.
    QPointer<Me> me;
    // The relay's souls service, made for each gift.
    std::function<SoulsApi()> api;
    QPointer<SoulsReceipts> receipts;
    QPointer<quintar::QuintarV2> v2;
    static SoulsSendServices of(Me *me, std::function<SoulsApi()> api, SoulsReceipts *receipts,
                                quintar::QuintarV2 *v2);
};

// The amount typed: digits only, at most 3.
QString soulsChars(const QString &typed);
// Why the gift can't go yet; none when it can.
std::optional<QString> soulsWhy(qint64 have, std::optional<qint64> n);
// (detail or none, title) of a card.
std::pair<std::optional<QString>, QString> soulsCardWords(const SoulsCard &card, SoulsCardState state, bool mine,
                                                          const QString &name, bool repeated);

class SendSoulsScreen : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    SendSoulsScreen(SoulsSendServices services, QString friendId, QString name, Write write,
                    std::function<std::optional<QString>()> wallet, QWidget *parent = nullptr);
    ~SendSoulsScreen() override;

    std::optional<qint64> n() const;
    std::optional<QString> why() const;
    bool sending() const { return _sending; }
    const std::optional<QString> &error() const { return _error; }
    const std::optional<QString> &receiptId() const { return _id; }
    const SoulsSendServices &services() const { return _s; }

    void setAmount(const QString &text);
    void setNote(const QString &text);
    // The send row: the question, then the gift.
    void ask();
    QCoro::Task<void> send(qint64 n);

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    bool event(QEvent *e) override;

private:
    QCoro::Task<void> sendOnChain(qint64 n);
    void rebuild();
    void parts();
    QWidget *sendSection();
    bool stillShown() const;
    void close();

    SoulsSendServices _s;
    QString _friendId, _name;
    Write _write;
    std::function<std::optional<QString>()> _wallet;
    QString _amount, _note;
    bool _sending = false;
    std::optional<QString> _error;
    std::optional<QString> _id;
    qint64 _idFor = 0;
    bool _focused = false;
    QVBoxLayout *_column = nullptr;
    QPointer<QWidget> _body, _sendSlot, _haveSlot;
    QPointer<brisomar::BrisomarInput> _amountField, _noteField;
};

QWidget *sendSoulsPage(SoulsSendServices services, wallet_cards::WalletFriend buddy,
                       std::function<std::optional<QString>()> wallet);

// What a Quintar card in a chat stands on.
struct SoulsCardServices {
    QPointer<SoulsReceipts> receipts;
    QPointer<AppState> store;
    // Asks the relay for the user's count again.
    std::function<void()> askSouls;
};

// A Quintar message of a chat, for the sender and the receiver; checked
// with the relay after its first frame unless it repeats an older card.
class SoulsSentCard : public wallet_cards::WalletCardBox {
    Q_OBJECT
public:
    SoulsSentCard(SoulsCardServices services, SoulsCard card, bool mine, QString name, QString from, QString to,
                  bool repeated, double maxWidth = 320, std::function<void()> menu = {}, QWidget *parent = nullptr);
    SoulsCardState state() const;
    int checks() const { return _checks; }
    // The card as one line, for the line look.
    QString line() const;

private:
    wallet_cards::CardFields fieldsNow() const;
    QCoro::Task<void> check();

    SoulsCardServices _s;
    SoulsCard _card;
    bool _mine;
    QString _name, _from, _to;
    bool _repeated;
    double _maxWidth;
    std::function<void()> _menu;
    int _checks = 0;
};

} // namespace quorvel::souls_send
