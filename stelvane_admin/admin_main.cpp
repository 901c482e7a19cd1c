#include "stelvane_admin/admin_main.h"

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
#include "quorvel_screens/voice/recordings/recording_drawers.h"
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
#include "quorvel_messaging/voice/card_media.h"
#include "quorvel_messaging/voice/hangout_room.h"
#include "quorvel_messaging/voice/space_wiring.h"
#include "quorvel_messaging/voice/space_files.h"
#include "quorvel_messaging/voice/spaces.h"
#include "quorvel_messaging/typing.h"
#include "quorvel_messaging/voice/voice_session.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "quorvel_screens/analytics/usage.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/market/report_sender.h"
#include "quorvel_screens/message_text/pixel_emoji.h"
#include "quorvel_screens/plugins/plugins_section.h"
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
#include "quorvel_screens/voice/space/hangout_settings.h"
#include "quorvel_screens/voice/space/new_poll_screen.h"
#include "quorvel_screens/voice/space/space_automod_screen.h"
#include "quorvel_screens/voice/space/space_chat.h"
#include "quorvel_screens/voice/space/space_screens.h"
#include "quorvel_screens/voice/space_roles/roles_screen.h"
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
#include "stelvane_crypto/fast_gcm.h"

#include <stdexcept>
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/standalone/standalone_files.h"
#include "quorvel_screens/updates/update_notice.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text.h"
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
namespace {

// The report sheets' sender, for spaces and conversations alike, on the
// core's marketplace client and profile.
std::function<QCoro::Task<void>(stelvane::Json)> reportSenderOf(ClientCore &core) {
    quorvel::market::ReportSenderSetup setup;
    setup.api = [&core] {
        core.makePlugins();
        return core.market->api();
    };
    // The keys the marketplace's review pages trust.
    setup.reviewerKeys = quorvel::market::MarketSetup::builtIn().trustedKeys;
    setup.reporter = [me = QPointer<quorvel::Me>(core.me)] {
        return me ? me->username().value_or(QString()) : QString();
    };
    setup.platform = QSysInfo::productType();
    setup.appVersion = QCoreApplication::applicationVersion();
    return quorvel::market::reportSender(std::move(setup));
}

} // namespace

namespace {

// Pictures and files to a friend, on the core's friends, account, phone link
// and files store; each held guarded, so a send outliving them is refused.
class CoreFriendFiles : public quorvel::FriendFilesPort {
public:
    CoreFriendFiles(ClientCore &core, QPointer<quorvel::FilesStore> store)
        : _analytics(core.analytics), _buddies(core.buddies), _friends(core.friends), _me(core.me),
          _phone(core.phone), _store(std::move(store)) {}

    void usage(const QString &event, const stelvane::Json &props) override {
        quorvel::Analytics::report(_analytics, event, props);
    }
    std::optional<quorvel::FriendFilesFriend> friendNamed(const QString &username) const override {
        if (!_buddies)
            return std::nullopt;
        for (const quorvel::Buddy &b : _buddies->shownFriends())
            if (b.username.toLower() == username)
                return quorvel::FriendFilesFriend{b.id, b.shown(), _buddies->beyond(b)};
        return std::nullopt;
    }
    QCoro::Task<std::optional<QByteArray>> mineKey() override {
        if (!_me)
            co_return std::nullopt;
        auto t = _me->mineKey();
        co_return co_await std::move(t);
    }
    QCoro::Task<quorvel::KeptFile> keepFile(QString uri) override {
        if (!_phone)
            throw quorvel::FriendFilesRefused(QStringLiteral("no connection"));
        auto t = _phone->keepFile(std::move(uri));
        co_return co_await std::move(t);
    }
    quorvel::FilesStore &store() override {
        if (!_store)
            throw quorvel::FriendFilesRefused(QStringLiteral("the files aren't ready yet. Try again in a moment"));
        return *_store;
    }
    QString username() const override { return _me ? _me->username().value_or(QString()) : QString(); }
    QCoro::Task<bool> sendText(QString handle, QString text) override {
        if (!_friends)
            co_return false;
        auto t = _friends->sendText(std::move(handle), std::move(text));
        co_return co_await std::move(t);
    }
    std::optional<QString> lastRefusal() const override { return _friends ? _friends->lastRefusal() : std::nullopt; }

private:
    quorvel::Analytics *_analytics;
    QPointer<quorvel::Buddies> _buddies;
    QPointer<quorvel::Friends> _friends;
    QPointer<quorvel::Me> _me;
    QPointer<quorvel::Sms> _phone;
    QPointer<quorvel::FilesStore> _store;
};

// The port lives as long as its send.
QCoro::Task<void> sendFriendFiles(std::shared_ptr<CoreFriendFiles> port, QString handle, QStringList paths) {
    auto t = quorvel::friend_files::sendFilesToFriend(*port, std::move(handle), std::move(paths));
    co_await std::move(t);
}

// A friend chat's pictures and files, through the core's files store as it
// stands when they go.
std::function<QCoro::Task<void>(QString, QStringList)> friendFilesOf(ClientCore &core) {
    return [alive = core.alive(), &core](QString handle, QStringList paths) -> QCoro::Task<void> {
        if (alive.expired())
            throw quorvel::FriendFilesRefused(QStringLiteral("no connection"));
        auto port = std::make_shared<CoreFriendFiles>(core, QPointer<quorvel::FilesStore>(core.files.get()));
        return sendFriendFiles(std::move(port), std::move(handle), std::move(paths));
    };
}

} // namespace

// Sending a file of My files on into a chat, from the core's services.
quorvel::SendToChatServices sendToChatOf(ClientCore &core) {
    quorvel::SendToChatServices s;
    s.voice = core.voice;
    s.circles = core.circles;
    s.buddies = core.buddies;
    // The core keeps the store; the share only lends it.
    if (core.files)
        s.store = std::shared_ptr<quorvel::FilesStore>(std::shared_ptr<void>(), core.files.get());
    s.ownNetwork = [phone = core.phone] { return !phone || phone->ownNetwork(); };
    s.mineKey = [me = core.me]() -> QCoro::Task<std::optional<QByteArray>> {
        if (!me)
            co_return std::nullopt;
        auto t = me->mineKey();
        co_return co_await std::move(t);
    };
    s.username = [me = core.me]() -> std::optional<QString> { return me ? me->username() : std::nullopt; };
    s.sendText = [friends = core.friends](QString address, QString text) -> QCoro::Task<bool> {
        if (!friends)
            co_return false;
        auto sending = friends->sendText(std::move(address), std::move(text));
        co_return co_await std::move(sending);
    };
    s.lastRefusal = [friends = core.friends]() -> std::optional<QString> {
        return friends ? friends->lastRefusal() : std::nullopt;
    };
    return s;
}

// What the files screens stand on, from the core's services.
quorvel::FilesScreenServices filesScreensOf(ClientCore &core, QPointer<quorvel::AppState> state) {
    quorvel::FilesScreenServices s;
    s.store = core.files.get();
    s.thumbs = core.thumbs.get();
    s.state = state;
    s.folderSync = core.folderSync;
    s.platform = core.filePlatform();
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
    s.watchPluginOn = [voice = QPointer<quorvel::Voice>(core.voice), circles = core.circles, registry = core.plugins.get(),
                       store = core.pluginStore.get()] {
        const quorvel::VoiceSession *call = voice ? voice->liveCall() : nullptr;
        quorvel::PluginCall scope;
        scope.live = call != nullptr;
        if (call && circles) {
            scope.inCircle = call->channel.blended || circles->circleOf(call->channel) != nullptr;
            scope.circleOn = circles->pluginOnIn(call->channel, QStringLiteral("watch"));
        }
        return quorvel::WatchTogetherPlugin::onInCall(registry, store, scope);
    };
    return s;
}

namespace {

// What the space screens stand on, from the core's services.
// The recorder, the scribe and what the recordings screens reach through them.
quorvel::recordings::RecordingServices recordingServicesOf(ClientCore &core) {
    quorvel::recordings::RecordingServices r;
    r.recorder = core.recorder;
    r.scribe = core.scribe.get();
    r.voice = core.voice;
    r.files = [files = &core.files]() -> std::shared_ptr<quorvel::FilesStore> {
        return *files ? std::shared_ptr<quorvel::FilesStore>(std::shared_ptr<void>(), files->get()) : nullptr;
    };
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
        quorvel::NotionReaders *readers = core.notion.get();
        auto readerFor = [circles, readers](const quorvel::VoiceChannel &channel) -> std::shared_ptr<quorvel::Notion> {
            const quorvel::Circle *circle = circles ? circles->circleOf(channel) : nullptr;
            if (!circle)
                return nullptr;
            const auto all = circle->manifest.plugins();
            const auto notion = all.find(QStringLiteral("notion"));
            return notion == all.end() ? nullptr : readers->readerFor(notion->second);
        };
        return quorvel::notionCardsUnder(readerFor, space, text, maxWidth, [](const QString &url) {
            auto opening = openInBrowser(url);
            Q_UNUSED(opening);
        });
    };
}

// "@Claude" ends a space's mention list where the circle's Claude answers and the user may ask it.
std::function<std::optional<quorvel::MentionPerson>(const quorvel::VoiceChannel &)> claudeMentionOf(ClientCore &core) {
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

// A circle's space inside the shell shows its members in the shell's panel.
bool shellMembersPanel(QWidget *context, const QString &seed) {
    quorvel::shell::AppShellState *shell = quorvel::shell::AppShell::maybeOf(context);
    if (!shell)
        return false;
    shell->toggleCircleMembers(seed);
    return true;
}

// Others' words in a space in the plug-ins' wording (a translation), under its card.
void giveShownWords(quorvel::hangout_screen::SpaceServices &s, ClientCore &core) {
    s.shown = core.shown.get();
    s.pluginStore = core.pluginStore.get();
    s.shownCard = shownCardMaker(core.shown.get());
}

// The card a member pays a paid circle from.
void givePaidCard(quorvel::hangout_screen::SpaceServices &s, ClientCore &core) {
    quorvel::circle_settings::CircleSettingsServices paying;
    paying.circles = core.circles;
    paying.voice = core.voice;
    paying.siteHost = QUrl(quorvel::siteOrigin()).host();
    s.paidCard = quorvel::circle_paid::spaceCard(std::move(paying), core.wallet);
}

// A space carried by text: its header's "People by text" opens who is in it and how.
void giveTextedPeople(quorvel::hangout_screen::SpaceServices &s, ClientCore &core) {
    s.textedSpace = [voice = QPointer<quorvel::Voice>(core.voice)](const quorvel::VoiceChannel &space) {
        return voice && quorvel::inbox_screens::smsSpaceOf(*voice->smsSpaces(), space) != nullptr;
    };
    s.textedPeople = [voice = QPointer<quorvel::Voice>(core.voice)](const quorvel::VoiceChannel &space) -> QWidget * {
        return voice ? new quorvel::inbox_screens::TextedPeopleScreen(space, *voice->smsSpaces()) : nullptr;
    };
}

} // namespace

