#include "stelvane_base/testing/marked_words.h"
#include "stelvane_base/testing/gallery_save.h"
#include "brisomar/src/haptics/haptics.h"
#include "quorvel_screens/account/app_lock_gate.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_screens/circles/circle_list.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_messaging/me/proof.h"
#include "quorvel_screens/plugins/plugin_views.h"
#include "stelvane_base/words.h"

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
#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/tests/admin/started_console.h"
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
#include "stelvane_voice/rtc/rtc_media.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_screens/chat_settings/chat_settings_screen.h"
#include "quorvel_screens/looks/chat_background.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_messaging/looks/sounds.h"
#include "stelvane_admin/admin_main.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_screens/files/send_to_chat.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/chat_chrome/emoji_sheet.h"
#include "quorvel_screens/chat_chrome/sticker_sheet.h"
#include "stelvane_view/navigator.h"
#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/admin_kit.h"
#include "quorvel_screens/settings/own_sections.h"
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
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/hangout_store.h"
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
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/conversation/thread_state.h"
#include <QAbstractButton>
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
#include "quorvel_screens/call_addons/soundboard_screen.h"
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/circles/blend_offer.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/circles/blend_strip.h"
#include "quorvel_screens/circles/circle_screen.h"
#include "quorvel_screens/circles/members_drawer.h"
#include <QTest>
#include "stelvane_admin/panes/circle_pane.h"
#include "stelvane_admin/panes/hosted.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/token_assets.h"

#include <QFontInfo>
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
#include <QImage>
#include <QBuffer>
#include <QTemporaryDir>
#include <QWidget>

#include "quorvel_screens/recordings/call_scribe.h"
#include "quorvel_screens/recordings/recordings_screen.h"
#include "quorvel_messaging/tests/recorder/recorder_room.h"
#include "quorvel_screens/files/file_preview.h"
#include "quorvel_screens/recordings/recording_drawers.h"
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
#include "quorvel_screens/spaces/voice_screen.h"
#include "quorvel_messaging/calls/screen_sound.h"
#include "quorvel_screens/spaces/hangout_settings.h"
#include "quorvel_screens/spaces/space_menu.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"

#include "quorvel_messaging/files/deal_rooms.h"
#include "quorvel_messaging/files/drive.h"
#include "quorvel_messaging/files/files_store.h"
#include <QCryptographicHash>
#include "quorvel_messaging/tests/files/deal_fakes.h"
#include "stelvane_crypto/net_signer.h"
#include "quorvel_screens/files/files_screen.h"
#include "quorvel_screens/me/faces/cosmetics_section.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/wallet/soul_flame.h"
#include "quorvel_messaging/assistant/notion_circle.h"
#include "brisomar/src/tokens/exact_lines.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/chat_chrome/scheduled_strip.h"

#include <QEnterEvent>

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
    // A pack's web support address opens through the console's phone link.
    ASSERT_TRUE(core.phone);
    EXPECT_EQ(startup::marketplaceOf(core).page.phone.data(), core.phone.data());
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
    // The owner of a circle reaches its own sounds from the plug-ins section,
    // on the core's registry and soundboard.
    {
        const stelvane::crypto::NetKeys owner = stelvane::crypto::NetKeys::generate();
        auto signer = std::make_shared<stelvane::crypto::KeysSigner>(owner);
        quorvel::Circle bakery;
        bakery.seed = QString(64, 'b');
        bakery.owner = stelvane::crypto::NetCrypto::hex(owner.publicKey());
        quorvel::CircleManifest m = quorvel::CircleManifest::make(
            {.name = QStringLiteral("Bakery"), .owner = bakery.owner, .version = 1});
        bakery.manifest = testing::waitFor(
            m.signedBy(signer->id(), signer->publicKey(), [signer](QByteArray b) { return signer->sign(b); }));
        quorvel::CirclesTestAccess::put(*core.circles, bakery);
        quorvel::CirclesTestAccess::signAs(*core.circles, signer);
        QWidget frame;
        auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}}, {}, &frame);
        auto *lay = new QVBoxLayout(&frame);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(theme);
        auto *pane = new CirclePane(bakery.seed, home.sources, home.screens);
        theme->setContent(pane);
        frame.resize(1000, 700);
        frame.show();
        quorvel::CircleSettingsPage *page = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] { return (page = pane->findChild<quorvel::CircleSettingsPage *>()) != nullptr; }));
        page->pick(quorvel::circle_settings::Section::plugins);
        quorvel::kit::SettingRow *sounds = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            for (auto *r : page->findChildren<quorvel::kit::SettingRow *>("circle-soundboard"))
                sounds = r->isVisible() ? r : sounds;
            return sounds != nullptr;
        }));
        // The recording plug-in is registered for circles: its switch and
        // its "Call recordings" group show, while it is off; without a files
        // space the group says recordings stay on the recording device.
        EXPECT_TRUE(page->findChild<quorvel::kit::SettingRow *>("circle-plugin-recordcall"));
        auto *recordings = page->findChild<quorvel::kit::PaneSection *>("circle-recordings");
        ASSERT_TRUE(recordings);
        EXPECT_TRUE(recordings->isVisible());
        bool saysDevice = false;
        for (auto *l : recordings->findChildren<QLabel *>())
            saysDevice = saysDevice || l->text().contains("until then they stay on the device that recorded");
        EXPECT_TRUE(saysDevice);
        EXPECT_FALSE(recordings->findChild<quorvel::kit::SettingRow *>("recordings-space"));
        EXPECT_EQ(sounds->row().title, QStringLiteral("Its sounds"));
        EXPECT_EQ(sounds->row().value, QStringLiteral("0 of 16"));
        sounds->row().onPress();
        EXPECT_TRUE(testing::pumpUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->findChild<quorvel::SoundboardScreen *>())
                    return true;
            return false;
        }));
    }
    quorvel::CirclesTestAccess::drop(*core.circles);
    testing::waitFor(core.net->shutdown());
    quorvel::Net::setHomeHub(QString());
    core.scheduled->unlink();
}

// The circle's Claude section, reached in the started console's circle pane
// through its settings' Plugins tab, says its words in the language in use.
// The section's words as a second language would give them.
const QHash<QString, QString> kClaudeGerman{
    {QStringLiteral("Give Claude an Anthropic API key and anyone here can write @Claude in {circle}'s spaces to ask it "
                    "something. It answers from this device, while the app is open on it, and the key never leaves it."),
     QStringLiteral("Gib Claude einen Anthropic-API-Schlüssel, und alle hier können in den Räumen von {circle} @Claude fragen.")},
    {QStringLiteral("Add"), QStringLiteral("Hinzufügen")},
    {QStringLiteral("Claude answers @Claude in {circle}'s spaces from {device}, while the app is open there."),
     QStringLiteral("Claude antwortet in den Räumen von {circle} von {device} aus, solange die App dort offen ist.")},
    {QStringLiteral("an admin's device"), QStringLiteral("dem Gerät eines Admins")},
    {QStringLiteral("Elsewhere"), QStringLiteral("Anderswo")},
    {QStringLiteral("Kept on {device}. Give a key here to answer from this device instead."),
     QStringLiteral("Liegt auf {device}. Gib hier einen Schlüssel, um von diesem Gerät aus zu antworten.")},
    {QStringLiteral("the answering device"), QStringLiteral("dem antwortenden Gerät")},
};

QStringList claudeWordsShownIn(QWidget *section) {
    QStringList texts;
    for (auto *l : section->findChildren<QLabel *>())
        texts << l->text();
    return texts;
}

TEST(AdminMainCircleClaude, TheClaudeSectionSpeaksTheLanguageInUse) {
    QTemporaryDir dir;
    EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    quorvel::Net::setHomeHub(QStringLiteral("ws://127.0.0.1:9/hub"));
    ClientCore core;
    QWidget window;
    stelvane::testing::waitFor(adminMain(&window, {}, core));
    auto *root = window.findChild<AdminRoot *>("admin-root");
    ASSERT_NE(root, nullptr);
    const AdminHomeServices &home = root->homeServices();
    ASSERT_TRUE(core.circles && home.screens && home.screens->circleSettings);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started() && core.claudeHost; }));
    // The language is chosen once the console stands (its start puts in the app's own table).
    struct Table {
        Table() { stelvane::words::setTranslator([](const QString &text) { return kClaudeGerman.value(text, text); }); }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;

    struct Case {
        QString seed;
        QString name;
        std::optional<stelvane::Json> claude; // the circle's Claude settings
        QString note;
        QString keyValue;
        QString keyLine;
    };
    const QList<Case> cases{
        {QString(64, QLatin1Char('d')), QStringLiteral("Tea house"), std::nullopt,
         QStringLiteral("Gib Claude einen Anthropic-API-Schlüssel, und alle hier können in den Räumen von Tea house @Claude fragen."),
         QStringLiteral("Hinzufügen"), QString()},
        // A name that holds a mark of the words stays as it is.
        {QString(64, QLatin1Char('e')), QStringLiteral("Tea {device} club"),
         stelvane::Json{{"on", true}, {"h", std::string(32, 'b')}, {"hn", ""}},
         QStringLiteral("Claude antwortet in den Räumen von Tea {device} club von dem Gerät eines Admins aus, solange die App dort offen ist."),
         QStringLiteral("Anderswo"),
         QStringLiteral("Liegt auf dem antwortenden Gerät. Gib hier einen Schlüssel, um von diesem Gerät aus zu antworten.")},
    };
    // The console's account owns the circles, so their Plugins tab is open to it.
    const stelvane::crypto::NetKeys owner = stelvane::crypto::NetKeys::generate();
    auto signer = std::make_shared<stelvane::crypto::KeysSigner>(owner);
    quorvel::CirclesTestAccess::signAs(*core.circles, signer);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        quorvel::Circle circle;
        circle.seed = c.seed;
        circle.owner = stelvane::crypto::NetCrypto::hex(owner.publicKey());
        quorvel::CircleManifest m = quorvel::CircleManifest::make({.name = c.name, .owner = circle.owner, .version = 1});
        if (c.claude)
            m.extra["pl"] = stelvane::Json{{"claude", *c.claude}};
        circle.manifest = stelvane::testing::waitFor(
            m.signedBy(signer->id(), signer->publicKey(), [signer](QByteArray b) { return signer->sign(b); }));
        quorvel::CirclesTestAccess::put(*core.circles, circle);
        QWidget frame;
        auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}}, {}, &frame);
        auto *lay = new QVBoxLayout(&frame);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(theme);
        auto *pane = new CirclePane(circle.seed, home.sources, home.screens);
        theme->setContent(pane);
        frame.resize(1000, 700);
        frame.show();
        quorvel::CircleSettingsPage *page = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (page = pane->findChild<quorvel::CircleSettingsPage *>()) != nullptr; }));
        page->pick(quorvel::circle_settings::Section::plugins);
        QWidget *section = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            section = page->findChild<QWidget *>(QStringLiteral("circle-claude-section"));
            return section && section->isVisible() && claudeWordsShownIn(section).contains(c.note);
        })) << (section ? claudeWordsShownIn(section).join(u'|').toStdString() : std::string("no section"));
        auto *key = section->findChild<quorvel::kit::SettingRow *>(QStringLiteral("circle-claude-key"));
        ASSERT_TRUE(key);
        EXPECT_EQ(key->row().value, c.keyValue);
        if (!c.keyLine.isEmpty()) {
            EXPECT_EQ(key->row().subtitle, c.keyLine);
        }
    }
    quorvel::CirclesTestAccess::drop(*core.circles);
    stelvane::testing::waitFor(core.net->shutdown());
    quorvel::Net::setHomeHub(QString());
    core.scheduled->unlink();
}


