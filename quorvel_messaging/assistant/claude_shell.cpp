/*
 * Runs the agent's commands one at a time in a single confined bash process and turns its merged
 * output back into one result per command. run() starts the process when there is none, writes the
 * command to a file, sends a framing to the shell's input and waits until heard() has gathered the
 * marker which that framing prints. Each restart raises _generation, by which a waiting run() and
 * late callbacks notice that their shell is gone. Process events reach a suspended run() through
 * wakeWaiter(). Calls to run() must not overlap, as they share _output and _waiter.
 */
#include "quorvel_messaging/assistant/claude_shell.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <stdexcept>

namespace quorvel {

namespace {
// Where the command files show inside the sandbox.
const QString kCommandsInside = QStringLiteral("/tmp/.stelvane-shell");

QString trimmedEnd(QString text) {
    qsizetype n = text.size();
    while (n > 0 && text[n - 1].isSpace())
        --n;
    text.truncate(n);
    return text;
}

QString trimmedStart(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return text.mid(i);
}
} // namespace

ClaudeShell::ClaudeShell(QString folder, ClaudeShellOptions options, QObject *parent)
    : QObject(parent), _folder(std::move(folder)), _options(std::move(options)) {}

ClaudeShell::~ClaudeShell() {
    restart();
}

void ClaudeShell::start() {
    _commands = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/stelvane-shell-XXXXXX"));
    if (!_commands->isValid())
        throw std::runtime_error("the shell's command folder could not be made");
    ClaudeConfinement box;
    box.writable << _folder << _options.writable;
    // The sandbox binds only folders that exist.
    for (const QString &folder : std::as_const(box.writable))
        QDir().mkpath(folder);
    // The command files are shown read-only at a fixed path, so the framing can name them without
    // quoting and a command can't change them.
    box.readOnly.append({_commands->path(), kCommandsInside});
    box.hidden = _options.hidden;
    box.workDir = _folder;
    box.extraEnv = {{QStringLiteral("TERM"), QStringLiteral("dumb")},
                    {QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0")},
                    {QStringLiteral("GIT_PAGER"), QStringLiteral("cat")},
                    {QStringLiteral("PAGER"), QStringLiteral("cat")},
                    {QStringLiteral("GIT_HTTP_LOW_SPEED_LIMIT"), QStringLiteral("1000")},
                    {QStringLiteral("GIT_HTTP_LOW_SPEED_TIME"), QStringLiteral("120")}};
    // Inserted after the defaults, so an option of the same name wins: a TERM given there replaces
    // "dumb".
    for (auto it = _options.env.begin(); it != _options.env.end(); ++it)
        box.extraEnv.insert(it.key(), it.value());
    auto [program, arguments] = box.command(QStringLiteral("bash"), {QStringLiteral("-l")});
    if (program.isEmpty())
        throw std::runtime_error("there is no sandbox (bubblewrap) on this computer to run commands in");
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setWorkingDirectory(_folder);
    // Starts empty instead of from this program's own environment, so the process gets just what
    // box.environment() lists.
    QProcessEnvironment env;
    const auto vars = box.environment();
    for (auto it = vars.begin(); it != vars.end(); ++it)
        env.insert(it.key(), it.value());
    process->setProcessEnvironment(env);
    // The callbacks keep the generation they were made in: a process that ends after a restart
    // must not set _ended for the shell that followed it.
    const int generation = _generation;
    connect(process, &QProcess::readyRead, this, [this, process] {
        if (process == _process)
            heard();
    });
    connect(process, &QProcess::finished, this, [this, process, generation](int code, QProcess::ExitStatus status) {
        if (process != _process || generation != _generation)
            return;
        // Output still waiting in the pipe is taken in first; otherwise run() could wake and
        // answer without the command's last lines.
        heard();
        // A process ended by a signal has no exit code of its own, so 137 stands in, the usual 128
        // + 9 for a killed one.
        _ended = status == QProcess::NormalExit ? code : 137;
        wakeWaiter();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, generation](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || process != _process || generation != _generation)
            return;
        _ended = 127;
        wakeWaiter();
    });
    // A new decoder drops half a character left by the former shell. Within one shell it keeps
    // such bytes between reads, so a letter split over two chunks still decodes.
    _decoder = QStringDecoder(QStringDecoder::Utf8);
    _ended.reset();
    _process = process;
    process->start(program, arguments);
    if (!process->waitForStarted(10000)) {
        _process = nullptr;
        process->deleteLater();
        throw std::runtime_error("stdio is not connected");
    }
}

void ClaudeShell::heard() {
    if (!_process)
        return;
    const QByteArray bytes = _process->readAll();
    if (bytes.isEmpty())
        return;
    _output += _decoder.decode(bytes);
    wakeWaiter();
}

void ClaudeShell::wakeWaiter() {
    if (auto w = std::exchange(_waiter, nullptr))
        w->complete(true);
}

QCoro::Task<ClaudeShellResult> ClaudeShell::run(QString command) {
    QPointer<ClaudeShell> self(this);
    _busy = true;
    struct NotBusy {
        QPointer<ClaudeShell> s;
        ~NotBusy() {
            if (s)
                s->_busy = false;
        }
    } notBusy{self};

    if (!_process)
        start();
    const QString marker = QStringLiteral("__stelvane_%1_%2__")
                               .arg(stelvane::Clock::instance().nowMs() * 1000)
                               .arg(QRandomGenerator::global()->bounded(1 << 30));
    const int generation = _generation;
    _output.clear();
    const QString name = QStringLiteral("c%1.sh").arg(++_ran);
    {
        QFile file(_commands->path() + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("the command could not be handed to the shell");
        file.write(command.toUtf8());
        file.write("\n");
    }
    // The fixed framing: only our own file name and marker are in it.
    const QString framing = QStringLiteral("{\n. %1/%2\n} < /dev/null 2>&1; echo \"%3 $?\"\n")
                                .arg(kCommandsInside, name, marker);
    // The braces run the file in the shell itself, not in a child, so a cd or a variable lasts.
    // Input is /dev/null because a command that reads would otherwise swallow the next framing.
    // The echo follows the group, so $? is the file's status: after `false`, the marker is
    // followed by 1.
    _process->write(framing.toUtf8());

    const qint64 timeoutMs = _options.timeoutSec * 1000;
    const qint64 deadline = stelvane::Clock::instance().monotonicMs() + timeoutMs;
    for (;;) {
        // The marker is looked for first, so a command that finished just before a restart keeps
        // its real result. The generation comes before _ended, because restart() clears _ended and
        // only the raised number tells that the shell was stopped.
        const qsizetype at = _output.indexOf(marker);
        if (at >= 0) {
            const QString after = _output.mid(at + marker.size()).trimmed();
            bool ok = false;
            const int code = after.section(QRegularExpression(QStringLiteral("\\s")), 0, 0).toInt(&ok);
            co_return ClaudeShellResult{ok ? code : 0, trimmedEnd(_output.left(at))};
        }
        if (_generation != generation) {
            co_return ClaudeShellResult{130, trimmedStart(trimmedEnd(_output) + QStringLiteral("\n(stopped)"))};
        }
        if (_ended) {
            // The command ended the shell itself (exit, exec, a killed shell).
            const int code = *_ended;
            const QString output = trimmedEnd(_output);
            restart();
            co_return ClaudeShellResult{code, output};
        }
        const qint64 left = deadline - stelvane::Clock::instance().monotonicMs();
        if (left <= 0) {
            const QString output = _output;
            restart();
            co_return ClaudeShellResult{124, output + QStringLiteral("\n(stopped after %1 minutes; the shell was restarted)")
                                                       .arg(_options.timeoutSec / 60)};
        }
        // Sleeps until output or the process's end wakes it, for at most a second, then makes all
        // the checks again. With 300 ms left the timer is set to 300 ms, so the deadline isn't
        // passed by most of a second.
        auto waiter = std::make_shared<stelvane::Pending<bool>>();
        _waiter = waiter;
        stelvane::Clock::instance().singleShot(std::min<qint64>(left, 1000), this, [waiter] { waiter->complete(false); });
        auto waiting = stelvane::outcome(waiter);
        co_await std::move(waiting);
        // The object may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (!self)
            throw std::runtime_error("the shell was closed");
    }
}

// The state changes before the kill: with _process null and the generation raised, callbacks of
// the old process do nothing and a waiting run() answers "(stopped)" with code 130. The command
// folder is removed last, after the process has had up to two seconds to end.
void ClaudeShell::restart() {
    QPointer<QProcess> process = _process;
    _process = nullptr;
    ++_generation;
    _ended.reset();
    wakeWaiter();
    if (process) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished(2000);
        process->deleteLater();
    }
    _commands.reset();
}

void ClaudeShell::interrupt() {
    if (!_process)
        return;
    const int generation = _generation;
    QPointer<QProcess> process = _process;
    const int ran = _ran;
    // Only the same command, still running in the same shell, is cut: an
    // idle shell keeps its folder and variables.
    stelvane::Clock::instance().singleShot(3000, this, [this, generation, process, ran] {
        // If command 5 ran when the interrupt was asked for and command 6 runs three seconds
        // later, _ran differs and the shell is left alone.
        if (_busy && _generation == generation && _process == process && _ran == ran)
            restart();
    });
}

} // namespace quorvel
