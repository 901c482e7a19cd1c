// The workspace pieces on a Slack account over the stand-in helper program:
// the topic strip, the notices and the composer rule, the header's buttons,
// the channel menu, "Pin to the channel", the members page (filtering,
// paging, one search per pause), the profile with its local time, the pins
// page, and the workspace's face.

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/inbox/inbox_composer.h"
#include "quorvel_screens/inbox/inbox_menu.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/inbox/workspace_bar.h"
#include "quorvel_screens/inbox/workspace_pages.h"
#include "quorvel_screens/inbox/workspace_plugins.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"
#include "quorvel_screens/inbox/workspace_words.h"
#include "quorvel_screens/tests/inbox/slack_rig.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/circles/circle_pickers.h"
#include "quorvel_screens/plugins/plugin_views.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_view/lazy_list.h"
#include "stelvane_view/navigator.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"

#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::inbox_screens {
namespace {

using stelvane::Json;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;
using inbox_screens_testing::SlackRig;
using inbox_screens_testing::workspaceAnswer;
using inbox_screens_testing::workspaceMember;

// Keeps the menu's order, so comparing the result checks the position of the entries as well as
// their words.
QStringList workspaceLabelsOf(const QList<kit::Choice> &choices) {
    QStringList out;
    for (const kit::Choice &c : choices)
        out << c.label;
    return out;
}

// A message with text that is stamped with the current time. It isn't marked as the user's own; a
// test that needs that sets it afterwards. The state matters to the menus: "sent" can be pinned,
// "sending" is offered nothing.
InboxMessage workspaceSentMessage(const char *id, const char *state = "sent") {
    InboxMessage m;
    m.id = QString::fromLatin1(id);
    m.text = QStringLiteral("hello");
    m.state = QString::fromLatin1(state);
    m.at = QDateTime::currentDateTime();
    return m;
}

TEST(WorkspaceChatBar, NoticesComposerRuleAndTopicFollowTheChannelRecord) {
    SlackRig rig;
    struct Case {
        const char *chat;
        QStringList foot;
        bool canWrite;
        QStringList top;
    };
    // In these cases the foot and the composer rule go together: where writing isn't allowed there
    // is exactly one line giving the reason, and where it is allowed there is none. The topic
    // appears in the top strip, never among the foot's lines.
    const Case cases[] = {
        {"T1-C1", {}, true, {QStringLiteral("Plans for the week")}},
        {"T1-C2", {QStringLiteral("You're reading #news. Join it to write here.")}, false, {}},
        // Archived and not joined: the archived note, not the join bar.
        {"T1-C3", {QStringLiteral("#old is archived: nothing more can be written in it.")}, false, {}},
        // Read-only wins over the slow mode.
        {"T1-C4", {QStringLiteral("You can read #slow but not write in it.")}, false, {}},
        // A direct chat has no channel record: nothing, and the composer shows.
        {"T1-D1", {}, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chat);
        const QString id = QString::fromLatin1(c.chat);
        // The last argument picks the place: false is the bar over the composer, true the strip at
        // the top. The same chat is given to both, so a line that turned up in the wrong one would
        // fail.
        WorkspaceChatBar foot(rig.deps(), id, false), top(rig.deps(), id, true);
        EXPECT_EQ(foot.shownLines(), c.foot);
        EXPECT_EQ(top.shownLines(), c.top);
        EXPECT_EQ(workspaceCanWrite(rig.helper.get(), id), c.canWrite);
        // A bar with nothing to say must fold to no height, or it would leave a gap above the
        // composer.
        if (c.foot.isEmpty()) {
            EXPECT_EQ(foot.maximumHeight(), 0);
        }
    }
    // The bar is a temporary that lives until the end of the statement, so the pointer found in it
    // may be compared here but not kept for later.
    EXPECT_NE(WorkspaceChatBar(rig.deps(), QStringLiteral("T1-C2"), false).findChild<QWidget *>(QStringLiteral("workspace-join")),
              nullptr);
}

// The join bar's box has the look's large corner: square under the dial-up
// look, whose corners are all square.
TEST(WorkspaceChatBar, TheJoinBarTakesTheLooksLargeCorner) {
    SlackRig rig;
    brisomar::testing::Themed ui{QStringLiteral("light"), 1, false, QStringLiteral("dialup")};
    auto *foot = ui.add(new WorkspaceChatBar(rig.deps(), QStringLiteral("T1-C2"), false));
    ui.show();
    auto *bar = foot->findChild<QWidget *>(QStringLiteral("workspace-join-bar"));
    ASSERT_NE(bar, nullptr);
    // Grabbing paints the bar into a picture, so the check is on what is really drawn and not on a
    // style value.
    const QImage picture = bar->grab().toImage();
    // Compares the top left pixel with the one halfway down the left edge. On a square box both
    // show the same edge; a rounded corner would let what lies behind show through at the top.
    EXPECT_EQ(picture.pixelColor(0, 0).rgba(), picture.pixelColor(0, picture.height() / 2).rgba())
        << "the box's corner is rounded off";
}

TEST(WorkspaceChatBar, HeaderButtonsCountMembersAndMessagesOfferPinning) {
    // The answer gives the channel one member, so that the button's words are tested in the
    // singular: "1 member", not "1 members".
    SlackRig rig(Json{{"channels", Json::array({workspaceAnswer(Json::array(
                                       {Json{{"id", "T1-C1"}, {"name", "general"}, {"members", 1}, {"member", true}}}))})}});
    // The count comes with this answer, so the buttons must not be made until it has arrived.
    waitFor(rig.helper->channels(QStringLiteral("T1")), 20000);
    QWidget holder;
    const QList<QWidget *> actions = workspaceChatActions(&holder, rig.deps(), QStringLiteral("T1-C1"));
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->objectName(), QStringLiteral("workspace-chat-members"));
    EXPECT_EQ(actions[0]->accessibleName(), QStringLiteral("1 member"));
    EXPECT_EQ(actions[1]->accessibleName(), QStringLiteral("Pinned messages"));
    // The test deletes these buttons itself, and the pointers in the list can't be used from here
    // on.
    qDeleteAll(actions);
    // A direct chat: no members or pins buttons, but its messages still pin.
    EXPECT_TRUE(workspaceChatActions(&holder, rig.deps(), QStringLiteral("T1-D1")).isEmpty());
    EXPECT_EQ(workspaceLabelsOf(workspaceMessageChoices(&holder, rig.deps(), QStringLiteral("T1-D1"), workspaceSentMessage("m1"))),
              QStringList{QStringLiteral("Pin to the channel")});
    // A message that is still being sent gets no entries at all, not even pinning.
    EXPECT_TRUE(
        workspaceMessageChoices(&holder, rig.deps(), QStringLiteral("T1-D1"), workspaceSentMessage("m2", "sending")).isEmpty());
    // Slack's channel menu: all but "Open in Discord"; joining where not a member.
    EXPECT_EQ(workspaceLabelsOf(workspaceChannelChoices(&holder, rig.deps(), QStringLiteral("T1-C1"))),
              (QStringList{QStringLiteral("Members"), QStringLiteral("Pinned messages"), QStringLiteral("Change the topic"),
                           QStringLiteral("Change what it's for"), QStringLiteral("Leave #general")}));
    // Joining takes the last place in the menu, where the channel the user belongs to has "Leave
    // #general".
    EXPECT_EQ(workspaceLabelsOf(workspaceChannelChoices(&holder, rig.deps(), QStringLiteral("T1-C2"))).last(),
              QStringLiteral("Join #news"));
    EXPECT_TRUE(workspaceChannelChoices(&holder, rig.deps(), QStringLiteral("T1-D1")).isEmpty());
    // The channel's id carries its workspace in front. From G1:C7 the part up to the colon is
    // dropped, and C7 goes on the end of the workspace's link as one more step of the path.
    EXPECT_EQ(discordChannelLink(QStringLiteral("https://discord.com/channels/G1"), QStringLiteral("G1:C7")),
              QStringLiteral("https://discord.com/channels/G1/C7"));

