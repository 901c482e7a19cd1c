/*
 * Starts the files service with a traffic meter whose drive is made up, so that tests choose how
 * much free room the relay sees. startMetered must run first in a test, since it builds the meter,
 * the service and alice's space.
 */
#include "quorvel_relay/accounts/traffic.h"
#include "quorvel_relay/tests/files/files_fixture.h"

namespace quorvel::relay::testing {
namespace {

class FilesWithTraffic : public FilesTest {
protected:
    // A meter whose drive has `free` of 1,000,000 bytes left.
    void startMetered(qint64 free)
    {
        traffic = std::make_unique<Traffic>(dir.path(), HostLimits{}, dir.filePath("usage.json"));
        traffic->setDriveOf([free](QString path) -> QCoro::Task<std::optional<DriveSpace>> {
            co_return DriveSpace{path, 1'000'000, free};
        });
        // The drive is looked at to the end before the service starts, so the first request is
        // already judged by it.
        stelvane::testing::waitFor(traffic->lookAtDrive());
        startFiles({}, traffic.get());
        ASSERT_EQ(makeSpace(alice), 201);
    }
    void TearDown() override
    {
        // The service holds a bare pointer to the meter, so the meter goes last.
        FilesTest::TearDown();
        traffic.reset();
    }

    std::unique_ptr<Traffic> traffic;
};

TEST_F(FilesWithTraffic, UploadsAndDownloadsGoThroughTheMeter)
{
    startMetered(900'000);
    const QByteArray bytes(200'000, 'm');
    const QString id = storeFile(alice, bytes);
    const auto got = send({"GET", spacePath() + "/blobs/" + id.toLatin1()});
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, bytes);
}

TEST_F(FilesWithTraffic, ANearlyFullDriveTakesNoNewFiles)
{
    startMetered(60'000);
    // 60,000 free less 10,001 is at most 5% of 1,000,000.
    const auto r = send({"POST", spacePath() + "/blobs", "{\"size\":10001}", &alice, {}, ++shift});
    EXPECT_EQ(r.status, 507);
    EXPECT_EQ(errOf(r), "This relay's drive is nearly full.");
    // 60,000 less 9,999 leaves 50,001, just over the 50,000 mark.
    EXPECT_EQ(send({"POST", spacePath() + "/blobs", "{\"size\":9999}", &alice, {}, ++shift}).status, 201);
}

} // namespace
} // namespace quorvel::relay::testing
