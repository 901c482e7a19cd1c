#include "stelvane_base/testing/gallery_save.h"
#include "brisomar/src/haptics/haptics.h"
#include "quorvel_screens/account/app_lock_gate.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_messaging/me/proof.h"
#include "quorvel_screens/plugins/plugin_views.h"
#include <QClipboard>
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
#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_voice/scribe/pocket_recogniser.h"
#include "stelvane_voice/scribe/scribe_host.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "quorvel_screens/chat_chrome/shortcode_suggester.h"
#include "quorvel_screens/account/google_signin_flow.h"
#include "quorvel_screens/voice/space/new_poll_screen.h"
#include "quorvel_screens/voice/space/hangout_screen.h"
#include "quorvel_screens/files/watching_line.h"
#include "quorvel_messaging/voice/voice_session.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "quorvel_screens/voice/space/space_chat.h"
#include "quorvel_screens/voice/space/space_composer.h"
#include "quorvel_messaging/voice/space_files.h"
#include "quorvel_screens/chat_settings/chat_settings_screen.h"
#include "quorvel_screens/looks/chat_background.h"
#include "quorvel_messaging/looks/sounds.h"
#include "stelvane_admin/admin_main.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_screens/files/send_to_chat.h"
#include "quorvel_messaging/voice/spaces.h"
#include "quorvel_screens/chat_chrome/emoji_sheet.h"
#include "quorvel_screens/chat_chrome/sticker_sheet.h"
#include "stelvane_view/navigator.h"
#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/client_window.h"
#include "quorvel_messaging/quintar/quintar_v2.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_screens/wallet/chain_quintar_card.h"
#include "quorvel_screens/wallet/quintar_move.h"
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
#include "quorvel_messaging/voice/hangout_room.h"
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
#include "quorvel_messaging/voice/spaces.h"
#include "quorvel_screens/conversation/thread_state.h"
#include <QApplication>
#include "quorvel_messaging/friends/friend_devices.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "quorvel_screens/conversation/composer/thread_sender.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_messaging/message_text/chat_bits.h"
#include "quorvel_messaging/typing.h"
#include "quorvel_messaging/voice/friend_calls.h"
#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/file_tools.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_crypto/net_crypto.h"
#include "quorvel_messaging/files/local_thumbs.h"
#include "quorvel_messaging/voice/space_files.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "stelvane_view/screenshot.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/circles/blend_offer.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/circles/circle_screen.h"
#include "quorvel_screens/circles/members_drawer.h"
#include <QTest>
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

#include "quorvel_screens/voice/recordings/call_scribe.h"
#include "quorvel_screens/voice/recordings/recordings_screen.h"
#include "quorvel_messaging/tests/recorder/recorder_room.h"
#include "quorvel_screens/files/file_preview.h"
#include "quorvel_screens/voice/recordings/recording_drawers.h"
#include "quorvel_screens/voice/recordings/video_screen.h"
#include "stelvane_voice/record/track_player.h"
#include "quorvel_messaging/voice/call_recorder.h"
#include "stelvane_voice/scribe/pocket_recogniser.h"

#include "quorvel_screens/friends/invite_people_sheet.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/voice/calls/call_scope.h"
#include "quorvel_screens/voice/space/hangout_settings.h"
#include "quorvel_screens/voice/space/space_menu.h"
#include "quorvel_screens/voice/space_call/space_call_page.h"

#include "quorvel_messaging/files/deal_rooms.h"
#include "quorvel_messaging/tests/files/deal_fakes.h"
#include "stelvane_crypto/net_signer.h"
#include "quorvel_screens/files/files_screen.h"
#include "quorvel_screens/me/faces/cosmetics_section.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/chat_chrome/scheduled_strip.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace stelvane::admin {
namespace {

using testing::EnvScope;

// The official relays are never the network's own in these tests: closed
// ports on loopback unless a test sets fakes of its own.
class AdminMainOfficialRelaysOnLoopback : public ::testing::Environment {
public:
    void SetUp() override {
        QStringList hosts;
        for (int i = 1; i <= 20; ++i)
            hosts << QStringLiteral("127.0.0.3:%1").arg(i);
        quorvel::official_relays::setHosts(hosts);
        // Nor is the world map's archive: a closed port unless a test names one.
        qputenv("STELVANE_WORLD_TILES", "http://127.0.0.3:1/world.pmtiles");
    }
};
[[maybe_unused]] ::testing::Environment *const adminMainRelaysOnLoopback =
    ::testing::AddGlobalTestEnvironment(new AdminMainOfficialRelaysOnLoopback);

// The relay choice and the circle fallback start once per process, on the
// first console's settings: this test needs a process of its own (as ctest
// runs each).
TEST(AdminMain, StartsTheRelayChoiceAndTheCircleFallbackAgainstTheOfficialRelaysSet) {
    QTemporaryDir dir;
    EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    stelvane::FakeClock clock;
    quorvel::testing::TrustFakes trust;
    std::vector<std::unique_ptr<quorvel::testing::HttpsFake>> relays;
    QStringList hosts;
    for (int i = 0; i < 20; ++i) {
        relays.push_back(std::make_unique<quorvel::testing::HttpsFake>([](const web::HttpRequest &) {
            return quorvel::testing::jsonAnswer(200, "{\"links\":{}}");
        }));
        hosts << QStringLiteral("127.0.0.1:%1").arg(relays.back()->port());
    }
    quorvel::official_relays::setHosts(hosts);
    const QString circleRelay = QStringLiteral("ws://127.0.0.1:9/hub");
    quorvel::Net::setHomeHub(circleRelay);
    const QString seattle = quorvel::official_relays::all().front().hub();
    ASSERT_EQ(seattle, hosts[0].prepend("wss://") + "/hub");
    // An earlier run left the device on a circle's relay.
    const QString record = QStringLiteral(R"({"circle":"c1","name":"Hikers","from":"%1","to":"%2"})")
                               .arg(seattle, circleRelay);
    nlohmann::ordered_json state;
    state["prefs"]["net_circle_fallback"] = record.toStdString();
    ASSERT_TRUE(QDir().mkpath(dir.filePath("admin/account")));
    ASSERT_TRUE(testing::writeFile(dir.filePath("admin/account/standalone.json"), QByteArray::fromStdString(state.dump())));
    ClientCore core;
    QWidget window;
    testing::waitFor(adminMain(&window, {}, core));
    auto &net = *core.net;
    ASSERT_TRUE(testing::pumpUntil([&] { return net.started(); }));
    ASSERT_TRUE(core.fallback && core.autoRelay);
    auto &fallback = *core.fallback;
    EXPECT_TRUE(core.autoRelay->started());
    ASSERT_TRUE(fallback.onCircle().has_value()); // restored from the console's settings
    EXPECT_EQ(fallback.onCircle()->to, circleRelay);
    auto meshAsks = [&] {
        int n = 0;
        for (const auto &r : relays)
            for (const auto &ask : r->asked)
                n += ask.target == "/mesh";
        return n;
    };
    // The first look of the relay choice, 8 s after the start, asks every official relay.
    clock.advance(7999);
    EXPECT_EQ(meshAsks(), 0);
    clock.advance(1);
    EXPECT_TRUE(testing::pumpUntil([&] {
        return !core.officials->busy() && meshAsks() >= 20;
    }));
    // At 10 s the circle fallback finds the official relays answering and goes back.
    clock.advance(2000);
    ASSERT_TRUE(testing::pumpUntil([&] { return !fallback.onCircle().has_value(); }));
    EXPECT_TRUE(testing::pumpUntil([&] { return net.hubUrl() == seattle; }));
    bool noted = false;
    for (const auto &e : net.events())
        noted = noted || e.text == QStringLiteral("Back on Stelvane's relays, in Seattle");
    EXPECT_TRUE(noted);
    testing::waitFor(net.shutdown());
    quorvel::Net::setHomeHub(QString());
    core.scheduled->unlink();
}

// The speech model is found as the console starts but loaded only when the
// first words are asked, off the way to the first frame.
TEST(AdminMain, TheSpeechModelLoadsAtTheFirstWordsAskedNotAtStart) {
    ASSERT_TRUE(voice::scribe::PocketRecogniser::findModel()) << "pocketsphinx-en-us is needed";
    QFile raw(QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw")); // 16 kHz, "go forward ten meters"
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly)) << "pocketsphinx-testdata is needed";
    const QByteArray sentence = raw.readAll();
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.scribeHost);
        EXPECT_TRUE(testing::waitFor(core.scribeHost->invoke(QStringLiteral("available"), {})).toBool());
        auto lazy = std::dynamic_pointer_cast<voice::scribe::LazyPocketRecogniser>(core.scribeHost->recogniser());
        ASSERT_TRUE(lazy);
        EXPECT_FALSE(lazy->loaded());
        auto hearing = lazy->recognise(sentence, QStringLiteral("en-US"));
        const QString heard = testing::waitFor(std::move(hearing), 60'000);
        EXPECT_TRUE(heard.contains(u"forward")) << heard.toStdString();
        EXPECT_TRUE(lazy->loaded());
    });
}

// The marks after members' names ask through the core's profile: a verified
// number is learnt from its answer, and the special badges the same answer
// carries are taken while the relay in use is an official one.
TEST(AdminMain, TheNameMarksAskThroughTheCoresProfile) {
    QTemporaryDir dir;
    EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    const QString hub = QStringLiteral("ws://127.0.0.1:9/hub");
    quorvel::Net::setHomeHub(hub);
    ClientCore core;
    QWidget window;
    testing::waitFor(adminMain(&window, {}, core));
    ASSERT_TRUE(core.verified && core.specialBadges && core.me && core.net);
    ASSERT_EQ(core.net->hubUrl(), hub);
    QStringList hosts{QStringLiteral("127.0.0.1:9")}; // the relay in use stands for the first official one
    for (int i = 2; i <= 20; ++i)
        hosts << QStringLiteral("127.0.0.3:%1").arg(i);
    quorvel::official_relays::setHosts(hosts);
    const QString pat(32, QLatin1Char('e'));
    QList<stelvane::Json> asked;
    core.me->setPhoneRoute([&asked, pat](stelvane::Json request) -> QCoro::Task<stelvane::Json> {
        asked << request;
        co_return stelvane::Json{{"ids", {pat.toStdString()}}, {"special", {{pat.toStdString(), {"helper"}}}}};
    });
    EXPECT_FALSE(core.verified->of(pat).has_value()) << "not known before the answer";
    ASSERT_TRUE(testing::pumpUntil([&] { return core.verified->of(pat) == true; }));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front().value("dir", ""), "badges");
    const QList<quorvel::faces::SpecialBadge> held = core.specialBadges->of(pat, false);
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held.front().id, "helper");
    core.me->setPhoneRoute({});
    AdminMainOfficialRelaysOnLoopback().SetUp();
    quorvel::Net::setHomeHub(QString());
}

TEST(AdminMain, StartsTheConsoleOnItsFolder) {
    QTemporaryDir dir;
    EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    quorvel::Net::setHomeHub(QStringLiteral("ws://127.0.0.1:9/hub")); // never the network's own relay
    ClientCore core;
    QWidget window;
    testing::waitFor(adminMain(&window, {"--ignored", "args"}, core));
    EXPECT_TRUE(window.isVisible());
    EXPECT_NE(window.findChild<QWidget *>("admin-root"), nullptr);
    // Not signed in on a fresh folder: the welcome with its two ways in.
    EXPECT_EQ(window.windowTitle(), "Stelvane Admin");
    EXPECT_NE(window.findChild<QWidget *>("admin-welcome"), nullptr);
    EXPECT_NE(window.findChild<QWidget *>("admin-sign-in"), nullptr);
    EXPECT_NE(window.findChild<QWidget *>("admin-sign-in-phone"), nullptr);
    EXPECT_TRUE(core.phone->standalone());
    EXPECT_EQ(core.places.adminRoot, dir.filePath("admin"));
    EXPECT_EQ(core.places.keptRoot, dir.filePath("admin/kept"));
    EXPECT_TRUE(QFileInfo(dir.filePath("admin/account")).isDir());
    EXPECT_TRUE(core.scheduled->linked());
    // The network starts beside the console, on the account's identity.
    auto &net = *core.net;
    ASSERT_TRUE(testing::pumpUntil([&] { return net.started(); }));
    EXPECT_FALSE(net.setupProblem());
    const auto identity = testing::waitFor(core.phone->netIdentity());
    EXPECT_EQ(net.me(), identity.id);
    EXPECT_EQ(net.hubUrl(), QStringLiteral("ws://127.0.0.1:9/hub"));
    // Then the circles, the profile and the account.
    EXPECT_TRUE(testing::pumpUntil([&] { return core.circles && core.circles->started(); }));
    EXPECT_TRUE(testing::pumpUntil([&] { return core.account && core.account->started(); }));
    // The client's window joins circles with the core's circles.
    const ClientDoor *door = ClientDoorScope::peek(window.findChild<QWidget *>("admin-root"));
    ASSERT_TRUE(door && door->host);
    EXPECT_EQ(door->host->screens.circles.data(), core.circles.data());
    EXPECT_TRUE(core.circles);
    // And the username watch, on the console's settings.
    ASSERT_TRUE(testing::pumpUntil([&] { return core.names != nullptr; }));
    EXPECT_TRUE(core.names->started());
    // Names are held against the chain, and the friends' devices are this network's record.
    EXPECT_TRUE(core.me && core.me->nameChain);
    EXPECT_TRUE(testing::pumpUntil([&] { return core.devices && core.devices == quorvel::friendDevices(net); }));
    // The friends' port reads the account's linked relays from the same store, afresh.
    ASSERT_TRUE(quorvel::strangerDevices(net) && core.meStore);
    core.meStore->set(QStringLiteral("linked_hubs"), QStringLiteral(R"({"relay.one":{},"relay.two":1})"));
    EXPECT_EQ(core.friends->own().linkedNames(), (QSet<QString>{"relay.one", "relay.two"}));
    core.meStore->set(QStringLiteral("linked_hubs"), QStringLiteral(R"(["relay.one"])"));
    EXPECT_TRUE(core.friends->own().linkedNames().isEmpty());
    // The plug-ins: no store installs here, the marketplace state beside the
    // installed packs on the default hub, and Settings › Plugins.
    ASSERT_TRUE(core.market && core.installedPlugins);
    EXPECT_FALSE(core.installedPlugins->storeAllowed());
    EXPECT_EQ(core.market->folder(), QDir(core.folder).filePath(QStringLiteral("market")));
    EXPECT_EQ(core.market->api().hub(), quorvel::market::MarketSetup::builtIn().defaultHub);
    quorvel::settings_screens::SettingsModel *model = door->host->settings()->take();
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->section(QStringLiteral("plugins")));
    door->host->settings()->give(model);
    testing::waitFor(net.shutdown());
    quorvel::Net::setHomeHub(QString());
    core.scheduled->unlink();
}

