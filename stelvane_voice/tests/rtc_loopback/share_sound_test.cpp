/*
 * Checks the sound of a shared screen from the offering TrackShareSound to the listening
 * RtcMusicEar. The sharing side makes an offer for a named person, the ear answers it, and
 * candidates travel between them through callbacks. One test follows the sound until the share
 * ends, one offers to the same person twice, and one withholds the candidates and moves a fake
 * clock to reach the time-out.
 */
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/rtc/music_ear.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/rtc/track_share_sound.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace stelvane::voice;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// These are static settings of PeerConnection, so they are in place before a test makes a share or
// an ear.
struct ShareSoundFixture : ::testing::Test {
    void SetUp() override
    {
        gst::requireElements(gst::callElements());
        gst::PeerConnection::setPlaybackSinks({QStringLiteral("appsink"), QStringLiteral("appsink")});
        gst::PeerConnection::setLocalAddresses({QStringLiteral("127.0.0.1")});
    }
};

// Candidates cross on a later turn of the event loop, as call messages do.
template <typename Fn>
void later(QObject *context, Fn fn)
{
    // Qt drops the call if the context object is destroyed before the timer fires.
    QTimer::singleShot(0, context, std::move(fn));
}

} // namespace

TEST_F(ShareSoundFixture, ScreenSoundReachesTheEarAndEndsForGood)
{
    QObject context;
    auto screen = gst::LocalTrack::open(QStringLiteral("audio"), QStringLiteral("audiotestsrc is-live=true wave=sine freq=660 volume=0.5"));
    TrackShareSound share(screen);
    std::vector<bool> earStates;
    QStringList shareStates;
    // The two ends refer to each other: the ear's callback needs share, and share's callback needs
    // this pointer. Both callbacks hold references, so share and ear must outlive any queued
    // candidate that still gets to run.
    std::unique_ptr<RtcMusicEar> ear;
    ear = std::make_unique<RtcMusicEar>(
        QVariantList{}, false,
        [&](const QVariantMap &c) { later(&context, [&, c] { waitFor(share.candidate("bob", c)); }); },
        [&](bool connected) { earStates.push_back(connected); });
    // Both callbacks are set before the first offer, so that no early candidate or state change is
    // missed.
    share.onCandidate = [&](const QString &person, const QVariantMap &c) {
        EXPECT_EQ(person, QStringLiteral("bob"));
        later(&context, [&, c] { ear->candidate(c); });
    };
    share.onState = [&](const QString &, const QString &state) { shareStates << state; };

    const auto offer = waitFor(share.offer("bob", false, {}), 20000);
    ASSERT_TRUE(offer.has_value());
    // One send-only sound section at 256 kbps stereo, without error correction.
    EXPECT_TRUE(offer->contains("a=sendonly")) << offer->toStdString();
    EXPECT_TRUE(offer->contains("maxaveragebitrate=256000")) << offer->toStdString();
    EXPECT_TRUE(offer->contains("useinbandfec=0")) << offer->toStdString();
    EXPECT_TRUE(offer->contains("stereo=1")) << offer->toStdString();
    EXPECT_FALSE(offer->contains("m=video"));

    const QString answer = waitFor(ear->takeOffer(*offer), 20000);
    EXPECT_TRUE(answer.contains("a=recvonly")) << answer.toStdString();
    EXPECT_TRUE(waitFor(share.answer("bob", answer), 20000));

    // The ear's latest state must be connected, whereas for the sharing side below it is enough
    // that connected was reported at some point.
    ASSERT_TRUE(pumpUntil([&] { return !earStates.empty() && earStates.back(); }, 30000));
    EXPECT_TRUE(pumpUntil([&] { return shareStates.contains("connected"); }, 20000)) << shareStates.join(",").toStdString();
    // Counting buffers shows that sound really arrives, which a connected state alone does not.
    ASSERT_TRUE(pumpUntil([&] { return !ear->tracks().empty() && ear->tracks().front()->buffers() > 10; }, 20000));
    // A volume above 1 is kept as given, not cut down to 1.
    ear->set(false, 1.5);
    EXPECT_EQ(ear->volume(), 1.5);

    // An answer to nobody, and an offer after the end, give nothing.
    EXPECT_FALSE(waitFor(share.answer("carol", answer)));
    waitFor(share.end());
    EXPECT_EQ(share.connection("bob"), nullptr);
    EXPECT_FALSE(waitFor(share.offer("bob", false, {})).has_value());
    waitFor(ear->close());
    waitFor(ear->close()); // twice: nothing more
    screen->stop();
}

TEST_F(ShareSoundFixture, AFreshOfferReplacesTheOldConnection)
{
    auto screen = gst::LocalTrack::open(QStringLiteral("audio"), QStringLiteral("audiotestsrc is-live=true wave=silence"));
    TrackShareSound share(screen);
    ASSERT_TRUE(waitFor(share.offer("bob", true, {}), 20000).has_value());
    // Kept only to compare addresses: once the second offer has replaced the connection, this
    // pointer must not be followed.
    gst::PeerConnection *first = share.connection("bob");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitFor(share.offer("bob", false, {}), 20000).has_value());
    EXPECT_NE(share.connection("bob"), first);
    waitFor(share.close("bob"));
    EXPECT_EQ(share.connection("bob"), nullptr);
    screen->stop();
}

TEST_F(ShareSoundFixture, EarWithoutConnectionTellsLostAfter15Seconds)
{
    // The clock moves only through advance(), so the real time spent on the offer and answer does
    // not count towards the 15 s. The steps of 14999 and 1 pin the limit to the millisecond.
    stelvane::FakeClock clock;
    auto screen = gst::LocalTrack::open(QStringLiteral("audio"), QStringLiteral("audiotestsrc is-live=true wave=silence"));
    TrackShareSound share(screen);
    std::vector<bool> states;
    RtcMusicEar ear({}, false, [](const QVariantMap &) {}, [&](bool c) { states.push_back(c); });
    const auto offer = waitFor(share.offer("bob", false, {}), 20000);
    ASSERT_TRUE(offer);
    waitFor(ear.takeOffer(*offer), 20000); // no candidates cross: it never connects
    clock.advance(14999);
    EXPECT_TRUE(states.empty());
    clock.advance(1);
    // Exactly one entry: the loss is told once, and no connected state came before it.
    EXPECT_EQ(states, std::vector<bool>{false});
    waitFor(ear.close());
    screen->stop();
}
