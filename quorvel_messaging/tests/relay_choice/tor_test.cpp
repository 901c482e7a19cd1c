// The Tor engine: the core calls as bound, and the tor program on this
// machine with its network off, read through its control port.

#include "quorvel_messaging/net/tor_core.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/net/places.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <sys/types.h>
#include <signal.h>

namespace quorvel::testing {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// Exercises the Tor engine in two ways: through a fake table of core calls whose answers the tests
// set, and through a TorProgram that launches an executable. The fake shows how TorCore turns raw
// ports, state numbers, progress and problem text into its own results. The program tests show
// that a port comes back before the launch is known to have worked, and that a failed launch
// arrives later as a state. In the last test the same call table lets a Tunnel start and stop the
// real process.
struct FakeTorCore {
    int startsWith = 9050;
    int stateIs = 1;
    int progressIs = 150;
    QByteArray problemIs;
    int problemSays = -1; // the length it reports; -1: the text's own
    QByteArray stateDir, cacheDir;
    int stops = 0;

    // The lambdas hold this and read the fields when called, so a test can change a field after
    // the TorCore is built and the next call sees it. The fake must therefore outlive the table it
    // hands out.
    std::shared_ptr<TorCalls> calls() {
        auto c = std::make_shared<TorCalls>();
        c->start = [this](const QByteArray &s, const QByteArray &k) {
            stateDir = s;
            cacheDir = k;
            return startsWith;
        };
        c->state = [this] { return stateIs; };
        c->progress = [this] { return progressIs; };
        // Copies no more than capacity bytes but may report a different length through
        // problemSays, so a test can make the two disagree.
        c->problem = [this](char *buffer, int capacity) {
            std::memcpy(buffer, problemIs.constData(), size_t(std::min<qsizetype>(problemIs.size(), capacity)));
            return problemSays >= 0 ? problemSays : int(problemIs.size());
        };
        c->stop = [this] { ++stops; };
        return c;
    }
};

// Gives the sentence of a failed start, or the word started, which matches none of the expected
// sentences and so shows up as a mismatch.
QString startFailure(TorCore &core) {
    try {
        waitFor(core.start());
    } catch (const stelvane::UserError &e) {
        return e.sentence();
    }
    return QStringLiteral("started");
}

TEST(TorCoreCalls, ResultsAndTexts) {
    QTemporaryDir kept;
    FakeTorCore fake;
    TorCore core(fake.calls(), Places{kept.path(), {}});
    EXPECT_EQ(waitFor(core.start()), 9050);
    EXPECT_TRUE(QString::fromUtf8(fake.stateDir).endsWith(QStringLiteral("tor/state")));
    EXPECT_TRUE(QString::fromUtf8(fake.cacheDir).endsWith(QStringLiteral("tor/cache")));
    EXPECT_EQ(core.state(), TorState::starting);
    // The fake reports 150, and progress is held to 100.
    EXPECT_EQ(core.progress(), 100);
    fake.stateIs = 7;
    EXPECT_EQ(core.state(), TorState::off);

    struct Case {
        // 0 and 65536 lie just outside the port range 1 to 65535, so neither may pass as a port.
        int result;
        const char *words;
    } cases[] = {{0, "Tor couldn't be set up"}, {65536, "Tor couldn't be set up"},
                 {-1, "Tor was given a folder it can't use"}, {-2, "Tor's proxy couldn't open on this device"}};
    for (const Case &c : cases) {
        fake.startsWith = c.result;
        EXPECT_EQ(startFailure(core), QString::fromUtf8(c.words)) << c.result;
    }
    // -9 has no fixed sentence here, so the text from the core's problem call becomes the user's
    // sentence.
    fake.startsWith = -9;
    fake.problemIs = "no bridges";
    EXPECT_EQ(startFailure(core), QStringLiteral("no bridges"));

    fake.problemIs = QByteArray(512, 'p');
    EXPECT_EQ(core.problem().size(), 512);
    fake.problemIs = QByteArray(600, 'q');
    // The reported length of 600 is cut to 512. A reported 0 then gives an empty text, although
    // the fake still copied bytes.
    fake.problemSays = 600;
    EXPECT_EQ(core.problem().size(), 512);
    fake.problemSays = 0;
    EXPECT_EQ(core.problem(), QString());
    core.stop();
    EXPECT_EQ(fake.stops, 1);
}

TEST(TorCoreCalls, OpenedOncePerRun) {
    // What open found is kept for the whole process, even when it found nothing, so it is cleared
    // here and again at the end to keep other tests independent.
    TorCore::forgetOpened();
    int searches = 0;
    auto saved = TorCore::candidates();
    TorCore::candidates() = [&] {
        ++searches;
        return std::vector<std::shared_ptr<TorCalls>>{std::make_shared<TorCalls>()}; // lacks entry points
    };
    EXPECT_FALSE(TorCore::open());
    EXPECT_FALSE(TorCore::open());
    EXPECT_EQ(searches, 1);
    TorCore::candidates() = saved;
    TorCore::forgetOpened();
}

TEST(TorProgramRun, AProgramThatCantRunIsNotWaitedForAndShowsAsFailed) {
    QTemporaryDir kept;
    TorProgram tor(kept.filePath(QStringLiteral("no-such-tor")));
    const int port = tor.start(kept.filePath(QStringLiteral("state")), kept.filePath(QStringLiteral("cache")));
    // The port comes back at once, as the core library's start gives it.
    EXPECT_GE(port, 1);
    EXPECT_LE(port, 65535);
    // The failed launch becomes visible while events are pumped, which is why the state is polled
    // instead of read right after start.
    ASSERT_TRUE(pumpUntil([&] { return tor.state() == 3; }));
    EXPECT_EQ(tor.problem(), QStringLiteral("Tor couldn't be started on this device."));
    EXPECT_FALSE(tor.running());
}

TEST(TorProgramRun, StartsWithTheNetworkOffAndStops) {
    const QString program = TorProgram::find();
    if (program.isEmpty())
        GTEST_SKIP() << "tor is not installed";
    QTemporaryDir kept;
    const Places places{kept.path(), {}};
    TorProgram tor(program, {QStringLiteral("--DisableNetwork"), QStringLiteral("1")});
    Tunnel t(places);
    // The tunnel builds its engine through this hook when Tor is chosen. It captures tor and
    // places by reference, so both are declared before the tunnel and outlive it.
    t.openTor = [&]() -> std::unique_ptr<TorEngine> { return std::make_unique<TorCore>(tor.calls(), places); };

    EXPECT_EQ(waitFor(t.choose(TunnelWay::tor, std::nullopt)), std::nullopt);
    EXPECT_EQ(t.way(), TunnelWay::tor);
    ASSERT_TRUE(t.port());
    EXPECT_TRUE(tor.running());
    // Taken while the process runs, because the check after the stop needs the number of a process
    // that has ended.
    const qint64 pid = tor.pid();
    ASSERT_TRUE(pumpUntil([&] { return tor.heardBootstrap(); }, 30000));
    // Without a network Tor stays starting; the way out shows its progress.
    EXPECT_EQ(t.torState(), TorState::starting);
    EXPECT_GE(t.torProgress(), 0);
    EXPECT_LT(t.torProgress(), 100);
    EXPECT_FALSE(t.ready());

    EXPECT_EQ(waitFor(t.choose(TunnelWay::off, std::nullopt)), std::nullopt);
    EXPECT_FALSE(tor.running());
    EXPECT_NE(::kill(pid_t(pid), 0), 0); // the process is gone
    t.reset();
}

} // namespace
} // namespace quorvel::testing
