/*
 * Drives a headless Chromium-family browser over the DevTools protocol and turns a tool call into
 * a result for Claude. call() starts the browser on first use, lets sync() match the tabs with the
 * browser's pages, picks a tab and hands it to run(); ok() then adds notes and the tab state to
 * the answer. Commands leave through cdp(), which parks a Pending under its id in _pending;
 * heard() completes it from the socket, or updates the tab an event belongs to. The shared _alive
 * flag tells a resumed coroutine whether the object still exists.
 */
#include "quorvel_messaging/assistant/claude_browser.h"
#include "quorvel_messaging/assistant/claude_browser_inner.h"

#include "quorvel_messaging/assistant/claude_page_scripts.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/web/web_socket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace quorvel {

using stelvane::Json;
using stelvane::Pending;
using stelvane::toQString;
using stelvane::toStd;
using namespace browser_inner;

namespace {

// The gate that call() checks first: a name not listed here is refused before a browser is
// started, even if run() would know it.
const QStringList &actionNames() {
    static const QStringList names{
        QStringLiteral("navigate"),      QStringLiteral("screenshot"),      QStringLiteral("zoom"),          QStringLiteral("left_click"),
        QStringLiteral("right_click"),   QStringLiteral("middle_click"),    QStringLiteral("double_click"),  QStringLiteral("triple_click"),
        QStringLiteral("hover"),         QStringLiteral("left_click_drag"), QStringLiteral("left_mouse_down"), QStringLiteral("left_mouse_up"),
        QStringLiteral("mouse_move"),    QStringLiteral("scroll"),          QStringLiteral("scroll_to"),     QStringLiteral("type"),
        QStringLiteral("key"),           QStringLiteral("hold_key"),        QStringLiteral("wait"),          QStringLiteral("read_page"),
        QStringLiteral("find"),          QStringLiteral("get_page_text"),   QStringLiteral("form_input"),    QStringLiteral("new_tab"),
        QStringLiteral("list_tabs"),     QStringLiteral("switch_tab"),      QStringLiteral("close_tab")};
    return names;
}

// The browser's helpers may hold files in its profile for a moment after it
// is killed: the folder is tried again, 200 ms apart, up to ten times.
void removeBrowserProfile(QString folder, int triesLeft) {
    if (QDir(folder).removeRecursively() || !QFileInfo::exists(folder))
        return;
    if (triesLeft <= 1) {
        stelvane::devLog(QStringLiteral("claude"), QStringLiteral("browser profile left behind: %1").arg(folder));
        return;
    }
    // No context object is given, because this also runs from the destructor and the timer must
    // still fire once the browser object is gone. Ten tries mean nine waits, about 1.8 seconds in
    // all.
    stelvane::Clock::instance().singleShot(200, nullptr, [folder, triesLeft] { removeBrowserProfile(folder, triesLeft - 1); });
}

} // namespace

// Launches nothing; the first call() does that. An empty executable makes start() search with
// find().
ClaudeBrowser::ClaudeBrowser(QString filesFolder, QString executable, QObject *parent)
    : QObject(parent), _folder(std::move(filesFolder)), _executable(std::move(executable)) {}

// The flag is lowered before close(), since close() fails the waiting commands and a coroutine
// that resumes from that must already see that the object is going.
ClaudeBrowser::~ClaudeBrowser() {
    *_alive = false;
    close();
}