void giveChatSheets(quorvel::hangout_screen::SpaceServices &s, const quorvel::EmojiTableLoader &emoji,
                    const quorvel::StickerShelf &stickers, QPointer<quorvel::AppState> state) {
    s.emojiSheet = [loader = emoji, state](
                       QWidget *context, std::function<void(QString)> pick, std::function<void()> closed) {
        stelvane::view::Route *route = state && context
                                           ? quorvel::chat_chrome::showEmojiPicker(
                                                 context, loader, *state, [pick](const QString &e) {
                                                     if (pick)
                                                         pick(e);
                                                 })
                                           : nullptr;
        if (!closed)
            return;
        if (!route)
            closed();
        else
            QObject::connect(route, &stelvane::view::Route::popped, route, [closed] { closed(); });
    };
    s.pickSticker = [shelf = stickers, state](QWidget *context) -> QCoro::Task<std::optional<QString>> {
        if (!state)
            return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
        quorvel::chat_chrome::StickerSheetOptions o;
        o.haptic = [] { brisomar::haptic(brisomar::HapticKind::light); };
        return quorvel::chat_chrome::pickSticker(context, shelf, *state, std::move(o));
    };
}

namespace {

quorvel::hangout_screen::SpaceServices spaceServicesOf(ClientCore &core) {
    core.reachProcessServices();
    quorvel::hangout_screen::SpaceServices s;
    s.voice = core.voice;
    s.circles = core.circles;
    s.pictures.pictures = core.pictures;
    s.pictures.me = core.me;
    s.pictures.buddies = core.buddies;
    if (!core.pictureAsks)
        core.pictureAsks = std::make_shared<quorvel::hangout_screen::PictureAsks>();
    s.pictures.asks = core.pictureAsks;
    s.verified = core.verified.get();
    s.badges = core.specialBadges.get();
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
        if (!alive.expired())
            quorvel::openSpaceFile(context, std::move(space), std::move(file), filesScreensOf(core, core.state), true);
    };
    s.phone = core.phone;
    giveTextedPeople(s, core);
    s.voiceChanger = [changer = &core.voiceChanger]() -> quorvel::VoiceChanger * { return changer->get(); };
    // The send button's menu schedules the words into the core's scheduled messages.
    s.sendMenu = [scheduled = &core.scheduled](
                     QWidget *context, const QString &text,
                     std::optional<quorvel::hangout_screen::SpaceServices::SendLater> target, std::function<void()> clear) {
        if (!*scheduled)
            return;
        std::optional<quorvel::ScheduleTarget> to;
        if (target)
            to = quorvel::ScheduleTarget{QStringLiteral("space"), target->seed, target->name};
        quorvel::chat_chrome::openSendMenu(context, **scheduled, std::move(clear), text, to);
    };
    // The emoji and sticker sheets read the core's one table and packs.
    giveChatSheets(s, core.emoji, core.stickers, core.state);
    s.stickers = core.stickers;
    s.newPoll = pushNewPoll;
    s.scheduled = core.scheduled;
    s.snoozed = core.snoozed;
    s.seen = core.seen;
    s.exportChat = [voice = QPointer<quorvel::Voice>(core.voice)](QWidget *context, quorvel::HangoutRoom *room) {
        quorvel::chat_settings::exportSpace(context, room, voice);
    };
    s.plugins = core.plugins.get();
    giveShownWords(s, core);
    s.settings = core.state;
    s.isClaudeAnswer = [circles = core.circles](const quorvel::HangoutMessage &m, const quorvel::VoiceChannel &space) {
        return quorvel::ClaudeCircle::isAnswer(m, circles ? circles->circleOf(space) : nullptr);
    };
    s.claudeMention = claudeMentionOf(core);
    s.notionCards = notionCardsOf(core);
    // The menu's "Invite people", as the people screens open it once made.
    s.invite = [invite = &core.spaceInvite](QWidget *context, const quorvel::VoiceChannel &space) {
        if (*invite)
            (*invite)(context, space);
    };
    // "Report" sends through the marketplace, sealed to the build's reviewers.
    s.sendReport = reportSenderOf(core);
    s.circleMembersPanel = shellMembersPanel;
    if (!core.emojiPictures)
        core.emojiPictures = std::make_shared<quorvel::PixelEmojiCache>();
    s.emoji = core.emojiPictures;
    return s;
}

// Shares text through the phone link, while there is one.
QCoro::Task<void> shareOn(QPointer<quorvel::Sms> phone, QString subject, QString text) {
    if (!phone)
        co_return;
    auto sharing = phone->shareText(std::move(subject), std::move(text));
    co_await std::move(sharing);
}

using quorvel::AppState;

QString join(const QString &a, const char *b) { return platform::join(a, QString::fromLatin1(b)); }

// The app's username watch, on the profile, the friend list and the relay
// in use; it checks the own name again whenever the relay link comes up.
void startNameWatch(ClientCore &core) {
    if (core.names || !core.net || !core.state)
        return;
    quorvel::NameWatchSetup setup;
    QPointer<AppState> kept(core.state);
    QPointer<quorvel::Net> net(core.net);
    setup.ownId = [net] { return net ? net->me() : std::nullopt; };
    QPointer<quorvel::Me> me(core.me);
    QPointer<quorvel::Buddies> buddies(core.buddies);
    setup.ownName = [me] { return me ? me->username() : std::nullopt; };
    setup.friends = [buddies] {
        std::vector<quorvel::WatchedName> out;
        if (buddies)
            for (const auto &b : buddies->friends())
                if (!b.username.isEmpty())
                    out.push_back({b.username, b.id});
        return out;
    };
    setup.whois = [me](QString name) -> QCoro::Task<std::optional<std::pair<QString, QString>>> {
        if (!me)
            throw quorvel::MeError(QStringLiteral("The profile hasn't started yet."));
        auto asking = me->whois(std::move(name));
        co_return co_await std::move(asking);
    };
    setup.send = [net](QString friendId, quorvel::Envelope envelope) -> QCoro::Task<void> {
        const auto peer = net ? net->byId(friendId) : std::nullopt;
        if (!peer)
            co_return;
        auto sending = net->send(*peer, std::move(envelope));
        co_await std::move(sending);
    };
    setup.keep = [kept](const QString &key, const QString &text) {
        if (kept)
            kept->keep(key, text);
    };
    setup.relay = [net] { return net ? net->hubUrl() : quorvel::Net::homeHub(); };
    setup.heldName = [me]() -> QCoro::Task<std::optional<QString>> {
        if (!me)
            co_return std::nullopt;
        auto asking = me->heldName();
        co_return co_await std::move(asking);
    };
    setup.budget = core.lookups.get();
    core.names = std::make_unique<quorvel::NameWatch>(std::move(setup));
    quorvel::NameWatch *watch = core.names.get();
    watch->setTelling(true);
    watch->restore(core.state->choice(QStringLiteral("name_watch"), QString()));
    // Signing out forgets what the watch learned.
    if (core.account)
        core.account->names = watch;
    auto up = std::make_shared<bool>(false);
    // A friend's app tells the user when the relay gave the user's name away.
    QObject::connect(core.net, &quorvel::Net::received, watch, [watch, buddies](const quorvel::Received &r) {
        if (!r.sealed || r.envelope.kind() != u"name" || !buddies)
            return;
        const auto sender = buddies->byId(r.peer.id);
        if (sender && sender->state == u"yes")
            watch->heardFrom(r.peer.id, r.envelope);
    });
    QObject::connect(core.net, &quorvel::Net::changed, watch, [watch, net, up] {
        auto *hub = net ? net->hub() : nullptr;
        const bool nowUp = hub && hub->state() == quorvel::CarrierState::up;
        if (nowUp && !*up)
            watch->ownCheckDue();
        *up = nowUp;
    });
    watch->start();
}

// A relay address that was set aside at start is told in the window, once,
// whenever the network finds it.

void tellSetAsideRelay(QWidget *window, AppState *state, quorvel::Net &net) {
    QWidget *root = window ? window->findChild<QWidget *>(QStringLiteral("admin-root")) : nullptr;
    if (!root)
        return;
    auto told = std::make_shared<bool>(false);
    QPointer<quorvel::Net> held(&net);
    auto tell = [root, told, held] {
        if (!held)
            return;
        const auto aside = held->hubSetAside();
        if (*told || !aside)
            return;
        *told = true;
        // One line of the toast: a long address is cut.
        const QString shown = aside->size() > 16 ? aside->left(15) + QChar(0x2026) : *aside;
        const QString words = QStringLiteral("Relay address \u201c%1\u201d set aside: it can't be used").arg(shown);
        brisomar::BrisomarToast::of(root).toast(words, std::nullopt, brisomar::BrisomarToastTone::warning);
    };
    // The network sets the address aside as it starts, writing it to the
    // settings: either notice brings the toast.
    QObject::connect(&net, &quorvel::Net::changed, root, tell);
    if (state)
        QObject::connect(state, &AppState::changed, root, tell);
    tell();
}

// The services in their order, each after the one before has finished;
// a failure is logged with its topic and the next one starts all the same.
// The earlier wipe steps, then every inbox network signed out.
QCoro::Task<void> signOutInboxThen(QPointer<quorvel::Inbox> inbox, std::function<QCoro::Task<void>()> before) {
    if (before) {
        auto earlier = before();
        co_await std::move(earlier);
    }
    if (inbox) {
        auto out = inbox->signOutAll(12000);
        co_await std::move(out);
    }
}

QCoro::Task<bool> sendInInbox(QPointer<quorvel::Inbox> inbox, QString thread, QString text) {
    if (!inbox)
        co_return false;
    auto sending = inbox->sendTo(std::move(thread), std::move(text));
    co_return co_await std::move(sending);
}

// What the services' start runs on. After each wait it asks whether the
// core and these are still here; once they go, nothing more starts.
struct StartOn {
    std::weak_ptr<int> alive;
    QPointer<AppState> state;
    QPointer<quorvel::Net> net;
    QPointer<quorvel::Sms> phone;

    bool here() const { return !alive.expired() && state && net && phone; }
};