// The home is handed sources on the circles the core holds, and the screens
// start-up fills in as the services come up.
TEST(AdminMain, TheHomeReadsTheCoresCircles) {
    QTemporaryDir dir;
    EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    quorvel::Net::setHomeHub(QStringLiteral("ws://127.0.0.1:9/hub"));
    ClientCore core;
    QWidget window;
    testing::waitFor(adminMain(&window, {}, core));
    auto *root = window.findChild<AdminRoot *>("admin-root");
    ASSERT_NE(root, nullptr);
    // The welcome's mark, read as the PNG it is (no image plug-in asked).
    auto *mark = window.findChild<QLabel *>(QStringLiteral("welcome-mark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->pixmap().isNull());
    EXPECT_EQ(mark->pixmap().deviceIndependentSize(), QSizeF(40, 40));
    const AdminHomeServices &home = root->homeServices();
    ASSERT_TRUE(core.circles);
    ASSERT_TRUE(core.screens);
    EXPECT_EQ(home.screens.get(), core.screens.get());
    EXPECT_TRUE(home.screens->sdkRoom);
    // The spaces' holds join the same screens once the spaces start.
    ASSERT_TRUE(testing::pumpUntil([&] { return core.circles->started() && home.screens->holds != nullptr; }));
    // With them the rooms' chat and automod tabs, and a space's own page in
    // the client's circle screens.
    EXPECT_TRUE(home.screens->chat);
    EXPECT_TRUE(home.screens->automod);
    // The chat's composer picks files from this computer into the core's
    // files store, records voice messages on the phone link and sends them
    // through the core's voice changer.
    {
        auto lounge = quorvel::VoiceChannel::make("Lounge", quorvel::SpaceKind(quorvel::SpaceKind::Text), {});
        quorvel::HangoutRoom hangout(lounge, QStringLiteral("Olive"), nullptr, nullptr);
        std::unique_ptr<QWidget> tab(home.screens->chat(spaceRoomOf(&hangout)));
        auto *chat = qobject_cast<quorvel::hangout_screen::HangoutChat *>(tab.get());
        ASSERT_TRUE(chat);
        const quorvel::hangout_screen::SpaceServices &s = chat->composer()->services();
        EXPECT_TRUE(s.pickFiles);
        // The marks after members' names stand on the core's verified
        // numbers, asked through its profile, and its special badges.
        ASSERT_TRUE(core.verified && core.specialBadges);
        EXPECT_EQ(s.verified.data(), core.verified.get());
        EXPECT_EQ(s.badges.data(), core.specialBadges.get());
        EXPECT_TRUE(core.me->specialBadgesHeard) << "the badges' answers reach the store";
        ASSERT_TRUE(s.files);
        ASSERT_TRUE(testing::pumpUntil([&] { return core.files && core.voiceChanger; }));
        EXPECT_EQ(s.files().get(), core.files.get());
        EXPECT_EQ(s.phone.data(), core.phone.data());
        ASSERT_TRUE(s.voiceChanger);
        EXPECT_EQ(s.voiceChanger(), core.voiceChanger.get());
        EXPECT_TRUE(s.sendMenu);
        // Its reminders, read marks and scheduled strip stand on the core's
        // snoozed messages, app front and scheduled messages.
        EXPECT_EQ(s.snoozed.data(), core.snoozed.data());
        EXPECT_TRUE(s.snoozed);
        EXPECT_EQ(s.seen.data(), core.seen.data());
        EXPECT_TRUE(s.seen);
        EXPECT_EQ(s.scheduled.data(), core.scheduled.data());
        EXPECT_TRUE(s.scheduled);
        EXPECT_TRUE(chat->findChild<QWidget *>(QStringLiteral("space-snoozed")));
        EXPECT_TRUE(chat->composer()->findChild<quorvel::chat_chrome::ScheduledStrip *>());
        // Its emoji and sticker sheets stand on the core's one emoji table
        // and sticker packs, read from the app's own resources.
        ASSERT_TRUE(s.emojiSheet && s.pickSticker);
        auto *nav = stelvane::view::Navigator::rootOf(root);
        if (!nav)
            nav = window.findChild<stelvane::view::Navigator *>();
        ASSERT_TRUE(nav && nav->current());
        QWidget *context = nav->current()->page();
        QStringList picked;
        bool closed = false;
        s.emojiSheet(context, [&](QString e) { picked << e; }, [&] { closed = true; });
        auto *emoji = qobject_cast<quorvel::chat_chrome::EmojiSheet *>(nav->current()->page());
        ASSERT_TRUE(emoji);
        ASSERT_TRUE(testing::pumpUntil([&] { return core.emoji.loaded() != nullptr; }));
        EXPECT_GT(core.emoji.loaded()->entries.size(), 1000);
        emoji->pick(QStringLiteral("👍"));
        EXPECT_EQ(picked, QStringList{"👍"});
        QTest::keyClick(emoji, Qt::Key_Escape);
        ASSERT_TRUE(testing::pumpUntil([&] { return closed; }));
        // The plus menu's "Poll" opens the new-poll page for the room.
        ASSERT_TRUE(s.newPoll);
        s.newPoll(context, &hangout);
        ASSERT_TRUE(testing::pumpUntil(
            [&] { return qobject_cast<quorvel::hangout_screen::NewPollScreen *>(nav->current()->page()) != nullptr; }));
        nav->maybePop();
        ASSERT_TRUE(testing::pumpUntil([&] { return nav->current()->page() == context; }));

        std::optional<std::optional<QString>> sticker;
        [](auto pick, QWidget *context, std::optional<std::optional<QString>> &out) -> QCoro::Task<void> {
            auto picking = pick(context);
            out = co_await std::move(picking);
        }(s.pickSticker, context, sticker);
        quorvel::chat_chrome::StickerSheet *sheet = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            sheet = qobject_cast<quorvel::chat_chrome::StickerSheet *>(nav->current()->page());
            return sheet && !sheet->loading();
        }));
        EXPECT_EQ(sheet->shown(), "quorvel");
        EXPECT_TRUE(sheet->tab("love"));
        auto *first = sheet->findChild<QAbstractButton *>("sticker-1");
        ASSERT_TRUE(first);
        first->click();
        ASSERT_TRUE(testing::pumpUntil([&] { return sticker.has_value(); }));
        EXPECT_EQ(*sticker, "assets/stickers/quorvel/hello.webp");
    }
    // And the People & roles tab: the space's roles page in a navigator of
    // the tab's own, in the settings form when the pane asks for it.
    ASSERT_TRUE(home.screens->roles);
    {
        auto lounge = quorvel::VoiceChannel::make("Lounge", quorvel::SpaceKind(quorvel::SpaceKind::Voice), {});
        quorvel::HangoutRoom hangout(lounge, QStringLiteral("Olive"), nullptr, nullptr);
        RoomAdmin::Shape shape;
        shape.room = spaceRoomOf(&hangout);
        shape.spaceSettings = true;
        RoomAdmin admin(shape, *home.screens);
        auto *tab = qobject_cast<PaneNavigator *>(admin.findChild<QWidget *>("admin-room-roles"));
        ASSERT_NE(tab, nullptr);
        EXPECT_NE(tab->findChild<QWidget *>("space-settings"), nullptr);
        EXPECT_NE(tab->findChild<QWidget *>("space-owner"), nullptr);
    }
    const ClientDoor *door = ClientDoorScope::peek(root);
    ASSERT_TRUE(door && door->host);
    const auto teaRoom = quorvel::VoiceChannel::make("Tea club", quorvel::SpaceKind(quorvel::SpaceKind::Text), {});
    std::unique_ptr<QWidget> spacePage(quorvel::space_kit::hangoutScreenOf(door->host->circleScreens().spaces, teaRoom));
    auto *teaPage = qobject_cast<quorvel::hangout_screen::HangoutScreen *>(spacePage.get());
    ASSERT_TRUE(teaPage);
    // The page's menu, export, plug-in cards, picture frames and Claude's
    // face stand on the core's services; the voice screen's rows open the same menu.
    const quorvel::hangout_screen::SpaceServices &given = teaPage->services();
    EXPECT_TRUE(given.exportChat);
    EXPECT_EQ(given.plugins, core.plugins.get());
    EXPECT_EQ(given.settings.data(), core.state.data());
    EXPECT_TRUE(given.isClaudeAnswer);
    // Tea club's circle has no Claude: no "@Claude" entry there.
    ASSERT_TRUE(given.claudeMention);
    EXPECT_FALSE(given.claudeMention(teaRoom));
    EXPECT_TRUE(door->host->circleScreens().spaces.spaceMenu);
    EXPECT_TRUE(door->host->circleScreens().spaces.circleTagChip);
    // "Report" sends through the core's marketplace, and the rows draw
    // their emoji from the core's pictures.
    EXPECT_TRUE(given.sendReport);
    // Others' words show in the plug-ins' wording from the core's store.
    EXPECT_EQ(given.shown.data(), core.shown.get());
    EXPECT_EQ(given.pluginStore, core.pluginStore.get());
    EXPECT_TRUE(given.shownCard);
    EXPECT_EQ(given.emoji.get(), core.emojiPictures.get());
    ASSERT_TRUE(given.emoji);
    // The space menu offers "Invite people", which opens the people
    // screens' invite sheet for the space over the client's shell.
    {
        QWidget *client = door->host->open();
        ASSERT_TRUE(client);
        QPointer<QWidget> kept(client);
        quorvel::shell::AppShell *shell = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] { return (shell = client->findChild<quorvel::shell::AppShell *>()); }));
        QStringList offered;
        for (const quorvel::kit::Choice &c : quorvel::hangout_screen::spaceMenuChoices(shell, given, teaRoom, nullptr, {}, {}))
            offered << c.label;
        EXPECT_TRUE(offered.contains(QStringLiteral("Invite people"))) << offered.join(", ").toStdString();
        // "Settings and permissions" pushes the space's settings page,
        // standing on the core's spaces service.
        for (const quorvel::kit::Choice &c : quorvel::hangout_screen::spaceMenuChoices(shell, given, teaRoom, nullptr, {}, {}))
            if (c.label == u"Settings and permissions")
                c.action();
        quorvel::hangout_screen::HangoutSettingsScreen *settingsPage = nullptr;
        ASSERT_TRUE(testing::pumpUntil(
            [&] { return (settingsPage = client->findChild<quorvel::hangout_screen::HangoutSettingsScreen *>()); }));
        EXPECT_EQ(settingsPage->channel().seed, teaRoom.seed);
        EXPECT_TRUE(settingsPage->holding());
        EXPECT_TRUE(settingsPage->findChild<quorvel::hangout_screen::RolesScreen *>("space-settings"));
        given.invite(shell, teaRoom);
        quorvel::InvitePeopleSheet *sheet = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] { return (sheet = client->findChild<quorvel::InvitePeopleSheet *>()); }));
        EXPECT_EQ(sheet->target().kind, QStringLiteral("space"));
        delete kept.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    spacePage.reset();
    // What the sources read and follow is the core's own circles.
    EXPECT_EQ(core.circles.data(), core.ownCircles.get());
    EXPECT_EQ(home.sources.me().value_or(QString()), core.circles->me());
    EXPECT_EQ(home.sources.circles().size(), core.circles->circles().size());
    QObject listener;
    int heard = 0;
    home.sources.follow(&listener, [&heard] { ++heard; });
    Q_EMIT core.circles->changed();
    EXPECT_EQ(heard, 1);
    // A circle's pane holds its settings page, embedded, in a navigator of
    // its own.
    ASSERT_TRUE(home.screens->circleSettings);
    quorvel::Circle tea;
    tea.seed = QString(64, 'a');
    tea.manifest.name = QStringLiteral("Tea house");
    quorvel::CirclesTestAccess::put(*core.circles, tea);
    {
        QWidget frame;
        auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}}, {}, &frame);
        auto *lay = new QVBoxLayout(&frame);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(theme);
        auto *paneOf = new CirclePane(tea.seed, home.sources, home.screens);
        theme->setContent(paneOf);
        CirclePane &pane = *paneOf;
        frame.resize(1000, 700);
        frame.show();
        ASSERT_TRUE(testing::pumpUntil([&] { return pane.findChild<quorvel::CircleSettingsPage *>() != nullptr; }));
        auto *hosted = pane.findChild<PaneNavigator *>("admin-circle-settings-" + tea.seed);
        ASSERT_TRUE(hosted);
        auto *page = hosted->findChild<quorvel::CircleSettingsPage *>();
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->embedded());
        EXPECT_EQ(page->seed(), tea.seed);
        EXPECT_FALSE(page->findChild<QWidget *>("circle-settings-close"));
        for (auto *l : pane.findChildren<QLabel *>())
            EXPECT_FALSE(l->text().contains("not in this build")) << l->text().toStdString();
    }
    quorvel::CirclesTestAccess::drop(*core.circles);
    testing::waitFor(core.net->shutdown());
    quorvel::Net::setHomeHub(QString());
    core.scheduled->unlink();
}

// One console start on the folder, ended as the first test ends it; the network identity.
QString identityOfAConsoleOn(const QString &folder) {
    EnvScope env("STELVANE_ADMIN_DIR", folder.toUtf8());
    quorvel::Net::setHomeHub(QStringLiteral("ws://127.0.0.1:9/hub"));
    ClientCore core;
    QWidget window;
    testing::waitFor(adminMain(&window, {}, core));
    const QString id = testing::waitFor(core.phone->netIdentity()).id;
    auto &net = *core.net;
    EXPECT_TRUE(testing::pumpUntil([&] { return net.started(); }));
    testing::waitFor(net.shutdown());
    quorvel::Net::setHomeHub(QString());
    core.scheduled->unlink();
    return id;
}

// The client host of the started console's window; none before it stands.
ClientHost *startedHost() {
    ClientHost *host = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QWidget *root = top->findChild<QWidget *>("admin-root"))
            if (const ClientDoor *door = ClientDoorScope::peek(root); door && door->host)
                host = door->host;
    return host;
}


// The started console opens a conversation on its own services: the
// people's, whether it is in front, and the client's scroll spots.
TEST(AdminMain, AConversationOpensOnTheStartedConsolesServices) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hello there"), 1000, "m-1"));
        const qint64 thread = testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        QWidget window;
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(host->screens.thread);
        auto *screen = qobject_cast<quorvel::ThreadScreen *>(host->screens.thread(thread, {"@ann"}, QString()));
        ASSERT_NE(screen, nullptr);
        screen->setParent(&window);
        const auto &services = screen->state().services();
        EXPECT_EQ(services.phone.data(), core.phone.data());
        EXPECT_EQ(services.seen.data(), core.seen.data());
        EXPECT_EQ(services.groups, core.groups);
        EXPECT_NE(services.memory, nullptr);
        // The device and key-move lines and the send-later menu read the
        // started console's own records.
        EXPECT_NE(services.devices, nullptr);
        EXPECT_EQ(services.devices.data(), core.devices.data());
        EXPECT_NE(services.moves, nullptr);
        EXPECT_EQ(services.moves.data(), core.moves.data());
        EXPECT_EQ(services.scheduled.data(), core.scheduled.data());
        EXPECT_TRUE(services.pictureFolder.startsWith(core.folder));
        EXPECT_TRUE(services.partFolder.startsWith(core.folder));
        ASSERT_NE(screen->composer(), nullptr);
        EXPECT_TRUE(testing::pumpUntil([&] { return !screen->state().loading(); }));
        ASSERT_EQ(screen->state().timeline().messages.size(), 1);
        EXPECT_EQ(screen->state().timeline().messages.first().body, QStringLiteral("hello there"));
        EXPECT_EQ(screen->title(), QStringLiteral("@ann"));

        // Calls, typing, presence, the user's name and the handed-over
        // texts come from the started console too.
        ASSERT_TRUE(core.voice);
        EXPECT_EQ(services.calls.data(), core.voice->friendCalls());
        EXPECT_EQ(services.typing.data(), &core.voice->typing());
        ASSERT_TRUE(services.presence);
        auto *presence = screen->findChild<quorvel::kit::PresenceLookupScope *>(QStringLiteral("thread-presence"));
        ASSERT_NE(presence, nullptr);
        EXPECT_EQ(presence->value().data(), services.presence.data());
        EXPECT_EQ(services.myUsername, core.me->username().value_or(QString()));
        // Reports of others' messages go out through the console's marketplace.
        EXPECT_TRUE(services.sendReport);
        // A friend chat's files are picked on this computer; the header opens
        // the chat's settings; the chat background follows the settings.
        EXPECT_TRUE(services.pickFiles);
        EXPECT_TRUE(services.showSafety);
        ASSERT_TRUE(services.settingsPage);
        std::unique_ptr<QWidget> settingsPage(services.settingsPage(thread, screen->people()));
        ASSERT_TRUE(qobject_cast<quorvel::chat_settings::ChatSettingsScreen *>(settingsPage.get()));
        EXPECT_TRUE(screen->openSettings);
        auto *ground = screen->findChild<quorvel::ChatBackgroundLayer *>(QStringLiteral("thread-background"));
        ASSERT_NE(ground, nullptr);
        EXPECT_TRUE(ground->isHidden()) << "none until one is chosen";
        core.state->set(quorvel::ChatBackground::threadKey(thread), QStringLiteral("color:#336699"));
        EXPECT_FALSE(ground->isHidden());
        EXPECT_EQ(ground->background().raw(), QStringLiteral("color:#336699"));
        core.state->set(quorvel::ChatBackground::threadKey(thread), QStringLiteral("none"));
        EXPECT_TRUE(ground->isHidden());
        // The composer suggests ":shortcodes" from the console's one emoji table.
        EXPECT_TRUE(services.emoji);
        EXPECT_NE(screen->findChild<quorvel::chat_chrome::EmojiShortcodeSuggester *>(), nullptr);
        ASSERT_TRUE(services.handoff);
        services.handoff->put(QStringLiteral("text:") + QString::number(thread), QStringLiteral("from the share sheet"));
        auto *handed = qobject_cast<quorvel::ThreadScreen *>(host->screens.thread(thread, {"@ann"}, QString()));
        ASSERT_NE(handed, nullptr);
        handed->setParent(&window);
        window.show();
        EXPECT_TRUE(testing::pumpUntil([&] { return handed->sender()->text() == QLatin1String("from the share sheet"); }));
        EXPECT_FALSE(services.handoff->take(QStringLiteral("text:") + QString::number(thread)));

        // A friend's and a group member's typing signs reach the register the
        // typing lines read.
        Q_EMIT core.friends->typing(QStringLiteral("@ann"), true, QDateTime::currentMSecsSinceEpoch());
        EXPECT_EQ(core.voice->typing().inChat(quorvel::Typing::friendChat(QStringLiteral("@ann"))),
                  QStringList{QStringLiteral("@ann")});
        const QString group(32, u'a');
        Q_EMIT core.groups->typing(group, QStringLiteral("member-1"), true);
        EXPECT_EQ(core.voice->typing().inChat(quorvel::Typing::groupChat(group)), QStringList{QStringLiteral("member-1")});
        Q_EMIT core.groups->typing(group, QStringLiteral("member-1"), false);
        EXPECT_TRUE(core.voice->typing().inChat(quorvel::Typing::groupChat(group)).isEmpty());
    });
}

