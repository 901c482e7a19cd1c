#include "stelvane_admin/client_core.h"

#include "quorvel_screens/world_map/world_map.h"
#include "stelvane_admin/client_window.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include "quorvel_messaging/looks/sounds.h"
#include "stelvane_voice/sound/clip_player.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_seen.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/call_addons/soundboard.h"
#include "quorvel_screens/plugins/cards/conversation_views.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_messaging/call_addons/live_changer.h"
#include "quorvel_messaging/call_addons/voice_changer.h"
#include "quorvel_messaging/call_addons/spotify_music.h"
#include "quorvel_messaging/call_addons/music_link.h"
#include "quorvel_messaging/call_addons/channel_sink.h"
#include "quorvel_screens/call_addons/music_screen.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/call_addons/soundboard_screen.h"
#include "quorvel_screens/call_addons/voice_changer_screen.h"
#include "stelvane_view/element.h"
#include "quorvel_messaging/call_addons/music_lookup.h"
#include "quorvel_messaging/assistant/claude_files.h"
#include "quorvel_messaging/assistant/claude_fixer.h"
#include "quorvel_messaging/assistant/claude_host.h"
#include "quorvel_messaging/assistant/claude_rooms.h"
#include "quorvel_messaging/assistant/local_ai.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/assistant/claude_network.h"
#include "quorvel_messaging/assistant/notion.h"
#include "quorvel_messaging/assistant/notion_circle.h"
#include "quorvel_messaging/files/deal_rooms.h"
#include "quorvel_messaging/files/drive.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_messaging/files/sync_store_drive.h"
#include "quorvel_messaging/inbox/account_helper.h"
#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_messaging/inbox/curl_sync.h"
#include "quorvel_messaging/inbox/helper_store.h"
#include "quorvel_messaging/inbox/human_check.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/inbox/merged_chats.h"
#include "quorvel_screens/inbox/online_in_stelvane.h"
#include "quorvel_messaging/inbox/bluesky/bluesky.h"
#include "quorvel_messaging/inbox/google_chat/google_chat.h"
#include "quorvel_messaging/inbox/mastodon/mastodon.h"
#include "quorvel_messaging/inbox/matrix/matrix.h"
#include "quorvel_messaging/inbox/signal/signal.h"
#include "quorvel_messaging/inbox/teams/teams.h"
#include "quorvel_messaging/inbox/telegram/telegram.h"
#include "quorvel_messaging/inbox/whatsapp/whatsapp.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/wallet/name_chain_nodes.h"
#include "quorvel_messaging/files/local_thumbs.h"
#include "quorvel_messaging/circles/circle_fallback.h"
#include "quorvel_messaging/circles/circle_relay_places.h"
#include "quorvel_messaging/net/added_relays.h"
#include "quorvel_messaging/net/auto_relay.h"
#include "quorvel_messaging/net/lookup_budget.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_messaging/net/relay_seat.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/voice/space_files.h"
#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/app_buddies_port.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/me/verified_numbers.h"
#include "quorvel_screens/me/faces/special_badges.h"
#include "quorvel_messaging/quintar/quintar_bridge.h"
#include "quorvel_messaging/voice/spaces.h"
#include "quorvel_messaging/voice/hangout_room.h"
#include "quorvel_messaging/voice/voice_session.h"
#include "quorvel_screens/recordings/call_scribe.h"
#include "quorvel_screens/files/watching_line.h"
#include "quorvel_messaging/voice/call_recorder.h"
#include "quorvel_messaging/voice/captions.h"
#include "quorvel_screens/voice/calls/call_notes.h"
#include "quorvel_messaging/voice/screen_sound.h"
#include "quorvel_messaging/voice/space_history.h"
#include "stelvane_voice/scribe/scribe_host.h"
#include "stelvane_voice/captions_host.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/sound/music_host.h"
#include "stelvane_voice/sound/spotify_host.h"
#include "stelvane_admin/desktop_music.h"
#include "stelvane_admin/panes/hosted.h"
#include "stelvane_voice/gst/voice_fx_native.h"
#include "stelvane_voice/rtc/sound_devices.h"
#include "stelvane_voice/frames/video_frame.h"
#include "quorvel_screens/plugins/cards/cleaner_sheet.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/plugins/shown_store.h"

#include "stelvane_admin/sdk_spaces.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <QDir>
#include <QUrl>

