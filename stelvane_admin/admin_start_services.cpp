/*
 * Builds the bundles of pointers and callbacks that the chat, files, recordings and space screens
 * work through, all drawn from one ClientCore. spaceServicesOf is the widest: it runs the small
 * give helpers, takes its report, Notion and mention callbacks from their makers, and its openFile
 * builds filesScreensOf, which in turn holds sendToChatOf. A bundle borrows in two ways: a plain
 * pointer copied in fixes what the core had at that moment, while a callback holding the address
 * of a core member, or a guarded pointer, looks again at each call. So the order of start-up
 * matters for the copied ones, and the core has to outlive whatever holds a bundle.
 */
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/admin_start.h"

#include "quorvel_messaging/looks/sounds.h"
#include "quorvel_messaging/friends/friend_devices.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/inbox/human_check.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/app_lock/app_lock.h"
#include "quorvel_screens/settings/words.h"
#include "stelvane_admin/client_core.h"
#include "quorvel_messaging/call_addons/soundboard.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_messaging/call_addons/live_changer.h"
#include "quorvel_messaging/call_addons/voice_changer.h"
#include "quorvel_messaging/call_addons/spotify_music.h"
#include "stelvane_admin/client_window.h"

#include "stelvane_admin/admin_folder.h"
#include "stelvane_admin/admin_root.h"
#include "stelvane_admin/client_core.h"
#include "stelvane_admin/identity_question.h"
#include "stelvane_admin/sdk_spaces.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/src/haptics/haptics.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_screens/files/file_preview.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_helpers/notes_doc.h"
#include "quorvel_screens/chat_helpers/presence.h"
#include "quorvel_messaging/message_text/chat_bits.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_messaging/assistant/local_ai.h"
#include "quorvel_messaging/chat_helpers/summaries.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/net/site_host.h"
#include "quorvel_screens/circles/settings/circle_paid.h"
#include "quorvel_screens/recordings/recording_drawers.h"
#include "quorvel_screens/me/faces/shop_look.h"
#include "quorvel_messaging/me/verified_numbers.h"
#include "quorvel_screens/me/faces/special_badges.h"
#include "quorvel_screens/me/faces/wear.h"
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_screens/assistant/circle_assistant_sections.h"
#include "quorvel_messaging/assistant/notion_circle.h"
#include "quorvel_messaging/assistant/claude_circle.h"
#include "quorvel_messaging/assistant/claude_host.h"
#include "quorvel_messaging/assistant/notion.h"
#include "quorvel_screens/assistant/notion_link_card.h"
#include "quorvel_screens/chat_settings/export_texts.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/circles/circle_picture.h"
#include "quorvel_screens/effects/effect_layer.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_error.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/net/added_relays.h"
#include "quorvel_messaging/net/auto_relay.h"
#include "quorvel_messaging/net/lookup_budget.h"
#include "quorvel_messaging/circles/circle_fallback.h"
#include "quorvel_messaging/circles/circle_relay_places.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_messaging/app_seen.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friend_files.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/friends_start.h"
#include "quorvel_messaging/circles/circles_account.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/friends/typing_feed.h"
#include "quorvel_messaging/friends/kept_friends.h"
#include "quorvel_screens/inbox/online_in_stelvane.h"
#include "quorvel_messaging/net/homes.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/spaces/card_media.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/space_wiring.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/typing.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "quorvel_screens/analytics/usage.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/market/report_sender.h"
#include "quorvel_screens/message_text/pixel_emoji.h"
#include "quorvel_screens/settings/plugins_section.h"
#include "quorvel_screens/settings/plugin_pages.h"
#include "quorvel_messaging/plugins/auto_leveler_plugin.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/wallet_start.h"
#include "quorvel_messaging/me/souls.h"
#include "quorvel_screens/feedback/feedback_report.h"
#include "quorvel_screens/feedback/feedback_screen.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/wallet/chain_quintar_card.h"
#include "quorvel_screens/wallet/quintar_guide.h"
#include "quorvel_screens/wallet/quintar_move.h"
#include "quorvel_screens/wallet/souls_send.h"
#include "quorvel_messaging/souls/souls_receipts.h"
#include "quorvel_messaging/quintar/quintar_v2.h"
#include "quorvel_messaging/quintar/quintar_spending.h"
#include "quorvel_messaging/vpn/vpn.h"
#include "quorvel_screens/world_map/world_map.h"
#include "quorvel_screens/wallet/referral_page.h"
#include "quorvel_screens/wallet/wallet_screen.h"
#include "quorvel_screens/wallet/wallet_request.h"
#include "quorvel_screens/wallet/wallet_send.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/net/relay_choice.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/spaces/hangout_settings.h"
#include "quorvel_screens/spaces/new_poll_screen.h"
#include "quorvel_screens/spaces/space_automod_screen.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_screens.h"
#include "quorvel_screens/spaces/roles/roles_screen.h"
#include "stelvane_admin/panes/hosted.h"
#include "stelvane_admin/panes/voice_holds.h"
#include "stelvane_admin/google_messages_section.h"
#include "stelvane_admin/profile_section.h"
#include "stelvane_admin/voice_section.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/standalone/phone_net.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/relay_host/make_relay_host.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_screens/chat_chrome/emoji_sheet.h"
#include "quorvel_screens/chat_chrome/send_later.h"
#include "quorvel_screens/chat_chrome/sticker_sheet.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_screens/inbox/network_card.h"
#include "quorvel_screens/inbox/texted_people_screen.h"
#include "quorvel_screens/inbox/sign_in_screens.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_crypto/net_signer.h"

#include <stdexcept>
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/standalone/standalone_files.h"
#include "quorvel_screens/updates/update_notice.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_view/navigator.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/platform.h"
#include "stelvane_base/user_error.h"

#include <QTimer>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSysInfo>
#include <QUrl>

namespace stelvane::admin {
namespace startup {

// The report sheets' sender, for spaces and conversations alike, on the
// core's marketplace client and profile.
std::function<QCoro::Task<void>(stelvane::Json)> reportSenderOf(ClientCore &core) {
    quorvel::market::ReportSenderSetup setup;
    // makePlugins returns at once when the plug-ins exist and otherwise makes the market as its
    // last step, so calling it first is what lets the next line dereference core.market. The
    // callback holds the core by plain reference, so the sender must not be used after the core is
    // gone.
    setup.api = [&core] {
        core.makePlugins();
        return core.market->api();
    };
    // The keys the marketplace's review pages trust.
    setup.reviewerKeys = quorvel::market::MarketSetup::builtIn().trustedKeys;
    // The name is read when the sender asks for it, so a changed username is picked up. No profile
    // and a profile without a username both give an empty string.
    setup.reporter = [me = QPointer<quorvel::Me>(core.me)] {
        return me ? me->username().value_or(QString()) : QString();
    };
    setup.platform = QSysInfo::productType();
    setup.appVersion = QCoreApplication::applicationVersion();
    return quorvel::market::reportSender(std::move(setup));
}

} // namespace startup

namespace startup {

// Pictures and files to a friend, on the core's friends, account, phone link
// and files store; each held guarded, so a send outliving them is refused.
class CoreFriendFiles : public quorvel::FriendFilesPort {
public:
    // The pointers are copied from the core here, once for the port, so a service the core gains
    // later is not seen by it. The text sender is likewise made now and reused for each text of
    // the send.
    CoreFriendFiles(ClientCore &core, QPointer<quorvel::FilesStore> store)
        : _analytics(core.analytics), _buddies(core.buddies), _friends(core.friends), _me(core.me),
          _phone(core.phone), _store(std::move(store)), _sendText(quorvel::friendTextSender(core.friends)) {}

    void usage(const QString &event, const stelvane::Json &props) override {
        quorvel::Analytics::report(_analytics, event, props);
    }
    // Only the stored name is lowered, so the caller has to pass lower case: "ana" finds a buddy
    // stored as "Ana", while "Ana" finds nobody. The first match in the shown list wins, and an
    // empty result means either no match or no buddies object.
    std::optional<quorvel::FriendFilesFriend> friendNamed(const QString &username) const override {
        if (!_buddies)
            return std::nullopt;
        for (const quorvel::Buddy &b : _buddies->shownFriends())
            if (b.username.toLower() == username)
                return quorvel::FriendFilesFriend{b.id, b.shown(), _buddies->beyond(b)};
        return std::nullopt;
    }
    // A missing profile gives an empty key rather than an error, unlike keepFile and store, which
    // throw when their service is gone.
    QCoro::Task<std::optional<QByteArray>> mineKey() override {
        if (!_me)
            co_return std::nullopt;
        auto t = _me->mineKey();
        co_return co_await std::move(t);
    }
    // This is a coroutine, so the refusal travels in the task and surfaces where the caller awaits
    // it, not at the call itself.
    QCoro::Task<quorvel::KeptFile> keepFile(QString uri) override {
        if (!_phone)
            throw quorvel::FriendFilesRefused(QStringLiteral("no connection"));
        auto t = _phone->keepFile(std::move(uri));
        co_return co_await std::move(t);
    }
    // A plain function returning a reference, so it has no way to say "none" and throws straight
    // at the call. The store is checked anew each time, since it can go away between two files of
    // one send.
    quorvel::FilesStore &store() override {
        if (!_store)
            throw quorvel::FriendFilesRefused(QStringLiteral("the files aren't ready yet. Try again in a moment"));
        return *_store;
    }
    QString username() const override { return _me ? _me->username().value_or(QString()) : QString(); }
    // Not a coroutine: it hands on the sender's own task, so awaiting this awaits the send itself.
    QCoro::Task<bool> sendText(QString handle, QString text) override {
        return _sendText(std::move(handle), std::move(text));
    }
    // Without a friends object there is no refusal to report, so the answer is empty, the same as
    // when nothing was refused.
    std::optional<QString> lastRefusal() const override { return _friends ? _friends->lastRefusal() : std::nullopt; }

private:
    quorvel::Analytics *_analytics;
    QPointer<quorvel::Buddies> _buddies;
    QPointer<quorvel::Friends> _friends;
    QPointer<quorvel::Me> _me;
    QPointer<quorvel::Sms> _phone;
    QPointer<quorvel::FilesStore> _store;
    std::function<QCoro::Task<bool>(QString, QString)> _sendText;
};

// The port lives as long as its send.
QCoro::Task<void> sendFriendFiles(std::shared_ptr<CoreFriendFiles> port, QString handle, QStringList paths) {
    // The send works on a plain reference to the port. The shared pointer is taken by value and so
    // sits in this coroutine's frame, which keeps the port there until the await below ends;
    // taking it by reference would lose that.
    auto t = quorvel::friend_files::sendFilesToFriend(*port, std::move(handle), std::move(paths));
    co_await std::move(t);
}

// A friend chat's pictures and files, through the core's files store as it
// stands when they go.
std::function<QCoro::Task<void>(QString, QStringList)> friendFilesOf(ClientCore &core) {
    // The lambda has no co_await of its own, so it runs as an ordinary function: the refusal for a
    // dead core is thrown at the call, before any task exists. The alive test has to stay ahead of
    // any use of core, which is captured by bare reference.
    return [alive = core.alive(), &core](QString handle, QStringList paths) -> QCoro::Task<void> {
        if (alive.expired())
            throw quorvel::FriendFilesRefused(QStringLiteral("no connection"));
        // A new port for each send, so the store is the one the core holds now and not the one it
        // held when this callback was made.
        auto port = std::make_shared<CoreFriendFiles>(core, QPointer<quorvel::FilesStore>(core.files.get()));
        return sendFriendFiles(std::move(port), std::move(handle), std::move(paths));
    };
}

} // namespace startup

// Sending a file of My files on into a chat, from the core's services.
quorvel::SendToChatServices sendToChatOf(ClientCore &core) {
    // The store is looked up while this bundle is built and stays empty if the core has none yet,
    // so a bundle made early does not gain one later. filesScreensOf asks for a new bundle each
    // time it runs.
    quorvel::SendToChatServices s;
    s.voice = core.voice;
    s.circles = core.circles;
    s.buddies = core.buddies;
    // The core keeps the store; the share only lends it.
    if (core.files)
        s.store = std::shared_ptr<quorvel::FilesStore>(std::shared_ptr<void>(), core.files.get());
    // No phone link counts as being on the own network; a link that exists answers for itself.
    s.ownNetwork = [phone = core.phone] { return !phone || phone->ownNetwork(); };
    s.mineKey = [me = core.me]() -> QCoro::Task<std::optional<QByteArray>> {
        if (!me)
            co_return std::nullopt;
        auto t = me->mineKey();
        co_return co_await std::move(t);
    };
    // An empty result covers both a missing profile and a profile that has no username yet.
    s.username = [me = core.me]() -> std::optional<QString> { return me ? me->username() : std::nullopt; };
    s.sendText = quorvel::friendTextSender(core.friends);
    s.lastRefusal = [friends = core.friends]() -> std::optional<QString> {
        return friends ? friends->lastRefusal() : std::nullopt;
    };
    return s;
}

// What the files screens stand on, from the core's services.
quorvel::FilesScreenServices filesScreensOf(ClientCore &core, QPointer<quorvel::AppState> state) {
    quorvel::FilesScreenServices s;
    // These are plain pointers read once, and null where the core has not made the object yet.
    // spaceServicesOf calls this function again for each file it opens, which keeps them current
    // there.
    s.store = core.files.get();
    s.thumbs = core.thumbs.get();
    s.state = state;
    s.folderSync = core.folderSync;
    s.platform = core.filePlatform();
    // Without a voice object both callbacks stay unset, so a user of the bundle has to test them
    // before calling. The guarded copy is tested again inside each, because the voice may go away
    // later; nameOf then gives back the id it was asked about.
    if (QPointer<quorvel::Voice> voice = core.voice) {
        s.meId = [voice]() -> std::optional<QString> { return voice ? voice->me() : std::nullopt; };
        s.nameOf = [voice](QString id) { return voice ? voice->nameOf(id) : id; };
    }
    s.send = sendToChatOf(core);
    // A call recording kept in a files space opens in the calls' mixer.
    s.recorder = core.recorder;
    s.deals.rooms = core.deals.get();
    s.deals.myName = [me = core.me] { return me ? me->displayName() : QString(); };
    // The file menu's watching together, while the plug-in is on in the live call.
    s.watch = core.watch.get();
    // The registry and the plug-in store are taken as they stand now, while the live call and its
    // circle are looked up at each ask, so the answer follows calls that start or end after the
    // bundle was made.
    s.watchPluginOn = [voice = QPointer<quorvel::Voice>(core.voice), circles = core.circles, registry = core.plugins.get(),
                       store = core.pluginStore.get()] {
        // With no live call the scope keeps live false and the circle fields at their defaults,
        // and onInCall still decides from that.
        const quorvel::VoiceSession *call = voice ? voice->liveCall() : nullptr;
        quorvel::PluginCall scope;
        scope.live = call != nullptr;
        if (call && circles) {
            // A blended channel counts as being in a circle even when circleOf finds none for it;
            // any other channel needs a circle of its own.
            scope.inCircle = call->channel.blended || circles->circleOf(call->channel) != nullptr;
            scope.circleOn = circles->pluginOnIn(call->channel, QStringLiteral("watch"));
        }
        return quorvel::WatchTogetherPlugin::onInCall(registry, store, scope);
    };
    return s;
}

namespace startup {

// What the space screens stand on, from the core's services.
// The recorder, the scribe and what the recordings screens reach through them.
quorvel::recordings::RecordingServices recordingServicesOf(ClientCore &core) {
    quorvel::recordings::RecordingServices r;
    r.recorder = core.recorder;
    r.scribe = core.scribe.get();
    r.voice = core.voice;
    // Holds the address of the core's holder and not the store, so a store made after this bundle
    // is still found, and null comes back until then.
    r.files = [files = &core.files]() -> std::shared_ptr<quorvel::FilesStore> {
        // The shared pointer is built on an empty owner: it points at the store but counts no
        // references and deletes nothing. Keeping it does not keep the store, so it must not be
        // held beyond the core.
        return *files ? std::shared_ptr<quorvel::FilesStore>(std::shared_ptr<void>(), files->get()) : nullptr;
    };
    // The order of the two tests matters: core is a bare reference and may be touched only once
    // alive has shown that it still exists. A dead core reads as the scribe being off.
    r.scribeOn = [alive = core.alive(), &core](const quorvel::Recording &recording) {
        return !alive.expired() && core.scribeFor(recording, false);
    };
    r.openMixer = [recorder = core.recorder](QWidget *context, const quorvel::Recording &recording) {
        quorvel::recordings::showRecordingPlayback(context, recorder, recording);
    };
    return r;
}

// Notion links under space messages, read with the circle's own token.
std::function<QList<QWidget *>(const quorvel::VoiceChannel &, const QString &, int)> notionCardsOf(ClientCore &core) {
    return [circles = core.circles, alive = core.alive(), &core](const quorvel::VoiceChannel &space, const QString &text,
                                                                          int maxWidth) -> QList<QWidget *> {
        if (alive.expired() || !core.notion)
            return {};
        // A plain pointer into the core, good for as long as the core lives. readerFor below may
        // run long after this call, which is why it carries alive along and tests it.
        quorvel::NotionReaders *readers = core.notion.get();
        // Asked again as the circles change, so only while the core lives.
        auto readerFor = [circles, readers, alive](const quorvel::VoiceChannel &channel) -> std::shared_ptr<quorvel::Notion> {
            // One test covers two things: a dead core gives a null circle, and the return for a
            // null circle then comes before readers is touched. Dropping the alive test would
            // leave readers dangling there.
            const quorvel::Circle *circle = circles && !alive.expired() ? circles->circleOf(channel) : nullptr;
            if (!circle)
                return nullptr;
            // Kept in a local because the iterator found next points into this map and is read on
            // the last line of the lambda.
            const auto all = circle->manifest.plugins();
            const auto notion = all.find(QStringLiteral("notion"));
            return notion == all.end() ? nullptr : readers->readerFor(notion->second);
        };
        return quorvel::notionCardsUnder(
            readerFor, space, text, maxWidth,
            [](const QString &url) {
                // The result is not awaited: the click returns at once, and a browser that fails
                // to open is not reported here.
                auto opening = platform::openInBrowser(url);
                Q_UNUSED(opening);
            },
            circles.data());
    };
}

// "@Claude" ends a space's mention list where the circle's Claude answers and the user may ask it.
std::function<std::optional<quorvel::MentionPerson>(const quorvel::VoiceChannel &)> claudeMentionOf(ClientCore &core) {
    // Both the circle and the permission are looked up at each ask, so a changed role shows in the
    // next mention list. The circle is null for a space outside any circle, and it is mentionIn
    // that decides what that means.
    return [circles = core.circles](const quorvel::VoiceChannel &space) -> std::optional<quorvel::MentionPerson> {
        if (!circles)
            return std::nullopt;
        return quorvel::ClaudeCircle::mentionIn(circles->circleOf(space), circles->allows(space, quorvel::CirclePerm::claude));
    };
}

// The plus menu's "Poll" asks one on a page of its own.
void pushNewPoll(QWidget *context, quorvel::HangoutRoom *room) {
    if (context && room)
        quorvel::kit::common::push(context, new quorvel::hangout_screen::NewPollScreen(room));
}

// The hooks through which a space opens something beside the chat. Each finds the shell from the
// widget it is given, so one bundle serves screens inside a shell and outside one, and the space
// code needs no knowledge of the shell's types.
quorvel::hangout_screen::SpaceServices::SidePane shellSidePane() {
    using quorvel::shell::AppShell;
    using quorvel::shell::AppShellState;
    quorvel::hangout_screen::SpaceServices::SidePane pane;
    // Three answers: empty for no shell around the widget, false for a narrow shell, true for a
    // wide one. A caller must not read empty as narrow.
    pane.wide = [](const QWidget *context) -> std::optional<bool> {
        if (!AppShell::maybeOf(context))
            return std::nullopt;
        return AppShell::wideOf(context);
    };
    pane.open = [](QWidget *context, const QString &id, std::function<QWidget *(std::function<void()>)> build) {
        // False means that nothing was opened, either because there is no shell or because
        // openAside declined. Without a shell the build function is not run, so the caller can
        // still show its page another way.
        AppShellState *shell = AppShell::maybeOf(context);
        return shell && shell->openAside(quorvel::shell::ShellAside{id, std::move(build)});
    };
    pane.openId = [](const QWidget *context) { return AppShell::asideOf(context); };
    // The shell is found now and kept guarded, so the returned function can be called after the
    // context widget is gone. Outside a shell the function itself is empty and must be tested
    // before it is called.
    pane.closer = [](QWidget *context) -> std::function<void(const QString &)> {
        QPointer<AppShellState> shell = AppShell::maybeOf(context);
        if (!shell)
            return {};
        return [shell](const QString &prefix) {
            // Closes by the start of the id: with "members:7" open, the prefix "members" closes it
            // and "thread" leaves it, while an empty prefix closes whatever is open. A shell that
            // is gone gives no open id, so closeAside is not reached without one.
            const std::optional<QString> open = shell ? shell->asideOpen() : std::nullopt;
            if (open && open->startsWith(prefix))
                shell->closeAside(*open);
        };
    };
    // The connection ends with the receiver, so it must be the object that changed works on. Each
    // call adds one more connection; following twice runs changed twice.
    pane.follow = [](QWidget *context, QObject *receiver, std::function<void()> changed) {
        if (AppShellState *shell = AppShell::maybeOf(context))
            QObject::connect(shell, &AppShellState::changed, receiver, std::move(changed));
    };
    return pane;
}

// Others' words in a space in the plug-ins' wording (a translation), under its card.
void giveShownWords(quorvel::hangout_screen::SpaceServices &s, ClientCore &core) {
    // These are plain pointers to objects that makePlugins creates, read while the bundle is
    // built, so that call has to come before this one for a space to get them.
    s.shown = core.shown.get();
    s.pluginStore = core.pluginStore.get();
    s.shownCard = shownCardMaker(core.shown.get());
}

// The card a member pays a paid circle from.
void givePaidCard(quorvel::hangout_screen::SpaceServices &s, ClientCore &core) {
    quorvel::circle_settings::CircleSettingsServices paying;
    paying.circles = core.circles;
    paying.voice = core.voice;
    // Just the host name is kept; the scheme and any port of the origin drop out.
    paying.siteHost = QUrl(quorvel::siteOrigin()).host();
    s.paidCard = quorvel::circle_paid::spaceCard(std::move(paying), core.wallet);
}

// A space carried by text: its header's "People by text" opens who is in it and how.
void giveTextedPeople(quorvel::hangout_screen::SpaceServices &s, ClientCore &core) {
    s.textedSpace = [voice = QPointer<quorvel::Voice>(core.voice)](const quorvel::VoiceChannel &space) {
        return voice && quorvel::inbox_screens::smsSpaceOf(*voice->smsSpaces(), space) != nullptr;
    };
    // A new page for each ask, handed over without a parent, so the caller has to place it or
    // delete it. Null means that the voice is gone.
    s.textedPeople = [voice = QPointer<quorvel::Voice>(core.voice)](const quorvel::VoiceChannel &space) -> QWidget * {
        return voice ? new quorvel::inbox_screens::TextedPeopleScreen(space, *voice->smsSpaces()) : nullptr;
    };
}

} // namespace startup

// Fills in the emoji and sticker sheets for a space. The loader and the shelf are copied into the
// callbacks, so the arguments need not outlive the call, while the app state is held guarded and
// tested each time a sheet is asked for.
void giveChatSheets(quorvel::hangout_screen::SpaceServices &s, const quorvel::EmojiTableLoader &emoji,
                    const quorvel::StickerShelf &stickers, QPointer<quorvel::AppState> state) {
    s.emojiTable = emoji;
    s.emojiSheet = [loader = emoji, state](
                       QWidget *context, std::function<void(QString)> pick, std::function<void()> closed) {
        // The route stays null when the state is gone or there is no context; the code after it
        // relies on that to tell an opened sheet from one that did not open.
        stelvane::view::Route *route = state && context
                                           ? quorvel::chat_chrome::showEmojiPicker(
                                                 context, loader, *state, [pick](const QString &e) {
                                                     if (pick)
                                                         pick(e);
                                                 })
                                           : nullptr;
        if (!closed)
            return;
        // The caller learns of the end either way: at once if no sheet opened, otherwise when its
        // route is popped. Without the direct call, a composer waiting for closed would wait
        // forever after a failed opening.
        if (!route)
            closed();
        else
            QObject::connect(route, &stelvane::view::Route::popped, route, [closed] { closed(); });
    };
    s.pickSticker = [shelf = stickers, state](QWidget *context) -> QCoro::Task<std::optional<QString>> {
        // The lambda is an ordinary function that must return a task, so the missing state is
        // answered by a small coroutine run on the spot that yields no sticker. It captures
        // nothing, so the task does not depend on the temporary lambda that made it.
        if (!state)
            return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
        quorvel::chat_chrome::StickerSheetOptions o;
        o.haptic = [] { brisomar::haptic(brisomar::HapticKind::light); };
        return quorvel::chat_chrome::pickSticker(context, shelf, *state, std::move(o));
    };
}

namespace startup {

// Gathers everything a space screen needs. Members copied here, such as plugins, settings and
// scheduled, stay as they are now; callbacks holding the address of a core member see what is made
// later. The latter do not test alive, so the screens using them must be gone before the core is.
quorvel::hangout_screen::SpaceServices spaceServicesOf(ClientCore &core) {
    quorvel::hangout_screen::SpaceServices s;
    s.voice = core.voice;
    s.circles = core.circles;
    // A subfolder of the core's folder: "/data/app" gives "/data/app/pasted". The path is only
    // named here, not created.
    s.pictureFolder = core.folder + QStringLiteral("/pasted");
    s.pictures.pictures = core.pictures;
    s.pictures.me = core.me;
    s.pictures.buddies = core.buddies;
    // Made at the first call and kept on the core, so the bundles built later share the same asks
    // instead of each starting with none.
    if (!core.pictureAsks)
        core.pictureAsks = std::make_shared<quorvel::hangout_screen::PictureAsks>();
    s.pictures.asks = core.pictureAsks;
    s.verified = core.verified.get();
    s.badges = core.specialBadges.get();
    // Messages sent in spaces are counted too (the feedback nudge hears them).
    s.capture = [analytics = &core.analytics](const QString &event, const stelvane::Json &properties) {
        // Reads the core's analytics pointer at the time of the event, so one set after this
        // bundle was built is used as well.
        quorvel::Analytics::report(*analytics, event, properties);
    };
    givePaidCard(s, core);
    // The composer's files, from this computer, up to the core's files store.
    s.pickFiles = []() -> QCoro::Task<std::vector<quorvel::PickedFile>> {
        auto picking = quorvel::FilePlatform::pick(consoleFiles());
        co_return co_await std::move(picking);
    };
    s.files = [files = &core.files]() -> std::shared_ptr<quorvel::FilesStore> {
        // The core keeps the store; the share only lends it.
        return *files ? std::shared_ptr<quorvel::FilesStore>(std::shared_ptr<void>(), files->get()) : nullptr;
    };
    // A message's file opens its preview over the chat.
    s.openFile = [alive = core.alive(), &core](QWidget *context, quorvel::FilesChannel space, quorvel::SpaceFile file) {
        // The files bundle is built at the moment of opening, so it carries the store, the
        // plug-ins and the recorder as they are then. Once the core is gone the tap does nothing.
        if (!alive.expired())
            quorvel::openSpaceFile(context, std::move(space), std::move(file), filesScreensOf(core, core.state), true);
    };
    s.phone = core.phone;
    giveTextedPeople(s, core);
    // Null until the core has made its changer, so the caller has to test the result each time.
    s.voiceChanger = [changer = &core.voiceChanger]() -> quorvel::VoiceChanger * { return changer->get(); };
    // The send button's menu schedules the words into the core's scheduled messages.
    s.sendMenu = [scheduled = &core.scheduled](
                     QWidget *context, const QString &text,
                     std::optional<quorvel::hangout_screen::SpaceServices::SendLater> target, std::function<void()> clear) {
        // With no scheduled messages the menu does not open at all and clear is not run, so the
        // typed text stays in the composer.
        if (!*scheduled)
            return;
        std::optional<quorvel::ScheduleTarget> to;
        // A target with seed "ab12" and name "Lounge" becomes "space", "ab12", "Lounge". Without a
        // target, to stays empty and the menu opens with nowhere to schedule to.
        if (target)
            to = quorvel::ScheduleTarget{QStringLiteral("space"), target->seed, target->name};
        quorvel::chat_chrome::openSendMenu(context, **scheduled, std::move(clear), text, to);
    };
    // The emoji and sticker sheets read the core's one table and packs.
    giveChatSheets(s, core.emoji, core.stickers, core.state);
    s.stickers = core.stickers;
    s.handoff = core.handoff;
    s.newPoll = pushNewPoll;
    s.scheduled = core.scheduled;
    s.snoozed = core.snoozed;
    s.seen = core.seen;
    // The client's memory of where each chat was left, made before the spaces start.
    if (core.client)
        s.memory = core.client->scrollMemory();
    // The files store as it stands when the export is asked (it may start later).
    s.exportChat = [voice = QPointer<quorvel::Voice>(core.voice), files = &core.files](QWidget *context,
                                                                                      quorvel::HangoutRoom *room) {
        // The store may still be null at this point; the export then gets an empty guarded pointer
        // and has to cope with that.
        quorvel::chat_settings::exportSpace(context, room, voice, QPointer<quorvel::FilesStore>(files->get()));
    };
    s.plugins = core.plugins.get();
    giveShownWords(s, core);
    s.settings = core.state;
    // When the circles are gone, or the space belongs to none, isAnswer gets a null circle along
    // with the message.
    s.isClaudeAnswer = [circles = core.circles](const quorvel::HangoutMessage &m, const quorvel::VoiceChannel &space) {
        return quorvel::ClaudeCircle::isAnswer(m, circles ? circles->circleOf(space) : nullptr);
    };
    s.claudeMention = claudeMentionOf(core);
    s.notionCards = notionCardsOf(core);
    // The menu's "Invite people", as the people screens open it once made.
    s.invite = [invite = &core.spaceInvite](QWidget *context, const quorvel::VoiceChannel &space) {
        // The address of the core's callback is held, so an invite page set later works in spaces
        // already open; until it is set, the menu entry does nothing.
        if (*invite)
            (*invite)(context, space);
    };
    // "Report" sends through the marketplace, sealed to the build's reviewers.
    s.sendReport = reportSenderOf(core);
    // A circle's space inside the wide shell shows its members beside it.
    s.circleMembersPanel = quorvel::shell::AppShell::toggleMembersBeside;
    s.sidePane = shellSidePane();
    // One picture cache for the whole core, made at the first need, so pictures loaded for one
    // space serve the others.
    if (!core.emojiPictures)
        core.emojiPictures = std::make_shared<quorvel::PixelEmojiCache>();
    s.emoji = core.emojiPictures;
    return s;
}

// Shares text through the phone link, while there is one.
QCoro::Task<void> shareOn(QPointer<quorvel::Sms> phone, QString subject, QString text) {
    // The guarded pointer is taken by value, so the coroutine has its own copy. A missing phone
    // link ends the task normally, and the caller cannot tell that nothing was shared.
    if (!phone)
        co_return;
    auto sharing = phone->shareText(std::move(subject), std::move(text));
    co_await std::move(sharing);
}

} // namespace startup

} // namespace stelvane::admin
