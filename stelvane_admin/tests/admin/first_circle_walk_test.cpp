// A fresh client with no circle on the project's relay on loopback makes its
// first circle by keys and pointer: on a wide window from the rail's "New",
// on a narrow one from the Circles tab's empty state; the circle is made,
// opens, and is listed where the user looks for circles.
#include "stelvane_admin/tests/admin/circle_walkers.h"

#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/plugins/cards/list_tabs.h"

#include <QLineEdit>
#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using namespace quorvel::relay_testing;
using namespace walk;

class FirstCircleWalk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay.start());
        introduce({&me.rc});
        me.rc.start(relay.url);
        ASSERT_TRUE(soon([&] { return me.rc.hub()->signedIn(); }));
        waitFor(me.rc.friends->refresh());
        waitFor(me.rc.net.refresh());
        me.startCircles();
        shot = std::make_unique<client_gallery::ClientShot>(client_gallery::ClientShotLook{"light", 1, 100, {1100, 760}});
        shot->clock.setWallMs(QDateTime::currentMSecsSinceEpoch());
        me.open();
        me.window->show();
        settle(shot->clock);
    }
    void TearDown() override {
        delete me.window;
        me.host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (me.rc.started)
            waitFor(me.rc.net.shutdown());
        relay.stop();
    }

    // Names the circle in the open form by pointer and keys and makes it;
    // gives the new circle's seed, empty when it was not made.
    QString fillAndMake(const QString &name, std::optional<QString> toast = std::nullopt) {
        const QString said = toast.value_or(name + QStringLiteral(" made"));
        quorvel::NewCircleScreen *form = nullptr;
        if (!walkUntil(shot->clock, [&] {
                form = me.window->findChild<quorvel::NewCircleScreen *>();
                return form && form->isVisibleTo(me.window);
            }))
            return {};
        QLineEdit *edit = form->nameField()->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        // Letters as a keyboard layout gives them: key events with their text.
        for (const QChar c : name) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &down);
            QApplication::sendEvent(edit, &up);
        }
        settle(shot->clock);
        if (!pressIn(me.window, shot->clock, QStringLiteral("circle-make")))
            return {};
        if (!walkUntil(shot->clock, [&] { return toastIn(me.window) == said; })) {
            ADD_FAILURE() << "toast: " << toastIn(me.window).toStdString();
            return {};
        }
        return me.circles.circles().size() == 1 ? me.circles.circles().front().seed : QString();
    }

    quorvel::plugin_cards::SectionTabs *tabsIn() {
        for (auto *t : me.window->findChildren<quorvel::plugin_cards::SectionTabs *>())
            if (t->isVisibleTo(me.window))
                return t;
        return nullptr;
    }
    // Clicks the tab whose value is value; false when it is not shown.
    bool pressTab(const QString &value) {
        quorvel::plugin_cards::SectionTabs *tabs = tabsIn();
        if (!tabs)
            return false;
        const auto options = tabs->options();
        for (int i = 0; i < options.size(); ++i)
            if (options[i].value == value) {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center().toPoint());
                settle(shot->clock);
                return true;
            }
        return false;
    }

    // Whether the rail rings the circle as the one shown.
    bool ringedOnRail(const QString &seed) {
        QWidget *b = shownIn(me.window, QStringLiteral("rail-circle-") + seed);
        return b && b->property("open").toBool();
    }

    std::unique_ptr<client_gallery::ClientShot> shot;
    LoopbackRelay relay;
    Walker me{QStringLiteral("nell")};
};

// A name that runs right to left stands apart in the toast, so the English
// words after it keep their place.
TEST_F(FirstCircleWalk, ARightToLeftNameStandsApartInTheMadeToast) {
    ASSERT_TRUE(pressIn(me.window, shot->clock, QStringLiteral("rail-new")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetTitled(me.window, QStringLiteral("New")); }));
    ASSERT_TRUE(pressIn(me.window, shot->clock, QStringLiteral("new-menu-circle")));
    const QString name = QString::fromUtf8("\xd7\x9e\xd7\x95\xd7\xa2\xd7\x93\xd7\x95\xd7\x9f 2"); // Hebrew, then a digit
    const QString seed = fillAndMake(name, QChar(0x2068) + name + QChar(0x2069) + QStringLiteral(" made"));
    EXPECT_FALSE(seed.isEmpty());
    // Pictured once the new circle has come in and the form has gone, its toast still up.
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return me.window->windowTitle() == name; }));
    settle(shot->clock);
    ASSERT_EQ(toastIn(me.window), QChar(0x2068) + name + QChar(0x2069) + QStringLiteral(" made"));
    stelvane::testing::saveShot(me.window->grab().toImage(), QStringLiteral("circle-made-toast-rtl-name"), me.window);
}

