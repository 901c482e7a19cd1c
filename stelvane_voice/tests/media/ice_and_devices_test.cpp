/*
 * Checks how ICE server entries are added to, filtered, rewritten for webrtcbin and kept out of
 * the log, then a few rules for devices, volume and SDP text. The server tests follow one kind of
 * entry, a map with urls, username and credential, from RtcMedia through gstIceServers to a
 * PeerConnection. Nearly all inputs are fixed texts and maps. The log test needs the webrtcbin
 * element, and the device listing asks the machine it runs on, so that part checks form and not
 * content.
 */
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/gst/sdp_lines.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/rtc/sound_devices.h"

#include "stelvane_base/dev_log.h"

#include <gst/gst.h>

#include <gtest/gtest.h>

using namespace stelvane::voice;

namespace {

// Name and credential hold characters that mean something inside a URL (colon, at sign, slash,
// space, percent), so a missing or doubled encoding shows in the results. urls is a QVariant
// because it may be one text or a list.
QVariantMap iceTestEntry(QVariant urls)
{
    return {{QStringLiteral("urls"), urls}, {QStringLiteral("username"), QStringLiteral("u:1@x")},
            {QStringLiteral("credential"), QStringLiteral("p/ss w%rd")}};
}

} // namespace

TEST(IceServers, StunBesideTheRelay)
{
    // One "turn:" text (not a list) with a query gives a STUN server for
    // its host and port, then the entry itself.
    const QVariantMap entry = iceTestEntry(QStringLiteral("turn:relay.test:3478?transport=udp"));
    // The second argument supplies the relay entry when asked; the RtcMedia made without it
    // further down has no servers at all.
    RtcMedia media(VoiceSettings{}, [entry] { return std::optional<QVariantMap>(entry); });
    const QVariantList servers = media.iceServers();
    ASSERT_EQ(servers.size(), 2);
    EXPECT_EQ(servers[0].toMap().value("urls").toStringList(), QStringList{"stun:relay.test:3478"});
    EXPECT_EQ(servers[1].toMap(), entry);
    EXPECT_TRUE(media.hasRelay());

    // Two turn urls for one host and port make one STUN server; turns: none.
    const auto two = RtcMedia::stunBeside(iceTestEntry(QStringList{"turn:h:3478?transport=udp", "turn:h:3478?transport=tcp"}));
    // The transport query is left out of the STUN address, so both urls come to stun:h:3478 and
    // count once.
    ASSERT_EQ(two.size(), 1);
    EXPECT_EQ(two[0].toMap().value("urls").toStringList(), QStringList{"stun:h:3478"});
    EXPECT_TRUE(RtcMedia::stunBeside(iceTestEntry(QStringLiteral("turns:h:5349"))).isEmpty());
    EXPECT_TRUE(RtcMedia::stunBeside(std::nullopt).isEmpty());
    EXPECT_TRUE(RtcMedia(VoiceSettings{}).iceServers().isEmpty());
}

TEST(IceServers, RelayOnlyKeepsTurnUrlsAlone)
{
    const QVariantMap config{{"iceTransportPolicy", "relay"},
                             {"iceServers", QVariantList{QVariantMap{{"urls", "stun:s:3478"}},
                                                         iceTestEntry(QStringList{"stun:h:3478", "turn:h:3478", "turns:h:5349"}),
                                                         QStringLiteral("not a map")}}};
    // The filter works on two levels. Inside an entry the stun url goes while name and credential
    // stay; an entry left without urls goes whole, and so does a value that is no map. Three items
    // thus become one.
    const QVariantList servers = RtcMedia::relayedOnlyBy(config).value("iceServers").toList();
    ASSERT_EQ(servers.size(), 1);
    EXPECT_EQ(servers[0].toMap().value("urls").toStringList(), (QStringList{"turn:h:3478", "turns:h:5349"}));
    EXPECT_EQ(servers[0].toMap().value("username"), QStringLiteral("u:1@x"));

    QVariantMap open = config;
    open.insert("iceTransportPolicy", "all");
    EXPECT_EQ(RtcMedia::relayedOnlyBy(open), open);
}