// The started console's chat composer sits in the feedback tab: the fifth
// message sent through it brings the tab on (counted by the console's usage
// counter), "Not now" puts it away for good, and a window of 640 or more
// also wraps the box in the update tab.
TEST(AdminMain, AChatComposerCarriesTheFeedbackTabTheFifthSentMessageBringsOn) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        core.state->set(QStringLiteral("feedback_nudge_sent"), QStringLiteral("4"));
        const qint64 thread = testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *screen = qobject_cast<quorvel::ThreadScreen *>(host->screens.thread(thread, {"@ann"}, QString()));
        ASSERT_NE(screen, nullptr);
        column->addWidget(screen);
        window.resize(480, 640);
        window.show();
        auto *tabs = screen->findChild<quorvel::feedback::ComposerTabs *>();
        ASSERT_NE(tabs, nullptr);
        EXPECT_TRUE(testing::pumpUntil([&] { return !tabs->wide(); }));
        EXPECT_EQ(tabs->updateTab(), nullptr);
        ASSERT_NE(tabs->feedbackTab(), nullptr);
        EXPECT_FALSE(tabs->feedbackTab()->showing());

        screen->sender()->writeIn(QStringLiteral("five"));
        auto sending = screen->sender()->send();
        Q_UNUSED(sending);
        EXPECT_EQ(core.state->choice(QStringLiteral("feedback_nudge_sent"), QString()), QStringLiteral("5"));
        EXPECT_TRUE(testing::pumpUntil([&] { return tabs->feedbackTab()->showing(); }));

        window.resize(800, 640);
        EXPECT_TRUE(testing::pumpUntil([&] { return tabs->wide(); }));
        ASSERT_NE(tabs->updateTab(), nullptr);
        EXPECT_EQ(tabs->updateTab()->child(), tabs->box());
        ASSERT_NE(tabs->feedbackTab(), nullptr);
        EXPECT_TRUE(tabs->feedbackTab()->showing()) << "no update to show, so the feedback tab stays";
        tabs->feedbackTab()->closeButton()->click();
        EXPECT_TRUE(testing::pumpUntil([&] { return !tabs->feedbackTab()->showing(); }));
        EXPECT_EQ(core.state->choice(QStringLiteral("feedback_nudge_done"), QString()), QStringLiteral("on"));
        EXPECT_TRUE(testing::pumpUntil([&] { return !screen->sender()->sending(); }));
        delete screen;
    });
}

// The wallet's screens of the started console: the home's send place opens
// the send and request screens on the core's wallet and address book, and
// a conversation's wallet cards and panel stand on the same wallet, one
// payments checker and the wallet plug-in's switch.
TEST(AdminMain, TheWalletScreensOfChatsStandOnTheCoresWallet) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(host->screens.place);
        QWidget *page = host->screens.place(QStringLiteral("wallet"));
        ASSERT_NE(page, nullptr);
        stelvane::view::Navigator nav(page);
        auto *home = page->findChild<quorvel::wallet_screens::WalletHome *>();
        ASSERT_NE(home, nullptr);
        ASSERT_TRUE(home->services().sendCoins);
        ASSERT_TRUE(home->services().requestCoins);
        quorvel::wallet_cards::WalletFriend ann;
        ann.address = QStringLiteral("@ann");
        ann.id = QString(32, u'a');
        ann.name = QStringLiteral("Ann");
        home->services().sendCoins(home, ann);
        auto *send = nav.current()->page()->findChild<quorvel::wallet_send::SendCoinsScreen *>();
        ASSERT_NE(send, nullptr);
        EXPECT_EQ(send->services().wallet.data(), core.wallet.data());
        EXPECT_EQ(send->services().book.data(), core.walletBook.data());
        EXPECT_EQ(send->services().store.data(), core.state.data());
        EXPECT_TRUE(send->services().settingsPage);
        home->services().requestCoins(home, ann);
        auto *ask = nav.current()->page()->findChild<quorvel::wallet_request::RequestCoinsScreen *>();
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->services().wallet.data(), core.wallet.data());

        const std::shared_ptr<quorvel::wallet_cards::ChatWallet> &chat = host->chatWallet();
        ASSERT_TRUE(chat);
        EXPECT_EQ(chat->wallet.data(), core.wallet.data());
        EXPECT_EQ(chat->book.data(), core.walletBook.data());
        EXPECT_NE(chat->payments, nullptr);
        EXPECT_TRUE(chat->openLink);
        // The wallet plug-in is among the built-ins: its switch decides.
        core.state->set(QStringLiteral("plugin_wallet"), QStringLiteral("off"));
        EXPECT_FALSE(chat->on());
        core.state->set(QStringLiteral("plugin_wallet"), QStringLiteral("on"));
        EXPECT_TRUE(chat->on());
        EXPECT_TRUE(chat->ownNetwork && chat->ownNetwork());
        const qint64 thread = testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        auto *screen = qobject_cast<quorvel::ThreadScreen *>(host->screens.thread(thread, {"@ann"}, QString()));
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->state().services().wallet, chat);
        delete screen;
    });
}

// The Quintar screens of the started console: the move screen on the core's
// wallet and the relay's bridge, from the home and the wallet settings, and
// the on-chain card on the core's profile once it has a record.
TEST(AdminMain, TheQuintarScreensStandOnTheCoresWalletAndProfile) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *page = host->screens.place(QStringLiteral("wallet"));
        ASSERT_NE(page, nullptr);
        stelvane::view::Navigator nav(page);
        auto *home = page->findChild<quorvel::wallet_screens::WalletHome *>();
        ASSERT_NE(home, nullptr);
        ASSERT_TRUE(home->services().moveQuintar);
        for (bool deposit : {false, true}) {
            QWidget *move = home->services().moveQuintar(deposit);
            ASSERT_NE(move, nullptr);
            auto *screen = move->findChild<quorvel::quintar_move::QuintarMoveScreen *>();
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->deposit(), deposit);
            EXPECT_EQ(screen->services().wallet.data(), core.wallet.data());
            ASSERT_TRUE(screen->services().api);
            // The bridge beside the relay the console is on.
            EXPECT_EQ(screen->services().api().addressOf(QStringLiteral("list")),
                      quorvel::QuintarBridgeApi::urlFor(quorvel::QuintarBridgeApi::baseFor(core.net->hubUrl()),
                                                        QStringLiteral("list")));
            EXPECT_FALSE(screen->services().onChain());
            delete move;
        }
        // One model for the client; the card only with a record.
        ASSERT_TRUE(core.quintarV2);
        ASSERT_TRUE(home->services().chainCard);
        EXPECT_EQ(home->services().chainCard(), nullptr);
        quorvel::ChainQuintar record;
        record.chain = 10143;
        record.token = quorvel::wallet::quintarToken();
        record.locked = 4;
        core.me->_takeChain(record.toJson());
        ASSERT_TRUE(core.me->chain());
        QWidget *card = home->services().chainCard();
        ASSERT_NE(qobject_cast<quorvel::wallet_screens::ChainQuintarCard *>(card), nullptr);
        EXPECT_EQ(qobject_cast<quorvel::wallet_screens::ChainQuintarCard *>(card)->record().locked, 4);
        // It follows the profile's record.
        record.locked = 9;
        core.me->_takeChain(record.toJson());
        EXPECT_EQ(qobject_cast<quorvel::wallet_screens::ChainQuintarCard *>(card)->record().locked, 9);
        delete card;
        EXPECT_FALSE(core.quintarV2->linkedHere());

        // A chat's friend is given Quintar on the same profile, model and receipts.
        const std::shared_ptr<quorvel::wallet_cards::ChatWallet> &chat = host->chatWallet();
        ASSERT_TRUE(chat);
        ASSERT_TRUE(core.soulsReceipts);
        EXPECT_EQ(chat->receipts.data(), core.soulsReceipts.data());
        ASSERT_TRUE(chat->sendQuintar);
        quorvel::wallet_cards::WalletFriend ann;
        ann.id = QString(32, u'a');
        ann.name = QStringLiteral("Ann");
        chat->sendQuintar(home, ann);
        auto *gift = nav.current()->page()->findChild<quorvel::souls_send::SendSoulsScreen *>();
        ASSERT_NE(gift, nullptr);
        EXPECT_EQ(gift->services().me.data(), core.me.data());
        EXPECT_EQ(gift->services().v2.data(), core.quintarV2.data());
        EXPECT_EQ(gift->services().receipts.data(), core.soulsReceipts.data());
        EXPECT_EQ(gift->services().have(), core.me->souls());
    });
}

// The shop and the Quintar screens of the started console: the client root
// gives both the core's profile, the chats' Quintar chip counts from it, and
// the shop opens from inside the client and buys through the profile.
TEST(AdminMain, TheShopAndTheQuintarChipStandOnTheCoresProfile) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 760);
        client->show();
        // Scopes share one meta-object: found by name, told apart by type.
        auto *shop = dynamic_cast<quorvel::shop_page::ShopScope *>(client->findChild<QWidget *>(QStringLiteral("shop")));
        ASSERT_NE(shop, nullptr);
        EXPECT_EQ(shop->value().me.data(), core.me.data());
        EXPECT_TRUE(shop->value().look && shop->value().wear && shop->value().buy);
        auto *souls = dynamic_cast<quorvel::souls::SoulsScope *>(client->findChild<QWidget *>(QStringLiteral("souls")));
        ASSERT_NE(souls, nullptr);
        EXPECT_EQ(souls->value().me.data(), core.me.data());
        ASSERT_TRUE(souls->value().relay);
        EXPECT_EQ(souls->value().relay(), core.net->hubUrl());
        EXPECT_TRUE(souls->value().referral && souls->value().badgeName);
        // The Quintar sheet's help button opens the guide on the same client.
        ASSERT_TRUE(souls->value().guide);
        // The chats' chip, on the core's count.
        quorvel::souls::SoulsChip *chip = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            chip = client->findChild<quorvel::souls::SoulsChip *>();
            return chip && chip->control();
        }));
        core.me->soulsNow(42);
        EXPECT_TRUE(testing::pumpUntil([&] {
            chip = client->findChild<quorvel::souls::SoulsChip *>();
            return chip && chip->label() == QLatin1String("42 quintar");
        }));
        // The shop opens from inside the client, and its sample is the cosmetics screens'.
        ASSERT_TRUE(quorvel::shop_page::openShop(chip));
        quorvel::shop_page::ShopPage *page = nullptr;
        EXPECT_TRUE(testing::pumpUntil([&] { return (page = client->findChild<quorvel::shop_page::ShopPage *>()) != nullptr; }));
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->findChild<quorvel::faces::ShopLook *>());
        souls->value().guide(page);
        EXPECT_TRUE(testing::pumpUntil([&] { return client->findChild<quorvel::quintar_guide::QuintarGuide *>() != nullptr; }));
        EXPECT_TRUE(shop->value().levelLook);
        EXPECT_TRUE(souls->value().feedback && souls->value().openMe && souls->value().chainCard);
    });
}

// The ways into the shop of the started console: the wallet home's Quintar
// place and the profile settings' shop card each push a shop page, and the
// place's feedback way opens the feedback form.
TEST(AdminMain, TheWalletHomeAndTheProfileLeadToTheShop) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 800);
        client->show();
        const auto pressed = [&](const QString &key) {
            brisomar::BrisomarPressable *way = nullptr;
            const bool found = testing::pumpUntil([&] {
                way = nullptr;
                for (auto *p : client->findChildren<brisomar::BrisomarPressable *>(key))
                    if (p->isVisible())
                        way = p;
                return way != nullptr;
            });
            if (found)
                way->activate();
            return found;
        };
        const auto shopShown = [&] {
            return testing::pumpUntil([&] {
                for (auto *page : client->findChildren<quorvel::shop_page::ShopPage *>())
                    if (page->isVisible())
                        return true;
                return false;
            });
        };
        core.client->shell()->go(QStringLiteral("wallet"));
        quorvel::wallet_screens::WalletHome *home = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            home = nullptr; // the shown one: a page left stays hidden until it is deleted
            for (auto *h : client->findChildren<quorvel::wallet_screens::WalletHome *>())
                if (h->isVisible())
                    home = h;
            return home != nullptr;
        }));
        EXPECT_TRUE(home->services().feedback && home->services().guide && home->services().openMe);
        EXPECT_TRUE(home->services().locked && home->services().chainRecord && home->services().quintarChain);
        home->choose(quorvel::wallet_screens::WalletPlace::quintar);
        ASSERT_TRUE(pressed(QStringLiteral("wallet-home-way-shop")));
        EXPECT_TRUE(shopShown());
        delete client->findChild<quorvel::shop_page::ShopPage *>();

        core.client->shell()->settings(QStringLiteral("profile"));
        ASSERT_TRUE(pressed(QStringLiteral("profile-shop")));
        EXPECT_TRUE(shopShown());

        core.client->shell()->go(QStringLiteral("wallet"));
        ASSERT_TRUE(testing::pumpUntil([&] {
            home = nullptr; // the shown one: a page left stays hidden until it is deleted
            for (auto *h : client->findChildren<quorvel::wallet_screens::WalletHome *>())
                if (h->isVisible())
                    home = h;
            return home != nullptr;
        }));
        home->choose(quorvel::wallet_screens::WalletPlace::quintar);
        ASSERT_TRUE(pressed(QStringLiteral("wallet-home-way-feedback")));
        EXPECT_TRUE(testing::pumpUntil([&] { return client->findChild<quorvel::feedback::FeedbackScreen *>() != nullptr; }));
    });
}

// The client's window reads the core's services, the plug-ins among them:
// it goes with the core, so a text the phone link takes in afterwards
// reaches no list of it.
// The settings hold the profile's "Look" on the core's profile; in a wide
// window its rows open the look aside beside it, worn from there.
TEST(AdminMain, TheSettingsHoldTheProfilesLookAndItsRowsOpenTheLookAside) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 800);
        core.client->shell()->settings(QStringLiteral("profile"));
        QWidget *section = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            section = client->findChild<quorvel::faces::CosmeticsSection *>(QStringLiteral("look-section"));
            return section && section->isVisible();
        }));
        auto *row = section->findChild<quorvel::kit::SettingRow *>(QStringLiteral("look-d"));
        ASSERT_TRUE(row);
        row->row().onPress();
        quorvel::faces::LookAside *aside = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            aside = client->findChild<quorvel::faces::LookAside *>(QStringLiteral("look-aside"));
            return aside && aside->isVisible();
        }));
        EXPECT_EQ(quorvel::shell::AppShell::asideOf(aside).value_or(QString()), QStringLiteral("look"));
        // Worn from the aside: the core's profile wears it.
        auto *none = aside->findChild<brisomar::BrisomarPressable *>(QStringLiteral("look-decoration-none-press"));
        ASSERT_TRUE(none);
        none->activate();
        EXPECT_TRUE(core.me->cosmetics().of(quorvel::CosmeticKind::decoration).isEmpty());
    });
}

TEST(AdminMain, TheClientsWindowGoesWithTheCore) {
    QTemporaryDir dir;
    QPointer<quorvel::Sms> phone;
    QPointer<QWidget> client;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        phone = core.phone;
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hello"), 1000, "m-1"));
        const qint64 thread = testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ASSERT_TRUE(core.client);
        client = core.client->open();
        ASSERT_TRUE(client);
        const QString annKey = quorvel::conversation_list::ListEntry::textKey(thread);
        EXPECT_TRUE(testing::pumpUntil([&] {
            for (auto *row : client->findChildren<quorvel::conversation_list::ConversationRowView *>())
                if (row->props().key == annKey)
                    return true;
            return false;
        }));
    });
    EXPECT_TRUE(client.isNull());
    ASSERT_TRUE(phone);
    testing::waitFor(phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("after the core"), 2000, "m-2"));
    EXPECT_TRUE(testing::staysFalse([] { return false; }, 200)); // and nothing reads a freed service
}

// The interface sounds stand on the started core's settings: loudness and
// the switch are read from them as they change.
TEST(AdminMain, TheInterfaceSoundsFollowTheCoresSettings) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.sounds);
        EXPECT_EQ(core.sounds->quiet(), 33);
        EXPECT_TRUE(core.sounds->on());
        core.state->set(QStringLiteral("sound_quiet"), QStringLiteral("50"));
        core.state->set(QStringLiteral("sounds"), QStringLiteral("0"));
        EXPECT_EQ(core.sounds->quiet(), 50);
        EXPECT_FALSE(core.sounds->on());
    });
}

