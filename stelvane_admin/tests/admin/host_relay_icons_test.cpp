// The Host Relay page of the started console draws each row, tile and chip
// with the icon its meaning has: storage is a database, a month a calendar.

#include "stelvane_admin/tests/admin/started_console.h"

#include "quorvel_messaging/relay_host/host_limits.h"
#include "quorvel_messaging/relay_host/make_relay_host.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/relay_host/host_controls.h"
#include "quorvel_screens/relay_host/host_editors.h"
#include "quorvel_screens/relay_host/host_pane.h"
#include "quorvel_screens/relay_host/host_wizard.h"
#include "quorvel_screens/shell/app_shell.h"
#include "brisomar/src/tokens/app_icon.h"
#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/client_window.h"
#include "quorvel_screens/settings/settings_tree.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

namespace rh = quorvel::relay_host;

template <typename T>
T *shownNamed(QWidget *in, const QString &name) {
    for (T *w : in->findChildren<T *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// The two bracketed answers keep a row without an icon apart from a row that isn't shown. Callers
// use the second to wait for a page: they poll until the answer is no longer "(no row)".
QString rowIcon(QWidget *in, const QString &title) {
    for (auto *row : in->findChildren<quorvel::kit::SettingRow *>())
        if (row->isVisible() && row->row().title == title)
            return row->row().icon ? row->row().icon->nameText() : QStringLiteral("(none)");
    return QStringLiteral("(no row)");
}

TEST(AdminMainHostRelay, StorageAndMonthsDrawTheirOwnIcons) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        rh::RelayHost *host = rh::hostedBy(*core.net);
        ASSERT_TRUE(host && core.client);
        QWidget *client = core.client->open();
        client->resize(1300, 1000);
        core.client->shell()->settings(QStringLiteral("host-relay"));
        rh::HostRelayPane *pane = nullptr;
        // The pane exists before its figures do, so the poll also asks for loaded() and for a
        // shown child; the checks after it read that child's name.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            pane = shownNamed<rh::HostRelayPane>(client, QStringLiteral("host-pane"));
            return pane && pane->loaded() && pane->shown();
        }, 20000));

        // The set-up wizard: what it costs, then the last look at the choices.
        ASSERT_EQ(pane->shown()->objectName(), "host-wizard");
        EXPECT_EQ(rowIcon(pane, QStringLiteral("The disk space you give it")), "database");
        // Each round presses "next" and waits for the step of that number, 1 to 4. The button is
        // looked up again each time because the wizard builds its buttons anew, and a pointer from
        // the round before could be stale.
        for (int step = 1; step <= 4; ++step) {
            auto *next = shownNamed<rh::InkButton>(pane, QStringLiteral("host-next"));
            ASSERT_TRUE(next);
            next->activate();
            ASSERT_TRUE(stelvane::testing::pumpUntil(
                [&] { return shownNamed<QWidget>(pane, QStringLiteral("host-step-%1").arg(step)) != nullptr; }));
            if (step == 3) { // letting members see one's address is an eye
                EXPECT_EQ(rowIcon(pane, QStringLiteral("Let my circles reach me directly if Stelvane's relays are down "
                                                       "(they'll see my IP address)")),
                          "eye");
            }
        }
        EXPECT_EQ(rowIcon(pane, QStringLiteral("Storage")), "database");
        EXPECT_EQ(rowIcon(pane, QStringLiteral("Each month")), "calendar-days");

        // Set up with a monthly total: the dashboard's tiles, chips and editor.
        rh::HostLimits::Fields f;
        // Disk 20 GB and month 100 GB are given in bytes with decimal units: 100'000'000'000 is
        // what the chip below must read as "100 GB".
        f.disk = 20'000'000'000LL;
        f.month = 100'000'000'000LL;
        f.resetDay = 1;
        ASSERT_FALSE(stelvane::testing::waitFor(host->setLimits(rh::HostLimits(f))));
        // Stored limits turn the wizard into the dashboard, but not within this call. The poll
        // waits for the storage tile as well as the dashboard's name, so that the tile lookups
        // after it don't meet a null pointer.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            return pane->shown() && pane->shown()->objectName() == "host-dashboard" &&
                   shownNamed<quorvel::kit::StatTile>(pane, QStringLiteral("host-storage-used"));
        }, 20000));
        EXPECT_EQ(shownNamed<quorvel::kit::StatTile>(pane, QStringLiteral("host-month-used"))->fields().icon.nameText(),
                  "calendar-days");
        EXPECT_EQ(shownNamed<quorvel::kit::StatTile>(pane, QStringLiteral("host-storage-used"))->fields().icon.nameText(),
                  "database");
        // Reaching her directly is seen by those who do: an eye.
        auto *direct = shownNamed<quorvel::kit::SettingRow>(pane, QStringLiteral("host-direct-when-down"));
        ASSERT_TRUE(direct);
        ASSERT_TRUE(direct->row().icon);
        EXPECT_EQ(direct->row().icon->nameText(), "eye");
        // The chip is found by the value it shows. With no chip reading "100 GB" the string stays
        // empty and the comparison fails.
        QString monthChip;
        for (auto *chip : pane->findChildren<rh::KindChip *>())
            if (chip->isVisible() && chip->value() == QStringLiteral("100 GB"))
                monthChip = chip->icon().nameText();
        EXPECT_EQ(monthChip, "calendar-days");
        auto *edit = shownNamed<rh::InkButton>(pane, QStringLiteral("host-limits-edit"));
        ASSERT_TRUE(edit);
        edit->activate();
        // The editor opens some time after the press, so its first row is waited for; the later
        // lookups of the reset buttons and "Held DMs" rely on it being built.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rowIcon(pane, QStringLiteral("Monthly total")) != "(no row)"; }));
        EXPECT_EQ(rowIcon(pane, QStringLiteral("Monthly total")), "calendar-days");
        // The reset day steps down and up with a minus and a plus.
        auto *earlier = shownNamed<brisomar::IconTap>(pane, QStringLiteral("host-reset-earlier"));
        auto *later = shownNamed<brisomar::IconTap>(pane, QStringLiteral("host-reset-later"));
        ASSERT_TRUE(earlier && later);
        EXPECT_EQ(earlier->icon().nameText(), "minus");
        EXPECT_EQ(later->icon().nameText(), "plus");
        // Held messages are mail.
        EXPECT_EQ(rowIcon(pane, QStringLiteral("Held DMs")), "mail");
    });
}

