#pragma once

// The seam between the home and its panes: each kind of place has one
// maker, registered by the pane's own code; the home asks for the pane of
// the shown place and gets a plain placeholder where none is registered.

#include "stelvane_admin/admin_model.h"
#include "stelvane_admin/panes/hosted.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace quorvel {
class Me;
}

namespace stelvane::admin {

class SdkSpaces;

// What the home hands to a pane's maker.
struct AdminPaneInputs {
    AdminPlace place;
    std::vector<quorvel::Circle> managed;      // managedCircles, as the home read them
    std::vector<quorvel::VoiceChannel> own;    // ownSpaces
    std::function<void(AdminPlace)> choose;    // the home's choose
    QPointer<quorvel::Net> net;                // the console's network, none in galleries
    AdminSources sources;                      // the home's
    SharedScreens screens;                     // the home's; never null
    QPointer<quorvel::Me> me;                  // the profile the home follows
    QPointer<SdkSpaces> sdk;                   // the home's SDK spaces; none: none listed
};

using AdminPaneMaker = std::function<QWidget *(const AdminPaneInputs &)>;

// Registers (or replaces) the maker of a kind's pane; an empty one removes it.
void registerAdminPane(AdminKind kind, AdminPaneMaker maker);
bool hasAdminPane(AdminKind kind);

// The pane of inputs.place, keyed with the place's pane key; the
// placeholder when no maker is registered or the maker gave none.
QWidget *makeAdminPane(const AdminPaneInputs &inputs);

} // namespace stelvane::admin
