// The pieces the helper-driven networks share: one download at a time for a
// file, a download taken only whole, and the kept file read back part by part.

#include "quorvel_messaging/inbox/helper_chats.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/kept_writer.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/file_tools.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

// The gate is taken by value, so the coroutine itself keeps it alive until it settles. A failed
// gate makes the co_await throw, and the error passes on to this task's waiter.
QCoro::Task<std::optional<QString>> waitOn(std::shared_ptr<stelvane::Pending<std::optional<QString>>> gate) {
    auto waiting = stelvane::outcome<std::optional<QString>>(gate);
    const auto path = co_await std::move(waiting);
    co_return path;
}

// Both asks use the key 7 while the gate is still open, so the second joins the running download
// and runs stays at 1. Each task is waited on separately, which shows that the one failure is
// delivered to both.
TEST(FileFetches, AskingTwiceRunsOneDownloadAndAFailureReachesBothAndIsForgotten) {
    QObject owner;
    FileFetches fetches;
    int runs = 0;
    auto gate = std::make_shared<stelvane::Pending<std::optional<QString>>>();
    auto fetch = [&runs, gate] {
        ++runs;
        return waitOn(gate);
    };
    auto first = fetches.once(&owner, 7, fetch);
    auto second = fetches.once(&owner, 7, fetch);
    gate->fail(std::make_exception_ptr(stelvane::UserError(QStringLiteral("gone"))));
    EXPECT_THROW(waitFor(std::move(first)), stelvane::UserError);
    EXPECT_THROW(waitFor(std::move(second)), stelvane::UserError);
    EXPECT_EQ(runs, 1);

    // The failed one is not waited on again: the next ask downloads afresh.
    auto again = std::make_shared<stelvane::Pending<std::optional<QString>>>();
    // A new gate is needed because the first has already failed and would fail this ask too. The
    // key is 7 again, so runs reaching 2 shows that the failed download no longer holds its place.
    auto third = fetches.once(&owner, 7, [&runs, again] {
        ++runs;
        return waitOn(again);
    });
    again->complete(QStringLiteral("/files/7.jpg"));
    EXPECT_EQ(waitFor(std::move(third)), QStringLiteral("/files/7.jpg"));
    EXPECT_EQ(runs, 2);
}

// Plays the helper's download: it writes the bytes to the path it is given and replies with an
// empty object. The reply says nothing of the size, so only the file itself can show that bytes
// are lacking.
QCoro::Task<Json> writeBytes(QString part, QByteArray bytes) {
    QFile f(part);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    co_return Json::object();
}

TEST(FetchWhole, ATooShortFileIsRefusedAndLeavesNoPartBehind) {
    QTemporaryDir dir;
    // The "files" folder is not made here and QFile does not create folders, so the later
    // successful fetch also shows that fetchWhole makes it.
    const QString target = QDir(dir.path()).filePath(QStringLiteral("files/9.png"));
    // Three bytes arrive where four are expected, so the fetch throws, and neither the target nor
    // its ".part" file may remain.
    EXPECT_THROW(waitFor(fetchWhole([](QString part) { return writeBytes(part, "abc"); }, target, 4,
                                    QStringLiteral("Signal"))),
                 stelvane::UserError);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));

    // The same target is fetched again after the refusal, so this also shows that a failed try
    // does not block the next one.
    waitFor(fetchWhole([](QString part) { return writeBytes(part, "abcd"); }, target, 4, QStringLiteral("Signal")));
    EXPECT_TRUE(heldWhole(target, 4));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    // A short copy already there is not taken as the file.
    EXPECT_FALSE(heldWhole(target, 5));
    // heldWhole does more than look: asked for 5 bytes, it removed the 4-byte file. The check with
    // the right size therefore has to come first.
    EXPECT_FALSE(QFile::exists(target));
}

