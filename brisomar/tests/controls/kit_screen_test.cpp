// The controls inside a view-kit screen: configured on every build,
// controlled by the screen's state.
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "controls_fixture.h"
#include "stelvane_view/view.h"

#include <QLineEdit>

using namespace brisomar;
using namespace stelvane::view;
using brisomar::testing::Themed;

namespace {

// Holds the state in notifiers and closes a loop: build() reads them into the controls, and the
// controls' callbacks write changes back, which leads to the next build.
class SettingsScreen : public View {
public:
    ValueNotifier<bool> muted{false};
    ValueNotifier<QString> query;
    ValueNotifier<QString> range{QStringLiteral("d")};
    ValueNotifier<QString> name;

protected:
    Element build() override {
        // The values are read here, and the configuring lambdas below capture copies, so the
        // controls of one build agree on one state.
        const bool m = muted.read(this);
        const QString q = query.read(this);
        const QString r = range.read(this);
        return column("screen", {
            widget<BrisomarSwitch>("screen-mute", [this, m](BrisomarSwitch &s) {
                s.setSemanticLabel(QStringLiteral("Mute"));
                s.setValue(m);
                s.setOnChanged([this](bool v) { muted.set(v); });
            }),
            widget<BrisomarSearchField>("screen-search", [this, q](BrisomarSearchField &f) {
                f.setValue(q);
                f.setOnChanged([this](const QString &t) { query.set(t); });
            }),
            widget<BrisomarSegmentedControl>("screen-range", [this, r](BrisomarSegmentedControl &c) {
                QList<BrisomarSegmentedOption> o(2);
                o[0].value = "d";
                o[0].text = "Day";
                o[1].value = "w";
                o[1].text = "Week";
                c.setOptions(o);
                // The value must match one of the options set just above, "d" or "w".
                c.setValue(r);
                c.setOnChanged([this](const QString &v) { range.set(v); });
            }),
            widget<BrisomarInput>("screen-name", [this](BrisomarInput &i) {
                i.setInitialText(QStringLiteral("seed"));
                // build() does not read name, so typed text is stored but not pushed back into the
                // input.
                i.setOnChanged([this](const QString &t) { name.set(t); });
            }),
        });
    }
};

TEST(KitScreen, ControlsFollowTheScreensStateAcrossRebuilds) {
    Themed ui;
    auto *screen = ui.add(new SettingsScreen);
    ui.show();
    // The child controls come from build(), so frames must run before findChild can see them under
    // their keys.
    pumpFrames();
    auto *sw = screen->findChild<BrisomarSwitch *>("screen-mute");
    auto *search = screen->findChild<BrisomarSearchField *>("screen-search");
    auto *range = screen->findChild<BrisomarSegmentedControl *>("screen-range");
    auto *name = screen->findChild<BrisomarInput *>("screen-name");
    ASSERT_TRUE(sw && search && range && name);

    // The control changes the notifier first, and the pumped frames bring the new value back to
    // it, so both sides are checked.
    sw->activate();
    pumpFrames();
    EXPECT_TRUE(screen->muted.value());
    EXPECT_TRUE(sw->value());

    search->lineEdit()->setFocus();
    QTest::keyClicks(search->lineEdit(), "relay");
    pumpFrames();
    EXPECT_EQ(screen->query.value(), "relay");
    EXPECT_EQ(search->text(), "relay");
    // Five is the end of "relay". Together with the focus check it shows that the rebuilds did not
    // disturb the field while the user typed.
    EXPECT_EQ(search->lineEdit()->cursorPosition(), 5);
    EXPECT_TRUE(search->hasFocus() || search->lineEdit()->hasFocus());

    range->segment(1)->activate();
    pumpFrames();
    EXPECT_EQ(screen->range.value(), "w");
    EXPECT_EQ(range->selectedIndex(), 1);

    // The uncontrolled input keeps the user's text though the screen
    // configures it again on every build.
    name->lineEdit()->setFocus();
    name->lineEdit()->selectAll();
    // Deletes the selected "seed". The forced build then calls setInitialText("seed") again, and
    // the text must stay empty.
    QTest::keyClick(name->lineEdit(), Qt::Key_Backspace);
    screen->markNeedsBuild();
    pumpFrames();
    EXPECT_EQ(name->text(), "");
    // Confirms that the screen really rebuilt during these steps, without which the checks above
    // would prove little.
    EXPECT_GT(screen->buildCount(), 3);
}

class RingScreen : public View {
public:
    ValueNotifier<bool> ring{false};

protected:
    Element build() override {
        // The 6, 2 and 2 give the corner radius of 9 checked below: 6 plus the offset 2 plus half
        // the width of 2.
        return focusRing("ring", ring.read(this), 6, 2, 2, widget<QLineEdit>("ring-field"));
    }
};

TEST(KitScreen, TurningAFocusRingOnKeepsTheFieldInsideIt) {
    Themed ui;
    auto *screen = ui.add(new RingScreen);
    ui.show();
    pumpFrames();
    auto *field = screen->findChild<QLineEdit *>("ring-field");
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClicks(field, "kept");
    // Typing leaves the caret at 4, so moving it to 2 makes a recreated field or a text set again
    // show up.
    field->setCursorPosition(2);
    screen->ring.set(true);
    pumpFrames();
    auto *ring = screen->findChild<BrisomarFocusRing *>("ring");
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->ringVisible());
    // The same pointer as before the ring came on: the field was kept, not built anew under the
    // same key.
    EXPECT_EQ(screen->findChild<QLineEdit *>("ring-field"), field);
    EXPECT_EQ(field->text(), "kept");
    EXPECT_EQ(field->cursorPosition(), 2);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_DOUBLE_EQ(ring->geometryNow().radius, 9);
}

} // namespace
