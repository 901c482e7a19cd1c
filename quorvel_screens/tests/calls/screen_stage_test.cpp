/*
 * Drives a call's stage widget inside a themed window and checks what a viewer sees and can press:
 * slider arithmetic, titles and waiting text, the hiding tool bar, and full screen. StageFixture
 * swaps in a recording full-screen hook, puts counters behind the callbacks and shows the stage,
 * so a test acts through tools or synthetic events and then reads state and counters. The hook
 * lives outside the fixture, so it is set before the stage is built and emptied when the fixture
 * goes.
 */
#include "quorvel_screens/kit/whole_window.h"
#include "quorvel_screens/calls/screen_stage.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_messaging/calls/screen_sound.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/gst/media_track.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::pumpUntil;

TEST(StageSliderValues, TapsAtTheEndsAndStepsClamp)
{
    struct Case {
        double x, width, value;
    };
    // The value is the tap's share of the width: 50 of 200 gives 0.25. Taps at -30 and 260 fall
    // outside the track and clamp to 0 and 1.
    for (const Case &c : {Case{0, 200, 0}, Case{200, 200, 1}, Case{-30, 200, 0}, Case{260, 200, 1}, Case{50, 200, 0.25}})
        EXPECT_DOUBLE_EQ(StageSlider::valueAt(c.x, c.width), c.value) << c.x;
    // 0.95 + 0.1 would be 1.05 and 0.05 - 0.1 would be -0.05; both stop exactly at the end of the
    // range.
    EXPECT_DOUBLE_EQ(StageSlider::stepped(0.95, 0.1), 1.0);
    EXPECT_DOUBLE_EQ(StageSlider::stepped(0.05, -0.1), 0.0);
    StageSlider slider(0.35, {});
    EXPECT_EQ(slider.accessibleName(), QStringLiteral("Loudness of this screen's sound"));
    EXPECT_EQ(slider.accessibleDescription(), QStringLiteral("35%"));
}

struct StageFixture {
    brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "dark"}}};
    ScreenStage *stage = nullptr;
    int backs = 0, pins = 0;
    // Full-screen requests in the order they came: true to enter, false to leave.
    std::vector<bool> fullAsked;
    explicit StageFixture(StageInputs in)
    {
        // The hook captures this fixture, so it must not outlive it; the destructor replaces it.
        kit::whole_window::setFullScreen([this](QPointer<QWidget>, bool on) -> QCoro::Task<void> {
            fullAsked.push_back(on);
            co_return;
        });
        in.onBack = [this] { ++backs; };
        in.onPin = [this] { ++pins; };
        // The inputs are moved into the stage here, so the callbacks have to be in place before
        // this line.
        stage = new ScreenStage(std::move(in));
        theme.setContent(stage);
        theme.resize(640, 400);
        theme.show();
    }
    // A destructor's body runs before the members are destroyed, so the hook is already empty when
    // the theme goes.
    ~StageFixture() { kit::whole_window::setFullScreen({}); }
    QString titleShown() const { return stage->findChild<QLabel *>(QStringLiteral("stage-title"))->toolTip(); }
};

TEST(ScreenStageShows, TitlesWaitingWordsAndWhichTools)
{
    struct Case {
        QString name;
        bool screen, stream;
        QString title, waiting;
        bool fullTool;
    };
    // A name with markup must come out literally, tags included. A stream replaces the waiting
    // text and brings the full-screen tool; without one, neither a screen nor a camera offers it.
    const std::vector<Case> cases = {
        {"You", true, false, "Your screen", "Waiting for You's screen…", false},
        {"<b>Bo</b>", true, true, "<b>Bo</b>'s screen", "", true},
        {"Cy", false, false, "Cy", "Waiting for Cy's video…", false},
    };
    for (const Case &c : cases) {
        StageInputs in;
        in.name = c.name;
        in.screen = c.screen;
        if (c.stream) {
            auto stream = std::make_shared<stelvane::voice::gst::MediaStream>();
            stream->id = QStringLiteral("s1");
            in.stream = stream;
        }
        StageFixture f(in);
        EXPECT_EQ(f.titleShown(), c.title);
        auto *waiting = f.stage->findChild<QLabel *>(QStringLiteral("stage-waiting"));
        // A missing label is read as an empty string, which is what the case with a stream
        // expects.
        EXPECT_EQ(waiting ? waiting->text() : QString(), c.waiting);
        EXPECT_EQ(f.stage->tool(QStringLiteral("stage-full")) != nullptr, c.fullTool);
        EXPECT_EQ(f.stage->tool(QStringLiteral("stage-sound")), nullptr) << "no sound for the user or a camera";
        ASSERT_NE(f.stage->tool(QStringLiteral("stage-pin")), nullptr);
    }
}

