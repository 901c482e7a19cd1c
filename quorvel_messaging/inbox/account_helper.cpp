#include "quorvel_messaging/inbox/account_helper.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/helper_media.h"
#include "quorvel_messaging/inbox/helper_store.h"
#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/kept_writer.h"
#include "stelvane_base/user_error.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using WF = WorkspaceFeature;

using network_json::detachedTask;
using network_json::intOf;
using network_json::isTrue;
using network_json::std8;
using network_json::textOf;

const QList<HelperService> &HelperService::all() {
    static const QList<HelperService> rows = [] {
        const QList<WF> every{WF::search, WF::people,  WF::browse, WF::newChannel, WF::topic,      WF::purpose,
                              WF::pins,   WF::emoji,   WF::dms,    WF::signInEach, WF::chooseSynced};
        QList<HelperService> out;
        HelperService messenger;
        messenger.features = every;
        messenger.id = messenger.helperName = QStringLiteral("messenger");
        messenger.name = QStringLiteral("Messenger");
        messenger.basedOn = QStringLiteral("mautrix-meta");
        messenger.signInPage = QStringLiteral("https://www.messenger.com/");
        messenger.domains = QStringLiteral("messenger.com and facebook.com");
        messenger.cookies = {QStringLiteral("xs"), QStringLiteral("c_user"), QStringLiteral("datr")};
        messenger.extraCookies = {QStringLiteral("sb"),       QStringLiteral("fr"), QStringLiteral("wd"),
                                  QStringLiteral("presence"), QStringLiteral("oo"), QStringLiteral("dpr")};
        messenger.whereToCopy = QStringLiteral("any request to messenger.com or facebook.com");
        messenger.note = QStringLiteral(
            "To read end-to-end encrypted chats Stelvane is added to your account as another device, which Messenger "
            "lists among your devices; encrypted messages from before you sign in stay in Messenger.");
        out.append(messenger);

        HelperService instagram;
        instagram.features = every;
        instagram.id = instagram.helperName = QStringLiteral("instagram");
        instagram.name = QStringLiteral("Instagram");
        instagram.basedOn = QStringLiteral("mautrix-meta");
        instagram.signInPage = QStringLiteral("https://www.instagram.com/direct/inbox/");
        instagram.domains = QStringLiteral("instagram.com");
        instagram.cookies = {QStringLiteral("sessionid"), QStringLiteral("csrftoken"), QStringLiteral("ds_user_id")};
        instagram.extraCookies = {QStringLiteral("mid"),   QStringLiteral("ig_did"), QStringLiteral("rur"),
                                  QStringLiteral("shbid"), QStringLiteral("shbts"),  QStringLiteral("datr"),
                                  QStringLiteral("dpr")};
        instagram.whereToCopy = QStringLiteral("any request to instagram.com");
        out.append(instagram);

        HelperService discord;
        discord.features = {WF::search, WF::people, WF::newChannel, WF::topic, WF::pins, WF::emoji, WF::chooseSynced};
        discord.workspaces = true;
        discord.fromHeader = true;
        discord.id = discord.helperName = QStringLiteral("discord");
        discord.name = QStringLiteral("Discord");
        discord.basedOn = QStringLiteral("mautrix-discord (discordgo)");
        discord.signInPage = QStringLiteral("https://discord.com/channels/@me");
        discord.domains = QStringLiteral("discord.com");
        discord.cookies = {QStringLiteral("token")};
        discord.whereToCopy = QStringLiteral("any request to discord.com/api, the one with an authorization header");
        discord.note = QStringLiteral(
            "Discord's terms forbid automating a user account, and Discord can disable an account it finds doing so.");
        out.append(discord);

        HelperService x;
        x.features = every;
        x.passcode = true;
        x.id = x.helperName = QStringLiteral("twitter");
        x.name = QStringLiteral("X");
        x.basedOn = QStringLiteral("mautrix-twitter");
        x.signInPage = QStringLiteral("https://x.com/messages");
        x.domains = QStringLiteral("x.com");
        x.cookies = {QStringLiteral("auth_token"), QStringLiteral("ct0")};
        x.extraCookies = {QStringLiteral("twid")};
        x.whereToCopy = QStringLiteral("any request to x.com/i/api");
        x.note = QStringLiteral("X's messages are end-to-end encrypted (X Chat): Stelvane asks for your 4-digit X Chat "
                                "passcode once, to open their keys. X locks X Chat after a few wrong passcodes.");
        out.append(x);

        HelperService slack;
        slack.features = {WF::search, WF::people, WF::browse, WF::newChannel, WF::topic,
                          WF::purpose, WF::pins,  WF::emoji,  WF::dms,        WF::signInEach};
        slack.mirrorsOnline = slack.workspaces = slack.threads = slack.peopleSearch = true;
        slack.id = slack.helperName = QStringLiteral("slack");
        slack.name = QStringLiteral("Slack");
        slack.basedOn = QStringLiteral("mautrix-slack");
        slack.signInPage = QStringLiteral("https://app.slack.com/client");
        slack.domains = QStringLiteral("slack.com");
        slack.cookies = {QStringLiteral("d"), QStringLiteral("token")};
        slack.extraCookies = {QStringLiteral("d-s"), QStringLiteral("b")};
        slack.whereToCopy = QStringLiteral("any request to the workspace's /api path that has a token in it");
        slack.note = QStringLiteral("Each workspace is signed in with its own token, and its admins may sign the "
                                    "session out.");
        out.append(slack);
        return out;
    }();
    return rows;
}

