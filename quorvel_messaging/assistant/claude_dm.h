#pragma once

// The Claude chat on one device: the user's tasks, the thread of each, their
// state records and archive marks, kept in the app settings and merged with
// the user's other devices.

#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace stelvane {
class Timer;
}

namespace quorvel {

enum class ClaudeBy { claude, me };

// The order is the index views rely on.
enum class ClaudeTaskStatus { waiting, running, asking, done, failed, stopped };

QString claudeStatusName(ClaudeTaskStatus status);

struct ClaudeMessage {
    QString id = {};
    ClaudeBy by = ClaudeBy::me;
    QString text = {};
    qint64 at = 0;
    std::optional<QString> root = {};
    bool progress = false;
    std::optional<stelvane::Json> files = {};
    QString model = {};
    QString effort = {};

    stelvane::Json toJson() const;
    static std::optional<ClaudeMessage> fromJson(const stelvane::Json &json);
};

struct ClaudeTaskState {
    QString task;
    ClaudeTaskStatus status = ClaudeTaskStatus::waiting;
    qint64 at = 0;
    QString runner = {};
    QString x = {};
    double cost = 0.0;
    QString doing = {};
    qint64 heard = 0;

    struct Changes {
        std::optional<ClaudeTaskStatus> status = {};
        std::optional<qint64> at = {};
        std::optional<QString> runner = {};
        std::optional<double> cost = {};
        std::optional<QString> doing = {};
        std::optional<qint64> heard = {};
    };
    ClaudeTaskState copyWith(const Changes &changes) const;

    stelvane::Json toJson() const;
    static std::optional<ClaudeTaskState> fromJson(const stelvane::Json &json);
};

struct ClaudeArchiveMark {
    qint64 at = 0;
    bool on = false;
};

// The stored form in pieces, {"m": [...], "s": [...], "a": [...]}: the
// messages' kept forms are shared with the store, not copied.
struct ClaudeStoredForm {
    std::vector<QByteArray> messages;
    QByteArray states; // joined with commas
    QByteArray marks;

    // Each piece in order; together they are the stored text.
    void pieces(const std::function<void(const char *data, qsizetype size)> &take) const;
    QByteArray joined() const;
};

// Where the store keeps its text and how it reaches the user's other devices.
class ClaudeDmPort {
public:
    virtual ~ClaudeDmPort() = default;
    virtual QString read() = 0;
    // Takes the stored form on the store's thread.
    virtual void write(const QString &text) = 0;
    // Takes the stored form on a worker thread, before `write`: a port that
    // keeps its own file writes it there and answers true, and `write` is
    // skipped. Saves of one store never overlap.
    virtual bool writeAside(const ClaudeStoredForm &form);
    // True when the body went out; kept: the relay keeps it for devices away.
    virtual QCoro::Task<bool> send(stelvane::Json body, bool kept) = 0;
    virtual qint64 now() const;
};

struct ClaudeWrite {
    ClaudeBy by = ClaudeBy::me;
    std::optional<QString> root = {};
    std::optional<stelvane::Json> files = {};
    QString model = {};
    QString effort = {};
    bool progress = false;
};

class ClaudeDm : public QObject {
    Q_OBJECT
public:
    explicit ClaudeDm(std::shared_ptr<ClaudeDmPort> port, QObject *parent = nullptr);
    ~ClaudeDm() override;

    QList<ClaudeMessage> messages() const;
    QList<ClaudeMessage> tasks() const;
    std::optional<ClaudeMessage> message(const QString &id) const;
    QList<ClaudeMessage> threadOf(const QString &id) const;
    ClaudeTaskState stateOf(const QString &task) const;
    // How long a running task has been quiet, when over 90 seconds.
    std::optional<qint64> quietFor(const QString &task) const;
    bool archived(const QString &task) const;
    QStringList readyComputers() const;
    bool ready() const { return !readyComputers().isEmpty(); }
    std::optional<qint64> lastReady() const;
    // The last non-empty effort and model the user picked for a task.
    std::pair<QString, QString> picksOf(const QString &task) const;
    int runningCount() const;
    QList<ClaudeMessage> openTasks() const;
    QList<ClaudeMessage> askingTasks() const;
    // Tasks waiting for a computer, ahead of the given one.
    int aheadOf(const QString &task) const;
    int owedCount() const { return int(_owed.size()); }
    QStringList owedKeys() const;

    QString write(QString text, ClaudeWrite how = {});
    void say(ClaudeTaskState state, bool live = false);
    void here(std::optional<QString> name);
    void ask();
    void archive(const QString &task, bool on = true);
    // Merges one body from another of the user's devices.
    void heard(const stelvane::Json &body);
    QCoro::Task<void> retryOwed();
    // Saves are encoded and written off this thread, the newest after the one
    // under way; this waits for that and lands what is due here and now.
    void flush();

Q_SIGNALS:
    void changed();

private:
    QString newId();
    void take(const ClaudeMessage &message);
    void save();
    void startSave();
    void saved();
    ClaudeStoredForm storedForm();
    void load();
    void send(stelvane::Json body, std::optional<QString> oweKey);
    void handOver();
    void armReady();
    void owe(const QString &key, const stelvane::Json &body);
    void unowe(const QString &key, const stelvane::Json &body);

    std::shared_ptr<ClaudeDmPort> _port;
    std::map<QString, ClaudeMessage> _messages;
    // Each held message's stored form, so a save only joins them.
    std::map<QString, QByteArray> _encoded;
    std::map<QString, ClaudeTaskState> _states;
    std::map<QString, ClaudeArchiveMark> _marks;
    std::map<QString, qint64> _heardAt;
    // Ready marks by computer, in the order they were first taken.
    std::vector<std::pair<QString, qint64>> _readyAt;
    std::optional<QString> _w;
    stelvane::Timer *_readyTimer = nullptr;
    std::mt19937 _random;
    std::vector<std::pair<QString, stelvane::Json>> _owed;
    bool _retrying = false;
    bool _saveDue = false;
    bool _saving = false;
    QFutureWatcher<std::optional<QString>> *_saveWatch = nullptr;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel
