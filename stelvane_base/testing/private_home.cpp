/*
 * Moves the process's per-user folders into a temporary tree and compares the real ones before and
 * after. The constructor notes the real folders and their contents first, then creates the new
 * places and sets the environment variables; leftInRealHome lists the same real folders again and
 * returns what was not there. Construct it before running code that reads or caches those
 * variables, and check ready(), which is true only when every place was made.
 */
#include "stelvane_base/testing/private_home.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace stelvane::testing {
namespace {

QString envOr(const char *name, const QString &fallback) {
    // A relative path counts as unset, as the XDG base directory specification wants.
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() || !QDir::isAbsolutePath(v) ? fallback : v;
}

// The system's own folder names in the per-user folders.
bool ours(const QString &name) {
    static const QStringList prefixes{QStringLiteral("Stelvane"), QStringLiteral("Quorvel"),
                                      QStringLiteral("Tessaline")};
    for (const QString &p : prefixes) {
        if (name.startsWith(p, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool makeDir(const QString &path, QFile::Permissions mode) {
    return QDir().mkpath(path) && QFile::setPermissions(path, mode);
}

} // namespace

PrivateHome::PrivateHome() : _root(QDir::tempPath() + QStringLiteral("/stelvane-tests-XXXXXX")) {
    if (!_root.isValid())
        return;
    // Read while HOME still names the real home. _watched keeps these paths, so later snapshots
    // look there and not in the temporary home. With HOME unset, nothing is watched and
    // leftInRealHome stays empty.
    const QString realHome = qEnvironmentVariable("HOME");
    if (!realHome.isEmpty()) {
        _watched << realHome << envOr("XDG_DATA_HOME", realHome + QStringLiteral("/.local/share"))
                 << envOr("XDG_CONFIG_HOME", realHome + QStringLiteral("/.config"))
                 << envOr("XDG_CACHE_HOME", realHome + QStringLiteral("/.cache"))
                 << envOr("XDG_STATE_HOME", realHome + QStringLiteral("/.local/state"));
        _watched.removeDuplicates();
    }
    _before = snapshot();

    const QString root = _root.path();
    const QString home = root + QStringLiteral("/home");
    // Mode 0700, which XDG_RUNTIME_DIR is required to have.
    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    struct Place {
        const char *env;
        QString path;
    };
    const Place places[] = {
        {"HOME", home},
        {"XDG_DATA_HOME", home + QStringLiteral("/.local/share")},
        {"XDG_CONFIG_HOME", home + QStringLiteral("/.config")},
        {"XDG_CACHE_HOME", home + QStringLiteral("/.cache")},
        {"XDG_STATE_HOME", home + QStringLiteral("/.local/state")},
        {"XDG_RUNTIME_DIR", root + QStringLiteral("/runtime")},
        {"TMPDIR", root + QStringLiteral("/tmp")},
#ifdef Q_OS_WIN
        {"USERPROFILE", home},
        {"APPDATA", home + QStringLiteral("/AppData/Roaming")},
        {"LOCALAPPDATA", home + QStringLiteral("/AppData/Local")},
        {"TEMP", root + QStringLiteral("/tmp")},
        {"TMP", root + QStringLiteral("/tmp")},
#endif
    };
    // A failure returns with _ready false, but the variables of the places before it are already
    // changed.
    for (const Place &p : places) {
        if (!makeDir(p.path, owner))
            return;
        qputenv(p.env, QFile::encodeName(p.path));
    }
    // No desktop keyring: a session bus that is not there.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(QStringLiteral("unix:path=") + root +
                                                          QStringLiteral("/no-session-bus")));
    // A developer's own console folder is never a test's.
    qunsetenv("STELVANE_ADMIN_DIR");
    _ready = true;
}

// _root deletes the temporary tree while the variables go on naming it, so the object has to
// outlive the tests.
PrivateHome::~PrivateHome() = default;

QString PrivateHome::home() const { return _root.path() + QStringLiteral("/home"); }

QSet<QString> PrivateHome::snapshot() const {
    QSet<QString> seen;
    for (const QString &dir : _watched) {
        const QFileInfoList entries =
            QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            seen.insert(entry.absoluteFilePath());
            // Folders of other programs count by their own entry alone: a new ~/.config/other is
            // reported, a new file inside an old one is not. A new ~/.config/Stelvane/a/b is found
            // at any depth. Links are not entered.
            if (!ours(entry.fileName()) || !entry.isDir() || entry.isSymLink())
                continue;
            QDirIterator inside(entry.absoluteFilePath(), QDir::AllEntries | QDir::Hidden | QDir::System |
                                                              QDir::NoDotAndDotDot,
                                QDirIterator::Subdirectories);
            while (inside.hasNext())
                seen.insert(inside.next());
        }
    }
    return seen;
}

QStringList PrivateHome::leftInRealHome() const {
    QStringList appeared;
    for (const QString &path : snapshot()) {
        if (!_before.contains(path))
            appeared << path;
    }
    // QSet has no fixed order; sorting keeps the list the same from run to run.
    appeared.sort();
    return appeared;
}

} // namespace stelvane::testing