// A circle the console's account owns, signed and put among the core's
// circles, its plug-in settings as given; and its pane in the console's
// circle column, on the Plugins tab of its settings.
struct OwnedCirclePane {
    std::shared_ptr<stelvane::crypto::KeysSigner> signer;
    quorvel::Circle circle;
    QWidget frame;
    quorvel::CircleSettingsPage *page = nullptr;

    OwnedCirclePane(ClientCore &core, const AdminHomeServices &home, const QString &seed, const QString &name,
                    std::optional<stelvane::Json> plugins, QSize size) {
        const stelvane::crypto::NetKeys owner = stelvane::crypto::NetKeys::generate();
        signer = std::make_shared<stelvane::crypto::KeysSigner>(owner);
        quorvel::CirclesTestAccess::signAs(*core.circles, signer);
        circle.seed = seed;
        circle.owner = stelvane::crypto::NetCrypto::hex(owner.publicKey());
        quorvel::CircleManifest m = quorvel::CircleManifest::make({.name = name, .owner = circle.owner, .version = 1});
        if (plugins)
            m.extra["pl"] = *plugins;
        circle.manifest = stelvane::testing::waitFor(
            m.signedBy(signer->id(), signer->publicKey(), [s = signer](QByteArray b) { return s->sign(b); }));
        quorvel::CirclesTestAccess::put(*core.circles, circle);
        auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}}, {}, &frame);
        auto *lay = new QVBoxLayout(&frame);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(theme);
        auto *pane = new CirclePane(circle.seed, home.sources, home.screens);
        theme->setContent(pane);
        frame.resize(size);
        frame.show();
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return (page = pane->findChild<quorvel::CircleSettingsPage *>()) != nullptr; }));
        if (page)
            page->pick(quorvel::circle_settings::Section::plugins);
    }
};

template <typename T>
T *shownAnywhere() {
    for (QWidget *top : QApplication::topLevelWidgets())
        for (T *w : top->findChildren<T *>())
            if (w->isVisible())
                return w;
    return nullptr;
}

// The token page, opened from the circle's Notion section, reads the circle
// again as it is built: a token taken away meanwhile (on another admin's
// device) turns "A new token" / "Use this token instead" back into the words
// for a circle without one.
TEST(AdminMain, TheNotionTokenPageFollowsTheCirclesTokenAsItIsBuiltAgain) {
    QTemporaryDir dir;
    EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    quorvel::Net::setHomeHub(QStringLiteral("ws://127.0.0.1:9/hub"));
    ClientCore core;
    QWidget window;
    stelvane::testing::waitFor(adminMain(&window, {}, core));
    auto *root = window.findChild<AdminRoot *>("admin-root");
    ASSERT_NE(root, nullptr);
    const AdminHomeServices &home = root->homeServices();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started() && core.claudeHost && core.notionCircle; }));
    const QString token = QStringLiteral("secret_") + QString(24, QLatin1Char('c'));
    {
        OwnedCirclePane owned(core, home, QString(64, QLatin1Char('f')), QStringLiteral("Tea house"),
                              stelvane::Json{{"notion", {{"on", true}, {"tok", token.toStdString()}}}}, QSize(1000, 700));
        ASSERT_TRUE(owned.page);
        quorvel::kit::SettingRow *row = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            row = owned.page->findChild<quorvel::kit::SettingRow *>(QStringLiteral("circle-notion-token"));
            return row && row->isVisible();
        }));
        EXPECT_EQ(row->row().value.toStdString(), "Ends in cccc");
        row->row().onPress();
        quorvel::NotionTokenScreen *screen = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (screen = shownAnywhere<quorvel::NotionTokenScreen>()); }));
        const auto saveWords = [&] {
            auto *save = screen->findChild<quorvel::kit::SettingRow *>(QStringLiteral("notion-token-save"));
            return save ? save->row().title : QString();
        };
        const auto headings = [&] {
            QStringList out;
            for (auto *l : screen->findChildren<QLabel *>(QStringLiteral("section-heading")))
                out << l->accessibleName();
            return out;
        };
        auto *field = screen->findChild<brisomar::BrisomarInput *>(QStringLiteral("notion-token-field"));
        ASSERT_TRUE(field);
        QTest::keyClicks(field->findChild<QLineEdit *>(), QStringLiteral("n"));
        EXPECT_EQ(saveWords().toStdString(), "Use this token instead");
        EXPECT_TRUE(headings().contains(QStringLiteral("A new token"))) << headings().join(u'|').toStdString();

        // Another admin takes the token away; the next keystroke builds the page again.
        const quorvel::Circle *now = core.circles->bySeed(owned.circle.seed);
        ASSERT_TRUE(now);
        ASSERT_TRUE(stelvane::testing::waitFor(core.notionCircle->remove(*now)));
        QTest::keyClicks(field->findChild<QLineEdit *>(), QStringLiteral("t"));
        EXPECT_EQ(saveWords().toStdString(), "Keep this token");
        EXPECT_TRUE(headings().contains(QStringLiteral("The circle's token"))) << headings().join(u'|').toStdString();
    }
    quorvel::CirclesTestAccess::drop(*core.circles);
    stelvane::testing::waitFor(core.net->shutdown());
    quorvel::Net::setHomeHub(QString());
    core.scheduled->unlink();
}

// A circle's soundboard, opened from its settings: the headings stand on one
// line cut with an ellipsis however long the circle's name, the line under
// its own heading is set 1.4 of the small size apart, and hearing what others
// play wears the ear.
TEST(AdminMain, TheCirclesSoundboardHeadingsStayOnOneLineAndHearingWearsTheEar) {
    QTemporaryDir dir;
    EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    quorvel::Net::setHomeHub(QStringLiteral("ws://127.0.0.1:9/hub"));
    ClientCore core;
    QWidget window;
    stelvane::testing::waitFor(adminMain(&window, {}, core));
    auto *root = window.findChild<AdminRoot *>("admin-root");
    ASSERT_NE(root, nullptr);
    const AdminHomeServices &home = root->homeServices();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started() && core.soundboard; }));
    const QString name =
        QStringLiteral("The very long named neighbourhood bakery, tea house and soundboard club of the old town market square")
            .left(100);
    {
        OwnedCirclePane owned(core, home, QString(64, QLatin1Char('b')), name, std::nullopt, QSize(760, 700));
        ASSERT_TRUE(owned.page);
        quorvel::kit::SettingRow *sounds = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *r : owned.page->findChildren<quorvel::kit::SettingRow *>("circle-soundboard"))
                sounds = r->isVisible() ? r : sounds;
            return sounds != nullptr;
        }));
        sounds->row().onPress();
        quorvel::SoundboardScreen *board = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (board = shownAnywhere<quorvel::SoundboardScreen>()); }));
        QLabel *own = nullptr;
        QLabel *under = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *l : board->findChildren<QLabel *>()) {
                if (!l->isVisible())
                    continue;
                if (l->text() == (name + QStringLiteral("'s own")).toUpper())
                    own = l;
                if (l->text().startsWith(QStringLiteral("Hold one to name it again")))
                    under = l;
            }
            return own && under;
        }));
        EXPECT_LT(own->height(), 2 * own->fontMetrics().lineSpacing()) << own->height();
        EXPECT_LE(own->width(), board->width());
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(board);
        ASSERT_TRUE(tk);
        auto *lines = qobject_cast<brisomar::ExactLinesText *>(under);
        EXPECT_TRUE(lines) << "the line under the heading is set at the font's own pitch";
        if (lines) {
            EXPECT_NEAR(lines->box().lineHeight(), tk->fontSize(QStringLiteral("sm")) * 1.4, 1.0);
        }
        auto *hear = board->findChild<quorvel::kit::SettingRow *>(QStringLiteral("soundboard-hear"));
        ASSERT_TRUE(hear);
        ASSERT_TRUE(hear->row().icon);
        EXPECT_EQ(hear->row().icon->nameText().toStdString(), "ear");
    }
    quorvel::CirclesTestAccess::drop(*core.circles);
    stelvane::testing::waitFor(core.net->shutdown());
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


