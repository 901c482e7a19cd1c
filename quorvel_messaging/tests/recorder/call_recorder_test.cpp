/*
 * Runs calls of three people inside one process, records them with CallRecorder and inspects the
 * files that result. The recorder starts on one person's session, the others see the take's id in
 * that person's state and answer it, and voices that agree become parts of the take. Stopping
 * merges the parts into one mp4, adds it to the index and removes the parts. For a crash, the test
 * binary starts itself again as a child that kills itself in the middle of a take; the parent then
 * reads the folder as it was left, or has it recovered. The folder must be set before a take
 * starts or a recovery runs.
 */
#include "quorvel_messaging/calls/call_recorder.h"
#include "quorvel_messaging/tests/recorder/recorder_room.h"
#include "quorvel_messaging/calls/recording_in.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "stelvane_base/durable_file.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/record/recording_file.h"
#include "stelvane_voice/record/take_part.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

using namespace quorvel;
using namespace stelvane::voice;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

using quorvel::testing::RecorderRoom;
using quorvel::testing::RecorderSide;
using quorvel::testing::RecorderTestDevices;

using quorvel::testing::discoveredSeconds;
using quorvel::testing::discoveredSoundTitles;
using quorvel::testing::ffprobed;

// The folder is declared before the recorder and therefore destroyed after it.
struct CallRecorderFixture : ::testing::Test {
    std::shared_ptr<RecorderTestDevices> devices = std::make_shared<RecorderTestDevices>();
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Studio"), SpaceKind(SpaceKind::Voice), {});
    QTemporaryDir folder;
    CallRecorder recorder;

    void SetUp() override
    {
        recorder.setFolder(folder.path());
        // An appsink hands sound to the application, so playback needs no sound hardware, and the
        // loopback address keeps the links within this machine.
        gst::PeerConnection::setPlaybackSinks({"appsink", "appsink"});
        gst::PeerConnection::setLocalAddresses({"127.0.0.1"});
    }
    void TearDown() override
    {
        // Tests set these to lambdas that refer to their own locals, which no longer exist once
        // the test body has returned.
        recorder.saved = {};
        recorder.forgetting = {};
        recorder.setFolder(QString());
    }
};

} // namespace

