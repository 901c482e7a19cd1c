/*
 * Posts toasts through the controller that BrisomarToast::of finds from a widget, then watches the
 * provider that wraps that widget. A request becomes an entry with a rising id. current() is the
 * entry still showing, while entries() also holds one that is on its way out, so a dismissed toast
 * leaves the first before the second. Time comes from the window's clock, which moves when a test
 * advances it, and exits finish in pumped frames or in settle(). Checks on size, position and
 * clicks therefore follow a settle(). The ToastCard tests look at the card itself: its wrapping,
 * its height and its focus ring.
 */
#include "brisomar/src/components/panel_accessibility.h"
#include "brisomar/src/components/toast.h"
#include "overlay_fixture.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace brisomar;
using brisomar::testing::ThemedWindow;

namespace {

// A shown window, 480 by 360, whose provider wraps the button that the tests post from. The window
// is declared first because the constructor body adds the provider to its column. The flag goes
// straight to the window and turns on reduced motion.
struct ToastFixture {
    ThemedWindow w;
    BrisomarToastProvider *provider;
    QPushButton *inside;

    explicit ToastFixture(bool reduced = false) : w(QStringLiteral("light"), QSize(480, 360), reduced) {
        inside = new QPushButton("Save");
        provider = new BrisomarToastProvider(inside);
        w.column->addWidget(provider);
        w.show();
    }
};

// Builds a new fixture per tone, so the ids start again at 1 in each round. The interval is
// checked twice: as the number the provider reports and as the moment the toast goes. For success
// that means showing at 3499 ms and gone at 3500.
TEST(Toast, EachToneStaysItsTimeAndTheFirstIdIsOne) {
    const struct {
        BrisomarToastTone tone;
        int ms;
    } cases[] = {{BrisomarToastTone::neutral, 4500}, {BrisomarToastTone::info, 4500}, {BrisomarToastTone::success, 3500},
                 {BrisomarToastTone::warning, 4500}, {BrisomarToastTone::danger, 7000}};
    for (const auto &c : cases) {
        ToastFixture f;
        BrisomarToast::of(f.inside).toast("Saved", std::nullopt, c.tone);
        ASSERT_TRUE(f.provider->current());
        EXPECT_EQ(f.provider->current()->id, 1);
        EXPECT_EQ(f.provider->timerInterval(), c.ms);
        f.w.clock->advance(c.ms - 1);
        EXPECT_TRUE(f.provider->current()) << toString(c.tone).toStdString();
        f.w.clock->advance(1);
        EXPECT_FALSE(f.provider->current()) << toString(c.tone).toStdString();
        // The toast stopped being current one line up, but its entry stays until the exit has run,
        // so the list is read after settling.
        f.w.settle();
        EXPECT_TRUE(f.provider->entries().empty());
    }
}

// Posts a 7000 ms toast at 0 and a 3500 ms one at 1000. The second must go at 4500, which is 1000
// + 2400 + 1100 on the clock.
TEST(Toast, ANewToastReplacesTheOneOnScreen) {
    ToastFixture f;
    auto &c = BrisomarToast::of(f.inside);
    c.toast("First", std::nullopt, BrisomarToastTone::danger);
    f.w.clock->advance(1000);
    c.toast("Second", std::nullopt, BrisomarToastTone::success);
    ASSERT_EQ(f.provider->entries().size(), 2u);
    // Entries stand in posting order. The replaced toast stays in front as a leaving entry, so
    // index 0 is not necessarily the toast on screen; current() is the way to ask for that.
    EXPECT_FALSE(f.provider->entries()[0].showing);
    EXPECT_TRUE(f.provider->entries()[1].showing);
    EXPECT_EQ(f.provider->entries()[1].id, 2);
    EXPECT_EQ(f.provider->timerInterval(), 3500); // a fresh timer with its own tone's time
    // The first's timer would have fired at 7000: it does nothing.
    f.w.clock->advance(2400);
    stelvane::view::pumpFrames();
    ASSERT_TRUE(f.provider->current());
    EXPECT_EQ(f.provider->current()->id, 2);
    EXPECT_EQ(f.provider->entries().size(), 1u); // the first left once its exit ended
    f.w.clock->advance(1100);
    EXPECT_FALSE(f.provider->current());
    f.provider->dismiss(); // no showing toast: nothing happens
    EXPECT_FALSE(f.provider->timerActive());
}

// Posts from inside a frame callback. The provider must not change its entries while the frame
// runs, so the callback still counts one, and the second toast is in place by the time
// pumpFrames() returns.
TEST(Toast, ARequestDuringAFrameWaitsForItsEnd) {
    ToastFixture f;
    BrisomarToast::of(f.inside).toast("One");
    // Starts at -1, a count no list can have, so a callback that did not run cannot pass for one
    // that saw an entry.
    int seenDuring = -1;
    QObject ctx;
    stelvane::view::FrameScheduler::instance().addFrameCallback(&ctx, [&](qint64) {
        BrisomarToast::of(f.inside).toast("Two");
        seenDuring = int(f.provider->entries().size());
    });
    stelvane::view::pumpFrames();
    EXPECT_EQ(seenDuring, 1);
    ASSERT_TRUE(f.provider->current());
    EXPECT_EQ(f.provider->current()->message, "Two");
    EXPECT_EQ(f.provider->current()->id, 2);
}

// Closes three toasts in a row on one provider: by the action, by the dismiss button and by a
// click on the card. Ids go on counting after a dismissal, hence itemFor(1), (2) and (3).
TEST(Toast, BodyDismissAndActionDismiss) {
    ToastFixture f;
    auto &c = BrisomarToast::of(f.inside);
    int undone = 0;
    c.toast("Message deleted", BrisomarToastAction{"Undo", [&] { ++undone; }});
    // Lets the entrance end, so the buttons are at rest where the click lands.
    f.w.settle(300);
    ToastItem *item = f.provider->itemFor(1);
    ASSERT_TRUE(item);
    EXPECT_NEAR(item->visibility(), 1, 0.01);
    f.w.click(item->toast()->actionButton());
    // The action runs its callback once and also closes the toast; the callback does not have to
    // dismiss it.
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(f.provider->current());

    c.toast("Copied");
    f.w.settle(300);
    f.w.click(f.provider->itemFor(2)->toast()->dismissButton());
    EXPECT_FALSE(f.provider->current());

    c.toast("Copied again");
    f.w.settle(300);
    BrisomarToast *card = f.provider->itemFor(3)->toast();
    // Aims 8 pixels in from the left edge at half height, and sends the click to the card rather
    // than to one of its buttons.
    f.w.click(card, QPoint(8, card->height() / 2));
    EXPECT_FALSE(f.provider->current());
}

TEST(Toast, ReducedMotionLeavesRightAfterTheNextFrame) {
    ToastFixture f(true);
    auto &c = BrisomarToast::of(f.inside);
    c.toast("Saved");
    // Read straight after posting, with no frame pumped: the exact 1 holds because the toast
    // starts in its final pose.
    EXPECT_EQ(f.provider->itemFor(1)->visibility(), 1); // no slide
    EXPECT_EQ(f.provider->itemFor(1)->pose().shift, QPointF(0, 0));
    f.provider->dismiss();
    // Even without motion, dismiss() does not remove the entry on the spot. Code that reads
    // entries() right after it still finds the toast, until the next frame.
    EXPECT_EQ(f.provider->entries().size(), 1u);
    stelvane::view::pumpFrames();
    EXPECT_TRUE(f.provider->entries().empty());
}

// of() returns a reference even where no provider is above the widget, so callers need no null
// test. hasProvider() tells the two cases apart, and a post to such a controller must not throw.
TEST(Toast, OutsideAProviderItLogsAndDoesNothing) {
    ThemedWindow w;
    auto *lonely = new QPushButton("x");
    w.column->addWidget(lonely);
    w.show();
    BrisomarToastController &c = BrisomarToast::of(lonely);
    EXPECT_FALSE(c.hasProvider());
    EXPECT_NO_THROW(c.toast("Nobody hears this"));
}

// The message goes through as typed: the tags appear as characters on the label, and the same
// string is the accessible name.
TEST(Toast, TextsArePlainAndTheToastIsAnnouncedAboveTheKeyboard) {
    ToastFixture f;
    BrisomarToast::of(f.inside).toast("<b>relay</b> says hi", std::nullopt, BrisomarToastTone::warning);
    f.w.settle(300);
    BrisomarToast *card = f.provider->itemFor(1)->toast();
    EXPECT_EQ(card->message()->textFormat(), Qt::PlainText);
    EXPECT_EQ(card->message()->text(), "<b>relay</b> says hi");
    EXPECT_EQ(accessibleRoleOf(card), QAccessible::Notification);
    EXPECT_EQ(card->accessibleName(), "<b>relay</b> says hi");
    EXPECT_EQ(card->dismissButton()->accessibleName(), "Dismiss");
    const QWidget *holder = f.provider->itemFor(1)->parentWidget();
    // QRect::bottom() is top + height - 1, which is where the last -1 comes from: 360 - 24 - 1 =
    // 335.
    const int bottom = holder->geometry().bottom();
    EXPECT_EQ(bottom, 360 - 24 - 1); // spacing step 6 from the bottom
    // The inset adds to the spacing instead of replacing it, and the holder moves at once, with no
    // settle between: 360 - 24 - 200 - 1 = 135.
    f.provider->setBottomInset(200);
    EXPECT_EQ(holder->geometry().bottom(), 360 - 24 - 200 - 1);
}

// A long text wraps inside the card's widest; the card's place is no wider
// than the card, and tall enough for every line.
TEST(Toast, ALongTextWrapsInsideTheWidestCard) {
    ThemedWindow w(QStringLiteral("light"), QSize(900, 360));
    auto *inside = new QPushButton("Save");
    auto *provider = new BrisomarToastProvider(inside);
    w.column->addWidget(provider);
    w.show();
    BrisomarToast::of(inside).toast(
        "Plugins haven't been read on this device yet. Try again in a moment, or open the plugins page first.",
        std::nullopt, BrisomarToastTone::danger);
    w.settle(300);
    BrisomarToast *card = provider->itemFor(1)->toast();
    const QWidget *holder = provider->itemFor(1)->parentWidget();
    EXPECT_LE(holder->width(), card->maximumWidth());
    EXPECT_EQ(card->width(), holder->width());
    QLabel *message = card->message();
    // heightForWidth() gives the height the wrapped text needs at the label's present width. A
    // lower label would cut off the last lines.
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    EXPECT_LE(card->geometry().bottom(), holder->height() - 1);
}

} // namespace