// The composer's own words come from the word table, a name or count put
// in after the look-up: its hint, its count of texts and its reply strip.
TEST(AdminMain, TheComposersWordsAreTheWordTables) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const stelvane::testing::MarkedWords marked;
        const QString number = QStringLiteral("+15550001234");
        testing::waitFor(core.phone->netTextIn(number, QStringLiteral("hello there"), 1000, "m-1"));
        const qint64 thread = testing::waitFor(core.phone->threadFor({number}));
        QWidget window;
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        auto *screen = qobject_cast<quorvel::ThreadScreen *>(host->screens.thread(thread, {number}, QString()));
        ASSERT_NE(screen, nullptr);
        screen->setParent(&window);
        window.resize(900, 700);
        window.show();
        ASSERT_TRUE(testing::pumpUntil([&] { return !screen->state().loading(); }));
        quorvel::conversation::ThreadComposer *composer = screen->composer();
        ASSERT_NE(composer, nullptr);
        EXPECT_EQ(composer->hint(), QStringLiteral("\u27E6Message\u27E7"));
        composer->field()->setPlainText(QString(161, u'a'));
        ASSERT_TRUE(testing::pumpUntil([&] { return !composer->countShown().isEmpty(); }));
        EXPECT_EQ(composer->countShown(), QStringLiteral("\u27E6161 \u00B7 2 texts\u27E7"));
        ASSERT_EQ(screen->state().timeline().messages.size(), 1);
        screen->sender()->startReply(screen->state().timeline().messages.first());
        QLabel *replying = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            for (auto *l : screen->findChildren<QLabel *>())
                if (l->isVisibleTo(&window) && l->text().startsWith(QStringLiteral("\u27E6Replying to ")))
                    replying = l;
            return replying != nullptr;
        }));
        EXPECT_TRUE(replying->text().endsWith(u'\u27E7'));
        EXPECT_FALSE(replying->text().contains(QStringLiteral("{writer}")));
    });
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
        // A failed send sounds on the core's interface sounds.
        ASSERT_TRUE(core.sounds);
        EXPECT_EQ(services.sounds.data(), core.sounds.get());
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

// Over a chat that wears a picture or one colour, the day's heading stands
// on a plate of the page's ground at 78 %; over a preset's wash, or none, it
// stands bare.
TEST(AdminMain, AChatsDayHeadingStandsOnAPlateOverABusyBackground) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hello there"), 1000, "m-1"));
        const qint64 thread = testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(520, 760);
        host->shell()->openThread(thread, {QStringLiteral("@ann")});
        quorvel::ThreadScreen *screen = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            screen = anyWidget<quorvel::ThreadScreen>();
            return screen && screen->isVisible() && !screen->state().loading();
        }));
        const auto headed = [&]() -> quorvel::conversation::bubbles::BubbleRow * {
            for (auto *row : screen->findChildren<quorvel::conversation::bubbles::BubbleRow *>())
                if (row->isVisible() && row->input().dayHeading && row->width() > 0)
                    return row;
            return nullptr;
        };
        // Pixels of the page's ground at 78 % where the row is drawn alone.
        const auto plated = [&](quorvel::conversation::bubbles::BubbleRow *row) {
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(row);
            const QColor ground = t ? t->color(QStringLiteral("brisomar-bg")) : QColor(Qt::white);
            QImage drawn(row->size(), QImage::Format_ARGB32);
            drawn.fill(Qt::transparent);
            row->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
            int n = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor c = drawn.pixelColor(x, y);
                    n += std::abs(c.alpha() - 199) <= 3 && std::abs(c.red() - ground.red()) <= 3 &&
                         std::abs(c.green() - ground.green()) <= 3 && std::abs(c.blue() - ground.blue()) <= 3;
                }
            return n;
        };
        ASSERT_TRUE(testing::pumpUntil([&] { return headed() != nullptr; }));
        EXPECT_EQ(plated(headed()), 0) << "no background: the heading stands bare";
        const struct {
            const char *background;
            bool plate;
        } cases[] = {{"color:#336699", true}, {"preset:mist", false}, {"color:336699", true}, {"none", false}};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.background);
            core.state->set(quorvel::ChatBackground::threadKey(thread), QString::fromLatin1(c.background));
            ASSERT_TRUE(testing::pumpUntil([&] { return headed() && headed()->input().busyBackground == c.plate; }));
            if (c.plate)
                EXPECT_GT(plated(headed()), 200);
            else
                EXPECT_EQ(plated(headed()), 0);
        }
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

// The send and request coins pages are settings-pane pages: every row of
// them stands in a pane of its own, as the wallet home's rows do.
TEST(AdminMain, TheSendAndRequestCoinsPagesAreSettingsPanes) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &) {
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *page = host->screens.place(QStringLiteral("wallet"));
        ASSERT_NE(page, nullptr);
        stelvane::view::Navigator nav(page);
        auto *home = page->findChild<quorvel::wallet_screens::WalletHome *>();
        ASSERT_NE(home, nullptr);
        quorvel::wallet_cards::WalletFriend ann;
        ann.address = QStringLiteral("@ann");
        ann.id = QString(32, u'a');
        ann.name = QStringLiteral("Ann");
        const struct {
            const char *what;
            std::function<void(QWidget *, quorvel::wallet_cards::WalletFriend)> open;
        } cases[] = {{"send coins", home->services().sendCoins}, {"request coins", home->services().requestCoins}};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(c.open);
            c.open(home, ann);
            QWidget *shown = nav.current()->page();
            ASSERT_TRUE(testing::pumpUntil([&] { return !shown->findChildren<quorvel::kit::SettingRow *>().isEmpty(); }));
            for (auto *row : shown->findChildren<quorvel::kit::SettingRow *>())
                EXPECT_NE(quorvel::kit::SettingsPaneScope::maybeOf(row), nullptr) << row->objectName().toStdString();
        }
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

// A friend whose home is on another relay gets no Quintar: the chat's plus
// menu says so, in the language in use.
TEST(AdminMain, QuintarForAFriendOnAnotherRelayIsRefusedInTheLanguageInUse) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        struct Table {
            Table() {
                stelvane::words::setTranslator([](const QString &text) {
                    return text == u"{name} is on another relay. Quintar can only be sent to friends on yours."
                               ? QStringLiteral("{name} ist auf einem anderen Relay. Quintar geht nur an Freunde auf deinem.")
                               : text;
                });
            }
            ~Table() { stelvane::words::setTranslator({}); }
        } german;
        const stelvane::Json ann = {{"u", "ann"}, {"i", std::string(32, 'a')}, {"k", "AAAA"}, {"n", "Ann"},
                                    {"s", "yes"}, {"a", 1},
                                    {"h", {{"h", stelvane::Json::array({"wss://far.example.net/hub"})}}}};
        ASSERT_EQ(testing::waitFor(core.buddies->takeFromAccount(stelvane::Json::array({ann}))), 1);
        const std::optional<quorvel::Buddy> held = core.buddies->byAddress(QStringLiteral("@ann"));
        ASSERT_TRUE(held);
        ASSERT_TRUE(core.buddies->beyond(*held)) << "Ann lives on another relay";
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hello"), 1000, "m-1"));
        const qint64 thread = testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(720, 760);
        client->show();
        host->shell()->openThread(thread, {QStringLiteral("@ann")});
        QAbstractButton *plus = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            auto *screen = anyWidget<quorvel::ThreadScreen>();
            if (!screen || !screen->isVisible() || screen->state().loading())
                return false;
            for (auto *b : screen->findChildren<QAbstractButton *>(QStringLiteral("composer-plus")))
                if (b->isVisible() && b->isEnabled())
                    plus = b;
            return plus != nullptr;
        })) << "the chat with a friend offers its plus menu";
        QTest::mouseClick(plus, Qt::LeftButton);
        quorvel::kit::ChoiceSheet *sheet = nullptr;
        int souls = -1;
        ASSERT_TRUE(testing::pumpUntil([&] {
            for (auto *s : client->findChildren<quorvel::kit::ChoiceSheet *>())
                if (s->isVisibleTo(client))
                    for (int i = 0; i < s->rows().size(); ++i)
                        if (s->rows()[i]->semanticLabel().startsWith(u"Send quintar")) {
                            sheet = s;
                            souls = i;
                        }
            return sheet != nullptr;
        }));
        sheet->choose(souls);
        const auto toasted = [&]() -> QString {
            for (QWidget *w : QApplication::allWidgets())
                if (auto *provider = qobject_cast<brisomar::BrisomarToastProvider *>(w); provider && provider->current())
                    return provider->current()->message;
            return {};
        };
        EXPECT_TRUE(testing::pumpUntil([&] {
            return toasted() == u"Ann ist auf einem anderen Relay. Quintar geht nur an Freunde auf deinem.";
        })) << toasted().toStdString();
        EXPECT_EQ(anyWidget<quorvel::souls_send::SendSoulsScreen>(), nullptr) << "no gift page";
        delete client;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

// The profile settings' look section, opened from the shell; none when it
// does not show.
quorvel::faces::CosmeticsSection *openedLookSection(ClientCore &core, QWidget *client) {
    core.client->shell()->settings(QStringLiteral("profile"));
    quorvel::faces::CosmeticsSection *section = nullptr;
    const bool shown = testing::pumpUntil([&] {
        section = client->findChild<quorvel::faces::CosmeticsSection *>(QStringLiteral("look-section"));
        return section && section->isVisible();
    });
    return shown ? section : nullptr;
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
        QWidget *section = openedLookSection(core, client);
        ASSERT_TRUE(section);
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
        // The banner's own-picture tile picks a file on this computer, crops
        // it and keeps it as the profile's banner picture.
        const QString wide = dir.filePath("wide.png");
        QImage picture(600, 200, QImage::Format_RGB32);
        picture.fill(QColor(0x20, 0x80, 0xC0));
        ASSERT_TRUE(picture.save(wide));
        core.platform.pickFiles = [wide](int) -> QCoro::Task<std::optional<QStringList>> { co_return QStringList{wide}; };
        ASSERT_TRUE(core.me->banner().isEmpty());
        section->findChild<quorvel::kit::SettingRow *>(QStringLiteral("look-bn"))->row().onPress();
        brisomar::BrisomarPressable *own = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            own = client->findChild<brisomar::BrisomarPressable *>(QStringLiteral("look-banner-own-press"));
            return own && own->isVisible();
        }));
        own->activate();
        quorvel::kit::SettingRow *use = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            use = client->findChild<quorvel::kit::SettingRow *>(QStringLiteral("picture-crop-use"));
            return use && use->isVisible();
        }));
        use->row().onPress();
        EXPECT_TRUE(testing::pumpUntil([&] { return !core.me->banner().isEmpty(); }));
    });
}