TEST(HelperChats, AKeptFileIsReadUpToItsFirstWrongPartAndWrittenBackInOrder) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("chats.json"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"chats":{"a":{"unread":1}},"messages":{"a":[{"ts":1}]},"names":{"a":"Ann","b":"  "},
               "numbers":{"a":"+1555","c":42},"groups":"not a list"})");
    // Closing flushes the buffered bytes; without it the read below could find an empty or partial
    // file.
    f.close();
    HelperChats kept;
    kept.read(file);
    EXPECT_EQ(kept.nameOf(QStringLiteral("a")), QStringLiteral("Ann"));
    EXPECT_EQ(kept.nameOf(QStringLiteral("b")), std::nullopt); // a blank name is no name
    // The file holds the number 42, not a string, and it is read as the text "42".
    EXPECT_EQ(kept.numberOf(QStringLiteral("c")), QStringLiteral("42"));
    EXPECT_TRUE(kept.groups().isEmpty());
    kept.addGroup(QStringLiteral("g2"));
    kept.addGroup(QStringLiteral("g1"));
    kept.addGroup(QStringLiteral("g2"));
    // Groups keep the order in which they were first added, and the second g2 adds nothing.
    EXPECT_EQ(kept.kept()["groups"], Json::parse(R"(["g2","g1"])"));
    EXPECT_EQ(kept.kept()["messages"]["a"][0]["ts"], 1);

    // Messages of the wrong shape end the reading before the names.
    QFile g(file);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(R"({"chats":{"a":{}},"messages":{"a":[1]},"names":{"a":"Ann"}})");
    g.close();
    HelperChats broken;
    broken.read(file);
    // The 1 in messages stands where a record object belongs. What was read before it stays, so a
    // is still among the chats although the reading broke off.
    EXPECT_TRUE(broken.chats.contains("a"));
    EXPECT_EQ(broken.nameOf(QStringLiteral("a")), std::nullopt);
}

// The function returns void because ASSERT_TRUE needs that, and a failed open ends only this
// function, not the calling test. The QFile closes on return, so a reader that follows sees all
// the bytes.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(HelperChats, TheKeptTextIsTheWholeValuesBytesAndReadsBackTheSame) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("chats.json"));
    // Escapes, letters past ASCII, numbers of each kind, empty parts and a
    // key told twice (the last one counts, in the first one's place).
    writeFile(file, R"({"chats":{"b":{"last":-5,"unread":2},"a":{"x":1.5,"x":2.25}},
        "messages":{"b":[{"ts":18446744073709551615,"text":"q\"\\\/\b\f\n\r\t\u0001 é 👍 \ud83d\ude00","media":[],
        "mentions":[{"start":0,"length":1,"aci":"a"}],"edited":true,"quote":null}],"a":[]},
        "names":{"a":"Ann","g":"Group"},"numbers":{"a":"+1555","n":7},"groups":["g",3]})");
    HelperChats kept;
    kept.read(file);
    const auto whole = stelvane::parseJson(kept.keptText());
    ASSERT_TRUE(whole);
    // The kept text must match the dump of the whole value byte for byte, not merely parse to an
    // equal value.
    EXPECT_EQ(kept.keptText(), stelvane::dumpJson(kept.kept()));
    EXPECT_EQ(*whole, kept.kept());
    EXPECT_EQ(kept.chats["a"], Json::parse(R"({"x":2.25})"));
    // This is the largest unsigned 64-bit number. Read as a signed integer it would not fit, and
    // as a double it would be rounded, so the check shows that it stays unsigned all the way.
    EXPECT_EQ(kept.messages["b"][0]["ts"].get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(kept.groups(), (QStringList{QStringLiteral("g"), QStringLiteral("3")}));

    // What the old reading made of the file, this one makes too.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto parsed = stelvane::parseJson(f.readAll());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(kept.kept()["chats"], (*parsed)["chats"]);
    EXPECT_EQ(kept.kept()["messages"], (*parsed)["messages"]);

    // Writing the text back and reading it again must give the same text, so repeated runs do not
    // slowly change the file.
    writeFile(file, kept.keptText());
    HelperChats again;
    again.read(file);
    EXPECT_EQ(again.keptText(), kept.keptText());
}