// The widget as drawn once pending events ran; none when they took it away
// (the wizard builds its buttons again as its figures come).
QImage drawn(const QPointer<QWidget> &w) {
    // The events run before the pointer is tested, since running them may delete the widget. The
    // QPointer then reads as null and the caller gets a null image instead of a crash.
    QCoreApplication::processEvents();
    return w ? w->grab().toImage() : QImage();
}

// The wizard's buttons and the disk slider show a ring when the keys bring
// the focus to them, and none for a press.
TEST(AdminMainHostRelay, TheWizardsButtonsAndSliderShowKeyboardFocus) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(rh::hostedBy(*core.net) && core.client);
        QWidget *client = core.client->open();
        client->resize(1300, 1000);
        client->activateWindow();
        core.client->shell()->settings(QStringLiteral("host-relay"));
        rh::HostRelayPane *pane = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            pane = shownNamed<rh::HostRelayPane>(client, QStringLiteral("host-pane"));
            return pane && pane->loaded() && pane->shown();
        }, 20000));
        // Once the relay's drives are in, the storage step is built for good.
        auto *wizard = qobject_cast<rh::HostRelayWizard *>(pane->shown());
        ASSERT_TRUE(wizard);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wizard->drives().has_value(); }, 20000));
        // The count of builds is read before "next" is pressed. A larger count afterwards shows
        // that the storage step itself was built, so the slider found is that step's and not a
        // leftover.
        const int built = wizard->builds();
        shownNamed<rh::InkButton>(pane, QStringLiteral("host-next"))->activate();
        QPointer<rh::StepSlider> slider;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            slider = shownNamed<rh::StepSlider>(pane, QStringLiteral("host-disk"));
            return wizard->builds() > built && slider;
        }));
        QPointer<rh::InkButton> next = shownNamed<rh::InkButton>(pane, QStringLiteral("host-next"));
        ASSERT_TRUE(next);
        // The casts give both pointers one type, which a braced list in a range-for needs.
        for (QWidget *w : {static_cast<QWidget *>(slider.data()), static_cast<QWidget *>(next.data())}) {
            SCOPED_TRACE(w->metaObject()->className());
            // The unfocused drawing is the measure for both checks: it must equal the drawing
            // after a mouse focus and differ from the one after a Tab focus. Focus is cleared in
            // between so that each setFocus is a real change with its own reason.
            const QImage plain = drawn(w);
            w->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(w->hasFocus());
            EXPECT_EQ(drawn(w), plain) << "a press shows no ring";
            w->clearFocus();
            // Setting the focus with a Tab reason alone is not what a user does; a key goes to the
            // window first, so that keys are the latest input when the focus arrives.
            QTest::keyClick(client, Qt::Key_Shift); // the keys are in use
            w->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(w->hasFocus());
            EXPECT_NE(drawn(w), plain) << "the keys' focus shows its ring";
            w->clearFocus();
        }
    });
}

