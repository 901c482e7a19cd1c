// The wallet: the wallet on the phone link's secrets with its address
// book, the on-chain Quintar and the relay's receipts, the paid VPN, and
// the wallet tied to the account behind the shown window.

#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/client_core.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/hub_link.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/quintar/quintar_bridge.h"
#include "quorvel_messaging/quintar/quintar_spending.h"
#include "quorvel_messaging/quintar/quintar_v2.h"
#include "quorvel_messaging/souls/souls_receipts.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/vpn/vpn.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/wallet/wallet_start.h"

namespace stelvane::admin {

namespace startup {

// The Quintar bridge of the relay in use.
std::function<quorvel::QuintarBridgeApi()> bridgeOf(ClientCore &core) {
    return [net = QPointer<quorvel::Net>(core.net)] {
        return net ? quorvel::QuintarBridgeApi::live(*net)
                   : quorvel::QuintarBridgeApi(quorvel::QuintarBridgeApi::baseFor(quorvel::Net::homeHub()), nullptr);
    };
}

namespace {

// A VPN pack paid on chain; a refused spend says why in the VPN's words.
QCoro::Task<void> buyVpnOnChain(QPointer<quorvel::quintar::QuintarV2> v2, int gb, qint64 price, QString id) {
    if (!v2)
        throw quorvel::VpnError(QStringLiteral("quintar"));
    try {
        auto buying = v2->buyVpn(gb, price, std::move(id));
        co_await std::move(buying);
    } catch (const quorvel::quintar::QuintarSpendError &e) {
        throw quorvel::VpnError(e.code(), e.message());
    }
}

} // namespace

void makeWallet(ClientCore &core) {
    core.wallet = new quorvel::wallet::Wallet(
        quorvel::wallet::Wallet::phoneVault(*core.phone),
        {// No account until the start hands it one (startWallet).
         []() -> QCoro::Task<QStringList> { co_return QStringList(); },
         []() -> std::optional<QString> { return std::nullopt; }},
        quorvel::wallet::Wallet::defaultConfig(), quorvel::hub_link::dialVia(*core.tunnel)); // lives as long as the process
    // The late payment cards go into the friend's chat.
    core.wallet->setPost(quorvel::friendTextSender(core.friends));
    core.walletBook = new quorvel::wallet::WalletBook;
    core.walletBook->setParent(core.wallet); // lives as long as the wallet
    core.walletBook->attach(core.state);
    core.quintarV2 = new quorvel::quintar::QuintarV2(
        quorvel::quintar::QuintarV2Ports::of(core.me, core.wallet, bridgeOf(core)), core.wallet);
    if (core.net) {
        core.soulsReceipts = new quorvel::SoulsReceipts(quorvel::SoulsReceipts::on(*core.net), core.wallet);
        core.soulsReceipts->attach(core.state);
    }
}

// The paid VPN: the network's signer, the phone link's secrets, the wallet,
// the on-chain Quintar for its packs and the client's way out. Without the
// core library's tunnel it counts as not offered and asks nothing.
void makeVpn(ClientCore &core) {
    if (!core.phone || !core.wallet || !core.net || !core.tunnel)
        return;
    quorvel::Vpn::Setup setup = quorvel::Vpn::appSetup(*core.phone, *core.wallet, *core.net, *core.tunnel);
    const QPointer<quorvel::quintar::QuintarV2> v2(core.quintarV2);
    const QPointer<quorvel::Me> me(core.me);
    setup.quintar.on = [v2] { return v2 && v2->on(); };
    setup.quintar.buyVpn = [v2](int gb, qint64 price, QString id) { return buyVpnOnChain(v2, gb, price, std::move(id)); };
    setup.quintar.soulsNow = [me](qint64 balance) {
        if (me)
            me->soulsNow(balance);
    };
    setup.quintar.askSouls = [me] {
        if (me)
            me->askSouls();
    };
    new quorvel::Vpn(std::move(setup), core.wallet); // lives as long as the wallet
}

// The wallet, on the account's words and the relay in use.
void startWallet(ClientCore &core, const StartOn &on) {
    try {
        if (!on.here() || !core.wallet)
            return;
        quorvel::wallet::startWallet(*core.wallet, *core.account, *on.net);
    } catch (const std::exception &e) {
        logNotStarted(u"wallet", "wallet", e);
    }
}

} // namespace startup

} // namespace stelvane::admin
