// The relay-app section: its one row opens the page on running the server
// program, and starting the relay app without one on this device does
// nothing.

#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/relay_host/host_pages.h"
#include "stelvane_base/testing/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel::relay_host {
namespace {

TEST(RelayAppSection, OnAServerOpensTheServerPageAndNoAppStartsNothing) {
    QList<QUrl> opened;
    StelvaneRelaySection section(nullptr, [&](QUrl url) { opened << url; });
    auto *server = section.findChild<kit::SettingRow *>(QStringLiteral("stelvane-relay-server"));
    ASSERT_TRUE(server);
    EXPECT_TRUE(section.findChild<QWidget *>(QStringLiteral("stelvane-relay")));
    EXPECT_EQ(server->row().title, QStringLiteral("On a server"));
    EXPECT_EQ(server->row().subtitle,
              QStringLiteral("Linux or a Mac with no screen, behind a home router too: the server program, paired "
                             "from here."));
    ASSERT_TRUE(server->row().onPress);
    server->row().onPress();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), StelvaneRelaySection::serverDocs());
    EXPECT_TRUE(opened.first().toString().endsWith(QStringLiteral("/docs/relay-server/")))
        << opened.first().toString().toStdString();

    // Without the program on the path there is nothing to start, and no failure.
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", empty.path().toLocal8Bit());
    EXPECT_TRUE(StelvaneRelaySection::appProgram().isEmpty());
    stelvane::testing::waitFor(StelvaneRelaySection::openApp());
    qputenv("PATH", path);
}

} // namespace
} // namespace quorvel::relay_host
