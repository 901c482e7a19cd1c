#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/welcome_ahead.h"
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
#include "quorvel_messaging/assistant/claude_network.h"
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

using startup::join;
using startup::spaceServicesOf;
using startup::makeFolderSync;
using startup::makePhoneLink;
using startup::makeTimed;
using startup::makeNotes;
using startup::makeWallet;
using startup::makeVpn;
using startup::loadSdkSpaces;
using startup::settingsOf;
using startup::marketplaceOf;
using startup::contributeSections;
using startup::clientServicesOf;
using startup::countUsage;
using startup::makeGroups;
using startup::peopleOf;
using startup::useCallPlugins;
using startup::walletHomeOf;
using startup::chatWalletOf;
using startup::useBlends;
using startup::useFiles;
using startup::hostCircleSettings;

} // namespace

namespace {

using quorvel::AppState;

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
    // The spaces' rooms and calls are the circles' from the first room on.
    core.voice->useCircles(core.circles);
    // Username checks count against the relay's lookups.
    core.buddies->lookups = core.lookups.get();
    core.account->lookups = core.lookups.get();
    if (!co_await startNetwork(core, on))
        co_return;
    if (!co_await startSpaces(core, on))
        co_return;
    if (!startFiles(core, on))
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
    // The Claude chat, then the inbox's networks the user turned on.
    if (core.claude) {
        auto startingClaude = core.claude->start(core.state);
        Q_UNUSED(startingClaude);
    }
    if (core.inbox)
        core.inbox->startSwitchedOn();
    // The network, the spaces, the circles, the profile, the account and
    // the wallet, in that order.
    auto services = startServices(core);
    Q_UNUSED(services);
    // Without waiting for the chain: the move to the fastest official relay
    // and the circles' fallback relays. Nothing on the console holds a move back.
    if (core.autoRelay)
        core.autoRelay->start(core.state, [] { return false; });
    if (core.fallback)
        core.fallback->start(core.state, [] { return false; });
    devLog(u"admin", QStringLiteral("services started"));
}

QCoro::Task<void> adminMain(QPointer<QWidget> window, QStringList args) {
    // The console's core lives as long as the process.
    auto *core = new ClientCore;
    // The crypto set-up, the font list, the look's sheet and the welcome's
    // mark load while the core starts.
    const stelvane::crypto::CipherAhead ciphers;
    const stelvane::view::FontListAhead fonts;
    const WelcomeAhead welcome;
    auto starting = adminMain(std::move(window), std::move(args), *core);
    co_await std::move(starting);
}

namespace {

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

    // 5-7. The person's services, then the phone link, answered in-process.
    core.makePersonServices();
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
    // shown window (startAdmin), each on its own (a helper may take its time
    // to answer).
    core.makeInbox();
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
    // The relay choice, made before the settings take it; it starts behind
    // the first frame, with the other services.
    core.makeRelayChoice();
    quorvel::settings_screens::SettingsServices settings = settingsOf(core, keys, words);
    const quorvel::plugins_screens::MarketplaceInputs marketplace = marketplaceOf(core);
    contributeSections(settings, core, marketplace);
    countUsage(core);
    core.makeCallAddons();
    ClientServices services = clientServicesOf(core, settings.effectSprites);
    if (!window)
        throw UserError(QStringLiteral("The console's window is gone."));
    makeGroups(core);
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
