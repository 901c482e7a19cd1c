/*
 * Shared look of the plug-in cards: colours, fonts and icons are looked up from the theme around a
 * widget, and two widgets draw themselves with them. The lookups happen on each measure and paint,
 * so nothing is cached and a token change needs only a new layout and repaint. WrapText measures
 * and paints through the same shortened text, which keeps its height and its drawing in step.
 * PillButton takes its colours, font size and enabled state from one kind.
 */
#include "quorvel_screens/plugins/cards/card_look.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_view/text_scale.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvel::plugin_cards {

// Without a theme above the widget the fallback is used, so a card still paints outside a theme
// scope.
QColor inkAt(const QWidget *w, const QString &token, QColor fallback)
{
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return t ? t->color(token) : fallback;
}

double textScale(const QWidget *w)
{
    return stelvane::view::textScaleAt(w);
}

QFont fontAt(const QWidget *w, const QString &size, int weight)
{
    QFont f = w->font();
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    const double px = t ? t->fontSize(size)
                        : (size == u"xs" ? 12 : size == u"sm" ? 13 : size == u"lg" ? 18 : 15);
    // Rounded to whole pixels after scaling: 15 at a scale of 1.3 is 19.5 and becomes 20. The
    // floor of 1 matters because Qt refuses a pixel size of zero or less.
    f.setPixelSize(std::max(1, int(std::lround(px * textScale(w)))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QLabel *plainLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *l = new QLabel(parent);
    // QLabel guesses the format by default, so text that looks like markup would be rendered as
    // rich text.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setObjectName(objectName);
    return l;
}

void paintNamedIcon(QPainter &p, const QWidget *w, const QString &name, const QRectF &box, const QColor &color,
                    double stroke)
{
    const auto icon = stelvane::icons::iconNamed(name);
    const auto fallback = stelvane::icons::iconNamed(QStringLiteral("puzzle"));
    if (!icon && !fallback)
        return;
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon ? *icon : *fallback, color, stroke, false,
                                                             brisomar::pixelLookAt(w),
                                                             w->layoutDirection() == Qt::RightToLeft);
    p.save();
    p.translate(box.topLeft());
    // Moving to the right edge and flipping x maps x to width - x, so the mirrored icon stays
    // inside its box.
    if (plan.mirrored) {
        p.translate(box.width(), 0);
        p.scale(-1, 1);
    }
    plan.painter.paint(p, box.size());
    p.restore();
}

WrapText::WrapText(const QString &objectName, QString size, int weight, QString ink, int lines, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _size(std::move(size)), _weight(weight), _ink(std::move(ink)), _lines(lines)
{
    setObjectName(objectName);
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

void WrapText::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    // The text is painted by hand, so assistive tools get it from here, in full even when the
    // painted text is cut.
    setAccessibleName(text);
    updateGeometry();
    update();
}

void WrapText::setInk(const QString &ink)
{
    _ink = ink;
    update();
}

QFont WrapText::textFont() const
{
    return fontAt(this, _size, _weight);
}

// Finds the longest beginning that fits the allowed lines with an ellipsis, by halving the range
// of lengths. Text that fits, and any text at a width of zero or less, comes back whole.
QString WrapText::shownAt(int width) const
{
    if (width <= 0 || _text.isEmpty())
        return _text;
    const QFontMetrics m(textFont());
    auto height = [&](const QString &t) { return m.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, t).height(); };
    // Measured as laid out: with fractional metrics (larger text) n lines
    // stand taller than n line spacings.
    QStringList rows;
    // A line count below one is treated as one.
    for (int i = 0; i < std::max(1, _lines); ++i)
        rows << QStringLiteral("X");
    const int most = height(rows.join(u'\n'));
    if (height(_text) <= most)
        return _text;
    int lo = 0, hi = int(_text.size());
    while (lo < hi) {
        // Rounds up so the search ends: with lo 4 and hi 5, rounding down would give 4 again and
        // never move lo. If no letter fits, lo stays 0 and the ellipsis stands alone.
        const int mid = (lo + hi + 1) / 2;
        if (height(_text.left(mid).trimmed() + QStringLiteral("…")) <= most)
            lo = mid;
        else
            hi = mid - 1;
    }
    return _text.left(lo).trimmed() + QStringLiteral("…");
}

int WrapText::heightForWidth(int width) const
{
    if (_text.isEmpty())
        return 0;
    const QFontMetrics m(textFont());
    return m.boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), Qt::TextWordWrap, shownAt(width)).height();
}