void logNotStarted(const char16_t *topic, const char *what, const std::exception &e) {
    devLog(QStringView(topic),
           QStringLiteral("the %1 did not start: %2").arg(QString::fromLatin1(what), QString::fromUtf8(e.what())));
}

// The friend list, then the network with its relay carrier and hosted relay.
QCoro::Task<bool> startNetwork(ClientCore &core, StartOn on) {
    quorvel::Account &account = *core.account;
    try {
        if (!on.here())
            co_return false;
        // The friend list is read before anything arrives for it.
        if (!core.groups)
            core.groups = quorvel::appGroups(*on.net, core.friends, core.buddies, qApp);
        auto friends = quorvel::startFriends(on.state, *on.net, *core.groups, *core.friends, *core.buddies, account);
        co_await std::move(friends);
        if (!on.here())
            co_return false;
        core.devices = quorvel::friendDevices(*on.net);
        quorvel::NetSetup setup = quorvel::phoneNetSetup(*on.phone, quorvel::keptFriendIds, core.places, core.moves);
        // The network follows the way out and its relay carrier dials through it.
        setup.wayOut = core.tunnel;
        setup.mineKey = [me = QPointer<quorvel::Me>(core.me)]() -> QCoro::Task<std::optional<QByteArray>> {
            if (!me)
                co_return std::nullopt;
            auto asking = me->mineKey();
            co_return co_await std::move(asking);
        };
        // The hosted relay keeps its files in the admin data folder.
        setup.hostedRelay = quorvel::relay_host::hostedRelayMaker(*on.phone, adminFolder());
        quorvel::inbox::showOnlineOf(*on.net);
        auto t = on.net->start(on.state, std::move(setup));
        co_await std::move(t);
        if (on.phone && on.net && core.friends && core.buddies)
            quorvel::hookFriendsToNet(*on.phone, *on.net, *core.groups, *core.friends, *core.buddies,
                                      [voice = core.voice](const QString &space, qint64 time) {
                                          if (voice)
                                              voice->readThere(space, time);
                                      });
    } catch (const std::exception &e) {
        logNotStarted(u"admin", "network", e);
    }
    co_return true;
}

// Levelling runs while "autoleveler" is on for the user and, in a circle's
// call, for the circle.
void checkLevellingPlugin(ClientCore &core) {
    quorvel::Voice &voice = *core.voice;
    voice.leveler().setPluginCheck([&voice, circles = &std::as_const(*core.circles), registry = core.plugins.get(),
                                    store = core.pluginStore.get(), alive = core.alive()] {
        if (alive.expired())
            return false;
        const quorvel::VoiceSession *call = voice.liveCall();
        quorvel::AutoLevelerPlugin::Call scope;
        scope.live = call != nullptr;
        if (call) {
            scope.inCircle = call->channel.blended || circles->circleOf(call->channel) != nullptr;
            scope.circleOn = circles->pluginOnIn(call->channel, QStringLiteral("autoleveler"));
        }
        return quorvel::AutoLevelerPlugin::onInCall(registry, store, scope);
    });
}

// The panes hold spaces' rooms through the service; the rooms' chat, roles
// and automod tabs are the space screens' own.
void hostSpaceTabs(ClientCore &core) {
    if (!core.screens)
        core.screens = std::make_shared<HostedScreens>();
    stelvane::admin::hostSpaceTabs(*core.screens, *core.voice, spaceServicesOf(core));
}

// The spaces: their list and kept state, before the circles hand theirs over.
QCoro::Task<bool> startSpaces(ClientCore &core, StartOn on) {
    try {
        if (!on.here())
            co_return false;
        auto t = core.voice->start(on.state, on.net, core.groups);
        co_await std::move(t);
        if (!on.here())
            co_return false;
        checkLevellingPlugin(core);
        hostSpaceTabs(core);
    } catch (const std::exception &e) {
        logNotStarted(u"voice", "spaces", e);
    }
    co_return true;
}

// The spaces' files, on the spaces service; signing out forgets their
// caches and the uploads still queued. A wipe also signs every inbox
// network out, 12 s each.
bool startFiles(ClientCore &core, const StartOn &on) {
    quorvel::AccountLists &lists = core.account->profiles.lists;
    try {
        if (!on.here())
            return false;
        quorvel::SpacesFilesStore &files = core.makeFiles(*core.voice);
        QPointer<quorvel::FilesStore> store(&files);
        lists.wipeMore = [store, before = lists.wipeMore]() -> QCoro::Task<void> {
            return quorvel::wipeFilesThen(store, before);
        };
    } catch (const std::exception &e) {
        logNotStarted(u"files", "files", e);
    }
    const QPointer<quorvel::Inbox> inbox = core.inbox.get();
    lists.wipeMore = [inbox, before = lists.wipeMore]() { return signOutInboxThen(inbox, before); };
    return true;
}

// The call's add-ons follow the live call from here on.
bool startCallAddons(ClientCore &core, const StartOn &on) {
    try {
        if (!on.here())
            return false;
        core.makeCallAddons();
    } catch (const std::exception &e) {
        logNotStarted(u"voice", "call add-ons", e);
    }
    return true;
}

// What the circles take from the network and the spaces.
quorvel::CirclesSetup circlesSetupOf(ClientCore &core, const StartOn &on) {
    quorvel::CirclesSetup setup;
    setup.net = on.net;
    setup.moves = core.moves;
    // The spaces' route, the carry-over to new keys, their changes and ids.
    const QPointer<quorvel::Voice> spaces = core.voice;
    setup.route = [spaces] { return spaces ? spaces->route() : nullptr; };
    setup.carryOver = [spaces] {
        if (!spaces)
            return;
        auto t = spaces->carryOver();
        Q_UNUSED(t);
    };
    setup.onSpacesChanged = [spaces](QObject *context, std::function<void()> changed) {
        return spaces ? QObject::connect(spaces.data(), &quorvel::Voice::changed, context, std::move(changed))
                      : QMetaObject::Connection();
    };
    setup.shareSameAs = [](std::function<QString(const QString &)> sameAs) {
        quorvel::HangoutRoom::sameAs = std::move(sameAs);
    };
    setup.ownWallet = [wallet = core.wallet]() -> std::shared_ptr<quorvel::wallet::OwnWallet> {
        return wallet ? wallet->own() : nullptr;
    };
    setup.setCircled = [spaces](const std::vector<quorvel::VoiceChannel> &list) {
        if (spaces)
            spaces->setCircled(list);
    };
    // Invites are taken from friends only, and sent under the profile's name.
    setup.friendById = circleFriendsOf(core.buddies);
    setup.myName = [me = core.me] { return me ? me->shownName() : QString(); };
    return setup;
}

QCoro::Task<bool> startCircles(ClientCore &core, StartOn on) {
    try {
        if (!on.here())
            co_return false;
        // The account's backup and sign-out reach the circles through these.
        quorvel::giveCirclesTo(core.account->profiles.lists, core.circles);
        QObject::connect(core.circles, &quorvel::Circles::changed, core.account, &quorvel::Account::listsChanged,
                         Qt::UniqueConnection);
        auto t = core.circles->start(on.state, circlesSetupOf(core, on));
        co_await std::move(t);
        if (!on.here())
            co_return false;
        const QPointer<quorvel::Voice> spaces = core.voice;
        quorvel::wireBlendRooms(*core.circles->blends(), [spaces](const quorvel::VoiceChannel &space) {
            return spaces ? spaces->heldHangout(space) : nullptr;
        });
    } catch (const std::exception &e) {
        logNotStarted(u"circles", "circles", e);
    }
    co_return true;
}

// The profile and the account keep their settings in the store.
bool startAccount(ClientCore &core, const StartOn &on) {
    try {
        if (!on.here())
            return false;
        if (!core.meStore) {
            core.meStore = std::make_unique<quorvel::AppMeStore>(*on.state);
            core.accountStore = std::make_unique<quorvel::AppMeStore>(*on.state);
        }
        quorvel::Me &me = *core.me;
        me.phone = on.phone;
        const QPointer<quorvel::Net> net = on.net;
        me.start(
            core.meStore.get(), net, [net] { return net ? qobject_cast<quorvel::HubCarrier *>(net->hub()) : nullptr; },
            [net](bool wanted) {
                if (!net)
                    return;
                auto t = net->want(QStringLiteral("me"), wanted);
                Q_UNUSED(t);
            });
        core.account->start(core.accountStore.get(), net);
        startNameWatch(core);
    } catch (const std::exception &e) {
        logNotStarted(u"account", "account", e);
    }
    return true;
}

// The wallet, on the account's words and the relay in use.
void startWallet(ClientCore &core, const StartOn &on) {
    try {
        if (!on.here() || !core.wallet)
            return;
        quorvel::wallet::startWallet(*core.wallet, *core.account, *on.net);
    } catch (const std::exception &e) {
        logNotStarted(u"wallet", "wallet", e);
    }
}

QCoro::Task<void> startServices(ClientCore &core) {
    const StartOn on{core.alive(), core.state, core.net, core.phone};
    // The core's spaces, circles and account, handed on below.
    core.reachProcessServices();
    // The spaces' rooms and calls are the circles' from the first room on.
    core.voice->useCircles(core.circles);
    // Username checks count against the relay's lookups.
    core.buddies->lookups = core.lookups.get();
    core.account->lookups = core.lookups.get();
    if (!co_await startNetwork(core, on))
        co_return;
    if (!co_await startSpaces(core, on))
        co_return;
    if (!startFiles(core, on) || !startCallAddons(core, on))
        co_return;
    if (!co_await startCircles(core, on))
        co_return;
    if (!startAccount(core, on))
        co_return;
    startWallet(core, on);
}

} // namespace

std::function<std::optional<quorvel::CircleFriend>(const QString &)> circleFriendsOf(QPointer<quorvel::Buddies> buddies) {
    return [buddies](const QString &id) -> std::optional<quorvel::CircleFriend> {
        const std::optional<quorvel::Buddy> b = buddies ? buddies->byId(id) : std::nullopt;
        if (!b || buddies->isBlocked(id))
            return std::nullopt;
        return quorvel::CircleFriend{b->id, b->shown(), b->is("yes")};
    };
}

QCoro::Task<bool> openInBrowser(QString link) {
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        co_return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http" && scheme != u"mailto")
        co_return false;
    try {
        auto opening = platform::openLink(link);
        co_return co_await std::move(opening);
    } catch (...) {
        co_return false;
    }
}

