/*
 * Finds the size and free space of drives, for one path or for all. On Windows it runs PowerShell,
 * parses its lines with readList and matches a path by drive letter with pick; elsewhere it asks
 * the file system through stelvane::runAside. Failures inside these jobs are caught in of and all,
 * which then give nullopt or an empty list, so callers can't tell a failure from no drive found.
 */
#include "quorvel_relay/accounts/drive_space.h"

#include "stelvane_base/platform.h"
#include "stelvane_base/worker.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>

#include <QCoro/QCoroProcess>

#include <chrono>
#include <stdexcept>

namespace quorvel::relay {

QString DriveSpace::text() const
{
    return QStringLiteral("%1: %2 of %3 free").arg(root).arg(free).arg(total);
}

// Each line is root|used|free in bytes, and the total is worked out: "C:\|300|100" gives a total
// of 400 with 100 free. A drive that reports no sizes leaves empty fields, which don't parse, so
// its line is skipped.
std::vector<DriveSpace> DriveSpace::readList(const QString &output)
{
    std::vector<DriveSpace> out;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    for (const QString &line : output.split(lineEnd)) {
        const QStringList parts = line.split(QLatin1Char('|'));
        if (parts.size() != 3)
            continue;
        bool usedOk = false, freeOk = false;
        const qint64 used = parts[1].toLongLong(&usedOk);
        const qint64 free = parts[2].toLongLong(&freeOk);
        if (!usedOk || !freeOk)
            continue;
        out.push_back(DriveSpace{parts[0], used + free, free});
    }
    return out;
}

// Gives the letter in upper case, so "d:/data" yields D. Network and relative paths have none.
std::optional<QChar> DriveSpace::letterOf(const QString &path)
{
    static const QRegularExpression lettered(QStringLiteral("^([A-Za-z]):"));
    const auto m = lettered.match(path);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).at(0).toUpper();
}

std::optional<DriveSpace> DriveSpace::pick(const std::vector<DriveSpace> &drives, const QString &path)
{
    const auto letter = letterOf(path);
    if (!letter)
        return std::nullopt;
    // Roots are upper-cased to match letterOf, and the first match wins.
    for (const DriveSpace &d : drives)
        if (d.root.toUpper().startsWith(*letter))
            return d;
    return std::nullopt;
}

// Throws when PowerShell can't start or won't end, but gives an empty list when it ends with an
// error. Callers must catch.
QCoro::Task<std::vector<DriveSpace>> DriveSpace::_windows()
{
    // The command is fixed; nothing of the caller's reaches it.
    QProcess proc;
    proc.setProgram(QStringLiteral("powershell"));
    proc.setArguments({QStringLiteral("-NoProfile"), QStringLiteral("-Command"),
                       QStringLiteral("Get-PSDrive -PSProvider FileSystem | ForEach-Object { "
                                      "\"$($_.Root)|$($_.Used)|$($_.Free)\" }")});
    auto p = qCoro(proc);
    const bool started = co_await p.start();
    if (!started)
        throw std::runtime_error("powershell did not start");
    co_await p.waitForFinished(std::chrono::seconds(60));
    // The state, not the result of the wait, decides whether the 60 seconds ran out; the process
    // is killed so it doesn't linger.
    if (proc.state() != QProcess::NotRunning) {
        proc.kill();
        throw std::runtime_error("powershell did not end");
    }
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0)
        co_return std::vector<DriveSpace>{};
    co_return readList(QString::fromLocal8Bit(proc.readAllStandardOutput()));
}

namespace {

// Outside Windows: the file system that holds the path (or its nearest
// existing parent) and the space free to this user.
std::optional<DriveSpace> localDrive(const QString &path)
{
    const auto free = stelvane::platform::freeBytes(path);
    if (!free)
        return std::nullopt;
    QString probe = path;
    // Climbs to the nearest parent that exists: with only /srv present, /srv/new/dir becomes
    // /srv/new, then /srv. Each pass shortens the text, and "/" itself turns empty, so the loop
    // ends.
    while (!probe.isEmpty() && !QStorageInfo(probe).isValid()) {
        const int cut = probe.lastIndexOf(QLatin1Char('/'));
        probe = cut > 0 ? probe.left(cut) : (cut == 0 && probe.size() > 1 ? QStringLiteral("/") : QString());
    }
    // An empty probe, as from a relative name with no slash, falls back to the root.
    QStorageInfo info(probe.isEmpty() ? QStringLiteral("/") : probe);
    if (!info.isValid() || !info.isReady())
        return std::nullopt;
    // Root and total come from the probed parent, while the free figure was asked for the full
    // path.
    return DriveSpace{info.rootPath(), info.bytesTotal(), *free};
}

} // namespace

QCoro::Task<std::optional<DriveSpace>> DriveSpace::of(QString path)
{
#ifdef Q_OS_WIN
    // Without a letter pick could match nothing, so PowerShell isn't started at all.
    if (!letterOf(path))
        co_return std::nullopt;
    try {
        auto list = _windows();
        auto drives = co_await std::move(list);
        co_return pick(drives, path);
    } catch (...) {
        co_return std::nullopt;
    }
#else
    // The job holds its own copy of path.
    auto job = stelvane::runAside([path] { return localDrive(path); });
    try {
        co_return co_await std::move(job);
    } catch (...) {
        co_return std::nullopt;
    }
#endif
}

QCoro::Task<std::vector<DriveSpace>> DriveSpace::all()
{
#ifdef Q_OS_WIN
    try {
        auto list = _windows();
        co_return co_await std::move(list);
    } catch (...) {
        co_return std::vector<DriveSpace>{};
    }
#else
    auto job = stelvane::runAside([] {
        std::vector<DriveSpace> out;
        // Mounts with no size, such as virtual file systems, are left out. bytesAvailable counts
        // what this user may fill, which can be less than all the free space.
        for (const QStorageInfo &v : QStorageInfo::mountedVolumes())
            if (v.isValid() && v.isReady() && v.bytesTotal() > 0)
                out.push_back(DriveSpace{v.rootPath(), v.bytesTotal(), v.bytesAvailable()});
        return out;
    });
    try {
        co_return co_await std::move(job);
    } catch (...) {
        co_return std::vector<DriveSpace>{};
    }
#endif
}

} // namespace quorvel::relay
