#include "quorvel_messaging/assistant/claude_shell.h"

#include "quorvel_messaging/assistant/claude_agent.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/wait.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// Runs a command in the background, keeping its result when it comes.
QCoro::Task<void> shellRunInto(ClaudeShell *shell, QString command, std::shared_ptr<std::optional<ClaudeShellResult>> out) {
    auto running = shell->run(std::move(command));
    out->emplace(co_await std::move(running));
}

class ShellTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString code = root.path() + QStringLiteral("/code");
    QString files = root.path() + QStringLiteral("/task.files");

    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(code));
        ASSERT_TRUE(QDir().mkpath(files));
        ASSERT_FALSE(ClaudeConfinement::sandboxProgram().isEmpty()) << "bubblewrap is needed";
    }

    ClaudeShellResult runIn(ClaudeShell &shell, const QString &command) { return waitFor(shell.run(command)); }
};

} // namespace

TEST_F(ShellTest, CommandsAnswerTheirOutputAndExitCode) {
    ClaudeShell shell(code);
    struct Case {
        const char *command;
        int code;
        const char *output;
    };
    const Case cases[] = {
        {"echo hi", 0, "hi"},
        {"echo hi; exit 3", 3, "hi"},      // ends the shell: answered at once
        {"echo after", 0, "after"},        // in a fresh shell
        {"sh -c 'exit 3'", 3, ""},
        {"echo 'unbalanced", 2, nullptr},  // a syntax error, not a hang
        {"read line; echo \"got:$line:$?\"", 0, "got::1"},
        {"echo err >&2", 0, "err"},
        {"mkdir -p sub && cd sub", 0, ""},
        {"pwd", 0, nullptr},
    };
    for (const Case &c : cases) {
        const ClaudeShellResult r = runIn(shell, QString::fromUtf8(c.command));
        EXPECT_EQ(r.code, c.code) << c.command << ": " << r.output.toStdString();
        if (c.output) {
            EXPECT_EQ(r.output.toStdString(), c.output) << c.command;
        }
        EXPECT_FALSE(shell.busy());
    }
    EXPECT_EQ(runIn(shell, QStringLiteral("pwd")).output, QDir(code).canonicalPath() + QStringLiteral("/sub"));
}

TEST_F(ShellTest, TheShellSeesAMinimalEnvironmentAndWritesOnlyItsFolders) {
    qputenv("ANTHROPIC_API_KEY", "sk-ant-probe-41");
    qputenv("STELVANE_APP_ONLY", "app-only-value");
    ClaudeShell shell(code, {.writable = {files}});
    const QString env = runIn(shell, QStringLiteral("env")).output;
    qunsetenv("ANTHROPIC_API_KEY");
    qunsetenv("STELVANE_APP_ONLY");
    EXPECT_FALSE(env.contains(QStringLiteral("sk-ant-probe-41")));
    EXPECT_FALSE(env.contains(QStringLiteral("ANTHROPIC")));
    EXPECT_FALSE(env.contains(QStringLiteral("app-only-value")));
    EXPECT_TRUE(env.contains(QStringLiteral("TERM=dumb")));
    EXPECT_TRUE(env.contains(QStringLiteral("GIT_TERMINAL_PROMPT=0")));

    EXPECT_EQ(runIn(shell, QStringLiteral("echo made > here.txt && echo f > ") + files + QStringLiteral("/f.txt")).code, 0);
    EXPECT_TRUE(QFile::exists(code + QStringLiteral("/here.txt")));
    EXPECT_TRUE(QFile::exists(files + QStringLiteral("/f.txt")));

    // Root outside the sandbox could write these; inside it cannot.
    const QString probe = QStringLiteral("/var/tmp/stelvane-shell-probe-%1").arg(QCoreApplication::applicationPid());
    EXPECT_NE(runIn(shell, QStringLiteral("touch ") + probe).code, 0);
    EXPECT_FALSE(QFile::exists(probe));
    EXPECT_NE(runIn(shell, QStringLiteral("touch /usr/stelvane-shell-probe")).code, 0);
    // The sandbox's /tmp is its own.
    EXPECT_EQ(runIn(shell, QStringLiteral("echo x > ") + root.path() + QStringLiteral("/beside.txt")).code, 0);
    EXPECT_FALSE(QFile::exists(root.path() + QStringLiteral("/beside.txt")));
}

TEST_F(ShellTest, ARestartCutsTheCommandShortWithWhatItPrinted) {
    ClaudeShell shell(code);
    auto out = std::make_shared<std::optional<ClaudeShellResult>>();
    auto t = shellRunInto(&shell, QStringLiteral("echo before; sleep 30"), out);
    ASSERT_TRUE(pumpUntil([&] { return shell.busy() && !out->has_value() && QDir(code).exists(); }, 10000));
    // Let "before" arrive before the restart.
    pumpUntil([&] { return false; }, 500);
    shell.restart();
    ASSERT_TRUE(pumpUntil([&] { return out->has_value(); }));
    EXPECT_EQ((*out)->code, 130);
    EXPECT_EQ((*out)->output.toStdString(), "before\n(stopped)");
    EXPECT_EQ(runIn(shell, QStringLiteral("echo next")).output, QStringLiteral("next"));
}

