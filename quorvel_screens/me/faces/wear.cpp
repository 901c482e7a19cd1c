/*
 * Stores a changed look in the user's own profile and then passes it on to friends and, for most
 * changes, to voice rooms. Storing comes before sharing, so that what goes out is the new state.
 * Sharing runs unawaited, and the picture choosers are coroutines that check their guarded
 * pointers again after the picker returns. Two lookups at the end turn a worn cosmetic id into a
 * label or a levelled item.
 */
#include "quorvel_screens/me/faces/wear.h"

#include "brisomar/src/components/page_frame.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/dev_log.h"

namespace quorvel::faces {

namespace {

// Nobody awaits this task, so an exception is caught and logged here; otherwise it would be lost
// with the task. The pointer is taken by value because the coroutine outlives its caller.
QCoro::Task<void> wearShares(QPointer<Buddies> buddies) {
    try {
        if (buddies)
            co_await buddies->shareProfile();
    } catch (const std::exception &e) {
        stelvane::logCaught(u"cosmetics", QStringLiteral("the profile did not reach every friend: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

void shareProfile(const WearPorts &ports) {
    // A QCoro task starts running when called and goes on after its handle is dropped, so leaving
    // this function does not cancel the sharing.
    auto sharing = wearShares(ports.buddies);
    Q_UNUSED(sharing);
    if (ports.voice)
        ports.voice->sayMeEverywhere();
}

void wear(const WearPorts &ports, const Cosmetics &worn) {
    if (!ports.me)
        return;
    ports.me->setCosmetics(worn);
    shareProfile(ports);
}

void wearBanner(const WearPorts &ports, const QString &bannerId) {
    if (!ports.me)
        return;
    // The picture is cleared before wear shares the profile, so friends get both changes in one
    // go.
    ports.me->setBanner(std::nullopt);
    wear(ports, ports.me->cosmetics().withKind(CosmeticKind::banner, bannerId));
}

QCoro::Task<bool> chooseBannerPicture(QPointer<QWidget> context, WearPorts ports) {
    if (!ports.pickBanner || !context)
        co_return false;
    auto picking = ports.pickBanner(context);
    const std::optional<QString> picture = co_await std::move(picking);
    // The user may take long to pick, and the profile object can be gone by then. The widget is
    // checked again below for the same reason, and its loss costs just the toast.
    if (!picture || !ports.me)
        co_return false;
    ports.me->setBanner(*picture);
    auto sharing = wearShares(ports.buddies);
    Q_UNUSED(sharing);
    if (context)
        kit::common::toast(context, brisomar::words::t(QStringLiteral("Your banner is set. Your friends will see it.")));
    co_return true;
}

QCoro::Task<bool> chooseProfilePicture(QPointer<QWidget> context, WearPorts ports) {
    if (!ports.pickPicture || !context)
        co_return false;
    auto picking = ports.pickPicture(context);
    const std::optional<ProfilePicture> picture = co_await std::move(picking);
    if (!picture || !ports.me)
        co_return false;
    ports.me->setPicture(*picture);
    shareProfile(ports);
    if (context)
        kit::common::toast(context, brisomar::words::t(QStringLiteral("Your picture is set. Your friends will see it.")));
    co_return true;
}

QString wornLabel(CosmeticKind kind, const QString &worn, const QStringList &held) {
    using brisomar::words::t;
    const std::optional<Cosmetic> item = CosmeticCatalog::find(kind, worn);
    if (!item)
        return t(QStringLiteral("None"));
    // A cosmetic without levels shows its plain name; the level is worked out from the held items.
    if (item->levels.empty())
        return item->name;
    return t(QStringLiteral("{name}, level {n}"))
        .replace(QStringLiteral("{name}"), item->name)
        .replace(QStringLiteral("{n}"), QString::number(item->levelIn(held)));
}

std::optional<Cosmetic> levelledWorn(CosmeticKind kind, const Cosmetics &worn, const QStringList &held) {
    const std::optional<Cosmetic> item = CosmeticCatalog::find(kind, worn.of(kind));
    // An item with neither levels nor pieces has nothing for a level panel to show, and one not
    // open to the held items is left out too.
    if (!item || (item->levels.empty() && item->pieces.empty()) || !item->openTo(held))
        return std::nullopt;
    return item;
}

} // namespace quorvel::faces
