/*
 * Shows the tasks given to Claude as a single inbox chat with the id "claude". The ClaudeDm store
 * holds the messages and task states; reads turn them into chats, messages, cards and busy lines,
 * and sends, replies and button links become writes to the store, whose change signal then tells
 * the listeners. start() must run before settings are read or kept, since until then a placeholder
 * store stands in. From then on, each app state change also starts or retires the runner that
 * works on tasks from this device. Filter, model, effort, pin and read mark live in the app state,
 * while file handles and paths live in this object.
 */
#include "quorvel_messaging/assistant/claude_network.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/assistant/app_claude_dm_port.h"
#include "quorvel_messaging/assistant/claude_browser.h"
#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_messaging/net/net.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include <QCoreApplication>
#include <QHostInfo>

#include <algorithm>

namespace quorvel {

using stelvane::Json;

namespace {

// Looks the text up under the "ClaudeNetwork" context. Placeholders such as {n} stay in the
// translated text for the caller to fill, so a translation may move them.
QString claudeWords(const char *text) {
    return QCoreApplication::translate("ClaudeNetwork", text);
}

// "all" is left out on purpose: filter() falls back to it for whatever is not listed here.
const QStringList kClaudeFilters = {QStringLiteral("you"), QStringLiteral("working"), QStringLiteral("done"),
                                    QStringLiteral("archived")};
// Each link is a prefix followed directly by the task id. All three prefixes must keep the
// "stelvane-claude:" start that owns() tests for.
const QString kStopLink = QStringLiteral("stelvane-claude:stop/");
const QString kArchiveLink = QStringLiteral("stelvane-claude:archive/");
const QString kUnarchiveLink = QStringLiteral("stelvane-claude:unarchive/");

// A task that is asking the user something does not count as open: its card offers Archive rather
// than Stop, and stopIn() leaves it alone.
bool openStatus(ClaudeTaskStatus s) {
    return s == ClaudeTaskStatus::waiting || s == ClaudeTaskStatus::running;
}

} // namespace

// deps is moved into _d first and _files then reads _d.tasksFolder, so the class must keep _d
// declared ahead of _files.
ClaudeNetwork::ClaudeNetwork(ClaudeNetworkDeps deps, QObject *parent)
    : InboxNetwork(parent), _d(std::move(deps)), _files(std::make_shared<ClaudeTaskFiles>(_d.tasksFolder)) {
    // Until started: a store that reads nothing and sends nothing.
    _port = std::make_shared<AppClaudeDmPort>();
    // Gives _dm a value from the start; the methods below use it without a null check.
    useStore(std::make_unique<ClaudeDm>(_port));
}

// Only the current runner needs stopping here: those in _retired were stopped when they were
// retired.
ClaudeNetwork::~ClaudeNetwork() {
    if (_runner)
        _runner->stop();
}

// Swaps the store and moves the change connection over to the new one. A runner already made would
// still point at the old store, so the swap has to come before any runner exists.
void ClaudeNetwork::useStore(std::unique_ptr<ClaudeDm> dm) {
    if (_dm)
        _dm->disconnect(this);
    _dm = std::move(dm);
    connect(_dm.get(), &ClaudeDm::changed, this, [this] {
        notifyListeners();
        readyChanged();
    });
    // Sets the baseline without a signal; presenceChanges goes out only when readiness later flips
    // away from it.
    _ready = _dm->ready();
}

// The store's changed signal fires for other reasons too, so the last known value is compared and
// presence is announced only on a real flip.
void ClaudeNetwork::readyChanged() {
    const bool now = _dm->ready();
    if (now == _ready)
        return;
    _ready = now;
    Q_EMIT presenceChanges();
}

// Counts as off before start() and also when no pluginOn callback was given.
bool ClaudeNetwork::on() const {
    return _state && _d.pluginOn && _d.pluginOn(_state);
}

// The set-up is JSON text in the "claude_desk" choice and is parsed anew on each call, so a
// changed setting takes effect without a cache to refresh. Text that does not parse is handed on
// as a null Json.
ClaudeDeskSetup ClaudeNetwork::setup() const {
    if (!_state)
        return {};
    const QString text = _state->choice(QStringLiteral("claude_desk"), QString());
    return ClaudeDeskSetup::fromJson(stelvane::parseJson(text.toUtf8()).value_or(Json()));
}

// The kept secret wins over the environment variable. A missing, blank or failing read is not an
// error for the caller: it falls through to ANTHROPIC_API_KEY, and only then to none. Both are
// trimmed, so a pasted key with a trailing newline still works. No member is used after the await.
QCoro::Task<std::optional<QString>> ClaudeNetwork::readKey() {
    if (_d.secretRead) {
        try {
            auto reading = _d.secretRead(QStringLiteral("claude_key_desk"));
            const auto kept = co_await std::move(reading);
            if (kept && !kept->trimmed().isEmpty())
                co_return kept->trimmed();
        } catch (const std::exception &e) {
            stelvane::devLog(QStringLiteral("claude"), QStringLiteral("desk key not read: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    const QString env = qEnvironmentVariable("ANTHROPIC_API_KEY").trimmed();
    if (!env.isEmpty())
        co_return env;
    co_return std::nullopt;
}

// An empty string means both "not set" and "not started yet", so callers treat empty as their
// default.
QString ClaudeNetwork::setting(const QString &key) const {
    return _state ? _state->choice(key, QString()) : QString();
}

// Before start() there is nowhere to keep the value, so it is dropped, but the listeners are still
// told.
void ClaudeNetwork::keepSetting(const QString &key, const QString &value) {
    // Kept without telling the settings' listeners; this network tells its own.
    if (_state)
        _state->keep(key, value);
    notifyListeners();
}

// Works once: a second call, or one with a null state, changes nothing. The store is built on the
// port first and then handed back to it through listen(), so the port can only listen once the
// store exists.
QCoro::Task<void> ClaudeNetwork::start(AppState *appState) {
    if (_state || !appState)
        co_return;
    _state = appState;
    useState(appState);
    _port = std::make_shared<AppClaudeDmPort>(appState, _d.net.data());
    useStore(std::make_unique<ClaudeDm>(_port));
    _port->listen(_dm.get());
    // Recorded before connecting, so that the first app change is compared with the real starting
    // value and not taken for a switch.
    _wasOn = on();
    connect(appState, &AppState::changed, this, [this] { appChanged(); });
    startOrStopRunner();
    notifyListeners();
    _dm->ask();
}

// The runner is checked on every change, even when on() is the same, because the run flag in
// setup() can change by itself.
void ClaudeNetwork::appChanged() {
    const bool now = on();
    if (now != _wasOn) {
        _wasOn = now;
        notifyListeners();
    }
    startOrStopRunner();
}

// Brings the runner in line with the settings and can be called at any time: when a runner is
// already there and wanted, or neither, it only clears out the retired ones.
void ClaudeNetwork::startOrStopRunner() {
    const bool run = _state && on() && setup().run;
    if (run && !_runner) {
        ClaudeRunnerDeps d;
        // A raw pointer that useStore() does not refresh, so the store must already be in place;
        // start() keeps that order.
        d.dm = _dm.get();
        QString name = _d.deviceName ? _d.deviceName() : QString();
        if (name.isEmpty())
            name = QHostInfo::localHostName();
        d.name = name;
        // The callbacks hold a guarded pointer, so once the network is gone they give an empty
        // set-up and no key instead of reaching into a dead object.
        QPointer<ClaudeNetwork> self(this);
        d.setup = [self] { return self ? self->setup() : ClaudeDeskSetup(); };
        // self is used only before the await. A coroutine lambda's captures live in the lambda
        // object, not in the coroutine's frame, so they may be gone when it resumes.
        d.readKey = [self]() -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            auto reading = self->readKey();
            const auto k = co_await std::move(reading);
            co_return k;
        };
        d.fetchFile = _d.fetchFile;
        d.putFiles = _d.putFiles;
        d.taskFiles = _files;
        d.home = _d.home;
        d.request = _d.request;
        d.apiHost = _d.apiHost;
        d.findBrowser = _d.findBrowser ? _d.findBrowser : std::function<std::optional<QString>()>(&ClaudeBrowser::find);
        _runner = std::make_unique<ClaudeRunner>(std::move(d));
        _runner->start();
        notifyListeners();
    } else if (!run && _runner) {
        // Moving the runner out leaves _runner null, so switching on again makes a fresh runner
        // even while the old one is still finishing.
        _runner->stop();
        // Its turns end on their own and give their tasks back: keep it until then.
        _retired.push_back(std::move(_runner));
        notifyListeners();
    }
    // Retired runners are freed on a later call, once no longer busy, not at the moment their last
    // turn ends.
    std::erase_if(_retired, [](const std::unique_ptr<ClaudeRunner> &r) { return !r->busy(); });
}

// A runner on this device gets the request itself. Without one, the stopped state is written
// straight to the store, but only over a waiting or running task, so a finished task keeps its
// result and an asking one stays as it is.
void ClaudeNetwork::stopTask(const QString &task) {
    if (_runner) {
        _runner->stopTask(task);
        return;
    }
    const ClaudeTaskState s = _dm->stateOf(task);
    if (s.status == ClaudeTaskStatus::waiting || s.status == ClaudeTaskStatus::running)
        _dm->say(s.copyWith({.status = ClaudeTaskStatus::stopped, .doing = QString()}));
}

// Archived tasks show under "archived" and nowhere else, not even under "all", so that test comes
// first. An asking task that is not archived shows under "you" and "all". A filter name not
// handled here behaves like "all".
bool ClaudeNetwork::inView(const QString &task, const QString &filter) const {
    const bool archived = _dm->archived(task);
    if (filter == QLatin1String("archived"))
        return archived;
    if (archived)
        return false;
    const ClaudeTaskStatus s = _dm->stateOf(task).status;
    if (filter == QLatin1String("you"))
        return s == ClaudeTaskStatus::asking;
    if (filter == QLatin1String("working"))
        return openStatus(s);
    if (filter == QLatin1String("done"))
        return s == ClaudeTaskStatus::done || s == ClaudeTaskStatus::failed || s == ClaudeTaskStatus::stopped;
    return true;
}

// Lets the caller find out beforehand what sendFilesTo() would refuse with an error when there is
// no putFiles.
bool ClaudeNetwork::canSendFiles() const {
    return _state && _d.putFiles;
}

// A kept "all" is not in the list either and comes out the same through the fallback.
QString ClaudeNetwork::filter() const {
    const QString kept = setting(QStringLiteral("claude_filter"));
    return kClaudeFilters.contains(kept) ? kept : QStringLiteral("all");
}

QList<InboxFilter> ClaudeNetwork::filtersIn(const QString &chatId) const {
    if (chatId != QLatin1String("claude"))
        return {};
    // Counts tasks, not messages, with the same test that messagesOf() uses, so a count agrees
    // with what its filter shows. "All" and "Done" are given 0 instead of a count.
    auto count = [&](const char *filter) {
        int n = 0;
        for (const ClaudeMessage &t : _dm->tasks())
            if (inView(t.id, QString::fromLatin1(filter)))
                ++n;
        return n;
    };
    return {InboxFilter{QStringLiteral("all"), claudeWords("All"), 0},
            InboxFilter{QStringLiteral("you"), claudeWords("Needs you"), count("you")},
            InboxFilter{QStringLiteral("working"), claudeWords("Working"), count("working")},
            InboxFilter{QStringLiteral("done"), claudeWords("Done"), 0},
            InboxFilter{QStringLiteral("archived"), claudeWords("Archived"), count("archived")}};
}

QString ClaudeNetwork::filterIn(const QString &chatId) const {
    return chatId == QLatin1String("claude") ? filter() : QString();
}

// The id is kept unchecked; filter() turns an unknown one into "all" when it is read.
void ClaudeNetwork::setFilterIn(const QString &chatId, const QString &filterId) {
    if (chatId != QLatin1String("claude"))
        return;
    keepSetting(QStringLiteral("claude_filter"), filterId);
}

QString ClaudeNetwork::pickedModel() const {
    return setting(QStringLiteral("claude_pick_model"));
}

QString ClaudeNetwork::pickedEffort() const {
    return setting(QStringLiteral("claude_pick_effort"));
}

// Milliseconds since the epoch. Missing or unreadable text gives 0, which makes all of Claude's
// messages with a later time count as unread.
qint64 ClaudeNetwork::readAt() const {
    bool ok = false;
    const qint64 at = setting(QStringLiteral("claude_dm_read")).toLongLong(&ok);
    return ok ? at : 0;
}

// Both an empty effort and an unknown one come out as the default; picksIn() relies on this for
// its first entry.
QString ClaudeNetwork::effortName(const QString &effort) {
    if (effort == QLatin1String("low"))
        return claudeWords("Low effort");
    if (effort == QLatin1String("medium"))
        return claudeWords("Medium effort");
    if (effort == QLatin1String("high"))
        return claudeWords("High effort");
    if (effort == QLatin1String("xhigh"))
        return claudeWords("Extra high effort");
    if (effort == QLatin1String("max"))
        return claudeWords("Max effort");
    return claudeWords("Default effort");
}

QString ClaudeNetwork::archiveLink(const QString &task, bool on) {
    return (on ? kArchiveLink : kUnarchiveLink) + task;
}

QString ClaudeNetwork::stopLink(const QString &task) {
    return kStopLink + task;
}

bool ClaudeNetwork::owns(const QString &link) {
    return link.startsWith(QLatin1String("stelvane-claude:"));
}

// owns() accepts the whole scheme, so a link with an unknown action can arrive here and is
// ignored. The order of the tests does not matter, as none of the prefixes begins with another.
void ClaudeNetwork::act(const QString &link) {
    if (link.startsWith(kStopLink))
        stopTask(link.mid(kStopLink.size()));
    else if (link.startsWith(kArchiveLink))
        _dm->archive(link.mid(kArchiveLink.size()));
    else if (link.startsWith(kUnarchiveLink))
        _dm->archive(link.mid(kUnarchiveLink.size()), false);
}

// A task is named by the id of its root message. A reply gives its root, while a root, or a
// message the store does not know, gives its own id.
QString ClaudeNetwork::taskOf(const QString &message) const {
    const auto m = _dm->message(message);
    return m && m->root ? *m->root : message;
}

QList<InboxChat> ClaudeNetwork::chats() const {
    InboxChat chat;
    chat.network = id();
    chat.id = QStringLiteral("claude");
    chat.title = QStringLiteral("Claude");
    const QList<ClaudeMessage> all = _dm->messages();
    const int asking = int(_dm->askingTasks().size());
    const int open = int(_dm->openTasks().size());
    // What needs the user comes first, then running work, then the last message. With 1 task
    // asking and 2 open, the line is "Waiting for your answer". A message's text is cut to its
    // first line, and one with only files shows its file card's line.
    if (asking == 1)
        chat.last = claudeWords("Waiting for your answer");
    else if (asking > 1)
        chat.last = claudeWords("Waiting for your answers: {n}").replace(QLatin1String("{n}"), QString::number(asking));
    else if (open == 1)
        chat.last = claudeWords("Working on 1 task");
    else if (open > 1)
        chat.last = claudeWords("Working on {n} tasks").replace(QLatin1String("{n}"), QString::number(open));
    else if (all.isEmpty())
        chat.last = claudeWords("Give Claude a task");
    else if (!all.last().text.trimmed().isEmpty())
        chat.last = all.last().text.section(QLatin1Char('\n'), 0, 0);
    else if (all.last().files)
        if (const auto card = FileCard::fromJson(*all.last().files))
            chat.last = card->line();
    if (!all.isEmpty()) {
        chat.at = QDateTime::fromMSecsSinceEpoch(all.last().at);
        chat.mine = all.last().by == ClaudeBy::me;
    }
    // Nothing is unread while the chat is being watched. Otherwise only Claude's messages that are
    // not progress notes count: with the mark at 1000, messages at 900, 1000 and 1200 give 1
    // unread.
    if (!_watching) {
        const qint64 read = readAt();
        for (const ClaudeMessage &m : all)
            if (m.by == ClaudeBy::claude && !m.progress && m.at > read)
                ++chat.unread;
    }
    // Pinned unless "0" was kept, so a user who never touched the pin has the chat pinned.
    chat.pinned = setting(QStringLiteral("claude_dm_pinned")) != QLatin1String("0");
    return {chat};
}

// The id is the one messageOf() puts in "from". A store that is not ready shows when it last was,
// and one that never was gives no presence at all.
std::optional<InboxPresence> ClaudeNetwork::presenceOf(const QString &person) const {
    if (person != QLatin1String("claude"))
        return std::nullopt;
    InboxPresence p;
    p.network = QStringLiteral("Claude");
    if (_dm->ready()) {
        p.online = true;
        return p;
    }
    if (const auto last = _dm->lastReady()) {
        p.lastSeen = QDateTime::fromMSecsSinceEpoch(*last);
        return p;
    }
    return std::nullopt;
}

InboxCard ClaudeNetwork::cardOf(const ClaudeTaskState &state) const {
    struct Look {
        const char *word;
        quint32 rgb;
    };
    // Indexed by the number of the status, so the rows must stay in the order of ClaudeTaskStatus,
    // and a new status needs a row here, or the lookup reads past the end.
    static const Look looks[] = {{"Waiting for a computer", 0x8A8F98}, {"Working", 0x4F5BD5}, {"Waiting for your answer", 0xE0A020},
                                 {"Done", 0x2E9E5B},                   {"Failed", 0xD64545},  {"Stopped", 0x8A8F98}};
    const Look &look = looks[int(state.status)];
    InboxCard card;
    // Adds full opacity on top of the colour: 0x4F5BD5 becomes 0xFF4F5BD5.
    card.color = 0xFF000000u | look.rgb;
    card.title = claudeWords(look.word);
    // A cost of 0.5 on a finished task reads "Done · $0.50"; with no cost, the title is the word
    // alone.
    if (state.cost > 0)
        card.title += QStringLiteral(" · $") + QString::number(state.cost, 'f', 2);
    if (state.status == ClaudeTaskStatus::running)
        card.text = state.doing;
    if (!state.runner.isEmpty())
        card.footer = claudeWords("On {computer}").replace(QLatin1String("{computer}"), state.runner);
    // One button at a time, and open wins over archived: a running task that was archived offers
    // Stop, not Unarchive.
    if (openStatus(state.status))
        card.buttons = {InboxCardButton{claudeWords("Stop"), stopLink(state.task)}};
    else if (_dm->archived(state.task))
        card.buttons = {InboxCardButton{claudeWords("Unarchive"), archiveLink(state.task, false)}};
    else
        card.buttons = {InboxCardButton{claudeWords("Archive"), archiveLink(state.task)}};
    return card;
}

// The inbox knows media by number, but a file is found by its message and its place in that
// message's card. The same pair keeps the same number for this object's life, which _paths and
// _asked depend on. Both maps are filled together so that fileOf() can go back from number to
// file.
qint64 ClaudeNetwork::handleOf(const QString &message, int index) const {
    const MediaKey key{message, index};
    if (auto it = _handles.find(key); it != _handles.end())
        return it->second;
    const qint64 handle = _nextHandle++;
    _handles[key] = handle;
    _keys[handle] = key;
    return handle;
}

QList<InboxMedia> ClaudeNetwork::mediaOf(const ClaudeMessage &message) const {
    QList<InboxMedia> media;
    if (!message.files)
        return media;
    const auto card = FileCard::fromJson(*message.files);
    if (!card)
        return media;
    // i is the file's place in the card and is also what cachedFile and fetchFile are asked for,
    // so skipping an entry must not shift it. A path already known here is taken before the cache
    // is asked.
    for (int i = 0; i < card->files.size(); ++i) {
        const SpaceFile &f = card->files[i];
        InboxMedia m;
        m.kind = InboxMedia::kindOf(f.mime);
        m.id = handleOf(message.id, i);
        if (auto held = _paths.find(m.id); held != _paths.end())
            m.path = held->second;
        else if (_d.cachedFile)
            m.path = _d.cachedFile(*message.files, i);
        m.name = f.name;
        m.size = f.size;
        m.width = f.width;
        m.height = f.height;
        media.append(m);
    }
    return media;
}

InboxMessage ClaudeNetwork::messageOf(const ClaudeMessage &m) const {
    InboxMessage shown;
    shown.id = m.id;
    shown.text = m.text;
    shown.at = QDateTime::fromMSecsSinceEpoch(m.at);
    shown.mine = m.by == ClaudeBy::me;
    if (!shown.mine) {
        shown.from = QStringLiteral("claude");
        shown.sender = QStringLiteral("Claude");
    }
    shown.thread = m.root;
    // Only a root message carries the status card, as its id is the task's id; replies name their
    // root in thread instead.
    if (!m.root)
        shown.cards = {cardOf(_dm->stateOf(m.id))};
    shown.media = mediaOf(m);
    return shown;
}

QList<InboxMessage> ClaudeNetwork::messagesOf(const QString &chatId) const {
    QList<InboxMessage> list;
    if (chatId != QLatin1String("claude"))
        return list;
    const QString f = filter();
    // A reply is judged by its root's state, so a thread enters or leaves a filter as a whole.
    for (const ClaudeMessage &m : _dm->messages())
        if (inView(m.root.value_or(m.id), f))
            list.append(messageOf(m));
    return list;
}

// Reports the picked model, the effort and whether it was a reply, but none of the text.
void ClaudeNetwork::count(bool reply) {
    if (!_d.usage)
        return;
    Json props = Json::object();
    props["model"] = pickedModel().toStdString();
    props["effort"] = pickedEffort().toStdString();
    props["reply"] = reply;
    _d.usage(QStringLiteral("claude_task"), props);
}

QCoro::Task<void> ClaudeNetwork::send(QString, QString text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return;
    _dm->write(trimmed, {.model = pickedModel(), .effort = pickedEffort()});
    count(false);
    // A new task would be hidden under these three filters, so the view goes back to "all";
    // "working" is left as it is.
    const QString f = filter();
    if (f == QLatin1String("archived") || f == QLatin1String("done") || f == QLatin1String("you"))
        setFilterIn(QStringLiteral("claude"), QStringLiteral("all"));
}

QCoro::Task<void> ClaudeNetwork::reply(QString chatId, QString replyToId, QString text) {
    auto replying = replyInThread(std::move(chatId), std::move(replyToId), std::move(text));
    co_await std::move(replying);
}

QCoro::Task<void> ClaudeNetwork::replyInThread(QString, QString threadId, QString text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return;
    // The message replied to may itself be a reply, so its root is looked up and threads stay one
    // level deep.
    const QString task = taskOf(threadId);
    _dm->write(trimmed, {.root = task, .model = pickedModel(), .effort = pickedEffort()});
    count(true);
    // Writing in an archived thread brings it back into view.
    if (_dm->archived(task))
        _dm->archive(task, false);
    // The message is written first and then acted on. It must be the whole text, in any case: "
    // Stop " stops the task, "stop it" does not.
    if (trimmed.toLower() == QLatin1String("stop"))
        stopTask(task);
}

QCoro::Task<void> ClaudeNetwork::sendFiles(QString, QStringList paths, QString caption, bool, bool) {
    // The empty task id asks sendFilesTo() to start a new task.
    auto sending = sendFilesTo(std::move(paths), std::move(caption), QString());
    co_await std::move(sending);
}

QCoro::Task<void> ClaudeNetwork::sendFilesInThread(QString, QString threadId, QStringList paths, QString text) {
    auto sending = sendFilesTo(std::move(paths), std::move(text), taskOf(threadId));
    co_await std::move(sending);
}

// Sends files in groups of five, one message for each group: 12 paths give messages of 5, 5 and 2.
// All uploads finish before the first message is written, so a failed upload throws with no part
// of the set posted.
QCoro::Task<void> ClaudeNetwork::sendFilesTo(QStringList paths, QString caption, QString task) {
    if (paths.isEmpty())
        co_return;
    if (!_d.putFiles)
        throw stelvane::UserError(QStringLiteral("Files can't be sent from this computer."));
    // The network may be destroyed during an upload, so the callback is copied out and self is
    // checked after each await before a member is used.
    QPointer<ClaudeNetwork> self(this);
    auto put = _d.putFiles;
    QList<QStringList> batches;
    for (qsizetype i = 0; i < paths.size(); i += 5)
        batches.append(paths.mid(i, 5));
    QList<Json> cards;
    for (const QStringList &batch : batches) {
        auto uploading = put(batch);
        Json card = co_await std::move(uploading);
        if (!self)
            co_return;
        cards.append(std::move(card));
    }
    QString root = task;
    // With no task given, the first message starts one and its id becomes the root of the rest, so
    // 12 files make one task with two replies. The caption goes on the first message only.
    for (qsizetype b = 0; b < batches.size(); ++b) {
        ClaudeWrite how{.root = root.isEmpty() ? std::nullopt : std::optional<QString>(root),
                        .files = cards[b],
                        .model = pickedModel(),
                        .effort = pickedEffort()};
        const QString id = _dm->write(b == 0 ? caption.trimmed() : QString(), how);
        if (root.isEmpty())
            root = id;
        // Remembers the sender's own copies, so these files show without being fetched. A content:
        // address is not a file path and is left out.
        for (qsizetype i = 0; i < batches[b].size(); ++i)
            if (!batches[b][i].startsWith(QLatin1String("content:")))
                _paths[handleOf(id, int(i))] = batches[b][i];
    }
    // Tests the task passed in, not root: a "stop" caption on files that start a new task does not
    // stop it.
    if (!task.isEmpty() && caption.trimmed().toLower() == QLatin1String("stop"))
        stopTask(task);
}

QList<InboxPick> ClaudeNetwork::picksIn(const QString &chatId) const {
    if (chatId != QLatin1String("claude"))
        return {};
    // The pick callbacks may be called after the network is gone, hence the guarded pointer; the
    // cast is needed because they keep a setting from a const method.
    QPointer<ClaudeNetwork> self(const_cast<ClaudeNetwork *>(this));
    InboxPick model{QStringLiteral("model"),
                    claudeWords("Model"),
                    pickedModel(),
                    {{QString(), claudeWords("Default model")},
                     {QStringLiteral("fable"), QStringLiteral("Fable 5.2")},
                     {QStringLiteral("opus"), QStringLiteral("Opus 5.5")},
                     {QStringLiteral("sonnet"), QStringLiteral("Sonnet 5.5")},
                     {QStringLiteral("haiku"), QStringLiteral("Haiku 5.5")}},
                    [self](QString value) {
                        if (self)
                            self->keepSetting(QStringLiteral("claude_pick_model"), value);
                    }};
    QList<std::pair<QString, QString>> efforts;
    for (const QString &e : {QString(), QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high"),
                             QStringLiteral("xhigh"), QStringLiteral("max")})
        efforts.append({e, effortName(e)});
    InboxPick effort{QStringLiteral("effort"), claudeWords("Effort"), pickedEffort(), efforts, [self](QString value) {
                         if (self)
                             self->keepSetting(QStringLiteral("claude_pick_effort"), value);
                     }};
    return {model, effort};
}

// The flag is true while work is moving and false while it is held up. Without a thread this sums
// up the whole chat; with one, it describes that thread's task and gives none unless it is waiting
// or running.
std::optional<std::pair<bool, QString>> ClaudeNetwork::busyIn(const QString &chatId,
                                                              const std::optional<QString> &thread) const {
    if (chatId != QLatin1String("claude"))
        return std::nullopt;
    const int running = _dm->runningCount();
    auto withN = [](const char *words, qint64 n) {
        return claudeWords(words).replace(QLatin1String("{n}"), QString::number(n));
    };
    if (!thread) {
        if (running == 0)
            return std::nullopt;
        return std::pair{true, running == 1 ? claudeWords("Working on 1 task") : withN("Working on {n} tasks", running)};
    }
    const QString task = taskOf(*thread);
    const ClaudeTaskState s = _dm->stateOf(task);
    if (s.status == ClaudeTaskStatus::waiting) {
        // Running tasks count as ahead too: 2 waiting ahead and 1 running give "In line behind 3
        // other tasks". With nothing ahead, the task is only short of a computer.
        const int n = _dm->aheadOf(task) + running;
        if (n == 0)
            return std::pair{false, claudeWords("Waiting for a computer")};
        return std::pair{false, n == 1 ? claudeWords("In line behind 1 other task") : withN("In line behind {n} other tasks", n)};
    }
    if (s.status != ClaudeTaskStatus::running)
        return std::nullopt;
    if (const auto quiet = _dm->quietFor(task)) {
        // Milliseconds to whole minutes, never below 1: 30000 shows 1 and 150000 shows 2.
        const qint64 minutes = std::clamp<qint64>(*quiet / 60000, 1, 9999);
        QString words = withN("No word from {computer} for {n} min · reply to carry it on", minutes);
        // The computer's name goes in last, so a name that happens to contain {n} is left
        // untouched.
        words.replace(QLatin1String("{computer}"), s.runner.isEmpty() ? QStringLiteral("Claude") : s.runner);
        return std::pair{false, words};
    }
    const QString doing = s.doing.trimmed();
    // Compared with the untranslated words in the task's state, so these must match what is
    // written there exactly.
    if (doing == QLatin1String("Thinking") || doing == QLatin1String("Starting"))
        return std::pair{true, claudeWords("Claude is thinking…")};
    if (doing.isEmpty())
        return std::pair{true, claudeWords("Claude is working…")};
    return std::pair{true, claudeWords("Claude is working · {doing}").replace(QLatin1String("{doing}"), doing)};
}

bool ClaudeNetwork::canStopIn(const QString &chatId, const std::optional<QString> &thread) const {
    return chatId == QLatin1String("claude") && thread && openStatus(_dm->stateOf(taskOf(*thread)).status);
}

// Checks again, as the task may have finished since the button was shown.
void ClaudeNetwork::stopIn(const QString &chatId, const std::optional<QString> &thread) {
    if (canStopIn(chatId, thread))
        stopTask(taskOf(*thread));
}

void ClaudeNetwork::watching(const std::optional<QString> &chatId) {
    const bool was = _watching;
    _watching = chatId && *chatId == QLatin1String("claude");
    if (_watching) {
        // QCoro tasks start at once and markRead() never suspends, so the mark is already kept
        // when the handle is dropped.
        auto marking = markRead(QStringLiteral("claude"));
        Q_UNUSED(marking);
    } else if (was) {
        // Told after this turn: the screen that stops watching may be going away.
        QMetaObject::invokeMethod(this, [this] { notifyListeners(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<void> ClaudeNetwork::markRead(QString) {
    keepSetting(QStringLiteral("claude_dm_read"), QString::number(stelvane::nowMs()));
    co_return;
}

QCoro::Task<void> ClaudeNetwork::pin(QString chatId, bool on) {
    if (chatId != QLatin1String("claude"))
        co_return;
    if (_state)
        _state->keep(QStringLiteral("claude_dm_pinned"), on ? QStringLiteral("1") : QStringLiteral("0"));
    // chats() takes this chat's pin from the setting alone, so an entry in the local list is taken
    // out rather than kept beside it.
    if (localList(QStringLiteral("pinned")).contains(chatId))
        setLocal(QStringLiteral("pinned"), chatId, false);
    notifyListeners();
}

void ClaudeNetwork::wantFile(qint64 mediaId) {
    if (_paths.count(mediaId) || _asked.count(mediaId))
        return;
    // Noted before the fetch starts, since fileOf() runs at once and may tell listeners who ask
    // for the same file again. The id stays noted, so this method tries each file once.
    _asked.insert(mediaId);
    auto fetching = fileOf(mediaId);
    Q_UNUSED(fetching);
}

// Gives none for an unknown number, a message without files, no fetcher, an empty path or a failed
// fetch, which is logged and not thrown. A fetched path is remembered, so later calls return it
// directly.
QCoro::Task<std::optional<QString>> ClaudeNetwork::fileOf(qint64 mediaId) {
    if (auto held = _paths.find(mediaId); held != _paths.end()) {
        const QString path = held->second;
        co_return path;
    }
    const auto key = _keys.find(mediaId);
    if (key == _keys.end() || !_d.fetchFile)
        co_return std::nullopt;
    const MediaKey where = key->second;
    const auto m = _dm->message(where.message);
    if (!m || !m->files)
        co_return std::nullopt;
    QPointer<ClaudeNetwork> self(this);
    auto fetch = _d.fetchFile;
    QString path;
    try {
        auto fetching = fetch(*m->files, where.index);
        path = co_await std::move(fetching);
    } catch (const std::exception &e) {
        stelvane::devLog(QStringLiteral("claude"), QStringLiteral("file not fetched: %1").arg(QString::fromUtf8(e.what())));
        co_return std::nullopt;
    }
    // The network may have gone during the fetch; from here on, members are reached through self.
    if (!self || path.isEmpty())
        co_return std::nullopt;
    self->_paths[mediaId] = path;
    self->notifyListeners();
    co_return path;
}

// Finishes at once and clears nothing: settings, tasks and the kept key stay as they are.
QCoro::Task<void> ClaudeNetwork::signOut() {
    co_return;
}

} // namespace quorvel
