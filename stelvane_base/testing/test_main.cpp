#include "stelvane_base/epoll_dispatcher.h"
#include "stelvane_base/testing/private_home.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("STELVANE_QUIET_LOG", "1");
    // The product's own servers are never asked from a test (stelvane_base/test_harness.h).
    qputenv("STELVANE_TEST_HARNESS", "1");
    // Every per-user place points into a temporary folder before anything
    // reads the environment; the real home is watched for what tests leave.
    stelvane::testing::PrivateHome home;
    if (!home.ready()) {
        std::fprintf(stderr, "tests: could not make a temporary home\n");
        return 1;
    }
    int code = 0;
    {
        // STELVANE_TEST_DISPATCHER=epoll: the main loop runs on the epoll
        // dispatcher a server thread uses (no window-system events then).
        if (qgetenv("STELVANE_TEST_DISPATCHER") == "epoll")
            QCoreApplication::setEventDispatcher(stelvane::EpollDispatcher::make());
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        code = RUN_ALL_TESTS();
    }
    const QStringList left = home.leftInRealHome();
    for (const QString &path : left)
        std::fprintf(stderr, "tests: wrote into the real home: %s\n", qPrintable(path));
    return left.isEmpty() ? code : 1;
}
