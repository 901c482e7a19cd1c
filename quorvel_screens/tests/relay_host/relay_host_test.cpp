// The hosted relay: starts and stops, budgets from the limits, handover
// between programs, and the in-memory link from the app.

#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/relay_host/memory_pair.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_relay/federation/public_store.h"
#include "quorvel_messaging/standalone/secret_seal.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/file.h>

namespace quorvel::relay_host {
namespace {

using stelvane::Json;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// The static is built on the first call and handed out again afterwards, so the whole test process
// shares one key. The handover made in make() gets this same seal, which is what lets the handover
// test unseal what the host sealed.
std::shared_ptr<SecretSeal> hostTestSeal()
{
    static auto seal = std::make_shared<KeySeal>(QByteArray(32, '\x17'));
    return seal;
}

// Sets only the disk, the upload rate and the reset day; the remaining fields keep the defaults of
// HostLimits::Fields. With up left at 0, two calls with the same disk give equal limits, which the
// test of live changes relies on.
HostLimits hostTestLimits(qint64 disk, qint64 up = 0)
{
    HostLimits::Fields f;
    f.disk = disk;
    f.up = up;
    f.resetDay = 1;
    return HostLimits(f);
}

// A relay host over a settings map and a secrets map, in a temporary folder.
class HostedRelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default relay, which the hosted relay stays linked to, is a
        // closed loopback port here.
        QTcpServer probe;
        // Port 0 lets the system pick a free port. The number is read while the probe still
        // listens and the probe is closed afterwards, so a dial to that address finds nobody
        // listening and no test reaches out to the network.
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 closed = probe.serverPort();
        probe.close();
        // The default relay is set for the whole process, not for one host, so the earlier value
        // is remembered here and put back in TearDown for whatever test runs next.
        homeHubBefore = Net::homeHub();
        Net::setHomeHub(QStringLiteral("ws://127.0.0.1:%1/hub").arg(closed));
        // The local-network door has tests of its own; here it stays shut.
        settings[QStringLiteral("relay_host_lan")] = QStringLiteral("off");
        make(true);
    }
    // Shutdown is waited for before the host is destroyed, because the host's callbacks point into
    // this fixture. The null check matters when SetUp ended early: gtest still calls TearDown
    // then, with no host made.
    void TearDown() override
    {
        if (host)
            waitFor(host->shutdown());
        host.reset();
        Net::setHomeHub(homeHubBefore);
    }

    // Replaces the host with a new one over the same folder, settings and secrets, much like a
    // restart of the program: what was kept survives, what the old host had in memory doesn't. The
    // old host is shut down first so that it no longer runs the relay in that folder. Without a
    // folder the callbacks answer nullopt.
    void make(bool withFolder)
    {
        if (host)
            waitFor(host->shutdown());
        const std::optional<QString> folder =
            withFolder ? std::optional<QString>(dir.filePath(QStringLiteral("relay"))) : std::nullopt;
        // The folder is captured by value, here and in the deps below, because the local is gone
        // once make() returns while the host goes on asking.
        auto handover = std::make_unique<RelayHandover>(
            [folder] { return folder; },
            []() -> QCoro::Task<std::shared_ptr<SecretSeal>> { co_return hostTestSeal(); });
        RelayHostDeps deps;
        deps.recall = [this](const QString &k) { return settings.value(k); };
        deps.remember = [this](const QString &k, const QString &v) { settings[k] = v; };
        // The name is taken by value because this coroutine can pause at the gate; a reference to
        // the caller's string might not outlive the pause. The count goes up before the wait, so a
        // read that is still held back is already counted.
        deps.secretRead = [this](QString name) -> QCoro::Task<std::optional<QString>> {
            ++secretReads;
            // The local copy keeps the pending object alive while the read waits on it, even if
            // the test puts another one in secretGate meanwhile.
            if (auto gate = secretGate) {
                auto opened = stelvane::outcome(gate);
                co_await std::move(opened);
            }
            co_return secrets.value(name);
        };
        deps.secretKeep = [this](QString name, QString value) -> QCoro::Task<void> {
            secrets[name] = value;
            co_return;
        };
        deps.folder = [folder] { return folder; };
        // Read anew on each call, so a test can assign hubUrl after the host has started, once the
        // relay's id is known.
        deps.hubUrl = [this] { return hubUrl; };
        // Only records the address. It doesn't change hubUrl, so the app still appears to use the
        // earlier address until the test says otherwise.
        deps.setHub = [this](QString address) -> QCoro::Task<void> {
            hubsSet << address;
            co_return;
        };
        deps.passAgain = [this] { ++passAgains; };
        host = std::make_unique<RelayHost>(std::move(handover), std::move(deps));
    }

    QString file(const QString &name) const { return dir.filePath(QStringLiteral("relay/") + name); }
    // The ASSERT ends only this helper, not the test that called it: after a failed open the test
    // goes on without the file.
    void writeFile(const QString &name, const Json &j)
    {
        QDir().mkpath(dir.filePath(QStringLiteral("relay")));
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stelvane::dumpJson(j));
    }
    // A missing file and one that doesn't parse both come back as a null Json, so a test that has
    // to tell them apart checks QFile::exists as well.
    Json readFile(const QString &name) const
    {
        QFile f(file(name));
        if (!f.open(QIODevice::ReadOnly))
            return Json();
        return stelvane::parseJson(f.readAll()).value_or(Json());
    }

    QString homeHubBefore;
    QTemporaryDir dir;
    QHash<QString, QString> settings;
    QHash<QString, QString> secrets;
    // Counts reads since the start of the test; make() doesn't reset it.
    int secretReads = 0;
    int passAgains = 0;
    // When set, reading a secret waits until it is completed.
    std::shared_ptr<stelvane::Pending<bool>> secretGate;
    QString hubUrl;
    QStringList hubsSet;
    // Declared last so that it would be destroyed first, before the maps and counters its
    // callbacks refer to.
    std::unique_ptr<RelayHost> host;
};