AccountHelper::AccountHelper(HelperService service, Deps deps, QObject *parent)
    : HelperNetwork({deps.helpers, deps.deskDir, deps.log}, service.name, {}, parent), _service(std::move(service)),
      _setup(std::move(deps)) {
    if (_service.mirrorsOnline && _setup.onlineChanges)
        connect(_setup.onlineChanges, &stelvane::Notifier::changed, this, &AccountHelper::sayOnline);
}

AccountHelper::~AccountHelper() = default;

InboxStep AccountHelper::step() const {
    return _state == InboxState::signedOut || _state == InboxState::signingIn ? InboxStep::credentials
                                                                               : InboxStep::none;
}

QCoro::Task<void> AccountHelper::start(AppState *appState) {
    if (_starting) {
        auto joined = _starting;
        auto waiting = stelvane::outcome<bool>(joined);
        co_await std::move(waiting);
        co_return;
    }
    auto starting = std::make_shared<stelvane::Pending<bool>>();
    _starting = starting;
    QPointer<AccountHelper> self(this);
    std::exception_ptr failure;
    try {
        auto running = run(appState);
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && _starting == starting)
        _starting.reset();
    if (failure) {
        starting->fail(failure);
        std::rethrow_exception(failure);
    }
    starting->complete(true);
}

QCoro::Task<std::unique_ptr<HelperLink>> AccountHelper::launch() {
    QPointer<AccountHelper> self(this);
    QStringList candidates;
    if (const auto beside = HelperStore::helperPlace(_service.helperName + QStringLiteral("-sidecar")))
        candidates.append(*beside);
    std::optional<QString> path;
    if (_setup.helpers) {
        auto locating = _setup.helpers->locate(_service.helperName, candidates);
        path = co_await std::move(locating);
    } else if (!candidates.isEmpty()) {
        path = candidates.first();
    }
    if (!self || !path || !QFileInfo(*path).isFile())
        co_return std::unique_ptr<HelperLink>();
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        throw stelvane::UserError(QStringLiteral("%1 can't be made").arg(dir));
    try {
        auto keying = HelperSeal::keyFor(_service.id, dir, _setup.secrets);
        const auto key = co_await std::move(keying);
        if (!self)
            co_return std::unique_ptr<HelperLink>();
        if (!key) {
            // A helper without its key would write the session unsealed.
            stelvane::devLog(u"inbox", _service.id + QStringLiteral(": not started without a seal key"));
            _notStarted = _service.name + QStringLiteral(" isn't running: the key that seals its sign-in couldn't be kept here.");
            co_return std::unique_ptr<HelperLink>();
        }
        auto launching = HelperSeal::start(*path, dir, key);
        auto process = co_await std::move(launching);
        if (!self)
            co_return std::unique_ptr<HelperLink>();
        co_return std::make_unique<HelperLink>(std::move(process), _service.id, HelperLog::accountLine, _setup.log);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", _service.id + QStringLiteral(": the helper did not start: ") + stelvane::errorText(e));
    }
    co_return std::unique_ptr<HelperLink>();
}