// The started core hands its interface sounds to the calls: a friend's
// ring loops "ringIn" on them until the ring is cleared.
TEST(AdminMain, AFriendsRingLoopsOnTheCoresSounds) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.sounds && core.voice);
        quorvel::VoiceRing ring;
        ring.channel = quorvel::FriendCalls::channelWith(QString(32, u'a'), QString(32, u'b'), QStringLiteral("Noor"));
        ring.from = QStringLiteral("Noor");
        ring.at = stelvane::nowMs();
        ring.call = QStringLiteral("0011223344556677");
        ring.caller = QString(32, u'b');
        core.voice->ringFor(ring, {});
        EXPECT_EQ(core.sounds->looping(), quorvel::UiSound::ringIn);
        core.voice->clearRing(ring);
        EXPECT_FALSE(core.sounds->looping());
    });
}

// A friend's worn name plate, as the started console's friend list keeps
// it, dresses their row in the conversation list and the title of their
// thread in the client's window, both painting through the root's layers.
TEST(AdminMain, AFriendsPlateDressesTheirRowAndTheirThreadsTitle) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        stelvane::Json ann = {{"u", "ann"}, {"i", std::string(32, 'a')}, {"k", "AAAA"}, {"s", "yes"}, {"a", 1},
                              {"cx", {{"np", "rocket"}}}};
        ASSERT_EQ(testing::waitFor(core.buddies->takeFromAccount(stelvane::Json::array({ann}))), 1);
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hello there"), 1000, "m-1"));
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@bo"), QStringLiteral("hi"), 2000, "m-2"));
        const qint64 thread = testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        const auto rowOf = [&](const QString &key) -> quorvel::conversation_list::ConversationRowView * {
            for (auto *row : client->findChildren<quorvel::conversation_list::ConversationRowView *>())
                if (row->props().key == key)
                    return row;
            return nullptr;
        };
        const QString annKey = quorvel::conversation_list::ListEntry::textKey(thread);
        ASSERT_TRUE(testing::pumpUntil([&] { return rowOf(annKey) && rowOf(annKey)->plate(); }));
        quorvel::plates::NameTag *tag = rowOf(annKey)->plate();
        EXPECT_EQ(tag->name(), rowOf(annKey)->props().title);
        EXPECT_EQ(tag->shown(), quorvel::plates::NameTag::Shown::full);
        const auto *kit = stelvane::view::Scope<quorvel::plates::CosmeticsKit>::peek(tag);
        ASSERT_NE(kit, nullptr);
        EXPECT_TRUE(kit->layers);
        // The shader cosmetics' programs: on a context where one can be
        // made, else on the processor; either way an asset loads.
        ASSERT_TRUE(kit->programs);
        const QString ring = QStringLiteral("shaders/decorations/aurora-ring.frag");
        EXPECT_EQ(kit->programs->of(ring), nullptr);
        EXPECT_TRUE(testing::pumpUntil([&] { return kit->programs->of(ring) != nullptr; }));
        // Someone who is no friend wears nothing.
        const qint64 bo = testing::waitFor(core.phone->threadFor({QStringLiteral("@bo")}));
        ASSERT_TRUE(rowOf(quorvel::conversation_list::ListEntry::textKey(bo)));
        EXPECT_EQ(rowOf(quorvel::conversation_list::ListEntry::textKey(bo))->plate(), nullptr);
        // The row follows the friend list: gone as a friend, then back in
        // another plate.
        EXPECT_EQ(tag->plateId(), QStringLiteral("rocket"));
        const std::optional<quorvel::Buddy> held = core.buddies->byAddress(QStringLiteral("@ann"));
        ASSERT_TRUE(held);
        testing::waitFor(core.buddies->remove(*held));
        EXPECT_TRUE(testing::pumpUntil([&] { return rowOf(annKey) && !rowOf(annKey)->plate(); }));
        ann["cx"] = {{"np", "stelvane"}};
        ASSERT_EQ(testing::waitFor(core.buddies->takeFromAccount(stelvane::Json::array({ann}))), 1);
        ASSERT_TRUE(testing::pumpUntil([&] {
            return rowOf(annKey) && rowOf(annKey)->plate() &&
                   rowOf(annKey)->plate()->plateId() == QStringLiteral("stelvane");
        }));

        auto *shell = client->findChild<quorvel::shell::AppShell *>();
        ASSERT_NE(shell, nullptr);
        shell->state()->openThread(thread, {QStringLiteral("@ann")});
        quorvel::plates::NameTag *title = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            return (title = client->findChild<quorvel::plates::NameTag *>(QStringLiteral("thread-title-plate"))) &&
                   title->isVisibleTo(client) && title->width() > 0;
        }));
        EXPECT_FALSE(title->name().isEmpty());
        EXPECT_EQ(title->plateId(), QStringLiteral("stelvane"));
        // The open thread follows the friend list without being opened
        // again: plain while she is no friend, then in her next plate.
        const auto titleTag = [&] {
            return client->findChild<quorvel::plates::NameTag *>(QStringLiteral("thread-title-plate"));
        };
        const std::optional<quorvel::Buddy> again = core.buddies->byAddress(QStringLiteral("@ann"));
        ASSERT_TRUE(again);
        testing::waitFor(core.buddies->remove(*again));
        EXPECT_TRUE(testing::pumpUntil([&] { return titleTag() == nullptr; }));
        ann["cx"] = {{"np", "rocket"}};
        ASSERT_EQ(testing::waitFor(core.buddies->takeFromAccount(stelvane::Json::array({ann}))), 1);
        EXPECT_TRUE(testing::pumpUntil([&] { return titleTag() && titleTag()->plateId() == QStringLiteral("rocket"); }));
        delete client;
    });
}

// Any widget of type T, named name, in the app's windows (drawers stand on
// the root's overlay).
template <typename T>
T *anyWidget(const QString &name = {}) {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (T *found = name.isEmpty() ? top->findChild<T *>() : top->findChild<T *>(name))
            return found;
    return nullptr;
}

// The started console's blend flow, made once at start-up: a blend link in
// a conversation opens its offer, and the circle screen's "Invite a circle"
// opens the invite drawer.
TEST(AdminMain, TheStartedConsolesBlendFlowReachesTheConversationAndTheCircleScreen) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(testing::pumpUntil([&] { return core.circles->started(); }));
        quorvel::BlendInvite invite;
        invite.space = QString(64, u'a');
        invite.key = QString(64, u'b');
        invite.hostOwner = QStringLiteral("02") + QString(64, u'c');
        invite.name = QStringLiteral("Book club");
        const QString words = QStringLiteral("come in: ") + invite.link();
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), words, 1000, "m-1"));
        const qint64 thread = testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        host->shell()->openThread(thread, {QStringLiteral("@ann")});
        ASSERT_TRUE(testing::pumpUntil([&] {
            auto *open = anyWidget<quorvel::kit::SettingsWord>(QStringLiteral("blend-link-card-open"));
            return open && open->isVisible();
        }));
        auto *open = anyWidget<quorvel::kit::SettingsWord>(QStringLiteral("blend-link-card-open"));
        QTest::mouseClick(open->pressable(), Qt::LeftButton);
        ASSERT_TRUE(testing::pumpUntil([&] { return anyWidget<quorvel::BlendOfferList>() != nullptr; }));
        ASSERT_EQ(core.circles->blends()->offers().size(), 1u);
        EXPECT_EQ(core.circles->blends()->offers()[0].invite.name, invite.name);
        EXPECT_FALSE(core.circles->blends()->offers()[0].fresh) << "seen as its drawer opened";
        for (auto *drawer : client->findChildren<quorvel::MembersDrawer *>())
            drawer->close();

        // A circle of the user's with a space open to blend: the space's menu
        // in its circle screen invites a circle.
        quorvel::Circle made;
        made.seed = QString(64, 'e');
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Tea club");
        quorvel::CircleSpace lounge = quorvel::CircleSpace::make(QStringLiteral("Lounge"), 0, quorvel::SpaceKind(quorvel::SpaceKind::Text));
        made.manifest.spaces = {quorvel::SpaceBlend::withBlendHost(lounge, quorvel::BlendHost::fresh())};
        quorvel::CirclesTestAccess::put(*core.circles, made);
        const QString spaceId = lounge.id;
        host->shell()->openCircle(made.seed);
        ASSERT_TRUE(testing::pumpUntil([&] { return anyWidget<quorvel::CircleScreen>() != nullptr; }));
        const quorvel::Circle tea = *core.circles->bySeed(made.seed);
        quorvel::circle_screen::CircleSpaceView view;
        view.space = *tea.space(spaceId);
        view.channel = tea.channelOf(view.space);
        const auto choices = quorvel::circle_screen::circleSpaceMenuChoices(anyWidget<quorvel::CircleScreen>(),
                                                                           host->circleScreens(), tea, view);
        const auto inviting = std::find_if(choices.begin(), choices.end(),
                                           [](const quorvel::kit::Choice &c) { return c.label == "Invite a circle"; });
        ASSERT_NE(inviting, choices.end());
        inviting->action();
        EXPECT_TRUE(testing::pumpUntil([&] { return anyWidget<quorvel::InviteCircleList>() != nullptr; }));
        if (client)
            client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

// A SOCKS5 proxy on loopback that writes down the host of every request
// and refuses it, so that each dial fails at once.
struct WayOutRecorder {
    struct Asked {
        std::unique_ptr<web::DeviceStream> stream;
        std::unique_ptr<quorvel::SocketBytes> bytes;
        std::optional<QCoro::Task<void>> running;
    };
    QTcpServer server;
    std::vector<std::unique_ptr<Asked>> asked;
    QStringList hosts;
    QStringList problems;

    WayOutRecorder() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                auto one = std::make_unique<Asked>();
                one->stream = std::make_unique<web::DeviceStream>(socket);
                one->bytes = std::make_unique<quorvel::SocketBytes>(one->stream.get(), 0);
                one->running = serve(one.get());
                asked.push_back(std::move(one));
            }
        });
    }
    QCoro::Task<void> serve(Asked *one) {
        try {
            auto reading = quorvel::readSocksAsk(one->stream.get(), one->bytes.get());
            const quorvel::SocksAsk ask = co_await std::move(reading);
            hosts << ask.host;
            quorvel::socksAnswer(one->stream.get(), 5);
        } catch (const std::exception &e) {
            problems << QString::fromUtf8(e.what());
        }
    }
};

// Runs a dial to its end, whatever it gives; each one here fails.
template <typename T>
QCoro::Task<void> settledDial(QCoro::Task<T> dial, QStringList *failures) {
    try {
        co_await std::move(dial);
    } catch (const std::exception &e) {
        *failures << QString::fromUtf8(e.what());
    }
}

TEST(AdminMain, EachKindOfDialOfTheStartedConsoleLeavesByTheCoresWayOut) {
    QTemporaryDir dir;
    EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    quorvel::Net::setHomeHub(QStringLiteral("wss://home.example/hub"));
    ClientCore core;
    QWidget window;
    testing::waitFor(adminMain(&window, {}, core));
    auto &net = *core.net;
    ASSERT_TRUE(testing::pumpUntil([&] { return net.started(); }));
    ASSERT_TRUE(core.tunnel);
    EXPECT_EQ(net.wayOut(), core.tunnel.data());
    ASSERT_TRUE(testing::pumpUntil([&] { return quorvel::wallet::ChainRpc::wayOut()() == core.tunnel.data(); }));

    // Tor on, its port the recorder: every dial to a host off this device
    // that the console makes from now on is a request there.
    WayOutRecorder socks;
    core.tunnel->setRunning(quorvel::TunnelWay::tor, socks.server.serverPort());
    QStringList failures;
    std::vector<QCoro::Task<void>> dials;
    dials.push_back(settledDial(net.useRelay(QStringLiteral("wss://check.example/hub")), &failures));
    dials.push_back(settledDial(net.homes()->whois(QStringLiteral("ann"), QStringLiteral("far.example")), &failures));
    dials.push_back(settledDial(quorvel::wallet::ChainRpc::of(quorvel::wallet::WalletChain::monadTestnet()).head(),
                                &failures));
    dials.push_back(settledDial(quorvel::SoulsApi::live(net).receipt(QStringLiteral("r1")), &failures));
    dials.push_back(settledDial(quorvel::relay_host::RemoteRelays::on(net).link()->manage(QString(32, u'a'), QStringLiteral("stats"),
                                                                              nlohmann::ordered_json::object(),
                                                                              QStringLiteral("wss://other.example/hub")),
                                &failures));
    auto *carrier = qobject_cast<quorvel::HubCarrier *>(net.hub());
    ASSERT_NE(carrier, nullptr);
    dials.push_back(settledDial(carrier->dial(QStringLiteral("wss://moved.example/hub")), &failures));
    // The relay check, the direct username ask, the chain and the quintar
    // through the relay in use, a relay asked through another, and the
    // network's own relay link.
    for (const QString &host : {QStringLiteral("check.example"), QStringLiteral("far.example"),
                                QStringLiteral("home.example"), QStringLiteral("other.example"),
                                QStringLiteral("moved.example")})
        EXPECT_TRUE(testing::pumpUntil([&] { return socks.hosts.contains(host); }, 20000))
            << host.toStdString() << " asked: " << socks.hosts.join(u' ').toStdString();
    EXPECT_GE(socks.hosts.count(QStringLiteral("home.example")), 2) << socks.hosts.join(u' ').toStdString();
    EXPECT_TRUE(socks.problems.isEmpty()) << socks.problems.join(u'\n').toStdString();
    for (auto &dial : dials)
        testing::waitFor(std::move(dial), 30000);

    testing::waitFor(std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())->writesFinished());
    testing::waitFor(net.shutdown());
    quorvel::Net::setHomeHub(QString());
    core.scheduled->unlink();
}

TEST(AdminMain, ASnoozedChatWakesAfterARestart) {
    QTemporaryDir dir;
    const QString chat = quorvel::Snoozed::text(7);
    const qint64 wake = QDateTime::currentMSecsSinceEpoch() + 3600'000;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        core.snoozed->snooze(chat, QDateTime::fromMSecsSinceEpoch(wake), QStringLiteral("Ana"));
        EXPECT_TRUE(core.snoozed->hides(chat));
    });
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.snoozed);
        EXPECT_TRUE(core.snoozed->hides(chat));
        EXPECT_EQ(core.snoozed->until(chat), QDateTime::fromMSecsSinceEpoch(wake));
        EXPECT_TRUE(core.snoozed->watching());
        // An hour on, the watch's tick wakes it.
        stelvane::FakeClock clock(wake);
        core.snoozed->wakeDue();
        EXPECT_FALSE(core.snoozed->hides(chat));
        EXPECT_TRUE(core.snoozed->woken(chat));
    });
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        EXPECT_FALSE(core.snoozed->hides(chat));
        EXPECT_TRUE(core.snoozed->woken(chat));
    });
}

TEST(AdminMain, TheNoteToSelfSurvivesARestart) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.notes);
        EXPECT_TRUE(core.notes->ready());
        core.notes->edited(QStringLiteral("# Keys\n\nunder the mat"));
        core.notes->flush();
    });
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        EXPECT_TRUE(core.notes->ready());
        EXPECT_EQ(core.notes->text(), QStringLiteral("# Keys\n\nunder the mat"));
        EXPECT_EQ(core.notes->history().versions().size(), 1u);
    });
}

// Once the user has a username, the console's chats list the notes-to-self
// chat, pinned, before anything is written in it; signed out they do not.
TEST(AdminMain, TheNotesToSelfChatIsListedOnceSignedIn) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        const auto notesListed = [&] {
            const quorvel::ConversationPage page = testing::waitFor(core.phone->conversationsPage());
            int pinned = 0;
            for (const QVariantMap &item : page.items)
                pinned += item.value(QStringLiteral("pinned")).toBool();
            return pinned;
        };
        EXPECT_EQ(notesListed(), 0);
        core.state->set(QStringLiteral("me_username"), QStringLiteral("dev"));
        EXPECT_EQ(notesListed(), 1);
    });
}

// The console's client window opened on the notes-to-self chat: its host,
// the chat's thread and the note page it shows.
struct NotesOpened {
    ClientHost *host = nullptr;
    QPointer<QWidget> client;
    qint64 thread = 0;
    quorvel::NotesScreen *screen = nullptr;
};

void openNotes(ClientCore &core, NotesOpened &out) {
    const QString notesAddress = QString::fromLatin1(quorvel::UsernameChats::kNotes);
    out.thread = testing::waitFor(core.phone->threadFor({notesAddress}));
    out.host = startedHost();
    ASSERT_NE(out.host, nullptr);
    out.client = out.host->open();
    ASSERT_TRUE(out.client && out.host->shell());
    out.host->shell()->openThread(out.thread, {notesAddress});
    ASSERT_TRUE(testing::pumpUntil([&] { return anyWidget<quorvel::NotesScreen>() != nullptr; }));
    out.screen = anyWidget<quorvel::NotesScreen>();
}

