// Descriptions from a far side that must not reach webrtcbin as they are:
// the checks by themselves, and a live connection that meets them.

#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/gst/sdp_check.h"
#include "stelvane_voice/gst/sdp_lines.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include "stelvane_base/testing/wait.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>

#include <glib.h>
#include <gtest/gtest.h>

using namespace stelvane::voice;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// A small sound-and-pictures offer in a browser's form.
QString hostileBaseOffer()
{
    // The cases below change exact pieces of this text, and QString::replace leaves a string alone
    // when it finds no match, so a line edited here may need the same edit there. The user name of
    // 4 characters and the password of 22 are the shortest ICE allows.
    return QStringLiteral("v=0\r\n"
                          "o=- 1 0 IN IP4 0.0.0.0\r\n"
                          "s=-\r\n"
                          "t=0 0\r\n"
                          "a=group:BUNDLE 0 1\r\n"
                          "m=audio 9 UDP/TLS/RTP/SAVPF 96\r\n"
                          "c=IN IP4 0.0.0.0\r\n"
                          "a=ice-ufrag:abcd\r\n"
                          "a=ice-pwd:abcdefghijklmnopqrstuv\r\n"
                          "a=mid:0\r\n"
                          "a=sendrecv\r\n"
                          "a=rtpmap:96 OPUS/48000/2\r\n"
                          "a=fmtp:96 useinbandfec=1\r\n"
                          "m=video 9 UDP/TLS/RTP/SAVPF 97 98\r\n"
                          "c=IN IP4 0.0.0.0\r\n"
                          "a=ice-ufrag:abcd\r\n"
                          "a=ice-pwd:abcdefghijklmnopqrstuv\r\n"
                          "a=mid:1\r\n"
                          "a=sendrecv\r\n"
                          "a=rtpmap:97 VP8/90000\r\n"
                          "a=rtcp-fb:97 nack\r\n"
                          "a=rtcp-fb:* ccm fir\r\n"
                          "a=rtpmap:98 rtx/90000\r\n"
                          "a=fmtp:98 apt=97\r\n");
}

// The offer's audio section repeated until there are n sections.
QString withAudioSections(const QString &offer, int n)
{
    const qsizetype from = offer.indexOf(QStringLiteral("m=audio"));
    // Starts past this section's own "m=" and so finds the next section; with none, the -1 below
    // makes mid() run to the end.
    const qsizetype to = offer.indexOf(QStringLiteral("m="), from + 2);
    const QString audio = offer.mid(from, to < 0 ? -1 : to - from);
    const QString mid = gst::sdp::midOf(offer, 0);
    QString out = offer;
    // With two sections and n = 5, copies extra2, extra3 and extra4 are added; an offer that
    // already has n or more comes back unchanged.
    for (int i = gst::sdp::mediaCount(offer); i < n; ++i) {
        QString copy = audio;
        // A mid of its own for each copy, or the copies could be refused for sharing one and the
        // limit on sections would go untested.
        copy.replace(QStringLiteral("a=mid:") + mid + QStringLiteral("\r\n"), QStringLiteral("a=mid:extra%1\r\n").arg(i));
        out += copy;
    }
    return out;
}

QString withPayload300(QString offer)
{
    // The line break ties the match to the last payload type of a line, so a media line ending in
    // 96 ends in 300 afterwards; an offer without 96 in that place keeps its media lines.
    offer.replace(QStringLiteral(" 96\r\n"), QStringLiteral(" 300\r\n"));
    offer.replace(QStringLiteral("a=rtpmap:96 "), QStringLiteral("a=rtpmap:300 "));
    return offer;
}

} // namespace

