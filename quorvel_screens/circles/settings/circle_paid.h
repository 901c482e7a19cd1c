#pragma once

// A paid circle's terms as the owner sets them: how reading is sold, the
// price, the days a payment buys, the price of a post; the one-line words
// of terms; the own-wallet approval sheet.

#include "quorvel_messaging/circles/paid_circle.h"
#include "quorvel_messaging/circles/paid_posts.h"
#include "quorvel_screens/circles/settings/circle_settings.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

namespace quorvel::wallet {
class Wallet;
}

namespace quorvel::circle_paid {

// "2 Quintar every 30 days · 1 Quintar a post"; empty for free terms.
QString payWords(const CirclePay &terms);

enum class Access { none, once, period };
QString accessName(Access a);

// What the form holds when saved.
struct PaidForm {
    Access access = Access::none;
    QString price;
    QString days = QStringLiteral("30");
    QString post;
    static PaidForm of(const std::optional<CirclePay> &terms);
};

// The terms to save from the form for the wallet, or the sentence that
// refuses them. The tag is kept from the terms in force now when they pay
// the same wallet, so members who paid under them keep their access.
std::variant<CirclePay, QString> termsFrom(const PaidForm &form, const QString &wallet,
                                           const std::optional<CirclePay> &inForce);

// The card's offers: count, label, amount ("30 days for 2 Quintar",
// "10 posts for 1 Quintar", "Pay 5 Quintar").
struct Offer {
    int count = 1;
    QString label;
    BigInt amount;
};
std::vector<Offer> offersOf(const CirclePay &terms, bool forPosts);

// The line of a post balance: "{n} Quintar left for posts", "Up to {n}
// Quintar comes back tomorrow. …", "{n} Quintar is ready to come back".
QString balanceLine(const TakeBack &back, const std::optional<BigInt> &left = std::nullopt);

// Hands the settings the own wallet of the wallet service: its address on
// the pass contract's chain, and its contract calls after the approval sheet.
void useWallet(circle_settings::CircleSettingsServices &s, QPointer<wallet::Wallet> wallet);

// The pay card a circle's space puts on top for its member: on the given
// services, paid from the own wallet; none for a space outside a circle.
std::function<QWidget *(const VoiceChannel &space, bool forPosts)>
spaceCard(circle_settings::CircleSettingsServices base, QPointer<wallet::Wallet> wallet);

} // namespace quorvel::circle_paid

namespace quorvel {

class CirclePaidSection : public QWidget {
    Q_OBJECT
public:
    CirclePaidSection(circle_settings::CircleSettingsServices s, Circle circle, QWidget *parent = nullptr);
    const circle_paid::PaidForm &form() const { return _form; }
    circle_paid::PaidForm &form() { return _form; }
    bool busy() const { return _busy; }
    const QString &message() const { return _message; }
    // Saves the form as the circle's terms, or makes it free again.
    QCoro::Task<void> save(bool free = false);
    // Collects one member's receipt for their posts into the own wallet.
    QCoro::Task<void> collect(CirclePay terms, QString accountId, SpendReceipt receipt);
    void rebuild();

private:
    circle_settings::CircleSettingsServices _s;
    Circle _circle;
    circle_paid::PaidForm _form;
    bool _busy = false;
    QString _message;
    QPointer<QWidget> _body;

    QWidget *priceField(QString *text, const QString &key, const QString &label, bool whole, bool live);
    QWidget *freeSection(const Circle &circle, bool owner);
    QWidget *collectSection(const Circle &circle, const CirclePay &terms);
};

// "Put aside for posts": what the user put aside in each paid circle, with
// the one action its state allows (ask for it back, take it).
class PostBalancesSection : public QWidget {
    Q_OBJECT
public:
    explicit PostBalancesSection(circle_settings::CircleSettingsServices s, QWidget *parent = nullptr);
    bool busy() const { return _busy; }
    const QString &message() const { return _message; }
    void rebuild();
    QCoro::Task<void> run(Circle circle, CirclePay terms, QString data, QString kind, QString done);

private:
    void soon();
    circle_settings::CircleSettingsServices _s;
    bool _busy = false;
    bool _scheduled = false;
    QString _message;
    QPointer<QWidget> _body;
};

// The card a member pays a paid circle from, at the top of its spaces:
// for reading, or for posts once their balance ran out.
class PaidCircleCard : public QWidget {
    Q_OBJECT
public:
    PaidCircleCard(circle_settings::CircleSettingsServices s, Circle circle, bool forPosts, QWidget *parent = nullptr);
    bool paying() const { return _paying; }
    const QString &message() const { return _message; }
    QCoro::Task<void> pay(CirclePay terms, BigInt amount, QString callData);
    void rebuild();

private:
    circle_settings::CircleSettingsServices _s;
    Circle _circle;
    bool _forPosts;
    bool _paying = false;
    QString _message;
    QPointer<QWidget> _body;
};

} // namespace quorvel