    // Through the chat screen: the strip, the header's buttons, no composer in a read-only channel.
    brisomar::testing::Themed ui;
    // This screen and the next are given the same chat record and differ in the id, so what they
    // show in the checks below has to follow the id.
    auto *screen = ui.add(new InboxChatScreen(rig.helper.get(), QStringLiteral("T1-C4"), rig.helper->chats()[0], {}));
    ui.show();
    EXPECT_FALSE(screen->composer()->isVisible());
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("workspace-read-only")), nullptr);
    EXPECT_NE(screen->header()->findChild<QWidget *>(QStringLiteral("workspace-chat-pins")), nullptr);
    auto *open = ui.add(new InboxChatScreen(rig.helper.get(), QStringLiteral("T1-C1"), rig.helper->chats()[0], {}));
    // The second screen was added after the first show, and isVisible() is false for a widget that
    // hasn't been shown yet.
    ui.show();
    EXPECT_TRUE(open->composer()->isVisible());
    EXPECT_NE(open->findChild<QWidget *>(QStringLiteral("workspace-chat-topic")), nullptr);
}

// A plug-in on all three workspace slots: a line over the composer naming
// the chat, a header button and a message menu entry, each acting through
// the host it is given.
std::shared_ptr<plugin_tests::MadePlugin> workspaceSlotsPlugin(QStringList *ran) {
    // The actions write into the caller's list through a bare pointer, so that list has to outlive
    // the plug-in. The test declares it before the registry, which is therefore destroyed first.
    auto p = std::make_shared<plugin_tests::MadePlugin>(QStringLiteral("wsx"));
    p->viewList << ViewFill::at<WorkspaceChatPlace>(
        QStringLiteral("workspace.chat.above"), [](QWidget *, const WorkspaceChatPlace &place, const PluginPrefs &) {
            // A channel gives, for example, "channel #general topic Plans for the week". A chat
            // without a channel record stops after the title, which is why the pointer is checked
            // first.
            const QString words = place.kind + QLatin1Char(' ') + place.title +
                                  (place.channel ? QStringLiteral(" topic ") + place.channel->topic : QString());
            // The words are copied into the lambda, since the place is just a reference. The label
            // is named by hand because the test looks it up by that name.
            return PluginViews{stelvane::view::widget<QLabel>(
                QStringLiteral("wsx-line"), [words](QLabel &l) {
                    l.setObjectName(QStringLiteral("wsx-line"));
                    l.setText(words);
                })};
        });
    p->fills << SlotFill::fillWorkspaceChat(
        QStringLiteral("workspace.chat.header"), [ran](const WorkspaceChatPlace &place, const PluginPrefs &) {
            // The action runs later, on a click, so it takes a copy of the chat's id and not the
            // place. Those captures belong to the lambda and not to the coroutine; that is enough
            // here because nothing is awaited and the body runs through in one go.
            return QList<PluginAction>{{QStringLiteral("Summarise"), QStringLiteral("sparkles"),
                                        [ran, chat = place.chatId](PluginHost *host) -> QCoro::Task<void> {
                                            *ran << QStringLiteral("header ") + chat;
                                            host->say(QStringLiteral("Summing up"));
                                            co_return;
                                        }}};
        });
    p->fills << SlotFill::fillWorkspaceMessage(
        QStringLiteral("workspace.message.menu"), [ran](const WorkspaceMessagePlace &place, const PluginPrefs &) {
            // The last value, true, is the danger flag. It is set so that the test can see it
            // carried over to the menu entry.
            return QList<PluginAction>{{QStringLiteral("Copy its id"), QStringLiteral("copy"),
                                        [ran, id = place.messageId](PluginHost *host) -> QCoro::Task<void> {
                                            *ran << QStringLiteral("menu ") + id + QLatin1Char(' ') +
                                                        host->prefs().pluginId();
                                            // Comes after the note in the list, with no wait
                                            // between them, so whoever sees the note can rely on
                                            // the copy having been made.
                                            host->copy(id, QStringLiteral("Id copied"));
                                            co_return;
                                        },
                                        true}};
        });
    return p;
}