// Gives the first browser found, or none. CHROME_PATH wins when it names an existing file; any
// other value is passed over and the usual places are searched.
std::optional<QString> ClaudeBrowser::find() {
    const QString given = qEnvironmentVariable("CHROME_PATH");
    if (!given.isEmpty() && QFileInfo(given).isFile())
        return given;
#ifdef Q_OS_WIN
    // Folders rank above browsers: Edge under PROGRAMFILES is taken ahead of a Chrome that is only
    // under LOCALAPPDATA.
    for (const char *root : {"PROGRAMFILES", "PROGRAMFILES(X86)", "LOCALAPPDATA"}) {
        const QString folder = qEnvironmentVariable(root);
        if (folder.isEmpty())
            continue;
        for (const char *rest : {"\\Google\\Chrome\\Application\\chrome.exe", "\\Microsoft\\Edge\\Application\\msedge.exe",
                                 "\\BraveSoftware\\Brave-Browser\\Application\\brave.exe", "\\Chromium\\Application\\chrome.exe"}) {
            const QString path = folder + QString::fromLatin1(rest);
            if (QFileInfo(path).isFile())
                return path;
        }
    }
#else
    for (const char *name : {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
#endif
    return std::nullopt;
}

std::optional<QString> ClaudeBrowser::urlOf(const QString &given) {
    QString text = given.trimmed();
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    static const QRegularExpression hostPort(QStringLiteral("^[A-Za-z0-9_.\\-]+:[0-9]+([/?#]|$)"));
    // "localhost:3000" fits the scheme pattern too, so a name followed by a port number is taken
    // as a host. "mailto:a" has no digits after the colon and stays a scheme, which is refused
    // below.
    const bool hasScheme = scheme.match(text).hasMatch() && !hostPort.match(text).hasMatch();
    if (!hasScheme) {
        static const QRegularExpression cut(QStringLiteral("[:/?#]"));
        const qsizetype end = text.indexOf(cut);
        const QString host = (end < 0 ? text : text.left(end)).toLower();
        // "[::1]" is tested on the whole text, because the cut at the first colon leaves only "["
        // as the host.
        const bool local = host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("0.0.0.0")
            || host.endsWith(QLatin1String(".localhost")) || text.startsWith(QLatin1String("[::1]"));
        text = (local ? QStringLiteral("http://") : QStringLiteral("https://")) + text;
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString s = url.scheme().toLower();
    if (!url.isValid() || (s != QLatin1String("http") && s != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return url.toString();
}

// Puts text from a page on one line and bounds its length; a run of control characters or line
// separators becomes one space. The ellipsis counts towards the limit, which must be at least 1:
// "abcdefg" with limit 5 gives "abcd…".
QString ClaudeBrowser::clip(const QString &text, int limit) {
    static const QRegularExpression controls(QStringLiteral("[\\x{0000}-\\x{001F}\\x{007F}\\x{2028}\\x{2029}]+"));
    QString t = QString(text).replace(controls, QStringLiteral(" ")).trimmed();
    if (t.size() > limit)
        t = t.left(limit - 1) + QStringLiteral("…");
    return t;
}

// Saves a picture in the files folder and gives its path, or none when the folder or file cannot
// be written. The counter in the name keeps two shots of the same millisecond apart.
std::optional<QString> ClaudeBrowser::keep(const QByteArray &picture, const QString &ending) {
    if (!QDir().mkpath(_folder))
        return std::nullopt;
    // The platform's own join of folder and name.
    const QString path = QDir(_folder).filePath(QStringLiteral("screenshot-%1-%2.%3").arg(stelvane::nowMs()).arg(++_shots).arg(ending));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size())
        return std::nullopt;
    file.close();
    // QDir::Time alone puts the newest first; reversed, the oldest lead and are removed until
    // kKeptShots are left, the new one included.
    QFileInfoList shots = QDir(_folder).entryInfoList({QStringLiteral("screenshot-*")}, QDir::Files, QDir::Time | QDir::Reversed);
    while (shots.size() > kKeptShots)
        QFile::remove(shots.takeFirst().filePath());
    return path;
}

// Ends every waiting command with the same words. The map is moved out first, because a waiter
// that resumes erases its id from _pending, and that must not be the map being walked here.
void ClaudeBrowser::failPending(const QString &why) {
    auto pending = std::move(_pending);
    // A moved-from map is valid but not guaranteed to be empty.
    _pending.clear();
    for (auto &[id, p] : pending)
        p->fail(std::make_exception_ptr(Fail(why)));
}

// Ends the browser and raises _closed, after which call() fails. Each part has its own check, so a
// repeated call, as from start() or the destructor, frees only what has appeared since.
void ClaudeBrowser::close() {
    _closed = true;
    if (_socket) {
        // This id is not entered in _pending: nobody waits for the answer, and the kill below does
        // not depend on it.
        Json msg = Json::object();
        msg["id"] = ++_lastId;
        msg["method"] = "Browser.close";
        msg["params"] = Json::object();
        _socket->sendText(QString::fromUtf8(stelvane::dumpJson(msg)));
        QPointer<stelvane::web::WebSocket> socket = _socket;
        // Cleared before abort(), so that the closed handler no longer finds this socket in
        // _socket and leaves its deletion to the lines here.
        _socket = nullptr;
        socket->abort();
        socket->deleteLater();
    }
    if (_process) {
        QPointer<QProcess> p = _process;
        _process = nullptr;
        // The process must end before its profile is removed, as it holds files there. The wait
        // blocks the thread for up to three seconds.
        p->kill();
        p->waitForFinished(3000);
        p->deleteLater();
    }
    failPending(QStringLiteral("The browser was closed."));
    if (_profile) {
        const QString folder = _profile->path();
        // QTemporaryDir would try the removal just once, in its destructor; with that switched
        // off, removeBrowserProfile() can retry.
        _profile->setAutoRemove(false);
        _profile.reset();
        if (!folder.isEmpty())
            removeBrowserProfile(folder, 10);
    }
}

// Sends one DevTools command and waits for its answer. It throws Fail when no socket is open, on
// an error answer, after timeoutMs, or when the connection ends. With an empty session the command
// addresses the browser itself, otherwise the tab attached under that session.
QCoro::Task<Json> ClaudeBrowser::cdp(QString method, Json params, QString session, qint64 timeoutMs) {
    if (!_socket)
        throw Fail(QStringLiteral("The browser is not running."));
    const int id = ++_lastId;
    auto p = std::make_shared<Pending<Json>>();
    // Entered before sending, so that the answer finds its waiter.
    _pending[id] = p;
    Json msg = Json::object();
    msg["id"] = id;
    msg["method"] = toStd(method);
    msg["params"] = params.is_object() ? std::move(params) : Json::object();
    if (!session.isEmpty())
        msg["sessionId"] = toStd(session);
    _socket->sendText(QString::fromUtf8(stelvane::dumpJson(msg)));
    const QString late = QStringLiteral("The browser did not answer (%1) within %2 seconds.").arg(method).arg(timeoutMs / 1000);
    // The timer shares ownership of p and touches nothing of the browser object, so it may fire
    // after either the command or the browser has ended.
    stelvane::Clock::instance().singleShot(timeoutMs, nullptr, [p, late] { p->fail(std::make_exception_ptr(Fail(late))); });
    QPointer<ClaudeBrowser> self(this);
    std::shared_ptr<bool> alive = _alive;
    std::exception_ptr error;
    Json answer;
    // An error is held back until the id has been taken out of _pending, so that success and
    // failure share one clean-up.
    try {
        auto waiting = stelvane::outcome(p);
        answer = co_await std::move(waiting);
    } catch (...) {
        error = std::current_exception();
    }
    if (*alive && self)
        _pending.erase(id);
    if (error)
        std::rethrow_exception(error);
    co_return answer;
}

// Takes one message from the socket: with an integer id it answers a command, otherwise it is an
// event, matched to a tab by session id. Text that is not a JSON object is dropped.
void ClaudeBrowser::heard(const QString &text) {
    const auto parsed = stelvane::parseJson(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return;
    const Json &m = *parsed;
    if (m.contains("id") && m["id"].is_number_integer()) {
        auto it = _pending.find(m["id"].get<int>());
        // A command that timed out has no entry left, and Browser.close never had one; their
        // answers end here.
        if (it == _pending.end())
            return;
        auto p = it->second;
        if (m.contains("error") && m["error"].is_object())
            p->fail(std::make_exception_ptr(Fail(textIn(m["error"], "message"))));
        else
            p->complete(m.contains("result") && m["result"].is_object() ? m["result"] : Json::object());
        return;
    }
    const QString method = textIn(m, "method");
    const Json params = m.contains("params") && m["params"].is_object() ? m["params"] : Json::object();
    const QString session = textIn(m, "sessionId");
    std::shared_ptr<Tab> tab;
    for (const auto &t : _tabs)
        if (!session.isEmpty() && t->session == session)
            tab = t;
    // Handled before the tab check, because the session that ended is named in params. If tab-2
    // was current and goes, the last remaining tab takes its place.
    if (method == QLatin1String("Target.detachedFromTarget")) {
        const QString gone = textIn(params, "sessionId");
        std::erase_if(_tabs, [&](const std::shared_ptr<Tab> &t) { return t->session == gone; });
        if (_current && std::find(_tabs.begin(), _tabs.end(), _current) == _tabs.end())
            _current = _tabs.empty() ? nullptr : _tabs.back();
        return;
    }
    if (!tab)
        return;
    // Only the main frame counts: its frame id equals the target id, so events of embedded frames
    // are passed over. The mark "loaderId:name" is what navigate() waits for through until().
    if (method == QLatin1String("Page.lifecycleEvent") && textIn(params, "frameId") == tab->target) {
        tab->saw(textIn(params, "loaderId") + QLatin1Char(':') + textIn(params, "name"));
    } else if (method == QLatin1String("Page.frameStartedLoading") && textIn(params, "frameId") == tab->target) {
        tab->loading = true;
    } else if (method == QLatin1String("Page.frameStoppedLoading") && textIn(params, "frameId") == tab->target) {
        tab->loading = false;
    } else if (method == QLatin1String("Page.frameNavigated") && params.contains("frame") && params["frame"].is_object()
               && !params["frame"].contains("parentId")) {
        // Navigating the top frame ends the old page's script contexts, so the kept id is dropped
        // and js() makes a new world when next used.
        tab->context.reset();
        if (params["frame"].contains("url") && params["frame"]["url"].is_string())
            tab->address = textIn(params["frame"], "url");
    } else if (method == QLatin1String("Page.javascriptDialogOpening")) {
        // An open dialog holds up the page's scripts until it is answered, so it is accepted at
        // once and noted for the next ok(). Type "confirm" reads as "a confirm" in the note.
        const QString type = textIn(params, "type");
        const QString kind = type.isEmpty() || type == QLatin1String("alert") ? QStringLiteral("an alert") : QStringLiteral("a ") + type;
        _notes.append(QStringLiteral("The page in %1 showed %2 (\"%3\"), which was accepted.").arg(tab->id, kind, clip(textIn(params, "message"), 200)));
        // Not awaited, as heard() is no coroutine: a QCoro task starts when called and runs on
        // without its handle.
        auto answering = cdp(QStringLiteral("Page.handleJavaScriptDialog"),
                             Json{{"accept", true}, {"promptText", toStd(textIn(params, "defaultPrompt"))}}, tab->session);
        Q_UNUSED(answering);
    }
}

// Launches the browser on a fresh profile, learns its port, connects and makes sure there is a
// tab. If the object is destroyed during the launch or the dialling, it returns without an error
// and call() notices through _alive.
QCoro::Task<void> ClaudeBrowser::start() {
    QPointer<ClaudeBrowser> self(this);
    std::shared_ptr<bool> alive = _alive;
    const auto program = _executable.isEmpty() ? find() : std::optional<QString>(_executable);
    if (!program)
        throw Fail(QStringLiteral("Error: There is no Chrome, Chromium, Edge or Brave on this computer for the browser. Install Google Chrome "
                                  "(or set CHROME_PATH), then try again."));
    _profile = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/stelvane-claude-browser-XXXXXX"));
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Output is read and thrown away, so that it does not pile up in QProcess's buffer while the
    // browser runs.
    connect(process, &QProcess::readyRead, process, [process] { process->readAll(); });
    _process = process;
    // Port 0 lets the browser choose a free port, which it writes to DevToolsActivePort in the
    // profile folder; the loop below looks for it there.
    process->start(*program, {QStringLiteral("--headless=new"), QStringLiteral("--remote-debugging-port=0"),
                              QStringLiteral("--user-data-dir=") + _profile->path(), QStringLiteral("--no-first-run"),
                              QStringLiteral("--no-default-browser-check"), QStringLiteral("--disable-background-networking"),
                              QStringLiteral("--disable-extensions"), QStringLiteral("--disable-sync"), QStringLiteral("--disable-component-update"),
                              QStringLiteral("--disable-default-apps"), QStringLiteral("--mute-audio"), QStringLiteral("--hide-scrollbars"),
                              QStringLiteral("--window-size=1280,800"), QStringLiteral("--force-device-scale-factor=1"), QStringLiteral("about:blank")});
    // An earlier close() could not free a process and profile that did not exist yet, so it is
    // called again for the ones just made.
    if (_closed) {
        close();
        throw Fail(QStringLiteral("Error: The browser was closed."));
    }
    QString port, path;
    const qint64 until = stelvane::Clock::instance().monotonicMs() + 20000;
    while (!_closed && stelvane::Clock::instance().monotonicMs() < until) {
        QFile file(_profile->path() + QStringLiteral("/DevToolsActivePort"));
        if (file.open(QIODevice::ReadOnly)) {
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            bool ok = false;
            // The file may be seen half written, so both a port number and a path are required
            // before the loop ends. The comma expression runs toInt only for its flag.
            if (lines.size() >= 2 && (lines[0].trimmed().toInt(&ok), ok) && !lines[1].trimmed().isEmpty()) {
                port = lines[0].trimmed();
                path = lines[1].trimmed();
                break;
            }
        }
        auto pause = stelvane::sleepFor(100);
        co_await std::move(pause);
        if (!*alive || !self)
            co_return;
    }
    if (port.isEmpty()) {
        close();
        throw Fail(QStringLiteral("Error: The browser (%1) did not start within 20 seconds.").arg(*program));
    }
    stelvane::web::WsClientOptions options;
    options.timeoutMs = 10000;
    // A screenshot arrives as base64 text inside one answer, so a single message must be allowed
    // to be large.
    options.socket.maxMessage = 256LL * 1024 * 1024;
    auto dialling = stelvane::web::dialWebSocket(QUrl(QStringLiteral("ws://127.0.0.1:") + port + path), options);
    stelvane::web::WebSocket *socket = co_await std::move(dialling);
    // The socket is not a child of this object yet, so the object's destruction did not free it.
    if (!*alive || !self) {
        socket->deleteLater();
        co_return;
    }
    socket->setParent(this);
    _socket = socket;
    // A close() during the dialling found no socket to end; this one does.
    if (_closed) {
        close();
        throw Fail(QStringLiteral("Error: The browser was closed."));
    }
    connect(socket, &stelvane::web::WebSocket::textReceived, this, [this](const QString &text) { heard(text); });
    // The comparison tells a lost connection from a socket that close() has already taken over.
    // Waiting commands are failed here instead of sitting until their timeouts.
    connect(socket, &stelvane::web::WebSocket::closed, this, [this, socket](quint16, const QString &) {
        if (_socket == socket) {
            _socket = nullptr;
            socket->deleteLater();
        }
        failPending(QStringLiteral("The browser ended."));
    });
    try {
        auto deny = cdp(QStringLiteral("Browser.setDownloadBehavior"), Json{{"behavior", "deny"}});
        co_await std::move(deny);
    } catch (const Fail &) {
        // Older browsers don't know it; downloads then fail on their own.
    }
    // With false, the blank page from the launch is adopted without being reported as newly
    // opened; the end of sync() makes it current.
    auto syncing = sync(false);
    co_await std::move(syncing);
    if (_tabs.empty()) {
        auto making = newTab();
        co_await std::move(making);
    }
    _opened.clear();
}

// Attaches to a page and gives it the next tab id. With flatten, its traffic shares the one socket
// and is told apart by sessionId.
QCoro::Task<std::shared_ptr<ClaudeBrowser::Tab>> ClaudeBrowser::adopt(QString targetId) {
    auto attaching = cdp(QStringLiteral("Target.attachToTarget"), Json{{"targetId", toStd(targetId)}, {"flatten", true}});
    const Json attached = co_await std::move(attaching);
    auto tab = std::make_shared<Tab>();
    tab->id = QStringLiteral("tab-%1").arg(++_tabCounter);
    tab->target = targetId;
    tab->session = textIn(attached, "sessionId");
    // Listed before the setup commands, so that heard() can match events arriving while those are
    // awaited.
    _tabs.push_back(tab);
    const std::vector<std::pair<QString, Json>> setup{
        {QStringLiteral("Page.enable"), Json::object()},
        {QStringLiteral("Page.setLifecycleEventsEnabled"), Json{{"enabled", true}}},
        {QStringLiteral("Emulation.setDeviceMetricsOverride"), Json{{"width", kWidth}, {"height", kHeight}, {"deviceScaleFactor", 1}, {"mobile", false}}},
        {QStringLiteral("Emulation.setFocusEmulationEnabled"), Json{{"enabled", true}}}};
    for (const auto &[method, params] : setup) {
        // A setup step that fails is only logged, and the next one is still tried.
        try {
            auto sending = cdp(method, params, tab->session);
            co_await std::move(sending);
        } catch (const Fail &e) {
            stelvane::devLog(QStringLiteral("claude"), QStringLiteral("%1 failed: %2").arg(method, QString::fromUtf8(e.what())));
        }
    }
    co_return tab;
}

// Opens a blank tab and makes it current. It is not added to _opened, which sync() fills with
// pages it comes across.
QCoro::Task<std::shared_ptr<ClaudeBrowser::Tab>> ClaudeBrowser::newTab() {
    auto creating = cdp(QStringLiteral("Target.createTarget"), Json{{"url", "about:blank"}});
    const Json created = co_await std::move(creating);
    auto adopting = adopt(textIn(created, "targetId"));
    auto tab = co_await std::move(adopting);
    _current = tab;
    co_return tab;
}

// Brings _tabs in line with the browser's own list: vanished pages are dropped, unknown ones
// adopted, titles and addresses refreshed. With adoptAsOpened, an unknown page is also queued for
// state() to report and becomes current, so Claude follows a link that opened a new tab.
QCoro::Task<void> ClaudeBrowser::sync(bool adoptAsOpened) {
    if (!_socket)
        co_return;
    auto listing = cdp(QStringLiteral("Target.getTargets"));
    const Json all = co_await std::move(listing);
    std::vector<Json> pages;
    if (all.contains("targetInfos") && all["targetInfos"].is_array())
        for (const Json &t : all["targetInfos"]) {
            const QString url = textIn(t, "url");
            if (textIn(t, "type") == QLatin1String("page") && !url.startsWith(QLatin1String("devtools://"))
                && !url.startsWith(QLatin1String("chrome-extension://")))
                pages.push_back(t);
        }
    std::erase_if(_tabs, [&](const std::shared_ptr<Tab> &tab) {
        return std::none_of(pages.begin(), pages.end(), [&](const Json &p) { return textIn(p, "targetId") == tab->target; });
    });
    for (const Json &p : pages) {
        const QString target = textIn(p, "targetId");
        std::shared_ptr<Tab> tab;
        for (const auto &t : _tabs)
            if (t->target == target)
                tab = t;
        if (!tab) {
            auto adopting = adopt(target);
            tab = co_await std::move(adopting);
            if (adoptAsOpened) {
                _opened.append(tab->id);
                _current = tab;
            }
        }
        tab->title = textIn(p, "title");
        tab->address = textIn(p, "url");
    }
    // Also covers having no current tab yet: with tab-1 and tab-3 listed, tab-3 is taken.
    if (!_current || std::find(_tabs.begin(), _tabs.end(), _current) == _tabs.end())
        _current = _tabs.empty() ? nullptr : _tabs.back();
}

std::shared_ptr<ClaudeBrowser::Tab> ClaudeBrowser::tabById(const QString &id) const {
    for (const auto &t : _tabs)
        if (t->id == id)
            return t;
    return nullptr;
}

// Picks the tab for an action: the named one, else the current one, else a new one. An unknown id
// throws and lists the open tabs, so that Claude can choose again.
QCoro::Task<std::shared_ptr<ClaudeBrowser::Tab>> ClaudeBrowser::tabOf(Json input) {
    // A tab_id left out or given as null names the current tab.
    if (!input.contains("tab_id") || input["tab_id"].is_null()) {
        if (_current) {
            auto current = _current; // a member named in co_return would be moved out
            co_return current;
        }
        auto making = newTab();
        co_return co_await std::move(making);
    }
    // A number is accepted as text: 7 becomes "7", which does not match "tab-7" and leads to the
    // error below.
    const QString id = input["tab_id"].is_string() ? toQString(input["tab_id"].get<std::string>()) : toQString(input["tab_id"].dump());
    if (auto t = tabById(id))
        co_return t;
    QStringList ids;
    for (const auto &t : _tabs)
        ids.append(t->id);
    throw Fail(QStringLiteral("Error: There is no tab %1. ").arg(id)
               + (ids.isEmpty() ? QStringLiteral("No tabs are open.") : QStringLiteral("Open tabs: ") + ids.join(QStringLiteral(", ")) + QStringLiteral(".")));
}

// Evaluates an expression in the tab's top frame and gives its value, or JSON null when there is
// none, as for undefined. It runs in an isolated world, which shares the page's DOM but not its
// script variables.
QCoro::Task<Json> ClaudeBrowser::js(std::shared_ptr<Tab> tab, QString expression) {
    for (int attempt = 0;; ++attempt) {
        // The world is made on first use and its id kept on the tab until the top frame navigates.
        if (!tab->context) {
            auto tree = cdp(QStringLiteral("Page.getFrameTree"), Json::object(), tab->session);
            const Json frames = co_await std::move(tree);
            const QString frame = frames.contains("frameTree") ? textIn(frames["frameTree"]["frame"], "id") : QString();
            auto making = cdp(QStringLiteral("Page.createIsolatedWorld"), Json{{"frameId", toStd(frame)}, {"worldName", "stelvane"}}, tab->session);
            const Json world = co_await std::move(making);
            if (!world.contains("executionContextId") || !world["executionContextId"].is_number())
                throw Fail(QStringLiteral("Error: The page could not be read."));
            tab->context = world["executionContextId"].get<qint64>();
        }
        Json answer;
        bool retry = false;
        try {
            auto evaluating = cdp(QStringLiteral("Runtime.evaluate"),
                                  Json{{"expression", toStd(claude_page::wrapped(expression))}, {"contextId", *tab->context},
                                       {"returnByValue", true}, {"awaitPromise", true}},
                                  tab->session);
            answer = co_await std::move(evaluating);
        } catch (const Fail &f) {
            // A navigation can end the context before the expression runs. An error that mentions
            // "context" is tried once more with a new world; a second one, or any other failure,
            // goes to the caller.
            if (attempt > 0 || !QString::fromUtf8(f.what()).toLower().contains(QLatin1String("context")))
                throw;
            retry = true;
        }
        if (retry) {
            tab->context.reset();
            continue;
        }
        // A script that threw is still an answered command for cdp(), so its exception has to be
        // looked for here.
        if (answer.contains("exceptionDetails")) {
            const Json &d = answer["exceptionDetails"];
            QString why = d.contains("exception") ? textIn(d["exception"], "description") : QString();
            if (why.isEmpty())
                why = textIn(d, "text");
            throw Fail(QStringLiteral("Error: The page could not be read: ") + clip(why, 300));
        }
        if (answer.contains("result") && answer["result"].is_object() && answer["result"].contains("value"))
            co_return answer["result"]["value"];
        co_return Json();
    }
}

// Gives the page time to react to an action and finish loading, for about ten seconds at most.
// Running out of time is not an error.
QCoro::Task<void> ClaudeBrowser::settle(std::shared_ptr<Tab> tab) {
    // Loading starts a moment after the action; without this pause the loop could find the flag
    // still false and return too early.
    auto first = stelvane::sleepFor(150);
    co_await std::move(first);
    const qint64 until = stelvane::Clock::instance().monotonicMs() + 10000;
    // With the socket gone no event could clear the flag, so that ends the loop too.
    while (tab->loading && _socket && stelvane::Clock::instance().monotonicMs() < until) {
        auto poll = stelvane::sleepFor(50);
        co_await std::move(poll);
    }
}

// Describes up to 100 tabs, marks the current one and reports newly opened ones. A given id is
// reported alone and the rest stay queued; otherwise changes decides whether the whole queue is
// reported and emptied.
Json ClaudeBrowser::state(bool changes, QString opened) {
    QStringList report;
    if (!opened.isEmpty()) {
        report = {opened};
        _opened.removeAll(opened);
    } else if (changes) {
        report = std::exchange(_opened, {});
    }
    Json block = Json::object();
    block["type"] = "browser_state";
    Json tabs = Json::array();
    for (std::size_t i = 0; i < _tabs.size() && i < 100; ++i) {
        const auto &t = _tabs[i];
        Json e = Json::object();
        e["tab_id"] = toStd(t->id);
        e["title"] = toStd(clip(t->title, 300));
        e["url"] = toStd(clip(t->address, 2000));
        if (t == _current)
            e["active"] = true;
        tabs.push_back(std::move(e));
    }
    block["tabs"] = std::move(tabs);
    Json changed = Json::array();
    // A tab that has closed since it was queued is skipped, as its id would name nothing.
    for (const QString &id : report)
        if (tabById(id))
            changed.push_back(Json{{"type", "tab_opened"}, {"tab_id", toStd(id)}});
    if (!changed.empty())
        block["state_changes"] = std::move(changed);
    return block;
}

// Builds the answer to an action that worked: the given blocks, then dialog notes, then the tab
// state. The blocks must be a JSON array.
QCoro::Task<ClaudeToolResult> ClaudeBrowser::ok(Json blocks) {
    // The action is already done, so a failed tab listing is logged and does not turn the answer
    // into an error.
    try {
        auto syncing = sync(true);
        co_await std::move(syncing);
    } catch (const std::exception &e) {
        stelvane::devLog(QStringLiteral("claude"), QStringLiteral("tabs not synchronised: %1").arg(QString::fromUtf8(e.what())));
    }
    // Taken after the sync, so that dialogs shown during it are included; the exchange empties the
    // list, so a note is told once.
    const QStringList notes = std::exchange(_notes, {});
    if (!notes.isEmpty())
        blocks.push_back(textBlock(notes.join(QLatin1Char('\n'))));
    blocks.push_back(state());
    co_return ClaudeToolResult{false, std::move(blocks)};
}

// Runs one tool call. Failures thrown on the way come back as error results for Claude to read,
// not as exceptions.
QCoro::Task<ClaudeToolResult> ClaudeBrowser::call(QString name, Json input) {
    if (!actionNames().contains(name))
        co_return errorResult(QStringLiteral("Error: ") + name + QStringLiteral(" is not enabled in this environment."));
    QPointer<ClaudeBrowser> self(this);
    std::shared_ptr<bool> alive = _alive;
    try {
        // Calls that arrive during the start wait on the same Pending, so one process is launched
        // and not several.
        if (!_start) {
            _start = std::make_shared<Pending<bool>>();
            // The lambda captures nothing and takes its values as parameters, which are copied
            // into the coroutine's frame. Captures would live in the lambda object, which is gone
            // at the end of this block while the start is still running.
            auto body = [](QPointer<ClaudeBrowser> b, std::shared_ptr<Pending<bool>> done) -> QCoro::Task<void> {
                try {
                    auto starting = b->start();
                    co_await std::move(starting);
                    done->complete(true);
                } catch (...) {
                    done->fail(std::current_exception());
                }
            };
            auto started = body(self, _start);
            Q_UNUSED(started);
        }
        auto waiting = stelvane::outcome(_start);
        co_await std::move(waiting);
        if (!*alive || !self)
            co_return errorResult(QStringLiteral("Error: The browser was closed."));
        if (_closed)
            throw Fail(QStringLiteral("Error: The browser was closed."));
        // Done before the tab is chosen, so that pages opened or closed since the last call are
        // taken into account.
        auto syncing = sync(true);
        co_await std::move(syncing);
        auto choosing = tabOf(input);
        auto tab = co_await std::move(choosing);
        auto running = run(name, input, tab);
        co_return co_await std::move(running);
    } catch (const Fail &f) {
        const QString words = QString::fromUtf8(f.what());
        // Words from cdp() lack the prefix: "The browser is not running." becomes "Error: The
        // browser is not running."
        co_return errorResult(words.startsWith(QLatin1String("Error")) ? words : QStringLiteral("Error: ") + words);
    } catch (const std::exception &e) {
        co_return errorResult(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<ClaudeToolResult> ClaudeBrowser::text(QString words) {
    auto r = ok(Json::array({textBlock(words)}));
    co_return co_await std::move(r);
}

// Goes to an address, or back, forward or reload. A new document must reach DOMContentLoaded
// within 30 seconds or the call fails.
QCoro::Task<ClaudeToolResult> ClaudeBrowser::navigate(Json input, std::shared_ptr<Tab> tab) {
    auto words = [this](const QString &w) { return text(w); };
    const QString url = textIn(input, "url").trimmed();
    if (url.isEmpty())
        throw Fail(QStringLiteral("Error: navigate needs a url."));
    if (url.compare(QLatin1String("back"), Qt::CaseInsensitive) == 0 || url.compare(QLatin1String("forward"), Qt::CaseInsensitive) == 0) {
        auto r = history(url.toLower(), tab);
        co_return co_await std::move(r);
    }
    if (url.compare(QLatin1String("reload"), Qt::CaseInsensitive) == 0) {
        auto reloading = cdp(QStringLiteral("Page.reload"), Json::object(), tab->session);
        co_await std::move(reloading);
        auto settling = settle(tab);
        co_await std::move(settling);
        auto r = words(QStringLiteral("Reloaded %1.").arg(clip(tab->address, 2000)));
        co_return co_await std::move(r);
    }
    const auto address = urlOf(url);
    if (!address)
        throw Fail(QStringLiteral("Error: Navigation refused. Only http and https URLs are allowed."));
    auto going = cdp(QStringLiteral("Page.navigate"), Json{{"url", toStd(*address)}}, tab->session);
    const Json went = co_await std::move(going);
    const QString errorText = textIn(went, "errorText");
    if (!errorText.isEmpty()) {
        // A navigation that turns into a download is reported as aborted, because start() has
        // downloads denied; hence the hint in the message.
        if (errorText.contains(QLatin1String("ERR_ABORTED")))
            throw Fail(QStringLiteral("Error: Navigation to %1 was stopped (it may be a download, which this browser does not keep).").arg(*address));
        throw Fail(QStringLiteral("Error: Navigation to %1 failed: %2.").arg(*address, errorText));
    }
    const QString loader = textIn(went, "loaderId");
    // Without a loaderId the move stayed within the same document, as to an anchor, and no load
    // events follow to wait for.
    if (!loader.isEmpty()) {
        auto loaded = tab->until(loader + QStringLiteral(":DOMContentLoaded"), 30000);
        if (!co_await std::move(loaded))
            throw Fail(QStringLiteral("Error: Navigation to %1 timed out after 30 seconds. The page may be unavailable.").arg(*address));
        // The result is ignored: a page whose slow pictures miss these 5 seconds can already be
        // used.
        auto all = tab->until(loader + QStringLiteral(":load"), 5000);
        co_await std::move(all);
    }
    auto settling = settle(tab);
    co_await std::move(settling);
    auto r = words(QStringLiteral("Navigated to %1.").arg(*address));
    co_return co_await std::move(r);
}

// Takes a picture of the visible page, hands it to Claude and saves a copy. adopt() sets a scale
// of 1, so a pixel in the picture is a pixel on the page.
QCoro::Task<ClaudeToolResult> ClaudeBrowser::screenshot(std::shared_ptr<Tab> tab) {
    auto taking = cdp(QStringLiteral("Page.captureScreenshot"), Json{{"format", "png"}}, tab->session);
    Json shot = co_await std::move(taking);
    QString type = QStringLiteral("image/png"), ending = QStringLiteral("png");
    // The limit is on the base64 text: 1000000 characters hold 750000 bytes of picture. Above it
    // the page is taken again as a JPEG, which is usually smaller.
    if (textIn(shot, "data").size() > 1000000) {
        auto again = cdp(QStringLiteral("Page.captureScreenshot"), Json{{"format", "jpeg"}, {"quality", 80}}, tab->session);
        shot = co_await std::move(again);
        type = QStringLiteral("image/jpeg");
        ending = QStringLiteral("jpg");
    }
    // The base64 text goes to Claude as it came; only the saved file needs decoding.
    const QByteArray data = textIn(shot, "data").toLatin1();
    const auto path = keep(QByteArray::fromBase64(data), ending);
    QString caption = QStringLiteral("Screenshot of %1 (%2×%3).").arg(tab->id).arg(kWidth).arg(kHeight);
    // A failed save does not fail the screenshot; the caption just leaves out the path.
    if (path)
        caption += QStringLiteral(" Saved at %1 (send_files can show it to the person).").arg(*path);
    Json image = Json{{"type", "image"}, {"source", {{"type", "base64"}, {"media_type", toStd(type)}, {"data", data.toStdString()}}}};
    auto r = ok(Json::array({image, textBlock(caption)}));
    co_return co_await std::move(r);
}

} // namespace quorvel