QCoro::Task<void> AccountHelper::run(AppState *appState) {
    QPointer<AccountHelper> self(this);
    _settings = appState;
    useState(appState);
    _notStarted.reset();
    auto launching = launch();
    auto link = co_await std::move(launching);
    if (!self)
        co_return;
    if (!link) {
        _state = InboxState::unavailable;
        _error = _notStarted ? *_notStarted : helperMissing(_setup.helpers, _service.helperName, _service.name);
        notifyListeners();
        co_return;
    }
    _link = std::move(link); // a helper started earlier goes with its link
    _calls.use(_link.get());
    read();
    _link->listen(this, [this](const Json &line) { heard(line); });
    _state = InboxState::signedOut;
    notifyListeners();
    try {
        auto asking = ask(QStringLiteral("status"));
        Json status = co_await std::move(asking);
        if (!self)
            co_return;
        if (status.is_null())
            status = Json::object();
        if (status.is_object() && isTrue(status, "linked"))
            signedIn(status);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", _service.id + QStringLiteral(" status: ") + stelvane::errorText(e));
    }
}

void AccountHelper::read() {
    const auto parsed = stelvane::KeptWriter::read(file());
    if (!parsed)
        return;
    const Json &saved = *parsed;
    if (const auto c = saved.find("chats"); c != saved.end() && c->is_object())
        for (auto it = c->begin(); it != c->end(); ++it) {
            if (!it->is_object())
                return;
            _chats[it.key()] = *it;
        }
    if (const auto m = saved.find("messages"); m != saved.end() && m->is_object())
        for (auto it = m->begin(); it != m->end(); ++it) {
            if (!it->is_array() || !std::all_of(it->begin(), it->end(), [](const Json &e) { return e.is_object(); }))
                return;
            _messages[it.key()] = *it;
        }
    if (const auto n = saved.find("names"); n != saved.end() && n->is_object())
        for (auto it = n->begin(); it != n->end(); ++it)
            if (it->is_string() && !QString::fromStdString(it->get<std::string>()).trimmed().isEmpty())
                _names[it.key()] = *it;
    if (const auto a = saved.find("avatars"); a != saved.end() && a->is_object())
        for (auto it = a->begin(); it != a->end(); ++it)
            _avatars[it.key()] = it->is_string() ? it->get<std::string>() : it->dump();
    if (const auto w = saved.find("workspaces"); w != saved.end() && w->is_array())
        for (const Json &one : *w)
            if (one.is_object())
                takeWorkspace(one);
}

namespace {

// A sign-in's text under key; absent or null is empty. Any other kind throws
// (a Json type error), which stops the sign-in there.
QString signInText(const Json &m, const char *key) {
    const auto it = m.find(key);
    if (it == m.end() || it->is_null())
        return {};
    return stelvane::toQString(it->get_ref<const std::string &>());
}

} // namespace

void AccountHelper::signedIn(const Json &m) {
    const QString handle = signInText(m, "handle").trimmed();
    const QString shown = signInText(m, "name").trimmed();
    _account = !handle.isEmpty() ? std::optional<QString>(QLatin1Char('@') + handle)
               : !shown.isEmpty() ? std::optional<QString>(shown)
                                  : std::nullopt;
    const QString me = signInText(m, "me").trimmed();
    _me = me.isEmpty() ? std::nullopt : std::optional<QString>(me);
    _state = InboxState::ready;
    _error.reset();
    if (_service.workspaces) {
        if (const auto w = m.find("workspaces"); w != m.end() && !w->is_null())
            for (const Json &one : w->get_ref<const Json::array_t &>())
                if (one.is_object())
                    takeWorkspace(one);
        detachedTask(readWorkspaces(), _service.id + QStringLiteral(" workspaces"));
    }
    notifyListeners();
    tellOff();
    sayOnline();
    detachedTask(listChats(), _service.id + QStringLiteral(" chats"));
}

void AccountHelper::takeWorkspace(const Json &m) {
    const QString id = textOf(m, "id");
    if (id.isEmpty())
        return;
    InboxWorkspace w;
    w.network = _service.id;
    w.id = id;
    const QString n = textOf(m, "name").trimmed();
    w.name = !n.isEmpty() ? n : m.contains("domain") ? textOf(m, "domain") : _service.name;
    w.domain = textOf(m, "domain");
    w.url = textOf(m, "url");
    if (const QString icon = textOf(m, "icon"); !icon.isEmpty() && m["icon"].is_string())
        w.icon = icon;
    w.me = textOf(m, "me");
    w.myName = textOf(m, "my_name");
    w.connected = !(m.contains("connected") && m["connected"].is_boolean() && !m["connected"].get<bool>());
    w.muted = isTrue(m, "muted");
    if (const qint64 until = intOf(m, "muted_until"); until >= 1)
        w.mutedUntil = until;
    for (InboxWorkspace &held : _workspaces)
        if (held.id == id) {
            held = w;
            return;
        }
    _workspaces.append(w);
}

