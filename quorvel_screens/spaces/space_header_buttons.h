#pragma once

// The buttons a space's header shares between its page and its stage.

#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_screens/spaces/space_services.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QString>
#include <QWidget>

namespace brisomar {
class IconTap;
}

namespace quorvel::hangout_screen {

// An icon button with its label as its tooltip.
brisomar::IconTap *headerButton(stelvane::icons::LucideIcon icon, const QString &label, const QString &key);

// "Invite people" and "People by text", each where the space offers it.
struct PeopleButtons {
    QWidget *invite = nullptr;
    QWidget *texted = nullptr;
};
PeopleButtons peopleButtons(QWidget *owner, const SpaceServices &s, const VoiceChannel &channel);

} // namespace quorvel::hangout_screen
