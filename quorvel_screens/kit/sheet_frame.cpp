/*
 * Paints a sheet's scrim and card and applies the two input rules that dismiss it. Nothing is
 * stored here: painting and the press test each take the card's rectangle, so a caller must give
 * both the same one, and closing itself is left to the callback.
 */
#include "quorvel_screens/kit/sheet_frame.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/navigator.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace quorvel::kit {

void paintSheetAndCard(QWidget *sheet, const QRect &card) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(sheet);
    QPainter p(sheet);
    p.setRenderHint(QPainter::Antialiasing);
    const auto *route = stelvane::view::Route::of(sheet);
    // Only the scrim follows the route's progress; opacity returns to 1 below so the card stays
    // solid.
    p.setOpacity(route ? route->progress() : 1);
    p.fillRect(sheet->rect(), t ? t->color(QStringLiteral("app-sheet-scrim")) : QColor(0, 0, 0, 90));
    p.setOpacity(1);
    QPainterPath paper;
    const double r = t ? t->radius(QStringLiteral("lg")) : 16;
    paper.addRoundedRect(QRectF(card), r, r);
    p.fillPath(paper, t ? t->color(QStringLiteral("app-paper")) : Qt::white);
}

void closeOnPressBeside(QMouseEvent *e, const QRect &card, const std::function<void()> &close) {
    if (!card.contains(e->position().toPoint()))
        close();
    e->accept();
}

bool closeOnEscape(QKeyEvent *e, const std::function<void()> &close) {
    if (e->key() != Qt::Key_Escape)
        return false;
    close();
    e->accept();
    return true;
}

} // namespace quorvel::kit
