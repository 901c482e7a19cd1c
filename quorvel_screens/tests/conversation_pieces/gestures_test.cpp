// Swipe actions, the poof of a deleted row, typing notices and the
// composer's markup commands.

#include "quorvel_screens/conversation/pieces/markdown_commands.h"
#include "quorvel_screens/conversation/pieces/poof.h"
#include "quorvel_screens/conversation/pieces/swipe_actions.h"
#include "quorvel_screens/conversation/pieces/text_select_gestures.h"
#include "quorvel_screens/conversation/pieces/typing_out.h"

#include "brisomar/src/haptics/haptics.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace quorvel::conversation {
namespace {

using brisomar::HapticKind;

// Checks both sides of each threshold, since the stage decides what letting go will do.
TEST(SwipeStages, DeleteBeginsAtTheLargerOfItsShareAndItsFloor) {
    struct Case {
        double offset, width;
        SwipeStage stage;
    };
    // On 300 px delete starts at 208, on 500 px at 290. That fits a share of 0.58: 0.58 × 300 is
    // 174, so the floor of 208 wins, while 0.58 × 500 is 290 and beats it. Archive and pin both
    // start at 76, and each threshold belongs to the stage it opens.
    const Case cases[] = {
        {-208, 300, SwipeStage::remove}, {-207.9, 300, SwipeStage::archive}, {-290, 500, SwipeStage::remove},
        {-289, 500, SwipeStage::archive}, {-76, 300, SwipeStage::archive},   {-75.9, 300, SwipeStage::none},
        {75.9, 300, SwipeStage::none},    {76, 300, SwipeStage::pin},         {0, 300, SwipeStage::none},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SwipeTrack::stageFor(c.offset, c.width), c.stage) << c.offset << " on " << c.width;
}

// The track keeps the distance dragged apart from the distance shown. To the right they part
// beyond 76, and to the left the row follows the finger until it has moved by its own width.
TEST(SwipeDrag, ResistsToTheRightAndStopsAtTheWidthToTheLeft) {
    SwipeTrack track;
    track.setWidth(300);
    track.start();
    track.drag(76);
    EXPECT_DOUBLE_EQ(track.shown(), 76);
    track.drag(100); // 176 dragged: 76 + 100 × 0.45
    EXPECT_DOUBLE_EQ(track.shown(), 121);
    track.drag(1000);
    // The dragged distance stops at 228 instead of reaching 1176, and what is shown is 76 + 152 ×
    // 0.45 = 144.4.
    EXPECT_DOUBLE_EQ(track.dragOffset(), 228);
    EXPECT_NEAR(track.shown(), 144.4, 1e-9);

    SwipeTrack narrow;
    narrow.setWidth(180);
    narrow.start();
    // There is no resistance on this side, so the drag of 1000 is simply cut to the width of 180.
    narrow.drag(-1000);
    EXPECT_DOUBLE_EQ(narrow.shown(), -180);
    EXPECT_EQ(narrow.stage(), SwipeStage::archive); // 208 is out of reach
}

TEST(SwipeDrag, HapticsFollowTheStagesAndReleaseRunsTheStageOnce) {
    SwipeTrack track;
    track.setWidth(300);
    track.start();
    // A drag returns a haptic when it changes the stage. At −50 the row is still short of 76, so
    // there is none.
    EXPECT_EQ(track.drag(-50), std::nullopt);
    EXPECT_EQ(track.drag(-30), HapticKind::medium); // archive at −80
    EXPECT_EQ(track.drag(-130), HapticKind::heavy); // delete at −210
    // −210 + 100 is −110, which is short of delete but still past archive.
    EXPECT_EQ(track.drag(100), HapticKind::medium); // back to archive
    EXPECT_EQ(track.drag(40), HapticKind::selection); // −70: none again
    // The answer is the stage at the moment of release. Archive and delete were both passed on the
    // way, but neither counts any more.
    EXPECT_EQ(track.letGo(), SwipeStage::none);

    // A drag begun while the row springs back picks it up where it is.
    SwipeTrack moving;
    moving.setWidth(300);
    moving.start();
    moving.drag(200); // shown 131.8
    moving.letGo();
    // Lets the spring run for a part of its way, so the row is caught between 131.8 and rest.
    moving.settle(0.1);
    const double at = moving.shown();
    // The position must still be past 76, because that is where shown and dragged distances differ
    // and the next check means something.
    EXPECT_GT(at, 76);
    // Starting again has to turn the shown position back into a dragged one by undoing the
    // resistance. A row shown at 100 corresponds to 76 + 24 / 0.45, about 129.3 dragged. Taking
    // 100 as dragged would make the row jump to 86.8.
    moving.start();
    moving.drag(0);
    EXPECT_NEAR(moving.shown(), at, 1e-9);
}

// Runs whole gestures on the widget and counts the callbacks, so a gesture that fires twice or
// fires the wrong one is noticed.
TEST(SwipeActionsRow, ActsOnReleaseAndSpringsBack) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    int archived = 0, deleted = 0, pinned = 0;
    SwipeSettings settings;
    settings.onArchive = [&] { ++archived; };
    settings.onDelete = [&] { ++deleted; };
    settings.onPin = [&] { ++pinned; };
    settings.archiveLabel = QStringLiteral("Archive");
    settings.pinLabel = QStringLiteral("Pin");
    auto *row = ui.add(new SwipeActions(new QLabel(QStringLiteral("A chat")), settings));
    row->setFixedSize(300, 64);
    ui.show();

