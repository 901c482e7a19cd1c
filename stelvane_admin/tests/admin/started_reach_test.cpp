/*
 * Starts whole consoles with aConsoleOn, each on a temporary folder, and drives them much as a
 * user would: widgets are found by object name or type in the client's window, pressed or typed
 * into with QTest, and the outcome is read from the widgets or from the core's services. Work ends
 * in coroutines, posted events and frames, so a step that takes effect later is waited for with
 * waitFor or pumpUntil before it is checked. State that must outlive a run is tested by starting a
 * second console on the same folder. The gallery tests set a view data source before the start and
 * clear it after. Helpers answer failure with null or false, or with a fatal assertion that ends
 * the helper alone.
 */
#include "quorvel_screens/conversation/composer/composer_box.h"
#include "quorvel_screens/calls/call_ring_note.h"
#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/envelope.h"
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_view/frame_scheduler.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/text_scale.h"
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include "quorvel_screens/kit/pane_body.h"
#include "quorvel_screens/kit/window_drag.h"
#include "quorvel_screens/account/app_lock_gate.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_messaging/me/proof.h"
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QFontMetricsF>
#include <QLineF>

#include <cmath>

#include <QPointer>
#include <QPointingDevice>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTextEdit>
#include "quorvel_screens/tests/relay_choice/tile_archive_fake.h"
#include "quorvel_screens/relay_choice/relay_web.h"
#include "quorvel_screens/world_map/world_map.h"
#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/conversation_list/conversations_screen.h"
#include "quorvel_screens/wallet/wallet_screen.h"
#include "stelvane_notes/src/editor/state/history.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "quorvel_messaging/app_lock/app_lock.h"
#include "stelvane_admin/tests/common/reach_pictures.h"
#include "stelvane_admin/tests/admin/started_console.h"
#include "quorvel_messaging/tests/common/loopback_relay.h"
#include "stelvane_admin/tests/admin/started_windows.h"
#include "stelvane_admin/tests/common/reach_pictures.h"
#include "quorvel_screens/circles/new_circle.h"
#include "quorvel_screens/conversation/new_message/compose_screen.h"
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
#include "quorvel_messaging/looks/sounds.h"
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/admin_model.h"
#include "stelvane_base/json.h"
#include "stelvane_base/platform.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/friends/buddies.h"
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
#include "quorvel_screens/wallet/souls_send.h"
#include "quorvel_screens/wallet/wallet_request.h"
#include "quorvel_screens/wallet/wallet_send.h"
#include "quorvel_messaging/assistant/claude_files.h"
#include "quorvel_screens/wallet/shop_page.h"
#include "quorvel_screens/me/faces/shop_look.h"
#include "quorvel_screens/wallet/souls_sheet.h"
#include "quorvel_screens/feedback/feedback_screen.h"
#include "quorvel_screens/feedback/composer_tabs.h"
#include "quorvel_screens/feedback/feedback_nudge.h"
#include "quorvel_screens/looks/custom_css.h"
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
#include "stelvane_icons/src/icon_data.h"
#include "quorvel_messaging/call_addons/soundboard.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_messaging/call_addons/spotify_music.h"
#include "quorvel_messaging/call_addons/live_changer.h"
#include "quorvel_messaging/call_addons/voice_changer.h"
#include "stelvane_view/scope.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/kit/fold.h"
#include "quorvel_screens/kit/findable.h"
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
#include "quorvel_messaging/net/tor_core.h"
#include "quorvel_messaging/vpn/vpn_tunnel.h"
#include "stelvane_crypto/ml_kem.h"
#include <QFile>
#include "quorvel_messaging/relay_host/host_limits.h"
#include "quorvel_messaging/relay_host/make_relay_host.h"
#include "quorvel_messaging/relay_host/relay_host.h"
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
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/circles/blend_offer.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/circles/circle_screen.h"
#include "quorvel_screens/circles/members_drawer.h"
#include <QTest>
#include <QTextCursor>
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
#include "stelvane_crypto/net_signer.h"
#include "quorvel_screens/files/files_screen.h"
#include "quorvel_screens/me/faces/cosmetics_section.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/chat_chrome/scheduled_strip.h"

#include "quorvel_messaging/net/site_host.h"
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

// What the started console reaches on its own services: a backup carries
// the circles the device is in to a fresh folder, signing out leaves no
// circle key behind, a friend's chat settings open the safety sheet, the
// profile's settings hold the vouches and the VPN page reads the started VPN.

#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/haptics/haptics.h"
#include "quorvel_screens/settings/words.h"
#include "stelvane_base/words.h"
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
using stelvane::testing::EnvScope;

// A circle signed by its owner, as an invitation hands it over.
quorvel::Circle aCircleBy(const std::shared_ptr<stelvane::crypto::NetSigner> &owner, const QString &name) {
    // The same hex text goes into the manifest's owner and into the circle's own owner field, so
    // the two name one key. A circle whose two owner fields differed would not be the one its
    // signer made.
    const QString ownerKey = NetCrypto::hex(owner->publicKey());
    // A seed is 32 random bytes written as hex, so 64 characters, the length of the fixed seeds
    // used further down such as QString(64, u'c'). It is drawn anew at each call: the backup test
    // joins two circles and tells them apart by seed alone.
    const QString seed = NetCrypto::hex(NetCrypto::randomBytes(32));
    const auto manifest = quorvel::CircleManifest::make({.name = name, .owner = ownerKey, .version = 1,
                                                         .spaces = {quorvel::CircleSpace::make(
                                                             QStringLiteral("General"), 0,
                                                             quorvel::SpaceKind(quorvel::SpaceKind::Text))}});
    quorvel::Circle c;
    c.seed = seed;
    c.owner = ownerKey;
    // Signing comes last, once name, owner, version and spaces stand in the manifest, because the
    // signature is made over what the manifest holds then. The callback holds the signer by shared
    // pointer, so the keys live as long as the callback does, and waitFor runs the coroutine to
    // its end before the circle is handed out.
    c.manifest = stelvane::testing::waitFor(manifest.signedBy(
        owner->id(), owner->publicKey(), [owner](QByteArray b) { return owner->sign(std::move(b)); }));
    return c;
}

// Waits first for the circles with their key store, then for the account, and gives false as soon
// as one wait runs out; the second is not begun after a failed first. aConsoleOn itself waits for
// the net alone, so a test that goes on to core.circles->keys() or core.account needs this before
// its first use of them.
bool circlesStarted(ClientCore &core) {
    return stelvane::testing::pumpUntil([&] { return core.circles->started() && core.circles->keys(); }) &&
           stelvane::testing::pumpUntil([&] { return core.account->started(); });
}

// Reads a secret through the phone link and turns a missing one into an empty string. After
// signing out, a contains() on the result is therefore false both when the secret is gone and when
// it is kept without the text; the check before signing out, which expects the text, is what
// proves the name is the right one.
QString keptSecret(ClientCore &core, const QString &name) {
    return stelvane::testing::waitFor(core.phone->secretRead(name)).value_or(QString());
}

// Every file of the folder, as bytes.
QByteArray everyFileIn(const QString &folder) {
    // All files go into one buffer, since the caller asks merely whether some bytes stand anywhere
    // under the folder and not in which file. The order of the files does not matter for that.
    QByteArray all;
    // Hidden files have to be named in the filter, as QDir::Files by itself leaves them out, and
    // Subdirectories makes the iterator go down the whole tree. Without either flag a key written
    // to a dot file or a subfolder would go unseen.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

// Three runs on two folders. The first, on a, joins two circles, rotates the key of one, fills the
// backup and signs out; then the bytes on disk are searched. The second, on the fresh folder b,
// applies the backup, and the third starts b again to see both circles there. The seeds, the key
// and the backup are declared outside the lambdas because each console's core is gone when its run
// returns, while these must reach the next step.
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
        // A copy, not the pointer that bySeed gives: the rotation runs as a coroutine on the
        // started core, and the copied circle stays as it was whatever happens to the list in the
        // meantime. Chess is the circle used here because this account's own signer owns it.
        const quorvel::Circle held = *core.circles->bySeed(chess);
        // The rotation gives the circle an epoch and a key that this device holds, so the search
        // after signing out has real key bytes to look for. A rotation that gives nothing back
        // stops the test here.
        ASSERT_TRUE(stelvane::testing::waitFor(core.circles->keys()->rotate(held, me, {})).has_value());
        const auto epoch = core.circles->keys()->current(chess);
        ASSERT_TRUE(epoch.has_value());
        key = core.circles->keys()->keyOf(chess, *epoch).value_or(QByteArray());
        // An empty key has to stop the test: contains() is true for an empty needle, so each later
        // check that the key is absent would fail for a reason that has nothing to do with signing
        // out.
        ASSERT_FALSE(key.isEmpty());
        // Shows that the secret named circle_keys really holds this circle while signed in.
        // Without this, the same check turned round after signing out would also pass for a name
        // under which nothing was ever kept.
        EXPECT_TRUE(keptSecret(core, QStringLiteral("circle_keys")).contains(chess));

        // The backup is filled while the circles are still joined, since signing out below empties
        // them. fill hands the filled backup back as its result, so it is assigned to the variable
        // that the second folder will read from.
        backup = stelvane::testing::waitFor(core.account->profiles.fill(backup));
        QStringList carried;
        for (const auto &c : backup.circles())
            carried << QString::fromStdString(c.value("s", std::string()));
        // Lists are compared, not sets: the backup has to carry both seeds, no others, and in the
        // order in which they were joined, tea before chess. A circle record without "s" would
        // show up as an empty entry.
        EXPECT_EQ(carried, (QStringList{tea, chess}));

        // Signing out ends with a restart; here it only counts.
        int restarts = 0;
        // The replacement has to be in place before signOut is called, because signing out asks
        // for a restart. It counts the call and answers true, and the count lives in this scope,
        // which signOut is waited for in, so the reference holds. The cast reaches
        // StandaloneCalls, the type that offers setRestart.
        std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())
            ->setRestart([&restarts]() -> QCoro::Task<bool> {
                ++restarts;
                co_return true;
            });
        EXPECT_TRUE(stelvane::testing::waitFor(core.account->signOut(false)));
        EXPECT_EQ(restarts, 1);
        // Asked in two ways: current() shows that no epoch is in use any more, and keyOf() with
        // the epoch remembered from before shows that the key filed under it is gone too, which a
        // cleared current epoch alone would not tell.
        EXPECT_FALSE(core.circles->keys()->current(chess).has_value());
        EXPECT_FALSE(core.circles->keys()->keyOf(chess, *epoch).has_value());
        EXPECT_TRUE(core.circles->circles().empty());
        // Each of the three secrets is searched for both seeds and for the key in its two usual
        // text forms, hex and base64. The name is streamed into each check, so a failure tells
        // which secret still held something.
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
    // The files were read after aConsoleOn had returned, so the settings writes were finished and
    // the net was shut down. Beside the seeds, the key is looked for as raw bytes, as hex and as
    // base64, because a file may hold it in any of the three.
    EXPECT_FALSE(files.contains(tea.toLatin1()));
    EXPECT_FALSE(files.contains(chess.toLatin1()));
    EXPECT_FALSE(files.contains(key));
    EXPECT_FALSE(files.contains(key.toHex()));
    EXPECT_FALSE(files.contains(key.toBase64()));

    // Signing in on a fresh folder applies the backup, then starts again.
    aConsoleOn(dir.filePath("b"), [&](ClientCore &core) {
        // The circles and the account are waited for before the backup is applied, so that it is
        // taken in by services that have finished loading the empty folder.
        ASSERT_TRUE(circlesStarted(core));
        stelvane::testing::waitFor(core.account->profiles.apply(backup));
    });
    // The second start on b reads only what the first one left on disk, so the circles found now
    // were written there and did not just live in the memory of the run that applied the backup.
    // The size is checked as well: a circle kept twice, or a third one, would pass the two lookups
    // but not this.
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
    // Cleared before anything can go wrong, so the returns that come before the page is made leave
    // the caller with a null page and not with a pointer from an earlier use.
    page = nullptr;
    // The friend record can be taken in properly only when the friend list has loaded, and this
    // account's own keys are asked for too because the safety number is worked out from both
    // sides.
    if (!stelvane::testing::pumpUntil([&] { return core.buddies->loaded() && core.buddies->own(); }))
        return nullptr;
    // The id and the public key come from the same NetKeys. A caller that passes its own keys, as
    // the safety sheet test does, can therefore work out the friend's side of the number
    // afterwards; the default argument makes new keys for callers that don't care.
    stelvane::Json record{{"u", "ann"}, {"i", ann.id().toStdString()},
                          {"k", ann.publicKey().toBase64().toStdString()}, {"n", "Ann"}, {"s", "yes"}, {"a", 1}};
    // Taken in only when @ann has no standing yet, so a call on a core that already knows her
    // keeps the record and the keys it has.
    if (!core.buddies->standingFor(QStringLiteral("@ann")))
        core.account->profiles.lists.takeFriends({record});
    if (!core.client)
        return nullptr;
    QWidget *client = core.client->open();
    // Only a window narrower than 900 is widened. A size the caller chose before, such as the 1100
    // by 1000 of the gallery, stays as it is, and so do the pictures that depend on it.
    if (client->width() < 900)
        client->resize(1100, 900);
    const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
    // The thread screen is built just to reach its services: it is not shown, and the unique_ptr
    // deletes it when this function returns. The page it makes is used long after that, so the
    // page has to stand without the screen that made it.
    std::unique_ptr<QWidget> screen(core.client->screens.thread(thread, {"@ann"}, QString()));
    auto *thread_ = qobject_cast<quorvel::ThreadScreen *>(screen.get());
    // Two things are asked before the factory is called: that the client's screen really is a
    // ThreadScreen, and that it was given a settingsPage to make the page with. Either one missing
    // gives null, which the caller's assertion reports.
    if (!thread_ || !thread_->state().services().settingsPage)
        return nullptr;
    page = thread_->state().services().settingsPage(thread, thread_->people());
    // On the root's navigator, as the thread header's settings button opens it.
    auto *root = qobject_cast<RovorirAdezizariApp *>(client);
    if (!root || !root->navigator())
        return nullptr;
    // The client's window is returned beside the page because sheets and toasts opened from the
    // page are looked for under the window. The tests end by deleting the page themselves, while
    // the core is still there, before aConsoleOn shuts the net down.
    root->navigator()->push(page);
    return client;
}

// A friend's chat settings: its "Safety number" row opens the friend's
// safety sheet with the 60 digits both sides compare.
TEST(StartedReach, AFriendsChatSettingsOpenTheSafetySheet) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // Made here and handed in, where other tests use the helper's default, because the last
        // check needs Ann's id and public key again.
        const NetKeys ann = NetKeys::generate();
        QWidget *page = nullptr;
        QWidget *client = openFriendsChatSettings(core, page, ann);
        ASSERT_TRUE(client && page);
        quorvel::kit::SettingRow *row = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // The row is looked up at each turn of the wait, since the page may still be building
            // its rows. Its pressable part is waited for too: a row that is found but cannot be
            // pressed yet has nothing to open the sheet with.
            row = page->findChild<quorvel::kit::SettingRow *>(QStringLiteral("chat-safety-number"));
            return row && row->pressable() && row->isVisible();
        }));
        // The row's handler is called straight, without a mouse event, so the check does not
        // depend on where the row stands in the scrolled page.
        row->row().onPress();
        quorvel::FriendSafetyNumber *panel = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // The sheet is looked for below the client's window and not below the page, because it
            // opens over the window.
            panel = client->findChild<quorvel::FriendSafetyNumber *>();
            return panel && panel->isVisible();
        }));
        // 60 digits exactly and nothing else in the string, so no blanks or group marks: they
        // would count towards the size.
        EXPECT_EQ(panel->number().size(), 60);
        // Ann's side, with the two keys the other way round, gets the same digits.
        const auto own = core.buddies->own();
        // own() is an optional that is read through just below, so its value is made certain
        // first. Taking it once also keeps the id and the key of one and the same answer.
        ASSERT_TRUE(own.has_value());
        EXPECT_EQ(panel->number(), quorvel::SafetyNumber::of(ann.id(), QString::fromLatin1(ann.publicKey().toBase64()),
                                                             own->id, own->key));
        delete page;
    });
}

// The open choice sheet over window, with its title; none while none shows.
quorvel::kit::ChoiceSheet *chatSheetIn(QWidget *window, QString *title = nullptr) {
    // isVisibleTo(window) asks whether the sheet would be seen if the window were, so a hidden
    // sheet is skipped even when the client's window itself has not been shown on a screen. The
    // first one found is returned.
    for (auto *sheet : window->findChildren<quorvel::kit::ChoiceSheet *>())
        if (sheet->isVisibleTo(window)) {
            if (title) {
                // The title is written only when a sheet is found; otherwise the caller's string
                // keeps what it had. The sheet's first label is taken as the title, and a sheet
                // with no labels at all gives an empty string instead of reading past the list.
                const QList<QLabel *> labels = sheet->findChildren<QLabel *>();
                *title = labels.isEmpty() ? QString() : labels.first()->text();
            }
            return sheet;
        }
    return nullptr;
}

// The shown settings row named key on the page, pressed as the mouse does.
bool pressChatRow(QWidget *page, const QString &key) {
    // Gives false when no row of that name becomes both shown and pressable before the wait runs
    // out, which lets the caller's assertion name the line. Several rows may carry one name, and
    // the last that qualifies is pressed.
    quorvel::kit::SettingRow *row = nullptr;
    if (!stelvane::testing::pumpUntil([&] {
            // Reset at each turn, because the page may have built its rows again since the last
            // one; a pointer kept from then could lead to a deleted row.
            row = nullptr;
            for (auto *r : page->findChildren<quorvel::kit::SettingRow *>(key))
                if (r->isVisibleTo(page) && r->pressable())
                    row = r;
            return row != nullptr;
        }))
        return false;
    // The event goes to the row's pressable part, the widget that listens for the mouse, at its
    // own centre. QTest delivers to the very widget it is given, so clicking the row itself could
    // miss the listener.
    QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
    return true;
}

// A friend's chat settings block through the one block sheet, with its
// words, and unblock through the unblock sheet: each asks first.
TEST(StartedReach, AFriendsChatSettingsAskBeforeBlockingAndBeforeUnblocking) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QWidget *page = nullptr;
        QWidget *client = openFriendsChatSettings(core, page);
        ASSERT_TRUE(client && page);
        ASSERT_TRUE(pressChatRow(page, QStringLiteral("chat-block")));
        QString title;
        // The same call finds the sheet and fills in the title, so the words compared next belong
        // to the sheet that ended the wait.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return chatSheetIn(client, &title) != nullptr; }))
            << "Block blocked without asking";
        EXPECT_EQ(title.toStdString(), "Block @ann? You stop being friends, and their friend requests and messages to "
                                       "you are dropped. Unblock them in Settings \u203a Blocked.");
        // 0 is the first choice of the sheet. That it is the one that blocks is proved by the wait
        // that follows, which asks the friend service and not the page.
        chatSheetIn(client)->choose(0);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.buddies->blockedFor(QStringLiteral("@ann")).has_value(); }))
            << "the sheet's Block did not block";

        // The unblock row is offered once the block has reached the page, and pressChatRow waits
        // for it. So this line also shows that the page followed the change without being opened
        // again.
        ASSERT_TRUE(pressChatRow(page, QStringLiteral("chat-unblock")));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return chatSheetIn(client, &title) != nullptr; }))
            << "Unblock unblocked without asking";
        // Asked while the sheet stands and before anything is chosen: opening the sheet must leave
        // the block as it is.
        EXPECT_TRUE(core.buddies->blockedFor(QStringLiteral("@ann")).has_value()) << "unblocked before the choice";
        EXPECT_EQ(title.toStdString(), "Unblock @ann? They can ask to be friends again.");
        chatSheetIn(client)->choose(0);
        // The friend service is asked again, this time for the block to be gone, so the sheet's
        // choice is proved by its effect and not by the sheet closing.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !core.buddies->blockedFor(QStringLiteral("@ann")); }))
            << "the sheet's Unblock did not unblock";
        delete page;
    });
}

