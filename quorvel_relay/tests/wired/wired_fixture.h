#pragma once

#include "quorvel_relay/accounts/traffic.h"
#include "quorvel_relay/tests/hub/relay_fixture.h"

#include <QTemporaryDir>

namespace quorvel::relay::testing {

// The relay on a test clock, with a folder of its own.
class WiredTest : public RelayTest {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override
    {
        stopRelay();
        traffic.reset();
        RelayTest::TearDown();
    }

    void startWired(HubOptions options = {})
    {
        if (!clock) {
            stopRelay();
            clock = std::make_unique<stelvane::FakeClock>();
        }
        options.folder = dir.path();
        startRelay(std::move(options));
    }

    // A meter on the folder whose drive has `free` of 1000 bytes left.
    Traffic *meter(qint64 free = 900, HostLimits limits = {})
    {
        if (!clock)
            clock = std::make_unique<stelvane::FakeClock>();
        traffic = std::make_unique<Traffic>(dir.path(), limits, dir.filePath("usage.json"));
        traffic->setDriveOf([free](QString path) -> QCoro::Task<std::optional<DriveSpace>> {
            co_return DriveSpace{path, 1000, free};
        });
        return traffic.get();
    }

    QTemporaryDir dir;
    std::unique_ptr<Traffic> traffic;
};

inline std::string std8(const QString &s) { return s.toStdString(); }

} // namespace quorvel::relay::testing