TEST_F(HostedRelay, StartsWithoutLimitsOnSmallBudgets)
{
    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up) << host->problem().value_or(QString()).toStdString();
    EXPECT_EQ(settings.value(QStringLiteral("relay_host_on")), QStringLiteral("on"));
    // With no limits set the budgets are fixed amounts: 24 * 1024 * 1024 = 25165824 bytes for held
    // frames and 8 * 1024 * 1024 = 8388608 for kept ones, 32 MiB together.
    EXPECT_EQ(host->heldBudgetNow(), 25165824);
    EXPECT_EQ(host->keptBudgetNow(), 8388608);
    EXPECT_FALSE(host->hasTraffic());
    EXPECT_FALSE(host->heldOnDisk());
    EXPECT_EQ(host->circleStoreNow(), nullptr);
    EXPECT_TRUE(host->runningSince());
    // The relay's id comes from its key and is kept for the next run.
    const auto id = host->relayId();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 32);
    EXPECT_EQ(settings.value(QStringLiteral("relay_host_id")), *id);
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("relay-key.json"))));
    // It stays linked to the default relay, here a closed loopback port.
    EXPECT_NE(host->viaLink().kind, ViaKind::off);
    // While the relay runs, runner.json names who runs it. The host lives inside the test program,
    // so the process id is the test's own. The file has to be gone again after the stop, as
    // checked below.
    const Json runner = readFile(QStringLiteral("runner.json"));
    EXPECT_EQ(runner["by"], "app");
    EXPECT_EQ(runner["pid"], qint64(QCoreApplication::applicationPid()));

    waitFor(host->setOn(false));
    EXPECT_EQ(host->state(), HostState::off);
    EXPECT_FALSE(host->runningSince());
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("runner.json"))));
    // Off is kept as an empty or absent value, not as the word "off"; value() gives an empty
    // string for both.
    EXPECT_TRUE(settings.value(QStringLiteral("relay_host_on")).isEmpty());
    // Stopped, it still knows its id from the settings.
    EXPECT_EQ(host->relayId(), id);
}

// At 20 GB of disk the held budget is a tenth (2 GB) and the kept budget a fifth (4 GB). At 1000
// GB the same parts would be 100 GB and 200 GB, but 50 GB and 100 GB are expected, so the large
// case shows that the budgets don't grow in step with the disk for ever.
TEST_F(HostedRelay, BudgetsFollowTheLimits)
{
    struct Case {
        qint64 disk, held, kept;
    };
    for (const Case c : {Case{1000000000000LL, 50000000000LL, 100000000000LL},
                         Case{20000000000LL, 2000000000LL, 4000000000LL}}) {
        // A new host for each case, since the previous one still runs with the limits it started
        // on. The limits file is written before setOn because the budgets are taken from it at the
        // start.
        make(true);
        writeRelayLimits(dir.filePath(QStringLiteral("relay")), hostTestLimits(c.disk));
        waitFor(host->setOn(true));
        ASSERT_EQ(host->state(), HostState::up) << host->problem().value_or(QString()).toStdString();
        EXPECT_EQ(host->heldBudgetNow(), c.held) << c.disk;
        EXPECT_EQ(host->keptBudgetNow(), c.kept) << c.disk;
        EXPECT_TRUE(host->hasTraffic());
        EXPECT_TRUE(host->heldOnDisk());
        // The circles' chunks are kept on the data folder.
        EXPECT_NE(host->circleStoreNow(), nullptr);
    }
}

// The relay's folder and its held messages are the user's alone, as the
// rest of the data folder is.
TEST_F(HostedRelay, ItsFoldersAreOwnerOnly)
{
    make(true);
    // With disk limits the held messages go to the disk, which is why relay/held exists to be
    // checked here.
    writeRelayLimits(dir.filePath(QStringLiteral("relay")), hostTestLimits(20000000000LL));
    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up) << host->problem().value_or(QString()).toStdString();
    for (const char *sub : {"relay", "relay/held"}) {
        const QFileInfo info(dir.filePath(QString::fromLatin1(sub)));
        ASSERT_TRUE(info.isDir()) << sub;
        // The mask picks out the six group and other bits; zero means that nobody but the owner
        // has read, write or enter rights. The owner's own bits aren't looked at.
        EXPECT_EQ(int(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::WriteOther | QFile::ExeOther)),
                  0)
            << sub;
    }
}

