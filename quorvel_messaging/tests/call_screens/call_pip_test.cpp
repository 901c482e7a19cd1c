/*
 * Checks which picture a call shows for a person and how the call window changes in
 * picture-in-picture. The first test builds a SpaceVideo for each kind of person and reads the
 * look of its stream view. The second switches CallPip on and off and follows CallPipFrame as it
 * trades its pages for a single picture and back, with no call running.
 */
#include "quorvel_messaging/ui/calls/call_float.h"
#include "quorvel_messaging/ui/calls/call_pip.h"
#include "quorvel_messaging/ui/calls/stream_view.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(SpaceVideoLook, FaceWithoutAStreamMirrorOnlyOwnCameraContainScreensAndWhole)
{
    struct Case {
        const char *what;
        bool stream, me, screen, whole;
        bool view, mirror, contain;
    };
    // In these rows only the user's own camera is mirrored, and a picture is contained when it is
    // a screen or when whole is set.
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
        // A stream without tracks is enough to get a view.
        if (c.stream)
            p.stream = std::make_shared<stelvane::voice::gst::MediaStream>();
        SpaceVideo video(p, c.whole);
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
    CallFloat floating(nullptr, &pictures, &pip, nullptr);
    auto *page = new QWidget;
    CallPipFrame frame(nullptr, &pictures, &floating, &pip, {}, page);
    frame.resize(400, 300);
    // isVisible() is true only when the parents are shown too, so the frame has to be shown before
    // the page is checked.
    frame.show();
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(frame.picture(), nullptr);
    EXPECT_TRUE(frame.floating()->isHidden()) << "no call, nothing floats";

    pip.setActive(true);
    ASSERT_NE(frame.picture(), nullptr);
    EXPECT_EQ(frame.picture()->objectName(), QStringLiteral("pip-picture"));
    EXPECT_EQ(frame.picture()->geometry(), frame.rect());
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(page->parentWidget(), &frame) << "the pages stay";
    EXPECT_EQ(frame.picture()->view(), nullptr) << "no call: an empty black area";

    pip.setActive(false);
    EXPECT_EQ(frame.picture(), nullptr);
    EXPECT_TRUE(page->isVisible());
}

} // namespace
} // namespace quorvel
