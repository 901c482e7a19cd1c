#include "quorvel_messaging/kit/flat_line.h"

#include <cstdlib>

namespace quorvel::kit::flat_line {

bool apart(const QDateTime &a, const QDateTime &b) {
    // Milliseconds are the finest QDateTime keeps; 300,000 ms is 5 minutes.
    return std::llabs(a.msecsTo(b)) > 300'000;
}

} // namespace quorvel::kit::flat_line
