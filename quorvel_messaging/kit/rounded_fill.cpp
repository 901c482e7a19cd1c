#include "quorvel_messaging/kit/rounded_fill.h"

#include "brisomar/src/tokens/theme_scope.h"

#include <QPainter>
#include <QWidget>

#include <functional>

namespace quorvel::kit {

namespace {

void fill(QWidget *w, const QString &colour, const std::function<double(const brisomar::Tokens &)> &radius) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(w);
    if (!tk)
        return;
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tk->color(colour));
    const double r = radius(*tk);
    p.drawRoundedRect(QRectF(w->rect()), r, r);
}

} // namespace

void paintRoundedFill(QWidget *w, const QString &colour, const QString &radius) {
    fill(w, colour, [&](const brisomar::Tokens &tk) { return tk.radius(radius); });
}

void paintPillFill(QWidget *w, const QString &colour) {
    fill(w, colour, [w](const brisomar::Tokens &) { return w->height() / 2.0; });
}

} // namespace quorvel::kit
