#pragma once

#include <QString>

namespace quorvel::network {

// "3 Mar": the day of the month and the month's short English name, local time.
QString dayWords(qint64 atMs);

} // namespace quorvel::network