TEST_F(CallRecorderFixture, AThreePersonCallIsRecordedWithTheVoicesThatSaidYes)
{
    gst::requireElements(gst::callElements() + QStringList{"tee", "queue", "filesrc", "rawaudioparse", "mp4mux", "filesink"});
    RecorderRoom room{devices};
    RecorderSide &a = room.add(space, "aaaa");
    RecorderSide &b = room.add(space, "bbbb");
    RecorderSide &c = room.add(space, "cccc");
    // Every session has to be joined and know the other two before the first offer is made.
    for (auto &s : room.sides) {
        waitFor(s->media.start(), 10000);
        s->session.markJoined();
        for (auto &other : room.sides)
            if (other != s)
                s->session.addMember(other->id);
    }
    // Only a makes offers, so these calls set up its links to b and c and none between b and c.
    waitFor(a.session._offer("bbbb"), 20000);
    waitFor(a.session._offer("cccc"), 20000);
    // A link that is not listed yet counts as connecting, so the wait simply goes on.
    ASSERT_TRUE(pumpUntil([&] {
        return a.media.links().value("bbbb", PeerLink::connecting) == PeerLink::connected
            && a.media.links().value("cccc", PeerLink::connecting) == PeerLink::connected;
    }, 30000));

    ASSERT_TRUE(recorder.start(&a.session));
    // While a take runs, a second start is turned down.
    EXPECT_FALSE(recorder.start(&a.session));
    // Copied because the take is no longer available once it is being stopped, while the id is
    // needed to the end.
    const QString id = recorder.take()->id;
    EXPECT_TRUE(QRegularExpression("^rec[0-9a-f]{16}$").match(id).hasMatch()) << id.toStdString();
    // The others learn of the take from the user's state; b says yes, c no.
    ASSERT_TRUE(pumpUntil([&] { return b.session.member("aaaa")->recording == id; }, 10000));
    EXPECT_EQ(b.session.recordingsByOthers(), (std::vector<std::pair<QString, QString>>{{id, "aaaa"}}));
    EXPECT_FALSE(b.session.takesVideo(id));
    // The latest answer counts: the yes moves the id to the consented list and leaves nothing
    // among the refused.
    b.session.answerRecording(id, false);
    b.session.answerRecording(id, true);
    EXPECT_EQ(b.session.consented, QStringList{id});
    EXPECT_TRUE(b.session.refused.isEmpty());
    c.session.answerRecording(id, false);
    // The two are the recording person and b; c said no. Names are the ids in capitals, as the
    // room hands them to the sessions.
    ASSERT_TRUE(pumpUntil([&] { return recorder.recordedNames().size() == 2; }, 10000));
    EXPECT_EQ(recorder.recordedNames(), (QStringList{"AAAA", "BBBB"}));

    // A second of everyone's sound, the far voice not silent; the far
    // voice muted in the mix for the end of it.
    const auto &voices = recorder.take()->voices;
    // 48,000 samples are one second at 48 kHz. The microphones are tones at volume 0.3, about
    // 9,830 of 32,767 in 16 bits, so a peak above 1,000 tells received sound from silence.
    ASSERT_TRUE(pumpUntil([&] {
        return voices[0].part->samples() >= 48000 && voices[1].part->samples() >= 48000 && voices[1].part->peak() > 1000;
    }, 20000)) << voices[0].part->samples() << " " << voices[1].part->samples() << " " << voices[1].part->peak();
    ASSERT_TRUE(pumpUntil([&] { return recorder.meter().levels().value("bbbb").size() >= 5; }, 10000));
    EXPECT_GT(recorder.meter().now().value("bbbb").rms, 0.01);
    // Kept to compare with the marker in the saved recording.
    const auto marked = recorder.mark();
    ASSERT_TRUE(marked);
    recorder.setMuted("bbbb", true);
    // One change of the muting adds one point to that voice's curve.
    EXPECT_EQ(recorder.mix().curves().value("bbbb").size(), 1u);

    // A no after a yes stops the recording of that voice.
    b.session.answerRecording(id, false);
    // The voice stays in the take's list and is merely no longer tapped. What it said before the
    // no is kept, so BBBB still appears among the saved people and tracks.
    ASSERT_TRUE(pumpUntil([&] { return !voices[1].tapped; }, 10000));
    EXPECT_EQ(recorder.recordedNames(), QStringList{"AAAA"});
    EXPECT_TRUE(voices[0].tapped);

    // The take is given up as soon as stop is called, before its task finishes: saving is on,
    // take() is empty and the session no longer names a recording. The voices reference leads into
    // that take and must not be used from here on.
    auto stopping = recorder.stop();
    EXPECT_TRUE(recorder.saving());
    EXPECT_FALSE(recorder.take());
    EXPECT_FALSE(a.session.recordingId);
    const auto saved = waitFor(std::move(stopping), 60000);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(recorder.saving());
    // The mix starts empty for the next take, so the muting of b does not carry over.
    EXPECT_TRUE(recorder.mix().curves().isEmpty());
    EXPECT_EQ(saved->path, QDir(folder.path()).filePath(id + ".mp4"));
    EXPECT_EQ(saved->people, (QStringList{"AAAA", "BBBB"}));
    EXPECT_EQ(saved->space, "Studio");
    EXPECT_EQ(saved->markers, std::vector<double>{*marked});
    EXPECT_GE(saved->seconds, 1);

    // The mix of all voices is the first track, followed by one track for each voice.
    EXPECT_EQ(discoveredSoundTitles(saved->path), (QStringList{"Everyone", "AAAA", "BBBB"}));
    EXPECT_TRUE(record::isRecordingLayout(record::readMp4Layout(saved->path)));
    // The file's own title, not its last voice's.
    EXPECT_EQ(ffprobed(saved->path).value("format").toObject().value("tags").toObject().value("title").toString(),
              record::recordingTitle(*saved));
    const auto listed = record::readRecordingIndex(QDir(folder.path()).filePath("recordings.json"));
    ASSERT_EQ(listed.size(), 1u);
    // The whole entry is compared, so every field that takes part in equality must survive being
    // written and read back.
    EXPECT_EQ(listed[0], *saved);
    EXPECT_FALSE(QDir(folder.path()).exists("takes/" + id)); // the parts are gone

    // Found again as a file: the saved recording itself, or, under another
    // name, a new one named by its tracks.
    EXPECT_EQ(waitFor(recording_playback::recordingIn(&recorder, saved->path, "other", "Studio"), 10000), *saved);
    const QString copy = QDir(folder.path()).filePath("copy.mp4");
    ASSERT_TRUE(QFile::copy(saved->path, copy));
    const auto found = waitFor(recording_playback::recordingIn(&recorder, copy, "a b/../ü", "Elsewhere"), 10000);
    ASSERT_TRUE(found);
    // The space, both slashes and both dots each become an underscore, while the letter ü stays:
    // "a b/../ü" gives a_b, four underscores and ü.
    EXPECT_EQ(found->id, "a_b____ü");
    EXPECT_EQ(found->path, copy);
    EXPECT_EQ(found->space, "Elsewhere");
    EXPECT_EQ(found->people, (QStringList{"AAAA", "BBBB"}));

    // Everyone leaves while the room still exists, because a message sent on leaving is passed on
    // through the room's list of sides.
    for (auto &s : room.sides)
        waitFor(s->session.leave(), 10000);
}