// The drive list leaves out what can't hold a relay and what it shows twice:
// a 4 KB mount, pseudo file systems, read-only ones, a second mount of the
// own drive's device and a second copy of a mount point.
TEST(OfferedDrives, OnlyUsableDrivesEachOnce)
{
    constexpr qint64 G = 1000000000LL;
    // The own drive is passed apart from the list and has to lead the result. The list names it
    // once more, and /etc/hosts sits on the same /dev/vda, so both a repeated mount point and a
    // repeated device have to drop out.
    const MountedVolume own{"/", "/dev/vda", "ext4", 250 * G, 70 * G, false};
    const std::vector<MountedVolume> volumes = {
        {"/", "/dev/vda", "ext4", 250 * G, 70 * G, false},                             // the own drive again
        {"/mnt/sandbox/python", "tools", "tmpfs", 4096, 4096, true},                 // 4 KB
        {"/dev", "devtmpfs", "devtmpfs", 12 * G, 12 * G, false},                     // pseudo
        {"/dev/shm", "tmpfs", "tmpfs", 24 * G, 24 * G, false},                       // memory
        {"/etc/hosts", "/dev/vda", "ext4", 250 * G, 70 * G, false},                  // the own device once more
        {"/media/usb", "/dev/sdb1", "vfat", 64 * G, 30 * G, false},                  // kept
        {"/media/usb", "/dev/sdb1", "vfat", 64 * G, 30 * G, false},                  // the same mount twice
        {"/media/other", "/dev/sdb1", "vfat", 64 * G, 30 * G, false},                // the same device elsewhere
        {"/media/disc", "/dev/sr0", "iso9660", 4 * G, 0, true},                      // read-only
        {"/snap/core/1", "/dev/loop3", "squashfs", 2 * G, 0, false},                 // a package image
        {"/data", "/dev/sdc1", "ext4", 2 * G, G, false},                             // kept
    };
    // The order of the list is kept and the first mount of a device wins: /media/usb stays and
    // /media/other, also /dev/sdb1, goes. Size alone doesn't decide: /data with 2 GB is offered
    // while the 24 GB tmpfs isn't. The squashfs entry isn't marked read-only, so that flag can't
    // be what leaves it out.
    const std::vector<DriveChoice> offered = offeredDrives(own, "/home/u/admin/relay", volumes);
    QStringList mounts;
    for (const DriveChoice &d : offered)
        mounts << d.mount;
    EXPECT_EQ(mounts, (QStringList{"/", "/media/usb", "/data"}));
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_TRUE(offered[0].own);
    // The own drive is offered at the relay's present folder, another drive at a "Stelvane Relay"
    // folder below its mount point.
    EXPECT_EQ(offered[0].path, "/home/u/admin/relay");
    EXPECT_EQ(offered[1].path, "/media/usb/Stelvane Relay");
}

TEST_F(HostedRelay, WithoutAFolderLimitsLiveInTheSettings)
{
    make(false);
    settings[QStringLiteral("relay_host_limits")] = hostTestLimits(2000000000LL).encode();
    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    ASSERT_TRUE(host->limits());
    EXPECT_EQ(host->limits()->disk(), 2000000000LL);
    // A traffic counter with neither data folder nor usage file; frames held in memory.
    EXPECT_TRUE(host->hasTraffic());
    EXPECT_FALSE(host->heldOnDisk());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("relay"))));
    EXPECT_EQ(waitFor(host->setLimits(hostTestLimits(3000000000LL))), std::nullopt);
    // With no folder, setLimits writes the encoded limits back to the same setting they were read
    // from, so decoding it has to give the new disk size.
    EXPECT_EQ(HostLimits::decode(settings.value(QStringLiteral("relay_host_limits")))->disk(), 3000000000LL);
}

TEST_F(HostedRelay, ConcurrentStartsShareOne)
{
    int startings = 0;
    HostState last = host->state();
    QObject scope; // the counting ends with the test body
    // The changed signal may come more than once while the state stays the same, so only the step
    // into starting is counted, by comparing with the state seen last.
    QObject::connect(host.get(), &ManagedRelay::changed, &scope, [&] {
        if (host->state() == HostState::starting && last != HostState::starting)
            ++startings;
        last = host->state();
    });
    // The second call is made before the first is waited for, so it meets a start under way. Both
    // tasks have to finish, with one pass through starting and one read of the secret between
    // them.
    auto a = host->setOn(true);
    auto b = host->setOn(true);
    waitFor(std::move(a));
    waitFor(std::move(b));
    EXPECT_EQ(host->state(), HostState::up);
    EXPECT_EQ(startings, 1);
    EXPECT_EQ(secretReads, 1);
}

TEST_F(HostedRelay, LimitsLiveChangeOrRestart)
{
    const QString folder = dir.filePath(QStringLiteral("relay"));
    writeRelayLimits(folder, hostTestLimits(2000000000LL));
    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    const auto since = host->runningSince();

    // Equal limits: nothing written.
    QFile::remove(relayLimitsFile(folder));
    EXPECT_EQ(waitFor(host->setLimits(hostTestLimits(2000000000LL))), std::nullopt);
    EXPECT_FALSE(QFile::exists(relayLimitsFile(folder)));

    // Only the rate: the running relay takes it without a restart.
    const auto idBefore = host->relayId();
    EXPECT_EQ(waitFor(host->setLimits(hostTestLimits(2000000000LL, 5000))), std::nullopt);
    EXPECT_EQ(readRelayLimits(folder)->up(), 5000);
    // An unchanged start time is the proof that the relay wasn't restarted. The held budget stays
    // at a tenth of the disk, 200000000 of 2000000000.
    EXPECT_EQ(host->runningSince(), since);
    EXPECT_EQ(host->heldBudgetNow(), 200000000);

    // The disk: built anew with the new budgets.
    EXPECT_EQ(waitFor(host->setLimits(hostTestLimits(20000000000LL, 5000))), std::nullopt);
    EXPECT_EQ(host->state(), HostState::up);
    EXPECT_EQ(host->heldBudgetNow(), 2000000000LL);
    EXPECT_EQ(host->relayId(), idBefore); // same key, same relay
}