namespace stelvane::admin {

namespace {

// The watching band's services, read from the core when a call's band is made.
quorvel::WatchingLineServices watchingLineOf(ClientCore &core) {
    quorvel::WatchingLineServices s;
    s.watch = core.watch.get();
    QPointer<quorvel::Voice> voice = core.voice;
    QPointer<quorvel::Circles> circles = core.circles;
    s.nameOf = [voice](QString id) { return voice ? voice->nameOf(id) : id; };
    s.spaceOf = [voice, circles](QString seed) { return quorvel::filesSpaceOf(seed, circles, voice); };
    QPointer<quorvel::FilesStore> store = core.files.get();
    s.watchNow = [watch = s.watch, store, spaceOf = s.spaceOf](QWidget *context) {
        quorvel::watching_line::watchNow(context, watch, store, spaceOf, {});
    };
    return s;
}

// The conversation built-ins' chips and cards over the phone link, previews
// through the account's relay, and the on-device model.
quorvel::BuiltInViews conversationViewsOf(ClientCore &core) {
    quorvel::plugin_cards::ConversationViewServices s;
    s.phone = core.phone;
    ClientCore *at = &core;
    // The core outlives the registry that holds these.
    s.embeds = std::make_shared<quorvel::Embeds>(
        [at](const QString &path, const QMap<QString, QString> &query) -> std::optional<QUrl> {
            if (!at->net)
                return std::nullopt;
            return quorvel::wallet::relay_web::relayHttpAt(at->net->hubUrl(), path, query);
        });
    s.ai.replies = [at](QList<quorvel::RecentLine> recent) -> QCoro::Task<QStringList> {
        if (!at->localAi)
            co_return QStringList();
        QList<quorvel::LocalAiMessage> messages;
        for (const quorvel::RecentLine &l : recent)
            messages << quorvel::LocalAiMessage{l.at, l.mine, l.text, l.who};
        auto asking = at->localAi->replies(std::move(messages));
        const std::optional<QStringList> got = co_await std::move(asking);
        co_return got.value_or(QStringList());
    };
    s.ai.status = [at]() -> QCoro::Task<QString> {
        if (!at->localAi)
            co_return QString();
        auto asking = at->localAi->status();
        co_return co_await std::move(asking);
    };
    s.ai.summarize = [at](QString text) -> QCoro::Task<std::optional<QString>> {
        if (!at->localAi)
            co_return std::nullopt;
        auto asking = at->localAi->summarize(std::move(text));
        co_return co_await std::move(asking);
    };
    s.sound = [at] {
        return quorvel::plugin_cards::SoundPlayedServices{at->soundboard.get(), watchingLineOf(*at).nameOf};
    };
    return quorvel::plugin_cards::conversationViews(std::move(s));
}

// The badges question, asked while the profile is still there.
QCoro::Task<std::pair<QSet<QString>, QSet<QString>>> askBadges(QPointer<quorvel::Me> me, QStringList ids,
                                                               QStringList names) {
    if (!me)
        co_return {};
    auto asking = me->badges(std::move(ids), std::move(names));
    co_return co_await std::move(asking);
}

// The inbox's networks as plug-ins, in the inbox's order (the settings come
// before the inbox, so each asks the core's inbox when it is asked): one is
// on while its network is, and its switch turns an offered network on or off.
QList<std::shared_ptr<quorvel::NetworkPlugin>> networkPluginsOf(ClientCore &core) {
    QList<std::pair<QString, QString>> named{
        {QStringLiteral("telegram"), QStringLiteral("Telegram")},  {QStringLiteral("bluesky"), QStringLiteral("Bluesky")},
        {QStringLiteral("mastodon"), QStringLiteral("Mastodon")},  {QStringLiteral("signal"), QStringLiteral("Signal")},
        {QStringLiteral("whatsapp"), QStringLiteral("WhatsApp")},  {QStringLiteral("matrix"), QStringLiteral("Matrix")},
        {QStringLiteral("teams"), QStringLiteral("Microsoft Teams")},
        {QStringLiteral("googlechat"), QStringLiteral("Google Chat")}};
    for (const quorvel::HelperService &service : quorvel::HelperService::all())
        named.append({service.id, service.name});
    QList<std::shared_ptr<quorvel::NetworkPlugin>> out;
    for (const auto &[id, name] : named) {
        auto networkOf = [core = &core, id] {
            return core->inbox ? core->inbox->named(id) : nullptr;
        };
        out << std::make_shared<quorvel::NetworkPlugin>(
            id, name,
            [networkOf]() -> std::optional<bool> {
                const quorvel::InboxNetwork *network = networkOf();
                return network && network->enabled();
            },
            [core = &core, networkOf](bool on) {
                quorvel::InboxNetwork *network = networkOf();
                if (!network || network->comingSoon() || !core->inbox)
                    return;
                auto switching = on ? core->inbox->enable(network) : core->inbox->disable(network);
                Q_UNUSED(switching);
            });
    }
    return out;
}

} // namespace

ClientCore::ClientCore()
    : lookups(std::make_unique<quorvel::LookupBudget>()), screens(std::make_shared<HostedScreens>()) {}

quorvel::FilePlatformHost ClientCore::filePlatform() const {
    return platform.pickFiles || platform.run ? platform : consoleFiles();
}

ClientCore::~ClientCore() {
    if (client) {
        delete client->window();
        delete client.data();
    }
}

quorvel::Tunnel &ClientCore::makeTunnel() {
    if (!ownTunnel) {
        ownTunnel = std::make_unique<quorvel::Tunnel>(places);
        tunnel = ownTunnel.get();
    }
    return *ownTunnel;
}

quorvel::Net &ClientCore::makeNet() {
    if (!ownNet) {
        ownNet = std::make_unique<quorvel::Net>(places);
        net = ownNet.get();
    }
    return *ownNet;
}

quorvel::Circles &ClientCore::makeCircles() {
    if (!ownCircles) {
        ownCircles = std::make_unique<quorvel::Circles>();
        circles = ownCircles.get();
    }
    return *ownCircles;
}

void ClientCore::makePlugins() {
    if (plugins)
        return;
    pluginStore = std::make_unique<quorvel::AppStore>(state);
    // Contacts are never readable here: the console has no phone of its own.
    quorvel::BuiltInDeps deps;
    // The console's phone link is its own store, never a real phone: the
    // cleaner is listed but offers nothing here.
    deps.realPhone = [core = this] { return core->phone && core->phone->can(); };
    deps.cleanerSheet = quorvel::plugin_cards::cleaner_sheet::presenter();
    deps.watchBand = [core = this] {
        return quorvel::watching_line::band([core] { return watchingLineOf(*core); });
    };
    deps.views = conversationViewsOf(*this);
    // The music's line, on the core's music once it is made.
    deps.musicLine = [core = this](QWidget *) {
        return stelvane::view::widgetFrom<quorvel::MusicLine>(QStringLiteral("music-line"), [core] {
            return new quorvel::MusicLine(quorvel::withCovers({core->music.get(), {}}));
        });
    };
    // The call menu's "Soundboard" and "Spotify" open their pages on the core's add-ons.
    deps.openSoundboard = [core = this](QObject *at) {
        auto *context = qobject_cast<QWidget *>(at);
        if (!core->soundboard || !context)
            return;
        quorvel::VoiceSession *call = core->voice ? core->voice->liveCall() : nullptr;
        // Its add pad picks a clip on this computer.
        auto pick = [host = core->filePlatform()] { return quorvel::FilePlatform::pickPaths(host); };
        quorvel::kit::common::push(context, new quorvel::SoundboardScreen(
                                                {core->soundboard.get(), core->voice, std::move(pick)},
                                                call ? std::optional(call->channel) : std::nullopt, std::nullopt));
    };
    deps.openMusic = [core = this](QObject *at) {
        if (auto *context = qobject_cast<QWidget *>(at); core->music && context)
            quorvel::kit::common::push(context, new quorvel::SpotifyScreen(quorvel::withCovers({core->music.get(), {}})));
    };
    useVoiceChanger(deps);
    useCaptions(deps);
    deps.networks = networkPluginsOf(*this);
    plugins = std::make_unique<quorvel::PluginRegistry>(quorvel::builtInPlugins(deps), true, [] { return false; });
    // Neither reviewed store packs nor developer packs are allowed on the console.
    installedPlugins = std::make_unique<quorvel::InstalledPlugins>(QDir(folder).filePath(QStringLiteral("plugins")),
                                                                   quorvel::InstalledFlags{false, false});
    shown = std::make_unique<quorvel::ShownStore>(plugins.get(), deps.textHost);
    // "Translate" in a message's menu asks the shown texts again.
    for (const auto &plugin : plugins->plugins())
        if (auto *translate = dynamic_cast<quorvel::TranslatePlugin *>(plugin.get()))
            translate->setShown(shown.get());
    quorvel::market::MarketSetup setup = quorvel::market::MarketSetup::builtIn();
    // The market lives inside the core, so the core outlives every call of live.
    setup.live = [this, hub = setup.defaultHub] {
        return net ? quorvel::market::MarketApi::live(*net, hub) : quorvel::market::MarketApi(hub, nullptr);
    };
    market = std::make_unique<quorvel::market::MarketState>(*installedPlugins, std::move(setup));
}

// The voice changer's summary, rows and call line, on the core's changers once made.
void ClientCore::useVoiceChanger(quorvel::BuiltInDeps &deps) {
    deps.voiceChanger = [core = this] {
        quorvel::VoiceChangerState s;
        if (quorvel::VoiceChanger *vc = core->voiceChanger.get()) {
            s.hasKey = vc->hasKey();
            if (const auto voice = vc->voice())
                s.voiceName = voice->name;
            s.paused = vc->paused();
        }
        return s;
    };
    deps.voiceChangerViews.rows = [core = this] {
        return core->voiceChanger ? quorvel::voiceChangerRows(core->voiceChanger.get()) : QList<QWidget *>{};
    };
    deps.voiceChangerViews.line = [core = this](QWidget *) {
        return stelvane::view::widgetFrom<quorvel::LiveChangerLine>(QStringLiteral("live-changer"), [core] {
            return new quorvel::LiveChangerLine(core->liveChanger.get(), core->voiceChanger.get());
        });
    };
}

namespace {

// The phone link's secrets, as the sealed stores read and keep them.
quorvel::SealSecrets coreSecretsOf(QPointer<quorvel::Sms> link) {
    return quorvel::SealSecrets{
        [link](QString name) -> QCoro::Task<std::optional<QString>> {
            if (!link)
                throw stelvane::UserError(QStringLiteral("The phone link is gone."));
            auto reading = link->secretRead(std::move(name));
            auto kept = co_await std::move(reading);
            co_return kept;
        },
        [link](QString name, QString value) -> QCoro::Task<void> {
            if (!link)
                throw stelvane::UserError(QStringLiteral("The phone link is gone."));
            auto keeping = link->secretKeep(std::move(name), std::move(value));
            co_await std::move(keeping);
        }};
}

// Whether the app is seen now, and its changes, for the networks that poll.
stelvane::Visibility coreVisibilityOf(QPointer<quorvel::AppSeen> shown) {
    stelvane::Visibility visibility;
    visibility.now = [shown] { return !shown || shown->now(); };
    visibility.follow = [shown](std::function<void(bool)> changed) -> std::shared_ptr<void> {
        if (!shown)
            return nullptr;
        const auto followed = QObject::connect(shown, &quorvel::AppSeen::nowChanged, shown, changed);
        return std::shared_ptr<int>(new int(0), [followed](int *p) {
            QObject::disconnect(followed);
            delete p;
        });
    };
    return visibility;
}

// The outside networks in the inbox's order, then the account helpers.
void addCoreInboxNetworks(quorvel::Inbox::Deps &deps, quorvel::HelperStore *helpers, const quorvel::SealSecrets &secrets,
                          const stelvane::Visibility &visibility, const QString &folder,
                          const quorvel::HelperLink::Log &helperLog) {
    deps.networks.push_back(std::make_unique<quorvel::Telegram>());
    deps.networks.push_back(std::make_unique<quorvel::Bluesky>(quorvel::Bluesky::Deps{secrets, visibility}));
    deps.networks.push_back(std::make_unique<quorvel::Mastodon>(quorvel::Mastodon::Deps{secrets, visibility}));
    deps.networks.push_back(std::make_unique<quorvel::Signal>(quorvel::Signal::Deps{helpers, folder, helperLog}));
    deps.networks.push_back(std::make_unique<quorvel::WhatsApp>(quorvel::WhatsApp::Deps{helpers, folder, helperLog}));
    deps.networks.push_back(std::make_unique<quorvel::Matrix>(quorvel::Matrix::Deps{helpers, secrets, folder, helperLog}));
    quorvel::Teams::Deps teams;
    teams.secrets = secrets;
    teams.seen = visibility;
    teams.pictureDir = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                           .filePath(QStringLiteral("quorvel-teams"));
    deps.networks.push_back(std::make_unique<quorvel::Teams>(std::move(teams)));
    quorvel::GoogleChat::Deps googleChat;
    googleChat.secrets = secrets;
    googleChat.seen = visibility;
    deps.networks.push_back(std::make_unique<quorvel::GoogleChat>(std::move(googleChat)));
    for (const quorvel::HelperService &service : quorvel::HelperService::all()) {
        quorvel::AccountHelper::Deps d;
        d.helpers = helpers;
        d.secrets = secrets;
        d.deskDir = folder;
        d.log = helperLog;
        d.online = [] { return quorvel::inbox::onlineInStelvane().value(); };
        d.onlineChanges = &quorvel::inbox::onlineInStelvane();
        d.signedOut = quorvel::CurlSync::signOutHook();
        deps.networks.push_back(std::make_unique<quorvel::AccountHelper>(service, std::move(d)));
    }
}

} // namespace

void ClientCore::makeInbox() {
    if (inbox || !state || !phone)
        return;
    quorvel::HelperStore::Deps place;
    place.root = QDir(folder).filePath(QStringLiteral("helpers"));
    place.base = QUrl(QStringLiteral("https://helpers.stelvane.net/helpers"));
    helpers = std::make_unique<quorvel::HelperStore>(std::move(place));
    QPointer<quorvel::Sms> link = phone;
    const quorvel::SealSecrets secrets = coreSecretsOf(link);
    quorvel::Inbox::Deps deps;
    deps.appState = state;
    const quorvel::HelperLink::Log helperLog = [link](const QString &tag, const QString &line) {
        if (link)
            link->devLog(tag, line);
    };
    addCoreInboxNetworks(deps, helpers.get(), secrets, coreVisibilityOf(seen), folder, helperLog);
    QPointer<quorvel::HelperStore> store = helpers.get();
    deps.forgetHelper = [store](QString helper) -> QCoro::Task<void> {
        if (!store)
            co_return;
        auto forgetting = store->forget(std::move(helper));
        co_await std::move(forgetting);
    };
    deps.helperChanges = helpers.get();
    makeAssistants(secrets);
    deps.assistant = claude.get();
    deps.around.progress = [store](const QString &helper) {
        return store ? store->progress(helper) : std::optional<double>();
    };
    deps.around.held = [this](const QString &network) {
        return humanCheck ? humanCheck->held(network) : QSet<QString>();
    };
    chatLinks = std::make_unique<quorvel::ChatLinks>(state);
    makeLinkedChats();
    deps.linked = linkedChats.get();
    inbox = std::make_unique<quorvel::Inbox>(std::move(deps));
    linkedChats->useInbox(inbox.get());
    makeHumanCheck();
}

void ClientCore::makeAssistants(const quorvel::SealSecrets &secrets) {
    // The Claude chat: its key in the phone link's secrets, its runner only
    // while the Claude plug-in is on.
    quorvel::ClaudeNetworkDeps claudeDeps;
    claudeDeps.tasksFolder = QDir(folder).filePath(QStringLiteral("claude-tasks"));
    claudeDeps.secretRead = secrets.read;
    claudeDeps.net = net;
    QPointer<quorvel::Net> claudeNet = net;
    claudeDeps.deviceName = [claudeNet] { return claudeNet ? claudeNet->deviceId() : QString(); };
    claudeDeps.pluginOn = [this](quorvel::AppState *) {
        if (!plugins || !pluginStore)
            return false;
        const auto plugin = plugins->byId(QStringLiteral("claude"));
        return plugin && plugins->isOn(*plugin, *pluginStore);
    };
    claudeDeps.home = QDir::homePath();
    // Files to and from a task go through the files store.
    quorvel::ClaudeFilesDeps fileDeps;
    // The core outlives the chat and its runners; what it holds may be made later.
    fileDeps.mineKey = [this]() -> QCoro::Task<std::optional<QByteArray>> {
        std::optional<QByteArray> key;
        if (QPointer<quorvel::Me> account = me) {
            auto asking = account->mineKey();
            key = co_await std::move(asking);
        }
        co_return key;
    };
    fileDeps.keepFile = [this](QString uri) -> QCoro::Task<quorvel::KeptFile> {
        QPointer<quorvel::Sms> link = phone;
        if (!link)
            throw stelvane::UserError(QStringLiteral("The phone link is gone."));
        auto keeping = link->keepFile(std::move(uri));
        co_return co_await std::move(keeping);
    };
    fileDeps.store = [this]() -> quorvel::FilesStore * { return files.get(); };
    fileDeps.username = [this] { return me ? me->username().value_or(QString()) : QString(); };
    claudeFiles = std::make_shared<quorvel::ClaudeFiles>(std::move(fileDeps));
    std::weak_ptr<quorvel::ClaudeFiles> cards = claudeFiles;
    claudeDeps.fetchFile = [cards](stelvane::Json card, int index) -> QCoro::Task<QString> {
        const auto held = cards.lock();
        if (!held)
            throw stelvane::UserError(QStringLiteral("The files store isn't running."));
        auto fetching = held->fetch(std::move(card), index);
        co_return co_await std::move(fetching);
    };
    claudeDeps.putFiles = [cards](QStringList paths) -> QCoro::Task<stelvane::Json> {
        const auto held = cards.lock();
        if (!held)
            throw stelvane::UserError(QStringLiteral("The files store isn't running."));
        auto putting = held->put(std::move(paths));
        co_return co_await std::move(putting);
    };
    claudeDeps.cachedFile = [cards](const stelvane::Json &card, int index) -> std::optional<QString> {
        const auto held = cards.lock();
        return held ? held->cached(card, index) : std::nullopt;
    };
    claudeDeps.usage = [this](const QString &event, const stelvane::Json &props) {
        quorvel::Analytics::report(analytics, event, props);
    };
    claude = std::make_unique<quorvel::ClaudeNetwork>(std::move(claudeDeps));
    // Closing lets a save of the Claude chat under way land while the settings behind it still stand.
    if (qApp)
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, claude.get(), [c = claude.get()] { c->dm().flush(); });
    quorvel::ClaudeFixerDeps fixerDeps;
    fixerDeps.secretRead = secrets.read;
    fixerDeps.secretKeep = secrets.keep;
    // A circle's Anthropic key is kept beside its other secrets.
    fixerDeps.keyFor = [read = secrets.read](QString circleSeed) -> QCoro::Task<std::optional<QString>> {
        auto reading = read(QStringLiteral("claude_key_") + circleSeed);
        auto kept = co_await std::move(reading);
        if (kept && kept->trimmed().isEmpty())
            kept.reset();
        co_return kept;
    };
    fixerDeps.home = QDir::homePath();
    fixerDeps.loginShell = qEnvironmentVariable("SHELL", QStringLiteral("/bin/zsh"));
    claudeFixer = std::make_unique<quorvel::ClaudeFixer>(std::move(fixerDeps));
    notion = std::make_unique<quorvel::NotionReaders>();
    makeClaudeHost(secrets);
    qwen = std::make_unique<quorvel::Qwen>();
    quorvel::LocalAiDeps localDeps;
    localDeps.qwen = qwen.get();
    // "quorvel/local_ai" has no implementation on this desktop.
    localDeps.channel = [](QString, QVariantMap) -> QCoro::Task<QVariant> {
        throw quorvel::LocalAiMissing();
        co_return QVariant();
    };
    localAi = std::make_unique<quorvel::LocalAi>(std::move(localDeps));
}

