#pragma once

// The least profile card the people screens show until the profile screens
// come: the face, the shown name, "@username", the bio and the vouches.

#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_screens/kit/choices.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace quorvel {

class Buddies;

// What the card shows under the username that this floor doesn't draw
// itself (the name's record on the chain); the client puts it in the view
// kit's scope, where the sheet finds it from its context.
struct ProfileBadges {
    std::function<QWidget *(const Buddy &record)> under;
    // What the username watch says of this friend's username (it went to
    // another account); empty: nothing.
    std::function<QString(const Buddy &record)> notice;
};

QWidget *profileHead(Buddies *buddies, const Buddy &record, const ProfileBadges *badges = nullptr);
// The card as a choice sheet's header, with the given choices under it.
void showProfileSheet(QWidget *context, Buddies *buddies, const Buddy &record, QList<kit::Choice> choices);

} // namespace quorvel
