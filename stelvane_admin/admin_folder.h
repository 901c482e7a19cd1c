#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace stelvane::admin {

using EnvLookup = std::function<std::optional<QString>(const char *name)>;

// The admin data folder (not created): STELVANE_ADMIN_DIR when set and not
// empty, unchanged; else the per-user data folder, then the local one, each
// + "Stelvane Admin"; else a per-user folder under the system temporary folder.
QString adminFolder();
// The same rules over a given environment (tests).
QString adminFolderFrom(const EnvLookup &env, const std::function<QString()> &tempFolder);

} // namespace stelvane::admin
