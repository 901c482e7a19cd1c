/*
 * Holds the two root paths in function-local statics, without a lock, and makes the kept folders
 * on demand below the kept root.
 */
#include "quorvel_messaging/places.h"

#include "stelvane_base/durable_file.h"
#include "stelvane_base/platform.h"

namespace quorvel {
namespace {

QString &kept() {
    static QString s;
    return s;
}

QString &admin() {
    static QString s;
    return s;
}

} // namespace

QString Places::keptRoot() { return kept(); }
void Places::setKeptRoot(const QString &path) { kept() = path; }
QString Places::adminRoot() { return admin(); }
void Places::setAdminRoot(const QString &path) { admin() = path; }

std::optional<QString> Places::keptDir(const QString &kind) {
    namespace platform = stelvane::platform;
    // The fallback goes into this local copy only: keptRoot() stays empty, and a root set later is
    // used from the next call on.
    QString base = kept();
    if (base.isEmpty()) {
        const auto data = platform::userDataDir();
        if (!data)
            return std::nullopt;
        base = platform::join(*data, QStringLiteral("Quorvel"));
    }
    // Kept files hold messages and keys: only the user may enter.
    const QString dir = platform::join(base, kind);
    // The root is made first, since dir lies inside it.
    if (!stelvane::durable::ensureOwnerOnlyDir(base) || !stelvane::durable::ensureOwnerOnlyDir(dir))
        return std::nullopt;
    return dir;
}

} // namespace quorvel
