// The plug-ins over the settings: the registry of the built-ins with their
// chips, cards and call lines on the core's services, their settings, the
// installed packs, the shown texts and the marketplace.

#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/client_core.h"

#include "quorvel_messaging/assistant/local_ai.h"
#include "quorvel_messaging/call_addons/live_changer.h"
#include "quorvel_messaging/call_addons/voice_changer.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/inbox/account_helper.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_messaging/wallet/chain_rpc.h"

#include "quorvel_screens/call_addons/music_screen.h"
#include "quorvel_screens/call_addons/soundboard_screen.h"
#include "quorvel_screens/call_addons/voice_changer_screen.h"
#include "quorvel_screens/files/watching_line.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_screens/plugins/cards/cleaner_sheet.h"
#include "quorvel_screens/plugins/cards/conversation_views.h"
#include "quorvel_screens/spaces/space_chat.h"

#include "stelvane_voice/rtc/rtc_media.h"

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
    // Without a relay carrier a report is signed with the spaces' identity.
    setup.spacesSigner = [this]() -> std::shared_ptr<stelvane::crypto::NetSigner> {
        return voice ? voice->signer() : nullptr;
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

} // namespace stelvane::admin
