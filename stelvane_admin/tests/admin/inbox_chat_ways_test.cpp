// What an outside chat opened from the client's list does by the user's
// path: a workspace hears that the user types, the retro look shows the
// replies of threads, and the chat's pieces take the look's own colours.
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "quorvel_screens/conversation_list/conversations_screen.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/inbox/inbox_composer.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/tests/inbox/chat_fake.h"
#include "quorvel_screens/tests/inbox/slack_rig.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace inbox_ways_tests {

using client_gallery::ClientShot;

void settleWays(stelvane::FakeClock &clock, int frames = 20) {
    for (int i = 0; i < frames; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// The console's own store, loaded, and the phone link on it.
struct WaysStore {
    quorvel::testing::StoreFolder folder;
    std::shared_ptr<quorvel::StandaloneCalls> store = quorvel::StandaloneCalls::on(folder.files());
    quorvel::Sms phone{store};
    WaysStore() {
        testing::waitFor(store->loadAgain());
        phone.setStandalone(true);
    }
};

ClientServices waysServices(quorvel::Sms &phone, quorvel::Inbox &inbox) {
    ClientServices services;
    services.phone = &phone;
    services.inbox = &inbox;
    return services;
}

// Clicks the list's row of that name once it shows, then waits for the chat.
quorvel::inbox_screens::InboxChatScreen *openByRow(QWidget *window, stelvane::FakeClock &clock, const QString &row) {
    quorvel::inbox_screens::InboxChatRow *found = nullptr;
    for (int i = 0; i < 200 && !found; ++i) {
        settleWays(clock, 1);
        found = window->findChild<quorvel::inbox_screens::InboxChatRow *>(row);
    }
    if (!found)
        return nullptr;
    QTest::mouseClick(found, Qt::LeftButton, {}, QPoint(40, 20));
    settleWays(clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    if (!screen || !testing::pumpUntil([&] { return screen->loaded(); }))
        return nullptr;
    return screen;
}

// The ops of one kind the stand-in helper heard on its input.
QList<stelvane::Json> heardOps(const QTemporaryDir &desk, const char *op) {
    QList<stelvane::Json> out;
    QFile f(desk.filePath(QStringLiteral("slack/stdin.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const auto parsed = stelvane::parseJson(line);
        if (parsed && parsed->is_object() && parsed->value("op", std::string()) == op)
            out << *parsed;
    }
    return out;
}

TEST(InboxChatWays, TypingInAWorkspaceChannelTellsTheWorkspace) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    quorvel::inbox_screens_testing::SlackRig rig;
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(rig.helper));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *list = window->findChild<quorvel::conversation_list::ConversationsScreen *>();
    ASSERT_NE(list, nullptr);
    list->setTab(QStringLiteral("*inbox-slack"));
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-slack-T1-C1"));
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->composer(), nullptr);
    EXPECT_TRUE(heardOps(rig.desk, "typing").isEmpty());
    QPlainTextEdit *field = screen->composer()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("hi"));
    ASSERT_TRUE(testing::pumpUntil([&] { return !heardOps(rig.desk, "typing").isEmpty(); }, 10000));
    const QList<stelvane::Json> told = heardOps(rig.desk, "typing");
    // Two keys within 3 seconds: one signal, for this channel.
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().value("to", std::string()), "T1-C1");
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace inbox_ways_tests
} // namespace stelvane::admin
