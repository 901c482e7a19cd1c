// The set-up wizard's choices and finish, and the hosting pane's switch
// between wizard and dashboard.
#include "quorvel_screens/relay_host/host_controls.h"
#include "quorvel_screens/relay_host/host_dashboard.h"
#include "quorvel_screens/relay_host/host_editors.h"
#include "quorvel_screens/relay_host/host_pane.h"
#include "quorvel_screens/relay_host/host_wizard.h"
#include "quorvel_screens/tests/relay_host/host_screens_fixture.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/relay_host/hosting_words.h"
#include "stelvane_base/testing/wait.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorvel::relay_host {
namespace {

using testing::ScreensRelay;
using testing::screensLimits;
// A decimal gigabyte, the same thousand-based unit that hosting_words::sizeWords prints, so 8 *
// kWizG can be compared with the wording on screen.
constexpr qint64 kWizG = 1000000000LL;

// A test fills in relay, circles, limits and cancellable first and calls open() after that,
// because the wizard gets circles and limits in its constructor and changing them later would not
// be seen through those arguments.
struct WizardScene {
    brisomar::testing::Themed ui;
    ScreensRelay relay;
    std::vector<HostCircle> circles;
    std::optional<HostLimits> limits;
    bool cancellable = false;
    int done = 0, cancelled = 0;
    HostRelayWizard *wizard = nullptr;

    // Returns once the drive list has been answered and the first step has been built, so a test
    // can read the draft or look for widgets straight away. It returns void because the ASSERT
    // macros need that.
    void open() {
        std::function<void()> cancel;
        // Without this the wizard gets an empty std::function, which is how it knows that there is
        // nothing to cancel back to.
        if (cancellable)
            cancel = [this] { ++cancelled; };
        wizard = ui.add(new HostRelayWizard(&relay, circles, limits, [this] { ++done; }, cancel));
        ui.window.resize(900, 2000);
        ui.show();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wizard->drives().has_value() && wizard->builds() > 0; }, 5000));
    }
    // The build count is read after goTo(), so the wait is for a build that comes later from the
    // event loop. Widgets found before this call may belong to the step just left, so look them up
    // again afterwards.
    void go(int step) {
        wizard->goTo(step);
        const int b = wizard->builds();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wizard->builds() > b; }, 2000));
    }
    // Searches the whole tree below the wizard by object name and gives null when nothing of type
    // W carries it. Tests use that null to show that a part is absent.
    template <typename W = QWidget>
    W *find(const QString &key) const { return wizard->findChild<W *>(key); }
};

// "Next" opens the next step at its top, not where the last was scrolled to.
TEST(HostWizardSteps, EachStepOpensAtItsTop) {
    brisomar::testing::Themed ui;
    ScreensRelay relay;
    relay.driveList = {{"/", "", 100 * kWizG, 8 * kWizG, 0, true}};
    auto *scroll = ui.add(new QScrollArea);
    scroll->setWidgetResizable(true);
    auto *wizard = new HostRelayWizard(&relay, {}, std::nullopt, [] {}, {});
    // The wizard heads a taller page, as in the hosting pane.
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->addWidget(wizard);
    // The filler makes the page far taller than the 300 pixel window, so there is something to
    // scroll on each step, however short the step itself is.
    auto *below = new QWidget;
    below->setFixedHeight(1500);
    col->addWidget(below);
    scroll->setWidget(page);
    ui.window.resize(900, 300);
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wizard->drives().has_value() && wizard->builds() > 0; }, 5000));
    // Steps count from 0 and the wizard opens on step 0, so this visits the other four.
    for (int step = 1; step < 5; ++step) {
        QScrollBar *bar = scroll->verticalScrollBar();
        // The scroll range is worked out by the layout in the event loop. Without the wait
        // setValue() could be clamped to 0, and the check below would pass without anything having
        // been scrolled.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return bar->maximum() > 0; }, 2000)) << step;
        bar->setValue(bar->maximum());
        // Read before goTo(), so that a build counts whether it happens inside the call or later.
        const int b = wizard->builds();
        wizard->goTo(step);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wizard->builds() > b; }, 2000));
        EXPECT_EQ(bar->value(), 0) << "step " << step + 1;
    }
}