TEST(WorkspaceChatBar, PluginsFillTheViewHeaderAndMenuSlotsOfWorkspaceChatsOnly) {
    SlackRig rig;
    QStringList ran;
    PluginRegistry registry({workspaceSlotsPlugin(&ran)});
    MemoryStore store;
    // A copy of the rig's dependencies with the plug-ins added. The registry and the store are
    // held by pointer and so must live as long as the widgets that use them.
    WorkspaceDeps deps = rig.deps();
    deps.services.plugins = &registry;
    deps.services.pluginStore = &store;
    brisomar::testing::Themed ui;
    auto *holder = ui.add(new QWidget);
    ui.show();

    // The place: the chat as listed, its kind and its channel record.
    const auto place = workspaceChatPlace(rig.helper.get(), QStringLiteral("T1-C1"));
    // Checked before it is used below: a chat that isn't known gives no place, as "nowhere" shows
    // further down.
    ASSERT_TRUE(place);
    EXPECT_EQ(place->network, QStringLiteral("slack"));
    EXPECT_EQ(place->title, QStringLiteral("#general"));
    EXPECT_EQ(place->kind, QStringLiteral("channel"));
    ASSERT_TRUE(place->channel);
    EXPECT_TRUE(place->channel->member);
    EXPECT_EQ(workspaceChatPlace(rig.helper.get(), QStringLiteral("T1-D1"))->kind, QStringLiteral("dm"));
    EXPECT_FALSE(workspaceChatPlace(rig.helper.get(), QStringLiteral("nowhere")));

    // Over the composer, before the notices; a bar with only a view still takes room.
    auto *slow = ui.add(new WorkspaceChatBar(deps, QStringLiteral("T1-C4"), false));
    auto *open = ui.add(new WorkspaceChatBar(deps, QStringLiteral("T1-C1"), false));
    ui.show();
    QLabel *line = nullptr;
    // The view may not be built at once, so the test runs events until the label is there and
    // keeps the pointer it found.
    ASSERT_TRUE(pumpUntil([&] { return (line = open->findChild<QLabel *>(QStringLiteral("wsx-line"))) != nullptr; }));
    EXPECT_EQ(line->text(), QStringLiteral("channel #general topic Plans for the week"));
    // Without a plug-in this channel's bar has no lines and folds to 0, so any height here comes
    // from the plug-in's view.
    EXPECT_GT(open->maximumHeight(), 0);
    EXPECT_TRUE(pumpUntil([&] { return slow->findChild<QLabel *>(QStringLiteral("wsx-line")) != nullptr; }));
    // The notices are listed without the plug-in's label, even though both are in the bar.
    EXPECT_EQ(slow->shownLines(), QStringList{QStringLiteral("You can read #slow but not write in it.")});

    // The header: after members and pins in a channel; alone in a direct chat.
    const QList<QWidget *> channelTaps = workspaceChatActions(holder, deps, QStringLiteral("T1-C1"));
    ASSERT_EQ(channelTaps.size(), 3);
    EXPECT_EQ(channelTaps[2]->accessibleName(), QStringLiteral("Summarise"));
    const QList<QWidget *> dmTaps = workspaceChatActions(holder, deps, QStringLiteral("T1-D1"));
    ASSERT_EQ(dmTaps.size(), 1);
    // The holder becomes the button's owner, so this one isn't deleted by hand as the channel's
    // buttons are. It then stays alive while its action runs.
    dmTaps[0]->setParent(holder);
    dmTaps[0]->show();
    qobject_cast<QAbstractButton *>(dmTaps[0])->click();
    EXPECT_TRUE(pumpUntil([&] { return ran.contains(QStringLiteral("header T1-D1")); }));
    qDeleteAll(channelTaps);

    // The message menu: after "Pin to the channel", with its danger flag; none while sending.
    const QList<kit::Choice> choices =
        workspaceMessageChoices(holder, deps, QStringLiteral("T1-C1"), workspaceSentMessage("m9"));
    EXPECT_EQ(workspaceLabelsOf(choices), (QStringList{QStringLiteral("Pin to the channel"), QStringLiteral("Copy its id")}));
    EXPECT_TRUE(choices[1].danger);
    choices[1].action();
    // The action notes the id before it copies it and never pauses in between. Once the note is
    // seen the clipboard is already set and can be read straight away.
    EXPECT_TRUE(pumpUntil([&] { return ran.contains(QStringLiteral("menu m9 wsx")); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("m9"));
    EXPECT_TRUE(
        workspaceMessageChoices(holder, deps, QStringLiteral("T1-C1"), workspaceSentMessage("m8", "sending")).isEmpty());
    // The message menu the chat screen opens carries them, after "Copy".
    MessageMenuActions menu;
    menu.onDelete = [](bool) {};
    // The chat screen's menu gets the plug-ins through these services; the rest of the menu's
    // actions stay at their defaults.
    menu.services = deps.services;
    const QStringList menuLabels =
        workspaceLabelsOf(messageChoices(holder, *rig.helper, QStringLiteral("T1-C1"), workspaceSentMessage("m9"), menu));
    // indexOf gives -1 for a missing label. Checking that first makes a failure print the whole
    // menu instead of two numbers that don't match.
    ASSERT_GE(menuLabels.indexOf(QStringLiteral("Copy its id")), 0) << menuLabels.join(u'|').toStdString();
    // Two places on, because one entry stands between them: "Copy", then "Pin to the channel",
    // then the plug-in's own.
    EXPECT_EQ(menuLabels.indexOf(QStringLiteral("Copy its id")), menuLabels.indexOf(QStringLiteral("Copy")) + 2);

    // Switched off, the plug-in adds nothing anywhere.
    registry.setOn(*registry.byId(QStringLiteral("wsx")), store, false);
    // The direct chat had the plug-in's button and no other, so it drops from 1 to 0; the
    // channel's bar folds up again for the same reason.
    EXPECT_EQ(workspaceChatActions(holder, deps, QStringLiteral("T1-D1")).size(), 0);
    EXPECT_EQ(WorkspaceChatBar(deps, QStringLiteral("T1-C1"), false).maximumHeight(), 0);
}

TEST(WorkspaceChatBar, AStandInChatIsOneToOneOnlyForADirectChat) {
    SlackRig rig;
    EXPECT_FALSE(workspacePlaceholderChat(rig.helper.get(), QStringLiteral("T1-D1"), QStringLiteral("Ann")).group);
    // This id isn't a direct chat, so it is taken for a group. The title is the one passed in, and
    // the time counts as zero, since nothing is known of the chat's last message.
    const InboxChat unknown = workspacePlaceholderChat(rig.helper.get(), QStringLiteral("T1-C9"), QStringLiteral("#x"));
    EXPECT_TRUE(unknown.group);
    EXPECT_EQ(unknown.at.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(unknown.title, QStringLiteral("#x"));
}

// The page's "Show more", when it shows (the list keeps rows it scrolled
// away or no longer needs, hidden, for reuse).
QWidget *shownMore(QWidget &page) {
    // isVisibleTo asks whether the row would show if the page did, so the answer doesn't depend on
    // the window itself. Rows that the list has hidden for reuse are passed over, and null means
    // that there is nothing more to load.
    for (QWidget *more : page.findChildren<QWidget *>(QStringLiteral("people-more")))
        if (more->isVisibleTo(&page))
            return more;
    return nullptr;
}

TEST(WorkspaceMembersPage, AChannelFiltersWhatIsLoadedAndPagesOn) {
    const Json ann = workspaceMember("u1", "Ann Lee", "ann"), bo = workspaceMember("u2", "Bo", "bob");
    Json cy = workspaceMember("u3", "Cy", "cy");
    cy["bot"] = true;
    // Two pages, answered in turn. The first brings Ann and Bo with the cursor c2; the second
    // brings Cy with an empty cursor, which ends the list. Presence is given for u1 alone.
    SlackRig rig(Json{{"channel_members",
                       Json{{"each", Json::array({Json::array({workspaceAnswer(Json{{"members", Json::array({ann, bo})},
                                                                                    {"next", "c2"}})}),
                                                  Json::array({workspaceAnswer(
                                                      Json{{"members", Json::array({cy})}, {"next", ""}})})})}}},
                      {"presence", Json::array({workspaceAnswer(Json{{"u1", "active"}})})}});
    brisomar::testing::Themed ui;
    WorkspaceMembersPage &page = *ui.add(new WorkspaceMembersPage(rig.deps(), QStringLiteral("T1"), QStringLiteral("T1-C1"), false));
    ui.show();
    ASSERT_TRUE(pumpUntil([&] { return page.shown().size() == 2; }, 20000));
    EXPECT_EQ(page.title(), QStringLiteral("Members of #general"));
    EXPECT_EQ(usage::screenOfPage(&page), QStringLiteral("workspace/channel/members"));
    // The plus says that more people may follow. It stays while there is a cursor to go on with,
    // and is gone once all three are loaded.
    EXPECT_EQ(page.subtitle(), QStringLiteral("2+ people"));
    EXPECT_NE(shownMore(page), nullptr);
    // Presence is asked for the people without a word.
    ASSERT_TRUE(pumpUntil([&] { return rig.helper->memberPresence(QStringLiteral("u1")) == u"active"; }, 20000));

    // Typed by keys: the subtitle changes under the field, which keeps its focus.
    page.search()->setFocus();
    // The typing comes in two halves on purpose: if the first made the page rebuild its field, the
    // second would be lost. The field keeps " ANN " as typed, while the match ignores case and
    // outer spaces, so it finds Ann and leaves out Bo.
    QTest::keyClicks(page.search(), QStringLiteral(" AN"));
    QTest::keyClicks(page.search(), QStringLiteral("N "));
    EXPECT_TRUE(page.search()->hasFocus());
    EXPECT_EQ(page.search()->text(), QStringLiteral(" ANN "));
    EXPECT_EQ(page.shown().size(), 1);
    // One match among those loaded, still with a plus, because the page not yet fetched could hold
    // others.
    EXPECT_EQ(page.subtitle(), QStringLiteral("1+ people"));
    page.search()->setText(QStringLiteral("zed"));
    EXPECT_TRUE(page.shown().isEmpty());
    EXPECT_NE(page.findChild<QWidget *>(QStringLiteral("workspace-said")), nullptr); // "Nobody found"
    // Rows dropped with deleteLater stay findable by name until this event is handled, so it is
    // forced here before looking.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the rows the search took away
    EXPECT_EQ(shownMore(page), nullptr);
    EXPECT_EQ(rig.asked("channel_members").size(), 1); // filtering asks nothing

    // The filter is cleared before the next page is asked for, or the count would cover just the
    // matching names.
    page.search()->clear();
    // Asking with true goes on from where the last page ended instead of starting over, so Cy
    // joins the two already there.
    waitFor(page.find(true), 20000);
    EXPECT_EQ(page.shown().size(), 3);
    EXPECT_EQ(page.subtitle(), QStringLiteral("3 people"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownMore(page), nullptr);
    // The second request has to hand back the cursor that the first answer gave.
    EXPECT_EQ(rig.asked("channel_members").last()["cursor"], "c2");
}

// A channel of many members builds only the rows in view; the list's end
// holds the last member and "Show more".
TEST(WorkspaceMembersPage, ALongChannelBuildsOnlyTheRowsInView) {
    // All share the handle p and differ in id and name, from u0 "Person 0" to u299 "Person 299",
    // so the filter further down can match by name alone.
    Json many = Json::array();
    for (int i = 0; i < 300; ++i)
        many.push_back(workspaceMember(("u" + std::to_string(i)).c_str(), ("Person " + std::to_string(i)).c_str(), "p"));
    SlackRig rig(Json{{"channel_members", Json::array({workspaceAnswer(Json{{"members", many}, {"next", "c2"}})})}});
    brisomar::testing::Themed ui;
    auto *pagePtr = new WorkspaceMembersPage(rig.deps(), QStringLiteral("T1"), QStringLiteral("T1-C1"), false);
    WorkspaceMembersPage &page = *pagePtr;
    // The page sits in a navigator because pressing a row pushes a profile. The minimum size keeps
    // a known stretch of the list in view.
    auto *nav = ui.add(new stelvane::view::Navigator(pagePtr));
    nav->setMinimumSize(440, 360);
    ui.show();
    ASSERT_TRUE(pumpUntil([&] { return page.shown().size() == 300; }, 20000));
    auto *list = page.findChild<stelvane::view::LazyList *>(QStringLiteral("people-list"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return list->builtCount() > 0; }));
    // A loose limit: the exact number depends on the row height, but it must stay far below 300.
    EXPECT_LT(list->builtCount(), 60);
    auto *first = qobject_cast<WorkspacePersonRow *>(list->itemWidget(QStringLiteral("people-row-u0")));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->semantic(), QStringLiteral("Person 0, @p"));
    // At the far end the last member has a widget and the first no longer does: rows out of view
    // are given up, not kept beside the new ones.
    list->setOffset(list->maxOffset());
    ASSERT_TRUE(pumpUntil([&] { return shownMore(page) != nullptr; }));
    EXPECT_NE(list->itemWidget(QStringLiteral("people-row-u299")), nullptr);
    EXPECT_EQ(list->itemWidget(QStringLiteral("people-row-u0")), nullptr);
    // Filtering keeps the list and what it shows follows the field.
    page.search()->setText(QStringLiteral("person 29"));
    EXPECT_EQ(page.findChild<stelvane::view::LazyList *>(QStringLiteral("people-list")), list);
    EXPECT_EQ(page.subtitle(), QStringLiteral("11+ people"));
    ASSERT_TRUE(pumpUntil([&] { return list->itemWidget(QStringLiteral("people-row-u29")) != nullptr; }));
    // A reused row opens the profile of the member it shows now.
    QWidget *row = list->itemWidget(QStringLiteral("people-row-u29")); // built from a row scrolled away
    ASSERT_NE(row, nullptr);
    QWidget *press = row->findChild<QWidget *>(QStringLiteral("people-press"));
    ASSERT_NE(press, nullptr);
    // The click goes to the part of the row that takes presses, near its left end. What it opens
    // must follow the member now shown, not the one the widget was first built for.
    QTest::mouseClick(press, Qt::LeftButton, {}, QPoint(20, 10));
    // The members page is the first level, so a depth of 2 means that the profile has been pushed
    // on top of it.
    ASSERT_TRUE(pumpUntil([&] { return nav->depth() == 2; }));
    auto *profile = qobject_cast<WorkspaceProfilePage *>(nav->current()->page());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->member().id, QStringLiteral("u29"));
}

TEST(WorkspaceMembersPage, TheWholeWorkspaceIsSearchedOncePerPause) {
    // Made before the page, so that the page's search delay runs on this clock and moves just when
    // the test advances it.
    stelvane::FakeClock clock;
    SlackRig rig(Json{{"people", "echo"}});
    WorkspaceMembersPage page(rig.deps(), QStringLiteral("T1"), std::nullopt, true);
    EXPECT_EQ(page.title(), QStringLiteral("New message"));
    EXPECT_EQ(usage::screenOfPage(&page), QStringLiteral("workspace/people"));
    // Opening the page asks once by itself, before anything is typed; the counts below start from
    // that 1.
    ASSERT_TRUE(pumpUntil([&] { return rig.asked("people").size() == 1; }, 20000));
    // Each change starts the pause again. The three come 100 ms apart, so 100 ms have passed since
    // "ann" when the loop ends; 199 more make 299 and still nothing is asked, and the last 1 makes
    // 300 and sends the search.
    for (const char *typed : {"a", "an", "ann"}) {
        page.search()->setText(QString::fromLatin1(typed));
        clock.advance(100);
        // Lets a timer that has run out do its work, so a search sent too early would be counted.
        QCoreApplication::processEvents();
    }
    clock.advance(199);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.asked("people").size(), 1);
    clock.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return rig.asked("people").size() == 2; }, 20000));
    EXPECT_EQ(rig.asked("people").last()["query"], "ann");
    // The result is left unused on purpose: this waits a little for a third request, and the next
    // line then checks that there are still two.
    pumpUntil([&] { return rig.asked("people").size() > 2; }, 300);
    EXPECT_EQ(rig.asked("people").size(), 2);
}

TEST(WorkspaceProfilePage, TheFullerProfileBringsStatusLocalTimeAndContacts) {
    Json full = workspaceMember("u1", "Ann Lee", "ann");
    full["tz"] = "Europe/Paris";
    full["status_emoji"] = ":palm_tree:";
    full["status_text"] = "On leave";
    full["email"] = "ann@example.com";
    SlackRig rig(Json{{"profile", Json::array({workspaceAnswer(full)})}});
    // Holds just what a list row might know. The facts are therefore empty at first, while the
    // button for writing is there before the fuller profile arrives.
    WorkspaceMember given;
    given.id = QStringLiteral("u1");
    given.name = QStringLiteral("Ann");
    WorkspaceProfilePage page(rig.deps(), QStringLiteral("T1"), given);
    EXPECT_EQ(usage::screenOfPage(&page), QStringLiteral("workspace/profile"));
    EXPECT_TRUE(page.facts().isEmpty());
    EXPECT_NE(page.findChild<QWidget *>(QStringLiteral("profile-message")), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return page.member().tz == u"Europe/Paris"; }, 20000));
    const auto facts = page.facts();
    ASSERT_EQ(facts.size(), 3);
    // The status joins two fields: the emoji's short name is turned into the character itself, and
    // the text follows after a space.
    EXPECT_EQ(facts[0], std::pair(QStringLiteral("Status"), QStringLiteral("\U0001F334 On leave")));
    EXPECT_EQ(facts[1].first, QStringLiteral("Local time"));
    // The time changes from run to run, so just the ending is checked: the city, taken from the
    // zone Europe/Paris.
    EXPECT_TRUE(facts[1].second.endsWith(QStringLiteral(", Paris")));
    EXPECT_EQ(facts[2], std::pair(QStringLiteral("Email"), QStringLiteral("ann@example.com")));
    // Under a look: each fact's icon in the secondary ink, the address's the mail icon.
    {
        brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
        // Given no helper and a member that is already filled in, so the rows and icons are drawn
        // from that member alone.
        auto *shown = new WorkspaceProfilePage(WorkspaceDeps{}, QStringLiteral("T1"), page.member());
        theme.setContent(shown);
        theme.resize(420, 720);
        theme.show();
        const std::vector<std::pair<QString, QString>> icons{{QStringLiteral("profile-fact-status"), QStringLiteral("smile")},
                                                             {QStringLiteral("profile-fact-local-time"), QStringLiteral("clock")},
                                                             {QStringLiteral("profile-fact-email"), QStringLiteral("mail")}};
        for (const auto &[key, name] : icons) {
            QWidget *row = shown->findChild<QWidget *>(key);
            ASSERT_NE(row, nullptr) << key.toStdString();
            auto *icon = row->findChild<brisomar::AppIcon *>();
            ASSERT_NE(icon, nullptr) << key.toStdString();
            EXPECT_EQ(icon->icon().nameText(), name) << key.toStdString();
            // Its strokes are no darker than the secondary ink (the main ink is).
            const QImage drawn = icon->grab().toImage();
            // Compares grey levels, where lower is darker, and allows 40 levels for blending. If
            // the ink's level were 120, for example, a pixel would count as too dark below 80.
            const int want = qGray(theme.tokens()->color(QStringLiteral("app-ink-3")).rgb());
            int marked = 0, darker = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor c = drawn.pixelColor(x, y);
                    if (c.alpha() < 160)
                        continue; // the see-through ground and the strokes' soft edges
                    const int g = qGray(c.rgb());
                    ++marked;
                    darker += g < want - 40 ? 1 : 0;
                }
            // Without this an icon that drew nothing would pass, since it has no dark pixels
            // either.
            EXPECT_GT(marked, 0) << key.toStdString();
            EXPECT_EQ(darker, 0) << key.toStdString() << ": strokes darker than the secondary ink";
        }
    }

    WorkspaceMember bot = given;
    bot.bot = true;
    // Owner and admin are both set, yet just "Owner" is expected, because it covers the lesser
    // role. The "App" tag comes first.
    bot.owner = bot.admin = true;
    EXPECT_EQ(WorkspacePersonRow::tags(bot), (QStringList{QStringLiteral("App"), QStringLiteral("Owner")}));
    WorkspaceProfilePage botPage(WorkspaceDeps{}, QStringLiteral("T1"), bot);
    // An app can't be written to from its profile, so the button that the person's profile had is
    // missing here.
    EXPECT_EQ(botPage.findChild<QWidget *>(QStringLiteral("profile-message")), nullptr);
    WorkspaceMember plain;
    plain.name = QStringLiteral("Bo");
    plain.presence = QStringLiteral("away");
    // The row takes presence from its second argument and not from the member: "away" is set on
    // the member, the argument is empty, and nothing about presence is said.
    EXPECT_EQ(WorkspacePersonRow(plain, QString(), {}).semantic(), QStringLiteral("Bo"));
    plain.title = QStringLiteral("Cook");
    plain.handle = QStringLiteral("bo");
    // With everything present the order is name, presence, then handle and title joined by a dot;
    // parts that are empty are left out together with their separators.
    EXPECT_EQ(WorkspacePersonRow(plain, QStringLiteral("active"), {}).semantic(), QStringLiteral("Bo, active, @bo · Cook"));
}

// Writing to a member: a missing chat says so while the asking screen is
// shown, and nothing happens once another page covers it.
TEST(WorkspaceProfilePage, WritingToAMemberSpeaksOnlyWhileItsScreenIsShown) {
    // Both answers succeed but name no chat, which is the case of a missing chat. There is one for
    // each of the two calls below.
    SlackRig rig(Json{{"open", Json::array({workspaceAnswer(Json::object()), workspaceAnswer(Json::object())})}});
    brisomar::testing::Themed ui;
    auto *nav = new stelvane::view::Navigator;
    auto *asking = new QWidget;
    nav->push(asking, stelvane::view::Transition::instant());
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
    ui.window.resize(480, 720);
    ui.show();
    const auto said = [&] { return toasts->current() ? toasts->current()->message : QString(); };
    WorkspaceMember ann;
    ann.id = QStringLiteral("u1");
    ann.name = QStringLiteral("Ann");
    auto shown = writeToMember(asking, rig.deps(), QStringLiteral("T1"), ann);
    waitFor(std::move(shown), 20000);
    EXPECT_EQ(said(), QStringLiteral("Couldn't open a message with Ann"));
    // The first message has to be gone before the second try, or it would be taken for a new one.
    toasts->dismiss();
    ASSERT_TRUE(pumpUntil([&] { return said().isEmpty(); }));
    // Started while the asking screen is still in front and covered straight afterwards, so the
    // answer finds another page on top.
    auto covered = writeToMember(asking, rig.deps(), QStringLiteral("T1"), ann);
    nav->push(new QWidget, stelvane::view::Transition::instant());
    ASSERT_TRUE(pumpUntil([&] { return !asking->isVisible(); }));
    waitFor(std::move(covered), 20000);
    // Watches for 300 ms instead of looking once, since a message could still turn up a moment
    // after the call ends.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return !said().isEmpty(); }, 300));
}

TEST(WorkspacePinsPage, PinnedMessagesShowTheirHeadAndMenu) {
    // Today's date matters: the head is expected to show the time alone, 09:05, with no day.
    const qint64 nine = QDateTime(QDate::currentDate(), QTime(9, 5)).toMSecsSinceEpoch();
    // The first answer lists two pins and the second none, which is what the page gets when it
    // lists again after unpinning. The second message has no text and a time of 0, to reach the
    // other wording of the head and the body.
    SlackRig rig(Json{{"pins", Json{{"each", Json::array({
                                             Json::array({workspaceAnswer(Json{{"messages", Json::array({
                                                 Json{{"id", "m1"}, {"ts", nine}, {"from", "u2"}, {"name", "Bo"}, {"text", "Agenda"}},
                                                 Json{{"id", "m2"}, {"ts", 0}, {"from", "me"}, {"mine", true},
                                                      {"media", Json::array({Json{{"kind", "photo"}, {"id", 5}}})}},
                                             })}})}),
                                             Json::array({workspaceAnswer(Json{{"messages", Json::array()}})}),
                                         })}}}});
    WorkspacePinsPage page(rig.deps(), QStringLiteral("T1-C1"));
    EXPECT_EQ(page.subtitle(), QStringLiteral("#general"));
    EXPECT_EQ(usage::screenOfPage(&page), QStringLiteral("workspace/pins"));
    // Looked at before any events have run, so the answer can't have come yet and the page must
    // still say that it is loading.
    EXPECT_NE(page.findChild<QWidget *>(QStringLiteral("workspace-loading")), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return page.pins().has_value(); }, 20000));
    ASSERT_EQ(page.pins()->size(), 2);
    // These refer into the page's own list, which is replaced when the pins are listed again, so
    // neither may be used after the unpinning below.
    const InboxMessage &agenda = (*page.pins())[0], &photo = (*page.pins())[1];
    EXPECT_EQ(foundRowParts(*rig.helper, QStringLiteral("T1-C1"), agenda).head, QStringLiteral("Bo · #general · 09:05"));
    const FoundRowParts media = foundRowParts(*rig.helper, QStringLiteral("T1-C1"), photo);
    EXPECT_EQ(media.head, QStringLiteral("You · #general")); // no real time, no time
    EXPECT_EQ(media.body, QStringLiteral("A picture or file"));
    EXPECT_EQ(workspaceLabelsOf(page.menuOf(agenda)), (QStringList{QStringLiteral("Copy"), QStringLiteral("Unpin")}));
    // There is no text to copy in a picture, so "Copy" is left out and not merely disabled.
    EXPECT_EQ(workspaceLabelsOf(page.menuOf(photo)), QStringList{QStringLiteral("Unpin")});
    EXPECT_NE(page.findChild<QWidget *>(QStringLiteral("pin-m1")), nullptr);

    // Unpinning asks, then lists again: nothing is left.
    page.menuOf(photo).last().action();
    // The list may be unset while it loads again, so it is checked for being there before it is
    // checked for being empty.
    ASSERT_TRUE(pumpUntil([&] { return page.pins() && page.pins()->isEmpty(); }, 20000));
    // Pinning and unpinning are the same request; this flag is what tells them apart.
    EXPECT_EQ(rig.asked("pin").last()["remove"], true);
    EXPECT_NE(page.findChild<QWidget *>(QStringLiteral("workspace-said")), nullptr);
}