namespace {

// To a friend over the app when they are one and it takes the text, else as a text message.
QCoro::Task<void> wordsToAddress(QPointer<quorvel::Friends> friends, QPointer<quorvel::Sms> phone, QString address,
                                 QString text) {
    if (friends && friends->isFriend(address)) {
        auto sending = friends->sendText(address, text);
        if (co_await std::move(sending))
            co_return;
    }
    if (!phone)
        throw stelvane::UserError(QStringLiteral("The phone link is gone."));
    auto texting = phone->send({address}, std::move(text));
    co_await std::move(texting);
}

QCoro::Task<QString> cardFileFrom(QPointer<quorvel::SpacesFilesStore> files, quorvel::VoiceChannel space,
                                  quorvel::SpaceFile file) {
    if (!files)
        throw stelvane::UserError(QStringLiteral("The files store isn't running."));
    auto fetching = files->fetch(quorvel::filesChannelOf(space), std::move(file));
    co_return co_await std::move(fetching);
}

} // namespace

void ClientCore::makeLinkedChats() {
    if (linkedChats)
        return;
    quorvel::MergedChats::Deps d;
    d.links = chatLinks.get();
    d.phone = phone;
    d.tempDir = QDir::tempPath();
    d.isFriend = [this](const QString &address) { return friends && friends->isFriend(address); };
    d.sendWords = [this](QString address, QString text) {
        return wordsToAddress(friends, phone, std::move(address), std::move(text));
    };
    d.fetchCardFile = [this](quorvel::VoiceChannel space, quorvel::SpaceFile file) {
        return cardFileFrom(files.get(), std::move(space), std::move(file));
    };
    linkedChats = std::make_unique<quorvel::MergedChats>(std::move(d));
}

