/*
 * Runs CallScribe against a fake platform channel and checks the transcripts it returns and the
 * files it leaves. A transcription asks the channel for one track per person, counted from 1,
 * merges the answers by time and writes them beside the recording, where they can be read back or
 * forgotten. The fixture installs the channel before each test and removes it afterwards, and
 * gives each test its own folder.
 */
#include "quorvel_screens/recordings/call_scribe.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/platform_channel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantList>

#include <gtest/gtest.h>

namespace quorvel::recordings {
namespace {

using stelvane::testing::waitFor;
using stelvane::voice::PlatformChannels;

// The native scribe, answering from a table per track.
class ScribeFake : public stelvane::voice::PlatformChannel {
public:
    bool available = true;
    bool slow = false; // answers after a while, as a real track takes
    QMap<int, QVariant> answers;
    QList<int> asked;
    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override
    {
        // Answered before the track is noted, so asked holds only the tracks whose words were
        // wanted.
        if (method == "available")
            co_return QVariant(available);
        const int track = arguments.value("track").toInt();
        asked << track;
        if (slow)
            co_await stelvane::sleepFor(50);
        // The text "fail" stands for a track that throws. A list has no text form and passes on,
        // and a track not in the table answers with a null value.
        if (answers.value(track).toString() == "fail")
            throw stelvane::voice::PlatformFailure(QStringLiteral("The track could not be read."));
        co_return answers.value(track);
    }
};

// The times are whole milliseconds, so a fraction is cut on the way in: 1000.9 becomes 1000.
QVariantMap sayLine(qint64 start, qint64 end, QVariant text)
{
    return {{"start", start}, {"end", end}, {"text", text}};
}

struct ScribeCase : ::testing::Test {
    QTemporaryDir dir;
    std::shared_ptr<ScribeFake> fake = std::make_shared<ScribeFake>();
    CallScribe scribe;
    void SetUp() override { PlatformChannels::install("quorvel/scribe", fake); }
    void TearDown() override { PlatformChannels::uninstall("quorvel/scribe"); }
    // The id and path stay the same whoever took part, so recording({}) still points at the files
    // written for a recording with people.
    stelvane::voice::record::Recording recording(QStringList people)
    {
        stelvane::voice::record::Recording r;
        r.id = "rec1";
        r.path = dir.filePath("rec1.mp4");
        r.people = std::move(people);
        return r;
    }
};

TEST_F(ScribeCase, MergesPeopleAndReportsProgressPerPerson)
{
    // The bare 5 is not a line and drops out without failing the track.
    fake->answers[1] = QVariantList{sayLine(1000, 2000, "hello"), 5, sayLine(1000, 1500, "again")};
    fake->answers[2] = QVariant(); // null: no lines
    fake->answers[3] = QVariantList{sayLine(1000.9, 1200, 42), sayLine(300, 900, "first")};
    QList<double> seen;
    QObject::connect(&scribe, &CallScribe::changed, &scribe, [&] {
        if (auto j = scribe.job("rec1"))
            seen << *j;
    });
    const auto [t, error] = waitFor(scribe.transcribe(recording({"Ana", "Ben", "Cy"})));
    ASSERT_TRUE(t) << error.value_or("").toStdString();
    EXPECT_EQ(fake->asked, (QList<int>{1, 2, 3}));
    // Three people give four values: 0 at the start, then a third more after each track, up to 1.
    ASSERT_EQ(seen.size(), 4);
    EXPECT_DOUBLE_EQ(seen[0], 0.0);
    EXPECT_NEAR(seen[1], 0.33, 0.01);
    EXPECT_NEAR(seen[2], 0.67, 0.01);
    EXPECT_DOUBLE_EQ(seen[3], 1.0);
    EXPECT_TRUE(scribe.jobs().isEmpty());
    QStringList order;
    for (const auto &l : t->lines)
        order << l.who + ":" + l.text + "@" + QString::number(l.start.count());
    // Lines are ordered by start alone. At 1000 the ties keep the order of people and of their
    // lines, so "hello" stays before "again" although it ends later.
    EXPECT_EQ(order, (QStringList{"Cy:first@300", "Ana:hello@1000", "Ana:again@1000", "Cy:42@1000"}));
    EXPECT_EQ(CallScribe::of(recording({})), t);
    EXPECT_TRUE(QFile::exists(dir.filePath("rec1.txt")));
    EXPECT_TRUE(QFile::exists(dir.filePath("rec1.srt")));

    scribe.forget(recording({}));
    // The folder is empty again, so the transcript, the text and the subtitles have all gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{});
    EXPECT_FALSE(CallScribe::of(recording({})));
}

TEST_F(ScribeCase, NoPeopleWritesAnEmptyTranscript)
{
    const auto [t, error] = waitFor(scribe.transcribe(recording({})));
    ASSERT_TRUE(t);
    // With nobody to ask, the channel gets no track request, yet the files are still written.
    EXPECT_TRUE(fake->asked.isEmpty());
    QFile json(dir.filePath("rec1.transcript.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    EXPECT_EQ(json.readAll(), R"({"lines":[],"summary":null})");
    EXPECT_EQ(QFileInfo(dir.filePath("rec1.txt")).size(), 0);
}

TEST_F(ScribeCase, RefusalsAndFailures)
{
    fake->answers[1] = "fail";
    auto r1 = waitFor(scribe.transcribe(recording({"Ana"})));
    // The channel's own failure text comes through unchanged, while an answer that can't be read,
    // like the start "soon" below, gets a prefix.
    EXPECT_EQ(r1.second, "The track could not be read.");
    EXPECT_FALSE(r1.first);
    EXPECT_FALSE(QFile::exists(dir.filePath("rec1.transcript.json")));

    fake->answers[1] = QVariantList{QVariantMap{{"start", "soon"}, {"end", 2}, {"text", "x"}}};
    auto r2 = waitFor(scribe.transcribe(recording({"Ana"})));
    ASSERT_TRUE(r2.second);
    EXPECT_TRUE(r2.second->startsWith("The words couldn't be written out: "));

    // A second request while one runs is refused at once.
    fake->answers[1] = QVariantList{};
    fake->slow = true;
    // The task runs up to its first wait as soon as it is called. The fake's 50 ms delay keeps it
    // unfinished while the second request is made.
    auto first = scribe.transcribe(recording({"Ana"}));
    auto second = waitFor(scribe.transcribe(recording({"Ana"})));
    EXPECT_EQ(second.second, "Already writing it out.");
    // The refusal must not disturb the first run, which still ends with a transcript.
    EXPECT_TRUE(waitFor(std::move(first)).first);

    CallScribe fresh;
    fake->available = false;
    auto r3 = waitFor(fresh.transcribe(recording({"Ana"})));
    EXPECT_EQ(r3.second, "This device can't write out speech yet.");
    PlatformChannels::uninstall("quorvel/scribe");
    CallScribe none;
    // With no channel installed the answer is plainly false, not an exception.
    EXPECT_FALSE(waitFor(none.available()));
}

} // namespace
} // namespace quorvel::recordings
