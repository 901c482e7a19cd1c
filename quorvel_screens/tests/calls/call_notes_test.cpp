/*
 * Checks two call widgets against the state objects they show, with no call running. Captions put
 * into CallCaptions come out as the panel's lines, and MovedAway makes the note appear and go. The
 * results are read straight after each change without pumping events, so both widgets must follow
 * their state at once.
 */
#include "quorvel_screens/calls/call_notes.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_messaging/calls/captions.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(CaptionsPanelLines, YouPartialDimmedAndMarkupAsItIs)
{
    CallCaptions captions;
    CaptionsPanel panel(&captions, nullptr);
    EXPECT_TRUE(panel.shownLines().isEmpty());
    EXPECT_EQ(panel.heightForWidth(400), 0) << "nothing said: no height";
    // The third argument marks the text as final, the fourth as the user's own, which is shown
    // under "You".
    captions._put(QStringLiteral("me"), QStringLiteral("hello there"), true, true);
    captions._put(QStringLiteral("p1"), QStringLiteral("<b>wait</b>"), false);
    ASSERT_EQ(panel.shownLines().size(), 2);
    EXPECT_EQ(panel.shownLines()[0], QStringLiteral("You  hello there"));
    EXPECT_EQ(panel.shownLines()[1], QStringLiteral("p1  <b>wait</b>"));
    // Runs parallel to shownLines(): one flag for each line, in the same order.
    EXPECT_EQ(panel.partial(), (QList<bool>{false, true}));
    // The partial line is replaced by its final form.
    captions._put(QStringLiteral("p1"), QStringLiteral("<b>wait</b> for me"), true);
    ASSERT_EQ(panel.shownLines().size(), 2);
    EXPECT_EQ(panel.shownLines()[1], QStringLiteral("p1  <b>wait</b> for me"));
    EXPECT_EQ(panel.partial(), (QList<bool>{false, false}));
    EXPECT_GT(panel.heightForWidth(400), 0);
}

TEST(CallMovedNoteShown, WhileTheNoticeHoldsACall)
{
    brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    MovedAway moved([](VoiceChannel) -> QCoro::Task<void> { co_return; });
    // The note wraps the page it lies over; note() is null whenever there is nothing to tell.
    auto *note = new CallMovedNote(&moved, new QWidget);
    theme.setContent(new brisomar::BrisomarToastProvider(note));
    theme.resize(500, 400);
    theme.show();
    EXPECT_EQ(note->note(), nullptr);
    moved.moved(VoiceChannel::ofGroup("g1", "Hikers"));
    ASSERT_NE(note->note(), nullptr);
    EXPECT_EQ(note->note()->objectName(), QStringLiteral("call-moved-note"));
    EXPECT_EQ(note->note()->y(), 8);
    moved.dismiss();
    EXPECT_EQ(note->note(), nullptr);
}

} // namespace
} // namespace quorvel
