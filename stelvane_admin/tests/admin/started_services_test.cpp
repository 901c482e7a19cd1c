#include "quorvel_screens/plugins/plugin_views.h"
#include "stelvane_base/testing/gallery_save.h"
#include "brisomar/src/haptics/haptics.h"
#include "quorvel_screens/account/app_lock_gate.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_messaging/me/proof.h"
#include <QAccessible>
#include <QClipboard>
#include <map>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include "quorvel_screens/tests/relay_choice/tile_archive_fake.h"
#include "quorvel_screens/relay_choice/relay_web.h"
#include "quorvel_screens/world_map/world_map.h"
#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/conversation_list/conversations_screen.h"
#include "quorvel_screens/wallet/wallet_screen.h"
#include "stelvane_notes/src/editor/state/history.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "quorvel_messaging/app_lock/app_lock.h"
#include "quorvel_messaging/spaces/automod_assistant.h"
#include "stelvane_admin/tests/admin/started_console.h"
#include "quorvel_screens/kit/whole_window.h"
#include "stelvane_admin/tests/admin/started_windows.h"
#include "stelvane_voice/scribe/pocket_recogniser.h"
#include "stelvane_voice/scribe/scribe_host.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "quorvel_screens/chat_chrome/shortcode_suggester.h"
#include "quorvel_screens/account/google_signin_flow.h"
#include "quorvel_screens/spaces/new_poll_screen.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/files/watching_line.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_screens/spaces/space_live_bar.h"
#include "quorvel_screens/looks/custom_css.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_screens/chat_settings/chat_settings_screen.h"
#include "quorvel_screens/looks/chat_background.h"
#include "quorvel_messaging/looks/sounds.h"
#include "stelvane_admin/admin_main.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_screens/files/send_to_chat.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/chat_chrome/emoji_sheet.h"
#include "quorvel_screens/chat_chrome/sticker_sheet.h"
#include "stelvane_view/navigator.h"
#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/client_window.h"
#include "quorvel_messaging/quintar/quintar_v2.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_screens/wallet/chain_quintar_card.h"
#include "quorvel_screens/wallet/quintar_move.h"
#include "quorvel_screens/kit/resource_packs.h"
#include "brisomar/src/components/chrome_sprites.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/scope.h"
#include "quorvel_screens/wallet/souls_send.h"
#include "quorvel_screens/wallet/wallet_request.h"
#include "quorvel_screens/wallet/wallet_send.h"
#include "quorvel_messaging/assistant/claude_files.h"
#include "quorvel_screens/wallet/shop_page.h"
#include "quorvel_screens/me/faces/shop_look.h"
#include "quorvel_screens/wallet/souls_sheet.h"
#include "quorvel_screens/feedback/feedback_screen.h"
#include "quorvel_screens/feedback/composer_tabs.h"
#include "quorvel_screens/conversation/composer/thread_sender.h"
#include "quorvel_screens/updates/update_notice.h"
#include "quorvel_screens/wallet/wallet_home.h"
#include "quorvel_screens/wallet/quintar_guide.h"
#include "quorvel_messaging/assistant/claude_fixer.h"
#include "quorvel_messaging/assistant/claude_circle.h"
#include "quorvel_messaging/assistant/claude_host.h"
#include "quorvel_messaging/assistant/claude_rooms.h"
#include "quorvel_messaging/assistant/local_ai.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/plugins/cards/conversation_views.h"
#include "quorvel_screens/conversation/composer/thread_composer.h"
#include "quorvel_screens/message_text/markdown_controller.h"
#include "quorvel_messaging/assistant/claude_network.h"
#include "quorvel_messaging/assistant/notion.h"
#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_screens/inbox/inbox_list_network.h"
#include "quorvel_screens/assistant/circle_assistant_sections.h"
#include "quorvel_screens/assistant/claude_fix_screen.h"
#include "quorvel_messaging/inbox/merged_chats.h"
#include "quorvel_messaging/inbox/helper_store.h"
#include "quorvel_messaging/inbox/human_check.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "stelvane_admin/client_core.h"
#include "quorvel_messaging/call_addons/call_addons.h"
#include "quorvel_messaging/app_seen.h"
#include "quorvel_messaging/call_addons/music_link.h"
#include "quorvel_messaging/call_addons/channel_sink.h"
#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/sound/music_host.h"
#include "stelvane_voice/gst/voice_fx_native.h"
#include "stelvane_voice/voice_fx.h"
#include "quorvel_screens/call_addons/music_screen.h"
#include "quorvel_screens/call_addons/voice_changer_screen.h"
#include "quorvel_screens/settings/plugin_pages.h"
#include "quorvel_messaging/call_addons/soundboard.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_messaging/call_addons/spotify_music.h"
#include "quorvel_messaging/call_addons/live_changer.h"
#include "quorvel_messaging/call_addons/voice_changer.h"
#include "stelvane_view/scope.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "stelvane_admin/identity_question.h"
#include "stelvane_admin/sdk_spaces.h"
#include "stelvane_admin/panes/space_pane.h"
#include "stelvane_admin/panes/voice_holds.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/friends/friends_start.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/verified_numbers.h"
#include "quorvel_screens/me/faces/special_badges.h"

#include "brisomar/src/components/toast.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_helpers/notes_doc.h"
#include "quorvel_screens/chat_helpers/notes_screen.h"
#include "quorvel_messaging/standalone/username_chats.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/net/auto_relay.h"
#include "quorvel_messaging/circles/circle_fallback.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_messaging/net/homes.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/socks5.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/relay_host/relay_manage.h"
#include "quorvel_messaging/souls/souls.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "stelvane_base/web/wire_stream.h"
#include "quorvel_messaging/tests/relay_choice/relay_fakes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/words.h"
#include "stelvane_notes/src/sync/note_history.h"
#include "stelvane_notes/src/editor/maths/drawn_maths.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/inbox/bluesky/bluesky.h"
#include "quorvel_messaging/inbox/mastodon/mastodon.h"
#include "quorvel_messaging/inbox/matrix/matrix.h"
#include "quorvel_messaging/inbox/signal/signal.h"
#include "quorvel_messaging/inbox/whatsapp/whatsapp.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/conversation/thread_state.h"
#include <QApplication>
#include "quorvel_messaging/friends/friend_devices.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "quorvel_screens/conversation/composer/thread_sender.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_messaging/message_text/chat_bits.h"
#include "quorvel_messaging/typing.h"
#include "quorvel_messaging/spaces/friend_calls.h"
#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/file_tools.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_crypto/net_crypto.h"
#include "quorvel_messaging/files/local_thumbs.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "stelvane_view/screenshot.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/circles/blend_offer.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_screens/circles/circle_screen.h"
#include "quorvel_screens/circles/members_drawer.h"
#include <QTest>
#include "quorvel_screens/recordings/video_controls.h"
#include "stelvane_voice/video/video_engine.h"
#include "stelvane_view/effects.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_admin/panes/circle_pane.h"
#include "stelvane_admin/panes/hosted.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/token_assets.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWidget>

#include "quorvel_screens/recordings/call_scribe.h"
#include "quorvel_screens/recordings/recordings_screen.h"
#include "quorvel_messaging/tests/recorder/recorder_room.h"
#include "quorvel_screens/files/file_preview.h"
#include "quorvel_screens/recordings/recording_drawers.h"
#include "quorvel_screens/recordings/level_meter.h"
#include "quorvel_messaging/calls/recording_playback.h"
#include "stelvane_view/frame_scheduler.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "stelvane_voice/record/track_player.h"
#include "quorvel_messaging/calls/call_recorder.h"
#include "stelvane_voice/scribe/pocket_recogniser.h"

#include "quorvel_screens/friends/invite_people_sheet.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/spaces/hangout_settings.h"
#include "quorvel_screens/spaces/space_menu.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"

#include "quorvel_messaging/files/deal_rooms.h"
#include "quorvel_messaging/tests/files/deal_fakes.h"
#include "quorvel_messaging/tests/assistant/fake_messages_api.h"
#include "stelvane_crypto/net_signer.h"
#include "quorvel_screens/files/files_screen.h"
#include "quorvel_screens/me/faces/cosmetics_section.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/switch.h"
#include "quorvel_screens/chat_chrome/scheduled_strip.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace stelvane::admin {
namespace {

TEST(AdminMainInbox, TheClaudeChatAndFixerGetTheirFolderKeyStoreAndInbox) {
    QTemporaryDir dir;
    const QString admin = dir.filePath("admin");
    aConsoleOn(admin, [&](ClientCore &core) {
        ASSERT_TRUE(core.claude);
        EXPECT_EQ(core.inbox->named(QStringLiteral("claude")), core.claude.get());
        EXPECT_EQ(core.claude->tasksFolder(), QDir(admin).filePath(QStringLiteral("claude-tasks")));
        EXPECT_EQ(core.claude->appState(), core.state.data());
        // The desk key comes from the phone link's secrets.
        stelvane::testing::waitFor(core.phone->secretKeep(QStringLiteral("claude_key_desk"), QStringLiteral(" sk-from-store ")));
        EXPECT_EQ(stelvane::testing::waitFor(core.claude->readKey()), QStringLiteral("sk-from-store"));
        // The chat keeps what is written in the settings.
        const QString task = core.claude->dm().write(QStringLiteral("a task"));
        core.claude->dm().flush();
        EXPECT_TRUE(core.state->choice(QStringLiteral("claude_dm"), {}).contains(task));
        // No Claude plug-in is switched on here, so this computer runs no tasks.
        EXPECT_FALSE(core.claude->runner());
        EXPECT_TRUE(core.notion);
        // The fixer keeps each circle's setup in the same secrets.
        ASSERT_TRUE(core.claudeFixer);
        quorvel::ClaudeFixSetup setup;
        setup.budget = 25;
        stelvane::testing::waitFor(core.claudeFixer->keep(QStringLiteral("c1"), setup));
        const auto kept = stelvane::testing::waitFor(core.phone->secretRead(QStringLiteral("claude_fix_c1")));
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->contains(QStringLiteral("\"budget\":25.0")));
    });
}

TEST(AdminMainInbox, TheClaudePluginStartsThisComputersRunnerWithTheChatsFiles) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.claude && core.claudeFiles && core.plugins && core.pluginStore);
        stelvane::testing::waitFor(core.phone->secretKeep(QStringLiteral("claude_key_desk"), QStringLiteral("sk-desk")));
        const auto plugin = core.plugins->byId(QStringLiteral("claude"));
        ASSERT_TRUE(plugin);
        core.plugins->setOn(*plugin, *core.pluginStore, true);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.claude->runner() && core.claude->runner()->started(); }));
        // With its key read, this computer says it is ready to the account's other devices.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.claude->dm().ready(); }));
        const QString name = core.net->deviceId().isEmpty() ? QHostInfo::localHostName() : core.net->deviceId();
        EXPECT_EQ(core.claude->dm().readyComputers(), QStringList{name});
        // Files to and from tasks go into the account's own space; without an
        // account on this device nothing is read.
        try {
            stelvane::testing::waitFor(core.claudeFiles->put({dir.filePath(QStringLiteral("nothing-here.png"))}));
            ADD_FAILURE() << "put without an account";
        } catch (const quorvel::ClaudeFilesError &e) {
            EXPECT_EQ(e.sentence().toStdString(), "pictures and files to Claude need a Stelvane account on this device");
        }
        // Switched off, the runner stops and this computer withdraws.
        core.plugins->setOn(*plugin, *core.pluginStore, false);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !core.claude->runner(); }));
        EXPECT_FALSE(core.claude->dm().ready());
    });
}

