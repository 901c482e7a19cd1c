#pragma once

// Changes to the app's own code asked for in a circle's space: fixes made by
// the Claude Code tool in git worktrees of a local checkout, landed on main
// on request. Git and the tool start from argument lists inside the
// sandbox, seeing only the checkout writable.

#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

struct ClaudeFixSetup {
    bool on = true;
    QString repo = {};
    QString space = {};
    double budget = 10.0;
    QStringList allowed = {};
    // Authors refused, most recent last: (id, shown name).
    QList<std::pair<QString, QString>> asked = {};

    stelvane::Json toJson() const;
    static ClaudeFixSetup fromJson(const stelvane::Json &json);
};

struct ClaudeProcessOutcome {
    int code = 0;
    QString err;
    QString out;
};

struct ClaudeRunResult {
    std::optional<QString> result;
    std::optional<double> cost;
    bool failed = false;
};

struct ClaudeLandResult {
    QString commits;
    std::optional<QString> error;
    QStringList held;
    QStringList landed;
};

// One question to the circle's Claude, as the answerer hands it over.
struct ClaudeFixRequest {
    QString circleSeed = {};
    QString circleName = {};
    // The space it was asked in, and the circle's spaces (seed, name) in order.
    QString spaceSeed = {};
    QList<std::pair<QString, QString>> spaces = {};
    QString messageId = {};
    QString authorId = {};
    QString authorName = {};
    // The circle's owner, who may ask from any account.
    QString ownerId = {};
    // The question with the mentions of Claude taken out.
    QString question = {};
    // The message it replies to: its summary and author, when it is a reply.
    std::optional<QString> quoted = {};
    QString quotedAuthor = {};
    // The answering device's name in the circle's Claude settings.
    QString hostName = {};
};

struct ClaudeFixerDeps {
    std::function<QCoro::Task<std::optional<QString>>(QString name)> secretRead = {};
    std::function<QCoro::Task<void>(QString name, QString value)> secretKeep = {};
    // The circle's Anthropic key on this device, or none.
    std::function<QCoro::Task<std::optional<QString>>(QString circleSeed)> keyFor = {};
    // The Claude Code program; found in the usual places when empty.
    QString claudeProgram = {};
    // Cloned when no checkout is found.
    QString sourceUrl = QStringLiteral("https://git.stelvane.net/stelvane/admin.git");
    QString home = {};
    // The user's login shell, asked once for the PATH child processes get;
    // empty: not asked.
    QString loginShell = {};
};

class ClaudeFixer : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<QCoro::Task<void>(QString text)>;

    explicit ClaudeFixer(ClaudeFixerDeps deps, QObject *parent = nullptr);
    ~ClaudeFixer() override;

    QCoro::Task<ClaudeFixSetup> setupFor(QString circleSeed);
    QCoro::Task<void> keep(QString circleSeed, ClaudeFixSetup setup);
    QCoro::Task<void> allow(QString circleSeed, QString authorId, bool allow);
    // Why the folder can't be used, or none.
    QCoro::Task<std::optional<QString>> checkRepo(QString folder);
    QCoro::Task<std::optional<QString>> repoFor(QString circleSeed, ClaudeFixSetup setup, Reply reply);

    // True when the message was a request for the fixer (answered or
    // started here); ownId is this account's id.
    QCoro::Task<bool> take(ClaudeFixRequest request, QString ownId, Reply reply);
    // The running job's label, or none.
    std::optional<QString> running() const;

    static bool stops(const QString &question);
    static bool lands(const QString &question);
    static std::optional<QString> releaseOf(const QString &question);
    static std::optional<QString> fixOf(const QString &question, bool isReply);
    static QString fixIdOf(const QString &messageId);
    static QString promptFor(const QString &words, const ClaudeFixRequest &request);
    static QString systemFor(const QString &branch);
    static QString reportFor(const QString &branch, const QString &commits, const QString &worktree, const ClaudeProcessOutcome &outcome,
                             const QString &shortstat, bool stopped);
    static QString landReportFor(const ClaudeLandResult &result);
    static QString releasePromptFor(const QString &mainCommit, const QString &releaseFolder, const std::optional<QString> &mainWorktree,
                                    const QString &repo, const QString &version);
    static QString releaseSystem();
    // Whether the release stopped or failed, and the report.
    static std::pair<bool, QString> releaseReportFor(const QString &releaseFolder, const ClaudeProcessOutcome &outcome, bool stopped,
                                                     const QString &version);
    static QStringList releaseAllowedTools();
    static QStringList releaseRefusedTools();
    static std::optional<QString> nextVersion(const QString &manifest);
    static ClaudeRunResult resultOf(const ClaudeProcessOutcome &outcome);
    static bool notSignedIn(const ClaudeProcessOutcome &outcome);
    static QStringList allowedTools();
    static QStringList refusedTools();
    // The manifest every checkout of this code has at its root.
    static QString manifestName() { return QStringLiteral("CMakeLists.txt"); }

    // The PATH child processes get: the user's login shell's, read once and
    // kept; the usual places before the app's own when it cannot be read.
    QCoro::Task<QString> childPath();

    QCoro::Task<ClaudeLandResult> landAll(QString repo);
    QCoro::Task<QMap<QString, QString>> worktrees(QString repo);
    QCoro::Task<void> commitLeftovers(QString repo, QStringList branches, QMap<QString, QString> trees);
    QCoro::Task<bool> pickOnto(QString landing, QString b, QString repo);

Q_SIGNALS:
    void changed();

private:
    struct Job;
    struct Kill;
    QCoro::Task<ClaudeProcessOutcome> process(QString program, QStringList arguments, QString folder, QStringList writable,
                                              QMap<QString, QString> env, std::shared_ptr<Kill> kill, qint64 limitMs);
    QCoro::Task<ClaudeProcessOutcome> git(QStringList arguments, QString writable);
    QCoro::Task<std::optional<ClaudeProcessOutcome>> claudeIn(QString folder, QStringList writable, ClaudeFixRequest request,
                                                              QStringList arguments, qint64 limitSec, Reply reply,
                                                              std::shared_ptr<Job> job);
    QCoro::Task<void> fixIt(ClaudeFixRequest request, ClaudeFixSetup setup, QString words, Reply reply, std::shared_ptr<Job> job);
    QCoro::Task<void> landIt(ClaudeFixRequest request, ClaudeFixSetup setup, Reply reply, std::shared_ptr<Job> job);
    QCoro::Task<void> releaseIt(ClaudeFixRequest request, ClaudeFixSetup setup, QString version, Reply reply, std::shared_ptr<Job> job);
    QCoro::Task<void> releaseFrom(QString repo, ClaudeFixRequest request, ClaudeFixSetup setup, QString version, Reply reply,
                                  std::shared_ptr<Job> job);
    QString findClaude() const;
    void endJob(const std::shared_ptr<Job> &job);

    ClaudeFixerDeps _d;
    std::map<QString, ClaudeFixSetup> _setups;
    std::shared_ptr<Job> _job;
    std::optional<QString> _childPath;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel
