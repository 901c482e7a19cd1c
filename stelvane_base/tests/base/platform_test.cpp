/*
 * Checks the platform helpers against the real system, and that runAside does its job on another
 * thread. The signal test runs the application's own event loop and raises real signals in this
 * process, while the worker tests let waitFor drive their coroutines to a value or an exception.
 */
#include "stelvane_base/platform.h"
#include "stelvane_base/worker.h"
#include "stelvane_base/testing/wait.h"

#include <QDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace stelvane {
namespace {

TEST(Platform, PrivateTempDirIsOwnersOnly) {
    const QString dir = platform::privateTempDir(QStringLiteral("stelvane-test"));
    ASSERT_FALSE(dir.isEmpty());
    // lstat does not follow a symbolic link, so a link in the directory's place would be judged by
    // its own mode and owner, not by its target's.
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_TRUE(dir.endsWith("-" + QString::number(::getuid())));
}

TEST(Platform, JoinAndFreeSpace) {
    EXPECT_EQ(platform::join("a", "b"), "a/b");
    EXPECT_EQ(platform::join("a/", "b"), "a/b");
    // None of the last three parts of this path need exist; an answer is still expected.
    auto free = platform::freeBytes(QDir::tempPath() + "/not/made/yet");
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0);
}

TEST(Platform, TerminationSignalsQuitAsClosingDoes) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        platform::quitOnTerminationSignals();
        int quits = 0;
        // Going out of scope at the end of each pass, context takes its connection along, so the
        // second signal's quit does not call a lambda whose quits is gone.
        QObject context;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &context, [&] { ++quits; });
        // The zero timer fires only once exec() runs, so the signal arrives while the loop is
        // turning.
        QTimer::singleShot(0, &context, [sig] { ::raise(sig); });
        QTimer bound; // a signal that is not heard fails the test instead of hanging it
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        bound.start(10000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_EQ(quits, 1); // what a normal quit runs (the last writes) ran
    }
    platform::quitOnTerminationSignals();
}

TEST(Worker, RunsAsideAndResumesHere) {
    QThread *here = QThread::currentThread();
    QThread *ran = nullptr;
    // The coroutine reaches ran and here through the lambda object, not through copies in its own
    // frame, so the lambda must stay alive until the task ends.
    auto task = [&]() -> QCoro::Task<int> {
        const int v = co_await runAside([&] {
            ran = QThread::currentThread();
            return 42;
        });
        // After the co_await the coroutine must be back on the thread that started it, though the
        // job ran on another.
        EXPECT_EQ(QThread::currentThread(), here);
        co_return v;
    };
    EXPECT_EQ(testing::waitFor(task()), 42);
    EXPECT_NE(ran, here);
    // The job's own exception, with its words, for a value and for none.
    auto failing = []() -> QCoro::Task<int> { co_return co_await runAside([]() -> int { throw std::runtime_error("boom"); }); };
    auto failingVoid = []() -> QCoro::Task<void> { co_await runAside([] { throw std::invalid_argument("no room"); }); };
    try {
        testing::waitFor(failing());
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "boom");
    }
    try {
        testing::waitFor(failingVoid());
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "no room");
    }
}

} // namespace
} // namespace stelvane