TEST(AdminMainInbox, TheClaudeChatIsListedWhileItsPlugInIsOnAndFixesOpenTheirPage) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        // This computer runs no tasks here.
        core.state->keep(QStringLiteral("claude_desk"), QStringLiteral(R"({"run":false})"));
        QObject owner;
        QPointer<quorvel::conversation_list::InboxNetwork> listed;
        for (const auto &n : quorvel::inbox_screens::listNetworksOf(*core.inbox, &owner))
            if (n && n->id() == QStringLiteral("claude"))
                listed = n;
        ASSERT_TRUE(listed);
        EXPECT_FALSE(listed->ready());
        const std::shared_ptr<quorvel::QuorvelPlugin> plugin = core.plugins->byId(QStringLiteral("claude"));
        ASSERT_TRUE(plugin);
        core.plugins->setOn(*plugin, *core.pluginStore, true);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return listed->ready(); }));
        const auto rows = listed->shownChats();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].title, QStringLiteral("Claude"));
        EXPECT_EQ(rows[0].lastText, QStringLiteral("Give Claude a task"));
        EXPECT_TRUE(listed->isPinned(QStringLiteral("claude")));
        EXPECT_FALSE(core.claude->runner());
        // Files go through the core's card store, so the chat can send them.
        EXPECT_TRUE(core.claude->canSendFiles());
        // The circle section's "Fixes from chat" row opens the fix page on the core's fixer.
        ASSERT_TRUE(core.claudeHost && core.circles);
        const auto services = quorvel::CircleAssistantServices::of(*core.claudeHost, *core.circles, core.notionCircle.get(),
                                                                   core.claudeFixer.get());
        ASSERT_TRUE(services.fixPage);
        std::unique_ptr<QWidget> page(services.fixPage(QString(64, QLatin1Char('f'))));
        EXPECT_TRUE(qobject_cast<quorvel::ClaudeFixScreen *>(page.get()));
        core.plugins->setOn(*plugin, *core.pluginStore, false);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !listed->ready(); }));
    });
}

TEST(AdminMainInbox, TheCircleAnswererKeepsItsKeysAndDeviceInThePhoneLinksSecrets) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.claudeHost);
        // Answers go through Claude's own carrier and rooms, made with the answerer.
        ASSERT_TRUE(core.claudeRooms);
        EXPECT_FALSE(core.claudeRooms->carrier()); // dialled only for a first answer
        stelvane::testing::waitFor(core.phone->secretKeep(QStringLiteral("claude_key_s1"), QStringLiteral(" sk-circle ")));
        EXPECT_EQ(stelvane::testing::waitFor(core.claudeHost->keyFor(QStringLiteral("s1"))), QStringLiteral("sk-circle"));
        const QString device = stelvane::testing::waitFor(core.claudeHost->deviceId());
        EXPECT_EQ(device.size(), 32);
        EXPECT_EQ(stelvane::testing::waitFor(core.phone->secretRead(QStringLiteral("claude_device"))), device);
        // The Claude plug-in is among the circle plug-ins.
        ASSERT_TRUE(core.plugins);
        const auto plugin = core.plugins->byId(QStringLiteral("claude"));
        ASSERT_TRUE(plugin);
        EXPECT_TRUE(core.plugins->circlePlugins().contains(plugin));
        // No local AI answers here: asked once, then never again.
        ASSERT_TRUE(core.localAi && core.qwen);
        EXPECT_EQ(stelvane::testing::waitFor(core.localAi->status()), QStringLiteral("unavailable"));
        EXPECT_EQ(core.localAi->available(), false);
        EXPECT_EQ(core.qwen->state(), quorvel::QwenState::unsupported);
    });
}

// Claude set up for a circle its maker runs: the key is checked at the
// Messages API, kept, and the circle's Claude plug-in goes on. The console
// once refused every set-up, for want of the role check.
TEST(AdminMainInbox, ClaudeIsSetUpForACircleItsMakerRuns) {
    QTemporaryDir dir;
    quorvel::assistant_testing::FakeMessagesApi api;
    api.script.push_back({200, stelvane::Json{{"data", stelvane::Json::array()}}});
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            ASSERT_TRUE(core.claudeHost);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started() && core.circles->keys(); }));
            const auto made = stelvane::testing::waitFor(core.circles->make({.name = QStringLiteral("Tea club")}));
            ASSERT_TRUE(made);
            ASSERT_TRUE(core.me);
            core.me->setProfile(QStringLiteral("Ann"));
            auto setting = core.claudeHost->setUp(*made, QStringLiteral(" sk-ant-tea "));
            EXPECT_NO_THROW(stelvane::testing::waitFor(std::move(setting)));
            ASSERT_EQ(api.seen.size(), 1u);
            EXPECT_EQ(api.seen[0].headers.value("x-api-key"), "sk-ant-tea");
            EXPECT_EQ(stelvane::testing::waitFor(core.claudeHost->keyFor(made->seed)), QStringLiteral("sk-ant-tea"));
            const quorvel::Circle *now = core.circles->bySeed(made->seed);
            ASSERT_TRUE(now);
            EXPECT_TRUE(now->manifest.plugins().count(QStringLiteral("claude")));
            // Members see the answering device under the person's own name.
            EXPECT_EQ(quorvel::ClaudeCircle::hostNameOf(*now), quorvel::ClaudeHost::deviceLabel(QStringLiteral("Ann")));
            EXPECT_TRUE(quorvel::ClaudeCircle::hostNameOf(*now).startsWith(QStringLiteral("Ann's ")));
        },
        [&](ClientCore &core) { core.claudeApiHost = api.host(); });
}

// The spaces service starts the automod assistant on the console's settings
// and gives it the rooms of a circle's spaces as they open.
TEST(AdminMainSpaces, TheAutomodAssistantStartsAndWatchesACirclesSpaces) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.automodAssistant && core.voice);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.automodAssistant->started(); }));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started() && core.circles->keys(); }));
        const auto made = stelvane::testing::waitFor(core.circles->make({.name = QStringLiteral("Tea club")}));
        ASSERT_TRUE(made);
        std::optional<quorvel::VoiceChannel> general;
        for (const auto &s : made->manifest.spaces)
            if (s.name == u"General")
                general = made->channelOf(s);
        ASSERT_TRUE(general);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            return core.automodAssistant->watching().contains(general->hangoutRoom());
        })) << core.automodAssistant->watching().join(u' ').toStdString();
    });
}

TEST(AdminMainInbox, TheInboxGetsItsHelpersSettingsAndLinks) {
    QTemporaryDir dir;
    const QString admin = dir.filePath("admin");
    const QString a = quorvel::ChatLinks::chat(QStringLiteral("instagram"), QStringLiteral("c1"));
    const QString b = quorvel::ChatLinks::text(QStringLiteral("+15550001"));
    aConsoleOn(admin, [&](ClientCore &core) {
        ASSERT_TRUE(core.inbox && core.helpers && core.chatLinks);
        EXPECT_EQ(core.helpers->root(), QDir(admin).filePath(QStringLiteral("helpers")));
        quorvel::InboxNetwork *instagram = core.inbox->named(QStringLiteral("instagram"));
        ASSERT_TRUE(instagram);
        // No helper lies beside this program and none is pinned (the galleries
        // keep Slack and Discord stand-ins beside it, not Instagram).
        stelvane::testing::waitFor(core.inbox->enable(instagram));
        EXPECT_EQ(instagram->state(), quorvel::InboxState::unavailable);
        EXPECT_EQ(instagram->error(), QStringLiteral("The Instagram helper isn't in this build."));
        EXPECT_EQ(core.state->choice(QStringLiteral("inbox_on_instagram"), {}), QStringLiteral("on"));

        const QString slackHelpers = QDir(core.helpers->root()).filePath(QStringLiteral("slack/abc"));
        ASSERT_TRUE(QDir().mkpath(slackHelpers));
        stelvane::testing::waitFor(core.inbox->disable(core.inbox->named(QStringLiteral("slack"))));
        EXPECT_EQ(core.state->choice(QStringLiteral("inbox_on_slack"), {}), QStringLiteral("off"));
        EXPECT_EQ(core.state->choice(QStringLiteral("inbox_off_slack"), {}), QStringLiteral("hand"));
        EXPECT_FALSE(QDir(QDir(core.helpers->root()).filePath(QStringLiteral("slack"))).exists());

        core.chatLinks->link(a, b);
    });
    aConsoleOn(admin, [&](ClientCore &core) {
        // The link was kept, and Instagram, still on, started again by itself.
        EXPECT_TRUE(core.chatLinks->personOf(a));
        EXPECT_EQ(core.chatLinks->personOf(a), core.chatLinks->personOf(b));
        quorvel::InboxNetwork *instagram = core.inbox->named(QStringLiteral("instagram"));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return instagram->error().has_value(); }));
    });
}

TEST(AdminMainInbox, LocalListAndChatLinkChangesTellTheAccountsKeptLists) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.inbox && core.me);
        quorvel::InboxNetwork *instagram = core.inbox->named(QStringLiteral("instagram"));
        ASSERT_TRUE(instagram);
        stelvane::testing::waitFor(core.inbox->enable(instagram)); // it holds the settings from now on
        const int before = core.me->keptLists.touches;
        stelvane::testing::waitFor(instagram->pin(QStringLiteral("c1"), true));
        EXPECT_EQ(core.state->choice(QStringLiteral("inbox_instagram_pinned"), {}), QStringLiteral("c1"));
        EXPECT_EQ(core.me->keptLists.touches, before + 1);
        stelvane::testing::waitFor(instagram->archive(QStringLiteral("c1"), true));
        EXPECT_EQ(core.me->keptLists.touches, before + 2);
        // So does a change of the chat links.
        core.chatLinks->link(quorvel::ChatLinks::chat(QStringLiteral("instagram"), QStringLiteral("c1")),
                             quorvel::ChatLinks::text(QStringLiteral("+15550001")));
        EXPECT_EQ(core.me->keptLists.touches, before + 3);
    });
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

quorvel::TextConversation startUpText(const char *address, qint64 thread, qint64 date) {
    quorvel::TextConversation t;
    t.thread = thread;
    t.date = date;
    quorvel::Person p;
    p.address = QString::fromUtf8(address);
    t.people = {p};
    t.snippet = QStringLiteral("You: see you");
    return t;
}

