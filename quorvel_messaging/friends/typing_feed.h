#pragma once

// Friends' and group members' typing signs into the app's typing register,
// under the chat keys the conversation screens read.

namespace quorvel {

class Friends;
class Groups;
class Typing;

// From now on, while the register lives: a friend's sign under
// Typing::friendChat(address), a member's under Typing::groupChat(group).
// Both services drop signs that are not from the bound friend or a member.
void feedTyping(Typing &typing, Friends *friends, Groups *groups);

} // namespace quorvel
