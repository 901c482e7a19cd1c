/*
 * Turns design tokens into the colours, whole-number sizes and font that the view kit's style uses
 * for stock widgets. kitLookOf builds a new look from the given tokens on each call and keeps no
 * state. installKitLook passes that result straight to the kit, so a theme change takes effect by
 * calling it again with the new tokens.
 */
#include "brisomar/src/tokens/kit_look.h"

#include "brisomar/src/tokens/tokens.h"

#include <cmath>

namespace brisomar {

stelvane::view::KitLook kitLookOf(const Tokens &t) {
    stelvane::view::KitLook l;
    l.window = t.color(QStringLiteral("brisomar-bg"));
    l.surface = t.color(QStringLiteral("brisomar-surface"));
    l.text = t.color(QStringLiteral("brisomar-text"));
    l.mutedText = t.color(QStringLiteral("brisomar-text-muted"));
    l.accent = t.color(QStringLiteral("brisomar-accent-solid"));
    l.accentText = t.color(QStringLiteral("brisomar-accent-contrast"));
    l.border = t.color(QStringLiteral("brisomar-border"));
    l.field = t.color(QStringLiteral("brisomar-surface"));
    l.fieldEdge = t.color(QStringLiteral("brisomar-field-border"));
    l.hover = t.color(QStringLiteral("brisomar-hover"));
    l.scrollThumb = t.color(QStringLiteral("brisomar-border-strong"));
    l.focusRing = t.color(QStringLiteral("brisomar-focus-ring"));
    // The look stores whole numbers, so lengths are rounded, halves upward: 6.5 gives 7, where the
    // cast alone would cut it to 6.
    l.radius = int(std::lround(t.len(QStringLiteral("brisomar-control-radius"))));
    l.indicatorRadius = int(std::lround(t.radius(QStringLiteral("sm"))));
    l.controlHeight = int(std::lround(t.len(QStringLiteral("brisomar-control-height-md"))));
    l.fieldPadding = int(std::lround(t.space(2)));
    QFont font;
    font.setFamilies(t.families(QStringLiteral("brisomar-font-sans")));
    font.setPixelSize(int(std::lround(t.fontSize(QStringLiteral("md")))));
    l.font = font;
    return l;
}

void installKitLook(const Tokens &tokens) { stelvane::view::KitStyle::install(kitLookOf(tokens)); }

} // namespace brisomar