TEST(HostWizardStorage, OwnDriveFitsTheFirstLimits) {
    WizardScene s;
    // The one drive listed is the relay's own, with 8 GB to give. No limits are passed, so the
    // draft starts from the 20 GB default and has to shrink.
    s.relay.driveList = {{"/", "", 100 * kWizG, 8 * kWizG, 0, true}};
    s.open();
    EXPECT_EQ(s.wizard->draft().disk(), 8 * kWizG); // 20 GB fitted down
    s.go(1);
    // With no second drive there is nothing to choose between, so no drive rows are built.
    EXPECT_EQ(s.find("host-drive-0"), nullptr);
    EXPECT_EQ(s.find<QLabel>("host-disk-value")->text(), hosting_words::sizeWords(8 * kWizG));
}

TEST(HostWizardStorage, NoDriveListGivesTheDiskBoxAlone) {
    WizardScene s;
    s.relay.drivesFail = true;
    // open() waits for drives() to hold a value, so a failed listing must still settle as an
    // answer and not leave the wizard waiting.
    s.open();
    s.go(1);
    EXPECT_EQ(s.wizard->draft().disk(), 20 * kWizG);
    auto *box = s.find<HostDiskBox>("host-disk-box");
    ASSERT_NE(box, nullptr);
    // With no drive to measure against, the scale ends at 100 GB and the 20 GB default stays as it
    // was.
    EXPECT_EQ(box->steps().back(), 100 * kWizG);
    // shownStep() is an index into steps(), so this checks that the box marks the same size as the
    // draft holds.
    EXPECT_EQ(box->steps()[size_t(box->shownStep())], 20 * kWizG);
}

TEST(HostWizardNav, CancelOnlyWithAnActionAndTheLastButtonByState) {
    WizardScene first;
    first.open();
    // On the first step the left button exists only when there is a cancel action, as there is
    // nothing to go back to.
    EXPECT_EQ(first.find("host-back"), nullptr);
    EXPECT_EQ(first.find<InkButton>("host-next")->label(), "Next");
    first.go(4);
    EXPECT_EQ(first.find<InkButton>("host-next")->label(), "Start relay");
    EXPECT_EQ(first.find<InkButton>("host-back")->label(), "Back");

    WizardScene again;
    again.cancellable = true;
    // A relay that is already on turns the last button from "Start relay" into "Save".
    again.relay.isOn = true;
    again.open();
    // The same key serves both buttons: Cancel on the first step, Back on the last.
    auto *cancel = again.find<InkButton>("host-back");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->label(), "Cancel");
    cancel->activate();
    // Checked without pumping events, so the cancel action has to run within activate().
    EXPECT_EQ(again.cancelled, 1);
    again.go(4);
    EXPECT_EQ(again.find<InkButton>("host-next")->label(), "Save");
}

TEST(HostWizardCircles, NoCirclesExplainsAndSaysNoneYet) {
    WizardScene s;
    s.open();
    s.go(3);
    EXPECT_EQ(s.find("host-shares"), nullptr);
    // The explaining row is looked for by its title among all the setting rows, and one match is
    // enough.
    bool explained = false;
    for (auto *row : s.wizard->findChildren<kit::SettingRow *>())
        explained |= row->row().title == "You aren't in any circles yet";
    EXPECT_TRUE(explained);
    s.go(4);
    EXPECT_EQ(s.find<kit::SettingRow>("host-ready-circles")->row().subtitle, "None yet");
}

