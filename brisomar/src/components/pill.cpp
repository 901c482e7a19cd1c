/*
 * Measures and paints a small rounded label whose colours, text style and sizes come from the
 * theme tokens in reach. paintOf turns a tone and a variant into border, fill and ink, and
 * paintEvent asks it again on each paint, so no colour is stored. sizeHint and paintEvent have to
 * agree on text style, padding and height, or the label would be elided at its own preferred
 * width.
 */
#include "brisomar/src/components/pill.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_view/scope.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace brisomar {

namespace {

// Takes what follows the first dot, since the tone becomes part of a token name; a string without
// a dot would give an empty name.
QString toneName(BrisomarPillTone t) { return toString(t).section(u'.', 1); }

TextStyle pillText(const Tokens &t, const QColor &ink) {
    TextStyle s = t.text(QStringLiteral("xs"), ink, QStringLiteral("medium"));
    s.height = 1;
    return s;
}

} // namespace

BrisomarPill::BrisomarPill(const QString &label, QWidget *parent) : QWidget(parent), _label(label) {
    installAccessibleFactory();
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Neutral reads no tokens under its own name here: it borrows the shared muted, hover, gray and
// border ones, while the other tones build theirs from the tone's name.
BrisomarPill::Paint BrisomarPill::paintOf(const Tokens &t, BrisomarPillTone tone, BrisomarPillVariant variant) {
    const bool neutral = tone == BrisomarPillTone::neutral;
    const QString name = toneName(tone);
    auto tok = [&](const QString &suffix) { return t.color(QStringLiteral("brisomar-%1-%2").arg(name, suffix)); };
    const QColor text = neutral ? t.color(QStringLiteral("brisomar-text-muted")) : tok(QStringLiteral("text"));
    const QColor transparent = t.colorOf(QStringLiteral("transparent"));
    Paint p;
    switch (variant) {
    case BrisomarPillVariant::soft:
        p.border = transparent;
        p.fill = neutral ? t.color(QStringLiteral("brisomar-hover")) : tok(QStringLiteral("soft"));
        p.ink = text;
        break;
    case BrisomarPillVariant::solid:
        p.border = transparent;
        p.fill = neutral ? t.color(QStringLiteral("brisomar-gray-9")) : tok(QStringLiteral("solid"));
        // Accent takes the same contrast ink as neutral; the other tones read a contrast token of
        // their own.
        p.ink = neutral || tone == BrisomarPillTone::accent ? t.color(QStringLiteral("brisomar-accent-contrast"))
                                                             : tok(QStringLiteral("contrast"));
        break;
    case BrisomarPillVariant::outline:
        p.border = neutral ? t.color(QStringLiteral("brisomar-border-strong")) : tok(QStringLiteral("border"));
        p.fill = std::nullopt;
        p.ink = text;
        break;
    }
    return p;
}

void BrisomarPill::setTone(BrisomarPillTone tone) {
    _tone = tone;
    update();
}
void BrisomarPill::setVariant(BrisomarPillVariant variant) {
    _variant = variant;
    update();
}
// Unlike tone and variant, which change colours only, the label changes the width, so the layout
// has to be told.
void BrisomarPill::setLabel(const QString &label) {
    _label = label;
    updateGeometry();
    update();
}

AccessibleFacts BrisomarPill::accessibleFacts() const {
    AccessibleFacts s;
    s.role = QAccessible::StaticText;
    s.name = _label;
    return s;
}

QSize BrisomarPill::sizeHint() const {
    // Before it reaches a theme, the widget's own font gives the width.
    double h = 22, pad = 8, textW = fontMetrics().horizontalAdvance(_label);
    // Without a theme the starting values stand: a label 40 wide gives 40 + 2 * 8 = 56 by 22.
    tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(const_cast<BrisomarPill *>(this));
        if (!t)
            return;
        h = t->lenOf(QStringLiteral("1.375rem"));
        pad = t->space(2) + t->len(QStringLiteral("brisomar-hairline"));
        // The ink has no effect on the width, so any colour will do here.
        textW = QFontMetricsF(pillText(*t, Qt::black).font()).horizontalAdvance(_label);
    });
    // Rounded up, because a width cut by a fraction would make paintEvent elide the label.
    return QSize(int(std::ceil(textW + 2 * pad)), int(std::ceil(h)));
}

// A layout may squeeze the pill down to a square as wide as it is high; the label is then elided.
QSize BrisomarPill::minimumSizeHint() const { return QSize(sizeHint().height(), sizeHint().height()); }

void BrisomarPill::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const Paint paint = paintOf(*t, _tone, _variant);
        // A taller widget keeps the token height and centres the pill: at 30 high with a token
        // height of 22, the box starts at (30 - 22) / 2 = 4.
        const double h = std::min<double>(height(), t->lenOf(QStringLiteral("1.375rem")));
        const double hair = t->len(QStringLiteral("brisomar-hairline"));
        const QRectF box(0, (height() - h) / 2, width(), h);
        // A fully transparent border means no pen, yet the box below is inset all the same, so the
        // shape has one size in each variant.
        p.setPen(paint.border.alpha() > 0 ? QPen(paint.border, hair) : Qt::NoPen);
        p.setBrush(paint.fill ? QBrush(*paint.fill) : Qt::NoBrush);
        // Half the pen width inwards, as a stroke is centred on its path and would otherwise be
        // cut at the widget's edge.
        p.drawRoundedRect(box.adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2), h / 2, h / 2);
        const TextStyle style = pillText(*t, paint.ink);
        p.setFont(style.font());
        p.setPen(paint.ink);
        const double pad = t->space(2) + hair;
        const QRectF text = box.adjusted(pad, 0, -pad, 0);
        const QString shown = QFontMetricsF(style.font()).elidedText(_label, Qt::ElideRight, text.width());
        p.drawText(text, Qt::AlignCenter, shown);
    });
}

// Sizes come from the tokens above: measured again when they may differ.
bool BrisomarPill::event(QEvent *e) {
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Polish || e->type() == QEvent::Show ||
        e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        updateGeometry();
        update();
    }
    return QWidget::event(e);
}

} // namespace brisomar