void ClientCore::makeHumanCheck() {
    if (humanCheck || !inbox)
        return;
    quorvel::HumanCheck::Deps d;
    d.settings = state;
    // The networks the human check plug-in guards, while it is on.
    QPointer<quorvel::AppState> settings = state;
    d.guarded = [settings]() -> std::optional<QSet<QString>> {
        if (!settings || settings->choice(QStringLiteral("plugin_humancheck"), QString()) != QLatin1String("on"))
            return std::nullopt;
        QSet<QString> ids;
        for (const auto &[id, name] : quorvel::humanCheckNetworks())
            if (settings->choice(QStringLiteral("plugin_humancheck_net_") + id, QString()) == QLatin1String("on"))
                ids.insert(id);
        return ids;
    };
    humanCheck = std::make_unique<quorvel::HumanCheck>(std::move(d));
    humanCheck->watch(inbox.get());
}

void ClientCore::makeClaudeHost(const quorvel::SealSecrets &secrets) {
    if (claudeHost || !voice || !circles)
        return;
    QPointer<quorvel::Voice> spaces = voice;
    QPointer<quorvel::Circles> held = circles;
    quorvel::ClaudeHostDeps d;
    d.secretRead = secrets.read;
    d.secretKeep = secrets.keep;
    d.ownId = [spaces]() -> std::optional<QString> {
        const auto signer = spaces ? spaces->signer() : nullptr;
        if (!signer)
            return std::nullopt;
        return signer->id();
    };
    d.circleOf = [held](const quorvel::VoiceChannel &space) -> std::optional<quorvel::Circle> {
        const quorvel::Circle *c = held ? held->circleOf(space) : nullptr;
        return c ? std::optional<quorvel::Circle>(*c) : std::nullopt;
    };
    d.bySeed = [held](const QString &seed) -> std::optional<quorvel::Circle> {
        const quorvel::Circle *c = held ? held->bySeed(seed) : nullptr;
        return c ? std::optional<quorvel::Circle>(*c) : std::nullopt;
    };
    d.setPlugin = [held](quorvel::Circle circle, QString plugin, bool on, stelvane::Json choices) -> QCoro::Task<bool> {
        if (!held)
            co_return false;
        auto setting = held->setPlugin(std::move(circle), std::move(plugin), on, std::move(choices));
        co_return co_await std::move(setting);
    };
    quorvel::NotionReaders *readers = notion.get();
    d.notionFor = [readers](const quorvel::Circle &circle) -> std::shared_ptr<quorvel::Notion> {
        const auto all = circle.manifest.plugins();
        auto it = all.find(QStringLiteral("notion"));
        return readers && it != all.end() ? readers->readerFor(it->second) : nullptr;
    };
    QPointer<quorvel::ClaudeFixer> fixer = claudeFixer.get();
    d.fixerTake = [fixer](quorvel::ClaudeFixRequest request, QString ownId,
                          std::function<QCoro::Task<void>(QString)> reply) -> QCoro::Task<bool> {
        if (!fixer)
            co_return false;
        auto taking = fixer->take(std::move(request), std::move(ownId), std::move(reply));
        co_return co_await std::move(taking);
    };
    notionCircle = std::make_unique<quorvel::NotionCircle>(quorvel::Notion::http, QStringLiteral("https://api.notion.com"),
                                                           d.setPlugin, readers);
    makeClaudeRooms(d);
    claudeHost = std::make_unique<quorvel::ClaudeHost>(std::move(d));
    QPointer<quorvel::ClaudeHost> host = claudeHost.get();
    voice->addHeardListener([host](quorvel::HangoutRoom &room, const std::vector<quorvel::HangoutMessage> &added) {
        if (host)
            host->heard(quorvel::ClaudeRoom::of(&room), added);
    });
}