namespace {

// Repeats the check at three window widths, since the wrapping depends on the room left beside the
// action and dismiss buttons.
TEST(ToastCard, AWrappedMessageShowsEveryLineInsideTheCard) {
    for (const int width : {240, 300, 480}) {
        ThemedWindow w(QStringLiteral("light"), QSize(width, 360));
        auto *inside = new QPushButton("Save");
        auto *provider = new BrisomarToastProvider(inside);
        w.column->addWidget(provider);
        w.show();
        BrisomarToast::of(inside).toast("Message could not be sent to the whole group", BrisomarToastAction{"Retry", [] {}},
                                        BrisomarToastTone::danger);
        w.settle();
        const auto cards = w.theme->findChildren<BrisomarToast *>();
        ASSERT_EQ(cards.size(), 1) << width;
        BrisomarToast *card = cards[0];
        auto *message = card->findChild<QLabel *>();
        ASSERT_TRUE(message);
        // Measures the text apart from the label's own size hint: wrapped at the label's real
        // width, in a box 10000 high so that the height is not the limit.
        const QRect text = message->fontMetrics().boundingRect(QRect(0, 0, message->width(), 10000), Qt::TextWordWrap,
                                                               message->text());
        EXPECT_LE(text.height(), message->height()) << width;
        EXPECT_TRUE(card->rect().contains(message->geometry())) << width;
        EXPECT_GE(card->height(), card->heightForWidth(card->width())) << width;
    }
}

// Puts cards straight into a page's column, with no provider, so their size comes from the page's
// layout.
TEST(ToastCard, ACardInAPageTakesOneLineWhenItFitsAndEveryLineWhenItWraps) {
    ThemedWindow w(QStringLiteral("light"), QSize(520, 420));
    auto *shortCard = new BrisomarToast(BrisomarToastTone::danger, "Message could not be sent", BrisomarToastAction{"Retry", [] {}}, [] {});
    auto *longCard = new BrisomarToast(BrisomarToastTone::warning,
                                       "The relay is slow today, and the messages you send wait until it answers again", std::nullopt, [] {});
    // An aligned widget is not stretched across its cell, so the card's own preferred width
    // counts. The stretch added below takes up the spare height, which would otherwise be shared
    // out to the cards.
    w.column->addWidget(shortCard, 0, Qt::AlignHCenter);
    w.column->addWidget(longCard, 0, Qt::AlignHCenter);
    w.column->addStretch(1);
    w.show();
    shortCard->restyle();
    longCard->restyle();
    w.settle();
    for (BrisomarToast *card : {shortCard, longCard}) {
        auto *message = card->findChild<QLabel *>();
        ASSERT_TRUE(message);
        const QRect text = message->fontMetrics().boundingRect(QRect(0, 0, message->width(), 10000), Qt::TextWordWrap,
                                                               message->text());
        EXPECT_LE(text.height(), message->height()) << message->text().toStdString();
        EXPECT_TRUE(card->rect().contains(message->geometry())) << message->text().toStdString();
    }
    auto *one = shortCard->findChild<QLabel *>();
    // horizontalAdvance() is the width of the text on a single line, so a label at least that wide
    // has no need to wrap.
    EXPECT_GE(one->width(), one->fontMetrics().horizontalAdvance(one->text())) << "one line where it fits";
}

// Draws a widget into an image for comparison. The fill is needed because a new QImage holds
// undefined pixels, which would make two equal drawings differ.
QImage shotOf(QWidget *w) {
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w->render(&image);
    return image;
}

TEST(ToastCard, TheDismissCrossWearsItsRingOnlyWhenTheKeyboardBroughtTheFocus) {
    ThemedWindow w;
    auto *card = new BrisomarToast(BrisomarToastTone::success, "Saved", std::nullopt, [] {});
    auto *other = new QPushButton("Other");
    w.column->addWidget(card, 0, Qt::AlignHCenter);
    w.column->addWidget(other);
    w.show();
    other->setFocus();
    ToastButton *cross = card->dismissButton();
    // The reference shot is taken while the other button has the focus, so it holds no ring of any
    // kind.
    const QImage plain = shotOf(cross);
    cross->setFocus(Qt::OtherFocusReason);
    // Without this, a focus request that did not take effect would leave the cross plain and the
    // next check would pass for nothing.
    ASSERT_TRUE(cross->hasFocus());
    EXPECT_EQ(shotOf(cross), plain) << "focused by the program";
    // Focus moves away before each new try, because setFocus() on a widget that already has it
    // brings no new focus event and so no new reason.
    other->setFocus(Qt::MouseFocusReason);
    cross->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(shotOf(cross), plain) << "focused by a click";
    other->setFocus(Qt::TabFocusReason);
    cross->setFocus(Qt::TabFocusReason);
    EXPECT_NE(shotOf(cross), plain) << "focused by Tab";
}

} // namespace
