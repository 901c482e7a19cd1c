// The hosted relay's watch: statistics every 2 seconds, each event logged
// once, the handover looked at, and the relay stopped off the local network.

#include "quorvel_messaging/tests/relay_host/door_fixture.h"
#include "quorvel_relay/hub/hub.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

namespace quorvel::relay_host {
namespace {

using door_testing::DoorHost;
using stelvane::Json;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

qint64 watchLocalMs(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0)).toMSecsSinceEpoch();
}

HostLimits watchLimits(qint64 month, bool wifiOnly = false, qint64 up = 0)
{
    HostLimits::Fields f;
    f.disk = 2000000000LL;
    f.month = month;
    f.up = up;
    f.wifiOnly = wifiOnly;
    return HostLimits(f);
}

// The events of a log, leaving out those of the drive: whether the test
// machine's drive counts as nearly full is not the test's to decide.
std::vector<RelayEvent> eventsOf(const std::vector<RelayActivity> &log)
{
    std::vector<RelayEvent> out;
    for (const RelayActivity &a : log)
        if (a.event != RelayEvent::diskLow && a.event != RelayEvent::diskOk)
            out.push_back(a.event);
    return out;
}

void writeWatchFile(const QString &path, const Json &j)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(stelvane::dumpJson(j));
}

TEST_F(DoorHost, TheWatchFillsTheStatisticsAndLogsEachEventOnce)
{
    stelvane::FakeClock clock(watchLocalMs(2026, 12, 15));
    const QString folder = dir.filePath(QStringLiteral("relay"));
    writeRelayLimits(folder, watchLimits(500000000LL));
    // This month's usage is already past the cap.
    writeWatchFile(relayUsageFile(folder), Json{{"month", "2026-12"}, {"up", 600000000}, {"down", 5}});
    int statsTold = 0;
    QObject scope;
    QObject::connect(host.get(), &ManagedRelay::statsChanged, &scope, [&] { ++statsTold; });

    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    EXPECT_EQ(eventsOf(host->activity()), std::vector<RelayEvent>{RelayEvent::started});

    clock.advance(2000);
    ASSERT_TRUE(pumpUntil([&] { return statsTold >= 1; }));
    const RelayStats s = host->stats();
    EXPECT_EQ(s.month, QStringLiteral("2026-12"));
    EXPECT_EQ(s.monthUp, 600000000);
    EXPECT_EQ(s.monthDown, 5);
    EXPECT_EQ(s.monthCap, 500000000);
    EXPECT_EQ(s.given, 2000000000LL);
    EXPECT_TRUE(s.capped);
    EXPECT_EQ(s.resets, QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
    EXPECT_EQ(eventsOf(host->activity()), (std::vector<RelayEvent>{RelayEvent::capReached, RelayEvent::started}));

    // Still capped: nothing new. The first look logged no new month either.
    clock.advance(2000);
    EXPECT_EQ(eventsOf(host->activity()).size(), 2u);

    // A new usage month: logged once, and no longer capped.
    clock.setWallMs(watchLocalMs(2027, 1, 2));
    clock.advance(2000);
    clock.advance(2000);
    EXPECT_EQ(host->stats().month, QStringLiteral("2027-01"));
    EXPECT_FALSE(host->stats().capped);

    // A live change of rates logs the change and keeps the relay running.
    const auto since = host->runningSince();
    EXPECT_EQ(waitFor(host->setLimits(watchLimits(500000000LL, false, 5000))), std::nullopt);
    EXPECT_EQ(host->runningSince(), since);
    host->chooseCircle(QString(64, u'a'), true, QStringLiteral("Hikers"));

    waitFor(host->setOn(false));
    EXPECT_EQ(host->stats(), RelayStats());
    const auto log = host->activity();
    EXPECT_EQ(eventsOf(log), (std::vector<RelayEvent>{RelayEvent::paused, RelayEvent::circleOn,
                                                      RelayEvent::limitsChanged, RelayEvent::monthStarted,
                                                      RelayEvent::capReached, RelayEvent::started}));
    EXPECT_EQ(log[1].circle, QStringLiteral("Hikers"));
    // The log is kept in the settings, newest first.
    EXPECT_EQ(RelayActivity::readAll(settings.value(QStringLiteral("relay_host_activity"))), log);
}

TEST_F(DoorHost, WithoutLimitsTheWatchShowsOnlyTheConnectionCount)
{
    stelvane::FakeClock clock(watchLocalMs(2026, 12, 15));
    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    clock.advance(2000);
    RelayStats bare;
    bare.connections = host->connections();
    EXPECT_EQ(host->stats(), bare);
    EXPECT_EQ(eventsOf(host->activity()), std::vector<RelayEvent>{RelayEvent::started});
}

// Mail for an account that is away is held in the relay's held store on
// disk; the watch tells its bytes and the time of the oldest. Accounts are
// named by 32 hex digits.
TEST_F(DoorHost, TheWatchTellsTheHeldBytesAndTheOldestKept)
{
    stelvane::FakeClock clock(watchLocalMs(2026, 12, 15));
    writeRelayLimits(dir.filePath(QStringLiteral("relay")), watchLimits(0));
    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    const qint64 heldAt = clock.nowMs();
    const QString away(32, u'd'), from(32, u'e');
    ASSERT_EQ(host->hubNow()->deliver(away, from, "sealed for later"), std::optional<bool>(false));
    clock.advance(2000);
    ASSERT_TRUE(pumpUntil([&] { return host->stats().heldBytes > 0; }));
    const RelayStats s = host->stats();
    EXPECT_EQ(s.heldBytes, host->hubNow()->heldBytes());
    EXPECT_EQ(s.oldestKept, QDateTime::fromMSecsSinceEpoch(heldAt));
    EXPECT_EQ(s.historyBytes, host->hubNow()->keptBytes());
}

TEST_F(DoorHost, WifiOnlyStopsTheRelayOffTheNetworkAndStartsItBack)
{
    stelvane::FakeClock clock(watchLocalMs(2026, 12, 15));
    writeRelayLimits(dir.filePath(QStringLiteral("relay")), watchLimits(0, true));
    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);

    lanListed.clear();
    clock.advance(30000);
    ASSERT_TRUE(pumpUntil([&] { return host->state() == HostState::off; }));
    EXPECT_TRUE(host->offNetwork());
    EXPECT_EQ(host->activity().front().event, RelayEvent::paused);
    EXPECT_EQ(host->activity()[1].event, RelayEvent::offNetwork);

    lanListed = QStringList{QStringLiteral("10.0.0.5")};
    clock.advance(30000);
    ASSERT_TRUE(pumpUntil([&] { return host->state() == HostState::up; }));
    EXPECT_FALSE(host->offNetwork());
    EXPECT_EQ(host->activity()[1].event, RelayEvent::backOnNetwork);

    // Switched off by the user, the watch does not start it again.
    waitFor(host->setOn(false));
    lanListed.clear();
    clock.advance(30000);
    lanListed = QStringList{QStringLiteral("10.0.0.5")};
    clock.advance(30000);
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return host->running(); }));
}