TEST_F(ShellTest, AHangingCommandStopsAtTheTimeLimit) {
    stelvane::FakeClock clock;
    ClaudeShell shell(code); // 1200 seconds
    auto out = std::make_shared<std::optional<ClaudeShellResult>>();
    auto t = shellRunInto(&shell, QStringLiteral("sleep 3000"), out);
    for (int s = 0; s < 1199 && !out->has_value(); ++s)
        clock.advance(1000);
    EXPECT_FALSE(out->has_value());
    for (int s = 0; s < 3 && !out->has_value(); ++s)
        clock.advance(1000);
    ASSERT_TRUE(out->has_value());
    EXPECT_EQ((*out)->code, 124);
    EXPECT_TRUE((*out)->output.endsWith(QStringLiteral("\n(stopped after 20 minutes; the shell was restarted)")));
}

TEST_F(ShellTest, AnInterruptRestartsOnlyTheCommandThatStillRuns) {
    stelvane::FakeClock clock;
    ClaudeShell shell(code);
    auto out = std::make_shared<std::optional<ClaudeShellResult>>();
    auto t = shellRunInto(&shell, QStringLiteral("sleep 30"), out);
    shell.interrupt();
    clock.advance(2900);
    EXPECT_FALSE(out->has_value());
    clock.advance(200);
    ASSERT_TRUE(out->has_value());
    EXPECT_EQ((*out)->code, 130);
}

TEST_F(ShellTest, AnInterruptWhileTheShellIsIdleKeepsItsFolderAndVariables) {
    stelvane::FakeClock clock;
    ClaudeShell shell(code);
    ASSERT_TRUE(QDir().mkpath(code + QStringLiteral("/sub")));
    auto first = std::make_shared<std::optional<ClaudeShellResult>>();
    auto t = shellRunInto(&shell, QStringLiteral("cd sub && export KEPT=yes"), first);
    ASSERT_TRUE(pumpUntil([&] { return first->has_value(); }, 10000));
    ASSERT_EQ((*first)->code, 0);
    // The person wrote while a tool other than the shell ran.
    shell.interrupt();
    clock.advance(3100);
    auto second = std::make_shared<std::optional<ClaudeShellResult>>();
    auto u = shellRunInto(&shell, QStringLiteral("echo \"$(basename \"$PWD\") $KEPT\""), second);
    ASSERT_TRUE(pumpUntil([&] { return second->has_value(); }, 10000));
    EXPECT_EQ((*second)->output, QStringLiteral("sub yes"));
}

TEST_F(ShellTest, CredentialsTheSwitchesKeepBackCannotBeRead) {
    // A home the sandbox shows (inside the code folder here), with a stored
    // git password and an SSH key.
    const QString home = code + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.ssh")));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.config/gh")));
    for (const QString &path : {home + QStringLiteral("/.git-credentials"), home + QStringLiteral("/.ssh/id_ed25519"),
                                home + QStringLiteral("/.config/gh/hosts.yml")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("token-secret\n");
    }
    auto shown = [&](const ClaudeDeskSetup &setup) {
        ClaudeShell shell(code, ClaudeShellOptions{.writable = {files}, .hidden = setup.hiddenFrom(home)});
        return runIn(shell, QStringLiteral("cat home/.git-credentials home/.ssh/id_ed25519 home/.config/gh/hosts.yml 2>/dev/null | grep -c token-secret"))
            .output.trimmed();
    };
    ClaudeDeskSetup on;
    ClaudeDeskSetup noPush = on;
    noPush.push = false;
    ClaudeDeskSetup none = noPush;
    none.prs = none.merge = none.release = false;
    EXPECT_EQ(shown(on), QStringLiteral("3"));
    // Pull requests still go through the code host's token, so it stays.
    EXPECT_EQ(shown(noPush), QStringLiteral("1"));
    EXPECT_EQ(shown(none), QStringLiteral("0"));
    // What was hidden is still there outside.
    QFile kept(home + QStringLiteral("/.git-credentials"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("token-secret\n"));
}

TEST_F(ShellTest, WithPushingOffNoFormOfPushReachesALocalRemote) {
    auto git = [](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral("git"), args);
        p.waitForFinished(30000);
        return p.exitCode();
    };
    const QString remote = root.path() + QStringLiteral("/remote.git");
    ASSERT_EQ(git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"), remote}), 0);
    ASSERT_EQ(git({QStringLiteral("-C"), code, QStringLiteral("init"), QStringLiteral("-q")}), 0);
    ASSERT_EQ(git({QStringLiteral("-C"), code, QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), remote}), 0);
    ClaudeDeskSetup noPush;
    noPush.push = false;
    ClaudeShell shell(code, ClaudeShellOptions{.writable = {files}, .hidden = noPush.hiddenFrom(root.path())});
    const ClaudeShellResult made = runIn(shell, QStringLiteral("echo a > a.txt && git add a.txt && git -c user.name=Me -c user.email=me@example.org commit -qm first && echo made"));
    ASSERT_EQ(made.output.trimmed().toStdString(), "made") << made.output.toStdString();
    for (const char *command : {"git push -q origin HEAD:refs/heads/main", "sh -c 'git push -q origin HEAD:refs/heads/main'",
                                "git -c alias.send=push send -q origin HEAD:refs/heads/main",
                                "git push -q --receive-pack='git receive-pack' origin HEAD:refs/heads/main"}) {
        const ClaudeShellResult pushed = runIn(shell, QString::fromUtf8(command));
        EXPECT_NE(pushed.code, 0) << command << ": " << pushed.output.toStdString();
    }
    // The remote holds nothing.
    QProcess refs;
    refs.start(QStringLiteral("git"), {QStringLiteral("-C"), remote, QStringLiteral("show-ref")});
    refs.waitForFinished(30000);
    EXPECT_EQ(refs.readAllStandardOutput().toStdString(), "");
}

