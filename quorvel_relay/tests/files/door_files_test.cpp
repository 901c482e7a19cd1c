#include "quorvel_relay/files/files.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/tests/files/files_fixture.h"
#include "quorvel_relay/tests/hub/relay_fixture.h"

#include "stelvane_base/web/http_client.h"

#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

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


// A stored file far larger than what the sockets between the relay and a
// reader hold, served on the relay's own door.
class StalledReaders : public FilesTest {
protected:
    void startWith(FilesConfig config)
    {
        writeFile(spaceId + "/blobs/" + big, QByteArray(16 * 1024 * 1024, 'b'));
        writeMeta(spaceId, "{\"v\":1,\"h\":\"" + tokenHash.toLatin1()
                               + "\",\"o\":\"\",\"by\":\"x\",\"c\":1,\"d\":\"2026-01-01\",\"seq\":0,\"cr\":\"c\","
                                 "\"blobs\":[{\"id\":\""
                               + big.toLatin1() + "\",\"by\":\"x\",\"z\":16777216,\"h\":16777216,\"done\":1,\"at\":1}]}");
        startFiles(std::move(config));
        HubOptions options;
        options.wireBudget = &budget;
        options.relayId = "00112233445566778899aabbccddeeff";
        hub = std::make_unique<Hub>(std::move(options));
        hub->start();
        door = std::make_unique<HubListener>(hub.get());
        ASSERT_TRUE(door->listen(QHostAddress::LocalHost, 0));
        door->serveFiles(files.get());
    }
    void TearDown() override
    {
        stopAll();
        FilesTest::TearDown();
    }
    void stopAll()
    {
        for (int fd : readers)
            ::close(fd);
        readers.clear();
        door.reset();
        if (hub)
            hub->stop();
        hub.reset();
        if (files)
            files->stop();
        server.reset();
        files.reset();
    }

    // A GET of the file from a socket with a tiny receive buffer that never
    // reads; its descriptor.
    int stalledGet()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_GE(fd, 0);
        readers.push_back(fd);
        const int tiny = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &tiny, sizeof tiny);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(door->port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
        const QByteArray get = "GET " + spacePath() + "/blobs/" + big.toLatin1()
                             + " HTTP/1.1\r\nHost: x\r\nAuthorization: Quorvel " + token + "\r\n\r\n";
        EXPECT_EQ(::write(fd, get.constData(), size_t(get.size())), get.size());
        return fd;
    }

    static int openDescriptors()
    {
        int n = 0;
        for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
            ++n;
        return n;
    }

    const QString big = QStringLiteral("b0000000000000000000000000000000");
    WireBudget budget{nullptr, 16777216, 4194304};
    std::unique_ptr<Hub> hub;
    std::unique_ptr<HubListener> door;
    std::vector<int> readers;
};

// Readers that take nothing are given up after the drain wait, and every
// descriptor the relay held for them is let go; until then they are kept.
TEST_F(StalledReaders, AreGivenUpAfterTheDrainWaitAndLeaveNoDescriptors)
{
    struct Case {
        const char *name;
        FilesConfig config;
        qint64 waitMs;
    };
    FilesConfig shortWait;
    shortWait.drainWaitMs = 2'000;
    const std::vector<Case> cases = {{"default", FilesConfig{}, 30'000}, {"shortened", shortWait, 2'000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        stopAll();
        startWith(c.config);
        const int before = openDescriptors();
        const int connectionsBefore = door->connectionCount();
        constexpr int kReaders = 3;
        for (int i = 0; i < kReaders; ++i)
            stalledGet();
        // Each reader holds a socket and the file open on the relay.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return door->connectionCount() == connectionsBefore + kReaders && openDescriptors() >= before + 3 * kReaders; },
            10'000));
        // Time passes in steps, with the loop turned after each, until every
        // reader is given up.
        qint64 passed = 0;
        const auto givenUp = [&] { return door->connectionCount() == connectionsBefore; };
        while (!givenUp() && passed < 10 * c.waitMs) {
            clock.advance(c.waitMs / 20);
            passed += c.waitMs / 20;
            stelvane::testing::pumpUntil(givenUp, 20);
        }
        ASSERT_TRUE(givenUp());
        EXPECT_GE(passed, c.waitMs);
        // What is left open is the test's own end of each socket.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return openDescriptors() == before + kReaders; }, 10'000))
            << openDescriptors() << " open, " << before << " before";
    }
}

// A reader that takes a few hundred bytes a second is slow, not gone: it is
// kept for as long as it goes on taking, while one beside it that takes
// nothing is given up after the wait; once it stops, it is given up too.
TEST_F(StalledReaders, ASlowReaderIsKeptWhileItTakesBytes)
{
    startWith(FilesConfig{});
    constexpr qint64 kWaitMs = 30'000;
    constexpr int kBytesASecond = 300;
    const int connectionsBefore = door->connectionCount();
    const int slow = stalledGet();
    stalledGet();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return door->connectionCount() == connectionsBefore + 2; }, 10'000));

    qint64 taken = 0;
    bool slowEnded = false;
    const auto takeASecondsWorth = [&] {
        char buf[kBytesASecond];
        const ssize_t n = ::recv(slow, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            taken += n;
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            slowEnded = true;
    };
    // Three waits' time, a second at a time.
    for (qint64 passed = 0; passed < 3 * kWaitMs && !slowEnded; passed += 1000) {
        takeASecondsWorth();
        stelvane::testing::pumpUntil([] { return false; }, 5);
        clock.advance(1000);
    }
    EXPECT_FALSE(slowEnded);
    EXPECT_GT(taken, 20 * kBytesASecond);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return door->connectionCount() == connectionsBefore + 1; }, 2'000))
        << "the reader that takes nothing is given up, the slow one kept: " << door->connectionCount() - connectionsBefore;

    // It stops taking: given up after the wait.
    qint64 passed = 0;
    const auto givenUp = [&] { return door->connectionCount() == connectionsBefore; };
    while (!givenUp() && passed < 4 * kWaitMs) {
        clock.advance(kWaitMs / 20);
        passed += kWaitMs / 20;
        stelvane::testing::pumpUntil(givenUp, 20);
    }
    EXPECT_TRUE(givenUp());
}

} // namespace
} // namespace quorvel::relay::testing