void startAdmin(ClientCore &core) {
    // The network, the spaces, the circles, the profile, the account and
    // the wallet, in that order.
    auto services = startServices(core);
    Q_UNUSED(services);
    // Without waiting for the chain: the move to the fastest official relay
    // and the circles' fallback relays. Nothing on the console holds a move back.
    core.makeRelayChoice();
    if (core.autoRelay)
        core.autoRelay->start(core.state, [] { return false; });
    if (core.fallback)
        core.fallback->start(core.state, [] { return false; });
    devLog(u"admin", QStringLiteral("services started"));
}

QCoro::Task<void> adminMain(QPointer<QWidget> window, QStringList args) {
    // The console's core lives as long as the process.
    auto *core = new ClientCore;
    // The crypto set-up and the font list load while the core starts.
    const stelvane::crypto::CipherAhead ciphers;
    const stelvane::view::FontListAhead fonts;
    auto starting = adminMain(std::move(window), std::move(args), *core);
    co_await std::move(starting);
}

namespace {

// The folder syncs (My files, and each space on first use); never into
// this folder or the hosted relay's data. Their drives come with the files store.
void makeFolderSync(ClientCore &core, const QString &folder) {
    quorvel::FolderSyncDeps syncs;
    syncs.syncFolder = join(folder, "folder-sync");
    const QString userHome = qEnvironmentVariable("USERPROFILE", qEnvironmentVariable("HOME"));
    if (!userHome.isEmpty())
        syncs.home = userHome;
    syncs.ownFolders = [folder, net = core.net] {
        QStringList own{folder};
        const quorvel::relay_host::RelayHost *host = net ? quorvel::relay_host::hostedBy(*net) : nullptr;
        if (host && host->limits() && !host->limits()->drive().isEmpty())
            own << host->limits()->drive();
        return own;
    };
    core.folderSync = new quorvel::FolderSync(std::move(syncs), std::nullopt, QStringLiteral("My files"), qApp);
}

// The standalone phone-link store answers the phone link in-process.
QCoro::Task<std::shared_ptr<quorvel::StandaloneCalls>> makePhoneLink(ClientCore &core, QPointer<QWidget> window,
                                                                     QString folder) {
    auto files = std::make_shared<quorvel::StandaloneFiles>(join(folder, "account"));
    auto calls = quorvel::StandaloneCalls::on(files);
    // A conversation read here tells the user's other devices; texts to a
    // username go out through the friend port.
    core.makePersonServices();
    const QPointer<quorvel::Friends> friends(core.friends);
    calls->setNoteRead([friends](QString address, qint64 at) {
        if (friends && friends->running())
            friends->noteRead(address, at);
    });
    calls->chats().setSender([friends](QString address, QString text) -> QCoro::Task<bool> {
        if (!friends)
            co_return false;
        auto sending = friends->sendText(std::move(address), std::move(text));
        co_return co_await std::move(sending);
    });
    // A friend's voice message or video (a card of sound or video files) is
    // kept with its parts, fetched through the spaces' files once they run
    // and played on the client's media engines.
    calls->chats().setPartsOf(&quorvel::CardMedia::partsOf);
    calls->setPartMedia(std::make_shared<quorvel::CardMedia>(
        [alive = core.alive(), &core]() -> quorvel::FilesStore * {
            return alive.expired() ? nullptr : static_cast<quorvel::FilesStore *>(core.files.get());
        },
        [alive = core.alive(), &core] {
            return !alive.expired() && core.videos.make ? core.videos
                                                        : stelvane::voice::video::VideoEngines::mediaPlayer();
        }));
    // An identity that cannot be used is replaced only when the user says so.
    calls->setAskNewIdentity([window](QString why) { return askNewIdentity(window, std::move(why)); });
    co_await calls->loadAgain();
    calls->setRestart([]() -> QCoro::Task<bool> {
        platform::restartApp();
        co_return true;
    });
    calls->setOpenLink([](QString url) -> QCoro::Task<bool> {
        auto opening = openInBrowser(url);
        co_return co_await std::move(opening);
    });
    auto *phone = new quorvel::Sms(calls, qApp);
    phone->setStandalone(true);
    core.phone = phone;
    // Closing the window ends the process: let the last settings reach disk.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, calls.get(), [calls] { calls->drainWrites(); });
    co_return calls;
}

// Scheduled messages and snoozes live in the settings: read back, they are
// timed again. Scheduled inbox messages go out through their network. Then
// the summaries of unread texts.
void makeTimed(ClientCore &core) {
    auto *scheduled = new quorvel::Scheduled(*core.phone, qApp);
    core.scheduled = scheduled;
    scheduled->link(*core.state);
    quorvel::Scheduled::Routes routes = scheduled->routes();
    routes.inbox = [inbox = QPointer<quorvel::Inbox>(core.inbox.get())](QString thread, QString text) {
        return sendInInbox(inbox, std::move(thread), std::move(text));
    };
    scheduled->setRoutes(std::move(routes));
    auto *snoozed = new quorvel::Snoozed(qApp);
    core.snoozed = snoozed;
    snoozed->attach(*core.state);
    // Summaries of unread texts, through the on-device language features.
    // Nothing here makes the summary model available, so the service keeps
    // its first state and the rows show the last message.
    quorvel::Summaries::Deps summing = quorvel::Summaries::Deps::of(*core.phone);
    summing.summarize = [alive = core.alive(), &core](QString text) {
        if (alive.expired() || !core.localAi)
            return quorvel::Summaries::none();
        return core.localAi->summarize(std::move(text));
    };
    core.summaries = new quorvel::Summaries(std::move(summing), qApp);
}

// The note to self, so the notes-to-self chat opens as the note.
void makeNotes(ClientCore &core, std::shared_ptr<quorvel::StandaloneCalls> calls) {
    // Signed in is having a username: the chats then list the notes-to-self
    // chat, pinned, even before anything is written in it.
    calls->setSignedIn([me = QPointer<quorvel::Me>(core.me)] { return me && me->username().has_value(); });
    auto *notes = new quorvel::NotesDoc(quorvel::AppNotesPort(core.state, core.phone, core.net), qApp);
    core.notes = notes;
    // Versions written on the account's other devices come in by the network.
    notes->hearOnNet();
    // Closing saves what is being written, before the last writes go to disk.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, notes, [notes, calls] {
        notes->flush();
        calls->drainWrites();
    });
}

// The Quintar bridge of the relay in use.
std::function<quorvel::QuintarBridgeApi()> bridgeOf(ClientCore &core) {
    return [net = QPointer<quorvel::Net>(core.net)] {
        return net ? quorvel::QuintarBridgeApi::live(*net)
                   : quorvel::QuintarBridgeApi(quorvel::QuintarBridgeApi::baseFor(quorvel::Net::homeHub()), nullptr);
    };
}

// A VPN pack paid on chain; a refused spend says why in the VPN's words.
QCoro::Task<void> buyVpnOnChain(QPointer<quorvel::quintar::QuintarV2> v2, int gb, qint64 price, QString id) {
    if (!v2)
        throw quorvel::VpnError(QStringLiteral("quintar"));
    try {
        auto buying = v2->buyVpn(gb, price, std::move(id));
        co_await std::move(buying);
    } catch (const quorvel::quintar::QuintarSpendError &e) {
        throw quorvel::VpnError(e.code(), e.message());
    }
}

void makeWallet(ClientCore &core) {
    core.wallet = new quorvel::wallet::Wallet(
        quorvel::wallet::Wallet::phoneVault(*core.phone),
        {// No account until the start hands it one (startWallet).
         []() -> QCoro::Task<QStringList> { co_return QStringList(); },
         []() -> std::optional<QString> { return std::nullopt; }},
        quorvel::wallet::Wallet::defaultConfig(), quorvel::hub_link::dialVia(*core.tunnel)); // lives as long as the process
    // The late payment cards go into the friend's chat.
    core.wallet->setPost([friends = QPointer<quorvel::Friends>(core.friends)](QString chat,
                                                                              QString text) -> QCoro::Task<bool> {
        if (!friends)
            co_return false;
        auto sending = friends->sendText(std::move(chat), std::move(text));
        co_return co_await std::move(sending);
    });
    core.walletBook = new quorvel::wallet::WalletBook;
    core.walletBook->setParent(core.wallet); // lives as long as the wallet
    core.walletBook->attach(core.state);
    core.quintarV2 = new quorvel::quintar::QuintarV2(
        quorvel::quintar::QuintarV2Ports::of(core.me, core.wallet, bridgeOf(core)), core.wallet);
    if (core.net) {
        core.soulsReceipts = new quorvel::SoulsReceipts(quorvel::SoulsReceipts::on(*core.net), core.wallet);
        core.soulsReceipts->attach(core.state);
    }
}

// The paid VPN: the network's signer, the phone link's secrets, the wallet,
// the on-chain Quintar for its packs and the client's way out. Without the
// core library's tunnel it counts as not offered and asks nothing.
void makeVpn(ClientCore &core) {
    if (!core.phone || !core.wallet || !core.net || !core.tunnel)
        return;
    quorvel::Vpn::Setup setup = quorvel::Vpn::appSetup(*core.phone, *core.wallet, *core.net, *core.tunnel);
    const QPointer<quorvel::quintar::QuintarV2> v2(core.quintarV2);
    const QPointer<quorvel::Me> me(core.me);
    setup.quintar.on = [v2] { return v2 && v2->on(); };
    setup.quintar.buyVpn = [v2](int gb, qint64 price, QString id) { return buyVpnOnChain(v2, gb, price, std::move(id)); };
    setup.quintar.soulsNow = [me](qint64 balance) {
        if (me)
            me->soulsNow(balance);
    };
    setup.quintar.askSouls = [me] {
        if (me)
            me->askSouls();
    };
    new quorvel::Vpn(std::move(setup), core.wallet); // lives as long as the wallet
}

// The SDK spaces; their panes open each one's own room as its owner.
QCoro::Task<void> loadSdkSpaces(ClientCore &core, QString folder) {
    const std::weak_ptr<int> alive = core.alive();
    auto keep = std::make_shared<FileSdkKeep>(join(folder, "sdk-spaces.json"));
    if (!core.sdk)
        core.sdk = std::make_unique<SdkSpaces>();
    SdkSpaces &sdk = *core.sdk;
    sdk.useWayOut(core.tunnel);
    // Their rooms keep as many messages as the spaces' rooms do.
    sdk.useHistory(core.voice ? core.voice->history() : nullptr);
    auto loading = sdk.load(keep);
    co_await std::move(loading);
    if (alive.expired())
        throw UserError(QStringLiteral("The console stopped while it started."));
    if (!core.screens)
        core.screens = std::make_shared<HostedScreens>();
    core.screens->sdkRoom = [held = QPointer<SdkSpaces>(&sdk)](const SdkSpace &space) -> SpaceRoom * {
        return held ? spaceRoomOf(held->room(space.id)) : nullptr;
    };
}

// The world map's tile archive on the network's public site, unless the
// setting STELVANE_WORLD_TILES names another.
QString worldTilesAddress() {
    const QString given = qEnvironmentVariable("STELVANE_WORLD_TILES");
    return given.isEmpty() ? QStringLiteral("https://stelvane.net/map/world.pmtiles") : given;
}

quorvel::settings_screens::SettingsServices settingsOf(ClientCore &core, quorvel::shell::Keys *keys,
                                                       quorvel::settings_screens::Words *words) {
    // The relay choice is made before the settings take it; it starts
    // behind the first frame, with the other services.
    core.makeRelayChoice();
    quorvel::settings_screens::SettingsServices settings;
    settings.state = core.state;
    settings.keys = keys;
    settings.words = words;
    settings.net = core.net;
    settings.tunnel = core.tunnel;
    settings.lock = core.lock;
    settings.officials = core.officials.get();
    settings.autoRelay = core.autoRelay.get();
    settings.added = core.added.get();
    settings.fallback = core.fallback.get();
    if (!core.worldTiles)
        core.worldTiles = std::make_unique<quorvel::world_map::WorldTiles>(worldTilesAddress());
    settings.worldTiles = core.worldTiles.get();
    settings.circleRelays = core.circleRelays.get();
    settings.circles = core.circles;
    settings.wallet = core.wallet;
    settings.vpn = core.wallet ? core.wallet->findChild<quorvel::Vpn *>() : nullptr;
    settings.nameWatch = [names = &core.names, alive = core.alive()]() -> quorvel::NameWatch * {
        return alive.expired() ? nullptr : names->get();
    };
    settings.titleStrip = true;
    settings.files = consoleFiles(); // a look file to open
    // The one load of the effects' pictures, for every effect layer.
    settings.effectSprites = new quorvel::effects::EffectSpriteCache(quorvel::effects::EffectAssets::app(), qApp);
    settings.share = [phone = core.phone](QString subject, QString text) {
        if (!phone)
            return;
        auto sharing = phone->shareText(std::move(subject), std::move(text));
        Q_UNUSED(sharing);
    };
    return settings;
}

// The wallet plug-in's row on its page: which wallet is in use, opening the
// wallet's settings.
quorvel::settings_screens::PluginSlotRows walletRowOf(ClientCore &core) {
    quorvel::wallet_screens::WalletScreenServices ws;
    ws.wallet = core.wallet;
    ws.me = core.me;
    return [ws](const QString &plugin) -> QList<QWidget *> {
        if (plugin != QLatin1String("wallet") || !ws.wallet)
            return {};
        auto *row = new quorvel::wallet_screens::WalletSettingsRow(ws);
        row->setObjectName(QStringLiteral("wallet-settings-row"));
        return {row};
    };
}

// A network plug-in's page opens with its connection card; Telegram's and
// Signal's open their sign-in screens.
quorvel::settings_screens::NetworkCard networkCardOf(ClientCore &core) {
    return [inbox = QPointer<quorvel::Inbox>(core.inbox.get()), phone = QPointer<quorvel::Sms>(core.phone),
            carrier = QPointer<quorvel::Net>(core.net)](const QString &id) -> QWidget * {
        quorvel::InboxNetwork *network = inbox ? inbox->named(id) : nullptr;
        if (!network)
            return nullptr;
        auto shown = std::make_shared<QPointer<QWidget>>();
        QWidget *card = quorvel::inbox_screens::networkPluginCard(
            *network, [shown, net = QPointer<quorvel::InboxNetwork>(network), phone, carrier](QString) {
                if (*shown && net)
                    quorvel::inbox_screens::openSignIn(*shown, net, phone, carrier);
            });
        *shown = card;
        return card;
    };
}

// Settings › Plugins over the registry, the installed packs and the marketplace state.
quorvel::plugins_screens::MarketplaceInputs marketplaceOf(ClientCore &core) {
    quorvel::plugins_screens::PluginsPageInputs pluginsPage;
    pluginsPage.registry = core.plugins.get();
    pluginsPage.store = core.pluginStore.get();
    pluginsPage.installed = core.installedPlugins.get();
    pluginsPage.market = core.market.get();
    pluginsPage.state = core.state;
    pluginsPage.account = core.account;
    // Under "Its settings": the wallet's row, and a network plug-in's connection card.
    pluginsPage.slotRows = [wallet = walletRowOf(core), card = networkCardOf(core)](const QString &plugin) {
        if (plugin.startsWith(QLatin1String("net")))
            if (QWidget *connection = card(plugin.mid(3)))
                return QList<QWidget *>{connection};
        return wallet(plugin);
    };
    // A network signed in or signing in asks before it is turned off and signed out.
    pluginsPage.networkOff = [core = &core](QWidget *context, const quorvel::QuorvelPlugin &plugin) {
        const auto *net = dynamic_cast<const quorvel::NetworkPlugin *>(&plugin);
        QPointer<quorvel::Inbox> inbox = core->inbox.get();
        quorvel::InboxNetwork *network = net && inbox ? inbox->named(net->networkId()) : nullptr;
        if (!network || (network->state() != quorvel::InboxState::ready &&
                         network->state() != quorvel::InboxState::signingIn))
            return false;
        auto asking = quorvel::inbox_screens::turnOffNetwork(context, inbox, network, nullptr);
        Q_UNUSED(asking);
        return true;
    };
    quorvel::plugins_screens::MarketplaceInputs marketplace;
    marketplace.page = pluginsPage;
    // Sealed people reports open inside the phone link's key holder.
    marketplace.reviewerKeys = [phone = QPointer<quorvel::Sms>(core.phone),
                                marketState = QPointer<quorvel::market::MarketState>(core.market.get())]()
        -> QCoro::Task<std::shared_ptr<quorvel::market::SealOpener>> {
        const auto signer = marketState ? marketState->api().signer() : nullptr;
        if (!phone || !signer)
            throw std::runtime_error("this device holds no identity");
        co_return std::make_shared<quorvel::market::LinkSealOpener>(phone->calls(), signer->publicKey());
    };
    return marketplace;
}

// Settings › Developer: plug-ins in development, from a file, the clipboard or a link.
quorvel::plugins_screens::DeveloperInputs developerOf(ClientCore &core,
                                                      const quorvel::plugins_screens::MarketplaceInputs &marketplace) {
    quorvel::plugins_screens::DeveloperInputs developer;
    developer.market = marketplace;
    developer.openDocs = [phone = QPointer<quorvel::Sms>(core.phone)](QString topic) {
        if (phone)
            quorvel::kit::common::openDocs(*phone, topic);
    };
    developer.pickFile = []() -> QCoro::Task<std::optional<QByteArray>> {
        const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Load a plugin from a file"), {},
                                                          QStringLiteral("Stelvane plugins (*.stelvaneplugin)"));
        if (path.isEmpty())
            co_return std::nullopt;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw stelvane::UserError(file.errorString());
        co_return file.readAll();
    };
    return developer;
}

// The network's own key signs the account's identity statements.
quorvel::StatementKeyOf statementKeyOf(QPointer<quorvel::Net> net) {
    return [net]() -> std::optional<quorvel::StatementKey> {
        const std::shared_ptr<stelvane::crypto::NetSigner> signer = net ? net->signer() : nullptr;
        if (!signer)
            return std::nullopt;
        return quorvel::StatementKey{signer->publicKey(),
                                     [signer](QByteArray bytes) { return signer->sign(std::move(bytes)); }};
    };
}

// Voice and video, the profile's look, Google Messages, Plugins, Developer,
// then the pages of the plug-ins that have one.
void contributeSections(quorvel::settings_screens::SettingsServices &settings, ClientCore &core,
                        const quorvel::plugins_screens::MarketplaceInputs &marketplace) {
    settings.contributed = [plugins = core.plugins.get(), store = core.pluginStore.get(), marketplace,
                            developer = developerOf(core, marketplace), networkCard = networkCardOf(core),
                            voice = QPointer<quorvel::Voice>(core.voice), state = QPointer<quorvel::AppState>(core.state),
                            net = QPointer<quorvel::Net>(core.net),
                            wearing = quorvel::faces::WearPorts{core.me, core.buddies, core.voice},
                            phone = QPointer<quorvel::Sms>(core.phone),
                            account = QPointer<quorvel::Account>(core.account), wallet = walletRowOf(core)] {
        QList<quorvel::settings_screens::SettingsSection> all{voiceSection(voice, state, net),
                                                              profileSection(wearing, phone, account, statementKeyOf(net)),
                                                              googleMessagesSection(phone)};
        all += quorvel::plugins_screens::pluginsSection(marketplace);
        all += quorvel::plugins_screens::developerSection(developer);
        all += quorvel::settings_screens::pluginSections(plugins, store, networkCard, wallet);
        return all;
    };
}

// The Quintar guide on the core's profile, wallet and the relay's bridge.
// The feedback drawer over the place pressed, signed by the device and sent
// to the relay in use (the network's own when that one has no feedback).
std::function<void(QWidget *)> feedbackOf(ClientCore &core) {
    const QPointer<quorvel::Me> me(core.me);
    const QPointer<quorvel::Net> net(core.net);
    const std::weak_ptr<int> alive = core.alive();
    return [me, net, alive, &core](QWidget *context) {
        quorvel::feedback::FeedbackWays ways;
        ways.username = me ? me->username() : std::nullopt;
        ways.send = [net, alive, &core](quorvel::feedback::FeedbackReport report) -> QCoro::Task<QString> {
            if (!net || alive.expired())
                throw stelvane::UserError(QStringLiteral("The relay server did not answer."));
            const std::shared_ptr<stelvane::crypto::NetSigner> signer = net->signer();
            quorvel::feedback::FeedbackRoute route{signer.get(), net->hubUrl(), quorvel::Net::homeHub()};
            auto sending = quorvel::feedback::sendFeedbackLive(std::move(report), route, core.analytics);
            co_return co_await std::move(sending);
        };
        quorvel::feedback::FeedbackButton::open(context, ways);
    };
}

// The Settings pane of the user's own profile, in the shell above context.
void openSettingsMe(QWidget *context) {
    if (quorvel::shell::AppShellState *shell = quorvel::shell::AppShell::maybeOf(context))
        shell->settings(QStringLiteral("me"), std::nullopt);
}

// The on-chain Quintar card following the profile's record; none without one.
QWidget *chainQuintarCardOf(QPointer<quorvel::Me> me, QPointer<quorvel::quintar::QuintarV2> v2) {
    const std::optional<quorvel::ChainQuintar> record = me ? me->chain() : std::nullopt;
    if (!record)
        return nullptr;
    auto *card = new quorvel::wallet_screens::ChainQuintarCard(*record, v2);
    // The record as the profile hears it anew (after a link, a spend).
    QObject::connect(me, &quorvel::Me::changed, card, [me, card] {
        if (const std::optional<quorvel::ChainQuintar> now = me ? me->chain() : std::nullopt)
            card->setRecord(*now);
    });
    return card;
}

quorvel::quintar_guide::GuideServices guideOf(ClientCore &core) {
    const QPointer<quorvel::Me> me(core.me);
    const QPointer<quorvel::Net> net(core.net);
    const QPointer<quorvel::wallet::Wallet> wallet(core.wallet);
    const QPointer<quorvel::Sms> phone(core.phone);
    quorvel::quintar_guide::GuideServices g;
    g.referral = quorvel::referral_page::ReferralServices::of(me).read;
    g.ownAddress = [wallet]() -> QCoro::Task<std::optional<QString>> {
        if (!wallet)
            co_return std::nullopt;
        auto loading = wallet->load();
        co_await std::move(loading);
        if (!wallet || !wallet->own())
            co_return std::nullopt;
        co_return wallet->own()->address();
    };
    g.standing = [net]() -> QCoro::Task<quorvel::QuintarStanding> {
        if (!net)
            throw stelvane::UserError(QStringLiteral("The relay server did not answer."));
        auto api = std::make_shared<quorvel::QuintarBridgeApi>(quorvel::QuintarBridgeApi::live(*net));
        auto asking = api->standing();
        co_return co_await std::move(asking);
    };
    g.link = [net, wallet](QString address) -> QCoro::Task<qint64> {
        if (!net || !wallet)
            throw stelvane::UserError(QStringLiteral("The relay server did not answer."));
        auto api = std::make_shared<quorvel::QuintarBridgeApi>(quorvel::QuintarBridgeApi::live(*net));
        auto linking = api->link(std::move(address), [wallet](QString text) -> QCoro::Task<QString> {
            if (!wallet)
                throw stelvane::UserError(QStringLiteral("The relay server did not answer."));
            auto signing = wallet->signText(std::move(text));
            co_return co_await std::move(signing);
        });
        co_return co_await std::move(linking);
    };
    g.chain = [me]() -> std::optional<quorvel::ChainQuintar> { return me ? me->chain() : std::nullopt; };
    g.openLink = [phone](const QString &url) {
        if (!phone)
            return;
        auto opening = phone->openLink(url);
        Q_UNUSED(opening);
    };
    g.referralPage = [me]() -> QWidget * {
        return quorvel::referral_page::referralPage(quorvel::referral_page::ReferralServices::of(me));
    };
    const QPointer<quorvel::quintar::QuintarV2> v2(core.quintarV2);
    const quorvel::quintar::QuintarChain chain = v2 ? v2->onChain() : quorvel::quintar::QuintarChain::testnet();
    g.explorerName = chain.explorerName;
    g.tokenPage = [chain] { return chain.tokenPage(); };
    g.holdingsPage = [chain](const QString &address) { return chain.holdingsPage(address); };
    quorvel::quintar_move::MoveServices move;
    move.wallet = core.wallet;
    move.api = bridgeOf(core);
    move.onChain = [me] { return me && me->chain().has_value(); };
    move.openLink = g.openLink;
    g.withdrawPage = [move]() -> QWidget * { return quorvel::quintar_move::quintarMovePage(move, false); };
    g.walletPage = [wallet, me]() -> QWidget * {
        quorvel::wallet_screens::WalletScreenServices ws;
        ws.wallet = wallet;
        ws.me = me;
        return quorvel::wallet_screens::walletScreenPage(ws);
    };
    return g;
}

// The shop and the Quintar screens on the core's profile: purchases through
// the profile, samples drawn as the cosmetics screens draw them, wearing
// told to friends and spaces.
void useShopAndQuintar(ClientServices &services, ClientCore &core) {
    const QPointer<quorvel::Me> me(core.me);
    services.shop = quorvel::shop_page::ShopServices::of(me);
    // On chain the account's own wallet pays; else the relay's balance.
    services.shop.buy = [v2 = QPointer<quorvel::quintar::QuintarV2>(core.quintarV2),
                         me](QString item, qint64 price) -> QCoro::Task<bool> {
        auto buying = quorvel::quintar::quintar_v2::buyWithQuintar(v2, me, std::move(item), price);
        const quorvel::quintar::QuintarSpent spent = co_await std::move(buying);
        co_return spent.state == QLatin1String("done");
    };
    const quorvel::faces::WearPorts ports{core.me, core.buddies, core.voice};
    services.shop.wear = [ports](const quorvel::Cosmetics &worn) { quorvel::faces::wear(ports, worn); };
    services.shop.look = [me](const quorvel::Cosmetic &item, bool large) -> QWidget * {
        if (!me)
            return nullptr;
        return new quorvel::faces::ShopLook(item, large, quorvel::faces::ShopViewer::of(*me));
    };
    services.shop.levelLook = [me](const quorvel::Cosmetic &item, const QString &wornId) -> QWidget * {
        if (!me)
            return nullptr;
        return new quorvel::faces::LevelLook(item, wornId, quorvel::faces::ShopViewer::of(*me));
    };
    quorvel::souls::SoulsServices &souls = services.souls;
    souls.me = me;
    souls.badgeName = [](const QString &id) -> std::optional<QString> {
        const std::optional<quorvel::faces::SpecialBadge> badge = quorvel::faces::specialBadge(id);
        return badge ? std::optional<QString>(badge->title) : std::nullopt;
    };
    const QPointer<quorvel::Net> net(core.net);
    souls.relay = [net] { return net ? net->hubUrl() : QString(); };
    souls.defaultRelay = [] { return quorvel::Net::homeHub(); };
    souls.referral = [me]() -> QWidget * {
        return quorvel::referral_page::referralPage(quorvel::referral_page::ReferralServices::of(me));
    };
    souls.guide = [guide = guideOf(core)](QWidget *context) { quorvel::quintar_guide::showQuintarGuide(context, guide); };
    souls.feedback = feedbackOf(core);
    souls.openMe = openSettingsMe;
    souls.chainCard = [me, v2 = QPointer<quorvel::quintar::QuintarV2>(core.quintarV2)](const quorvel::ChainQuintar &) {
        return chainQuintarCardOf(me, v2);
    };
}

// What the client's screens read. The console has no update source: the
// notice stays idle and no update shows. Usage is counted into a queue that
// nothing sends.
ClientServices clientServicesOf(ClientCore &core, quorvel::effects::EffectSpriteCache *effectSprites) {
    const std::weak_ptr<int> alive = core.alive();
    ClientServices services;
    services.updates = new quorvel::updates::UpdateNotice(nullptr, qApp);
    auto *counted = new quorvel::QuietAnalytics;
    QObject::connect(qApp, &QObject::destroyed, [counted] { delete counted; });
    services.analytics = counted;
    core.analytics = counted;
    core.reachProcessServices();
    services.lock = core.lock;
    services.circles = core.circles;
    // The spaces' files store is made at its own step, behind the window;
    // full-size circle pictures come over it.
    services.files = [alive, &core]() -> quorvel::FilesStore * {
        return alive.expired() ? nullptr : core.files.get();
    };
    services.circleFulls = new quorvel::CircleFulls(services.files, qApp);
    // A friend chat's pictures and files go up into the user's space for
    // that friend; a friend's card brings them from theirs and opens them.
    services.friendFiles = friendFilesOf(core);
    services.openFile = [alive, &core](QWidget *context, quorvel::FilesChannel space, quorvel::SpaceFile file) {
        if (!alive.expired())
            quorvel::openSpaceFile(context, std::move(space), std::move(file), filesScreensOf(core, core.state), true);
    };
    services.phone = core.phone;
    services.snoozed = core.snoozed;
    services.summaries = core.summaries;
    // The core's spaces service, for the list's space rows.
    services.voice = core.voice;
    services.seen = core.seen;
    services.devices = [alive, &core]() -> quorvel::FriendDevices * {
        return alive.expired() ? nullptr : core.devices.data();
    };
    services.moves = core.moves;
    services.scheduled = core.scheduled;
    services.pictureFolder = core.folder + QStringLiteral("/pasted");
    services.partFolder = core.folder + QStringLiteral("/parts");
    // The players of the window and of the chats' voice messages share the
    // core's engines.
    services.videos = core.videos;
    services.monad = core.monad;
    services.recordings = recordingServicesOf(core);
    services.inbox = core.inbox.get();
    services.humanCheck = core.humanCheck.get();
    services.effectSprites = effectSprites;
    core.makeCallAddons();
    services.sounds = core.sounds.get();
    services.addons.soundboard = core.soundboard.get();
    services.addons.watch = core.watch.get();
    services.addons.voiceChanger = core.voiceChanger.get();
    services.addons.liveChanger = core.liveChanger.get();
    services.addons.music = core.music.get();
    // The performance strip follows the "performance" plug-in with its own sampler.
    services.plugins = core.plugins.get();
    services.shown = core.shown.get();
    services.pluginStore = core.pluginStore.get();
    services.usage = new quorvel::AppUsage(qApp);
    // Who types where: the spaces' register, told of friends' and members' signs too.
    if (core.voice)
        services.typing = &core.voice->typing();
    // Presence, merged from the relay's reports and the inbox's networks.
    if (core.buddies && core.friends && core.inbox)
        services.presence = new quorvel::chat_helpers::Presence(
            quorvel::chat_helpers::Presence::of(*core.net, *core.buddies, *core.friends, *core.inbox), qApp);
    services.handoff = std::make_shared<quorvel::ComposerHandoff>();
    services.emoji = core.emoji;
    useComposerTabs(services, core.state, feedbackOf(core), qApp);
    services.stickers = core.stickers;
    services.stickerFolder = core.folder + QStringLiteral("/cache/stickers");
    services.notes = core.notes;
    // Reports of messages go sealed to the marketplace's reviewers, signed by the user.
    services.sendReport = reportSenderOf(core);
    useShopAndQuintar(services, core);
    return services;
}

