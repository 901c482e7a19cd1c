#pragma once

// The wallet home's send-out card: an asset, an address, an amount, sent
// from the wallet in use; the own wallet's sends pass the approval sheet.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
class BrisomarPressable;
} // namespace brisomar

namespace quorvel::wallet {
class Wallet;
}

namespace quorvel::send_out {

// Why the address can't take the asset; none when it can, or when empty.
std::optional<QString> addressWhy(const std::optional<wallet::WalletAsset> &asset, const QString &typed,
                                  const std::optional<QString> &own);

// Why the card can't send; none when it can. A balance not read yet skips
// the check against it.
std::optional<QString> why(const std::optional<wallet::WalletAsset> &asset, const QString &to, const QString &amount,
                           const std::optional<wallet::BigInt> &held, const std::optional<QString> &own);

// The amount field's characters: digits, "." and ",".
QString amountChars(const QString &typed);

struct SendOutServices {
    QPointer<wallet::Wallet> wallet;
    // A holding as the home has it: amount, and whether it is settled.
    std::function<std::pair<std::optional<wallet::BigInt>, bool>(const wallet::WalletAsset &)> held;
    // After a send: every holding is read again.
    std::function<void()> sent;
    std::function<void(QString url)> openLink;
};

// The card's pill button: the icon and the label, filled in the hue with
// white ink, or outlined on the paper; half seen and still while it has no
// action. Square under the bevelled chrome.
class OutPill : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    OutPill(const QString &key, std::optional<stelvane::icons::LucideIcon> icon, const QString &label,
            std::function<void()> onTap, bool filled, std::optional<QColor> hue = std::nullopt);
    brisomar::BrisomarPressable *pressable() const { return _press; }
    bool enabled() const;
    const QString &label() const { return _label; }
    const std::optional<stelvane::icons::LucideIcon> &icon() const { return _icon; }
    QSize sizeHint() const override;

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QFont labelFont(const brisomar::Tokens &t) const;
    void paintPill(QPainter &p, const QRectF &r, const brisomar::PressState &st);

    QString _label;
    std::optional<stelvane::icons::LucideIcon> _icon;
    bool _filled;
    std::optional<QColor> _hue;
    brisomar::BrisomarPressable *_press = nullptr;
};

class SendOutCard : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    explicit SendOutCard(SendOutServices services, QWidget *parent = nullptr);

    std::vector<wallet::WalletAsset> assets() const;
    std::optional<wallet::WalletAsset> asset() const;
    void choose(const wallet::WalletAsset &asset);
    void setTo(const QString &text);
    void setAmount(const QString &text);
    // "All of it": the whole held balance of the asset, when read.
    void all();
    QCoro::Task<void> paste();
    // The send button.
    void ask();
    QCoro::Task<void> send(wallet::WalletAsset asset, wallet::BigInt amount, QString to);

    bool busy() const { return _busy; }
    const std::optional<QString> &said() const { return _said; }
    bool loud() const { return _loud; }
    QString hint() const;
    QString buttonLabel() const;
    struct Sent {
        wallet::WalletAsset asset;
        QString to;
        QString hash;
        wallet::BigInt amount;
    };
    const std::optional<Sent> &sentRecord() const { return _sent; }
    // Builds the card again from its state (keeps the fields).
    void refresh();
    void makeFields();
    QWidget *assetChips(const wallet::WalletAsset &chosenAsset);
    // The parts that follow what is typed and held, without touching the fields.
    void parts();
    QWidget *sendButtons(bool ownWallet);
    QWidget *sentBanner();

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    bool event(QEvent *e) override;

private:
    void edited();
    std::optional<QString> target() const;
    std::optional<wallet::BigInt> value() const;
    std::optional<QString> own() const;

    SendOutServices _s;
    std::optional<wallet::WalletAsset> _chosen;
    QString _to, _amount;
    bool _busy = false;
    std::optional<QString> _said;
    bool _loud = false;
    std::optional<Sent> _sent;
    QPointer<QWidget> _body;
    QPointer<brisomar::BrisomarInput> _toField, _amountField;
    QPointer<QWidget> _addrSlot, _allSlot, _dyn;
    bool _building = false;
};

} // namespace quorvel::send_out
