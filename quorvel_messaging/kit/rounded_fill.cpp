/*
 * Fills a widget with a theme colour in one of three shapes. The public functions all go through
 * fill, which finds the theme, sets up the painter and hands it to the shape; the rounded
 * rectangle and the pill differ only in how they work out the radius.
 */
#include "quorvel_messaging/kit/rounded_fill.h"

#include "brisomar/src/tokens/theme_scope.h"

#include <QPainter>
#include <QWidget>

#include <functional>

namespace quorvel::kit {

namespace {

// Paints the shape on w in the theme's colour; nothing outside a theme.
void fill(QWidget *w, const QString &colour, const std::function<void(QPainter &, const brisomar::Tokens &)> &shape) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(w);
    if (!tk)
        return;
    // The painter is opened on the widget itself, so these functions belong in its paintEvent,
    // with no other painter active on it.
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
    // A widget 32 high gets a radius of 16.
    fillRounded(w, colour, [w](const brisomar::Tokens &) { return w->height() / 2.0; });
}

void paintDiscFill(QWidget *w, const QString &colour) {
    fill(w, colour, [w](QPainter &p, const brisomar::Tokens &) { p.drawEllipse(QRectF(w->rect())); });
}

} // namespace quorvel::kit
