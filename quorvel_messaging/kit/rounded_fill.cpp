#include "quorvel_messaging/kit/rounded_fill.h"

#include "brisomar/src/tokens/theme_scope.h"

#include <QPainter>
#include <QWidget>

namespace quorvel::kit {

void paintRoundedFill(QWidget *w, const QString &colour, const QString &radius) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(w);
    if (!tk)
        return;
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tk->color(colour));
    const double r = tk->radius(radius);
    p.drawRoundedRect(QRectF(w->rect()), r, r);
}

} // namespace quorvel::kit
