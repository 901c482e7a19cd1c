// The try-out network, to try the console on one machine: the project's
// relay on loopback with the network's account and handle directories
// standing in beside it (tests/tryout/tryout_directory.h), "/files" the
// relay's files service, and "/chain" in front of a local EVM node whose
// accounts are the dev words' (each holding 10,000 MON) when one is
// installed. Everything it keeps is in one folder (--state), so a restart
// keeps the accounts, the usernames, the relay's held mail and its address.
//
// Two accounts are made at its first start for the older try-outs: "dev"
// (password "dev words tryout", on the dev words) and "sam" ("sam words
// tryout"). Any other username signs in by phone: a number no account holds
// gets a new account, and each code is printed here instead of texted.
//
// Prints what it offers on its first line, then "hub <address>" and
// "node <address>" ("node none" without a chain node) once all is up, then
// a line for each code, and runs until it is stopped.
// Never part of the app.

#include "quorvel_messaging/tests/account/account_fixture.h"
#include "quorvel_messaging/tests/account/test_words.h"
#include "quorvel_messaging/tests/tryout/tryout_directory.h"
#include "quorvel_messaging/tests/wallet/chain_node.h"

#include "quorvel_relay/files/files.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/platform.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

const QString kDevWords = QStringLiteral("test test test test test test test test test test test junk");

void say(const QString &line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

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

// The door's port: the one asked for, else the one the folder kept.
quint16 portFor(const QString &asked, const QString &kept) {
    bool ok = false;
    if (!asked.isEmpty()) {
        const uint p = asked.toUInt(&ok);
        return ok && p < 65536 ? quint16(p) : 0;
    }
    QFile f(kept);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const uint p = QString::fromLatin1(f.readAll()).trimmed().toUInt(&ok);
    return ok && p < 65536 ? quint16(p) : 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    stelvane::platform::quitOnTerminationSignals();
    using namespace quorvel;

    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("The try-out network on loopback."));
    args.addHelpOption();
    args.addOption({QStringLiteral("state"), QStringLiteral("The folder it keeps everything in (none: a throw-away one)."),
                    QStringLiteral("folder")});
    args.addOption({QStringLiteral("port"), QStringLiteral("The port it answers on (else the folder's last, else any)."),
                    QStringLiteral("port")});
    args.process(app);

    say(QStringLiteral("try-out network: a phone number no account holds gets a new account at its first sign-in; "
                       "the codes are printed here, never texted"));

    QTemporaryDir scratch;
    const QString state = args.isSet(QStringLiteral("state")) ? args.value(QStringLiteral("state")) : scratch.path();
    if (!QDir().mkpath(state) || !QDir().mkpath(state + QStringLiteral("/relay")) ||
        !QDir().mkpath(state + QStringLiteral("/held")) || !QDir().mkpath(state + QStringLiteral("/files"))) {
        std::fprintf(stderr, "tryout_network: the folder %s can't be made\n", qPrintable(state));
        return 1;
    }
    QFile::setPermissions(state, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    wallet::chaintest::ChainNodeOptions chain;
    chain.mnemonic = kDevWords;
    chain.balance = QStringLiteral("10000");
    wallet::chaintest::ChainNode node(chain);
    if (!node.running())
        std::fprintf(stderr, "tryout_network: no wallet chain: %s\n", qPrintable(node.why()));

    quorvel::testing::TryoutDirectory directory(state + QStringLiteral("/directory.json"));
    directory.printCode = [](const QString &number, const QString &name, const QString &code) {
        say(QStringLiteral("code %1 for %2 (%3)").arg(code, number, name));
    };
    relay::WireBudget budget{nullptr, 16777216, 4194304};
    relay::HubOptions o;
    o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
    o.wireBudget = &budget;
    o.folder = state + QStringLiteral("/relay");
    o.heldFolder = state + QStringLiteral("/held");
    o.directory = [&directory](const QString &account, const stelvane::Json &m) { return directory.said(account, m); };
    relay::Hub hub(o);
    hub.start();

    // One door: "/chain" to the node, upgrades on "/hub" to the relay,
    // "/files" to the files service (which answers on the door's own signal).
    const QString portFile = state + QStringLiteral("/port");
    const quint16 port = portFor(args.value(QStringLiteral("port")), portFile);
    relay::Files files(relay::FilesConfig{}, state + QStringLiteral("/files"), nullptr);
    try {
        stelvane::testing::waitFor(files.start());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tryout_network: the files service did not start: %s\n", e.what());
        return 1;
    }
    wallet::chaintest::ChainBridge front(node.running() ? node.url() : QUrl(QStringLiteral("http://127.0.0.1:9/")),
                                         port);
    if (front.server.port() == 0) {
        std::fprintf(stderr, "tryout_network: port %u on 127.0.0.1 is taken\n", unsigned(port));
        return 1;
    }
    {
        QFile kept(portFile);
        if (kept.open(QIODevice::WriteOnly | QIODevice::Truncate))
            kept.write(QByteArray::number(front.server.port()) + '\n');
    }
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
    for (const TryoutAccount &who : accounts) {
        if (directory.knows(who.username))
            continue;
        if (!makeAccount(front.hub(), directory.base, who)) {
            std::fprintf(stderr, "tryout_network: the account \"%s\" could not be made\n", qPrintable(who.username));
            return 1;
        }
    }
    directory.base.heard.clear();
    directory.save();
    say(QStringLiteral("hub ") + front.hub());
    say(QStringLiteral("node ") + (node.running() ? node.url().toString() : QStringLiteral("none")));
    const int code = app.exec();
    files.stop();
    hub.stop();
    return code;
}
