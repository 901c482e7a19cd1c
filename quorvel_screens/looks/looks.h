#pragma once

// What the looks show and how they turn into root attributes; the families
// of a base look and its packs.

#include "brisomar/src/tokens/token_sheet.h"
#include "quorvel_messaging/look.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

class AppState;

namespace looks {

QString label(Look look);
QString description(Look look);
// The icon's name among the app's line icons.
QString icon(Look look);
bool hasLight(Look look);
bool hasDark(Look look);
// Every look, in declared order.
QList<Look> all();
// The looks whose base is this one, apart from itself.
QList<Look> packs(Look look);
// The looks that are their own base: the ones offered at the top level.
QList<Look> offered();
// The root attributes of a look: the platform, the theme (the given one when
// the look has both halves, else its only half; left out when none is given
// to a look with both) and the preset (none for the plain look).
brisomar::TokenAttrs attrs(Look look, const QString &platform, const std::optional<QString> &theme);
// The key of the pack last chosen for a base look.
QString packPref(Look look);
// The pack last chosen for a base look when it still belongs to it;
// otherwise the look itself.
Look last(const AppState &state, Look look);

} // namespace looks
} // namespace quorvel
