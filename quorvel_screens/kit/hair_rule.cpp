#include "quorvel_screens/kit/hair_rule.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/restyle.h"

#include <QPainter>

namespace quorvel::kit {

HairRule::HairRule(QWidget *parent) : Restyled<QWidget>(parent) { setFixedHeight(1); }

void HairRule::paintEvent(QPaintEvent *) {
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
        QPainter(this).fillRect(rect(), t->color(QStringLiteral("app-rule")));
}

void HairRule::applyTokens(const brisomar::Tokens &) { update(); }

} // namespace quorvel::kit