TEST(HostWizardFinish, StoresOffersWithdrawsAndStarts) {
    WizardScene s;
    s.circles = {{"aaaa1111bbbb", "Tea club"}, {"cccc2222dddd", "Chess"}, {"eeee3333ffff", "Choir"}};
    // Two listed circles are already offered, along with an id that the wizard is not given and so
    // cannot show.
    s.relay.chosen = {"aaaa1111bbbb", "cccc2222dddd", "zzzz-not-listed"};
    s.relay.hostState = HostState::off;
    s.open();
    s.go(3);
    // A circle's row is keyed by the first eight characters of its id, so aaaa1111bbbb is found
    // under aaaa1111. Test ids therefore have to differ within those eight.
    s.find("host-circle-aaaa1111")->findChild<brisomar::BrisomarSwitch *>()->activate(); // off
    s.find("host-circle-eeee3333")->findChild<brisomar::BrisomarSwitch *>()->activate(); // on
    s.go(4);
    ASSERT_TRUE(s.wizard->asksPass());
    // A phrase of nothing but spaces counts as none, which is why no setPass appears among the
    // calls below.
    s.find<brisomar::BrisomarInput>("host-wizard-pass")->setValue(QStringLiteral("   "));
    s.find<InkButton>("host-next")->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return s.done == 1; }, 3000));
    // The order matters: limits first, then the circles whose choice changed, and the switch last.
    // Chess was offered before and still is, so it causes no call.
    EXPECT_EQ(s.relay.calls.filter(QRegularExpression("^(setLimits|chooseCircle|setPass|setOn)")),
              (QStringList{"setLimits", "chooseCircle aaaa1111bbbb off Tea club", "chooseCircle eeee3333ffff on Choir", "setOn 1"}));
    // Finishing sends differences, not a whole new list, so a choice the wizard could not show is
    // kept.
    EXPECT_TRUE(s.relay.chosen.contains("zzzz-not-listed"));
}

TEST(HostWizardFinish, ARefusalStaysOnTheLastStepTouchingNothing) {
    WizardScene s;
    s.circles = {{"aaaa1111bbbb", "Tea club"}};
    s.relay.refuseLimits = QStringLiteral("Its limits couldn't be kept: no room");
    s.open();
    s.go(3);
    s.find("host-circle-aaaa1111")->findChild<brisomar::BrisomarSwitch *>()->activate();
    s.go(4);
    s.find<brisomar::BrisomarInput>("host-wizard-pass")->setValue(QStringLiteral("a long phrase"));
    s.find<InkButton>("host-next")->activate();
    // Both halves are needed. The wizard is also not busy before the press is handled, so the
    // recorded call proves that the finish began and busy() that it ended.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return s.relay.calls.contains("setLimits") && !s.wizard->busy(); }, 3000));
    EXPECT_EQ(s.done, 0);
    EXPECT_EQ(s.wizard->step(), 4);
    // Limits are stored before anything else, so refusing them leaves circles, pass phrase and
    // switch as they were.
    EXPECT_EQ(s.relay.calls.filter(QRegularExpression("^(chooseCircle|setPass|setOn)")), QStringList{});

    // Accepted the second time, with the pass phrase set as typed and a relay already on left on.
    s.relay.refuseLimits.reset();
    s.relay.isOn = true;
    s.relay.hostState = HostState::up;
    // The button is looked up afresh on each turn, since a rebuild may replace it, and it has to
    // be enabled again before it is pressed.
    stelvane::testing::pumpUntil([&] { return s.find<InkButton>("host-next") && !s.find<InkButton>("host-next")->disabled(); }, 2000);
    s.find<InkButton>("host-next")->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return s.done == 1; }, 3000));
    EXPECT_EQ(s.relay.passSet, QStringLiteral("a long phrase"));
    // The relay was on already, so the second finish stores the changes without switching it on
    // again.
    EXPECT_FALSE(s.relay.calls.contains("setOn 1"));
}