// The drawn icon of a widget's first icon.
QString iconNameIn(QWidget *w) {
    // A null widget and a widget without an AppIcon both give an empty name. In the joined text of
    // the export test this shows as a label with nothing after its colon, which the comparison
    // then reports.
    auto *icon = w ? w->findChild<brisomar::AppIcon *>() : nullptr;
    return icon ? icon->icon().nameText() : QString();
}

// A friend's chat settings wear the palette on "Your bubbles here", and the
// export sheet the braces on "JSON" beside the page on "Markdown".
TEST(StartedReach, AFriendsChatSettingsAndTheirExportWearTheirIcons) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QWidget *page = nullptr;
        QWidget *client = openFriendsChatSettings(core, page);
        ASSERT_TRUE(client && page);
        // The export needs a message in the chat, so one is put in as if Ann had sent it. Its time
        // is 60000 ms, one minute, before now, which keeps it out of the future whatever the rest
        // of the test takes.
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("See you at six"),
                                                         QDateTime::currentMSecsSinceEpoch() - 60000, "m-icons"));
        quorvel::kit::SettingRow *bubbles = nullptr;
        // The assignment inside the condition keeps the found row for the checks below; the row is
        // not pressed here, so being found is enough.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            return (bubbles = page->findChild<quorvel::kit::SettingRow *>(QStringLiteral("chat-bubbles"))) != nullptr;
        }));
        // The icon is optional, and the next line reads through it, so a row without an icon has
        // to end the test here with a clear message.
        ASSERT_TRUE(bubbles->row().icon.has_value());
        EXPECT_EQ(bubbles->row().icon->nameText().toStdString(), "palette");
        ASSERT_TRUE(pressChatRow(page, QStringLiteral("chat-export")));
        quorvel::kit::ChoiceSheet *sheet = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (sheet = chatSheetIn(client)) != nullptr; }))
            << "no export sheet for a chat with a message";
        QStringList icons;
        // The icon is looked up from the row's parent because it may stand beside the pressable
        // part and not inside it. Label and icon of each choice are joined into one line, so a
        // single comparison checks the words, their icons and the order of the choices.
        for (auto *row : sheet->rows())
            icons << row->semanticLabel() + QStringLiteral(": ") + iconNameIn(row->parentWidget());
        EXPECT_EQ(icons.join(u'|').toStdString(), "Markdown: file-text|JSON: braces");
        delete page;
    });
}

// A friend's chat settings: the title at the look's "xl" (at 150 % text
// here), and the lock of the encrypted line drawn as an icon.
TEST(StartedReach, AFriendsChatSettingsTitleAndLockLine) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QWidget *page = nullptr;
        QWidget *client = openFriendsChatSettings(core, page);
        ASSERT_TRUE(client && page);
        QWidget *lock = nullptr;
        // The page builds this line for a friend whose chat is encrypted, and that is known only
        // after the page has read the friend, hence the wait.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return (lock = page->findChild<QWidget *>(QStringLiteral("chat-settings-lock"))) != nullptr; }))
            << "no encrypted line for a friend";
        EXPECT_TRUE(lock->findChild<brisomar::AppIcon *>()) << "the lock is not an icon";
        // Finding an icon is not enough: the line could hold both the icon and the lock as a
        // character in its text. Each label below it is therefore searched for that character.
        for (auto *label : lock->findChildren<QLabel *>())
            EXPECT_FALSE(label->text().contains(QStringLiteral("🔒"))) << label->text().toStdString();
        auto *title = page->findChild<QLabel *>(QStringLiteral("chat-settings-title"));
        ASSERT_TRUE(title);
        // The setting is text and counts in per cent, so "150" has to arrive at the page as the
        // factor 1.5. The factor is a floating-point number, which is why the wait allows a
        // difference of 1e-9 instead of asking for equality.
        core.state->set(QStringLiteral("text_scale"), QStringLiteral("150"));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // Looked up again at each turn, since a new text size may make the page build its
            // labels anew; the pointer taken before the change could then lead to a label that is
            // gone.
            title = page->findChild<QLabel *>(QStringLiteral("chat-settings-title"));
            return title && std::abs(stelvane::view::textScaleAt(title) - 1.5) < 1e-9;
        })) << "the text size never reached the page";
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(title);
        ASSERT_TRUE(t);
        // The size wanted is the look's xl times the scale that holds at the title. With an xl of
        // 20, for example, 20 * 1.5 gives 30 pixels. One pixel either way is accepted below, since
        // the page may round at another step than this line does.
        const int xl = int(std::lround(t->fontSize(QStringLiteral("xl")) * stelvane::view::textScaleAt(title)));
        EXPECT_NEAR(title->font().pixelSize(), xl, 1);
        EXPECT_GE(title->font().weight(), QFont::Bold);
        delete page;
    });
}

// The phone link's own answers, but archiving and flags refused.
class RefusingFlags : public quorvel::SmsCalls {
public:
    // Takes the link to pass calls on to as a shared pointer and keeps it alive for as long as
    // this object stands in the phone's place.
    explicit RefusingFlags(std::shared_ptr<quorvel::SmsCalls> real) : _real(std::move(real)) {}
    // This is a coroutine, so the refusal is not thrown at the moment of the call: it is held in
    // the task and comes out where the caller awaits it, just as an error from a real link would.
    // The two refused names are the ones behind archiving, muting and pinning.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        if (method == u"archive" || method == u"threadFlag")
            throw stelvane::UserError(QStringLiteral("The store is busy."));
        // Anything but the two refused methods is answered by the real link, so the page can go on
        // reading the chat while its changes fail. The inner task is made first and awaited from a
        // named local, whose life spans the whole wait.
        auto answering = _real->invokeMethod(std::move(method), std::move(arguments));
        co_return co_await std::move(answering);
    }

private:
    // The same link the test holds in real. It puts that one back into the phone when it is done,
    // so both have to refer to one object.
    std::shared_ptr<quorvel::SmsCalls> _real;
};

// An archived, muted and pinned chat whose phone link refuses: moving it
// back, unmuting and unpinning each say what failed in their own words.
TEST(StartedReach, AChatsSettingsSayWhichUndoingFailed) {
    struct Case {
        const char *key;
        const char *toast;
    };
    // Each expected toast is made of two parts: the page's own words for what was being undone,
    // and after the colon the text of the UserError that RefusingFlags throws. The three
    // beginnings differ, so a page that used one sentence for all would fail two cases.
    const Case cases[] = {{"chat-archive", "Couldn't unarchive: The store is busy."},
                          {"chat-muted", "Couldn't unmute: The store is busy."},
                          {"chat-pinned", "Couldn't unpin: The store is busy."}};
    // Each case starts a console of its own on a new folder, so neither a flag nor a toast left by
    // one case can answer for the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        QTemporaryDir dir;
        aConsoleOn(dir.filePath("admin"), [&c](ClientCore &core) {
            const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
            // All three marks are set through the real link and before the page exists. The page
            // then opens on a chat that is archived, muted and pinned, so what its controls offer
            // is the undoing, which is the side under test.
            stelvane::testing::waitFor(core.phone->archive(thread, true));
            stelvane::testing::waitFor(core.phone->threadFlag(QStringLiteral("muted"), thread, true));
            stelvane::testing::waitFor(core.phone->threadFlag(QStringLiteral("pinned"), thread, true));
            QWidget *page = nullptr;
            QWidget *client = openFriendsChatSettings(core, page);
            ASSERT_TRUE(client && page);
            // The muted switch standing on is the sign that the page has read the chat's marks.
            // The refusing link is put in only after that; were it earlier, the page could still
            // show the state it starts with, and a press would try to set and not to undo.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                auto *muted = page->findChild<brisomar::BrisomarSwitch *>(QStringLiteral("chat-muted"));
                return muted && muted->value();
            })) << "the page did not read the chat";
            // The real link is kept for two reasons: RefusingFlags passes the other calls to it,
            // and it has to be back before the run ends, since aConsoleOn casts
            // core.phone->calls() to StandaloneCalls to wait for the writes. That cast would give
            // null for a RefusingFlags.
            const std::shared_ptr<quorvel::SmsCalls> real = core.phone->calls();
            core.phone->setCalls(std::make_shared<RefusingFlags>(real));
            if (QString::fromUtf8(c.key) == u"chat-archive") {
                ASSERT_TRUE(pressChatRow(page, QStringLiteral("chat-archive")));
            } else {
                // Archiving is a row, while muting and pinning are switches, so they are found by
                // another type. Only a switch that shows on this page is taken, then clicked at
                // its centre.
                QWidget *flag = nullptr;
                ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                    for (auto *w : page->findChildren<brisomar::BrisomarSwitch *>(QString::fromUtf8(c.key)))
                        if (w->isVisibleTo(page))
                            flag = w;
                    return flag != nullptr;
                }));
                QTest::mouseClick(flag, Qt::LeftButton, {}, flag->rect().center());
            }
            QStringList toasts; // every toast seen, in order
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
                // Toasts are looked for below all top-level windows, not just the client's, and
                // are gathered over the turns of the wait. One that has left again by the time the
                // expected one comes is still in the list, and a failure prints them all in the
                // order seen.
                for (QWidget *top : QApplication::topLevelWidgets())
                    for (auto *t : top->findChildren<brisomar::BrisomarToast *>())
                        if (!toasts.contains(t->message()->text()))
                            toasts << t->message()->text();
                return toasts.contains(QString::fromUtf8(c.toast));
            })) << toasts.join(u'|').toStdString();
            core.phone->setCalls(real);
            delete page;
        });
    }
}

// A chat's settings page stands in the indigo hue and is a pane of its own:
// its rows register in the page's finder, not in the settings search's.
TEST(StartedReach, AChatsSettingsStandInTheIndigoHueAsAPaneOfTheirOwn) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QWidget *page = nullptr;
        QWidget *client = openFriendsChatSettings(core, page);
        ASSERT_TRUE(client && page);
        quorvel::kit::SettingRow *row = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            row = page->findChild<quorvel::kit::SettingRow *>(QStringLiteral("chat-safety-number"));
            return row && row->isVisible();
        }));
        // The theme is asked for at the row and not at the page: what counts is the hue that
        // reaches the rows, and a theme set on some part beside them would not change what maybeOf
        // finds here.
        const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(row);
        ASSERT_TRUE(tokens);
        EXPECT_EQ(tokens->attrs().value(QStringLiteral("hue")), QStringLiteral("indigo"));
        // The scope is looked up from the row upwards, so it finds the pane the row would register
        // with. Without a pane of the page's own this would be null or an outer one; the finder is
        // checked as well, since that is what the rows register in.
        const quorvel::kit::SettingsPane *pane = quorvel::kit::SettingsPaneScope::maybeOf(row);
        ASSERT_NE(pane, nullptr) << "the page is no pane of its own";
        ASSERT_TRUE(pane->finder);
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
        // The shell opens the settings at the profile section directly. The vouches stand on that
        // page, and the section is waited for to be visible, not just built.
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
        // Both sides are read before the click: the switch is on and the service hides nothing.
        // The wait after the click then shows a change made by it, and not a value that was there
        // from the start.
        EXPECT_TRUE(show->value());
        ASSERT_FALSE(core.buddies->vouches().hidden());
        QTest::mouseClick(show, Qt::LeftButton, {}, show->rect().center());
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return core.buddies->vouches().hidden(); }));
    });
}

// The profile's settings list the identity-proof networks; a network's row
// opens its watch list, with the handles watched for there, counted as its
// own page.
TEST(StartedReach, TheProfileSettingsOpenEachNetworksWatchList) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client && core.me);
        // The handles are added before the settings open, so the row is built with the count
        // already there. addWatch answers 2 for the two handles, and the row's subtitle has to
        // give the same number.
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
        // A real click on the row's pressable part, so the page is reached the way a user reaches
        // it, and the usage name checked at the end belongs to a page opened by that press.
        QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
        QWidget *list = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            list = client->findChild<QWidget *>(QStringLiteral("watch-list"));
            return list && list->isVisible();
        }));
        QStringList titles;
        // The titles of all rows on the list are gathered first and then searched, so the order of
        // the handles does not matter, and a failure can print what the list held instead. The
        // handles were added without "@"; the rows show them with it.
        for (const auto *r : list->findChildren<quorvel::kit::SettingRow *>())
            titles << r->row().title;
        EXPECT_TRUE(titles.contains(QStringLiteral("@ann_t"))) << titles.join(u' ').toStdString();
        EXPECT_TRUE(titles.contains(QStringLiteral("@bo_t")));
        // The usage watch names the page so.
        EXPECT_EQ(quorvel::usage::screenOfPage(list).toStdString(), "me/watch-list");
    });
}

// The VPN page reads the VPN the start made; without the core library's
// tunnel it says so and offers no switch.
TEST(StartedReach, TheVpnPageReadsTheStartedVpn) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.wallet);
        // The VPN is an object below the wallet in Qt's ownership tree, so it is found as a child
        // of core.wallet. The page has to read this very object, not one of its own.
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
        // Whether the VPN is offered depends on whether a core library with a tunnel was found
        // where the test runs. So the answer is read from the service, and the page is held
        // against it in both cases, each with its own words.
        const bool offered = vpn->offered();
        // The switch has to be there exactly when the VPN is offered. The pointer is turned into a
        // bool first, so that one comparison covers a missing switch and one too many.
        EXPECT_EQ(client->findChild<QWidget *>(QStringLiteral("vpn-switch")) != nullptr, offered);
        if (!offered) {
            EXPECT_EQ(title->text(), QStringLiteral("Coming soon"));
            EXPECT_EQ(status->text(), QStringLiteral("The VPN is coming soon on this device."));
        } else {
            EXPECT_EQ(title->text(), QStringLiteral("VPN off"));
        }
    });
}

#ifdef STELVANE_FAKE_CORE_FULL
// A stand-in core library beside a made-up program, in a folder of its own:
// the console's start binds the VPN and Tor from it. Every binding looks
// again afterwards.
class CoreBesideTheConsole : public ::testing::Test {
protected:
    // The library is copied first, under the file name the loader looks for, and the bindings are
    // told to look again after that. The other way round, the lookup could take place in an empty
    // folder and its result be kept. The path handed to rebindForTesting names a program that does
    // not have to exist: its folder is what counts.
    void SetUp() override {
        ASSERT_TRUE(_beside.isValid());
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(STELVANE_FAKE_CORE_FULL),
                                _beside.filePath(stelvane::crypto::coreLibraryFileName())));
        stelvane::crypto::MlKemNative::rebindForTesting(_beside.filePath(QStringLiteral("tessaline")));
        // The VPN and Tor each remember what they opened. Both have to forget it, or a library
        // found by an earlier test in this process would go on being used.
        quorvel::core_vpn::forgetOpened();
        quorvel::TorCore::forgetOpened();
    }
    // Undoes SetUp with the same three calls, giving an empty path to end the rebinding. It runs
    // while _beside still exists, as the folder goes with the fixture object afterwards, so later
    // tests do not look for the library in a deleted folder.
    void TearDown() override {
        stelvane::crypto::MlKemNative::rebindForTesting({});
        quorvel::core_vpn::forgetOpened();
        quorvel::TorCore::forgetOpened();
    }
    // Waits for a child of that type and name to be found and visible, looking it up anew at each
    // turn because settings pages are built after they are asked for. T is QWidget unless the
    // caller needs more than to know that the widget is there.
    template <typename T = QWidget>
    static T *seenIn(QWidget *client, const QString &name) {
        T *found = nullptr;
        stelvane::testing::pumpUntil([&] {
            found = client->findChild<T *>(name);
            return found && found->isVisible();
        });
        return found;
    }

    // The folder that holds the copied library. gtest makes a new fixture object for each test, so
    // each has its own copy, and the folder stays until after the consoles started in that test
    // have ended.
    QTemporaryDir _beside;
};

// With the core library beside the program, the VPN is offered: its page
// has the switch and stands ready to turn on.
TEST_F(CoreBesideTheConsole, TheVpnPageOffersTheVpn) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        quorvel::Vpn *vpn = core.wallet ? core.wallet->findChild<quorvel::Vpn *>() : nullptr;
        ASSERT_TRUE(vpn);
        // Asked of the service before the page is opened, so a library that was not bound is told
        // apart from a page that does not show it.
        EXPECT_TRUE(vpn->offered());
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 900);
        client->show();
        core.client->shell()->settings(QStringLiteral("vpn"));
        auto *title = seenIn<QLabel>(client, QStringLiteral("vpn-title"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), QStringLiteral("VPN off"));
        EXPECT_TRUE(seenIn(client, QStringLiteral("vpn-switch")));
    });
}

// The VPN page's meter gives the month's amount in tabular figures: every
// digit takes one width, so "1.11 GB" and "8.88 GB" stand as wide.
TEST_F(CoreBesideTheConsole, TheVpnMetersAmountSetsEveryDigitAtOneWidth) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 900);
        client->show();
        core.client->shell()->settings(QStringLiteral("vpn"));
        auto *amount = seenIn<QLabel>(client, QStringLiteral("vpn-meter-big"));
        ASSERT_TRUE(amount) << "no amount in the VPN page's meter";
        // The amounts are put straight into the label, so no traffic has to be counted. Both texts
        // have seven characters and differ in their digits alone, so a difference in width could
        // come from nowhere else. sizeHint is asked, since the laid out width may be held by the
        // page.
        amount->setText(QStringLiteral("1.11 GB"));
        const int ones = amount->sizeHint().width();
        amount->setText(QStringLiteral("8.88 GB"));
        const int eights = amount->sizeHint().width();
        EXPECT_EQ(ones, eights);
        // The face's own digits differ: the equal widths are the cells'.
        const QFontMetricsF fm(amount->font());
        // This keeps the comparison above honest: with a font whose digits all had one width, the
        // two hints would agree even if the label did nothing about it.
        EXPECT_LT(fm.horizontalAdvance(QStringLiteral("1.11 GB")), fm.horizontalAdvance(QStringLiteral("8.88 GB")))
            << "the face's own digits differ in width";
    });
}

// Through Tor, from the security page: the way out starts the core
// library's Tor engine, goes through its proxy port and says how far it got.
TEST_F(CoreBesideTheConsole, ThroughTorStartsTheCoresEngine) {
    // The core library's engine, not the tor program of this machine.
    const std::shared_ptr<quorvel::TorCalls> engine = quorvel::TorCore::open();
    // Opened once before any console starts, to make sure that the fixture's library has a Tor
    // engine at all. Its progress is 42, and the same number has to turn up in the status line on
    // the page, which ties that line to this engine.
    ASSERT_TRUE(engine);
    ASSERT_EQ(engine->progress(), 42);
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.tunnel);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 900);
        client->show();
        core.client->shell()->settings(QStringLiteral("security"));
        auto *tor = seenIn<quorvel::kit::SettingRow>(client, QStringLiteral("tunnel-tor"));
        ASSERT_TRUE(tor);
        ASSERT_TRUE(tor->pressable());
        // The row is clicked as a user would do it. Choosing Tor starts the engine in the
        // background, which is why the port is waited for and not read straight after.
        QTest::mouseClick(tor->pressable(), Qt::LeftButton, {}, tor->pressable()->rect().center());
        // port() is optional, and the whole optional is compared: a tunnel that has no port yet
        // does not match, and the wait goes on. 39151 is the port this library's engine gives.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.tunnel->port() == std::optional<quint16>(39151); }));
        EXPECT_EQ(core.tunnel->way(), quorvel::TunnelWay::tor);
        // The choice has to be kept in the settings too and not just be in force, so the state is
        // asked beside the tunnel.
        EXPECT_EQ(core.state->choice(QStringLiteral("net_tunnel"), QString()), QStringLiteral("tor"));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *status = client->findChild<QLabel *>(QStringLiteral("tunnel-tor-status"));
            return status && status->text() == QStringLiteral("Finding a way into Tor\u2026 42%");
        }));
        // The way out is switched off again and waited for while the core still stands, so the
        // tunnel no longer rests on this engine when TearDown makes the process forget the
        // library.
        stelvane::testing::waitFor(core.tunnel->choose(quorvel::TunnelWay::off, std::nullopt));
    });
}
#endif

