/*
 * Draws the controls from one KitLook on top of the Fusion style, which handles whatever is not
 * overridden here. The look reaches the screen two ways: paletteOf turns its colours into the
 * application's palette, and the draw and size methods read _look directly for boxes, rings and
 * metrics. install puts the style in place or hands a new look to the one already there. A root
 * given its own look by keepOwnLook carries a palette and a scroll thumb colour that go before the
 * application's.
 */
#include "stelvane_view/kit_style.h"

#include <QLabel>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleFactory>
#include <QVariant>

#include <optional>
#include <QStyleOption>

#include <algorithm>

namespace stelvane::view {
namespace {

// Half a pixel in puts a one-pixel line on pixel centres: a 16 by 16 rect at 0,0 becomes 15 by 15
// at 0.5,0.5.
QRectF inset(const QRect &r, double by) { return QRectF(r).adjusted(by, by, -by, -by); }

// The border is not stroked: the whole shape is filled with the border colour and the fill is laid
// over its middle, so the border lies wholly inside r. An invalid colour means that part is not
// painted.
void roundedBox(QPainter *p, const QRectF &r, double radius, const QColor &fill, const QColor &border,
                double borderWidth) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath outer;
    outer.addRoundedRect(r, radius, radius);
    if (borderWidth > 0 && border.isValid() && border.alpha() > 0) {
        p->fillPath(outer, border);
        QPainterPath inner;
        // The inner corner shrinks with the border to keep the ring even: radius 6 with a border
        // of 1 gives 5. A border wider than the radius gives square inner corners.
        const double ir = std::max(0.0, radius - borderWidth);
        inner.addRoundedRect(r.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth), ir, ir);
        if (fill.isValid())
            p->fillPath(inner, fill);
    } else if (fill.isValid()) {
        p->fillPath(outer, fill);
    }
    p->restore();
}

// Goes from a (t = 0) to b (t = 1), alpha included: black to white at 0.25 gives a quarter grey. t
// is not clamped and has to stay within 0 to 1.
QColor mix(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

// Sets the colours and the font; the sizes and radii keep the defaults of KitLook, so both
// variants measure the same.
KitLook KitLook::neutral(bool dark) {
    KitLook l;
    if (dark) {
        l.window = QColor("#16181c");
        l.surface = QColor("#23262c");
        l.text = QColor("#e8eaed");
        l.mutedText = QColor("#8b9099");
        l.accent = QColor("#5b9cf5");
        l.accentText = QColor("#0b1220");
        l.border = QColor("#3a3f47");
        l.field = QColor("#1d2025");
        l.fieldEdge = QColor("#7d8590");
        l.hover = QColor("#2d3138");
        l.scrollThumb = QColor(255, 255, 255, 70);
        l.focusRing = QColor("#5b9cf5");
    } else {
        l.window = QColor("#f6f7f9");
        l.surface = QColor("#ffffff");
        l.text = QColor("#1b1d21");
        l.mutedText = QColor("#6b7079");
        l.accent = QColor("#2f6fdf");
        l.accentText = QColor("#ffffff");
        l.border = QColor("#cfd3da");
        l.field = QColor("#ffffff");
        l.fieldEdge = QColor("#767c85");
        l.hover = QColor("#eceef2");
        l.scrollThumb = QColor(0, 0, 0, 70);
        l.focusRing = QColor("#2f6fdf");
    }
    l.font = QFont(QStringLiteral("DejaVu Sans"), 10);
    return l;
}

// The proxy style takes ownership of the Fusion style it is given.
KitStyle::KitStyle(KitLook look) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), _look(std::move(look)) {}

// Null w asks for the application's style. The result is null when the style in use is not a
// KitStyle, so callers have to check it.
KitStyle *KitStyle::of(const QWidget *w) { return qobject_cast<KitStyle *>(w ? w->style() : QApplication::style()); }