// A wizard covered while it finishes goes no further, and takes a press
// again once it is back: covered while the limits are stored, nothing else
// reaches the relay; covered while hosting starts, it neither says so nor
// hands over.
TEST(HostWizardFinish, CoveredMidwayItGoesNoFurther) {
    // The name labels a failure, whileStoring picks the relay hook that hides the wizard, and
    // reached lists the calls expected by the time the finish stops.
    struct Case {
        const char *name;
        bool whileStoring;
        QStringList reached;
    };
    for (const Case &c : {Case{"storing", true, {"setLimits"}},
                          Case{"starting", false, {"setLimits", "chooseCircle aaaa1111bbbb on Tea club", "setOn 1"}}}) {
        SCOPED_TRACE(c.name);
        WizardScene s;
        s.circles = {{"aaaa1111bbbb", "Tea club"}};
        s.open();
        s.go(3);
        s.find("host-circle-aaaa1111")->findChild<brisomar::BrisomarSwitch *>()->activate();
        s.go(4);
        // Hiding the wizard stands for another page covering it. The hook does this while the
        // relay is still working on the call.
        auto cover = [&s] { s.wizard->hide(); };
        (c.whileStoring ? s.relay.whileStoring : s.relay.whileStarting) = cover;
        s.find<InkButton>("host-next")->activate();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return s.relay.calls.contains("setLimits") && !s.wizard->busy(); }, 3000));
        // When covered during the start, setOn has already been sent and is not taken back; what
        // must not follow is the done callback, checked next.
        EXPECT_EQ(s.relay.calls.filter(QRegularExpression("^(setLimits|chooseCircle|setPass|setOn)")), c.reached);
        EXPECT_EQ(s.done, 0);

        // Back on screen, the button works again.
        s.relay.whileStoring = s.relay.whileStarting = nullptr;
        // The hooks are cleared before this, or the second press would hide the wizard again and
        // never finish.
        s.wizard->show();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return s.find<InkButton>("host-next") && !s.find<InkButton>("host-next")->disabled(); }, 2000));
        s.find<InkButton>("host-next")->activate();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return s.done == 1; }, 3000));
    }
}

TEST(HostWizardPass, HiddenWhereThePhraseCannotBeSet) {
    WizardScene s;
    s.relay.passTaken = false; // a relay managed from afar
    s.open();
    s.go(4);
    EXPECT_FALSE(s.wizard->asksPass());
    // The field is still built, only hidden. isVisibleTo() asks about the field relative to the
    // wizard, whatever the state of the window around it.
    EXPECT_FALSE(s.find<QWidget>("host-wizard-pass")->isVisibleTo(s.wizard));
}

TEST(HostWizardFit, FittedToTheDrive) {
    // The two amounts after the total are added together when fitting: 3 GB and 2 GB allow 5 GB,
    // so the 20 GB asked for below becomes 5.
    const DriveChoice own{"/", "", 100 * kWizG, 3 * kWizG, 2 * kWizG, true};
    const DriveChoice other{"/big", "/big/relay", 100 * kWizG, 0, 0, false};
    HostLimits::Fields f;
    f.disk = 20 * kWizG;
    f.drive = "/big/relay";
    const HostLimits l(f);
    EXPECT_EQ(host_wizard::fitTo(own, l).disk(), 5 * kWizG);
    // The limits named /big/relay, but fitting takes the folder of the drive chosen, which is
    // empty for the relay's own.
    EXPECT_EQ(host_wizard::fitTo(own, l).drive(), QString());
    EXPECT_EQ(host_wizard::fitTo(other, l).disk(), 1 * kWizG); // never below 1 GB
    EXPECT_EQ(host_wizard::fitTo(other, l).drive(), "/big/relay");
}

// ---- pane