// The client's window lays out in the direction of the interface's words,
// and taps are felt while it stands.
TEST(StartedReach, TheClientRootFollowsTheWordsDirectionAndFeelsTaps) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        // The provider has to stand somewhere below the client's window, and the motor has to be
        // on while it does: the one shows that it was built in, the other that it has taken
        // effect.
        EXPECT_TRUE(client->findChild<brisomar::HapticsProvider *>());
        EXPECT_TRUE(brisomar::haptics::motorOn());
        // English words: left to right. (The console ships no table of a
        // right-to-left language, so choosing one falls back to English.)
        EXPECT_EQ(client->layoutDirection(), Qt::LeftToRight);
        core.state->set(QStringLiteral("language"), QStringLiteral("he"));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return client->layoutDirection() == Qt::LeftToRight; }));
    });
}


// What a look or text size turned just now sends the open window (the new
// tokens and scale, the rows built again after the frame), and the frame
// that ends a move, delivered before its picture is taken.
void lookTurnedIn() {
    // Three rounds, because what one round delivers may post more: new tokens lead to rows being
    // built again, and those need events and a frame of their own. Within a round the posted
    // events go first, so the frames work on what they changed.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        stelvane::view::pumpFrames();
    }
}

// A friend's invitation into a space rings over the client's window: it says
// who invited, "Join" for a space with a call, and "Not now" puts it off; a
// text space is only told of.
namespace invited_ring {

// A fixed id of 32 characters. It goes into the friend record and into the sender of each
// invitation, and the two have to agree for the invitation to come from a friend.
const QString kAnn = QString(32, u'a');

// Takes Ann in straight through the friend service, with the name to show. The answer has to be 1,
// one friend taken in, so a record that is refused fails here and not later as a card that does
// not come.
void befriendAnn(ClientCore &core, const char *name) {
    stelvane::Json ann = {{"u", "ann"}, {"i", kAnn.toStdString()}, {"k", "AAAA"}, {"n", name}, {"s", "yes"}, {"a", 1}};
    ASSERT_EQ(stelvane::testing::waitFor(core.buddies->takeFromAccount(stelvane::Json::array({ann}))), 1);
}

// Builds the message a friend's device sends and hands it to the voice service as if it had just
// arrived, so no relay takes part. The kind goes into the body only when it is given: without one
// the card offers "Join", while "text" gives a card without it.
void inviteFromAnn(ClientCore &core, const QString &seed, const QString &name, const char *kind = nullptr) {
    stelvane::Json body = {{"t", "channel"}, {"s", seed.toStdString()}, {"n", name.toStdString()}, {"by", "Ann"}};
    if (kind)
        body["k"] = kind;
    quorvel::Received r;
    r.peer.id = kAnn;
    r.envelope = quorvel::Envelope::make(QStringLiteral("voice"), {.body = body});
    core.voice->received(r);
}

} // namespace invited_ring

TEST(StartedReach, AFriendsInvitationRingsOverTheClientWindowUntilPutOff) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client && core.voice && core.buddies);
        invited_ring::befriendAnn(core, "Ann");
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        client->show();
        // One note stands in the window the whole time; what comes and goes is its card. So the
        // note is looked up once and card() is asked for null or not.
        auto *note = client->findChild<quorvel::CallRingNote *>();
        ASSERT_TRUE(note);
        // The button is looked up at each call and not kept, as each invitation brings a card of
        // its own. A missing button and a hidden one both count as not shown.
        const auto shown = [note](const char *key) {
            auto *w = note->findChild<QWidget *>(QString::fromLatin1(key));
            return w && w->isVisible();
        };
        invited_ring::inviteFromAnn(core, QString(64, u'c'), QStringLiteral("Lounge"));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return note->card() != nullptr; }));
        EXPECT_EQ(note->words()->text(), QStringLiteral("Ann invited you to Lounge"));
        EXPECT_TRUE(shown("call-ring-join"));
        EXPECT_TRUE(shown("call-ring-not-now"));
        // "Answer" and "Decline" belong to a call that rings. An invitation uses the same note, so
        // their absence is checked beside the presence of its own two buttons.
        EXPECT_FALSE(shown("call-ring-answer"));
        EXPECT_FALSE(shown("call-ring-decline"));
        auto *notNow = note->findChild<QWidget *>(QStringLiteral("call-ring-not-now"));
        ASSERT_TRUE(notNow);
        QTest::mouseClick(notNow, Qt::LeftButton, {}, notNow->rect().center());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return note->card() == nullptr; }));
        // "Not now" has to end the ring in the voice service too. A card that is merely hidden
        // would leave the service ringing, and the next invitation would meet that state.
        EXPECT_FALSE(core.voice->ringing());
        // A text space has no call to join: the card only tells of it.
        invited_ring::inviteFromAnn(core, QString(64, u'd'), QStringLiteral("Reading list"), "text");
        // The second space has a seed of its own, so this is not the space just put off. The card
        // was seen to be gone before, so the one that ends this wait belongs to the new
        // invitation.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return note->card() != nullptr; }));
        EXPECT_EQ(note->words()->text(), QStringLiteral("Ann invited you to Reading list"));
        EXPECT_FALSE(shown("call-ring-join"));
        EXPECT_TRUE(shown("call-ring-not-now"));
    });
}

// Whose space it is is this device's to say: an invitation that calls the
// space the user's own is listed as the friend's, kept without the mark and
// kept out of the console's own spaces, beside a space the user made.
TEST(StartedReach, AnInvitationCannotMakeTheFriendsSpaceTheUsersOwn) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.voice && core.buddies && core.circles);
        invited_ring::befriendAnn(core, "Ann");
        // A space the user really made is put beside the invited one. Without it the list of own
        // spaces would be expected empty, and a check that lists nothing at all would pass too.
        const quorvel::VoiceChannel made =
            stelvane::testing::waitFor(core.voice->make(QStringLiteral("Workshop"), quorvel::SpaceKind(quorvel::SpaceKind::Text)));
        const QString seed(64, u'c');
        // The body is written out here, not through inviteFromAnn, because it carries "m": 1, the
        // mark by which a space is called one's own. The sender and the other fields are those of
        // an ordinary invitation.
        stelvane::Json body = {{"t", "channel"}, {"s", seed.toStdString()}, {"n", "Lounge"}, {"by", "Ann"}, {"m", 1}};
        quorvel::Received r;
        r.peer.id = invited_ring::kAnn;
        r.envelope = quorvel::Envelope::make(QStringLiteral("voice"), {.body = body});
        core.voice->received(r);
        // Gives a copy of the channel with that seed, or nothing. A copy is used so that the
        // answer does not depend on the list the service hands out, and each call reads the list
        // as it is then.
        const auto listed = [&]() -> std::optional<quorvel::VoiceChannel> {
            for (const quorvel::VoiceChannel &c : core.voice->channels())
                if (c.seed == seed)
                    return c;
            return std::nullopt;
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return listed().has_value(); }));
        EXPECT_FALSE(listed()->mine);
        // What is stored is read beside what is listed: a mark left in the stored JSON would be
        // taken in again by the next start, even if the running list were right.
        const auto kept = stelvane::parseJson(core.state->choice(QStringLiteral("voice_channels"), QString()).toUtf8());
        ASSERT_TRUE(kept && kept->is_array());
        // Tells a stored list that holds the space unmarked from one that does not hold it at all.
        // The loop by itself would check nothing on an empty list and the test would pass.
        bool keptInvited = false;
        for (const stelvane::Json &c : *kept)
            if (stelvane::jsonString(c, "s") == seed) {
                keptInvited = true;
                EXPECT_FALSE(c.contains("m")) << stelvane::dumpJson(c).toStdString();
            }
        EXPECT_TRUE(keptInvited);
        // The seeds are joined with commas and compared as one text. Just Workshop's seed is
        // expected, so a second own space would show as a comma and another seed in the failure.
        QStringList own;
        for (const quorvel::VoiceChannel &c : ownSpaces(adminSourcesOf(*core.circles)))
            own << c.seed;
        EXPECT_EQ(own.join(u',').toStdString(), made.seed.toStdString());
    });
}

// An invitation into a space of a circle the user is in keeps the circle's
// space: the list, the ring and so the call stay on the circle's keys, and
// nothing of the inviter's copy is kept.
TEST(StartedReach, AnInvitationIntoACirclesSpaceKeepsItTheCircles) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles && core.circles->started(); }));
        invited_ring::befriendAnn(core, "Ann");
        const auto made = stelvane::testing::waitFor(core.circles->make({.name = QStringLiteral("Tea club")}));
        ASSERT_TRUE(made);
        const quorvel::Circle *club = core.circles->bySeed(made->seed);
        ASSERT_TRUE(club);
        // The circle was made with nothing but a name, so its spaces are the ones a new circle
        // starts with; one of them has to be a voice space for there to be a call to invite to.
        const auto voiced = std::find_if(club->manifest.spaces.begin(), club->manifest.spaces.end(),
                                         [](const quorvel::CircleSpace &s) { return s.kind == quorvel::SpaceKind(quorvel::SpaceKind::Voice); });
        ASSERT_NE(voiced, club->manifest.spaces.end());
        // channelOf turns the manifest's entry into the channel form that the voice service lists,
        // with the circle filled in. That field is what the rest of the test follows, so it has to
        // be set.
        const quorvel::VoiceChannel space = club->channelOf(*voiced);
        ASSERT_TRUE(space.circle);
        const auto listed = [&]() -> std::optional<quorvel::VoiceChannel> {
            for (const quorvel::VoiceChannel &c : core.voice->channels())
                if (c.seed == space.seed)
                    return c;
            return std::nullopt;
        };
        // The circle's space has to be in the voice service's list before the invitation comes.
        // Otherwise the invitation would be the first word of the space, which is the other order,
        // covered by the test of the old saved copy.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return listed().has_value(); }));
        // What a member's "Invite people" sends for the circle's space.
        stelvane::Json body = {{"t", "channel"}, {"s", space.seed.toStdString()}, {"n", space.name.toStdString()},
                               {"by", "Ann"}};
        if (!space.ownerKey.isEmpty())
            body["o"] = space.ownerKey.toStdString();
        quorvel::Received r;
        r.peer.id = invited_ring::kAnn;
        r.envelope = quorvel::Envelope::make(QStringLiteral("voice"), {.body = body});
        core.voice->received(r);
        // Read straight after received(), with no wait between: the ring has to stand once the
        // message is taken in. Its channel is the one a call would be joined on, so its circle is
        // compared with the circle of the space itself.
        ASSERT_TRUE(core.voice->ringing());
        EXPECT_EQ(core.voice->ringing()->channel.circle, space.circle);
        ASSERT_TRUE(listed());
        EXPECT_EQ(listed()->circle, space.circle);
        // The seed must not stand in the stored list of spaces. A copy kept there would know no
        // circle and would be read again at the next start.
        EXPECT_FALSE(core.state->choice(QStringLiteral("voice_channels"), QString()).contains(space.seed));
    });
}

// The console's phone link opens links with the app's one opener: a mail
// link reaches the system; a link of another scheme, or with blanks around
// it, does not.
TEST(StartedReach, ThePhoneLinkOpensWebAndMailLinksThroughTheOneOpener) {
    QStringList ran;
    // The runner takes the place of the one that launches programs, and it is set before the
    // console starts. Each call is written down as the program and its arguments and answered with
    // 0, the exit status of success, so nothing opens on the machine and openLink can still say
    // that it worked.
    platform::setRunnerForTests([&](QString program, QStringList args) -> QCoro::Task<int> {
        ran << program + QLatin1Char(' ') + args.join(u' ');
        co_return 0;
    });
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        // Two links that must get through, one of each accepted kind. They are waited for one
        // after the other, so the order of the entries in ran is certain.
        EXPECT_TRUE(stelvane::testing::waitFor(core.phone->openLink(QStringLiteral("mailto:someone@example.org"))));
        EXPECT_TRUE(stelvane::testing::waitFor(core.phone->openLink(QStringLiteral("https://example.org/a"))));
        // Each refused link has to answer false, and it must not reach the runner either: the
        // comparison at the end expects exactly the two accepted links. The second of these
        // differs from a good link by its leading blank alone.
        for (const char *refused : {"ftp://example.org/x", " https://example.org/b", "file:///etc/passwd"})
            EXPECT_FALSE(stelvane::testing::waitFor(core.phone->openLink(QString::fromLatin1(refused)))) << refused;
    });
    // The runner refers to the local ran, so it has to be taken out before this test returns; left
    // in place it would write to a list that is gone.
    platform::setRunnerForTests({});
    EXPECT_EQ(ran, (QStringList{QStringLiteral("xdg-open mailto:someone@example.org"),
                                QStringLiteral("xdg-open https://example.org/a")}));
}

// A copy of a circle's space saved by an earlier run (an invitation that
// came before the circle did) gives way to the circle's own at the next
// start: the list and the space's room are the circle's, and the other
// saved spaces of that stored list still load.
TEST(StartedReach, AnOldSavedCopyOfACirclesSpaceGivesWayToTheCircles) {
    QTemporaryDir dir;
    const auto friendSigner = std::make_shared<stelvane::crypto::KeysSigner>(NetKeys::generate());
    // Filled in the first run and compared in the second: the circle's own form of the space is
    // the measure for what the next start lists.
    quorvel::VoiceChannel space;
    const quorvel::VoiceChannel own = quorvel::VoiceChannel::make(QStringLiteral("Own plans"),
                                                                  quorvel::SpaceKind(quorvel::SpaceKind::Text), {});
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(circlesStarted(core));
        // The circle is one a friend made and signed, joined here, so its space comes from a
        // manifest this account does not own.
        const QString seed = core.circles->join(aCircleBy(friendSigner, QStringLiteral("Tea club"))).seed;
        const quorvel::Circle *club = core.circles->bySeed(seed);
        ASSERT_TRUE(club && !club->manifest.spaces.empty());
        space = club->channelOf(club->manifest.spaces.front());
        ASSERT_TRUE(space.circle);
        // What an earlier run kept: the inviter's copy, which knows no circle.
        quorvel::VoiceChannel copy = space;
        // The copy keeps the seed and changes two things: it knows no circle, and it has another
        // name. In the second run either field tells which of the two is listed, and the shared
        // seed is what brings them into conflict.
        copy.circle.reset();
        copy.name = QStringLiteral("Old name");
        stelvane::Json kept = stelvane::Json::array({own.toJson(), copy.toJson()});
        // Written straight into the setting as the last step of this run, and aConsoleOn sees the
        // writes finished before it returns. The copy stands second, after a space of the user's
        // own, which has to load no matter what becomes of the copy.
        core.state->set(QStringLiteral("voice_channels"), QString::fromStdString(kept.dump()));
    });
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(circlesStarted(core));
        const auto listed = [&](const QString &seed) -> std::optional<quorvel::VoiceChannel> {
            for (const quorvel::VoiceChannel &c : core.voice->channels())
                if (c.seed == seed)
                    return c;
            return std::nullopt;
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->bySeed(*space.circle) != nullptr; }));
        // Listed is not enough to end the wait, as the copy would be listed too; the space has to
        // be there with its circle. The two lookups in the condition are separate reads, and the
        // second runs only when the first found something.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return listed(space.seed) && listed(space.seed)->circle; }))
            << "the old copy hides the circle's space";
        EXPECT_EQ(listed(space.seed)->circle, space.circle);
        EXPECT_EQ(listed(space.seed)->name, space.name);
        int times = 0;
        // Each match adds 1, so the sum counts how often the space is listed. Two would mean that
        // the copy and the circle's space stand side by side.
        for (const quorvel::VoiceChannel &c : core.voice->channels())
            times += c.seed == space.seed;
        EXPECT_EQ(times, 1);
        // The room the spaces service holds for it seals with the circle's keys.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            // The voice service may not hold a room for the space yet, which gives null and lets
            // the wait go on. The room keeps a channel of its own, so a corrected list alone would
            // not show that the room follows the circle.
            quorvel::HangoutRoom *now = core.voice->heldHangout(space);
            return now && now->channel().circle == space.circle;
        })) << "the room keeps the copy's channel";
        // Giving way is meant for the one copy alone. The user's own space, saved in the same
        // list, has to come through with its name.
        ASSERT_TRUE(listed(own.seed)) << "the stored list no longer loads";
        EXPECT_EQ(listed(own.seed)->name, QStringLiteral("Own plans"));
    });
}

// The invitation's card in every look, with a long and an empty name.
TEST(StartedReachGallery, AnInvitationsRingInEveryLook) {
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
        // The window's size in logical pixels, the same in each look, so the pictures differ by
        // the look alone.
        const QSize size(900, 560);
        brisomar::ViewData view;
        view.pixelRatio = look.ratio;
        view.size = QSizeF(size);
        // The source tells the theme which pixel ratio and size to lay out for, whatever screen
        // the test runs on. It is set before the console starts, so the first widgets are built
        // with it, and it refers to the local view, which is why it is cleared at the end of each
        // turn.
        brisomar::BrisomarTheme::setViewDataSource([&view](const QWidget *) { return view; });
        QTemporaryDir dir;
        aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
            core.state->setTheme(QString::fromUtf8(look.theme));
            core.state->setTextPercent(look.text);
            invited_ring::befriendAnn(core, "Annabelle Featherstonehaugh-Montgomery");
            QWidget *client = core.client->open();
            client->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            client->resize(size);
            client->show();
            auto *note = client->findChild<quorvel::CallRingNote *>();
            ASSERT_TRUE(note);
            // Waits for a card, lets the look and a move in progress come to rest, and saves the
            // window under the name with the look added, such as reach-invite-ring-long-dark-2x.
            const auto save = [&](const QString &name) {
                ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return note->card() != nullptr; }));
                lookTurnedIn();
                reach::awaitRest(client, name);
                lookTurnedIn();
                // The image has size times ratio pixels and is told its ratio, so painting goes on
                // in logical units: at 2x, 900 by 560 gives an image of 1800 by 1120. It starts
                // transparent, so a part the window does not paint stays visible as such.
                QImage shot(size * look.ratio, QImage::Format_ARGB32_Premultiplied);
                shot.setDevicePixelRatio(look.ratio);
                shot.fill(Qt::transparent);
                client->render(&shot);
                stelvane::testing::saveShot(shot, name + u'-' + QString::fromLatin1(look.name), client);
            };
            invited_ring::inviteFromAnn(core, QString(64, u'c'),
                                        QStringLiteral("The Thursday Evening Hill Walkers and Friends of the Northern Ridge"));
            save(QStringLiteral("reach-invite-ring-long"));
            // The first ring is put away before the second invitation comes, so the second picture
            // cannot be of the card with the long name. The next one has a seed of its own and an
            // empty name, the other end of what the card has to hold.
            core.voice->dismissRing();
            invited_ring::inviteFromAnn(core, QString(64, u'e'), QString(), "text");
            save(QStringLiteral("reach-invite-ring-empty"));
        });
        // The source holds a reference to this turn's view, so it is taken out before the view
        // goes out of scope.
        brisomar::BrisomarTheme::setViewDataSource({});
    }
}

