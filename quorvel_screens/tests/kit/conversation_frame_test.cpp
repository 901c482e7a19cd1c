/*
 * Lays out conversation frames in a themed test window and checks both widget geometry and painted
 * pixels. The first two tests build a frame directly and compare its margins with the dialup
 * chrome or the window's ground, in both layout directions. The last one switches the theme on a
 * live holder and follows a single label as it is reparented into the frame's well and back.
 */
#include "brisomar/tests/controls/controls_fixture.h"
#include "brisomar/src/components/retro_palette.h"
#include "quorvel_screens/kit/conversation_frame.h"
#include "quorvel_screens/kit/dialup.h"

#include <QLabel>

namespace quorvel::kit {
namespace {

using brisomar::testing::Themed;

// The frame's area as the window draws it.
QImage shotOf(Themed &ui, QWidget *w)
{
    // Grabbing the window rather than the widget lets areas the frame leaves unpainted show the
    // ground beneath. The crop uses widget coordinates as image pixels, so it relies on a device
    // pixel ratio of 1.
    const QImage whole = ui.window.grab().toImage();
    return whole.copy(QRect(w->mapTo(&ui.window, QPoint(0, 0)), w->size()));
}

TEST(KitConversationFrame, ChromeAroundTheWellUnlessABackdropShows)
{
    for (const bool backdrop : {false, true}) {
        Themed ui("light", 1, false, "dialup");
        auto *frame = ui.add(new ConversationFrame(new QLabel("Hello"), backdrop));
        frame->setFixedSize(200, 120);
        ui.show();
        const brisomar::DialupColors palette = brisomar::DialupColors::of(*ui.tokens());
        const QColor ground = ui.tokens()->color("brisomar-bg");
        // With equal colours the pixel checks below would pass whether or not the chrome was
        // painted.
        ASSERT_NE(palette.chrome.rgb(), ground.rgb()) << "the fixture cannot tell them apart";
        const QImage shot = shotOf(ui, frame);
        // Corners and the middle of each margin: chrome, or the ground below.
        const QColor want = backdrop ? ground : palette.chrome;
        for (const QPoint at : {QPoint(0, 0), QPoint(199, 119), QPoint(2, 60), QPoint(197, 60), QPoint(100, 1)})
            EXPECT_EQ(shot.pixelColor(at).rgb(), want.rgb()) << backdrop << " at " << at.x() << "," << at.y();
        // The well sits inside the margins, in its paper.
        EXPECT_EQ(frame->well()->geometry().topLeft() + frame->well()->parentWidget()->pos(), QPoint(6, 4));
        // Margins of 6 at each side and 4 above and below: 200 - 12 = 188 and 120 - 8 = 112.
        EXPECT_EQ(frame->well()->size(), QSize(188, 112));
        EXPECT_EQ(frame->child()->parentWidget(), frame->well());
        const auto *scope = frame->findChild<brisomar::BrisomarScope *>("conversation-parchment");
        ASSERT_TRUE(scope);
        EXPECT_TRUE(scope->tokens()->classes().contains("parchment"));
    }
}

TEST(KitConversationFrame, RightToLeftKeepsTheMarginsAtTheStartAndEnd)
{
    Themed ui("light", 1, false, "dialup");
    ui.window.setLayoutDirection(Qt::RightToLeft);
    auto *frame = ui.add(new ConversationFrame(new QLabel("שלום"), false));
    frame->setFixedSize(300, 100);
    ui.show();
    const QRect well(frame->well()->mapTo(frame, QPoint(0, 0)), frame->well()->size());
    EXPECT_EQ(well, QRect(6, 4, 288, 92));
    const QImage shot = shotOf(ui, frame);
    const QColor chrome = brisomar::DialupColors::of(*ui.tokens()).chrome;
    // The well covers x 6 to 293, so 296 falls in the right margin and 3 in the left.
    EXPECT_EQ(shot.pixelColor(296, 50).rgb(), chrome.rgb());
    EXPECT_EQ(shot.pixelColor(3, 50).rgb(), chrome.rgb());
}

} // namespace
} // namespace quorvel::kit

namespace quorvel::kit {
namespace {

// The lines go into the frame when the retro look comes and out again when it goes,
// the same widget throughout and shown each time.
TEST(KitFramedLines, FollowTheLookInAndOutOfTheFrame)
{
    Themed ui("light");
    auto *lines = new QLabel("Hello");
    auto *holder = ui.add(new FramedLines(lines));
    holder->setFixedSize(240, 120);
    ui.show();
    auto lookIs = [&](const QString &preset) {
        brisomar::TokenAttrs attrs{{"theme", "light"}, {"platform", "desktop"}};
        // Leaving the key out, rather than setting it empty, is how the look is switched off.
        if (!preset.isEmpty())
            attrs.insert("theme-preset", preset);
        ui.theme_->setAttrs(attrs);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    };
    EXPECT_FALSE(holder->frame());
    EXPECT_EQ(lines->parentWidget(), holder);
    lookIs("dialup");
    ASSERT_TRUE(holder->frame());
    EXPECT_EQ(lines->parentWidget(), holder->frame()->well());
    // Qt hides a widget when setParent moves it, so each move has to show the label again.
    EXPECT_TRUE(lines->isVisible());
    EXPECT_EQ(holder->frame()->well()->mapTo(holder, QPoint(0, 0)), QPoint(6, 4));
    lookIs({});
    EXPECT_FALSE(holder->frame());
    EXPECT_EQ(lines->parentWidget(), holder);
    EXPECT_TRUE(lines->isVisible());
    // Without a frame the label fills the whole holder, with no margins left over.
    EXPECT_EQ(lines->geometry(), QRect(0, 0, 240, 120));
    // A second entry shows that leaving the frame kept the label and holder fit for reuse.
    lookIs("dialup");
    ASSERT_TRUE(holder->frame());
    EXPECT_EQ(lines->parentWidget(), holder->frame()->well());
}

} // namespace
} // namespace quorvel::kit