// Claude answers from its own identity, over a carrier of its own to the app's relay.
void ClientCore::makeClaudeRooms(quorvel::ClaudeHostDeps &d) {
    QPointer<quorvel::Net> held = net;
    quorvel::ClaudeRoomsDeps r;
    r.hubUrl = [held]() -> QString {
        if (!held)
            return {};
        const auto *main = qobject_cast<const quorvel::HubCarrier *>(held->hub());
        return main ? main->url() : held->hubUrl();
    };
    r.passPhrase = [held]() -> std::function<std::optional<QString>()> {
        const auto *main = held ? qobject_cast<const quorvel::HubCarrier *>(held->hub()) : nullptr;
        return main ? main->passPhrase : std::function<std::optional<QString>()>();
    };
    r.way = net ? net->wayOut() : nullptr;
    claudeRooms = std::make_unique<quorvel::ClaudeRooms>(std::move(r));
    QPointer<quorvel::ClaudeRooms> rooms = claudeRooms.get();
    d.claudeRoom = [rooms](quorvel::VoiceChannel space,
                           std::shared_ptr<stelvane::crypto::NetKeys> keys) -> QCoro::Task<std::optional<quorvel::ClaudeRoom>> {
        if (!rooms)
            co_return std::nullopt;
        auto finding = rooms->roomFor(std::move(space), std::move(keys));
        co_return co_await std::move(finding);
    };
    d.stopVoice = [rooms]() -> QCoro::Task<void> {
        if (!rooms)
            co_return;
        auto stopping = rooms->stop();
        co_await std::move(stopping);
    };
}

void ClientCore::reachProcessServices() {
    if (voice)
        return;
    makePersonServices();
    if (!me->soulsAsk)
        me->soulsAsk = quorvel::QuintarBridgeApi::soulsAt;
    // Looked-up names are held against the chain once the names contract is set.
    if (!me->nameChain)
        me->nameChain = std::make_shared<quorvel::wallet::NameChainNodes>();
    makeVoice();
    voice->usePeople({me, friends, buddies, pictures});
    recorder->usePlaces(places);
    if (quorvel::SpaceHistory *history = voice->history())
        history->usePlaces(places);
    if (!circles)
        makeCircles();
}

quorvel::Voice &ClientCore::makeVoice() {
    if (ownVoice)
        return *ownVoice;
    ownVoice = std::make_unique<quorvel::Voice>();
    voice = ownVoice.get();
    voiceFxHost = stelvane::voice::gst::VoiceFxNative::install();
    voice->devices()->voiceFx = voiceFxHost;
    QPointer<quorvel::Voice> spaces = voice;
    screenSound = std::make_unique<quorvel::ScreenSound>([spaces] { return spaces ? spaces->store() : nullptr; });
    // The call's add-ons, in the order they take a call.
    makeCaptions();
    QPointer<quorvel::ScreenSound> sounding = screenSound.get();
    voice->addCallFollower([sounding](quorvel::VoiceSession *call) {
        if (sounding)
            sounding->followSession(call);
    });
    ownRecorder = std::make_unique<quorvel::CallRecorder>();
    recorder = ownRecorder.get();
    return *ownVoice;
}

