#pragma once

#include <QDateTime>

namespace quorvel::kit::flat_line {

// Whether two message times are more than 5 minutes apart, in either order
// (exactly 5 minutes is not apart); the lists start a new group then.
bool apart(const QDateTime &a, const QDateTime &b);

} // namespace quorvel::kit::flat_line