QSize WrapText::sizeHint() const
{
    const QFontMetrics m(textFont());
    // One long line asks for at most 480 pixels; longer text wraps and grows in height instead.
    const int w = std::min(m.horizontalAdvance(_text), 480);
    return {w, heightForWidth(std::max(1, w))};
}

QSize WrapText::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout squeeze the text, which then wraps or is cut.
    return {0, _text.isEmpty() ? 0 : QFontMetrics(textFont()).height()};
}

void WrapText::applyTokens(const brisomar::Tokens &)
{
    updateGeometry();
    update();
}

void WrapText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(textFont());
    p.setPen(inkAt(this, _ink, Qt::black));
    const Qt::Alignment start = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    p.drawText(rect(), Qt::TextWordWrap | Qt::AlignTop | start, shownAt(width()));
}

PillButton::PillButton(const QString &label, PillKind kind, QWidget *parent) : KeyRinged(parent), _kind(kind)
{
    setText(label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setKind(kind);
    connect(this, &QAbstractButton::pressed, this, [] { brisomar::haptic(brisomar::HapticKind::light); });
}

// The kind also sets the enabled state, so a separate setEnabled call is overwritten by the next
// setKind.
void PillButton::setKind(PillKind kind)
{
    _kind = kind;
    setEnabled(kind != PillKind::disabled);
    update();
}

QSize PillButton::sizeHint() const
{
    const QFontMetrics m(fontAt(this, QStringLiteral("md"), QFont::DemiBold));
    const int h = std::max(int(std::lround(40 * textScale(this))), m.height() + 16);
    // At scale 1 with a 20 pixel font height, a pill asks for 40 + 4 = 44 and a chip for 20 + 12 +
    // 4 = 36.
    return {m.horizontalAdvance(text()) + 40, (_kind == PillKind::chip ? m.height() + 12 : h) + 4};
}

void PillButton::applyTokens(const brisomar::Tokens &)
{
    updateGeometry();
    update();
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the focus ring, which is drawn outside the pill and would
    // otherwise be clipped by the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    const double r = box.height() / 2;
    QColor fill, ink, border;
    const bool down = isDown();
    switch (_kind) {
    case PillKind::disabled:
        fill = inkAt(this, QStringLiteral("app-paper-3"), QColor(0xE6E6EA));
        ink = inkAt(this, QStringLiteral("app-ink-4"), QColor(0x9A9AA4));
        break;
    case PillKind::secondary:
    case PillKind::chip:
        fill = inkAt(this, down ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper"), Qt::white);
        border = inkAt(this, QStringLiteral("app-rule"), QColor(0xDDDDE2));
        ink = inkAt(this, QStringLiteral("app-ink"), Qt::black);
        break;
    case PillKind::danger:
        fill = inkAt(this, QStringLiteral("app-danger"), QColor(0xD33A3A));
        if (down)
            fill.setAlphaF(0.85);
        ink = Qt::white;
        break;
    case PillKind::primary:
        fill = inkAt(this, QStringLiteral("app-accent"), QColor(0x3A6FD3));
        ink = inkAt(this, QStringLiteral("app-on-accent"), Qt::white);
        break;
    }
    // Only secondary and chip set a border; for the others the colour stays invalid and no outline
    // is drawn.
    p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);
    p.setPen(ink);
    p.setFont(fontAt(this, _kind == PillKind::chip ? QStringLiteral("sm") : QStringLiteral("md"), QFont::DemiBold));
    // At the hinted width the box is the text plus 32, so 16 spare pixels remain here and the
    // label is cut only when the button is squeezed.
    const QString shown = p.fontMetrics().elidedText(text(), Qt::ElideRight, int(box.width()) - 16);
    p.drawText(box, Qt::AlignCenter, shown);
    if (ringShown())
        brisomar::paintFocusRing(p, box, r, 2, 2, brisomar::focusRingColorAt(this));
}

} // namespace quorvel::plugin_cards
