/*
 * Runs a relay hub on a free loopback port and lets tests attach devices to it.
 * DirectoryRelay::SetUp starts the hub, routes its directory requests to a FakeDirectory and
 * publishes its url. A Device is then booted against that url in layers: file store, phone link,
 * app state, network, profile and account, where later layers hold pointers or references to
 * earlier ones. Shutdown therefore takes them apart in an order of its own, and the folder stays,
 * so a second boot finds what the first wrote. Hooks such as hostedRelay and usage are read during
 * boot and must be set before it.
 */
#pragma once

#include "quorvel_messaging/net/hosted_relay.h"

// A relay on loopback that keeps the fake directories, and devices that run
// the profile and the account over it with their own phone-link store.

#include "fake_directory.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/secret_seal.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/standalone/standalone_files.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::testing {

template <typename Pred>
bool until(Pred done, int ms = 20000) {
    return stelvane::testing::pumpUntil(done, ms);
}

// One device: its store folder survives shutdown and boot, as on disk.
struct Device {
    // The network's hosted relay, when a test gives one.
    std::function<std::unique_ptr<HostedRelay>(Net &)> hostedRelay;
    QString dir;
    // The key is the same for every Device, so a second Device on the same folder can open what
    // the first sealed.
    std::shared_ptr<SecretSeal> seal = std::make_shared<KeySeal>(QByteArray(32, 'k'));
    std::shared_ptr<StandaloneCalls> calls;
    // The device's own phone link, on its store once booted.
    Sms phone;
    std::unique_ptr<AppState> state;
    std::unique_ptr<Net> net;
    std::unique_ptr<Me> me;
    std::unique_ptr<Account> account;
    std::unique_ptr<AppMeStore> meStore;
    std::unique_ptr<AppMeStore> accountStore;
    int restarts = 0;
    // The usage count the account and the profile report to; none by default.
    Analytics *usage = nullptr;

    explicit Device(QString folder) : dir(std::move(folder)) {}
    ~Device() { shutdown(); }

    // Null before boot, after shutdown, and while the network's hub is absent or of another
    // carrier type, so callers check it on each use.
    HubCarrier *hub() const { return net ? qobject_cast<HubCarrier *>(net->hub()) : nullptr; }

    // Opens the store and the services; the account starts when asked.
    void boot(const QString &url, bool startAccount = true) {
        calls = StandaloneCalls::on(std::make_shared<StandaloneFiles>(dir, seal, dir + QStringLiteral("-old")));
        stelvane::testing::waitFor(calls->load());
        // A restart is only counted and reported as done; a test that wants a real one calls
        // shutdown and boot itself.
        calls->setRestart([this]() -> QCoro::Task<bool> {
            ++restarts;
            co_return true;
        });
        phone.setCalls(calls);
        phone.setStandalone(true);
        state = std::make_unique<AppState>(phone);
        stelvane::testing::waitFor(state->load());
        // Has to come after load and before net->start, which is handed this state.
        state->set(QStringLiteral("net_hub"), url);
        net = std::make_unique<Net>();
        NetSetup s;
        s.hostedRelay = hostedRelay;
        // The network signs with the identity kept in the phone's store, so a reboot on the same
        // folder comes back as the same identity.
        const QByteArray scalar = stelvane::testing::waitFor(phone.identityExport());
        s.signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::fromScalar(scalar));
        s.peers = []() -> QCoro::Task<std::vector<Peer>> { co_return std::vector<Peer>{}; };
        s.hubMaker = [this](const QString &address, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            auto *c = new HubCarrier(std::move(sig), address, *net->wayOut(), parent);
            // Asked through net at call time, not captured as a value while the carrier is still
            // being made.
            c->deviceId = [this] { return net->deviceId(); };
            return static_cast<Carrier *>(c);
        };
        stelvane::testing::waitFor(net->start(state.get(), std::move(s)));
        me = std::make_unique<Me>();
        me->phone = &phone;
        me->usage = usage;
        account = std::make_unique<Account>(*me, net.get());
        account->usage = usage;
        account->relay.carrierOf = [this] { return hub(); };
        // The result is dropped, so nobody waits for the link here; a test that needs it up polls
        // for it, as bootUp does.
        account->relay.want = [this] {
            auto t = net->want(QStringLiteral("account"), true);
            Q_UNUSED(t);
        };
        meStore = std::make_unique<AppMeStore>(*state);
        // Made even when startAccount is false, so a test can pass it to account->start later.
        accountStore = std::make_unique<AppMeStore>(*state);
        me->start(meStore.get(), net.get(), [this] { return hub(); }, [this](bool on) {
            auto t = net->want(QStringLiteral("me"), on);
            Q_UNUSED(t);
        });
        if (startAccount)
            account->start(accountStore.get());
    }

    void shutdown() {
        // Makes a second call harmless: the destructor runs this again after an explicit shutdown.
        if (!net)
            return;
        // Network first, then the pending writes, so the files are complete before the next boot
        // reads them.
        stelvane::testing::waitFor(net->shutdown());
        if (calls)
            stelvane::testing::waitFor(calls->writesFinished());
        // Users go before what they use: account refers to me, both point at net, me and account
        // point at their stores, and net and the stores rest on state.
        account.reset();
        me.reset();
        net.reset();
        meStore.reset();
        accountStore.reset();
        state.reset();
        calls.reset();
    }

    QString identityId() {
        const QByteArray scalar = stelvane::testing::waitFor(phone.identityExport());
        return stelvane::crypto::NetKeys::fromScalar(scalar).id();
    }
};

class DirectoryRelay : public ::testing::Test {
protected:
    void SetUp() override {
        relay::HubOptions o;
        o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        o.wireBudget = &budget;
        o.directory = [this](const QString &account, const stelvane::Json &m) { return directory.said(account, m); };
        hub = std::make_unique<relay::Hub>(o);
        hub->start();
        listener = std::make_unique<relay::HubListener>(hub.get());
        // Port 0 lets the system pick a free port, which is why the url is built only after
        // listening succeeds.
        ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, 0));
        url = QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener->port());
        Net::setHomeHub(url);
    }
    void TearDown() override {
        // Devices shut down while the relay still listens; only then do the listener and the hub
        // stop.
        devices.clear();
        listener->close();
        hub->stop();
        // The home hub is set through a static call and would otherwise carry over into the next
        // test.
        Net::setHomeHub(QString());
    }

    // The reference stays valid as more devices are added, since the vector moves only the
    // pointers. Using a name twice gives two devices on one folder.
    Device &device(const QString &name) {
        devices.push_back(std::make_unique<Device>(tmp.path() + u'/' + name));
        return *devices.back();
    }

    // Boots and waits until the relay link is signed in.
    void bootUp(Device &d, bool startAccount = true) {
        d.boot(url, startAccount);
        auto t = d.net->want(QStringLiteral("test"), true);
        Q_UNUSED(t);
        // A failed ASSERT leaves only this helper; the calling test goes on after it.
        ASSERT_TRUE(until([&] { return d.hub() && d.hub()->signedIn() && d.hub()->state() == CarrierState::up; }));
    }

    QTemporaryDir tmp;
    relay::WireBudget budget{nullptr, 16777216, 4194304};
    std::unique_ptr<relay::Hub> hub;
    std::unique_ptr<relay::HubListener> listener;
    QString url;
    FakeDirectory directory;
    std::vector<std::unique_ptr<Device>> devices;
};

} // namespace quorvel::testing