// The pictures of the pages reached above, through the started console's
// client window: light and dark, at 2x, at 150 % text and right to left.
TEST(StartedReachGallery, VouchesVpnAndSafetySheetInEveryLook) {
    const stelvane::testing::TurnedUnsteady listJumps("the settings list scrolls to another row after a turn");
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
        // The view is told the same size that the window gets below, so that what is laid out by
        // the view's size and what is laid out by the window's agree.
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
            // Draws and returns the window's picture without saving it, because it is needed
            // twice: for the first picture, and again by turnAfterShot after it has turned the
            // look.
            const auto draw = [&, client](const QString &name) {
                lookTurnedIn();
                reach::awaitRest(client, name);
                lookTurnedIn(); // the frame that ends a move
                QImage shot(size * look.ratio, QImage::Format_ARGB32_Premultiplied);
                shot.setDevicePixelRatio(look.ratio);
                shot.fill(Qt::transparent);
                client->render(&shot);
                return shot;
            };
            const auto save = [&](const QString &name) {
                const QString shot = name + u'-' + QString::fromLatin1(look.name);
                stelvane::testing::saveShot(draw(name), shot, client);
                // The picture's name is captured by value in the callback, while draw, which
                // outlives the call, is taken by reference. The state is handed in because turning
                // the look is done through it.
                client_gallery::turnAfterShot(*core.state, shot, client, [&draw, shot] { return draw(shot); });
            };
            // Looks the widget up again at each turn and answers whether it came into view in
            // time, so the callers can assert on it.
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
                        // 0 across and 40 down are the margins to keep free around the section, so
                        // it does not stand right at the edge of the picture.
                        if (auto *scroll = qobject_cast<QScrollArea *>(area))
                            scroll->ensureWidgetVisible(section, 0, 40);
                        // Only the nearest scroll area above the section is scrolled; the loop
                        // ends there and leaves those further out as they are.
                        break;
                    }
            // The condition is never met, so this is a plain wait of 200 ms in which events and
            // frames go on running. The result is not looked at, since running out is what it is
            // for.
            stelvane::testing::pumpUntil([] { return false; }, 200);
            save(QStringLiteral("reach-vouches"));
            // One short handle and one very long one, so the pictures of the watch list show how a
            // row deals with both.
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
            // The page was made after the window's direction had been set, so it is given that
            // direction outright before its picture is taken.
            page->setLayoutDirection(client->layoutDirection());
            quorvel::kit::SettingRow *row = nullptr;
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                row = page->findChild<quorvel::kit::SettingRow *>(QStringLiteral("chat-safety-number"));
                return row && row->pressable() && row->isVisible();
            }));
            stelvane::testing::pumpUntil([] { return false; }, 200);
            save(QStringLiteral("reach-chat-settings"));
            // The handler is called straight, as in the test of the safety sheet. After that the
            // digits themselves are waited for, since the sheet can be there before its number is.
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
        // The first run stands for the earlier one: it starts without a lock and sets the PIN.
        // aConsoleOn waits for the writes, so the second run finds the lock in the folder.
        ASSERT_TRUE(core.lock);
        EXPECT_FALSE(core.lock->isLocked());
        stelvane::testing::waitFor(core.lock->setPin(QStringLiteral("2468")));
    });
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.lock && core.client);
        // Asked before the client's window is opened: the lock has to be in force from the start
        // and not come with the window.
        EXPECT_TRUE(core.lock->isLocked());
        QWidget *client = core.client->open();
        auto *gate = client->findChild<quorvel::AppLockGate *>();
        ASSERT_TRUE(gate);
        auto *shell = client->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        QLineEdit *pin = gate->pinField();
        // The field is waited for together with the lock page, because keys sent to a field that
        // is not shown yet would not be typed as a user types them.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return gate->showsLock() && pin->isVisible(); }));
        EXPECT_FALSE(shell->isVisible());
        // A wrong PIN is said so, and the app stays hidden.
        QTest::keyClicks(pin, QStringLiteral("1357"));
        QTest::keyClick(pin, Qt::Key_Return);
        // The PIN is checked in the background, so its answer is waited for. The exact words
        // matter here: an empty field has a message of its own.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return gate->problem() == QStringLiteral("That PIN isn't right."); }));
        EXPECT_TRUE(core.lock->isLocked());
        EXPECT_TRUE(gate->showsLock());
        // The field is emptied after a wrong PIN. Without that the next digits would be added to
        // 1357, and the right PIN could not be typed without deleting first.
        EXPECT_TRUE(pin->text().isEmpty());
        // Only digits are taken; the right PIN opens the app.
        QTest::keyClicks(pin, QStringLiteral("24x68"));
        // The x is dropped while it is typed, so 24x68 leaves 2468, four characters.
        EXPECT_EQ(pin->text().size(), 4);
        QTest::keyClick(pin, Qt::Key_Return);
        // Both halves are asked: the lock page has gone and the app behind it shows. One without
        // the other would leave the window empty or the app covered.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !gate->showsLock() && shell->isVisible(); }));
        EXPECT_FALSE(core.lock->isLocked());
        EXPECT_TRUE(pin->text().isEmpty());
        // Locked again (the app was away long enough): the page is back.
        core.lock->lockNow();
        // lockNow stands for the delay having run out. The same gate has to close again, which
        // also shows that opening it did not take it down for good.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return gate->showsLock() && !shell->isVisible(); }));
    });
}

// The lock page speaks the app's language: its words are looked up, and
// the wait after too many wrong PINs is put in after its sentence was.
TEST(StartedReach, TheLockPagesWordsAndItsWaitAreLookedUp) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.lock);
        stelvane::testing::waitFor(core.lock->setPin(QStringLiteral("2468")));
    });
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.lock && core.client);
        // The wait's sentence has its own entry; every other text is marked.
        stelvane::words::setTranslator([](const QString &text) {
            // This entry matches the sentence with {count} still in it. Had the number been put in
            // before the lookup, the text would read "Try again in 30 seconds.", would not match,
            // and would come back in brackets; so a problem that begins with WAIT proves the
            // order.
            if (text == u"Too many tries. Try again in {count} seconds.")
                return QStringLiteral("WAIT {count} S");
            // A text that already has its bracket is handed back unchanged, so one that is looked
            // up twice on its way to the screen still carries a single pair.
            return text.startsWith(u'\u27E6') ? text : u'\u27E6' + text + u'\u27E7';
        });
        // The translator holds for the whole process, so it has to be taken out however the test
        // ends. A scope guard does that also when one of the assertions below returns early.
        const auto plain = qScopeGuard([] { stelvane::words::setTranslator({}); });
        QWidget *client = core.client->open();
        auto *gate = client->findChild<quorvel::AppLockGate *>();
        ASSERT_TRUE(gate);
        QLineEdit *pin = gate->pinField();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return gate->showsLock() && pin->isVisible(); }));
        auto *title = gate->findChild<QLabel *>(QStringLiteral("app-lock-title"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), QStringLiteral("\u27E6Stelvane is locked\u27E7"));
        EXPECT_EQ(pin->placeholderText(), QStringLiteral("\u27E6PIN\u27E7"));
        // Return on the empty field: the answer is read without a wait, because there is no PIN to
        // check and nothing runs in the background.
        QTest::keyClick(pin, Qt::Key_Return);
        EXPECT_EQ(gate->problem(), QStringLiteral("\u27E6Type your PIN.\u27E7"));
        QTest::keyClicks(pin, QStringLiteral("1357"));
        QTest::keyClick(pin, Qt::Key_Return);
        // A wrong PIN is given up to 20 seconds here, far more than it should need, because the
        // check of a PIN takes its time and slow machines take longer.
        EXPECT_TRUE(stelvane::testing::pumpUntil(
            [&] { return gate->problem() == QStringLiteral("\u27E6That PIN isn't right.\u27E7"); }, 20000))
            << gate->problem().toStdString();
        // Four more wrong ones: the fifth starts a wait of 30 seconds.
        ASSERT_TRUE(core.lock->lockRecord());
        // The first wrong PIN was typed above, so the count goes on at 2 and ends at 5. The lock's
        // own record is waited for after each try; typing the next PIN before the last one was
        // counted could run two tries into one.
        for (int fails = 2; fails <= 5; ++fails) {
            QTest::keyClicks(pin, QStringLiteral("1357"));
            QTest::keyClick(pin, Qt::Key_Return);
            ASSERT_TRUE(stelvane::testing::pumpUntil(
                [&] { return core.lock->lockRecord() && core.lock->lockRecord()->fails == fails; }, 20000));
        }
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return gate->problem().startsWith(u"WAIT"); }, 20000))
            << gate->problem().toStdString();
        // 29 is accepted beside 30, because a second may pass between the fifth failure and the
        // moment the words are read.
        const QRegularExpression waitSaid(QStringLiteral("^WAIT (30|29) S$"));
        EXPECT_TRUE(waitSaid.match(gate->problem()).hasMatch()) << gate->problem().toStdString();
        EXPECT_TRUE(core.lock->isLocked());
    });
}

// A set lock follows the app's life: merely behind another window it only
// counts down (at least ten seconds), back in front it stays open, and gone
// to the background past the delay it locks, the lock page over the app.
TEST(StartedReach, ASetLockLocksWhenTheAppGoesToTheBackgroundNotWhileItIsOnlyBehind) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.lock && core.client);
        stelvane::testing::waitFor(core.lock->setPin(QStringLiteral("2468")));
        // No delay at all, so that going to the background has to lock at once. The ten seconds
        // that hold behind another window then clearly do not come from this setting.
        stelvane::testing::waitFor(core.lock->setAfter(0));
        QWidget *client = core.client->open();
        auto *gate = client->findChild<quorvel::AppLockGate *>();
        auto *shell = client->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(gate && shell);
        ASSERT_FALSE(core.lock->isLocked());
        EXPECT_EQ(core.lock->saidState(), QStringLiteral("open"));
        // The signal is emitted by hand, because a test cannot count on the window system to put
        // the app behind another window. The states are read straight after each emit, with no
        // events run in between.
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
        EXPECT_FALSE(core.lock->isLocked()) << "behind another window the lock waits";
        bool counting = false;
        // saidState gives either the word "open" or a time in milliseconds as text. The conversion
        // tells the two apart: for a word it leaves counting false, and for a time it gives the
        // moment of locking, which has to lie ahead of now.
        const qint64 at = core.lock->saidState().toLongLong(&counting);
        EXPECT_TRUE(counting && at > stelvane::nowMs()) << "the lock counts down: " << core.lock->saidState().toStdString();
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        EXPECT_FALSE(core.lock->isLocked());
        EXPECT_EQ(core.lock->saidState(), QStringLiteral("open")) << "back in front the count is off";
        // Hidden is the state of an app in the background. With a delay of 0 the lock is expected
        // in the same moment, so isLocked is read without a wait, and just the page's change is
        // waited for.
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationHidden);
        EXPECT_TRUE(core.lock->isLocked()) << "gone to the background with no delay, it locks at once";
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return gate->showsLock() && !shell->isVisible(); }));
        // In front again before the pictures and the typing. Coming back does not open the lock,
        // as the gate still has to be opened with the PIN below.
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        reach::pictures(client, *core.state, reach::looks(), QStringLiteral("app-lock-gate"));
        QTest::keyClicks(gate->pinField(), QStringLiteral("2468"));
        QTest::keyClick(gate->pinField(), Qt::Key_Return);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !gate->showsLock() && shell->isVisible(); }));
    });
}

// The looks the started console's pictures are taken in.
struct StartedLook {
    // Goes to the end of each picture's name, so it has to differ from look to look or one picture
    // would take the place of another.
    const char *name;
    const char *theme;
    // Device pixels for each logical pixel. It goes into the view data and into the size of the
    // picture.
    double ratio;
    // In per cent, as setTextPercent takes it: 100 is the plain size.
    int text;
    // Turns the layout of the window alone, through setLayoutDirection; the language of the words
    // is left as it is.
    bool rtl;
};
// Each look after the first changes one or two things: dark-2x the theme and the ratio, light-150
// the text size, dark-rtl the theme and the direction. What goes wrong in one picture can so be
// laid to a few causes.
constexpr StartedLook startedLooks[] = {{"light", "light", 1, 100, false},
                                        {"dark-2x", "dark", 2, 100, false},
                                        {"light-150", "light", 1, 150, false},
                                        {"dark-rtl", "dark", 1, 100, true}};

// Runs shoot on a started console's client window in each look; its save
// writes the window as it stands under a name and the look's.
void inEveryStartedLook(const QSize size,
                        const std::function<void(ClientCore &, QWidget *client,
                                                 const std::function<void(const QString &)> &save)> &shoot) {
    // The started settings list scrolls to another row after a turn, from run to run.
    const stelvane::testing::TurnedUnsteady listJumps("the settings list scrolls to another row after a turn");
    // Each look gets a new folder and a console started from nothing, so what shoot did in one
    // look, a plug-in added or a PIN set, is not there in the next.
    for (const StartedLook &look : startedLooks) {
        brisomar::ViewData view;
        view.pixelRatio = look.ratio;
        view.size = QSizeF(size);
        // Has to come before the console starts, so that the first widgets are already built for
        // the look's ratio and size. It refers to this turn's view and is taken out again at the
        // end of the turn.
        brisomar::BrisomarTheme::setViewDataSource([&view](const QWidget *) { return view; });
        QTemporaryDir dir;
        aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
            core.state->setTheme(QString::fromUtf8(look.theme));
            core.state->setTextPercent(look.text);
            // A fatal assertion in here returns from this lambda alone. aConsoleOn goes on to shut
            // the console down, and the source is still cleared after it.
            ASSERT_TRUE(core.client);
            QWidget *client = core.client->open();
            client->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            client->resize(size);
            client->show();
            // Kept apart from saving because the picture is drawn twice: once to be saved, and
            // once more by turnAfterShot when it has turned the look.
            const auto draw = [&, client](const QString &name) {
                lookTurnedIn();
                reach::awaitRest(client, name);
                lookTurnedIn(); // the frame that ends a move
                // With a size of 1100 by 800 and a ratio of 2 the image is 2200 by 1600 pixels,
                // while the window still paints in its 1100 by 800 logical units.
                QImage shot(size * look.ratio, QImage::Format_ARGB32_Premultiplied);
                shot.setDevicePixelRatio(look.ratio);
                shot.fill(Qt::transparent);
                client->render(&shot);
                return shot;
            };
            const auto save = [&](const QString &name) {
                // The name and the look are joined, so reach-lock in the dark look at 2x becomes
                // reach-lock-dark-2x.
                const QString shot = name + u'-' + QString::fromLatin1(look.name);
                stelvane::testing::saveShot(draw(name), shot, client);
                client_gallery::turnAfterShot(*core.state, shot, client, [&draw, shot] { return draw(shot); });
            };
            // shoot gets a window that already has the look, the size and the direction, and is
            // shown. It brings the window to a state and calls save, as often as it needs.
            shoot(core, client, save);
        });
        brisomar::BrisomarTheme::setViewDataSource({});
    }
}

// Lets the layout and the frames after a change run before a picture.
void settleForPicture(int ms) { stelvane::testing::pumpUntil([] { return false; }, ms); }

TEST(StartedReachGallery, TheLockPageInEveryLook) {
    inEveryStartedLook(QSize(900, 640), [](ClientCore &core, QWidget *client, const auto &save) {
        // The PIN is set on the running console and the lock closed by hand; the test of a start
        // with a lock set covers the other way to this page.
        stelvane::testing::waitFor(core.lock->setPin(QStringLiteral("2468")));
        core.lock->lockNow();
        auto *gate = client->findChild<quorvel::AppLockGate *>();
        ASSERT_TRUE(gate);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return gate->showsLock() && gate->pinField()->isVisible(); }));
        settleForPicture(200);
        save(QStringLiteral("reach-lock"));
        QTest::keyClicks(gate->pinField(), QStringLiteral("1111"));
        QTest::keyClick(gate->pinField(), Qt::Key_Return);
        // Any words do here, so the wait is for a problem that is not empty. Two digits are typed
        // after it, so the second picture shows a field in use and not an empty one.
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
            // Several pages may stand in a reporter of their own, so the right one is told by what
            // is below it: a conversation list. It is kept and asked for visibility once the loop
            // has looked at them all.
            for (auto *u : client->findChildren<quorvel::UsageScreen *>())
                if (u->findChild<quorvel::conversation_list::ConversationsScreen *>())
                    usage = u;
            return usage && usage->isVisible();
        }));
        EXPECT_EQ(usage->name(), QStringLiteral("home"));
        // The name on the reporter says what it would count; this says what was counted. The two
        // are separate checks, since a reporter that is never shown would still have its name.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return core.analytics->screen() == QStringLiteral("home"); }));
    });
}

// Tab through the started client's settings, opened from the rail: every
// one of the first stops the key lands on shows that it has the focus (its
// pixels differ from the same window with the focus nowhere).
TEST(StartedReach, EveryTabStopInTheSettingsShowsItsFocus) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        client->show();
        // Qt gives the keyboard focus to a widget only in the active window; without this,
        // focusWidget would be null and the loop could not begin.
        QApplication::setActiveWindow(client);
        // Runs some frames so that a ring that fades in or out, and a page that scrolls to the
        // focused row, have come to their end before a picture is compared.
        const auto pump = [] {
            for (int i = 0; i < 8; ++i)
                stelvane::view::pumpFrames();
        };
        QWidget *rail = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            rail = client->findChild<QWidget *>(QStringLiteral("rail-settings"));
            return rail && rail->isVisible();
        }));
        // The settings are opened by the rail's button, so the walk starts from where the focus is
        // after a user's click.
        QTest::mouseClick(rail, Qt::LeftButton, {}, rail->rect().center());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.client->shell() && core.client->shell()->settingsOpen(); }));
        pump();
        QStringList unseen, stops;
        for (int stop = 0; stop < 10; ++stop) {
            // The key goes to the widget that has the focus, or to the window as long as none has,
            // which is the first press.
            QWidget *from = QApplication::focusWidget() ? QApplication::focusWidget() : client;
            QTest::keyClick(from, Qt::Key_Tab);
            pump();
            // A guarded pointer, because taking the focus away and running frames may make the
            // page build its widgets again. If the widget is deleted, the pointer turns null and
            // the second assertion stops the test before it is used.
            QPointer<QWidget> focus = QApplication::focusWidget();
            ASSERT_TRUE(focus) << "stop " << stop;
            const QImage with = client->grab().toImage();
            // The same window is drawn with the focus and without it, and nothing else is changed
            // between the two, so pixels that differ were drawn for the focus.
            focus->clearFocus();
            pump();
            const QImage without = client->grab().toImage();
            ASSERT_TRUE(focus);
            // The focus goes back to the same stop, with the Tab reason, so the next key moves on
            // from here. Without it the walk would begin again at the start of the window.
            focus->setFocus(Qt::TabFocusReason);
            pump();
            // The area is the widget's own place in the window, 4 pixels wider on each side to
            // take in a ring drawn around it, and cut to the window so that the copy stays inside
            // the picture.
            const QRect at =
                QRect(focus->mapTo(client, QPoint()), focus->size()).adjusted(-4, -4, 4, 4).intersected(client->rect());
            const qreal dpr = with.devicePixelRatio();
            // grab() gives device pixels, while the widget's place is in logical ones. At a ratio
            // of 2 a place at (10, 20) stands at (20, 40) in the picture.
            const QRect px(at.topLeft() * dpr, at.size() * dpr);
            const QString name = QStringLiteral("%1 %2 (%3)").arg(stop).arg(
                QString::fromLatin1(focus->metaObject()->className()), focus->objectName());
            stops << name;
            // A stop that cannot be seen at all, hidden or outside the window, counts as one
            // without focus shown. All ten stops are walked before the check, so a failure lists
            // each of them at once.
            if (!focus->isVisible() || at.isEmpty() || with.copy(px) == without.copy(px))
                unseen << name;
        }
        EXPECT_TRUE(unseen.isEmpty()) << "no focus shown: " << unseen.join(QStringLiteral("; ")).toStdString()
                                      << "\nstops: " << stops.join(QStringLiteral("; ")).toStdString();
    });
}