TEST(AdminMainInbox, TheLinkedChatsStandOnTheCoresLinksNetworksAndPhone) {
    QTemporaryDir dir;
    const QString admin = dir.filePath("admin");
    const QString a = quorvel::ChatLinks::text(QStringLiteral("+15550001"));
    const QString b = quorvel::ChatLinks::text(QStringLiteral("+15550002"));
    QString person;
    aConsoleOn(admin, [&](ClientCore &core) {
        ASSERT_TRUE(core.inbox && core.linkedChats && core.chatLinks);
        EXPECT_EQ(core.inbox->named(QStringLiteral("linked")), core.linkedChats.get());
        person = core.chatLinks->link(a, b);
        core.linkedChats->noteTexts({startUpText("+15550001", 1, 1000), startUpText("+15550002", 2, 2000)});
        ASSERT_EQ(core.linkedChats->chats().size(), 1);
        // Neither number is a friend in the core's friend list: texts go as text messages.
        EXPECT_EQ(core.linkedChats->placeName(b), QStringLiteral("Text message"));
    });
    aConsoleOn(admin, [&](ClientCore &core) {
        ASSERT_TRUE(core.linkedChats);
        // The links were kept; the texts are known again once the list notes them.
        EXPECT_TRUE(core.linkedChats->chats().isEmpty());
        core.linkedChats->noteTexts({startUpText("+15550001", 1, 1000), startUpText("+15550002", 2, 2000)});
        const QList<quorvel::InboxChat> rows = core.linkedChats->chats();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].id, person);
        EXPECT_EQ(rows[0].last, QStringLiteral("see you"));
        EXPECT_EQ(core.linkedChats->target(person), b);
        EXPECT_EQ(core.linkedChats->foldedInto(a), person);
    });
}

// A phone that answers the permission request has the answer counted.
TEST(AdminMainInbox, APermissionAnswerFromThePhoneIsCounted) {
    struct Granting : quorvel::SmsCalls {
        QCoro::Task<QVariant> invokeMethod(QString method, QVariant) override {
            if (method == u"requestPermissions")
                co_return QVariantMap{{QStringLiteral("notifications"), true}, {QStringLiteral("contacts"), false}};
            co_return QVariant();
        }
    };
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.phone && core.analytics; }));
        auto *counted = dynamic_cast<quorvel::QuietAnalytics *>(core.analytics);
        ASSERT_TRUE(counted);
        const auto before = core.phone->calls();
        core.phone->setCalls(std::make_shared<Granting>());
        const quorvel::SmsStatus status = stelvane::testing::waitFor(core.phone->requestPermissions());
        EXPECT_TRUE(status.notifications);
        core.phone->setCalls(before);
        bool seen = false;
        for (const QByteArray &record : counted->queue())
            if (record.contains("\"notification_permission\"") && record.contains("\"granted\":true") &&
                record.contains("\"contacts\":false"))
                seen = true;
        EXPECT_TRUE(seen);
    });
}

// Files to a linked person whose newest chat is a username address go to
// that friend through the core's friend files, which count the share.
TEST(AdminMainInbox, TheLinkedChatsSendFilesToAUsernameMemberAsFriendFiles) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.linkedChats && core.analytics; }));
        auto *counted = dynamic_cast<quorvel::QuietAnalytics *>(core.analytics);
        ASSERT_TRUE(counted);
        const QString person = core.chatLinks->link(quorvel::ChatLinks::text(QStringLiteral("+15550001")),
                                                    quorvel::ChatLinks::text(QStringLiteral("@ann")));
        core.linkedChats->noteTexts({startUpText("+15550001", 1, 1000), startUpText("@ann", 2, 2000)});
        ASSERT_EQ(core.linkedChats->target(person), quorvel::ChatLinks::text(QStringLiteral("@ann")));
        QFile picture(dir.filePath("picture.png"));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write("not really a picture");
        picture.close();
        QString refused;
        auto sending = [&]() -> QCoro::Task<void> {
            try {
                auto t = core.linkedChats->sendFiles(person, {picture.fileName()}, QString(), false, false);
                co_await std::move(t);
            } catch (const stelvane::UserError &e) {
                refused = e.sentence();
            }
        };
        auto t = sending();
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            return std::any_of(counted->queue().begin(), counted->queue().end(),
                               [](const QByteArray &r) { return r.contains("\"file_shared\""); });
        }));
        // The friend files refuse it, as this console has no account key to seal with.
        EXPECT_EQ(refused.toStdString(), "pictures and files to a friend need a Stelvane account on this device");
        stelvane::testing::waitFor(std::move(t));
    });
}

TEST(AdminMainInbox, TheHumanCheckGuardsTheNetworksItsPlugInChoseAndKeepsItsRecords) {
    QTemporaryDir dir;
    const QString admin = dir.filePath("admin");
    aConsoleOn(admin, [&](ClientCore &core) {
        ASSERT_TRUE(core.humanCheck && core.inbox);
        quorvel::InboxNetwork *messenger = core.inbox->named(QStringLiteral("messenger"));
        ASSERT_TRUE(messenger);
        core.state->set(QStringLiteral("humancheck_messenger"),
                        QStringLiteral(R"({"since":1,"known":[],"chats":{"x1":{"s":"asked","n":1,"at":5}}})"));
        // Off until the plug-in is on and has the network chosen.
        EXPECT_FALSE(core.humanCheck->guards(QStringLiteral("messenger")));
        EXPECT_TRUE(messenger->heldIds().isEmpty());
        core.state->set(QStringLiteral("plugin_humancheck"), QStringLiteral("on"));
        core.state->set(QStringLiteral("plugin_humancheck_net_messenger"), QStringLiteral("on"));
        EXPECT_TRUE(core.humanCheck->guards(QStringLiteral("messenger")));
        EXPECT_FALSE(core.humanCheck->guards(QStringLiteral("slack")));
        EXPECT_EQ(messenger->heldIds(), QSet<QString>{QStringLiteral("x1")});
        const auto held = core.humanCheck->heldChats(*core.inbox);
        ASSERT_EQ(held.size(), 1);
        EXPECT_FALSE(held[0].chat); // the network doesn't list it
        EXPECT_EQ(quorvel::HumanCheck::heldWords(held[0].record), QStringLiteral("Wrong once · asked again"));
        core.humanCheck->release(messenger, QStringLiteral("x1"));
    });
    aConsoleOn(admin, [&](ClientCore &core) {
        ASSERT_TRUE(core.humanCheck);
        EXPECT_EQ(core.humanCheck->recordOf(QStringLiteral("messenger"), QStringLiteral("x1"))->state,
                  quorvel::HoldState::released);
        EXPECT_EQ(quorvel::heldCount(core.humanCheck.get(), *core.inbox), 0);
    });
}

// The human check's page in the client's settings: its own switches choose
// the networks it guards and whether new groups wait too.
TEST(AdminMainInbox, TheHumanChecksPageChoosesTheNetworksItGuards) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client && core.humanCheck);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 760);
        client->show();
        const QString id = QStringLiteral("plugin-humancheck");
        core.client->shell()->settings();
        core.client->shell()->show(
            new quorvel::settings_screens::SettingsSectionScreen(core.client->settings(), id, std::nullopt),
            {.section = id, .showing = QStringLiteral("settings"), .thread = std::nullopt});
        // A shown switch of the page, flipped by the pointer.
        const auto flip = [&](const QString &name) {
            brisomar::BrisomarSwitch *sw = nullptr;
            const bool shown = stelvane::testing::pumpUntil([&] {
                QWidget *row = client->findChild<QWidget *>(name);
                sw = row ? row->findChild<brisomar::BrisomarSwitch *>() : nullptr;
                return sw && sw->isVisibleTo(client);
            });
            if (!shown)
                return false;
            QWidget *press = sw->findChild<brisomar::BrisomarPressable *>();
            press = press ? press : sw;
            QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
            return true;
        };
        ASSERT_TRUE(flip(QStringLiteral("plugin-humancheck-lead")));
        ASSERT_TRUE(flip(QStringLiteral("plugin-humancheck-net_telegram")));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return core.humanCheck->guards(QStringLiteral("telegram")); }));
        EXPECT_FALSE(core.humanCheck->guards(QStringLiteral("slack")));
        EXPECT_NE(core.state->choice(QStringLiteral("plugin_humancheck_groups"), {}), QStringLiteral("on"));
        ASSERT_TRUE(flip(QStringLiteral("plugin-humancheck-groups")));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            return core.state->choice(QStringLiteral("plugin_humancheck_groups"), {}) == QStringLiteral("on");
        }));
        delete client;
    });
}

// A plug-in's page in the client's settings: the lead at its head is the
// word table's.
TEST(AdminMainInbox, APluginsPageLeadIsInTheLanguageInUse) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        struct Table {
            Table() {
                stelvane::words::setTranslator([](const QString &text) {
                    return text == u"Someone new on the networks you choose answers a small question before their "
                                   "message reaches you."
                               ? QStringLiteral("Wer neu ist, beantwortet erst eine kleine Frage.")
                               : text;
                });
            }
            ~Table() { stelvane::words::setTranslator({}); }
        } german;
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 760);
        client->show();
        const QString id = QStringLiteral("plugin-humancheck");
        core.client->shell()->settings();
        core.client->shell()->show(
            new quorvel::settings_screens::SettingsSectionScreen(core.client->settings(), id, std::nullopt),
            {.section = id, .showing = QStringLiteral("settings"), .thread = std::nullopt});
        QStringList shown;
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            shown.clear();
            QWidget *head = client->findChild<QWidget *>(QStringLiteral("plugin-humancheck-lead"));
            if (head)
                for (QLabel *l : head->findChildren<QLabel *>())
                    if (l->isVisibleTo(client))
                        shown << l->text();
            return shown.contains(QStringLiteral("Wer neu ist, beantwortet erst eine kleine Frage."));
        })) << shown.join(u'|').toStdString();
        delete client;
    });
}

TEST(AdminMainInbox, ScheduledInboxTextsAndTheWipeReachTheNetworks) {
    QTemporaryDir dir;
    const QString admin = dir.filePath("admin");
    aConsoleOn(admin, [&](ClientCore &core) {
        ASSERT_TRUE(core.scheduled && core.account && core.inbox);
        const auto route = core.scheduled->routes().inbox;
        ASSERT_TRUE(route);
        // Not sent is not reported as sent: the text waits for another try.
        EXPECT_FALSE(stelvane::testing::waitFor(route(QStringLiteral("discord:c1"), QStringLiteral("hi"))));
        EXPECT_FALSE(stelvane::testing::waitFor(route(QStringLiteral("nowhere:c1"), QStringLiteral("hi"))));

        const QString session = QDir(admin).filePath(QStringLiteral("slack/session.json"));
        ASSERT_TRUE(QDir().mkpath(QDir(admin).filePath(QStringLiteral("slack"))));
        QFile f(session);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("stelvane-sealed-1\n");
        f.close();
        const auto wipeMore = core.account->profiles.lists.wipeMore;
        ASSERT_TRUE(wipeMore);
        stelvane::testing::waitFor(wipeMore());
        EXPECT_FALSE(QFile::exists(session)); // signed out: no signing back in
    });
}

TEST(AdminMainInbox, TheOutsideNetworksGetTheirFoldersInOrder) {
    QTemporaryDir dir;
    const QString admin = dir.filePath("admin");
    QString sealed;
    aConsoleOn(admin, [&](ClientCore &core) {
        ASSERT_TRUE(core.inbox);
        QStringList order;
        for (quorvel::InboxNetwork *n : core.inbox->networks())
            order.append(n->id());
        ASSERT_GE(order.size(), 8);
        EXPECT_EQ(order.mid(0, 4), (QStringList{QStringLiteral("telegram"), QStringLiteral("bluesky"),
                                                QStringLiteral("mastodon"), QStringLiteral("signal")}));
        quorvel::InboxNetwork *telegram = core.inbox->named(QStringLiteral("telegram"));
        ASSERT_TRUE(telegram);
        stelvane::testing::waitFor(core.inbox->enable(telegram));
        EXPECT_EQ(telegram->state(), quorvel::InboxState::unavailable);
        // Without a kept session the HTTP networks wait, signed out, and ask nothing.
        for (const char *net : {"bluesky", "mastodon"}) {
            quorvel::InboxNetwork *n = core.inbox->named(QString::fromLatin1(net));
            ASSERT_TRUE(n);
            stelvane::testing::waitFor(core.inbox->enable(n));
            EXPECT_EQ(n->state(), quorvel::InboxState::signedOut) << net;
            EXPECT_FALSE(n->error().has_value()) << net;
        }
        EXPECT_LT(order.indexOf(QStringLiteral("signal")), order.indexOf(QStringLiteral("messenger")));

        auto *signal = qobject_cast<quorvel::Signal *>(core.inbox->named(QStringLiteral("signal")));
        ASSERT_TRUE(signal);
        EXPECT_EQ(signal->folder(), QDir(admin).filePath(QStringLiteral("signal")));
        // No helper lies beside this program and none is pinned.
        stelvane::testing::waitFor(core.inbox->enable(signal));
        EXPECT_EQ(signal->state(), quorvel::InboxState::unavailable);
        EXPECT_EQ(signal->error(), QStringLiteral("The Signal helper isn't in this build."));
        EXPECT_TRUE(signal->chats().isEmpty());

        auto *whatsApp = qobject_cast<quorvel::WhatsApp *>(core.inbox->named(QStringLiteral("whatsapp")));
        ASSERT_TRUE(whatsApp);
        EXPECT_EQ(order.indexOf(QStringLiteral("whatsapp")), order.indexOf(QStringLiteral("signal")) + 1);
        EXPECT_EQ(whatsApp->folder(), QDir(admin).filePath(QStringLiteral("whatsapp")));
        stelvane::testing::waitFor(core.inbox->enable(whatsApp));
        EXPECT_EQ(whatsApp->error(), QStringLiteral("The WhatsApp helper isn't in this build."));

        auto *matrix = qobject_cast<quorvel::Matrix *>(core.inbox->named(QStringLiteral("matrix")));
        ASSERT_TRUE(matrix);
        EXPECT_EQ(order.indexOf(QStringLiteral("matrix")), order.indexOf(QStringLiteral("whatsapp")) + 1);
        EXPECT_EQ(matrix->folder(), QDir(admin).filePath(QStringLiteral("matrix")));
        // The stand-in helper beside this program starts sealed with a kept key.
        stelvane::testing::waitFor(core.inbox->enable(matrix));
        EXPECT_EQ(matrix->state(), quorvel::InboxState::signedOut);
        const auto key = stelvane::testing::waitFor(core.phone->secretRead(QStringLiteral("helper_seal_matrix")));
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->size(), 44);
        sealed = *key;

        quorvel::InboxNetwork *teams = core.inbox->named(QStringLiteral("teams"));
        ASSERT_TRUE(teams);
        EXPECT_EQ(order.indexOf(QStringLiteral("teams")), order.indexOf(QStringLiteral("matrix")) + 1);
        stelvane::testing::waitFor(core.inbox->enable(teams));
        EXPECT_EQ(teams->state(), quorvel::InboxState::unavailable);
        EXPECT_EQ(teams->error(), QStringLiteral("This build has no Microsoft app id yet, so Teams can't sign in here."));

        quorvel::InboxNetwork *google = core.inbox->named(QStringLiteral("googlechat"));
        ASSERT_TRUE(google);
        EXPECT_EQ(order.indexOf(QStringLiteral("googlechat")), order.indexOf(QStringLiteral("teams")) + 1);
        stelvane::testing::waitFor(core.inbox->enable(google));
        EXPECT_EQ(google->state(), quorvel::InboxState::signedOut);
        EXPECT_EQ(google->error(),
                  QStringLiteral("This build has no Google app id yet, so Google Chat can't sign in here."));
    });
    // Started again by itself in the next run, with the same key first.
    const QString input = QDir(admin).filePath(QStringLiteral("matrix/stdin.txt"));
    ASSERT_TRUE(QFile::remove(input));
    QByteArray first;
    aConsoleOn(admin, [&](ClientCore &) {
        // The helper makes the file at once and writes each line as it comes.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            QFile heard(input);
            first = heard.open(QIODevice::ReadOnly) ? heard.readLine().trimmed() : QByteArray();
            return !first.isEmpty();
        }));
    });
    EXPECT_EQ(first, QStringLiteral("{\"op\":\"seal_key\",\"key\":\"%1\"}").arg(sealed).toUtf8());
}

// Start-up makes the recordings' scribe on the recorder's hooks, with the
// desktop's speech model behind it where it is installed.
TEST(AdminMain, StartUpMakesTheScribeOnTheRecordersHooks) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.scribe);
        ASSERT_TRUE(core.recorder);
        EXPECT_TRUE(bool(core.recorder->forgetting));
        const bool model = stelvane::voice::scribe::PocketRecogniser::findModel().has_value();
        EXPECT_EQ(stelvane::testing::waitFor(core.scribe->available()), model);
        // Forgetting a recording removes its words.
        const QString mp4 = QDir(core.folder).filePath(QStringLiteral("rec-x.mp4"));
        QFile words(QDir(core.folder).filePath(QStringLiteral("rec-x.transcript.json")));
        ASSERT_TRUE(words.open(QIODevice::WriteOnly));
        words.write(R"({"lines":[],"summary":null})");
        words.close();
        stelvane::voice::record::Recording r;
        r.id = QStringLiteral("rec-x");
        r.path = mp4;
        ASSERT_TRUE(quorvel::recordings::CallScribe::of(r));
        core.recorder->forgetting(r);
        EXPECT_FALSE(QFile::exists(words.fileName()));
    });
}

// The client's root hands the recordings screens the core's recorder,
// scribe, spaces and files, and the library opens under it from the scope.
TEST(AdminMain, TheRecordingsLibraryStandsOnTheCoresServices) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(bool(core.recorder->saved)) << "a save may write out its words";
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        auto *scope = client->findChild<stelvane::view::Scope<quorvel::recordings::RecordingServices> *>("recording-services");
        ASSERT_TRUE(scope);
        const quorvel::recordings::RecordingServices &s = scope->value();
        EXPECT_EQ(s.recorder.data(), core.recorder.data());
        EXPECT_EQ(s.scribe.data(), core.scribe.get());
        EXPECT_EQ(s.voice.data(), core.voice.data());
        ASSERT_TRUE(bool(s.files));
        EXPECT_EQ(s.files().get(), core.files.get());
        ASSERT_TRUE(bool(s.scribeOn));
        stelvane::voice::record::Recording r;
        r.id = QStringLiteral("rec-y");
        EXPECT_FALSE(s.scribeOn(r)) << "the scribe plug-in is off until switched on";
        EXPECT_TRUE(bool(s.openMixer));
        // Opened from a page inside the root, the library reads the core's recorder.
        auto *shell = scope->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        quorvel::recordings::openRecordings(shell);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return client->findChild<quorvel::recordings::RecordingsScreen *>() != nullptr; }));
        // The usage record names the page as the library.
        auto *library = client->findChild<quorvel::recordings::RecordingsScreen *>();
        ASSERT_TRUE(library);
        EXPECT_EQ(quorvel::usage::screenOf(stelvane::view::Route::of(library)), QStringLiteral("recordings"));
    });
}

// A video that holds a stretch ahead of where it plays, halfway through.
class HalfwayClip : public stelvane::voice::video::VideoEngine {
public:
    QCoro::Task<void> open(QString) override {
        stelvane::voice::video::VideoNow n;
        n.ready = true;
        n.duration = stelvane::voice::video::Micros(60'000'000);
        n.position = stelvane::voice::video::Micros(30'000'000);
        n.buffered = stelvane::voice::video::Micros(42'000'000);
        publish(n);
        co_return;
    }
    void play() override { playing(true); }
    void pause() override { playing(false); }
    void seek(stelvane::voice::video::Micros) override {}
    void setVolume(double) override {}
    void chooseAudio(const QString &) override {}
    void chooseSubtitle(const std::optional<QString> &) override {}
    QCoro::Task<void> release() override { co_return; }
    // A red picture.
    QImage render(QSize size) override {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }

private:
    void playing(bool on) {
        stelvane::voice::video::VideoNow n = now();
        n.playing = on;
        publish(n);
    }
};

// A space's video played from its copy here: the seek bar shows what the
// player holds from where it plays up to its buffered point, not from the start.
TEST(AdminMain, ASpaceVideosSeekBarHoldsFromWhereItPlaysToItsBufferedPoint) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
        const quorvel::FilesScreenServices s = filesScreensOf(core, core.state);
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        client->resize(1000, 700);
        client->show();
        auto *shell = client->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        quorvel::SpaceFile f;
        f.id = QString(32, QLatin1Char('6'));
        f.name = QStringLiteral("Walk.mov");
        const QString copy = core.files->cachedPath(f);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
        QFile out(copy);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(QByteArray(400, 'v')) == 400);
        out.close();
        f.size = 400;
        quorvel::FilesChannel space;
        space.name = QStringLiteral("Plans");
        quorvel::openSpaceFile(shell, space, f, s);
        const auto seekBar = [&]() -> quorvel::recordings::VideoTrackSlider * {
            auto *dock = client->findChild<quorvel::recordings::VideoDock *>();
            return dock && dock->isVisibleTo(client) ? dock->seekSlider() : nullptr;
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return seekBar() && !seekBar()->held().empty(); }, 20000))
            << "the player's dock shows nothing held";
        const std::vector<std::pair<double, double>> want{{0.5, 0.7}};
        EXPECT_EQ(seekBar()->held(), want);
    }, [](ClientCore &core) {
        core.videos = stelvane::voice::video::VideoEngines{
            [] { return std::unique_ptr<stelvane::voice::video::VideoEngine>(std::make_unique<HalfwayClip>()); }};
    });
}

// The seek bar tells assistive technology what it is: a slider, with where
// the video is as a whole percentage.
TEST(AdminMain, ASpaceVideosSeekBarIsASliderToAssistiveTechnology) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
        const quorvel::FilesScreenServices s = filesScreensOf(core, core.state);
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        client->resize(1000, 700);
        client->show();
        auto *shell = client->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        quorvel::SpaceFile f;
        f.id = QString(32, QLatin1Char('7'));
        f.name = QStringLiteral("Lake.mov");
        const QString copy = core.files->cachedPath(f);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
        QFile out(copy);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(QByteArray(400, 'v')) == 400);
        out.close();
        f.size = 400;
        quorvel::openSpaceFile(shell, quorvel::FilesChannel{}, f, s);
        quorvel::recordings::VideoTrackSlider *bar = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *dock = client->findChild<quorvel::recordings::VideoDock *>();
            bar = dock && dock->isVisibleTo(client) ? dock->seekSlider() : nullptr;
            return bar && bar->shownValue() > 0.4;
        }, 20000)) << "no seek bar at the clip's middle";
        QAccessibleInterface *said = QAccessible::queryAccessibleInterface(bar);
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(said->role(), QAccessible::Slider);
        EXPECT_EQ(said->text(QAccessible::Name).toStdString(), "Where the video is");
        // Halfway through a minute's clip.
        EXPECT_EQ(said->text(QAccessible::Value).toStdString(), "50%");
        ASSERT_NE(said->valueInterface(), nullptr);
        EXPECT_EQ(said->valueInterface()->currentValue().toDouble(), 50);
    }, [](ClientCore &core) {
        core.videos = stelvane::voice::video::VideoEngines{
            [] { return std::unique_ptr<stelvane::voice::video::VideoEngine>(std::make_unique<HalfwayClip>()); }};
    });
}

