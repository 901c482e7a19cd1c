#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace stelvane::platform {

// The platform's path separator ('\\' on Windows, '/' elsewhere).
QChar separator();
// Joins two path pieces with the platform's separator.
QString join(const QString &a, const QString &b);

// The per-user roaming data folder (%APPDATA% on Windows; $XDG_DATA_HOME, else
// ~/.local/share, elsewhere). None when the platform gives none.
std::optional<QString> userDataDir();
// The per-user local data folder (%LOCALAPPDATA% on Windows; the same as
// userDataDir elsewhere).
std::optional<QString> userLocalDataDir();
// A folder under the system temporary folder that only this user can enter
// (mode 0700), created when missing; "<tmp>/<name>-<uid>". Empty on failure.
QString privateTempDir(const QString &name);

// Hands a link to the system's opener (rundll32's URL handler on Windows,
// xdg-open elsewhere) as one argument, never through a shell, and waits for
// the opener to end. True when it exited with 0.
QCoro::Task<bool> openLink(QString url);

// The app's one way to open a link, handed to whatever opens links: a web
// (http, https) or mail (mailto) link goes to openLink; a text that does not
// parse as a link, has blanks around it, or names any other scheme answers
// false without running anything. Never throws.
QCoro::Task<bool> openInBrowser(QString link);

// Starts the running program again, detached and without arguments, then
// ends this process with exit code 0. Never returns.
[[noreturn]] void restartApp();

// From now on the first SIGTERM or SIGINT (a desktop session ending, Ctrl+C)
// quits the application as closing it does, so whatever runs on
// aboutToQuit (the last writes) still runs; a second one ends the process at
// once. A no-op on Windows. Call once, after the application object exists.
void quitOnTerminationSignals();

// Free bytes for the user on the drive that holds path; none when unknown.
std::optional<qint64> freeBytes(const QString &path);

// Test seams: replace the process runner used by openLink / the restart.
using Runner = std::function<QCoro::Task<int>(QString program, QStringList args)>;
void setRunnerForTests(Runner runner);

} // namespace stelvane::platform