    // Does one full drag, then gives the spring 20 frames of 16 ms, 320 ms in all. The fake clock
    // has to move before each frame, or the animation would see no time pass.
    const auto release = [&](double by) {
        row->dragStart();
        row->dragBy(by);
        row->dragEnd();
        for (int i = 0; i < 20; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
        }
    };
    // On 300 px, −60 is short of the threshold and does nothing, −100 archives, −220 deletes and
    // 120 pins. Each counter must therefore end at exactly 1.
    release(-60);
    release(-100);
    release(-220);
    release(120);
    EXPECT_EQ(archived, 1);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(pinned, 1);
    // The spring has to end at exactly 0, both in the track and in the position of the widget.
    EXPECT_EQ(row->track().shown(), 0);
    EXPECT_EQ(row->row()->x(), 0);

    // The same drag deleted a moment ago. Once disabled, the row must neither act nor stay
    // displaced.
    settings.enabled = false;
    row->setSettings(settings);
    release(-220);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(row->row()->x(), 0);
}

// Only while a card row is displaced is it cut to the card's rounded
// shape, inside its margins; at rest it is whole.
TEST(SwipeActionsRow, ACardRowIsClippedToItsCardOnlyWhileDisplaced) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    SwipeSettings settings;
    settings.onArchive = [] {};
    settings.cardInsets = QMargins(8, 4, 8, 4);
    settings.cardRadius = 12;
    auto *row = ui.add(new SwipeActions(new QLabel(QStringLiteral("A chat")), settings));
    row->setFixedSize(300, 64);
    ui.show();
    EXPECT_TRUE(row->mask().isEmpty());
    row->dragStart();
    row->dragBy(-100);
    const QRegion cut = row->mask();
    ASSERT_FALSE(cut.isEmpty());
    // The insets of 8 and 4 leave 300 − 16 = 284 by 64 − 8 = 56, starting at (8, 4).
    EXPECT_EQ(cut.boundingRect(), QRect(8, 4, 284, 56));
    EXPECT_TRUE(cut.contains(QPoint(150, 32)));
    EXPECT_FALSE(cut.contains(QPoint(9, 5))); // the rounded corner
    row->dragEnd();
    // The mask may go once the spring has finished, so the frames have to run before it is
    // checked.
    for (int i = 0; i < 20; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
    }
    EXPECT_EQ(row->track().shown(), 0);
    EXPECT_TRUE(row->mask().isEmpty());
}