TEST(IceServers, WebrtcbinFormPercentEncodesCredentials)
{
    // Name and credential are encoded separately, before the colon that joins them: u:1@x becomes
    // u%3A1%40x and p/ss w%rd becomes p%2Fss%20w%25rd. Left raw, their own colon and at sign could
    // be read as the separators of the URL. The query stays, since it picks the transport.
    const auto gst = gst::gstIceServers({QVariantMap{{"urls", QStringList{"stun:a:1", "stun:b:2"}}},
                                         iceTestEntry(QStringList{"turn:h:3478?transport=tcp", "turns:h:5349"})});
    EXPECT_EQ(gst.stun, QStringLiteral("stun://a:1")); // webrtcbin holds one
    EXPECT_EQ(gst.turns, (QStringList{"turn://u%3A1%40x:p%2Fss%20w%25rd@h:3478?transport=tcp",
                                      "turns://u%3A1%40x:p%2Fss%20w%25rd@h:5349"}));
}

TEST(IceServers, NeverReachTheLog)
{
    // The comma and full stop behind a url stay outside the replacement, as does the closing quote
    // in the next case. That case has no slashes after the scheme, so matching must not depend on
    // them.
    EXPECT_EQ(gst::withoutIceServers(QStringLiteral("adding turn://u%3A1:secret@h:3478?transport=udp, stun://s:19302.")),
              QStringLiteral("adding <ice server>, <ice server>."));
    EXPECT_EQ(gst::withoutIceServers(QStringLiteral("uri 'turns:h:5349' refused")), QStringLiteral("uri '<ice server>' refused"));

    // A connection made with TURN credentials, GStreamer's debug output on.
    gst::requireElements({QStringLiteral("webrtcbin")});
    stelvane::LogCapture log;
    const GstDebugLevel was = gst_debug_get_default_threshold();
    gst_debug_set_default_threshold(GST_LEVEL_LOG);
    {
        // The block ends the connection while the log is still captured, so lines written during
        // teardown are checked too. The url with a space in its host is no valid address, yet
        // turnServers() counts it.
        gst::PeerConnection pc(RtcMedia::relayedOnlyBy(
            {{"iceTransportPolicy", "relay"},
             {"iceServers", QVariantList{iceTestEntry(QStringList{"turn:127.0.0.1:9?transport=udp", "turn:bad host"})}}}));
        EXPECT_EQ(pc.turnServers().size(), 2);
    }
    gst_debug_set_default_threshold(was);
    for (const QString &line : log.lines()) {
        // The credential is looked for in both forms, since the url carries it encoded and the
        // settings map carries it plain.
        EXPECT_FALSE(line.contains(QStringLiteral("ss%20w"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("p/ss"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("127.0.0.1:9"))) << line.toStdString();
    }
}

// An id that is present wins whatever the name says. Otherwise the name decides, but only if
// exactly one device besides the "default" entry bears it. The flag turns true when something was
// stored and no device can be settled on; an empty id is a choice of its own and never counts as
// lost.
TEST(Devices, StoredChoiceFoundById)
{
    const DeviceList cams{{"default", "videoinput", "Front"}, {"/dev/video0", "videoinput", "Front"},
                          {"/dev/video1", "videoinput", "Twin"}, {"/dev/video2", "videoinput", "Twin"}};
    struct Case {
        const char *id;
        const char *name;
        DeviceChoice want;
    };
    const Case cases[] = {
        {"", "Front", {"", false}},                       // the system's choice
        {"/dev/video1", "anything", {"/dev/video1", false}},
        {"gone", "Front", {"/dev/video0", false}},        // the name, not the "default" entry
        {"gone", "Twin", {"", true}},                     // two with that name
        {"gone", "", {"", true}},
        {"gone", "Nobody", {"", true}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DeviceChoice::resolve(c.id, c.name, cams), c.want) << c.id << " / " << c.name;
}

TEST(Devices, StableIdsAndCameraAsks)
{
    EXPECT_EQ(stableDeviceId("audioinput", {{"node.name", "alsa_input.pci"}, {"device.path", "/x"}}, "Mic"), "alsa_input.pci");
    // Without properties the id comes from kind and name. The same input must give the same id, or
    // a stored choice would not be found again.
    const QString hashed = stableDeviceId("videoinput", {}, "Cam");
    EXPECT_EQ(hashed, stableDeviceId("videoinput", {}, "Cam"));
    EXPECT_NE(hashed, stableDeviceId("audioinput", {}, "Cam"));

    VoiceSettings s;
    s.video = 1440;
    RtcMedia media(s);
    // The setting is not passed on as the height: 1440 asks for 3840 × 2160 and 600 for 1280 ×
    // 720. Without a device id the ask names the user-facing camera; with one, the id goes as
    // sourceId inside the optional list.
    QVariantMap asked = media.videoAsked(QString());
    EXPECT_EQ(asked.value("width").toInt(), 3840);
    EXPECT_EQ(asked.value("height").toInt(), 2160);
    EXPECT_EQ(asked.value("facingMode"), QStringLiteral("user"));
    media.settings.video = 600;
    asked = media.videoAsked(QStringLiteral("/dev/video0"));
    EXPECT_EQ(asked.value("width").toInt(), 1280);
    EXPECT_EQ(asked.value("height").toInt(), 720);
    EXPECT_EQ(asked.value("frameRate").toInt(), 30);
    EXPECT_EQ(asked.value("optional").toList().value(0).toMap().value("sourceId"), QStringLiteral("/dev/video0"));

    // Whatever this machine has, listing gives well-formed entries.
    for (const DeviceInfo &d : monitoredDevices()) {
        // An empty id stands for the system's choice, so no listed device may bear one.
        EXPECT_FALSE(d.deviceId.isEmpty());
        EXPECT_TRUE(QStringList({"audioinput", "audiooutput", "videoinput"}).contains(d.kind));
    }
}

// outVolume is in percent, so 200 is a factor of 2, and 2 × 2 × 2 = 8 is cut to 6. For q the peer
// volume of 5 is cut to 2 before multiplying: 2 × 2 × 0.5 is 2, where an uncut 5 would give 5.
TEST(Playback, VolumeIsTheProductLimitedToSix)
{
    VoiceSettings s;
    s.outVolume = 200;
    RtcMedia media(s);
    media.setPeerVolume("p", 2);
    media.setLevelerGain("p", 2);
    EXPECT_DOUBLE_EQ(media.playbackVolume("p"), 6.0); // not 8
    media.setPeerVolume("q", 5);                        // factors stop at 2
    media.setFloorGain("q", 0.5);
    EXPECT_DOUBLE_EQ(media.playbackVolume("q"), 2.0);
}

// Section 0 announces its stream in an a=msid line, section 1 inside an a=ssrc line, and msidOf
// reads both. Sections are counted from the first m= line.
TEST(SdpLines, MidsAndMsid)
{
    const QString sdp = QStringLiteral("v=0\r\nm=audio 9 X 96\r\na=mid:audio0\r\na=msid:s1 t1\r\n"
                                       "m=video 0 X 97\r\na=mid:video1\r\na=ssrc:5 msid:s2 t2\r\n");
    EXPECT_EQ(gst::sdp::midOf(sdp, 1), QStringLiteral("video1"));
    EXPECT_EQ(gst::sdp::mlineOf(sdp, "audio0"), 0);
    EXPECT_FALSE(gst::sdp::mlineOf(sdp, "nope"));
    EXPECT_EQ(gst::sdp::msidOf(sdp, 0).track, QStringLiteral("t1"));
    EXPECT_EQ(gst::sdp::msidOf(sdp, 1).streams, QStringList{"s2"});
    const QString added = gst::sdp::withMsid(sdp, 1, "s9", "t9");
    // The new line goes right behind the mid. An msid inside a=ssrc does not count as announced
    // here, while the a=msid line of section 0 does and leaves the text unchanged.
    EXPECT_TRUE(added.contains(QStringLiteral("a=mid:video1\r\na=msid:s9 t9\r\n")));
    EXPECT_EQ(gst::sdp::withMsid(sdp, 0, "s9", "t9"), sdp); // already announced
}
