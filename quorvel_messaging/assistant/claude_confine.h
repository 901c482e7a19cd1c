#pragma once

// Where the agent's commands run: a bubblewrap sandbox that sees the whole
// system read-only, writes only the folders it is given and a private /tmp,
// and starts with a minimal environment, never the app's. Programs start
// from argument lists; no outside text is ever a shell string.

#include <QMap>
#include <QString>
#include <QStringList>

namespace quorvel {

struct ClaudeConfinement {
    // Bound read-write at their own paths.
    QStringList writable;
    // Host folders shown read-only inside at the given paths (host, inside).
    QList<std::pair<QString, QString>> readOnly;
    // Paths covered inside, so nothing there can be read (credentials the
    // person's switches keep from the commands): folders by an empty one,
    // files by an empty file.
    QStringList hidden;
    // The working folder of the program.
    QString workDir;
    // Variables beyond the minimal set.
    QMap<QString, QString> extraEnv;

    // The minimal environment: a few variables of the app's that carry no
    // secret (PATH, HOME, USER, LOGNAME, LANG, LC_*, TZ), TMPDIR=/tmp, then
    // extraEnv. Nothing else of the app's environment passes.
    QMap<QString, QString> environment() const;
    // The sandbox program; empty when this computer has none.
    static QString sandboxProgram();
    // The program and arguments that run program with arguments inside.
    // On systems without the sandbox the program runs as given (the caller
    // then sets the environment itself).
    std::pair<QString, QStringList> command(const QString &program, const QStringList &arguments) const;
};

} // namespace quorvel