// Right to left the slide is mirrored: the row moves the other way on
// screen, the pointer's drag is read the other way, and the action shows at
// the mirrored edge. The row is opaque so only the revealed strip shows ink.
TEST(SwipeActionsRow, RightToLeftMirrorsTheSlide) {
    struct Case {
        Qt::LayoutDirection direction;
        double pointerBy; // on screen, to the right when positive
        int rowX;
        int inkFrom, inkTo; // where the archive icon may lie on screen
    };
    // The two rows mirror each other on the 300 px width: the icon may lie in the last 50 px or in
    // the first 50.
    const Case cases[] = {
        {Qt::LeftToRight, -100, -100, 250, 300},
        {Qt::RightToLeft, 100, 100, 0, 50},
    };
    for (const Case &c : cases) {
        stelvane::FakeClock clock;
        brisomar::testing::Themed ui;
        int archived = 0, pinned = 0;
        SwipeSettings settings;
        settings.onArchive = [&] { ++archived; };
        settings.onPin = [&] { ++pinned; };
        settings.archiveIcon = stelvane::icons::lucide::archive;
        settings.pinIcon = stelvane::icons::lucide::pin;
        auto *label = new QLabel(QStringLiteral("A chat"));
        label->setAutoFillBackground(true);
        auto *row = ui.add(new SwipeActions(label, settings));
        row->setFixedSize(300, 64);
        ui.show();
        // The direction is changed on a window already shown, so the events are run to let the
        // change reach the row.
        ui.window.setLayoutDirection(c.direction);
        QCoreApplication::processEvents();

        // The same logical drag as a caller gives it.
        row->dragStart();
        row->dragBy(-100);
        // The finger is still down during these frames, so the row must hold its place while time
        // passes.
        for (int i = 0; i < 10; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
        }
        EXPECT_EQ(row->row()->x(), c.rowX) << c.direction;
        EXPECT_EQ(row->track().stage(), SwipeStage::archive) << c.direction;
        const QImage shot = row->grab().toImage();
        // Samples the plain background of the revealed strip. With the row moved left the strip is
        // 200 to 299 and x = 290 lies in it; moved right it is 0 to 99 and x = 10 does. Near the
        // top edge the sample keeps clear of the icon.
        const QRgb fill = shot.pixel(c.rowX < 0 ? 290 : 10, 4);
        // The bounds start crossed over, so if no pixel differs from the fill, right stays below
        // left and the last of the three checks reports it.
        int left = shot.width(), right = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (!QRect(QPoint(c.rowX, 0), label->size()).contains(x, y) && shot.pixel(x, y) != fill) {
                    // Widens the bounds by each differing pixel outside the row's own rectangle,
                    // which leaves the extent of the icon.
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        EXPECT_GE(left, c.inkFrom) << c.direction;
        EXPECT_LT(right, c.inkTo) << c.direction;
        EXPECT_GE(right, left) << c.direction << ": no icon drawn";
        row->dragEnd();
        for (int i = 0; i < 20; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
        }
        EXPECT_EQ(row->row()->x(), 0);

        // By the pointer: a drag towards the row's start archives.
        const auto send = [&](QEvent::Type type, double x, Qt::MouseButtons buttons) {
            const QPointF global = row->mapToGlobal(QPointF(x, 30)); // the slide itself stays put
            // The label moves with the drag, so its local position has to be worked out afresh
            // from the global one for each event.
            QMouseEvent e(type, label->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(label, &e);
        };
        // Presses in the middle and moves in ten steps of 10 px, the way a pointer would arrive,
        // and not in one jump.
        send(QEvent::MouseButtonPress, 150, Qt::LeftButton);
        for (int step = 1; step <= 10; ++step)
            send(QEvent::MouseMove, 150 + c.pointerBy * step / 10, Qt::LeftButton);
        // The row must have moved by the full 100 px, so the distance needed to recognise the drag
        // is not lost.
        EXPECT_EQ(row->row()->x(), c.rowX) << c.direction;
        send(QEvent::MouseButtonRelease, 150 + c.pointerBy, Qt::NoButton);
        // One from the drag by calls and one from the pointer. If the pointer were read
        // unmirrored, the right to left case would pin instead.
        EXPECT_EQ(archived, 2) << c.direction;
        EXPECT_EQ(pinned, 0) << c.direction;
    }
}

// The run has two parts. By 0.5 the content has shrunk to 0.65 and faded out at full height, and
// after 0.55 the height closes, reaching 0 at 1. The gap is thus not closed while the content can
// still be seen.
TEST(PoofFrames, ShrinkFadeThenCollapse) {
    const PoofFrame half = PoofFrame::at(0.5);
    EXPECT_NEAR(half.scale, 0.65, 1e-9);
    EXPECT_NEAR(half.opacity, 0, 1e-9);
    EXPECT_NEAR(half.height, 1, 1e-9);
    EXPECT_NEAR(PoofFrame::at(0.55).height, 1, 1e-9);
    EXPECT_LT(PoofFrame::at(0.7).height, 1);
    EXPECT_NEAR(PoofFrame::at(1).height, 0, 1e-9);
    EXPECT_EQ(PoofFrame::at(0).scale, 1);

    // The burst sits 12 px plus b inside the bubble's side; no puffs at the ends.
    EXPECT_TRUE(PuffCloud::at(0, 300, 60, PoofSide::right).puffs.isEmpty());
    EXPECT_TRUE(PuffCloud::at(0.75, 300, 60, PoofSide::right).puffs.isEmpty());
    const PuffCloud early = PuffCloud::at(0.1, 300, 60, PoofSide::right);
    ASSERT_EQ(early.puffs.size(), 14);
    // The b here is 110 on 300 px and 50 on 100 px, which fits half the width with a limit of 110.
    // The centres are then 300 − 122 = 178 from the right side and 62 from the left.
    EXPECT_NEAR(early.flash.center().x(), 300 - 110 - 12, 1e-9);
    EXPECT_NEAR(PuffCloud::at(0.1, 100, 60, PoofSide::left).flash.center().x(), 12 + 50, 1e-9);
}

// The first poof is set gone after it was shown and plays its run. The second is created gone with
// the retro look and must reach the same end without one.
TEST(PoofRow, RunsItsActionOnceAndRetroSkipsTheRun) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    int done = 0;
    auto *poof = ui.add(new Poof(new QLabel(QStringLiteral("hello")), {.gone = false,
                                                                       .side = PoofSide::right,
                                                                       .done = [&] { ++done; },
                                                                       .colour = QColor(228, 231, 236),
                                                                       .retro = {}}));
    ui.show();
    const int h = poof->height();
    EXPECT_GT(h, 0);
    poof->setGone(true);
    // Forty frames of 16 ms are 640 ms, enough for the whole run.
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
    }
    EXPECT_EQ(done, 1);
    // The row must give up its height in the layout, not just look empty.
    EXPECT_EQ(poof->heightForWidth(poof->width()), 0);
    // Setting gone again on a row that has finished must not run the action a second time.
    poof->setGone(true);
    EXPECT_EQ(done, 1);

    int retroDone = 0;
    auto *retro = ui.add(new Poof(new QLabel(QStringLiteral("bye")), {.gone = true,
                                                                      .side = PoofSide::left,
                                                                      .done = [&] { ++retroDone; },
                                                                      .colour = QColor(228, 231, 236),
                                                                      .retro = [] { return true; }}));
    retro->show();
    // Five frames are just 80 ms. The events are run as well, so the action is seen whether it
    // comes with a frame or from the event queue.
    for (int i = 0; i < 5; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
    EXPECT_TRUE(retro->skipped());
    // Skipping the run does not skip the action: it still has to come, and once.
    EXPECT_EQ(retroDone, 1);
    EXPECT_EQ(retro->heightForWidth(100), 0);
}

// Drives the notices with a clock held in a local variable, so the three second limit can be
// tested to the millisecond.
TEST(TypingNotices, AtMostEveryThreeSecondsAndOneStop) {
    qint64 now = 1'000'000;
    QList<bool> sent;
    {
        // Both callbacks refer to locals declared outside this block, as the object still sends
        // when it is destroyed at the block's end.
        TypingOut typing([&](bool on) { sent.append(on); }, [&] { return now; });
        // Spaces alone do not count as typing, so nothing is sent.
        typing.changed(QStringLiteral("   "));
        EXPECT_TRUE(sent.isEmpty());
        typing.changed(QStringLiteral("h"));
        now += 1000;
        typing.changed(QStringLiteral("he"));
        now += 1999;
        // 1000 + 1999 is 2999 ms since the first notice, one short of the limit. The next
        // millisecond makes 3000, and the notice is sent again.
        typing.changed(QStringLiteral("hel"));
        EXPECT_EQ(sent, (QList<bool>{true}));
        now += 1;
        typing.changed(QStringLiteral("hell"));
        EXPECT_EQ(sent, (QList<bool>{true, true}));
        typing.changed(QString());
        // The field is already empty and the stop already sent, so the second call adds nothing.
        typing.changed(QString());
        EXPECT_EQ(sent, (QList<bool>{true, true, false}));
        // No time has passed since the last notice, yet this one goes out at once, because a stop
        // also ends the wait.
        typing.changed(QStringLiteral("x"));
    } // closing the conversation withdraws the notice
    EXPECT_EQ(sent, (QList<bool>{true, true, false, true, false}));
}

// A TextValue is the text with the start and end of its selection. The commands return a new
// value, so the tests check where the selection lands as well as the text.
TEST(MarkdownCommands, QuoteAndWrap) {
    const QString ab = QStringLiteral("a\nb");
    const TextValue quoted = quoteSelection({ab, 0, 3});
    // Each line gains two characters. The start moves from 0 to 2, behind the first marker, and
    // the end from 3 to 7, as two markers now stand before it. Quoting the result again takes the
    // markers off.
    EXPECT_EQ(quoted, (TextValue{QStringLiteral("> a\n> b"), 2, 7}));
    EXPECT_EQ(quoteSelection(quoted), (TextValue{ab, 0, 3}));

    struct Case {
        TextValue in;
        TextValue out;
    };
    // Offsets shift by the markers placed before them. In the first case one marker moves 5 and 6
    // to 7 and 8; in the second, two markers move the end from 5 to 9.
    const Case quotes[] = {
        // the selection starts mid-line: the whole line is quoted
        {{QStringLiteral("one\ntwo"), 5, 6}, {QStringLiteral("one\n> two"), 7, 8}},
        // some lines already quoted: every line gets another
        {{QStringLiteral("> a\nb"), 0, 5}, {QStringLiteral("> > a\n> b"), 2, 9}},
        // the caret one character into "> " moves back by 1
        {{QStringLiteral("> a"), 1, 1}, {QStringLiteral("a"), 0, 0}},
        // no selection: at the end of the text
        {{QStringLiteral("x\ny"), -1, -1}, {QStringLiteral("x\n> y"), 5, 5}},
    };
    for (const Case &c : quotes)
        EXPECT_EQ(quoteSelection(c.in), c.out) << c.in.text.toStdString();

    // With nothing selected the caret ends up between the two markers, ready for typing.
    EXPECT_EQ(wrapSelection({QString(), 0, 0}, QStringLiteral("**")), (TextValue{QStringLiteral("****"), 2, 2}));
    EXPECT_EQ(wrapSelection({QStringLiteral("a word"), 2, 6}, QStringLiteral("**")),
              (TextValue{QStringLiteral("a **word**"), 4, 8}));
    // A selection of −1 stands for the end of the text, here 2, and the caret goes behind the
    // opening marker, at 4.
    EXPECT_EQ(wrapSelection({QStringLiteral("ab"), -1, -1}, QStringLiteral("||")),
              (TextValue{QStringLiteral("ab||||"), 4, 4}));

    QPlainTextEdit field;
    // Takes the value into a real field and out again, so the selection offsets are checked
    // against the editor's cursor too.
    setFieldValue(&field, {QStringLiteral("a word"), 2, 6});
    setFieldValue(&field, wrapSelection(fieldValue(&field), QStringLiteral("~~")));
    EXPECT_EQ(fieldValue(&field), (TextValue{QStringLiteral("a ~~word~~"), 4, 8}));
}

} // namespace
} // namespace quorvel::conversation