TEST_F(FirstCircleWalk, OnAWideWindowTheRailsNewOffersANewCircle) {
    ASSERT_TRUE(me.circles.circles().empty());
    ASSERT_TRUE(me.host->shell()->wide());
    // No Circles tab beside the rail: its "New" is the way.
    EXPECT_FALSE(tabsIn() && pressTab(QStringLiteral("*circles")));
    ASSERT_TRUE(pressIn(me.window, shot->clock, QStringLiteral("rail-new")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetTitled(me.window, QStringLiteral("New")); }));
    EXPECT_TRUE(shownIn(me.window, QStringLiteral("new-menu-message")));
    ASSERT_TRUE(pressIn(me.window, shot->clock, QStringLiteral("new-menu-circle")));
    const QString seed = fillAndMake(QStringLiteral("Book club"));
    ASSERT_FALSE(seed.isEmpty());
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return me.window->windowTitle() == u"Book club"; }))
        << me.window->windowTitle().toStdString();
    // Back on the messages, the list shows its row; the rail shows the
    // circle above its "New", and opens it.
    ASSERT_TRUE(pressIn(me.window, shot->clock, QStringLiteral("rail-messages")));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return shownIn(me.window, QStringLiteral("circle-row-") + seed); }));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !me.host->shell()->circleOpen(); }));
    QWidget *onRail = shownIn(me.window, QStringLiteral("rail-circle-") + seed);
    ASSERT_TRUE(onRail);
    EXPECT_EQ(onRail->accessibleName(), u"Book club");
    EXPECT_LT(onRail->mapToGlobal(QPoint()).y(), shownIn(me.window, QStringLiteral("rail-new"))->mapToGlobal(QPoint()).y());
    EXPECT_FALSE(ringedOnRail(seed));
    QTest::mouseClick(onRail, Qt::LeftButton);
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return me.host->shell()->openCircleSeed() == seed; }));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return ringedOnRail(seed); }));
    // Back on the messages, the ring goes.
    ASSERT_TRUE(pressIn(me.window, shot->clock, QStringLiteral("rail-messages")));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return !ringedOnRail(seed); }));
}

TEST_F(FirstCircleWalk, OnANarrowWindowTheCirclesTabsEmptyStateMakesTheFirst) {
    ASSERT_TRUE(me.circles.circles().empty());
    me.window->resize(480, 760);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !me.host->shell()->wide() && tabsIn(); }));
    ASSERT_TRUE(pressTab(QStringLiteral("*circles")));
    QWidget *empty = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return (empty = shownIn(me.window, QStringLiteral("circles-empty"))); }));
    auto *state = qobject_cast<quorvel::kit::SettingsEmpty *>(empty);
    ASSERT_TRUE(state && state->action() && state->action()->pressable());
    QWidget *press = state->action()->pressable();
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
    settle(shot->clock);
    const QString seed = fillAndMake(QStringLiteral("Book club"));
    ASSERT_FALSE(seed.isEmpty());
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return me.window->windowTitle() == u"Book club"; }));
    // Back from the circle, the Circles tab lists it.
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return me.host->shell()->circleOpen(); }));
    me.host->shell()->go(QStringLiteral("messages"));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return tabsIn() != nullptr; }));
    ASSERT_TRUE(pressTab(QStringLiteral("*circles")));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return shownIn(me.window, QStringLiteral("circle-row-") + seed); }));
    EXPECT_FALSE(shownIn(me.window, QStringLiteral("circles-empty")));
    // The narrow pill keeps to its places: no circles in it.
    EXPECT_FALSE(shownIn(me.window, QStringLiteral("rail-circle-") + seed));
}

} // namespace
} // namespace stelvane::admin
