#pragma once

// One console started on a folder, for the start-up tests.

#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/client_core.h"

#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"

#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/wait.h"

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace stelvane::admin {

// What runs does its part on the started core, and every settings write
// reaches the folder before it ends.
// before, when given, sets up the core ahead of start-up. The relay is a
// closed port on loopback unless hub names one.
inline void aConsoleOn(const QString &folder, const std::function<void(ClientCore &)> &run,
                       const std::function<void(ClientCore &)> &before = {},
                       const QString &hub = QStringLiteral("ws://127.0.0.1:9/hub")) {
    stelvane::testing::EnvScope env("STELVANE_ADMIN_DIR", folder.toUtf8());
    quorvel::Net::setHomeHub(hub);
    ClientCore core;
    if (before)
        before(core);
    QWidget window;
    stelvane::testing::waitFor(adminMain(&window, {}, core));
    auto &net = *core.net;
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return net.started(); }));
    run(core);
    stelvane::testing::waitFor(
        std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())->writesFinished());
    stelvane::testing::waitFor(net.shutdown());
    quorvel::Net::setHomeHub(QString());
    core.scheduled->unlink();
}

} // namespace stelvane::admin