// The relay dropped under a started client: the relay settings' line
// follows it from "connected" to the words for a lost link.
TEST(StartedReach, TheRelayLineFollowsTheRelayGoingAway) {
    const stelvane::testing::ShotException mapMarks(stelvane::testing::ShotRule::squeezedControl,
        "by design: a relay's dot marks its city on the map: that place is what it tells (an essential presentation), "
        "and a larger dot would cover the cities beside it", 1, "QAbstractButton#relay-web-");
    // The relay has to run before the console starts, because its address is handed to aConsoleOn
    // as the hub at the end of this call.
    quorvel::relay_testing::LoopbackRelay relay;
    ASSERT_TRUE(relay.start());
    QTemporaryDir dir;
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            ASSERT_TRUE(core.client);
            // As while an account is signed in: the link is wanted.
            stelvane::testing::waitFor(core.net->want(QStringLiteral("me"), true));
            QWidget *client = core.client->open();
            client->resize(1300, 900);
            client->show();
            QWidget *rail = nullptr;
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                rail = client->findChild<QWidget *>(QStringLiteral("rail-settings"));
                return rail && rail->isVisible();
            }));
            QTest::mouseClick(rail, Qt::LeftButton, {}, rail->rect().center());
            core.client->shell()->settings(QStringLiteral("routes-relay"));
            // Looks through the shown rows for the label that begins with "In use" and gives its
            // text. While there is none the answer is empty, which matches none of the expected
            // texts, so the waits go on.
            const auto line = [&] {
                for (auto *row : client->findChildren<QWidget *>(QStringLiteral("relay-in-use")))
                    if (row->isVisible())
                        for (auto *l : row->findChildren<QLabel *>())
                            if (l->text().startsWith(QStringLiteral("In use")))
                                return l->text();
                return QString();
            };
            // Up to a minute, because a real connection is made to the relay over loopback. The
            // line has to say "connected" before the relay is stopped, or the words after it would
            // prove nothing.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return line() == QStringLiteral("In use \u00b7 connected"); },
                                                     60000))
                << line().toStdString();
            // Stops the relay under the open page. The page is not opened again, so the line has
            // to follow by itself.
            relay.stop();
            EXPECT_TRUE(stelvane::testing::pumpUntil(
                [&] {
                    // Any of three texts will do: right after the loss the client may already be
                    // trying again, or have failed at that, by the time the line is read. What all
                    // three have in common is that the line left "connected".
                    return line() == QStringLiteral("In use \u00b7 The connection to the relay server was lost") ||
                           line() == QStringLiteral("In use \u00b7 connecting\u2026") ||
                           line() == QStringLiteral("In use \u00b7 The relay server could not be reached");
                },
                60000))
                << line().toStdString();
            // The picture once the pages' slides have ended, checked, with
            // the line scrolled into view.
            reach::awaitRest(client, QStringLiteral("relay-line-lost"));
            for (auto *row : client->findChildren<QWidget *>(QStringLiteral("relay-in-use")))
                if (row->isVisible())
                    for (QWidget *up = row->parentWidget(); up; up = up->parentWidget())
                        if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                            // Only the nearest scroll area is moved, with 40 pixels kept free
                            // above and below the row. The page may move for that, so it is
                            // brought to rest once more before the picture.
                            scroll->ensureWidgetVisible(row, 0, 40);
                            break;
                        }
            reach::awaitRest(client, QStringLiteral("relay-line-lost"));
            stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("relay-line-lost"), client);
        },
        {}, relay.url);
}

// The relay this console hosts, taken as the relay in use: the relay
// settings name it the relay on this device.
TEST(StartedReach, TheRelayInUseIsNamedTheRelayOnThisDeviceWhenItIsTheOneHostedHere) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        // The host belongs to the net of this core; asking for it by that net gives the one whose
        // relay hostedHere will name.
        quorvel::relay_host::RelayHost *host = quorvel::relay_host::hostedBy(*core.net);
        ASSERT_TRUE(host && core.client);
        quorvel::relay_host::HostLimits::Fields f;
        f.disk = 20'000'000'000LL;
        f.resetDay = 1;
        // An empty answer is the good one: setLimits gives something back only when the limits
        // cannot be taken. The limits are set before the host is switched on.
        ASSERT_FALSE(stelvane::testing::waitFor(host->setLimits(quorvel::relay_host::HostLimits(f))));
        stelvane::testing::waitFor(host->setOn(true));
        // The id is there once hosting is on, so it is read after setOn has been waited for.
        const std::optional<QString> id = core.net->hostedHere();
        ASSERT_TRUE(id);
        // The relay hosted here is made the one in use by writing its id, behind the relay scheme,
        // into the same setting the console reads its hub from. hubUrl is read straight after to
        // show that the setting was taken.
        core.state->set(QStringLiteral("net_hub"), QStringLiteral("quorvel-relay://") + *id);
        ASSERT_EQ(core.net->hubUrl(), QStringLiteral("quorvel-relay://") + *id);
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        client->show();
        core.client->shell()->settings(QStringLiteral("routes-relay"));
        QStringList shown;
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            // Emptied at each turn, so that the list holds what the rows show at that moment, and
            // a failure prints the last state and not a mixture of all.
            shown.clear();
            for (auto *row : client->findChildren<QWidget *>(QStringLiteral("relay-in-use")))
                if (row->isVisible())
                    for (auto *l : row->findChildren<QLabel *>())
                        shown << l->text();
            return shown.contains(QStringLiteral("The relay on this device"));
        }, 20000)) << shown.join(u'|').toStdString();
    });
}

// With the relay hosted here in use, a blend link from another relay says
// the user is on the relay on this device.
TEST(StartedReach, ABlendOfferFromAnotherRelayNamesTheRelayOnThisDeviceInUse) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        quorvel::relay_host::RelayHost *host = quorvel::relay_host::hostedBy(*core.net);
        ASSERT_TRUE(host && core.client && core.phone);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started(); }));
        quorvel::relay_host::HostLimits::Fields f;
        f.disk = 20'000'000'000LL;
        f.resetDay = 1;
        // The same steps as in the test of the relay settings: limits, then on, then the id into
        // net_hub. Only then is the relay on this device the one the offer compares with.
        ASSERT_FALSE(stelvane::testing::waitFor(host->setLimits(quorvel::relay_host::HostLimits(f))));
        stelvane::testing::waitFor(host->setOn(true));
        const std::optional<QString> id = core.net->hostedHere();
        ASSERT_TRUE(id);
        core.state->set(QStringLiteral("net_hub"), QStringLiteral("quorvel-relay://") + *id);
        quorvel::BlendInvite invite;
        // The space, the key and the owner are texts of a fixed length: 64 characters for the
        // first two, and 66 for the owner with its two leading characters. The link is then made
        // by the invitation itself for the relay far.example, which is not the one in use.
        invite.space = QString(64, u'a');
        invite.key = QString(64, u'b');
        invite.hostOwner = QStringLiteral("02") + QString(64, u'c');
        invite.name = QStringLiteral("Book club");
        // The link comes in as part of a message from Ann, with words before it, so the chat has
        // to find it in the text and make the card from it.
        stelvane::testing::waitFor(
            core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("come in: ") + invite.link(QStringLiteral("far.example")), 1000, "m-1"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        client->show();
        // The chat is opened after the message is in, so the card is there with the first rows.
        // Its Open is then waited for, since the rows are built later.
        core.client->shell()->openThread(thread, {QStringLiteral("@ann")});
        quorvel::kit::SettingsWord *open = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            open = client->findChild<quorvel::kit::SettingsWord *>(QStringLiteral("blend-link-card-open"));
            return open && open->isVisible();
        }));
        QTest::mouseClick(open->pressable(), Qt::LeftButton);
        QString said;
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            // The offer may open in a window of its own, so its label is looked for below all
            // top-level widgets.
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *l : top->findChildren<QLabel *>(QStringLiteral("blend-offer-elsewhere")))
                    if (l->isVisible())
                        said = l->text();
            return !said.isEmpty();
        })) << said.toStdString();
        // Just the beginning is compared: it names the other relay and then the one in use. What
        // the offer says after that is not this test's matter.
        EXPECT_TRUE(said.startsWith(u"This space is on the relay far.example, and you use the relay on this device."))
            << said.toStdString();
    });
}

// Typing in the settings search finds the routes card and the ways of
// hiding from the relay by their words; the found row opens the page lit at
// them.
TEST(StartedReach, TheSettingsSearchFindsTheRoutesCardAndTheWaysOutByTheirWords) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        struct Case {
            // typed goes into the search field letter by letter, section is where the first hit
            // has to lead, and seek is the text by which the opened page finds what it has to
            // light up.
            const char *typed, *section, *seek;
        };
        // Two cases share a target with different words, one from the card's description and one
        // from its title, so both have to be searchable. The last one shows that a choice is found
        // by its explanation, which is not its name.
        const Case cases[] = {
            {"what a text cannot carry", "routes-switches", "Reach other phones with the app directly"},
            {"reach other phones", "routes-switches", "Reach other phones with the app directly"},
            {"through tor", "security", "Through Tor"},
            {"your relay sees your address", "security", "Don't hide it"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.typed);
            // No section means the settings list itself. Each case begins there again, since the
            // case before has left a section open.
            core.client->shell()->settings(std::nullopt);
            quorvel::settings_screens::SettingsScreen *screen = nullptr;
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                screen = anyWidget<quorvel::settings_screens::SettingsScreen>();
                return screen && screen->isVisible();
            }));
            auto *field = screen->findChild<brisomar::BrisomarInput *>(QStringLiteral("settings-search"));
            ASSERT_NE(field, nullptr);
            // Cleared first, since the list may still hold the words of the case before, and the
            // keys would be added to them.
            field->lineEdit()->clear();
            QTest::keyClicks(field->lineEdit(), QString::fromLatin1(c.typed));
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->hits().isEmpty(); }));
            // Only the first hit is looked at, since that is what a user takes. Its seek is
            // optional; a hit without one would show as empty text.
            EXPECT_EQ(screen->hits()[0].section.toStdString(), c.section);
            EXPECT_EQ(screen->hits()[0].seek.value_or(QString()).toStdString(), c.seek);
            // The found section's row, pressed as the user does.
            QWidget *press = nullptr;
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                // The list may keep rows that are not shown, so of all rows with this section's
                // name the one whose press area is visible is taken.
                for (auto *row : screen->findChildren<QWidget *>(QStringLiteral("settings-row-") + QString::fromLatin1(c.section)))
                    if (auto *p = row->findChild<QWidget *>(QStringLiteral("settings-row-press")); p && p->isVisible())
                        press = p;
                return press != nullptr;
            }));
            QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
            // The marks on the page keep their words in folded form, so the text to look for goes
            // through the same fold before it is compared. Comparing the text as it is written
            // would miss for its capitals alone.
            const QString words = quorvel::kit::fold::fold(QString::fromLatin1(c.seek)).trimmed();
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
                // Four things have to hold for one mark: it shows, it belongs to a found setting,
                // its words are the right ones, and it is lit. A page that opens without lighting
                // the row does not pass.
                for (auto *mark : client->findChildren<quorvel::kit::SettingsFindableMark *>())
                    if (mark->isVisible() && mark->found() && mark->found()->words == words && mark->lit())
                        return true;
                return false;
            }));
        }
        // The lit card is the routes card itself.
        auto *card = client->findChild<QWidget *>(QStringLiteral("routes-summary"));
        ASSERT_NE(card, nullptr);
        // The card's direct parent has to be a findable mark. A mark further out would light up
        // more than the card.
        EXPECT_NE(qobject_cast<quorvel::kit::SettingsFindableMark *>(card->parentWidget()), nullptr);
    });
}

// A found setting below the fold slides up to a quarter of the page's view
// before it lights up, rather than jumping.
TEST(StartedReach, TheSettingsSearchSlidesTheFoundRowToAQuarterOfTheView) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        // 420 high is low on purpose: the row for Tor then lies below the visible part of the
        // security page, so the page has to scroll to bring it in.
        client->resize(1300, 420);
        core.client->shell()->settings(std::nullopt);
        quorvel::settings_screens::SettingsScreen *screen = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            screen = anyWidget<quorvel::settings_screens::SettingsScreen>();
            return screen && screen->isVisible();
        }));
        auto *field = screen->findChild<brisomar::BrisomarInput *>(QStringLiteral("settings-search"));
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field->lineEdit(), QStringLiteral("through tor"));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->hits().isEmpty(); }));
        ASSERT_EQ(screen->hits()[0].section.toStdString(), "security");
        QWidget *press = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *row : screen->findChildren<QWidget *>(QStringLiteral("settings-row-security")))
                if (auto *p = row->findChild<QWidget *>(QStringLiteral("settings-row-press")); p && p->isVisible())
                    press = p;
            return press != nullptr;
        }));
        QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
        // Folded for the same reason as in the test before: the marks are compared by their folded
        // words.
        const QString words = quorvel::kit::fold::fold(QStringLiteral("Through Tor"));
        quorvel::kit::SettingsFindableMark *found = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *mark : client->findChildren<quorvel::kit::SettingsFindableMark *>())
                if (mark->isVisible() && mark->found() && mark->found()->words == words && mark->lit())
                    found = mark;
            return found != nullptr;
        }));
        QScrollArea *area = nullptr;
        // Climbs from the mark to the nearest scroll area above it; the loop stops as soon as the
        // cast finds one. If there is none, area stays null and the next line reports it.
        for (QWidget *w = found->parentWidget(); w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea *>(w);
        ASSERT_NE(area, nullptr);
        QScrollBar *bar = area->verticalScrollBar();
        // Watched for half a second: it passes through values on its way.
        QSet<int> seen{bar->value()};
        QElapsedTimer watch;
        watch.start();
        // Each qWait runs events for about 10 ms, so the bar is read up to some fifty times in the
        // half second. The set keeps each value once.
        while (watch.elapsed() < 500) {
            QTest::qWait(10);
            seen.insert(bar->value());
        }
        // A jump would give two values at the most, the place before and the place after. A third
        // one is a place in between, so it shows that the bar travelled.
        EXPECT_GE(seen.size(), 3) << "it slides";
        // At either end of the bar the row would stand where the page's length puts it and not
        // where the search sent it, and the check of the quarter would say nothing.
        ASSERT_GT(bar->value(), 0);
        ASSERT_LT(bar->value(), bar->maximum()) << "the row stands where it was sent, not at an end";
        const int top = found->mapTo(area->viewport(), QPoint(0, 0)).y();
        // The row's top is measured in the viewport, so in a viewport 400 high it should stand at
        // 100. The 1.5 pixels allow for a scroll bar that moves in whole steps.
        EXPECT_NEAR(top, 0.25 * area->viewport()->height(), 1.5);
    });
}

// Opens a section from the shown settings list by its row, as a press does.
bool openSettingsRow(ClientCore &core, QWidget *client, const QString &section) {
    // Goes back to the list first, so it works from whatever section is open. It gives false when
    // the section's row is not shown in time and true right after the click; waiting for the page
    // that opens is left to the caller.
    core.client->shell()->settings(std::nullopt);
    QWidget *press = nullptr;
    if (!stelvane::testing::pumpUntil([&] {
            // Reset at each turn: the list may have been built again since, and the pointer from
            // the turn before would then be stale.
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
    // Waits for the shown button of that plug-in and clicks it. The assertion ends this helper
    // alone, and a plug-in that is added already has no such button to press, so a caller that
    // cannot be sure has to look first, as the translate test does.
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
        // The plug-in's page is opened from its row in the list, and the plug-in is added there,
        // before the wallet's row can be expected on it.
        ASSERT_TRUE(openSettingsRow(core, client, QStringLiteral("plugin-wallet")));
        addPlugin(client, "wallet");
        // The row is made again at each change of the wallet: found afresh.
        const auto walletRow = [&]() -> quorvel::kit::SettingRow * {
            // The row is looked for inside its holder and has to be both shown and pressable; null
            // otherwise. Because it looks anew at each call, it can be used across a change that
            // makes the row again.
            for (auto *holder : client->findChildren<QWidget *>(QStringLiteral("wallet-settings-row")))
                if (auto *row = holder->findChild<quorvel::kit::SettingRow *>(QStringLiteral("wallet-row"));
                    row && row->isVisible() && row->pressable())
                    return row;
            return nullptr;
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *row = walletRow();
            // The texts are worked out from the wallet as it is at that moment, subtitle first and
            // value second, so the check holds for whichever wallet is in use. The wait ends when
            // the row has caught up with the wallet.
            return row && row->row().subtitle == quorvel::wallet_screens::WalletSettingsRow::texts(*core.wallet).first;
        }));
        // Taken afresh after the wait: the row that ended the wait was a local of the lambda, and
        // the checks and the click below need a pointer of their own.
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

// A plug-in's page, opened from the settings list, says what its settings are
// set to and holds the rows its settings page has: the translate plug-in's
// summary and its line that this computer doesn't translate.
TEST(StartedReach, APluginsPageSaysWhatItIsSetToAndHoldsItsOwnSettingsRows) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        ASSERT_TRUE(openSettingsRow(core, client, QStringLiteral("plugin-translate")));
        // Gives the first shown widget of that name or null. Names may occur more than once below
        // the client, on pages that are kept but not shown.
        const auto shown = [&](const QString &key) -> QWidget * {
            for (auto *w : client->findChildren<QWidget *>(key))
                if (w->isVisible())
                    return w;
            return nullptr;
        };
        // Added unless it is already (it is on by default).
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // The page shows either Add or Remove, and which one depends on the plug-in's state.
            // Waiting for either makes certain that the page is there before the choice between
            // them is made.
            return shown(QStringLiteral("plugins-add-translate")) || shown(QStringLiteral("plugins-remove-translate"));
        }));
        if (shown(QStringLiteral("plugins-add-translate")))
            addPlugin(client, "translate");
        QLabel *summary = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // The cast passes a null on, so a summary that is not there yet and one that is no
            // label both let the wait go on.
            summary = qobject_cast<QLabel *>(shown(QStringLiteral("plugins-detail-summary")));
            return summary != nullptr;
        }));
        EXPECT_EQ(summary->text(), QStringLiteral("Set to: Into English · as they come"));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shown(QStringLiteral("translate-not-here")) != nullptr; }));
        // An information row, with the information icon.
        auto *notHere = qobject_cast<quorvel::kit::SettingRow *>(shown(QStringLiteral("translate-not-here")));
        // The cast is what makes the test ask for a setting row; a plain label with the same name
        // would end here.
        ASSERT_TRUE(notHere);
        EXPECT_EQ(notHere->row().title, QStringLiteral("Not on this device yet"));
        ASSERT_TRUE(notHere->row().icon);
        // Icons are compared by name, which also gives a readable failure.
        EXPECT_EQ(notHere->row().icon->nameText(), stelvane::icons::lucide::info.nameText());
    });
}

// The settings list has a Wallet entry saying which wallet is in use; its page
// holds the wallet's settings.
// The shell's places are counted by their own names: the wallet's rail
// button counts "wallet/home", not the list's "home" under it.
TEST(StartedReach, TheShellsWalletPlaceIsCountedByItsOwnName) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client && core.analytics);
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        // Presses a button on the rail by the name of its place. The place is streamed into the
        // assertion, so a failure tells which button was missing.
        const auto press = [&](const QString &place) {
            QWidget *button = nullptr;
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                for (auto *w : client->findChildren<QWidget *>(QStringLiteral("rail-") + place))
                    if (w->isVisible())
                        button = w;
                return button != nullptr;
            })) << place.toStdString();
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        };
        // The assertion inside the lambda returns from the lambda alone. This wrapper carries it
        // out to the test, which would otherwise go on without the press.
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("wallet")));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return core.analytics->screen() == QStringLiteral("wallet/home"); }))
            << core.analytics->screen().value_or(QStringLiteral("(none)")).toStdString();
    });
}

// The line on the entry may be read before the wallet has loaded, so it is checked twice. At first
// either wording is accepted; once the wallet has loaded, the list is left and opened again, and
// the line has to agree with usingOwn(). At the end the entry is pressed and the wallet's screen
// has to show.
TEST(StartedReach, TheSettingsWalletEntrySaysWhichWalletAndHoldsItsSettings) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client && core.wallet);
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        core.client->shell()->settings(std::nullopt);
        quorvel::settings_screens::SettingsSectionRow *entry = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *r : client->findChildren<quorvel::settings_screens::SettingsSectionRow *>(QStringLiteral("settings-row-wallet")))
                if (r->isVisible())
                    entry = r;
            return entry != nullptr;
        }));
        ASSERT_TRUE(entry->summaryLabel());
        const QString before = entry->summaryLabel()->text();
        EXPECT_TRUE(before == QStringLiteral("Your Stelvane wallet") || before == QStringLiteral("None connected yet."))
            << before.toStdString();
        // Asked before the wallet loaded, the line starts the load; the list
        // built again says the loaded answer.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.wallet->loaded(); }));
        // The wallet itself decides which of the two wordings is right, so the test holds on a
        // machine with either kind of wallet.
        const QString loaded = core.wallet->usingOwn() ? QStringLiteral("Your Stelvane wallet") : QStringLiteral("None connected yet.");
        core.client->shell()->settings(QStringLiteral("about"));
        core.client->shell()->settings(std::nullopt);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            // The rows are looked up again and entry is not used any more, because coming back to
            // the list may have built new ones.
            for (auto *r : client->findChildren<quorvel::settings_screens::SettingsSectionRow *>(QStringLiteral("settings-row-wallet")))
                if (r->isVisible() && r->summaryLabel() && r->summaryLabel()->text() == loaded)
                    return true;
            return false;
        })) << loaded.toStdString();
        ASSERT_TRUE(openSettingsRow(core, client, QStringLiteral("wallet")));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *screen : client->findChildren<quorvel::wallet_screens::WalletScreen *>())
                if (screen->isVisible())
                    return true;
            return false;
        }));
    });
}

