/*
 * Drives a live test camera through its frame hub and through the renderers that draw from it,
 * then checks the shrinking arithmetic and the ducking channel on their own. A camera turns
 * pictures into images just while somebody holds its hub, so the tests watch framesWanted() and
 * the buffer count side by side. News of pictures arrives through the Qt event loop, which is why
 * the tests pump it instead of merely sleeping. Viewers are let go before the camera is stopped.
 */
#include "stelvane_voice/ducking.h"
#include "stelvane_voice/gst/frame_hub.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/media_track.h"
#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/rtc/video_renderer.h"

#include "stelvane_base/testing/wait.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace stelvane::voice {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// A solid red 320 × 240 camera at 30 pictures a second.
std::shared_ptr<gst::LocalTrack> redCamera()
{
    return gst::LocalTrack::open(QStringLiteral("video"),
                                 QStringLiteral("videotestsrc is-live=true pattern=solid-color foreground-color=0xffff0000 "
                                                "! video/x-raw,width=320,height=240,framerate=30/1"));
}

TEST(FrameHub, LocalPicturesComeWhileHeldNewestOnlyAndStopWhenLetGo)
{
    auto camera = redCamera();
    // Nobody draws: nothing is turned into images.
    EXPECT_FALSE(camera->framesWanted());
    // Buffers counted without a hub show that the camera does run; otherwise the false above could
    // just mean a source that has not started yet.
    EXPECT_TRUE(pumpUntil([&] { return camera->buffers() > 5; }, 10000));

    std::shared_ptr<gst::FrameHub> hub = camera->frameHub();
    EXPECT_EQ(camera->frameHub(), hub); // one hub for every view of the track
    int notices = 0;
    QObject context;
    // context is declared after notices and so destroyed first, which ends the connection before
    // the counter it writes to is gone.
    QObject::connect(hub.get(), &gst::FrameHub::frameReady, &context, [&] { ++notices; });
    ASSERT_TRUE(pumpUntil([&] { return notices > 0; }, 10000));
    const QImage picture = hub->frame();
    ASSERT_EQ(picture.size(), QSize(320, 240));
    // BGRx read the right way round (the capture's I420 keeps red within a few steps).
    const QColor red = picture.pixelColor(10, 10);
    EXPECT_TRUE(red.red() > 240 && red.green() < 16 && red.blue() < 16) << red.name().toStdString();

    // While the UI thread is busy pictures keep coming, but one notice
    // carries only the newest.
    const qint64 offeredBefore = hub->offered();
    const qint64 deliveredBefore = hub->delivered();
    // Sleeping without pumping plays the busy UI thread. At 30 pictures a second 400 ms bring
    // about 12 offers, so the bound of 4 leaves room for a slow machine.
    QThread::msleep(400);
    const qint64 offeredDuring = hub->offered() - offeredBefore;
    QCoreApplication::processEvents();
    EXPECT_GE(offeredDuring, 4);
    // The single processEvents() may hand over one waiting notice; a higher count would mean that
    // pictures queue up behind a busy thread.
    EXPECT_LE(hub->delivered() - deliveredBefore, 1);

    // Let go: the branch closes and offers stop.
    hub.reset();
    EXPECT_TRUE(pumpUntil([&] { return !camera->framesWanted(); }, 1000));
    QThread::msleep(200);
    QCoreApplication::processEvents();
    const qint64 buffersAt = camera->buffers();
    // A weak pointer owns nothing, so the temporary shared pointer is the last owner and the hub
    // dies at the end of this statement. The camera must still deliver more than five further
    // buffers after a branch that was opened and closed at once.
    std::weak_ptr<gst::FrameHub> again = camera->frameHub(); // made and dropped at once
    EXPECT_TRUE(pumpUntil([&] { return camera->buffers() > buffersAt + 5; }, 10000));
    EXPECT_TRUE(again.expired());
    camera->stop();
}

TEST(FrameHub, RendererStartsLaterShapesFromPicturesAndLetsGoOnDisposal)
{
    auto camera = redCamera();
    auto stream = std::make_shared<gst::MediaStream>();
    stream->id = QStringLiteral("cam");
    stream->tracks.push_back(camera);

    HubRenderer renderer;
    auto starting = renderer.initialize();
    EXPECT_FALSE(renderer.initialized()); // asynchronous
    waitFor(std::move(starting), 5000);
    EXPECT_TRUE(renderer.initialized());

    int changes = 0;
    QObject::connect(&renderer, &VideoRenderer::valueChanged, &renderer, [&] { ++changes; });
    EXPECT_EQ(renderer.value(), VideoValue{});
    renderer.setSource(stream);
    EXPECT_TRUE(camera->framesWanted());
    // The shape is learned from the pictures and not from the source, so the value keeps its
    // default until the first one arrives.
    ASSERT_TRUE(pumpUntil([&] { return renderer.value().width > 0; }, 10000));
    EXPECT_EQ(renderer.value(), (VideoValue{320, 240, 0}));
    EXPECT_FALSE(renderer.frame().isNull());
    // Later pictures of the same shape change nothing.
    const qint64 frames = camera->buffers();
    ASSERT_TRUE(pumpUntil([&] { return camera->buffers() > frames + 10; }, 10000));
    // The first picture made the one change. If each of the ten after it signalled again,
    // listeners would be called at the picture rate for nothing.
    EXPECT_EQ(changes, 1);

    // Disposal drops the held image and the hub, so framesWanted() falls although the stream and
    // the camera are still alive here.
    waitFor(renderer.dispose(), 5000);
    EXPECT_TRUE(renderer.frame().isNull());
    EXPECT_TRUE(pumpUntil([&] { return !camera->framesWanted(); }, 2000));
    camera->stop();
}

