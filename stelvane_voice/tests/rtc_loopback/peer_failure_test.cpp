#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace stelvane::voice;
using stelvane::testing::waitFor;

namespace {

class FailureTestDevices : public SoundDevices {
public:
    QCoro::Task<gst::StreamRef> open(QVariantMap) override
    {
        auto stream = std::make_shared<gst::MediaStream>();
        stream->id = QStringLiteral("failure-test");
        stream->tracks.push_back(gst::LocalTrack::open("audio", "audiotestsrc is-live=true wave=silence"));
        co_return stream;
    }
};

struct PeerFailureFixture : ::testing::Test {
    void SetUp() override
    {
        gst::requireElements(gst::callElements());
        gst::PeerConnection::setLocalAddresses({"127.0.0.1"});
    }
    std::shared_ptr<FailureTestDevices> devices = std::make_shared<FailureTestDevices>();
};

} // namespace

TEST_F(PeerFailureFixture, NeverConnectedFailsOnceAfterFifteenSeconds)
{
    stelvane::FakeClock clock;
    RtcMedia offerer(devices, VoiceSettings{});
    RtcMedia answerer(devices, VoiceSettings{});
    waitFor(offerer.start(), 10000);
    waitFor(answerer.start(), 10000);
    int fails = 0;
    // No candidates cross: the connection can never come up.
    RtcPeer *p = offerer.peerWith("b", [](QVariantMap) {}, [&] { ++fails; });
    RtcPeer *q = answerer.peerWith("a", [](QVariantMap) {}, [] {});
    EXPECT_EQ(offerer.links().value("b"), PeerLink::connecting);
    const QString offer = waitFor(p->makeOffer(), 20000);
    const QString answer = waitFor(q->takeOffer(offer), 20000);
    waitFor(p->takeAnswer(answer), 20000);

    clock.advance(14999);
    EXPECT_EQ(fails, 0);
    clock.advance(1);
    EXPECT_EQ(fails, 1);
    EXPECT_EQ(offerer.links().value("b"), PeerLink::failed);
    p->fail(); // the failed state arriving as well changes nothing
    EXPECT_EQ(fails, 1);

    // Closing it: the failed link stays shown until a new peer comes.
    waitFor(p->close(), 10000);
    EXPECT_EQ(offerer.links().value("b"), PeerLink::failed);
    RtcPeer *again = offerer.peerWith("b", [](QVariantMap) {}, [] {});
    EXPECT_NE(again, p);
    EXPECT_EQ(offerer.links().value("b"), PeerLink::connecting);
    waitFor(offerer.stop(), 10000);
    waitFor(answerer.stop(), 10000);
    EXPECT_TRUE(offerer.links().isEmpty());
}

TEST_F(PeerFailureFixture, RetryMadeOnFailureSurvivesTheFailedState)
{
    RtcMedia media(devices, VoiceSettings{});
    waitFor(media.start(), 10000);
    QPointer<RtcPeer> retry;
    QPointer<RtcPeer> first;
    int fails = 0;
    // As the call does: on failure close the peer and offer once more.
    first = media.peerWith("b", [](QVariantMap) {}, [&] {
        ++fails;
        auto closing = first->close();
        retry = media.peerWith("b", [](QVariantMap) {}, [] {});
    });
    gst::PeerConnection *connection = first->pc();
    Q_EMIT connection->connectionStateChanged(QStringLiteral("failed"));
    EXPECT_EQ(fails, 1);
    ASSERT_TRUE(retry);
    EXPECT_EQ(media.peer("b"), retry.data());
    EXPECT_EQ(media.links().value("b"), PeerLink::connecting);
    waitFor(media.stop(), 10000);
}

// A connection closed and freed while webrtcbin makes its offer: webrtcbin
// answers, or now and then drops the offer unanswered as it closes; either
// way the offer's task ends with an error without touching the freed
// connection.
TEST(PeerConnectionGone, AnOfferOutlivedByItsConnectionTouchesNothing)
{
    gst::requireElements(gst::callElements());
    gst::PeerConnection::setLocalAddresses({"127.0.0.1"});
    auto track = gst::LocalTrack::open("audio", "audiotestsrc is-live=true");
    auto pc = std::make_unique<gst::PeerConnection>(QVariantMap{});
    pc->addTransceiver("audio", track, {});
    bool ended = false, failed = false;
    auto offer = [](gst::PeerConnection *c, bool *end, bool *fail) -> QCoro::Task<void> {
        try {
            auto making = c->createOffer();
            co_await std::move(making);
        } catch (const gst::MediaError &) {
            *fail = true;
        }
        *end = true;
    };
    auto running = offer(pc.get(), &ended, &failed);
    pc.reset();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return ended; }, 10000));
    EXPECT_TRUE(failed);
    track->stop();
}