void ClientCore::makePersonServices() {
    if (ownMe)
        return;
    ownMoves = std::make_unique<quorvel::Moves>();
    moves = ownMoves.get();
    ownPictures = std::make_unique<quorvel::ProfilePictures>();
    pictures = ownPictures.get();
    ownMe = std::make_unique<quorvel::Me>();
    ownMe->moves = moves;
    me = ownMe.get();
    // The network comes with start.
    ownAccount = std::make_unique<quorvel::Account>(*ownMe, nullptr);
    ownAccount->relayOnNet();
    ownAccount->moves = moves;
    account = ownAccount.get();
    ownBuddies = quorvel::appBuddies(me, moves, pictures);
    buddies = ownBuddies.get();
    ownFriends = quorvel::appFriends();
    friends = ownFriends.get();
    verified = std::make_unique<quorvel::VerifiedNumbers>(
        [profile = QPointer<quorvel::Me>(me)](QStringList ids, QStringList names) {
            return askBadges(profile, std::move(ids), std::move(names));
        },
        me);
    specialBadges = std::make_unique<quorvel::faces::SpecialBadges>(me, [this] { return net ? net->hubUrl() : QString(); });
}

void ClientCore::makeScribe() {
    if (scribe)
        return;
    reachProcessServices();
    scribe = std::make_unique<quorvel::recordings::CallScribe>();
    scribeHost = stelvane::voice::scribe::ScribeHost::installFound();
    // The live captions hear the microphone of the call the spaces service
    // holds, through the scribe's recogniser (its model loaded once).
    if (scribeHost && !captionsHost)
        captionsHost = stelvane::voice::CaptionsHost::installWith(
            scribeHost->recogniser(), [alive = alive(), this]() -> stelvane::voice::gst::TrackRef {
                stelvane::voice::RtcMedia *media = !alive.expired() && voice ? voice->media() : nullptr;
                const stelvane::voice::gst::StreamRef mic = media ? media->micStream() : nullptr;
                return mic ? mic->first(QStringLiteral("audio")) : nullptr;
            });
    // A saved recording is written out at once where the scribe plug-in
    // asks so; a deleted one takes its words with it.
    recorder->saved = [this, s = QPointer<quorvel::recordings::CallScribe>(scribe.get())](const quorvel::Recording &r) {
        if (!s || !scribeFor(r, true))
            return;
        auto body = [](QPointer<quorvel::recordings::CallScribe> scribe, quorvel::Recording r) -> QCoro::Task<void> {
            auto t = scribe->transcribe(r);
            const quorvel::recordings::CallScribe::Result result = co_await std::move(t);
            if (result.second)
                devLog(u"recordings", QStringLiteral("writing out %1 failed: %2").arg(r.id, *result.second));
        };
        auto running = body(s, r);
        Q_UNUSED(running);
    };
    recorder->forgetting = [s = QPointer<quorvel::recordings::CallScribe>(scribe.get())](const quorvel::Recording &r) {
        if (s)
            s->forget(r);
    };
}

bool ClientCore::scribeFor(const quorvel::Recording &recording, bool automatic) {
    quorvel::PluginCall scope;
    scope.live = true;
    if (voice && !recording.seed.isEmpty())
        for (const quorvel::VoiceChannel &space : voice->channels())
            if (space.seed == recording.seed) {
                scope.inCircle = space.blended || (circles && circles->circleOf(space));
                scope.circleOn = circles ? circles->pluginOnIn(space, QStringLiteral("scribe")) : std::nullopt;
                break;
            }
    return automatic ? quorvel::ScribePlugin::autoFor(plugins.get(), pluginStore.get(), scope)
                     : quorvel::ScribePlugin::onFor(plugins.get(), pluginStore.get(), scope);
}

void ClientCore::makeRelayChoice() {
    if (officials || !net)
        return;
    officials = std::make_unique<quorvel::OfficialRelays>();
    officials->wayOut = tunnel;
    autoRelay = std::make_unique<quorvel::AutoRelay>(quorvel::RelaySeat::of(*net), officials.get());
    fallback = std::make_unique<quorvel::CircleFallback>(quorvel::RelaySeat::of(*net), officials.get());
    // The fallback lives inside the core: the core's circles, once there are.
    fallback->circles = [this] { return circles ? circles->circles() : std::vector<quorvel::Circle>{}; };
    QPointer<quorvel::AppState> settings = state;
    added = std::make_unique<quorvel::AddedRelays>(
        [settings] { return settings ? settings->choice(QStringLiteral("net_relays"), QString()) : QString(); },
        [settings](const QString &list) {
            if (settings)
                settings->set(QStringLiteral("net_relays"), list);
        },
        [way = QPointer<quorvel::Tunnel>(tunnel)](QString address) {
            return quorvel::relay_choice::checkRelay(way.data(), std::move(address));
        });
    // The core's circles once there are.
    circleRelays = std::make_unique<quorvel::CircleRelayPlaces>(
        [this] { return circles ? quorvel::CircleRelayPlaces::grantedNow(*circles) : std::vector<quorvel::GrantedRelay>{}; },
        [way = QPointer<quorvel::Tunnel>(tunnel)](QString address) {
            return quorvel::relay_choice::checkRelay(way.data(), std::move(address));
        });
}

namespace {
// The wipe waits for every folder sync to end and forget its files.
QCoro::Task<void> stopSyncsOf(QPointer<quorvel::FolderSync> syncs) {
    if (!syncs)
        co_return;
    auto stopping = syncs->stopAllAndForget();
    co_await std::move(stopping);
}
} // namespace

void ClientCore::makeCaptions() {
    if (captions || !voice)
        return;
    captions = std::make_unique<quorvel::CallCaptions>();
    QPointer<quorvel::CallCaptions> captioning = captions.get();
    voice->addCallFollower([captioning](quorvel::VoiceSession *call) {
        if (captioning)
            captioning->followSession(call);
    });
}

// "Show captions" asks for them in the running call; its banner then holds
// the panel, which installs the captions' translator whenever it is built.
void ClientCore::useCaptions(quorvel::BuiltInDeps &deps) {
    deps.captions.asked = [core = this] {
        quorvel::VoiceSession *call = core->voice ? core->voice->liveCall() : nullptr;
        return call && call->wantsCaptions;
    };
    deps.captions.ask = [core = this](bool on) {
        core->makeCaptions();
        if (core->captions)
            core->captions->setOn(on);
    };
    deps.captions.panel = [core = this](QWidget *) {
        core->makeCaptions();
        if (quorvel::CallCaptions *c = core->captions.get())
            c->translator = [core](QString text) {
                return quorvel::LiveCaptionsPlugin::translate(std::move(text), core->plugins.get(), core->pluginStore.get(),
                                                             nullptr, false);
            };
        return stelvane::view::widgetFrom<quorvel::CaptionsPanel>(QStringLiteral("captions-panel"), [core] {
            return new quorvel::CaptionsPanel(core->captions.get(), core->voice);
        });
    };
}

