/*
 * Checks the voice recorder, the voice message bubble and the helpers that format clocks,
 * problems, level bars and video tiles. Recorder tests move a fake clock by hand, so elapsed time
 * and the length limit come out exact. Bubble tests push playback states straight into the widget
 * with no phone behind it. The failed-play test instead goes the whole way: a click reaches a
 * player that throws, and the failure comes back as a toast. The video checks at the end are plain
 * calls on preview values, with no widgets.
 */
#include "stelvane_base/testing/marked_words.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/sms_records.h"
#include "quorvel_screens/recordings/voice_message.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"
#include "stelvane_voice/platform_channel.h"

#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

#include <gtest/gtest.h>

namespace quorvel::recordings {
namespace {

using std::chrono::milliseconds;

TEST(VoiceMessage, ClocksProblemsAndBars)
{
    EXPECT_EQ(voiceClock(milliseconds(7'000)), "0:07");
    // Part seconds are dropped, not rounded: 75,999 ms is 75 whole seconds, so 1:15 and not 1:16.
    EXPECT_EQ(voiceClock(milliseconds(75'999)), "1:15");
    EXPECT_EQ(voiceClock(milliseconds(720'000)), "12:00");
    EXPECT_EQ(voiceProblem(stelvane::voice::PlatformFailure(QStringLiteral("No microphone"))), "No microphone");
    EXPECT_EQ(voiceProblem(std::runtime_error("broken")), "broken");

    // 64 levels in a graph 52 wide: the newest 10, ending at the right edge.
    std::vector<double> levels(64, 0.0);
    levels.back() = 1.0;
    levels[levels.size() - 2] = 0.25;
    const auto bars = levelBars(levels, 52, 20);
    // Must be an ASSERT: front(), back() and bars[8] below are undefined on a shorter vector.
    ASSERT_EQ(bars.size(), 10u);
    EXPECT_EQ(bars.front().left(), 2);
    EXPECT_EQ(bars.back().right(), 52 - 2);
    EXPECT_EQ(bars.back().height(), 20);
    // Index 8 is the second newest of the ten bars, so it shows the 0.25 level: √0.25 = 0.5, and
    // half of the 20 height is 10.
    EXPECT_EQ(bars[8].height(), 10);   // √0.25
    EXPECT_EQ(bars.front().height(), 3); // silence still shows
    EXPECT_EQ(levelBars({2.0}, 100, 20).front().height(), 20); // clamped
}

TEST(VoiceMessage, RecorderStopsAtTheLimitAndSaysSo)
{
    stelvane::FakeClock clock;
    int discarded = 0, sent = 0;
    VoiceRecorder r(nullptr, VoiceRecorderSettings{.maxSeconds = 60, .onDiscard = [&] { ++discarded; }, .onSend = [&] { ++sent; }});
    EXPECT_EQ(r.statusLabel(), "Recording, 0:00");
    EXPECT_FALSE(r.line());
    clock.advance(30'000);
    EXPECT_EQ(r.elapsed(), milliseconds(30'000)); // the stopwatch, though the ticks ran late
    // 400 steps of 100 ms add 40 s to the first 30 s. The clock ends at 70 s, past the 60 s limit,
    // yet elapsed() must hold at exactly 60 s.
    for (int i = 0; i < 400; ++i)
        clock.advance(100);
    EXPECT_TRUE(r.full());
    EXPECT_EQ(r.elapsed(), milliseconds(60'000));
    EXPECT_EQ(r.statusLabel(), "Recording stopped at 1:00");
    EXPECT_EQ(r.line(), "That's as long as a voice message can be.");

    // The events go straight to the recorder, so no window or focus is needed. Both keys still
    // work once it is full, and a send does not block a later discard: each callback runs once.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&r, &enter);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&r, &escape);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(discarded, 1);

    // The shared clock already stands at 70 s here, but this recorder counts from its own start.
    // Its note holds the line only until it is full, when the limit sentence takes over.
    VoiceRecorder carrier(nullptr, VoiceRecorderSettings{.maxSeconds = 60, .note = QStringLiteral("Not encrypted"), .byCarrier = true});
    EXPECT_EQ(carrier.line(), "Not encrypted");
    clock.advance(12'300);
    // Ends the recording at 12.3 s, well short of maxSeconds; the 5 s that follow must not be
    // counted.
    carrier.fill(); // the phone said it is full
    clock.advance(5'000);
    EXPECT_EQ(carrier.elapsed(), milliseconds(12'300));
    EXPECT_EQ(carrier.line(), "That's as long as a voice message can be on your carrier.");
}

TEST(VoiceMessage, BubbleFollowsPlaybackOfItsOwnPart)
{
    VoiceBubble b(nullptr, 7, VoiceBubbleLook{Qt::white, Qt::black});
    EXPECT_EQ(b.words(), "Voice message");
    b.heard(VoicePlayback{7, milliseconds(3'000), milliseconds(12'000), true});
    EXPECT_TRUE(b.playing());
    EXPECT_EQ(b.words(), "0:03");
    // Position over length: 3,000 / 12,000 = 0.25.
    EXPECT_DOUBLE_EQ(b.progress(), 0.25);
    b.heard(VoicePlayback{7, milliseconds(4'000), milliseconds(12'000), false}); // paused
    EXPECT_TRUE(b.active());
    EXPECT_EQ(b.words(), "0:04");
    b.heard(VoicePlayback{9, milliseconds(1'000), milliseconds(5'000), true}); // another plays
    EXPECT_FALSE(b.active());
    // Once another part plays, the bubble shows its own length, learned from the earlier reports
    // (12 s), not the other part's 5 s.
    EXPECT_EQ(b.words(), "0:12");
    b.setPart(8); // reused: the old length goes
    EXPECT_EQ(b.words(), "Voice message");
    b.heard(VoicePlayback{8, milliseconds(1'000), milliseconds(5'000), true});
    EXPECT_EQ(b.accessibleName(), "Pause voice message");
    b.setPart(10); // reused while playing: it offers to play the new part
    EXPECT_FALSE(b.playing());
    EXPECT_EQ(b.accessibleName(), "Play voice message");
}

// A phone link whose voice player refuses to start.
class RefusingPlayer : public SmsCalls {
public:
    // The co_return makes this a coroutine, so the throw is stored in the task and surfaces where
    // the task is awaited, not at the call. Every other method answers with an invalid QVariant.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant) override
    {
        if (method == u"voicePlay")
            throw std::runtime_error("the player is busy");
        co_return QVariant();
    }
};

// The bubble's own words, and the toast of a play that failed, are looked
// up in the words table; the failure's sentence follows as it came.
TEST(VoiceMessage, BubbleWordsAndItsFailedPlayThroughTheWordsTable)
{
    // Words from the table come out inside ⟦⟧, so text outside the brackets is shown to have come
    // from elsewhere.
    const stelvane::testing::MarkedWords marked;
    // Declared before ui, so it is destroyed after it; the bubble is handed a raw pointer to this
    // object.
    Sms phone(std::make_shared<RefusingPlayer>());
    brisomar::testing::Themed ui;
    auto *holder = new QWidget;
    auto *col = new QVBoxLayout(holder);
    auto *bubble = new VoiceBubble(&phone, 7, VoiceBubbleLook{Qt::white, Qt::black});
    col->addWidget(bubble);
    col->addStretch(1);
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(holder));
    ui.window.resize(480, 320);
    ui.show();
    EXPECT_EQ(bubble->words(), QStringLiteral("⟦Voice message⟧"));
    EXPECT_EQ(bubble->accessibleName(), QStringLiteral("⟦Play voice message⟧"));
    QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->rect().center());
    // The toast may need the event loop to run before it appears. ASSERT stops the test on a
    // timeout, since the lines below dereference the optional.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return toasts->current().has_value(); }, 2000));
    EXPECT_EQ(toasts->current()->message, QStringLiteral("⟦Couldn't play it: ⟧the player is busy"));
    EXPECT_EQ(toasts->current()->tone, brisomar::BrisomarToastTone::danger);
    EXPECT_FALSE(bubble->playing());
}

} // namespace
} // namespace quorvel::recordings

#include "quorvel_screens/recordings/video_bubble.h"

namespace quorvel::recordings {
namespace {

TEST(VideoBubbleFacts, SizesAndFacts)
{
    VideoPreview hd;
    hd.videoWidth = 1280;
    hd.videoHeight = 720;
    hd.bytes = 2'345'678;
    // The facts read videoWidth and videoHeight, while the tile sizes below are set through width
    // and height.
    EXPECT_EQ(videoFacts(hd), "1280 × 720 · 2.3 MB");
    VideoPreview small;
    small.bytes = 999'001;
    // Kilobytes are rounded up: 999,001 / 1000 = 999.001 gives 1000, and the unit stays KB.
    EXPECT_EQ(videoFacts(small), "1000 KB");
    EXPECT_FALSE(videoFacts(VideoPreview{}));

    EXPECT_EQ(videoTileSize(std::nullopt, 1000), QSizeF(352, 198)); // 22rem at 16:9
    VideoPreview tall;
    tall.width = 720;
    tall.height = 1280;
    EXPECT_EQ(videoTileSize(tall, 300).width(), 186); // 0.62 of the limit when upright
    // The height follows from the narrowed width: 186 × 1280 / 720 = 330.67.
    EXPECT_NEAR(videoTileSize(tall, 300).height(), 330.67, 0.01);
    VideoPreview wide;
    wide.width = 4000;
    wide.height = 500;
    // At 8:1 a 352 wide tile would be only 44 high, so the 96 minimum applies.
    EXPECT_EQ(videoTileSize(wide, 352).height(), 96); // at least 6rem
}

} // namespace
} // namespace quorvel::recordings
