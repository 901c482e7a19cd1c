// A relay to try the wallet against by hand, on loopback only: the
// project's relay with an account directory in memory, and "/chain" in
// front of it forwarding to a local EVM node whose accounts are the dev
// words' (each holding 10,000 MON), and "/files" the relay's files service
// kept in a throw-away folder. The directory holds two accounts: one on the
// dev words, signed in as "dev" with the password "dev words tryout", and
// another member, "sam" with "sam words tryout", to share a files space with.
// Prints "hub <address>" and "node <address>" once all is up, then runs
// until it is stopped.
// Never part of the app.

#include "quorvel_messaging/tests/account/account_fixture.h"
#include "quorvel_messaging/tests/account/test_words.h"
#include "quorvel_messaging/tests/wallet/chain_node.h"

#include "quorvel_relay/files/files.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/platform.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

const QString kDevWords = QStringLiteral("test test test test test test test test test test test junk");

bool signedInOnRelay(quorvel::testing::Device &d, const QString &url) {
    d.boot(url);
    auto t = d.net->want(QStringLiteral("tryout"), true);
    Q_UNUSED(t);
    return stelvane::testing::pumpUntil(
        [&] { return d.hub() && d.hub()->signedIn() && d.hub()->state() == quorvel::CarrierState::up; }, 30000);
}

struct TryoutAccount {
    QStringList words;
    QString address;
    QString username;
    QString password;
};

// An account made once by a device of its own as a user would on another
// computer: created, then named.
bool makeAccount(const QString &url, quorvel::testing::FakeDirectory &directory, const TryoutAccount &who) {
    using namespace quorvel;
    QTemporaryDir dir;
    quorvel::testing::Device d(dir.path() + QStringLiteral("/maker"));
    const int puts = directory.count(QStringLiteral("acct-put"));
    if (!signedInOnRelay(d, url))
        return false;
    if (!stelvane::testing::waitFor(d.account->create(AccountDraft{who.words, who.address}, who.password)))
        return false;
    d.shutdown();
    if (!signedInOnRelay(d, url) ||
        !stelvane::testing::pumpUntil([&] { return directory.count(QStringLiteral("acct-put")) >= puts + 2; }, 30000))
        return false;
    stelvane::testing::waitFor(d.me->claimUsername(who.username));
    const bool ok = stelvane::testing::waitFor(d.account->refresh(true));
    d.shutdown();
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    stelvane::platform::quitOnTerminationSignals();
    using namespace quorvel;

    wallet::chaintest::ChainNodeOptions chain;
    chain.mnemonic = kDevWords;
    chain.balance = QStringLiteral("10000");
    wallet::chaintest::ChainNode node(chain);
    if (!node.running()) {
        std::fprintf(stderr, "tryout_relay: %s\n", qPrintable(node.why()));
        return 1;
    }

    quorvel::testing::FakeDirectory directory;
    relay::WireBudget budget{nullptr, 16777216, 4194304};
    relay::HubOptions o;
    o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
    o.wireBudget = &budget;
    o.directory = [&directory](const QString &account, const stelvane::Json &m) { return directory.said(account, m); };
    relay::Hub hub(o);
    hub.start();

    // One door: "/chain" to the node, upgrades on "/hub" to the relay,
    // "/files" to the files service (which answers on the door's own signal).
    QTemporaryDir kept;
    relay::Files files(relay::FilesConfig{}, kept.filePath(QStringLiteral("files")), nullptr);
    try {
        stelvane::testing::waitFor(files.start());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tryout_relay: the files service did not start: %s\n", e.what());
        return 1;
    }
    wallet::chaintest::ChainBridge front(node.url());
    front.other = [&hub](stelvane::web::HttpExchange *x) {
        if (relay::Files::isFilesPath(x->request().path()) && !x->isWebSocketUpgrade())
            return true;
        if (!x->request().path().endsWith(QLatin1String("/hub")) || !x->request().headers.has("upgrade"))
            return false;
        hub.accept(x);
        return true;
    };
    files.serveOn(&front.server);
    const TryoutAccount accounts[] = {
        {kDevWords.split(u' '), QStringLiteral("0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"), QStringLiteral("dev"),
         QStringLiteral("dev words tryout")},
        {quorvel::testing::kWords, quorvel::testing::kAddress, QStringLiteral("sam"), QStringLiteral("sam words tryout")},
    };
    for (const TryoutAccount &who : accounts)
        if (!makeAccount(front.hub(), directory, who)) {
            std::fprintf(stderr, "tryout_relay: the account \"%s\" could not be made\n", qPrintable(who.username));
            return 1;
        }
    std::printf("hub %s\nnode %s\n", qPrintable(front.hub()), qPrintable(node.url().toString()));
    std::fflush(stdout);
    const int code = app.exec();
    files.stop();
    hub.stop();
    return code;
}