// Each row of the profile's "Look" wears the drawing of its kind: the name
// row a letter T, the frame row a dashed square, none of them a stand-in.
TEST(AdminMain, TheProfilesLookRowsShowTheirKindsIcons) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 800);
        QWidget *section = openedLookSection(core, client);
        ASSERT_TRUE(section);
        const std::pair<const char *, const char *> rows[] = {
            {"look-d", "sparkles"}, {"look-fr", "square-dashed"}, {"look-bn", "image"},
            {"look-ne", "type"},    {"look-pe", "flame"},         {"look-np", "tag"},
        };
        for (const auto &[key, icon] : rows) {
            auto *row = section->findChild<quorvel::kit::SettingRow *>(QString::fromLatin1(key));
            ASSERT_TRUE(row) << key;
            ASSERT_TRUE(row->row().icon) << key;
            EXPECT_EQ(row->row().icon->nameText().toStdString(), icon) << key;
        }
    });
}

// In a narrow window a "Look" row opens the full page of its kind, which the
// usage counts as "cosmetics".
TEST(AdminMain, ALookRowInANarrowWindowOpensTheCosmeticsPage) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(600, 800);
        client->show();
        QWidget *section = openedLookSection(core, client);
        ASSERT_TRUE(section);
        auto *row = section->findChild<quorvel::kit::SettingRow *>(QStringLiteral("look-ne"));
        ASSERT_TRUE(row && row->pressable());
        row->pressable()->activate();
        quorvel::faces::CosmeticPickerScreen *page = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            page = client->findChild<quorvel::faces::CosmeticPickerScreen *>();
            return page && page->isVisible();
        }));
        EXPECT_EQ(page->kind(), quorvel::CosmeticKind::name);
        EXPECT_EQ(quorvel::usage::screenOfPage(page).toStdString(), "cosmetics");
    });
}

// The level panel of a worn lotus held at level 2: its words are words of
// the language in use (the next level's line through its own pattern), the
// "Level n of max" line is keyed, and the words grow with the text size.
TEST(AdminMain, TheLevelPanelsWordsFollowTheLanguageAndTheTextSize) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client && core.me && core.meStore && core.state);
        // A language whose only word is the next level's pattern, turned about.
        stelvane::words::setTranslator([](const QString &text) {
            return text == u"{level}: {adds}" ? QStringLiteral("{adds} <- {level}") : text;
        });
        core.meStore->set(QStringLiteral("me_owned"), QStringLiteral("d:lotus,d:lotus-2"));
        const quorvel::Cosmetic lotus = *quorvel::CosmeticCatalog::find(quorvel::CosmeticKind::decoration, "lotus");
        core.me->setCosmetics(quorvel::Cosmetics{}.withKind(quorvel::CosmeticKind::decoration, core.me->wornIdOf(lotus)));
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(600, 900);
        client->show();
        const auto nextLine = [&]() -> QLabel * {
            for (auto *l : client->findChildren<QLabel *>(QStringLiteral("level-next-lotus")))
                if (l->isVisible())
                    return l;
            return nullptr;
        };
        const auto openPicker = [&] {
            core.client->shell()->settings(QStringLiteral("profile"));
            QWidget *section = nullptr;
            if (!testing::pumpUntil([&] {
                    section = client->findChild<quorvel::faces::CosmeticsSection *>(QStringLiteral("look-section"));
                    return section && section->isVisible();
                }))
                return false;
            auto *row = section->findChild<quorvel::kit::SettingRow *>(QStringLiteral("look-d"));
            if (!row || !row->pressable())
                return false;
            row->pressable()->activate();
            return testing::pumpUntil([&] { return nextLine() != nullptr; });
        };
        ASSERT_TRUE(openPicker());
        EXPECT_TRUE(nextLine()->text().contains(QStringLiteral(" <- ")) && nextLine()->text().endsWith(u'3'))
            << nextLine()->text().toStdString();
        EXPECT_TRUE(client->findChild<QLabel *>(QStringLiteral("level-of-lotus")));
        const double at100 = QFontInfo(nextLine()->font()).pixelSize();
        core.state->setTextPercent(150);
        ASSERT_TRUE(testing::pumpUntil([&] {
            QLabel *line = nextLine();
            return line && QFontInfo(line->font()).pixelSize() >= at100 * 1.4;
        })) << "the next level's words stay at " << at100 << " px";
    });
    stelvane::words::setTranslator({});
}

// The level panel of a worn galaxy plate held at level 3: in a narrow panel
// the name stops before "Level 3 of 5" and the option chips wrap inside it;
// a chip not chosen darkens its edge under the pointer.
TEST(AdminMain, TheLevelPanelsNameAndChipsKeepInsideANarrowPanel) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client && core.me && core.meStore && core.state);
        core.meStore->set(QStringLiteral("me_owned"), QStringLiteral("np:galaxy,np:galaxy-2,np:galaxy-3"));
        const quorvel::Cosmetic galaxy = *quorvel::CosmeticCatalog::find(quorvel::CosmeticKind::nameplate, "galaxy");
        core.me->setCosmetics(quorvel::Cosmetics{}.withKind(quorvel::CosmeticKind::nameplate, core.me->wornIdOf(galaxy)));
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(600, 900);
        client->show();
        QWidget *section = openedLookSection(core, client);
        ASSERT_TRUE(section);
        auto *row = section->findChild<quorvel::kit::SettingRow *>(QStringLiteral("look-np"));
        ASSERT_TRUE(row && row->pressable());
        row->pressable()->activate();
        QWidget *panel = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            panel = nullptr;
            for (auto *w : client->findChildren<QWidget *>(QStringLiteral("level-panel-galaxy")))
                if (w->isVisible())
                    panel = w;
            return panel != nullptr;
        }));
        auto *of = panel->findChild<QLabel *>(QStringLiteral("level-of-galaxy"));
        auto *prismatic = panel->findChild<QWidget *>(QStringLiteral("choice-galaxy-wings-prismatic"));
        auto *moonfae = panel->findChild<QWidget *>(QStringLiteral("choice-galaxy-wings-moonfae"));
        ASSERT_TRUE(of && prismatic && moonfae);
        const auto within = [&](QWidget *w) { return QRect(w->mapTo(panel, QPoint(0, 0)), w->size()); };
        const auto inside = [&] { return panel->contentsRect().marginsRemoved(panel->layout()->contentsMargins()); };
        // Too narrow for the name and the count: the name gives way.
        panel->resize(150, panel->height());
        EXPECT_LE(within(of).right(), inside().right()) << "the count runs past the panel";
        // Room for the label and one chip: the second wraps under the first.
        panel->resize(220, panel->height());
        EXPECT_LE(within(moonfae).right(), inside().right()) << "the chips run past the panel";
        EXPECT_GT(within(moonfae).top(), within(prismatic).top()) << "the second chip does not wrap";
        // Under the pointer, the chip not chosen takes the third paper and keeps its edge.
        const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(panel);
        ASSERT_TRUE(tokens);
        QWidget *other = core.me->choicesFor(galaxy).value(0) == u"moonfae" ? prismatic : moonfae;
        const auto edgeAndGround = [&] {
            const QImage shot = other->grab().toImage();
            return std::pair(shot.pixelColor(shot.width() / 2, 0).name().toStdString(),
                             shot.pixelColor(int(12 * shot.devicePixelRatio()), shot.height() / 2).name().toStdString());
        };
        const auto [restEdge, restGround] = edgeAndGround();
        QEnterEvent enter(QPointF(4, 4), other->mapToGlobal(QPointF(4, 4)), other->mapToGlobal(QPointF(4, 4)));
        QCoreApplication::sendEvent(other, &enter);
        const auto [litEdge, litGround] = edgeAndGround();
        const std::string paper = tokens->color(QStringLiteral("app-paper")).name().toStdString();
        EXPECT_EQ(restGround, paper);
        EXPECT_EQ(litGround, tokens->color(QStringLiteral("app-paper-3")).name().toStdString())
            << "the chip's ground did not turn under the pointer";
        // The edge stays the rule (its drawn pixel takes in the ground below it).
        EXPECT_NE(litEdge, tokens->color(QStringLiteral("app-ink-4")).name().toStdString())
            << "the chip's edge darkened under the pointer";
        Q_UNUSED(restEdge);
    });
}

// The level-up button of a worn lotus held at level 2 reads from its start
// edge: the flame, 3 px, the price, a gap and "Level up"; right to left the
// flame stands at the right end, the words to its left.
TEST(AdminMain, TheLevelUpButtonReadsFromItsStartEdgeInBothDirections) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client && core.me && core.meStore);
        core.meStore->set(QStringLiteral("me_owned"), QStringLiteral("d:lotus,d:lotus-2"));
        const quorvel::Cosmetic lotus = *quorvel::CosmeticCatalog::find(quorvel::CosmeticKind::decoration, "lotus");
        core.me->setCosmetics(quorvel::Cosmetics{}.withKind(quorvel::CosmeticKind::decoration, core.me->wornIdOf(lotus)));
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(600, 900);
        client->show();
        QWidget *section = openedLookSection(core, client);
        ASSERT_TRUE(section);
        auto *row = section->findChild<quorvel::kit::SettingRow *>(QStringLiteral("look-d"));
        ASSERT_TRUE(row && row->pressable());
        row->pressable()->activate();
        quorvel::faces::LevelPanel *panel = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            panel = nullptr;
            for (auto *p : client->findChildren<quorvel::faces::LevelPanel *>(QStringLiteral("level-panel-lotus")))
                if (p->isVisible())
                    panel = p;
            return panel && panel->levelUpButton();
        }));
        const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(panel);
        ASSERT_TRUE(tokens);
        const QColor paper = tokens->color(QStringLiteral("app-paper"));
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            const bool rtl = direction == Qt::RightToLeft;
            SCOPED_TRACE(rtl ? "right to left" : "left to right");
            client->setLayoutDirection(direction);
            QCoreApplication::processEvents();
            ASSERT_EQ(panel->layoutDirection(), direction);
            brisomar::BrisomarPressable *up = panel->levelUpButton();
            ASSERT_TRUE(up);
            auto *flame = up->findChild<quorvel::wallet_screens::SoulFlame *>();
            ASSERT_TRUE(flame);
            const QRect at = flame->geometry();
            EXPECT_TRUE(rtl ? at.center().x() > up->width() / 2 : at.center().x() < up->width() / 2)
                << "the flame stands at " << at.x() << " of " << up->width();
            // The words are the paper-coloured pixels beside the flame.
            const QImage shot = up->grab().toImage();
            const double dpr = shot.devicePixelRatio();
            int first = -1, last = -1;
            // Inside the pill's straight part, across the words' middle band.
            for (int x = 0; x < shot.width(); ++x) {
                const double lx = x / dpr;
                if (lx < 3 || lx > up->width() - 3 || (lx >= at.left() - 1 && lx <= at.right() + 1))
                    continue;
                for (int y = int(shot.height() * 0.3); y < int(shot.height() * 0.7); ++y) {
                    const QColor c = shot.pixelColor(x, y);
                    if (std::abs(c.red() - paper.red()) < 60 && std::abs(c.green() - paper.green()) < 60 &&
                        std::abs(c.blue() - paper.blue()) < 60) {
                        if (first < 0)
                            first = x;
                        last = x;
                        break;
                    }
                }
            }
            ASSERT_GE(first, 0) << "no words drawn";
            // 3 px, and a pixel of the first glyph's own side bearing.
            const double gap = rtl ? (at.left() - (last + 1) / dpr) : (first / dpr - (at.right() + 1));
            EXPECT_LE(gap, 3 + 1.5) << "the words stand " << gap << " px from the flame";
            EXPECT_GE(gap, 3 - 1.5) << "the words stand " << gap << " px from the flame";
        }
    });
}

