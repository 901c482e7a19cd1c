/*
 * Picks the fill and ink for strong controls. The preset is looked for on the root tokens, while
 * the colours come from the tokens passed in.
 */
#include "quorvel_messaging/kit/strong_fill.h"

#include "brisomar/src/tokens/tokens.h"

namespace quorvel::kit::app_colors {

std::pair<QColor, QColor> strongFill(const brisomar::Tokens &t) {
    if (!t.rootTokens()->attrs().contains(QStringLiteral("theme-preset")))
        return {t.color(QStringLiteral("app-ink")), t.color(QStringLiteral("app-paper"))};
    return {t.color(QStringLiteral("app-accent")), t.color(QStringLiteral("app-on-accent"))};
}

} // namespace quorvel::kit::app_colors
