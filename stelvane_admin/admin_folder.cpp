/*
 * Settles where the console's data lives by trying environment variables in a fixed order. The
 * rules read through a callback, and adminFolder runs them over the process's own environment. The
 * temporary folder also arrives as a function, so it is asked for only when no variable decides.
 */
#include "stelvane_admin/admin_folder.h"

#include "stelvane_base/platform.h"

#include <QDir>

namespace stelvane::admin {
namespace {

const QString kName = QStringLiteral("Stelvane Admin");

std::optional<QString> realEnv(const char *name) {
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    // Set but empty comes back as an empty string, not nullopt; the Windows rules depend on that
    // difference.
    return qEnvironmentVariable(name);
}

} // namespace

QString adminFolderFrom(const EnvLookup &env, const std::function<QString()> &tempFolder) {
    if (auto dir = env("STELVANE_ADMIN_DIR"); dir && !dir->isEmpty())
        return *dir;
#ifdef Q_OS_WIN
    // An empty APPDATA or LOCALAPPDATA is still taken; only absence moves on.
    if (auto roaming = env("APPDATA"))
        return platform::join(*roaming, kName);
    if (auto local = env("LOCALAPPDATA"))
        return platform::join(*local, kName);
    return platform::join(tempFolder(), kName);
#else
    if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->isEmpty() && QDir::isAbsolutePath(*xdg))
        return platform::join(*xdg, kName);
    if (auto home = env("HOME"); home && !home->isEmpty())
        return platform::join(platform::join(platform::join(*home, QStringLiteral(".local")), QStringLiteral("share")),
                              kName);
    // No kName is joined here, because privateTempDir already received it; the Windows fallback
    // starts from the bare temporary folder.
    return tempFolder();
#endif
}

QString adminFolder() {
    return adminFolderFrom(realEnv, [] {
#ifdef Q_OS_WIN
        return QDir::toNativeSeparators(QDir::tempPath());
#else
        // Only this user may enter it: nobody else can plant files there.
        return platform::privateTempDir(kName);
#endif
    });
}

} // namespace stelvane::admin
