#pragma once

#include "memory_prefs.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace quorvel::testing {

// The console's own network on test time, its preferences in memory. The
// network is shut down, and what it let go freed, before the clock goes.
class StandaloneNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        phone.setCalls(std::make_shared<MemoryPrefs>());
        phone.setStandalone(true);
    }
    void TearDown() override
    {
        if (net.started())
            stelvane::testing::waitFor(net.shutdown());
        // What was let go later holds timers of the test clock, which goes
        // with the fixture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Sms phone;
    stelvane::FakeClock clock;
    AppState state{phone};
    Net net;
};

} // namespace quorvel::testing