TEST_F(HostedRelay, LimitsThatCannotBeWrittenStayOld)
{
    const QString folder = dir.filePath(QStringLiteral("relay"));
    writeRelayLimits(folder, hostTestLimits(2000000000LL));
    // Loads the old limits into the host's memory while the file can still be read; the file is
    // taken away next, and the last check needs the host to know the old value.
    waitFor(host->loadLimits());
    // A folder where the file should be: the write fails.
    QFile::remove(relayLimitsFile(folder));
    QDir().mkpath(relayLimitsFile(folder));
    const auto problem = waitFor(host->setLimits(hostTestLimits(3000000000LL)));
    ASSERT_TRUE(problem);
    // Only the fixed beginning is compared, as the reason for the failed write follows it. The old
    // limits must stay in force in memory too, so the host doesn't show limits that a restart
    // would lose.
    EXPECT_TRUE(problem->startsWith(QStringLiteral("Its limits couldn't be kept: "))) << problem->toStdString();
    EXPECT_EQ(host->limits()->disk(), 2000000000LL);
}

// When home.json names the relay app's window as the home, setOn isn't an error: the state stays
// off rather than failed and no problem is reported. away() is what tells this case from a relay
// that is simply switched off.
TEST_F(HostedRelay, HomeInTheRelayAppLeavesItOff)
{
    writeFile(QStringLiteral("home.json"), Json{{"v", 1}, {"home", "window"}, {"at", 1000}});
    waitFor(host->setOn(true));
    EXPECT_EQ(host->state(), HostState::off);
    EXPECT_EQ(host->problem(), std::nullopt);
    EXPECT_TRUE(host->away());
    EXPECT_FALSE(host->running());
}

TEST_F(HostedRelay, LockHeldElsewhereFailsAfterFifteenSeconds)
{
    stelvane::FakeClock clock;
    // The host is made anew after the fake clock is in place, so its whole start runs under that
    // clock.
    make(true);
    QDir().mkpath(dir.filePath(QStringLiteral("relay")));
    QFile other(file(QStringLiteral("run.lock")));
    ASSERT_TRUE(other.open(QIODevice::Append));
    // A flock lock belongs to the open file, not to the process. This second QFile therefore
    // blocks the host's own attempt just as another program would, although both are in one
    // process.
    ASSERT_EQ(::flock(other.handle(), LOCK_EX | LOCK_NB), 0);
    bool done = false;
    auto body = [&]() -> QCoro::Task<void> {
        co_await host->setOn(true);
        done = true;
    };
    auto t = body();
    // 70 steps of 250 ms make 17500 ms of fake time, enough to pass the 15 seconds, which are
    // reached at step 60. Events are processed after each step so that the waiting coroutine can
    // go on; done ends the loop early.
    for (int i = 0; i < 70 && !done; ++i) {
        clock.advance(250);
        QCoreApplication::processEvents();
    }
    waitFor(std::move(t));
    EXPECT_EQ(host->state(), HostState::failed);
    EXPECT_EQ(host->problem(), QStringLiteral("It couldn't start: Stelvane Relay still runs it. Quit the relay "
                                              "there, or try again in a moment."));
    EXPECT_FALSE(host->running());
    ::flock(other.handle(), LOCK_UN);
}

TEST_F(HostedRelay, HandsOverWhenHomeMovesToTheRelayApp)
{
    secrets[QStringLiteral("relay_host_pass")] = QStringLiteral(" door words ");
    settings[QStringLiteral("relay_host_port")] = QStringLiteral("7790");
    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    // The spaces around the stored words are gone here, and the handover below carries the trimmed
    // form too.
    EXPECT_EQ(host->passPhrase(), QStringLiteral("door words"));

    writeFile(QStringLiteral("home.json"), Json{{"v", 1}, {"home", "window"}, {"at", 1234}});
    waitFor(host->lookAtHandover());
    EXPECT_FALSE(host->running());
    EXPECT_TRUE(host->away());
    // The "at" of the home decision that was acted on. home.json still says 1234 at the second
    // look further down, which is how that look counts as the same decision.
    EXPECT_EQ(settings.value(QStringLiteral("relay_host_given")), QStringLiteral("1234"));
    const Json handed = readFile(QStringLiteral("handover.json"));
    EXPECT_EQ(handed["to"], "window");
    EXPECT_EQ(handed["settings"]["relay_host_port"], "7790");
    EXPECT_EQ(handed["settings"]["relay_host_lan"], "off");
    // The pass phrase isn't in the handover as plain text: it is sealed and then written as
    // base64. Unsealing takes the same seal and the name the secret is kept under, so a change to
    // either on one side breaks the handover.
    const auto opened = hostTestSeal()->unseal(
        QByteArray::fromBase64(QByteArray::fromStdString(handed["pass"].get<std::string>())),
        QStringLiteral("relay_host_pass"));
    EXPECT_EQ(opened.text, QByteArray("door words"));

    // The same home decision hands nothing over again.
    QFile::remove(file(QStringLiteral("handover.json")));
    waitFor(host->lookAtHandover());
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("handover.json"))));

    // The relay app hands it back: this side takes the settings and runs it again.
    writeFile(QStringLiteral("handover.json"),
              Json{{"v", 1}, {"from", "window"}, {"to", "app"}, {"at", stelvane::nowMs()},
                   {"settings", {{"relay_host_port", "7791"}}}});
    writeFile(QStringLiteral("home.json"), Json{{"v", 1}, {"home", "app"}, {"at", 2000}});
    waitFor(host->lookAtHandover());
    // The state is waited for separately, for up to ten seconds, so the test doesn't depend on the
    // relay being up already when lookAtHandover returns.
    ASSERT_TRUE(pumpUntil([&] { return host->state() == HostState::up; }, 10000));
    EXPECT_FALSE(host->away());
    EXPECT_EQ(settings.value(QStringLiteral("relay_host_port")), QStringLiteral("7791"));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("handover.json"))));
    // Taking the relay back replaces the pass phrase too: the earlier "door words" mustn't come
    // back from this side's secrets.
    EXPECT_EQ(host->passPhrase(), std::nullopt); // the handover carried none
}

