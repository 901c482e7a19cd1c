/*
 * Drives the switch and the segmented control through real mouse and key events and checks value,
 * focus, animation and accessibility facts. Both fixtures pair a fake clock with a themed window,
 * so a spring moves when a test advances the clock and pumps frames. The controls report a wish
 * through a callback, and the fixture records it in asked. The switch tests leave the value to the
 * test body, while the segment fixture hands the chosen value back as an owner would.
 */
#include "brisomar/src/components/color_tween.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/tokens/surface_effects.h"
#include "controls_fixture.h"
#include "stelvane_base/clock.h"

#include <QLabel>

#include <algorithm>

using namespace brisomar;
using brisomar::testing::Themed;

namespace {

// Reads the literals as Latin-1, so a label with other characters would need a different
// conversion.
BrisomarSegmentedOption opt(const char *value, const char *text, bool disabled = false) {
    BrisomarSegmentedOption o;
    o.value = QString::fromLatin1(value);
    o.text = QString::fromLatin1(text);
    o.disabled = disabled;
    return o;
}

// --- switch ----------------------------------------------------------------

struct Switching : ::testing::Test {
    // Declared before ui, so the fake clock is in place before any widget exists and goes away
    // after the last one.
    stelvane::FakeClock clock;
    Themed ui;
    QList<bool> asked;
    // The callback records the wish and does not call setValue(), so the switch is seen without an
    // owner that agrees. It is attached after the first setValue().
    BrisomarSwitch *make(bool value) {
        auto *s = ui.add(new BrisomarSwitch);
        s->setSemanticLabel(QStringLiteral("Mute"));
        s->setValue(value);
        s->setOnChanged([this](bool v) { asked << v; });
        return s;
    }
    // Runs 60 frames of 16 ms, 960 ms in all, advancing the clock before each pump so that every
    // frame sees new time.
    void settle() {
        for (int i = 0; i < 60; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
        }
    }
};

// A tap reports true but the thumb stays at 0 even after a full settle, because the value is the
// owner's to change. Once setValue(true) arrives the thumb travels to 18. Space then asks for
// false, the opposite of the value now held.
TEST_F(Switching, ATapAsksForTheOtherValueAndTheThumbWaitsForTheOwner) {
    auto *s = make(false);
    ui.show();
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_EQ(asked, QList<bool>{true});
    settle();
    EXPECT_EQ(s->thumbOffset(), 0); // ignored by the owner
    s->setValue(true);
    settle();
    EXPECT_EQ(s->thumbOffset(), 18);
    s->setFocus(Qt::TabFocusReason);
    QTest::keyClick(s, Qt::Key_Space);
    EXPECT_EQ(asked, QList<bool>({true, false}));
    const AccessibleFacts a = s->accessibleFacts();
    EXPECT_EQ(a.role, QAccessible::CheckBox);
    EXPECT_TRUE(a.checkable && a.checked);
    EXPECT_EQ(a.name, "Mute");
    EXPECT_EQ(s->haptic(), HapticKind::selection);
}

// Stops one frame into the spring and sets the same value again. The spring must still run from
// the same offset; a restart or a jump would show up in springing() or thumbOffset().
TEST_F(Switching, TheSameValueAgainLeavesARunningSpringAlone) {
    auto *s = make(false);
    ui.show();
    s->setValue(true);
    clock.advance(16);
    stelvane::view::pumpFrames();
    const double mid = s->thumbOffset();
    ASSERT_TRUE(s->springing());
    s->setValue(true);
    EXPECT_TRUE(s->springing());
    EXPECT_EQ(s->thumbOffset(), mid);
    settle();
    EXPECT_EQ(s->thumbOffset(), 18);
}

// With reduced motion the thumb is at 18 straight after setValue(), with no frame pumped.
TEST_F(Switching, ReducedMotionJumpsAndRightToLeftMirrors) {
    ui.view.reducedMotion = true;
    // The theme was built in the fixture's constructor, before the flag changed, so it has to be
    // rebuilt for its tokens to carry the new setting.
    ui.theme_->rebuild();
    auto *s = make(false);
    s->setLayoutDirection(Qt::RightToLeft);
    ui.show();
    s->setValue(true);
    EXPECT_EQ(s->thumbOffset(), 18);
    EXPECT_FALSE(s->springing());
    const QRectF track = s->trackRect();
    const double pad = ui.tokens()->lenOf("0.125rem");
    // thumbOffset() still counts from the off side. In right-to-left that side is the right edge,
    // so the gap there is the padding plus the 18 travelled.
    EXPECT_DOUBLE_EQ(track.right() - s->thumbRect().right(), pad + 18);
}

// Tries both input paths, mouse and Space, and expects neither to reach the callback. The disabled
// state must also show in the accessibility facts and the press state.
TEST_F(Switching, ADisabledSwitchIgnoresTapsAndKeys) {
    auto *s = make(true);
    s->setDisabled(true);
    ui.show();
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(20, 15));
    s->setFocus();
    QTest::keyClick(s, Qt::Key_Space);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(s->accessibleFacts().disabled);
    EXPECT_TRUE(s->pressState().disabled);
}