// The contacts list's invite card, on the profile and the network.
std::function<QWidget *()> inviteCardOf(ClientCore &core) {
    return [me = QPointer<quorvel::Me>(core.me), net = QPointer<quorvel::Net>(core.net)]() -> QWidget * {
        quorvel::referral_page::InviteCardServices s;
        s.read = quorvel::referral_page::ReferralServices::of(me).read;
        s.username = [me]() -> std::optional<QString> { return me ? me->username() : std::nullopt; };
        s.ownId = [net]() -> std::optional<QString> {
            return net ? std::optional<QString>(net->deviceId()) : std::nullopt;
        };
        s.relayHost = [net]() -> std::optional<QString> {
            return net ? quorvel::relay_choice::relayHostForLinks(net->hubUrl()) : std::nullopt;
        };
        s.openReferral = [me](QWidget *context) {
            quorvel::kit::common::push(context, quorvel::referral_page::referralPage(
                                                    quorvel::referral_page::ReferralServices::of(me)));
        };
        return new quorvel::referral_page::InviteCodeCard(std::move(s));
    };
}

// The people screens on the core's friend list, texts, groups and profile.
quorvel::PeopleServices peopleOf(ClientCore &core, quorvel::Typing *typing) {
    quorvel::PeopleServices people;
    people.buddies = core.buddies;
    people.friends = core.friends;
    // The groups, on the console's network; the start of the services finds them made.
    if (!core.groups)
        core.groups = quorvel::appGroups(*core.net, core.friends, core.buddies, qApp);
    people.groups = core.groups;
    if (typing)
        quorvel::feedTyping(*typing, core.friends, core.groups);
    people.phone = core.phone;
    people.state = core.state;
    people.useMe(*core.me);
    people.inviteCard = inviteCardOf(core);
    // The invite sheet signs with the profile's name, texts through the
    // phone link and leaves waiting invites on the relay.
    people.circles = core.circles;
    people.relayHost = [net = QPointer<quorvel::Net>(core.net)]() -> std::optional<QString> {
        return net ? quorvel::relay_choice::relayHostForLinks(net->hubUrl()) : std::nullopt;
    };
    people.textInvites = [phone = QPointer<quorvel::Sms>(core.phone), me = QPointer<quorvel::Me>(core.me),
                          net = QPointer<quorvel::Net>(core.net)] {
        return quorvel::TextInvites::standardOps(phone, me, net);
    };
    return people;
}

// The call's plug-in entries and lines, on the core's registry and settings.
void useCallPlugins(ClientHost &host, ClientCore &core) {
    quorvel::CallPluginsDeps plugins;
    plugins.registry = core.plugins.get();
    plugins.store = core.pluginStore.get();
    plugins.voice = core.voice;
    // The circles may start after this; the core outlives its screens.
    plugins.circleOn = [core = &core](const quorvel::VoiceChannel &channel,
                                      const QString &plugin) -> std::optional<bool> {
        return core->circles ? core->circles->pluginOnIn(channel, plugin) : std::nullopt;
    };
    plugins.openLink = [](QString url) -> QCoro::Task<void> {
        auto opening = openInBrowser(std::move(url));
        co_await std::move(opening);
    };
    host.useVoice(core.voice, core.buddies, std::move(plugins));
}

// The wallet place on the process's wallet and profile.
quorvel::wallet_screens::WalletHomeServices walletHomeOf(ClientCore &core) {
    quorvel::wallet_screens::WalletHomeServices wallet;
    wallet.wallet = core.wallet;
    if (QPointer<quorvel::Sms> phone = core.phone)
        wallet.openLink = [phone](QString url) {
            if (!phone)
                return;
            auto opening = phone->openLink(std::move(url));
            Q_UNUSED(opening);
        };
    if (QPointer<quorvel::Me> me = core.me) {
        wallet.quintar = [me]() -> std::optional<qint64> {
            return me ? std::optional<qint64>(me->souls()) : std::nullopt;
        };
        wallet.quintarOnChain = [me] { return me && me->chain().has_value(); };
        wallet.referral = [me]() -> QWidget * {
            return quorvel::referral_page::referralPage(quorvel::referral_page::ReferralServices::of(me));
        };
    }
    wallet.postBalances = [circles = core.circles, voice = QPointer<quorvel::Voice>(core.voice),
                           w = core.wallet]() -> QWidget * {
        quorvel::circle_settings::CircleSettingsServices cs;
        cs.circles = circles;
        cs.voice = voice;
        cs.siteHost = QUrl(quorvel::siteOrigin()).host();
        quorvel::circle_paid::useWallet(cs, w);
        return new quorvel::PostBalancesSection(std::move(cs));
    };
    // Quintar between the app and the own wallet, on the relay in use's bridge.
    quorvel::quintar_move::MoveServices move;
    move.wallet = core.wallet;
    move.api = bridgeOf(core);
    move.onChain = [me = QPointer<quorvel::Me>(core.me)] { return me && me->chain().has_value(); };
    move.openLink = wallet.openLink;
    wallet.moveQuintar = [move](bool deposit) -> QWidget * { return quorvel::quintar_move::quintarMovePage(move, deposit); };
    wallet.chainCard = [me = QPointer<quorvel::Me>(core.me), v2 = QPointer<quorvel::quintar::QuintarV2>(core.quintarV2)] {
        return chainQuintarCardOf(me, v2);
    };
    wallet.chainRecord = [me = QPointer<quorvel::Me>(core.me)] { return me ? me->chain() : std::nullopt; };
    wallet.locked = [me = QPointer<quorvel::Me>(core.me)] { return me ? me->locked() : std::nullopt; };
    wallet.quintarChain = [v2 = QPointer<quorvel::quintar::QuintarV2>(core.quintarV2)] {
        return v2 ? v2->onChain() : quorvel::quintar::QuintarChain::testnet();
    };
    wallet.feedback = feedbackOf(core);
    wallet.openMe = openSettingsMe;
    wallet.guide = [guide = guideOf(core)](QWidget *context) { quorvel::quintar_guide::showQuintarGuide(context, guide); };
    quorvel::wallet_screens::WalletScreenServices ws;
    ws.wallet = core.wallet;
    ws.moveQuintar = wallet.moveQuintar;
    ws.me = core.me;
    ws.openLink = wallet.openLink;
    ws.postBalances = wallet.postBalances;
    wallet.settings = [ws]() -> QWidget * { return new quorvel::wallet_screens::WalletScreen(ws, true); };
    wallet.settingsPage = [ws]() -> QWidget * { return quorvel::wallet_screens::walletScreenPage(ws); };
    // The send and request screens, pushed over the place that asks.
    quorvel::wallet_send::CoinsServices coins;
    coins.wallet = core.wallet;
    coins.book = core.walletBook;
    coins.store = core.state;
    coins.settingsPage = wallet.settingsPage;
    wallet.sendCoins = [coins](QWidget *context, quorvel::wallet_cards::WalletFriend buddy) {
        quorvel::wallet_send::openSendCoins(context, coins, std::move(buddy));
    };
    wallet.requestCoins = [coins](QWidget *context, quorvel::wallet_cards::WalletFriend buddy) {
        quorvel::wallet_request::openRequestCoins(context, coins, std::move(buddy));
    };
    wallet.buddies = core.buddies;
    wallet.book = core.walletBook;
    wallet.store = core.state;
    wallet.ownNetwork = [phone = core.phone] { return phone && phone->ownNetwork(); };
    wallet.sendText = [friends = core.friends](QString address, QString text) -> QCoro::Task<bool> {
        if (!friends)
            co_return false;
        auto sending = friends->sendText(std::move(address), std::move(text));
        const bool sent = co_await std::move(sending);
        co_return sent;
    };
    return wallet;
}

// The chats' wallet cards and panel: one payments checker for the client.
std::shared_ptr<quorvel::wallet_cards::ChatWallet> chatWalletOf(ClientCore &core,
                                                               const quorvel::wallet_screens::WalletHomeServices &home) {
    auto chat = std::make_shared<quorvel::wallet_cards::ChatWallet>();
    chat->wallet = core.wallet;
    if (core.wallet) {
        auto *payments = new quorvel::wallet::Payments;
        payments->setParent(core.wallet); // lives as long as the wallet
        payments->attach(core.state);
        chat->payments = payments;
    }
    chat->book = core.walletBook;
    chat->store = core.state;
    chat->openLink = home.openLink;
    // The Quintar cards and the send Quintar page.
    chat->receipts = core.soulsReceipts;
    chat->ownId = [net = QPointer<quorvel::Net>(core.net)] { return net ? net->me().value_or(QString()) : QString(); };
    chat->askSouls = [me = QPointer<quorvel::Me>(core.me)] {
        if (me)
            me->askSouls();
    };
    chat->sendQuintar = [souls = quorvel::souls_send::SoulsSendServices::of(
                             core.me,
                             [net = QPointer<quorvel::Net>(core.net)] {
                                 return net ? quorvel::SoulsApi::live(*net) : quorvel::SoulsApi(QString(), nullptr);
                             },
                             core.soulsReceipts, core.quintarV2),
                         buddies = QPointer<quorvel::Buddies>(core.buddies)](QWidget *context,
                                                                            quorvel::wallet_cards::WalletFriend buddy) {
        const QString id = buddy.id;
        // Quintar goes only to friends on the user's relay.
        if (const std::optional<quorvel::Buddy> b = buddies ? buddies->byId(id) : std::nullopt; b && buddies->beyond(*b)) {
            quorvel::kit::common::toast(context, buddy.name + QStringLiteral(" is on another relay. Quintar can only be "
                                                                             "sent to friends on yours."));
            return;
        }
        // The friend's wallet on Monad testnet as their own app announced it.
        auto theirs = [buddies, id]() -> std::optional<QString> {
            return buddies ? buddies->walletOf(id, 10143) : std::nullopt;
        };
        quorvel::kit::common::push(context, quorvel::souls_send::sendSoulsPage(souls, std::move(buddy), theirs));
    };
    chat->settingsPage = home.settingsPage;
    chat->ownNetwork = [phone = core.phone] { return phone && phone->ownNetwork(); };
    // The core outlives its screens.
    chat->walletOn = [registry = core.plugins.get(), store = core.pluginStore.get()] {
        if (!registry || !store)
            return false;
        for (const auto &plugin : registry->plugins())
            if (plugin && plugin->id() == QLatin1String("wallet"))
                return registry->isOn(*plugin, *store);
        return false;
    };
    return chat;
}

