/*
 * Fills a widget's box with a theme colour as a rounded rectangle, pill or disc, and builds
 * outlines with a separate radius at each corner. The paint functions pass their shape as a
 * callback to fill, which finds the theme and prepares the painter. That painter opens on the
 * widget itself, so they belong inside its paintEvent, with no other painter active on it.
 */
#include "quorvel_screens/kit/rounded_fill.h"

#include "brisomar/src/tokens/theme_scope.h"

#include <QPainter>
#include <QRectF>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace quorvel::kit {

namespace {

// Paints the shape on w in the theme's colour; nothing outside a theme.
void fill(QWidget *w, const QString &colour, const std::function<void(QPainter &, const brisomar::Tokens &)> &shape) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(w);
    if (!tk)
        return;
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tk->color(colour));
    shape(p, *tk);
}

void fillRounded(QWidget *w, const QString &colour, const std::function<double(const brisomar::Tokens &)> &radius) {
    fill(w, colour, [&](QPainter &p, const brisomar::Tokens &tk) {
        const double r = radius(tk);
        p.drawRoundedRect(QRectF(w->rect()), r, r);
    });
}

} // namespace

void paintRoundedFill(QWidget *w, const QString &colour, const QString &radius) {
    fillRounded(w, colour, [&](const brisomar::Tokens &tk) { return tk.radius(radius); });
}

void paintPillFill(QWidget *w, const QString &colour) {
    fillRounded(w, colour, [w](const brisomar::Tokens &) { return w->height() / 2.0; });
}

void paintDiscFill(QWidget *w, const QString &colour) {
    fill(w, colour, [w](QPainter &p, const brisomar::Tokens &) { p.drawEllipse(QRectF(w->rect())); });
}

QPainterPath corneredPath(const QRectF &r, double tl, double tr, double br, double bl) {
    // A box 40 by 20 holds each radius to 10, so 15 becomes 10 and a negative one becomes 0.
    // Neighbouring corners therefore never overlap.
    const auto fit = [&](double v) { return std::clamp(v, 0.0, std::min(r.width(), r.height()) / 2); };
    tl = fit(tl), tr = fit(tr), br = fit(br), bl = fit(bl);
    QPainterPath p;
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    // Qt counts angles counter-clockwise from three o'clock, so starting at 90 and sweeping -90
    // runs clockwise from the top to the right side.
    p.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    p.lineTo(r.right(), r.bottom() - br);
    p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(r.left() + bl, r.bottom());
    p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(r.left(), r.top() + tl);
    p.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    return p;
}

} // namespace quorvel::kit
