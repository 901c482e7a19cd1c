// The run lock and the files through which the two programs hand the relay over.

#include "quorvel_messaging/relay_host/relay_handover.h"
#include "quorvel_messaging/standalone/secret_seal.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/file.h>

namespace quorvel::relay_host {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

std::shared_ptr<SecretSeal> handoverTestSeal()
{
    // Static, so the handover under test and the test's own seal and unseal calls use the same
    // object and key.
    static auto seal = std::make_shared<KeySeal>(QByteArray(32, '\x42'));
    return seal;
}

// The lambda captures nothing, so the coroutine it starts does not depend on how long the lambda
// lives.
RelayHandover::SealOf handoverSealOf()
{
    return []() -> QCoro::Task<std::shared_ptr<SecretSeal>> { co_return handoverTestSeal(); };
}

// Gives each test its own temporary folder with the relay folder inside it, and helpers to write
// and read the JSON files directly. Handovers made by guard point at the same folder, so two of
// them compete for one lock.
class HandoverFiles : public ::testing::Test {
protected:
    std::unique_ptr<RelayHandover> guard()
    {
        // Copied into the lambda, so the handover does not depend on the fixture for its path.
        const QString folder = dir.filePath(QStringLiteral("relay"));
        return std::make_unique<RelayHandover>([folder] { return std::optional<QString>(folder); }, handoverSealOf());
    }
    QString file(const QString &name) const { return dir.filePath(QStringLiteral("relay/") + name); }
    void write(const QString &name, const Json &j)
    {
        // A test may write a file before any handover has created the folder.
        QDir().mkpath(dir.filePath(QStringLiteral("relay")));
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stelvane::dumpJson(j));
    }
    // A missing or unreadable file gives a null Json, so a caller sees the lack as a failed
    // comparison instead of an exception.
    Json read(const QString &name) const
    {
        QFile f(file(name));
        if (!f.open(QIODevice::ReadOnly))
            return Json();
        return stelvane::parseJson(f.readAll()).value_or(Json());
    }

    stelvane::FakeClock clock;
    QTemporaryDir dir;
};

TEST_F(HandoverFiles, WithoutAFolderEverythingIsFree)
{
    // With no folder there is nothing to lock or hand over: taking succeeds, the home is the app
    // and receive returns nothing.
    RelayHandover none([] { return std::optional<QString>(); }, handoverSealOf());
    EXPECT_TRUE(none.free());
    EXPECT_TRUE(none.take());
    EXPECT_EQ(none.home(), RelaySide::app);
    EXPECT_FALSE(waitFor(none.receive()));
}

TEST_F(HandoverFiles, OneHolderInTheProcessAndRunnerFile)
{
    auto first = guard();
    auto second = guard();
    EXPECT_TRUE(first->free());
    ASSERT_TRUE(first->take());
    const Json runner = read(QStringLiteral("runner.json"));
    EXPECT_EQ(runner["v"], 1);
    EXPECT_EQ(runner["by"], "app");
    EXPECT_EQ(runner["pid"], qint64(QCoreApplication::applicationPid()));
    EXPECT_EQ(runner["at"], clock.nowMs());
    // The refusal holds between two objects in one process as well, not just between programs.
    EXPECT_FALSE(second->take());
    EXPECT_FALSE(second->free());
    EXPECT_EQ(second->runner(), RelaySide::app);
    first->release();
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("runner.json"))));
    // The lock file stays after release and only the runner file goes, so finding run.lock on disk
    // does not mean that the relay is running.
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("run.lock"))));
    EXPECT_TRUE(second->free());
    EXPECT_TRUE(second->take());
}

TEST_F(HandoverFiles, TakeWithinGivesUpAfterFifteenSeconds)
{
    auto first = guard();
    auto second = guard();
    ASSERT_TRUE(first->take());
    bool done = false, took = true;
    auto body = [&]() -> QCoro::Task<void> {
        took = co_await second->takeWithin(15000);
        done = true;
    };
    // Starts at once and runs until takeWithin first waits, so the clock can be moved by hand
    // while it is pending.
    auto t = body();
    // 59 steps of 250 ms make 14,750 ms, just short of the limit. The next step reaches 15,000,
    // and up to three more leave room for the last retry.
    for (int i = 0; i < 59 && !done; ++i)
        clock.advance(250);
    EXPECT_FALSE(done);
    for (int i = 0; i < 4 && !done; ++i)
        clock.advance(250);
    waitFor(std::move(t));
    EXPECT_FALSE(took);
}

TEST_F(HandoverFiles, RunnerOfAnotherProgram)
{
    // Another program's lock: flock locks belong to one open file, so a second
    // open here stands for the other program.
    write(QStringLiteral("runner.json"), Json{{"v", 1}, {"by", "toaster"}});
    QFile other(file(QStringLiteral("run.lock")));
    // Append creates the file if it is missing and does not empty it if it exists.
    ASSERT_TRUE(other.open(QIODevice::Append));
    ASSERT_EQ(::flock(other.handle(), LOCK_EX | LOCK_NB), 0);
    auto g = guard();
    EXPECT_FALSE(g->free());
    EXPECT_FALSE(g->take());
    EXPECT_EQ(g->runner(), RelaySide::window);
    write(QStringLiteral("runner.json"), Json{{"v", 1}, {"by", "app"}});
    EXPECT_EQ(g->runner(), RelaySide::app);
    ::flock(other.handle(), LOCK_UN);
    other.close();
    EXPECT_TRUE(g->free());
    // runner.json still names the app, but with the lock free nobody is running the relay: the
    // lock decides and the file just adds the name.
    EXPECT_EQ(g->runner(), std::nullopt);
}

