#include "quorvel_messaging/assistant/claude_network.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/assistant/app_claude_dm_port.h"
#include "quorvel_messaging/assistant/claude_browser.h"
#include "quorvel_messaging/net/net.h"

#include "stelvane_base/dev_log.h"

#include <QCoreApplication>
#include <QHostInfo>

namespace quorvel {

using stelvane::Json;

ClaudeNetwork::ClaudeNetwork(ClaudeNetworkDeps deps, QObject *parent)
    : InboxNetwork(parent), _d(std::move(deps)), _files(std::make_shared<ClaudeTaskFiles>(_d.tasksFolder)) {
    // Until started: a store that reads nothing and sends nothing.
    _port = std::make_shared<AppClaudeDmPort>();
    useStore(std::make_unique<ClaudeDm>(_port));
}

ClaudeNetwork::~ClaudeNetwork() {
    if (_runner)
        _runner->stop();
}

void ClaudeNetwork::useStore(std::unique_ptr<ClaudeDm> dm) {
    if (_dm)
        _dm->disconnect(this);
    _dm = std::move(dm);
    connect(_dm.get(), &ClaudeDm::changed, this, [this] {
        notifyListeners();
        readyChanged();
    });
    _ready = _dm->ready();
}

void ClaudeNetwork::readyChanged() {
    const bool now = _dm->ready();
    if (now == _ready)
        return;
    _ready = now;
    Q_EMIT presenceChanges();
}

bool ClaudeNetwork::on() const {
    return _state && _d.pluginOn && _d.pluginOn(_state);
}

ClaudeDeskSetup ClaudeNetwork::setup() const {
    if (!_state)
        return {};
    const QString text = _state->choice(QStringLiteral("claude_desk"), QString());
    return ClaudeDeskSetup::fromJson(stelvane::parseJson(text.toUtf8()).value_or(Json()));
}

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

QCoro::Task<void> ClaudeNetwork::start(AppState *appState) {
    if (_state || !appState)
        co_return;
    _state = appState;
    useState(appState);
    _port = std::make_shared<AppClaudeDmPort>(appState, _d.net.data());
    useStore(std::make_unique<ClaudeDm>(_port));
    _port->listen(_dm.get());
    _wasOn = on();
    connect(appState, &AppState::changed, this, [this] { appChanged(); });
    startOrStopRunner();
    notifyListeners();
    _dm->ask();
}

void ClaudeNetwork::appChanged() {
    const bool now = on();
    if (now != _wasOn) {
        _wasOn = now;
        notifyListeners();
    }
    startOrStopRunner();
}

void ClaudeNetwork::startOrStopRunner() {
    const bool run = _state && on() && setup().run;
    if (run && !_runner) {
        ClaudeRunnerDeps d;
        d.dm = _dm.get();
        QString name = _d.deviceName ? _d.deviceName() : QString();
        if (name.isEmpty())
            name = QHostInfo::localHostName();
        d.name = name;
        QPointer<ClaudeNetwork> self(this);
        d.setup = [self] { return self ? self->setup() : ClaudeDeskSetup(); };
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
        _runner->stop();
        // Its turns end on their own and give their tasks back: keep it until then.
        _retired.push_back(std::move(_runner));
        notifyListeners();
    }
    std::erase_if(_retired, [](const std::unique_ptr<ClaudeRunner> &r) { return !r->busy(); });
}

void ClaudeNetwork::stopTask(const QString &task) {
    if (_runner) {
        _runner->stopTask(task);
        return;
    }
    const ClaudeTaskState s = _dm->stateOf(task);
    if (s.status == ClaudeTaskStatus::waiting || s.status == ClaudeTaskStatus::running)
        _dm->say(s.copyWith({.status = ClaudeTaskStatus::stopped, .doing = QString()}));
}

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
        return s == ClaudeTaskStatus::waiting || s == ClaudeTaskStatus::running;
    if (filter == QLatin1String("done"))
        return s == ClaudeTaskStatus::done || s == ClaudeTaskStatus::failed || s == ClaudeTaskStatus::stopped;
    return true;
}

QList<InboxFilter> ClaudeNetwork::filtersIn(const QString &chatId) const {
    if (chatId != QLatin1String("claude"))
        return {};
    auto count = [&](const char *filter) {
        int n = 0;
        for (const ClaudeMessage &t : _dm->tasks())
            if (inView(t.id, QString::fromLatin1(filter)))
                ++n;
        return n;
    };
    auto tr = [](const char *text) { return QCoreApplication::translate("ClaudeNetwork", text); };
    return {InboxFilter{QStringLiteral("all"), tr("All"), 0}, InboxFilter{QStringLiteral("you"), tr("Needs you"), count("you")},
            InboxFilter{QStringLiteral("working"), tr("Working"), count("working")}, InboxFilter{QStringLiteral("done"), tr("Done"), 0},
            InboxFilter{QStringLiteral("archived"), tr("Archived"), count("archived")}};
}

QString ClaudeNetwork::filterIn(const QString &) const {
    return _filter;
}

void ClaudeNetwork::setFilterIn(const QString &, const QString &filterId) {
    _filter = filterId;
    notifyListeners();
}

QList<InboxChat> ClaudeNetwork::chats() const {
    InboxChat chat;
    chat.network = id();
    chat.id = QStringLiteral("claude");
    chat.title = QStringLiteral("Claude");
    const QList<ClaudeMessage> all = _dm->messages();
    if (!all.isEmpty()) {
        chat.at = QDateTime::fromMSecsSinceEpoch(all.last().at);
        chat.last = all.last().text;
    }
    return {chat};
}

QList<InboxMessage> ClaudeNetwork::messagesOf(const QString &chatId) const {
    QList<InboxMessage> list;
    if (chatId != QLatin1String("claude"))
        return list;
    for (const ClaudeMessage &m : _dm->messages()) {
        if (!inView(m.root.value_or(m.id), _filter))
            continue;
        InboxMessage shown;
        shown.id = m.id;
        shown.thread = m.root;
        shown.text = m.text;
        shown.at = QDateTime::fromMSecsSinceEpoch(m.at);
        shown.mine = m.by == ClaudeBy::me;
        shown.from = m.by == ClaudeBy::me ? QStringLiteral("me") : QStringLiteral("claude");
        shown.sender = m.by == ClaudeBy::me ? QString() : QStringLiteral("Claude");
        list.append(shown);
    }
    return list;
}

QCoro::Task<void> ClaudeNetwork::send(QString, QString text) {
    _dm->write(std::move(text));
    co_return;
}

QCoro::Task<void> ClaudeNetwork::replyInThread(QString, QString threadId, QString text) {
    if (text.trimmed().compare(QLatin1String("stop"), Qt::CaseInsensitive) == 0) {
        stopTask(threadId);
        co_return;
    }
    _dm->write(std::move(text), {.root = threadId});
    co_return;
}

QCoro::Task<void> ClaudeNetwork::signOut() {
    co_return;
}

QCoro::Task<void> ClaudeNetwork::markRead(QString) {
    co_return;
}

} // namespace quorvel
