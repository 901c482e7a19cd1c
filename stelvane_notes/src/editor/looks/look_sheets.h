#pragma once

#include "stelvane_notes/src/editor/looks/look.h"
#include "stelvane_notes/src/editor/state/facet.h"

namespace stelvane::notes {
class EditorState;
}

namespace stelvane::notes::looks {

// Sheets extensions add to the look of the editor they are installed in,
// highest precedence first.
const Facet<LookSheetRef> &lookSheets();
// The one way this editor's extensions provide a sheet: at the lowest precedence.
Extension baseTheme(LookSheetRef sheet);
// The sheets a view compiles its look from: the markdown sheet, the provided
// sheets lowest precedence first, then the view's own.
std::vector<LookSheetRef> sheetsOf(const EditorState &state, const std::vector<LookSheetRef> &extra = {});

// Previews: the markdown look small and compact.
double peekScale(const brisomar::Tokens &tokens);
LookEnv peekEnv(brisomar::TokensPtr tokens, double pixelRatio, double textScale = 1);
// Code blocks without their band and side margins (order 5, over the markdown sheet).
const std::vector<LookRule> &_base();
const LookSheetRef &_peek();

} // namespace stelvane::notes::looks