TEST_F(HostedRelay, SignedOutForgetsAndGoesBack)
{
    secrets[QStringLiteral("relay_host_pass")] = QStringLiteral("words");
    settings[QStringLiteral("relay_host_before")] = QStringLiteral("wss://before.example/hub");
    waitFor(host->setOn(true));
    // The address can only be put together after the start, because a new folder has no key and so
    // no id before it. With it set, the host sees the app as its own user.
    hubUrl = QStringLiteral("quorvel-relay://") + *host->relayId();
    ASSERT_TRUE(host->inUse());
    waitFor(host->signedOut());
    EXPECT_FALSE(host->running());
    EXPECT_TRUE(secrets.value(QStringLiteral("relay_host_pass")).isEmpty());
    // Signing out writes the earlier address straight to the net_hub setting. Switching off while
    // in use, in the next test, goes through the setHub callback instead.
    EXPECT_EQ(settings.value(QStringLiteral("net_hub")), QStringLiteral("wss://before.example/hub"));
    EXPECT_TRUE(settings.value(QStringLiteral("relay_host_on")).isEmpty());
}

TEST_F(HostedRelay, SwitchingOffWhileInUseGoesBackToTheEarlierRelay)
{
    settings[QStringLiteral("relay_host_before")] = QStringLiteral("wss://before.example/hub");
    waitFor(host->setOn(true));
    hubUrl = QStringLiteral("quorvel-relay://") + *host->relayId();
    waitFor(host->setOn(false));
    EXPECT_EQ(hubsSet, QStringList{QStringLiteral("wss://before.example/hub")});
}

TEST_F(HostedRelay, MineByRelayId)
{
    EXPECT_EQ(host->relayId(), std::nullopt);
    settings[QStringLiteral("relay_host_id")] = QStringLiteral("short");
    // A stored id that isn't 32 characters long is treated as none at all, and the start then puts
    // the id made from the key in its place.
    EXPECT_EQ(host->relayId(), std::nullopt);
    waitFor(host->setOn(true));
    const QString id = *host->relayId();
    EXPECT_TRUE(host->isMine(QStringLiteral("quorvel-relay://") + id));
    // The right form with another id: the id itself has to match, not just the address scheme.
    EXPECT_FALSE(host->isMine(QStringLiteral("quorvel-relay://") + QString(32, u'0')));
    EXPECT_FALSE(host->isMine(QStringLiteral("wss://relay.example.com/hub")));
}

TEST_F(HostedRelay, MemoryLinkToTheRelay)
{
    // With the relay off there is nothing to link to, and the dial is refused with an exception
    // rather than giving a null link.
    EXPECT_THROW(waitFor(host->dialHere()), HubDialRefused);
    waitFor(host->setOn(true));
    std::unique_ptr<HubLink> link(waitFor(host->dialHere()));
    std::vector<Json> heard;
    bool gone = false;
    QObject::connect(link.get(), &HubLink::saidText, [&](const QString &t) {
        heard.push_back(stelvane::parseJson(t.toUtf8()).value_or(Json()));
    });
    QObject::connect(link.get(), &HubLink::gone, [&] { gone = true; });
    // The signals are connected before begin(), so the hello can't arrive before anyone listens.
    link->begin();
    ASSERT_TRUE(pumpUntil([&] { return !heard.empty(); }, 5000));
    // The hello names the relay and that the app reached its own relay.
    EXPECT_TRUE(heard[0].contains("hello"));
    EXPECT_EQ(host->memoryLinks(), 1);

    // Stopping the relay ends the link from its side. The test still owns the link object at that
    // point, so the count follows the connection and not the object's lifetime.
    waitFor(host->setOn(false));
    ASSERT_TRUE(pumpUntil([&] { return gone; }, 5000));
    EXPECT_EQ(host->memoryLinks(), 0);
}

TEST_F(HostedRelay, DialWaitsForAStartUnderWay)
{
    // Holds the start at its first secret read, which leaves the host in the starting state for as
    // long as the test wants.
    secretGate = std::make_shared<stelvane::Pending<bool>>();
    auto starting = host->setOn(true);
    EXPECT_EQ(host->state(), HostState::starting);
    bool dialled = false;
    std::unique_ptr<HubLink> link;
    auto body = [&]() -> QCoro::Task<void> {
        link.reset(co_await host->dialHere());
        dialled = true;
    };
    auto dialling = body();
    // For 50 ms the dial may neither succeed nor fail; a refusal here would mean that it took a
    // start under way for a relay that is off. Completing the gate lets the start finish, and the
    // waiting dial then gets its link.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return dialled; }, 50));
    secretGate->complete(true);
    waitFor(std::move(starting));
    waitFor(std::move(dialling));
    EXPECT_TRUE(link);
    EXPECT_EQ(host->memoryLinks(), 1);
}

