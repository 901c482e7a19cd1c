#include "quorvel_messaging/net/places.h"

#include "stelvane_base/durable_file.h"
#include "stelvane_base/platform.h"

namespace quorvel {

std::optional<QString> Places::keptDir(const QString &kind) const {
    namespace platform = stelvane::platform;
    QString base = keptRoot;
    if (base.isEmpty()) {
        // The local data folder, never the roaming one: kept files stay on
        // this computer.
        const auto data = platform::userLocalDataDir();
        if (!data || data->isEmpty())
            return std::nullopt;
        base = platform::join(*data, QStringLiteral("Quorvel Messaging"));
    }
    // Kept files hold messages and keys: only the user may enter.
    const QString dir = platform::join(base, kind);
    if (!stelvane::durable::ensureOwnerOnlyDir(base) || !stelvane::durable::ensureOwnerOnlyDir(dir))
        return std::nullopt;
    return dir;
}

} // namespace quorvel
