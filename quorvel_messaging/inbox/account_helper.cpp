#include "quorvel_messaging/inbox/account_helper.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/helper_media.h"
#include "quorvel_messaging/inbox/helper_store.h"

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

namespace {

QString textOf(const Json &o, const char *key) {
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return {};
    if (it->is_string())
        return stelvane::toQString(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    if (it->is_number())
        return QString::number(qint64(it->get<double>()));
    return QString::fromUtf8(stelvane::dumpJson(*it));
}

qint64 intOf(const Json &o, const char *key, qint64 fallback = 0) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number())
        return fallback;
    return it->is_number_integer() ? it->get<qint64>() : qint64(it->get<double>());
}

bool isTrue(const Json &o, const char *key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

std::string std8(const QString &s) { return stelvane::toStd(s); }

// Runs a task nobody waits for; its failure is only logged.
void detached(QCoro::Task<void> task, QString what) {
    auto body = [](QCoro::Task<void> t, QString label) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"inbox", label + QStringLiteral(": ") + stelvane::errorText(e));
        }
    };
    auto running = body(std::move(task), std::move(what));
    Q_UNUSED(running);
}

} // namespace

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
    : InboxNetwork(parent), _service(std::move(service)), _deps(std::move(deps)), _calls(_service.name) {
    if (_service.mirrorsOnline && _deps.online)
        connect(_deps.online, &stelvane::view::Notifier::changed, this, &AccountHelper::sayOnline);
}

AccountHelper::~AccountHelper() = default;

InboxStep AccountHelper::step() const {
    return _state == InboxState::signedOut || _state == InboxState::signingIn ? InboxStep::credentials
                                                                               : InboxStep::none;
}

QString AccountHelper::folder() const { return QDir(_deps.deskDir).filePath(_service.id); }
QString AccountHelper::file() const { return QDir(folder()).filePath(QStringLiteral("chats.json")); }

QCoro::Task<Json> AccountHelper::ask(QString op, Json args) {
    auto asking = _calls.ask(std::move(op), std::move(args));
    Json answer = co_await std::move(asking);
    co_return answer;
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
    if (_deps.helpers) {
        auto locating = _deps.helpers->locate(_service.helperName, candidates);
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
        auto keying = HelperSeal::keyFor(_service.id, dir, _deps.secrets);
        const auto key = co_await std::move(keying);
        if (!self)
            co_return std::unique_ptr<HelperLink>();
        if (!key) {
            // A helper without its key would write the session unsealed.
            stelvane::devLog(u"inbox", _service.id + QStringLiteral(": not started without a seal key"));
            co_return std::unique_ptr<HelperLink>();
        }
        auto launching = HelperSeal::start(*path, dir, key);
        auto process = co_await std::move(launching);
        if (!self)
            co_return std::unique_ptr<HelperLink>();
        co_return std::make_unique<HelperLink>(std::move(process), _service.id, HelperLog::accountLine, _deps.log);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", _service.id + QStringLiteral(": the helper did not start: ") + stelvane::errorText(e));
    }
    co_return std::unique_ptr<HelperLink>();
}

