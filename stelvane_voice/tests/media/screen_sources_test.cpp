/*
 * Checks the list of shareable screens and windows against a private X display, so the windows
 * found are those the test opened. X11ScreenCapture is first asked directly for names and
 * pictures; after that RtcMedia is asked, which holds its list, answers from it and looks again in
 * the background. The 6 s rule is driven by a fake clock, but the looking takes real time, so its
 * results are pumped for.
 */
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/rtc/screen_sources.h"
#include "stelvane_voice/tests/media/private_display.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/testing/wait.h"

#include <xcb/xcb.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>

namespace stelvane::voice {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;
using testing_display::PrivateDisplay;

// Sets the screen capture of the base class, so that RtcMedia looks at the given display and not
// at the session's own.
class DisplayDevices : public SoundDevices {
public:
    explicit DisplayDevices(QString display) { _screens = std::make_shared<X11ScreenCapture>(std::move(display)); }
};

struct ScreenSourcesFixture : ::testing::Test {
    void SetUp() override
    {
        gst::requireElements({QStringLiteral("ximagesrc")});
        // An empty name means the display did not come up. GTEST_SKIP leaves SetUp at once, so
        // devices stays null and the test body is not run.
        if (display.name().isEmpty())
            GTEST_SKIP() << "Xvfb would not start";
        devices = std::make_shared<DisplayDevices>(display.name());
    }

    static std::vector<QString> names(const ScreenSources &sources)
    {
        std::vector<QString> out;
        for (const ScreenSource &s : sources)
            out.push_back(s.name);
        return out;
    }

    // Declared before devices and so destroyed after it: the X server outlives the fixture's hold
    // on the capture.
    PrivateDisplay display;
    std::shared_ptr<DisplayDevices> devices;
};

TEST_F(ScreenSourcesFixture, TheScreenAndWindowsWithPicturesOfAtMost320By200)
{
    display.open("Test window one", 0x00ff00);
    display.open("Test window two", 0x0000ff);
    const ScreenSources sources = X11ScreenCapture::windowsOf(display.name());
    // The screen comes first, then the windows in the order they were opened, so sources[2] is the
    // blue one.
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[0].id, QStringLiteral("screen:0"));
    EXPECT_FALSE(sources[0].window);
    EXPECT_EQ(sources[1].name, QStringLiteral("Test window one"));
    EXPECT_TRUE(sources[1].window);

    // The screen keeps its shape (1280 × 800 is 320 × 200), a 400 × 300
    // window fits inside the box, and a window's picture is its own.
    const QImage screen = QImage::fromData(X11ScreenCapture::thumbnailOf(display.name(), sources[0], QSize(320, 200)), "PNG");
    EXPECT_EQ(screen.size(), QSize(320, 200));
    const QImage window = QImage::fromData(X11ScreenCapture::thumbnailOf(display.name(), sources[2], QSize(320, 200)), "PNG");
    EXPECT_EQ(window.height(), 200);
    // The height is the limit: 400 × 200 / 300 is 266 in whole numbers and 266.7 exactly, so the
    // tolerance of 1 accepts 267 too.
    EXPECT_NEAR(window.width(), 400 * 200 / 300, 1);
    EXPECT_EQ(window.pixelColor(100, 100), QColor(0, 0, 255));
}

TEST_F(ScreenSourcesFixture, MediaListsOnceThenFollowsWhatComesAndGoes)
{
    FakeClock clock;
    display.open("Editor", 0xff0000);
    RtcMedia media{devices, VoiceSettings{}};
    int bumps = 0;
    QObject::connect(&media.screenList(), &ScreenList::changedNow, &media, [&](int) { ++bumps; });

    const ScreenSources first = waitFor(media.screenSources(), 20000);
    // The nameless screen is named by its kind; pictures come with the list.
    EXPECT_EQ(names(first), (std::vector<QString>{QStringLiteral("Screen"), QStringLiteral("Editor")}));
    ASSERT_TRUE(first[1].thumbnail.has_value());
    EXPECT_FALSE(first[1].thumbnail->isEmpty());
    EXPECT_EQ(media.heldSources().size(), 2u);
    EXPECT_EQ(bumps, 1);

    // Asked again within 6 s: the held list comes at once and the capture
    // layer looks again, telling what came and went.
    const xcb_window_t terminal = display.open("Terminal", 0x00ff00);
    // The last millisecond inside the 6 s. The answer still has two sources although a third
    // window is already open.
    clock.advance(5999);
    const ScreenSources second = waitFor(media.screenSources(), 5000);
    EXPECT_EQ(second.size(), 2u);
    ASSERT_TRUE(pumpUntil([&] { return media.heldSources().size() == 3; }, 20000));
    EXPECT_EQ(media.heldSources().back().name, QStringLiteral("Terminal"));
    // How many changes tell of the new window is left open; at least one must follow the first.
    EXPECT_GE(bumps, 2);

    display.close(terminal);
    clock.advance(1000);
    // This request sets off the look that drops the closed window. Its own answer is not checked,
    // as it may still be the held list.
    waitFor(media.screenSources(), 5000);
    ASSERT_TRUE(pumpUntil([&] { return media.heldSources().size() == 2; }, 20000));

    // Later than 6 s with sources held: the held ones now, a fresh list aside.
    display.open("Browser", 0x0000ff);
    clock.advance(6000);
    // Read before the request, so a change told at any moment after it counts.
    const int before = bumps;
    EXPECT_EQ(waitFor(media.screenSources(), 5000).size(), 2u);
    ASSERT_TRUE(pumpUntil([&] { return media.heldSources().size() == 3 && bumps > before; }, 20000));
    EXPECT_EQ(names(media.heldSources()).back(), QStringLiteral("Browser"));
}

TEST_F(ScreenSourcesFixture, NoDisplayGivesNothingAndSaysWhyAndTheLightFormListsNothing)
{
    LogCapture log;
    RtcMedia media{std::make_shared<DisplayDevices>(QStringLiteral(":999")), VoiceSettings{}};
    EXPECT_TRUE(waitFor(media.screenSources(), 10000).empty());
    EXPECT_TRUE(log.contains(u"rtc: no screens to share: ")) << log.lines().join('\n').toStdString();

    // The last argument selects the light form. It gets the same working display as the tests
    // above, so the empty list comes from the form and not from a missing display.
    RtcMedia light{devices, VoiceSettings{}, {}, {}, true};
    EXPECT_TRUE(waitFor(light.screenSources(), 10000).empty());
    EXPECT_TRUE(waitFor(light.screenSoundReady(), 1000));
}

} // namespace
} // namespace stelvane::voice
