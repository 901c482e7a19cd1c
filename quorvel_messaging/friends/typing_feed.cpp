/*
 * Connects the typing signals of friends and groups to the register's heard(), translating each
 * address or group into its chat key on the way.
 */
#include "quorvel_messaging/friends/typing_feed.h"

#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/typing.h"

namespace quorvel {

void feedTyping(Typing &typing, Friends *friends, Groups *groups) {
    Typing *register_ = &typing;
    // Either service may be null and is then left out. The register is the connection's context,
    // so its destruction ends the connection.
    if (friends)
        QObject::connect(friends, &Friends::typing, register_,
                         [register_](const QString &address, bool on, qint64 at) {
                             register_->heard(Typing::friendChat(address), address, on, at);
                         });
    if (groups)
        QObject::connect(groups, &Groups::typing, register_,
                         [register_](const QString &group, const QString &member, bool on) {
                             register_->heard(Typing::groupChat(group), member, on);
                         });
}

} // namespace quorvel