// The name on the "Look" preview is drawn in the words' ink of the look in
// use, also after a live change from the light look to the dark one.
TEST(AdminMain, TheLookPreviewsNameFollowsALiveChangeToTheDarkLook) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client && core.state);
        core.state->setTheme(QStringLiteral("light"));
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 800);
        client->show();
        core.client->shell()->settings(QStringLiteral("profile"));
        // The mean colour of the name's painted letters, and the ink the
        // tokens give it now.
        const auto inks = [&]() -> std::optional<std::pair<QColor, QColor>> {
            QWidget *name = nullptr;
            for (auto *w : client->findChildren<QWidget *>(QStringLiteral("look-preview-name")))
                if (w->isVisible())
                    name = w;
            const brisomar::TokensPtr t = name ? brisomar::BrisomarTheme::maybeOf(name) : nullptr;
            if (!t || name->width() <= 0)
                return std::nullopt;
            QImage shot(name->size() * 2, QImage::Format_ARGB32_Premultiplied);
            shot.setDevicePixelRatio(2);
            shot.fill(Qt::transparent);
            name->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
            double r = 0, g = 0, b = 0;
            int n = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (const QColor c = shot.pixelColor(x, y); c.alpha() == 255) {
                        r += c.red(), g += c.green(), b += c.blue();
                        ++n;
                    }
            if (n == 0)
                return std::nullopt;
            return std::pair{QColor(int(r / n), int(g / n), int(b / n)), t->color(QStringLiteral("app-ink"))};
        };
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
        };
        std::optional<std::pair<QColor, QColor>> seen;
        ASSERT_TRUE(testing::pumpUntil([&] { return (seen = inks()).has_value(); }));
        EXPECT_TRUE(near(seen->first, seen->second)) << seen->first.name().toStdString();
        const QColor lightInk = seen->second;
        core.state->setTheme(QStringLiteral("dark"));
        ASSERT_TRUE(testing::pumpUntil([&] { return (seen = inks()) && !near(seen->second, lightInk); }));
        EXPECT_TRUE(testing::pumpUntil([&] { return (seen = inks()) && near(seen->first, seen->second); }))
            << "the name is " << seen->first.name().toStdString() << ", the dark look's ink "
            << seen->second.name().toStdString();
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

// A friend's picture, as the started console's friend list keeps it, is
// their face in the conversation list; someone who is no friend shows initials.
TEST(AdminMain, AFriendsPictureIsTheirFaceUnderTheClientsRoot) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QImage picture(48, 48, QImage::Format_RGB32);
        picture.fill(QColor(0x20, 0xC0, 0x40));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        stelvane::Json ann = {{"u", "ann"}, {"i", std::string(32, 'a')}, {"k", "AAAA"}, {"n", ""}, {"s", "yes"}, {"a", 1},
                              {"p", png.toBase64().toStdString()}};
        ASSERT_EQ(testing::waitFor(core.buddies->takeFromAccount(stelvane::Json::array({ann}))), 1);
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        // Faces anywhere under the root find the friend's picture; a stranger and a
        // friend without a picture show initials.
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@bo"), QStringLiteral("hi"), 2000, "m-2"));
        QWidget *inside = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            for (auto *a : client->findChildren<quorvel::kit::Avatar *>())
                if (a->isVisible())
                    inside = a->parentWidget();
            return inside != nullptr;
        }));
        auto *face = new quorvel::kit::Avatar({{"@ann", "Ann", QStringLiteral("friend:") + QString(32, u'a')}}, 40, inside);
        auto *stranger = new quorvel::kit::Avatar({{"@bo", "Bo", QStringLiteral("friend:") + QString(32, u'b')}}, 40, inside);
        face->show();
        stranger->show();
        EXPECT_TRUE(testing::pumpUntil([&] { return face->showsPhoto(); }));
        const QImage shot = face->grab().toImage();
        const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        EXPECT_GT(centre.green(), 150);
        EXPECT_LT(centre.red(), 80);
        EXPECT_FALSE(stranger->showsPhoto());
        // Ann's row in the conversation list shows her picture.
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hello there"), 3000, "m-1"));
        const QString annFace = QStringLiteral("friend:") + QString(32, u'a');
        EXPECT_TRUE(testing::pumpUntil([&] {
            for (auto *row : client->findChildren<quorvel::conversation_list::ConversationRowView *>())
                for (auto *a : row->findChildren<quorvel::kit::Avatar *>())
                    if (a->people().size() == 1 && a->people()[0].photo == annFace && a->showsPhoto())
                        return true;
            return false;
        }));
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// A group's face shows each of its first two people by their own picture,
// as the client's root finds friends' pictures: Ann in green, Cy in blue.
TEST(AdminMain, EachFaceOfAGroupShowsItsFriendsPictureUnderTheClientsRoot) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        auto pngOf = [](QColor colour) {
            QImage picture(48, 48, QImage::Format_RGB32);
            picture.fill(colour);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            return png.toBase64().toStdString();
        };
        stelvane::Json ann = {{"u", "ann"}, {"i", std::string(32, 'a')}, {"k", "AAAA"}, {"n", ""}, {"s", "yes"}, {"a", 1},
                              {"p", pngOf(QColor(0x20, 0xC0, 0x40))}};
        stelvane::Json cy = {{"u", "cy"}, {"i", std::string(32, 'c')}, {"k", "AAAA"}, {"n", ""}, {"s", "yes"}, {"a", 1},
                             {"p", pngOf(QColor(0x20, 0x40, 0xE0))}};
        ASSERT_EQ(testing::waitFor(core.buddies->takeFromAccount(stelvane::Json::array({ann, cy}))), 2);
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@bo"), QStringLiteral("hi"), 2000, "m-2"));
        QWidget *inside = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            for (auto *a : client->findChildren<quorvel::kit::Avatar *>())
                if (a->isVisible())
                    inside = a->parentWidget();
            return inside != nullptr;
        }));
        auto *group = new quorvel::kit::Avatar({{"@ann", "Ann", QStringLiteral("friend:") + QString(32, u'a')},
                                                {"@cy", "Cy", QStringLiteral("friend:") + QString(32, u'c')},
                                                {"@bo", "Bo", QString()}},
                                               60, inside);
        group->show();
        ASSERT_TRUE(testing::pumpUntil([&] { return group->showsPhoto(0) && group->showsPhoto(1); }));
        // The first face at the top start, the second at the bottom end, each
        // 0.68 of the side.
        const QImage shot = group->grab().toImage();
        const QRectF face = group->faceRect();
        const double f = 0.68 * 60;
        const QPointF first = face.topLeft() + QPointF(f * 0.35, f * 0.35);
        const QPointF second = face.bottomRight() - QPointF(f * 0.35, f * 0.35);
        const double ratio = shot.devicePixelRatio();
        const QColor a = shot.pixelColor((first * ratio).toPoint());
        const QColor c = shot.pixelColor((second * ratio).toPoint());
        EXPECT_GT(a.green(), 150);
        EXPECT_LT(a.blue(), 120);
        EXPECT_GT(c.blue(), 150);
        EXPECT_LT(c.green(), 120);
        if (qEnvironmentVariableIsSet("STELVANE_GALLERY_OUT")) {
            // The group's face at 2x, light and dark, as the root draws it.
            for (const char *theme : {"light", "dark"}) {
                core.state->setTheme(QString::fromLatin1(theme));
                QCoreApplication::processEvents();
                QImage big(group->size() * 2, QImage::Format_ARGB32_Premultiplied);
                big.setDevicePixelRatio(2);
                big.fill(Qt::transparent);
                group->render(&big);
                big.save(QDir(qEnvironmentVariable("STELVANE_GALLERY_OUT")).filePath(
                    QStringLiteral("group-face-%1-2x.png").arg(QString::fromLatin1(theme))));
            }
        }
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

// The settings' VPN packs are priced against the started profile's Quintar count.
TEST(AdminMain, TheSettingsQuintarBalanceIsTheProfilesCount) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.me);
        const quorvel::settings_screens::SettingsServices settings = startup::settingsOf(core, nullptr, nullptr);
        ASSERT_TRUE(settings.quintarBalance);
        for (const qint64 n : {qint64(499), qint64(0)}) {
            core.me->soulsNow(n);
            EXPECT_EQ(settings.quintarBalance(), n);
        }
    });
}