TEST(ScreenStageBar, HidesAfterTheQuietAndComesBackOnAMove)
{
    StageInputs in;
    in.name = QStringLiteral("Bo");
    StageFixture f(in);
    EXPECT_TRUE(f.stage->barShown());
    ASSERT_TRUE(f.stage->hideTimer()->isActive());
    // The interval is checked before the next line, because start(1) overwrites it. The short
    // restart spares the test the 2.5 second wait.
    EXPECT_EQ(f.stage->hideTimer()->interval(), 2500);
    f.stage->hideTimer()->start(1);
    ASSERT_TRUE(pumpUntil([&] { return !f.stage->barShown(); }, 2000));
    // A hidden bar takes no taps.
    EXPECT_TRUE(f.stage->findChild<QWidget *>(QStringLiteral("stage-bar"))->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseClick(f.stage->body(), Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_FALSE(f.stage->barShown()) << "a tap on the picture does not bring the bar";
    // No button is held, so this is a plain hover. sendEvent delivers it before returning, which
    // lets the bar be checked without pumping events.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 200), QPointF(200, 200), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.stage->body(), &move);
    EXPECT_TRUE(f.stage->barShown());
    EXPECT_TRUE(f.stage->hideTimer()->isActive());
}

TEST(ScreenStageFull, EscapeLeavesAndBackLeavesFirst)
{
    StageInputs in;
    in.name = QStringLiteral("Bo");
    auto stream = std::make_shared<stelvane::voice::gst::MediaStream>();
    stream->id = QStringLiteral("s1");
    in.stream = stream;
    StageFixture f(in);
    // Escape outside full screen must change nothing; this is the baseline for the Escape sent
    // later.
    QKeyEvent idle(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(f.stage, &idle);
    EXPECT_FALSE(f.stage->full());
    f.stage->tool(QStringLiteral("stage-full"))->activate();
    EXPECT_TRUE(f.stage->full());
    EXPECT_EQ(f.stage->body()->parentWidget(), f.stage->window()) << "lifted over the window";
    // The window grows into the full screen after the lift: the body follows it.
    f.stage->window()->resize(f.stage->window()->size() + QSize(120, 80));
    EXPECT_EQ(f.stage->body()->geometry(), f.stage->window()->rect());
    // The body now hangs under the window instead of the stage, yet tool() still has to find its
    // tools, and the same tool now offers the way out.
    ASSERT_NE(f.stage->tool(QStringLiteral("stage-full")), nullptr);
    EXPECT_EQ(f.stage->tool(QStringLiteral("stage-full"))->semanticLabel(), QStringLiteral("Leave full screen"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(f.stage->body(), &escape);
    EXPECT_FALSE(f.stage->full());
    EXPECT_EQ(f.stage->body()->parentWidget(), f.stage);
    // Escape ended full screen and put the body back under the stage without counting as a press
    // of Back.
    EXPECT_EQ(f.backs, 0);
    f.stage->tool(QStringLiteral("stage-full"))->activate();
    // One press of Back from full screen does both: it leaves full screen and reports back once.
    f.stage->tool(QStringLiteral("stage-back"))->activate();
    EXPECT_FALSE(f.stage->full());
    EXPECT_EQ(f.backs, 1);
    // The requests may arrive after the stage has changed its own state, so the test waits for
    // them. Two rounds of entering and leaving make four.
    ASSERT_TRUE(pumpUntil([&] { return f.fullAsked.size() == 4; }, 2000));
    EXPECT_EQ(f.fullAsked, (std::vector<bool>{true, false, true, false}));
}

} // namespace
} // namespace quorvel
