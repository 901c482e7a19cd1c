// The chats: the unified inbox with its networks, linked chats, human
// check and assistants; the scheduled, snoozed and summarised texts; the
// note to self; and the Claude chat and the inbox's networks started
// behind the shown window.

#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/client_core.h"

#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_seen.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/assistant/claude_files.h"
#include "quorvel_messaging/assistant/claude_fixer.h"
#include "quorvel_messaging/assistant/claude_host.h"
#include "quorvel_messaging/assistant/claude_network.h"
#include "quorvel_messaging/assistant/claude_rooms.h"
#include "quorvel_messaging/assistant/local_ai.h"
#include "quorvel_messaging/assistant/notion.h"
#include "quorvel_messaging/assistant/notion_circle.h"
#include "quorvel_messaging/chat_helpers/summaries.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/inbox/account_helper.h"
#include "quorvel_messaging/inbox/bluesky/bluesky.h"
#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_messaging/inbox/curl_sync.h"
#include "quorvel_messaging/inbox/google_chat/google_chat.h"
#include "quorvel_messaging/inbox/helper_store.h"
#include "quorvel_messaging/inbox/human_check.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/inbox/mastodon/mastodon.h"
#include "quorvel_messaging/inbox/matrix/matrix.h"
#include "quorvel_messaging/inbox/merged_chats.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/inbox/signal/signal.h"
#include "quorvel_messaging/inbox/teams/teams.h"
#include "quorvel_messaging/inbox/telegram/telegram.h"
#include "quorvel_messaging/inbox/whatsapp/whatsapp.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "quorvel_screens/chat_helpers/notes_doc.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/inbox/online_in_stelvane.h"
#include "quorvel_screens/plugins/builtin_plugins.h"

#include "stelvane_base/user_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace stelvane::admin {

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
    // The account is made after the inbox: looked up at each change.
    const auto listsKept = [this] {
        if (me)
            me->keptLists.touch();
    };
    deps.around.listsKept = listsKept;
    chatLinks = std::make_unique<quorvel::ChatLinks>(state);
    chatLinks->setKept(listsKept);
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
    notion = std::make_unique<quorvel::NotionReaders>(quorvel::Notion::http, notionApiHost);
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
    // Files to a member with a username address go to that friend.
    d.sendFriendFiles = startup::friendFilesOf(*this);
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
    d.groupsToo = [settings] {
        return settings && settings->choice(QStringLiteral("plugin_humancheck_groups"), QString()) == QLatin1String("on");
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
    // Setting Claude up is changing the circle's plug-ins: its circle permission.
    d.mayChange = [held](const quorvel::Circle &circle) {
        return held && held->can(circle, quorvel::CirclePerm::circle);
    };
    d.host = claudeApiHost;
    // The answering device is named after the person: "Ann's Windows PC".
    d.shownName = [this] {
        QPointer<quorvel::Me> account = me;
        return account ? account->shownName() : QString();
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
    notionCircle = std::make_unique<quorvel::NotionCircle>(quorvel::Notion::http, notionApiHost,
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

namespace startup {

namespace {

QCoro::Task<bool> sendInInbox(QPointer<quorvel::Inbox> inbox, QString thread, QString text) {
    if (!inbox)
        co_return false;
    auto sending = inbox->sendTo(std::move(thread), std::move(text));
    co_return co_await std::move(sending);
}

QCoro::Task<bool> sendToFriend(QPointer<quorvel::Friends> friends, QString address, QString text) {
    if (!friends || !friends->running())
        co_return false;
    auto sending = friends->sendText(std::move(address), std::move(text));
    co_return co_await std::move(sending);
}

// The groups are made after the timed texts: asked for when one is due.
QCoro::Task<bool> sendInGroup(std::weak_ptr<int> alive, ClientCore *core, QString group, QString text) {
    if (alive.expired() || !core->groups)
        co_return false;
    auto sending = core->groups->sendText(std::move(group), std::move(text));
    co_return co_await std::move(sending);
}

// The first joined space with that seed, in its room.
QCoro::Task<bool> sendInSpace(QPointer<quorvel::Voice> voice, QString seed, QString text) {
    if (!voice)
        co_return false;
    for (const quorvel::VoiceChannel &space : voice->channels()) {
        if (space.seed != seed)
            continue;
        quorvel::HangoutRoom *room = voice->hangoutFor(space);
        co_return room && room->send(text);
    }
    co_return false;
}

// Where each kind of scheduled message goes: the friends' port, the groups,
// the outside networks and the spaces' rooms.
quorvel::Scheduled::Routes scheduledRoutes(ClientCore &core) {
    quorvel::Scheduled::Routes routes;
    routes.friends = [friends = QPointer<quorvel::Friends>(core.friends)](QString address, QString text) {
        return sendToFriend(friends, std::move(address), std::move(text));
    };
    routes.group = [alive = core.alive(), &core](QString group, QString text) {
        return sendInGroup(alive, &core, std::move(group), std::move(text));
    };
    routes.inbox = [inbox = QPointer<quorvel::Inbox>(core.inbox.get())](QString thread, QString text) {
        return sendInInbox(inbox, std::move(thread), std::move(text));
    };
    routes.space = [voice = QPointer<quorvel::Voice>(core.voice)](QString seed, QString text) {
        return sendInSpace(voice, std::move(seed), std::move(text));
    };
    return routes;
}

} // namespace

// Scheduled messages and snoozes live in the settings: read back, they are
// timed again. Scheduled inbox messages go out through their network. Then
// the summaries of unread texts.
void makeTimed(ClientCore &core) {
    auto *scheduled = new quorvel::Scheduled(*core.phone, qApp);
    core.scheduled = scheduled;
    scheduled->link(*core.state);
    scheduled->setRoutes(scheduledRoutes(core));
    auto *snoozed = new quorvel::Snoozed(qApp);
    core.snoozed = snoozed;
    snoozed->attach(*core.state);
    // A message back from snooze is brought into view when its chat next opens.
    snoozed->wokeMessage = [store = QPointer<quorvel::Snoozed>(snoozed)](const QString &chat, const QString &id,
                                                                      const QString &, const QString &) {
        if (store)
            store->showLater(quorvel::Snoozed::message(chat, id));
    };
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

// The Claude chat's store, started with the settings; its task runner
// runs while the plug-in says so.
void startClaudeChat(ClientCore &core) {
    if (!core.claude)
        return;
    auto starting = core.claude->start(core.state);
    Q_UNUSED(starting);
}

// The inbox's networks the user turned on, each on its own: a helper may
// take its time to answer.
void startInboxNetworks(ClientCore &core) {
    if (core.inbox)
        core.inbox->startSwitchedOn();
}

} // namespace startup

} // namespace stelvane::admin
