#include "quorvel_messaging/standalone/standalone_start.h"

#include "stelvane_base/platform.h"


namespace quorvel {

QCoro::Task<std::shared_ptr<StandaloneCalls>> startStandalone(QPointer<Sms> phone, QString accountDir,
                                                              StandaloneCalls::Restart restart,
                                                              StandaloneCalls::OpenLink openLink,
                                                              std::shared_ptr<SecretSeal> seal) {
    auto files = std::make_shared<StandaloneFiles>(accountDir, std::move(seal));
    auto calls = StandaloneCalls::on(files);
    co_await calls->loadAgain();
    if (!restart)
        restart = []() -> QCoro::Task<bool> {
            stelvane::platform::restartApp();
            co_return false;
        };
    calls->setRestart(std::move(restart));
    calls->setOpenLink(openLink ? std::move(openLink) : StandaloneCalls::OpenLink(&stelvane::platform::openInBrowser));
    if (phone) {
        phone->setCalls(calls);
        phone->setStandalone(true);
    }
    co_return calls;
}

} // namespace quorvel