// A KitStyle already in place is kept and only gets the new look, so pointers to it from of() stay
// good.
KitStyle *KitStyle::install(const KitLook &look) {
    if (KitStyle *s = qobject_cast<KitStyle *>(QApplication::style())) {
        s->setLook(look);
        return s;
    }
    auto *style = new KitStyle(look);
    QApplication::setStyle(style); // the application owns it
    QApplication::setPalette(style->standardPalette());
    // QFont() stands for the application's font as it is now, so the font is set only when the
    // look brings a different one.
    if (look.font != QFont())
        QApplication::setFont(look.font);
    return style;
}

void KitStyle::setLook(const KitLook &look) {
    // An equal look stops here, which spares the application a new palette and a repaint of every
    // widget.
    if (look == _look)
        return;
    _look = look;
    QApplication::setPalette(standardPalette());
    if (look.font != QFont())
        QApplication::setFont(look.font);
    // The palette does not carry the whole look: a change to the thumb colour or a radius alone
    // would not repaint anything without this.
    for (QWidget *w : QApplication::allWidgets())
        w->update();
}

QPalette KitStyle::standardPalette() const { return paletteOf(_look); }

// Active and inactive windows get the same colours, so nothing shifts when a window loses
// activation. The disabled group differs in its muted text and in a highlight that takes the
// border colour.
QPalette KitStyle::paletteOf(const KitLook &l) {
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, l.window);
        p.setColor(group, QPalette::WindowText, off ? l.mutedText : l.text);
        p.setColor(group, QPalette::Base, l.field);
        p.setColor(group, QPalette::AlternateBase, l.hover);
        p.setColor(group, QPalette::Text, off ? l.mutedText : l.text);
        p.setColor(group, QPalette::PlaceholderText, l.mutedText);
        p.setColor(group, QPalette::Button, l.surface);
        p.setColor(group, QPalette::ButtonText, off ? l.mutedText : l.text);
        p.setColor(group, QPalette::BrightText, l.accentText);
        p.setColor(group, QPalette::Highlight, off ? l.border : l.accent);
        p.setColor(group, QPalette::HighlightedText, l.accentText);
        p.setColor(group, QPalette::Link, l.accent);
        p.setColor(group, QPalette::ToolTipBase, l.surface);
        p.setColor(group, QPalette::ToolTipText, l.text);
        // The bevel shades are derived, so a look need not name them. With neutral(false) the red
        // part of the border is 207 and of the text 27: Dark gets 207 - 180 * 0.3 = 153 and Shadow
        // 207 - 180 * 0.6 = 99.
        p.setColor(group, QPalette::Light, mix(l.surface, l.text, 0.04));
        p.setColor(group, QPalette::Midlight, mix(l.surface, l.border, 0.5));
        p.setColor(group, QPalette::Mid, l.border);
        p.setColor(group, QPalette::Dark, mix(l.border, l.text, 0.3));
        p.setColor(group, QPalette::Shadow, mix(l.border, l.text, 0.6));
    }
    return p;
}

namespace {
// The dynamic property through which keepOwnLook leaves a thumb colour on a root for ownThumbOf to
// find.
constexpr const char *kOwnThumb = "kitOwnScrollThumb";

// The thumb of the look of the root the widget stands in, when it keeps its own.
std::optional<QColor> ownThumbOf(const QWidget *w) {
    for (; w; w = w->parentWidget()) {
        const QVariant v = w->property(kOwnThumb);
        // An unset property reads as an invalid QVariant; the nearest ancestor that has one wins.
        if (v.isValid())
            return v.value<QColor>();
        // The search ends at the window, so a dialog does not take the thumb of the root its
        // parent stands in.
        if (w->isWindow())
            break;
    }
    return std::nullopt;
}
} // namespace

// The palette reaches the children by Qt's own inheritance. The thumb has no palette role and
// travels as a property instead. Boxes, indicators and rings under root are still drawn from
// _look, and a later setLook leaves both values on root as they are.
void KitStyle::keepOwnLook(QWidget *root, const KitLook &look) {
    if (!root)
        return;
    root->setProperty(kOwnThumb, look.scrollThumb);
    root->setPalette(paletteOf(look));
}

// Replaces whatever palette is passed in, so nothing of Fusion's own colours is left in it.
void KitStyle::polish(QPalette &palette) { palette = standardPalette(); }

