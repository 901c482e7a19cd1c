#pragma once

#include "stelvane_view/kit_style.h"

namespace brisomar {

class Tokens;

// The look of stock Qt widgets (scroll bars, line edits, check boxes, push
// buttons) from the design tokens, for the view kit's one style.
stelvane::view::KitLook kitLookOf(const Tokens &tokens);

// Installs the kit's style with that look, or gives the installed one the
// new look (a theme change).
void installKitLook(const Tokens &tokens);

} // namespace brisomar
