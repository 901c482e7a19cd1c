/*
 * Paints a tag as a dot and its name, both in one hue taken from the theme in scope. Measuring and
 * painting share the same font helper and look the theme up anew each time, so a token change
 * needs only a new layout and a repaint. The side, dot and gap widths are written out in both size
 * hints and in the painting, and have to stay equal there.
 */
#include "quorvel_screens/space_kit/circle_tag_chip.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "stelvane_view/text_scale.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace quorvel::hangout_screen {

CircleTagChip::CircleTagChip(BlendTag tag, bool small, QWidget *parent)
    : Restyled(parent), _tag(std::move(tag)), _small(small) {
    setObjectName(QStringLiteral("circle-tag-") + _tag.id);
    // Maximum lets a tight row squeeze the chip down to its minimum hint but not stretch it past
    // its full name.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setToolTip(_tag.name);
}

QColor CircleTagChip::hueColor() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<CircleTagChip *>(this));
    if (!t)
        return palette().color(QPalette::WindowText);
    // The hue attribute over the chip names the settings hue.
    return kit::settings_kit::settingsHue(*t->child({{QStringLiteral("hue"), _tag.hue}}));
}

bool CircleTagChip::bevelled() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<CircleTagChip *>(this));
    return t && kit::settings_kit::bevel(*t);
}

QFont CircleTagChip::textFont() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<CircleTagChip *>(this));
    QFont f = font();
    if (t) {
        f = kit::pageText(*t, t->fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this), hueColor()).font();
    }
    // Set after the theme's font has replaced the widget's own, so the weight holds in both cases.
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize CircleTagChip::sizeHint() const {
    const QFontMetrics fm(textFont());
    const int side = _small ? 5 : 7, dot = _small ? 5 : 6, gap = _small ? 3 : 4;
    // A small chip with a name 40 wide asks for 10 + 5 + 3 + 40 + 1 = 59. The spare pixel leaves
    // the name 41 when painted, so rounding does not elide it.
    return {side * 2 + dot + gap + fm.horizontalAdvance(_tag.name) + 1, fm.height() + 2};
}

QSize CircleTagChip::minimumSizeHint() const {
    const QFontMetrics fm(textFont());
    const int side = _small ? 5 : 7, dot = _small ? 5 : 6, gap = _small ? 3 : 4;
    // Keeps room for the ellipsis, the least that the elided name can shrink to.
    return {side * 2 + dot + gap + fm.horizontalAdvance(QStringLiteral("…")) + 1, fm.height() + 2};
}

void CircleTagChip::applyTokens(const brisomar::Tokens &) {
    updateGeometry();
    update();
}

void CircleTagChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor hue = hueColor();
    const bool bevel = bevelled();
    // The half-pixel inset puts the one-pixel border on whole pixels and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (bevel) {
        p.setPen(QPen(hue, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
    } else {
        QColor wash = hue;
        wash.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    const int side = _small ? 5 : 7, dot = _small ? 5 : 6, gap = _small ? 3 : 4;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double dotX = rtl ? width() - side - dot : side;
    const QRectF dotBox(dotX, (height() - dot) / 2.0, dot, dot);
    p.setPen(Qt::NoPen);
    p.setBrush(hue);
    if (bevel)
        p.drawRect(dotBox);
    else
        p.drawEllipse(dotBox);
    const QFont f = textFont();
    p.setFont(f);
    p.setPen(hue);
    const int textWidth = width() - side * 2 - dot - gap;
    // A chip narrower than its fixed parts would give a negative width, so it stops at zero.
    const QRect text(rtl ? side : side + dot + gap, 0, std::max(0, textWidth), height());
    p.drawText(text, int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter) | Qt::TextSingleLine,
               QFontMetrics(f).elidedText(_tag.name, Qt::ElideRight, text.width()));
}

} // namespace quorvel::hangout_screen