void KitStyle::polish(QWidget *w) {
    QProxyStyle::polish(w);
    // WA_Hover has Qt repaint these widgets as the pointer enters and leaves, which the hover
    // colours in drawPrimitive and the brighter thumb rely on.
    if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QScrollBar *>(w) || qobject_cast<QLineEdit *>(w))
        w->setAttribute(Qt::WA_Hover);
}

int KitStyle::pixelMetric(PixelMetric m, const QStyleOption *opt, const QWidget *w) const {
    switch (m) {
    case PM_ScrollBarExtent:
        return _look.scrollBarWidth;
    case PM_ScrollBarSliderMin:
        return _look.scrollThumbMin;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return _look.indicatorSize;
    case PM_DefaultFrameWidth:
        return _look.borderWidth;
    // The bars stand right beside the content, neither over it nor with a gap.
    case PM_ScrollView_ScrollBarOverlap:
    case PM_ScrollView_ScrollBarSpacing:
        return 0;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return 8;
    default:
        return QProxyStyle::pixelMetric(m, opt, w);
    }
}

int KitStyle::styleHint(StyleHint hint, const QStyleOption *opt, const QWidget *w, QStyleHintReturn *ret) const {
    switch (hint) {
    // Bars that are not transient keep their place in the layout and do not fade out.
    case SH_ScrollBar_Transient:
        return 0;
    // A click in the groove brings the thumb to the pointer instead of moving by a page.
    case SH_ScrollBar_LeftClickAbsolutePosition:
        return 1;
    case SH_ScrollBar_ContextMenu:
        return 0;
    case SH_LineEdit_PasswordCharacter:
        // The bullet character.
        return 0x2022;
    default:
        return QProxyStyle::styleHint(hint, opt, w, ret);
    }
}

