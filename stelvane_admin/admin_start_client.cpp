#include "stelvane_admin/handover_pages.h"
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/admin_start.h"

#include "quorvel_messaging/looks/sounds.h"
#include "quorvel_messaging/calls/screen_sound.h"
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
#include "quorvel_messaging/market/plugin_file.h"
#include "quorvel_messaging/account/recovery.h"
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
#include "quorvel_messaging/friends/strangers.h"
#include "quorvel_messaging/circles/circles_account.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/friends/typing_feed.h"
#include "quorvel_messaging/friends/kept_friends.h"
#include "quorvel_screens/inbox/online_in_stelvane.h"
#include "quorvel_messaging/net/homes.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_relays.h"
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
#include "quorvel_screens/wallet/wallet_words.h"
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
#include "quorvel_screens/call_addons/soundboard_screen.h"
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
#include "stelvane_base/web/http_client.h"
#include "stelvane_view/navigator.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/platform.h"
#include "stelvane_base/user_error.h"

#include <QTimer>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QUrl>

namespace stelvane::admin {
namespace startup {

using quorvel::AppState;

// The user's keys, read from the settings and following them.
quorvel::shell::Keys *loadedKeys(AppState *state) {
    auto *keys = new quorvel::shell::Keys(qApp);
    keys->attach(state);
    keys->load();
    return keys;
}

// The interface's words follow the language setting; the design system
// looks its texts up through them.
QCoro::Task<quorvel::settings_screens::Words *> followWords(ClientCore &core) {
    auto *words = new quorvel::settings_screens::Words(quorvel::settings_screens::Words::defaultReader(), std::nullopt, qApp);
    words->install();
    auto following = words->follow(core.state);
    co_await std::move(following);
    co_return words;
}

// The world map's tile archive on the network's public site, unless the
// setting STELVANE_WORLD_TILES names another.
QString worldTilesAddress() {
    const QString given = qEnvironmentVariable("STELVANE_WORLD_TILES");
    return given.isEmpty() ? QStringLiteral("https://stelvane.net/map/world.pmtiles") : given;
}

quorvel::settings_screens::SettingsServices settingsOf(ClientCore &core, quorvel::shell::Keys *keys,
                                                       quorvel::settings_screens::Words *words) {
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
    // The VPN's data packs are bought with the profile's Quintar.
    settings.quintarBalance = [me = QPointer<quorvel::Me>(core.me)]() -> qint64 { return me ? me->souls() : 0; };
    settings.profile = core.me;
    settings.buddies = core.buddies;
    settings.nameWatch = [names = &core.names, alive = core.alive()]() -> quorvel::NameWatch * {
        return alive.expired() ? nullptr : names->get();
    };
    settings.titleStrip = true;
    // Calls run here unless a followed phone takes them: the mini call window
    // and its shortcut only then.
    settings.miniWindow = !(core.phone && core.phone->can());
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

quorvel::wallet_screens::WalletScreenServices walletScreenServicesOf(ClientCore &core);

// The wallet plug-in's row on its page: which wallet is in use, opening the
// wallet's settings.
quorvel::settings_screens::PluginSlotRows walletRowOf(ClientCore &core) {
    const quorvel::wallet_screens::WalletScreenServices ws = walletScreenServicesOf(core);
    return [ws](const QString &plugin) -> QList<QWidget *> {
        if (plugin != QLatin1String("wallet") || !ws.wallet)
            return {};
        auto *row = new quorvel::wallet_screens::WalletSettingsRow(ws);
        row->setObjectName(QStringLiteral("wallet-settings-row"));
        return {row};
    };
}

quorvel::wallet_screens::WalletHomeServices walletHomeOf(ClientCore &core);

// The Wallet section: which wallet is in use in one line, and the wallet's
// settings laid into the page.
quorvel::settings_screens::SettingsSection walletSectionOf(ClientCore &core) {
    quorvel::settings_screens::SettingsSection section;
    section.id = QStringLiteral("wallet");
    section.title = QStringLiteral("Wallet");
    section.icon = stelvane::icons::lucide::wallet;
    section.hue = QStringLiteral("amber");
    section.group = QStringLiteral("Stelvane");
    section.summary = [w = QPointer<quorvel::wallet::Wallet>(core.wallet)](
                          const quorvel::settings_screens::SettingsModel &) -> std::optional<QString> {
        if (!w)
            return std::nullopt;
        return quorvel::wallet_screens::wallet_screen::walletSummary(*w);
    };
    section.pane = [screen = walletHomeOf(core).settings](QWidget *, quorvel::settings_screens::SettingsModel &) -> QList<QWidget *> {
        QWidget *settings = screen ? screen() : nullptr;
        if (!settings)
            return {};
        return {settings};
    };
    return section;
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
            *network,
            [shown, net = QPointer<quorvel::InboxNetwork>(network), phone, carrier](QString) {
                if (*shown && net)
                    quorvel::inbox_screens::openSignIn(*shown, net, phone, carrier);
            },
            inbox);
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
    pluginsPage.phone = core.phone;
    pluginsPage.account = core.account;
    // Under "Its settings": the wallet's row, and a network plug-in's connection card.
    pluginsPage.slotRows = [wallet = walletRowOf(core), card = networkCardOf(core)](const QString &plugin) {
        if (plugin.startsWith(QLatin1String("net")))
            if (QWidget *connection = card(plugin.mid(3)))
                return QList<QWidget *>{connection};
        return wallet(plugin);
    };
    // Then what its settings page says of it and its own rows.
    pluginsPage.summaryOf = [registry = core.plugins.get(), store = core.pluginStore.get()](const quorvel::QuorvelPlugin &p) {
        return quorvel::settings_screens::pluginSummary(registry, store, p);
    };
    pluginsPage.ownRowsOf = [registry = core.plugins.get(),
                             store = core.pluginStore.get()](const std::shared_ptr<quorvel::QuorvelPlugin> &p) {
        return quorvel::settings_screens::pluginOwnRows(p, registry, store);
    };
    // A network signed in or signing in asks before it is turned off and signed out.
    pluginsPage.networkOff = [core = &core](QWidget *context, const quorvel::QuorvelPlugin &plugin) {
        const auto *net = dynamic_cast<const quorvel::NetworkPlugin *>(&plugin);
        QPointer<quorvel::Inbox> inbox = core->inbox.get();
        quorvel::InboxNetwork *network = net && inbox ? inbox->named(net->networkId()) : nullptr;
        if (!network || (network->state() != quorvel::InboxState::ready &&
                         network->state() != quorvel::InboxState::signingIn))
            return false;
        // The host lives as long as the application: its memory outlives the question.
        quorvel::conversation::ScrollMemory *spots = core->client ? core->client->scrollMemory().get() : nullptr;
        auto asking = quorvel::inbox_screens::turnOffNetwork(context, inbox, network, spots);
        Q_UNUSED(asking);
        return true;
    };
    quorvel::plugins_screens::MarketplaceInputs marketplace;
    marketplace.page = pluginsPage;
    // A pack file to submit comes through the computer's picker.
    marketplace.files = [alive = core.alive(), &core] {
        return alive.expired() ? quorvel::FilePlatformHost{} : core.filePlatform();
    };
    marketplace.openDocs = [phone = QPointer<quorvel::Sms>(core.phone)](QString topic) {
        if (phone)
            quorvel::kit::common::openDocs(*phone, topic);
    };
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

// One pack file through the computer's picker, read no further than one byte
// past the largest pack: a wrong pick never lands whole in memory.
QCoro::Task<std::optional<QByteArray>> pickedPackBytes(quorvel::FilePlatformHost host) {
    auto picking = quorvel::market::PluginFile::pick(std::move(host));
    const std::optional<quorvel::market::PickedPluginFile> picked = co_await std::move(picking);
    if (!picked)
        co_return std::nullopt;
    co_return picked->bytes;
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
    developer.pickFile = [alive = core.alive(), &core] {
        return pickedPackBytes(alive.expired() ? quorvel::FilePlatformHost{} : core.filePlatform());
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

// What wearing cosmetics stands on; a banner or profile picture is one file
// picked on this computer, read where it lies and cropped here.
quorvel::faces::WearPorts wearPortsOf(ClientCore &core) {
    quorvel::faces::WearPorts ports{core.me, core.buddies, core.voice};
    quorvel::circle_picture::PictureOps pictures = quorvel::circle_picture::PictureOps::of(core.phone, nullptr, nullptr);
    pictures.pickImages = [alive = core.alive(), &core] {
        return quorvel::FilePlatform::pickPaths(alive.expired() ? quorvel::FilePlatformHost{} : core.filePlatform(), 1);
    };
    pictures.cacheCopy = [](QString path) -> QCoro::Task<QString> { co_return path; };
    ports.pickBanner = [pictures](QWidget *context) { return quorvel::circle_picture::pickBannerPicture(context, pictures); };
    ports.pickPicture = [pictures](QWidget *context) {
        return quorvel::circle_picture::pickProfilePicture(context, pictures);
    };
    return ports;
}

// The profile's words filled from Telegram or Signal, where they are on.
ProfileFill profileFillOf(ClientCore &core) {
    const QPointer<quorvel::Inbox> inbox(core.inbox.get());
    ProfileFill fill;
    fill.networks = [inbox] {
        QList<std::pair<QString, QString>> out;
        for (const QString &id : {QStringLiteral("telegram"), QStringLiteral("signal")})
            if (quorvel::InboxNetwork *n = inbox ? inbox->named(id) : nullptr; n && n->enabled())
                out.append({id, n->name()});
        return out;
    };
    fill.from = [inbox, phone = QPointer<quorvel::Sms>(core.phone), net = QPointer<quorvel::Net>(core.net)](
                    QWidget *context, QString id) {
        return quorvel::inbox_screens::signUpFrom(context, inbox ? inbox->named(id) : nullptr, phone, net);
    };
    return fill;
}

// Voice and video, the profile's look, Google Messages, Plugins, Developer,
// then the pages of the plug-ins that have one.
void contributeSections(quorvel::settings_screens::SettingsServices &settings, ClientCore &core,
                        const quorvel::plugins_screens::MarketplaceInputs &marketplace) {
    settings.contributed = [plugins = core.plugins.get(), store = core.pluginStore.get(), marketplace,
                            developer = developerOf(core, marketplace), networkCard = networkCardOf(core),
                            voice = QPointer<quorvel::Voice>(core.voice), state = QPointer<quorvel::AppState>(core.state),
                            net = QPointer<quorvel::Net>(core.net),
                            wearing = wearPortsOf(core), fill = profileFillOf(core),
                            phone = QPointer<quorvel::Sms>(core.phone),
                            account = QPointer<quorvel::Account>(core.account),
                            recovery = QPointer<quorvel::Recovery>(core.recovery),
                            lock = QPointer<quorvel::AppLock>(core.lock), wallet = walletRowOf(core),
                            monad = core.monad.value_or(quorvel::faces::MonadLinks::chain()),
                            walletSection = core.wallet ? std::optional(walletSectionOf(core)) : std::nullopt] {
        QList<quorvel::settings_screens::SettingsSection> all{voiceSection(voice, state, net),
                                                              profileSection(wearing, phone, account, statementKeyOf(net), lock, monad, recovery,
                                                                             net ? quorvel::strangerDevices(*net) : nullptr, fill),
                                                              googleMessagesSection(phone, wearing.me)};
        if (walletSection)
            all << *walletSection;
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
            // An official relay takes feedback at the network's shared hub.
            quorvel::feedback::FeedbackRoute route{signer.get(), quorvel::official_relays::sharedHubFor(net->hubUrl()),
                                                   quorvel::Net::homeHub()};
            auto sending = quorvel::feedback::sendFeedbackLive(std::move(report), route, core.analytics);
            co_return co_await std::move(sending);
        };
        // Screenshots are pictures picked on this computer, read where they
        // lie; one larger than a screenshot can be is not read at all.
        ways.pick = [alive, &core]() -> QCoro::Task<QList<std::pair<QByteArray, QString>>> {
            QList<std::pair<QByteArray, QString>> picked;
            if (alive.expired())
                co_return picked;
            const quorvel::FilePlatformHost host = core.filePlatform();
            if (!host.pickPictures)
                co_return picked;
            // One more than a report holds, so that pictures left over are
            // seen and the user is told.
            auto picking = host.pickPictures(int(quorvel::feedback::kMostShots) + 1);
            const QStringList paths = co_await std::move(picking);
            constexpr qint64 mostScreenshotBytes = 64 * 1024 * 1024;
            for (const QString &path : paths) {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    throw stelvane::UserError(file.errorString());
                const auto tooLarge = [] { return stelvane::UserError(QStringLiteral("it's larger than 64 MB")); };
                if (file.size() > mostScreenshotBytes)
                    throw tooLarge();
                QByteArray bytes = file.read(mostScreenshotBytes + 1);
                if (bytes.size() > mostScreenshotBytes)
                    throw tooLarge();
                const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
                picked.append({std::move(bytes), path.mid(slash + 1)});
            }
            co_return picked;
        };
        quorvel::feedback::FeedbackButton::open(context, ways);
    };
}

// The Settings pane of the user's own profile, in the shell above context.
void openSettingsMe(QWidget *context) {
    if (quorvel::shell::AppShellState *shell = quorvel::shell::AppShell::maybeOf(context))
        shell->settings(QStringLiteral("me"), std::nullopt);
}

// The referral page on the profile; its "Verify your phone number" opens
// the profile's settings.
quorvel::referral_page::ReferralServices referralServicesOf(QPointer<quorvel::Me> me) {
    quorvel::referral_page::ReferralServices s = quorvel::referral_page::ReferralServices::of(me);
    s.openMe = openSettingsMe;
    return s;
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
        return quorvel::referral_page::referralPage(referralServicesOf(me));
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
    g.walletPage = [ws = walletScreenServicesOf(core)]() -> QWidget * {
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
    const quorvel::faces::WearPorts ports = wearPortsOf(core);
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
        return quorvel::referral_page::referralPage(referralServicesOf(me));
    };
    souls.guide = [guide = guideOf(core)](QWidget *context) { quorvel::quintar_guide::showQuintarGuide(context, guide); };
    souls.feedback = feedbackOf(core);
    souls.openMe = openSettingsMe;
    souls.chainCard = [me, v2 = QPointer<quorvel::quintar::QuintarV2>(core.quintarV2)](const quorvel::ChainQuintar &) {
        return chainQuintarCardOf(me, v2);
    };
}

// Usage is counted into a queue that nothing sends, kept until the application goes.
void countUsage(ClientCore &core) {
    auto *counted = new quorvel::QuietAnalytics;
    QObject::connect(qApp, &QObject::destroyed, [counted] { delete counted; });
    core.analytics = counted;
    // The phone link's own events (permission answers) count too.
    if (core.phone)
        core.phone->setAnalytics([counted](QString event, QVariantMap properties) {
            stelvane::Json props = stelvane::Json::object();
            for (auto it = properties.cbegin(); it != properties.cend(); ++it)
                props[stelvane::toStd(it.key())] = it.value().toBool();
            counted->capture(event, props);
        });
    // Calls, rings and reactions in spaces count too.
    if (core.voice)
        core.voice->useUsage([counted](const QString &event, const stelvane::Json &properties) {
            counted->capture(event, properties);
        });
}

// A face's photo that is neither a file nor a friend's: an https address
// is loaded from there, anything else is the phone link's reference.
QCoro::Task<std::optional<QByteArray>> facePhotoBytes(QPointer<quorvel::Sms> phone, QString reference) {
    if (reference.startsWith(QLatin1String("https://"))) {
        stelvane::web::HttpClientOptions options;
        options.limits.bodyBytes = 8388608;
        options.connectTimeoutMs = 15000;
        options.timeoutMs = 20000;
        try {
            auto fetching = stelvane::web::httpFetch(QUrl(reference), {}, options);
            const stelvane::web::HttpResponse answer = co_await std::move(fetching);
            if (answer.status == 200)
                co_return answer.body;
        } catch (const std::exception &e) {
            stelvane::devLog(QStringLiteral("kit"), QStringLiteral("a face's photo was not loaded: %1").arg(stelvane::errorText(e)));
        }
        co_return std::nullopt;
    }
    if (!phone)
        co_return std::nullopt;
    auto asking = phone->photo(reference);
    co_return co_await std::move(asking);
}

// What the client's screens read. The console has no update source: the
// notice stays idle and no update shows.
ClientServices clientServicesOf(ClientCore &core, quorvel::effects::EffectSpriteCache *effectSprites) {
    const std::weak_ptr<int> alive = core.alive();
    ClientServices services;
    services.updates = new quorvel::updates::UpdateNotice(nullptr, qApp);
    services.analytics = core.analytics;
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
    services.facePhotos.friendPicture = [buddies = QPointer<quorvel::Buddies>(core.buddies)](const QString &id) {
        const std::optional<quorvel::Buddy> friendOf = buddies ? buddies->byId(id) : std::nullopt;
        return friendOf && !friendOf->picture.isEmpty() ? std::optional<QString>(friendOf->picture) : std::nullopt;
    };
    services.facePhotos.fetch = [phone = QPointer<quorvel::Sms>(core.phone)](QString reference) {
        return facePhotoBytes(phone, std::move(reference));
    };
    services.snoozed = core.snoozed;
    services.summaries = core.summaries;
    // The core's spaces service, for the list's space rows.
    services.voice = core.voice;
    services.screenSound = core.screenSound.get();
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
    services.showRecoveryWords = [account = QPointer<quorvel::Account>(core.account)](QWidget *context) {
        if (account && context)
            quorvel::kit::common::push(context, new RecoveryWordsPage(account));
    };
    services.nameWatch = [names = &core.names, alive]() -> quorvel::NameWatch * {
        return alive.expired() ? nullptr : names->get();
    };
    services.recordings = recordingServicesOf(core);
    services.inbox = core.inbox.get();
    services.me = core.me;
    services.humanCheck = core.humanCheck.get();
    services.effectSprites = effectSprites;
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
    services.handoff = core.handoff;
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
        s.openMe = openSettingsMe;
        s.ownId = [net]() -> std::optional<QString> {
            return net ? std::optional<QString>(net->deviceId()) : std::nullopt;
        };
        s.relayHost = [net]() -> std::optional<QString> {
            return net ? quorvel::relay_choice::relayHostForLinks(net->hubUrl()) : std::nullopt;
        };
        s.openReferral = [me](QWidget *context) {
            quorvel::kit::common::push(context, quorvel::referral_page::referralPage(referralServicesOf(me)));
        };
        return new quorvel::referral_page::InviteCodeCard(std::move(s));
    };
}

// The people screens on the core's friend list, texts, groups and profile.
quorvel::PeopleServices peopleOf(ClientCore &core, quorvel::Typing *typing) {
    quorvel::PeopleServices people;
    people.buddies = core.buddies;
    people.friends = core.friends;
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
        auto opening = platform::openInBrowser(std::move(url));
        co_await std::move(opening);
    };
    host.useVoice(core.voice, core.buddies, std::move(plugins));
}

// The wallet place on the process's wallet and profile.
// The wallet's settings, wherever they open: links in the browser, Quintar
// moved through the relay in use's bridge, and what is put aside for posts.
quorvel::wallet_screens::WalletScreenServices walletScreenServicesOf(ClientCore &core) {
    quorvel::wallet_screens::WalletScreenServices ws;
    ws.wallet = core.wallet;
    ws.me = core.me;
    if (QPointer<quorvel::Sms> phone = core.phone)
        ws.openLink = [phone](QString url) {
            if (!phone)
                return;
            auto opening = phone->openLink(std::move(url));
            Q_UNUSED(opening);
        };
    ws.postBalances = [circles = core.circles, voice = QPointer<quorvel::Voice>(core.voice),
                       w = core.wallet]() -> QWidget * {
        quorvel::circle_settings::CircleSettingsServices cs;
        cs.circles = circles;
        cs.voice = voice;
        cs.siteHost = QUrl(quorvel::siteOrigin()).host();
        quorvel::circle_paid::useWallet(cs, w);
        return new quorvel::PostBalancesSection(std::move(cs));
    };
    quorvel::quintar_move::MoveServices move;
    move.wallet = core.wallet;
    move.api = bridgeOf(core);
    move.onChain = [me = QPointer<quorvel::Me>(core.me)] { return me && me->chain().has_value(); };
    move.openLink = ws.openLink;
    ws.moveQuintar = [move](bool deposit) -> QWidget * { return quorvel::quintar_move::quintarMovePage(move, deposit); };
    ws.quintarChain = [v2 = QPointer<quorvel::quintar::QuintarV2>(core.quintarV2)] {
        return v2 ? v2->onChain() : quorvel::quintar::QuintarChain::testnet();
    };
    return ws;
}

quorvel::wallet_screens::WalletHomeServices walletHomeOf(ClientCore &core) {
    quorvel::wallet_screens::WalletHomeServices wallet;
    wallet.wallet = core.wallet;
    const quorvel::wallet_screens::WalletScreenServices ws = walletScreenServicesOf(core);
    wallet.openLink = ws.openLink;
    if (QPointer<quorvel::Me> me = core.me) {
        wallet.quintar = [me]() -> std::optional<qint64> {
            return me ? std::optional<qint64>(me->souls()) : std::nullopt;
        };
        wallet.quintarOnChain = [me] { return me && me->chain().has_value(); };
        wallet.referral = [me]() -> QWidget * {
            return quorvel::referral_page::referralPage(referralServicesOf(me));
        };
    }
    wallet.postBalances = ws.postBalances;
    // Quintar between the app and the own wallet, on the relay in use's bridge.
    wallet.moveQuintar = ws.moveQuintar;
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
    wallet.sendText = quorvel::friendTextSender(core.friends);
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
            quorvel::kit::common::toast(
                context, quorvel::wallet_screens::tf(
                             "{name} is on another relay. Quintar can only be sent to friends on yours.", {{"name", buddy.name}}));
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
    relay.hostedHere = [net = QPointer<quorvel::Net>(core.net)] { return net ? net->hostedHere() : std::nullopt; };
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
        },
        // My files is the account's: offered once it has an address.
        [alive = core.alive(), &core] { return !alive.expired() && core.account && core.account->address(); });
}