TEST(MemoryPairs, BytesAreCopiedAndCutEndsBoth)
{
    int cuts = 0;
    auto pair = MemoryPair::make([&](MemoryPair *) { ++cuts; });
    // The test takes over both ends from the pair and deletes them itself.
    std::unique_ptr<MemoryAppEnd> app(pair->appEnd());
    std::unique_ptr<MemoryHubEnd> hub(pair->hubEnd());
    QByteArray atHub;
    bool hubEnded = false, appGone = false;
    QObject::connect(hub.get(), &relay::HubSocket::binaryReceived, [&](const QByteArray &b) { atHub = b; });
    QObject::connect(hub.get(), &relay::HubSocket::ended, [&] { hubEnded = true; });
    QObject::connect(app.get(), &HubLink::gone, [&] { appGone = true; });
    app->begin();
    QByteArray buffer("first");
    app->say(buffer);
    // The buffer is changed after say() but before the event loop runs, so "first" arriving
    // unchanged shows that the sender may reuse its buffer at once.
    buffer[0] = 'X';
    ASSERT_TRUE(pumpUntil([&] { return !atHub.isEmpty(); }, 5000));
    EXPECT_EQ(atHub, QByteArray("first"));
    waitFor(app->close());
    EXPECT_TRUE(hubEnded);
    EXPECT_TRUE(appGone);
    EXPECT_FALSE(hub->isOpen());
    // Closing the other end of a pair that is already cut does nothing more: the cut callback has
    // still run just once.
    hub->close(1000);
    EXPECT_EQ(cuts, 1);
    app->say(QByteArray("dropped")); // said on a cut pair: dropped without error
}

} // namespace
} // namespace quorvel::relay_host

