#pragma once

// Pack art the bevelled chrome may paint in place of its own drawing. The
// chrome asks the painter held in the view kit's scope above the widget it
// paints; with none, or when it declines, the chrome draws itself.

#include <QRectF>

#include <functional>

class QPainter;
class QWidget;

namespace brisomar {

class Tokens;

enum class ChromePart {
    button,       // a raised button
    buttonDown,   // a pressed or selected button
    panel,        // any other raised panel
    well,         // a sunken well
    titleStrip,   // the title bar's strip
    close,        // the title bar's close button
    closeHovered, // the same under the pointer
};

// Paints the part over rect and says so; false leaves it to the chrome.
using ChromeSpritePainter =
    std::function<bool(QPainter &p, const Tokens &tokens, const QWidget *at, ChromePart part, const QRectF &rect)>;

// The painter in the scope above at, asked for the part.
bool paintChromeSprite(QPainter &p, const Tokens &tokens, const QWidget *at, ChromePart part, const QRectF &rect);

} // namespace brisomar
