/*
 * Keeps one pane maker per kind of place in a process-wide table and builds panes from it.
 * makeAdminPane hands back a widget named with the place's key, be it the maker's or the
 * placeholder.
 */
#include "stelvane_admin/admin_panes.h"

#include "stelvane_admin/admin_kit.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"

#include <QHash>

#include <exception>

namespace stelvane::admin {

namespace {

QHash<int, AdminPaneMaker> &makers() {
    // Created on first use, so a maker may be registered during static initialisation.
    static QHash<int, AdminPaneMaker> table;
    return table;
}

QWidget *placeholder() {
    return new AdminEmpty(QStringLiteral("This place isn't in this build."), stelvane::icons::lucide::info);
}

} // namespace

void registerAdminPane(AdminKind kind, AdminPaneMaker maker) {
    if (maker)
        makers().insert(int(kind), std::move(maker));
    else
        makers().remove(int(kind));
}

bool hasAdminPane(AdminKind kind) { return makers().contains(int(kind)); }

QWidget *makeAdminPane(const AdminPaneInputs &inputs) {
    QWidget *pane = nullptr;
    const auto it = makers().constFind(int(inputs.place.kind));
    if (it != makers().constEnd()) {
        // Only exceptions derived from std::exception are caught; others reach the caller.
        try {
            pane = (*it)(inputs);
        } catch (const std::exception &e) {
            // A pane that can't be made leaves the placeholder, not a dead console.
            devLog(u"admin", QStringLiteral("the %1 pane was not made: %2")
                                 .arg(adminKindName(inputs.place.kind), QString::fromUtf8(e.what())));
        }
    }
    if (!pane)
        pane = placeholder();
    // This replaces any object name the maker gave its widget.
    pane->setObjectName(inputs.place.paneKey());
    return pane;
}

} // namespace stelvane::admin