// A queue of unfinished uploads damaged on disk does not stop the console:
// the entries that read come back, and the values that don't read count as
// absent.
TEST(AdminMain, ADamagedUploadQueueStillStartsAndItsSoundEntriesComeBack) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("admin");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/space-files")));
    const quorvel::VoiceChannel space =
        quorvel::VoiceChannel::make(QStringLiteral("Plans"), quorvel::SpaceKind::Files, QString());
    stelvane::Json c = space.toJson();
    c["k"] = "files";
    const auto local = [&](const char *name) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write("hello") == 5);
        return path.toStdString();
    };
    stelvane::Json list = stelvane::Json::array();
    list.push_back({{"c", c}, {"p", local("notes.txt")}, {"n", "notes.txt"}, {"z", 5}, {"m", "text/plain"}});
    list.push_back({{"c", c}, {"p", local("map.png")}, {"n", "map.png"}, {"z", 5}, {"m", "image/png"},
                    {"own", "yes"}, {"mt", "noon"}, {"w", "wide"}, {"ht", stelvane::Json::array({1})},
                    {"err", "It didn't go up."}, {"nr", "1"}});
    list.push_back({{"c", c}, {"p", local("plan.pdf")}, {"n", "plan.pdf"}, {"z", "5"}, {"m", "application/pdf"}});
    QFile queue(folder + QStringLiteral("/space-files/queue.json"));
    ASSERT_TRUE(queue.open(QIODevice::WriteOnly));
    queue.write(QByteArray::fromStdString(list.dump()));
    queue.close();
    aConsoleOn(folder, [&](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
        std::map<QString, std::shared_ptr<quorvel::Transfer>> back;
        for (const auto &t : core.files->transfers)
            back[t->name] = t;
        ASSERT_EQ(back.count(QStringLiteral("notes.txt")), 1u);
        ASSERT_EQ(back.count(QStringLiteral("map.png")), 1u);
        // A size that is no number leaves nothing to resume.
        EXPECT_EQ(back.count(QStringLiteral("plan.pdf")), 0u);
        const quorvel::Transfer &map = *back[QStringLiteral("map.png")];
        EXPECT_FALSE(map.owned);
        EXPECT_FALSE(map.modified.has_value());
        EXPECT_EQ(map.width, 0);
        EXPECT_EQ(map.height, 0);
        EXPECT_EQ(map.state, quorvel::TransferState::failed);
        EXPECT_TRUE(map.retryable);
    });
}

// Counts the holds that keep the display on.
class CountedAwake : public stelvane::platform::DisplayAwake {
public:
    int held = 0;
    QStringList reasons;
    std::unique_ptr<Hold> hold(const QString &reason) override {
        reasons << reason;
        return std::make_unique<Counted>(&held);
    }

private:
    class Counted : public Hold {
    public:
        explicit Counted(int *count) : _count(count) { ++*_count; }
        ~Counted() override { --*_count; }

    private:
        int *_count;
    };
};

// A space's video keeps the display on while it plays, and lets it sleep
// again when paused and when its page closes.
TEST(AdminMain, ASpaceVideoKeepsTheDisplayOnWhileItPlays) {
    QTemporaryDir dir;
    const auto awake = std::make_shared<CountedAwake>();
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
        const quorvel::FilesScreenServices s = filesScreensOf(core, core.state);
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        client->resize(1000, 700);
        client->show();
        auto *shell = client->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        quorvel::SpaceFile f;
        f.id = QString(32, QLatin1Char('5'));
        f.name = QStringLiteral("Walk.mov");
        const QString copy = core.files->cachedPath(f);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
        QFile out(copy);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(QByteArray(400, 'v')) == 400);
        out.close();
        f.size = 400;
        quorvel::FilesChannel space;
        space.name = QStringLiteral("Plans");
        quorvel::openSpaceFile(shell, space, f, s);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return awake->held == 1; }, 20000)) << "playing, the display may sleep";
        EXPECT_EQ(awake->reasons.value(0).toStdString(), "Playing a video");
        // Paused from the dock.
        QAbstractButton *pause = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *b : client->findChildren<quorvel::recordings::VideoRoundButton *>())
                if (b->isVisibleTo(client) && b->accessibleName() == u"Pause")
                    pause = b;
            return pause != nullptr;
        }));
        QTest::mouseClick(pause, Qt::LeftButton, {}, pause->rect().center());
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return awake->held == 0; })) << "paused, the display is still held on";
        QAbstractButton *play = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *b : client->findChildren<quorvel::recordings::VideoRoundButton *>())
                if (b->isVisibleTo(client) && b->accessibleName() == u"Play")
                    play = b;
            return play != nullptr;
        }));
        QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return awake->held == 1; }));
        // The page closed while playing.
        QAbstractButton *back = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *b : client->findChildren<quorvel::recordings::VideoRoundButton *>())
                if (b->isVisibleTo(client) && b->accessibleName() == u"Back")
                    back = b;
            return back != nullptr;
        }));
        QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return awake->held == 0; })) << "closed, the display is still held on";
    }, [awake](ClientCore &core) {
        core.videos = stelvane::voice::video::VideoEngines{
            [] { return std::unique_ptr<stelvane::voice::video::VideoEngine>(std::make_unique<HalfwayClip>()); }, awake};
    });
}

// A space's video put in full screen with F covers the whole window, the
// window's own strip stepping aside, with black in its own place; Escape
// puts it back in the page.
TEST(AdminMain, ASpaceVideoInFullScreenCoversTheWholeWindowAndEscapeBringsItBack) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
        const quorvel::FilesScreenServices s = filesScreensOf(core, core.state);
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        client->resize(1000, 700);
        client->show();
        auto *shell = client->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        quorvel::SpaceFile f;
        f.id = QString(32, QLatin1Char('6'));
        f.name = QStringLiteral("Ride.mov");
        const QString copy = core.files->cachedPath(f);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
        QFile out(copy);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(QByteArray(400, 'v')) == 400);
        out.close();
        f.size = 400;
        quorvel::FilesChannel space;
        space.name = QStringLiteral("Plans");
        quorvel::openSpaceFile(shell, space, f, s);
        quorvel::recordings::VideoScreen *page = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            page = client->findChild<quorvel::recordings::VideoScreen *>();
            return page && page->isVisibleTo(client) && page->hasFocus();
        }, 20000));
        QWidget *body = page->findChild<QWidget *>(QStringLiteral("video-body"));
        ASSERT_TRUE(body);
        auto *root = client->findChild<brisomar::BrisomarTheme *>();
        ASSERT_TRUE(root);
        EXPECT_FALSE(quorvel::kit::window_chrome::covered().value());
        QTest::keyClick(page, Qt::Key_F);
        ASSERT_TRUE(page->fullScreen());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            return body->parentWidget() != page && body->isVisibleTo(client) &&
                   QRect(body->mapTo(client, QPoint(0, 0)), body->size()) == QRect(root->mapTo(client, QPoint(0, 0)), root->size());
        }, 5000)) << "the player does not cover the window";
        EXPECT_TRUE(quorvel::kit::window_chrome::covered().value()) << "the window's own strip stays over the video";
        EXPECT_EQ(page->grab().toImage().pixelColor(page->width() / 2, page->height() / 2).rgb(), QColor(Qt::black).rgb());
        // Keys still reach the player from over the window.
        QTest::keyClick(page, Qt::Key_Escape);
        EXPECT_FALSE(page->fullScreen());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return body->parentWidget() == page; }, 5000));
        EXPECT_EQ(body->geometry(), page->rect());
        EXPECT_TRUE(stelvane::testing::pumpUntil([] { return !quorvel::kit::window_chrome::covered().value(); }, 5000));
        EXPECT_TRUE(page->isVisibleTo(client)) << "the first Escape only leaves full screen";
    }, [](ClientCore &core) {
        core.videos = stelvane::voice::video::VideoEngines{
            [] { return std::unique_ptr<stelvane::voice::video::VideoEngine>(std::make_unique<HalfwayClip>()); }};
    });
}

// A space's video playing: its controls fade away on their own, passing
// through every opacity between; under the retro look no shading darkens the
// picture beneath its title bar.
TEST(AdminMain, ASpaceVideosControlsFadeAwayAndTheRetroLookDrawsNoShading) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
        const quorvel::FilesScreenServices s = filesScreensOf(core, core.state);
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        client->resize(1000, 700);
        client->show();
        auto *shell = client->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        quorvel::SpaceFile f;
        f.id = QString(32, QLatin1Char('5'));
        f.name = QStringLiteral("Ride.mov");
        const QString copy = core.files->cachedPath(f);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
        QFile out(copy);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(QByteArray(400, 'v')) == 400);
        out.close();
        f.size = 400;
        quorvel::FilesChannel space;
        space.name = QStringLiteral("Plans");
        quorvel::openSpaceFile(shell, space, f, s);
        QWidget *controls = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            controls = client->findChild<QWidget *>(QStringLiteral("video-controls"));
            auto *dock = client->findChild<quorvel::recordings::VideoDock *>();
            return controls && controls->isVisibleTo(client) && dock && dock->isVisibleTo(client);
        }, 20000)) << "the player's controls never showed";
        // Between fully shown and gone, the controls stand half seen.
        bool between = false;
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *pose = qobject_cast<stelvane::view::PoseEffect *>(controls->graphicsEffect());
            if (pose && pose->isEnabled() && pose->pose().opacity > 0 && pose->pose().opacity < 1 && controls->isVisible())
                between = true;
            return !controls->isVisible();
        }, 8000)) << "the controls stayed";
        EXPECT_TRUE(between) << "the controls went at once";
        // The retro look: the picture just under its title bar is the picture's own red.
        auto *root = client->findChild<brisomar::BrisomarTheme *>();
        ASSERT_TRUE(root);
        brisomar::TokenAttrs attrs = quorvel::quorvelAttrs(core.state, QStringLiteral("mobile"));
        attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
        root->setAttrs(attrs);
        auto *page = client->findChild<quorvel::recordings::VideoScreen *>();
        ASSERT_TRUE(page);
        QMouseEvent moved(QEvent::MouseMove, QPointF(200, 300), page->mapToGlobal(QPointF(200, 300)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(page, &moved);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *bar = page->findChild<QWidget *>(QStringLiteral("video-title-bar"));
            return bar && bar->isVisibleTo(page) && controls->isVisible() && !controls->graphicsEffect()->isEnabled();
        }, 5000)) << "the retro controls did not come back";
        auto *bar = page->findChild<QWidget *>(QStringLiteral("video-title-bar"));
        const QImage shot = page->grab().toImage();
        const QColor under = shot.pixelColor(QPoint(page->width() / 2, bar->height() + 20));
        EXPECT_EQ(under.rgb(), QColor(Qt::red).rgb()) << "the picture under the bar is " << under.name().toStdString();
    }, [](ClientCore &core) {
        core.videos = stelvane::voice::video::VideoEngines{
            [] { return std::unique_ptr<stelvane::voice::video::VideoEngine>(std::make_unique<HalfwayClip>()); }};
    });
}

