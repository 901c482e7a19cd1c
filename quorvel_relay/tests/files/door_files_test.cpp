#include "quorvel_relay/files/files.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/tests/hub/relay_fixture.h"

#include "stelvane_base/web/http_client.h"

#include <QTemporaryDir>

namespace quorvel::relay::testing {
namespace {

class FilesOnTheDoor : public RelayTest {};

TEST_F(FilesOnTheDoor, FilesRequestsAreServedOnTheHubsPort)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Files files(FilesConfig{}, dir.filePath("files"), nullptr);
    stelvane::testing::waitFor(files.start());
    listener->serveFiles(&files);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(listener->port());
    const auto info = stelvane::testing::waitFor(stelvane::web::httpFetch(QUrl(base + "/files")));
    EXPECT_EQ(info.status, 200);
    EXPECT_EQ(info.body, "{\"files\":1,\"maxFile\":50004194304,\"quota\":50004194304}");
    const auto other = stelvane::testing::waitFor(stelvane::web::httpFetch(QUrl(base + "/filesx")));
    EXPECT_EQ(other.status, 404);
    EXPECT_EQ(other.body, "Not Found");
    files.stop();
}

} // namespace
} // namespace quorvel::relay::testing