// With the performance plug-in added, the strip above the started client
// opens the performance log on the client's own pages.
TEST(StartedReach, ThePerformanceStripOpensItsLogOnTheClientsPages) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client && core.plugins && core.pluginStore);
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        // Held by a shared pointer of its own, so the plug-in stays for the call that switches it
        // off at the end.
        std::shared_ptr<quorvel::QuorvelPlugin> performance;
        for (const auto &p : core.plugins->plugins())
            if (p->id() == QLatin1String("performance"))
                performance = p;
        ASSERT_TRUE(performance);
        // Switched on through the registry and the store, not through a page: how a plug-in is
        // added is covered elsewhere, and the strip has to appear in the window that is already
        // open.
        core.plugins->setOn(*performance, *core.pluginStore, true);
        QAbstractButton *log = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *b : client->findChildren<QAbstractButton *>(QStringLiteral("perf-Log")))
                if (b->isVisible())
                    log = b;
            return log != nullptr;
        }));
        QTest::mouseClick(log, Qt::LeftButton, {}, log->rect().center());
        // The log has to show below the client's own window. A log in a window of its own would
        // not be found here.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *page : client->findChildren<QWidget *>(QStringLiteral("performance-log")))
                if (page->isVisible())
                    return true;
            return false;
        }));
        core.plugins->setOn(*performance, *core.pluginStore, false);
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
        // The flow counts its steps from 1, and nothing has been pasted yet.
        EXPECT_EQ(flow->currentStep(), 1);
        auto *field = flow->findChild<QWidget *>(QStringLiteral("gsPaste"));
        ASSERT_NE(field, nullptr);
        QLineEdit *edit = field->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        // A copied request with two of the six cookies, SID and HSID. The flow moves to step 3 all
        // the same, because it is only when pairing is pressed that the cookies are checked for
        // being whole.
        QTest::keyClicks(edit, QStringLiteral("curl 'https://messages.google.com/web/config' -H 'Cookie: SID=a; HSID=b'"));
        EXPECT_EQ(flow->currentStep(), 3);
        auto *pair = flow->findChild<QWidget *>(QStringLiteral("gsPair"));
        ASSERT_TRUE(pair && pair->isEnabled());
        QTest::mouseClick(pair, Qt::LeftButton, {}, pair->rect().center());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return flow->shownProblem().has_value(); }));
        // The four names are the ones missing from the paste, in the flow's own order. The two
        // that were there must not be named.
        EXPECT_EQ(*flow->shownProblem(),
                  QStringLiteral("It's missing SSID, OSID, APISID, SAPISID. Make sure you copied the \"config\" request, "
                                 "signed in, and pasted all of it."));
        // All of the old text is selected, so the first key replaces it; otherwise the new cookies
        // would be added to the old request.
        edit->selectAll();
        // This time the cookies stand alone, without the request around them, and all six are
        // there. So the flow has to take a plain list of cookies as well.
        QTest::keyClicks(edit, QStringLiteral("SID=a; HSID=b; SSID=c; OSID=d; APISID=e; SAPISID=f"));
        EXPECT_FALSE(flow->shownProblem()) << "an edit clears the problem";
        QTest::mouseClick(pair, Qt::LeftButton, {}, pair->rect().center());
        // The problem was cleared by the edit, so one that shows now is new, and it is read only
        // after pairing has ended. It is the phone link's answer and not the flow's own check,
        // which this paste passes.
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
        // The helper's assertions end the helper and not this test. Without this check the next
        // line would read through a screen that may not have been opened.
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        QTest::keyClicks(editor, QStringLiteral("tea"));
        const auto &field = stelvane::notes::history::historyField();
        ASSERT_TRUE(field.toJson());
        // Two ways to have no history: the state may lack the field, which gives a null pointer,
        // or the reference in it may be empty. Both are tested before the history is read.
        const stelvane::notes::HistoryRef *history = editor->view().state()->fieldOrNull(field);
        ASSERT_TRUE(history && *history);
        // toJson() gives the function the field was defined with, if any, which the assertion
        // above has made certain. It is called on the history of the live editor.
        const nlohmann::ordered_json json = (*field.toJson())(*history);
        ASSERT_TRUE(json.is_object());
        // Two members and no more, which are the two looked at below: done and undone.
        EXPECT_EQ(json.size(), 2u);
        ASSERT_TRUE(json.contains("done") && json["done"].is_array());
        EXPECT_FALSE(json["done"].empty());
        // Nothing has been undone, so the second list is empty, while the typing has left at least
        // one event in the first.
        EXPECT_TRUE(json["undone"].empty());
        for (const auto &event : json["done"])
            for (const char *key : {"changes", "mapped", "startSelection", "selectionsAfter"})
                EXPECT_TRUE(event.contains(key)) << key;
    });
}

// The shown map of a relay page (or the routes card) below the client.
quorvel::world_map::WorldMap *shownWorldMap(QWidget *client, const char *holder) {
    // Null covers a page that is not shown yet, a holder that is not there and a map without a
    // camera, so callers can wait on this function until it gives a map.
    auto *box = client->findChild<QWidget *>(QString::fromLatin1(holder));
    if (!box || !box->isVisible())
        return nullptr;
    // A map counts when it is shown and has its camera. Before it has one the map has not been
    // fitted to its size, and asking for its zoom would read through nothing.
    for (auto *map : box->findChildren<quorvel::world_map::WorldMap *>())
        if (map->isVisible() && map->camera())
            return map;
    // When no child of the box qualified, a box that is itself a RelayWeb is asked for its map
    // directly, under the same two conditions.
    if (auto *web = qobject_cast<quorvel::RelayWeb *>(box))
        return web->map() && web->map()->isVisible() && web->map()->camera() ? web->map() : nullptr;
    return nullptr;
}

// Both relay maps draw the world from the archive the setting names; with
// none reachable they keep the coastline and say so.
TEST(StartedReach, TheRelayMapsDrawTheNamedArchiveOrSayItCannotBeHad) {
    quorvel::world_map::tile_fakes::MadeArchive made;
    // Serves the archive's bytes over HTTP and keeps a note of each range asked for, by which the
    // test later sees that tiles were read.
    quorvel::world_map::tile_fakes::RangeServer served(made.bytes);
    struct Case {
        QString url;
        bool reachable;
    };
    // The second address is a port on loopback where nothing is expected to answer, so the attempt
    // fails at once and without leaving the machine.
    const Case cases[] = {{served.url(), true}, {QStringLiteral("http://127.0.0.1:9/world.pmtiles"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // Set before the console starts, since the core's tiles take their address then, and put
        // back when this turn of the loop ends.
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
                // The two sections hold their maps under different names: the relay page in its
                // web, the routes page in its card.
                const char *holder = QByteArray(section) == "routes-relay" ? "relay-web" : "routes-relay-map";
                quorvel::world_map::WorldMap *map = nullptr;
                ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (map = shownWorldMap(client, holder)) != nullptr; }));
                // The map has to draw from the tiles the core holds. One with tiles of its own
                // would ask for the archive a second time and would not follow available() and
                // unreachable().
                EXPECT_EQ(map->tiles(), core.worldTiles.get());
                // Gives the label only while it shows, so a line that was built and then hidden
                // counts as not there. Its type is kept, as the words are read from it below.
                const auto offline = [&] {
                    auto *line = map->findChild<QLabel *>(QStringLiteral("world-map-offline"));
                    return line && line->isVisible() ? line : nullptr;
                };
                if (c.reachable) {
                    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return core.worldTiles->available(); }));
                    // Tiles are asked for once the map draws them.
                    map->repaint();
                    // More than one range means that reading went on after the first request, so
                    // the map asked for more than the beginning of the archive.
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
                    // Every fourth pixel in both directions is looked at, and each that is not
                    // fully transparent adds 1. The image was cleared to transparent before, so
                    // what is counted was painted by the map. More than 20 is a low bar: it tells
                    // a drawn map from an empty one.
                    for (int y = 0; y < shot.height(); y += 4)
                        for (int x = 0; x < shot.width(); x += 4)
                            painted += qAlpha(shot.pixel(x, y)) > 0;
                    EXPECT_GT(painted, 20);
                }
            }
        });
    }
}

// A point of the map's own ground near `near`: no relay's dot and no button.
QPoint bareGroundOf(quorvel::world_map::WorldMap *map, QPoint near) {
    // Looks outwards from the wanted point in steps of 6 pixels. For each distance r it tries the
    // points above and below at -r and r, across the same width, so nearer points come first. At 0
    // it tries the point itself.
    for (int r = 0; r < 200; r += 6)
        for (int dx = -r; dx <= r; dx += 6)
            for (int dy : {-r, r}) {
                const QPoint p = near + QPoint(dx, dy);
                QWidget *hit = map->childAt(p);
                // The point has to lie on the map, and what stands there has to be nothing or the
                // overlay. A press on a relay's dot would go to the dot and not move the map.
                if (map->rect().contains(p) && (!hit || hit == map->overlay()))
                    return p;
            }
    return near;
}

// Fingers move the relay page's map: two spreading apart zoom it about
// them and carry it as they go, and one drags it.
TEST(StartedReach, TheRelayPagesMapFollowsFingersOnATouchScreen) {
    // The archive is out of reach on purpose: fingers work on the camera, which does not need the
    // tiles, and nothing is loaded while the map is moved.
    EnvScope address("STELVANE_WORLD_TILES", "http://127.0.0.1:9/world.pmtiles");
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        core.client->shell()->settings(QStringLiteral("routes-relay"));
        quorvel::world_map::WorldMap *map = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (map = shownWorldMap(client, "relay-web")) != nullptr; }));
        ASSERT_TRUE(map->interactive());
        // The page has come in and the map keeps its size (a new size fits the map again).
        QRect place;
        QElapsedTimer still;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            const QRect now(map->mapTo(client, QPoint(0, 0)), map->size());
            // Any change of place or size starts the clock again, so the wait ends when the map
            // has kept still for 300 ms. The place starts as an empty rectangle, so the first turn
            // finds a change and starts the timer.
            if (now != place) {
                place = now;
                still.start();
            }
            return still.elapsed() >= 300;
        }));
        ASSERT_TRUE(map->fittedCamera());
        // Made once and kept for the whole process, because creating a touch device makes it known
        // to the application.
        static QPointingDevice *screen = QTest::createTouchDevice();
        // The zoom the map chose for its size is the measure; the zoom that the fingers reach is
        // compared with it and not with a fixed number.
        const double fittedZoom = map->fittedCamera()->zoom;
        const QPoint middle = map->rect().center();
        const QPoint a = bareGroundOf(map, middle - QPoint(60, 0));
        const QPoint b = bareGroundOf(map, middle + QPoint(60, 0));
        // Half the distance between the fingers, which each of them moves outwards. At 120 pixels
        // apart that is 60 each way, so they end 240 apart, twice as far. A step of zoom doubles
        // the scale, hence one step nearer.
        const QPoint spread(int(std::lround(QLineF(a, b).length() / 2)), 0);
        QWidget *window = map->window();

        // Twice as far apart: one step nearer.
        QTest::touchEvent(window, screen).press(0, a, map).press(1, b, map);
        // Each of these statements sends its touches when the sequence object ends with the
        // statement, so the press and the move arrive as two events and the map sees the fingers
        // travel.
        QTest::touchEvent(window, screen).move(0, a - spread, map).move(1, b + spread, map);
        ASSERT_TRUE(map->camera());
        EXPECT_NEAR(map->camera()->zoom, fittedZoom + 1, 0.05);
        EXPECT_TRUE(map->moved());
        // Both fingers down the screen carry the map with them.
        const double latBefore = map->camera()->lat;
        const QPoint down(0, 40);
        QTest::touchEvent(window, screen).move(0, a - spread + down, map).move(1, b + spread + down, map);
        // The ground goes down with the fingers, so land further north comes to the middle and the
        // latitude there grows. The zoom has to stay, as the distance between the fingers did not
        // change.
        EXPECT_GT(map->camera()->lat, latBefore + 0.5);
        EXPECT_NEAR(map->camera()->zoom, fittedZoom + 1, 0.05);
        QTest::touchEvent(window, screen).release(0, a - spread + down, map).release(1, b + spread + down, map);

        // One finger drags.
        const double lonBefore = map->camera()->lon;
        // The single finger gets a number of its own, 2, after fingers 0 and 1 have been lifted.
        // Its ground is looked for again, because the dots stand elsewhere since the map was
        // moved.
        const QPoint one = bareGroundOf(map, middle);
        QTest::touchEvent(window, screen).press(2, one, map);
        QTest::touchEvent(window, screen).move(2, one + QPoint(80, 0), map);
        QTest::touchEvent(window, screen).release(2, one + QPoint(80, 0), map);
        // The ground goes right with the finger, so what lay to the west comes to the middle and
        // the longitude falls.
        EXPECT_LT(map->camera()->lon, lonBefore - 1);
    });
}

// Takes four pictures in each look from one console: the wallet plug-in's page, the wallet's
// settings, the relay page's map without its archive, and the map on the routes card. Each page is
// waited for by a widget of its own before it is left to settle, so a picture cannot be of the
// page before. The exceptions are declared outside the looks, so they stand for all of them.
TEST(StartedReachGallery, TheWalletRowAndTheMapWithoutItsArchiveInEveryLook) {
    // Left to mend: after a turn the settings list settles its scroll at
    // another row from one run to the next, so no turn is steady to compare.
    const stelvane::testing::TurnedUnsteady listJumps("the settings list scrolls to another row after a turn");
    // Paris, Frankfurt, Madrid and New Jersey stand unnamed beside their
    // neighbours' names in the console's window.
    const stelvane::testing::ShotException mapMarksCdg(stelvane::testing::ShotRule::squeezedControl,
        "by design: a relay's dot marks its city on the map: that place is what it tells (an essential presentation), "
        "and a larger dot would cover the cities beside it", 4, "QAbstractButton#relay-web-cdg");
    const stelvane::testing::ShotException mapMarksFra(stelvane::testing::ShotRule::squeezedControl,
        "by design: a relay's dot marks its city on the map: that place is what it tells (an essential presentation), "
        "and a larger dot would cover the cities beside it", 4, "QAbstractButton#relay-web-fra");
    const stelvane::testing::ShotException mapMarksMad(stelvane::testing::ShotRule::squeezedControl,
        "by design: a relay's dot marks its city on the map: that place is what it tells (an essential presentation), "
        "and a larger dot would cover the cities beside it", 1, "QAbstractButton#relay-web-mad");
    const stelvane::testing::ShotException mapMarksEwr(stelvane::testing::ShotRule::squeezedControl,
        "by design: a relay's dot marks its city on the map: that place is what it tells (an essential presentation), "
        "and a larger dot would cover the cities beside it", 4, "QAbstractButton#relay-web-ewr");
    // At 150 % text the names are larger, and Singapore's stands back for Mumbai's.
    const stelvane::testing::ShotException mapMarksSgp(stelvane::testing::ShotRule::squeezedControl,
        "by design: a relay's dot marks its city on the map: that place is what it tells (an essential presentation), "
        "and a larger dot would cover the cities beside it", 1, "QAbstractButton#relay-web-sgp");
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
        core.client->shell()->settings(QStringLiteral("wallet"));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // Height is asked for too: the screen can count as visible before it has been laid
            // out, and its picture would then be empty.
            for (auto *screen : client->findChildren<quorvel::wallet_screens::WalletScreen *>())
                if (screen->isVisible() && screen->height() > 0)
                    return true;
            return false;
        }));
        // Longer than the other pauses, since this page has more that arrives after it is opened.
        settleForPicture(1200);
        save(QStringLiteral("reach-wallet-settings"));
        core.client->shell()->settings(QStringLiteral("routes-relay"));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            quorvel::world_map::WorldMap *map = shownWorldMap(client, "relay-web");
            auto *line = map ? map->findChild<QLabel *>(QStringLiteral("world-map-offline")) : nullptr;
            // The words about the missing archive end the wait, not the map alone, so the picture
            // shows the map in the state its name promises.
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

// The widget of that name shown in the client's window or a popup over it.
QWidget *shownAnywhere(const QString &name) {
    // Menus and popups are top-level widgets of their own, so all of those are searched and not
    // just the client. A widget with no width has not been laid out and is passed over. The first
    // match is returned, or null, which makes the call fit for a wait.
    for (QWidget *top : QApplication::topLevelWidgets())
        for (QWidget *w : top->findChildren<QWidget *>(name))
            if (w->isVisible() && w->width() > 0)
                return w;
    return nullptr;
}

// A press at the middle of w, on whatever part of it stands there.
void pressMiddle(QWidget *w) {
    // QTest sends the event to the widget it is given without asking what stands at that point. So
    // the child at the middle is looked up first, and the point is carried over into the child's
    // own coordinates; without a child the widget itself is pressed.
    QPoint at = w->rect().center();
    QWidget *under = w->childAt(at);
    if (under)
        at = under->mapFrom(w, at);
    QTest::mouseClick(under ? under : w, Qt::LeftButton, {}, at);
}

// Opens a row of the profile's settings and waits for the page it pushes.
QWidget *openFromProfile(ClientCore &core, QWidget *client, const char *rowName, const char *pageName) {
    // Gives null when the row does not come. The profile is opened anew at each call, so it can be
    // used again while a page from an earlier call stands. The row is waited for just to be
    // pressable.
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
        // Pages that lie below in the navigator keep their titles, so the right one is told by its
        // words. Back is then taken from beside that title, from the same bar.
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
    // right() in Qt is the last pixel inside the rectangle, so 1 more is taken off. With Back at x
    // 8 and 40 wide it is 47; a title that starts at 56 gives 56 - 47 - 1 = 8 free pixels. Right
    // to left, the two change places.
    const int gap = title->layoutDirection() == Qt::RightToLeft ? b.left() - t.right() - 1 : t.left() - b.right() - 1;
    EXPECT_GE(gap, 4) << "back " << b.x() << "+" << b.width() << ", title " << t.x() << "+" << t.width();
}