void ClientCore::makeCallAddons() {
    reachProcessServices();
    makeCaptions();
    if (!sounds && voice) {
        sounds = std::make_unique<quorvel::Sounds>(state, std::make_shared<stelvane::voice::GstClipPlayer>());
        QPointer<quorvel::Sounds> playing = sounds.get();
        voice->useSounds(
            [playing](const QString &sound) {
                if (playing)
                    playing->playNamed(sound);
            },
            [playing](const QString &sound, bool on) {
                if (playing)
                    playing->loopNamed(sound, on);
            });
    }
    if (soundboard || !voice)
        return;
    QPointer<quorvel::Voice> spaces = voice;
    quorvel::SoundboardSetup board;
    board.store = [spaces]() -> quorvel::AppState * { return spaces ? spaces->store() : nullptr; };
    board.liveCall = [spaces]() -> quorvel::VoiceSession * { return spaces ? spaces->liveCall() : nullptr; };
    board.circles = circles;
    board.files = [this]() -> quorvel::FilesStore * { return files.get(); };
    board.cacheFolder = QDir(folder).filePath(QStringLiteral("cache/soundboard"));
    board.engines = videos.make ? videos : stelvane::voice::video::VideoEngines::mediaPlayer();
    // The plug-in's switch for the followed call: the circle's in a circle, else the user's.
    board.parts.pluginOn = [core = this] {
        quorvel::VoiceSession *call = core->voice ? core->voice->liveCall() : nullptr;
        quorvel::PluginCall scope;
        scope.live = call != nullptr;
        if (call && core->circles) {
            scope.inCircle = call->channel.blended || core->circles->circleOf(call->channel) != nullptr;
            scope.circleOn = core->circles->pluginOnIn(call->channel, QStringLiteral("soundboard"));
        }
        return quorvel::SoundboardPlugin::onInCall(core->plugins.get(), core->pluginStore.get(), scope);
    };
    const auto liveCall = board.liveCall;
    soundboard = std::make_unique<quorvel::Soundboard>(std::move(board));
    // Only a joined call is handed on; leaving hands on none.
    QPointer<quorvel::Soundboard> followsCalls = soundboard.get();
    voice->addCallFollower([followsCalls](quorvel::VoiceSession *call) {
        if (followsCalls)
            followsCalls->followSession(call);
    });
    quorvel::WatchSetup watching;
    watching.liveCall = liveCall;
    watch = std::make_unique<quorvel::WatchTogether>(std::move(watching));
    QPointer<quorvel::WatchTogether> watchesCalls = watch.get();
    voice->addCallFollower([watchesCalls](quorvel::VoiceSession *call) {
        if (watchesCalls)
            watchesCalls->followSession(call);
    });
    quorvel::VoiceChangerSetup changing;
    changing.folder = folder;
    QPointer<quorvel::Sms> link = phone;
    changing.secretRead = [link](QString name) -> QCoro::Task<std::optional<QString>> {
        if (!link)
            co_return std::nullopt;
        auto reading = link->secretRead(std::move(name));
        auto kept = co_await std::move(reading);
        co_return kept;
    };
    changing.secretKeep = [link](QString name, QString value) -> QCoro::Task<void> {
        if (!link)
            co_return;
        auto keeping = link->secretKeep(std::move(name), std::move(value));
        co_await std::move(keeping);
    };
    // The user's switch of the voice changer plug-in.
    changing.pluginOn = [core = this] {
        const auto plugin = core->plugins && core->pluginStore ? core->plugins->byId(QStringLiteral("voicechanger")) : nullptr;
        return plugin && core->plugins->isOn(*plugin, *core->pluginStore);
    };
    // ElevenLabs' address is a setting; left empty it is theirs.
    if (const QString base = state ? state->choice(QStringLiteral("elevenlabs_base"), QString()).trimmed() : QString();
        !base.isEmpty())
        changing.base = QUrl(base);
    voiceChanger = std::make_unique<quorvel::VoiceChanger>(std::move(changing));
    quorvel::LiveChangerParts live;
    live.liveCall = liveCall;
    liveChanger = std::make_unique<quorvel::LiveChanger>(voiceChanger.get(), std::move(live));
    QPointer<quorvel::LiveChanger> changesCalls = liveChanger.get();
    voice->addCallFollower([changesCalls](quorvel::VoiceSession *) {
        if (!changesCalls)
            return;
        auto following = changesCalls->follow();
        Q_UNUSED(following);
    });
    makeCallMusic();
}

