/*
 * Checks the two places where send quality is decided: highestOpus, which rewrites the Opus
 * parameters in an SDP text, and VoiceSettings, which turns stored choices into bitrates and a
 * video scale. The SDP tests build a description from single lines, run it through the rewrite and
 * compare lines by index, so line order counts as much as content. The limit tests pair a capture
 * height with a number of peers: videoFor gives the default for that many peers, and sendTo
 * adjusts it to the height.
 */
#include "stelvane_voice/media/highest_opus.h"
#include "stelvane_voice/rtc/voice_settings.h"

#include <gtest/gtest.h>

using namespace stelvane::voice;

namespace {

QString sendQualitySdp(std::initializer_list<const char *> lines)
{
    // The separator goes only between lines, so a text ends in a line break only when the last
    // item is an empty string. Splitting at the same separator gives the items back at their old
    // indexes.
    QStringList out;
    for (const char *l : lines)
        out << QString::fromLatin1(l);
    return out.join(QStringLiteral("\r\n"));
}

} // namespace

TEST(HighestOpus, WithoutOpusComesBackByteForByte)
{
    const QString sdp = sendQualitySdp({"v=0", "m=audio 9 UDP/TLS/RTP/SAVPF 0", "a=rtpmap:0 PCMU/8000", "a=fmtp:0 x=1", ""});
    EXPECT_EQ(highestOpus(sdp, 510), sdp);
}

TEST(HighestOpus, RewritesKeepingOrderAndUnknownParameters)
{
    // Parameters already present keep their place: stereo=0 becomes stereo=1 between its
    // neighbours, and x-google-min stays. The missing ones follow at the end, with 510 kbit/s
    // written as 510000 bit/s, and the space after a semicolon goes.
    const QString sdp = sendQualitySdp({"m=audio 9 UDP/TLS/RTP/SAVPF 111 0", "a=rtpmap:111 opus/48000/2",
                                        "a=fmtp:111 useinbandfec=1; stereo=0;x-google-min=5", "a=rtpmap:0 PCMU/8000",
                                        "a=fmtp:0 keep=me", ""});
    const QStringList out = highestOpus(sdp, 510).split(QStringLiteral("\r\n"));
    EXPECT_EQ(out[2], QStringLiteral("a=fmtp:111 useinbandfec=1;stereo=1;x-google-min=5;minptime=10;sprop-stereo=1;"
                                     "maxaveragebitrate=510000;maxplaybackrate=48000;cbr=1;usedtx=0"));
    EXPECT_EQ(out[4], QStringLiteral("a=fmtp:0 keep=me")); // not Opus
    EXPECT_EQ(out.last(), QString()); // the trailing line break survives
}

TEST(HighestOpus, InsertsMissingFmtpAndReadsCapitals)
{
    // webrtcbin writes the codec name in capitals and no fmtp line.
    const QString sdp = sendQualitySdp({"m=audio 9 UDP/TLS/RTP/SAVPF 96", "A=RTPMAP:96 OPUS/48000/2", "a=mid:audio0"});
    const QStringList out = highestOpus(sdp, 510).split(QStringLiteral("\r\n"));
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out[2], QStringLiteral("a=fmtp:96 minptime=10;useinbandfec=1;stereo=1;sprop-stereo=1;"
                                     "maxaveragebitrate=510000;maxplaybackrate=48000;cbr=1;usedtx=0"));
    EXPECT_EQ(out[3], QStringLiteral("a=mid:audio0"));

    // An fmtp attribute in capitals is not an fmtp line: passed on as it is.
    const QString upper = sendQualitySdp({"a=rtpmap:96 opus/48000/2", "A=FMTP:96 stereo=0"});
    EXPECT_TRUE(highestOpus(upper, 510).contains(QStringLiteral("A=FMTP:96 stereo=0")));
}

TEST(HighestOpus, ScreenSoundWithoutErrorCorrection)
{
    const QString out = highestOpus(sendQualitySdp({"a=rtpmap:111 opus/48000/2"}), 256, false, true);
    EXPECT_TRUE(out.contains(QStringLiteral("useinbandfec=0")));
    EXPECT_TRUE(out.contains(QStringLiteral("maxaveragebitrate=256000")));
}

TEST(SendLimits, ByPeersAndVideoHeight)
{
    struct Case {
        int height;
        int peers;
        qint64 bitrate;
        double scale;
    };
    const Case cases[] = {
        {2160, 1, 25'000'000, 1.0}, // 4K alone: the cap, whatever the default says
        {2160, 3, 2'000'000, 4.0},  // 2.0 × 2160/1080
        {480, 2, 1'500'000, 1.5},   // the cap beats the default 4,000,000
        {1080, 0, 12'000'000, 1.0},
        {720, 5, 1'000'000, 3.0},
        {600, 1, 4'000'000, 1.0},
    };
    for (const Case &c : cases) {
        // Fresh settings for each row, so only the height differs from the defaults.
        VoiceSettings s;
        s.video = c.height;
        const SendLimits got = s.sendTo(c.peers, videoFor(c.peers));
        EXPECT_EQ(got.bitrate, c.bitrate) << c.height << " with " << c.peers;
        EXPECT_DOUBLE_EQ(got.scale, c.scale) << c.height << " with " << c.peers;
    }
    EXPECT_EQ(videoFor(4).bitrate, 2'000'000);
    EXPECT_EQ(videoFor(7).degradation, QStringLiteral("balanced"));
}

TEST(SendLimits, MusicModeForcesTheHighestRate)
{
    VoiceSettings s;
    s.kbps = 64;
    s.stereo = false;
    // Read through the methods, since music mode has to win over the 64 and the false still set by
    // hand.
    EXPECT_EQ(s.audioKbps(), 64);
    s.music = true;
    EXPECT_EQ(s.audioKbps(), 510);
    EXPECT_TRUE(s.audioStereo());
}
