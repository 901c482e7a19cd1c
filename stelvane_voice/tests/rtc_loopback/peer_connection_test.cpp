/*
 * Links two peer connections inside one process and checks that a tone sent by the first is heard
 * at the second. AdaptorPair builds both and passes each side's candidates to the other through
 * signals, so they cross without any signalling code. The test adds its transceivers first,
 * because the offer made in negotiate() describes what is there by then. It then waits for both
 * sides to connect, and last for sound.
 */
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/gst/sdp_lines.h"

#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

using namespace stelvane::voice::gst;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// Two connections wired to each other directly (candidates cross at once).
struct AdaptorPair {
    std::unique_ptr<PeerConnection> a;
    std::unique_ptr<PeerConnection> b;
    std::vector<TrackRef> heardByB;

    AdaptorPair()
    {
        // The playback sinks are a static setting, so they are chosen before either connection
        // exists. An appsink hands its buffers to the program, so no sound device is needed.
        requireElements(callElements());
        PeerConnection::setPlaybackSinks({QStringLiteral("appsink"), QStringLiteral("appsink")});
        a = std::make_unique<PeerConnection>(QVariantMap{});
        b = std::make_unique<PeerConnection>(QVariantMap{});
        // These handlers hold this, so a pair must stay at the address where it was built.
        QObject::connect(a.get(), &PeerConnection::iceCandidate, b.get(), [this](QVariantMap c) { b->addIceCandidate(c); });
        QObject::connect(b.get(), &PeerConnection::iceCandidate, a.get(), [this](QVariantMap c) { a->addIceCandidate(c); });
        QObject::connect(b.get(), &PeerConnection::trackAdded, b.get(), [this](TrackRef t, QStringList) { heardByB.push_back(t); });
    }

    // Each description is set on the side that made it before the other side takes it, and b can
    // answer only once it holds a's offer.
    QCoro::Task<void> negotiate()
    {
        QString offer = co_await a->createOffer();
        co_await a->setLocalDescription(QStringLiteral("offer"), offer);
        co_await b->setRemoteDescription(QStringLiteral("offer"), offer);
        QString answer = co_await b->createAnswer();
        co_await b->setLocalDescription(QStringLiteral("answer"), answer);
        co_await a->setRemoteDescription(QStringLiteral("answer"), answer);
    }
};

} // namespace

TEST(PeerConnectionAdaptor, ConnectsOnLoopbackAndCarriesSound)
{
    AdaptorPair pair;
    auto toneA = LocalTrack::open(QStringLiteral("audio"), QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5"));
    auto toneB = LocalTrack::open(QStringLiteral("audio"), QStringLiteral("audiotestsrc is-live=true wave=silence"));
    pair.a->addTransceiver(QStringLiteral("audio"), toneA, {QStringLiteral("sendrecv"), {QStringLiteral("stream-a")}, {}});
    // A null track still gives the call a video section, with nothing to send in it.
    pair.a->addTransceiver(QStringLiteral("video"), nullptr, {QStringLiteral("sendrecv"), {QStringLiteral("stream-a")}, {}});
    pair.b->addTransceiver(QStringLiteral("audio"), toneB, {QStringLiteral("sendrecv"), {QStringLiteral("stream-b")}, {}});
    pair.b->addTransceiver(QStringLiteral("video"), nullptr, {QStringLiteral("sendrecv"), {QStringLiteral("stream-b")}, {}});
    waitFor(pair.negotiate(), 20000);
    fprintf(stderr, "%s\n", qPrintable(pair.a->localDescription()));
    ASSERT_TRUE(pumpUntil([&] { return pair.a->connectionState() == u"connected" && pair.b->connectionState() == u"connected"; }, 20000))
        << pair.a->connectionState().toStdString() << " / " << pair.b->connectionState().toStdString();
    // Being connected does not prove that sound flows, so the level of the first track b announced
    // is read as well. The check for an empty list must come first, since front() needs an
    // element.
    ASSERT_TRUE(pumpUntil([&] { return !pair.heardByB.empty() && pair.heardByB.front()->audioLevel() > 0.05; }, 20000));
    pair.a->close();
    pair.b->close();
}