QCoro::Task<void> AccountHelper::listChats() {
    QPointer<AccountHelper> self(this);
    const int signOuts = _signOuts;
    auto asking = ask(QStringLiteral("chats"));
    Json answer = co_await std::move(asking);
    // An answer to a request from before a sign-out belongs to that account.
    if (!self || signOuts != _signOuts)
        co_return;
    if (answer.is_null())
        answer = Json::array();
    if (!answer.is_array())
        co_return;
    for (const Json &one : answer) {
        if (!one.is_object())
            co_return;
        takeChat(one);
    }
    save();
    notifyListeners();
}

QCoro::Task<void> AccountHelper::readWorkspaces() {
    QPointer<AccountHelper> self(this);
    const int signOuts = _signOuts;
    auto asking = ask(QStringLiteral("workspaces"));
    Json answer = co_await std::move(asking);
    if (!self || signOuts != _signOuts)
        co_return;
    if (answer.is_null())
        answer = Json::array();
    if (!answer.is_array())
        co_return;
    QSet<QString> seen;
    for (const Json &one : answer)
        if (one.is_object()) {
            takeWorkspace(one);
            seen.insert(textOf(one, "id"));
        }
    _workspaces.removeIf([&](const InboxWorkspace &w) { return !seen.contains(w.id); });
    save();
    notifyListeners();
}

QStringList AccountHelper::off() const {
    if (!offers(WF::chooseSynced) || !_settings)
        return {};
    QStringList out;
    for (const QString &piece : _settings->choice(_service.id + QStringLiteral("_workspaces_off"), QString())
                                    .split(QLatin1Char(',')))
        if (const QString t = piece.trimmed(); !t.isEmpty())
            out.append(t);
    return out;
}

bool AccountHelper::synced(const QString &workspaceId) const { return !off().contains(workspaceId); }

void AccountHelper::setSynced(const QString &workspaceId, bool on) {
    if (!_settings || !offers(WF::chooseSynced) || synced(workspaceId) == on)
        return;
    QStringList ids = off();
    ids.removeAll(workspaceId);
    if (!on)
        ids.append(workspaceId);
    std::sort(ids.begin(), ids.end());
    _settings->set(_service.id + QStringLiteral("_workspaces_off"), ids.join(QLatin1Char(',')));
    _channels.remove(workspaceId); // read again once it is synced
    tellOff();
    notifyListeners();
}

void AccountHelper::tellOff() {
    if (!offers(WF::chooseSynced) || _state != InboxState::ready)
        return;
    QStringList ids = off();
    std::sort(ids.begin(), ids.end());
    Json teams = Json::array();
    for (const QString &id : ids)
        teams.push_back(std8(id));
    auto telling = [](AccountHelper *self, Json args) -> QCoro::Task<void> {
        auto asking = self->ask(QStringLiteral("servers_off"), std::move(args));
        co_await std::move(asking);
    };
    detachedTask(telling(this, Json{{"teams", teams}}), _service.id + QStringLiteral(" servers_off"));
}

void AccountHelper::sayOnline() {
    if (!_service.mirrorsOnline || _state != InboxState::ready)
        return;
    const bool online = _setup.online ? _setup.online() : true;
    auto telling = [](AccountHelper *self, Json args) -> QCoro::Task<void> {
        auto asking = self->ask(QStringLiteral("active"), std::move(args));
        co_await std::move(asking);
    };
    detachedTask(telling(this, Json{{"on", online}}), _service.id + QStringLiteral(" active"));
}

QList<InboxWorkspace> AccountHelper::everyWorkspace() const {
    if (!_service.workspaces || _state != InboxState::ready)
        return {};
    return _workspaces;
}

