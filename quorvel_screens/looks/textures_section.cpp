/*
 * Makes a settings section in which one row is marked: the base look first, then a row for each of
 * its packs. texturesSection reads the chosen look once and texturesRow fixes the mark and press
 * action from that reading, so the rows don't follow a later change and the section has to be
 * built again to show it. A press goes to CustomTheme::chooseLook and leaves the rows as they are.
 */
#include "quorvel_screens/looks/textures_section.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/token_icon.h"
#include "quorvel_messaging/look.h"
#include "quorvel_messaging/looks/custom_theme.h"
#include "quorvel_screens/looks/looks.h"
#include "stelvane_icons/src/icon_data.h"

#include <QPointer>

namespace quorvel {

namespace {

namespace lucide = stelvane::icons::lucide;

// One row: a look's icon, label and words, checked when it is the chosen
// look; pressing chooses it unless it is chosen already.
QWidget *texturesRow(AppState &state, Look look, Look chosen, const QString &subtitle, const QString &key) {
    QPointer<AppState> st = &state;
    // Compares the exact look, not its base, so choosing a pack takes the mark off the base row.
    const bool marked = look == chosen;
    auto fields = kit::SettingRowFields::titled(looks::label(look)).with([&](auto &r) {
        // A name that isn't among the icons shows a circle instead of failing.
        r.icon = stelvane::icons::iconNamed(looks::icon(look)).value_or(lucide::circle);
        r.subtitle = subtitle;
        if (marked) {
            // In full ink, not the value box's muted one; read again with the theme.
            auto *check = new kit::TokenIcon(lucide::check, 18, QStringLiteral("app-ink"));
            check->setObjectName(key + QStringLiteral("-check"));
            check->setSemanticLabel(brisomar::words::t(QStringLiteral("Chosen")));
            r.valueWidget = check;
        }
        // The row can outlive the state, so the press checks the guarded pointer first; on the
        // marked row it does nothing.
        r.onPress = [st, look, marked] {
            if (st && !marked)
                CustomTheme::chooseLook(*st, look);
        };
    });
    auto *row = new kit::SettingRow(std::move(fields));
    row->setObjectName(key);
    return row;
}

} // namespace

QWidget *texturesSection(AppState &state) {
    const Look chosen = Look::of(state);
    // The chosen look may itself be a pack; going through its base shows the same family of rows
    // either way.
    const Look base = chosen.base();
    const QList<Look> packs = looks::packs(base);
    // {look} is filled in after the look-up, since the phrase is looked up with its placeholder in
    // place. The look's label is looked up separately.
    const QString note = brisomar::words::t(packs.isEmpty()
                                                ? QStringLiteral("Nobody has made a pack for {look} yet.")
                                                : QStringLiteral("What {look} is drawn with. Each pack brings its own "
                                                                 "colours, and is light or dark by itself."))
                             .replace(QStringLiteral("{look}"), brisomar::words::t(looks::label(base)));
    QList<QWidget *> rows;
    // Passes the base as the look to choose, so pressing this row goes back from a pack to the
    // plain base.
    rows << texturesRow(state, base, chosen, brisomar::words::t(QStringLiteral("The look as it comes, with no pack")),
                        QStringLiteral("pack-none"));
    for (const Look pack : packs)
        rows << texturesRow(state, pack, chosen, brisomar::words::t(looks::description(pack)),
                            QStringLiteral("pack-") + pack.name());
    auto *section = new kit::PaneSection(brisomar::words::t(QStringLiteral("Textures")), rows, note);
    section->setObjectName(QStringLiteral("appearance-textures"));
    return section;
}

} // namespace quorvel
