#pragma once

// The least profile card the people screens show until the profile screens
// come: the face, the shown name, "@username", the bio and the vouches.

#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_screens/kit/choices.h"

#include <QCoro/QCoroTask>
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
    // Opens an address of the friend's own links in the system's browser;
    // false when it did not open. None: the links are shown, not opened.
    std::function<QCoro::Task<bool>(QString address)> open;
};

// Before an own link opens, the sheet that says which site it goes to.
void showLinkOpener(QWidget *context, const OwnLink &link, const ProfileBadges *badges);
QWidget *profileHead(Buddies *buddies, const Buddy &record, const ProfileBadges *badges = nullptr);
// The card as a choice sheet's header, with the given choices under it.
void showProfileSheet(QWidget *context, Buddies *buddies, const Buddy &record, QList<kit::Choice> choices);

} // namespace quorvel