Json AccountHelper::kept() const {
    Json out = Json::object();
    out["chats"] = _chats;
    if (!_workspaces.isEmpty()) {
        Json list = Json::array();
        for (const InboxWorkspace &w : _workspaces) {
            Json o = Json::object();
            o["id"] = std8(w.id);
            o["name"] = std8(w.name);
            o["domain"] = std8(w.domain);
            o["url"] = std8(w.url);
            o["icon"] = w.icon ? Json(std8(*w.icon)) : Json();
            o["me"] = std8(w.me);
            o["my_name"] = std8(w.myName);
            o["connected"] = w.connected;
            if (w.muted)
                o["muted"] = true;
            if (w.mutedUntil)
                o["muted_until"] = *w.mutedUntil;
            list.push_back(o);
        }
        out["workspaces"] = list;
    }
    Json messages = Json::object();
    for (auto it = _messages.begin(); it != _messages.end(); ++it) {
        const Json &all = *it;
        if (all.size() <= 400) {
            messages[it.key()] = all;
            continue;
        }
        messages[it.key()] = Json(all.end() - 400, all.end());
    }
    out["messages"] = messages;
    out["names"] = _names;
    out["avatars"] = _avatars;
    return out;
}

void AccountHelper::save() {
    if (!_writer) {
        QPointer<AccountHelper> self(this);
        _writer = std::make_unique<stelvane::KeptWriter>(
            [self] { return self ? self->file() : QString(); },
            [self] { return self ? self->kept() : Json::object(); }, 2000, 10000);
    }
    _writer->save();
}

std::optional<QString> AccountHelper::nameOf(const QString &id) const {
    const auto it = _names.find(std8(id));
    if (it == _names.end() || !it->is_string())
        return std::nullopt;
    return stelvane::toQString(it->get<std::string>());
}

QCoro::Task<std::optional<QString>> AccountHelper::chatWith(InboxContact contact) {
    if (_state != InboxState::ready)
        co_return std::nullopt;
    const QSet<QString> hidden =
        localList(QStringLiteral("deleted")) + localList(QStringLiteral("blocked")) + heldIds();
    for (auto it = _chats.begin(); it != _chats.end(); ++it) {
        const QString chatId = stelvane::toQString(it.key());
        if (isTrue(*it, "group") || hidden.contains(chatId))
            continue;
        const auto members = it->find("members");
        if (members == it->end() || !members->is_array() || members->size() != 1 || !(*members)[0].is_object())
            continue;
        const QString who = textOf((*members)[0], "id");
        if (!who.isEmpty() && who != _me.value_or(QString()) && who == contact.id)
            co_return chatId;
    }
    if (!_service.peopleSearch)
        co_return std::nullopt;
    QPointer<AccountHelper> self(this);
    auto asking = ask(QStringLiteral("open"), Json{{"who", std8(contact.id)}});
    const Json answer = co_await std::move(asking);
    const QString chatId = answer.is_object() ? textOf(answer, "id") : QString();
    if (chatId.isEmpty() || !self)
        co_return std::nullopt;
    if (!contact.name.isEmpty() && !_names.contains(std8(chatId)))
        _names[std8(chatId)] = std8(contact.name);
    co_return chatId;
}

QCoro::Task<void> AccountHelper::signOut() {
    QPointer<AccountHelper> self(this);
    ++_signOuts;
    try {
        auto asking = ask(QStringLiteral("unlink"));
        co_await std::move(asking);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", _service.id + QStringLiteral(" unlink: ") + stelvane::errorText(e));
    }
    if (!self)
        co_return;
    ++_signOuts; // also what was asked while the unlink ran
    _chats = Json::object();
    _messages = Json::object();
    _names = Json::object();
    _avatars = Json::object();
    _workspaces.clear();
    _account.reset();
    _me.reset();
    _newsWhileWatched.clear();
    _toldRead.clear();
    _presence.clear();
    _typing.clear();
    _typingOrder.clear();
    if (_typingSweep)
        _typingSweep->stop();
    _reachedStart.clear();
    _media.clear(); // an earlier account's media ids must not fetch its files
    _localFiles.clear();
    _found.clear();
    _channels.clear();
    const QString dir = folder();
    if (QDir files(QDir(dir).filePath(QStringLiteral("files"))); files.exists() && !files.removeRecursively())
        stelvane::devLog(u"inbox", dir + QStringLiteral("/files: could not be removed"));
    // The session files go too, whether or not the helper unlinked: the next
    // start must not sign back in.
    for (const char *session : {"session.json", "sessions.json"})
        QFile::remove(QDir(dir).filePath(QString::fromLatin1(session)));
    _state = _link && _link->running() ? InboxState::signedOut : InboxState::unavailable;
    _error.reset();
    save();
    notifyListeners();
    if (_setup.signedOut)
        _setup.signedOut(_service.id);
}

} // namespace quorvel
