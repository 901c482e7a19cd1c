/*
 * Runs the libmpv engine on a short generated video, and checks the state records and their change
 * signal without a player. The fixture makes the video once; its tests open it, give commands and
 * wait until the published state or a drawn picture shows the result. The waiting matters because
 * the player reports through queued events, so a read straight after a command can still give the
 * old value. Other tests cover sources that fail, the start limit under a fake clock, the
 * subtitle's pixels and the moment the library is loaded.
 */
#include "stelvane_voice/video/media_player_engine.h"
#include "stelvane_voice/video/track_memory.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace stelvane::voice::video;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// A 4 s MKV made by GStreamer: VP8 picture, Opus sound in English and in
// German (titled), a French subtitle from 0.5 s to 3 s.
QString makeTestVideo(const QString &dir)
{
    // An empty result stands for a failed step here; SetUp() turns it into a test failure.
    const QString srt = dir + "/fr.srt";
    QFile s(srt);
    if (!s.open(QIODevice::WriteOnly))
        return {};
    s.write("1\n00:00:00,500 --> 00:00:03,000\nBonjour\n\n");
    // Closed before the pipeline runs, so that the whole text is in the file when filesrc reads
    // it.
    s.close();
    const QString out = dir + "/test.mkv";
    // Picture and sound are equally long: 100 pictures at 25 a second make 4 s, and 200 buffers of
    // 960 samples at 48000 a second make 200 × 0.02 = 4 s.
    const QString line = QStringLiteral(
        "matroskamux name=mux ! filesink location=%1 "
        "videotestsrc num-buffers=100 ! video/x-raw,width=320,height=240,framerate=25/1 ! vp8enc deadline=1 ! mux. "
        "audiotestsrc num-buffers=200 samplesperbuffer=960 ! audio/x-raw,rate=48000 ! audioconvert ! opusenc ! "
        "taginject tags=\"language-code=eng\" ! mux. "
        "audiotestsrc num-buffers=200 samplesperbuffer=960 freq=660 ! audio/x-raw,rate=48000 ! audioconvert ! opusenc ! "
        "taginject tags=\"language-code=ger,title=Deutsch\" ! mux. "
        "filesrc location=%2 ! subparse ! taginject tags=\"language-code=fre\" ! mux.")
                             .arg(out, srt);
    QProcess gst;
    // QProcess starts the program without a shell, so the line is split into arguments here and
    // each ! reaches gst-launch-1.0 as a plain word.
    gst.start(QStringLiteral("gst-launch-1.0"), QStringList{"-q", "-e"} + QProcess::splitCommand(line));
    // The wait is also false when the program could not be started. A pipeline that fails, for
    // instance for want of a plugin, shows in the exit code.
    if (!gst.waitForFinished(60'000) || gst.exitCode() != 0)
        return {};
    return out;
}

MediaPlayerEngine::Options quietOptions()
{
    // The null output lets the sound tracks play on a machine without a sound device.
    return MediaPlayerEngine::Options{.extra = {"ao=null"}};
}

// Takes connections and never answers.
class SilentServer : public QTcpServer {
public:
    // Lets a test wait until a client has really connected.
    int taken = 0;

protected:
    void incomingConnection(qintptr fd) override
    {
        // The socket belongs to the server and stays open as long as it does, so the client sees
        // neither an answer nor a closed connection.
        auto *s = new QTcpSocket(this);
        s->setSocketDescriptor(fd);
        ++taken;
    }
};

// Publishes what a test gives it.
class HandEngine : public VideoEngine {
public:
    QCoro::Task<void> open(QString) override { co_return; }
    void play() override {}
    void pause() override {}
    void seek(Micros) override {}
    void setVolume(double) override {}
    void chooseAudio(const QString &) override {}
    void chooseSubtitle(const std::optional<QString> &) override {}
    QCoro::Task<void> release() override { co_return; }
    // Hands the record to the base class as a real engine would, so the rules for announcing
    // changes can be tested alone.
    void set(VideoNow n) { publish(std::move(n)); }
};

class MediaPlayerEngineTest : public ::testing::Test {
protected:
    // When the tool is missing, the video's path stays empty and SetUp() reports it. The directory
    // must outlive the suite's tests, as the video lies in it.
    static void SetUpTestSuite()
    {
        if (QStandardPaths::findExecutable("gst-launch-1.0").isEmpty())
            return;
        dir = new QTemporaryDir;
        video = makeTestVideo(dir->path());
    }
    // Deleting the QTemporaryDir also removes the files in it.
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    // A fatal failure in SetUp() keeps the test's body from running, so a machine without these
    // plugins gets this message and not a chain of later failures.
    void SetUp() override { ASSERT_FALSE(video.isEmpty()) << "gst-launch-1.0 with vp8enc, opusenc, subparse, taginject, matroskamux is needed"; }

    static inline QTemporaryDir *dir = nullptr;
    static inline QString video;
};

} // namespace

TEST(VideoRecords, EqualityEndedAndAddresses)
{
    VideoNow a;
    EXPECT_EQ(a, VideoNow{});
    EXPECT_EQ(qHash(a), qHash(VideoNow{}));
    VideoNow b = a;
    // A difference deep inside the tracks must count, because a record equal to the last one is
    // not announced.
    b.tracks.subtitleOn = QStringLiteral("3");
    EXPECT_NE(a, b);
    b = a;
    b.position = Micros(1);
    EXPECT_NE(a, b);

    // Standing at the full length counts as ended only while not playing.
    VideoNow end{.ready = true, .playing = false, .position = Micros(4'000'000), .duration = Micros(4'000'000)};
    EXPECT_TRUE(end.ended());
    end.playing = true;
    EXPECT_FALSE(end.ended());
    EXPECT_FALSE((VideoNow{.ready = true}).ended()); // no length yet

    EXPECT_EQ(MediaTrack({"2", TrackKind::audio, std::nullopt, std::nullopt}).toString(), "MediaTrack(audio 2 - )");
    EXPECT_EQ(toString(TrackKind::subtitle), "TrackKind.subtitle");
    for (const char *s : {"http://127.0.0.1/x", "https://a/b", "blob:abc"})
        EXPECT_TRUE(VideoEngine::isAddress(s)) << s;
    // The prefix is matched at the very start and by case. What fails here is opened as a local
    // file, with the shorter start limit.
    for (const char *s : {"/tmp/http://x", "file:///a.mkv", "HTTP://a"})
        EXPECT_FALSE(VideoEngine::isAddress(s)) << s;
}

TEST(VideoRecords, EqualRecordsNotifyOnceAndNothingAfterDispose)
{
    HandEngine e;
    int heard = 0;
    QObject::connect(&e, &VideoEngine::changed, &e, [&] { ++heard; });
    VideoNow n;
    n.playing = true;
    e.set(n);
    e.set(n);
    EXPECT_EQ(heard, 1);
    // After this even a differing record is neither announced nor kept, so now() still shows
    // playing.
    e.dispose();
    n.playing = false;
    e.set(n);
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(e.now().playing);
}

// Follows one engine from opening to calls after its release. The ids are taken from the player's
// own list, and each switch is checked through what the player reports back.
TEST_F(MediaPlayerEngineTest, OpensPausedWithTracksAndSteers)
{
    MediaPlayerEngine e(quietOptions());
    waitFor(e.open(video), 20'000);
    ASSERT_TRUE(e.now().ready) << e.now().error.value_or("").toStdString();
    EXPECT_FALSE(e.now().error);
    EXPECT_FALSE(e.now().playing); // nothing plays until play()
    EXPECT_NEAR(double(e.now().duration.count()) / 1e6, 4.0, 0.1);
    // The picture's size may come just after the length.
    EXPECT_TRUE(pumpUntil([&] { return e.now().aspect != 0; }));
    EXPECT_NEAR(e.now().aspect, 320.0 / 240.0, 1e-9);

    // The track list and the selected track arrive as separate events, so both are waited for.
    ASSERT_TRUE(pumpUntil([&] { return e.now().tracks.audio.size() == 2 && e.now().tracks.audioOn; }));
    const VideoTracks t = e.now().tracks;
    EXPECT_EQ(normalLanguage(t.audio[0].language), "en");
    EXPECT_EQ(normalLanguage(t.audio[1].language), "de");
    EXPECT_EQ(t.audio[1].title, "Deutsch");
    ASSERT_EQ(t.subtitles.size(), 1);
    EXPECT_EQ(normalLanguage(t.subtitles[0].language), "fr");
    EXPECT_EQ(t.audioShown(), t.audio[0].id);

    e.chooseAudio(t.audio[1].id);
    EXPECT_TRUE(pumpUntil([&] { return e.now().tracks.audioOn == t.audio[1].id; }));
    // The id is looked up in the held list and, not being there, sends nothing to the player. The
    // check of audioOn further down shows that the German track stayed on.
    e.chooseAudio(QStringLiteral("99")); // not a track: nothing
    e.chooseSubtitle(t.subtitles[0].id);
    EXPECT_TRUE(pumpUntil([&] { return e.now().tracks.subtitleOn == t.subtitles[0].id; }));
    e.chooseSubtitle(std::nullopt);
    EXPECT_TRUE(pumpUntil([&] { return !e.now().tracks.subtitleOn; }));
    // Asks the player itself, so a record that was merely changed on this side would not pass.
    EXPECT_EQ(e.property("sid"), "no");
    EXPECT_EQ(e.now().tracks.audioOn, t.audio[1].id);

    e.setVolume(0.5);
    EXPECT_EQ(e.property("volume").toDouble(), 50.0);

    // A picture comes through the software renderer: not all black.
    ASSERT_TRUE(pumpUntil([&] {
        // Drawing is repeated because the first pictures can be black until a frame is decoded.
        // The pixel at 80, 60 is the middle of a 160 by 120 picture.
        const QImage img = e.render(QSize(160, 120));
        return !img.isNull() && img.pixel(80, 60) != qRgb(0, 0, 0);
    }));

    waitFor(e.release(), 10'000);
    // The handle is gone from the engine at this point, so the calls below return at their own
    // checks.
    EXPECT_FALSE(e.hasPlayer());
    e.play();
    e.pause();
    e.seek(Micros(1'000'000));
    e.setVolume(1.0);
    EXPECT_TRUE(e.render(QSize(16, 16)).isNull());
    e.dispose();
}

TEST_F(MediaPlayerEngineTest, PlaysToTheEndAndAgainFromTheStart)
{
    MediaPlayerEngine e(quietOptions());
    waitFor(e.open(video), 20'000);
    ASSERT_TRUE(e.now().ready);
    // Starting at 3 s of 4 leaves about one second to play.
    e.seek(Micros(3'000'000));
    e.play();
    ASSERT_TRUE(pumpUntil([&] { return e.now().ended(); }, 15'000));
    // Exact equality holds because the engine sets the position to the length when the player
    // reports the end; the last reported time may fall short of it.
    EXPECT_EQ(e.now().position, e.now().duration);
    // At the end play() first seeks to the start. A position under 2 s tells this new run from the
    // old place near 4 s.
    e.play();
    EXPECT_TRUE(pumpUntil([&] { return e.now().playing && e.now().position < Micros(2'000'000); }, 10'000));
    e.pause();
    waitFor(e.release(), 10'000);
    e.dispose();
}

TEST_F(MediaPlayerEngineTest, BytesThatAreNoVideoFailWithThePlayersWords)
{
    QTemporaryDir here;
    const QString junk = here.path() + "/junk.mp4";
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray bytes(64 * 1024, '\0');
    // Random bytes under a video's name make the player judge by content.
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->generate());
    f.write(bytes);
    f.close();

    MediaPlayerEngine e(quietOptions());
    waitFor(e.open(junk), 20'000);
    EXPECT_FALSE(e.now().ready);
    ASSERT_TRUE(e.now().error);
    EXPECT_FALSE(e.now().error->isEmpty());
    // That text belongs to the time limit. Getting it here would mean that the player's own error
    // had not reached the waiting open().
    EXPECT_NE(*e.now().error, "it did not start");

    // Just the presence of an error is checked, as its words come from the player.
    MediaPlayerEngine missing(quietOptions());
    waitFor(missing.open(here.path() + "/nothing-here.mkv"), 20'000);
    EXPECT_TRUE(missing.now().error);
}

namespace {

// Where two pictures of one size differ; empty when they don't.
QRect subtitleChange(const QImage &with, const QImage &without)
{
    // A default QRect is empty and uniting it with another gives the other, so the first differing
    // pixel starts the box and later ones stretch it. Its right and bottom edges are inclusive.
    QRect box;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

// The subtitle track's words over the picture at one second: white text on a
// box of black at 0xAA, centred, 24 logical pixels over the view's bottom.
TEST_F(MediaPlayerEngineTest, SubtitlesStandWhiteOnADarkBoxCentredOverTheBottom)
{
    MediaPlayerEngine e(quietOptions());
    waitFor(e.open(video), 20'000);
    ASSERT_TRUE(e.now().ready);
    ASSERT_TRUE(pumpUntil([&] { return e.now().tracks.subtitles.size() == 1; }));
    const QSize view(640, 360);
    const auto settled = [&] {
        // Frames keep coming until the player has drawn what it was told.
        QImage last;
        // Two equal pictures in a row count as settled. The 60 ms pause gives the player time to
        // produce another frame between them.
        pumpUntil([&] {
            const QImage now = e.render(view).copy();
            const bool same = !last.isNull() && now == last;
            last = now;
            QThread::msleep(60);
            return same;
        });
        return last;
    };
    e.seek(Micros(1'000'000));
    // The limit lies a little under the target, as a seek may land just short of it. The words run
    // from 0.5 s to 3 s, so either place is inside their time.
    ASSERT_TRUE(pumpUntil([&] { return e.now().position >= Micros(900'000); }));
    e.chooseSubtitle(std::nullopt);
    QImage without = settled();
    e.chooseSubtitle(e.now().tracks.subtitles[0].id);
    ASSERT_TRUE(pumpUntil([&] { return e.now().tracks.subtitleOn.has_value(); }));
    // Playing on through the words' time, still shown while paused.
    e.play();
    QImage with;
    ASSERT_TRUE(pumpUntil([&] { return (with = e.render(view).copy()) != without; }, 10'000)) << "the words never came";
    e.pause();
    // Both pictures of the one paused frame, so only the words differ.
    with = settled();
    e.chooseSubtitle(std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return !e.now().tracks.subtitleOn.has_value(); }));
    QImage bare;
    ASSERT_TRUE(pumpUntil([&] { return (bare = e.render(view).copy()) != with; }, 10'000)) << "the words never went";
    // Taken again because playback has moved on since the first picture without words; comparing
    // with that one would mark moving parts of the picture as subtitle.
    without = settled();

    // Sized for the view: 32 logical pixels in player units of a 720-line picture.
    EXPECT_NEAR(e.property("sub-font-size").toDouble(), 32.0 * 720 / 360, 1e-6);
    // The view is 360 high, so the font size checked above is 32 × 720 / 360 = 64 in player units.
    const QRect box = subtitleChange(with, without);
    ASSERT_FALSE(box.isEmpty()) << "no subtitle drawn";
    EXPECT_NEAR(box.center().x(), view.width() / 2, 4) << "centred";
    // The bottom is inclusive, hence the added 1: a box whose last row is 335 leaves 360 - 336 =
    // 24 pixels.
    EXPECT_NEAR(view.height() - (box.bottom() + 1), 24, 5) << "over the bottom";
    // At least the text's own size, and less than the 64 pixels that two lines of it would take.
    EXPECT_GE(box.height(), 32);
    EXPECT_LE(box.height(), 56);
    // Between the box's edge and the words: the picture under black at 0xAA.
    const QPoint edge(box.left() + 1, box.center().y());
    // 0xAA is 170 of 255, so the black lets 85 / 255, or one third, through: a colour part of 180
    // should show as about 60. The point lies one pixel inside the box, clear of the letters.
    const QColor under = QColor(without.pixel(edge)), shown = QColor(with.pixel(edge));
    for (const auto &[a, b] : {std::pair{under.red(), shown.red()}, {under.green(), shown.green()}, {under.blue(), shown.blue()}})
        EXPECT_NEAR(b, a * (255 - 0xAA) / 255.0, 12) << "at the box's edge";
    // The words themselves are white.
    bool white = false;
    for (int y = box.top(); y <= box.bottom() && !white; ++y)
        for (int x = box.left(); x <= box.right() && !white; ++x) {
            const QColor c = QColor(with.pixel(x, y));
            // The place must have been darker without the subtitle, or a white part of the test
            // picture could pass for a letter.
            white = c.red() > 235 && c.green() > 235 && c.blue() > 235 && QColor(without.pixel(x, y)).lightness() < 200;
        }
    EXPECT_TRUE(white) << "no white words";
    waitFor(e.release(), 10'000);
    e.dispose();
}

TEST(MediaPlayerEngineWait, AnAddressThatNeverStartsFailsAfterTwentySeconds)
{
    // A server that takes the connection and never answers: the length
    // never comes.
    SilentServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // Stands in for the clock that the start limit counts by, so twenty seconds pass without
    // waiting for them.
    stelvane::FakeClock clock;
    MediaPlayerEngine e(quietOptions());
    auto opening = e.open(QStringLiteral("http://127.0.0.1:%1/v.mkv").arg(server.serverPort()));
    // Time is moved on after the player has connected, so the limit is met by a player that is
    // truly waiting for an answer.
    EXPECT_TRUE(pumpUntil([&] { return server.taken > 0; }));
    // Stops one millisecond short of the 20000 allowed for an address; the single step further
    // down crosses the limit.
    clock.advance(19'999);
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return e.now().error.has_value(); }, 100));
    clock.advance(1);
    waitFor(std::move(opening), 5'000);
    EXPECT_EQ(e.now().error, "it did not start");
    EXPECT_FALSE(e.now().ready);
}

TEST(MediaPlayerEngineBefore, OperationsBeforeOpenDoNothing)
{
    // The player is made in open(), so there is no handle yet and these calls must leave the
    // record as it began.
    MediaPlayerEngine e(quietOptions());
    e.play();
    e.pause();
    e.seek(Micros(5));
    e.setVolume(0.3);
    e.chooseSubtitle(std::nullopt);
    EXPECT_EQ(e.now(), VideoNow{});
    EXPECT_TRUE(e.render(QSize(320, 180)).isNull());
    EXPECT_FALSE(e.shown());
}

namespace {
bool mpvMapped()
{
    // On Linux this file lists what is mapped into the process, shared libraries included. Where
    // it cannot be opened the answer is false.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libmpv.so");
}
} // namespace

// The player's library (and the many it brings) is opened at the first
// player's start, not with the program. Run in a fresh child process, as
// another test here may have opened it already.
TEST_F(MediaPlayerEngineTest, ThePlayersLibraryOpensAtTheFirstStartOnly)
{
    // This style runs the test program anew for the child instead of merely forking, so libraries
    // loaded by earlier tests are not carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells the stage: 2 for a library mapped before any engine, 3 for one mapped by
    // play() alone, 4 for an open that failed or left it unmapped. The child leaves through _Exit,
    // which runs no destructors.
    EXPECT_EXIT(
        {
            if (mpvMapped())
                std::_Exit(2);
            MediaPlayerEngine e(quietOptions());
            e.play(); // nothing to play yet: the library stays closed
            if (mpvMapped())
                std::_Exit(3);
            waitFor(e.open(video), 20'000);
            std::_Exit(e.now().ready && mpvMapped() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}
