#pragma once

// The shell behind the agent's bash tool: one long-lived confined bash per
// turn, so the working folder and variables carry over between commands.
// Each command is written to a file the shell sources inside a fixed
// framing; the process is watched, so a command that ends the shell is
// answered at once and the next one gets a fresh shell.

#include "quorvel_messaging/assistant/claude_confine.h"

#include <QCoro/QCoroTask>

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <memory>

namespace stelvane {
template <typename T>
struct Pending;
}

namespace quorvel {

struct ClaudeShellResult {
    int code = 0;
    QString output;
};

struct ClaudeShellOptions {
    qint64 timeoutSec = 1200;
    // Folders besides the code folder the commands may write (the task's files).
    QStringList writable = {};
    // Paths the commands may not read (see ClaudeConfinement::hidden).
    QStringList hidden = {};
    // Variables the commands get besides the shell's own.
    QMap<QString, QString> env = {};
};

class ClaudeShell : public QObject {
    Q_OBJECT
public:
    explicit ClaudeShell(QString folder, ClaudeShellOptions options = {}, QObject *parent = nullptr);
    ~ClaudeShell() override;

    QCoro::Task<ClaudeShellResult> run(QString command);
    // Ends the process; the next command starts a fresh shell.
    void restart();
    // After 3 seconds, restarts the shell when the same command still runs.
    void interrupt();

    bool busy() const { return _busy; }
    int generation() const { return _generation; }
    const QString &folder() const { return _folder; }

private:
    void start();
    void heard();
    void wakeWaiter();

    QString _folder;
    ClaudeShellOptions _options;
    QPointer<QProcess> _process;
    std::unique_ptr<QTemporaryDir> _commands;
    QStringDecoder _decoder{QStringDecoder::Utf8};
    QString _output;
    std::shared_ptr<stelvane::Pending<bool>> _waiter;
    int _generation = 0;
    int _ran = 0;
    bool _busy = false;
    // The exit code of the process of this generation, once it ended.
    std::optional<int> _ended;
};

} // namespace quorvel