// The blend flow, made once: a space opens its own page (with the blend
// strip) from the circle screens, which invite circles into blends, and
// a blend link in a conversation opens its offer.
quorvel::blend_invite::BlendServices useBlends(ClientHost &host, ClientCore &core) {
    quorvel::blend_invite::BlendServices blends;
    blends.circles = core.circles;
    blends.buddies = core.buddies;
    blends.share = [phone = core.phone](QString subject, QString text) {
        return shareOn(phone, std::move(subject), std::move(text));
    };
    blends.kit = quorvel::hangout_screen::spaceKit(spaceServicesOf(core));
    quorvel::circle_invite_card::RelayHere relay;
    relay.hubUrl = [net = QPointer<quorvel::Net>(core.net)] { return net ? net->hubUrl() : quorvel::Net::homeHub(); };
    relay.isHere = [net = QPointer<quorvel::Net>(core.net)](const QString &host) {
        return net && net->homes() && net->homes()->isHere(host);
    };
    host.useBlends(spaceServicesOf(core), blends, std::move(relay));
    return blends;
}

// My files on the files store the services' start makes.
void useFiles(ClientHost &host, ClientCore &core) {
    host.useFiles(
        [alive = core.alive(), state = QPointer<AppState>(core.state), &core]() {
            if (alive.expired())
                return quorvel::FilesScreenServices{};
            return filesScreensOf(core, state);
        },
        [me = core.me]() -> QCoro::Task<std::optional<QByteArray>> {
            if (!me)
                co_return std::nullopt;
            auto t = me->mineKey();
            co_return co_await std::move(t);
        });
}

// The circle pane's Settings tab: the circle's settings page, embedded.
void hostCircleSettings(ClientCore &core, const quorvel::blend_invite::BlendServices &blends) {
    if (!core.screens)
        core.screens = std::make_shared<HostedScreens>();
    core.screens->circles = core.circles;
    core.screens->circleSettings = [circles = core.circles, voice = QPointer<quorvel::Voice>(core.voice),
                                    wallet = core.wallet, phone = core.phone,
                                    files = QPointer<quorvel::FilesStore>(core.files.get()),
                                    alive = core.alive(), blends, &core](const QString &seed) -> QWidget * {
        quorvel::circle_settings::CircleSettingsServices s;
        s.circles = circles;
        s.voice = voice;
        s.plugins = core.plugins.get();
        // The Claude and Notion plug-ins' sections, once the answerer is made.
        s.pluginSections = [alive, &core, circles](const quorvel::Circle &circle, bool mayChange) -> QList<QWidget *> {
            if (alive.expired() || !core.claudeHost || !circles)
                return {};
            const auto assistant = quorvel::CircleAssistantServices::of(*core.claudeHost, *circles, core.notionCircle.get(),
                                                                        core.claudeFixer.get());
            return {new quorvel::ClaudeCircleSection(assistant, circle, mayChange),
                    new quorvel::NotionCircleSection(assistant, circle, mayChange)};
        };
        const auto pictures = quorvel::circle_picture::PictureOps::of(phone, files, circles);
        s.choosePicture = [pictures](QWidget *context, const quorvel::Circle &circle) {
            quorvel::circle_picture::chooseCirclePicture(context, pictures, circle);
        };
        s.chooseBanner = [pictures](QWidget *context, const quorvel::Circle &circle) {
            quorvel::circle_picture::chooseCircleBanner(context, pictures, circle);
        };
        s.siteHost = QUrl(quorvel::siteOrigin()).host();
        quorvel::circle_paid::useWallet(s, wallet);
        s.blend = blends;
        return new quorvel::CircleSettingsPage(seed, std::move(s), quorvel::circle_settings::Section::overview, true);
    };
}

// Calls its step once, when the window has painted its first frame (or
// after a short bound, should none come), so the step holds no frame up.
class FirstFrameStep : public QObject {
public:
    FirstFrameStep(QWidget *window, std::function<void()> step) : QObject(window), _step(std::move(step)) {
        // Any of the window's widgets: an opaque child may cover it whole.
        qApp->installEventFilter(this);
        QTimer::singleShot(kFirstFrameBoundMs, this, [this] { take(); });
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget *>(o)->window() == parent())
            QTimer::singleShot(0, this, [this] { take(); }); // once the frame is out
        return false;
    }

private:
    static constexpr int kFirstFrameBoundMs = 250;

    void take() {
        if (!_step)
            return;
        const std::function<void()> step = std::move(_step);
        _step = nullptr;
        qApp->removeEventFilter(this);
        deleteLater();
        step();
    }

    std::function<void()> _step;
};

void afterFirstFrame(QWidget *window, std::function<void()> step) {
    if (window)
        new FirstFrameStep(window, std::move(step));
    else
        QTimer::singleShot(0, qApp, std::move(step));
}

// The user's keys, read from the settings and following them.
quorvel::shell::Keys *loadedKeys(AppState *state) {
    auto *keys = new quorvel::shell::Keys(qApp);
    keys->attach(state);
    keys->load();
    return keys;
}

// The app lock, loaded before any screen reads it; a device wiped since keeps none.
QCoro::Task<void> startLock(ClientCore &core, AppState *state) {
    core.lock = new quorvel::AppLock(quorvel::SecretLockStore::phoneLink(*core.phone), {}, qApp);
    quorvel::AppMeStore lockSettings(*state);
    auto starting = core.lock->start(&lockSettings, core.phone->standalone());
    co_await std::move(starting);
}

} // namespace

QCoro::Task<void> adminMain(QPointer<QWidget> window, QStringList args, ClientCore &core) {
    Q_UNUSED(args); // the console takes no arguments
    const std::weak_ptr<int> alive = core.alive();
    // 1. The UI binding.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw UserError(QStringLiteral("The console needs its window system."));

    // 2-3. The admin data folder and the client's places under it.
    const QString folder = adminFolder();
    core.folder = folder;
    core.places = quorvel::Places{join(folder, "kept"), folder};
    // The console's own network and way out.
    if (!core.net)
        core.makeNet();
    if (!core.tunnel)
        core.makeTunnel();
    // It holds keys and messages: only the user may enter.
    if (folder.isEmpty() || !durable::ensureOwnerOnlyDir(folder))
        throw UserError(QStringLiteral("Can't make the data folder %1.").arg(folder));
    makeFolderSync(core, folder);

    // 5-7. The phone link, answered in-process.
    auto linking = makePhoneLink(core, window, folder);
    const std::shared_ptr<quorvel::StandaloneCalls> calls = co_await std::move(linking);
    auto *seen = new quorvel::AppSeen(qApp);
    seen->follow();
    core.seen = seen;

    // 9. The settings.
    auto *state = new AppState(*core.phone, qApp);
    core.state = state;
    co_await state->load();
    if (alive.expired())
        throw UserError(QStringLiteral("The console stopped while it started."));
    // The plug-ins, over the settings, before any screen asks them.
    core.makePlugins();
    // The recordings' scribe.
    core.makeScribe();
    // The inbox over them; the networks the user turned on start behind the
    // window, each on its own (a helper may take its time to answer).
    core.makeInbox();
    core.inbox->startSwitchedOn();
    makeTimed(core);
    makeNotes(core, calls);
    auto locking = startLock(core, state);
    co_await std::move(locking);
    if (alive.expired())
        throw UserError(QStringLiteral("The console stopped while it started."));
    makeWallet(core);
    makeVpn(core);

    // 13. The SDK spaces.
    auto loadingSdk = loadSdkSpaces(core, folder);
    co_await std::move(loadingSdk);

    // 14-15. The stored way out, the console's root view, then the services.
    auto wayOut = core.tunnel->useForApp(state);
    co_await std::move(wayOut);
    // 8. The window shows once the root is in it and laid out, so its first
    // frame is the console's; the services start behind it.
    if (!window)
        throw UserError(QStringLiteral("The console's window is gone."));
    // The client's window, opened from the console, with the user's keys.
    auto *keys = loadedKeys(state);
    // The interface's words follow the language setting; the design system
    // looks its texts up through them.
    auto *words = new quorvel::settings_screens::Words(quorvel::settings_screens::Words::defaultReader(), std::nullopt, qApp);
    words->install();
    auto following = words->follow(state);
    co_await std::move(following);
    quorvel::settings_screens::SettingsServices settings = settingsOf(core, keys, words);
    const quorvel::plugins_screens::MarketplaceInputs marketplace = marketplaceOf(core);
    contributeSections(settings, core, marketplace);
    ClientServices services = clientServicesOf(core, settings.effectSprites);
    if (!window)
        throw UserError(QStringLiteral("The console's window is gone."));
    auto *host = new ClientHost(std::move(settings), qApp, services);
    core.client = host;
    host->useMarketplace(marketplace);
    host->usePeople(peopleOf(core, services.typing));
    // The space menus' "Invite people" opens the people screens' sheet.
    core.spaceInvite = host->spaceInvite();
    useCallPlugins(*host, core);
    quorvel::wallet_screens::WalletHomeServices wallet = walletHomeOf(core);
    host->useChatWallet(chatWalletOf(core, wallet));
    host->useWallet(std::move(wallet));
    const quorvel::blend_invite::BlendServices blends = useBlends(*host, core);
    useFiles(*host, core);
    hostCircleSettings(core, blends);
    // The home reads the circles the core holds and hosts the screens above.
    openAdminWindow(window, state, AdminHomeServices{adminSourcesOf(*core.circles), core.screens, core.me, core.account, core.sdk.get()}, host);
    tellSetAsideRelay(window, state, *core.net);
    // After the first frame: the services start behind the shown console.
    QPointer<AppState> started(state);
    afterFirstFrame(window, [started, alive, &core] {
        if (started && !alive.expired())
            startAdmin(core);
    });
}

void hostSpaceTabs(HostedScreens &screens, quorvel::Voice &voice, quorvel::hangout_screen::SpaceServices spaces) {
    screens.holds = std::make_shared<VoiceHolds>(voice);
    screens.chat = [spaces](SpaceRoom *room) -> QWidget * {
        auto *held = qobject_cast<VoiceSpaceRoom *>(room);
        return held && held->hangout() ? new quorvel::hangout_screen::HangoutChat(spaces, held->hangout(), 0) : nullptr;
    };
    screens.roles = [spaces](SpaceRoom *room, bool spaceSettings) -> QWidget * {
        auto *held = qobject_cast<VoiceSpaceRoom *>(room);
        return held && held->hangout()
                   ? new quorvel::hangout_screen::RolesScreen(
                         spaces, held->hangout(), spaceSettings,
                         spaceSettings ? quorvel::hangout_screen::settingsHooksOf(spaces)
                                       : quorvel::hangout_screen::RolesHooks{})
                   : nullptr;
    };
    screens.automod = [](SpaceRoom *room) -> QWidget * {
        auto *held = qobject_cast<VoiceSpaceRoom *>(room);
        return held && held->hangout() ? new quorvel::hangout_screen::SpaceAutomodScreen(held->hangout()) : nullptr;
    };
}

} // namespace stelvane::admin
