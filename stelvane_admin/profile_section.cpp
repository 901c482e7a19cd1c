#include "stelvane_admin/profile_section.h"

#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/shell/look_aside.h"
#include "quorvel_messaging/ui/faces/cosmetics_section.h"
#include "quorvel_messaging/wallet_screens/shop_page.h"

#include "stelvane_icons/src/icon_data.h"

namespace stelvane::admin {

quorvel::settings_screens::SettingsSection profileSection(quorvel::faces::WearPorts ports) {
    quorvel::settings_screens::SettingsSection section;
    section.id = QStringLiteral("profile");
    section.title = QStringLiteral("Profile");
    section.icon = stelvane::icons::lucide::circleUser;
    section.hue = QStringLiteral("purple");
    section.group = QStringLiteral("App");
    section.summary = [ports](const quorvel::settings_screens::SettingsModel &) -> std::optional<QString> {
        if (!ports.me)
            return std::nullopt;
        return ports.me->cosmetics().isEmpty() && ports.me->banner().isEmpty() ? QStringLiteral("Nothing worn")
                                                                               : QStringLiteral("Dressed");
    };
    section.pane = [ports](QWidget *, quorvel::settings_screens::SettingsModel &) -> QList<QWidget *> {
        // The way to the shop, then what is worn.
        return {new quorvel::shop_page::ShopCta(ports.me), new quorvel::faces::CosmeticsSection(
            ports, [ports](QWidget *context, quorvel::CosmeticKind kind) {
                return quorvel::shell::openLookAside(context, ports, kind);
            })};
    };
    return section;
}

} // namespace stelvane::admin
