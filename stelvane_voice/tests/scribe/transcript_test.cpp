/*
 * Pins down how a transcript is rendered, parsed, merged and stored. The form tests compare whole
 * strings, so a change in spacing, key order or the final newline fails them. The file tests write
 * into temporary folders and read the results back, once with a clear path and once with one
 * target blocked.
 */
#include "stelvane_voice/scribe/transcript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace stelvane::voice::scribe;

namespace {

QByteArray slurp(const QString &path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened distinct from an empty one when contents are
    // compared.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

SaidLine said(const char *who, qint64 start, qint64 end, const char *text)
{
    return SaidLine{who, Millis(start), Millis(end), text};
}

} // namespace

TEST(TranscriptForms, ClocksAndSrtTimes)
{
    // Fractions of a second are cut, not rounded, on the clock: 3,599,900 ms stays 59:59. Hours
    // appear there from 3,600,000 ms, and they run past 99 without wrapping in both forms.
    const struct {
        qint64 ms;
        const char *clock, *srt;
    } cases[] = {
        {5'000, "0:05", "00:00:05,000"},
        {3'599'900, "59:59", "00:59:59,900"},
        {3'600'000, "1:00:00", "01:00:00,000"},
        {125'250, "2:05", "00:02:05,250"},
        {3'723'000, "1:02:03", "01:02:03,000"},
        {360'000'000, "100:00:00", "100:00:00,000"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(spokenClock(Millis(c.ms)).toStdString(), c.clock) << c.ms;
        EXPECT_EQ(srtTime(Millis(c.ms)).toStdString(), c.srt) << c.ms;
    }
}

TEST(TranscriptForms, TextSrtAndJson)
{
    // The summary leads the plain text, followed by a blank line, but is left out of the SRT. The
    // text ends without a newline, while the SRT ends with one.
    Transcript t{{said("Ana", 65'000, 66'500, "Hello"), said("Ben", 70'250, 71'000, "Hi \"there\"")}, QStringLiteral("Catching up")};
    EXPECT_EQ(t.text().toStdString(), "Catching up\n\n[1:05] Ana: Hello\n[1:10] Ben: Hi \"there\"");
    EXPECT_EQ(t.srt().toStdString(),
              "1\n00:01:05,000 --> 00:01:06,500\nAna: Hello\n\n2\n00:01:10,250 --> 00:01:11,000\nBen: Hi \"there\"\n");
    EXPECT_EQ(t.toJson().toStdString(),
              R"({"lines":[{"who":"Ana","start":65000,"end":66500,"text":"Hello"},{"who":"Ben","start":70250,"end":71000,"text":"Hi \"there\""}],"summary":"Catching up"})");
    EXPECT_EQ(Transcript::fromJson(t.toJson()), t);
    // An absent summary is written as null, so the key is there either way.
    EXPECT_EQ(Transcript{}.toJson().toStdString(), R"({"lines":[],"summary":null})");
    EXPECT_EQ(Transcript{}.text(), "");
    EXPECT_EQ(Transcript{}.srt(), "");
}

TEST(TranscriptForms, ReadingSkipsBadLinesAndRefusesBadFiles)
{
    // Only Ben's line survives: Ana's start of 1.5 is not a whole number, 7 is not an object, and
    // Cy's line has no text. One bad line does not cost the rest.
    const auto read = Transcript::fromJson(
        R"({"lines":[{"who":"Ana","start":1.5,"end":2,"text":"x"},7,{"who":"Ben","start":1,"end":2,"text":"kept"},{"who":"Cy","start":1,"end":2}],"summary":null})");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->lines.size(), 1);
    EXPECT_EQ(read->lines[0].text, "kept");
    // These fail as a whole: a summary that is a number, lines that are not an array, a top level
    // that is not an object, text that is not JSON, and lines left out.
    for (const char *bad : {R"({"lines":[],"summary":3})", R"({"lines":{}})", R"([])", "not json", R"({"summary":null})"})
        EXPECT_FALSE(Transcript::fromJson(bad)) << bad;
}

TEST(TranscriptForms, MergeOrdersByStartThenPersonThenArrival)
{
    // c0 at 200 and a0 at 500 come first, though each is second in its own list. The four lines at
    // 1000 then go Ana, Ben, Cy, with b1 before b2 as they arrived. End times play no part: a1
    // ends at 9000 and still precedes c1, which ends at 1001.
    const QList<QList<SaidLine>> people = {
        {said("Ana", 1000, 9000, "a1"), said("Ana", 500, 600, "a0")},
        {said("Ben", 1000, 1100, "b1"), said("Ben", 1000, 1200, "b2")},
        {said("Cy", 1000, 1001, "c1"), said("Cy", 200, 300, "c0")},
    };
    QStringList order;
    for (const SaidLine &l : mergeLines(people))
        order << l.text;
    EXPECT_EQ(order, (QStringList{"c0", "a0", "a1", "b1", "b2", "c1"}));
}

TEST(TranscriptFiles, PathsNeverLandOnTheRecording)
{
    // Only a lowercase .mp4 ending is replaced; other names are kept whole and extended. Replacing
    // the ending of take.txt would make the text file's path the recording itself.
    const struct {
        const char *recording, *json, *text, *srt;
    } cases[] = {
        {"/r/rec18f3a.mp4", "/r/rec18f3a.transcript.json", "/r/rec18f3a.txt", "/r/rec18f3a.srt"},
        {"/r/take.txt", "/r/take.txt.transcript.json", "/r/take.txt.txt", "/r/take.txt.srt"},
        {"/r/take.MP4", "/r/take.MP4.transcript.json", "/r/take.MP4.txt", "/r/take.MP4.srt"},
        {"/r/take.srt", "/r/take.srt.transcript.json", "/r/take.srt.txt", "/r/take.srt.srt"},
    };
    for (const auto &c : cases) {
        const TranscriptPaths p = TranscriptPaths::of(c.recording);
        EXPECT_EQ(p.json.toStdString(), c.json);
        EXPECT_EQ(p.text.toStdString(), c.text);
        EXPECT_EQ(p.srt.toStdString(), c.srt);
        for (const QString &f : {p.json, p.text, p.srt})
            EXPECT_NE(f, QString::fromUtf8(c.recording));
    }
}

TEST(TranscriptFiles, WritesAllThreeOrLeavesNoNewOnes)
{
    QTemporaryDir dir;
    const TranscriptPaths p = TranscriptPaths::of(dir.filePath("rec1.mp4"));
    const Transcript t{{said("Ana", 65'000, 66'000, "Hello")}, std::nullopt};
    writeTranscript(p, t);
    EXPECT_EQ(slurp(p.text), "[1:05] Ana: Hello");
    EXPECT_EQ(slurp(p.srt), "1\n00:01:05,000 --> 00:01:06,000\nAna: Hello\n");
    EXPECT_EQ(Transcript::fromJson(slurp(p.json)), t);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3); // no temporary files left

    // The SRT cannot be written (a folder stands in its place): the text
    // written by this run goes again, and no JSON claims a transcript.
    QTemporaryDir other;
    const TranscriptPaths q = TranscriptPaths::of(other.filePath("rec2.mp4"));
    ASSERT_TRUE(QDir().mkpath(q.srt));
    EXPECT_THROW(writeTranscript(q, t), std::exception);
    EXPECT_FALSE(QFileInfo::exists(q.text));
    EXPECT_FALSE(QFileInfo::exists(q.json));
    // The folder standing at the SRT path is not a file, so it is not listed; Hidden also brings
    // in leftovers whose names start with a dot.
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}