void ClientCore::makeCallMusic() {
    if (music || !voice)
        return;
    QPointer<quorvel::Voice> spaces = voice;
    QPointer<quorvel::AppState> settings = state;
    QPointer<quorvel::Circles> known = circles;
    quorvel::MusicParts parts;
    parts.liveCall = [spaces]() -> quorvel::VoiceSession * { return spaces ? spaces->liveCall() : nullptr; };
    parts.pluginOn = [known, registry = plugins.get()](quorvel::VoiceSession *call) {
        quorvel::PluginCall scope;
        scope.live = call != nullptr;
        if (call && known) {
            scope.inCircle = call->channel.blended || known->circleOf(call->channel) != nullptr;
            scope.circleOn = known->pluginOnIn(call->channel, QStringLiteral("spotify"));
        }
        return quorvel::SpotifyPlugin::onInCall(registry, scope);
    };
    // The space's open room decides who is heard; without one, everyone is.
    parts.roomSays = [spaces](quorvel::VoiceSession *call, const QString &id) {
        const quorvel::HangoutRoom *room = spaces && call ? spaces->heldHangout(call->channel) : nullptr;
        if (!room)
            return true;
        return room->heard(call->me && id == call->me() ? room->me() : id);
    };
    // The app and its sound through this desktop's host on "quorvel/spotify";
    // "spotify_host" names a host on loopback HTTP instead.
    const auto choice = [settings](const char *key) {
        return settings ? settings->choice(QLatin1String(key), QString()) : QString();
    };
    desktopMusic = std::make_unique<DesktopMusic>(stelvane::voice::SpotifyHost::install(
        {choice("music_server"), choice("spotify_bus"), QStringLiteral("spotify")}));
    DesktopMusic *desktop = desktopMusic.get();
    parts.app = [settings, desktop]() -> std::shared_ptr<quorvel::SpotifyApp> {
        const QString host = settings ? settings->choice(QStringLiteral("spotify_host"), QString()) : QString();
        if (host.isEmpty())
            return desktop->app();
        return std::make_shared<quorvel::DesktopSpotify>(std::make_shared<quorvel::HttpMusicHost>(host));
    };
    // The DJ's capture: this desktop's host, unless a part was set before.
    parts.source = musicSource ? musicSource : [spaces, desktop]() -> std::shared_ptr<quorvel::MusicSource> {
        quorvel::VoiceSession *call = spaces ? spaces->liveCall() : nullptr;
        return desktop->source(call && call->media ? call->media->settings : stelvane::voice::VoiceSettings{});
    };
    // The music service's hosts are settings; each left empty is the service's own.
    const quorvel::MusicHosts service;
    const auto hostIn = [settings](const char *key, const QString &fallback) {
        const QString set = settings ? settings->choice(QString::fromLatin1(key), QString()).trimmed() : QString();
        return set.isEmpty() ? fallback : set;
    };
    parts.hosts = {hostIn("spotify_share_host", service.share), hostIn("spotify_image_host", service.image),
                   hostIn("spotify_image_domain", service.imageDomain)};
    parts.lookup = [hosts = parts.hosts](QString track) -> QCoro::Task<quorvel::Song> {
        quorvel::MusicLookup lookup(hosts);
        auto looking = lookup.of(std::move(track));
        co_return co_await std::move(looking);
    };
    parts.setting = [settings](const QString &key, const QString &fallback) {
        return settings ? settings->choice(key, fallback) : fallback;
    };
    parts.keep = [settings](const QString &key, const QString &value) {
        if (settings)
            settings->keep(key, value);
    };
    parts.nameOf = [spaces](const QString &id) { return spaces ? spaces->nameOf(id) : QString(); };
    // The lossless stream plays on the sound server's player; "music_server" names
    // another server than the user's own.
    musicHost = stelvane::voice::MusicHost::install(
        settings ? settings->choice(QStringLiteral("music_server"), QString()) : QString());
    parts.link.way = [spaces]() -> QCoro::Task<quorvel::MusicWay> {
        quorvel::VoiceSession *call = spaces ? spaces->liveCall() : nullptr;
        const QString speaker = call && call->media ? call->media->settings.output : QString();
        quorvel::ChannelSink sink;
        auto reading = sink.way(speaker);
        co_return co_await std::move(reading);
    };
    music = std::make_unique<quorvel::SpotifyMusic>(std::move(parts));
    QPointer<quorvel::SpotifyMusic> playsCalls = music.get();
    voice->addCallFollower([playsCalls](quorvel::VoiceSession *call) {
        if (playsCalls)
            playsCalls->followSession(call);
    });
    if (circles)
        QObject::connect(circles, &quorvel::Circles::changed, music.get(), &quorvel::SpotifyMusic::callChanged);
    musicLink = std::make_unique<quorvel::MusicLink>(music.get());
    musicLink->makeSink = []() -> std::shared_ptr<quorvel::MusicSink> { return std::make_shared<quorvel::ChannelSink>(); };
    // The room hears of the music line whenever it changes.
    voice->useMusicLine([playsCalls] { return playsCalls ? playsCalls->line() : QString(); });
    auto said = std::make_shared<QString>();
    QObject::connect(music.get(), &quorvel::SpotifyMusic::changed, voice, [spaces, playsCalls, said] {
        if (!spaces || !playsCalls || playsCalls->line() == *said)
            return;
        *said = playsCalls->line();
        spaces->musicChanged();
    });
}

namespace {

// The share links' keys, as one secret of the phone link.
class PhoneDealVault : public quorvel::DealVault {
public:
    explicit PhoneDealVault(QPointer<quorvel::Sms> link) : _link(std::move(link)) {}
    QCoro::Task<std::optional<QString>> read(QString name) override {
        QPointer<quorvel::Sms> link = _link;
        if (!link)
            throw stelvane::UserError(QStringLiteral("The phone link is gone."));
        auto reading = link->secretRead(std::move(name));
        auto kept = co_await std::move(reading);
        co_return kept;
    }
    QCoro::Task<void> write(QString name, QString text) override {
        QPointer<quorvel::Sms> link = _link;
        if (!link)
            throw stelvane::UserError(QStringLiteral("The phone link is gone."));
        auto keeping = link->secretKeep(std::move(name), std::move(text));
        co_await std::move(keeping);
    }

private:
    QPointer<quorvel::Sms> _link;
};

} // namespace

quorvel::SpacesFilesStore &ClientCore::makeFiles(quorvel::Voice &voice) {
    if (files)
        return *files;
    quorvel::SpacesFilesSetup setup;
    setup.voice = &voice;
    setup.deskFolder = folder;
    setup.cacheFolder = QDir(folder).filePath(QStringLiteral("cache"));
    setup.seen = seen;
    setup.videoFrame = [](QString path) { return stelvane::voice::videoFrame(std::move(path)); };
    if (quorvel::Analytics *counted = analytics)
        setup.usage = [counted](const QString &event, const stelvane::Json &props) { counted->capture(event, props); };
    quorvel::FilesStoreOps ops = quorvel::spacesFilesOps(setup);
    // Signing out ends every folder sync and forgets its choices and state.
    ops.syncFolder = QDir(folder).filePath(QStringLiteral("folder-sync"));
    ops.stopSyncs = [syncs = folderSync] { return stopSyncsOf(syncs); };
    files = std::make_unique<quorvel::SpacesFilesStore>(std::move(ops));
    auto *store = files.get();
    thumbs = std::make_unique<quorvel::LocalThumbs>(
        store, [](QString path, bool video) {
            return quorvel::file_thumbs::thumbnailOfFile(
                std::move(path), video, 18432, [](QString p) { return stelvane::voice::videoFrame(std::move(p)); });
        });
    files->restoreQueue();
    dealVault = std::make_unique<PhoneDealVault>(phone);
    deals = std::make_unique<quorvel::DealRooms>(dealVault.get());
    // The folder syncs reach My files and the spaces through this store.
    if (folderSync) {
        quorvel::StoreSyncLinks links;
        links.store = store;
        links.mine = [me = me]() -> QCoro::Task<std::optional<quorvel::FilesChannel>> {
            std::optional<quorvel::FilesChannel> out;
            if (!me)
                co_return out;
            auto finding = quorvel::Drive::mine([me]() -> QCoro::Task<std::optional<QByteArray>> {
                std::optional<QByteArray> key;
                if (me) {
                    auto asking = me->mineKey();
                    key = co_await std::move(asking);
                }
                co_return key;
            });
            out = co_await std::move(finding);
            co_return out;
        };
        links.spaces = [v = QPointer<quorvel::Voice>(&voice)] {
            std::vector<quorvel::FilesChannel> out;
            if (v)
                for (const quorvel::VoiceChannel &c : v->channels())
                    out.push_back(quorvel::filesChannelOf(c));
            return out;
        };
        links.transfers = quorvel::storeTransfersOf(store);
        quorvel::FolderSyncDeps reach;
        links.fill(reach);
        if (quorvel::Analytics *counted = analytics)
            reach.capture = [counted](const QString &event, const QString &with) {
                counted->capture(event, stelvane::Json{{"with", stelvane::toStd(with)}});
            };
        folderSync->load();
        folderSync->loadSpaces();
        folderSync->reachDrives(reach);
    }
    return *files;
}

} // namespace stelvane::admin
