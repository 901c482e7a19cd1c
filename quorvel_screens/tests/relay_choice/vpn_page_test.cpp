// The VPN page over the VPN model, with the node service answered in
// process: what it asks, the card, the exit relays and the month.

#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "quorvel_screens/settings/vpn_page.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/vpn/vpn.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/wc/wc_relay.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_icons/src/icon_data.h"

#include <QCoreApplication>
#include <QLabel>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

using stelvane::Json;

// Answers the VPN model's requests from two JSON values that a test may change before building the
// model. The callbacks capture this, so the service must stay in place and be declared before the
// Vpn that uses it. Vault reads and request paths go into one log, so an empty log means that
// neither was touched.
struct VpnPageService {
    std::vector<QString> asked;
    Json nodes = Json{{"nodes", Json::array({Json{{"code", "fra"}, {"city", "Frankfurt"}, {"endpoint", "1.2.3.4:51820"},
                                                  {"server", QString::fromLatin1(QByteArray(32, '\x07').toBase64()).toStdString()},
                                                  {"api", "https://fra.example/node/"}, {"full", false}},
                                             Json{{"code", "zzq"}, {"city", "Nowhere"}, {"endpoint", "1.2.3.5:51820"},
                                                  {"server", QString::fromLatin1(QByteArray(32, '\x08').toBase64()).toStdString()},
                                                  {"api", "https://zzq.example/node/"}, {"full", true}}})},
                      {"quintarPerGb", 100}, {"packs", Json::array({1, 5})}, {"free", 2000}};
    // The limit is the free part plus the bought one, 2000 + 5000 = 7000. With 3000 used, the free
    // part is spent and 1000 has come off the bought one.
    Json usage = Json{{"used", 3000}, {"free", 2000}, {"extra", 5000}, {"limit", 7000}, {"resetsAt", 1772496000000LL}};
    bool reachable = true;
    // The pause keeps the first answer from arriving while the page is being built, so a test can
    // see the state before it.
    int delayMs = 50;

    // Gives the model its identity, vault and transport, with nothing saved in the vault. The
    // tunnel maker returns null, which is enough here because no test turns the VPN on.
    Vpn::Setup setup(bool offered) {
        Vpn::Setup s;
        s.base = QUrl(QStringLiteral("https://vpn.example/vpn"));
        s.offered = offered;
        auto signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
        s.identity = [signer] { return signer; };
        s.vault.read = [this]() -> QCoro::Task<std::optional<QString>> {
            asked.push_back(QStringLiteral("vault"));
            co_return std::nullopt;
        };
        s.vault.write = [](QString) -> QCoro::Task<void> { co_return; };
        s.http = [this](AppHttpAsk a) -> QCoro::Task<AppHttpAnswer> {
            asked.push_back(a.url.path());
            // The answer is taken now: the service and this lambda may be gone
            // by the time the pause ends, so nothing of them is read after it.
            const bool up = reachable;
            // A path ending in /nodes gets the list of nodes; any other path gets the month's
            // usage, wrapped under its own key.
            Json body = a.url.path().endsWith(u"/nodes") ? nodes : Json{{"usage", usage}};
            body["ok"] = true;
            const std::chrono::milliseconds pause(delayMs);
            co_await QCoro::sleepFor(pause);
            // Thrown after the pause, so a failure arrives as late as an answer would and the page
            // is first seen waiting.
            if (!up)
                throw stelvane::UserError(QStringLiteral("no way there"));
            co_return AppHttpAnswer{stelvane::dumpJson(body), 200};
        };
        s.makeTunnel = [] { return std::unique_ptr<VpnTunnel>(); };
        return s;
    }
};

// Searches below each part, not the part itself. A missing label gives a visible marker, so a
// failed comparison tells it apart from a label with empty text.
QString textOf(const QList<QWidget *> &parts, const char *key) {
    for (QWidget *p : parts) {
        if (auto *l = qobject_cast<QLabel *>(p->findChild<QLabel *>(QString::fromLatin1(key))))
            return l->text();
    }
    return QStringLiteral("<none>");
}

