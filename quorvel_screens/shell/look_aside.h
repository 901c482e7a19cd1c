#pragma once

// Where the look aside opens: in the profile window that hosts one, else in
// the shell's side pane on a wide window.

#include "quorvel_screens/me/faces/cosmetics_section.h"

#include <optional>

class QWidget;

namespace quorvel::shell {

// Steers the look aside of the profile window above context, or opens one in
// the shell's side pane; false where neither is possible (the full picker
// page opens instead).
bool openLookAside(QWidget *context, const faces::WearPorts &ports, std::optional<CosmeticKind> kind = std::nullopt);

} // namespace quorvel::shell