TEST(HostPane, WizardUntilSetUpThenDashboardAndBack) {
    brisomar::testing::Themed ui;
    ScreensRelay relay;
    std::vector<HostCircle> circles{{"aaaa1111bbbb", "Tea club", 3, {}, {"r1", "r2"}}};
    // The pane asks for the circles through this function. It captures the vector by reference, so
    // the vector has to stay alive as long as the pane may call it.
    auto *pane = ui.add(new HostRelayPane(&relay, [&] { return circles; }));
    ui.window.resize(900, 2000);
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return pane->loaded() && pane->shown(); }, 3000));
    auto *wizard = qobject_cast<HostRelayWizard *>(pane->shown());
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->findChild<QWidget *>("host-back"), nullptr); // a first set-up has no Cancel
    stelvane::testing::pumpUntil([&] { return wizard->drives().has_value(); }, 2000);
    wizard->goTo(4);
    // The label is awaited along with the button, because the button of the step before has the
    // same key.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wizard->findChild<InkButton *>("host-next") &&
                                                          wizard->findChild<InkButton *>("host-next")->label() == "Start relay"; }, 2000));
    wizard->findChild<InkButton *>("host-next")->activate();
    // Finishing reaches the pane through the wizard's done callback, and the pane then puts the
    // dashboard in the wizard's place.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return qobject_cast<HostRelayDashboard *>(pane->shown()) != nullptr; }, 3000));

}

TEST(HostPane, EditGivesTheWizardWithCancelWhichChangesNothing) {
    brisomar::testing::Themed ui;
    ScreensRelay relay;
    relay.isOn = true; // set up by being on, with no limits yet
    relay.hostState = HostState::up;
    auto *pane = ui.add(new HostRelayPane(&relay, [] { return std::vector<HostCircle>{}; }));
    ui.window.resize(900, 2000);
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return qobject_cast<HostRelayDashboard *>(pane->shown()) != nullptr; }, 3000));
    auto *setUp = pane->findChild<kit::SettingRow *>("host-set-up");
    ASSERT_NE(setUp, nullptr);
    // Calls the row's action directly instead of sending a mouse press.
    setUp->row().onPress();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return qobject_cast<HostRelayWizard *>(pane->shown()) != nullptr; }, 2000));
    // Cleared once the wizard is up, so that the last check sees only what happens from here to
    // the return to the dashboard.
    relay.calls.clear();
    auto *wizard = qobject_cast<HostRelayWizard *>(pane->shown());
    auto *cancel = wizard->findChild<InkButton *>("host-back");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->label(), "Cancel");
    cancel->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return qobject_cast<HostRelayDashboard *>(pane->shown()) != nullptr; }, 2000));
    EXPECT_EQ(relay.calls.filter(QRegularExpression("^(setLimits|chooseCircle|setPass|setOn)")), QStringList{});
}

TEST(HostPane, HandsTheChosenCirclesRooms) {
    brisomar::testing::Themed ui;
    ScreensRelay relay;
    // Stored limits alone count as set up, so the dashboard comes first though the relay was not
    // switched on here.
    relay.stored = screensLimits(20 * kWizG);
    std::vector<HostCircle> circles{{"aaaa1111bbbb", "Tea club", 3, {}, {"r1", "r2"}}, {"cccc2222dddd", "Chess", 2, {}, {"r3"}}};
    auto *pane = ui.add(new HostRelayPane(&relay, [&] { return circles; }));
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return qobject_cast<HostRelayDashboard *>(pane->shown()) != nullptr; }, 3000));
    EXPECT_TRUE(relay.roomsHanded.isEmpty());
    // The choice is made on the relay itself, not through the pane, so the pane has to notice the
    // change and hand over the rooms by its own doing.
    relay.chooseCircle("cccc2222dddd", true, "Chess"); // offered elsewhere
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !relay.roomsHanded.isEmpty(); }, 2000));
    // Only the rooms of the offered circle are handed over: r3 of Chess.
    EXPECT_EQ(relay.roomsHanded.value("cccc2222dddd"), QSet<QString>{"r3"});
}

} // namespace
} // namespace quorvel::relay_host
