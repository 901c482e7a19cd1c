#pragma once

// The console's hosted relay as the benchmarks run it: a temporary folder,
// settings in memory with the local-network door off, no kept secrets, and a
// loopback listener on the relay's own thread for the load.

#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/standalone/secret_seal.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"

#include <QHash>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class BenchHostedRelay {
public:
    BenchHostedRelay()
        : _folder(_dir.filePath(QStringLiteral("relay")))
    {
        using namespace quorvel::relay_host;
        const std::optional<QString> folder = _folder;
        auto handover = std::make_unique<RelayHandover>(
            [folder] { return folder; },
            []() -> QCoro::Task<std::shared_ptr<quorvel::SecretSeal>> {
                co_return std::make_shared<quorvel::KeySeal>(QByteArray(32, '\x33'));
            });
        RelayHostDeps deps;
        deps.recall = [this](const QString &k) { return _settings.value(k); };
        deps.remember = [this](const QString &k, const QString &v) { _settings[k] = v; };
        deps.secretRead = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        deps.secretKeep = [](QString, QString) -> QCoro::Task<void> { co_return; };
        deps.folder = [folder] { return folder; };
        _host = std::make_unique<RelayHost>(std::move(handover), std::move(deps));
    }
    BenchHostedRelay(const BenchHostedRelay &) = delete;
    BenchHostedRelay &operator=(const BenchHostedRelay &) = delete;

    quorvel::relay_host::RelayHost &host() { return *_host; }

    // Starts hosting; the loopback port the load comes in on, or 0.
    quint16 start()
    {
        QCoro::waitFor(_host->setOn(true));
        if (!_host->running())
            return 0;
        quint16 port = 0;
        QCoro::waitFor(_host->onRelayThread([&port](quorvel::relay::Hub *hub) {
            auto *listener = new quorvel::relay::HubListener(hub, hub);
            if (listener->listen(QHostAddress::LocalHost, 0))
                port = listener->port();
        }));
        return port;
    }

private:
    QTemporaryDir _dir;
    QHash<QString, QString> _settings{{QStringLiteral("relay_host_lan"), QStringLiteral("off")}};
    std::optional<QString> _folder;
    std::unique_ptr<quorvel::relay_host::RelayHost> _host;
};
