#pragma once

#include <QString>

namespace quorvel::kit::fold {

// Lower case, with curly quotation marks made straight; nothing else changes
// (no trimming, no accent folding). Typed words and findable words both pass
// through it before they are compared.
QString fold(const QString &text);

} // namespace quorvel::kit::fold