// The larger of the two side ratios rules, so that both sides reach the box. For 500 × 500 these
// are 500 / 1280 = 0.39 and 500 / 720 = 0.694; the second gives a width of 888.9, cut to 888. A
// ratio above 1, such as 2000 / 1280, leaves the picture alone.
TEST(FrameHubShrinking, TheSmallestSizeCoveringTheBoxNeverLarger)
{
    struct Case {
        QSize picture, cover, shrunk;
    };
    const Case cases[] = {
        {{1280, 720}, {640, 360}, {640, 360}},   // the same shape
        {{1280, 720}, {500, 500}, {888, 500}},   // covers the taller box
        {{1280, 720}, {2000, 100}, {1280, 720}}, // covering would grow it
        {{1280, 720}, {1280, 720}, {1280, 720}},
        {{1280, 720}, {}, {1280, 720}},          // no box: as it comes
        {{1280, 720}, {0, 300}, {1280, 720}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gst::FrameHub::shrunk(c.picture, c.cover), c.shrunk) << c.cover.width() << "x" << c.cover.height();
}

// In a 320 × 320 box the height rules: 320 × 1280 / 720 is 568.9, hence 568 × 320. The value still
// says 1280 × 720, so the shape a view lays itself out by does not move when pictures are shrunk.
TEST(FrameHubShrinking, ViewersDrawSmallPicturesAndTheShapeStaysTheStreams)
{
    auto camera = gst::LocalTrack::open(QStringLiteral("video"),
                                        QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=1280,height=720,framerate=30/1"));
    auto stream = std::make_shared<gst::MediaStream>();
    stream->id = QStringLiteral("cam");
    stream->tracks.push_back(camera);
    HubRenderer small, large;
    waitFor(small.initialize(), 5000);
    waitFor(large.initialize(), 5000);
    small.setDrawnSize(QSize(320, 320));
    small.setSource(stream);
    ASSERT_TRUE(pumpUntil([&] { return small.frame().size() == QSize(568, 320); }, 10000)) << small.frame().width();
    EXPECT_EQ(small.value(), (VideoValue{1280, 720, 0}));

    // A second, larger viewer: both get pictures covering the larger.
    large.setDrawnSize(QSize(960, 540));
    large.setSource(stream);
    ASSERT_TRUE(pumpUntil([&] { return small.frame().size() == QSize(960, 540) && large.frame().size() == QSize(960, 540); }, 10000));
    // One that wants no size: whole pictures.
    large.setDrawnSize(QSize());
    ASSERT_TRUE(pumpUntil([&] { return large.frame().size() == QSize(1280, 720); }, 10000));
    waitFor(large.dispose(), 5000);
    // The disposed viewer's wish must no longer count, so pictures shrink back to what the
    // remaining one needs.
    ASSERT_TRUE(pumpUntil([&] { return small.frame().size() == QSize(568, 320); }, 10000));
    waitFor(small.dispose(), 5000);
    camera->stop();
}

// Records a call before it may throw, so a refused call is counted too; hence three calls below
// although the last one fails.
class DuckSide : public PlatformChannel {
public:
    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override
    {
        calls.push_back({method, arguments});
        if (fails)
            throw PlatformFailure(QStringLiteral("no"));
        co_return QVariant();
    }
    std::vector<std::pair<QString, QVariantMap>> calls;
    bool fails = false;
};

TEST(Ducking, TellsTheNativeSideAndCopesWithoutOne)
{
    // No native side: nothing thrown.
    PlatformChannels::uninstall(Ducking::channel);
    // waitFor passes on what the task throws, so an exception here would fail the test.
    waitFor(Ducking::apply(true));

    auto side = std::make_shared<DuckSide>();
    PlatformChannels::install(Ducking::channel, side);
    waitFor(Ducking::apply(true));
    waitFor(Ducking::apply(false));
    side->fails = true;
    waitFor(Ducking::apply(true)); // a failing side is logged, not thrown
    PlatformChannels::uninstall(Ducking::channel);
    ASSERT_EQ(side->calls.size(), 3u);
    EXPECT_EQ(side->calls[0].first, QStringLiteral("set"));
    // The flag is the opposite of the argument: apply(true) sends leaveOthers as false,
    // apply(false) sends it as true.
    EXPECT_EQ(side->calls[0].second, (QVariantMap{{QStringLiteral("leaveOthers"), false}}));
    EXPECT_EQ(side->calls[1].second, (QVariantMap{{QStringLiteral("leaveOthers"), true}}));
}

} // namespace
} // namespace stelvane::voice