namespace {

// A check box: a tick, or a dash when partly checked, on the accent.
void paintCheckBox(const KitLook &l, const QStyleOption *opt, QPainter *p, bool enabled, bool hover) {
    // The box sits in the top left corner of the rect and is cut to it, so a small rect gives a
    // smaller box: a size of 16 in a 12 by 12 rect leaves 12, and 11 after the inset.
    const QRectF r = inset(QRect(opt->rect.topLeft(), QSize(l.indicatorSize, l.indicatorSize)).intersected(opt->rect), 0.5);
    const bool on = opt->state & QStyle::State_On, partly = opt->state & QStyle::State_NoChange;
    if (on || partly) {
        roundedBox(p, r, l.indicatorRadius, enabled ? l.accent : l.border, QColor(), 0);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The stroke grows with the box but never gets thinner than 1.5: a box 15 wide gives
        // 1.875, one 11 wide gives 1.5.
        QPen pen(l.accentText, std::max(1.5, r.width() / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p->setPen(pen);
        if (partly) {
            p->drawLine(QPointF(r.left() + r.width() * 0.28, r.center().y()),
                        QPointF(r.right() - r.width() * 0.28, r.center().y()));
        } else {
            QPainterPath tick;
            // The points are fractions of the box, so the tick scales with it. In a box of 20 at
            // 0,0 it runs from 5,10.4 down to 8.6,14 and up to 15.2,6.4.
            tick.moveTo(r.left() + r.width() * 0.25, r.top() + r.height() * 0.52);
            tick.lineTo(r.left() + r.width() * 0.43, r.top() + r.height() * 0.70);
            tick.lineTo(r.left() + r.width() * 0.76, r.top() + r.height() * 0.32);
            p->drawPath(tick);
        }
        p->restore();
    } else {
        roundedBox(p, r, l.indicatorRadius, hover ? l.hover : l.field, hover ? mix(l.border, l.text, 0.25) : l.border,
                   l.borderWidth);
    }
    if (opt->state & QStyle::State_HasFocus) {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(l.focusRing, l.focusRingWidth));
        p->setBrush(Qt::NoBrush);
        // The ring runs 2 pixels outside the box, with a radius larger by the same 2 so its
        // corners follow those of the box.
        p->drawRoundedRect(r.adjusted(-2, -2, 2, 2), l.indicatorRadius + 2, l.indicatorRadius + 2);
        p->restore();
    }
    return;
}

// A radio button: a dot on the accent when chosen.
void paintRadio(const KitLook &l, const QStyleOption *opt, QPainter *p, bool enabled, bool hover) {
    const QRectF r = inset(QRect(opt->rect.topLeft(), QSize(l.indicatorSize, l.indicatorSize)).intersected(opt->rect), 0.5);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool on = opt->state & QStyle::State_On;
    if (on) {
        // No outline here, or the pen left in the painter would draw an edge around the disc.
        p->setPen(Qt::NoPen);
        p->setBrush(enabled ? l.accent : l.border);
        p->drawEllipse(r);
        p->setBrush(l.accentText);
        // The dot is sized from the disc and centred on it: 15 wide gives a dot of 5.4.
        const double d = r.width() * 0.36;
        p->drawEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
    } else {
        p->setPen(QPen(hover ? mix(l.border, l.text, 0.25) : l.border, l.borderWidth));
        p->setBrush(hover ? l.hover : l.field);
        p->drawEllipse(r);
    }
    if (opt->state & QStyle::State_HasFocus) {
        p->setPen(QPen(l.focusRing, l.focusRingWidth));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(r.adjusted(-2, -2, 2, 2));
    }
    p->restore();
    return;
}

} // namespace

void KitStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption *opt, QPainter *p, const QWidget *w) const {
    const KitLook &l = _look;
    const bool enabled = opt->state & State_Enabled;
    // A disabled control shows no hover, even with the pointer over it.
    const bool hover = enabled && (opt->state & State_MouseOver);
    switch (pe) {
    case PE_PanelLineEdit:
    case PE_FrameLineEdit: {
        if (pe == PE_PanelLineEdit) {
            // A frameless edit fills with its own base: one inside a painted
            // box (a transparent base) leaves the box's border as it is.
            if (auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(opt); frame && frame->lineWidth <= 0) {
                p->fillRect(opt->rect, opt->palette.brush(QPalette::Base));
                return;
            }
        }
        const bool focused = opt->state & State_HasFocus;
        // A look without a colour for field edges falls back to its general border.
        const QColor edge = l.fieldEdge.isValid() ? l.fieldEdge : l.border;
        // Focus goes before hover, so a focused field keeps its accent edge under the pointer.
        const QColor border = focused ? l.accent : hover ? mix(edge, l.text, 0.25) : edge;
        // The focused edge is half a pixel thicker than the normal one and at least 1.5, so focus
        // shows even in a look with a border width of 0.
        roundedBox(p, QRectF(opt->rect), l.radius, enabled ? l.field : mix(l.field, l.window, 0.5), border,
                   focused ? std::max(1, l.borderWidth) + 0.5 : l.borderWidth);
        return;
    }
    case PE_IndicatorCheckBox:
        paintCheckBox(l, opt, p, enabled, hover);
        return;
    case PE_IndicatorRadioButton:
        paintRadio(l, opt, p, enabled, hover);
        return;
    case PE_PanelButtonCommand:
    case PE_PanelButtonBevel:
    case PE_PanelButtonTool: {
        if (pe == PE_PanelButtonTool && !(opt->state & (State_Raised | State_Sunken | State_On | State_MouseOver)))
            return; // a flat tool button shows no box until hovered
        // A checked button counts as held down and keeps the darker fill; that fill goes before
        // the hover one.
        const bool down = opt->state & (State_Sunken | State_On);
        QColor fill = down ? mix(l.hover, l.text, 0.08) : hover ? l.hover : l.surface;
        roundedBox(p, inset(opt->rect, 0.5), l.radius, enabled ? fill : l.window, l.border, l.borderWidth);
        return;
    }
    case PE_FrameFocusRect: {
        // Only buttons get a ring from here; for other widgets the request ends without drawing.
        if (qobject_cast<const QAbstractButton *>(w) && !qobject_cast<const QLineEdit *>(w)) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(l.focusRing, l.focusRingWidth));
            p->setBrush(Qt::NoBrush);
            // The pen straddles its path, so half its width inwards keeps the ring inside the
            // rect: a ring of 2 is drawn 1 pixel in.
            p->drawRoundedRect(inset(opt->rect, l.focusRingWidth / 2.0), l.radius, l.radius);
            p->restore();
        }
        return;
    }
    // Nothing is drawn, so a dialog's default button gets no extra frame.
    case PE_FrameDefaultButton:
        return;
    case PE_Frame:
    case PE_FrameWindow:
    case PE_FrameGroupBox: {
        p->save();
        p->setPen(QPen(l.border, l.borderWidth));
        p->setBrush(Qt::NoBrush);
        // The pen is centred on the path: without the half pixel the right and bottom edges would
        // fall outside the rect.
        p->drawRect(QRectF(opt->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        p->restore();
        return;
    }
    default:
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }
}