TEST_F(CallRecorderFixture, KeptRecordingsAndForgettingOne)
{
    const QDir dir(folder.path());
    // Creates an empty file, which is enough to count as kept: the list depends on the file being
    // there, not on what it holds.
    auto entry = [&](const QString &id) {
        record::Recording r;
        r.id = id;
        r.path = dir.filePath(id + ".mp4");
        r.people = {"Ann"};
        QFile f(r.path);
        f.open(QIODevice::WriteOnly);
        return r;
    };
    // The file of rec03 is removed again, which leaves an index entry that points to nothing.
    const auto one = entry("rec01"), two = entry("rec02"), gone = entry("rec03");
    QFile::remove(gone.path);
    ASSERT_TRUE(record::writeRecordingIndex(dir.filePath("recordings.json"), {one, gone, two}));
    ASSERT_TRUE(dir.mkpath("opened/rec01"));
    QFile(dir.filePath("opened/rec01/a.pcm")).open(QIODevice::WriteOnly);

    // The index names three, but the entry without a file is left out.
    ASSERT_EQ(recorder.kept().size(), 2u);
    EXPECT_EQ(recorder.kept()[0].id, "rec01");
    QStringList forgotten;
    recorder.forgetting = [&](const record::Recording &r) { forgotten << r.id; };
    // Removing one recording announces it, deletes its file and its opened folder, and rewrites
    // the index. The rewritten index also loses rec03, whose file was already missing, so one
    // entry remains.
    recorder.remove(one);
    EXPECT_EQ(forgotten, QStringList{"rec01"});
    EXPECT_FALSE(QFile::exists(one.path));
    EXPECT_FALSE(dir.exists("opened/rec01"));
    ASSERT_EQ(recorder.kept().size(), 1u);
    const auto listed = record::readRecordingIndex(dir.filePath("recordings.json"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, "rec02");

    // A file that is no recording is none.
    EXPECT_FALSE(waitFor(recording_playback::recordingIn(&recorder, two.path, "rec02", ""), 10000));
    // A name must be "rec", at least one hex digit and ".mp4" from start to end, in capitals or
    // not. "rec0g" fails on the g; two digits suffice, although new takes get sixteen.
    for (const auto &[name, named] : std::vector<std::pair<QString, bool>>{
             {"rec0a1f.mp4", true}, {"REC0A1F.MP4", true}, {"rec.mp4", false}, {"rec0g.mp4", false},
             {"rec01.mp4.part", false}, {"xrec01.mp4", false}, {"rec01.m4a", false}})
        EXPECT_EQ(recording_playback::namedAsRecording(name), named) << name.toStdString();

    // Without a take nothing is marked or saved.
    EXPECT_FALSE(recorder.mark());
    // With no take running, stop finishes promptly and yields nothing instead of waiting for a
    // file.
    EXPECT_FALSE(waitFor(recorder.stop(), 1000));
    EXPECT_TRUE(recorder.recordedNames().isEmpty());
}

namespace {

// The child of the kill test: a three-person call whose take runs until
// the process is killed.
constexpr const char *kKilledTakeFolder = "RECORDER_KILLED_TAKE_FOLDER";

} // namespace

TEST_F(CallRecorderFixture, KilledMidTakeChild)
{
    // The variable is set by killedTake alone; an ordinary run of the whole suite finds it empty
    // and skips this test instead of killing itself.
    const QString into = qEnvironmentVariable(kKilledTakeFolder);
    if (into.isEmpty())
        GTEST_SKIP() << "run by KilledMidTakeTheRecordingIsSavedAtTheNextStart";
    // Replaces the fixture's folder with the parent's, so that the parent finds the files after
    // the child has died.
    recorder.setFolder(into);
    gst::requireElements(gst::callElements());
    RecorderRoom room{devices};
    RecorderSide &a = room.add(space, "aaaa");
    RecorderSide &b = room.add(space, "bbbb");
    room.add(space, "cccc");
    for (auto &s : room.sides) {
        waitFor(s->media.start(), 10000);
        s->session.markJoined();
        for (auto &other : room.sides)
            if (other != s)
                s->session.addMember(other->id);
    }
    waitFor(a.session._offer("bbbb"), 20000);
    waitFor(a.session._offer("cccc"), 20000);
    // The link to c is not awaited: c gives no answer to the take, so its voice is not needed.
    ASSERT_TRUE(pumpUntil([&] { return a.media.links().value("bbbb", PeerLink::connecting) == PeerLink::connected; }, 30000));
    ASSERT_TRUE(recorder.start(&a.session));
    const QString id = recorder.take()->id;
    // b can answer only once the take's id has reached it through a's state.
    ASSERT_TRUE(pumpUntil([&] { return b.session.member("aaaa")->recording == id; }, 10000));
    b.session.answerRecording(id, true);
    ASSERT_TRUE(pumpUntil([&] { return recorder.take()->voices.size() == 2; }, 10000));
    // This single marker is what the recovery test expects to find again.
    recorder.mark();
    const auto &voices = recorder.take()->voices;
    // Two seconds of the recorder's own voice and one of b's, at 48 kHz.
    ASSERT_TRUE(pumpUntil([&] { return voices[0].part->samples() >= 96000 && voices[1].part->samples() >= 48000; }, 20000));
    // Killed once ffprobe reads two seconds in the take's file.
    const QString file = QDir(into).filePath(id + ".mp4");
    // Samples in the parts do not show that the mp4 has been written that far, so the file itself
    // is probed again and again. Output that is no number reads as 0 and just leads to another
    // try.
    ASSERT_TRUE(pumpUntil([&] {
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file});
        return probe.waitForFinished(60000) && probe.readAllStandardOutput().trimmed().toDouble() >= 2.0;
    }, 30000));
    std::printf("take %s\n", qPrintable(id));
    // SIGKILL leaves no chance to flush, and output to a pipe is buffered, so without this the
    // parent would not receive the id.
    std::fflush(stdout);
    ::raise(SIGKILL);
}

