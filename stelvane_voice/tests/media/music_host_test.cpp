// The call music's player on a real sound server: a private server with a
// null sink in a temporary folder, started and stopped by the test.

#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/sound/music_host.h"

#include "stelvane_base/testing/sound_server.h"
#include "stelvane_base/testing/wait.h"

#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QVariantList>

#include <gtest/gtest.h>

using namespace stelvane::voice;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// gtest builds a new fixture object for each test, so each gets a server of its own. The address
// is handed to every MusicHost made here, which ties the host to that server.
struct PrivateServer : ::testing::Test {
    stelvane::testing::SoundServer sound;
    QString address;

    void SetUp() override
    {
        address = sound.start();
        // A fatal failure in SetUp keeps the test body from running, so a server that did not
        // start is reported once with its reason.
        ASSERT_FALSE(address.isEmpty()) << sound.why().toStdString();
    }
    QVariant call(MusicHost &host, const QString &method, QVariantMap arguments = {})
    {
        // Exceptions of the host's task come out here, which the EXPECT_THROW checks rely on.
        return waitFor(host.invoke(method, std::move(arguments)));
    }
};

} // namespace

TEST_F(PrivateServer, TheNullSinksWayIsUnknownAtItsRate)
{
    MusicHost host(address);
    const QVariantMap expected{{"to", "unknown"}, {"id", "musictest"}, {"rate", 48000}};
    EXPECT_EQ(call(host, "way", {{"device", "musictest"}}).toMap(), expected);
    EXPECT_EQ(call(host, "way", {{"device", ""}}).toMap(), expected) << "the server's default";
    // An unknown device is not replaced by the default: the answer is "none", without id or rate.
    EXPECT_EQ(call(host, "way", {{"device", "gone"}}).toMap(), (QVariantMap{{"to", "none"}}));
}

TEST_F(PrivateServer, WritesAnswerQueuedFramesAndCountRunningDry)
{
    MusicHost host(address);
    // A refused open must leave the host usable, as the next line opens the same one.
    EXPECT_FALSE(call(host, "open", {{"device", "gone"}}).toBool());
    ASSERT_TRUE(call(host, "open", {{"device", "musictest"}}).toBool());
    call(host, "set", {{"volume", 0.5}, {"silent", true}});
    // A second of a quiet tone.
    QByteArray pcm(48000 * 4, '\0');
    // A frame is 4 bytes, so the array holds 48000 frames, one second at the sink's rate. Just the
    // first byte of each frame is set, to 0 up to 63.
    for (int i = 0; i < 48000; ++i)
        pcm[i * 4] = char(i % 64);
    QVariantList said = call(host, "write", {{"pcm", pcm}}).toList();
    // A write answers two numbers: the frames still queued and how often playback has run dry.
    ASSERT_EQ(said.size(), 2);
    const qint64 first = said[0].toLongLong();
    EXPECT_GT(first, 24000) << "most of it is still queued";
    EXPECT_LE(first, 96000);
    EXPECT_EQ(said[1].toLongLong(), 0);
    // Played out in real time: still playing a fifth of a second later, dry
    // once within two seconds, read as a player's answers are, often.
    const QByteArray frame(4, '\0');
    // The condition never holds, so this is a plain wait of 200 ms that keeps the event loop
    // running.
    pumpUntil([] { return false; }, 200);
    // About 9600 frames play in 200 ms and one is added, so the queue must be shorter than before
    // but not empty.
    said = call(host, "write", {{"pcm", frame}}).toList();
    EXPECT_GT(said[0].toLongLong(), 0);
    EXPECT_LT(said[0].toLongLong(), first);
    EXPECT_EQ(said[1].toLongLong(), 0);
    QElapsedTimer since;
    since.start();
    EXPECT_TRUE(pumpUntil(
        [&] {
            // An empty write adds no sound and just asks for the state.
            said = call(host, "write", {{"pcm", QByteArray()}}).toList();
            return said[1].toLongLong() == 1 && said[0].toLongLong() == 0;
        },
        5000))
        << "queued " << said[0].toLongLong() << ", ran dry " << said[1].toLongLong();
    // The clock started some 200 ms after the first write, with about 800 ms of sound left; 500
    // allows for timing that is not exact.
    EXPECT_GE(since.elapsed(), 500) << "not before the second was played";
    call(host, "clear");
    call(host, "output", {{"device", ""}});
    call(host, "close");
    EXPECT_THROW(call(host, "write", {{"pcm", pcm}}), PlatformFailure);
    EXPECT_THROW(call(host, "bogus"), PlatformFailure);
}

TEST(MusicHostWithoutServer, OpensNothingAndPlaysNowhere)
{
    QTemporaryDir dir;
    // Set before the host is made, so that the sound client library looks in the empty folder and
    // not at the user's own settings and cookie.
    qputenv("PULSE_CLIENTCONFIG", dir.filePath("client.conf").toUtf8());
    qputenv("PULSE_COOKIE", dir.filePath("cookie").toUtf8());
    MusicHost host("unix:" + dir.filePath("none"));
    EXPECT_FALSE(waitFor(host.invoke("open", {{"device", ""}})).toBool());
    EXPECT_EQ(waitFor(host.invoke("way", {{"device", ""}})).toMap(), (QVariantMap{{"to", "none"}}));
    EXPECT_THROW(waitFor(host.invoke("write", {{"pcm", QByteArray(4, '\0')}})), PlatformFailure);
}

TEST(MusicHostKinds, PortBusAndProfileTellWhereMusicGoes)
{
    struct Case {
        MusicHost::OutputFacts facts;
        const char *to;
    };
    // On bluetooth the profile decides first: a headset on a head unit profile is "call", while
    // under a2dp_sink the last value chooses between headphones and speakers. A port name alone is
    // enough for "headphones", and with no facts the answer is "unknown".
    const Case cases[] = {
        {{"headphones", "analog-output-headphones", "pci", "", ""}, "headphones"},
        {{"headset", "analog-output-headset", "usb", "", ""}, "headphones"},
        {{"speaker", "analog-output-speaker", "pci", "", "internal"}, "speakers"},
        {{"other", "hdmi-output-0", "pci", "", ""}, "speakers"},
        {{"", "", "bluetooth", "a2dp_sink", "headphone"}, "headphones"},
        {{"", "", "bluetooth", "headset_head_unit", "headset"}, "call"},
        {{"", "", "bluetooth", "handsfree_head_unit", "hands-free"}, "call"},
        {{"", "", "bluetooth", "a2dp_sink", "speaker"}, "speakers"},
        {{"", "analog-output-headphones", "", "", ""}, "headphones"},
        {{"", "", "", "", "internal"}, "speakers"},
        {{"", "", "", "", ""}, "unknown"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MusicHost::kindOf(c.facts), c.to) << c.facts.portName.toStdString() << " " << c.facts.profile.toStdString();
}