// The seek bar's knob grows as the pointer comes over it: drawn through the
// sizes between the small knob and the large one, not at once.
TEST(AdminMain, ASpaceVideosSeekKnobGrowsUnderThePointer) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
        const quorvel::FilesScreenServices s = filesScreensOf(core, core.state);
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        client->resize(1000, 700);
        client->show();
        auto *shell = client->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        quorvel::SpaceFile f;
        f.id = QString(32, QLatin1Char('3'));
        f.name = QStringLiteral("Hill.mov");
        const QString copy = core.files->cachedPath(f);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
        QFile out(copy);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(QByteArray(400, 'v')) == 400);
        out.close();
        f.size = 400;
        quorvel::openSpaceFile(shell, quorvel::FilesChannel{}, f, s);
        quorvel::recordings::VideoTrackSlider *bar = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *dock = client->findChild<quorvel::recordings::VideoDock *>();
            bar = dock && dock->isVisibleTo(client) ? dock->seekSlider() : nullptr;
            return bar && bar->width() > 100;
        }, 20000)) << "no seek bar";
        stelvane::testing::pumpUntil([] { return false; }, 300);
        // The knob's height in its own colour, down the column through its middle.
        const QColor strong = quorvel::recordings::DockLook::of(bar).strong;
        const auto knobHeight = [&] {
            const QImage shot = bar->grab().toImage();
            const int x = int(std::lround(bar->width() / 2.0 * shot.devicePixelRatio()));
            int n = 0;
            for (int y = 0; y < shot.height(); ++y) {
                const QColor c = shot.pixelColor(x, y);
                n += std::abs(c.red() - strong.red()) + std::abs(c.green() - strong.green()) + std::abs(c.blue() - strong.blue()) < 30;
            }
            return n / shot.devicePixelRatio();
        };
        const double small = knobHeight();
        QEnterEvent enter(QPointF(bar->width() / 2.0, 18), QPointF(bar->width() / 2.0, 18), bar->mapToGlobal(QPointF(bar->width() / 2.0, 18)));
        QApplication::sendEvent(bar, &enter);
        std::vector<double> seen;
        stelvane::testing::pumpUntil([&] {
            seen.push_back(knobHeight());
            return false;
        }, 400);
        ASSERT_FALSE(seen.empty());
        const double large = seen.back();
        EXPECT_GT(large, small + 2) << "the knob did not grow";
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](double h) { return h > small + 0.5 && h < large - 0.5; }))
            << "the knob jumped from " << small << " to " << large;
    }, [](ClientCore &core) {
        core.videos = stelvane::voice::video::VideoEngines{
            [] { return std::unique_ptr<stelvane::voice::video::VideoEngine>(std::make_unique<HalfwayClip>()); }};
    });
}

// A call recording kept in a files space, here on this device, opens in the
// core's mixer from the files screens that start-up hands out.
TEST(AdminMain, ACallRecordingInAFilesSpaceOpensInTheCoresMixer) {
    namespace record = stelvane::voice::record;
    record::TrackPlayer::setSink("fakesink sync=true");
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
        const quorvel::FilesScreenServices s = filesScreensOf(core, core.state);
        EXPECT_EQ(s.recorder.data(), core.recorder.data());
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        auto *shell = client->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        // The local copy of an upload named like any video.
        quorvel::SpaceFile f;
        f.id = QString(32, QLatin1Char('7'));
        f.name = QStringLiteral("Thursday call.MP4");
        const QString copy = core.files->cachedPath(f);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
        const record::Recording made = quorvel::testing::toneRecording(dir.path(), "rec0c", {"Everyone", "Ann", "Bo"});
        ASSERT_TRUE(QFile::copy(made.path, copy));
        f.size = QFileInfo(copy).size();
        quorvel::FilesChannel space;
        space.name = QStringLiteral("Plans");
        // The console opens on its mixer, whose strips keep their meters.
        core.state->set(QStringLiteral("rec_float_view"), QStringLiteral("mixer"));
        quorvel::openSpaceFile(shell, space, f, s);
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return client->findChild<quorvel::recordings::RecordingPlaybackDrawer *>() != nullptr; }, 20000));
        EXPECT_FALSE(client->findChild<quorvel::recordings::VideoScreen *>()) << "a recording opens in the mixer, not the player";
        auto *drawer = client->findChild<quorvel::recordings::RecordingPlaybackDrawer *>();
        EXPECT_EQ(quorvel::usage::screenOf(stelvane::view::Route::of(drawer)), QStringLiteral("drawer/recording"));
        // The strips' meters stand still while their levels do: a word of the
        // recording's meter that changes no level draws nothing again.
        QPointer<quorvel::recordings::LevelMeter> meter;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *m : drawer->findChildren<quorvel::recordings::LevelMeter *>())
                if (m->isVisibleTo(drawer) && !m->animating())
                    meter = m;
            return meter != nullptr;
        }, 10000)) << "no settled level meter in the drawer";
        // Whatever paints were owed are drawn first, the strip's readout
        // taking its words once.
        Q_EMIT drawer->playback()->meter().changed();
        stelvane::testing::pumpUntil([] { return false; }, 200);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
        struct Paints : QObject {
            int n = 0;
            bool eventFilter(QObject *, QEvent *e) override {
                if (e->type() == QEvent::Paint)
                    ++n;
                return false;
            }
        } paints;
        meter->installEventFilter(&paints);
        for (int i = 0; i < 5; ++i) {
            Q_EMIT drawer->playback()->meter().changed();
            QApplication::processEvents();
        }
        ASSERT_TRUE(meter) << "the meter was made again";
        meter->removeEventFilter(&paints);
        // The strip around it may be drawn once; the meter is not drawn for each word.
        EXPECT_LE(paints.n, 1) << "an idle meter was drawn again for each word";
    });
    record::TrackPlayer::setSink("autoaudiosink");
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// Circles' full-size pictures and the circle screens stand on the core's
// files store, made behind the client's window, and on its call music.
TEST(AdminMain, CircleFacesAndScreensReachTheCoresFilesStore) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.files != nullptr; }));
        auto *scope = client->findChild<quorvel::CircleFullsScope *>("circle-fulls");
        ASSERT_TRUE(scope);
        ASSERT_TRUE(scope->value());
        EXPECT_EQ(scope->value()->files(), core.files.get());
        // A face below the root finds them by the scope.
        auto *nav = client->findChild<stelvane::view::Navigator *>();
        ASSERT_TRUE(nav && nav->current());
        EXPECT_EQ(quorvel::CircleFullsScope::nearest(nav->current()->page()), scope);
        ASSERT_TRUE(host->screens.circle);
        std::unique_ptr<QWidget> screen(host->screens.circle(QString(64, 'e')));
        auto *circle = qobject_cast<quorvel::CircleScreen *>(screen.get());
        ASSERT_TRUE(circle);
        EXPECT_EQ(circle->services().files.data(), core.files.get());
        // A space of kind files opens as the files page on the core's store.
        ASSERT_TRUE(circle->services().filesSpacePage);
        const quorvel::VoiceChannel plans = quorvel::VoiceChannel::make(
            QStringLiteral("Plans"), quorvel::SpaceKind(quorvel::SpaceKind::Files),
            stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetKeys::generate().publicKey()));
        std::unique_ptr<QWidget> files(circle->services().filesSpacePage(plans));
        auto *page = qobject_cast<quorvel::FilesSpaceScreen *>(files.get());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->channel().seed, quorvel::filesChannelOf(plans).seed);
        // The song under the user's own call is the core's shared music's.
        EXPECT_TRUE(circle->services().music);
        EXPECT_TRUE(circle->services().covers);
    });
}

// A circle's full-size picture that can't be fetched is asked for again by
// a later build of its face, not at once and over and over: the faces keep
// the small picture meanwhile.
TEST(AdminMain, AFullSizeCirclePictureThatFailsIsNotFetchedAgainAtOnce) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.files != nullptr; }));
        auto *scope = client->findChild<quorvel::CircleFullsScope *>("circle-fulls");
        ASSERT_TRUE(scope && scope->value());
        quorvel::CircleFulls *fulls = scope->value();
        // A circle whose small picture is 64 pixels wide, with its full-size
        // file named in the manifest; nothing serves that file here.
        QImage small(64, 64, QImage::Format_ARGB32);
        small.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        small.save(&out, "PNG");
        quorvel::Circle circle;
        circle.seed = QString(64, QLatin1Char('f'));
        circle.manifest.name = QStringLiteral("Tea club");
        circle.manifest.picture = QString::fromLatin1(png.toBase64());
        quorvel::SpaceFile file;
        file.id = QString(32, QLatin1Char('a'));
        file.key = QByteArray(32, 'k');
        file.noncePrefix = QByteArray(8, 'p');
        file.name = QStringLiteral("tea.png");
        file.size = 4000;
        stelvane::Json record = file.toJson();
        record["of"] = quorvel::CircleManifest::pictureMark(*circle.manifest.picture).toStdString();
        circle.manifest.extra["pf"] = record;
        // Its face, large enough for the full picture, below the client's root.
        auto *nav = client->findChild<stelvane::view::Navigator *>();
        ASSERT_TRUE(nav && nav->current());
        auto *face = quorvel::CircleFace::of(circle, 200);
        face->setParent(nav->current()->page());
        face->show();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return face->wantsFull(); }));
        ASSERT_TRUE(fulls->fetching(file.id)) << "the full picture was not asked for";
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !fulls->fetching(file.id); }))
            << "the failed picture was fetched again at once";
        EXPECT_TRUE(stelvane::testing::staysFalse([&] { return fulls->fetching(file.id); }, 500))
            << "the failed picture is fetched over and over";
        EXPECT_FALSE(face->fullPath());
        // The next build asks again.
        EXPECT_FALSE(fulls->of(circle));
        EXPECT_TRUE(fulls->fetching(file.id));
        delete face;
    });
}

// The circle's members drawer marks names on the core's verified numbers,
// as a space's members list does.
TEST(AdminMain, TheCircleMembersDrawerMarksNamesOnTheCoresVerifiedNumbersAndShowsItsPictures) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(core.verified);
        EXPECT_EQ(host->circleScreens().members.numbers.data(), core.verified.get());
        ASSERT_TRUE(host->screens.circle);
        std::unique_ptr<QWidget> screen(host->screens.circle(QString(64, 'e')));
        auto *circle = qobject_cast<quorvel::CircleScreen *>(screen.get());
        ASSERT_TRUE(circle);
        EXPECT_EQ(circle->services().members.numbers.data(), core.verified.get());
        // The members' faces show the pictures the console keeps, not only initials.
        ASSERT_TRUE(core.pictures);
        ASSERT_TRUE(bool(circle->services().members.pictureOf));
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        red.save(&out, "PNG");
        const QString ann = QString(32, u'a');
        core.pictures->keep(ann, QString::fromLatin1(png.toBase64()));
        quorvel::CirclePerson person;
        person.id = ann;
        person.name = QStringLiteral("Ann");
        const QImage face = circle->services().members.pictureOf(person);
        ASSERT_FALSE(face.isNull());
        EXPECT_EQ(face.pixelColor(face.width() / 2, face.height() / 2), QColor(Qt::red));
        person.id = QString(32, u'b');
        EXPECT_TRUE(circle->services().members.pictureOf(person).isNull()) << "no picture kept: the initials";
        // A list open when a picture arrives is made again, so the face shows it.
        quorvel::CircleMembersList list(QString(64, 'e'), circle->services().members);
        const int before = list.builds();
        core.pictures->keep(person.id, QString::fromLatin1(png.toBase64()));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return list.builds() > before; }, 5000));
    });
}