// Unlike textOf, this tries each part itself before its descendants, since a page part can bear
// the key. A part with the right name but another type does not end the search. Returns null when
// nothing fits.
template <typename T> T *findIn(const QList<QWidget *> &parts, const QString &key) {
    for (QWidget *p : parts) {
        if (p->objectName() == key)
            if (auto *t = qobject_cast<T *>(p))
                return t;
        if (auto *t = p->findChild<T *>(key))
            return t;
    }
    return nullptr;
}

TEST(VpnPage, WithoutTheCoreLibraryItIsComingSoonAndAsksNothing) {
    VpnPageService service;
    Vpn vpn(service.setup(false));
    QWidget place;
    const QList<QWidget *> parts = vpn_page::vpnPage(&place, &vpn, nullptr, {});
    for (QWidget *p : parts)
        p->setParent(&place);
    // The condition is never true, so this simply runs the event loop for 200 ms and gives a
    // request the chance to show up in the log. Checking at once would pass even if one was merely
    // queued.
    stelvane::testing::pumpUntil([] { return false; }, 200);
    EXPECT_TRUE(service.asked.empty());
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(textOf(parts, "vpn-title"), QStringLiteral("Coming soon"));
    EXPECT_EQ(textOf(parts, "vpn-status"), QStringLiteral("The VPN is coming soon on this device."));
    EXPECT_FALSE(findIn<QWidget>(parts, QStringLiteral("vpn-switch")));
    EXPECT_EQ(parts[1]->objectName(), QStringLiteral("vpn-footnote"));
    EXPECT_EQ(vpn_page::vpnSummary(&vpn), QStringLiteral("Coming soon"));
    // The summary also accepts no model at all and then reads the same as for a VPN that is not
    // offered.
    EXPECT_EQ(vpn_page::vpnSummary(nullptr), QStringLiteral("Coming soon"));
}

TEST(VpnPage, OpeningLoadsTheNodesAndTheMonth) {
    VpnPageService service;
    Vpn vpn(service.setup(true));
    QWidget place;
    const QList<QWidget *> parts = vpn_page::vpnPage(&place, &vpn, nullptr, [] { return qint64(499); });
    for (QWidget *p : parts)
        p->setParent(&place);
    // Before the first answer the list is being found, without a subtitle.
    auto *finding = findIn<kit::SettingRow>(parts, QStringLiteral("vpn-no-nodes"));
    ASSERT_TRUE(finding);
    EXPECT_EQ(finding->row().title, QStringLiteral("Finding relays\u2026"));
    EXPECT_TRUE(finding->row().subtitle.isEmpty());

    // The wait is for the usage itself and not for a fixed time; the checks below need both the
    // nodes and the month to have been drawn.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return vpn.usage() && vpn.usage()->used == 3000; }, 5000));
    EXPECT_EQ(vpn_page::vpnSummary(&vpn), QStringLiteral("Off"));
    EXPECT_EQ(textOf(parts, "vpn-title"), QStringLiteral("VPN off"));
    EXPECT_TRUE(findIn<QWidget>(parts, QStringLiteral("vpn-switch")));
    // A node no official relay has: its code in upper case; a full one is inert.
    auto *nowhere = findIn<kit::SettingRow>(parts, QStringLiteral("vpn-node-zzq"));
    ASSERT_TRUE(nowhere);
    EXPECT_EQ(nowhere->row().subtitle, QStringLiteral("ZZQ"));
    EXPECT_TRUE(nowhere->row().disabled);
    EXPECT_FALSE(nowhere->row().onPress);
    // The node that is not full stays open to choice, which shows that the inert row comes from
    // its own full flag.
    EXPECT_FALSE(findIn<kit::SettingRow>(parts, QStringLiteral("vpn-node-fra"))->row().disabled);
    // Exit relays are places on the map.
    EXPECT_EQ(nowhere->row().icon, stelvane::icons::lucide::mapPin);
    // 3 used, 2 free, 5 bought (in KB here): 5 bought, 4 left.
    EXPECT_EQ(textOf(parts, "vpn-bought"), QStringLiteral("5 KB bought, 4 KB left"));
    EXPECT_EQ(textOf(parts, "vpn-reset"), QStringLiteral("Starts again 3 Mar"));
    // 499 quintar buys the 1 GB pack at 100 a GB, not the 5 GB one at 500.
    EXPECT_FALSE(findIn<kit::SettingRow>(parts, QStringLiteral("vpn-buy-1"))->row().disabled);
    EXPECT_TRUE(findIn<kit::SettingRow>(parts, QStringLiteral("vpn-buy-5"))->row().disabled);
    // A pack's price is its size times the price per GB: 5 * 100 = 500, one more than the balance
    // of 499.
    EXPECT_EQ(findIn<kit::SettingRow>(parts, QStringLiteral("vpn-buy-5"))->row().subtitle, QStringLiteral("500 quintar"));

    // The settings page makes its rows again on every change: the rows made
    // again in the same place ask nothing more.
    const size_t asks = service.asked.size();
    for (QWidget *p : vpn_page::vpnPage(&place, &vpn, nullptr, {}))
        p->setParent(&place);
    stelvane::testing::pumpUntil([] { return false; }, 200);
    EXPECT_EQ(service.asked.size(), asks);
}

