#pragma once

// The sheet about one person met by phone number or on an outside network:
// the other ways to reach them, then blocking them where they were met.

#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_screens/friends/people_services.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace quorvel::person_block {

// Whom it is about: the outside network (none for a phone number), their id
// there (or the phone address) and their shown name.
using BlockTarget = person_reach::ReachTarget;

// The world otherReaches looks in, from the services: the contacts of the
// ready outside networks, and the phone's search when the link is the phone's own.
person_reach::ReachWorld reachWorldOf(const PeopleServices &services);
// The comparable forms of the accepted friends' addresses.
QSet<QString> friendDigitsOf(const PeopleServices &services);

// Asks for the other ways, then shows the sheet over context: titled with
// the name and where they are, the ways (none when they can't be found) and
// "Block". Completes when the sheet is shown, or at once when context is gone.
QCoro::Task<void> showPersonBlock(QPointer<QWidget> context, PeopleServices services, BlockTarget target);

} // namespace quorvel::person_block

namespace quorvel {
class Buddies;
}

namespace quorvel::blocking {

// Asks over context whether to block a friend by username: "Block" blocks
// them, then tells "Blocked", or the failure's words.
void askBlockQuorvel(QWidget *context, QPointer<Buddies> buddies, const Buddy &record);
// Asks over context whether to unblock someone blocked: "Unblock" unblocks
// them, or tells the failure's words.
void askUnblockQuorvel(QWidget *context, QPointer<Buddies> buddies, const Buddy &record);

} // namespace quorvel::blocking
