// The phone link and the account: the person's services, the phone link
// answered in-process, the settings and the app lock kept through it, the
// groups, and the profile's and the account's start behind the shown
// window with the username watch.

#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/client_core.h"
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/identity_question.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/account/recovery.h"
#include "quorvel_messaging/app_lock/app_lock.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/automod/automod_check.h"
#include "quorvel_messaging/looks/custom_theme.h"
#include "quorvel_messaging/friends/app_buddies_port.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_error.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/me/name_chain.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_messaging/me/verified_numbers.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/own_room.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/standalone/standalone_files.h"
#include "quorvel_messaging/spaces/card_media.h"
#include "quorvel_messaging/spaces/game_activities.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_voice/rtc/sound_devices.h"

#include "quorvel_screens/me/faces/special_badges.h"

#include "stelvane_base/platform.h"
#include "stelvane_base/user_error.h"

#include <QRegularExpression>
#include <QCoreApplication>

namespace stelvane::admin {

namespace {

// The badges question, asked while the profile is still there.
QCoro::Task<std::pair<QSet<QString>, QSet<QString>>> askBadges(QPointer<quorvel::Me> me, QStringList ids,
                                                               QStringList names) {
    if (!me)
        co_return {};
    auto asking = me->badges(std::move(ids), std::move(names));
    co_return co_await std::move(asking);
}

// The voice message calls, answered by the recorder here: the level reading
// tells the phone link when the recording is full.
QVariant deskVoiceAnswer(ClientCore *core, const QString &method, const QVariantMap &args) {
    using stelvane::voice::record::DeskVoice;
    if (method == u"voiceLength")
        return DeskVoice::lengthOf(args.value(QStringLiteral("bytes")).toByteArray());
    if (!core->deskVoice)
        return {};
    DeskVoice &voice = *core->deskVoice;
    if (method == u"voiceStart")
        return voice.start();
    if (method == u"voiceLevel") {
        const double level = voice.level();
        if (voice.full() && core->phone)
            Q_EMIT core->phone->voiceFull();
        return level;
    }
    if (method == u"voiceFinish")
        return voice.finish();
    if (method == u"voiceCancel")
        voice.cancel();
    return {};
}

// What the phone link asks of this computer: pictures are picked with the
// console's file picker, voice messages recorded from its microphone.
QCoro::Task<QVariant> desktopMedia(std::weak_ptr<int> alive, ClientCore *core, QString method, QVariantMap args) {
    if (alive.expired())
        co_return QVariant();
    if (method.startsWith(u"voice"))
        co_return deskVoiceAnswer(core, method, args);
    if (method != u"pickImages")
        co_return QVariant();
    const quorvel::FilePlatformHost host = core->filePlatform();
    if (!host.pickPictures)
        co_return QVariantList();
    auto picking = host.pickPictures(int(args.value(QStringLiteral("most")).toLongLong()));
    const QStringList picked = co_await std::move(picking);
    QVariantList out;
    for (const QString &path : picked)
        out.append(path);
    co_return out;
}

} // namespace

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
    // A wipe deletes the features' folders under the admin data folder.
    ownAccount->profiles.lists.dataFolder = [this] { return folder; };
    account = ownAccount.get();
    recovery = new quorvel::Recovery(*ownAccount, ownAccount.get());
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

namespace startup {

using quorvel::AppState;

// The standalone phone-link store answers the phone link in-process, on
// the person's services made before it.
QCoro::Task<std::shared_ptr<quorvel::StandaloneCalls>> makePhoneLink(ClientCore &core, QPointer<QWidget> window) {
    auto files = std::make_shared<quorvel::StandaloneFiles>(join(core.folder, "account"));
    auto calls = quorvel::StandaloneCalls::on(files);
    // A conversation read here tells the user's other devices; texts to a
    // username go out through the friend port.
    const QPointer<quorvel::Friends> friends(core.friends);
    calls->setNoteRead([friends](QString address, qint64 at) {
        if (friends && friends->running())
            friends->noteRead(address, at);
    });
    calls->chats().setSender(quorvel::friendTextSender(friends));
    // The microphone chosen for calls records voice messages too.
    core.deskVoice = std::make_unique<stelvane::voice::record::DeskVoice>([&core] {
        const QPointer<quorvel::Voice> voice = core.voice;
        if (!voice || !voice->devices())
            return QStringLiteral("autoaudiosrc");
        return voice->devices()->microphoneSource(voice->settings().input);
    });
    calls->setDesktopMedia([alive = core.alive(), &core](QString method, QVariantMap args) {
        return desktopMedia(alive, &core, std::move(method), std::move(args));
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
    calls->setOpenLink(&platform::openInBrowser);
    auto *phone = new quorvel::Sms(calls, qApp);
    phone->setStandalone(true);
    core.phone = phone;
    // Closing the window ends the process: let the last settings reach disk.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, calls.get(), [calls] { calls->drainWrites(); });
    co_return calls;
}

// The account moves heard, the claims against them and the user's choice,
// kept in the settings across starts.
namespace {
void keepMoves(ClientCore &core) {
    if (!core.moves || !core.state)
        return;
    static const QString key = QStringLiteral("net_moves");
    const QString kept = core.state->choice(key, QString());
    if (!kept.isEmpty())
        if (const auto book = stelvane::parseJson(kept.toUtf8()))
            core.moves->load(*book);
    QPointer<AppState> state(core.state);
    core.moves->changed = [state](const QString &json) {
        if (state)
            state->keep(key, json);
    };
}
} // namespace

// The settings, kept through the phone link; loaded before any service
// reads them.
QCoro::Task<void> loadSettings(ClientCore &core) {
    const std::weak_ptr<int> alive = core.alive();
    auto *state = new AppState(*core.phone, qApp);
    // A stored theme code that no longer reads is no theme in use.
    state->setThemeCheck([](const AppState &s) { return quorvel::CustomTheme::used(s).has_value(); });
    core.state = state;
    auto loading = state->load();
    co_await std::move(loading);
    if (alive.expired())
        throw UserError(QStringLiteral("The console stopped while it started."));
    keepMoves(core);
}

// The app lock, loaded before any screen reads it; a device wiped since keeps none.
QCoro::Task<void> startLock(ClientCore &core) {
    const std::weak_ptr<int> alive = core.alive();
    core.lock = new quorvel::AppLock(quorvel::SecretLockStore::phoneLink(*core.phone), {}, qApp);
    quorvel::AppMeStore lockSettings(*core.state);
    auto starting = core.lock->start(&lockSettings, core.phone->standalone());
    co_await std::move(starting);
    if (alive.expired())
        throw UserError(QStringLiteral("The console stopped while it started."));
}

// The groups, on the console's network, the friends' port and the friend list.
void makeGroups(ClientCore &core) {
    core.groups = quorvel::appGroups(*core.net, core.friends, core.buddies, qApp);
}

// The friend list's and the account's username checks count against the
// relay's lookups.
void countLookups(ClientCore &core) {
    core.buddies->lookups = core.lookups.get();
    core.account->lookups = core.lookups.get();
    // Friends' activities go with the friend list.
    core.activities = std::make_unique<quorvel::GameActivities>();
    QPointer<quorvel::GameActivities> activities(core.activities.get());
    core.buddies->activitiesHeard = [activities](const stelvane::Json &map) {
        if (activities)
            activities->heardAll(map);
    };
    core.buddies->activityGone = [activities](const QString &id) {
        if (activities)
            activities->heard(id, std::nullopt);
    };
}

namespace {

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
    // The account's devices share the watch: this device's place among the
    // ones its own-devices room knows (itself and the siblings heard), in id
    // order, so that each device asks a friend on days of its own.
    setup.share = [net]() -> std::pair<int, int> {
        quorvel::OwnRoom *room = net ? net->ownRoom() : nullptr;
        if (!room || room->device().isEmpty())
            return {0, 1};
        QStringList devices{room->device()};
        for (const auto &[device, at] : room->heard())
            if (!devices.contains(device))
                devices << device;
        devices.sort();
        return {int(devices.indexOf(room->device())), int(devices.size())};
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

} // namespace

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
        // The username's claims and refusals, and the account made or signed
        // in to, are counted with the console's usage.
        me.usage = core.analytics;
        core.account->usage = core.analytics;
        // A name the word rules refuse is not offered to the directory.
        me.nameCheck = [rules = core.nameRules](const QString &name) {
            return quorvel::automodCheckName(name, rules).ok;
        };
        // The names contract on chain is a setting; without a valid one the on-chain name record stays off.
        static const QRegularExpression contractShape(QStringLiteral("^0x[0-9a-fA-F]{40}\\z"));
        const QString contract = on.state->choice(QStringLiteral("name_chain_contract"), QString()).trimmed();
        if (contractShape.match(contract).hasMatch())
            quorvel::NameChain::setContract(contract);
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

} // namespace startup

} // namespace stelvane::admin
