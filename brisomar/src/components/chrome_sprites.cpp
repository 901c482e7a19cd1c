/*
 * Looks up the chrome painter in the scope around a widget and hands it the part, reporting false
 * when nothing was painted.
 */
#include "brisomar/src/components/chrome_sprites.h"

#include "stelvane_view/scope.h"

namespace brisomar {

bool paintChromeSprite(QPainter &p, const Tokens &tokens, const QWidget *at, ChromePart part, const QRectF &rect) {
    if (!at || rect.isEmpty())
        return false;
    const ChromeSpritePainter *painter = stelvane::view::Scope<ChromeSpritePainter>::peek(at);
    return painter && *painter && (*painter)(p, tokens, at, part, rect);
}

} // namespace brisomar
