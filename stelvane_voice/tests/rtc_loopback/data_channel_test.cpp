/*
 * Drives PeerConnection objects in one process, over loopback, and checks what crosses their data
 * channels and what is refused. Descriptions are carried across by hand in the usual order: the
 * offer is set at both ends, then the answer. Candidates travel on the iceCandidate signal, and
 * the tests differ in when they hand them over: DataChannelPair holds them back until the far side
 * is ready, while two later tests give them early to exercise the connection's own queue.
 */
#include "stelvane_voice/gst/data_channel.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"

#include "stelvane_base/testing/wait.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace stelvane::voice::gst;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// Two connections in one process; candidates wait until the far side has
// its remote description, as the call's peers hold them.
struct DataChannelPair {
    PeerConnection a{{}};
    PeerConnection b{{}};
    std::vector<QVariantMap> toA, toB;
    bool aReady = false, bReady = false;

    DataChannelPair()
    {
        // The flags are read through this at each signal, so a candidate found before flush() is
        // held and one found after it goes straight across. The lambdas point into the pair, which
        // must therefore stay where it was built.
        QObject::connect(&a, &PeerConnection::iceCandidate, [this](QVariantMap c) { pass(b, bReady, toB, c); });
        QObject::connect(&b, &PeerConnection::iceCandidate, [this](QVariantMap c) { pass(a, aReady, toA, c); });
    }
    static void pass(PeerConnection &to, bool ready, std::vector<QVariantMap> &held, const QVariantMap &c)
    {
        if (ready)
            to.addIceCandidate(c);
        else
            held.push_back(c);
    }
    static void flush(PeerConnection &to, bool &ready, std::vector<QVariantMap> &held)
    {
        // Set first: a candidate that came in during the loop would otherwise be pushed onto the
        // vector being walked, which can invalidate its iterators.
        ready = true;
        for (const QVariantMap &c : held)
            to.addIceCandidate(c);
        held.clear();
    }
    void negotiate()
    {
        const QString offer = waitFor(a.createOffer(), 10000);
        // Candidates can turn up as soon as the local description is set, before b knows the
        // offer; those wait in toB until the flush below.
        waitFor(a.setLocalDescription("offer", offer), 10000);
        waitFor(b.setRemoteDescription("offer", offer), 10000);
        flush(b, bReady, toB);
        const QString answer = waitFor(b.createAnswer(), 10000);
        waitFor(b.setLocalDescription("answer", answer), 10000);
        waitFor(a.setRemoteDescription("answer", answer), 10000);
        flush(a, aReady, toA);
    }
};

struct DataChannelFixture : ::testing::Test {
    void SetUp() override
    {
        requireElements(callElements() + QStringList{"sctpenc", "sctpdec"});
        PeerConnection::setLocalAddresses({"127.0.0.1"});
    }
};

} // namespace

TEST_F(DataChannelFixture, StringsAndBytesBothWaysThenClose)
{
    DataChannelPair pair;
    DataChannelInit init;
    init.protocol = QStringLiteral("notes");
    // Created before the offer, so that the offer carries a data section to negotiate.
    DataChannel *mine = pair.a.createDataChannel("chat", init);
    EXPECT_EQ(mine->readyState(), QStringLiteral("connecting"));
    EXPECT_THROW(mine->send(QStringLiteral("too early")), MediaError);

    QPointer<DataChannel> theirs;
    QObject::connect(&pair.b, &PeerConnection::dataChannel, [&](DataChannel *c) { theirs = c; });
    int opened = 0;
    QObject::connect(mine, &DataChannel::opened, [&] { ++opened; });
    pair.negotiate();
    ASSERT_TRUE(pumpUntil([&] { return theirs && mine->readyState() == u"open"; }, 30000));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(theirs->label(), QStringLiteral("chat"));
    EXPECT_EQ(theirs->protocol(), QStringLiteral("notes"));
    EXPECT_EQ(theirs->id(), mine->id());

    QStringList texts;
    std::vector<QByteArray> bytes;
    QObject::connect(theirs, &DataChannel::message, [&](QString t) { texts << t; });
    QObject::connect(theirs, &DataChannel::binaryMessage, [&](QByteArray b) { bytes.push_back(b); });
    QStringList back;
    QObject::connect(mine, &DataChannel::message, [&](QString t) { back << t; });

    // Text outside ASCII, bytes with zeros in them, both in order.
    mine->send(QStringLiteral("grüße 👋"));
    // The length is given because the constructor for a C string would stop at the leading zero
    // and leave an empty array.
    mine->send(QByteArray("\x00\x01\xff\x00", 4));
    mine->send(QStringLiteral("second"));
    ASSERT_TRUE(pumpUntil([&] { return texts.size() == 2 && bytes.size() == 1; }, 10000));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("grüße 👋"), QStringLiteral("second")}));
    EXPECT_EQ(bytes.front(), QByteArray("\x00\x01\xff\x00", 4));
    // The earlier wait asked only for mine to be open; a send on a channel still connecting
    // throws, as the first send showed.
    ASSERT_TRUE(pumpUntil([&] { return theirs->readyState() == u"open"; }, 10000));
    theirs->send(QStringLiteral("reply"));
    ASSERT_TRUE(pumpUntil([&] { return back == QStringList{QStringLiteral("reply")}; }, 10000));

    // Closed at one end: the other end hears of it, and sending stops.
    int theirsClosed = 0;
    QObject::connect(theirs, &DataChannel::closed, [&] { ++theirsClosed; });
    mine->close();
    ASSERT_TRUE(pumpUntil([&] { return theirsClosed == 1 && mine->readyState() == u"closed"; }, 10000));
    EXPECT_THROW(mine->send(QStringLiteral("late")), MediaError);

    // The connection's end closes what it still holds, once.
    DataChannel *other = pair.b.dataChannels().front();
    // The close was already announced above, so the count has to stay at 1. The state is read
    // without pumping, so close() must settle it before it returns.
    pair.b.close();
    EXPECT_EQ(other->readyState(), QStringLiteral("closed"));
    EXPECT_EQ(theirsClosed, 1);
}

