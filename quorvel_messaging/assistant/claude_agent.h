#pragma once

// One turn of work on a Claude task: asks the Messages API for the next
// step, runs the tools Claude calls on this computer (confined shell, editor
// inside the code folder, files into the thread, browser) and hands the
// results back, until Claude answers, a limit is reached or the user stops.

#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
template <typename T>
struct Pending;
}

namespace quorvel {

class ClaudeShell;

// The setup of this computer for running tasks (the setting "claude_desk").
struct ClaudeDeskSetup {
    bool run = true;
    QString folder = {};
    QString model = QStringLiteral("opus");
    QString effort = QStringLiteral("high");
    double budget = 20.0;
    int most = 3;
    bool push = true;
    bool prs = true;
    bool merge = true;
    bool release = true;

    static ClaudeDeskSetup fromJson(const stelvane::Json &json);
    stelvane::Json toJson() const;
    // The code folder: the setup's, else home/Development when it exists, else home.
    QString folderOr(const QString &home) const;
    // The credentials the commands may not read while switches are off:
    // with pushing off, the SSH keys and git's stored passwords; with every
    // switch off, the code host's command-line token too (pull requests,
    // merges and releases go through it, and it can push as well).
    QStringList hiddenFrom(const QString &home) const;
    // With pushing off, git's configuration from the environment that turns
    // every push address into one that goes nowhere (a first barrier; the
    // hidden credentials and agents are the one that holds).
    QMap<QString, QString> gitEnv() const;
    // The words refusing a shell command this computer does not allow, or none.
    std::optional<QString> refusal(const QString &command) const;
};

struct ClaudeOutcome {
    QString text;
    double cost = 0.0;
    bool failed = false;
    bool asks = false;
    bool refused = false;
};

// A tool call's answer to Claude: an error flag and a text or content list.
struct ClaudeToolResult {
    bool error = false;
    stelvane::Json content;
};

struct ClaudeHttpAnswer {
    QString body;
    int status = 0;
};

// A prepared picture: its bytes and type.
struct ClaudePicture {
    QByteArray bytes;
    QString type;
};

struct ClaudeWords {
    stelvane::Json blocks = stelvane::Json::array();
    QStringList words = {};
    bool empty() const { return blocks.empty() && words.isEmpty(); }
};

// What the runner gives a turn.
struct ClaudeTurnHooks {
    std::function<void(const QString &)> onDoing = {};
    std::function<void(const QString &)> onProgress = {};
    std::function<void()> save = {};
    std::function<bool()> halted = {};
    // Completes when the user wrote something new, or at once when there is
    // something unread or the work must end.
    std::function<QCoro::Task<void>()> woke = {};
    std::function<QCoro::Task<std::optional<ClaudeWords>>()> takeWords = {};
};

class ClaudeAgent {
public:
    // The body is UTF-8 text.
    using Request = std::function<QCoro::Task<ClaudeHttpAnswer>(QByteArray method, QString url, QMap<QByteArray, QByteArray> headers,
                                                                std::optional<QByteArray> body)>;
    using Browse = std::function<QCoro::Task<ClaudeToolResult>(QString action, stelvane::Json input)>;
    using SendToThread = std::function<QCoro::Task<QString>(QStringList paths, QString caption)>;
    using Sleep = std::function<QCoro::Task<void>(qint64 ms)>;

    Request request;
    QString apiKey;
    ClaudeDeskSetup setup;
    QString folder;
    ClaudeShell *shell = nullptr;
    // None: this computer has no browser.
    Browse browse;
    SendToThread sendToThread;
    int steps = 250;
    int reachTries = 8;
    // The API's address; plain http only to loopback (tests).
    QString host = QStringLiteral("https://api.anthropic.com");
    // Waits between attempts, cut short by the user's words.
    Sleep sleep;

    QCoro::Task<ClaudeOutcome> work(stelvane::Json *conversation, ClaudeTurnHooks hooks, QString model, QString effort,
                                    QString system, stelvane::Json tools);

    // The tool call's answer (bash, editor, send_files).
    QCoro::Task<ClaudeToolResult> use(QString name, stelvane::Json input);
    QCoro::Task<ClaudeToolResult> browseCall(QString action, stelvane::Json input);
    // The normalised absolute path when it lies in the code folder.
    std::optional<QString> inside(const QString &path) const;

    // Seconds to wait after the (n + 1)-th failed attempt to reach Anthropic.
    static int reachWaitOf(int n);
    static QString errorOf(const QString &body);
    static QString modelOf(const QString &shortName);
    static double costOf(const QString &model, const stelvane::Json &usage);
    static QString doingOf(const QString &name, const stelvane::Json &input, bool browser);
    static bool trimPictures(stelvane::Json &conversation);
    static bool dropEmptyText(stelvane::Json &conversation);
    static void addToLast(stelvane::Json &conversation, const QString &text, const stelvane::Json &blocks);
    static QString cut(const QString &text);
    // The tool definitions, as sent.
    static stelvane::Json toolsWithBrowser();
    static stelvane::Json toolsWithoutBrowser();
    static stelvane::Json twoTools();

    // Pictures and PDFs as content blocks.
    static std::optional<QString> mimeOf(const QByteArray &bytes);
    static std::optional<ClaudePicture> readyPicture(const QByteArray &bytes);
    static QCoro::Task<std::optional<stelvane::Json>> pictureBlock(QString path);
    static std::optional<stelvane::Json> pdfBlock(const QString &path);

    // One HTTPS request (plain http to loopback), the answer's body and status.
    static QCoro::Task<ClaudeHttpAnswer> http(QByteArray method, QString url, QMap<QByteArray, QByteArray> headers,
                                              std::optional<QByteArray> body);
    // A value's JSON text, as dumpJson gives it, with long plain texts copied as they are.
    static QByteArray jsonBytes(const stelvane::Json &value);
    // The bytes of one step's request to the Messages API.
    static QByteArray stepBody(const QString &modelId, const QString &effort, const QString &system, const stelvane::Json &tools,
                               const stelvane::Json &talk, bool fallback);

private:
    // Sends one step; 0 when the answer came first, 1 when the user's words did.
    QCoro::Task<int> sendStep(QByteArray body, QMap<QByteArray, QByteArray> headers, ClaudeTurnHooks hooks,
                              std::shared_ptr<stelvane::Pending<ClaudeHttpAnswer>> answer);
    // Waits out a busy answer; true when there are steps left to try again.
    QCoro::Task<bool> waitWhileBusy(int step);
    // Waits before trying again, cut short by the user's words, and reads them; false when halted.
    QCoro::Task<bool> reconnect(stelvane::Json *talk, ClaudeTurnHooks hooks, int failures);
    // Runs one tool; the user's words interrupt it and mark the turn interrupted.
    QCoro::Task<ClaudeToolResult> useUnlessCut(QString name, stelvane::Json input, ClaudeTurnHooks hooks, bool *interrupted);
    // The tool calls of one answer, as results (with the words written meanwhile).
    QCoro::Task<stelvane::Json> runCalls(std::vector<stelvane::Json> calls, ClaudeTurnHooks hooks);
    QCoro::Task<ClaudeToolResult> bash(stelvane::Json input);
    QCoro::Task<ClaudeToolResult> edit(stelvane::Json input);
    QCoro::Task<ClaudeToolResult> sendFiles(stelvane::Json input);
};

} // namespace quorvel
