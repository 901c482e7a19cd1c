/*
 * Computes a bottom sheet card's rectangle for a route's progress and paints a scrim and rounded
 * card from it.
 */
#include "quorvel_screens/chat_chrome/bottom_sheet.h"

#include "quorvel_screens/kit/page_text.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace quorvel::chat_chrome {

double safeBottom(const brisomar::Tokens &t) {
    bool ok = false;
    // Parsing needs the bare number, so "34px" gives 34; a missing or unreadable value gives 0.
    const double v = QString(t.env().value(QStringLiteral("safe-area-inset-bottom"))).remove(QStringLiteral("px")).toDouble(&ok);
    return ok ? v : 0;
}

QRect sheetCardRect(const brisomar::Tokens &t, QSize area, const SheetSize &size, double progress) {
    const double s3 = t.space(3);
    const double bottom = safeBottom(t) + s3;
    const double w = std::min(t.lenOf(size.widest), area.width() - 2 * s3);
    // The area's limit comes last, so on a low area it wins even over least.
    const double h = std::min(std::clamp(area.height() * size.share, size.least, size.most), area.height() - bottom);
    // At progress 0 this comes to area.height(), just out of view.
    const double y = area.height() - bottom - h + (1 - progress) * (h + bottom); // slid from one full height below
    return QRectF((area.width() - w) / 2, y, w, h).toRect();
}

void paintSheet(QWidget *sheet, const brisomar::Tokens &t, const QRect &card, double progress) {
    QPainter p(sheet);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the scrim fades; restore() brings full opacity back for the card.
    p.save();
    p.setOpacity(progress);
    p.fillRect(sheet->rect(), kit::app_colors::sheetScrim(t));
    p.restore();
    const double xl = t.radius(QStringLiteral("xl"));
    p.setPen(Qt::NoPen);
    p.setBrush(t.color(QStringLiteral("app-paper-2")));
    p.drawRoundedRect(QRectF(card), xl, xl);
}

} // namespace quorvel::chat_chrome