TEST(SessionShape, SoundDescriptionsPassAndEveryUnsoundOneIsRefused)
{
    const QString base = hostileBaseOffer();
    const gst::sdp::Shape shape = gst::sdp::checkedShape(base);
    EXPECT_EQ(shape.kinds, (QStringList{"audio", "video"}));
    EXPECT_EQ(shape.mids, (QStringList{"0", "1"}));
    EXPECT_EQ(shape.ufrag, "abcd");

    // Four sections at most, sound and pictures only; {} in the table stands for the default
    // rules.
    const gst::sdp::ShapeRules call{4, {"audio", "video"}};
    struct Case {
        const char *what;
        QString sdp;
        gst::sdp::ShapeRules rules;
    };
    QString twoMids = base;
    twoMids.replace("a=mid:1\r\n", "a=mid:0\r\n");
    QString noMid = base;
    noMid.replace("a=mid:1\r\n", "");
    QString badMid = base;
    badMid.replace("a=mid:1\r\n", "a=mid:a b\r\n");
    QString noCredentials = base;
    noCredentials.replace("a=ice-pwd:abcdefghijklmnopqrstuv\r\n", "");
    QString shortPassword = base;
    shortPassword.replace("a=ice-pwd:abcdefghijklmnopqrstuv\r\n", "a=ice-pwd:short\r\n");
    QString mixedCredentials = base;
    // Only the last user name, 16 characters with its prefix, is exchanged, so the two bundled
    // sections name different credentials.
    mixedCredentials.replace(mixedCredentials.lastIndexOf("a=ice-ufrag:abcd"), 16, "a=ice-ufrag:wxyz");
    QString bareLines = base;
    bareLines.replace("\r\n", "\n");
    QString data = base;
    data.replace("m=video 9 UDP/TLS/RTP/SAVPF 97 98", "m=text 9 UDP/TLS/RTP/SAVPF 97 98");
    QString apt = base;
    apt.replace("apt=97", "apt=300");
    QString feedback = base;
    // Payload types have 7 bits, so 128 is the first value out of range.
    feedback.replace("a=rtcp-fb:97 nack", "a=rtcp-fb:128 nack");
    QString port = base;
    port.replace("m=audio 9 ", "m=audio 70000 ");
    QString nul = base;
    nul.replace("s=-", QString("s=") + QChar(0));
    const Case cases[] = {
        {"empty", "", {}},
        {"not v=0 first", "o=- 1 0 IN IP4 0.0.0.0\r\n" + base, {}},
        {"no media", "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n", {}},
        {"payload type 300 in the media line", withPayload300(base), {}},
        {"payload type 128 in feedback", feedback, {}},
        {"apt=300", apt, {}},
        {"40 sections", withAudioSections(base, 40), {}},
        {"9 sections", withAudioSections(base, 9), {}},
        {"5 sections in a call", withAudioSections(base, 5), call},
        {"an unknown kind", data, {}},
        {"a data section in a call", withAudioSections(base, 2).replace("m=video", "m=application"), call},
        {"two sections share a mid", twoMids, {}},
        {"a section without a mid", noMid, {}},
        {"a mid with a space", badMid, {}},
        {"no ICE password", noCredentials, {}},
        {"a short ICE password", shortPassword, {}},
        {"two pairs of ICE credentials", mixedCredentials, {}},
        {"lines ended by LF alone", bareLines, {}},
        {"a NUL", nul, {}},
        {"a port above 65535", port, {}},
        {"over 64 KiB", base + QString("a=x:%1\r\n").arg(QString(65 * 1024, u'y')), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A case's own rules decide: five sections would pass under the default ones and are
        // refused under the call's.
        EXPECT_THROW(gst::sdp::checkedShape(c.sdp, c.rules), gst::MediaError);
    }
    // Eight sections are the most a connection takes, four in a call.
    EXPECT_NO_THROW(gst::sdp::checkedShape(withAudioSections(base, 8)));
    EXPECT_NO_THROW(gst::sdp::checkedShape(withAudioSections(base, 4), call));

    // New ICE credentials, mids or sections make another session.
    QString restarted = base;
    // Both sections get the new user name, so the description is still sound and differs from the
    // base in its credentials alone.
    restarted.replace("a=ice-ufrag:abcd", "a=ice-ufrag:efgh");
    EXPECT_TRUE(gst::sdp::sameSession(shape, gst::sdp::checkedShape(base)));
    EXPECT_FALSE(gst::sdp::sameSession(shape, gst::sdp::checkedShape(restarted)));
    EXPECT_FALSE(gst::sdp::sameSession(shape, gst::sdp::checkedShape(withAudioSections(base, 3))));
    QString renamed = base;
    renamed.replace("a=mid:1\r\n", "a=mid:v\r\n");
    EXPECT_FALSE(gst::sdp::sameSession(shape, gst::sdp::checkedShape(renamed)));
}

namespace {

class HostileOfferDevices : public SoundDevices {
public:
    // Bypasses the microphone path altogether and ignores what was asked: each call gives one live
    // test tone. Both sides share the object, so the counter keeps their stream ids apart:
    // hostile-1, hostile-2.
    QCoro::Task<gst::StreamRef> open(QVariantMap) override
    {
        auto stream = std::make_shared<gst::MediaStream>();
        stream->id = QStringLiteral("hostile-%1").arg(++opened);
        stream->tracks.push_back(gst::LocalTrack::open("audio", "audiotestsrc is-live=true volume=0.3"));
        co_return stream;
    }
    int opened = 0;
};

// GLib's critical warnings, counted while the scope lives.
struct CriticalCount {
    // Static because GLib takes a plain function pointer, which a lambda can become only without
    // captures. Every scope resets it, so two must not overlap.
    static inline int count = 0;
    GLogFunc before = nullptr;
    gpointer beforeData = nullptr;
    CriticalCount()
    {
        count = 0;
        before = g_log_set_default_handler(
            [](const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer) {
                if (level & G_LOG_LEVEL_CRITICAL)
                    ++count;
                g_log_default_handler(domain, level, message, nullptr);
            },
            nullptr);
    }
    // Without this the counting handler would stay in place for the tests that follow.
    ~CriticalCount() { g_log_set_default_handler(before, beforeData); }
};

// Two people whose candidates cross on a later turn.
struct HostileOfferCall : ::testing::Test {
    void SetUp() override
    {
        gst::requireElements(gst::callElements());
        gst::PeerConnection::setPlaybackSinks({"appsink", "appsink"});
        gst::PeerConnection::setLocalAddresses({"127.0.0.1"});
        waitFor(ann.start(), 10000);
        waitFor(bob.start(), 10000);
    }
    void TearDown() override
    {
        waitFor(ann.stop(), 10000);
        waitFor(bob.stop(), 10000);
    }
    RtcPeer *peerOf(RtcMedia &side, RtcMedia &other, const QString &person, const QString &otherName)
    {
        return side.peerWith(person, [&other, otherName](QVariantMap c) {
            // The peer is looked up when the turn comes, not when the candidate is found, and one
            // that is missing by then is skipped. peerOf(ann, bob, "bob", "ann") thus sends ann's
            // candidates to bob.peer("ann").
            QTimer::singleShot(0, &other, [&other, otherName, c] {
                if (RtcPeer *p = other.peer(otherName))
                    p->addCandidate(c);
            });
        }, [] {});
    }
    // Ann offers from a connection of her own; Bob answers.
    void link()
    {
        // Both peers are asked for before the offer is made, because a candidate that finds no
        // peer on the far side is dropped.
        RtcPeer *a = peerOf(ann, bob, "bob", "ann");
        RtcPeer *b = peerOf(bob, ann, "ann", "bob");
        const QString offer = waitFor(a->makeOffer(), 20000);
        const QString answer = waitFor(b->takeOffer(offer), 20000);
        waitFor(a->takeAnswer(answer), 20000);
        ASSERT_TRUE(pumpUntil([&] { return linked(); }, 30000));
    }
    bool linked() const
    {
        return ann.links().value("bob", PeerLink::connecting) == PeerLink::connected
            && bob.links().value("ann", PeerLink::connecting) == PeerLink::connected;
    }
    std::shared_ptr<HostileOfferDevices> devices = std::make_shared<HostileOfferDevices>();
    RtcMedia ann{devices, VoiceSettings{}};
    RtcMedia bob{devices, VoiceSettings{}};
};

} // namespace

TEST_F(HostileOfferCall, TheThreeMessageAttackIsRefusedAndTheLinkStaysUp)
{
    link();
    RtcPeer *b = bob.peer("ann");
    const QString offer = ann.peer("bob")->connection()->localDescription();
    // Both edits must have worked on the live offer, or the refusals below would be tested with a
    // sound one.
    ASSERT_NE(withPayload300(offer), offer);
    ASSERT_EQ(gst::sdp::mediaCount(withAudioSections(offer, 40)), 40);
    // Payload type 300, then 40 audio sections: refused before webrtcbin.
    EXPECT_THROW(waitFor(b->takeOffer(withPayload300(offer)), 20000), gst::MediaError);
    EXPECT_THROW(waitFor(b->takeOffer(withAudioSections(offer, 40)), 20000), gst::MediaError);
    // Nor does a call take a data section it never opened.
    QString data = withAudioSections(offer, 3);
    // Only the last audio section, by the 7 characters of its "m=audio", turns into a data
    // section; the ones before keep their kind.
    data.replace(data.lastIndexOf("m=audio"), 7, "m=application");
    EXPECT_THROW(waitFor(b->takeOffer(data), 20000), gst::MediaError);
    // A refusal must leave nothing behind: no channel, no lost link, no connection replaced.
    EXPECT_TRUE(b->connection()->dataChannels().empty());
    EXPECT_TRUE(linked());
    EXPECT_EQ(b->renewals(), 0);

    // Then a sound offer from a connection of Ann's that is new: it gets
    // a connection of its own, which links.
    waitFor(ann.peer("bob")->close(), 10000);
    RtcPeer *again = peerOf(ann, bob, "bob", "ann");
    const QString fresh = waitFor(again->makeOffer(), 20000);
    // The same RtcPeer of Bob's takes the new session's offer; renewals() goes from 0 to 1 as it
    // moves to a new connection.
    const QString answer = waitFor(b->takeOffer(fresh), 20000);
    EXPECT_EQ(b->renewals(), 1);
    waitFor(again->takeAnswer(answer), 20000);
    EXPECT_TRUE(pumpUntil([&] { return linked(); }, 30000));

    // The same session offered again is a renegotiation of the same one.
    const QString repeat = waitFor(again->makeOffer(), 20000);
    waitFor(again->takeAnswer(waitFor(b->takeOffer(repeat), 20000)), 20000);
    EXPECT_EQ(b->renewals(), 1);
    EXPECT_TRUE(linked());
}

TEST_F(HostileOfferCall, EmptyOverlappingAndMisfitDescriptionsAreRefusedQuietly)
{
    // Lives to the end of the body, so it also covers the bad candidates further down.
    CriticalCount criticals;
    RtcPeer *b = peerOf(bob, ann, "ann", "bob");
    EXPECT_THROW(waitFor(b->takeOffer(QString()), 20000), gst::MediaError);
    // Straight to the connection, past takeOffer(), so that its own answer to empty text is tested
    // too.
    EXPECT_THROW(waitFor(b->pc()->setRemoteDescription("offer", QString()), 20000), gst::MediaError);
    EXPECT_EQ(CriticalCount::count, 0);

    // A second offer while one is being taken is refused, the first goes on.
    RtcPeer *a = peerOf(ann, bob, "bob", "ann");
    const QString offer = waitFor(a->makeOffer(), 20000);
    // Not awaited yet, which leaves the offer in progress while the second one arrives.
    auto first = b->takeOffer(offer);
    EXPECT_THROW(waitFor(b->takeOffer(offer), 20000), gst::MediaError);
    const QString answer = waitFor(std::move(first), 20000);

    // An answer whose sections are not the offer's is refused.
    EXPECT_THROW(waitFor(a->takeAnswer(withAudioSections(answer, 3)), 20000), gst::MediaError);
    // The refusal must leave the offer waiting for its answer, so the right one is still accepted.
    waitFor(a->takeAnswer(answer), 20000);
    // With the link up, b has its remote description, so the candidates below are judged at once
    // instead of being kept for later.
    ASSERT_TRUE(pumpUntil([&] { return linked(); }, 30000));

    // Candidates naming no section of the description, or not candidates.
    const struct {
        // Each entry is wrong in one way: a proper candidate for a section the description lacks,
        // text of another form for a section that exists, and a candidate that would carry an
        // extra line with it.
        const char *what;
        QVariantMap candidate;
    } bad[] = {
        {"section 9", {{"candidate", "candidate:1 1 UDP 1 127.0.0.1 9 typ host"}, {"sdpMLineIndex", 9}}},
        {"not a candidate", {{"candidate", "x"}, {"sdpMLineIndex", 0}}},
        {"a line break", {{"candidate", "candidate:1 1 UDP 1 127.0.0.1 9 typ host\r\na=x"}, {"sdpMLineIndex", 0}}},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(b->connection()->addIceCandidate(c.candidate), gst::MediaError);
    }
    EXPECT_EQ(CriticalCount::count, 0);
    EXPECT_TRUE(linked());
}

namespace {

// A loopback port that stands for a far candidate: it keeps the user name
// of every connectivity check that reaches it ("<far ufrag>:<own ufrag>").
struct CheckTrap {
    // Port 0 lets the system pick a free port, which candidate() then reads back.
    CheckTrap() { socket.bind(QHostAddress::LocalHost, 0); }
    QStringList users()
    {
        while (socket.hasPendingDatagrams()) {
            const QByteArray d = socket.receiveDatagram().data();
            // Walks the attributes of a STUN message, which follow its 20-byte header; each has
            // two bytes of type, two of length and then a value.
            for (int at = 20; d.size() >= 20 && at + 4 <= d.size();) {
                // The casts stop a byte such as 0xff from being taken as negative where char is
                // signed.
                const int type = (quint8(d[at]) << 8) | quint8(d[at + 1]);
                const int length = (quint8(d[at + 2]) << 8) | quint8(d[at + 3]);
                if (type == 0x0006)
                    seen << QString::fromUtf8(d.mid(at + 4, length));
                // Values are padded to four bytes: a length of 9 takes 12, so from 20 the next
                // attribute begins at 20 + 4 + 12 = 36.
                at += 4 + ((length + 3) & ~3);
            }
        }
        return seen;
    }
    bool checkedBy(const QString &ufrag)
    {
        const QStringList all = users();
        // The colon keeps "abcd" from matching a longer name such as "abcde".
        return std::any_of(all.begin(), all.end(), [&](const QString &u) { return u.startsWith(ufrag + u':'); });
    }
    // usernameFragment ties the candidate to one description; the test passes the new name for one
    // trap and the old name for the other.
    QVariantMap candidate(const QString &mid, const QString &ufrag) const
    {
        return {{"candidate", QStringLiteral("candidate:9 1 UDP 2130706431 127.0.0.1 %1 typ host").arg(socket.localPort())},
                {"sdpMid", mid},
                {"sdpMLineIndex", 0},
                {"usernameFragment", ufrag}};
    }
    QUdpSocket socket;
    QStringList seen;
};

} // namespace

// Ann's link is replaced by one with new credentials. A candidate for the
// new description that comes before it waits and is checked by the new
// connection; a late one for the replaced description is checked by none.
TEST_F(HostileOfferCall, CandidatesGoToTheConnectionOfTheDescriptionTheyName)
{
    link();
    RtcPeer *b = bob.peer("ann");
    const QString oldUfrag = gst::sdp::ufragOf(ann.peer("bob")->connection()->localDescription(), 0);
    waitFor(ann.peer("bob")->close(), 10000);
    // Ann's new connection shares none of its own candidates: Bob knows
    // only the traps.
    RtcPeer *again = ann.peerWith("bob", [](QVariantMap) {}, [] {});
    const QString fresh = waitFor(again->makeOffer(), 20000);
    const QString newUfrag = gst::sdp::ufragOf(fresh, 0);
    const QString mid = gst::sdp::midOf(fresh, 0);
    ASSERT_FALSE(newUfrag.isEmpty());
    ASSERT_NE(newUfrag, oldUfrag);

    CheckTrap ahead, late;
    // No description with this name has reached Bob yet, so the candidate must be kept until
    // takeOffer() brings it.
    b->addCandidate(ahead.candidate(mid, newUfrag));
    waitFor(b->takeOffer(fresh), 20000);
    ASSERT_EQ(b->renewals(), 1);
    b->addCandidate(late.candidate(mid, oldUfrag));

    EXPECT_TRUE(pumpUntil([&] { return ahead.checkedBy(newUfrag); }, 20000));
    // The first trap being reached shows that the new connection is checking candidates; only then
    // does silence at the second mean anything.
    EXPECT_FALSE(late.checkedBy(newUfrag));
}