// A remote the commands could write: git's own push addresses go nowhere
// while pushing is off, in every form; with it on the same push lands.
TEST_F(ShellTest, APushToAWritableRemoteGoesNowhereWhilePushingIsOff) {
    auto git = [](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral("git"), args);
        p.waitForFinished(30000);
        return p.exitCode();
    };
    const QString remote = files + QStringLiteral("/remote.git");
    ASSERT_EQ(git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"), remote}), 0);
    ASSERT_EQ(git({QStringLiteral("-C"), code, QStringLiteral("init"), QStringLiteral("-q")}), 0);
    ASSERT_EQ(git({QStringLiteral("-C"), code, QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), remote}), 0);
    ClaudeDeskSetup noPush;
    noPush.push = false;
    ClaudeShell off(code, ClaudeShellOptions{.writable = {files}, .hidden = noPush.hiddenFrom(root.path()), .env = noPush.gitEnv()});
    const ClaudeShellResult made = runIn(off, QStringLiteral("echo a > a.txt && git add a.txt && git -c user.name=Me -c user.email=me@example.org commit -qm first && echo made"));
    ASSERT_EQ(made.output.trimmed().toStdString(), "made") << made.output.toStdString();
    for (const char *command : {"git push -q origin HEAD:refs/heads/main", "sh -c 'git push -q origin HEAD:refs/heads/main'",
                                "git -c alias.send=push send -q origin HEAD:refs/heads/main", "git push -q file://$PWD/../task.files/remote.git HEAD:refs/heads/main"}) {
        const ClaudeShellResult pushed = runIn(off, QString::fromUtf8(command));
        EXPECT_NE(pushed.code, 0) << command << ": " << pushed.output.toStdString();
    }
    auto heads = [&] {
        QProcess refs;
        refs.start(QStringLiteral("git"), {QStringLiteral("-C"), remote, QStringLiteral("show-ref")});
        refs.waitForFinished(30000);
        return refs.readAllStandardOutput();
    };
    EXPECT_EQ(heads().toStdString(), "");
    ClaudeDeskSetup on;
    EXPECT_TRUE(on.gitEnv().isEmpty());
    ClaudeShell allowed(code, ClaudeShellOptions{.writable = {files}, .hidden = on.hiddenFrom(root.path()), .env = on.gitEnv()});
    const ClaudeShellResult pushed = runIn(allowed, QStringLiteral("git push -q origin HEAD:refs/heads/main"));
    EXPECT_EQ(pushed.code, 0) << pushed.output.toStdString();
    EXPECT_TRUE(heads().contains("refs/heads/main"));
}

// An ssh agent's socket stays reachable through a read-only view: with
// pushing off it is covered.
TEST_F(ShellTest, WithPushingOffTheKeyAgentsSocketIsCovered) {
    QLocalServer agent;
    const QString socket = files + QStringLiteral("/agent.sock"); // /tmp is the sandbox's own
    ASSERT_TRUE(agent.listen(socket));
    stelvane::testing::EnvScope sock("SSH_AUTH_SOCK", socket.toUtf8());
    ClaudeDeskSetup noPush;
    noPush.push = false;
    ClaudeShell off(code, ClaudeShellOptions{.writable = {files}, .hidden = noPush.hiddenFrom(root.path())});
    const QString probe = QStringLiteral("[ -S '%1' ] && echo socket || echo covered").arg(socket);
    EXPECT_EQ(runIn(off, probe).output.trimmed(), QStringLiteral("covered"));
    ClaudeShell on(code, ClaudeShellOptions{.writable = {files}, .hidden = ClaudeDeskSetup().hiddenFrom(root.path())});
    EXPECT_EQ(runIn(on, probe).output.trimmed(), QStringLiteral("socket"));
}