// A page's top bar stands where a title bar would: pressing on it and
// moving asks the window to move, a right click on its free part asks for
// the window's menu, and its Back keeps its own clicks.
TEST(StartedReach, APagesTopBarMovesTheWindowAndItsBackKeepsItsClicks) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        QWidget *sign = openFromProfile(core, client, "profile-sign-statement", "sign-statement");
        ASSERT_TRUE(sign);
        // Back may delete the page it leaves. The guarded pointer turns null then, and the last
        // check takes a page that is gone and one that is hidden as the same.
        QPointer<QWidget> shown(sign);
        quorvel::kit::WindowDragArea *area = nullptr;
        QWidget *bar = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // Bars of other pages may stand in the client too. The one wanted is shown and has a
            // Back, and its direct parent has to be the area that moves the window.
            for (auto *b : client->findChildren<QWidget *>(QStringLiteral("page-bar")))
                if (b->isVisible() && b->findChild<brisomar::IconTap *>()) {
                    bar = b;
                    area = qobject_cast<quorvel::kit::WindowDragArea *>(b->parentWidget());
                }
            return bar != nullptr;
        }));
        ASSERT_NE(area, nullptr) << "the bar stands outside the window's drag area";
        // The area has to be just as high as the bar, so that no strip below the bar would move
        // the window in place of reaching the page.
        EXPECT_EQ(area->height(), bar->height());
        reach::pictures(client, *core.state, reach::looks(), QStringLiteral("page-bar-drag-area"));
        // The looks build the page again: its bar as it stands now.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // Cleared at each turn and found again: the bar and the area from before the pictures
            // may have been deleted when the looks built the page again.
            bar = nullptr;
            for (auto *b : client->findChildren<QWidget *>(QStringLiteral("page-bar")))
                if (b->isVisible() && b->findChild<brisomar::IconTap *>())
                    bar = b;
            area = bar ? qobject_cast<quorvel::kit::WindowDragArea *>(bar->parentWidget()) : nullptr;
            return area != nullptr;
        }));
        QList<quorvel::kit::WindowGesture::Ask> asked;
        // What the area asks of the window is written into a list here and goes no further, so the
        // test does not depend on a window manager. It is set on the area found last, the one that
        // stands now.
        area->onAsk = [&asked](quorvel::kit::WindowGesture::Ask a) { asked << a; };
        QLabel *title = bar->findChild<QLabel *>(QStringLiteral("page-title"));
        ASSERT_TRUE(title);
        const QPoint at = title->rect().center();
        QTest::mousePress(title, Qt::LeftButton, {}, at);
        for (int dx : {2, 4, 6}) {
            // The moves are built by hand so that they carry the left button as held; without it
            // they would be mere hovering. They go to the title, and the area has to see them
            // although a child of it is under the mouse.
            QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(dx, 0)), title->mapToGlobal(QPointF(at + QPoint(dx, 0))),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(title, &move);
        }
        QTest::mouseRelease(title, Qt::LeftButton, {}, at + QPoint(6, 0));
        // Three moves, and one ask: the window is asked to move once for a press, not again for
        // each further step.
        EXPECT_EQ(asked, QList<quorvel::kit::WindowGesture::Ask>{quorvel::kit::WindowGesture::Ask::drag});
        asked.clear();
        QTest::mousePress(title, Qt::RightButton, {}, at);
        QTest::mouseRelease(title, Qt::RightButton, {}, at);
        EXPECT_EQ(asked, QList<quorvel::kit::WindowGesture::Ask>{quorvel::kit::WindowGesture::Ask::menu});
        asked.clear();
        auto *back = bar->findChild<brisomar::IconTap *>();
        // The same right click as on the title, but on Back. Nothing may reach the area from
        // there, so the list has to stay empty.
        QTest::mousePress(back, Qt::RightButton, {}, back->rect().center());
        QTest::mouseRelease(back, Qt::RightButton, {}, back->rect().center());
        EXPECT_TRUE(asked.isEmpty());
        // Back still goes back.
        QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !shown || !shown->isVisible(); }));
    });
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
        auto *words = sign->findChild<QTextEdit *>(QStringLiteral("proof-words"));
        ASSERT_TRUE(words);
        // The words are typed as a user types them; the gallery below sets them at once, as it is
        // after the picture alone.
        words->setFocus();
        QTest::keyClicks(words, QStringLiteral("I am ann on the tea network."));
        auto *go = sign->findChild<quorvel::PairButton *>(QStringLiteral("proof-sign"));
        ASSERT_TRUE(go);
        QTest::mouseClick(go, Qt::LeftButton, {}, go->rect().center());
        auto *block = sign->findChild<QTextEdit *>(QStringLiteral("proof-block"));
        ASSERT_TRUE(block);
        // Signing is a coroutine, so the block is waited for until it both shows and has text.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return block->isVisible() && !block->toPlainText().isEmpty(); }));
        EXPECT_TRUE(block->isReadOnly());
        // Kept as a copy, because the check page is opened next and the sign page's widgets are
        // not used after that.
        const QString signedBlock = block->toPlainText();
        EXPECT_TRUE(signedBlock.startsWith(QStringLiteral("-----BEGIN QUORVEL PROOF-----")));
        auto *copy = sign->findChild<quorvel::PairButton *>(QStringLiteral("proof-copy"));
        ASSERT_TRUE(copy);
        QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
        // The clipboard has to hold the whole block, character for character, since the signature
        // is checked over what is pasted.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), signedBlock);

        QWidget *check = openFromProfile(core, client, "profile-check-statement", "check-statement");
        ASSERT_TRUE(check);
        auto *pasted = check->findChild<QTextEdit *>(QStringLiteral("check-words"));
        auto *checkGo = check->findChild<quorvel::PairButton *>(QStringLiteral("check-go"));
        auto *verdict = check->findChild<QLabel *>(QStringLiteral("check-verdict"));
        ASSERT_TRUE(pasted && checkGo && verdict);
        // The block is also checked directly, without the page. That gives the did the page has to
        // name, and shows that a failure further down is the page's and not the block's.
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
            // One comparison for both outcomes: the verdict has to begin with the signer's did
            // exactly when the case is good. For the other two any other words will do, as long as
            // they do not name a signer.
            EXPECT_EQ(verdict->text().startsWith(QStringLiteral("Signed by ") + expected.did), c.ok) << verdict->text().toStdString();
        }
    });
}



TEST(StartedReachGallery, TheStatementPagesInEveryLook) {
    // Four pictures in each look: both pages empty and both filled. The filled check page gets the
    // very block that the sign page made in the same run, so its verdict is a good one.
    inEveryStartedLook(QSize(1100, 800), [](ClientCore &core, QWidget *client, const auto &save) {
        QWidget *sign = openFromProfile(core, client, "profile-sign-statement", "sign-statement");
        ASSERT_TRUE(sign);
        settleForPicture(200);
        save(QStringLiteral("reach-sign-statement-empty"));
        auto *words = sign->findChild<QTextEdit *>(QStringLiteral("proof-words"));
        ASSERT_TRUE(words);
        // A text long enough to need more than one line, so the picture shows how the field and
        // the block below it deal with that.
        words->setPlainText(QStringLiteral("I am ann on the tea network, and I keep this account for the club's "
                                           "shared calendar, its notes and the weekly tasting list."));
        if (auto *go = sign->findChild<quorvel::PairButton *>(QStringLiteral("proof-sign")))
            go->click();
        auto *block = sign->findChild<QTextEdit *>(QStringLiteral("proof-block"));
        ASSERT_TRUE(block);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return block->isVisible() && !block->toPlainText().isEmpty(); }));
        settleForPicture(200);
        save(QStringLiteral("reach-sign-statement"));
        const QString signedBlock = block->toPlainText();
        QWidget *check = openFromProfile(core, client, "profile-check-statement", "check-statement");
        ASSERT_TRUE(check);
        settleForPicture(200);
        // Checked in here and not in a test of its own, because it then runs in each look: at
        // larger text and from right to left too, where the gap is on the other side.
        expectBackApartFromTheTitle(client, QStringLiteral("Check a statement"));
        save(QStringLiteral("reach-check-statement-empty"));
        auto *pasted = check->findChild<QTextEdit *>(QStringLiteral("check-words"));
        ASSERT_TRUE(pasted);
        pasted->setPlainText(signedBlock);
        if (auto *go = check->findChild<quorvel::PairButton *>(QStringLiteral("check-go")))
            go->click();
        settleForPicture(200);
        save(QStringLiteral("reach-check-statement"));
    });
}

// "New message" with two friends chosen on the console, whose phone link
// keeps only one-to-one chats: the screen says so under the chips and Next
// stands dimmed; Next and Return say it again and open nothing. With one
// chip taken away, Next opens the chat with the other friend.
TEST(StartedReach, NewMessageToTwoFriendsSaysTheConsoleWritesToOneFriend) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.buddies->loaded() && core.buddies->own(); }));
        std::vector<stelvane::Json> records;
        // Each friend gets keys of their own, so the two are different people to the friend
        // service and not two names of one.
        for (const char *name : {"ann", "cy"}) {
            const NetKeys keys = NetKeys::generate();
            records.push_back(stelvane::Json{{"u", name},
                                             {"i", keys.id().toStdString()},
                                             {"k", keys.publicKey().toBase64().toStdString()},
                                             {"s", "yes"},
                                             {"a", 1}});
        }
        core.account->profiles.lists.takeFriends(records);
        ASSERT_TRUE(core.client);
        QPointer<QWidget> client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        // Shown in the client's window or a popup over it.
        const auto shownIn = [](QWidget *, const QString &name) { return shownAnywhere(name); };
        const auto press = pressMiddle;
        QWidget *plus = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (plus = shownIn(client, "rail-new")); }));
        press(plus);
        QWidget *message = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (message = shownIn(client, "new-menu-message")); }));
        press(message);
        quorvel::conversation::ComposeScreen *compose = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            compose = nullptr;
            // Another compose screen may be kept but not shown, so one that has been laid out and
            // is visible is taken.
            for (auto *c : client->findChildren<quorvel::conversation::ComposeScreen *>())
                if (c->isVisible() && c->width() > 0)
                    compose = c;
            return compose != nullptr;
        }));
        QLineEdit *to = compose->toField()->lineEdit();
        ASSERT_TRUE(to);
        auto *problem = compose->findChild<QLabel *>(QStringLiteral("compose-problem"));
        ASSERT_TRUE(problem);
        for (const QString &name : {QStringLiteral("ann"), QStringLiteral("cy")}) {
            // The field is clicked before each name, since choosing a person from the list may
            // have taken the focus away.
            QTest::mouseClick(to, Qt::LeftButton, {}, to->rect().center());
            QTest::keyClicks(to, name);
            QWidget *row = nullptr;
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                return (row = shownIn(client, QStringLiteral("compose-person-@") + name)) != nullptr;
            })) << name.toStdString();
            press(row);
            // The chip is waited for before the next name is typed; otherwise the letters could
            // still go into the search for the first one.
            ASSERT_TRUE(stelvane::testing::pumpUntil(
                [&] { return shownIn(client, QStringLiteral("chip-@") + name) != nullptr; }))
                << name.toStdString();
        }
        const QString oneFriend = QStringLiteral("Only words to one friend can be sent from this computer yet");
        // The words stand under the chips by themselves, before Next has been pressed. That is why
        // they are checked here and again after the press.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return problem->isVisible() && problem->text() == oneFriend; }))
            << problem->text().toStdString();
        EXPECT_FALSE(compose->nextEnabled());
        reach::pictures(client, *core.state, reach::looks(), QStringLiteral("new-message-two-friends"));
        const auto opened = [&] {
            for (auto *t : client->findChildren<quorvel::ThreadScreen *>())
                if (t->isVisible())
                    return true;
            return false;
        };
        QWidget *next = shownIn(client, "compose-next");
        ASSERT_TRUE(next);
        press(next);
        QTest::keyClick(to, Qt::Key_Return);
        // Nothing is expected to happen, so there is nothing to wait for. Ten rounds of frames and
        // events give a chat that is opened by mistake the time to show itself.
        for (int i = 0; i < 10; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        EXPECT_FALSE(opened());
        EXPECT_TRUE(compose->isVisible());
        EXPECT_TRUE(problem->isVisible() && problem->text() == oneFriend) << problem->text().toStdString();
        // Both friends are still chosen: being told must not cost the user the choice.
        EXPECT_EQ(compose->chosen().size(), 2);

        // One chip taken away: the words go, and Next opens ann's chat.
        QWidget *cy = shownIn(client, "chip-@cy");
        ASSERT_TRUE(cy);
        // Pressing a chip takes it out of the choice.
        press(cy);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !problem->isVisible(); }));
        EXPECT_TRUE(compose->nextEnabled());
        // A number typed beside ann's chip would make two again.
        QTest::mouseClick(to, Qt::LeftButton, {}, to->rect().center());
        QTest::keyClicks(to, QStringLiteral("+1 555 0100"));
        // Read straight after the keys, with no wait: the screen has to judge the typed text as it
        // changes. Beside one chip the number counts as a second person although it was not chosen
        // from the list.
        EXPECT_TRUE(problem->isVisible() && problem->text() == oneFriend) << problem->text().toStdString();
        EXPECT_FALSE(compose->nextEnabled());
        QTest::keyClick(to, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(to, Qt::Key_Backspace);
        // With the field empty again only the chip counts, so the words go and Next is back.
        EXPECT_FALSE(problem->isVisible());
        EXPECT_TRUE(compose->nextEnabled());
        press(shownIn(client, "compose-next"));
        EXPECT_TRUE(stelvane::testing::pumpUntil(opened));
        // The window is deleted while the core still stands, because its widgets use the core's
        // services. Widgets that were told to delete themselves later go with the next line, which
        // delivers just those events.
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// "New circle" from the rail's New leaves on Escape, wherever its focus
// stands, in a wide window (the form beside the list) and a narrow one (the
// form over it, with its back arrow); no circle is made.
// Under New circle, "Join a circle" takes a circle's link: what is no link
// or word is said so, and a link joins the circle and brings the window
// into it, the form gone.
TEST(StartedReach, JoinACircleAtTheFootOfNewCircleTakesItsLink) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QPointer<QWidget> client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        // Gives the form that is shown and has a width, so one that is sliding away or is kept
        // hidden does not count. The same lambda later tells that the form has gone.
        const auto shownForm = [&]() -> quorvel::NewCircleScreen * {
            for (auto *f : client->findChildren<quorvel::NewCircleScreen *>())
                if (f->isVisible() && f->width() > 0)
                    return f;
            return nullptr;
        };
        QWidget *plus = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (plus = shownAnywhere("rail-new")); }));
        pressMiddle(plus);
        QWidget *item = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (item = shownAnywhere("new-menu-circle")); }));
        pressMiddle(item);
        quorvel::JoinCircleSection *join = nullptr;
        // The form and the section below it are both looked up at each turn, and the section's
        // line edit is waited for, as the next lines type into it.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            quorvel::NewCircleScreen *form = shownForm();
            join = form ? form->findChild<quorvel::JoinCircleSection *>() : nullptr;
            return join && join->field()->lineEdit();
        })) << "no Join a circle under New circle";
        QLineEdit *field = join->field()->lineEdit();
        field->setFocus(Qt::TabFocusReason);
        // The slash is what makes this neither: it is no address of a circle, and a word has no
        // slash in it.
        QTest::keyClicks(field, QStringLiteral("not a/link"));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !join->said().isEmpty(); }));
        EXPECT_EQ(join->said(), QStringLiteral("That isn't a circle's link or word."));
        // The refused text must not have made a circle, so the list is asked beside the words.
        EXPECT_TRUE(core.circles->circles().empty());
        for (const reach::Look &look : reach::looks()) {
            // The text size is set before the section is scrolled into view, because a larger text
            // makes the form longer and moves the section. Then the pictures are taken in this one
            // look, so the scroll fits the size.
            core.state->setTextPercent(look.textPercent);
            for (int i = 0; i < 4; ++i)
                QApplication::processEvents();
            for (QWidget *up = join->parentWidget(); up; up = up->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(up)) {
                    area->ensureWidgetVisible(join, 0, 0);
                    break;
                }
            reach::pictures(client, *core.state, {look}, QStringLiteral("new-circle-join-said"));
        }
        // Back to the plain size, so the rest of the test does not depend on which look came last.
        core.state->setTextPercent(100);

        const QString seed = QString(64, QLatin1Char('5'));
        // The link has the site's address, then #c. with the seed, a dot, and the circle's name in
        // the URL form of base64 without the padding: "Tea club" becomes VGVhIGNsdWI.
        const QString link = quorvel::siteOrigin() + QStringLiteral("/join/#c.") + seed + u'.' +
                             QString::fromLatin1(QByteArrayLiteral("Tea club").toBase64(
                                 QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        field->clear();
        QTest::keyClicks(field, link);
        EXPECT_TRUE(join->said().isEmpty()) << "the last try's words stay while typing";
        auto *go = join->findChild<quorvel::kit::SettingRow *>(QStringLiteral("join-circle-go"));
        ASSERT_TRUE(go && go->pressable());
        QTest::mouseClick(go->pressable(), Qt::LeftButton);
        // The seed from the link is what the circle is found by, so this shows that the link was
        // read rightly and not just accepted.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->bySeed(seed) != nullptr; }))
            << "the link joined no circle: " << join->said().toStdString();
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            // The circle's page has the seed in its name. Both have to hold in the same turn: that
            // page stands in the window, and the form is gone.
            auto *page = client->findChild<QWidget *>(QStringLiteral("circle-") + seed);
            return page && page->isVisibleTo(client) && shownForm() == nullptr;
        })) << "the window did not come into the circle, or the form stayed";
        quorvel::CirclesTestAccess::drop(*core.circles);
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The whole way is gone again for each width, in one and the same client: New, the entry for a
// circle, the form with its field focused, some letters, Escape. Something is typed before
// leaving, so the form has to let go of it without making a circle.
TEST(StartedReach, NewCircleLeavesOnEscape) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QPointer<QWidget> client = core.client->open();
        ASSERT_TRUE(client);
        const auto shownForm = [&]() -> quorvel::NewCircleScreen * {
            for (auto *f : client->findChildren<quorvel::NewCircleScreen *>())
                if (f->isVisible() && f->width() > 0)
                    return f;
            return nullptr;
        };
        const auto shownIn = [](const QString &name) { return shownAnywhere(name); };
        const auto press = pressMiddle;
        // 1100 is the wide window, in which the form stands beside the list, and 520 the narrow
        // one, in which it stands over it. The width is in the trace, so a failure tells which of
        // the two it was.
        for (const QSize size : {QSize(1100, 800), QSize(520, 800)}) {
            SCOPED_TRACE(size.width());
            client->resize(size);
            QWidget *plus = nullptr;
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (plus = shownIn("rail-new")); }));
            press(plus);
            QWidget *item = nullptr;
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (item = shownIn("new-menu-circle")); }));
            press(item);
            quorvel::NewCircleScreen *form = nullptr;
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                form = shownForm();
                // The name field has to have got the focus by itself, with no click from the test.
                // The keys below go to whatever has the focus, so this is waited for first.
                return form && form->nameField()->lineEdit() &&
                       QApplication::focusWidget() == form->nameField()->lineEdit();
            }));
            // Typed into the field that has the focus, as a user's keys go.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Tea club"));
            EXPECT_EQ(form->nameField()->text(), u"Tea club");
            // Escape goes to the focused widget and has to find its way up from there to the form,
            // as a user's key does.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return shownForm() == nullptr; })) << "Escape left it open";
            EXPECT_TRUE(core.circles->circles().empty());
        }
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// Spaces on the rail, for someone whose only spaces are a circle's: the
// page says how spaces come, not a heading over nothing.
TEST(StartedReach, SpacesWithOnlyACirclesSpacesShowsTheEmptyGroup) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started() && core.circles->keys(); }));
        ASSERT_TRUE(stelvane::testing::waitFor(core.circles->make({.name = QStringLiteral("Tea club")})));
        ASSERT_TRUE(core.voice);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            const auto all = core.voice->channels();
            // all_of is true for an empty list, so the list has to have something in it as well.
            // Each space then has to belong to a circle; that is the situation the test is named
            // for.
            return !all.empty() && std::all_of(all.begin(), all.end(), [](const auto &c) { return c.circle.has_value(); });
        })) << "the circle's spaces never reached the spaces service";
        QPointer<QWidget> client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        QAbstractButton *voice = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            voice = client->findChild<QAbstractButton *>(QStringLiteral("rail-voice"));
            return voice && voice->isVisible();
        }));
        QTest::mouseClick(voice, Qt::LeftButton);
        QWidget *section = nullptr;
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            // The group is looked up at each turn, since the page behind the rail's button is
            // built once it is pressed.
            section = client->findChild<QWidget *>(QStringLiteral("voice-spaces"));
            return section && section->isVisible();
        })) << "no Spaces group";
        const QString words = QStringLiteral(
            "Every group of friends has a space. Make one of your own with + and share it with friends you added by username.");
        // The words are read through the text property, so labels, buttons and widgets of the
        // app's own kinds are covered alike; a widget without that property gives an empty text.
        // Each widget below the client is looked at, and one that has the words but is hidden does
        // not count.
        for (QWidget *w : client->findChildren<QWidget *>())
            EXPECT_FALSE(w->isVisible() && w->property("text").toString() == words) << "the callout beside circle spaces";
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The started console with the friend ann, her chat opened from the rail's
// "New message" as a user does it, in a window of 1100 by 720.
void openAnnsChat(ClientCore &core, QPointer<QWidget> &client) {
    // The assertions in here end this helper alone, so each caller asks HasFatalFailure straight
    // after the call. The friend list and the own keys are waited for first, since the record is
    // taken in by them.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.buddies->loaded() && core.buddies->own(); }));
    std::vector<stelvane::Json> records;
    const NetKeys keys = NetKeys::generate();
    records.push_back(stelvane::Json{{"u", "ann"}, {"i", keys.id().toStdString()}, {"k", keys.publicKey().toBase64().toStdString()}, {"s", "yes"}, {"a", 1}});
    core.account->profiles.lists.takeFriends(records);
    // Handed back through the reference, as a guarded pointer, because the caller deletes the
    // window itself before its run ends.
    client = core.client->open();
    client->resize(1100, 720);
    QWidget *plus = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (plus = shownAnywhere("rail-new")); }));
    pressMiddle(plus);
    QWidget *message = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (message = shownAnywhere("new-menu-message")); }));
    pressMiddle(message);
    quorvel::conversation::ComposeScreen *compose = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        for (auto *c : client->findChildren<quorvel::conversation::ComposeScreen *>())
            if (c->isVisible() && c->width() > 0) compose = c;
        return compose != nullptr;
    }));
    QLineEdit *to = compose->toField()->lineEdit();
    QTest::mouseClick(to, Qt::LeftButton, {}, to->rect().center());
    QTest::keyClicks(to, "ann");
    QWidget *row = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (row = shownAnywhere(QStringLiteral("compose-person-@ann"))) != nullptr; }));
    pressMiddle(row);
    // The chip shows that the choice was taken. Next is pressed after that and not before, as it
    // is meant for the people chosen.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownAnywhere(QStringLiteral("chip-@ann")) != nullptr; }));
    // The helper ends with the press. It does not wait for the chat, so each caller waits for the
    // part of it that it needs.
    pressMiddle(shownAnywhere("compose-next"));
}