// The notes-to-self chat opens as the note's page; what is typed there is
// the note, saved and read back after a restart.
TEST(AdminMain, TheNotesToSelfChatOpensAsTheNotePage) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNotes(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *screen = opened.screen;
        // Versions written on the account's other devices are heard.
        EXPECT_TRUE(core.notes->hearing());
        ASSERT_TRUE(testing::pumpUntil([&] { return screen->isVisible(); }));
        ASSERT_TRUE(screen->page() && screen->page()->editor());
        EXPECT_TRUE(testing::pumpUntil([&] { return !screen->loading(); }));
        EXPECT_FALSE(screen->hasEarlier());
        screen->page()->editor()->setFocus();
        QTest::keyClicks(screen->page()->editor(), QStringLiteral("abc"));
        EXPECT_EQ(screen->page()->editor()->text(), QStringLiteral("abc"));
        // Saved after the delay, into the settings the next start reads.
        EXPECT_TRUE(testing::pumpUntil([&] { return core.notes->history().text() == QStringLiteral("abc"); }, 5000));
        EXPECT_EQ(screen->page()->loadingBar(), nullptr) << "the earlier notes were read";
        // Someone else's chat is still the conversation.
        const std::unique_ptr<QWidget> other(
            opened.host->screens.thread(opened.thread, {"@ann", QString::fromLatin1(quorvel::UsernameChats::kNotes)}, QString()));
        EXPECT_FALSE(qobject_cast<quorvel::NotesScreen *>(other.get()));
    });
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) { EXPECT_EQ(core.notes->text(), QStringLiteral("abc")); });
}

// The note page opened and read, its editor focused with the caret on a line
// of its own after whatever the note held.
void openNoteOnANewLine(ClientCore &core, NotesOpened &out) {
    openNotes(core, out);
    if (::testing::Test::HasFatalFailure())
        return;
    auto *screen = out.screen;
    ASSERT_TRUE(testing::pumpUntil([&] { return screen->isVisible() && !screen->loading(); }));
    auto *editor = screen->page()->editor();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
}

// The note page the console opens plays the feel of editing: a list item
// continued by Enter is one tick.
TEST(AdminMain, TheNotePageFeelsAContinuedListItem) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        QTest::keyClicks(editor, QStringLiteral("- a"));
        const QString before = editor->text();
        // "- " starting the list was felt too; pulses keep 28 ms apart.
        QTest::qWait(40);
        int felt = 0;
        const int listener = brisomar::addFeedbackListener([&](const brisomar::FeedbackEvent &) { ++felt; });
        QTest::keyClick(editor, Qt::Key_Return);
        brisomar::removeFeedbackListener(listener);
        EXPECT_EQ(editor->text(), before + QStringLiteral("\n- "));
        EXPECT_EQ(felt, 1);
    });
}

// A formula typed in the note page the console opens is drawn once the caret
// leaves its line, and shows its source again when the caret comes back.
TEST(AdminMain, TheNotePageDrawsAFormulaOffTheCaretsLine) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        const auto drawn = [&] {
            editor->layoutLines();
            QStringList out;
            for (auto *maths : editor->viewport()->findChildren<stelvane::notes::maths::DrawnMaths *>())
                if (maths->isVisible())
                    out << maths->accessibleName();
            return out;
        };
        QTest::keyClicks(editor, QStringLiteral("area $x^2$"));
        EXPECT_TRUE(drawn().isEmpty());
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(drawn(), QStringList{QStringLiteral("x^2")});
        QTest::keyClick(editor, Qt::Key_Up);
        EXPECT_TRUE(drawn().isEmpty());
    });
}

TEST(AdminMain, TheFilesStoreAndTheFolderSyncStartAndSigningOutForgetsTheSyncs) {
    QTemporaryDir dir;
    const QString admin = dir.filePath("admin");
    aConsoleOn(admin, [&](ClientCore &core) {
        ASSERT_TRUE(core.folderSync);
        ASSERT_TRUE(testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
        EXPECT_TRUE(core.thumbs);
        // The syncs reach their drives through the store: a folder chosen for
        // a files space the spaces service knows asks the space's listing,
        // which no relay answers here.
        ASSERT_TRUE(core.voice);
        const quorvel::VoiceChannel plans = quorvel::VoiceChannel::make(
            QStringLiteral("Plans"), quorvel::SpaceKind(quorvel::SpaceKind::Files),
            stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetKeys::generate().publicKey()));
        core.voice->setCircled({plans});
        const QString work = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("Work"));
        ASSERT_TRUE(QDir().mkpath(work));
        quorvel::FolderSync *space =
            core.folderSync->forSpace(stelvane::crypto::FileSeal::filesRoom(plans.seed), QStringLiteral("Plans"));
        ASSERT_FALSE(space->choose(work));
        ASSERT_TRUE(testing::pumpUntil([&] { return !space->busy() && !space->line().isEmpty(); }, 20000));
        EXPECT_EQ(space->line(), QStringLiteral("Stopped: Plans can't be reached right now."));
        // Choosing counted "folder_synced" into the console's own usage count.
        auto *counted = dynamic_cast<quorvel::QuietAnalytics *>(core.analytics);
        ASSERT_TRUE(counted);
        ASSERT_FALSE(counted->queue().isEmpty());
        const auto record = stelvane::parseJson(counted->queue().constLast());
        ASSERT_TRUE(record);
        EXPECT_EQ((*record)["event"], "folder_synced");
        EXPECT_EQ((*record)["properties"]["with"], "space");
        space->stop();
        // A sync's choice and state as a run leaves them.
        const QString syncs = QDir(admin).filePath(QStringLiteral("folder-sync"));
        ASSERT_TRUE(QDir().mkpath(syncs));
        QFile choice(QDir(syncs).filePath(QStringLiteral("choice.json")));
        ASSERT_TRUE(choice.open(QIODevice::WriteOnly));
        choice.write("{\"folder\":\"/tmp/somewhere\"}");
        choice.close();
        // The store's wipe, as signing out runs it, ends the syncs and their files.
        auto wiping = quorvel::wipeFilesThen(core.files.get(), {});
        testing::waitFor(std::move(wiping), 20000);
        EXPECT_FALSE(QFileInfo::exists(syncs));
    });
}

// A space's folder chosen in an earlier run is taken up again at start-up,
// with no screen of that space open.
TEST(AdminMain, ASpacesFolderSyncChosenEarlierStartsWithTheConsole) {
    QTemporaryDir dir;
    const QString admin = dir.filePath("admin");
    const QString work = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("Synced"));
    ASSERT_TRUE(QDir().mkpath(work));
    const QString id = stelvane::crypto::FileSeal::filesRoom(
        stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::randomBytes(32)));
    const QString syncs = QDir(admin).filePath(QStringLiteral("folder-sync"));
    ASSERT_TRUE(QDir().mkpath(syncs));
    QFile choice(QDir(syncs).filePath(QStringLiteral("space-") + id + QStringLiteral(".json")));
    ASSERT_TRUE(choice.open(QIODevice::WriteOnly));
    choice.write(stelvane::dumpJson(stelvane::Json{{"root", stelvane::toStd(work)}, {"name", "Plans"}}));
    choice.close();
    aConsoleOn(admin, [&](ClientCore &core) {
        ASSERT_TRUE(testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
        ASSERT_TRUE(core.folderSync);
        quorvel::FolderSync *space = core.folderSync->forSpace(id, QStringLiteral("Not this name"));
        ASSERT_TRUE(space->root());
        EXPECT_EQ(*space->root(), *quorvel::FolderSyncEngine::resolve(work));
        EXPECT_EQ(space->driveName(), QStringLiteral("Plans"));
        // Its pass ran: the space is not among those this account knows.
        ASSERT_TRUE(testing::pumpUntil([&] { return !space->busy() && !space->line().isEmpty(); }, 20000));
        EXPECT_EQ(space->line(), QStringLiteral("Stopped: this space isn't on this computer any more."));
    });
}

TEST(AdminMain, MyFilesSendsIntoTheCoresSpacesAndToItsFriends) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
        const quorvel::SendToChatServices s = sendToChatOf(core);
        EXPECT_EQ(s.voice.data(), core.voice.data());
        EXPECT_EQ(s.circles.data(), core.circles.data());
        EXPECT_EQ(s.buddies.data(), core.buddies.data());
        EXPECT_EQ(s.store.get(), core.files.get());
        ASSERT_TRUE(s.mineKey && s.sendText && s.lastRefusal && s.ownNetwork);
        EXPECT_TRUE(s.ownNetwork()); // the console runs its own friends
        const quorvel::VoiceChannel plans = quorvel::VoiceChannel::make(
            QStringLiteral("Plans"), quorvel::SpaceKind(quorvel::SpaceKind::Text),
            stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetKeys::generate().publicKey()));
        core.voice->setCircled({plans});
        bool offered = false;
        for (const quorvel::VoiceChannel &v : quorvel::send_to_chat::chatsForFiles(s))
            offered = offered || v.seed == plans.seed;
        EXPECT_TRUE(offered);
    });
}

TEST(AdminMain, ShareLinksStandOnTheCoresServicesAndKeepTheirKeysInThePhoneLink) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
        ASSERT_TRUE(core.deals);
        const quorvel::FilesScreenServices s = filesScreensOf(core, core.state);
        EXPECT_EQ(s.deals.rooms.data(), core.deals.get());
        EXPECT_EQ(s.store.data(), core.files.get());
        // Its Upload picks with the desktop's file dialog, Open uses the system's program.
        EXPECT_TRUE(s.platform.pickFiles && s.platform.run);
        // Appearance opens a look file with the same dialog.
        ASSERT_TRUE(core.client);
        EXPECT_TRUE(bool(core.client->settings()->services().files.pickFiles));
        ASSERT_TRUE(bool(s.deals.myName));
        // A link's key goes into the phone link's "deal_links" secret.
        quorvel::deal_fakes::FakeShareService service;
        auto signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
        quorvel::SpaceFile f;
        f.id = QString(32, QLatin1Char('1'));
        f.name = QStringLiteral("a.pdf");
        quorvel::DealManifest m;
        m.files = {f};
        const quorvel::DealLink made = testing::waitFor(core.deals->make(service.filesBase(), quorvel::DealLife::day, m,
                                                                         signer, QStringLiteral("r"), QStringLiteral("t")));
        const std::optional<QString> kept = testing::waitFor(core.phone->secretRead(QStringLiteral("deal_links")));
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->contains(made.id)) << kept->toStdString();
        // A second start reads them back: the link is listed again.
        quorvel::DealRooms again(core.dealVault.get());
        EXPECT_EQ(testing::waitFor(again.refresh(service.filesBase(), signer)).size(), 1u);
    });
}

TEST(AdminMain, ACopiedFolderUnderAnotherHomeKeepsItsIdentity) {
    QTemporaryDir dir;
    QString first;
    {
        EnvScope home("HOME", dir.filePath("home-one").toUtf8());
        EnvScope data("XDG_DATA_HOME", dir.filePath("home-one/.local/share").toUtf8());
        first = identityOfAConsoleOn(dir.filePath("admin"));
    }
    ASSERT_FALSE(first.isEmpty());
    // Everything that holds keys or messages is the user's alone.
    for (const char *sub : {"", "/account", "/keys", "/kept"}) {
        if (!QFileInfo::exists(dir.filePath("admin") + sub))
            continue;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("admin") + sub).constData(), &st), 0) << sub;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << sub;
    }
    ASSERT_EQ(QProcess::execute("cp", {"-a", dir.filePath("admin"), dir.filePath("copy")}), 0);
    EnvScope home("HOME", dir.filePath("home-two").toUtf8());
    EnvScope data("XDG_DATA_HOME", dir.filePath("home-two/.local/share").toUtf8());
    EXPECT_EQ(identityOfAConsoleOn(dir.filePath("copy")), first);
}

TEST(AdminMain, AnIdentityItCannotOpenIsKeptUnlessTheUserSaysOtherwise) {
    QTemporaryDir dir;
    EnvScope home("HOME", dir.filePath("home").toUtf8());
    EnvScope data("XDG_DATA_HOME", dir.filePath("home/.local/share").toUtf8());
    ASSERT_FALSE(identityOfAConsoleOn(dir.filePath("admin")).isEmpty());
    // The folder comes without the key that sealed it.
    ASSERT_TRUE(QDir(dir.filePath("admin/keys")).removeRecursively());
    const QByteArray sealed = testing::readFile(dir.filePath("admin/account/identity.key"));
    EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    QWidget window;
    auto starting = adminMain(&window, {});
    IdentityQuestion *question = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] { return (question = window.findChild<IdentityQuestion *>()) != nullptr; }));
    EXPECT_TRUE(window.isVisible()); // asked in the window
    question->findChild<QPushButton *>("admin-identity-keep")->click();
    EXPECT_THROW(testing::waitFor(std::move(starting)), quorvel::IdentityKept);
    EXPECT_EQ(testing::readFile(dir.filePath("admin/account/identity.key")), sealed);
    EXPECT_TRUE(QDir(dir.filePath("admin/account")).entryList({"identity.key.*"}).isEmpty());
}

// A relay address that cannot be dialled, stored by an earlier version or by
// hand, is set aside at start: the console opens on the default relay, says
// so in the window and keeps running through the signed-in account's check.
struct SetAsideCase {
    const char *stored;
    bool setAside;
};

// One start of the console per process: the network and the phone link are
// still the process's own.
class AdminMainSetAside : public ::testing::TestWithParam<SetAsideCase> {};

TEST_P(AdminMainSetAside, AStoredRelayAddressThatCannotBeDialledIsSetAside) {
    const SetAsideCase &c = GetParam();
    const bool first = QString::fromUtf8(c.stored) == QLatin1String("ws:///hub");
    const QString home = QStringLiteral("ws://127.0.0.1:9/hub");
    {
        SCOPED_TRACE(c.stored);
        QTemporaryDir dir;
        EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
        quorvel::Net::setHomeHub(home);
        // Signed in: the account checks itself with the relay at start.
        nlohmann::ordered_json state;
        state["prefs"]["net_hub"] = c.stored;
        state["prefs"]["acct_address"] = "0x52908400098527886E0F7030069857D2E4169EE7";
        state["prefs"]["me_username"] = "hiker";
        ASSERT_TRUE(QDir().mkpath(dir.filePath("admin/account")));
        ASSERT_TRUE(testing::writeFile(dir.filePath("admin/account/standalone.json"),
                                       QByteArray::fromStdString(state.dump())));
        ClientCore core;
        QWidget window;
        testing::waitFor(adminMain(&window, {}, core));
        auto &net = *core.net;
        ASSERT_TRUE(testing::pumpUntil([&] { return net.started(); }));
        EXPECT_TRUE(testing::pumpUntil([&] { return core.account && core.account->started(); }));
        EXPECT_EQ(net.hubUrl(), home);
        EXPECT_EQ(net.hubSetAside().has_value(), c.setAside);
        EXPECT_EQ(net.state()->choice("net_hub", "x"), QString()); // the default from now on
        EXPECT_EQ(net.state()->choice("net_hub_set_aside", QString()), c.setAside ? QString(c.stored) : QString());
        // Said in the window, where the user is.
        auto toastSaying = [&] {
            for (auto *t : window.findChildren<brisomar::BrisomarToast *>())
                if (t->message()->text().contains(QString::fromUtf8(c.stored)) &&
                    t->message()->text().contains("set aside"))
                    return true;
            return false;
        };
        if (c.setAside) {
            EXPECT_TRUE(testing::pumpUntil(toastSaying));
            if (first) {
                window.resize(1100, 720);
                EXPECT_TRUE(testing::staysFalse([] { return false; }, 800)); // the toast has risen
                view::saveScreenshot(&window, QStringLiteral("start-relay-set-aside"));
            }
        } else {
            EXPECT_TRUE(testing::staysFalse([&] { return !window.findChildren<brisomar::BrisomarToast *>().isEmpty(); }));
        }
        // It keeps running while the account's check waits for a relay.
        EXPECT_TRUE(testing::staysFalse([&] { return !window.isVisible(); }, 3000));
        EXPECT_NE(window.findChild<QWidget *>("admin-root"), nullptr);
        testing::waitFor(net.shutdown());
        quorvel::Net::setHomeHub(QString());
        core.scheduled->unlink();
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, AdminMainSetAside,
                         ::testing::Values(SetAsideCase{"ws:///hub", true}, SetAsideCase{"not a url", true},
                                           SetAsideCase{"wss://", true},
                                           SetAsideCase{"", false})); // the stored form of "the default relay"

TEST(AdminMain, AFailedStepStopsStartUpWithASentence) {
    QTemporaryDir dir;
    testing::writeFile(dir.filePath("file"), "x");
    EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("file/admin").toUtf8());
    QWidget window;
    EXPECT_THROW(testing::waitFor(adminMain(&window, {})), UserError);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace stelvane::admin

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
        testing::waitFor(core.phone->secretKeep(QStringLiteral("claude_key_desk"), QStringLiteral(" sk-from-store ")));
        EXPECT_EQ(testing::waitFor(core.claude->readKey()), QStringLiteral("sk-from-store"));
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
        testing::waitFor(core.claudeFixer->keep(QStringLiteral("c1"), setup));
        const auto kept = testing::waitFor(core.phone->secretRead(QStringLiteral("claude_fix_c1")));
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->contains(QStringLiteral("\"budget\":25.0")));
    });
}

