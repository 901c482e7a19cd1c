#include "quorvel_messaging/relay_host/make_relay_host.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/standalone/secret_seal.h"
#include "quorvel_messaging/standalone/sms.h"

#include <QPointer>

namespace quorvel::relay_host {

std::unique_ptr<RelayHost> makeRelayHost(Net &net, std::optional<QString> adminFolder)
{
    const std::optional<QString> folder = RelayHost::defaultFolder(adminFolder);
    QPointer<Net> n(&net);

    auto seal = [folder]() -> QCoro::Task<std::shared_ptr<SecretSeal>> {
        if (!folder)
            co_return std::shared_ptr<SecretSeal>();
        auto made = SecretSeal::forCurrentUser(SecretSeal::keyFileFor(*folder));
        co_return co_await std::move(made);
    };
    auto handover = std::make_unique<RelayHandover>([folder] { return folder; }, std::move(seal), RelaySide::app);

    RelayHostDeps deps;
    deps.recall = [n](const QString &key) {
        return n && n->state() ? n->state()->choice(key, QString()) : QString();
    };
    deps.remember = [n](const QString &key, const QString &value) {
        if (n && n->state())
            n->state()->set(key, value);
    };
    deps.secretRead = [](QString name) { return Sms::instance().secretRead(std::move(name)); };
    deps.secretKeep = [](QString name, QString value) {
        return Sms::instance().secretKeep(std::move(name), std::move(value));
    };
    deps.folder = [folder] { return folder; };
    deps.hubUrl = [n] { return n ? n->hubUrl() : QString(); };
    deps.setHub = [n](QString address) -> QCoro::Task<void> {
        if (!n)
            co_return;
        auto moving = n->setHub(std::move(address), std::nullopt);
        co_await std::move(moving);
    };
    deps.passAgain = [n] {
        if (auto *carrier = n ? qobject_cast<HubCarrier *>(n->hub()) : nullptr)
            carrier->passAgain();
    };
    return std::make_unique<RelayHost>(std::move(handover), std::move(deps));
}

std::function<std::unique_ptr<HostedRelay>(Net &)> hostedRelayMaker(std::optional<QString> adminFolder)
{
    return [adminFolder](Net &net) -> std::unique_ptr<HostedRelay> { return makeRelayHost(net, adminFolder); };
}

RelayHost *hostedBy(const Net &net)
{
    return dynamic_cast<RelayHost *>(net.hostedRelay());
}

} // namespace quorvel::relay_host