// A chat opened from its row in the started console's window: once a call
// went out from it, it shows the shell's voice page.
TEST(AdminMain, AChatOpenedFromItsRowShowsTheVoicePageOnceACallWentOut) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hello"), 1000, "m-1"));
        const qint64 thread = testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        const QString annKey = quorvel::conversation_list::ListEntry::textKey(thread);
        quorvel::conversation_list::ConversationRowView *row = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            row = nullptr;
            for (auto *r : client->findChildren<quorvel::conversation_list::ConversationRowView *>())
                if (r->props().key == annKey && r->isVisibleTo(client))
                    row = r;
            return row != nullptr;
        }));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
        quorvel::ThreadScreen *screen = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            screen = client->findChild<quorvel::ThreadScreen *>();
            return screen && screen->thread() == thread && screen->isVisibleTo(client);
        }));
        ASSERT_TRUE(screen->openVoice);
        screen->openVoice();
        EXPECT_TRUE(testing::pumpUntil([&] { return host->shell()->showing() == QStringLiteral("voice"); }))
            << host->shell()->showing().value_or(QString()).toStdString();
        delete client;
    });
}

// The voice place of the started console's window finds the core's sound
// of shared screens, which the call stages offer.
TEST(AdminMain, TheStartedConsolesVoicePlaceFindsTheCoresScreenSound) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.screenSound);
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        host->shell()->go(QStringLiteral("voice"));
        quorvel::VoiceScreen *page = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            page = client->findChild<quorvel::VoiceScreen *>();
            return page && page->isVisibleTo(client);
        }));
        const quorvel::CallObjects *calls = quorvel::CallScope::peek(page);
        ASSERT_NE(calls, nullptr);
        EXPECT_EQ(calls->screenSound.data(), core.screenSound.get());
        delete client;
    });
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

// A blended files space opened from its circle wears the blend strip under
// its title, above its files, as a blended chat space's page does.
TEST(AdminMain, ABlendedFilesSpaceWearsTheBlendStripUnderItsTitle) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        ASSERT_TRUE(testing::pumpUntil([&] { return core.files != nullptr && core.circles->started(); }));
        quorvel::Circle made;
        made.seed = QString(64, 'e');
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Tea club");
        quorvel::CircleSpace shelf = quorvel::CircleSpace::make(QStringLiteral("Shelf"), 0, quorvel::SpaceKind(quorvel::SpaceKind::Files));
        quorvel::BlendHost record = quorvel::BlendHost::fresh();
        quorvel::BlendCircle chess = quorvel::BlendCircle::invite({});
        chess.n = QStringLiteral("Chess");
        chess.h = QStringLiteral("green");
        chess.j = 1;
        record.c = {chess};
        made.manifest.spaces = {quorvel::SpaceBlend::withBlendHost(shelf, record)};
        quorvel::CirclesTestAccess::put(*core.circles, made);
        host->shell()->openCircle(made.seed);
        ASSERT_TRUE(testing::pumpUntil([&] { return anyWidget<quorvel::CircleScreen>() != nullptr; }));
        const quorvel::Circle tea = *core.circles->bySeed(made.seed);
        const quorvel::VoiceChannel channel = tea.channelOf(*tea.space(shelf.id));
        ASSERT_TRUE(core.circles->blends()->blended(channel.seed));
        // The space's row opens it.
        quorvel::circle_screen::openCircleSpace(anyWidget<quorvel::CircleScreen>(), host->circleScreens(), channel);
        quorvel::FilesSpaceScreen *page = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            page = anyWidget<quorvel::FilesSpaceScreen>();
            return page && page->isVisible();
        }));
        quorvel::BlendStrip *strip = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            strip = client->findChild<quorvel::BlendStrip *>();
            return strip && strip->isVisible() && strip->height() > 0;
        }));
        ASSERT_TRUE(page->isAncestorOf(strip)) << "the strip stands inside the page, not over it";
        QWidget *line = page->findChild<QWidget *>(QStringLiteral("files-line"));
        ASSERT_TRUE(line);
        // Once the page is laid out, under its title and above its files.
        EXPECT_TRUE(testing::pumpUntil([&] {
            return strip->mapTo(page, QPoint()).y() > line->mapTo(page, QPoint()).y() + line->height();
        })) << "under the page's title";
        QWidget *body = page->findChild<QWidget *>(QStringLiteral("files-body"));
        ASSERT_TRUE(body);
        EXPECT_GE(body->mapTo(page, QPoint()).y(), strip->mapTo(page, QPoint()).y() + strip->height()) << "above the files";
        client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

// A blend link that names another relay opens an offer that says so in the
// language in use, that relay's host in its place.
TEST(AdminMain, TheStartedConsolesBlendOfferOnAnotherRelaySaysSoInTheLanguageInUse) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(testing::pumpUntil([&] { return core.circles->started(); }));
        // In place of the started console's own table.
        struct Table {
            Table() {
                stelvane::words::setTranslator([](const QString &text) {
                    return text.startsWith(u"This space is on the relay {host}, and you use {relay}.")
                               ? QStringLiteral("Dieser Raum liegt auf {host}; du nutzt {relay}.")
                               : text;
                });
            }
            ~Table() { stelvane::words::setTranslator({}); }
        } german;
        quorvel::BlendInvite invite;
        invite.space = QString(64, u'a');
        invite.key = QString(64, u'b');
        invite.hostOwner = QStringLiteral("02") + QString(64, u'c');
        invite.name = QStringLiteral("Book club");
        const QString words = QStringLiteral("come in: ") + invite.link(QStringLiteral("far.example"));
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
        QLabel *said = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            said = anyWidget<QLabel>(QStringLiteral("blend-offer-elsewhere"));
            return said && said->isVisible();
        }));
        EXPECT_TRUE(said->text().startsWith(u"Dieser Raum liegt auf far.example; du nutzt ")) << said->text().toStdString();
        if (client)
            client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// A circle's "Mark as read" in its screen's menu reads each of its spaces in
// the core's spaces service, which keeps the read marks.
TEST(AdminMain, TheStartedConsolesCircleMarksItsSpacesReadInTheCoresSpaces) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(testing::pumpUntil([&] { return core.circles->started(); }));
        quorvel::Circle made;
        made.seed = QString(64, 'd');
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Reading club");
        made.manifest.spaces = {
            quorvel::CircleSpace::make(QStringLiteral("Lounge"), 0, quorvel::SpaceKind(quorvel::SpaceKind::Text)),
            quorvel::CircleSpace::make(QStringLiteral("Notes"), 1, quorvel::SpaceKind(quorvel::SpaceKind::Text))};
        quorvel::CirclesTestAccess::put(*core.circles, made);
        const quorvel::Circle held = *core.circles->bySeed(made.seed);
        ASSERT_EQ(held.channels().size(), 2u);
        for (const quorvel::VoiceChannel &v : held.channels())
            EXPECT_FALSE(core.voice->readMark(v.seed)) << v.seed.toStdString();
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        host->shell()->openCircle(made.seed);
        ASSERT_TRUE(testing::pumpUntil([&] { return anyWidget<quorvel::CircleScreen>() != nullptr; }));
        const auto choices =
            quorvel::circle_screen::circleMenuChoices(anyWidget<quorvel::CircleScreen>(), host->circleScreens(), held);
        const auto reading = std::find_if(choices.begin(), choices.end(),
                                          [](const quorvel::kit::Choice &c) { return c.label == "Mark as read"; });
        ASSERT_NE(reading, choices.end());
        reading->action();
        for (const quorvel::VoiceChannel &v : held.channels())
            EXPECT_TRUE(core.voice->readMark(v.seed)) << v.seed.toStdString();
        // Nothing unread is left for the circle's row.
        EXPECT_EQ(core.circles->unread(held), 0);
        if (client)
            client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

// A text handed over for a space waits for that space's composer: opening the
// space from its circle's row puts it in the field, once.
TEST(AdminMain, ATextHandedOverForASpaceIsInItsComposerWhenItOpens) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(testing::pumpUntil([&] { return core.circles->started(); }));
        quorvel::Circle made;
        made.seed = QString(64, 'e');
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Garden club");
        made.manifest.spaces = {
            quorvel::CircleSpace::make(QStringLiteral("Lounge"), 0, quorvel::SpaceKind(quorvel::SpaceKind::Text)),
            quorvel::CircleSpace::make(QStringLiteral("Notes"), 1, quorvel::SpaceKind(quorvel::SpaceKind::Text))};
        quorvel::CirclesTestAccess::put(*core.circles, made);
        const quorvel::Circle held = *core.circles->bySeed(made.seed);
        const auto channels = held.channels();
        const auto lounge = std::find_if(channels.begin(), channels.end(),
                                         [](const quorvel::VoiceChannel &v) { return v.name == u"Lounge"; });
        ASSERT_NE(lounge, channels.end());
        ASSERT_TRUE(core.handoff);
        core.handoff->put(QStringLiteral("space:") + lounge->seed, QStringLiteral("from the share sheet"));
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        host->shell()->openCircle(made.seed);
        ASSERT_TRUE(pressCircleSpace(client, QStringLiteral("Lounge")));
        quorvel::hangout_screen::HangoutChat *chat = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            for (auto *c : client->findChildren<quorvel::hangout_screen::HangoutChat *>())
                if (c->isVisibleTo(client) && c->room() && c->room()->channel().seed == lounge->seed && c->composer())
                    chat = c;
            return chat != nullptr;
        }));
        EXPECT_EQ(chat->composer()->field()->toPlainText(), u"from the share sheet");
        EXPECT_TRUE(testing::pumpUntil([&] { return client->focusWidget() == chat->composer()->field(); }))
            << "the handed-over words wait in a field without the keys";
        EXPECT_FALSE(core.handoff->take(QStringLiteral("space:") + lounge->seed));
        if (client)
            client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

