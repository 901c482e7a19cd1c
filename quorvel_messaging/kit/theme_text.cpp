/*
 * Text and press controls that take their look from the theme. ThemeText stores token names and
 * turns them into a font and a colour at each style event, while PressRow and RoundButton look
 * their background colours up when they paint. Both of these stretch a BrisomarPressable over
 * their whole area, which takes the taps and the focus and draws the background through a painter
 * set here.
 */
#include "quorvel_messaging/kit/theme_text.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/kit/page_text.h"
#include "quorvel_messaging/kit/restyle.h"
#include "stelvane_view/text_scale.h"

#include <QPainter>
#include <QPointer>
#include <QStyle>

#include <cmath>

namespace quorvel::kit {

ThemeText::ThemeText(const QString &text, QString size, QString ink, int weight, double lineHeight, QWidget *parent)
    : QLabel(text, parent), _size(std::move(size)), _ink(std::move(ink)), _weight(weight), _lineHeight(lineHeight) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void ThemeText::setElided(bool on) {
    _elided = on;
    setWordWrap(!on);
    // Ignored lets a layout make the label narrower than its words, which the ellipsis depends on;
    // minimumSizeHint drops its width to 0 for the same reason.
    setSizePolicy(on ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
    update();
}

QSize ThemeText::minimumSizeHint() const {
    if (!_elided)
        return QLabel::minimumSizeHint();
    return {0, fontMetrics().height()};
}

// The theme is found through the parents, so a new parent can mean new tokens.
bool ThemeText::event(QEvent *e) {
    if (isStyleEvent(e) || e->type() == QEvent::ParentChange)
        restyle();
    return QLabel::event(e);
}

void ThemeText::restyle() {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    // The name "danger" isn't looked up as a token but goes through app_colors::danger.
    const QColor ink = _ink == QLatin1String("danger") ? app_colors::danger(*tk) : tk->color(_ink);
    // The text scale at this widget multiplies the token's size: 14 at a scale of 1.5 gives 21.
    const double size = tk->fontSize(_size) * stelvane::view::textScaleAt(this);
    inkLabel(this, pageText(*tk, size, ink, _lineHeight > 0 ? std::optional<double>(_lineHeight) : std::nullopt),
                  ink);
    // inkLabel sets the font from the text style, so the weight has to be put on after it.
    QFont f = font();
    f.setWeight(QFont::Weight(_weight));
    setFont(f);
    updateGeometry();
}

void ThemeText::paintEvent(QPaintEvent *e) {
    if (!_elided) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // The cut words are kept while the words, the font and the width stay:
    // a list repaints its rows far more often than they change.
    if (_cutWidth != width() || _cutFrom != text() || _cutFont != font()) {
        // All three keys are stored with the cut; leaving one out would keep old words on screen
        // after it changed.
        _cutWidth = width();
        _cutFrom = text();
        _cutFont = font();
        _cut = fontMetrics().elidedText(_cutFrom, Qt::ElideRight, _cutWidth);
    }
    const QString &shown = _cut;
    // Start-aligned text lines up with the start edge right to left too.
    const Qt::Alignment along = QStyle::visualAlignment(layoutDirection(), alignment());
    p.drawText(rect(), int((along & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

// PressRow

PressRow::PressRow(QString label, std::function<void()> onTap, std::function<void()> onMenu, QWidget *parent)
    : QWidget(parent) {
    _press = new brisomar::BrisomarPressable(this);
    _press->setSemanticLabel(label);
    _press->setButton(true);
    _press->setFocusable(true);
    _press->setHaptic(brisomar::HapticKind::light);
    _press->setOnTap(std::move(onTap));
    if (onMenu)
        _press->setOnMenu(std::move(onMenu));
    // The pressable keeps the painter, so the painter holds the row weakly and draws nothing once
    // the row or the theme is gone.
    QPointer<PressRow> self(this);
    _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr tk = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
        if (!tk)
            return;
        // The bevel look has square corners and no hover fill; the focus ring is drawn in either
        // look.
        const bool bevel = settings_kit::bevel(*tk);
        const double radius = bevel ? 0 : tk->radius(QStringLiteral("md"));
        if ((s.hovered || s.pressed) && !bevel) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(tk->color(QStringLiteral("app-paper-2")));
            p.drawRoundedRect(r, radius, radius);
        }
        if (s.focused)
            brisomar::paintFocusRing(p, r, radius, -3, 2, brisomar::focusRingColorAt(self));
    });
    // Kept at the bottom, so that content added to the row is drawn over the background; each
    // resize lowers it again.
    _press->lower();
}

void PressRow::tap() { _press->activate(); }

void PressRow::resizeEvent(QResizeEvent *e) {
    _press->setGeometry(rect());
    _press->lower();
    QWidget::resizeEvent(e);
}

// RoundButton

RoundButton::RoundButton(const stelvane::icons::LucideIcon &icon, QString label, std::function<void()> onPress,
                                   QWidget *parent)
    : QWidget(parent) {
    _press = new brisomar::BrisomarPressable(this);
    _press->setSemanticLabel(label);
    _press->setButton(true);
    _press->setFocusable(true);
    _press->setHaptic(brisomar::HapticKind::light);
    _press->setOnTap(std::move(onPress));
    setToolTip(label);
    QPointer<RoundButton> self(this);
    _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr tk = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
        if (!tk)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk->color(s.pressed ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2")));
        p.drawEllipse(r);
        if (s.focused)
            brisomar::paintFocusRing(p, r, std::nullopt, 2, 2, brisomar::focusRingColorAt(self));
    });
    auto *mark = new brisomar::AppIcon(icon, 18, this);
    // A press on the icon falls through to the pressable under it.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    _icon = mark;
    setFixedSize(sizeHint());
}

QSize RoundButton::sizeHint() const { return {_side, _side}; }

bool RoundButton::event(QEvent *e) {
    if (isStyleEvent(e))
        if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this)) {
            // 2.5rem is 40 at 16 pixels to the rem. The fixed size has to be set again, as it
            // doesn't follow sizeHint by itself; a changed size then brings resizeEvent, which
            // centres the icon.
            _side = int(std::lround(tk->lenOf(QStringLiteral("2.5rem"))));
            // The cast relies on the constructor having put an AppIcon in _icon.
            static_cast<brisomar::AppIcon *>(_icon)->setColor(tk->color(QStringLiteral("app-ink")));
            setFixedSize(sizeHint());
        }
    return QWidget::event(e);
}

void RoundButton::resizeEvent(QResizeEvent *e) {
    _press->setGeometry(rect());
    const QSize is = _icon->sizeHint();
    // An icon 18 wide in a button 40 wide starts at 11.
    _icon->setGeometry((width() - is.width()) / 2, (height() - is.height()) / 2, is.width(), is.height());
    _icon->raise();
    QWidget::resizeEvent(e);
}

} // namespace quorvel::kit