TEST_F(DoorHost, MovingTheHomeToTheRelayAppHandsOverAndClosesTheDoorWithinTwoSeconds)
{
    stelvane::FakeClock clock(watchLocalMs(2026, 12, 15));
    secrets[QStringLiteral("relay_host_pass")] = QStringLiteral("door words");
    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    ASSERT_NE(host->lanDoor(), nullptr);
    const QString folder = dir.filePath(QStringLiteral("relay"));
    writeWatchFile(QDir(folder).filePath(QStringLiteral("home.json")),
                   Json{{"v", 1}, {"home", "window"}, {"at", clock.nowMs()}});
    clock.advance(2000);
    ASSERT_TRUE(pumpUntil([&] { return !host->running(); }));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("handover.json"))));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("runner.json"))));
    EXPECT_EQ(host->lanDoor(), nullptr);
    QTcpSocket after;
    after.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(after.waitForConnected(2000));
}

TEST_F(DoorHost, AHandoverWaitsForTheRelayAppHoweverLateItOpens)
{
    stelvane::FakeClock clock(watchLocalMs(2026, 12, 15));
    secrets[QStringLiteral("relay_host_pass")] = QStringLiteral("door words");
    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    const QString folder = dir.filePath(QStringLiteral("relay"));
    writeWatchFile(QDir(folder).filePath(QStringLiteral("home.json")),
                   Json{{"v", 1}, {"home", "window"}, {"at", clock.nowMs()}});
    clock.advance(2000);
    ASSERT_TRUE(pumpUntil([&] { return !host->running(); }));
    // The app keeps looking every 2 seconds while the relay app has not come.
    for (int minute = 0; minute < 30; ++minute)
        clock.advance(60 * 1000);
    EXPECT_TRUE(host->away());
    RelayHandover relayApp([folder] { return std::optional<QString>(folder); },
                           []() -> QCoro::Task<std::shared_ptr<SecretSeal>> {
                               co_return std::make_shared<KeySeal>(QByteArray(32, '\x21'));
                           },
                           RelaySide::window);
    const auto handed = waitFor(relayApp.receive());
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->settings.value(QStringLiteral("relay_host_port")), QString::number(port));
    EXPECT_EQ(handed->pass, QStringLiteral("door words"));
}

} // namespace
} // namespace quorvel::relay_host