// The console's client root hands the bevelled chrome a painter of the
// active pack's art: none while no pack is active or the look says none.
TEST(AdminMain, TheChromeAsksTheConsolesPacksForItsArt) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &) {
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        auto *sprites = client->findChild<stelvane::view::Scope<brisomar::ChromeSpritePainter> *>("chrome-sprites");
        ASSERT_TRUE(sprites);
        auto *held = client->findChild<stelvane::view::Scope<QPointer<quorvel::ResourcePacks>> *>("resource-packs");
        ASSERT_TRUE(held && held->value());
        // A widget of the client's own look, under the painter.
        QWidget *inside = nullptr;
        for (QWidget *w : sprites->findChildren<QWidget *>())
            if (brisomar::BrisomarTheme::maybeOf(w)) {
                inside = w;
                break;
            }
        ASSERT_TRUE(inside);
        const brisomar::TokensPtr look = brisomar::BrisomarTheme::maybeOf(inside);
        const brisomar::TokensPtr packLook = brisomar::Tokens::root(
            std::make_shared<const brisomar::TokenSheet>(
                brisomar::TokenSheet::parse(QStringLiteral(":root { --app-chrome-sprites: pack; }"))),
            {{"platform", "desktop"}});
        const auto paints = [&](const brisomar::Tokens &tokens) {
            QImage img(20, 20, QImage::Format_ARGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            const bool drew = brisomar::paintChromeSprite(p, tokens, inside, brisomar::ChromePart::button, QRectF(0, 0, 20, 20));
            p.end();
            return drew && img.pixelColor(10, 10) == QColor(Qt::red);
        };
        EXPECT_FALSE(paints(*packLook)) << "no pack active";
        auto pack = std::make_shared<quorvel::ResourcePack>();
        QImage red(12, 12, QImage::Format_ARGB32);
        red.fill(Qt::red);
        pack->sprites.insert(QStringLiteral("chatbox/button"), red);
        held->value()->setActive(pack);
        EXPECT_TRUE(paints(*packLook));
        EXPECT_FALSE(paints(*look)) << "the console's look draws its own chrome";
        held->value()->setActive(nullptr);
    });
}

// The call's add-ons are made with the console, one each, follow the spaces
// service's call, and the client's root hands them down.
TEST(AdminMain, TheCallAddOnsAreTheCoresAndFollowTheLiveCall) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.soundboard);
        ASSERT_TRUE(core.watch);
        EXPECT_EQ(core.soundboard->session(), core.voice->liveCall());
        EXPECT_EQ(core.watch->session(), core.voice->liveCall());
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        auto *scope = client->findChild<stelvane::view::Scope<quorvel::CallAddons> *>("call-addons");
        ASSERT_TRUE(scope);
        EXPECT_EQ(scope->value().soundboard.data(), core.soundboard.get());
        EXPECT_EQ(scope->value().watch.data(), core.watch.get());
        EXPECT_EQ(scope->value().voiceChanger.data(), core.voiceChanger.get());
        EXPECT_EQ(scope->value().liveChanger.data(), core.liveChanger.get());
        ASSERT_TRUE(core.music);
        EXPECT_EQ(scope->value().music.data(), core.music.get());
        EXPECT_EQ(core.music->session(), core.voice->liveCall());
        // The link carries the music's messages, and the room's music line reads the music.
        ASSERT_TRUE(core.musicLink);
        EXPECT_EQ(core.musicLink->music(), core.music.get());
        EXPECT_FALSE(core.musicLink->ear());
        // A lossless stream plays on the sound server's player, over its channel.
        ASSERT_TRUE(core.musicHost);
        ASSERT_TRUE(bool(core.musicLink->makeSink));
        EXPECT_TRUE(std::dynamic_pointer_cast<quorvel::ChannelSink>(core.musicLink->makeSink()));
        EXPECT_THROW(stelvane::testing::waitFor(stelvane::voice::PlatformChannels::invoke(quorvel::ChannelSink::channel,
                                                                                QStringLiteral("nothing"))),
                     stelvane::voice::PlatformFailure)
            << "a native side answers, and refuses what it doesn't know";
        // The voice effects' native side answers on its channel and stands
        // on the microphone of every call the spaces service opens.
        ASSERT_TRUE(core.voiceFxHost);
        EXPECT_EQ(core.voice->devices()->voiceFx, core.voiceFxHost);
        const QVariant offered = stelvane::testing::waitFor(
            stelvane::voice::PlatformChannels::invoke(stelvane::voice::VoiceFx::channel, QStringLiteral("modes")));
        EXPECT_TRUE(offered.toStringList().contains(QStringLiteral("live")));
        EXPECT_FALSE(stelvane::testing::waitFor(stelvane::voice::VoiceFx::effect(QStringLiteral("shouting"))));
        EXPECT_EQ(core.voice->musicLine(), core.music->line());
        EXPECT_EQ(core.voice->musicLine(), QString());
        // No desktop host on this machine: nothing plays, and nothing is offered outside a call.
        EXPECT_FALSE(core.music->dj());
        EXPECT_FALSE(core.music->pluginOn());
        // Off until the plug-in says so, and idle outside a call.
        ASSERT_TRUE(core.liveChanger);
        EXPECT_FALSE(core.voiceChanger->active());
        EXPECT_FALSE(core.liveChanger->on());
        // Made once: asking again keeps the same one.
        quorvel::Soundboard *first = core.soundboard.get();
        core.makeCallAddons();
        EXPECT_EQ(core.soundboard.get(), first);
    });
}


// The call music's levels are read only while the console can be seen.
TEST(AdminMain, TheCallMusicTakesTheConsolesVisibility) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.music);
        ASSERT_TRUE(core.seen);
        core.seen->apply(Qt::ApplicationHidden);
        EXPECT_FALSE(core.music->seen());
        core.seen->apply(Qt::ApplicationActive);
        EXPECT_EQ(core.music->seen(), core.seen->now());
    });
}

// The call objects the started console's client root hands down: one place
// for the lines over every call page, the plug-ins on the core's registry
// and settings, and the shell's questions.
TEST(AdminMain, TheClientRootHandsTheCallPagesTheirLinesPlaceAndPlugins) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        auto *scope = client->findChild<quorvel::CallScope *>("call-objects");
        ASSERT_TRUE(scope);
        const quorvel::CallObjects &objects = scope->value();
        ASSERT_TRUE(objects.banners);
        ASSERT_TRUE(objects.plugins);
        EXPECT_EQ(objects.plugins.data(), host->callPlugins());
        EXPECT_EQ(objects.plugins->mark(), core.plugins->switches(*core.pluginStore)) << "the core's registry and settings";
        // A call page under the root finds the same objects.
        auto *inside = new QWidget;
        inside->setObjectName(QStringLiteral("inside-the-root"));
        auto *content = scope->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(content) << "the shell stands under the call objects";
        inside->setParent(content);
        const quorvel::SpaceCallServices services = quorvel::space_design::callServicesAt(inside, core.voice.data(), nullptr);
        EXPECT_EQ(services.banners, objects.banners);
        EXPECT_EQ(services.plugins, objects.plugins);
        ASSERT_TRUE(services.inShell);
        EXPECT_TRUE(services.inShell(inside)) << "the client's pages stand in its shell";
        EXPECT_FALSE(services.inShell(nullptr));
        EXPECT_TRUE(services.shellWide);
        delete inside;
        EXPECT_FALSE(quorvel::space_design::openSpaceCall(content, services)) << "no call";
    });
}

// The started console's watch-together plug-in puts the watching band over a
// running call, made on the core's watching and spaces.
TEST(AdminMain, TheWatchPluginsBandReadsTheCoresWatching) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.watch);
        const std::shared_ptr<quorvel::QuorvelPlugin> plugin = core.plugins->byId(QStringLiteral("watch"));
        ASSERT_TRUE(plugin) << "listed in the console's plug-ins";
        core.plugins->setOn(*plugin, *core.pluginStore, true);
        QWidget context;
        const QList<stelvane::view::Element> lines = pluginSlotViews(*core.plugins,
            QStringLiteral("call.banner"), &context, quorvel::CallPlace{}, core.pluginStore.get());
        ASSERT_EQ(lines.size(), 1);
        std::unique_ptr<QWidget> made(lines.front().make());
        auto *band = qobject_cast<quorvel::WatchingLine *>(made.get());
        ASSERT_TRUE(band);
        // A call the core's watching follows.
        const quorvel::VoiceChannel hall = quorvel::VoiceChannel::make(QStringLiteral("Hall"), quorvel::SpaceKind(quorvel::SpaceKind::Voice), {});
        stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
        quorvel::VoiceSession call{hall, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt,
                                   [](const QString &) { return false; }};
        call.me = [] { return QStringLiteral("me00"); };
        call.sendPort = [](const QString &, const QByteArray &) {};
        call.markJoined();
        core.watch->followSession(&call);
        quorvel::SpaceFile file;
        file.id = QString(32, QLatin1Char('3'));
        file.name = QStringLiteral("film.mp4");
        const quorvel::VoiceChannel films =
            quorvel::VoiceChannel::make(QStringLiteral("Films"), quorvel::SpaceKind(quorvel::SpaceKind::Files), {});
        core.watch->start(file, films);
        EXPECT_EQ(band->text(), QStringLiteral("You are watching film.mp4 from a Files space you aren't in"))
            << "the core's spaces do not hold it";
        core.watch->stop();
        EXPECT_TRUE(band->text().isEmpty() || band->isHidden());
        core.watch->followSession(nullptr);
    });
}

// The started console's music plug-in places the music's line over a
// running call, reading the core's music.
TEST(AdminMain, TheMusicPluginsLineReadsTheCoresMusic) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.music);
        const std::shared_ptr<quorvel::QuorvelPlugin> plugin = core.plugins->byId(QStringLiteral("spotify"));
        ASSERT_TRUE(plugin) << "listed in the console's plug-ins";
        core.plugins->setOn(*plugin, *core.pluginStore, true);
        QWidget context;
        const QList<stelvane::view::Element> lines = pluginSlotViews(*core.plugins,
            QStringLiteral("call.banner"), &context, quorvel::CallPlace{}, core.pluginStore.get());
        quorvel::MusicLine *music = nullptr;
        std::vector<std::unique_ptr<QWidget>> made;
        for (const stelvane::view::Element &line : lines) {
            made.emplace_back(line.make());
            if (auto *found = qobject_cast<quorvel::MusicLine *>(made.back().get()))
                music = found;
        }
        ASSERT_TRUE(music);
        EXPECT_FALSE(music->shown()) << "nobody plays";
    });
}