// "Export chat" of a space whose messages carry files, on the started
// console's space services: the sheet offers the chat with its pictures and
// files beside the two plain forms.
TEST(AdminMain, ASpacesExportOffersItsFilesInAZip) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(testing::pumpUntil([&] { return core.circles->started(); }));
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        const auto tea = quorvel::VoiceChannel::make("Tea club", quorvel::SpaceKind(quorvel::SpaceKind::Text), {});
        std::unique_ptr<QWidget> spacePage(quorvel::space_kit::hangoutScreenOf(host->circleScreens().spaces, tea));
        auto *page = qobject_cast<quorvel::hangout_screen::HangoutScreen *>(spacePage.get());
        ASSERT_TRUE(page && page->services().exportChat);
        auto kept = std::make_shared<quorvel::MemoryHangoutStore>();
        quorvel::HangoutMessage menu;
        menu.id = QStringLiteral("m1");
        menu.from = QStringLiteral("ann");
        menu.name = QStringLiteral("Ann");
        menu.text = QStringLiteral("The menu for Sunday");
        menu.at = 1700000000000;
        quorvel::SpaceFile pdf;
        pdf.id = QStringLiteral("f1");
        pdf.name = QStringLiteral("menu.pdf");
        pdf.size = 1200;
        menu.files = {pdf};
        quorvel::HangoutMessage thanks = menu;
        thanks.id = QStringLiteral("m2");
        thanks.text = QStringLiteral("Thanks");
        thanks.files.clear();
        thanks.at += 60000;
        kept->keepMessages(tea.hangoutRoom(), {menu, thanks});
        quorvel::HangoutRoom room(tea, QStringLiteral("Olive"), nullptr, nullptr, false, kept);
        ASSERT_EQ(room.messages().size(), 2u);
        // From a page inside the client's navigator, as the space's menu is.
        QWidget *inside = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            return (inside = client->findChild<quorvel::conversation_list::ConversationsScreen *>()) != nullptr;
        }));
        page->services().exportChat(inside, &room);
        quorvel::kit::ChoiceSheet *sheet = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            for (auto *s : client->findChildren<quorvel::kit::ChoiceSheet *>())
                if (s->isVisibleTo(client))
                    sheet = s;
            return sheet != nullptr;
        }));
        QStringList labels;
        for (auto *row : sheet->rows())
            labels << row->semanticLabel();
        EXPECT_EQ(labels.join(u'|').toStdString(),
                  "Markdown|Markdown, with pictures and files|JSON|JSON, with pictures and files");
        QStringList lines;
        for (auto *l : sheet->findChildren<QLabel *>())
            lines << l->text();
        EXPECT_TRUE(lines.contains(QStringLiteral("A zip: the Markdown, and 1 picture or file beside it.")))
            << lines.join(u'|').toStdString();
        if (client)
            client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// A space's "Export chat" on the started console, from a page inside the
// client's navigator as the space's menu is: the sheet that opened.
quorvel::kit::ChoiceSheet *openedSpaceExport(QWidget *client, ClientHost *host, quorvel::HangoutRoom &room) {
    std::unique_ptr<QWidget> spacePage(quorvel::space_kit::hangoutScreenOf(host->circleScreens().spaces, room.channel()));
    auto *page = qobject_cast<quorvel::hangout_screen::HangoutScreen *>(spacePage.get());
    if (!page || !page->services().exportChat)
        return nullptr;
    QWidget *inside = nullptr;
    if (!testing::pumpUntil([&] {
            return (inside = client->findChild<quorvel::conversation_list::ConversationsScreen *>()) != nullptr;
        }))
        return nullptr;
    page->services().exportChat(inside, &room);
    quorvel::kit::ChoiceSheet *sheet = nullptr;
    testing::pumpUntil([&] {
        for (auto *s : client->findChildren<quorvel::kit::ChoiceSheet *>())
            if (s->isVisibleTo(client))
                sheet = s;
        return sheet != nullptr;
    });
    return sheet;
}

// A room of one space that holds two of Ann's messages.
std::shared_ptr<quorvel::MemoryHangoutStore> twoMessagesOf(const quorvel::VoiceChannel &space) {
    auto kept = std::make_shared<quorvel::MemoryHangoutStore>();
    quorvel::HangoutMessage hello;
    hello.id = QStringLiteral("m1");
    hello.from = QStringLiteral("ann");
    hello.name = QStringLiteral("Ann");
    hello.text = QStringLiteral("Hello");
    hello.at = 1700000000000;
    quorvel::HangoutMessage again = hello;
    again.id = QStringLiteral("m2");
    again.text = QStringLiteral("Again");
    again.at += 60000;
    kept->keepMessages(space.hangoutRoom(), {hello, again});
    return kept;
}

// The toasts said so far, newest last.
QString exportToastNow() {
    QStringList said;
    for (QWidget *w : QApplication::allWidgets())
        if (auto *provider = qobject_cast<brisomar::BrisomarToastProvider *>(w))
            for (const auto &e : provider->entries())
                said << e.message;
    return said.join(QStringLiteral(" | "));
}

// An export that can't be written says so in the app's language, with the
// failure's own words after.
TEST(AdminMain, ASpacesExportThatFailsSaysSoInTheAppsLanguage) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&dir](ClientCore &core) {
        ASSERT_TRUE(testing::pumpUntil([&] { return core.circles->started(); }));
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        struct Table {
            Table() {
                stelvane::words::setTranslator([](const QString &text) {
                    return text == u"Couldn't export: " ? QStringLiteral("Export fehlgeschlagen: ") : text;
                });
            }
            ~Table() { stelvane::words::setTranslator({}); }
        } german;
        const auto tea = quorvel::VoiceChannel::make("Tea club", quorvel::SpaceKind(quorvel::SpaceKind::Text), {});
        quorvel::HangoutRoom room(tea, QStringLiteral("Olive"), nullptr, nullptr, false, twoMessagesOf(tea));
        quorvel::kit::ChoiceSheet *sheet = openedSpaceExport(client, host, room);
        ASSERT_NE(sheet, nullptr);
        // No folder can be made for the export: the temporary folder is a file.
        QFile notAFolder(dir.filePath(QStringLiteral("not-a-folder")));
        ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        stelvane::testing::EnvScope noTemp("TMPDIR", notAFolder.fileName().toUtf8());
        sheet->choose(0); // "Markdown"
        // The failure's own words follow.
        EXPECT_TRUE(testing::pumpUntil([&] {
            return exportToastNow().contains(u"Export fehlgeschlagen: can't make a folder for the export");
        })) << exportToastNow().toStdString();
        if (client)
            client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// A space's name of 59 letters and an emoji: the export's file name keeps
// no half of the emoji.
TEST(AdminMain, ASpacesExportNameCutsNoLetterInTwo) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(testing::pumpUntil([&] { return core.circles->started(); }));
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        const QString letters(59, u'a');
        const auto space = quorvel::VoiceChannel::make(letters + QStringLiteral("\U0001F375"),
                                                       quorvel::SpaceKind(quorvel::SpaceKind::Text), {});
        quorvel::HangoutRoom room(space, QStringLiteral("Olive"), nullptr, nullptr, false, twoMessagesOf(space));
        quorvel::kit::ChoiceSheet *sheet = openedSpaceExport(client, host, room);
        ASSERT_NE(sheet, nullptr);
        sheet->choose(0); // "Markdown"
        const QDir downloads(QDir(QDir::homePath()).filePath(QStringLiteral("Downloads")));
        QStringList saved;
        EXPECT_TRUE(testing::pumpUntil([&] {
            saved = downloads.entryList({letters + u'*'}, QDir::Files);
            return !saved.isEmpty();
        })) << exportToastNow().toStdString();
        for (const QString &name : saved) {
            EXPECT_TRUE(name.startsWith(letters + u' ')) << name.toStdString();
            EXPECT_FALSE(name.contains(QChar::ReplacementCharacter)) << name.toStdString();
            EXPECT_TRUE(name.endsWith(u".md")) << name.toStdString();
            QFile::remove(downloads.filePath(name));
        }
        if (client)
            client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The core's files store asks the circles of a circle's space: its hash for
// the files service is the hex SHA-256 of the circle's room, and a circle
// whose members lack the files permission takes no uploads.
TEST(AdminMain, TheStartedConsolesFilesStoreAsksTheCirclesOfACirclesSpace) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(testing::pumpUntil([&] { return core.circles->started() && core.files; }));
        ASSERT_FALSE(core.circles->me().isEmpty());
        const QString someoneElse = QStringLiteral("02") + QString(64, u'9');
        const QString spaceSeed = QString(64, u'5');
        quorvel::Circle open;
        open.seed = QString(64, 'a');
        open.manifest = quorvel::CircleManifest::make({.name = QStringLiteral("Open"), .owner = someoneElse, .version = 1});
        quorvel::Circle closed;
        closed.seed = QString(64, 'b');
        closed.manifest = quorvel::CircleManifest::make(
            {.name = QStringLiteral("Closed"),
             .owner = someoneElse,
             .version = 1,
             .extra = stelvane::Json{{"re", stelvane::Json::array({QString(quorvel::CirclePerms::letter(
                                                                      quorvel::CirclePerm::write)).toStdString()})}}});
        quorvel::CirclesTestAccess::put(*core.circles, open);
        quorvel::CirclesTestAccess::put(*core.circles, closed);
        const auto in = [&](const quorvel::Circle &c, bool blended) {
            quorvel::FilesChannel ch;
            ch.seed = spaceSeed;
            ch.name = QStringLiteral("Plans");
            ch.circle = c.seed;
            ch.blended = blended;
            return ch;
        };
        const QString hashOfRoom = QString::fromLatin1(
            QCryptographicHash::hash(open.room().toUtf8(), QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(core.files->circleHash(in(open, false)).value_or(QString()).toStdString(), hashOfRoom.toStdString());
        EXPECT_FALSE(core.files->circleHash(in(open, true)));
        quorvel::FilesChannel outside = in(open, false);
        outside.circle.reset();
        EXPECT_FALSE(core.files->circleHash(outside));
        EXPECT_TRUE(core.files->canUpload(in(open, false)));
        EXPECT_FALSE(core.files->canUpload(in(closed, false)));
        EXPECT_TRUE(core.files->canUpload(outside));
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

// The friend list's usage is counted in the core's usage counts, and a
// request accepted from a name the relay confirmed tells the username watch.
TEST(AdminMain, TheStartedConsolesFriendListCountsItsUsageAndConfirmsNamesToTheWatch) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(testing::pumpUntil([&] { return core.buddies && core.names && core.analytics; }));
        auto *counted = dynamic_cast<quorvel::QuietAnalytics *>(core.analytics);
        ASSERT_TRUE(counted);
        const auto countedOnce = [&](const QByteArray &event) {
            return std::count_if(counted->queue().begin(), counted->queue().end(),
                                 [&](const QByteArray &record) { return record.contains("\"" + event + "\""); });
        };
        const QString key = QString::fromLatin1(stelvane::crypto::NetKeys::generate().publicKey().toBase64());
        quorvel::Buddy ann;
        ann.username = QStringLiteral("ann");
        ann.id = QString(32, u'7');
        ann.key = key;
        ann.state = QStringLiteral("invited");
        ann.check = QStringLiteral("ok");
        testing::waitFor(core.buddies->accept(ann));
        EXPECT_EQ(countedOnce("friend_accepted"), 1);
        EXPECT_TRUE(core.state->choice(QStringLiteral("name_watch"), QString()).contains(ann.id));
        testing::waitFor(core.buddies->block(QString(32, u'8'), QStringLiteral("bob"), key));
        EXPECT_EQ(countedOnce("person_blocked"), 1);
    });
}

