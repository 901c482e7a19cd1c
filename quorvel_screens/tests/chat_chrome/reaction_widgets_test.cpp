/*
 * Drives the reaction widgets inside a themed window and checks what they lay out, announce, call
 * back and paint. Hovering is imitated by sending enter and leave events straight to a widget,
 * after which the tests wait in real time for the card. Expected sizes are worked out from the
 * theme's tokens, so they follow its rem and spacing and not fixed pixels. The window is shown
 * before positions are read, because they need a finished layout.
 */
#include "quorvel_screens/chat_chrome/reaction_widgets.h"

#include "brisomar/src/tokens/tokens.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_view/text_scale.h"

#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel::chat_chrome {
namespace {

// Starts a hover without moving the real pointer. QEnterEvent wants the same point three times: in
// the widget, in its window and on the screen.
void enter(QWidget *w) {
    QEnterEvent e(QPointF(2, 2), w->mapTo(w->window(), QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(w, &e);
}
// A leave event carries no position, so a plain QEvent will do.
void leave(QWidget *w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

TEST(ReactionChipsWidget, ChipsLabelsToggleAndTheAddChip) {
    brisomar::testing::Themed ui;
    QStringList toggled;
    int added = 0;
    // The co_return makes this a coroutine, as the toggle's type asks. It never suspends, so the
    // emoji is in the list as soon as the toggle has been called.
    auto toggle = [&](QString emoji) -> QCoro::Task<void> {
        toggled << emoji;
        co_return;
    };
    auto *chips = ui.add(new ReactionChips({{3, "👍", true}, {1, "😂", false}}, toggle, {}, [&] { ++added; }));
    ui.show();
    // Two reactions and the "+", which is there because an add callback was given.
    ASSERT_EQ(chips->chips().size(), 3);
    auto *mine = chips->findChild<QAbstractButton *>("reaction-chip-👍");
    auto *theirs = chips->findChild<QAbstractButton *>("reaction-chip-😂");
    auto *add = chips->findChild<QAbstractButton *>("reaction-chip-add");
    ASSERT_TRUE(mine && theirs && add);
    EXPECT_EQ(mine->accessibleName(), "👍 3, yours");
    EXPECT_EQ(theirs->accessibleName(), "😂 1");
    EXPECT_EQ(add->accessibleName(), "Add a reaction");
    EXPECT_EQ(mine->focusPolicy(), Qt::StrongFocus);
    // In order, the "+" last, one spacing step below the text above.
    EXPECT_LT(mine->x(), theirs->x());
    EXPECT_LT(theirs->x(), add->x());
    EXPECT_EQ(mine->y(), int(std::lround(ui.tokens()->space(1))));
    // At least 1.9 rem high, with one pixel allowed for rounding.
    EXPECT_GE(mine->height(), int(std::lround(1.9 * ui.tokens()->lenOf("1rem"))) - 1);
    QTest::mouseClick(theirs, Qt::LeftButton);
    // Space on a focused chip has to toggle it just as a click does. The list keeps the order of
    // input: 😂 by mouse, then 👍 by key.
    mine->setFocus();
    QTest::keyClick(mine, Qt::Key_Space);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(toggled, (QStringList{"😂", "👍"}));
    EXPECT_EQ(added, 1);

    // Narrow: the chips wrap onto lines of their own and the height grows.
    const int oneLine = chips->heightForWidth(600);
    // Room for the first chip and four pixels more, so the next chip has to wrap.
    const int narrow = mine->width() + 4;
    // The spacing step above the chips counts once, however many lines there are. Two lines are
    // therefore at least twice the one-line height less one step; the further 2 absorbs rounding.
    EXPECT_GT(chips->heightForWidth(narrow), 2 * oneLine - int(ui.tokens()->space(1)) - 2);

    // Without a toggle the chips cannot be tapped; without onAdd, no "+";
    // with no reactions nothing shows, "+" or not.
    ReactionChips still({{2, "🔥", false}});
    EXPECT_FALSE(still.findChild<QAbstractButton *>("reaction-chip-🔥")->isEnabled());
    EXPECT_FALSE(still.findChild<QAbstractButton *>("reaction-chip-add"));
    auto *none = ui.add(new ReactionChips({}, toggle, {}, [&] { ++added; }));
    ui.show();
    EXPECT_FALSE(none->isVisible());
    EXPECT_TRUE(none->chips().isEmpty());
}

TEST(ReactionWhoHoverWidget, ShowsAfterRestingAndNeverWithoutNames) {
    brisomar::testing::Themed ui;
    ui.add(new QWidget)->setFixedHeight(200); // room above for the card
    // No toggle is given, so these chips are disabled, and the hover has to work on them all the
    // same.
    auto *chips = ui.add(new ReactionChips({{2, "👍", false}, {1, "🎉", false}}, {},
                                           {{"👍", {"Ana", "Bo"}}, {"🎉", {}}}));
    ui.window.resize(400, 400);
    ui.show();
    auto *thumbs = chips->findChild<QWidget *>("reaction-chip-👍");
    auto *party = chips->findChild<QWidget *>("reaction-chip-🎉");
    // An emoji without names has no hover at all.
    EXPECT_FALSE(party->findChild<ReactionWhoHover *>());
    auto *hover = thumbs->findChild<ReactionWhoHover *>();
    ASSERT_TRUE(hover);
    // With no names for the emoji, attach returns null and leaves nothing to track.
    EXPECT_FALSE(ReactionWhoHover::attach(thumbs, {{"👍", {}}}));

    // Leaving before 500 ms shows nothing.
    enter(thumbs);
    // Entering only starts the wait; there is no card until it has run out.
    EXPECT_TRUE(hover->pending());
    QTest::qWait(200);
    leave(thumbs);
    EXPECT_FALSE(hover->pending());
    // 200 and 450 ms together pass the 500 ms rest, so a wait that went on after the leave would
    // have shown its card by now.
    QTest::qWait(450);
    EXPECT_FALSE(hover->card());

    enter(thumbs);
    // The extra 150 ms leaves room for a timer that fires late.
    QTest::qWait(ReactionWhoHover::kRestMs + 150);
    ASSERT_TRUE(hover->card());
    WhoCard *card = hover->card();
    EXPECT_TRUE(card->isVisible());
    // If the card took mouse events, it could draw the pointer off the chip and so end the hover
    // that shows it.
    EXPECT_TRUE(card->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The chips were given lists for two emoji, but a chip's card holds just the entry for its
    // own.
    EXPECT_EQ(card->entries().size(), 1u);
    EXPECT_EQ(card->entries()[0].names, (QStringList{"Ana", "Bo"}));
    // Above the chip, centred on it.
    const QPoint chipTop = thumbs->mapTo(thumbs->window(), QPoint(thumbs->width() / 2, 0));
    EXPECT_LE(card->geometry().bottom(), chipTop.y());
    leave(thumbs);
    // The card goes at once on leaving, with no delay to wait out.
    EXPECT_FALSE(hover->card());
}

TEST(ReactionWhoHoverWidget, AShownCardGrowsWithTheTextSize) {
    brisomar::testing::Themed ui;
    ui.add(new QWidget)->setFixedHeight(200); // room above for the card
    auto *chips = ui.add(new ReactionChips({{2, "👍", false}}, {}, {{"👍", {"Ana", "Bo", "Chiara", "Dmitri"}}}));
    ui.window.resize(400, 400);
    // Sets a known starting scale before the first layout, so that the later 1.5 is measured
    // against 1.
    stelvane::view::setTextScale(&ui.window, 1);
    ui.show();
    auto *thumbs = chips->findChild<QWidget *>("reaction-chip-👍");
    auto *hover = thumbs->findChild<ReactionWhoHover *>();
    ASSERT_TRUE(hover);
    enter(thumbs);
    QTest::qWait(ReactionWhoHover::kRestMs + 150);
    ASSERT_TRUE(hover->card());
    WhoCard *card = hover->card();
    // Copied now, because the same card is resized in place and the old size would be lost.
    const QSize before = card->size();
    stelvane::view::setTextScale(&ui.window, 1.5);
    // Delivers the events posted by the change of scale, so the card has its new size before it is
    // measured.
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(card->height(), before.height());
    EXPECT_EQ(card->size(), card->sizeHint());
    // Still above the chip.
    const QPoint chipTop = thumbs->mapTo(card->parentWidget(), QPoint(thumbs->width() / 2, 0));
    // The chip's top was mapped into the card's parent because geometry() is in the parent's
    // coordinates. A card that grew downwards from a fixed top would fail here.
    EXPECT_LE(card->geometry().bottom(), chipTop.y());
}

TEST(ReactionStickersWidget, StickersLabelRoomAndSharedWho) {
    brisomar::testing::Themed ui;
    // lastCount is how many reactions the last sticker stands for, and belowRem is the room under
    // the bubble in rem.
    struct Case {
        std::vector<StickerReaction> reactions;
        int stickers;
        int lastCount;
        const char *label;
        double belowRem;
    };
    // Ten of one emoji give eight stickers: seven stand for one each and the last for the other
    // three. Three stickers need no more room below than one does, while eight need 1.5 rem.
    const Case cases[] = {
        {{{1, "👍"}}, 1, 1, "1 reaction: 👍", 0.95},
        {{{10, "👍"}}, 8, 3, "10 reactions: 👍", 1.5},
        {{{1, "👍"}, {1, "❤️"}, {1, "😂"}}, 3, 1, "3 reactions: 👍 ❤️ 😂", 0.95},
    };
    const double rem = ui.tokens()->lenOf("1rem");
    for (const Case &c : cases) {
        auto *bubble = new QLabel("A bubble");
        bubble->setMinimumSize(200, 40);
        int taps = 0;
        auto *area = ui.add(new ReactionStickers(bubble, c.reactions, "msg-1", [&] { ++taps; },
                                                 {{"👍", {"Ana"}}, {"❤️", {"Bo"}}}));
        ui.show();
        ASSERT_EQ(area->stickers().size(), c.stickers) << c.label;
        EXPECT_EQ(area->stickers().back()->sticker().count, c.lastCount) << c.label;
        EXPECT_EQ(area->accessibleName(), QString::fromUtf8(c.label));
        // The label sits on the area as a whole, so a screen reader does not hear the reactions
        // again from a sticker.
        EXPECT_TRUE(area->stickers().front()->accessibleName().isEmpty());
        EXPECT_EQ(area->below(), int(std::lround(c.belowRem * rem))) << c.label;
        // The full height has three parts: the bubble, the room below it, and the overhang.
        EXPECT_EQ(area->sizeHint().height(), bubble->sizeHint().height() + area->below() + area->overhang());
        // The bubble keeps its own height at the top; every sticker stands
        // inside the widget, so none is cut.
        area->resize(area->sizeHint());
        EXPECT_EQ(area->child()->height(), bubble->sizeHint().height());
        for (ReactionSticker *s : area->stickers())
            EXPECT_TRUE(area->rect().contains(s->geometry())) << c.label;
        // Every sticker shows the whole list of who reacted.
        auto *hover = area->stickers().front()->findChild<ReactionWhoHover *>();
        ASSERT_TRUE(hover);
        // A tap on a sticker reaches the callback given to the area, once.
        QTest::mouseClick(area->stickers().back(), Qt::LeftButton);
        EXPECT_EQ(taps, 1);
        // The callback refers to taps, which ends with this pass of the loop, so the area must not
        // outlive it. Deleting it also clears the window for the next case.
        delete area;
    }
    // No reactions: just the bubble, no room below, no label.
    auto *bubble = new QLabel("Plain");
    ReactionStickers plain(bubble, {}, "msg-2");
    EXPECT_TRUE(plain.stickers().isEmpty());
    EXPECT_EQ(plain.below(), 0);
    EXPECT_EQ(plain.child(), bubble);
    // Without names on any emoji, no hover card.
    ReactionStickers nameless(new QLabel("x"), {{2, "👍"}}, "msg-3");
    EXPECT_FALSE(nameless.stickers().front()->findChild<ReactionWhoHover *>());
}

// A sticker standing for three: its "+2" lies on the third paper over the
// emoji's bottom end corner, standing 0.35 rem out past the end and 0.1 rem
// below the emoji's line (1.1 times its 1.5 rem), right to left too.
TEST(ReactionStickersWidget, TheCountLiesOverTheEmojisBottomEndCorner) {
    for (const bool rtl : {false, true}) {
        brisomar::testing::Themed ui;
        auto *s = ui.add(new ReactionSticker({QStringLiteral("👍"), 3}, StickerPlace{}));
        s->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        ui.show();
        const double rem = ui.tokens()->lenOf(QStringLiteral("1rem"));
        const double side = 1.5 * rem;
        // Leaves space for the badge, which reaches past the emoji. From the centre the widget
        // extends 1.425 rem each way, while the badge ends at 1.1 rem sideways and 0.925 rem down.
        s->setFixedSize(int(std::ceil(1.9 * side)), int(std::ceil(1.9 * side)));
        QCoreApplication::processEvents();
        QImage shot = s->grab().toImage();
        shot.setDevicePixelRatio(1);
        const QColor paper3 = ui.tokens()->color(QStringLiteral("app-paper-3"));
        // Grows to enclose every pixel that has exactly the paper's colour. Blended edge pixels do
        // not match, which is one reason for the tolerance of 1.5 below.
        QRect badge;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y).rgb() == paper3.rgb())
                    badge |= QRect(x, y, 1, 1);
        ASSERT_FALSE(badge.isEmpty()) << "no badge on the third paper";
        const QPointF centre = QRectF(s->rect()).center();
        // The end side is the right edge, or the left edge when right to left. QRect::right() is
        // the last column inside the rectangle, so the edge itself lies one further; bottom()
        // works the same way.
        const double end = rtl ? centre.x() - badge.left() : badge.right() + 1 - centre.x();
        // Half the emoji is 0.75 rem, and 0.35 more makes 1.1 rem; at 16 pixels to the rem that is
        // 17.6 pixels.
        EXPECT_NEAR(end, side / 2 + 0.35 * rem, 1.5) << rtl;
        EXPECT_NEAR(badge.bottom() + 1 - centre.y(), 1.1 * side / 2 + 0.1 * rem, 1.5) << rtl;
    }
}

} // namespace
} // namespace quorvel::chat_chrome
