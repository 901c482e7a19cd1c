/*
 * Builds the environment and command line for running a program confined. On Linux, command wraps
 * the program in bwrap: a read-only view of the whole disk, then the writable and read-only binds,
 * then covers over the hidden paths, and last the variables from environment. Elsewhere it returns
 * the program and arguments as given.
 */
#include "quorvel_messaging/assistant/claude_confine.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>

namespace quorvel {

QMap<QString, QString> ClaudeConfinement::environment() const {
    const QProcessEnvironment app = QProcessEnvironment::systemEnvironment();
    QMap<QString, QString> env;
    for (const QString &name : app.keys()) {
        // A list of names to keep, so a variable of the app that is not named here does not reach
        // the program unless extraEnv brings it.
        const bool passes = name == QLatin1String("PATH") || name == QLatin1String("HOME") || name == QLatin1String("USER")
            || name == QLatin1String("LOGNAME") || name == QLatin1String("LANG") || name == QLatin1String("TZ")
            || name.startsWith(QLatin1String("LC_"));
        if (passes)
            env.insert(name, app.value(name));
    }
    if (!env.contains(QStringLiteral("PATH")))
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    // Goes last so that extraEnv wins over the values above, TMPDIR and PATH included.
    for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

QString ClaudeConfinement::sandboxProgram() {
#ifdef Q_OS_LINUX
    // Empty when bwrap is not on the PATH, and command then returns an empty program name.
    return QStandardPaths::findExecutable(QStringLiteral("bwrap"));
#else
    return {};
#endif
}

std::pair<QString, QStringList> ClaudeConfinement::command(const QString &program, const QStringList &arguments) const {
#ifdef Q_OS_LINUX
    // bwrap applies these in order, later mounts lying over earlier ones, so the root bind must
    // come first and the writable folders after it.
    QStringList a{QStringLiteral("--ro-bind"), QStringLiteral("/"), QStringLiteral("/"),
                  QStringLiteral("--dev"), QStringLiteral("/dev"),
                  QStringLiteral("--proc"), QStringLiteral("/proc"),
                  QStringLiteral("--tmpfs"), QStringLiteral("/tmp"),
                  QStringLiteral("--unshare-pid"), QStringLiteral("--unshare-ipc"),
                  QStringLiteral("--die-with-parent"), QStringLiteral("--new-session")};
    for (const QString &folder : writable) {
        const QString path = QDir::cleanPath(folder);
        a << QStringLiteral("--bind") << path << path;
    }
    for (const auto &[host, inside] : readOnly)
        a << QStringLiteral("--ro-bind") << QDir::cleanPath(host) << inside;
    auto holdsOpenPlace = [&](const QString &hide) {
        // The closing slash makes whole folder names match: hiding /home/a is not held open by
        // /home/ab, but is by /home/a/work.
        const QString prefix = QDir::cleanPath(hide) + QLatin1Char('/');
        QStringList open = writable;
        open << workDir;
        return std::any_of(open.begin(), open.end(), [&](const QString &p) { return (QDir::cleanPath(p) + QLatin1Char('/')).startsWith(prefix); });
    };
    for (const QString &hide : hidden) {
        // Covering a folder would cover what is bound inside it too.
        if (holdsOpenPlace(hide))
            continue;
        const QFileInfo what(hide);
        // An empty tmpfs can cover a folder but not a file, so a file gets /dev/null over it. A
        // path that does not exist is left out.
        if (what.isDir())
            a << QStringLiteral("--tmpfs") << QDir::cleanPath(hide);
        else if (what.exists())
            a << QStringLiteral("--ro-bind") << QStringLiteral("/dev/null") << QDir::cleanPath(hide);
    }
    a << QStringLiteral("--clearenv");
    const auto env = environment();
    for (auto it = env.begin(); it != env.end(); ++it)
        a << QStringLiteral("--setenv") << it.key() << it.value();
    if (!workDir.isEmpty())
        a << QStringLiteral("--chdir") << QDir::cleanPath(workDir);
    // Ends bwrap's own options, so the program's arguments are not read as such.
    a << QStringLiteral("--") << program << arguments;
    return {sandboxProgram(), a};
#else
    return {program, arguments};
#endif
}

} // namespace quorvel
