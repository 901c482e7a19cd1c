#include "stelvane_admin/panes/register_panes.h"

#include "stelvane_admin/admin_panes.h"
#include "stelvane_admin/panes/circle_pane.h"
#include "stelvane_admin/panes/overview_pane.h"
#include "stelvane_admin/panes/people_pane.h"
#include "stelvane_admin/panes/sdk_panes.h"
#include "stelvane_admin/panes/space_pane.h"

namespace stelvane::admin {

void registerConsolePanes() {
    registerAdminPane(AdminKind::overview, [](const AdminPaneInputs &in) -> QWidget * {
        return new OverviewPane(in.managed, in.own, in.choose);
    });
    registerAdminPane(AdminKind::people, [](const AdminPaneInputs &in) -> QWidget * { return new PeoplePane(in.managed); });
    registerAdminPane(AdminKind::circle, [](const AdminPaneInputs &in) -> QWidget * { return new CirclePane(in.place.id); });
    registerAdminPane(AdminKind::space, [](const AdminPaneInputs &in) -> QWidget * {
        for (const quorvel::VoiceChannel &v : in.own)
            if (v.seed == in.place.id)
                return new SpacePane(v);
        return nullptr;
    });
    registerAdminPane(AdminKind::sdk, [](const AdminPaneInputs &in) -> QWidget * {
        auto space = SdkSpaces::instance().byId(in.place.id);
        if (!space)
            return nullptr;
        auto choose = in.choose;
        return new SdkPane(*space, [choose] { choose(AdminPlace::overview()); });
    });
    registerAdminPane(AdminKind::addSdk, [](const AdminPaneInputs &in) -> QWidget * {
        auto choose = in.choose;
        return new AddSdkPane([choose](const QString &id) { choose({id, AdminKind::sdk}); });
    });
}

} // namespace stelvane::admin