// What a circle's people list is gathered from: the spaces, their files,
// and the user's own wear; the files store as it stands when asked.
std::function<quorvel::CirclePeopleSources()> peopleSourcesOf(ClientCore &core) {
    return [alive = core.alive(), &core] {
        quorvel::CirclePeopleSources from;
        if (alive.expired())
            return from;
        from.circles = core.circles;
        from.voice = core.voice;
        from.files = core.files.get();
        from.me = core.me;
        return from;
    };
}

// What the circle settings stand on wherever they open: the people, the
// plug-ins and their circle sections, the soundboard, the pictures (on the
// files store as it stands at each choice: it is made behind the window),
// the public site and the wallet.
quorvel::circle_settings::CircleSettingsServices circleSettingsOf(ClientCore &core,
                                                                 const quorvel::blend_invite::BlendServices &blends) {
    const std::weak_ptr<int> alive = core.alive();
    const QPointer<quorvel::Circles> circles = core.circles;
    quorvel::circle_settings::CircleSettingsServices s;
    s.circles = circles;
    s.voice = core.voice;
    s.people = [sources = peopleSourcesOf(core)](const quorvel::Circle &circle) {
        return quorvel::circlePeople(sources(), circle);
    };
    s.plugins = core.plugins.get();
    // The Notion and Claude plug-ins' sections, once the answerer is made.
    s.pluginSection = [alive, &core, circles](const quorvel::Circle &circle, bool mayChange,
                                              const QString &id) -> QWidget * {
        if (alive.expired() || !core.claudeHost || !circles)
            return nullptr;
        const auto assistant = quorvel::CircleAssistantServices::of(*core.claudeHost, *circles, core.notionCircle.get(),
                                                                    core.claudeFixer.get());
        if (id == u"notion")
            return new quorvel::NotionCircleSection(assistant, circle, mayChange);
        if (id == u"claude")
            return new quorvel::ClaudeCircleSection(assistant, circle, mayChange);
        return nullptr;
    };
    // The circle's own sounds on the core's soundboard.
    s.openSoundboard = [alive, &core](QWidget *context, const quorvel::Circle &circle) {
        if (alive.expired() || !core.soundboard || !context)
            return;
        auto pick = [host = core.filePlatform()] { return quorvel::FilePlatform::pickPaths(host); };
        quorvel::kit::common::push(context, new quorvel::SoundboardScreen(
                                                {core.soundboard.get(), core.voice, std::move(pick)}, std::nullopt, circle));
    };
    const auto picturesNow = [alive, &core, circles]() {
        return quorvel::circle_picture::PictureOps::of(core.phone, alive.expired() ? nullptr : core.files.get(), circles);
    };
    s.choosePicture = [alive, picturesNow](QWidget *context, const quorvel::Circle &circle) {
        if (!alive.expired())
            quorvel::circle_picture::chooseCirclePicture(context, picturesNow(), circle);
    };
    s.chooseBanner = [alive, picturesNow](QWidget *context, const quorvel::Circle &circle) {
        if (!alive.expired())
            quorvel::circle_picture::chooseCircleBanner(context, picturesNow(), circle);
    };
    s.siteHost = QUrl(quorvel::siteOrigin()).host();
    quorvel::circle_paid::useWallet(s, core.wallet);
    s.blend = blends;
    return s;
}