// Limits on time and on retransmissions exclude each other, and a negotiated channel needs an id
// given by the caller. Zero retransmissions is a real setting, not an absent one, and is accepted.
TEST_F(DataChannelFixture, OptionsThatCannotGoTogetherAreRefused)
{
    PeerConnection pc{{}};
    DataChannelInit both;
    both.maxPacketLifeTime = 100;
    both.maxRetransmits = 2;
    EXPECT_THROW(pc.createDataChannel("x", both), MediaError);
    DataChannelInit noId;
    noId.negotiated = true;
    EXPECT_THROW(pc.createDataChannel("x", noId), MediaError);
    DataChannelInit unreliable;
    unreliable.maxRetransmits = 0;
    DataChannel *c = pc.createDataChannel("x", unreliable);
    EXPECT_FALSE(c->label().isEmpty());
    pc.close();
    EXPECT_THROW(pc.createDataChannel("y"), MediaError);
}

// Each side's candidates are handed over the moment they are found, as a
// far peer sends them: some reach the offerer before its answer is set, and
// the rest while it is being set. None is lost, and the channel opens.
TEST_F(DataChannelFixture, CandidatesBeforeTheFarDescriptionIsInPlaceAreKeptAndTaken)
{
    PeerConnection a{{}};
    PeerConnection b{{}};
    int refused = 0;
    std::vector<QVariantMap> heldForA;
    bool holdForA = true;
    auto give = [&refused](PeerConnection &to, const QVariantMap &c) {
        // A throw must not leave the slot through Qt's signal emission, so refusals are counted
        // here and checked at the end.
        try {
            to.addIceCandidate(c);
        } catch (const MediaError &) {
            ++refused;
        }
    };
    QObject::connect(&a, &PeerConnection::iceCandidate, [&](QVariantMap c) { give(b, c); });
    QObject::connect(&b, &PeerConnection::iceCandidate, [&](QVariantMap c) {
        if (holdForA)
            heldForA.push_back(c);
        else
            give(a, c);
    });
    DataChannel *mine = a.createDataChannel("chat");
    const QString offer = waitFor(a.createOffer(), 10000);
    waitFor(a.setLocalDescription("offer", offer), 10000);
    waitFor(b.setRemoteDescription("offer", offer), 10000);
    const QString answer = waitFor(b.createAnswer(), 10000);
    waitFor(b.setLocalDescription("answer", answer), 10000);
    // Without one held candidate the loop below would have nothing to hand over early, and the
    // test would prove nothing about the waiting.
    ASSERT_TRUE(pumpUntil([&] { return !heldForA.empty(); }, 10000));
    // The answer is on its way in while b's candidates arrive.
    auto setting = a.setRemoteDescription("answer", answer);
    for (const QVariantMap &c : heldForA)
        give(a, c);
    holdForA = false;
    waitFor(std::move(setting), 10000);
    EXPECT_EQ(refused, 0);
    ASSERT_TRUE(pumpUntil([&] { return mine->readyState() == u"open"; }, 30000));
    a.close();
    b.close();
}

TEST_F(DataChannelFixture, AtMostSixtyFourCandidatesWaitForTheFarDescription)
{
    PeerConnection pc{{}};
    auto candidate = [](int i) {
        // For i = 5 this gives foundation 5 and port 40005, so no two candidates are alike and
        // none could be dropped as a repeat.
        return QVariantMap{{"candidate", QStringLiteral("candidate:%1 1 UDP 2122252543 127.0.0.1 %2 typ host").arg(i).arg(40000 + i)},
                           {"sdpMid", "0"},
                           {"sdpMLineIndex", 0}};
    };
    for (int i = 0; i < 64; ++i)
        EXPECT_NO_THROW(pc.addIceCandidate(candidate(i)));
    // Indexes 0 to 63 filled the queue; this is the 65th, and no remote description was set that
    // could have emptied it.
    EXPECT_THROW(pc.addIceCandidate(candidate(64)), MediaError);
    pc.close();
}