TEST(AdminMainInbox, TheClaudePluginStartsThisComputersRunnerWithTheChatsFiles) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.claude && core.claudeFiles && core.plugins && core.pluginStore);
        testing::waitFor(core.phone->secretKeep(QStringLiteral("claude_key_desk"), QStringLiteral("sk-desk")));
        const auto plugin = core.plugins->byId(QStringLiteral("claude"));
        ASSERT_TRUE(plugin);
        core.plugins->setOn(*plugin, *core.pluginStore, true);
        ASSERT_TRUE(testing::pumpUntil([&] { return core.claude->runner() && core.claude->runner()->started(); }));
        // With its key read, this computer says it is ready to the account's other devices.
        ASSERT_TRUE(testing::pumpUntil([&] { return core.claude->dm().ready(); }));
        const QString name = core.net->deviceId().isEmpty() ? QHostInfo::localHostName() : core.net->deviceId();
        EXPECT_EQ(core.claude->dm().readyComputers(), QStringList{name});
        // Files to and from tasks go into the account's own space; without an
        // account on this device nothing is read.
        try {
            testing::waitFor(core.claudeFiles->put({dir.filePath(QStringLiteral("nothing-here.png"))}));
            ADD_FAILURE() << "put without an account";
        } catch (const quorvel::ClaudeFilesError &e) {
            EXPECT_EQ(e.sentence().toStdString(), "pictures and files to Claude need a Stelvane account on this device");
        }
        // Switched off, the runner stops and this computer withdraws.
        core.plugins->setOn(*plugin, *core.pluginStore, false);
        ASSERT_TRUE(testing::pumpUntil([&] { return !core.claude->runner(); }));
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
        ASSERT_TRUE(testing::pumpUntil([&] { return listed->ready(); }));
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
        EXPECT_TRUE(testing::pumpUntil([&] { return !listed->ready(); }));
    });
}

TEST(AdminMainInbox, TheCircleAnswererKeepsItsKeysAndDeviceInThePhoneLinksSecrets) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.claudeHost);
        // Answers go through Claude's own carrier and rooms, made with the answerer.
        ASSERT_TRUE(core.claudeRooms);
        EXPECT_FALSE(core.claudeRooms->carrier()); // dialled only for a first answer
        testing::waitFor(core.phone->secretKeep(QStringLiteral("claude_key_s1"), QStringLiteral(" sk-circle ")));
        EXPECT_EQ(testing::waitFor(core.claudeHost->keyFor(QStringLiteral("s1"))), QStringLiteral("sk-circle"));
        const QString device = testing::waitFor(core.claudeHost->deviceId());
        EXPECT_EQ(device.size(), 32);
        EXPECT_EQ(testing::waitFor(core.phone->secretRead(QStringLiteral("claude_device"))), device);
        // The Claude plug-in is among the circle plug-ins.
        ASSERT_TRUE(core.plugins);
        const auto plugin = core.plugins->byId(QStringLiteral("claude"));
        ASSERT_TRUE(plugin);
        EXPECT_TRUE(core.plugins->circlePlugins().contains(plugin));
        // No local AI answers here: asked once, then never again.
        ASSERT_TRUE(core.localAi && core.qwen);
        EXPECT_EQ(testing::waitFor(core.localAi->status()), QStringLiteral("unavailable"));
        EXPECT_EQ(core.localAi->available(), false);
        EXPECT_EQ(core.qwen->state(), quorvel::QwenState::unsupported);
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
        testing::waitFor(core.inbox->enable(instagram));
        EXPECT_EQ(instagram->state(), quorvel::InboxState::unavailable);
        EXPECT_EQ(instagram->error(), QStringLiteral("The Instagram helper isn't in this build."));
        EXPECT_EQ(core.state->choice(QStringLiteral("inbox_on_instagram"), {}), QStringLiteral("on"));

        const QString slackHelpers = QDir(core.helpers->root()).filePath(QStringLiteral("slack/abc"));
        ASSERT_TRUE(QDir().mkpath(slackHelpers));
        testing::waitFor(core.inbox->disable(core.inbox->named(QStringLiteral("slack"))));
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
        EXPECT_TRUE(testing::pumpUntil([&] { return instagram->error().has_value(); }));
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

TEST(AdminMainInbox, ScheduledInboxTextsAndTheWipeReachTheNetworks) {
    QTemporaryDir dir;
    const QString admin = dir.filePath("admin");
    aConsoleOn(admin, [&](ClientCore &core) {
        ASSERT_TRUE(core.scheduled && core.account && core.inbox);
        const auto route = core.scheduled->routes().inbox;
        ASSERT_TRUE(route);
        // Not sent is not reported as sent: the text waits for another try.
        EXPECT_FALSE(testing::waitFor(route(QStringLiteral("discord:c1"), QStringLiteral("hi"))));
        EXPECT_FALSE(testing::waitFor(route(QStringLiteral("nowhere:c1"), QStringLiteral("hi"))));

        const QString session = QDir(admin).filePath(QStringLiteral("slack/session.json"));
        ASSERT_TRUE(QDir().mkpath(QDir(admin).filePath(QStringLiteral("slack"))));
        QFile f(session);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("stelvane-sealed-1\n");
        f.close();
        const auto wipeMore = core.account->profiles.lists.wipeMore;
        ASSERT_TRUE(wipeMore);
        testing::waitFor(wipeMore());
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
        testing::waitFor(core.inbox->enable(telegram));
        EXPECT_EQ(telegram->state(), quorvel::InboxState::unavailable);
        // Without a kept session the HTTP networks wait, signed out, and ask nothing.
        for (const char *net : {"bluesky", "mastodon"}) {
            quorvel::InboxNetwork *n = core.inbox->named(QString::fromLatin1(net));
            ASSERT_TRUE(n);
            testing::waitFor(core.inbox->enable(n));
            EXPECT_EQ(n->state(), quorvel::InboxState::signedOut) << net;
            EXPECT_FALSE(n->error().has_value()) << net;
        }
        EXPECT_LT(order.indexOf(QStringLiteral("signal")), order.indexOf(QStringLiteral("messenger")));

        auto *signal = qobject_cast<quorvel::Signal *>(core.inbox->named(QStringLiteral("signal")));
        ASSERT_TRUE(signal);
        EXPECT_EQ(signal->folder(), QDir(admin).filePath(QStringLiteral("signal")));
        // No helper lies beside this program and none is pinned.
        testing::waitFor(core.inbox->enable(signal));
        EXPECT_EQ(signal->state(), quorvel::InboxState::unavailable);
        EXPECT_EQ(signal->error(), QStringLiteral("The Signal helper isn't in this build."));
        EXPECT_TRUE(signal->chats().isEmpty());

        auto *whatsApp = qobject_cast<quorvel::WhatsApp *>(core.inbox->named(QStringLiteral("whatsapp")));
        ASSERT_TRUE(whatsApp);
        EXPECT_EQ(order.indexOf(QStringLiteral("whatsapp")), order.indexOf(QStringLiteral("signal")) + 1);
        EXPECT_EQ(whatsApp->folder(), QDir(admin).filePath(QStringLiteral("whatsapp")));
        testing::waitFor(core.inbox->enable(whatsApp));
        EXPECT_EQ(whatsApp->error(), QStringLiteral("The WhatsApp helper isn't in this build."));

        auto *matrix = qobject_cast<quorvel::Matrix *>(core.inbox->named(QStringLiteral("matrix")));
        ASSERT_TRUE(matrix);
        EXPECT_EQ(order.indexOf(QStringLiteral("matrix")), order.indexOf(QStringLiteral("whatsapp")) + 1);
        EXPECT_EQ(matrix->folder(), QDir(admin).filePath(QStringLiteral("matrix")));
        // The stand-in helper beside this program starts sealed with a kept key.
        testing::waitFor(core.inbox->enable(matrix));
        EXPECT_EQ(matrix->state(), quorvel::InboxState::signedOut);
        const auto key = testing::waitFor(core.phone->secretRead(QStringLiteral("helper_seal_matrix")));
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->size(), 44);
        sealed = *key;

        quorvel::InboxNetwork *teams = core.inbox->named(QStringLiteral("teams"));
        ASSERT_TRUE(teams);
        EXPECT_EQ(order.indexOf(QStringLiteral("teams")), order.indexOf(QStringLiteral("matrix")) + 1);
        testing::waitFor(core.inbox->enable(teams));
        EXPECT_EQ(teams->state(), quorvel::InboxState::unavailable);
        EXPECT_EQ(teams->error(), QStringLiteral("This build has no Microsoft app id yet, so Teams can't sign in here."));

        quorvel::InboxNetwork *google = core.inbox->named(QStringLiteral("googlechat"));
        ASSERT_TRUE(google);
        EXPECT_EQ(order.indexOf(QStringLiteral("googlechat")), order.indexOf(QStringLiteral("teams")) + 1);
        testing::waitFor(core.inbox->enable(google));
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
        EXPECT_TRUE(testing::pumpUntil([&] {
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
        EXPECT_EQ(testing::waitFor(core.scribe->available()), model);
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
        EXPECT_TRUE(testing::pumpUntil([&] { return client->findChild<quorvel::recordings::RecordingsScreen *>() != nullptr; }));
    });
}

// A call recording kept in a files space, here on this device, opens in the
// core's mixer from the files screens that start-up hands out.
TEST(AdminMain, ACallRecordingInAFilesSpaceOpensInTheCoresMixer) {
    namespace record = stelvane::voice::record;
    record::TrackPlayer::setSink("fakesink sync=true");
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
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
        quorvel::openSpaceFile(shell, space, f, s);
        ASSERT_TRUE(testing::pumpUntil(
            [&] { return client->findChild<quorvel::recordings::RecordingPlaybackDrawer *>() != nullptr; }, 20000));
        EXPECT_FALSE(client->findChild<quorvel::recordings::VideoScreen *>()) << "a recording opens in the mixer, not the player";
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
        ASSERT_TRUE(testing::pumpUntil([&] { return core.files != nullptr; }));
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

// The circle's members drawer marks names on the core's verified numbers,
// as a space's members list does.
TEST(AdminMain, TheCircleMembersDrawerMarksNamesOnTheCoresVerifiedNumbers) {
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
        EXPECT_THROW(testing::waitFor(stelvane::voice::PlatformChannels::invoke(quorvel::ChannelSink::channel,
                                                                                QStringLiteral("nothing"))),
                     stelvane::voice::PlatformFailure)
            << "a native side answers, and refuses what it doesn't know";
        // The voice effects' native side answers on its channel and stands
        // on the microphone of every call the spaces service opens.
        ASSERT_TRUE(core.voiceFxHost);
        EXPECT_EQ(core.voice->devices()->voiceFx, core.voiceFxHost);
        const QVariant offered = testing::waitFor(
            stelvane::voice::PlatformChannels::invoke(stelvane::voice::VoiceFx::channel, QStringLiteral("modes")));
        EXPECT_TRUE(offered.toStringList().contains(QStringLiteral("live")));
        EXPECT_FALSE(testing::waitFor(stelvane::voice::VoiceFx::effect(QStringLiteral("shouting"))));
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
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"),
                                               QStringLiteral("Your code is 482913, call 415-555-0134 or see https://example.org/a"),
                                               1000, "m-1"));
        const qint64 thread = testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget window;
        window.resize(480, 720);
        auto *screen = qobject_cast<quorvel::ThreadScreen *>(host->screens.thread(thread, {"@ann"}, QString()));
        ASSERT_NE(screen, nullptr);
        screen->setParent(&window);
        screen->resize(480, 720);
        window.show();
        ASSERT_TRUE(testing::pumpUntil([&] { return !screen->state().loading(); }));
        ASSERT_TRUE(testing::pumpUntil([&] { return screen->findChild<quorvel::plugin_cards::ActionChips *>() != nullptr; }));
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
        EXPECT_TRUE(testing::pumpUntil([&] { return !screen->findChild<quorvel::plugin_cards::SmartReplyChips *>(); }))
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

// What the started console reaches on its own services: a backup carries
// the circles the device is in to a fresh folder, signing out leaves no
// circle key behind, a friend's chat settings open the safety sheet, the
// profile's settings hold the vouches and the VPN page reads the started VPN.

#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/haptics/haptics.h"
#include "quorvel_screens/settings/words.h"
#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/friends/vouches.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/conversation/thread_state.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/safety_number.h"
#include "quorvel_screens/friends/safety_sheet.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_messaging/vpn/vpn.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circles.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/net_crypto.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QDirIterator>
#include <QTest>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

// A circle signed by its owner, as an invitation hands it over.
quorvel::Circle aCircleBy(const std::shared_ptr<stelvane::crypto::NetSigner> &owner, const QString &name) {
    const QString ownerKey = NetCrypto::hex(owner->publicKey());
    const QString seed = NetCrypto::hex(NetCrypto::randomBytes(32));
    const auto manifest = quorvel::CircleManifest::make({.name = name, .owner = ownerKey, .version = 1,
                                                         .spaces = {quorvel::CircleSpace::make(
                                                             QStringLiteral("General"), 0,
                                                             quorvel::SpaceKind(quorvel::SpaceKind::Text))}});
    quorvel::Circle c;
    c.seed = seed;
    c.owner = ownerKey;
    c.manifest = stelvane::testing::waitFor(manifest.signedBy(
        owner->id(), owner->publicKey(), [owner](QByteArray b) { return owner->sign(std::move(b)); }));
    return c;
}

bool circlesStarted(ClientCore &core) {
    return stelvane::testing::pumpUntil([&] { return core.circles->started() && core.circles->keys(); }) &&
           stelvane::testing::pumpUntil([&] { return core.account->started(); });
}

QString keptSecret(ClientCore &core, const QString &name) {
    return stelvane::testing::waitFor(core.phone->secretRead(name)).value_or(QString());
}

// Every file of the folder, as bytes.
QByteArray everyFileIn(const QString &folder) {
    QByteArray all;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

TEST(StartedReach, ABackupBringsTwoJoinedCirclesToAFreshFolderAndSigningOutLeavesNoCircleKey) {
    QTemporaryDir dir;
    const auto friendSigner = std::make_shared<stelvane::crypto::KeysSigner>(NetKeys::generate());
    stelvane::crypto::AccountBackup backup{QString(), QStringList()};
    QString tea, chess;
    QByteArray key;
    aConsoleOn(dir.filePath("a"), [&](ClientCore &core) {
        ASSERT_TRUE(circlesStarted(core));
        auto me = core.circles->currentSigner();
        ASSERT_TRUE(me);
        // One circle a friend made, and one this account made on another device.
        tea = core.circles->join(aCircleBy(friendSigner, QStringLiteral("Tea club"))).seed;
        chess = core.circles->join(aCircleBy(me, QStringLiteral("Chess"))).seed;
        const quorvel::Circle held = *core.circles->bySeed(chess);
        ASSERT_TRUE(stelvane::testing::waitFor(core.circles->keys()->rotate(held, me, {})).has_value());
        const auto epoch = core.circles->keys()->current(chess);
        ASSERT_TRUE(epoch.has_value());
        key = core.circles->keys()->keyOf(chess, *epoch).value_or(QByteArray());
        ASSERT_FALSE(key.isEmpty());
        EXPECT_TRUE(keptSecret(core, QStringLiteral("circle_keys")).contains(chess));

        backup = stelvane::testing::waitFor(core.account->profiles.fill(backup));
        QStringList carried;
        for (const auto &c : backup.circles())
            carried << QString::fromStdString(c.value("s", std::string()));
        EXPECT_EQ(carried, (QStringList{tea, chess}));

        // Signing out ends with a restart; here it only counts.
        int restarts = 0;
        std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())
            ->setRestart([&restarts]() -> QCoro::Task<bool> {
                ++restarts;
                co_return true;
            });
        EXPECT_TRUE(stelvane::testing::waitFor(core.account->signOut(false)));
        EXPECT_EQ(restarts, 1);
        EXPECT_FALSE(core.circles->keys()->current(chess).has_value());
        EXPECT_FALSE(core.circles->keys()->keyOf(chess, *epoch).has_value());
        EXPECT_TRUE(core.circles->circles().empty());
        for (const char *name : {"circle_keys", "circles", "circle_invites"}) {
            const QString kept = keptSecret(core, QString::fromLatin1(name));
            EXPECT_FALSE(kept.contains(chess)) << name;
            EXPECT_FALSE(kept.contains(tea)) << name;
            EXPECT_FALSE(kept.contains(QString::fromLatin1(key.toHex()))) << name;
            EXPECT_FALSE(kept.contains(QString::fromLatin1(key.toBase64()))) << name;
        }
    });
    // Nothing in the folder names the circles or their key in the clear.
    const QByteArray files = everyFileIn(dir.filePath("a"));
    EXPECT_FALSE(files.contains(tea.toLatin1()));
    EXPECT_FALSE(files.contains(chess.toLatin1()));
    EXPECT_FALSE(files.contains(key));
    EXPECT_FALSE(files.contains(key.toHex()));
    EXPECT_FALSE(files.contains(key.toBase64()));

    // Signing in on a fresh folder applies the backup, then starts again.
    aConsoleOn(dir.filePath("b"), [&](ClientCore &core) {
        ASSERT_TRUE(circlesStarted(core));
        stelvane::testing::waitFor(core.account->profiles.apply(backup));
    });
    aConsoleOn(dir.filePath("b"), [&](ClientCore &core) {
        ASSERT_TRUE(circlesStarted(core));
        EXPECT_TRUE(core.circles->bySeed(tea));
        EXPECT_TRUE(core.circles->bySeed(chess));
        EXPECT_EQ(core.circles->circles().size(), 2u);
    });
}

// Ann becomes a friend from the account's list, and her chat's settings
// page, made by the client's own factory, stands in the client's window.
QWidget *openFriendsChatSettings(ClientCore &core, QWidget *&page, const NetKeys &ann = NetKeys::generate()) {
    page = nullptr;
    if (!stelvane::testing::pumpUntil([&] { return core.buddies->loaded() && core.buddies->own(); }))
        return nullptr;
    stelvane::Json record{{"u", "ann"}, {"i", ann.id().toStdString()},
                          {"k", ann.publicKey().toBase64().toStdString()}, {"n", "Ann"}, {"s", "yes"}, {"a", 1}};
    if (!core.buddies->standingFor(QStringLiteral("@ann")))
        core.account->profiles.lists.takeFriends({record});
    if (!core.client)
        return nullptr;
    QWidget *client = core.client->open();
    if (client->width() < 900)
        client->resize(1100, 900);
    const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
    std::unique_ptr<QWidget> screen(core.client->screens.thread(thread, {"@ann"}, QString()));
    auto *thread_ = qobject_cast<quorvel::ThreadScreen *>(screen.get());
    if (!thread_ || !thread_->state().services().settingsPage)
        return nullptr;
    page = thread_->state().services().settingsPage(thread, thread_->people());
    // On the root's navigator, as the thread header's settings button opens it.
    auto *root = qobject_cast<RovorirAdezizariApp *>(client);
    if (!root || !root->navigator())
        return nullptr;
    root->navigator()->push(page);
    return client;
}

// A friend's chat settings: its "Safety number" row opens the friend's
// safety sheet with the 60 digits both sides compare.
TEST(StartedReach, AFriendsChatSettingsOpenTheSafetySheet) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const NetKeys ann = NetKeys::generate();
        QWidget *page = nullptr;
        QWidget *client = openFriendsChatSettings(core, page, ann);
        ASSERT_TRUE(client && page);
        quorvel::kit::SettingRow *row = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            row = page->findChild<quorvel::kit::SettingRow *>(QStringLiteral("chat-safety-number"));
            return row && row->pressable() && row->isVisible();
        }));
        row->row().onPress();
        quorvel::FriendSafetyNumber *panel = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            panel = client->findChild<quorvel::FriendSafetyNumber *>();
            return panel && panel->isVisible();
        }));
        EXPECT_EQ(panel->number().size(), 60);
        // Ann's side, with the two keys the other way round, gets the same digits.
        const auto own = core.buddies->own();
        ASSERT_TRUE(own.has_value());
        EXPECT_EQ(panel->number(), quorvel::SafetyNumber::of(ann.id(), QString::fromLatin1(ann.publicKey().toBase64()),
                                                             own->id, own->key));
        delete page;
    });
}

