/*
 * Wires a relay host to the running app. makeRelayHost builds the handover from the folder and its
 * seal, fills RelayHostDeps with functions that reach the network and the phone link, and gives
 * both to RelayHost. Those functions hold QPointers and check them on use, so they may outlive Net
 * or Sms.
 */
#include "quorvel_messaging/relay_host/make_relay_host.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/standalone/secret_seal.h"
#include "quorvel_messaging/standalone/sms.h"

#include <QPointer>

#include <stdexcept>

namespace quorvel::relay_host {

namespace {

QCoro::Task<std::optional<QString>> readHostSecret(QPointer<Sms> phone, QString name) {
    if (!phone)
        co_return std::nullopt;
    auto t = phone->secretRead(std::move(name));
    co_return co_await std::move(t);
}

// Throws when the link is gone, where reading just answers nothing, so that a caller can't take a
// lost value for a kept one.
QCoro::Task<void> keepHostSecret(QPointer<Sms> phone, QString name, QString value) {
    if (!phone)
        throw std::runtime_error("the phone link is gone");
    auto t = phone->secretKeep(std::move(name), std::move(value));
    co_await std::move(t);
}

} // namespace

std::unique_ptr<RelayHost> makeRelayHost(Net &net, Sms &phone, std::optional<QString> adminFolder)
{
    const std::optional<QString> folder = RelayHost::defaultFolder(adminFolder);
    QPointer<Net> n(&net);

    // Without a folder there is no key file, and the seal is null. The captured folder is read
    // before the co_await, so it isn't needed once the coroutine is suspended.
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
    QPointer<Sms> link(&phone);
    // The waiting is done in a free function because its parameters live in the coroutine itself,
    // while a lambda's captures end with the lambda.
    deps.secretRead = [link](QString name) { return readHostSecret(link, std::move(name)); };
    deps.secretKeep = [link](QString name, QString value) {
        return keepHostSecret(link, std::move(name), std::move(value));
    };
    deps.folder = [folder] { return folder; };
    deps.hubUrl = [n] { return n ? n->hubUrl() : QString(); };
    deps.setHub = [n](QString address) -> QCoro::Task<void> {
        if (!n)
            co_return;
        auto moving = n->setHub(std::move(address), std::nullopt);
        co_await std::move(moving);
    };
    // Has an effect only while the hub in use is a HubCarrier.
    deps.passAgain = [n] {
        if (auto *carrier = n ? qobject_cast<HubCarrier *>(n->hub()) : nullptr)
            carrier->passAgain();
    };
    return std::make_unique<RelayHost>(std::move(handover), std::move(deps));
}

std::function<std::unique_ptr<HostedRelay>(Net &)> hostedRelayMaker(Sms &phone, std::optional<QString> adminFolder)
{
    QPointer<Sms> link(&phone);
    return [link, adminFolder](Net &net) -> std::unique_ptr<HostedRelay> {
        // The link is tested when the network asks for its relay, which may be long after this
        // maker was built.
        if (!link)
            return nullptr;
        return makeRelayHost(net, *link, adminFolder);
    };
}

// Null both when there is no hosted relay and when it is of another type.
RelayHost *hostedBy(const Net &net)
{
    return dynamic_cast<RelayHost *>(net.hostedRelay());
}

} // namespace quorvel::relay_host
