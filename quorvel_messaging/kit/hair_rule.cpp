/*
 * Draws a one-pixel rule in the theme's colour, or nothing outside a theme. The colour is read at
 * each paint, so a style event needs only a repaint.
 */
#include "quorvel_messaging/kit/hair_rule.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/kit/restyle.h"

#include <QPainter>

namespace quorvel::kit {

HairRule::HairRule(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

void HairRule::paintEvent(QPaintEvent *) {
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
        QPainter(this).fillRect(rect(), t->color(QStringLiteral("app-rule")));
}

bool HairRule::event(QEvent *e) {
    if (isStyleEvent(e))
        update();
    return QWidget::event(e);
}

} // namespace quorvel::kit
