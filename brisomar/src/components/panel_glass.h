#pragma once

#include "brisomar/src/components/anchored_position.h"
#include "brisomar/src/tokens/css_effects.h"
#include "brisomar/src/tokens/surface_effects.h"
#include "brisomar/src/tokens/tokens.h"

#include <QImage>
#include <QPainterPath>

class QPainter;
class QWidget;

namespace brisomar {

// The text style of every floating panel: the overlay's base style with the
// sans family (the rest of the list as fallbacks) and the text colour.
TextStyle panelTextStyle(const Tokens &tokens, const TextStyle &base = {});

// The backdrop filter of glass panels: blur-lg, then glass-saturate.
BackdropFilter panelGlassFilter(const Tokens &tokens);

// The page behind an overlay panel: the window's content without the root
// overlay, for a rectangle in global coordinates, at the device pixel ratio.
// Null when nothing can be rendered (the caller paints its plain fill).
QImage pageBehind(const QWidget *inOverlay, const QRect &global, double pixelRatio);

// The blurred, saturated page behind a panel, cached while the panel stays
// put. The page is rendered outside any paint (rendering it from inside the
// window's own paint would nest redirections): a paint that finds no image
// for the place asks for one on the next turn and repaints w then.
class GlassBackdropCache {
public:
    // The filtered image at global, or a null image (paint the plain fill).
    const QImage &at(QWidget *w, const QRect &global, const BackdropFilter &filter, double ratio);
    void clear() { _image = {}; }

private:
    bool matches(const QRect &global, const BackdropFilter &filter, double ratio) const;
    QImage _image;
    QRect _global;
    double _sigma = -1;
    double _saturation = -1;
    double _ratio = 0;
    bool _pending = false;
};

// A CSS shadow as a paint: its colour with alpha times opacity, blurred by
// sigma blur / 2.
struct ShadowPaint {
    QColor color;
    double sigma = 0;
};
ShadowPaint shadowPaint(const CssShadow &s, double opacity = 1);
bool sameShadows(const QList<CssShadow> &a, const QList<CssShadow> &b);

// Outer shadows of a rounded panel, never drawn under it, faded by opacity.
struct OuterShadowPainter {
    QList<CssShadow> shadows;
    double radius = 0;
    double opacity = 1;
    void paint(QPainter &p, QSizeF size) const;
    // The room the shadows need beyond the panel.
    double extent() const;
};

// The glass surface: fill, inset shadows inside the border, the border ring.
struct SurfacePainter {
    QColor fill;
    QColor border;
    double borderWidth = 0;
    double radius = 0;
    QList<CssShadow> insets;
    void paint(QPainter &p, QSizeF size) const;
};

// The popover's soft shadow under its outline.
struct UnderlayPainter {
    QPainterPath shape;
    QColor color;
    void paint(QPainter &p, QSizeF size) const;
};

// The popover's outline stroke.
struct OutlinePainter {
    QPainterPath shape;
    QColor color;
    double width = 1;
    void paint(QPainter &p) const;
};

// The menu's glass: outer shadows, page backdrop, fill, inset highlight and
// border, from "inset 0 var(--brisomar-hairline) 0 var(--brisomar-glass-highlight),
// var(--brisomar-shadow-4)" with the large radius.
struct MenuGlassLook {
    QList<CssShadow> outer;
    QList<CssShadow> inset;
    double radius = 0;
    QColor fill;
    QColor border;
    double borderWidth = 1;
    BackdropFilter filter;
    static MenuGlassLook of(const Tokens &tokens);
};
void paintMenuGlass(QPainter &p, const QRectF &body, const MenuGlassLook &look, const QImage &backdrop,
                    double opacity);

} // namespace brisomar
