/*
 * Draws one message as a time, a bold name and wrapped text on a hanging indent. The polish and
 * show events set the font and ask for a new layout; parts() then derives the strings, the bold
 * font and the indent from it. Both heightForWidth() and paintEvent() call parts(), so the height
 * asked for and the text drawn rest on the same indent.
 */
#include "quorvel_messaging/conversation/pieces/message_line.h"

#include "quorvel_messaging/conversation/pieces/pieces_look.h"

#include "brisomar/src/tokens/theme_scope.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace quorvel::conversation {

namespace message_line {

QString lineName(const QString &name) {
    const QString trimmed = name.trimmed();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    QList<qsizetype> ends;
    // Stops at the seventeenth boundary, enough to know that the name is too long. A name of 16
    // characters gives 16 ends and stays whole; one of 17 is cut at ends[14], the end of the
    // fifteenth, so with the ellipsis it shows 16. Going by graphemes keeps a joined emoji from
    // being split.
    while (finder.toNextBoundary() >= 0 && ends.size() < 17)
        ends.append(finder.position());
    if (ends.size() < 17)
        return trimmed;
    return trimmed.left(ends[14]) + QStringLiteral("…");
}

} // namespace message_line

MessageLine::MessageLine(QString name, QDateTime at, QString text, bool mine, QWidget *parent)
    : QWidget(parent), _name(std::move(name)), _at(std::move(at)), _text(std::move(text)), _mine(mine) {
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

bool MessageLine::event(QEvent *e) {
    // The font depends on the theme and text scale found from this widget, so it is taken again on
    // each show; the height follows the font, hence updateGeometry().
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show) {
        setFont(pieces_look::textFont(this));
        updateGeometry();
    }
    return QWidget::event(e);
}

MessageLine::Parts MessageLine::parts() const {
    Parts out;
    out.time = _at.time().toString(QStringLiteral("HH:mm"));
    out.name = message_line::lineName(_name);
    out.bold = font();
    out.bold.setWeight(QFont::DemiBold);
    const QFontMetrics fm(font()), bm(out.bold);
    out.lead = fm.horizontalAdvance(out.time) + 8 + bm.horizontalAdvance(out.name) + 8;
    return out;
}

int MessageLine::heightForWidth(int width) const {
    const Parts p = parts();
    // The 16 is the 8-pixel margin on both sides. At width 360 and lead 100 the text wraps in 244
    // pixels, as in paintEvent().
    const int textWidth = std::max(40, width - 16 - p.lead);
    const QRect r = QFontMetrics(font()).boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, _text);
    // At least one line, for the time and name beside an empty text; the 6 is the 3 pixels
    // paintEvent() leaves above and below.
    return std::max(r.height(), QFontMetrics(font()).height()) + 6;
}

QSize MessageLine::sizeHint() const { return {360, heightForWidth(360)}; }

void MessageLine::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const QColor ink = t ? t->color(QStringLiteral("app-ink")) : palette().color(QPalette::WindowText);
    const QColor ink2 = t ? t->color(QStringLiteral("app-ink-3")) : palette().color(QPalette::PlaceholderText);
    const QColor accent = t ? t->color(QStringLiteral("app-accent")) : palette().color(QPalette::Highlight);
    const Parts pr = parts();
    QPainter p(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect box = rect().adjusted(8, 3, -8, -3);
    const QFontMetrics fm(font());
    const int timeW = fm.horizontalAdvance(pr.time);
    const int nameW = QFontMetrics(pr.bold).horizontalAdvance(pr.name);
    // QRect::right() is left + width - 1, so the mirrored left edge needs the + 1: right 351 and
    // width 40 give 312 to 351.
    auto at = [&](int x, int w) { return rtl ? QRect(box.right() - x - w + 1, box.top(), w, fm.height()) : QRect(box.left() + x, box.top(), w, fm.height()); };
    p.setPen(ink2);
    p.drawText(at(0, timeW), Qt::AlignVCenter, pr.time);
    p.setFont(pr.bold);
    p.setPen(_mine ? accent : ink);
    p.drawText(at(timeW + 8, nameW), Qt::AlignVCenter, pr.name);
    p.setFont(font());
    p.setPen(ink);
    const QRect text = rtl ? QRect(box.left(), box.top(), box.width() - pr.lead, box.height())
                           : QRect(box.left() + pr.lead, box.top(), box.width() - pr.lead, box.height());
    // Against the name in either direction: the painter does not mirror a leading alignment.
    p.drawText(text, Qt::TextWordWrap | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
               _text);
}

} // namespace quorvel::conversation
