// The spaces and the circles: the spaces service on the person's services
// with the call recorder, the circles, the SDK spaces, the rooms' tabs in
// the panes, and their start behind the shown window.

#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/client_core.h"
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/panes/hosted.h"
#include "stelvane_admin/panes/voice_holds.h"
#include "stelvane_admin/sdk_spaces.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/circles_account.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/relay_choice.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/auto_leveler_plugin.h"
#include "quorvel_messaging/quintar/quintar_bridge.h"
#include "quorvel_messaging/calls/call_recorder.h"
#include "quorvel_messaging/spaces/automod_assistant.h"
#include "quorvel_messaging/spaces/friend_calls.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/calls/screen_sound.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/space_wiring.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_messaging/wallet/name_chain_nodes.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/wallet_service.h"

#include "quorvel_screens/spaces/hangout_settings.h"
#include "quorvel_screens/spaces/new_poll_screen.h"
#include "quorvel_screens/spaces/space_automod_screen.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/roles/roles_screen.h"

#include "stelvane_voice/gst/voice_fx_native.h"
#include "stelvane_voice/rtc/sound_devices.h"

#include "stelvane_base/user_error.h"

namespace stelvane::admin {

namespace {

// A call reaches a friend as their texts do: through the friends' port, at
// the friend's username, on the client's network; its notes go into the
// friend's chat on the phone link.
quorvel::FriendCallPorts friendCallsOn(QPointer<quorvel::Net> net, QPointer<quorvel::Friends> friends,
                                       QPointer<quorvel::Buddies> buddies, QPointer<quorvel::Sms> phone) {
    quorvel::FriendCallPorts ports;
    ports.net = net;
    ports.phone = phone;
    ports.peerOf = [friends, buddies](const QString &id) -> std::optional<quorvel::Peer> {
        const std::optional<quorvel::Buddy> buddy = buddies ? buddies->byId(id) : std::nullopt;
        if (!buddy || !friends)
            return std::nullopt;
        return friends->peerFor(u'@' + buddy->username);
    };
    return ports;
}

} // namespace

void ClientCore::makeSpaces() {
    if (voice)
        return;
    makePersonServices();
    if (!me->soulsAsk)
        // Through the way out the relay link dials through.
        me->soulsAsk = [held = QPointer<quorvel::Net>(net)](QString relay,
                                                            std::shared_ptr<stelvane::crypto::NetSigner> signer) {
            return quorvel::QuintarBridgeApi::soulsAt(std::move(relay), std::move(signer),
                                                      quorvel::QuintarBridgeApi::via(held ? held->wayOut() : nullptr));
        };
    // Looked-up names are held against the chain once the names contract is set.
    if (!me->nameChain)
        me->nameChain = std::make_shared<quorvel::wallet::NameChainNodes>();
    makeVoice();
    voice->usePeople({me, friends, buddies, pictures});
    voice->useFriendCalls(friendCallsOn(net, friends, buddies, phone));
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
    automodAssistant = std::make_unique<quorvel::AutomodAssistant>();
    voice->useAssistant(automodAssistant.get());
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

quorvel::Circles &ClientCore::makeCircles() {
    if (!ownCircles) {
        ownCircles = std::make_unique<quorvel::Circles>();
        circles = ownCircles.get();
    }
    return *ownCircles;
}

std::function<std::optional<quorvel::CircleFriend>(const QString &)> circleFriendsOf(QPointer<quorvel::Buddies> buddies) {
    return [buddies](const QString &id) -> std::optional<quorvel::CircleFriend> {
        const std::optional<quorvel::Buddy> b = buddies ? buddies->byId(id) : std::nullopt;
        if (!b || buddies->isBlocked(id))
            return std::nullopt;
        return quorvel::CircleFriend{b->id, b->shown(), b->is("yes")};
    };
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

namespace startup {

// The SDK spaces; their panes open each one's own room as its owner.
QCoro::Task<void> loadSdkSpaces(ClientCore &core) {
    const std::weak_ptr<int> alive = core.alive();
    auto keep = std::make_shared<FileSdkKeep>(join(core.folder, "sdk-spaces.json"));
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
    core.screens->sdkRoom = [held = QPointer<SdkSpaces>(&sdk)](const SdkSpace &space) -> SpaceRoom * {
        return held ? spaceRoomOf(held->room(space.id)) : nullptr;
    };
}

// The spaces' rooms and calls are the circles' from the first room on.
void useCirclesInSpaces(ClientCore &core) { core.voice->useCircles(core.circles); }

namespace {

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

} // namespace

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

namespace {

// A blend's last word from a space whose room is not open: the room is held
// open for it, the word said kept, and the room let go.
QCoro::Task<void> sayInHeldRoom(QPointer<quorvel::Voice> spaces, quorvel::VoiceChannel space, stelvane::Json what) {
    if (!spaces)
        co_return;
    auto holding = spaces->hold(space);
    QPointer<quorvel::HangoutRoom> room = co_await std::move(holding);
    if (room)
        room->sayPlain(what, true);
    if (spaces) {
        auto letting = spaces->release(space);
        co_await std::move(letting);
    }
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
    // What a circle shows of its spaces: who is in their calls, unread and
    // mentions, and reading them all.
    setup.live = [spaces](const quorvel::VoiceChannel &v) { return spaces && spaces->live(v); };
    setup.inChannel = [spaces](const quorvel::VoiceChannel &v) { return spaces ? spaces->inChannel(v) : QStringList(); };
    setup.unreadIn = [spaces](const quorvel::VoiceChannel &v) { return spaces ? spaces->unreadIn(v) : 0; };
    setup.mentionsIn = [spaces](const quorvel::VoiceChannel &v) { return spaces ? spaces->mentionsIn(v) : 0; };
    setup.markRead = [spaces](const quorvel::VoiceChannel &v) {
        if (spaces)
            spaces->markRead(v);
    };
    // Invites are taken from friends only, and sent under the profile's name.
    setup.friendById = circleFriendsOf(core.buddies);
    setup.myName = [me = core.me] { return me ? me->shownName() : QString(); };
    // Links made here name the relay in use, when links may name it.
    setup.relayHost = [net = on.net]() {
        return net ? quorvel::relay_choice::relayHostForLinks(net->hubUrl()).value_or(QString()) : QString();
    };
    // Circles made, joined and left, and spaces made, are counted.
    setup.capture = [analytics = &core.analytics](const QString &event, const stelvane::Json &properties) {
        quorvel::Analytics::report(*analytics, event, properties);
    };
    return setup;
}

} // namespace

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
        core.circles->blends()->sayOnce = [spaces](quorvel::VoiceChannel space, stelvane::Json what) {
            return sayInHeldRoom(spaces, std::move(space), std::move(what));
        };
    } catch (const std::exception &e) {
        logNotStarted(u"circles", "circles", e);
    }
    co_return true;
}

} // namespace startup

} // namespace stelvane::admin
