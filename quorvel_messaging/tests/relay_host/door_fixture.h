#pragma once

// A hosted relay whose local-network door listens on a free loopback port,
// over a settings map and a secrets map, in a temporary folder.

#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/standalone/secret_seal.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTcpServer>
#include <QTemporaryDir>

namespace quorvel::relay_host::door_testing {

// A port free on every address, so that a door listening on all of them
// can take it too.
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

class DoorHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default relay it stays linked to is a closed loopback port.
        homeHubBefore = Net::homeHub();
        Net::setHomeHub(QStringLiteral("ws://127.0.0.1:%1/hub").arg(freeLoopbackPort()));
        port = freeLoopbackPort();
        settings[QStringLiteral("relay_host_port")] = QString::number(port);
        host = make(dir.filePath(QStringLiteral("relay")), settings, secrets);
    }
    // The host made again on a port probed anew: the one it had may be taken
    // by another program by the time it is shut.
    void remake(std::optional<QString> folder)
    {
        port = freeLoopbackPort();
        settings[QStringLiteral("relay_host_port")] = QString::number(port);
        host = make(folder, settings, secrets);
    }
    void TearDown() override
    {
        if (host)
            stelvane::testing::waitFor(host->shutdown());
        host.reset();
        Net::setHomeHub(homeHubBefore);
    }

    std::unique_ptr<RelayHost> make(std::optional<QString> folder, QHash<QString, QString> &kept,
                                    QHash<QString, QString> &secretsKept)
    {
        const std::optional<QString> f(folder);
        auto handover = std::make_unique<RelayHandover>(
            [f] { return f; },
            []() -> QCoro::Task<std::shared_ptr<SecretSeal>> {
                co_return std::make_shared<KeySeal>(QByteArray(32, '\x21'));
            });
        RelayHostDeps deps;
        deps.recall = [&kept](const QString &k) { return kept.value(k); };
        deps.remember = [&kept](const QString &k, const QString &v) { kept[k] = v; };
        deps.secretRead = [&secretsKept](QString name) -> QCoro::Task<std::optional<QString>> {
            co_return secretsKept.value(name);
        };
        deps.secretKeep = [&secretsKept](QString name, QString value) -> QCoro::Task<void> {
            secretsKept[name] = value;
            co_return;
        };
        deps.folder = [f] { return f; };
        deps.hubUrl = [] { return QString(); };
        deps.setHub = [](QString) -> QCoro::Task<void> { co_return; };
        deps.lanBind = [this] { return lanBindTo; };
        deps.lanAddresses = [this] { return lanListed; };
        deps.turnProgram = [this] { return turnProgram; };
        return std::make_unique<RelayHost>(std::move(handover), std::move(deps));
    }

    QString homeHubBefore;
    QTemporaryDir dir;
    QHash<QString, QString> settings;
    QHash<QString, QString> secrets;
    QStringList lanListed{QStringLiteral("192.168.1.2")};
    QHostAddress lanBindTo{QHostAddress::LocalHost};
    QString turnProgram; // empty: turnserver on the PATH
    quint16 port = 0;
    std::unique_ptr<RelayHost> host;
};

} // namespace quorvel::relay_host::door_testing