namespace quorvel::relay_host {
namespace {

TEST_F(HostedRelay, ViaChoices)
{
    // Not running: nothing is dialled, so the default relay may be a public name.
    Net::setHomeHub(QStringLiteral("wss://default.example.org/hub"));
    const QString refusal = QStringLiteral("The relay it stays linked to is a public relay's address, like relay.example.org.");
    EXPECT_EQ(waitFor(host->setVia(QStringLiteral("quorvel-relay://") + QString(32, u'a'))), refusal);
    EXPECT_EQ(waitFor(host->setVia(QStringLiteral("ws://relay.example.com/hub"))), refusal);
    EXPECT_TRUE(settings.value(QStringLiteral("relay_host_via")).isEmpty());

    EXPECT_EQ(waitFor(host->setVia(QStringLiteral("relay.example.com"))), std::nullopt);
    const QString kept = settings.value(QStringLiteral("relay_host_via"));
    EXPECT_TRUE(kept.startsWith(QStringLiteral("wss://relay.example.com"))) << kept.toStdString();
    EXPECT_EQ(host->via(), QStringLiteral("wss://relay.example.com/hub"));

    // Choosing the default relay by its address is kept as no choice at all, the same as an empty
    // one. The host then goes on following the default if that changes.
    EXPECT_EQ(waitFor(host->setVia(Net::homeHub())), std::nullopt);
    EXPECT_TRUE(settings.value(QStringLiteral("relay_host_via")).isEmpty());
    EXPECT_EQ(waitFor(host->setVia(QString())), std::nullopt);
    EXPECT_TRUE(settings.value(QStringLiteral("relay_host_via")).isEmpty());

    // Not ending in "/hub": the default relay.
    settings[QStringLiteral("relay_host_via")] = QStringLiteral("wss://relay.example.com/other");
    EXPECT_EQ(host->via(), Net::homeHub());
    EXPECT_EQ(host->viaLink().kind, ViaKind::off); // not running
}

TEST_F(HostedRelay, PassPhraseRestartsAndSignsInAgain)
{
    waitFor(host->setOn(true));
    hubUrl = QStringLiteral("quorvel-relay://") + *host->relayId();
    // hubUrl already points at this relay, so the app's own connection is affected by the new
    // words. setPass trims them, keeps them, restarts the relay and has the app sign in again,
    // once.
    waitFor(host->setPass(QStringLiteral("  new words ")));
    EXPECT_EQ(secrets.value(QStringLiteral("relay_host_pass")), QStringLiteral("new words"));
    EXPECT_EQ(host->ownPass(), QStringLiteral("new words"));
    EXPECT_EQ(host->state(), HostState::up);
    EXPECT_EQ(passAgains, 1); // the app's own connection signs in with it
    waitFor(host->setPass(std::nullopt));
    EXPECT_FALSE(host->hasPass());
    EXPECT_EQ(host->ownPass(), std::nullopt);
}

TEST_F(HostedRelay, PublicShareGoesThroughTheLimits)
{
    const QString folder = dir.filePath(QStringLiteral("relay"));
    // Before any limits: it starts from the default limits.
    EXPECT_EQ(waitFor(host->setSharePublic(true)), std::nullopt);
    ASSERT_TRUE(readRelayLimits(folder));
    EXPECT_TRUE(readRelayLimits(folder)->isPublic());
    // The default disk limit is 1024 * 1024 * 1024 = 1073741824 bytes.
    EXPECT_EQ(readRelayLimits(folder)->disk(), 1073741824);
    EXPECT_TRUE(host->sharePublic());
    // A later change of limits keeps the public choice that was made.
    EXPECT_EQ(waitFor(host->setLimits(host->limits()->copyWith({.up = 100}))), std::nullopt);
    EXPECT_TRUE(readRelayLimits(folder)->isPublic());
    EXPECT_EQ(waitFor(host->setSharePublic(false)), std::nullopt);
    EXPECT_FALSE(readRelayLimits(folder)->isPublic());
    EXPECT_EQ(readRelayLimits(folder)->up(), 100);
}

TEST_F(HostedRelay, PublicShareRunsOnItsShareOfTheDisk)
{
    const QString folder = dir.filePath(QStringLiteral("relay"));
    const QString room(64, u'c');
    // A chunk the public store held from an earlier run.
    const QString chunk = folder + QStringLiteral("/public/") + QString(64, u'a') + u'/' + QString(64, u'b');
    QDir().mkpath(QFileInfo(chunk).path());
    {
        QFile f(chunk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'x'));
    }
    struct Case {
        bool on;
        QMap<QString, qint64> shares;
        qint64 publicDisk;
    };
    // Disk 2,000,000,000: without weights, half of 70 %; else public's weight
    // over all weights, an absent public weighing 1.
    for (const Case &c : {Case{true, {}, 700000000LL}, Case{true, {{room, 3}}, 500000000LL},
                          Case{true, {{QStringLiteral("public"), 0}, {room, 1}}, 0}, Case{false, {}, 0}}) {
        make(true);
        HostLimits::Fields f;
        f.disk = 2000000000LL;
        f.isPublic = c.on;
        f.shares = c.shares;
        writeRelayLimits(folder, HostLimits(f));
        EXPECT_EQ(host->publicShare(), PublicShareView{});
        waitFor(host->setOn(true));
        ASSERT_EQ(host->state(), HostState::up) << host->problem().value_or(QString()).toStdString();
        const auto *store = host->publicStoreNow();
        const PublicShareView view = host->publicShare();
        // No link to the network's relays here: the share waits for none.
        EXPECT_EQ(view.state, QStringLiteral("off"));
        // In this case the relay is left running by the continue; the next make() shuts it down.
        if (!c.on) {
            EXPECT_EQ(store, nullptr);
            EXPECT_EQ(view, PublicShareView{});
            continue;
        }
        ASSERT_NE(store, nullptr);
        // The old chunk is taken off the share, giving 699999000 and 499999000 in the first two
        // cases. With a share of 0 the result stops at 0 instead of going negative, and the chunk
        // is still counted below, so it isn't deleted for lack of room.
        EXPECT_EQ(store->left(), std::max<qint64>(c.publicDisk - 1000, 0)) << c.publicDisk;
        EXPECT_EQ(view.chunks, 1);
        EXPECT_EQ(view.bytes, 1000);
        waitFor(host->setOn(false));
        EXPECT_EQ(host->publicShare(), PublicShareView{});
    }
    // Switching the share off restarts the relay without a public store.
    make(true);
    waitFor(host->setOn(true));
    EXPECT_EQ(waitFor(host->setSharePublic(true)), std::nullopt);
    ASSERT_EQ(host->state(), HostState::up);
    EXPECT_NE(host->publicStoreNow(), nullptr);
    EXPECT_EQ(waitFor(host->setSharePublic(false)), std::nullopt);
    ASSERT_EQ(host->state(), HostState::up);
    EXPECT_EQ(host->publicStoreNow(), nullptr);
}

TEST_F(HostedRelay, PlaceCirclesAndGrants)
{
    EXPECT_TRUE(host->placeShown());
    waitFor(host->setPlaceShown(false));
    EXPECT_EQ(settings.value(QStringLiteral("relay_host_place")), QStringLiteral("off"));
    EXPECT_FALSE(host->placeShown());

    const QString a(64, u'a'), b(64, u'b');
    // The stored list holds a string of 63 characters, a number and one proper 64-character id.
    // The two bad entries are passed over without spoiling the good one.
    settings[QStringLiteral("relay_host_circles")] =
        QStringLiteral(R"([")") + QString(63, u'c') + QStringLiteral(R"(", 5, ")") + b + QStringLiteral(R"("])");
    EXPECT_EQ(host->circlesChosen(), QSet<QString>{b});
    int notices = 0;
    QObject scope;
    QObject::connect(host.get(), &ManagedRelay::changed, &scope, [&] { ++notices; });
    // Adding a circle writes the list anew: sorted, so a comes before b although b was there
    // first, and without the bad entries. Choosing the same circle again changes nothing and sends
    // no signal.
    host->chooseCircle(a, true, QStringLiteral("Hikers"));
    EXPECT_EQ(settings.value(QStringLiteral("relay_host_circles")),
              QStringLiteral(R"([")") + a + QStringLiteral(R"(",")") + b + QStringLiteral(R"("])"));
    host->chooseCircle(a, true, QStringLiteral("Hikers"));
    EXPECT_EQ(notices, 1);
    host->chooseCircle(b, false, QStringLiteral("Cooks"));
    EXPECT_EQ(host->circlesChosen(), QSet<QString>{a});

    // Grants: not without the folder; written once for the same list.
    const std::vector<Json> grants{Json{{"room", "r1"}}};
    waitFor(host->setGrants(grants));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("grants.json"))));
    QDir().mkpath(dir.filePath(QStringLiteral("relay")));
    waitFor(host->setGrants(grants));
    EXPECT_EQ(readFile(QStringLiteral("grants.json")), (Json{{"grants", Json::array({Json{{"room", "r1"}}})}}));
    // The file is dated back a day so that a rewrite would show in its time even if it came within
    // the same moment. The time is set through an open file, as setFileTime needs one.
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    {
        QFile f(file(QStringLiteral("grants.json")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    waitFor(host->setGrants(grants));
    EXPECT_EQ(QFileInfo(file(QStringLiteral("grants.json"))).lastModified(), old);
    // An empty list is written as an empty array rather than by removing the file, so grants given
    // earlier are taken back.
    waitFor(host->setGrants({}));
    EXPECT_EQ(readFile(QStringLiteral("grants.json")), (Json{{"grants", Json::array()}}));
}

TEST_F(HostedRelay, HostedDiallerReachesThisRelay)
{
    // Sets the process-wide dialler that hub_link::dialHub uses, so an address with this relay's
    // id becomes a link in memory instead of a network connection.
    host->installDialler();
    waitFor(host->setOn(true));
    const QString mine = QStringLiteral("quorvel-relay://") + *host->relayId();
    std::unique_ptr<HubLink> link(waitFor(hub_link::dialHub(mine, nullptr)));
    EXPECT_EQ(host->memoryLinks(), 1);
    // Written as try and catch because the sentence of the refusal is checked too. The failure
    // line inside the try catches the case where the dial wrongly succeeds.
    try {
        waitFor(hub_link::dialHub(QStringLiteral("quorvel-relay://") + QString(32, u'0'), nullptr));
        ADD_FAILURE() << "another relay's address was dialled";
    } catch (const HubDialRefused &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("This relay's address names no device to reach it at over Direct."));
    }
    waitFor(link->close());
    // The dialler is shared by the whole process and this host is about to be destroyed, so it is
    // cleared; otherwise a later dial would call into a host that no longer exists.
    hub_link::hostedDialler() = nullptr;
}

} // namespace
} // namespace quorvel::relay_host