// The wizard's disk slider is a slider to assistive technology: its label,
// the size of its step in words, and a step up and down it can take.
TEST(AdminMainHostRelay, TheDiskSliderSaysItsStepAndStepsForAssistiveTechnology) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(rh::hostedBy(*core.net) && core.client);
        QWidget *client = core.client->open();
        client->resize(1300, 1000);
        core.client->shell()->settings(QStringLiteral("host-relay"));
        rh::HostRelayPane *pane = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            pane = shownNamed<rh::HostRelayPane>(client, QStringLiteral("host-pane"));
            return pane && pane->loaded() && pane->shown();
        }, 20000));
        auto *wizard = qobject_cast<rh::HostRelayWizard *>(pane->shown());
        ASSERT_TRUE(wizard);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wizard->drives().has_value(); }, 20000));
        // Not const here, unlike in the other tests: the count is taken again before the slider's
        // step, which causes one more build to wait for.
        int built = wizard->builds();
        shownNamed<rh::InkButton>(pane, QStringLiteral("host-next"))->activate();
        QPointer<rh::StepSlider> slider;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            slider = shownNamed<rh::StepSlider>(pane, QStringLiteral("host-disk"));
            return wizard->builds() > built && slider;
        }));
        // With fewer than two steps neither direction could be taken and the action checks below
        // would have nothing to move.
        ASSERT_GE(slider->steps(), 2);
        QAccessibleInterface *said = QAccessible::queryAccessibleInterface(slider);
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(said->role(), QAccessible::Slider);
        EXPECT_EQ(said->text(QAccessible::Name).toStdString(), "Storage for the relay");
        auto *value = shownNamed<QLabel>(pane, QStringLiteral("host-disk-value"));
        ASSERT_TRUE(value);
        // The spoken value is compared with the label the page shows, so the two can't drift apart
        // whatever amount this computer's drives lead to.
        EXPECT_EQ(said->text(QAccessible::Value).toStdString(), value->text().toStdString());
        QAccessibleActionInterface *actions = said->actionInterface();
        ASSERT_NE(actions, nullptr);
        // The starting index depends on the drives, so the offered actions are checked against it.
        // With 5 steps and index 4, last is 4: increase must be missing and decrease present; at
        // index 0 it is the other way round.
        const int at = slider->index();
        const int last = slider->steps() - 1;
        EXPECT_EQ(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()), at < last);
        EXPECT_EQ(actions->actionNames().contains(QAccessibleActionInterface::decreaseAction()), at >= 1);
        // A step the other way from where it stands: the slider is made
        // again at the step next to it.
        const bool up = at < last;
        built = wizard->builds();
        actions->doAction(up ? QAccessibleActionInterface::increaseAction() : QAccessibleActionInterface::decreaseAction());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            slider = shownNamed<rh::StepSlider>(pane, QStringLiteral("host-disk"));
            return wizard->builds() > built && slider;
        })) << "the step was not taken";
        EXPECT_EQ(slider->index(), up ? at + 1 : at - 1);
    });
}