// The profile's settings hold the vouches: nobody vouches yet, and the
// switch hides the held vouches from friends on the started friend list.
TEST(StartedReach, TheProfileSettingsHoldTheVouchesAndTheirSwitchHidesThem) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 900);
        core.client->shell()->settings(QStringLiteral("profile"));
        QWidget *section = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            section = client->findChild<QWidget *>(QStringLiteral("vouches-section"));
            return section && section->isVisible();
        }));
        auto *mine = section->findChild<quorvel::kit::SettingRow *>(QStringLiteral("vouches-mine"));
        ASSERT_TRUE(mine);
        EXPECT_EQ(mine->row().title, QStringLiteral("No friends vouch for you yet"));
        auto *show = section->findChild<brisomar::BrisomarSwitch *>(QStringLiteral("vouches-show"));
        ASSERT_TRUE(show);
        EXPECT_TRUE(show->value());
        ASSERT_FALSE(core.buddies->vouches().hidden());
        QTest::mouseClick(show, Qt::LeftButton, {}, show->rect().center());
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return core.buddies->vouches().hidden(); }));
    });
}

// The profile's settings list the identity-proof networks; a network's row
// opens its watch list, with the handles watched for there.
TEST(StartedReach, TheProfileSettingsOpenEachNetworksWatchList) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client && core.me);
        EXPECT_EQ(core.me->addWatch(QStringLiteral("telegram"), {QStringLiteral("ann_t"), QStringLiteral("bo_t")}), 2);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 900);
        core.client->shell()->settings(QStringLiteral("profile"));
        quorvel::kit::SettingRow *row = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            row = client->findChild<quorvel::kit::SettingRow *>(QStringLiteral("profile-watch-telegram"));
            return row && row->isVisible();
        }));
        EXPECT_EQ(row->row().subtitle, QStringLiteral("2 handles watched for"));
        ASSERT_TRUE(row->pressable());
        QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
        QWidget *list = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            list = client->findChild<QWidget *>(QStringLiteral("watch-list"));
            return list && list->isVisible();
        }));
        QStringList titles;
        for (const auto *r : list->findChildren<quorvel::kit::SettingRow *>())
            titles << r->row().title;
        EXPECT_TRUE(titles.contains(QStringLiteral("@ann_t"))) << titles.join(u' ').toStdString();
        EXPECT_TRUE(titles.contains(QStringLiteral("@bo_t")));
    });
}

// The VPN page reads the VPN the start made; without the core library's
// tunnel it says so and offers no switch.
TEST(StartedReach, TheVpnPageReadsTheStartedVpn) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.wallet);
        quorvel::Vpn *vpn = core.wallet->findChild<quorvel::Vpn *>();
        ASSERT_TRUE(vpn);
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 900);
        core.client->shell()->settings(QStringLiteral("vpn"));
        QLabel *title = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            title = client->findChild<QLabel *>(QStringLiteral("vpn-title"));
            return title && title->isVisible();
        }));
        auto *status = client->findChild<QLabel *>(QStringLiteral("vpn-status"));
        ASSERT_TRUE(status);
        const bool offered = vpn->offered();
        EXPECT_EQ(client->findChild<QWidget *>(QStringLiteral("vpn-switch")) != nullptr, offered);
        if (!offered) {
            EXPECT_EQ(title->text(), QStringLiteral("Coming soon"));
            EXPECT_EQ(status->text(), QStringLiteral("The VPN is coming soon on this device."));
        } else {
            EXPECT_EQ(title->text(), QStringLiteral("VPN off"));
        }
    });
}

// The client's window lays out in the direction of the interface's words,
// and taps are felt while it stands.
TEST(StartedReach, TheClientRootFollowsTheWordsDirectionAndFeelsTaps) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        EXPECT_TRUE(client->findChild<brisomar::HapticsProvider *>());
        EXPECT_TRUE(brisomar::haptics::motorOn());
        // English words: left to right. (The console ships no table of a
        // right-to-left language, so choosing one falls back to English.)
        EXPECT_EQ(client->layoutDirection(), Qt::LeftToRight);
        core.state->set(QStringLiteral("language"), QStringLiteral("he"));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return client->layoutDirection() == Qt::LeftToRight; }));
    });
}

// The pictures of the pages reached above, through the started console's
// client window: light and dark, at 2x, at 150 % text and right to left.
TEST(StartedReachGallery, VouchesVpnAndSafetySheetInEveryLook) {
    struct Look {
        const char *name;
        const char *theme;
        double ratio;
        int text;
        bool rtl;
    };
    const Look looks[] = {{"light", "light", 1, 100, false},
                          {"dark-2x", "dark", 2, 100, false},
                          {"light-150", "light", 1, 150, false},
                          {"dark-rtl", "dark", 1, 100, true}};
    for (const Look &look : looks) {
        const QSize size(1100, 1000);
        brisomar::ViewData view;
        view.pixelRatio = look.ratio;
        view.size = QSizeF(size);
        brisomar::BrisomarTheme::setViewDataSource([&view](const QWidget *) { return view; });
        QTemporaryDir dir;
        aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
            core.state->setTheme(QString::fromUtf8(look.theme));
            core.state->setTextPercent(look.text);
            ASSERT_TRUE(core.client);
            QWidget *client = core.client->open();
            client->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            client->resize(size);
            client->show();
            const auto save = [&](const QString &name) {
                QImage shot(size * look.ratio, QImage::Format_ARGB32_Premultiplied);
                shot.setDevicePixelRatio(look.ratio);
                shot.fill(Qt::transparent);
                client->render(&shot);
                stelvane::testing::saveShot(shot, name + u'-' + QString::fromLatin1(look.name), client);
            };
            const auto shown = [&](const char *key) {
                return stelvane::testing::pumpUntil([&] {
                    auto *w = client->findChild<QWidget *>(QString::fromLatin1(key));
                    return w && w->isVisible();
                });
            };
            core.client->shell()->settings(QStringLiteral("profile"));
            ASSERT_TRUE(shown("vouches-section"));
            // The vouches stand below the look: the page is scrolled to them.
            if (auto *section = client->findChild<QWidget *>(QStringLiteral("vouches-section")))
                for (QWidget *up = section->parentWidget(); up; up = up->parentWidget())
                    if (auto *area = qobject_cast<QAbstractScrollArea *>(up)) {
                        if (auto *scroll = qobject_cast<QScrollArea *>(area))
                            scroll->ensureWidgetVisible(section, 0, 40);
                        break;
                    }
            stelvane::testing::pumpUntil([] { return false; }, 200);
            save(QStringLiteral("reach-vouches"));
            core.me->addWatch(QStringLiteral("telegram"), {QStringLiteral("ann_t"), QStringLiteral("a_rather_long_handle_of_someone")});
            if (auto *row = client->findChild<quorvel::kit::SettingRow *>(QStringLiteral("profile-watch-telegram"))) {
                QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
                ASSERT_TRUE(shown("watch-list"));
                stelvane::testing::pumpUntil([] { return false; }, 300);
                save(QStringLiteral("reach-watch-list"));
            } else {
                ADD_FAILURE() << "no watch-list row";
            }
            core.client->shell()->settings(QStringLiteral("vpn"));
            ASSERT_TRUE(shown("vpn-title"));
            stelvane::testing::pumpUntil([] { return false; }, 200);
            save(QStringLiteral("reach-vpn"));
            QWidget *page = nullptr;
            ASSERT_TRUE(openFriendsChatSettings(core, page));
            page->setLayoutDirection(client->layoutDirection());
            quorvel::kit::SettingRow *row = nullptr;
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                row = page->findChild<quorvel::kit::SettingRow *>(QStringLiteral("chat-safety-number"));
                return row && row->pressable() && row->isVisible();
            }));
            stelvane::testing::pumpUntil([] { return false; }, 200);
            save(QStringLiteral("reach-chat-settings"));
            row->row().onPress();
            ASSERT_TRUE(shown("friend-safety-digits"));
            stelvane::testing::pumpUntil([] { return false; }, 400);
            save(QStringLiteral("reach-safety-sheet"));
            delete page;
        });
        brisomar::BrisomarTheme::setViewDataSource({});
    }
}

// A PIN set on an earlier run locks the client's window from its start: the
// lock page stands over the app, which shows once the PIN is typed.
TEST(StartedReach, AClientStartedWithALockSetShowsTheLockUntilThePinIsTyped) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.lock);
        EXPECT_FALSE(core.lock->isLocked());
        stelvane::testing::waitFor(core.lock->setPin(QStringLiteral("2468")));
    });
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.lock && core.client);
        EXPECT_TRUE(core.lock->isLocked());
        QWidget *client = core.client->open();
        auto *gate = client->findChild<quorvel::AppLockGate *>();
        ASSERT_TRUE(gate);
        auto *shell = client->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        QLineEdit *pin = gate->pinField();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return gate->showsLock() && pin->isVisible(); }));
        EXPECT_FALSE(shell->isVisible());
        // A wrong PIN is said so, and the app stays hidden.
        QTest::keyClicks(pin, QStringLiteral("1357"));
        QTest::keyClick(pin, Qt::Key_Return);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return gate->problem() == QStringLiteral("That PIN isn't right."); }));
        EXPECT_TRUE(core.lock->isLocked());
        EXPECT_TRUE(gate->showsLock());
        EXPECT_TRUE(pin->text().isEmpty());
        // Only digits are taken; the right PIN opens the app.
        QTest::keyClicks(pin, QStringLiteral("24x68"));
        EXPECT_EQ(pin->text().size(), 4);
        QTest::keyClick(pin, Qt::Key_Return);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !gate->showsLock() && shell->isVisible(); }));
        EXPECT_FALSE(core.lock->isLocked());
        EXPECT_TRUE(pin->text().isEmpty());
        // Locked again (the app was away long enough): the page is back.
        core.lock->lockNow();
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return gate->showsLock() && !shell->isVisible(); }));
    });
}

// The looks the started console's pictures are taken in.
struct StartedLook {
    const char *name;
    const char *theme;
    double ratio;
    int text;
    bool rtl;
};
constexpr StartedLook startedLooks[] = {{"light", "light", 1, 100, false},
                                        {"dark-2x", "dark", 2, 100, false},
                                        {"light-150", "light", 1, 150, false},
                                        {"dark-rtl", "dark", 1, 100, true}};

// Runs shoot on a started console's client window in each look; its save
// writes the window as it stands under a name and the look's.
void inEveryStartedLook(const QSize size,
                        const std::function<void(ClientCore &, QWidget *client,
                                                 const std::function<void(const QString &)> &save)> &shoot) {
    for (const StartedLook &look : startedLooks) {
        brisomar::ViewData view;
        view.pixelRatio = look.ratio;
        view.size = QSizeF(size);
        brisomar::BrisomarTheme::setViewDataSource([&view](const QWidget *) { return view; });
        QTemporaryDir dir;
        aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
            core.state->setTheme(QString::fromUtf8(look.theme));
            core.state->setTextPercent(look.text);
            ASSERT_TRUE(core.client);
            QWidget *client = core.client->open();
            client->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            client->resize(size);
            client->show();
            const auto save = [&](const QString &name) {
                QImage shot(size * look.ratio, QImage::Format_ARGB32_Premultiplied);
                shot.setDevicePixelRatio(look.ratio);
                shot.fill(Qt::transparent);
                client->render(&shot);
                const QString path = client_gallery::clientShotsFolder() + u'/' + name + u'-' +
                                     QString::fromLatin1(look.name) + QStringLiteral(".png");
                EXPECT_TRUE(shot.save(path)) << path.toStdString();
            };
            shoot(core, client, save);
        });
        brisomar::BrisomarTheme::setViewDataSource({});
    }
}

// Lets the layout and the frames after a change run before a picture.
void settleForPicture(int ms) { stelvane::testing::pumpUntil([] { return false; }, ms); }

TEST(StartedReachGallery, TheLockPageInEveryLook) {
    inEveryStartedLook(QSize(900, 640), [](ClientCore &core, QWidget *client, const auto &save) {
        stelvane::testing::waitFor(core.lock->setPin(QStringLiteral("2468")));
        core.lock->lockNow();
        auto *gate = client->findChild<quorvel::AppLockGate *>();
        ASSERT_TRUE(gate);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return gate->showsLock() && gate->pinField()->isVisible(); }));
        settleForPicture(200);
        save(QStringLiteral("reach-lock"));
        QTest::keyClicks(gate->pinField(), QStringLiteral("1111"));
        QTest::keyClick(gate->pinField(), Qt::Key_Return);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !gate->problem().isEmpty(); }));
        QTest::keyClicks(gate->pinField(), QStringLiteral("12"));
        settleForPicture(200);
        save(QStringLiteral("reach-lock-wrong"));
    });
}

