#pragma once

// Wearing cosmetics and telling others: every change of what the user
// wears goes through `wear`. And the words and the levelled cosmetic the
// cosmetics screens show for a kind.

#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_messaging/me/pictures.h"

#include <qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvel {
class Buddies;
class Me;
class Voice;
} // namespace quorvel

class QWidget;

namespace quorvel::faces {

// What wearing stands on; a missing friend list or voice tells nobody.
struct WearPorts {
    QPointer<Me> me;
    QPointer<Buddies> buddies;
    QPointer<Voice> voice;
    // Picks and crops a banner picture (the picture's text); none when the
    // user gave up or the pick failed, which the picker has told them.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> pickBanner = {};
    // Picks and crops the user's own profile picture, the same way.
    std::function<QCoro::Task<std::optional<ProfilePicture>>(QWidget *context)> pickPicture = {};
};

// Tells every friend the user's profile after a change made here (not
// awaited) and every open space room who the user is again.
void shareProfile(const WearPorts &ports);
// Stores the worn set, shares the profile with every friend (not awaited)
// and tells every open space room who the user is again.
void wear(const WearPorts &ports, const Cosmetics &worn);
// Clears the own banner picture, then wears the set with the banner slot
// set to the id ("" wears no banner cosmetic).
void wearBanner(const WearPorts &ports, const QString &bannerId);
// Lets the user pick a banner picture and keeps it as their own; true when
// one was set. The worn banner cosmetic stays in its slot, hidden by it.
QCoro::Task<bool> chooseBannerPicture(QPointer<QWidget> context, WearPorts ports);
// Lets the user pick their own profile picture and keeps it, the one before
// going to the past pictures; true when one was set.
QCoro::Task<bool> chooseProfilePicture(QPointer<QWidget> context, WearPorts ports);

// The words of a kind's row: "None" for an id the catalogue does not know,
// the name, or "{name}, level {n}" for a cosmetic with level prices.
QString wornLabel(CosmeticKind kind, const QString &worn, const QStringList &held);
// The cosmetic worn in a kind's slot when it has levels or pieces and is
// open to the user; its level panel is shown above the kind's tiles.
std::optional<Cosmetic> levelledWorn(CosmeticKind kind, const Cosmetics &worn, const QStringList &held);

} // namespace quorvel::faces
