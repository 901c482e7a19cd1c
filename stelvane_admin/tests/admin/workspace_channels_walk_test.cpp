// A workspace's channels, reached from one of its chats as the user goes:
// the network's tab, a channel's row, the header's "Channels". The list
// stands by category and position with threads under their channel; a
// channel not joined is joined from its row, and any row opens its chat.
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "quorvel_screens/conversation_list/conversations_screen.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/inbox/workspace_bar.h"
#include "quorvel_screens/inbox/workspace_pages.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/tests/inbox/slack_rig.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace stelvane::admin {
namespace {

using client_gallery::ClientShot;
using stelvane::Json;

void channelsSettle(stelvane::FakeClock &clock, int frames = 20) {
    for (int i = 0; i < frames; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// The console's own store, loaded, and the phone link on it.
struct ChannelsOwnStore {
    quorvel::testing::StoreFolder folder;
    std::shared_ptr<quorvel::StandaloneCalls> store = quorvel::StandaloneCalls::on(folder.files());
    quorvel::Sms phone{store};
    ChannelsOwnStore() {
        testing::waitFor(store->loadAgain());
        phone.setStandalone(true);
    }
};

Json acmeChannel(const char *id, const char *name, bool member, Json more = Json::object()) {
    Json c{{"id", id}, {"name", name}, {"member", member}};
    for (auto it = more.begin(); it != more.end(); ++it)
        c[it.key()] = it.value();
    return c;
}

// Acme's channels: one outside any category, two categories given out of
// order, and a thread of #build.
Json acmeChannels(bool newsJoined) {
    return Json::array({
        acmeChannel("T1-C1", "general", true,
                  {{"category", "Talk"}, {"category_id", "K1"}, {"category_position", 1}, {"position", 0},
                   {"topic", "Plans for the week"}}),
        acmeChannel("T1-C2", "news", newsJoined,
                  {{"category", "Talk"}, {"category_id", "K1"}, {"category_position", 1}, {"position", 1}}),
        acmeChannel("T1-T1", "release plan", true,
                  {{"thread", true}, {"parent", "T1-C8"}, {"category", "Work"}, {"category_id", "K0"},
                   {"category_position", 0}}),
        acmeChannel("T1-C8", "build", true,
                  {{"category", "Work"}, {"category_id", "K0"}, {"category_position", 0}, {"position", 0}}),
        acmeChannel("T1-C9", "welcome", true, {{"position", 0}}),
    });
}

// What the page shows, top to bottom: headings as they read, rows by key.
QStringList channelLinesShown(QWidget *page) {
    QList<std::pair<int, QString>> lines;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(page))
            continue;
        const QString name = w->objectName();
        const int y = w->mapTo(page, QPoint(0, 0)).y();
        if (name == u"channel-category")
            lines.append({y, QStringLiteral("heading ") + static_cast<quorvel::inbox_screens::InboxText *>(w)->label()->text()});
        else if (name.startsWith(QLatin1String("channel-T1-")))
            lines.append({y, name.mid(8)});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    for (const auto &l : lines)
        out << l.second;
    return out;
}

TEST(WorkspaceChannelsWalk, TheHeadersChannelsListsByCategoryJoinsAndOpens) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    ChannelsOwnStore own;
    Json more = Json::object();
    more["channels"] = Json{{"each", Json::array({Json::array({quorvel::inbox_screens_testing::workspaceAnswer(acmeChannels(false))}),
                                                  Json::array({quorvel::inbox_screens_testing::workspaceAnswer(acmeChannels(true))})})}};
    quorvel::inbox_screens_testing::SlackRig rig(more);
    // The helper's requests, read from what it heard (the rig gives its helper away).
    const QString heard = rig.desk.filePath(QStringLiteral("slack/stdin.txt"));
    const auto asked = [heard](const char *op) {
        QList<Json> out;
        QFile f(heard);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const auto parsed = stelvane::parseJson(line);
            if (parsed && parsed->is_object() && parsed->value("op", std::string()) == op)
                out << *parsed;
        }
        return out;
    };
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(rig.helper));
    quorvel::Inbox inbox(std::move(deps));
    ClientServices services;
    services.phone = &own.phone;
    services.inbox = &inbox;
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = host.open();
    channelsSettle(shot.clock);
    auto *list = window->findChild<quorvel::conversation_list::ConversationsScreen *>();
    ASSERT_NE(list, nullptr);
    list->setTab(QStringLiteral("*inbox-slack"));
    quorvel::inbox_screens::InboxChatRow *row = nullptr;
    for (int i = 0; i < 200 && !row; ++i) {
        channelsSettle(shot.clock, 1);
        row = window->findChild<quorvel::inbox_screens::InboxChatRow *>(QStringLiteral("inbox-slack-T1-C1"));
    }
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    channelsSettle(shot.clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    auto *tap = qobject_cast<QAbstractButton *>(screen->findChild<QWidget *>(QStringLiteral("workspace-chat-channels")));
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->accessibleName(), QStringLiteral("Channels"));
    tap->click();

    quorvel::inbox_screens::WorkspaceChannelsPage *page = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        channelsSettle(shot.clock, 1);
        page = window->findChild<quorvel::inbox_screens::WorkspaceChannelsPage *>();
        return page && page->channels() && page->isVisible();
    }));
    EXPECT_EQ(page->property("usagePage").toString(), QStringLiteral("workspace/channels"));
    EXPECT_EQ(page->subtitle(), std::optional<QString>(QStringLiteral("Acme")));
    // Slack lets the user join channels: the list asked holds those not joined too.
    const QList<Json> channelAsks = asked("channels");
    ASSERT_EQ(channelAsks.size(), 1);
    EXPECT_EQ(channelAsks[0].value("team", std::string()), "T1");
    EXPECT_TRUE(channelAsks[0].value("all", false));
    channelsSettle(shot.clock);
    EXPECT_EQ(channelLinesShown(page), (QStringList{QStringLiteral("T1-C9"), QStringLiteral("heading WORK"),
                                                    QStringLiteral("T1-C8"), QStringLiteral("T1-T1"),
                                                    QStringLiteral("heading TALK"), QStringLiteral("T1-C1"),
                                                    QStringLiteral("T1-C2")}));
    // The thread stands further in than its channel.
    QWidget *thread = page->findChild<QWidget *>(QStringLiteral("channel-T1-T1"));
    QWidget *build = page->findChild<QWidget *>(QStringLiteral("channel-T1-C8"));
    ASSERT_TRUE(thread && build);
    EXPECT_GT(thread->layout()->contentsMargins().left(), build->layout()->contentsMargins().left());

    // Only the channel not joined offers "Join"; joining asks the helper and lists again.
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("channel-join-T1-C1")), nullptr);
    auto *join = page->findChild<brisomar::BrisomarPressable *>(QStringLiteral("channel-join-T1-C2"));
    ASSERT_NE(join, nullptr);
    QTest::mouseClick(join, Qt::LeftButton);
    ASSERT_TRUE(testing::pumpUntil([&] {
        channelsSettle(shot.clock, 1);
        return page->findChild<QWidget *>(QStringLiteral("channel-join-T1-C2")) == nullptr;
    }));
    const QList<Json> joins = asked("join");
    ASSERT_EQ(joins.size(), 1);
    EXPECT_EQ(joins[0].value("to", std::string()), "T1-C2");

    // Escape goes back to the chat; the header opens the page again.
    QPointer<QWidget> closing(page);
    QTest::keyClick(page, Qt::Key_Escape);
    ASSERT_TRUE(testing::pumpUntil([&] {
        channelsSettle(shot.clock, 1);
        return !closing || !closing->isVisible();
    }));
    tap->click();
    ASSERT_TRUE(testing::pumpUntil([&] {
        channelsSettle(shot.clock, 1);
        page = nullptr;
        for (auto *p : window->findChildren<quorvel::inbox_screens::WorkspaceChannelsPage *>())
            if (p->isVisible() && p->channels())
                page = p;
        return page != nullptr;
    }));
    // A row opens its channel's chat in the shell, also one the network does not list.
    QWidget *welcome = page->findChild<QWidget *>(QStringLiteral("channel-T1-C9"));
    ASSERT_NE(welcome, nullptr);
    QTest::mouseClick(welcome, Qt::LeftButton, {}, QPoint(40, 12));
    ASSERT_TRUE(testing::pumpUntil([&] {
        channelsSettle(shot.clock, 1);
        return host.shell()->showing() == std::optional<QString>(QStringLiteral("inbox:slack:T1-C9"));
    }));
    // The chat stands in front, not under the list it was picked from.
    QPointer<QWidget> picked(page);
    EXPECT_TRUE(testing::pumpUntil([&] {
        channelsSettle(shot.clock, 1);
        for (auto *s : window->findChildren<quorvel::inbox_screens::InboxChatScreen *>())
            if (s->objectName() == u"inbox:slack:T1-C9" && s->isVisible())
                return !picked || !picked->isVisible();
        return false;
    }));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A direct chat outside any workspace has no way to channels.
TEST(WorkspaceChannelsWalk, AChatOutsideAWorkspaceHasNoChannelsTap) {
    quorvel::inbox_screens_testing::SlackRig rig;
    QWidget holder;
    EXPECT_EQ(quorvel::inbox_screens::workspaceChannelsTap(&holder, rig.deps(), QStringLiteral("D-none")), nullptr);
    QWidget *inWorkspace = quorvel::inbox_screens::workspaceChannelsTap(&holder, rig.deps(), QStringLiteral("T1-D1"));
    EXPECT_NE(inWorkspace, nullptr);
    delete inWorkspace;
}

} // namespace
} // namespace stelvane::admin
