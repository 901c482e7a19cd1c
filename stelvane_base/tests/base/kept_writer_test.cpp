/*
 * Checks when KeptWriter asks for its data, what ends up in the file, and how a damaged file is
 * handled. A fake clock drives the timing: each save puts the write off by the quiet delay, but no
 * further than the longest wait after the first save of the window. File contents are checked by
 * polling until the expected bytes appear. The last test calls put and read directly and looks at
 * the captured log.
 */
#include "stelvane_base/clock.h"
#include "stelvane_base/kept_writer.h"
#include "stelvane_base/testing/file_tools.h"
#include "stelvane_base/testing/wait.h"

#include "stelvane_base/dev_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stelvane {
namespace {

// A writer on a fake clock that notes when its data was asked for.
struct KeptProbe {
    // Declaration order matters: the clock, directory, list and value are built before the writer
    // and destroyed after it, so its lambdas refer to live members.
    FakeClock clock{0};
    QTemporaryDir dir;
    std::vector<qint64> writtenAt;
    int value = 0;
    KeptWriter writer;

    KeptProbe(qint64 quiet, qint64 longest)
        : writer([this] { return dir.filePath(QStringLiteral("sub/kept.json")); },
                 [this] {
                     // This notes the moment the data is asked for, not when bytes reach the disk.
                     writtenAt.push_back(clock.monotonicMs());
                     return Json{{"v", value}};
                 },
                 quiet, longest) {}

    // Calls save every `every` ms from now until `until`, then runs on to `end`.
    void saveEvery(qint64 every, qint64 until, qint64 end) {
        for (qint64 t = clock.monotonicMs(); t <= until; t += every) {
            // The first save falls on the present time, so there is nothing to advance by then.
            if (t > clock.monotonicMs())
                clock.advance(t - clock.monotonicMs());
            writer.save();
        }
        clock.advance(end - clock.monotonicMs());
    }
};

TEST(KeptWriterPace, QuietDelayAndLongestWait) {
    KeptProbe once(2000, 10000);
    once.writer.save();
    once.clock.advance(5000);
    EXPECT_EQ(once.writtenAt, (std::vector<qint64>{2000}));

    KeptProbe steady(2000, 10000);
    steady.saveEvery(1000, 10000, 10000);
    EXPECT_EQ(steady.writtenAt, (std::vector<qint64>{10000}));
    // The save at 10000, made after that moment's write, opens a window that ends at 20000. The
    // last saves, at 20000 and 21000, are then written at 21000 + 2000 = 23000.
    steady.saveEvery(1000, 21000, 30000); // a new window from the first save after the write
    EXPECT_EQ(steady.writtenAt, (std::vector<qint64>{10000, 20000, 23000}));

    KeptProbe quick(300, 2000);
    quick.saveEvery(100, 2500, 2500);
    ASSERT_FALSE(quick.writtenAt.empty());
    EXPECT_EQ(quick.writtenAt.front(), 2000);
}

TEST(KeptWriterPace, CancelDropsTheDueWrite) {
    KeptProbe p(300, 2000);
    p.writer.save();
    p.writer.cancel();
    p.clock.advance(5000);
    EXPECT_TRUE(p.writtenAt.empty());
    // Cancelling does not stop later saves: this one is made at 5000 and is due at 5000 + 300.
    p.writer.save();
    p.clock.advance(300);
    EXPECT_EQ(p.writtenAt, (std::vector<qint64>{5300}));
}

TEST(KeptWriterPace, WritesTheLatestDataWhole) {
    KeptProbe p(300, 2000);
    const QString path = p.dir.filePath(QStringLiteral("sub/kept.json"));
    p.value = 1;
    p.writer.save();
    p.clock.advance(300);
    p.value = 2;
    p.writer.save();
    p.clock.advance(300);
    // The clock only makes the write due; the file itself is waited for, and may hold the first
    // value or nothing until then.
    EXPECT_TRUE(testing::pumpUntil([&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) && f.readAll() == testing::checkedJson("{\"v\":2}");
    }));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}

TEST(KeptWriterPace, AGivenTextIsWrittenAsItStandsWhenDue) {
    FakeClock clock{0};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/kept.json"));
    QByteArray text = "{\"a\":1}";
    int asked = 0;
    // Naming TextSource picks the constructor that takes finished text instead of a Json value.
    KeptWriter writer([&] { return path; }, KeptWriter::TextSource([&] {
                          ++asked;
                          return text;
                      }),
                      300, 2000);
    writer.save();
    text = "{\"a\":2}"; // made when the write is due, not at the save
    clock.advance(299);
    EXPECT_EQ(asked, 0);
    clock.advance(1);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(testing::pumpUntil([&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) && f.readAll() == testing::checkedJson("{\"a\":2}");
    }));
}

// A damaged kept file is noticed, set aside and said, never read as another
// value nor written over; what was written before checks were kept reads.
TEST(KeptWriterRead, ADamagedFileIsSetAsideAndSaid) {
    FakeClock clock{1'767'225'600'000LL};
    const Json doc = Json{{"chats", Json{{"ana", "hello ben, it's ana"}, {"ben", "hi ana, all well?"}}}, {"seq", 41}};
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.json"));
        ASSERT_TRUE(KeptWriter::put(path, doc));
        EXPECT_EQ(KeptWriter::read(path), doc);
        // The bare dump replaces what put wrote and must still read as the same document.
        ASSERT_TRUE(testing::writeFile(path, dumpJson(doc)));
        EXPECT_EQ(KeptWriter::read(path), doc) << "written before checks";
    }
    for (testing::Damage damage : testing::kDamages) {
        // A fresh directory for each kind of damage keeps the expected count of set-aside files at
        // one.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.json"));
        ASSERT_TRUE(KeptWriter::put(path, doc));
        ASSERT_TRUE(testing::damageFile(path, damage));
        // Taken before read, which moves the file away, so the set-aside file can be compared with
        // it byte for byte.
        const QByteArray damaged = testing::readFile(path);
        LogCapture log;
        EXPECT_EQ(KeptWriter::read(path), std::nullopt) << testing::damageName(damage);
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("kept.json.bad-*")});
        ASSERT_EQ(aside.size(), 1) << testing::damageName(damage);
        EXPECT_EQ(testing::readFile(dir.filePath(aside[0])), damaged);
        EXPECT_FALSE(QFile::exists(path)) << "the next write cannot replace it";
        EXPECT_TRUE(log.contains(u"kept.json is damaged (")) << testing::damageName(damage);
        EXPECT_TRUE(log.contains(aside[0])) << testing::damageName(damage);
    }
}

} // namespace
} // namespace stelvane