// --- segmented control -------------------------------------------------------

struct Segments : ::testing::Test {
    stelvane::FakeClock clock;
    Themed ui;
    BrisomarSegmentedControl *c = nullptr;
    QStringList asked;
    // While true, the callback gives the chosen value back to the control, so selection and focus
    // move as they would with an owner that agrees.
    bool adopt = true;

    // Creates, fills and shows a new control each time it is called, and c points at the newest. A
    // test that calls it repeatedly has to delete the old one itself.
    void make(QList<BrisomarSegmentedOption> options, QString value) {
        c = ui.add(new BrisomarSegmentedControl);
        c->setSemanticLabel(QStringLiteral("View"));
        c->setOptions(std::move(options));
        c->setValue(value);
        c->setOnChanged([this](const QString &v) {
            asked << v;
            if (adopt)
                c->setValue(v);
        });
        ui.show();
    }
    static QList<BrisomarSegmentedOption> abc(bool middleDisabled = false) {
        return {opt("a", "Alpha"), opt("b", "Beta", middleDisabled), opt("c", "Gamma")};
    }
    // Returns the index of the segment holding keyboard focus, or -1 when none does.
    int focused() const {
        for (int i = 0; i < c->segmentCount(); ++i)
            if (c->segment(i)->hasFocus())
                return i;
        return -1;
    }
    // Runs 80 frames of 16 ms, 1280 ms in all, longer than the switch's settle().
    void settle() {
        for (int i = 0; i < 80; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
        }
    }
};

// An arrow key moves selection, focus and the tab stop together. For example, from "a" with "b"
// disabled, Right passes index 1 and lands on "c", so value() is "c" and both focused() and
// tabStop() are 2.
TEST_F(Segments, TheKeyTable) {
    struct Case {
        bool rtl;
        QString from;
        Qt::Key key;
        bool middleDisabled;
        QString to;  // selected afterwards
        int focus;   // focused segment afterwards
    };
    const QList<Case> cases{
        {false, "c", Qt::Key_Right, false, "a", 0}, // wraps forward
        {false, "a", Qt::Key_Left, false, "c", 2},  // wraps backward
        {false, "a", Qt::Key_Down, false, "b", 1},
        {false, "b", Qt::Key_Up, false, "a", 0},
        {false, "a", Qt::Key_Right, true, "c", 2}, // skips the disabled one
        {false, "c", Qt::Key_Left, true, "a", 0},
        {true, "a", Qt::Key_Left, false, "b", 1},  // forward in right-to-left
        {true, "a", Qt::Key_Right, false, "c", 2},
    };
    for (const Case &k : cases) {
        make(abc(k.middleDisabled), k.from);
        c->setLayoutDirection(k.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        const int from = c->selectedIndex();
        // The key event is sent to the selected segment, so that segment takes focus first, as it
        // would when reached by Tab.
        c->segment(from)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c->segment(from), k.key);
        EXPECT_EQ(c->value(), k.to) << k.from.toStdString() << " key " << k.key << " rtl " << k.rtl;
        EXPECT_EQ(focused(), k.focus);
        EXPECT_EQ(c->tabStop(), k.focus);
        // Takes the control out of the shared window, so the next row starts with a single control
        // in the column.
        delete c;
    }
}

