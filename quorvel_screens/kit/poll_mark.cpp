/*
 * Draws a poll answer's mark in layers: an outlined box or circle, filled with the accent when
 * chosen, then a check on top. _several picks the shape and is fixed at construction, while
 * setChosen changes _chosen and asks for a repaint only when it differs.
 */
#include "quorvel_screens/kit/poll_mark.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_icons/src/icon_data.h"

#include <QPainter>

namespace quorvel::kit {

PollMark::PollMark(bool chosen, bool several, QWidget *parent) : QWidget(parent), _chosen(chosen), _several(several) {
    setFixedSize(18, 18);
    setAttribute(Qt::WA_TransparentForMouseEvents); // the answer row takes the press
}

void PollMark::setChosen(bool chosen) {
    if (chosen == _chosen)
        return;
    _chosen = chosen;
    update();
}

void PollMark::paintEvent(QPaintEvent *) {
    // These colours stand when no theme is found for the widget.
    QColor accent(0x3b, 0x82, 0xf6), paper(Qt::white), ink3(0x8a, 0x8f, 0x98);
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
            accent = t->color(QStringLiteral("app-accent"));
            paper = t->color(QStringLiteral("app-paper"));
            ink3 = t->color(QStringLiteral("app-ink-3"));
        }
    });
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border's middle runs half its width in from the box's edge.
    const double border = 1.5;
    // A 1.5 px border moves each side in by 0.75, so the shape is 16.5 px wide and its stroke ends
    // at the widget's edge.
    const QRectF box = QRectF(0, 0, 18, 18).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(QPen(_chosen ? accent : ink3, border));
    p.setBrush(_chosen ? QBrush(accent) : Qt::NoBrush);
    if (_several)
        p.drawRoundedRect(box, 4, 4);
    else
        p.drawEllipse(box);
    if (!_chosen)
        return;
    const brisomar::AppIconPlan plan =
        brisomar::planAppIcon(stelvane::icons::lucide::check, paper, 2, false, brisomar::pixelLookAt(this), false);
    // (18 - 12) / 2 = 3 centres the 12 px check.
    p.translate(3, 3);
    brisomar::tokenGuard([&] { plan.painter.paint(p, QSizeF(12, 12)); });
}

} // namespace quorvel::kit