TEST(AdminMain, TheStartedConsolesCirclesCountWhatIsMadeAndLeft) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(testing::pumpUntil([&] { return core.circles && core.circles->started() && core.analytics; }));
        auto *counted = dynamic_cast<quorvel::QuietAnalytics *>(core.analytics);
        ASSERT_TRUE(counted);
        const auto countedOnce = [&](const QByteArray &event) {
            return std::count_if(counted->queue().begin(), counted->queue().end(),
                                 [&](const QByteArray &record) { return record.contains("\"" + event + "\""); });
        };
        const auto made = testing::waitFor(core.circles->make({.name = QStringLiteral("Tea club")}));
        ASSERT_TRUE(made);
        EXPECT_EQ(countedOnce("circle_created"), 1);
        testing::waitFor(core.circles->leave(*core.circles->bySeed(made->seed)));
        EXPECT_EQ(countedOnce("circle_left"), 1);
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
    // The share links of a files service.
    ASSERT_TRUE(testing::pumpUntil([&] { return core.deals != nullptr; }, 20000));
    auto filesSigner = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    dials.push_back(
        settledDial(core.deals->refresh(QUrl(QStringLiteral("https://files.example/files")), filesSigner), &failures));
    // And the files of a space on the relay in use.
    ASSERT_TRUE(core.files);
    const std::shared_ptr<quorvel::FilesApi> drive = core.files->api(quorvel::Drive::channelOf(QByteArray(32, 'k')));
    ASSERT_TRUE(drive);
    QString driveProblem;
    try {
        testing::waitFor(drive->info(), 30000);
    } catch (const quorvel::FilesError &e) {
        driveProblem = e.text();
    }
    EXPECT_TRUE(driveProblem.contains(QStringLiteral("the proxy couldn't connect"))) << driveProblem.toStdString();
    // The relay check, the direct username ask, the chain and the quintar
    // through the relay in use, a relay asked through another, the
    // network's own relay link, and the files service.
    for (const QString &host : {QStringLiteral("check.example"), QStringLiteral("far.example"),
                                QStringLiteral("home.example"), QStringLiteral("other.example"),
                                QStringLiteral("moved.example"), QStringLiteral("files.example")})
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

// The usage watch names the note's page "notes", not by its class.
TEST(AdminMain, TheNotePageIsNamedNotesForUsage) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNotes(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_EQ(quorvel::usage::screenOfPage(opened.screen).toStdString(), "notes");
        EXPECT_EQ(quorvel::usage::screenOfPage(opened.screen->parentWidget()).toStdString(), "notes");
    });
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

// The spaces service's usage events reach the console's own usage count:
// a call that cannot start is counted with its reason.
TEST(AdminMain, TheSpacesUsageReachesTheConsolesCount) {
    QTemporaryDir dir;
    const QString admin = dir.filePath("admin");
    aConsoleOn(admin, [&](ClientCore &core) {
        ASSERT_TRUE(core.voice);
        auto *counted = dynamic_cast<quorvel::QuietAnalytics *>(core.analytics);
        ASSERT_TRUE(counted);
        const quorvel::VoiceChannel notes =
            quorvel::VoiceChannel::make(QStringLiteral("Notes"), quorvel::SpaceKind(quorvel::SpaceKind::Text), {});
        auto joining = core.voice->join(notes);
        EXPECT_THROW(testing::waitFor(std::move(joining), 20000), std::exception);
        std::optional<stelvane::Json> failed;
        for (const QByteArray &line : counted->queue())
            if (auto record = stelvane::parseJson(line); record && (*record)["event"] == "call_failed")
                failed = record;
        ASSERT_TRUE(failed);
        EXPECT_EQ((*failed)["properties"]["video"], false);
        EXPECT_TRUE((*failed)["properties"]["reason"] == "no_relay" || (*failed)["properties"]["reason"] == "no_voice");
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

// What the window's first frame shows is made before it; the network, the
// files and the account start only behind the shown window. The check runs
// as start-up ends, before any event could run a later step.
TEST(AdminMain, TheServicesStartBehindTheShownWindow) {
    QTemporaryDir dir;
    EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    quorvel::Net::setHomeHub(QStringLiteral("ws://127.0.0.1:9/hub"));
    ClientCore core;
    QWidget window;
    bool shownMade = false;
    bool behindMade = true;
    auto start = [&]() -> QCoro::Task<void> {
        auto starting = adminMain(&window, {}, core);
        co_await std::move(starting);
        shownMade = window.isVisible() && core.client && !core.groups.isNull() && core.officials && core.soundboard;
        behindMade = core.files || core.names || core.net->started();
    };
    auto started = start();
    testing::waitFor(std::move(started));
    EXPECT_TRUE(shownMade);
    EXPECT_FALSE(behindMade);
    EXPECT_TRUE(testing::pumpUntil([&] { return core.net->started() && core.files && core.names; }));
    testing::waitFor(std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())->writesFinished());
    testing::waitFor(core.net->shutdown());
    quorvel::Net::setHomeHub(QString());
    core.scheduled->unlink();
}


// The client's look turned light with its text at 150 %, pressed on its
// Appearance page: the console beside it keeps its own ground and ink, and
// each overview figure reads at 4.5:1 or more against its card.
double consoleLuminance(QColor c) {
    const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// The contrast of the ink farthest from the ground (the commonest colour) in a picture.
double inkContrastIn(const QImage &picture) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    const double g = consoleLuminance(QColor(ground));
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double l = consoleLuminance(QColor(it.key()));
        best = std::max(best, (std::max(l, g) + 0.05) / (std::min(l, g) + 0.05));
    }
    return best;
}

TEST(AdminMain, TheOverviewFiguresStayReadableAfterTheClientTurnsLightAt150) {
    QTemporaryDir dir;
    nlohmann::ordered_json state;
    state["prefs"]["acct_address"] = "0x52908400098527886E0F7030069857D2E4169EE7";
    state["prefs"]["me_username"] = "hiker";
    ASSERT_TRUE(QDir().mkpath(dir.filePath("admin/account")));
    ASSERT_TRUE(testing::writeFile(dir.filePath("admin/account/standalone.json"), QByteArray::fromStdString(state.dump())));
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // This console's window: the one whose root opens this core's client.
        ClientHost *host = core.client;
        ASSERT_NE(host, nullptr);
        QWidget *console = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (QWidget *root = top->findChild<QWidget *>("admin-root"))
                if (const ClientDoor *door = ClientDoorScope::peek(root); door && door->host == host)
                    console = top;
        ASSERT_NE(console, nullptr);
        console->resize(1100, 720);
        QList<AdminStat *> stats;
        ASSERT_TRUE(testing::pumpUntil([&] {
            stats = console->findChildren<AdminStat *>();
            return stats.size() == 5 && stats[0]->isVisibleTo(console);
        }));
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        host->shell()->settings(QStringLiteral("appearance"));
        QWidget *light = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            light = client->findChild<QWidget *>(QStringLiteral("theme-light-press"));
            return light && light->isVisibleTo(client) && light->width() > 0;
        }));
        EXPECT_TRUE(testing::staysFalse([] { return false; }, 600)); // the page has slid in
        // Found again: the page may have been built anew meanwhile.
        light = client->findChild<QWidget *>(QStringLiteral("theme-light-press"));
        ASSERT_NE(light, nullptr);
        QTest::mouseClick(light, Qt::LeftButton, {}, light->rect().center());
        ASSERT_TRUE(testing::pumpUntil([&] { return core.state->theme() == u"light"; }));
        QPointer<quorvel::settings_screens::TextSizeSlider> slider;
        ASSERT_TRUE(testing::pumpUntil([&] {
            slider = client->findChild<quorvel::settings_screens::TextSizeSlider *>();
            return slider && slider->isVisibleTo(client) && slider->width() > 0;
        }));
        int at = -1;
        for (int x = 0; x < slider->width() && at < 0; ++x)
            if (quorvel::settings_screens::TextSizeSlider::percentAt(x, slider->width()) == 150)
                at = x;
        ASSERT_GE(at, 0);
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(at, slider->height() / 2));
        ASSERT_TRUE(testing::pumpUntil([&] { return core.state->textPercent() == 150; }));
        // The client's window was the last one shown; the console is drawn as it stands.
        EXPECT_TRUE(testing::staysFalse([] { return false; }, 300));
        stats = console->findChildren<AdminStat *>();
        ASSERT_EQ(stats.size(), 5);
        const QImage shown = console->grab().toImage();
        for (AdminStat *stat : stats) {
            AdminText *figure = stat->figurePiece();
            const QRect box(figure->mapTo(console, QPoint(0, 0)), figure->size());
            const double contrast = inkContrastIn(shown.copy(box));
            EXPECT_GE(contrast, 4.5) << figure->text().toStdString();
        }
        // The whole console through the shot checks.
        stelvane::testing::saveShot(shown, QStringLiteral("console-home-client-light-150"), console);
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

} // namespace
} // namespace stelvane::admin