#include "quorvel_screens/conversation/pieces/selection_toolbar.h"

namespace quorvel::conversation {
namespace {

// Goes from the rules for styling and placement to a toolbar on a real field, where the labels
// offered and the effect of each command are checked.
TEST(SelectionToolbarItems, StylingOnlyForARealSelectionWithMarkup) {
    EXPECT_FALSE(selection_toolbar::stylingAllowed(2, 2, {}));
    EXPECT_FALSE(selection_toolbar::stylingAllowed(-1, 3, {}));
    EXPECT_TRUE(selection_toolbar::stylingAllowed(0, 3, {}));
    // A callback that answers false turns styling off even for a real selection. Leaving the
    // callback out allows it.
    EXPECT_FALSE(selection_toolbar::stylingAllowed(0, 3, [] { return false; }));
    // Both results end at 392, 8 px from the edge of 400. The bar stands 56 px above the point, so
    // 200 gives 144, while 30 would give −26 and is held at 8. At the far right the left edge
    // stops at 152, which keeps the bar 240 px wide.
    EXPECT_EQ(selection_toolbar::place(QPointF(50, 30), 400), QRectF(8, 8, 384, 0));
    EXPECT_EQ(selection_toolbar::place(QPointF(390, 200), 400), QRectF(152, 144, 240, 0));

    brisomar::testing::Themed ui;
    auto *field = ui.add(new QPlainTextEdit);
    setFieldValue(field, {QStringLiteral("a word"), 2, 6});
    SelectionToolbar bar(field, {});
    // Looks at the last six labels, so other entries may come before them without breaking the
    // test.
    EXPECT_EQ(bar.labels().mid(bar.labels().size() - 6),
              (QStringList{"Bold", "Italic", "Code", "Strikethrough", "Spoiler", "Quote"}));
    bar.trigger(QStringLiteral("Code"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("a `word`"));
    SelectionToolbar quote(field, {});
    quote.trigger(QStringLiteral("Quote"));
    // The word is still selected after the first command, but quoting works on whole lines, so the
    // marker goes to the start of the text.
    EXPECT_EQ(field->toPlainText(), QStringLiteral("> a `word`"));
    // Start and end are equal, so this is a caret without a selection and the styling entries are
    // left out.
    setFieldValue(field, {QStringLiteral("plain"), 5, 5});
    EXPECT_FALSE(SelectionToolbar(field, {}).labels().contains(QStringLiteral("Bold")));
}

// A finger held still on a word selects it after half a second; one that
// moves first is the editor's own drag and the hold adds nothing, and one
// lifted first only places the caret. Each try is on a field of its own, so
// that no two count as a double tap.
TEST(TextSelectGestures, AFingerHeldOnAWordSelectsItAndAMovingOneDoesNot) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    struct Case {
        const char *name;
        int moveBy;
        qint64 heldMs;
        bool lift;
        bool word;
    };
    // The cases stand on both sides of each limit: 500 ms selects and 499 does not, and a move of
    // 10 px is still a hold while 30 is not. The lifted finger stays off for longer than the hold
    // needs.
    const Case cases[] = {{"held", 0, 500, false, true},
                          {"short", 0, 499, false, false},
                          {"moved", 30, 500, false, false},
                          {"within the slop", 10, 500, false, true},
                          {"lifted", 0, 600, true, false}};
    QList<QPlainTextEdit *> fields;
    // Every field is created and laid out before the first touch, so no later layout can shift the
    // word under the finger.
    for (int i = 0; i < int(std::size(cases)); ++i) {
        fields << ui.add(new QPlainTextEdit(QStringLiteral("hello brave world")));
        new TextSelectGestures(fields.last());
        fields.last()->setFixedHeight(60);
    }
    ui.window.resize(400, 400);
    ui.show();
    QPointingDevice *finger = QTest::createTouchDevice();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        QPlainTextEdit *field = fields[i];
        QWidget *viewport = field->viewport();
        QTextCursor at(field->document());
        // "hello " takes up 0 to 5 and "brave" 6 to 10, so position 8 is in the middle of the
        // word.
        at.setPosition(8); // inside "brave"
        // The cursor rectangle is in viewport coordinates, the same ones the touch events on the
        // viewport take.
        const QPoint onBrave = field->cursorRect(at).center();
        QTest::touchEvent(viewport, finger).press(0, onBrave);
        if (c.moveBy)
            QTest::touchEvent(viewport, finger).move(0, onBrave + QPoint(c.moveBy, 0));
        if (c.lift)
            QTest::touchEvent(viewport, finger).release(0, onBrave);
        // Taken after the move or the lift, so a selection made by the editor's own drag is
        // already in it. The comparison below then shows just what the hold adds.
        const QString before = field->textCursor().selectedText();
        clock.advance(c.heldMs);
        const QString after = field->textCursor().selectedText();
        if (c.word)
            EXPECT_EQ(after, QStringLiteral("brave")) << c.name;
        else
            EXPECT_EQ(after, before) << c.name;
        // A finger that is still down is lifted where it last was, so each case ends its touch
        // before the next begins.
        if (!c.lift)
            QTest::touchEvent(viewport, finger).release(0, onBrave + QPoint(c.moveBy, 0));
        // Lets a full second pass, twice the hold time, so nothing still waiting from this case
        // runs during the next one.
        clock.advance(1000);
    }
}

} // namespace
} // namespace quorvel::conversation