// The circle pane's Settings tab: the circle's settings page, embedded, with
// the client's "Invite people", "New space" and "Arrange spaces"; and the
// client's own settings pages on the same services.
void hostCircleSettings(ClientCore &core, const quorvel::blend_invite::BlendServices &blends) {
    core.screens->circles = core.circles;
    core.screens->share = [phone = core.phone](QString subject, QString text) {
        if (!phone)
            return;
        auto sharing = phone->shareText(std::move(subject), std::move(text));
        Q_UNUSED(sharing);
    };
    const auto made = [alive = core.alive(), &core, blends]() {
        return alive.expired() ? quorvel::circle_settings::CircleSettingsServices{} : circleSettingsOf(core, blends);
    };
    if (core.client)
        core.client->useCoreCircleSettings(made);
    core.screens->circleSettings = [made, host = core.client](const QString &seed) -> QWidget * {
        quorvel::circle_settings::CircleSettingsServices s = made();
        if (host) {
            quorvel::circle_screen::CircleScreenServices &circle = host->circleScreens();
            s.invitePeople = circle.members.invitePeople;
            s.arrangeSpaces = circle.arrangePage;
            if (const auto newSpace = circle.newSpacePage)
                s.newSpace = [circles = s.circles, newSpace](const QString &at) -> QWidget * {
                    const quorvel::Circle *c = circles ? circles->bySeed(at) : nullptr;
                    return c ? newSpace(*c, std::nullopt) : nullptr;
                };
        }
        return new quorvel::CircleSettingsPage(seed, std::move(s), quorvel::circle_settings::Section::overview, true);
    };
}

// The client's window's host on the settings and the services above, with
// its marketplace, people, calls, wallet, blends, files and circle settings.
void makeClientHost(ClientCore &core, quorvel::settings_screens::SettingsServices settings,
                    const ClientServices &services, const quorvel::plugins_screens::MarketplaceInputs &marketplace) {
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
}

// The console's home in the window, the client's window opened from it. The
// home reads the circles the core holds and hosts the screens above.
void openConsole(QWidget *window, ClientCore &core, quorvel::settings_screens::Words *words) {
    AdminHomeServices home{adminSourcesOf(*core.circles, peopleSourcesOf(core)), core.screens, core.me, core.account, core.sdk.get(), words};
    home.openLink = [phone = core.phone](QString url) -> QCoro::Task<bool> {
        if (!phone)
            co_return false;
        auto opening = phone->openLink(std::move(url));
        co_return co_await std::move(opening);
    };
    openAdminWindow(window, core.state, std::move(home), core.client);
}

} // namespace startup

} // namespace stelvane::admin
