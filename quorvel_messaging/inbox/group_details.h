#pragma once

// Group chats of the outside networks as the group screens load them: their
// pages and the words of their loading. The records and the network's side
// are the inbox's (inbox.h).

#include "quorvel_messaging/inbox/inbox.h"

#include <QString>

namespace quorvel {

namespace group_pages {
inline constexpr const char *kDrawer = "drawer/group";
inline constexpr const char *kNewGroup = "new/group";
} // namespace group_pages

namespace group_loading {
// What the drawer says when the network gives no details, in the language
// in use.
QString notAGroup(const QString &networkName);
// A failure's text without its leading kind: the drawer drops "Bad state",
// "Exception" and "StateError", the members list the first two.
QString drawerError(const QString &text);
QString membersError(const QString &text);
} // namespace group_loading

} // namespace quorvel
