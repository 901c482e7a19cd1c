#pragma once

// The least profile card the people screens show until the profile screens
// come: the face, the shown name, "@username", the bio and the vouches.

#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_messaging/kit/choices.h"

#include <QList>
#include <QWidget>

namespace quorvel {

class Buddies;

QWidget *profileHead(Buddies *buddies, const Buddy &record);
// The card as a choice sheet's header, with the given choices under it.
void showProfileSheet(QWidget *context, Buddies *buddies, const Buddy &record, QList<kit::Choice> choices);

} // namespace quorvel