// The conversation list stands in its usage reporter: opened at the bottom
// of the client's list, it is counted as the screen "home".
TEST(StartedReach, TheConversationListIsCountedAsTheHomeScreen) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client && core.analytics);
        QWidget *client = core.client->open();
        quorvel::UsageScreen *usage = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *u : client->findChildren<quorvel::UsageScreen *>())
                if (u->findChild<quorvel::conversation_list::ConversationsScreen *>())
                    usage = u;
            return usage && usage->isVisible();
        }));
        EXPECT_EQ(usage->name(), QStringLiteral("home"));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return core.analytics->screen() == QStringLiteral("home"); }));
    });
}

// Opens a section from the shown settings list by its row, as a press does.
bool openSettingsRow(ClientCore &core, QWidget *client, const QString &section) {
    core.client->shell()->settings(std::nullopt);
    QWidget *press = nullptr;
    if (!stelvane::testing::pumpUntil([&] {
            press = nullptr;
            for (auto *row : client->findChildren<QWidget *>(QStringLiteral("settings-row-") + section))
                if (auto *p = row->findChild<QWidget *>(QStringLiteral("settings-row-press")); p && p->isVisible())
                    press = p;
            return press != nullptr;
        }))
        return false;
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
    return true;
}

// Presses a plug-in's "Add to Stelvane" on its shown page.
void addPlugin(QWidget *client, const char *id) {
    QWidget *add = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        for (auto *w : client->findChildren<QWidget *>(QStringLiteral("plugins-add-") + QString::fromLatin1(id)))
            if (w->isVisible())
                add = w;
        return add != nullptr;
    }));
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
}

// The wallet plug-in's page holds the row of the wallet in use; the row
// opens the wallet's settings.
TEST(StartedReach, TheWalletPluginsPageHoldsTheWalletRowThatOpensTheWalletSettings) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client && core.wallet);
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        ASSERT_TRUE(openSettingsRow(core, client, QStringLiteral("plugin-wallet")));
        addPlugin(client, "wallet");
        // The row is made again at each change of the wallet: found afresh.
        const auto walletRow = [&]() -> quorvel::kit::SettingRow * {
            for (auto *holder : client->findChildren<QWidget *>(QStringLiteral("wallet-settings-row")))
                if (auto *row = holder->findChild<quorvel::kit::SettingRow *>(QStringLiteral("wallet-row"));
                    row && row->isVisible() && row->pressable())
                    return row;
            return nullptr;
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *row = walletRow();
            return row && row->row().subtitle == quorvel::wallet_screens::WalletSettingsRow::texts(*core.wallet).first;
        }));
        quorvel::kit::SettingRow *row = walletRow();
        EXPECT_EQ(row->row().title, QStringLiteral("Your wallet"));
        EXPECT_EQ(row->row().value, quorvel::wallet_screens::WalletSettingsRow::texts(*core.wallet).second);
        QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *screen : client->findChildren<quorvel::wallet_screens::WalletScreen *>())
                if (screen->isVisible())
                    return true;
            return false;
        }));
    });
}

// Settings › Google Messages walks the user through the Google sign-in: a
// paste missing cookies is told which, a whole one goes to the phone link,
// and what the pairing answered is said under the paste.
TEST(StartedReach, GoogleMessagesInSettingsTakesTheCopiedSignInAndSaysWhatThePairingAnswered) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        ASSERT_TRUE(openSettingsRow(core, client, QStringLiteral("google-messages")));
        quorvel::ui::GoogleSignInFlow *flow = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *f : client->findChildren<quorvel::ui::GoogleSignInFlow *>(QStringLiteral("google-signin-flow")))
                if (f->isVisible())
                    flow = f;
            return flow != nullptr;
        }));
        EXPECT_EQ(flow->currentStep(), 1);
        auto *field = flow->findChild<QWidget *>(QStringLiteral("gsPaste"));
        ASSERT_NE(field, nullptr);
        QLineEdit *edit = field->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("curl 'https://messages.google.com/web/config' -H 'Cookie: SID=a; HSID=b'"));
        EXPECT_EQ(flow->currentStep(), 3);
        auto *pair = flow->findChild<QWidget *>(QStringLiteral("gsPair"));
        ASSERT_TRUE(pair && pair->isEnabled());
        QTest::mouseClick(pair, Qt::LeftButton, {}, pair->rect().center());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return flow->shownProblem().has_value(); }));
        EXPECT_EQ(*flow->shownProblem(),
                  QStringLiteral("It's missing SSID, OSID, APISID, SAPISID. Make sure you copied the \"config\" request, "
                                 "signed in, and pasted all of it."));
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("SID=a; HSID=b; SSID=c; OSID=d; APISID=e; SAPISID=f"));
        EXPECT_FALSE(flow->shownProblem()) << "an edit clears the problem";
        QTest::mouseClick(pair, Qt::LeftButton, {}, pair->rect().center());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return flow->shownProblem().has_value() && !flow->isPairing(); }));
        EXPECT_EQ(*flow->shownProblem(),
                  QStringLiteral("Google Messages pairs through the phone's own side, which this computer doesn't have."));
    });
}

// What is typed in the note page is the editor's history, whose JSON form
// the history field was defined with: one change done, none undone.
TEST(StartedReach, TheNotePagesHistoryGivesItsJsonForm) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        QTest::keyClicks(editor, QStringLiteral("tea"));
        const auto &field = stelvane::notes::history::historyField();
        ASSERT_TRUE(field.toJson());
        const stelvane::notes::HistoryRef *history = editor->view().state()->fieldOrNull(field);
        ASSERT_TRUE(history && *history);
        const nlohmann::ordered_json json = (*field.toJson())(*history);
        ASSERT_TRUE(json.is_object());
        EXPECT_EQ(json.size(), 2u);
        ASSERT_TRUE(json.contains("done") && json["done"].is_array());
        EXPECT_FALSE(json["done"].empty());
        EXPECT_TRUE(json["undone"].empty());
        for (const auto &event : json["done"])
            for (const char *key : {"changes", "mapped", "startSelection", "selectionsAfter"})
                EXPECT_TRUE(event.contains(key)) << key;
    });
}

// The shown map of a relay page (or the routes card) below the client.
quorvel::world_map::WorldMap *shownWorldMap(QWidget *client, const char *holder) {
    auto *box = client->findChild<QWidget *>(QString::fromLatin1(holder));
    if (!box || !box->isVisible())
        return nullptr;
    for (auto *map : box->findChildren<quorvel::world_map::WorldMap *>())
        if (map->isVisible() && map->camera())
            return map;
    if (auto *web = qobject_cast<quorvel::RelayWeb *>(box))
        return web->map() && web->map()->isVisible() && web->map()->camera() ? web->map() : nullptr;
    return nullptr;
}

// Both relay maps draw the world from the archive the setting names; with
// none reachable they keep the coastline and say so.
TEST(StartedReach, TheRelayMapsDrawTheNamedArchiveOrSayItCannotBeHad) {
    quorvel::world_map::tile_fakes::MadeArchive made;
    quorvel::world_map::tile_fakes::RangeServer served(made.bytes);
    struct Case {
        QString url;
        bool reachable;
    };
    const Case cases[] = {{served.url(), true}, {QStringLiteral("http://127.0.0.1:9/world.pmtiles"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EnvScope address("STELVANE_WORLD_TILES", c.url.toUtf8());
        QTemporaryDir dir;
        aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
            ASSERT_TRUE(core.worldTiles && core.client);
            EXPECT_EQ(core.worldTiles->url(), c.url);
            QWidget *client = core.client->open();
            client->resize(1300, 900);
            for (const char *section : {"routes-relay", "routes-switches"}) {
                SCOPED_TRACE(section);
                core.client->shell()->settings(QString::fromLatin1(section));
                const char *holder = QByteArray(section) == "routes-relay" ? "relay-web" : "routes-relay-map";
                quorvel::world_map::WorldMap *map = nullptr;
                ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (map = shownWorldMap(client, holder)) != nullptr; }));
                EXPECT_EQ(map->tiles(), core.worldTiles.get());
                const auto offline = [&] {
                    auto *line = map->findChild<QLabel *>(QStringLiteral("world-map-offline"));
                    return line && line->isVisible() ? line : nullptr;
                };
                if (c.reachable) {
                    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return core.worldTiles->available(); }));
                    // Tiles are asked for once the map draws them.
                    map->repaint();
                    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return served.ranges.size() > 1; }));
                    EXPECT_FALSE(offline());
                } else {
                    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.worldTiles->unreachable(); }));
                    // The page's map says so; the card's still map has its own words over it.
                    if (QByteArray(section) == "routes-relay") {
                        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return offline() != nullptr; }));
                        EXPECT_EQ(offline()->text(), QStringLiteral("The detailed map couldn't be loaded."));
                    } else {
                        EXPECT_FALSE(offline());
                    }
                    EXPECT_FALSE(core.worldTiles->available());
                    // The coastline stays: land is drawn where the map stands.
                    QImage shot(map->size(), QImage::Format_ARGB32_Premultiplied);
                    shot.fill(Qt::transparent);
                    map->render(&shot);
                    int painted = 0;
                    for (int y = 0; y < shot.height(); y += 4)
                        for (int x = 0; x < shot.width(); x += 4)
                            painted += qAlpha(shot.pixel(x, y)) > 0;
                    EXPECT_GT(painted, 20);
                }
            }
        });
    }
}

TEST(StartedReachGallery, TheWalletRowAndTheMapWithoutItsArchiveInEveryLook) {
    inEveryStartedLook(QSize(1100, 800), [](ClientCore &core, QWidget *client, const auto &save) {
        ASSERT_TRUE(openSettingsRow(core, client, QStringLiteral("plugin-wallet")));
        addPlugin(client, "wallet");
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *row : client->findChildren<QWidget *>(QStringLiteral("wallet-settings-row")))
                if (row->isVisible())
                    return true;
            return false;
        }));
        settleForPicture(200);
        save(QStringLiteral("reach-wallet-plugin"));
        core.client->shell()->settings(QStringLiteral("routes-relay"));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            quorvel::world_map::WorldMap *map = shownWorldMap(client, "relay-web");
            auto *line = map ? map->findChild<QLabel *>(QStringLiteral("world-map-offline")) : nullptr;
            return line && line->isVisible();
        }));
        settleForPicture(200);
        save(QStringLiteral("reach-relay-map-offline"));
        core.client->shell()->settings(QStringLiteral("routes-switches"));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownWorldMap(client, "routes-relay-map") != nullptr; }));
        settleForPicture(300);
        save(QStringLiteral("reach-routes-map-offline"));
    });
}

// Opens a row of the profile's settings and waits for the page it pushes.
QWidget *openFromProfile(ClientCore &core, QWidget *client, const char *rowName, const char *pageName) {
    core.client->shell()->settings(QStringLiteral("profile"));
    quorvel::kit::SettingRow *row = nullptr;
    if (!stelvane::testing::pumpUntil([&] {
            row = client->findChild<quorvel::kit::SettingRow *>(QString::fromLatin1(rowName));
            return row && row->pressable();
        }))
        return nullptr;
    // A click, as the user opens it.
    QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
    QWidget *page = nullptr;
    stelvane::testing::pumpUntil([&] {
        page = client->findChild<QWidget *>(QString::fromLatin1(pageName));
        return page && page->isVisible();
    });
    return page;
}

// The page's Back, opened by a click: no keyboard ring, and a gap between it
// and the title in either direction.
void expectBackApartFromTheTitle(QWidget *client, const QString &heading) {
    brisomar::IconTap *back = nullptr;
    QLabel *title = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        for (QLabel *l : client->findChildren<QLabel *>(QStringLiteral("page-title")))
            if (l->isVisible() && l->text() == heading) {
                title = l;
                back = l->parentWidget()->findChild<brisomar::IconTap *>();
            }
        // Shown at rest, no page moving in or out.
        for (auto *route : client->findChildren<stelvane::view::Route *>())
            if (route->isAnimating())
                return false;
        return back && title && back->isVisible();
    }));
    EXPECT_FALSE(back->look().ring);
    const QRect b(back->mapTo(client, QPoint(0, 0)), back->size());
    const QRect t(title->mapTo(client, QPoint(0, 0)), title->size());
    const int gap = title->layoutDirection() == Qt::RightToLeft ? b.left() - t.right() - 1 : t.left() - b.right() - 1;
    EXPECT_GE(gap, 4) << "back " << b.x() << "+" << b.width() << ", title " << t.x() << "+" << t.width();
}

// A statement signed on the profile's sign page checks on its check page as
// the account's; a changed word makes it fail.
TEST(StartedReach, AStatementSignedFromTheProfileChecksAsTheAccountsAndAChangedOneFails) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client && core.net && core.net->signer());
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        QWidget *sign = openFromProfile(core, client, "profile-sign-statement", "sign-statement");
        ASSERT_TRUE(sign);
        auto *words = sign->findChild<QPlainTextEdit *>(QStringLiteral("proof-words"));
        ASSERT_TRUE(words);
        words->setFocus();
        QTest::keyClicks(words, QStringLiteral("I am ann on the tea network."));
        auto *go = sign->findChild<quorvel::PairButton *>(QStringLiteral("proof-sign"));
        ASSERT_TRUE(go);
        QTest::mouseClick(go, Qt::LeftButton, {}, go->rect().center());
        auto *block = sign->findChild<QPlainTextEdit *>(QStringLiteral("proof-block"));
        ASSERT_TRUE(block);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return block->isVisible() && !block->toPlainText().isEmpty(); }));
        EXPECT_TRUE(block->isReadOnly());
        const QString signedBlock = block->toPlainText();
        EXPECT_TRUE(signedBlock.startsWith(QStringLiteral("-----BEGIN QUORVEL PROOF-----")));
        auto *copy = sign->findChild<quorvel::PairButton *>(QStringLiteral("proof-copy"));
        ASSERT_TRUE(copy);
        QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), signedBlock);

        QWidget *check = openFromProfile(core, client, "profile-check-statement", "check-statement");
        ASSERT_TRUE(check);
        auto *pasted = check->findChild<QPlainTextEdit *>(QStringLiteral("check-words"));
        auto *checkGo = check->findChild<quorvel::PairButton *>(QStringLiteral("check-go"));
        auto *verdict = check->findChild<QLabel *>(QStringLiteral("check-verdict"));
        ASSERT_TRUE(pasted && checkGo && verdict);
        const quorvel::ProofCheck expected = quorvel::Proof::check(signedBlock);
        ASSERT_TRUE(expected.ok);
        const struct {
            QString text;
            bool ok;
        } cases[] = {{signedBlock, true},
                     {QString(signedBlock).replace(QStringLiteral("tea"), QStringLiteral("tee")), false},
                     {QStringLiteral("no block here"), false}};
        for (const auto &c : cases) {
            pasted->setPlainText(c.text);
            QTest::mouseClick(checkGo, Qt::LeftButton, {}, checkGo->rect().center());
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return verdict->isVisible(); }));
            EXPECT_EQ(verdict->text().startsWith(QStringLiteral("Signed by ") + expected.did), c.ok) << verdict->text().toStdString();
        }
    });
}



TEST(StartedReachGallery, TheStatementPagesInEveryLook) {
    inEveryStartedLook(QSize(1100, 800), [](ClientCore &core, QWidget *client, const auto &save) {
        QWidget *sign = openFromProfile(core, client, "profile-sign-statement", "sign-statement");
        ASSERT_TRUE(sign);
        settleForPicture(200);
        save(QStringLiteral("reach-sign-statement-empty"));
        auto *words = sign->findChild<QPlainTextEdit *>(QStringLiteral("proof-words"));
        ASSERT_TRUE(words);
        words->setPlainText(QStringLiteral("I am ann on the tea network, and I keep this account for the club's "
                                           "shared calendar, its notes and the weekly tasting list."));
        if (auto *go = sign->findChild<quorvel::PairButton *>(QStringLiteral("proof-sign")))
            go->click();
        auto *block = sign->findChild<QPlainTextEdit *>(QStringLiteral("proof-block"));
        ASSERT_TRUE(block);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return block->isVisible() && !block->toPlainText().isEmpty(); }));
        settleForPicture(200);
        save(QStringLiteral("reach-sign-statement"));
        const QString signedBlock = block->toPlainText();
        QWidget *check = openFromProfile(core, client, "profile-check-statement", "check-statement");
        ASSERT_TRUE(check);
        settleForPicture(200);
        expectBackApartFromTheTitle(client, QStringLiteral("Check a statement"));
        save(QStringLiteral("reach-check-statement-empty"));
        auto *pasted = check->findChild<QPlainTextEdit *>(QStringLiteral("check-words"));
        ASSERT_TRUE(pasted);
        pasted->setPlainText(signedBlock);
        if (auto *go = check->findChild<quorvel::PairButton *>(QStringLiteral("check-go")))
            go->click();
        settleForPicture(200);
        save(QStringLiteral("reach-check-statement"));
    });
}

} // namespace
} // namespace stelvane::admin
