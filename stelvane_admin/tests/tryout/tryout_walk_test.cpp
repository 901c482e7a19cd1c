// Two newcomers on the try-out network, through the screens only: each is a
// console of its own process on a folder of its own, as on two computers,
// started again where a sign-in starts the real console again.
//
// TryoutWalk runs the network and, step by step, both consoles at once;
// each console is this program again running TryoutConsole with its part
// of the step, told by the environment (and skipped without it).

#include "tryout_walker.h"

#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/client_core.h"

#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"

#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace stelvane::admin::tryout_walk {
namespace {

// The steps, in order, and who walks each; each runs in new processes. At
// the end ana signs in on a fresh home and finds her friend there.
struct WalkStep {
    const char *name;
    std::vector<std::pair<const char *, const char *>> consoles; // who, on which home
};
const WalkStep kSteps[] = {
    {"sign-in", {{"ana", "home-ana"}, {"ben", "home-ben"}}},
    {"friends", {{"ana", "home-ana"}, {"ben", "home-ben"}}},
    {"talk", {{"ana", "home-ana"}, {"ben", "home-ben"}}},
    {"circle", {{"ana", "home-ana"}, {"ben", "home-ben"}}},
    {"sign-in", {{"ana", "home-ana-fresh"}}},
    {"fresh-home", {{"ana", "home-ana-fresh"}}},
};

// One console's part of a step, in a process of its own.
TEST(TryoutConsole, OneStep) {
    const Walker::Part part = Walker::Part::fromEnvironment();
    if (part.who.isEmpty())
        GTEST_SKIP() << "run by TryoutWalk with its part of a step";
    runConsolePart(part, true, [&](QWidget &window, ClientCore &core, bool &restartAsked) {
        Walker walker(part, window, core, restartAsked);
        walker.run();
    });
}

TEST(TryoutWalk, TwoNewcomersSignInByPhoneFindEachOtherAndTalk) {
    QTemporaryDir dir;
    const QString codes = dir.filePath(QStringLiteral("codes.txt"));
    QFile codesOut(codes);
    ASSERT_TRUE(codesOut.open(QIODevice::WriteOnly | QIODevice::Append));
    QProcess network;
    network.setProgram(QStringLiteral(STELVANE_TRYOUT_NETWORK));
    network.setArguments({QStringLiteral("--state"), dir.filePath(QStringLiteral("network"))});
    network.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QString hub;
    QByteArray said;
    QObject::connect(&network, &QProcess::readyReadStandardOutput, &network, [&] {
        const QByteArray more = network.readAllStandardOutput();
        said += more;
        codesOut.write(more);
        codesOut.flush();
        for (const QByteArray &line : said.split('\n'))
            if (line.startsWith("hub "))
                hub = QString::fromUtf8(line.mid(4)).trimmed();
    });
    network.start();
    ASSERT_TRUE(network.waitForStarted(10000));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !hub.isEmpty(); }, 120000)) << said.toStdString();
    // Its first line says what it offers a number it has not seen.
    EXPECT_TRUE(said.startsWith("try-out network: a phone number no account holds gets a new account"));

    for (const WalkStep &walk : kSteps) {
        const char *step = walk.name;
        std::vector<std::unique_ptr<QProcess>> consoles;
        for (const auto &[who, home] : walk.consoles) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            Walker::Part{QString::fromLatin1(who), QString::fromLatin1(step), hub, codes,
                         dir.filePath(QString::fromLatin1(home))}
                .intoEnvironment(env);
            p->setProcessEnvironment(env);
            p->setProgram(QCoreApplication::applicationFilePath());
            p->setArguments({QStringLiteral("--gtest_filter=TryoutConsole.OneStep")});
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start();
            ASSERT_TRUE(p->waitForStarted(10000));
            consoles.push_back(std::move(p));
        }
        // Each waits on its own screen for what the other does: both end.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] {
                for (auto &p : consoles)
                    if (p->state() != QProcess::NotRunning)
                        return false;
                return true;
            },
            240000))
            << step;
        for (size_t i = 0; i < consoles.size(); ++i) {
            QProcess *p = consoles[i].get();
            const QByteArray all = p->readAllStandardOutput();
            const QString out = QString::fromUtf8(all.right(6000));
            // Each console's whole output, where asked for.
            if (const QString logs = qEnvironmentVariable("STELVANE_TRYOUT_LOGS"); !logs.isEmpty()) {
                QFile f(QStringLiteral("%1/%2-%3.log").arg(logs, QString::fromLatin1(step),
                                                           QString::fromLatin1(walk.consoles[i].second)));
                if (f.open(QIODevice::WriteOnly))
                    f.write(all);
            }
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << step << "\n" << out.toStdString();
            EXPECT_EQ(p->exitCode(), 0) << step << "\n" << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << step << "\n" << out.toStdString();
            EXPECT_FALSE(out.contains(QStringLiteral("SKIPPED"))) << step;
        }
        if (::testing::Test::HasFailure())
            break;
    }
    network.terminate();
    network.waitForFinished(10000);
}

} // namespace
} // namespace stelvane::admin::tryout_walk