#include "quorvel_messaging/relay_host/offers_view.h"

namespace quorvel::relay_host {
namespace {

TEST_F(HostedRelay, OffersSeeTheHostedRelay)
{
    // The view is made before there are limits or a running relay and isn't made again, so the
    // later checks also show that it asks the host each time instead of keeping a copy.
    OffersView view(host.get());
    EXPECT_EQ(view.limits(), std::nullopt);
    HostLimits::Fields f;
    f.disk = 2000000000LL;
    f.up = 7;
    f.shares = {{QString(64, u'a'), 3}};
    waitFor(host->setLimits(HostLimits(f)));
    waitFor(host->setOn(true));
    const auto limits = view.limits();
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->disk, 2000000000LL);
    EXPECT_EQ(limits->up, 7);
    EXPECT_EQ(limits->weightOf(QString(64, u'a')), 3);
    EXPECT_EQ(view.relayId(), host->relayId());
    EXPECT_EQ(view.via(), host->canonicalVia());
    waitFor(view.setGrants({Json{{"g", 1}}}));
    // The view's grants end up in the same grants.json that the host writes. The relay has run by
    // now, so the folder the host needs for that exists.
    EXPECT_EQ(readFile(QStringLiteral("grants.json"))["grants"][0]["g"], 1);
}

} // namespace
} // namespace quorvel::relay_host

namespace quorvel::relay_host {
namespace {

TEST_F(HostedRelay, ChosenCirclesAreToldToTheRelayApp)
{
    const QString a(64, u'a'), b(64, u'b');
    host->chooseCircle(a, true, QStringLiteral("Hikers"));
    // Only a was chosen, so b must not be told. The rooms are given as r2, r1 and come out sorted,
    // so the same rooms in another order make the same text.
    const std::vector<HostCircle> circles{
        HostCircle{a, QStringLiteral("Hikers"), 3, QStringLiteral("Ann"), {QStringLiteral("r2"), QStringLiteral("r1")}, true},
        HostCircle{b, QStringLiteral("Cooks"), 2, QString(), {}, false}};
    host->noteCircles(circles);
    const Json told = readFile(QStringLiteral("circles.json"));
    EXPECT_EQ(told, (Json{{"v", 1},
                          {"circles", Json::array({Json{{"room", stelvane::toStd(a)},
                                                        {"name", "Hikers"},
                                                        {"members", 3},
                                                        {"owner", "Ann"},
                                                        {"mine", true},
                                                        {"rooms", Json::array({"r1", "r2"})}}})}}));
    // The same text again: not written.
    QFile::remove(file(QStringLiteral("circles.json")));
    host->noteCircles(circles);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("circles.json"))));
}

// Runs against the drives of the real machine, so it checks only what holds anywhere. The relay's
// own drive may be the only one, and then the loop has nothing to do.
TEST_F(HostedRelay, DrivesBeginWithTheRelayFolder)
{
    const auto drives = waitFor(host->drives());
    ASSERT_FALSE(drives.empty());
    EXPECT_TRUE(drives[0].own);
    EXPECT_EQ(drives[0].path, dir.filePath(QStringLiteral("relay")));
    EXPECT_GT(drives[0].total, 0);
    for (size_t i = 1; i < drives.size(); ++i) {
        EXPECT_FALSE(drives[i].own);
        EXPECT_NE(drives[i].mount, drives[0].mount);
        EXPECT_TRUE(drives[i].path.endsWith(QStringLiteral("Stelvane Relay")));
    }
}

} // namespace
} // namespace quorvel::relay_host

#include "quorvel_screens/relay_host/host_pages.h"

namespace quorvel::relay_host {
namespace {

TEST_F(HostedRelay, PublicShareSectionWhileItRuns)
{
    EXPECT_TRUE(host_relay_public::publicShareSections(host.get()).isEmpty());
    waitFor(host->setOn(true));
    // Looks for a widget by object name among the children of the parts; findChild doesn't
    // consider the part itself.
    auto has = [](const QList<QWidget *> &parts, const char *key) {
        return std::any_of(parts.begin(), parts.end(), [key](QWidget *w) { return w->findChild<QWidget *>(QString::fromLatin1(key)); });
    };
    QList<QWidget *> parts = host_relay_public::publicShareSections(host.get());
    ASSERT_EQ(parts.size(), 1);
    EXPECT_TRUE(has(parts, "host-public-share"));
    EXPECT_FALSE(has(parts, "host-public-line"));
    // The test owns the returned widgets. They are deleted before the list is filled again, as
    // their pointers would be lost otherwise, and the sections are built anew because the first
    // set was made while the share was off.
    qDeleteAll(parts);
    EXPECT_EQ(waitFor(host->setSharePublic(true)), std::nullopt);
    parts = host_relay_public::publicShareSections(host.get());
    EXPECT_TRUE(has(parts, "host-public-line"));
    qDeleteAll(parts);
}

} // namespace
} // namespace quorvel::relay_host
