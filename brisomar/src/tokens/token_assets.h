#pragma once

#include "brisomar/src/tokens/token_sheet.h"

namespace brisomar {

// The three shipped token sheets: the design system's base sheet and the
// app's ink and app sheets, read from the application's resources.
struct ShippedSheets {
    QString tokens; // ":/packages/brisomar/assets/css/tokens.css"
    QString ink;    // ":/assets/css/ink.css"
    QString app;    // ":/assets/css/app.css"

    // All three parsed as one sheet, in that order.
    TokenSheetPtr sheet() const;
};

// Reads the three sheets; a missing resource reads as empty text.
ShippedSheets loadShippedSheets();

// Parsed once per process and shared.
TokenSheetPtr shippedSheet();

} // namespace brisomar