// The started console's voice changer plug-in: its switch is what the voice
// changer asks, its page holds the changer's rows and its line over a call
// reads the core's live changer.
TEST(AdminMain, TheVoiceChangerPluginsSwitchRowsAndLineReachTheCoresChangers) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.voiceChanger && core.liveChanger);
        const std::shared_ptr<quorvel::QuorvelPlugin> plugin = core.plugins->byId(QStringLiteral("voicechanger"));
        ASSERT_TRUE(plugin) << "listed in the console's plug-ins";
        const bool wasLive = core.voiceChanger->live();
        core.voiceChanger->setWay(quorvel::CallVoiceWay::device);
        core.voiceChanger->setLive(true);
        core.plugins->setOn(*plugin, *core.pluginStore, false);
        EXPECT_FALSE(core.voiceChanger->liveActive()) << "the plug-in is off";
        core.plugins->setOn(*plugin, *core.pluginStore, true);
        EXPECT_TRUE(core.voiceChanger->liveActive());

        QStringList keys;
        for (const auto &section : quorvel::settings_screens::pluginSections(core.plugins.get(), core.pluginStore.get()))
            if (section.id == u"plugin-voicechanger") {
                quorvel::settings_screens::SettingsServices services;
                services.state = core.state;
                quorvel::settings_screens::SettingsModel model(services);
                for (QWidget *part : section.pane(nullptr, model)) {
                    for (auto *row : part->findChildren<quorvel::VoiceChangerRow *>()) {
                        row->ensurePolished();
                        for (auto *w : row->findChildren<quorvel::kit::SettingRow *>())
                            keys << w->objectName();
                    }
                    delete part;
                }
            }
        EXPECT_EQ(keys, (QStringList{"changer-live", "changer-way", "changer-effect", "changer-key", "changer-voice",
                                     "changer-on", "changer-clean", "changer-forget"}));

        QWidget context;
        const QList<stelvane::view::Element> lines = pluginSlotViews(*core.plugins,
            QStringLiteral("call.banner"), &context, quorvel::CallPlace{}, core.pluginStore.get());
        quorvel::LiveChangerLine *line = nullptr;
        std::vector<std::unique_ptr<QWidget>> made;
        for (const stelvane::view::Element &l : lines) {
            made.emplace_back(l.make());
            if (auto *found = qobject_cast<quorvel::LiveChangerLine *>(made.back().get()))
                line = found;
        }
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->text().isEmpty()) << "no call, no change";
        core.plugins->setOn(*plugin, *core.pluginStore, false);
        core.voiceChanger->setLive(wasLive);
    });
}

// A group's live voice bar, made by the started client for a thread, gives
// its faces the pictures the space pages use: with the space's room open,
// a face's picture comes from the room's lookup.
TEST(AdminMain, TheGroupsVoiceBarFindsPicturesWhereTheSpacePagesDo) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        std::unique_ptr<QWidget> screen(host->screens.thread(thread, {"@ann"}, QString()));
        auto *thread_screen = qobject_cast<quorvel::ThreadScreen *>(screen.get());
        ASSERT_NE(thread_screen, nullptr);
        const auto &services = thread_screen->state().services();
        ASSERT_TRUE(services.voice && services.liveBar);
        std::unique_ptr<QWidget> made(services.liveBar(
            *services.voice, quorvel::VoiceChannel::ofGroup(QStringLiteral("g1"), QStringLiteral("Hikers")), {}));
        auto *bar = qobject_cast<quorvel::hangout_screen::SpaceLiveBar *>(made.get());
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(core.pictures);
        EXPECT_EQ(bar->pictures().pictures.data(), core.pictures.data());
        EXPECT_TRUE(bar->pictures().me);
        EXPECT_TRUE(bar->pictures().buddies);
    });
}

// The group's live voice bar keeps the look's spacing steps, also when the
// user's own style sets them apart from the stock ones: step 2 after the
// dot, step 1 after the faces, step 2 before "Join".
TEST(AdminMain, TheGroupsVoiceBarTakesTheLooksSpacingSteps) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        quorvel::CustomCss::save(*core.state, QStringLiteral(":root { --brisomar-space-1: 6px; --brisomar-space-2: 14px; }"),
                                 true);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 760);
        client->show();
        // Over the rail, under the client's look.
        QWidget *root = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            root = client->findChild<QWidget *>(QStringLiteral("rail-new"));
            const brisomar::TokensPtr t = root ? brisomar::BrisomarTheme::maybeOf(root->parentWidget()) : nullptr;
            return t && t->space(1) == 6 && t->space(2) == 14;
        }));
        root = root->parentWidget();
        // Someone in the space's call.
        quorvel::hangout_screen::LiveBarSource source;
        source.inChannel = [](const quorvel::VoiceChannel &) { return QStringList{QStringLiteral("a1")}; };
        source.nameOf = [](const QString &) { return QStringLiteral("Ann"); };
        auto *bar = new quorvel::hangout_screen::SpaceLiveBar(
            source, quorvel::VoiceChannel::ofGroup(QStringLiteral("g1"), QStringLiteral("Hikers")), {}, root);
        bar->resize(480, 48);
        bar->show();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return bar->isVisible() && bar->joinButton(); }));
        EXPECT_EQ(bar->gaps(), (QList<int>{14, 6, 14}));
        delete bar;
    });
}

// The started console's conversation built-ins place their chips, previews
// and reply strip in a phone conversation; the soundboard's line stands in
// the call banner. The console's phone link is no phone: no stranger line,
// and only the code chip of a message.
TEST(AdminMain, TheConversationBuiltInsPlaceTheirViewsInAConversation) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        for (const char *id : {"actions", "embeds", "replies", "strangers", "soundboard"}) {
            const auto plugin = core.plugins->byId(QString::fromLatin1(id));
            ASSERT_TRUE(plugin) << id << " listed in the console's plug-ins";
            core.plugins->setOn(*plugin, *core.pluginStore, true);
        }
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"),
                                               QStringLiteral("Your code is 482913, call 415-555-0134 or see https://example.org/a"),
                                               1000, "m-1"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget window;
        window.resize(480, 720);
        auto *screen = qobject_cast<quorvel::ThreadScreen *>(host->screens.thread(thread, {"@ann"}, QString()));
        ASSERT_NE(screen, nullptr);
        // A group's thread would show its live voice bar: the client hands in its maker with the spaces.
        EXPECT_TRUE(screen->state().services().voice && screen->state().services().liveBar);
        screen->setParent(&window);
        screen->resize(480, 720);
        window.show();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->findChild<quorvel::plugin_cards::ActionChips *>() != nullptr; }));
        const auto *chips = screen->findChild<quorvel::plugin_cards::ActionChips *>();
        ASSERT_EQ(chips->chips().size(), 1) << "no call chip beside a code";
        EXPECT_EQ(chips->chips().front()->text(), QStringLiteral("Copy 482913"));
        EXPECT_TRUE(screen->findChild<quorvel::plugin_cards::EmbedCard *>(QStringLiteral("embed-https://example.org/a")));
        EXPECT_FALSE(screen->findChild<quorvel::plugin_cards::StrangerLine *>());
        auto *strip = screen->findChild<quorvel::plugin_cards::SmartReplyChips *>();
        ASSERT_NE(strip, nullptr) << "above the empty composer";
        auto *replies = strip->findChild<quorvel::plugin_cards::ReplyChips *>();
        ASSERT_TRUE(replies && !replies->chips().isEmpty());
        ASSERT_TRUE(replies->chips().front()->isEnabled()) << "the conversation above writes the reply";
        const QString reply = replies->chips().front()->text();
        replies->chips().front()->click();
        EXPECT_EQ(screen->composer()->field()->toPlainText(), reply);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->findChild<quorvel::plugin_cards::SmartReplyChips *>(); }))
            << "gone once the composer holds words";

        QWidget context;
        const QList<stelvane::view::Element> lines = pluginSlotViews(*core.plugins,
            QStringLiteral("call.banner"), &context, quorvel::CallPlace{}, core.pluginStore.get());
        bool sound = false;
        for (const stelvane::view::Element &line : lines) {
            std::unique_ptr<QWidget> made(line.make());
            if (auto *played = qobject_cast<quorvel::plugin_cards::SoundPlayedLine *>(made.get())) {
                sound = true;
                EXPECT_TRUE(played->text().isEmpty()) << "nothing played yet";
                EXPECT_EQ(played->sizeHint().height(), 0);
            }
        }
        EXPECT_TRUE(sound);
    });
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// The toasts shown in the app's windows so far, in the order they came.
QStringList toastsSeen() {
    QStringList seen;
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *t : top->findChildren<brisomar::BrisomarToast *>())
            if (t->message())
                seen << t->message()->text();
    return seen;
}

// A sound is previewed from its stream, with no copy here: the page's
// Download fetches it first and says so, rather than doing nothing.
TEST(AdminMainFiles, APreviewedSoundWithNoCopyHereIsFetchedForItsDownload) {
    QTemporaryDir dir;
    stelvane::testing::EnvScope home("HOME", dir.filePath("home").toUtf8());
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        auto *shell = client ? client->findChild<quorvel::shell::AppShell *>() : nullptr;
        ASSERT_TRUE(shell);
        quorvel::SpaceFile f;
        f.id = QString(32, QLatin1Char('5'));
        f.name = QStringLiteral("Voice note.ogg");
        f.mime = QStringLiteral("audio/ogg");
        f.size = 2000;
        f.key = QByteArray(32, 'k');
        f.noncePrefix = QByteArray(8, 'n');
        quorvel::FilesChannel space;
        space.name = QStringLiteral("Plans");
        space.seed = QString(64, QLatin1Char('a'));
        // Opened from a chat, so the page's Download stands at any width.
        quorvel::openSpaceFile(shell, space, f, filesScreensOf(core, core.state), true);
        QWidget *down = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            down = anyWidget<QWidget>(QStringLiteral("preview-download"));
            return down && down->isVisible();
        }, 20000));
        const qsizetype before = toastsSeen().size();
        QWidget *under = down->childAt(down->rect().center());
        QWidget *target = under ? under : down;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(down, down->rect().center()));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return toastsSeen().size() > before; }, 20000))
            << "Download did nothing";
        // "Getting …" first; the fetch then fails here, with no relay to fetch from.
        const QStringList seen = toastsSeen();
        EXPECT_TRUE(seen.contains(QStringLiteral("Getting Voice note.ogg…")) ||
                    seen.last().startsWith(QStringLiteral("Not connected")))
            << seen.join(u'|').toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("home/Downloads/Voice note.ogg")));
    });
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// "My files" is kept for the account: a console whose account has no
// address offers it nowhere, in the shell's places or the chats' list.
TEST(AdminMainFiles, MyFilesIsNotOfferedWithoutAnAccountAddress) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
        ASSERT_TRUE(core.account);
        ASSERT_FALSE(core.account->address()) << "this console is not signed in";
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        ASSERT_TRUE(host->screens.myFilesHere);
        EXPECT_FALSE(host->screens.myFilesHere());
        for (QWidget *row : client->findChildren<QWidget *>(QStringLiteral("my-files")))
            EXPECT_FALSE(row->isVisible()) << "a My files row shows";
    });
}

} // namespace
} // namespace stelvane::admin