// With no match for "zzz" nothing is selected, yet the keyboard still needs a way in. The tab stop
// falls on index 1, the first segment that is enabled.
TEST_F(Segments, OneTabStopAndNoSelectionForAnUnknownValue) {
    make({opt("a", "Alpha", true), opt("b", "Beta"), opt("c", "Gamma")}, "zzz");
    EXPECT_EQ(c->selectedIndex(), -1);
    EXPECT_FALSE(c->shownIndex().has_value());
    EXPECT_EQ(c->tabStop(), 1);
    int stops = 0;
    for (int i = 0; i < c->segmentCount(); ++i) {
        // The comparison adds 1 or 0, so stops counts the segments that Tab can reach.
        stops += c->segment(i)->focusPolicy() == Qt::TabFocus;
        EXPECT_FALSE(c->segment(i)->accessibleFacts().checked);
    }
    EXPECT_EQ(stops, 1);
}

// Choosing the segment that is already selected is no change and stays silent. After
// setDisabled(true), neither an arrow key nor a click on another segment gets through.
TEST_F(Segments, DisabledControlsAndRepeatedChoicesCallNothing) {
    make(abc(), "a");
    c->segment(0)->activate();
    EXPECT_TRUE(asked.isEmpty());
    c->setDisabled(true);
    c->segment(0)->setFocus();
    QTest::keyClick(c->segment(0), Qt::Key_Right);
    QTest::mouseClick(c->segment(2), Qt::LeftButton);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(c->value(), "a");
}

// A label longer than its segment ends in an ellipsis inside the segment
// rather than running off its edge.
TEST_F(Segments, ALongLabelIsCutWithAnEllipsis) {
    make({opt("a", "A label far too long for the narrow segment it stands in"), opt("b", "B")}, "b");
    c->setExpand(true);
    // Both segments share 160 pixels, far less than the first label needs, which forces the cut.
    c->setFixedWidth(160);
    settle();
    QApplication::processEvents();
    const QImage shot = c->segment(0)->grab().toImage();
    const auto span = brisomar::testing::inkSpan(shot);
    ASSERT_TRUE(span);
    // The grab is measured in device pixels while space() gives logical ones, so the gap is scaled
    // before the two are compared.
    const double gap = ui.tokens()->space(1) * shot.devicePixelRatio();
    EXPECT_LT(span->second, shot.width() - gap + 1) << "the words stop short of the segment's edge";
    EXPECT_GT(span->first, gap - 2);
}

// Shrinking the list must destroy the surplus segment, and growing it again must create working
// ones.
TEST_F(Segments, OptionsComeAndGoWithTheirSegments) {
    make(abc(), "a");
    // A QPointer turns null when its object is destroyed, so it can be checked after the segment
    // is gone.
    QPointer<BrisomarPressable> last = c->segment(2);
    c->setOptions({opt("a", "Alpha"), opt("b", "Beta")});
    QApplication::processEvents();
    // processEvents() does not promise to deliver deferred deletions when called outside a running
    // event loop, so they are flushed by hand before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(c->segmentCount(), 2);
    EXPECT_TRUE(last.isNull());
    c->setOptions({opt("a", "Alpha"), opt("b", "Beta"), opt("c", "Gamma"), opt("d", "Delta")});
    EXPECT_EQ(c->segmentCount(), 4);
    ASSERT_TRUE(c->segment(3));
    EXPECT_EQ(c->segment(3)->accessibleFacts().role, QAccessible::RadioButton);
}

// The thumb leaves 1 for 0 and is caught between them after 32 ms. Choosing "c" there must keep
// that in-between position as the new start; a jump back to 0 or 1 would be visible on screen.
TEST_F(Segments, ANewChoiceSpringsFromWhereTheThumbIsNow) {
    make(abc(), "b");
    EXPECT_EQ(c->thumbPosition(), 1);
    c->setValue("a");
    clock.advance(32);
    stelvane::view::pumpFrames();
    const double now = c->thumbPosition();
    ASSERT_GT(now, 0.0);
    ASSERT_LT(now, 1.0);
    c->setValue("c");
    EXPECT_DOUBLE_EQ(c->thumbPosition(), now);
    settle();
    EXPECT_DOUBLE_EQ(c->thumbPosition(), 2);
}

// Chosen while hidden (a tab set before the pane is shown), the thumb and
// the inks stand on the chosen side at once; on screen it still slides.
TEST_F(Segments, AChoiceMadeOffScreenStandsAtOnce) {
    make(abc(), "a");
    c->hide();
    c->setValue("c");
    EXPECT_EQ(c->thumbPosition(), 2);
    EXPECT_FALSE(c->thumbMoving());
    // Segment 0 loses the selection and segment 2 gains it, so these are the two whose ink changes
    // colour.
    for (int i : {0, 2}) {
        // The search is limited to direct children, so a tween deeper inside the segment is not
        // picked up by mistake.
        auto *ink = c->segment(i)->findChild<ColorTween *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(ink);
        EXPECT_EQ(ink->value(), ink->target()) << i;
    }
    c->show();
    c->setValue("a");
    EXPECT_TRUE(c->thumbMoving());
    settle();
    EXPECT_EQ(c->thumbPosition(), 0);
}