// The packs follow the profile's balance as it moves, not only the VPN.
TEST(VpnPage, ABalanceThatComesLaterChangesWhatCanBeBought) {
    VpnPageService service;
    Vpn vpn(service.setup(true));
    // The store is declared before the profile that is given a pointer to it, so it is destroyed
    // after it.
    MemoryMeStore kept;
    Me profile;
    profile.start(&kept, nullptr, [] { return nullptr; }, [](bool) {});
    profile.soulsNow(99);
    QWidget place;
    // The balance is read through the callback, while the profile passed last lets the page notice
    // that it has changed. The VPN model sends nothing when the balance moves.
    const QList<QWidget *> parts = vpn_page::vpnPage(&place, &vpn, nullptr, [&profile] { return profile.souls(); },
                                                     nullptr, {}, &profile);
    for (QWidget *p : parts)
        p->setParent(&place);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return findIn<kit::SettingRow>(parts, QStringLiteral("vpn-buy-1")); }, 5000));
    // The month is waited for as well. A late answer from the VPN could otherwise remake the
    // section after the balance changes and hide whether the balance did it.
    stelvane::testing::pumpUntil([&] { return vpn.usage() && vpn.usage()->used == 3000; }, 5000);
    // 99 quintar at 100 a GB buys nothing.
    EXPECT_TRUE(findIn<kit::SettingRow>(parts, QStringLiteral("vpn-buy-1"))->row().disabled);
    profile.soulsNow(1000);
    // The section made again; the one it replaced goes once its deletion runs.
    EXPECT_TRUE(stelvane::testing::pumpUntil(
        [&] {
            // Deferred deletions are sent by hand, because the old section stays findable until it
            // is destroyed. findIn returns the first match, which could otherwise be the old,
            // disabled row.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            auto *row = findIn<kit::SettingRow>(parts, QStringLiteral("vpn-buy-1"));
            return row && !row->row().disabled;
        },
        2000));
    // 1000 covers the 500 that the larger pack costs, so both packs are open now.
    EXPECT_FALSE(findIn<kit::SettingRow>(parts, QStringLiteral("vpn-buy-5"))->row().disabled);
    EXPECT_EQ(textOf(parts, "vpn-quintar"),
              QStringLiteral("You have 1000 quintar. Bought data is used after the free data and carries over to next month."));
}

