// "New message" in the client's window finds people of a signed-in Slack
// account that no chat of it shows yet: the search asks the Slack helper for
// people, and each one it names is offered on Slack.
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "quorvel_screens/conversation/new_message/compose_screen.h"
#include "quorvel_screens/friends/people_services.h"
#include "quorvel_screens/tests/inbox/slack_rig.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using client_gallery::ClientShot;
using quorvel::inbox_screens_testing::SlackRig;
using quorvel::inbox_screens_testing::workspaceAnswer;
using quorvel::inbox_screens_testing::workspaceMember;

void settleNetworkPeople(stelvane::FakeClock &clock, int frames = 20) {
    for (int i = 0; i < frames; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

QWidget *shownForPeople(QWidget *window, const QString &name) {
    for (QWidget *w : window->findChildren<QWidget *>(name))
        if (w->isVisibleTo(window) && w->width() > 0)
            return w;
    return nullptr;
}

TEST(NewMessageNetworkPeople, TheSearchAsksSlackForPeopleBeyondItsChats) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    // Zed is in the workspace but has no chat with the user yet.
    SlackRig rig(stelvane::Json{
        {"people", stelvane::Json::array({workspaceAnswer(
                       stelvane::Json::array({workspaceMember("U9", "Zed Quill", "zed")}))})}});
    ASSERT_EQ(rig.helper->state(), quorvel::InboxState::ready);
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(rig.helper));
    quorvel::Inbox inbox(std::move(deps));

    quorvel::testing::StoreFolder folder;
    std::shared_ptr<quorvel::StandaloneCalls> store = quorvel::StandaloneCalls::on(folder.files());
    testing::waitFor(store->loadAgain());
    quorvel::Sms phone(store);
    phone.setStandalone(true);
    ClientServices services;
    services.phone = &phone;
    services.inbox = &inbox;
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    quorvel::PeopleServices people;
    people.phone = &phone;
    people.state = &shot.state;
    people.searchContacts = [](QString) -> QCoro::Task<quorvel::ContactMaps> { co_return quorvel::ContactMaps(); };
    host.usePeople(people);
    QWidget *window = host.open();
    settleNetworkPeople(shot.clock);

    // The rail's "New" goes straight to New message while no circle is held.
    QWidget *plus = shownForPeople(window, QStringLiteral("rail-new"));
    ASSERT_NE(plus, nullptr);
    auto *pressable = qobject_cast<brisomar::BrisomarPressable *>(plus);
    QWidget *target = pressable ? static_cast<QWidget *>(pressable) : plus;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    quorvel::conversation::ComposeScreen *compose = nullptr;
    for (QDeadlineTimer until(20000); !compose && !until.hasExpired();) {
        settleNetworkPeople(shot.clock, 1);
        for (auto *c : window->findChildren<quorvel::conversation::ComposeScreen *>())
            if (c->isVisibleTo(window))
                compose = c;
    }
    ASSERT_NE(compose, nullptr);
    QLineEdit *to = compose->toField()->lineEdit();
    ASSERT_NE(to, nullptr);
    QTest::mouseClick(to, Qt::LeftButton, {}, to->rect().center());
    QTest::keyClicks(to, QStringLiteral("zed"));

    // The helper answers in its own time, and the screen waits 8 s on the
    // fake clock for it: the clock moves no faster than the real one here.
    QWidget *row = nullptr;
    for (QDeadlineTimer until(20000); !row && !until.hasExpired();) {
        QTest::qWait(16);
        settleNetworkPeople(shot.clock, 1);
        row = shownForPeople(window, QStringLiteral("on-slack-U9"));
    }
    EXPECT_NE(row, nullptr) << "Zed is not offered on Slack";

    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace stelvane::admin