// A press fades the wizard's button to its pressed ink over the look's fast
// duration instead of jumping there.
TEST(AdminMainHostRelay, APressFadesTheWizardsButton) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(rh::hostedBy(*core.net) && core.client);
        QWidget *client = core.client->open();
        client->resize(1300, 1000);
        core.client->shell()->settings(QStringLiteral("host-relay"));
        rh::HostRelayPane *pane = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            pane = shownNamed<rh::HostRelayPane>(client, QStringLiteral("host-pane"));
            return pane && pane->loaded() && pane->shown();
        }, 20000));
        auto *wizard = qobject_cast<rh::HostRelayWizard *>(pane->shown());
        ASSERT_TRUE(wizard);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wizard->drives().has_value(); }, 20000));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wizard->builds() > 0; }));
        QPointer<rh::InkButton> next;
        QImage resting;
        // The drawing of the button at rest is taken in the same poll as the lookup. If running
        // the events takes the button away, the image is null and the next poll starts over with
        // the new button.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            next = shownNamed<rh::InkButton>(pane, QStringLiteral("host-next"));
            resting = next ? drawn(next.data()) : QImage();
            return next && !resting.isNull();
        }));
        QTest::mousePress(next, Qt::LeftButton, {}, next->rect().center());
        // Grabbed straight after the press, with no events run in between, so no part of the fade
        // can have passed: the picture must still be the resting one.
        EXPECT_EQ(next->grab().toImage(), resting) << "no jump at the press";
        // The poll checks the QPointer first, since the wizard may rebuild its button while events
        // run.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return next && next->grab().toImage() != resting; }, 2000));
        ASSERT_TRUE(next);
        QTest::mouseRelease(next, Qt::LeftButton, {}, QPoint(-50, -50)); // let go away from it: no tap
    });
}

// The wizard's head (the step count and title) and the disk box's figures
// grow with the app's text size, chosen while the page shows.
TEST(AdminMainHostRelay, TheWizardsWordsGrowWithTheTextSize) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(rh::hostedBy(*core.net) && core.client && core.state);
        QWidget *client = core.client->open();
        client->resize(1300, 1000);
        core.client->shell()->settings(QStringLiteral("host-relay"));
        rh::HostRelayPane *pane = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            pane = shownNamed<rh::HostRelayPane>(client, QStringLiteral("host-pane"));
            return pane && pane->loaded() && pane->shown();
        }, 20000));
        auto *wizard = qobject_cast<rh::HostRelayWizard *>(pane->shown());
        ASSERT_TRUE(wizard);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wizard->drives().has_value(); }, 20000));
        const int built = wizard->builds();
        shownNamed<rh::InkButton>(pane, QStringLiteral("host-next"))->activate();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            return wizard->builds() > built && shownNamed<QLabel>(pane, QStringLiteral("host-disk-value"));
        }));
        // QFontInfo gives the pixel size really used, whether the font was set in pixels or
        // points. A label that is missing during a rebuild counts as 0, so the growth poll simply
        // goes on.
        const auto sizeOf = [&](const char *name) {
            auto *label = shownNamed<QLabel>(pane, QString::fromLatin1(name));
            return label ? QFontInfo(label->font()).pixelSize() : 0;
        };
        const int title = sizeOf("host-step-title"), count = sizeOf("host-step-count"), disk = sizeOf("host-disk-value");
        ASSERT_GT(title, 0);
        ASSERT_GT(disk, 0);
        core.state->setTextPercent(150);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            // The text grows to 150 %, and 1.4 leaves room for rounding to whole pixels: 13 px
            // becomes 19.5, and either 19 or 20 passes the bound of 18.2.
            return sizeOf("host-step-title") >= title * 1.4 && sizeOf("host-step-count") >= count * 1.4 &&
                   sizeOf("host-disk-value") >= disk * 1.4;
        }, 5000)) << sizeOf("host-step-title") << " " << sizeOf("host-step-count") << " " << sizeOf("host-disk-value");
    });
}

// Like the other routes pages, Host Relay is listed only while the app runs
// its own network.
TEST(AdminMainHostRelay, TheEntryIsListedOnlyOnTheAppsOwnNetwork) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(rh::hostedBy(*core.net));
        // The same services are used both ways with just ownNetwork changed, and a new model is
        // made for each, so a difference in the list comes from that flag. The switches section
        // serves as the comparison for the relay's entry.
        for (const bool own : {true, false}) {
            SCOPED_TRACE(own);
            quorvel::settings_screens::SettingsServices services = startup::settingsOf(core, nullptr, nullptr);
            services.ownNetwork = own;
            quorvel::settings_screens::SettingsModel model(services);
            EXPECT_EQ(model.section(QStringLiteral("routes-switches")).has_value(), own);
            EXPECT_EQ(model.section(QStringLiteral("host-relay")).has_value(), own);
        }
    });
}

} // namespace
} // namespace stelvane::admin
