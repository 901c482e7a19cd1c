#pragma once

// The "VPN" settings page: the VPN's card with its switch, the exit relays,
// the month's data and the packs on sale; and the entry's one-line summary.

#include "quorvel_screens/kit/restyle.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace brisomar {
class BrisomarSwitch;
}

namespace quorvel {
class Me;
class OfficialRelays;
class Vpn;
struct VpnNodeInfo;
} // namespace quorvel

namespace quorvel::wallet {
class Wallet;
}

namespace quorvel::settings_screens {
class SettingsModel;
}

namespace quorvel::vpn_page {

// "Coming soon", "On · {city}", "Connecting…" or "Off".
QString vpnSummary(const Vpn *vpn);
// The subtitle of a node's row: its relay's ping, "Not answering", or the
// node's code in upper case.
QString pingWords(const VpnNodeInfo &node, const OfficialRelays *relays);
// "{n} bought, {left} left", in meter amounts.
QString boughtWords(qint64 used, qint64 free, qint64 bought);
// "{n} quintar".
QString soulsWords(qint64 n);

// The VPN's card: its badge, title, status, problem and switch. Opening it
// loads the VPN's state, its nodes and its usage, when the VPN is offered.
class VpnHero : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    // open: load the VPN's stored state, nodes and usage (once a page: the
    // page makes its rows again on every change).
    VpnHero(Vpn *vpn, OfficialRelays *relays, bool open = true, QWidget *parent = nullptr);
    ~VpnHero() override;
    brisomar::BrisomarSwitch *toggle() const { return _switch; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void _changed();
    void applyTokens(const brisomar::Tokens &tk) override;
    QPointer<Vpn> _vpn;
    QPointer<OfficialRelays> _relays;
    QWidget *_badge = nullptr;
    QWidget *_spinner = nullptr;
    QLabel *_title = nullptr;
    QLabel *_status = nullptr;
    QLabel *_problem = nullptr;
    brisomar::BrisomarSwitch *_switch = nullptr;
    bool _listening = false;
};

// "Signed by": the wallet that signs for the VPN, and connecting one. While
// it holds the wallet for a pairing it lets go when it is gone.
class VpnWallet : public QWidget {
    Q_OBJECT
public:
    // openWallet: the wallet screen, over the given place.
    VpnWallet(Vpn *vpn, wallet::Wallet *wallet, std::function<void(QWidget *)> openWallet, QWidget *parent = nullptr);
    ~VpnWallet() override;
    void rebuild();

private:
    void _connect();
    // The code and link of a wallet connection being made, and its cancel.
    void _addPairingRows(QList<QWidget *> &rows, const QString &pairing);
    QPointer<Vpn> _vpn;
    QPointer<wallet::Wallet> _wallet;
    std::function<void(QWidget *)> _openWallet;
    QWidget *_shown = nullptr;
    bool _held = false;
};

// The page's rows; the balance is the profile's Quintar count, and the
// profile tells when it moves.
QList<QWidget *> vpnPage(QWidget *place, Vpn *vpn, OfficialRelays *relays, std::function<qint64()> balance,
                         wallet::Wallet *wallet = nullptr, std::function<void(QWidget *)> openWallet = {},
                         Me *profile = nullptr);
QList<QWidget *> vpnPage(QWidget *place, settings_screens::SettingsModel &model);

} // namespace quorvel::vpn_page
