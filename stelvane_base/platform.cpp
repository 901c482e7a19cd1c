/*
 * Gives the program its system services: folders for data and temporary files, opening links,
 * restarting, free space and termination signals. A link passes the checks of openInBrowser, goes
 * to openLink and ends in runAndWait, which starts the system's opener or hands over to the runner
 * set by setRunnerForTests. On Unix a signal handler writes one byte to a socket pair, and a
 * notifier in the event loop turns it into a quit.
 */
#include "stelvane_base/platform.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStorageInfo>
#include <QUrl>

#include <QCoro/QCoroProcess>

#include <cstdlib>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace stelvane::platform {
namespace {

Runner &runnerSlot() {
    static Runner r;
    return r;
}

// The exit code, or -1 for a program that did not start, crashed or still runs after 60 seconds;
// in the last case it is killed.
QCoro::Task<int> runAndWait(QString program, QStringList args) {
    if (runnerSlot()) {
        auto run = runnerSlot()(std::move(program), std::move(args));
        co_return co_await std::move(run);
    }
    QProcess proc;
    proc.setProgram(program);
    proc.setArguments(args);
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc.setStandardOutputFile(QProcess::nullDevice());
    auto p = qCoro(proc);
    const bool started = co_await p.start();
    if (!started)
        co_return -1;
    co_await p.waitForFinished(std::chrono::seconds(60));
    if (proc.state() != QProcess::NotRunning) {
        proc.kill();
        co_return -1;
    }
    if (proc.exitStatus() != QProcess::NormalExit)
        co_return -1;
    co_return proc.exitCode();
}

#ifndef Q_OS_WIN
// The handler's end of the pipe to the event loop.
int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int sig) {
    // Only async-signal-safe calls here: the next one of this signal is fatal.
    struct sigaction fatal {};
    fatal.sa_handler = SIG_DFL;
    ::sigaction(sig, &fatal, nullptr);
    // A signal number fits one byte (SIGTERM is 15), so a single write carries it whole.
    const char c = char(sig);
    [[maybe_unused]] const ssize_t n = ::write(terminationPipe[1], &c, 1);
}
#endif

#ifdef Q_OS_WIN
std::optional<QString> envDir(const char *name) {
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}
#endif

} // namespace

QChar separator() {
#ifdef Q_OS_WIN
    return QLatin1Char('\\');
#else
    return QLatin1Char('/');
#endif
}

// An empty a gives b alone, so a relative path does not turn absolute; on Unix "/tmp/" and "x"
// give "/tmp/x", with no doubled separator.
QString join(const QString &a, const QString &b) {
    if (a.isEmpty())
        return b;
    if (a.endsWith(separator()))
        return a + b;
    return a + separator() + b;
}

std::optional<QString> userDataDir() {
#ifdef Q_OS_WIN
    return envDir("APPDATA");
#else
    // A relative XDG_DATA_HOME is passed over; HOME then gives its .local/share, and with neither
    // there is none.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return std::nullopt;
    return join(join(home, QStringLiteral(".local")), QStringLiteral("share"));
#endif
}

std::optional<QString> userLocalDataDir() {
#ifdef Q_OS_WIN
    return envDir("LOCALAPPDATA");
#else
    return userDataDir();
#endif
}

QString privateTempDir(const QString &name) {
#ifdef Q_OS_WIN
    // %TEMP% is already per-user on Windows.
    const QString dir = join(QDir::tempPath(), name);
    return durable::ensureOwnerOnlyDir(dir) ? QDir::toNativeSeparators(dir) : QString();
#else
    // The user id keeps users of one shared temporary directory apart: id 1000 gives a folder
    // ending in -1000.
    const QString dir = join(QDir::tempPath(), name + QLatin1Char('-') + QString::number(::getuid()));
    // The result goes unread, since a folder that could not be made fails the lstat below.
    QDir().mkpath(dir);
    struct stat st {};
    const QByteArray n = QFile::encodeName(dir);
    // Refuse a folder planted by someone else, or a link.
    if (::lstat(n.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    // A folder made under a umask of 022 has mode 0755 and is narrowed to 0700 here.
    if ((st.st_mode & 0777) != 0700 && ::chmod(n.constData(), 0700) != 0)
        return {};
    return dir;
#endif
}

QCoro::Task<bool> openLink(QString url) {
#ifdef Q_OS_WIN
    QStringList args{QStringLiteral("url.dll,FileProtocolHandler"), url};
    auto run = runAndWait(QStringLiteral("rundll32"), args);
    const int code = co_await std::move(run);
#else
    QStringList args{url};
    auto run = runAndWait(QStringLiteral("xdg-open"), args);
    const int code = co_await std::move(run);
#endif
    co_return code == 0;
}

QCoro::Task<bool> openInBrowser(QString link) {
    // Refused rather than trimmed, so the string checked is exactly the one handed to the opener.
    if (link != link.trimmed())
        co_return false;
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"https" && scheme != u"http" && scheme != u"mailto"))
        co_return false;
    try {
        auto opening = openLink(std::move(link));
        co_return co_await std::move(opening);
    } catch (const std::exception &e) {
        devLog(u"app", QStringLiteral("a link did not open: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

// Does not return: std::exit unwinds no stack, so the callers' locals are not destroyed, and what
// must be saved has to be saved before the call.
void restartApp() {
    const QString program = QCoreApplication::applicationFilePath();
    if (!QProcess::startDetached(program, {}))
        devLog(u"app", QStringLiteral("could not start the program again"));
    std::exit(0);
}

std::optional<qint64> freeBytes(const QString &path) {
    // Climbs to the nearest existing ancestor, so a path not yet made can be asked about: with
    // only /data present, /data/a/b probes /data. A path that is its own parent, such as the root,
    // ends the climb.
    QString probe = path;
    while (!probe.isEmpty() && !QFileInfo::exists(probe))
        probe = QFileInfo(probe).path() == probe ? QString() : QFileInfo(probe).path();
    if (probe.isEmpty())
        return std::nullopt;
    QStorageInfo info(probe);
    if (!info.isValid() || !info.isReady())
        return std::nullopt;
    return info.bytesAvailable();
}

// Call it once the application object exists, since the notifier is its child; without one nothing
// is installed. A second call keeps the pair and the notifier and only installs the handlers
// again.
void quitOnTerminationSignals() {
#ifndef Q_OS_WIN
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    if (terminationPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) != 0) {
        devLog(u"app", QStringLiteral("termination signals cannot be heard; they end the program at once"));
        return;
    }
    static QSocketNotifier *notifier = nullptr;
    if (!notifier) {
        notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, app);
        QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
            char c = 0;
            if (::read(terminationPipe[0], &c, 1) == 1)
                devLog(u"app", QStringLiteral("signal %1: quitting after the last writes").arg(int(c)));
            QCoreApplication::quit();
        });
    }
    // Installed last, so a signal cannot reach the handler before its pipe and the notifier are
    // there.
    struct sigaction handle {};
    handle.sa_handler = onTerminationSignal;
    sigemptyset(&handle.sa_mask);
    handle.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &handle, nullptr);
    ::sigaction(SIGINT, &handle, nullptr);
#endif
}

void setRunnerForTests(Runner runner) { runnerSlot() = std::move(runner); }

} // namespace stelvane::platform
