/*
 * Checks that the JSON list of recordings survives a round trip to disk and that damage to it
 * costs as little as possible. Entries come back in the order written, except those whose sound
 * file is gone. An index that can't be parsed is renamed and read as empty, while single bad
 * entries are skipped.
 */
#include "stelvane_voice/record/recording_index.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace stelvane::voice::record;

namespace {

Recording indexTestRecording(const QDir &dir, const QString &id)
{
    Recording r;
    r.id = id;
    r.path = dir.filePath(id + ".mp4");
    r.space = "Café";
    r.at = "2026-12-19T18:30:00+01:00";
    r.seconds = 61;
    r.people = {"Ann", "Bo"};
    r.by = "Ann";
    r.seed = QString(64, u'a');
    r.markers = {1.5, 30.25};
    r.video = true;
    // The file has to exist, because the reader leaves out an entry whose file is missing; its
    // contents are not sound.
    QFile f(r.path);
    f.open(QIODevice::WriteOnly);
    f.write("mp4");
    return r;
}

} // namespace

TEST(RecordingIndex, WrittenEntriesReadBackWithMissingFilesLeftOut)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const QString index = dir.filePath("recordings.json");
    EXPECT_TRUE(readRecordingIndex(index).empty());

    Recording newest = indexTestRecording(dir, "rec0a");
    // Only this entry has a from, so both the set and the unset state are read back.
    newest.from = "rec01";
    const Recording gone = indexTestRecording(dir, "rec0b");
    const Recording oldest = indexTestRecording(dir, "rec0c");
    ASSERT_TRUE(writeRecordingIndex(index, {newest, gone, oldest}));
    QFile::remove(gone.path);

    const auto read = readRecordingIndex(index);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], newest);
    EXPECT_EQ(read[1], oldest);
    EXPECT_FALSE(read[1].from);
}

TEST(RecordingIndex, AnUnreadableIndexIsSetAsideAndReadsEmpty)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const QString index = dir.filePath("recordings.json");
    QFile f(index);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[{\"id\": ");
    f.close();
    EXPECT_TRUE(readRecordingIndex(index).empty());
    EXPECT_FALSE(QFile::exists(index));
    EXPECT_EQ(dir.entryList({"recordings.json.bad-*"}, QDir::Files).size(), 1);
    // Entries that are not recordings are skipped, the rest kept.
    const Recording ok = indexTestRecording(dir, "rec1");
    // The bad index was moved away, so this creates a new file under the same name.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(R"([{"id": "x", "path": "%1/x.wav"}, 7, {"id": "rec1", "path": "%2"}])")
                .arg(dir.path(), ok.path).toUtf8());
    f.close();
    const auto read = readRecordingIndex(index);
    // An id and the path of an existing file are enough for an entry to be kept.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].id, "rec1");
}