TEST(WorkspacePinsPage, AFailedLoadSaysItsOwnSentence) {
    SlackRig rig(Json{{"pins", Json::array({Json{{"id", "$id"}, {"ok", false}, {"error", "Slack took too long to answer"}}})}});
    WorkspacePinsPage page(rig.deps(), QStringLiteral("T1-C1"));
    ASSERT_TRUE(pumpUntil([&] { return page.error().has_value(); }, 20000));
    EXPECT_EQ(page.error(), QStringLiteral("Slack took too long to answer"));
    // After a failure the list stays unset, which keeps "couldn't load" apart from "nothing is
    // pinned".
    EXPECT_FALSE(page.pins().has_value());
    EXPECT_EQ(plainFailure(stelvane::UserError(QStringLiteral("Not in this channel."))), QStringLiteral("Not in this channel."));
}

TEST(WorkspaceFace, InitialsInkAndPicture) {
    // The first letters of the first two words, in capitals: "  a  b  c " gives AB, with extra
    // spaces and the third word left out, and a blank name gives a question mark. A leading symbol
    // is kept whole although it takes more than one QChar. The last name is written as two
    // literals because the c of "club" is a hex digit and would be read as part of the escape
    // before it.
    const std::pair<const char *, const char *> cases[] = {
        {"  a  b  c ", "AB"}, {"acme", "A"}, {"   ", "?"}, {"", "?"}, {"\xF0\x9F\x8E\x89 party time", "\xF0\x9F\x8E\x89P"},
        // Words apart by an ideographic space, and by a no-break space.
        {"\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x80\x80\xE3\x83\x81\xE3\x83\xBC\xE3\x83\xA0", "\xE6\x9D\xB1\xE3\x83\x81"},
        {"tea\xC2\xA0" "club", "TC"},
    };
    for (const auto &[name, want] : cases)
        EXPECT_EQ(WorkspaceFace::initials(QString::fromUtf8(name)), QString::fromUtf8(want)) << name;

    brisomar::testing::Themed ui;
    EXPECT_EQ(workspaceInk(*ui.tokens(), QStringLiteral("discord")), new_circle::circleHueInk(*ui.tokens(), QStringLiteral("indigo")));
    EXPECT_EQ(workspaceInk(*ui.tokens(), QStringLiteral("slack")), new_circle::circleHueInk(*ui.tokens(), QStringLiteral("purple")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("icon.png"));
    // Twice as wide as it is high, so the face is also tried with a picture that isn't square.
    QImage img(120, 60, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    ASSERT_TRUE(img.save(path));
    InboxWorkspace w;
    w.network = QStringLiteral("slack");
    w.name = QStringLiteral("Acme");
    w.icon = path;
    auto *face = ui.add(new WorkspaceFace(w, 22));
    ui.show();
    // Grabbing forces a paint on the spot, and drewPicture() tells how the latest one went. The
    // same face is painted again after the file is gone, so it must notice that by itself.
    face->grab();
    EXPECT_TRUE(face->drewPicture());
    QFile::remove(path); // a deleted picture shows the initials
    face->grab();
    EXPECT_FALSE(face->drewPicture());
}

// The user's own bubble keeps its words readable in both looks.
TEST(WorkspaceChatBar, OwnBubblesInkReadsOnItsFillInLightAndDark) {
    for (const char *theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        brisomar::testing::Themed ui{QString::fromLatin1(theme)};
        InboxMessage m = workspaceSentMessage("b1");
        m.mine = true;
        // The bubble needs no network to work out its colours, so none is given. The message is
        // marked as the user's own first, since that decides the fill.
        auto *bubble = ui.add(new InboxBubble(BubbleInputs{nullptr, QStringLiteral("c"), m, true, true}, {}));
        ui.show();
        // A ratio of 4.5 to 1 is the least that WCAG level AA asks for text of normal size.
        EXPECT_GE(lookContrast(bubble->ink(), bubble->fill()), 4.5);
    }
}

} // namespace
} // namespace quorvel::inbox_screens
