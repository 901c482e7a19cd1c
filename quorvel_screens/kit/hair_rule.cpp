#include "quorvel_screens/kit/hair_rule.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/restyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvel::kit {

HairRule::HairRule(QWidget *parent) : Restyled<QWidget>(parent) { setFixedHeight(1); }

void HairRule::paintEvent(QPaintEvent *) {
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
        QPainter(this).fillRect(QRectF(0, 0, width(), _hair), t->color(QStringLiteral("app-rule")));
}

// As high as the look's hairline, which may be a part of a pixel on a
// screen of a fractional scale.
void HairRule::applyTokens(const brisomar::Tokens &t) {
    _hair = t.len(QStringLiteral("brisomar-hairline"));
    setFixedHeight(std::max(1, int(std::ceil(_hair))));
    update();
}

} // namespace quorvel::kit
