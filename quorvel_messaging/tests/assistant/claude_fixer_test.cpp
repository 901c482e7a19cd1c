/*
 * Runs ClaudeFixer against a real git repository in a temporary folder, with a shell script in
 * place of Claude Code. take() decides whether a message is a request and who may make it; the job
 * then goes on in the background, so tests pump the event loop until running() is false before
 * they read the collected replies. Fixing, landing and releasing are checked by their replies and
 * by what they leave in git. Other tests cover the words that are recognised, the PATH for child
 * processes and the release report, without a repository. Git must be installed, and the jobs
 * start real processes.
 */
#include "quorvel_messaging/assistant/claude_fixer.h"

#include "stelvane_base/testing/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// Gives the trimmed output and ignores errors, so a command that failed looks the same as one with
// nothing to say. Follow an expected empty answer only where another check shows that git works in
// that folder.
QString fixerGit(const QString &folder, const QStringList &args) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("git"), args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class FixerRig : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString home = root.path() + QStringLiteral("/home");
    // The fixer is given only the home folder and has to find the checkout itself, as no setup is
    // stored at the start. Moving this path would send it to fetch the code instead.
    QString repo = home + QStringLiteral("/Development/Apps/Stelvane");
    QString claude = root.path() + QStringLiteral("/bin/claude");
    std::map<QString, QString> secrets;
    QStringList replies;
    std::unique_ptr<ClaudeFixer> fixer;

    void SetUp() override {
        // Git makes no commit without an author. Setting one here makes the commits independent of
        // the settings of the machine the tests run on.
        for (const char *v : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"})
            qputenv(v, "Fixer Test");
        for (const char *v : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
            qputenv(v, "fixer@example.org");
        QDir().mkpath(repo);
        QDir().mkpath(QFileInfo(claude).absolutePath());
        // The release test builds on this version: 1.4.9 here makes 1.4.10 the next one.
        write(repo + QStringLiteral("/CMakeLists.txt"), "cmake_minimum_required(VERSION 3.25)\nproject(StelvaneAdmin VERSION 1.4.9 LANGUAGES CXX)\n");
        // The branch is named outright, since git's default name depends on the machine, and
        // landing and releasing work on main.
        fixerGit(repo, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        fixerGit(repo, {QStringLiteral("add"), QStringLiteral("-A")});
        fixerGit(repo, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("First")});
        // Claude Code's stand-in: keeps its arguments, commits a fix, answers
        // in JSON, and writes bytes that are not UTF-8 to its error stream.
        write(claude, "#!/bin/sh\n"
                      "printf '%s\\n' \"$@\" > \"$(git rev-parse --git-common-dir)/claude-args\"\n"
                      "env > \"$(git rev-parse --git-common-dir)/claude-env\"\n"
                      "echo fixed > fixed.txt && git add fixed.txt && git commit -qm 'Fix the crash'\n"
                      "printf '\\377\\376 warning' >&2\n"
                      "printf '%s' '{\"result\":\"Fixed the crash.\",\"total_cost_usd\":0.4,\"is_error\":false}'\n");
        // The script is started as a program through its first line, so it needs the right to
        // execute.
        QFile::setPermissions(claude, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ClaudeFixerDeps d;
        // Looks before reading, since indexing a std::map with a missing name would add an empty
        // entry, and a missing secret has to come back as none.
        d.secretRead = [this](QString name) -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> v;
            if (secrets.count(name))
                v = secrets[name];
            co_return v;
        };
        d.secretKeep = [this](QString name, QString value) -> QCoro::Task<void> {
            secrets[name] = value;
            co_return;
        };
        d.keyFor = [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("sk-circle"); };
        d.claudeProgram = claude;
        d.home = home;
        d.sourceUrl = root.path() + QStringLiteral("/no-source"); // never the network
        fixer = std::make_unique<ClaudeFixer>(d);
    }
    // The environment belongs to the whole process, so what SetUp() added would otherwise reach
    // the tests that run after this one.
    void TearDown() override {
        for (const char *v : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
            qunsetenv(v);
    }
    // A failed ASSERT leaves only this helper and not the test that called it. It also needs a
    // function returning void, which is why nothing is returned here.
    static void write(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The owner, owner-2, is not the default author, me-1, so a plain request is allowed for being
    // from this device's own account. The blanks around the author's name are there to be trimmed.
    ClaudeFixRequest asking(const QString &question, const QString &author = QStringLiteral("me-1")) {
        ClaudeFixRequest r;
        r.ownerId = QStringLiteral("owner-2");
        r.circleSeed = QStringLiteral("c0ffee");
        r.circleName = QStringLiteral("Makers");
        r.messageId = QStringLiteral("Ab-1x9");
        r.authorId = author;
        r.authorName = QStringLiteral("  Ann ");
        r.question = question;
        r.hostName = QStringLiteral("Ann's Linux PC");
        return r;
    }
    // The result says whether the fixer handled the message, and a refusal counts as handled.
    // Replies can still arrive after this returns, as long as the job runs.
    bool take(const QString &question, const QString &author = QStringLiteral("me-1")) {
        return waitFor(fixer->take(asking(question, author), QStringLiteral("me-1"), [this](QString text) -> QCoro::Task<void> {
            replies.append(text);
            co_return;
        }));
    }
};

} // namespace

TEST_F(FixerRig, AFixIsMadeInItsWorktreeAndLandedOnMain) {
    ASSERT_TRUE(take(QStringLiteral("fix the crash")));
    ASSERT_TRUE(pumpUntil([&] { return !fixer->running(); }, 30000));
    // The message id Ab-1x9 is put in small letters without its dash, giving ab1x9, and is filled
    // up with a zero to six characters.
    const QString branch = QStringLiteral("claude/fix-ab1x90");
    const QString worktree = repo + QStringLiteral("/.claude/worktrees/claude-fix-ab1x90");
    // One reply comes when the work starts and one when it ends. The second is put together from
    // the commits on the branch, the result text and the cost of the run, where 0.4 is shown as
    // $0.40.
    ASSERT_EQ(replies.size(), 2) << replies.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(replies[0], QStringLiteral("On it, on branch `claude/fix-ab1x90` in ") + repo + QStringLiteral(". I'll write here when it's done."));
    EXPECT_TRUE(replies[1].startsWith(QStringLiteral("Done, on `claude/fix-ab1x90`:\n- "))) << replies[1].toStdString();
    EXPECT_TRUE(replies[1].contains(QStringLiteral("Fix the crash")));
    EXPECT_TRUE(replies[1].contains(QStringLiteral("\nFixed the crash.")));
    EXPECT_TRUE(replies[1].contains(QStringLiteral("\nSay @Claude land to put it on main.")));
    EXPECT_TRUE(replies[1].endsWith(QStringLiteral("\nWorktree: ") + worktree + QStringLiteral(" · $0.40"))) << replies[1].toStdString();
    EXPECT_TRUE(QFileInfo(worktree).isDir());
    EXPECT_EQ(fixerGit(repo, {QStringLiteral("branch"), QStringLiteral("--list"), branch}), QStringLiteral("+ ") + branch); // checked out in its worktree

    // The script writes its notes to git's common folder, which is the main checkout's .git even
    // when it runs in a worktree. They don't show up as changes and outlast the worktree.
    QFile args(repo + QStringLiteral("/.git/claude-args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The script prints one argument a line; joining them with spaces lets the end of the command
    // be compared as one string. The 10.00 in it is the budget a new setup starts with.
    const QString line = QString::fromUtf8(args.readAll()).trimmed().replace(QLatin1Char('\n'), QLatin1Char(' '));
    EXPECT_TRUE(line.endsWith(QStringLiteral("--max-budget-usd 10.00 --output-format json --permission-mode dontAsk --model opus "
                                             "--no-session-persistence")))
        << line.toStdString();
    QFile env(repo + QStringLiteral("/.git/claude-env"));
    ASSERT_TRUE(env.open(QIODevice::ReadOnly));
    const QString seen = QString::fromUtf8(env.readAll());
    EXPECT_TRUE(seen.contains(QStringLiteral("ANTHROPIC_API_KEY=sk-circle")));
    EXPECT_FALSE(seen.contains(QStringLiteral("GTEST")));
    // The found checkout is kept in the circle's setup.
    EXPECT_TRUE(secrets[QStringLiteral("claude_fix_c0ffee")].contains(repo));

    replies.clear();
    ASSERT_TRUE(take(QStringLiteral("land them on main!")));
    ASSERT_TRUE(pumpUntil([&] { return !fixer->running(); }, 30000));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_TRUE(replies[0].startsWith(QStringLiteral("On main now, from `claude/fix-ab1x90`:\n- "))) << replies[0].toStdString();
    EXPECT_TRUE(fixerGit(repo, {QStringLiteral("log"), QStringLiteral("--oneline"), QStringLiteral("main")}).contains(QStringLiteral("Fix the crash")));
    // Landing clears up after itself: the branch and its worktree are both gone. The log read just
    // before shows that git answers here, so the empty string does mean no branch.
    EXPECT_EQ(fixerGit(repo, {QStringLiteral("branch"), QStringLiteral("--list"), branch}), QString());
    EXPECT_FALSE(QFileInfo(worktree).exists());
}

TEST_F(FixerRig, OnlyThisAccountTheOwnerAndTheAllowedMayAsk) {
    // The circle's owner may ask from another account.
    ASSERT_TRUE(take(QStringLiteral("stop"), QStringLiteral("owner-2")));
    EXPECT_EQ(replies, QStringList{QStringLiteral("I'm not working on anything.")});
    replies.clear();
    ASSERT_TRUE(take(QStringLiteral("fix it"), QStringLiteral("member-3")));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0], QStringLiteral("Only the circle's owner can ask me to change Stelvane's code. If this is one of your own devices, allow "
                                         "it on Ann's Linux PC, in Circle settings › Plugins › Claude › Fixes from chat."));
    EXPECT_FALSE(fixer->running());
    // A refused author is noted with id and trimmed name, so that the setup can later show whom to
    // allow.
    const ClaudeFixSetup setup = waitFor(fixer->setupFor(QStringLiteral("c0ffee")));
    ASSERT_EQ(setup.asked.size(), 1);
    EXPECT_EQ(setup.asked[0], std::make_pair(QStringLiteral("member-3"), QStringLiteral("Ann")));

    waitFor(fixer->allow(QStringLiteral("c0ffee"), QStringLiteral("member-3"), true));
    replies.clear();
    ASSERT_TRUE(take(QStringLiteral("stop"), QStringLiteral("member-3")));
    EXPECT_EQ(replies, QStringList{QStringLiteral("I'm not working on anything.")});
    // Being allowed doesn't turn each message into a request. False leaves this one to others, and
    // no reply is written.
    EXPECT_FALSE(take(QStringLiteral("what is new?"), QStringLiteral("member-3")));
}

// Without a checkout in the usual places the code is fetched once into the
// app's own folder and the fix is made there.
TEST_F(FixerRig, WithoutACheckoutTheCodeIsFetchedIntoTheAppsFolder) {
    // A home without the Development folder, so the search for a checkout finds nothing.
    const QString otherHome = root.path() + QStringLiteral("/elsewhere");
    const QString copy = otherHome + QStringLiteral("/.stelvane/claude/Stelvane");
    // The source sits beside the copy: the sandboxed clone sees only that folder.
    const QString source = otherHome + QStringLiteral("/.stelvane/claude/source");
    QDir().mkpath(QFileInfo(source).absolutePath());
    fixerGit(root.path(), {QStringLiteral("clone"), QStringLiteral("-q"), repo, source});
    // The callbacks for secrets are left out, so no stored setup can point this fixer to a
    // checkout.
    ClaudeFixerDeps d;
    d.keyFor = [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("sk-circle"); };
    d.claudeProgram = claude;
    d.home = otherHome;
    d.sourceUrl = source;
    // Replaces the fixture's fixer, so take() and the pumping below use the new one.
    fixer = std::make_unique<ClaudeFixer>(d);

    ASSERT_TRUE(take(QStringLiteral("fix the crash")));
    ASSERT_TRUE(pumpUntil([&] { return !fixer->running(); }, 30000));
    // One reply more than for a fix in a checkout that was there already: the fetch is announced
    // first.
    ASSERT_EQ(replies.size(), 3) << replies.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(replies[0], QStringLiteral("I don't have Stelvane's code on this computer yet, so I'm getting it from ") + source
                              + QStringLiteral(" first."));
    EXPECT_EQ(replies[1], QStringLiteral("On it, on branch `claude/fix-ab1x90` in ") + copy + QStringLiteral(". I'll write here when it's done."));
    EXPECT_TRUE(QFileInfo(copy + QStringLiteral("/CMakeLists.txt")).isFile());
}

// A sandbox that can't be started stops the job with a reply that names it
// and why, rather than a word about streams.
TEST_F(FixerRig, ASandboxThatWontStartIsNamedInTheReply) {
    const QString bin = root.path() + QStringLiteral("/broken-bin");
    QDir().mkpath(bin);
    // The file is there and can be executed, but the interpreter on its first line is not.
    // Starting it therefore fails with "No such file or directory", although looking for the
    // program succeeds.
    write(bin + QStringLiteral("/bwrap"), "#!/no/such/interpreter\n");
    QFile::setPermissions(bin + QStringLiteral("/bwrap"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Put in front, so that this bwrap is found before a real one, while git and the other tools
    // are still found behind it.
    qputenv("PATH", bin.toUtf8() + ':' + path);
    const bool taken = take(QStringLiteral("fix the crash"));
    const bool ended = pumpUntil([&] { return !fixer->running(); }, 30000);
    // PATH is put back before anything is asserted, because a failed ASSERT leaves the test at
    // once and would pass the broken folder on to later tests. That is also why the two outcomes
    // are kept in variables.
    qputenv("PATH", path);
    ASSERT_TRUE(taken && ended);
    ASSERT_FALSE(replies.isEmpty());
    const QString last = replies.last();
    EXPECT_TRUE(last.contains(bin + QStringLiteral("/bwrap"))) << last.toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral("No such file or directory"))) << last.toStdString();
    EXPECT_FALSE(last.contains(QStringLiteral("stdio"))) << last.toStdString();
}

// Child processes take the PATH the user's login shell prints after its
// marker (the last one), asked once; without an answer the usual places
// come before the app's own PATH.
TEST(FixerPath, TheLoginShellsPathElseTheUsualPlacesBeforeTheAppsOwn) {
    QTemporaryDir dir;
    const QString fallback = QStringLiteral("/opt/homebrew/bin:/usr/local/bin:") + qEnvironmentVariable("PATH");
    // Each script adds a line to a .count file beside it whenever it is started, so the file shows
    // how often the shell was asked.
    auto shell = [&](const char *name, const QByteArray &body) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho run >> \"$0.count\"\n" + body);
        f.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    struct Case {
        QString shell;
        QString path;
    };
    // In "marked" the greeting before the marker and the blank after the path are dropped. In
    // "twice" only what follows the second marker counts, giving /y/bin. A path without the marker
    // is not believed, and a shell that fails, is missing or isn't named ends in the fallback.
    const Case cases[] = {
        {shell("marked", "echo 'Welcome back'\nprintf '__PATH__ /x/bin:/usr/bin \\n'\n"), QStringLiteral("/x/bin:/usr/bin")},
        {shell("twice", "printf '__PATH__/old __PATH__/y/bin'\n"), QStringLiteral("/y/bin")},
        {shell("unmarked", "echo '/z/bin'\n"), fallback},
        {shell("failing", "exit 3\n"), fallback},
        {dir.filePath(QStringLiteral("missing")), fallback},
        {QString(), fallback},
    };
    for (const Case &c : cases) {
        ClaudeFixerDeps d;
        d.loginShell = c.shell;
        // A new fixer for each case, since the first answer is kept for the life of the object.
        ClaudeFixer fixer(d);
        EXPECT_EQ(waitFor(fixer.childPath()), c.path) << c.shell.toStdString();
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(waitFor(fixer.childPath()), c.path) << "kept";
        QFile count(c.shell + QStringLiteral(".count"));
        // A missing or unnamed shell never ran and has left no count, so there is nothing to check
        // for it.
        if (count.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(count.readAll(), QByteArray("run\n")) << "asked once: " << c.shell.toStdString();
        }
    }
    // A real login shell, its start-up files in a home of its own.
    if (QFileInfo::exists(QStringLiteral("/bin/bash"))) {
        const QByteArray home = qgetenv("HOME");
        // Bash reads .bash_profile from HOME when it starts as a login shell. HOME is changed only
        // around the one question and put back before the check.
        qputenv("HOME", dir.path().toUtf8());
        QFile rc(dir.filePath(QStringLiteral(".bash_profile")));
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        rc.write("PATH=\"/from/profile:$PATH\"\n");
        rc.close();
        ClaudeFixerDeps d;
        d.loginShell = QStringLiteral("/bin/bash");
        ClaudeFixer fixer(d);
        const QString path = waitFor(fixer.childPath());
        qputenv("HOME", home);
        // Only the front is compared, as what $PATH held before depends on the machine.
        EXPECT_TRUE(path.startsWith(QStringLiteral("/from/profile:"))) << path.toStdString();
    }
}

TEST(FixerWords, RequestsAreRecognisedInOrder) {
    EXPECT_TRUE(ClaudeFixer::stops(QStringLiteral("stop fixing that")));
    // Whole words count, not beginnings: "stopping" is no stop, just as "fixture" below is no fix.
    EXPECT_FALSE(ClaudeFixer::stops(QStringLiteral("stopping")));
    for (const char *q : {"land them on main!", "merge the fixes.", "Land", "commit everything into main"})
        EXPECT_TRUE(ClaudeFixer::lands(QString::fromLatin1(q))) << q;
    EXPECT_FALSE(ClaudeFixer::lands(QStringLiteral("land the ship")));
    // There are three outcomes: a version, an empty string for a release that names none, and
    // nothing at all when it isn't a release request. "release 2.3" falls into the last group,
    // because a version needs three parts.
    EXPECT_EQ(ClaudeFixer::releaseOf(QStringLiteral("release v2.3.4")), QStringLiteral("2.3.4"));
    EXPECT_EQ(ClaudeFixer::releaseOf(QStringLiteral("ship 2.3.4 now")), QStringLiteral("2.3.4"));
    EXPECT_EQ(ClaudeFixer::releaseOf(QStringLiteral("ship it now")), QString());
    EXPECT_EQ(ClaudeFixer::releaseOf(QStringLiteral("release a new version")), QString());
    EXPECT_FALSE(ClaudeFixer::releaseOf(QStringLiteral("release 2.3")));
    EXPECT_EQ(ClaudeFixer::fixOf(QStringLiteral("Fix: the crash "), false), QStringLiteral("the crash"));
    // A bare "fix" is a request only when the second argument is true, and then it comes back as
    // an empty text. Callers must tell that apart from nothing.
    EXPECT_FALSE(ClaudeFixer::fixOf(QStringLiteral("fix"), false));
    EXPECT_EQ(ClaudeFixer::fixOf(QStringLiteral("fix"), true), QString());
    EXPECT_FALSE(ClaudeFixer::fixOf(QStringLiteral("fixture"), false));
    // Dashes go and letters become small, then the id is filled with zeros or cut to six
    // characters: ab-1 gives ab1 and so ab1000, while XY-12345678 gives xy1234.
    EXPECT_EQ(ClaudeFixer::fixIdOf(QStringLiteral("ab-1")), QStringLiteral("ab1000"));
    EXPECT_EQ(ClaudeFixer::fixIdOf(QStringLiteral("XY-12345678")), QStringLiteral("xy1234"));
    // The last part is counted as a number, so 9 is followed by 10 and not by a carry into 1.5.0.
    EXPECT_EQ(ClaudeFixer::nextVersion(QStringLiteral("x\nproject(StelvaneAdmin VERSION 1.4.9 LANGUAGES CXX)\n")), QStringLiteral("1.4.10"));
    // A run whose output is no JSON fails exactly when its exit code says so.
    EXPECT_FALSE(ClaudeFixer::resultOf({0, QString(), QStringLiteral("plain words")}).failed);
    EXPECT_TRUE(ClaudeFixer::resultOf({1, QString(), QStringLiteral("plain words")}).failed);
    EXPECT_FALSE(ClaudeFixer::resultOf({1, QString(), QStringLiteral("plain words")}).result);
    // A value of the wrong type is passed over and the default stays, so the string "no" doesn't
    // switch fixes off.
    EXPECT_EQ(ClaudeFixSetup::fromJson(stelvane::Json::parse(R"({"on":"no"})")).on, true);
    EXPECT_EQ(ClaudeFixSetup().toJson().dump(), R"({"on":true,"repo":"","space":"","budget":10.0,"allowed":[],"asked":{}})");
}

// A release lands first, takes the next version from the project line, runs
// Claude Code in a clean copy of main and reports; a failed run keeps the copy,
// which then stands in the way of the same version.
TEST_F(FixerRig, AReleaseRunsInACleanCopyOfMainAndReports) {
    // Writing over the script keeps its permissions, so it can still be started. This one makes no
    // commit, so main stays at 1.4.9 throughout, and it fails as soon as claude-fail lies in the
    // common git folder.
    write(claude, "#!/bin/sh\n"
                  "common=\"$(git rev-parse --git-common-dir)\"\n"
                  "printf '%s\\n' \"$@\" > \"$common/claude-args\"\n"
                  "pwd > \"$common/claude-pwd\"\n"
                  "if [ -e \"$common/claude-fail\" ]; then\n"
                  "  printf '%s' '{\"result\":\"The tests failed.\",\"total_cost_usd\":1.25,\"is_error\":true}'; exit 1\n"
                  "fi\n"
                  "printf '%s' '{\"result\":\"Stelvane 1.4.10 is made.\",\"total_cost_usd\":2.5,\"is_error\":false}'\n");
    const QString mainCommit = fixerGit(repo, {QStringLiteral("rev-parse"), QStringLiteral("main")});
    const QString copy = repo + QStringLiteral("/.claude/worktrees/claude-release-1.4.10");
    // Clears the earlier replies first, so each count below is for one request alone.
    auto release = [&](const QString &words) {
        replies.clear();
        EXPECT_TRUE(take(words));
        EXPECT_TRUE(pumpUntil([&] { return !fixer->running(); }, 30000));
    };

    release(QStringLiteral("release"));
    ASSERT_EQ(replies.size(), 2) << replies.join(QStringLiteral(" | ")).toStdString(); // no fixes: no landing report
    EXPECT_EQ(replies[0], QStringLiteral("Releasing Stelvane 1.4.10 from main (%1), in %2. It takes an hour or two; I'll write here when it's "
                                         "out, or say @Claude stop.")
                              .arg(mainCommit.left(8), copy));
    // The result, an empty line and the cost with two decimals, so 2.5 becomes $2.50.
    EXPECT_EQ(replies[1], QStringLiteral("Stelvane 1.4.10 is made.\n\n$2.50"));
    EXPECT_FALSE(QFileInfo(copy).exists()); // removed after it went well
    QFile pwd(repo + QStringLiteral("/.git/claude-pwd"));
    ASSERT_TRUE(pwd.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(pwd.readAll()).trimmed(), copy);
    QFile args(repo + QStringLiteral("/.git/claude-args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The prompt is one argument with many lines, so it is spread over many entries here. given[1]
    // is only its first line, and step 9 can be looked up as an entry of its own.
    const QStringList given = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'));
    ASSERT_GE(given.size(), 10);
    EXPECT_EQ(given[0], QStringLiteral("-p"));
    EXPECT_TRUE(given[1].startsWith(QStringLiteral("Release Stelvane 1.4.10, asked for in Stelvane's own chat by the circle's owner. You are in ")
                                    + copy + QStringLiteral(", a clean copy of main at ") + mainCommit));
    EXPECT_TRUE(given.contains(QStringLiteral("9. Once it is made and checked: git -C ") + repo
                               + QStringLiteral(" merge --ff-only <version commit>, and copy build/release and the logs into ") + repo
                               + QStringLiteral("/build.")));
    EXPECT_TRUE(given.join(QLatin1Char(' ')).contains(QStringLiteral("--max-budget-usd 50.00 --output-format json")));
    EXPECT_TRUE(given.join(QLatin1Char(' ')).contains(QStringLiteral("Bash(git push:*) Bash(git push --force:*)")));

    // A failed run keeps its copy; the same version then can't have one.
    write(repo + QStringLiteral("/.git/claude-fail"), "1");
    release(QStringLiteral("release v1.4.10"));
    ASSERT_EQ(replies.size(), 2) << replies.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(replies[1], QStringLiteral("The release of 1.4.10 didn't finish.\nThe tests failed.\n\nIts clean copy is kept at %1.\n$1.25").arg(copy));
    EXPECT_TRUE(QFileInfo(copy).isDir());
    // The copy from the failed run still stands at the path this version needs. The request
    // therefore ends with one reply, before Claude Code is started.
    release(QStringLiteral("release 1.4.10"));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_TRUE(replies[0].startsWith(QStringLiteral("I couldn't make a clean copy of main for the release: "))) << replies[0].toStdString();

    // Without a version on the project line it asks for one.
    write(repo + QStringLiteral("/CMakeLists.txt"), "project(StelvaneAdmin LANGUAGES CXX)\n");
    // The changed line is committed because the version is worked out from main's file, as the
    // reply below says.
    fixerGit(repo, {QStringLiteral("commit"), QStringLiteral("-qam"), QStringLiteral("No version")});
    release(QStringLiteral("ship it"));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0], QStringLiteral("I couldn't tell which version comes next from main's CMakeLists.txt. Say @Claude release and the version."));
}

TEST(FixerWords, TheReleaseReportAndBudget) {
    struct Case {
        const char *out;
        int code;
        bool stopped;
        bool bad;
        const char *report;
    };
    // With no output and exit code 0 the report falls back to a plain sentence and shows no cost.
    // A stopped run is not counted as bad, but like a failed one it names the copy that is kept.
    const Case cases[] = {
        {R"({"result":"Out.","total_cost_usd":3,"is_error":false})", 0, false, false, "Out.\n\n$3.00"},
        {"", 0, false, false, "Stelvane 2.0.1 is out."},
        {R"({"result":"Half way.","is_error":false})", 0, true, true, "Stopped the release of 2.0.1.\nHalf way.\n\nIts clean copy is kept at /r."},
        {"", -1, false, true, "The release of 2.0.1 didn't finish.\nIt ran over 180 minutes and was stopped.\n\nIts clean copy is kept at /r."},
    };
    for (const Case &c : cases) {
        // The text about the time limit goes in only with a code other than 0, as a run that ended
        // well has no problem to report.
        ClaudeProcessOutcome o{c.code, c.code ? QStringLiteral("It ran over 180 minutes and was stopped.") : QString(), QString::fromUtf8(c.out)};
        const auto [bad, report] = ClaudeFixer::releaseReportFor(QStringLiteral("/r"), o, c.stopped, QStringLiteral("2.0.1"));
        EXPECT_EQ(bad, c.bad) << c.report;
        EXPECT_EQ(report.toStdString(), c.report);
    }
    // The release system text keeps the project's words but not the fix's ban on releasing.
    EXPECT_TRUE(ClaudeFixer::releaseSystem().endsWith(QStringLiteral("in the style of git log.")));
    EXPECT_TRUE(ClaudeFixer::systemFor(QStringLiteral("b")).endsWith(QStringLiteral("(release, deploy, publish).")));
    // The release's tools start with the full list for fixes, in the same order, and its own may
    // only follow. A tool added for fixes must therefore reach releases too.
    EXPECT_EQ(ClaudeFixer::releaseAllowedTools().mid(0, ClaudeFixer::allowedTools().size()), ClaudeFixer::allowedTools());
}