TEST_F(Segments, ReducedMotionJumps) {
    ui.view.reducedMotion = true;
    // The theme predates the flag, so it is rebuilt before make() creates the control.
    ui.theme_->rebuild();
    make(abc(), "a");
    c->setValue("c");
    EXPECT_EQ(c->thumbPosition(), 2);
    EXPECT_FALSE(c->thumbMoving());
}

// hookSegment() is a free function with no fixture to write to, so it records here. The list
// outlives a test and is cleared by the one that uses it.
QList<SegmentLook> g_looks;
// The label gets the segment as its parent, which then owns and deletes it.
QWidget *hookSegment(QWidget *parent, const SegmentLook &look) {
    g_looks.append(look);
    return new QLabel(look.text, parent);
}

TEST_F(Segments, UnderTheRetroHookTheAppDrawsEachSegment) {
    g_looks.clear();
    BrisomarOverrideHooks hooks;
    hooks.segment = &hookSegment;
    auto *overrides = new BrisomarOverrides(hooks);
    c = new BrisomarSegmentedControl;
    // The control is placed inside the overrides before its options arrive, so the hook is already
    // above it when segments are filled.
    overrides->setContent(c);
    ui.add(overrides);
    c->setOptions(abc());
    c->setValue("b");
    ui.show();
    EXPECT_TRUE(c->hooked());
    ASSERT_FALSE(g_looks.isEmpty());
    // The hook may run more than once per segment, so the list is searched for a look marked
    // selected instead of being read by index.
    const auto selected = std::find_if(g_looks.begin(), g_looks.end(), [](const SegmentLook &l) { return l.selected; });
    ASSERT_NE(selected, g_looks.end());
    EXPECT_EQ(selected->text, "Beta");
    EXPECT_EQ(selected->padding, ui.tokens()->space(4));
    auto *drawn = c->segment(1)->findChild<QLabel *>();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->text(), "Beta");
    EXPECT_EQ(c->segment(1)->height(), int(ui.tokens()->len("brisomar-control-height-md")));
    EXPECT_DOUBLE_EQ(c->segment(1)->contentScale(), 1.0);
}

// Counts how often the backdrop is asked for. An opaque track must not ask at all, while one with
// an alpha of 0.4 has to.
TEST_F(Segments, ATranslucentTrackBlursWhatLiesBehindIt) {
    const ShippedSheets texts = loadShippedSheets();
    int asked = 0;
    setBackdropSource([&](const QWidget *w) {
        ++asked;
        QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::red);
        return img;
    });
    make(abc(), "a");
    c->grab();
    EXPECT_EQ(asked, 0); // the shipped track is opaque
    // The extra rule is parsed after the shipped sheets, so its track colour wins over theirs
    // while the other tokens stay as shipped.
    ui.theme_->setSheet(std::make_shared<const TokenSheet>(TokenSheet::parseAll(
        {texts.tokens, texts.ink, texts.app, ":root { --brisomar-segment-track: oklch(0.5 0 0 / 0.4); }"})));
    QApplication::processEvents();
    c->grab();
    EXPECT_GT(asked, 0);
    // The source captures the local counter by reference, so it has to be removed before the test
    // returns.
    setBackdropSource({});
}

// Assistive technology sees a labelled group whose children are radio buttons, each named by its
// text, with just the chosen one checked.
TEST_F(Segments, ARadioGroupOfRadioButtons) {
    make(abc(), "b");
    EXPECT_EQ(c->accessibleFacts().role, QAccessible::Grouping);
    EXPECT_EQ(c->accessibleFacts().name, "View");
    const AccessibleFacts b = c->segment(1)->accessibleFacts();
    EXPECT_EQ(b.role, QAccessible::RadioButton);
    EXPECT_EQ(b.name, "Beta");
    EXPECT_TRUE(b.checked);
    EXPECT_FALSE(c->segment(0)->accessibleFacts().checked);
}

} // namespace