void KitStyle::drawControl(ControlElement ce, const QStyleOption *opt, QPainter *p, const QWidget *w) const {
    // The box and its ring go through drawPrimitive, so push buttons share the colours and states
    // of the other button panels. The ring comes second because the box would cover it.
    if (ce == CE_PushButtonBevel) {
        drawPrimitive(PE_PanelButtonCommand, opt, p, w);
        if (opt->state & State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Copies just the common part of the option, such as the rect and the state, into the
            // focus option.
            focus.QStyleOption::operator=(*opt);
            drawPrimitive(PE_FrameFocusRect, &focus, p, w);
        }
        return;
    }
    if (ce == CE_FocusFrame)
        return;
    QProxyStyle::drawControl(ce, opt, p, w);
}

// Divides the scroll bar into thumb and page areas. Qt uses these rects for hit testing and
// drawComplexControl for painting, so what is seen and what is clicked agree.
QRect KitStyle::subControlRect(ComplexControl cc, const QStyleOptionComplex *opt, SubControl sc, const QWidget *w) const {
    if (cc != CC_ScrollBar)
        return QProxyStyle::subControlRect(cc, opt, sc, w);
    auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(opt);
    if (!bar)
        return QProxyStyle::subControlRect(cc, opt, sc, w);
    // No arrow buttons: the groove is the whole bar.
    const QRect r = opt->rect;
    const bool across = bar->orientation == Qt::Horizontal;
    const int length = across ? r.width() : r.height();
    const int range = bar->maximum - bar->minimum;
    // The thumb takes the share of the bar that a page has of the whole content: range 300, page
    // 100 and a bar of 200 give 100 * 200 / 400 = 50. The product is made in 64 bits because it
    // can overflow an int for long content. With no range the thumb fills the bar.
    int thumb = range > 0 ? int(qint64(bar->pageStep) * length / (range + bar->pageStep)) : length;
    // std::clamp needs its lower bound not above its upper one, so the minimum is itself cut to a
    // bar shorter than it.
    thumb = std::clamp(thumb, std::min(length, _look.scrollThumbMin), length);
    // The thumb can travel only the length it does not cover. In the example above, position 150
    // of 300 lands at 75 of the 150 left over.
    const int at = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - thumb,
                                           bar->upsideDown);
    // Lays a stretch along the bar over its full thickness, for either orientation.
    auto span = [&](int from, int len) {
        return across ? QRect(r.x() + from, r.y(), len, r.height()) : QRect(r.x(), r.y() + from, r.width(), len);
    };
    // The two page areas and the thumb cover the bar without gap or overlap: 0 to 75, 75 to 125
    // and 125 to 200 in the example.
    switch (sc) {
    case SC_ScrollBarAddLine:
    // An empty rect leaves no arrow to draw or to hit.
    case SC_ScrollBarSubLine:
        return {};
    case SC_ScrollBarGroove:
        return r;
    case SC_ScrollBarSlider:
        return span(at, thumb);
    case SC_ScrollBarSubPage:
        return span(0, at);
    case SC_ScrollBarAddPage:
        return span(at + thumb, length - at - thumb);
    default:
        return QProxyStyle::subControlRect(cc, opt, sc, w);
    }
}

void KitStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex *opt, QPainter *p, const QWidget *w) const {
    if (cc == CC_ScrollBar) {
        auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(opt);
        if (!bar)
            return;
        // The groove is not painted, so what lies behind the bar shows around the thumb.
        const QRect thumb = subControlRect(cc, opt, SC_ScrollBarSlider, w);
        const bool active = (opt->activeSubControls & SC_ScrollBarSlider) && (opt->state & (State_MouseOver | State_Sunken));
        QColor color = ownThumbOf(w).value_or(_look.scrollThumb);
        // Under the pointer or while dragged the thumb gets more solid, up to fully opaque: an
        // alpha of 70 becomes 112.
        if (active)
            color.setAlphaF(std::min(1.0f, color.alphaF() * 1.6f));
        // With nothing to scroll there is no thumb, though the bar keeps its place.
        if (bar->maximum > bar->minimum) {
            const double pad = 2;
            // Only the painting is narrowed; the area that takes clicks keeps the full thickness.
            // A thumb 10 thick is painted 6 thick, and the radius of 3 gives it round ends.
            const QRectF r = QRectF(thumb).adjusted(pad, pad, -pad, -pad);
            const double radius = std::min(r.width(), r.height()) / 2;
            roundedBox(p, r, radius, color, QColor(), 0);
        }
        return;
    }
    QProxyStyle::drawComplexControl(cc, opt, p, w);
}

QRect KitStyle::subElementRect(SubElement se, const QStyleOption *opt, const QWidget *w) const {
    if (se == SE_LineEditContents) {
        // The padding counts from the outer edge of the box, so the border is taken off it. A
        // padding of 10 with a border of 1 moves the text area in by 9 - 2 = 7 on each side.
        const int across = std::max(0, _look.fieldPadding - _look.borderWidth);
        return QProxyStyle::subElementRect(se, opt, w).adjusted(across - 2, 0, -(across - 2), 0);
    }
    return QProxyStyle::subElementRect(se, opt, w);
}

QSize KitStyle::sizeFromContents(ContentsType ct, const QStyleOption *opt, const QSize &size, const QWidget *w) const {
    QSize s = QProxyStyle::sizeFromContents(ct, opt, size, w);
    if (ct == CT_LineEdit || ct == CT_PushButton) {
        // The look's height is a minimum: a larger font still makes the control taller.
        s.setHeight(std::max(s.height(), _look.controlHeight));
        // Room across: the text never touches the box.
        s.setWidth(s.width() + 2 * _look.fieldPadding);
    }
    return s;
}

// Changes only the alignment flags and leaves the drawing to the base style. The label is known
// from the device painted on; anything else, or a null painter, goes through unchanged. Text that
// itself runs right to left is left alone too.
void KitStyle::drawItemText(QPainter *p, const QRect &rect, int flags, const QPalette &pal, bool enabled,
                            const QString &text, QPalette::ColorRole textRole) const {
    // A label mirrors its alignment by its text's own direction; in a
    // right-to-left window the window's direction is the one meant.
    const auto *label = p ? dynamic_cast<const QLabel *>(p->device()) : nullptr;
    // (The flags come already made absolute by the text's direction.)
    if (label && label->isRightToLeft() && !text.isRightToLeft() && !(label->alignment() & Qt::AlignAbsolute)
        && (flags & (Qt::AlignLeft | Qt::AlignRight))) {
        // Works from the label's own alignment, since the flags have already been mirrored by the
        // text. A label aligned left that shows English in a right-to-left window arrives with
        // AlignLeft and gets AlignRight here.
        const Qt::Alignment meant =
            QStyle::visualAlignment(Qt::RightToLeft, label->alignment() & Qt::AlignHorizontal_Mask);
        // Replaces the horizontal bits alone, so vertical alignment and word wrap in the same
        // flags survive.
        flags = (flags & ~int(Qt::AlignHorizontal_Mask)) | int(meant & Qt::AlignHorizontal_Mask);
    }
    QProxyStyle::drawItemText(p, rect, flags, pal, enabled, text, textRole);
}

} // namespace stelvane::view
