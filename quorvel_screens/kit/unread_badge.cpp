/*
 * Turns an unread count and a mention flag into a badge's words, size and drawing. The size is
 * measured with the same font and words that painting then uses, so the two must change together.
 * A badge that is no pill is a bare dot or square without words.
 */
#include "quorvel_screens/kit/unread_badge.h"

#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/page_text.h"

#include <QFontMetricsF>
#include <QObject>
#include <QPainter>

#include <algorithm>

namespace quorvel::kit {

namespace {
QFont badgeFont(const brisomar::Tokens &t, double scale) {
    return pageText(t, 13 * scale, std::nullopt, 1.15, false, 0, QStringLiteral("bold")).font();
}

QFont badgeFont(const brisomar::Tokens &t, const UnreadBadge &b) { return badgeFont(t, b.textScale * b.scale); }
} // namespace

QString unreadBadgeText(std::optional<int> count, bool mentions) {
    QString out = mentions ? QStringLiteral("@") : QString();
    // A mention with 5 unread gives "@5", and 100 or more gives "99+"; a missing count or zero
    // adds nothing.
    if (count && *count >= 1)
        out += *count >= 100 ? QStringLiteral("99+") : QString::number(*count);
    return out;
}

QString UnreadBadge::text() const { return unreadBadgeText(count, mentions); }

QString UnreadBadge::spokenLabel() const {
    if (!mentions)
        return {};
    QString out = QObject::tr("Mentions you");
    // The spoken count is not capped: 150 is read in full where the badge shows "99+".
    if (count && *count >= 1)
        out += QObject::tr(", %1 unread").arg(*count);
    return out;
}

QSizeF UnreadBadge::size(const brisomar::Tokens &t) const {
    const double rem = settings_kit::rem(t) * scale;
    if (!pill())
        return {0.75 * rem, 0.75 * rem};
    // A text scale below 1 doesn't shrink the pill: with a rem of 16 and a scale of 1 its height
    // stays 22. Narrow words get that as their width too, which makes a circle.
    const double least = 1.375 * rem * std::max(1.0, textScale);
    const double w = QFontMetricsF(badgeFont(t, *this)).horizontalAdvance(text()) + 2 * (t.space(2) - 1) * scale;
    return {std::max(least, w), least};
}

QColor UnreadBadge::ink() const {
    if (textColour)
        return *textColour;
    return brisomar::relativeLuminance(colour) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

void UnreadBadge::paint(QPainter &p, const brisomar::Tokens &t, const QRectF &box) const {
    const QSizeF s = size(t);
    // Only the box's centre counts, so a badge larger than the box reaches past it.
    const QRectF at(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (edge)
        p.setPen(QPen(*edge, 1));
    // Half a pixel in on every side keeps the 1 px edge inside the measured size.
    const QRectF shape = edge ? at.adjusted(0.5, 0.5, -0.5, -0.5) : at;
    const double r = square ? 0 : shape.height() / 2;
    if (!pill()) {
        square ? p.drawRect(shape) : p.drawEllipse(shape);
        p.restore();
        return;
    }
    p.drawRoundedRect(shape, r, r);
    p.setFont(badgeFont(t, *this));
    p.setPen(ink());
    p.drawText(at, Qt::AlignCenter | Qt::TextSingleLine, text());
    p.restore();
}

} // namespace quorvel::kit