TEST(VpnPage, WithNothingForSaleAndNoServiceToReach) {
    VpnPageService service;
    // A price of 0 means that nothing is for sale, not that packs are free: the buying section
    // goes and a line about later takes its place.
    service.nodes["quintarPerGb"] = 0;
    service.usage["extra"] = 0;
    Vpn vpn(service.setup(true));
    QWidget place;
    QList<QWidget *> parts = vpn_page::vpnPage(&place, &vpn, nullptr, [] { return qint64(1000); });
    for (QWidget *p : parts)
        p->setParent(&place);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return findIn<QWidget>(parts, QStringLiteral("vpn-reset")); }, 5000));
    EXPECT_FALSE(findIn<QWidget>(parts, QStringLiteral("vpn-buy")));
    EXPECT_EQ(textOf(parts, "vpn-later"), QStringLiteral("Buying more is coming later."));

    VpnPageService away;
    away.reachable = false;
    Vpn lost(away.setup(true));
    QWidget other;
    parts = vpn_page::vpnPage(&other, &lost, nullptr, {});
    for (QWidget *p : parts)
        p->setParent(&other);
    // nodesTried turns true after a failed attempt too, so it can be waited for where a list of
    // nodes would never come. The short pump after it lets the page redraw.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return lost.nodesTried(); }, 5000));
    stelvane::testing::pumpUntil([] { return false; }, 100);
    auto *none = findIn<kit::SettingRow>(parts, QStringLiteral("vpn-no-nodes"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->row().icon, stelvane::icons::lucide::mapPin);
    EXPECT_EQ(none->row().title, QStringLiteral("No relays offer the VPN yet"));
    // The subtitle is the page's own sentence and not the text of the error that the service
    // threw.
    EXPECT_EQ(none->row().subtitle, QStringLiteral("Couldn't reach the VPN. Check your connection and try again."));
}

using wallet::VaultRead;
using wallet::Wallet;
using wallet::WalletAccount;
using wallet::WalletVault;
using wallet::WcRelayConfig;
namespace EthAddress = wallet::EthAddress;

// A wallet with the own wallet of the given words (none: no own wallet);
// WalletConnect set up when asked.
std::unique_ptr<Wallet> vpnPageWallet(const QString &words, bool connectable) {
    WalletVault vault{[]() -> QCoro::Task<VaultRead> { co_return VaultRead{VaultRead::Kind::empty, {}}; },
                      [](QString) -> QCoro::Task<void> { co_return; }};
    WalletAccount account{[words]() -> QCoro::Task<QStringList> {
                              // Splitting an empty string would give a list with one empty word,
                              // so no words must be turned into an empty list explicitly.
                              co_return words.isEmpty() ? QStringList() : words.split(u' ');
                          },
                          []() -> std::optional<QString> { return QStringLiteral("0xaccount"); }};
    WcRelayConfig config;
    // Without a project id and relay address the config keeps its defaults, which is how
    // WalletConnect counts as not set up. The address used here points at loopback.
    if (connectable) {
        config.projectId = QStringLiteral("0123456789abcdef0123456789abcdef");
        config.relayUrl = QStringLiteral("wss://127.0.0.1:1");
    }
    auto wallet = std::make_unique<Wallet>(vault, account, config);
    stelvane::testing::waitFor(wallet->load());
    return wallet;
}

