#pragma once

// What the account's backup and sign-out take from the circles service.

#include <QPointer>

namespace quorvel {

class Circles;
struct AccountLists;

// Fills the account's circle hooks from the service: the records a backup
// carries, the left ones, taking a backup's in, and the sign-out's wipe of
// the keys and the list. A service that is gone counts as empty.
void giveCirclesTo(AccountLists &lists, QPointer<Circles> circles);

} // namespace quorvel
