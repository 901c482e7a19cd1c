#pragma once

// Makes this computer one that carries out tasks of the Claude chat: claims
// waiting tasks up to a number at a time, runs each turn through the agent
// with its own confined shell, reports what it does, and writes the answer
// and the task's new status.

#include "quorvel_messaging/assistant/claude_agent.h"
#include "quorvel_messaging/assistant/claude_dm.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <map>
#include <memory>

namespace stelvane {
class Timer;
}

namespace quorvel {

// Each task's conversation, tools, system text and the files the user sent,
// in a folder of their own.
class ClaudeTaskFiles {
public:
    explicit ClaudeTaskFiles(QString folder);

    const QString &folder() const { return _folder; }
    // Writes the conversation whole: a temporary file moved over the old one.
    void write(const QString &task, const stelvane::Json &conversation);
    // The conversation, or none when missing or unreadable.
    std::optional<stelvane::Json> read(const QString &task) const;
    std::optional<stelvane::Json> readTools(const QString &task) const;
    void writeTools(const QString &task, const stelvane::Json &tools);
    std::optional<QString> readSystem(const QString &task) const;
    void writeSystem(const QString &task, const QString &system);
    QString filesOf(const QString &task) const;

    static QString safe(const QString &task);

private:
    QString stem(const QString &task) const;
    void writeWhole(const QString &path, const QByteArray &bytes);

    QString _folder;
    int _writes = 0;
};

struct ClaudeRunnerDeps {
    ClaudeDm *dm = nullptr;
    QString name = {};
    std::function<ClaudeDeskSetup()> setup = {};
    // This computer's Anthropic key, or none.
    std::function<QCoro::Task<std::optional<QString>>()> readKey = {};
    // Brings file `index` of a file card here and gives its path.
    std::function<QCoro::Task<QString>(stelvane::Json card, int index)> fetchFile = {};
    // Stores files for the chat and gives their file card.
    std::function<QCoro::Task<stelvane::Json>(QStringList paths)> putFiles = {};
    std::shared_ptr<ClaudeTaskFiles> taskFiles = {};
    QString home = {};
    ClaudeAgent::Request request = {};
    QString apiHost = QStringLiteral("https://api.anthropic.com");
    // The browser program, when this computer has one (decides the tool set).
    std::function<std::optional<QString>()> findBrowser = {};
    // A fraction from 0 to 1 for the claim delay.
    std::function<double()> random = {};
    ClaudeAgent::Sleep sleep = {};
};

class ClaudeRunner : public QObject {
    Q_OBJECT
public:
    explicit ClaudeRunner(ClaudeRunnerDeps deps, QObject *parent = nullptr);
    ~ClaudeRunner() override;

    void start();
    void stop();
    void stopTask(const QString &task);
    void sayReady();
    bool started() const { return _started; }
    bool runsHere(const QString &task) const { return _runningHere.contains(task); }
    // Turns still running or being claimed here.
    bool busy() const { return !_works.empty() || !_runningHere.isEmpty() || !_claiming.isEmpty(); }

    // Whether an answer ends with a question for the user.
    static bool asks(const QString &answer);
    // The user's messages of a task not yet handed to the agent.
    QList<ClaudeMessage> unheard(const QString &task) const;
    static void addWords(stelvane::Json &conversation, const QString &words, const stelvane::Json &blocks);
    static QString systemFor(const ClaudeDeskSetup &setup, const QString &folder, const QString &task, const stelvane::Json &tools);
    // The person's standing notes for the code folder's projects; throws
    // when a notes folder found can't be read.
    static QString notesFor(const QString &folder, const QString &home);
    static QString notesWords(const QStringList &blocks);
    // Copies a fetched file into the task's files folder under a safe, free name.
    static QString keep(const QString &from, const QString &name, const QString &folder);
    // A message told in a task's story: its text and its files' names.
    static QString withFiles(const ClaudeMessage &m);

Q_SIGNALS:
    void changed();

private:
    struct Work;
    void look();
    QCoro::Task<void> claim(QString task);
    QCoro::Task<void> run(QString task);
    stelvane::Json toolsFor(const QString &task, bool fresh);
    ClaudeAgent agentFor(const QString &task, std::shared_ptr<Work> work, const QString &k, const ClaudeDeskSetup &setup,
                         const QString &folder);
    QString systemOf(const QString &task, const ClaudeDeskSetup &setup, const QString &folder, const stelvane::Json &tools);
    ClaudeTurnHooks hooksFor(const QString &task, std::shared_ptr<Work> work, std::shared_ptr<stelvane::Json> conversation);
    void finish(const QString &task, const Work &work, const ClaudeOutcome &outcome);
    void hand(const QString &task, const QList<ClaudeMessage> &messages);
    QCoro::Task<ClaudeWords> heardOf(QList<ClaudeMessage> messages, QString folder);
    QString story(const QString &task, const QList<ClaudeMessage> &handing) const;
    void tell(const QString &task);
    void reclaim(const QString &task);
    void kill(Work &work);
    ClaudeDeskSetup setupNow() const;
    QCoro::Task<std::optional<QString>> key();
    QCoro::Task<void> pause(qint64 ms);

    ClaudeRunnerDeps _d;
    std::map<QString, std::shared_ptr<Work>> _works;
    QSet<QString> _claiming;
    QSet<QString> _runningHere;
    bool _started = false;
    bool _once = false;
    stelvane::Timer *_readyTicker = nullptr;
    QMetaObject::Connection _listening;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel
