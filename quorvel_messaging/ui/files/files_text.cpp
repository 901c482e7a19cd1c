/*
 * Shows label text whose ink and font come from the theme tokens around it. Style events and a
 * change of parent lead event() to restyle(), so nothing outside has to refresh the label. Elided
 * mode swaps QLabel's own painting and minimum size for a single cut line.
 */
#include "quorvel_messaging/ui/files/files_text.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/kit/page_text.h"
#include "quorvel_messaging/kit/restyle.h"
#include "stelvane_view/text_scale.h"

#include <QPainter>

namespace quorvel {

FilesText::FilesText(const QString &text, QString size, QString ink, int weight, double lineHeight, QWidget *parent)
    : QLabel(text, parent), _size(std::move(size)), _ink(std::move(ink)), _weight(weight), _lineHeight(lineHeight) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void FilesText::setElided(bool on) {
    _elided = on;
    setWordWrap(!on);
    // Ignored makes the layout disregard the full text's width hint, so a long name takes only the
    // room that is left.
    setSizePolicy(on ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
    update();
}

QSize FilesText::minimumSizeHint() const {
    if (!_elided)
        return QLabel::minimumSizeHint();
    return {0, fontMetrics().height()};
}

bool FilesText::event(QEvent *e) {
    if (kit::isStyleEvent(e) || e->type() == QEvent::ParentChange)
        restyle();
    return QLabel::event(e);
}

void FilesText::restyle() {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    // Outside a theme there are no tokens yet; the ParentChange case in event() tries again once
    // the label is moved.
    if (!tk)
        return;
    const QColor ink = tk->color(_ink);
    const double size = tk->fontSize(_size) * stelvane::view::textScaleAt(this);
    kit::inkLabel(this, kit::pageText(*tk, size, ink, _lineHeight > 0 ? std::optional<double>(_lineHeight) : std::nullopt),
                  ink);
    QFont f = font();
    f.setWeight(QFont::Weight(_weight));
    setFont(f);
    updateGeometry();
}

void FilesText::paintEvent(QPaintEvent *e) {
    if (!_elided) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // Cut afresh on each paint, so a resize needs no extra work.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
    p.drawText(rect(), int(alignment() | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

} // namespace quorvel
