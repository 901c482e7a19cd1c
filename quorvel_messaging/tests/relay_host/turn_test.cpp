// The TURN server that runs beside the hosted relay: started with it on a
// port near the relay's, its secret only in an owner-only file, and gone
// with the relay; the relay runs without it when it can't be had.

#include "quorvel_messaging/relay_host/relay_turn.h"
#include "quorvel_messaging/tests/relay_host/door_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/stat.h>

namespace quorvel::relay_host {
namespace {

using door_testing::DoorHost;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

bool processGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

QString secretIn(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("static-auth-secret="))
            return QString::fromLatin1(line.mid(19));
    return {};
}

TEST_F(DoorHost, TheTurnServerRunsBesideTheRelayAndGoesWhenItStopsOrTheUserSignsOut)
{
    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    ASSERT_TRUE(host->turnNow());
    const TurnSeen first = *host->turnNow();
    EXPECT_GT(first.port, port);
    EXPECT_LE(first.port, port + 20);
    EXPECT_EQ(first.urls, QStringList{QStringLiteral("turn:127.0.0.1:%1?transport=udp").arg(first.port)});
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(first.pid)).symLinkTarget(), QStringLiteral("/usr/bin/turnserver"));

    // The secret is only in the owner-only file in the relay's folder.
    EXPECT_EQ(QFileInfo(first.configFile).absolutePath(), QDir(dir.filePath("relay/turn")).absolutePath());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(first.configFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QString secret = secretIn(first.configFile);
    EXPECT_EQ(secret.size(), 64);
    for (const QString &v : settings)
        EXPECT_FALSE(v.contains(secret));
    for (const QString &v : secrets)
        EXPECT_FALSE(v.contains(secret));

    // Stopping the relay ends it and removes its files.
    waitFor(host->setOn(false));
    EXPECT_TRUE(pumpUntil([&] { return processGone(first.pid); }, 5000));
    EXPECT_FALSE(QFile::exists(first.configFile));
    EXPECT_FALSE(QDir(dir.filePath("relay/turn")).exists());
    EXPECT_FALSE(host->turnNow());

    // Each start makes a fresh secret; signing out ends it the same way.
    waitFor(host->setOn(true));
    ASSERT_TRUE(host->turnNow());
    const TurnSeen second = *host->turnNow();
    EXPECT_NE(secretIn(second.configFile), secret);
    waitFor(host->signedOut());
    EXPECT_TRUE(pumpUntil([&] { return processGone(second.pid); }, 5000));
    EXPECT_FALSE(QFile::exists(second.configFile));
}

TEST_F(DoorHost, WithoutATurnServerTheRelayRunsAsBefore)
{
    // Not installed, and a program that ends at once instead of answering.
    for (const QString &program : {dir.filePath("missing/turnserver"), QStringLiteral("/bin/false")}) {
        turnProgram = program;
        waitFor(host->setOn(true));
        EXPECT_EQ(host->state(), HostState::up) << program.toStdString();
        EXPECT_FALSE(host->turnNow()) << program.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("relay/turn/turnserver.conf")));
        waitFor(host->setOn(false));
    }
}

TEST(RelayTurnConfig, LoopbackPeersOnlyWhenNothingButThisDeviceReachesIt)
{
    const QByteArray onLoopback = RelayTurn::configText({"127.0.0.1"}, 7788, 50000, "s", "/x");
    const QByteArray onNetwork = RelayTurn::configText({"192.168.1.2"}, 7788, 50000, "s", "/x");
    EXPECT_TRUE(onLoopback.contains("\nallow-loopback-peers\n"));
    EXPECT_FALSE(onNetwork.contains("allow-loopback-peers"));
    for (const QByteArray &text : {onLoopback, onNetwork}) {
        EXPECT_TRUE(text.contains("\nuse-auth-secret\nstatic-auth-secret=s\n"));
        EXPECT_TRUE(text.contains("\nmin-port=50000\nmax-port=50255\n"));
        EXPECT_TRUE(text.contains("\nno-multicast-peers\n"));
        EXPECT_TRUE(text.contains("\nno-cli\n"));
    }
    EXPECT_TRUE(onNetwork.contains("listening-ip=192.168.1.2\nrelay-ip=192.168.1.2\n"));
}

} // namespace
} // namespace quorvel::relay_host