TEST(VpnPage, SignedByTheOwnWalletOrOneToConnect) {
    VpnPageService service;
    Vpn vpn(service.setup(true));
    QWidget place;
    auto own = vpnPageWallet(QStringLiteral("test test test test test test test test test test test junk"), true);
    ASSERT_TRUE(own->own());
    int opened = 0;
    // The last callback is what pressing the wallet row runs; the counter shows that one press
    // calls it once.
    QList<QWidget *> parts = vpn_page::vpnPage(&place, &vpn, nullptr, {}, own.get(), [&](QWidget *) { ++opened; });
    for (QWidget *p : parts)
        p->setParent(&place);
    auto *row = findIn<kit::SettingRow>(parts, QStringLiteral("vpn-wallet"));
    ASSERT_TRUE(row);
    const QString address = own->own()->address();
    EXPECT_EQ(row->row().subtitle, QStringLiteral("Your Stelvane wallet (") + EthAddress::shortForm(address) +
                                       QStringLiteral(") signs by itself the first time you turn the VPN on. Nothing is spent."));
    EXPECT_EQ(row->row().value, QStringLiteral("Built in"));
    row->row().onPress();
    EXPECT_EQ(opened, 1);
    auto *code = findIn<QWidget>(parts, QStringLiteral("vpn-wallet-qr"));
    ASSERT_TRUE(code);
    ASSERT_TRUE(code->findChild<pairing::QrView *>());
    // The code carries the full address, while the row's subtitle shows the short form of the same
    // one.
    EXPECT_EQ(code->findChild<pairing::QrView *>()->text(), address);
    EXPECT_FALSE(findIn<QWidget>(parts, QStringLiteral("vpn-connect"))); // ready: nothing to connect
    EXPECT_TRUE(textOf(parts, "vpn-testnet").startsWith(QStringLiteral("Test funds only, for now")));

    // No own wallet and none connected: connect one, through a code when
    // WalletConnect is set up.
    for (const bool connectable : {true, false}) {
        auto none = vpnPageWallet(QString(), connectable);
        ASSERT_FALSE(none->ready());
        QWidget other;
        parts = vpn_page::vpnPage(&other, &vpn, nullptr, {}, none.get(), {});
        for (QWidget *p : parts)
            p->setParent(&other);
        row = findIn<kit::SettingRow>(parts, QStringLiteral("vpn-wallet"));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->row().subtitle, QStringLiteral("Connect a wallet to sign for the VPN once."));
        EXPECT_EQ(row->row().value, QStringLiteral("Connect"));
        EXPECT_FALSE(findIn<QWidget>(parts, QStringLiteral("vpn-wallet-qr")));
        auto *connect = findIn<kit::SettingRow>(parts, QStringLiteral("vpn-connect"));
        EXPECT_EQ(connect != nullptr, connectable);
        if (connect) {
            EXPECT_EQ(connect->row().icon, stelvane::icons::lucide::qrCode);
        }
    }
    // Without the VPN on this device there is no wallet section.
    Vpn soon(service.setup(false));
    QWidget third;
    parts = vpn_page::vpnPage(&third, &soon, nullptr, {}, own.get(), {});
    for (QWidget *p : parts)
        p->setParent(&third);
    // The wallet passed here is the ready one from above, so its absence from the page comes from
    // the VPN not being offered.
    EXPECT_FALSE(findIn<QWidget>(parts, QStringLiteral("vpn-wallet")));
}

// The arguments are used, free and bought. Usage takes the free part first, and what goes beyond
// it comes off the bought one: 5 - (3 - 2) = 4 GB left. A GB is counted as 10^9 bytes.
TEST(VpnPage, BoughtWords) {
    const qint64 gb = 1'000'000'000;
    EXPECT_EQ(vpn_page::boughtWords(3 * gb, 2 * gb, 5 * gb), QStringLiteral("5 GB bought, 4 GB left"));
    // Usage below the free part leaves the bought data whole: 1 of 2 free is used, so all 5 remain
    // and not 6.
    EXPECT_EQ(vpn_page::boughtWords(1 * gb, 2 * gb, 5 * gb), QStringLiteral("5 GB bought, 5 GB left"));
    // 9 - 2 = 7 is more than the 5 bought, so what is left stops at zero instead of going
    // negative, and zero is written in KB.
    EXPECT_EQ(vpn_page::boughtWords(9 * gb, 2 * gb, 5 * gb), QStringLiteral("5 GB bought, 0 KB left"));
}

} // namespace
} // namespace quorvel::testing