// A friend chat opened from "New message": its composer stands as tall as
// its lines, one line at first and more as lines are typed, not stretched
// by a size its wrappers heard before the box had measured itself.
TEST(StartedReach, AFriendChatsComposerIsAsTallAsItsLines) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QPointer<QWidget> client;
        openAnnsChat(core, client);
        if (::testing::Test::HasFatalFailure())
            return;
        quorvel::conversation::ComposerBox *box = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *b : client->findChildren<quorvel::conversation::ComposerBox *>())
                if (b->isVisible()) box = b;
            return box != nullptr;
        }));
        // The box is as tall as it wants to be: its height is compared with its own hint and not
        // with a number, so the check holds for any font.
        const auto fits = [&] { return box->height() == box->sizeHint().height(); };
        EXPECT_TRUE(stelvane::testing::pumpUntil(fits)) << box->height() << " for " << box->sizeHint().height();
        // Taken after the height has settled, as the measure for what more lines have to exceed.
        const int oneLine = box->height();
        QWidget *field = box->findChild<QWidget *>(QStringLiteral("composer-field"));
        ASSERT_TRUE(field);
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("tea"));
        // Shift with Return starts a new line where Return alone would send, so two rounds leave
        // three lines in the field: tea, more tea, more tea.
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("more tea"));
        }
        // Both conditions are needed: a box that stayed at one line could still agree with a hint
        // that did not grow, and one that is merely taller could be stretched.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return fits() && box->height() > oneLine; }))
            << box->height() << " for " << box->sizeHint().height() << ", one line " << oneLine;
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// Feedback from a friend's chat: the tab above the composer opens the
// drawer, and "Add a screenshot" takes a picture picked on this computer
// with the picture picker, never the picker of any file. The console once
// left the row greyed out, with no way to pick; a picture larger than any
// screenshot is refused unread. Five pictures picked give three shots and
// say so: the console once asked the picker for three only, so the user
// never heard that the rest were left.
TEST(StartedReach, FeedbackFromAChatTakesAScreenshotPickedOnThisComputer) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("shot.png"));
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(picture));
    }
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    {
        QFile f(huge);
        // One byte over the limit: 64 * 1024 * 1024 is 67108864, and the file has 67108865. resize
        // sets the length without writing the content, so the file is made at once. It holds no
        // picture, so it could not be read as one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(64 * 1024 * 1024 + 1));
    }
    QStringList five;
    for (int i = 0; i < 5; ++i) {
        five << dir.filePath(QStringLiteral("five-%1.png").arg(i));
        // Each picture is one pixel wider than the one before, 40 to 44, so no two of the five are
        // the same.
        QImage image(40 + i, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(five.last()));
    }
    struct Case {
        QStringList paths;
        int shots;
        QString toast; // none: the pictures are added and nothing is said
    };
    // One picture is taken without a word, one that is too large is refused with its reason, and
    // of five the first three are taken and the rest reported. The middle number is how many shots
    // the form must hold in the end.
    for (const Case &c : {Case{{picture}, 1, {}},
                          Case{{huge}, 0, QStringLiteral("Couldn't add the screenshot: it's larger than 64 MB")},
                          Case{five, 3, QStringLiteral("Up to 3 screenshots go with feedback.")}}) {
        SCOPED_TRACE(c.paths.join(u' ').toStdString());
        QTemporaryDir folder;
        // Both counters live outside the two lambdas, since the pickers that raise them are set up
        // before the start and the checks are made in the run. They start from 0 in each case.
        int asked = 0;
        int anyFile = 0;
        aConsoleOn(
            folder.filePath("admin"),
            [&](ClientCore &core) {
                // Past the nudge's count of sent messages, so the tab shows.
                core.state->set(QStringLiteral("feedback_nudge_sent"), QStringLiteral("5"));
                QPointer<QWidget> client;
                openAnnsChat(core, client);
                if (::testing::Test::HasFatalFailure())
                    return;
                QWidget *share = nullptr;
                ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (share = shownAnywhere(QStringLiteral("feedback-tab-open"))) != nullptr; }))
                    << "no feedback tab over the chat's composer";
                pressMiddle(share);
                // The screen makes its row again as it changes: look it up each time.
                const auto addRow = [] { return shownAnywhere(QStringLiteral("feedback-add-shot")); };
                ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return addRow() != nullptr; }));
                auto *screen = client->findChild<quorvel::feedback::FeedbackScreen *>();
                ASSERT_TRUE(screen);
                // The row is there before it can be used, so being enabled is waited for as well.
                ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return addRow() && addRow()->isEnabled(); }))
                    << "no way to pick a screenshot";
                pressMiddle(addRow());
                // Done adding: the row takes presses again, unless three shots fill the report.
                ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                    // The count shows that the picker was asked exactly once, and the row being
                    // back shows that the answer was worked through, also when no shot came of it.
                    // With three shots the row may stay disabled, so a full report counts as done
                    // too.
                    return asked == 1 && addRow() && (addRow()->isEnabled() || screen->shots().size() >= 3);
                }));
                ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->shots().size() == c.shots; }));
                if (c.shots > 0) {
                    // The file's name without its folder is what the shot has to be called.
                    EXPECT_EQ(screen->shots().first().name, QFileInfo(c.paths.first()).fileName());
                }
                if (!c.toast.isEmpty()) {
                    QStringList toasts;
                    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
                        // The list is emptied at each turn and holds the toasts of that moment;
                        // the wait ends when the expected one is among them.
                        toasts.clear();
                        for (QWidget *top : QApplication::topLevelWidgets())
                            for (auto *t : top->findChildren<brisomar::BrisomarToast *>())
                                toasts << t->message()->text();
                        return toasts.contains(c.toast);
                    })) << toasts.join(u'|').toStdString();
                }
                // Counted once more after the toast, so a shot that was added late would still be
                // noticed.
                EXPECT_EQ(screen->shots().size(), c.shots);
                EXPECT_EQ(anyFile, 0) << "the picker of any file was asked";
                delete client.data();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            },
            [&](ClientCore &core) {
                // This lambda is the setup that aConsoleOn runs before start-up, so the console is
                // built with these pickers in place of the system's. This one is for any kind of
                // file and must not be called; its answer would be good, so that just the counter
                // gives it away.
                core.platform.pickFiles = [&](int) -> QCoro::Task<std::optional<QStringList>> {
                    ++anyFile;
                    co_return c.paths;
                };
                // As the system's picker: at most as many as asked for.
                core.platform.pickPictures = [&](int most) -> QCoro::Task<QStringList> {
                    ++asked;
                    // The list is cut to what was asked for. A form that asked for three would get
                    // three of the five and could not know of the others; to say that some were
                    // left it has to ask for more than it takes.
                    co_return c.paths.mid(0, most);
                };
            });
    }
}

// The feedback form's words select as a composer's do: a finger held still
// on a word selects it, one lifted at once only places the caret.
TEST(StartedReach, AFingerHeldOnAWordOfTheFeedbackFormSelectsIt) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        core.state->set(QStringLiteral("feedback_nudge_sent"), QStringLiteral("5"));
        QPointer<QWidget> client;
        openAnnsChat(core, client);
        if (::testing::Test::HasFatalFailure())
            return;
        QWidget *share = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (share = shownAnywhere(QStringLiteral("feedback-tab-open"))) != nullptr; }));
        pressMiddle(share);
        QPlainTextEdit *field = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            field = qobject_cast<QPlainTextEdit *>(shownAnywhere(QStringLiteral("feedback-text")));
            return field != nullptr;
        })) << "no feedback form";
        // A click near the corner gives the field the focus and places the caret, before the words
        // are typed.
        QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        QTest::keyClicks(field, QStringLiteral("hello brave world"));
        ASSERT_EQ(field->toPlainText(), QStringLiteral("hello brave world"));
        // Made once for the process and used by both cases, since creating a touch device makes it
        // known to the application.
        static QPointingDevice *finger = QTest::createTouchDevice();
        struct Case {
            const char *name;
            bool lift;
            QString selected;
        };
        // The lifted finger goes first and must leave nothing selected. The held one differs from
        // it in the release alone, so the selection it makes is owed to the time it was held.
        for (const Case &c : {Case{"lifted", true, QString()}, Case{"held", false, QStringLiteral("brave")}}) {
            SCOPED_TRACE(c.name);
            QTextCursor at(field->document());
            // "hello " takes the positions 0 to 5 and "brave" begins at 6 and ends before 11, so 8
            // is in the middle of the word, between its second and third letter. Setting the caret
            // there also clears a selection.
            at.setPosition(8); // inside "brave"
            field->setTextCursor(at);
            // cursorRect is given in the viewport's coordinates, and the touch is sent to the
            // viewport, so the point can be used as it is.
            const QPoint onBrave = field->cursorRect(at).center();
            QWidget *viewport = field->viewport();
            QTest::touchEvent(viewport->window(), finger).press(0, onBrave, viewport);
            if (c.lift)
                QTest::touchEvent(viewport->window(), finger).release(0, onBrave, viewport);
            // Started after the press. The selection is looked at 700 ms later, which leaves 200
            // ms beyond the half second of a hold.
            QElapsedTimer held;
            held.start();
            // The hold is half a second.
            stelvane::testing::pumpUntil([&] { return held.elapsed() >= 700; }, 2000);
            // For the lifted finger the text has to be empty after the same time, so a hold that
            // goes on counting after the release would show here.
            EXPECT_EQ(field->textCursor().selectedText().toStdString(), c.selected.toStdString());
            if (!c.lift)
                QTest::touchEvent(viewport->window(), finger).release(0, onBrave, viewport);
            // Apart from the next touch, so that the two make no double tap.
            stelvane::testing::pumpUntil([&] { return held.elapsed() >= 1500; }, 2000);
        }
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The feedback tab over a friend's chat stands above the composer, its lower
// part behind the composer's top: the field stays whole in every look.
TEST(StartedReach, TheFeedbackTabLeavesTheComposerWhole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        core.state->set(QStringLiteral("feedback_nudge_sent"), QStringLiteral("5"));
        QPointer<QWidget> client;
        openAnnsChat(core, client);
        if (::testing::Test::HasFatalFailure())
            return;
        // The tab is waited for once, before the looks; they are then turned on the open chat, as
        // when a user changes the look while the tab stands there.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownAnywhere(QStringLiteral("feedback-tab-open")) != nullptr; }));
        for (const reach::Look &look : reach::looks()) {
            SCOPED_TRACE(look.name().toStdString());
            core.state->setTheme(look.theme);
            core.state->setTextPercent(look.textPercent);
            client->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            // The change of theme, size or direction moves the tab and the composer, so they are
            // measured when the window has come to rest.
            reach::awaitRest(client, QStringLiteral("feedback-tab"));
            QWidget *tab = shownAnywhere(QStringLiteral("feedback-tab"));
            QWidget *field = shownAnywhere(QStringLiteral("composer-field"));
            ASSERT_TRUE(tab && field);
            // Both places are taken in the client's coordinates, because the tab and the field
            // have different parents and their own positions could not be compared.
            const QRect tabAt(tab->mapTo(client, QPoint(0, 0)), tab->size());
            const QRect fieldAt(field->mapTo(client, QPoint(0, 0)), field->size());
            EXPECT_LE(tabAt.top(), fieldAt.top()) << "the tab stands above the field";
            // visibleRegion leaves out what other widgets cover. Its bounds being the field's
            // whole rectangle means that the tab does not cut away any edge of it.
            EXPECT_EQ(field->visibleRegion().boundingRect(), field->rect()) << "the field is whole";
            QWidget *words = nullptr;
            // Of the tab's shown labels the last one found is kept. inherits is asked by name, so
            // labels of the app's own kinds count too.
            for (QWidget *w : tab->findChildren<QWidget *>())
                if (w->isVisible() && w->inherits("QLabel"))
                    words = w;
            ASSERT_TRUE(words);
            const QRect wordsAt(words->mapTo(client, QPoint(0, 0)), words->size());
            EXPECT_FALSE(wordsAt.intersects(fieldAt)) << "the tab's words lie over the field";
        }
        reach::pictures(client, *core.state, reach::looks(), QStringLiteral("conversation-feedback-tab"));
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// "Share feedback" on the feedback tab over a friend's chat, in the user's
// own style that sets the spacing steps apart from the stock ones: padded by
// step 2 at its sides and step 1 above and below, a light tap under a
// finger, and a ring only when the keyboard brought the focus. The tab's
// row keeps step 3 before its mark and step 1 after its close button, on
// the right side of the row's start under right to left. The link once kept
// fixed pixels, had no haptic and rang after a click too; the row kept its
// left and right paddings under right to left.
TEST(StartedReach, TheFeedbackTabsLinkAndRowTakeTheLooksSteps) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        // The style is saved before the chat is opened, so the tab is built with it. The three
        // steps are 6, 14 and 22, far enough apart that a place using the wrong step gives a
        // clearly different number.
        quorvel::CustomCss::save(
            *core.state,
            QStringLiteral(":root { --brisomar-space-1: 6px; --brisomar-space-2: 14px; --brisomar-space-3: 22px; }"),
            true);
        core.state->set(QStringLiteral("feedback_nudge_sent"), QStringLiteral("5"));
        QPointer<QWidget> client;
        openAnnsChat(core, client);
        if (::testing::Test::HasFatalFailure())
            return;
        QWidget *share = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (share = shownAnywhere(QStringLiteral("feedback-tab-open"))) != nullptr; }));
        auto *link = qobject_cast<QAbstractButton *>(share);
        ASSERT_TRUE(link);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(link);
        ASSERT_TRUE(t);
        // Makes certain that the style has reached the link. Without that the sizes below would be
        // compared with steps that are not in force, and the failure would point at the wrong
        // thing.
        ASSERT_EQ(t->space(2), 14);
        const QFontMetricsF m(link->font());
        // The hint is the text and its paddings, rounded up: the text's width plus twice 14, and
        // the line's height plus twice 6. A text 96.4 wide, for example, gives 124.4 and so 125.
        EXPECT_EQ(link->sizeHint(), QSize(int(std::ceil(m.horizontalAdvance(link->text()) + 2 * 14)),
                                          int(std::ceil(m.height() + 2 * 6))));
        EXPECT_EQ(brisomar::hapticMarkAt(link).kind, std::optional(brisomar::HapticKind::light));

        client->activateWindow();
        // A widget has the focus only in an active window, and both pictures of the ring need the
        // link to have it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(client));
        reach::awaitRest(client, QStringLiteral("feedback-tab"));
        // The link as it looks without focus, taken when the window is at rest; the two pictures
        // below are compared with it.
        const QImage rest = link->grab().toImage();
        link->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return link->hasFocus(); }));
        // The focus is there, which was waited for, but it came from the mouse, so not one pixel
        // may have changed.
        EXPECT_EQ(link->grab().toImage(), rest) << "a ring after a click";
        link->clearFocus();
        QTest::keyClick(client, Qt::Key_Shift); // the keys are in use
        // Now the focus comes with the Tab reason, after a key has been used. The Shift before it
        // types nothing, so the chat stays as it was.
        link->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return link->hasFocus(); }));
        EXPECT_NE(link->grab().toImage(), rest) << "no ring from the keyboard";
        link->clearFocus();

        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
            // Set on the whole client, as a user's language would do it; the tab then has to
            // follow from the window and not from a setting of its own.
            client->setLayoutDirection(direction);
            rest::awaitLaidOut(client, QStringLiteral("feedback-tab"));
            QWidget *strip = shownAnywhere(QStringLiteral("feedback-tab"));
            QWidget *mark = shownAnywhere(QStringLiteral("feedback-tab-mark"));
            QWidget *close = shownAnywhere(QStringLiteral("feedback-tab-close"));
            ASSERT_TRUE(strip && mark && close);
            // Measured inside the strip, so where the strip itself stands in the window does not
            // come into it.
            const QRect markAt(mark->mapTo(strip, QPoint(0, 0)), mark->size());
            const QRect closeAt(close->mapTo(strip, QPoint(0, 0)), close->size());
            const bool rtl = direction == Qt::RightToLeft;
            // The distance from the edge at which the row starts: the left one, or right to left
            // the right one. There right() is the last pixel inside, so 1 more is taken off: in a
            // strip 600 wide a mark that ends at 577 leaves 600 - 577 - 1 = 22.
            EXPECT_EQ(rtl ? strip->width() - markAt.right() - 1 : markAt.left(), 22) << "step 3 before the mark";
            // The same from the other end of the row, where the close button stands, with step 1,
            // which the style set to 6.
            EXPECT_EQ(rtl ? closeAt.left() : strip->width() - closeAt.right() - 1, 6) << "step 1 after the close";
        }
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The rules between the feedback form's sections are as high as the look's
// hairline, also when the user's own style sets it thicker. They were once
// one pixel whatever the look said.
TEST(StartedReach, TheFeedbackFormsRulesTakeTheLooksHairline) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        // Three pixels, so the rule is told apart from one of a single pixel. Saved before the
        // chat opens, so the form is built with it.
        quorvel::CustomCss::save(*core.state, QStringLiteral(":root { --brisomar-hairline: 3px; }"), true);
        core.state->set(QStringLiteral("feedback_nudge_sent"), QStringLiteral("5"));
        QPointer<QWidget> client;
        openAnnsChat(core, client);
        if (::testing::Test::HasFatalFailure())
            return;
        QWidget *share = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (share = shownAnywhere(QStringLiteral("feedback-tab-open"))) != nullptr; }));
        pressMiddle(share);
        QWidget *rule = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (rule = shownAnywhere(QStringLiteral("feedback-rule-1"))) != nullptr; }))
            << "no feedback form";
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(rule);
        ASSERT_TRUE(t);
        // The token is checked before the rule: if the style was not taken in, the test ends here
        // and does not blame the form.
        ASSERT_EQ(t->len(QStringLiteral("brisomar-hairline")), 3);
        // Waited for and not read at once, because the rule gets its height when the form is laid
        // out. The height is streamed in as it stood when the wait ran out.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return rule->height() == 3; })) << rule->height();
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

} // namespace
} // namespace stelvane::admin