TEST_F(HandoverFiles, HomeFile)
{
    auto g = guard();
    // Without home.json the relay belongs to the app, with a time of 0.
    EXPECT_EQ(g->home(), RelaySide::app);
    EXPECT_EQ(g->homeAt(), 0);
    g->setHome(RelaySide::window);
    EXPECT_EQ(g->home(), RelaySide::window);
    EXPECT_EQ(g->homeAt(), clock.nowMs());
    // A version other than 1 is not read, so the home falls back to the app although the file says
    // window.
    write(QStringLiteral("home.json"), Json{{"v", 2}, {"home", "window"}, {"at", 5}});
    EXPECT_EQ(g->home(), RelaySide::app);
    // A fractional time is cut to a whole number, 5.7 to 5.
    write(QStringLiteral("home.json"), Json{{"v", 1}, {"home", "window"}, {"at", 5.7}});
    EXPECT_EQ(g->homeAt(), 5);
}

TEST_F(HandoverFiles, PassPhraseGoesSealedAndOwnerOnly)
{
    auto g = guard();
    waitFor(g->give({{QStringLiteral("relay_host_port"), QStringLiteral("7788")}}, QStringLiteral("open sesame")));
    QFile f(file(QStringLiteral("handover.json")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains("open sesame"));
    // No reading or writing for group or others, checked apart from the sealing.
    EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    const Json j = read(QStringLiteral("handover.json"));
    EXPECT_EQ(j["from"], "app");
    EXPECT_EQ(j["to"], "window");
    EXPECT_EQ(j["settings"]["relay_host_port"], "7788");
    const auto opened =
        handoverTestSeal()->unseal(QByteArray::fromBase64(QByteArray::fromStdString(j["pass"].get<std::string>())),
                                   QStringLiteral("relay_host_pass"));
    EXPECT_EQ(opened.kind, Unsealed::Opened);
    EXPECT_EQ(opened.text, QByteArray("open sesame"));
    // Addressed to the other side: left in place.
    EXPECT_FALSE(waitFor(g->receive()));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("handover.json"))));
    // Waits for the other side however late it opens.
    clock.advance(24 * 60 * 60 * 1000);
    // The third argument makes this one the window's side, the addressee of the file the app
    // wrote.
    RelayHandover other([folder = dir.filePath(QStringLiteral("relay"))] { return std::optional<QString>(folder); },
                        handoverSealOf(), RelaySide::window);
    const auto handed = waitFor(other.receive());
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->settings.value(QStringLiteral("relay_host_port")), QStringLiteral("7788"));
    EXPECT_EQ(handed->pass, QStringLiteral("open sesame"));
}

TEST_F(HandoverFiles, NoSealNoPassPhrase)
{
    const QString folder = dir.filePath(QStringLiteral("relay"));
    // Without a way to seal, the file is still written but the pass phrase is left out rather than
    // stored in clear.
    RelayHandover g([folder] { return std::optional<QString>(folder); }, nullptr);
    waitFor(g.give({}, QStringLiteral("open sesame")));
    const Json j = read(QStringLiteral("handover.json"));
    EXPECT_TRUE(j.is_object());
    EXPECT_FALSE(j.contains("pass"));
}

TEST_F(HandoverFiles, ReceiveTakesTextsAndDeletes)
{
    auto g = guard();
    // The outer spaces belong to the pass phrase and must come through unchanged.
    const QString sealed =
        QString::fromLatin1(handoverTestSeal()->seal("  handed  ", QStringLiteral("relay_host_pass")).toBase64());
    write(QStringLiteral("handover.json"),
          Json{{"v", 1}, {"from", "window"}, {"to", "app"}, {"at", clock.nowMs()},
               {"settings", {{"relay_host_port", "7790"}, {"relay_host_lan", 1}}}, {"pass", stelvane::toStd(sealed)}});
    const auto handed = waitFor(g->receive());
    ASSERT_TRUE(handed);
    // relay_host_lan was the number 1, not a text, so it is dropped while the port is kept.
    EXPECT_EQ(handed->settings, (QMap<QString, QString>{{QStringLiteral("relay_host_port"), QStringLiteral("7790")}}));
    EXPECT_EQ(handed->pass, QStringLiteral("  handed  "));
    // Receiving uses the file up, so the same handover is not applied twice.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("handover.json"))));

    // A clear pass phrase from an older writer still reads.
    write(QStringLiteral("handover.json"),
          Json{{"v", 1}, {"from", "window"}, {"to", "app"}, {"at", clock.nowMs()}, {"pass", "plain"}});
    EXPECT_EQ(waitFor(g->receive())->pass, QStringLiteral("plain"));

    // From neither side: deleted, nothing handed.
    write(QStringLiteral("handover.json"), Json{{"v", 1}, {"from", "moon"}, {"to", "app"}, {"at", clock.nowMs()}});
    EXPECT_FALSE(waitFor(g->receive()));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("handover.json"))));

    // Written long before this side opened: still handed.
    write(QStringLiteral("handover.json"),
          Json{{"v", 1}, {"from", "window"}, {"to", "app"}, {"at", clock.nowMs() - 24 * 60 * 60 * 1000},
               {"settings", {{"relay_host_port", "7791"}}}});
    const auto late = waitFor(g->receive());
    ASSERT_TRUE(late);
    EXPECT_EQ(late->settings.value(QStringLiteral("relay_host_port")), QStringLiteral("7791"));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("handover.json"))));
}

} // namespace
} // namespace quorvel::relay_host
