#pragma once

#include <QString>

namespace quorvel::kit {

// A name someone gave, to stand inside a sentence: set apart by the first
// strong and pop directional isolates when any of it runs right to left, so
// that neither it nor the words around it change order; otherwise as it is.
QString apartName(const QString &name);

} // namespace quorvel::kit