TEST(HelperChats, AFileTooDeepOrCutShortChangesNothing) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("chats.json"));
    // The record sits four levels down; its "x" adds the rest.
    const auto nested = [](int depth) {
        // The outer object, messages, the list of a and the record make up the four levels. For a
        // depth of 64 this leaves 60 nested arrays in "x"; 64 is the deepest that is still read,
        // and 65 is refused.
        const int arrays = depth - 4;
        return QByteArray(R"({"messages":{"a":[{"ts":1,"x":)") + QByteArray(arrays, '[') + QByteArray(arrays, ']') +
               QByteArray(R"(}]},"names":{"a":"Ann"}})");
    };
    writeFile(file, nested(64));
    HelperChats deepest;
    deepest.read(file);
    EXPECT_EQ(deepest.nameOf(QStringLiteral("a")), QStringLiteral("Ann"));

    // In the cut-short text and the one with trailing words, the names come before the fault. A
    // reader that stored parts as it met them would already hold "Ann", so these cases show that
    // nothing is taken until the whole text has proved sound.
    for (const QByteArray &bad : {nested(65), nested(2000), QByteArray(R"({"names":{"a":"Ann"},"messages":{"a":[)"),
                                  QByteArray(R"({"names":{"a":"Ann"}} trailing)"), QByteArray()}) {
        SCOPED_TRACE(bad.left(60).toStdString());
        writeFile(file, bad);
        HelperChats kept;
        kept.read(file);
        EXPECT_EQ(kept.nameOf(QStringLiteral("a")), std::nullopt);
        EXPECT_TRUE(kept.messages.empty());
    }
}

// A kept file the writer wrote and a drive then damaged is noticed: nothing
// of it is read as another value, it is set aside with a note, and so the
// next write cannot replace it.
TEST(HelperChats, ADamagedKeptFileIsSetAsideAndSaid) {
    // Each kind of damage gets its own folder, so the single set-aside file counted below can only
    // come from this round.
    for (stelvane::testing::Damage damage : stelvane::testing::kDamages) {
        const char *name = stelvane::testing::damageName(damage);
        QTemporaryDir dir;
        const QString file = QDir(dir.path()).filePath(QStringLiteral("chats.json"));
        HelperChats first;
        first.names = Json{{"a", "Ann"}, {"b", "Ben"}, {"c", "Cleo"}};
        // Json::array is spelled out so that the single record stays inside a list, the shape that
        // messages need.
        first.messages = Json{{"a", Json::array({Json{{"ts", 1}, {"text", "hello ben, it's ana"}}})}};
        ASSERT_TRUE(stelvane::KeptWriter::put(file, first.keptText()));
        HelperChats whole;
        // Reading the file before it is damaged shows that it was good, so the later loss comes
        // from the damage alone.
        whole.read(file);
        ASSERT_EQ(whole.nameOf(QStringLiteral("c")), QStringLiteral("Cleo")) << name;

        ASSERT_TRUE(stelvane::testing::damageFile(file, damage));
        // The damaged bytes are taken before the read, because the read moves the file away. They
        // are later compared with the set-aside copy, which must hold them unchanged.
        const QByteArray damaged = stelvane::testing::readFile(file);
        // The capture has to exist before the read, or the note about the damage would be missed.
        stelvane::LogCapture log;
        HelperChats kept;
        kept.read(file);
        EXPECT_TRUE(kept.messages.empty()) << name;
        EXPECT_TRUE(kept.names.empty()) << name;
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("chats.json.bad-*")});
        ASSERT_EQ(aside.size(), 1) << name;
        EXPECT_EQ(stelvane::testing::readFile(QDir(dir.path()).filePath(aside[0])), damaged) << name;
        EXPECT_FALSE(QFile::exists(file)) << name;
        EXPECT_TRUE(log.contains(u"chats.json is damaged (")) << name;
        EXPECT_TRUE(log.contains(aside[0])) << name;
    }
}

} // namespace
} // namespace quorvel