namespace {

// Runs the kill test's child into folder; the id of its cut take, or empty.
QString killedTake(const QString &folder)
{
    QProcess child;
    // Setting an environment replaces the inherited one entirely, so the variable is added to a
    // copy of the current one; otherwise the child would lose its search path, for example.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kKilledTakeFolder, folder);
    child.setProcessEnvironment(env);
    // The same executable with a filter that selects just the child test.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CallRecorderFixture.KilledMidTakeChild"});
    EXPECT_TRUE(child.waitForFinished(90000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    // Death by signal is reported as a crash. A normal exit means the child stopped at a failed
    // check or skipped, and its output is added to the message to show where.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << out.toStdString();
    // Without a matching line the capture is empty, which is why the callers check the id before
    // they build paths from it.
    const QString id = QRegularExpression("take (rec[0-9a-f]{16})").match(out).captured(1);
    EXPECT_FALSE(id.isEmpty()) << out.toStdString();
    return id;
}

} // namespace

TEST_F(CallRecorderFixture, KilledMidTakeTheTakeIsReadableWithoutRecovering)
{
    gst::requireElements(gst::callElements());
    QTemporaryDir killed;
    const QString id = killedTake(killed.path());
    ASSERT_FALSE(id.isEmpty());
    const QDir dir(killed.path());
    const QString file = dir.filePath(id + ".mp4");
    ASSERT_TRUE(QFile::exists(file));
    // What the parts hold is what was recorded: the longest is the take's length.
    double written = 0;
    // The parts are raw 16-bit samples of one channel: bytes / 2 / 48,000 gives seconds, so
    // 192,000 bytes are 2 seconds.
    for (const QFileInfo &part : QDir(dir.filePath("takes/" + id)).entryInfoList({"*.pcm"}))
        written = std::max(written, double(part.size()) / 2 / 48000);

    // Nothing recovers the folder in this test, so the file is read just as the kill left it.
    const QJsonObject probed = ffprobed(file);
    const QJsonObject format = probed.value("format").toObject();
    // Its sound: no more than the parts hold, and at least the two seconds
    // the child read in it before it was killed.
    const double seconds = format.value("duration").toString().toDouble();
    EXPECT_LE(seconds, written + 0.001);
    EXPECT_GE(seconds, 2.0);
    // Both readers give it the same length.
    EXPECT_NEAR(discoveredSeconds(file), seconds, 0.05);
    // Its own title, as the library names it; each track its voice's name.
    const auto notes = stelvane::parseJson(*stelvane::durable::readAll(dir.filePath("takes/" + id + "/take.json")));
    ASSERT_TRUE(notes);
    // The title depends on the space and the time alone, so a recording with just these two fields
    // yields the expected text.
    record::Recording r;
    r.space = stelvane::jsonString(*notes, "space");
    r.at = stelvane::jsonString(*notes, "at");
    EXPECT_EQ(format.value("tags").toObject().value("title").toString(), record::recordingTitle(r));
    EXPECT_TRUE(format.value("tags").toObject().value("title").toString().startsWith("Studio · "));
    QStringList tracks;
    // ffprobe shows a track's name as its handler name, whereas the other reader reports it as a
    // title; both must give the same names in the same order.
    for (const auto &s : probed.value("streams").toArray())
        tracks << s.toObject().value("tags").toObject().value("handler_name").toString();
    EXPECT_EQ(tracks, (QStringList{"Everyone", "AAAA", "BBBB"}));
    EXPECT_EQ(discoveredSoundTitles(file), (QStringList{"Everyone", "AAAA", "BBBB"}));
    EXPECT_TRUE(record::isRecordingLayout(record::readMp4Layout(file)));
}

TEST_F(CallRecorderFixture, KilledMidTakeTheRecordingIsSavedAtTheNextStart)
{
    gst::requireElements(gst::callElements() + QStringList{"filesrc", "rawaudioparse", "mp4mux", "filesink"});
    QTemporaryDir killed;
    const QString id = killedTake(killed.path());
    ASSERT_FALSE(id.isEmpty());
    const QDir dir(killed.path());
    ASSERT_TRUE(dir.exists("takes/" + id));
    // The mp4 already exists before recovery, so its presence alone does not show that recovery
    // worked; the index and the missing parts do.
    EXPECT_TRUE(dir.exists(id + ".mp4")); // as far as it was written

    // Another folder's leftovers without notes go; the cut take is saved.
    ASSERT_TRUE(dir.mkpath("takes/rec00000000000000ff"));
    QFile(dir.filePath("takes/rec00000000000000ff/me.pcm")).open(QIODevice::WriteOnly);
    recorder.setFolder(killed.path());
    // The count covers saved takes only: the folder without notes is cleared away but not counted.
    EXPECT_EQ(waitFor(recorder.recover(), 60000), 1);
    EXPECT_FALSE(dir.exists("takes/" + id));
    EXPECT_FALSE(dir.exists("takes/rec00000000000000ff"));
    const auto listed = record::readRecordingIndex(dir.filePath("recordings.json"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, id);
    // cccc is absent because it never agreed.
    EXPECT_EQ(listed[0].people, (QStringList{"AAAA", "BBBB"}));
    EXPECT_EQ(listed[0].space, "Studio");
    EXPECT_EQ(listed[0].markers.size(), 1u);
    EXPECT_GE(listed[0].seconds, 2);
    EXPECT_EQ(discoveredSoundTitles(listed[0].path), (QStringList{"Everyone", "AAAA", "BBBB"}));
    EXPECT_TRUE(record::isRecordingLayout(record::readMp4Layout(listed[0].path)));
    // A second run finds no parts, so it saves nothing and does not list the recording twice.
    EXPECT_EQ(waitFor(recorder.recover(), 60000), 0); // nothing left to save
    EXPECT_FALSE(dir.exists(id + ".mp4.live"));
}
