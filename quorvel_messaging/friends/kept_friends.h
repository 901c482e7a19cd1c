#pragma once

// The friends of a friend list as the phone link keeps it.

#include <QSet>
#include <QString>

namespace quorvel {

// The ids of the friends in a kept friend list (a JSON list of records):
// those whose key gives their id. Throws UserError when the text is not a
// list.
QSet<QString> keptFriendIds(const QString &keptList);

} // namespace quorvel