QCoro::Task<void> AccountHelper::run(AppState *appState) {
    QPointer<AccountHelper> self(this);
    _settings = appState;
    useState(appState);
    auto launching = launch();
    auto link = co_await std::move(launching);
    if (!self)
        co_return;
    if (!link) {
        _state = InboxState::unavailable;
        const auto stored = _deps.helpers ? _deps.helpers->error(_service.helperName) : std::nullopt;
        _error = stored ? *stored : QStringLiteral("The %1 helper isn't in this build.").arg(_service.name);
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
    QFile f(file());
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return;
    const auto parsed = stelvane::parseJson(f.readAll());
    if (!parsed || !parsed->is_object())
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

void AccountHelper::heard(const Json &line) {
    if (_calls.heard(line))
        return;
    const QString ev = textOf(line, "ev");
    if (ev == QLatin1String("linked")) {
        signedIn(line);
    } else if (ev == QLatin1String("unlinked")) {
        _account.reset();
        _state = InboxState::signedOut;
        const QString said = textOf(line, "error").trimmed();
        _error = said.isEmpty()
                     ? _service.name + QStringLiteral(" signed this session out. Sign in again to carry on.")
                     : said;
        notifyListeners();
    } else if (ev == QLatin1String("connected")) {
        if (_state != InboxState::ready)
            return;
        tellOff();
        detached(listChats(), _service.id + QStringLiteral(" chats"));
        if (_service.workspaces)
            detached(readWorkspaces(), _service.id + QStringLiteral(" workspaces"));
    } else if (ev == QLatin1String("chat")) {
        takeChat(line);
        save();
        notifyListeners();
    } else if (ev == QLatin1String("name")) {
        takeName(line);
        save();
        notifyListeners();
    } else if (ev == QLatin1String("message")) {
        if (!takeMessage(line))
            return;
        if (!isTrue(line, "mine")) {
            Json &chat = _chats[std8(textOf(line, "chat"))];
            const auto ts = line.find("ts");
            const bool readAlready = ts != line.end() && ts->is_number() && intOf(chat, "read_at") >= intOf(line, "ts");
            if (!readAlready)
                chat["unread"] = intOf(chat, "unread") + 1;
        }
        save();
        notifyListeners();
    }
}

void AccountHelper::signedIn(const Json &m) {
    const QString handle = textOf(m, "handle").trimmed();
    const QString shown = textOf(m, "name").trimmed();
    _account = !handle.isEmpty() ? std::optional<QString>(QLatin1Char('@') + handle)
               : !shown.isEmpty() ? std::optional<QString>(shown)
                                  : std::nullopt;
    const QString me = textOf(m, "me").trimmed();
    _me = me.isEmpty() ? std::nullopt : std::optional<QString>(me);
    _state = InboxState::ready;
    _error.reset();
    if (_service.workspaces) {
        if (const auto w = m.find("workspaces"); w != m.end() && w->is_array())
            for (const Json &one : *w)
                if (one.is_object())
                    takeWorkspace(one);
        detached(readWorkspaces(), _service.id + QStringLiteral(" workspaces"));
    }
    notifyListeners();
    tellOff();
    sayOnline();
    detached(listChats(), _service.id + QStringLiteral(" chats"));
}

void AccountHelper::takeChat(const Json &m) {
    const QString id = textOf(m, "id");
    if (id.isEmpty())
        return;
    Json &entry = _chats[std8(id)];
    if (!entry.is_object())
        entry = Json{{"unread", 0}, {"last", 0}};
    if (const QString title = textOf(m, "title").trimmed(); !title.isEmpty())
        entry["title"] = std8(title);
    if (m.contains("group"))
        entry["group"] = isTrue(m, "group");
    if (const auto a = m.find("avatar"); a != m.end() && a->is_string() && !a->get<std::string>().empty())
        entry["avatar"] = *a;
    const qint64 last = intOf(m, "last");
    if (last > intOf(entry, "listed_at"))
        entry["listed_at"] = last;
    if (const auto u = m.find("unread"); u != m.end() && u->is_number()) {
        qint64 unread = intOf(m, "unread");
        if (unread > 0 && last > 0 && intOf(entry, "read_at") >= last)
            unread = 0;
        entry["unread"] = unread;
    }
    if (last > intOf(entry, "last"))
        entry["last"] = last;
    if (const QString snippet = textOf(m, "snippet").trimmed(); !snippet.isEmpty()) {
        entry["snippet"] = std8(snippet);
        entry["snippet_mine"] = isTrue(m, "snippet_mine");
        entry["snippet_at"] = last;
    }
    for (const char *key : {"team", "kind", "name", "topic", "purpose", "category", "category_id", "parent",
                            "parent_name"})
        if (const auto it = m.find(key); it != m.end() && it->is_string())
            entry[key] = *it;
    for (const char *key : {"archived", "member", "can_send", "nsfw", "announce", "thread"})
        if (const auto it = m.find(key); it != m.end() && it->is_boolean())
            entry[key] = *it;
    if (_service.workspaces)
        if (const auto muted = m.find("muted"); muted != m.end() && muted->is_boolean()) {
            entry["muted_there"] = *muted;
            const qint64 until = intOf(m, "muted_until");
            if (muted->get<bool>() && until >= 1)
                entry["muted_until"] = until;
            else
                entry.erase("muted_until");
        }
    if (const auto members = m.find("members"); members != m.end() && members->is_array()) {
        Json kept = Json::array();
        for (const Json &one : *members) {
            if (!one.is_object())
                continue;
            const QString who = textOf(one, "id");
            if (who.isEmpty())
                continue;
            if (const QString n = textOf(one, "name").trimmed(); !n.isEmpty())
                _names[std8(who)] = std8(n);
            kept.push_back(Json{{"id", std8(who)}});
        }
        if (!kept.empty())
            entry["members"] = kept;
    }
}

void AccountHelper::takeName(const Json &m) {
    const QString id = textOf(m, "id");
    if (id.isEmpty())
        return;
    const QString n = textOf(m, "name").trimmed();
    const QString handle = textOf(m, "handle").trimmed();
    if (!n.isEmpty())
        _names[std8(id)] = std8(n);
    else if (!handle.isEmpty() && !_names.contains(std8(id)))
        _names[std8(id)] = std8(QLatin1Char('@') + handle);
    if (const QString avatar = textOf(m, "avatar"); !avatar.isEmpty())
        _avatars[std8(id)] = std8(avatar);
}

bool AccountHelper::takeMessage(const Json &m) {
    const QString chat = textOf(m, "chat");
    if (chat.isEmpty())
        return false;
    const QString from = textOf(m, "from");
    const QString n = textOf(m, "name").trimmed();
    const bool mine = isTrue(m, "mine");
    if (!n.isEmpty() && !mine && !from.isEmpty() && !_names.contains(std8(from)))
        _names[std8(from)] = std8(n);
    Json &list = _messages[std8(chat)];
    if (!list.is_array())
        list = Json::array();
    const QString id = textOf(m, "id");
    const qint64 ts = m.contains("ts") ? intOf(m, "ts") : stelvane::nowMs();
    const QString text = textOf(m, "text");
    if (!id.isEmpty()) {
        for (const Json &held : list)
            if (textOf(held, "id") == id)
                return false;
        if (mine)
            for (Json &held : list)
                if (textOf(held, "state") == QLatin1String("sending") && textOf(held, "text") == text) {
                    held["id"] = std8(id);
                    held["ts"] = ts;
                    held["state"] = "sent";
                    return true;
                }
    }
    Json entry = Json::object();
    entry["id"] = std8(id.isEmpty() ? QStringLiteral("in-%1").arg(ts) : id);
    entry["ts"] = ts;
    entry["from"] = std8(from);
    entry["mine"] = mine;
    entry["text"] = std8(text);
    entry["media"] = m.contains("media") && m["media"].is_array() ? m["media"] : Json::array();
    entry["state"] = mine ? "sent" : "received";
    if (m.contains("quote") && m["quote"].is_object())
        entry["quote"] = m["quote"];
    if (m.contains("cards") && m["cards"].is_array() && !m["cards"].empty())
        entry["cards"] = m["cards"];
    if (isTrue(m, "cards_only"))
        entry["cards_only"] = true;
    list.push_back(entry);
    std::stable_sort(list.begin(), list.end(),
                     [](const Json &a, const Json &b) { return intOf(a, "ts") < intOf(b, "ts"); });
    Json &chatEntry = _chats[std8(chat)];
    if (!chatEntry.is_object())
        chatEntry = Json{{"unread", 0}, {"last", 0}};
    if (m.contains("group") && !chatEntry.contains("group"))
        chatEntry["group"] = isTrue(m, "group");
    if (!(_service.threads && m.contains("quote") && isTrue(m, "in_thread")) && ts > intOf(chatEntry, "last"))
        chatEntry["last"] = ts;
    return true;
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
    detached(telling(this, Json{{"teams", teams}}), _service.id + QStringLiteral(" servers_off"));
}

void AccountHelper::sayOnline() {
    if (!_service.mirrorsOnline || _state != InboxState::ready)
        return;
    const bool online = _deps.online ? _deps.online->value() : true;
    auto telling = [](AccountHelper *self, Json args) -> QCoro::Task<void> {
        auto asking = self->ask(QStringLiteral("active"), std::move(args));
        co_await std::move(asking);
    };
    detached(telling(this, Json{{"on", online}}), _service.id + QStringLiteral(" active"));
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

QList<InboxChat> AccountHelper::chats() const {
    if (_rowsAt == revision())
        return _rows;
    QList<std::pair<qint64, InboxChat>> byTime;
    byTime.reserve(qsizetype(_chats.size()));
    for (auto it = _chats.begin(); it != _chats.end(); ++it) {
        const Json &e = *it;
        InboxChat c;
        c.network = _service.id;
        c.id = stelvane::toQString(it.key());
        const QString title = textOf(e, "title");
        c.title = !title.isEmpty() ? title : nameOf(c.id).value_or(_service.name);
        c.at = QDateTime::fromMSecsSinceEpoch(intOf(e, "last"));
        c.last = textOf(e, "snippet");
        c.unread = int(intOf(e, "unread"));
        c.group = isTrue(e, "group");
        if (const QString avatar = textOf(e, "avatar"); !avatar.isEmpty())
            c.avatar = avatar;
        c.mine = isTrue(e, "snippet_mine");
        c.muted = isTrue(e, "muted_there");
        byTime.append({intOf(e, "last"), c});
    }
    std::stable_sort(byTime.begin(), byTime.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<InboxChat> out;
    out.reserve(byTime.size());
    for (auto &[at, c] : byTime)
        out.append(std::move(c));
    _rows = out;
    _rowsAt = revision();
    return out;
}

QList<InboxMessage> AccountHelper::messagesOf(const QString &chatId) const {
    QList<InboxMessage> out;
    const auto it = _messages.find(std8(chatId));
    if (it == _messages.end() || !it->is_array())
        return out;
    for (const Json &e : *it) {
        InboxMessage m;
        m.id = textOf(e, "id");
        m.at = QDateTime::fromMSecsSinceEpoch(intOf(e, "ts"));
        m.from = textOf(e, "from");
        m.mine = isTrue(e, "mine");
        m.text = textOf(e, "text");
        m.edited = isTrue(e, "edited");
        const QString state = textOf(e, "state");
        m.state = state == QLatin1String("sending") || state == QLatin1String("failed") ? state
                                                                                         : QStringLiteral("sent");
        if (!m.mine)
            m.sender = nameOf(m.from).value_or(QString());
        if (const auto media = e.find("media"); media != e.end() && media->is_array())
            for (const Json &one : *media) {
                if (!one.is_object())
                    continue;
                InboxMedia item;
                item.kind = InboxMedia::kindOf(textOf(one, "mime"), isTrue(one, "sticker"));
                item.id = helper_media::mediaIdOf(one.contains("pointer") ? one["pointer"] : Json());
                if (one.contains("name") && one["name"].is_string())
                    item.name = textOf(one, "name");
                // A "local" copy is shown only from the helper's own files.
                if (const QString local = textOf(one, "local"); !local.isEmpty())
                    item.path = helper_media::insideFiles(QDir(folder()).filePath(QStringLiteral("files")), local);
                item.size = intOf(one, "size");
                item.width = int(intOf(one, "width"));
                item.height = int(intOf(one, "height"));
                m.media.append(item);
            }
        out.append(m);
    }
    return out;
}

QCoro::Task<void> AccountHelper::send(QString chatId, QString text) {
    QPointer<AccountHelper> self(this);
    const qint64 now = stelvane::nowMs();
    const QString localId = QStringLiteral("local-%1").arg(now);
    Json &list = _messages[std8(chatId)];
    if (!list.is_array())
        list = Json::array();
    list.push_back(Json{{"id", std8(localId)}, {"ts", now}, {"from", std8(_me.value_or(QString()))}, {"mine", true},
                        {"text", std8(text)}, {"media", Json::array()}, {"state", "sending"}});
    notifyListeners();
    auto mark = [&](const QString &state, const QString &id) {
        Json &held = _messages[std8(chatId)];
        for (Json &e : held)
            if (textOf(e, "id") == localId) {
                e["state"] = std8(state);
                if (!id.isEmpty())
                    e["id"] = std8(id);
            }
        save();
        notifyListeners();
    };
    try {
        auto asking = ask(QStringLiteral("send"), Json{{"to", std8(chatId)}, {"text", std8(text)}});
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        mark(QStringLiteral("sent"), answer.is_object() ? textOf(answer, "id") : QString());
    } catch (const std::exception &) {
        if (self)
            mark(QStringLiteral("failed"), QString());
        throw;
    }
}

QCoro::Task<void> AccountHelper::markRead(QString chatId) {
    QPointer<AccountHelper> self(this);
    const auto it = _chats.find(std8(chatId));
    if (it != _chats.end() && it->is_object()) {
        (*it)["unread"] = 0;
        (*it)["read_at"] = std::max(intOf(*it, "last"), intOf(*it, "listed_at"));
        save();
        notifyListeners();
    }
    try {
        auto asking = ask(QStringLiteral("read"), Json{{"to", std8(chatId)}});
        co_await std::move(asking);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", _service.id + QStringLiteral(" read: ") + stelvane::errorText(e));
    }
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
}

} // namespace quorvel
