/*
 * Builds message lines, quotes, avatars, dial-up parts and title bars inside a Themed window and
 * reads their geometry, texts and callbacks back. Widgets are added first, ui.show() lays them
 * out, and only then are sizes and positions compared with values worked out from the same theme
 * tokens. Size and colour rules that need no window are called directly as static or free
 * functions. The last test drives whole-window mode through an asynchronous handler and the shared
 * window_chrome::covered() value, so it has to put both back before it ends.
 */
#include "brisomar/tests/controls/controls_fixture.h"
#include "brisomar/src/components/page_frame.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/resource_packs.h"
#include "quorvel_screens/kit/flat_line.h"
#include "quorvel_screens/kit/title_bar.h"
#include "quorvel_screens/kit/whole_window.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"

#include <QBuffer>
#include <QLabel>

namespace quorvel::kit {
namespace {

using brisomar::testing::Themed;

// Stands in for a message body; it ignores the parent and the width it is offered, as the tests
// here look at the line around the body.
QWidget *linesBody(QWidget *, double) { return new QLabel("Hello there"); }

TEST(KitFlatLine, InsetsAndMeasures) {
    Themed ui;
    const auto t = ui.tokens();
    const double s1 = t->space(1), s2 = t->space(2), s3 = t->space(3);
    // Insets run left, top, right, bottom. The room above a group moves with the highlight: a
    // plain first line has s3 inside its top inset and no margin, while a highlighted one has s1
    // inside and s2 outside, so its coloured ground does not reach into the gap.
    struct Case {
        bool highlighted, starts;
        QMarginsF inset;
        double above;
    };
    for (const Case &c : {Case{false, true, {s1, s3, s1, 0}, 0}, Case{false, false, {s1, 2, s1, 0}, 0},
                          Case{true, true, {s1, s1, s1, s1}, s2}, Case{true, false, {s1, 2, s1, 2}, 0}}) {
        EXPECT_EQ(FlatLine::insetOf(*t, c.highlighted, c.starts), c.inset) << c.highlighted << c.starts;
        EXPECT_DOUBLE_EQ(FlatLine::marginAbove(*t, c.highlighted, c.starts), c.above);
    }
    EXPECT_DOUBLE_EQ(FlatLine::faceSize(*t), t->lenOf("2.5rem"));
    EXPECT_DOUBLE_EQ(FlatLine::wordsLeft(*t), t->lenOf("2.5rem") + t->space(4));
    // The body is as wide as the window leaves, at most 34 rem.
    EXPECT_DOUBLE_EQ(FlatLine::bodyWidthOf(*t, 400), 400 - (t->lenOf("2.5rem") + s3) - t->space(6));
    // A window of 4000 leaves far more than 34 rem after the face, gaps and end room are taken
    // off, so the cap decides; at 400 the subtraction does.
    EXPECT_DOUBLE_EQ(FlatLine::bodyWidthOf(*t, 4000), t->lenOf("34rem"));
}

TEST(KitFlatLine, OnlyTheFirstLineOfAGroupHasFaceAndHead) {
    Themed ui;
    int people = 0, menus = 0;
    FlatLineFields first;
    first.name = "Ada";
    first.time = QDateTime::currentDateTime();
    first.startsGroup = true;
    // A maker, not a widget, so that the copied fields below can give a second line a face of its
    // own; one widget could not stand in two lines.
    first.face = [](double size) { return new Avatar({{"a1", "Ada", {}}}, size); };
    first.body = linesBody;
    first.onPerson = [&] { ++people; };
    first.onMessageMenu = [&] { ++menus; };
    first.onAddReaction = [] {};
    // The copy keeps the name, time and face maker, so a missing head or avatar on the second line
    // can only come from startsGroup being false.
    FlatLineFields next = first;
    next.startsGroup = false;
    next.reactions = {{2, "👍", true}};
    auto *a = ui.add(new FlatLine(first));
    auto *b = ui.add(new FlatLine(next));
    ui.show();
    ASSERT_TRUE(a->head());
    EXPECT_EQ(a->head()->objectName(), "flat-line-head");
    EXPECT_TRUE(a->faceColumn()->findChild<Avatar *>());
    EXPECT_FALSE(b->head());
    EXPECT_FALSE(b->faceColumn()->findChild<Avatar *>());
    EXPECT_EQ(b->faceColumn()->width(), a->faceColumn()->width()); // the column keeps its width
    EXPECT_EQ(b->layout()->contentsMargins().top(), 2);
    // No reactions: no chips and no "+", even with an add handler.
    EXPECT_FALSE(a->chips());
    ASSERT_TRUE(b->chips());
    EXPECT_TRUE(b->chips()->findChild<QWidget *>("reaction-add"));
    // The name opens the sender; a right click opens the message menu.
    auto *name = a->findChild<QLabel *>("flat-line-name");
    QTest::mouseClick(name, Qt::LeftButton);
    EXPECT_EQ(people, 1);
    // Sent straight to the line with sendEvent, which returns after delivery, so the count can be
    // read at once.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), a->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(a, &menu);
    EXPECT_EQ(menus, 1);
}

TEST(KitFlatLine, QuoteBarSitsOnTheStartEdge) {
    const QRectF box(0, 0, 100, 20);
    // The last argument is right to left. In a box 100 wide the 3 px bar covers 0 to 3, or 97 to
    // 100 when turned round.
    EXPECT_DOUBLE_EQ(QuoteGround::barPath(box, 4, false).boundingRect().left(), 0);
    EXPECT_DOUBLE_EQ(QuoteGround::barPath(box, 4, false).boundingRect().width(), 3);
    EXPECT_DOUBLE_EQ(QuoteGround::barPath(box, 4, true).boundingRect().left(), 97); // right-to-left: the right edge
    // A box narrower than the bar limits it: 2 wide gives a bar of 2, not 3.
    EXPECT_DOUBLE_EQ(QuoteGround::barPath(QRectF(0, 0, 2, 20), 4, false).boundingRect().width(), 2);
    Themed ui;
    auto *empty = ui.add(new FlatQuote({}, {}, QColor(Qt::black)));
    auto *full = ui.add(new FlatQuote("Ada", "A long quoted text", QColor(Qt::black)));
    ui.show();
    // With neither a name nor a text the quote makes no labels at all, rather than empty ones that
    // would take up room.
    EXPECT_FALSE(empty->findChild<QLabel *>());
    EXPECT_EQ(full->findChildren<QLabel *>().size(), 2);
    // The content clears the bar: inner start + 3.
    EXPECT_EQ(full->ground()->layout()->contentsMargins().left(), int(std::round(ui.tokens()->space(2) + 3)));
}

TEST(KitFlatLine, HeldAndEditedMarks) {
    QFont style;
    style.setPixelSize(20);
    style.setWeight(QFont::Bold);
    const auto held = flat_line::heldMark(style, QColor(0, 0, 0));
    EXPECT_EQ(held.text, "  (held for review)");
    // 15.6 rounds up to 16. The bold weight of the style is dropped as well, so the mark stays
    // quieter than the words it follows.
    EXPECT_EQ(held.font.pixelSize(), 16); // 20 × 0.78
    EXPECT_EQ(held.font.weight(), QFont::Normal);
    EXPECT_NEAR(held.color.alphaF(), 0.55, 0.01);
    EXPECT_EQ(flat_line::editedMark(style, Qt::black).text, "  (edited)");
    // A default QFont is sized in points and then reports -1 as its pixel size, so either unit
    // counts as long as the mark has a real size.
    EXPECT_EQ(flat_line::heldMark(QFont(), Qt::black).font.pointSizeF() > 0 ||
                  flat_line::heldMark(QFont(), Qt::black).font.pixelSize() > 0,
              true);
    int taps = 0;
    std::unique_ptr<QWidget> tap(flat_line::editedMark(style, Qt::black, "edited-1", [&] { ++taps; }));
    EXPECT_EQ(tap->objectName(), "edited-1");
    // The mark is never shown or laid out, so it gets a size by hand to put the click at (50, 10)
    // inside it.
    tap->resize(100, 20);
    QTest::mouseClick(tap.get(), Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(taps, 1);
}

TEST(KitFlatLine, PicturesThatAreNotBase64FallBackToTheAvatar) {
    Themed ui;
    EXPECT_EQ(flat_line::pictureOfSpace(&ui.window, "", 40), nullptr);
    EXPECT_EQ(flat_line::faceOfPicture(&ui.window, "not base64 !!", 40), nullptr);
    std::unique_ptr<QWidget> face(flat_line::spaceFace(&ui.window, "not base64 !!", "p1", "Ada Lovelace", 40));
    ASSERT_TRUE(qobject_cast<Avatar *>(face.get()));
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    // The buffer is not opened here: QImage::save opens a closed device for writing by itself.
    QBuffer buf(&png);
    img.save(&buf, "PNG");
    std::unique_ptr<QWidget> picture(flat_line::spaceFace(&ui.window, QString::fromLatin1(png.toBase64()), "p1", "Ada", 40));
    EXPECT_FALSE(qobject_cast<Avatar *>(picture.get()));
    Themed retro("light", 1, false, "dialup");
    // Declared after its Themed, so the face is deleted first, while the window it was made for
    // still exists.
    std::unique_ptr<QWidget> framed(flat_line::faceOfPicture(retro.content, QString::fromLatin1(png.toBase64()), 40));
    EXPECT_TRUE(qobject_cast<DialupFace *>(framed.get()));
}

TEST(KitDialup, RegionsAndVoiceFaces) {
    Themed plain;
    auto *round = plain.add(new VoiceFace(40, new QLabel("A")));
    plain.show();
    EXPECT_FALSE(round->framed());
    EXPECT_FALSE(round->child()->mask().isEmpty()); // a plain child is masked to a circle
    Themed retro("light", 1, false, "dialup");
    auto *framed = retro.add(new VoiceFace(40, new QLabel("A")));
    auto *well = retro.add(new DialupWell(new QLabel("search")));
    retro.show();
    EXPECT_TRUE(framed->framed());
    // 40 less 1 px on both sides leaves 38, starting at (1, 1).
    EXPECT_EQ(framed->child()->geometry(), QRect(1, 1, 38, 38)); // one ring of 1 px
    EXPECT_TRUE(well->tokens()->classes().contains("dialup-well"));
    EXPECT_TRUE(well->findChild<Bevel *>());
    QLabel orb("orb");
    EXPECT_EQ(packOrb(20, &orb), &orb);
}

TEST(KitTitleBar, OtherButtonsStandInABandAndThePageUsesTheBar) {
    Themed retro("light", 1, false, "dialup");
    auto parts = TitleBarParts::titled("Files");
    auto *other = new QLabel("x");
    parts.buttons = {other, new TitleBarButton("Close", [] {})};
    parts.onClose = [] {};
    auto *bar = retro.add(new TitleBar(parts));
    brisomar::QuorvelPageOptions options;
    options.heading = "Lantern Club";
    options.subtitle = QStringLiteral("14 people");
    options.onTitle = [] {};
    options.body = new QLabel;
    auto *page = retro.add(new brisomar::QuorvelPage(options));
    retro.show();
    // Two buttons went in and onClose is set, and three come out. The plain label is wrapped in a
    // band, while the TitleBarButton stands as it is, so the indexes below depend on this order.
    ASSERT_EQ(bar->buttons().size(), 3);
    EXPECT_EQ(bar->buttons()[0]->objectName(), "dialup-band");
    EXPECT_TRUE(qobject_cast<DialupBand *>(bar->buttons()[0]));
    EXPECT_TRUE(bar->buttons()[0]->isAncestorOf(other));
    EXPECT_TRUE(qobject_cast<TitleBarButton *>(bar->buttons()[1]));
    auto *pageBar = page->findChild<TitleBar *>("page-title-bar");
    ASSERT_TRUE(pageBar);
    auto *press = pageBar->findChild<PressTitle *>();
    ASSERT_TRUE(press);
    // Heading and subtitle are joined with a comma into one spoken name, as the pressable covers
    // both.
    EXPECT_EQ(press->pressable()->semanticLabel(), "Lantern Club, 14 people");
    EXPECT_TRUE(page->findChild<QWidget *>("page-header-end"));
}

TEST(KitWholeWindow, CoversAndLeavesEvenWhenFullScreenFails) {
    Themed ui;
    ui.show();
    QList<bool> layer, asked;
    whole_window::setFullScreen([&](QPointer<QWidget>, bool on) -> QCoro::Task<void> {
        asked.append(on);
        // The request is recorded before the throw, so a failed attempt to go full screen still
        // counts in the list below.
        if (on)
            throw stelvane::UserError("The player could not go full screen.");
        co_return;
    });
    auto on = whole_window::set(true, [&](bool v) { layer.append(v); }, 16.0 / 9, &ui.window);
    stelvane::testing::waitFor(std::move(on), 1000);
    EXPECT_TRUE(window_chrome::covered().value()); // the failure was only logged
    auto off = whole_window::set(false, [&](bool v) { layer.append(v); }, 0, &ui.window);
    stelvane::testing::waitFor(std::move(off), 1000);
    EXPECT_FALSE(window_chrome::covered().value());
    // The layer callback heard both changes, so the failure on the way in stopped neither the
    // covering nor the later uncovering.
    EXPECT_EQ(layer, (QList<bool>{true, false}));
    // Covers the window by hand, without the handler, so that the third entry in the list below
    // can come only from gone().
    window_chrome::covered().set(true);
    whole_window::gone(&ui.window);
    EXPECT_TRUE(window_chrome::covered().value()); // not before the next turn
    EXPECT_TRUE(stelvane::testing::pumpUntil([] { return !window_chrome::covered().value(); }, 1000));
    EXPECT_EQ(asked, (QList<bool>{true, false, false}));
    // The handler outlives this test unless it is replaced, and its lambda holds the local list by
    // reference.
    whole_window::setFullScreen({});
}

} // namespace
} // namespace quorvel::kit
