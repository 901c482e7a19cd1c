/*
 * Checks what the video widgets draw and hold: a person's tile over a running picture, the look
 * chosen for each kind of video, and the swap between the pages and the full picture. The first
 * test hands a renderer factory down through a CallScope, so the view shows a known green and
 * single pixels can be judged. The other two read the widgets' state and need no frames.
 */
#include "quorvel_screens/calls/call_float.h"
#include "quorvel_screens/calls/call_pip.h"
#include "quorvel_screens/calls/stream_view.h"
#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/calls/call_scope.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/rtc/video_renderer.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// A renderer with one plain green picture.
class GreenRenderer : public stelvane::voice::VideoRenderer {
public:
    using VideoRenderer::VideoRenderer;
    // The size given here is that of the image from frame() and of the window in the test, so the
    // green has the tile's proportions.
    QCoro::Task<void> initialize() override
    {
        setValue({320, 240, 0});
        co_return;
    }
    // The stream itself is ignored. A frame is announced as soon as a source is set, so the view
    // need not wait for real media.
    void setSource(stelvane::voice::gst::StreamRef) override { Q_EMIT frameReady(); }
    QCoro::Task<void> dispose() override { co_return; }
    QImage frame() const override
    {
        QImage green(320, 240, QImage::Format_RGB32);
        green.fill(QColor(0, 255, 0));
        return green;
    }
};

TEST(PersonTileOverVideo, TheNamePillIsDrawnOverThePicture)
{
    brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "dark"}}};
    CallObjects objects;
    objects.makeRenderer = [](QObject *parent) -> stelvane::voice::VideoRenderer * { return new GreenRenderer(parent); };
    auto *scope = new CallScope(objects);
    SpacePerson p;
    p.id = QStringLiteral("p1");
    p.name = QStringLiteral("Bo");
    p.video = true;
    p.muted = true;
    p.stream = std::make_shared<stelvane::voice::gst::MediaStream>();
    p.stream->id = QStringLiteral("green");
    auto *tile = new PersonTile(p, false);
    scope->setContent(tile);
    theme.setContent(scope);
    theme.resize(320, 240);
    theme.show();
    auto *view = tile->findChild<StreamView *>();
    ASSERT_NE(view, nullptr);
    // Drawing starts some time after the window is shown. A grab taken before that could miss the
    // green and make the checks meaningless.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return view->drawing(); }, 5000));
    const QImage shot = tile->grab().toImage();
    // Well inside the picture: green; at the name pill's start: not.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 3), QColor(0, 255, 0));
    // The grab is in device pixels, so the offsets grow with the pixel ratio. At ratio 1 and a
    // height of 240 this is 240 - 8 - 6 = 226, read at x 12; at ratio 2 it is 480 - 16 - 6 = 458,
    // read at x 24.
    const int pillY = shot.height() - 8 * int(shot.devicePixelRatio()) - 6;
    EXPECT_NE(shot.pixelColor(12 * int(shot.devicePixelRatio()), pillY), QColor(0, 255, 0)) << "the name pill is under the video";
    // The tile's corner is rounded off over the video.
    EXPECT_NE(shot.pixelColor(1, 1), QColor(0, 255, 0));
}

TEST(SpaceVideoLook, FaceWithoutAStreamMirrorOnlyOwnCameraContainScreensAndWhole)
{
    struct Case {
        const char *what;
        bool stream, me, screen, whole;
        bool view, mirror, contain;
    };
    // Mirroring needs one's own picture that is not a screen. A picture is contained when it is a
    // screen or when the whole flag is set; otherwise it fills its area.
    const Case cases[] = {
        {"no stream: the face", false, true, false, false, false, false, false},
        {"own camera mirrored", true, true, false, false, true, true, false},
        {"own screen not mirrored, whole", true, true, true, false, true, false, true},
        {"a peer's camera fills", true, false, false, false, true, false, false},
        {"the whole flag contains a camera", true, false, false, true, true, false, true},
    };
    for (const Case &c : cases) {
        SpacePerson p;
        p.id = c.me ? QStringLiteral("me") : QStringLiteral("p1");
        p.name = QStringLiteral("Ann");
        p.isMe = c.me;
        p.screen = c.screen;
        if (c.stream)
            p.stream = std::make_shared<stelvane::voice::gst::MediaStream>();
        SpaceVideo video(p, c.whole);
        // Without a stream there is no view, so the look can't be read and the row ends after this
        // check.
        ASSERT_EQ(video.view() != nullptr, c.view) << c.what;
        if (!video.view())
            continue;
        EXPECT_EQ(video.view()->look().mirror, c.mirror) << c.what;
        EXPECT_EQ(video.view()->look().contain, c.contain) << c.what;
        EXPECT_FALSE(video.view()->look().claim) << c.what;
    }
}

TEST(CallPipFrameSwitch, HidesThePagesAndFillsTheWindowWhileOn)
{
    CallPictures pictures(nullptr);
    CallPip pip;
    // The frame and the floating picture share one pip, so a switch made on it reaches both.
    CallFloat floating(nullptr, &pictures, &pip, nullptr);
    auto *page = new QWidget;
    CallPipFrame frame(nullptr, &pictures, &floating, &pip, {}, page);
    frame.resize(400, 300);
    frame.show();
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(frame.picture(), nullptr);
    EXPECT_TRUE(frame.floating()->isHidden()) << "no call, nothing floats";

    // No events are pumped after the switch: the frame has to swap its contents before setActive
    // returns.
    pip.setActive(true);
    ASSERT_NE(frame.picture(), nullptr);
    EXPECT_EQ(frame.picture()->objectName(), QStringLiteral("pip-picture"));
    EXPECT_EQ(frame.picture()->geometry(), frame.rect());
    EXPECT_FALSE(page->isVisible());
    // The page is hidden but not moved to another parent, so the same widget can be shown again
    // when the switch goes off.
    EXPECT_EQ(page->parentWidget(), &frame) << "the pages stay";
    EXPECT_EQ(frame.picture()->view(), nullptr) << "no call: an empty black area";

    pip.setActive(false);
    EXPECT_EQ(frame.picture(), nullptr);
    EXPECT_TRUE(page->isVisible());
}

} // namespace
} // namespace quorvel
