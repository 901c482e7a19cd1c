/*
 * Small building blocks for file screens: a themed label, a pressable row, a round icon button and
 * a pill button. The three controls leave taps, focus and semantics to a child pressable that
 * fills them, and hand it a painter that draws their look. Colours and sizes are theme tokens
 * looked up through the widget's place in the tree, so they are resolved again on style events and
 * not fixed at construction. Nothing themed is drawn while no theme is found.
 */
#include "quorvel_messaging/ui/files/files_parts.h"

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

namespace quorvel {

FilesText::FilesText(const QString &text, QString size, QString ink, int weight, double lineHeight, QWidget *parent)
    : QLabel(text, parent), _size(std::move(size)), _ink(std::move(ink)), _weight(weight), _lineHeight(lineHeight) {
    // File names and other outside text may contain markup characters; plain text shows them as
    // they are.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void FilesText::setElided(bool on) {
    _elided = on;
    setWordWrap(!on);
    // The Ignored policy lets a layout make the label narrower than its text, which is what gives
    // eliding something to do.
    setSizePolicy(on ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
    update();
}

QSize FilesText::minimumSizeHint() const {
    if (!_elided)
        return QLabel::minimumSizeHint();
    // Without this the full text would set the minimum width and the label could not shrink.
    return {0, fontMetrics().height()};
}

bool FilesText::event(QEvent *e) {
    // A new parent can bring another theme or text scale, so moving the label counts as a style
    // change.
    if (kit::isStyleEvent(e) || e->type() == QEvent::ParentChange)
        restyle();
    return QLabel::event(e);
}

void FilesText::restyle() {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    const QColor ink = tk->color(_ink);
    const double size = tk->fontSize(_size) * stelvane::view::textScaleAt(this);
    // A line height of zero or less is passed as empty, which leaves the choice to pageText().
    kit::inkLabel(this, kit::pageText(*tk, size, ink, _lineHeight > 0 ? std::optional<double>(_lineHeight) : std::nullopt),
                  ink);
    // The weight goes on last, over the font the label has after inkLabel(), so that step cannot
    // undo it.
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
    // Only the painted string is shortened. text() keeps the whole one, and a later resize elides
    // from that again.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
    // Start-aligned text lines up with the start edge right to left too.
    const Qt::Alignment along = QStyle::visualAlignment(layoutDirection(), alignment());
    p.drawText(rect(), int((along & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

// FilesPressRow

FilesPressRow::FilesPressRow(QString label, std::function<void()> onTap, std::function<void()> onMenu, QWidget *parent)
    : QWidget(parent) {
    // The pressable is the row's background and tap target in one. It is lowered beneath its
    // siblings so that the row's content shows over its fill.
    _press = new brisomar::BrisomarPressable(this);
    _press->setSemanticLabel(label);
    _press->setButton(true);
    _press->setFocusable(true);
    _press->setHaptic(brisomar::HapticKind::light);
    _press->setOnTap(std::move(onTap));
    // Set only when there is a menu to open, so a row without one gives the pressable no menu
    // handler.
    if (onMenu)
        _press->setOnMenu(std::move(onMenu));
    // The painter lives in the pressable and may be called while the row is going away. The
    // guarded pointer turns null then, and nothing is drawn.
    QPointer<FilesPressRow> self(this);
    _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr tk = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
        if (!tk)
            return;
        // The bevel look has square corners and no hover fill, but it keeps the focus ring.
        const bool bevel = kit::settings_kit::bevel(*tk);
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
    _press->lower();
}

void FilesPressRow::resizeEvent(QResizeEvent *e) {
    // No layout manages the pressable, so it must be stretched by hand or the tap area would keep
    // its old size.
    _press->setGeometry(rect());
    _press->lower();
    QWidget::resizeEvent(e);
}

// FilesRoundButton

FilesRoundButton::FilesRoundButton(const stelvane::icons::LucideIcon &icon, QString label, std::function<void()> onPress,
                                   QWidget *parent)
    : QWidget(parent) {
    _press = new brisomar::BrisomarPressable(this);
    _press->setSemanticLabel(label);
    _press->setButton(true);
    _press->setFocusable(true);
    _press->setHaptic(brisomar::HapticKind::light);
    _press->setOnTap(std::move(onPress));
    setToolTip(label);
    QPointer<FilesRoundButton> self(this);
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
    // The icon lies over the pressable and would otherwise take the clicks meant for it.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    _icon = mark;
    setFixedSize(sizeHint());
}

QSize FilesRoundButton::sizeHint() const { return {_side, _side}; }

bool FilesRoundButton::event(QEvent *e) {
    if (kit::isStyleEvent(e))
        if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this)) {
            // The side must be stored before setFixedSize(), because sizeHint() reads it. With a
            // rem of 16 pixels the button becomes 40 × 40.
            _side = int(std::lround(tk->lenOf(QStringLiteral("2.5rem"))));
            static_cast<brisomar::AppIcon *>(_icon)->setColor(tk->color(QStringLiteral("app-ink")));
            setFixedSize(sizeHint());
        }
    return QWidget::event(e);
}

void FilesRoundButton::resizeEvent(QResizeEvent *e) {
    _press->setGeometry(rect());
    const QSize is = _icon->sizeHint();
    // Centres the icon at its own size: an 18 pixel icon in a 40 pixel button starts at 11.
    // Raising it keeps it above the painted disc.
    _icon->setGeometry((width() - is.width()) / 2, (height() - is.height()) / 2, is.width(), is.height());
    _icon->raise();
    QWidget::resizeEvent(e);
}

// FilesPill

FilesPill::FilesPill(QString label, stelvane::icons::LucideIcon icon, bool strong, std::function<void()> action,
                     QString semantic, QWidget *parent)
    : QWidget(parent), _label(std::move(label)), _icon(std::move(icon)), _strong(strong), _enabled(bool(action)) {
    // A pill without an action is a disabled one: it takes no focus, has no tap handler and is
    // painted faded. _enabled is read from the action in the initializer list, before the action
    // is moved away below.
    _press = new brisomar::BrisomarPressable(this);
    _press->setButton(true);
    _press->setFocusable(_enabled);
    _press->setSemanticLabel(semantic.isEmpty() ? _label : semantic);
    if (action)
        _press->setOnTap(std::move(action));
    QPointer<FilesPill> self(this);
    _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        if (self)
            self->paintPill(p, r, s);
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FilesPill::sizeHint() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<FilesPill *>(this));
    if (!t)
        return QSize(100, 36);
    const double scale = stelvane::view::textScaleAt(this);
    const double side = _strong ? t->space(3) + 2 : t->space(3);
    // Measured with the strong pill's icon and gap. With spaces of 4, 8 and 12 and a label of 50,
    // a plain pill asks for 24 + 16 + 8 + 50 = 98 but paints 24 + 15 + 6 + 50 = 95, so it has 3
    // pixels to spare.
    const double w = 2 * side + 16 + t->space(2) + QFontMetricsF(font(*t)).horizontalAdvance(_label);
    // The height grows with the text scale, and the width does so through the font; the padding
    // does not.
    return QSize(int(std::ceil(w)), int(std::ceil(t->lenOf(QStringLiteral("2.25rem")) * scale)));
}

bool FilesPill::event(QEvent *e) {
    if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange || kit::isStyleEvent(e))
        updateGeometry();
    return QWidget::event(e);
}

void FilesPill::resizeEvent(QResizeEvent *) { _press->setGeometry(rect()); }

// Used for both measuring and painting. If the two differed, the label could outgrow the width
// from sizeHint().
QFont FilesPill::font(const brisomar::Tokens &t) const {
    return kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), std::nullopt,
                         std::nullopt, false, 0, _strong ? QStringLiteral("semibold") : QStringLiteral("medium"))
        .font();
}

void FilesPill::paintPill(QPainter &p, const QRectF &r, const brisomar::PressState &s) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    // Opacity is set before anything is drawn, so fill, icon and label fade together. A plain pill
    // shows a press by its darker paper token instead.
    if (!_enabled)
        p.setOpacity(0.4);
    else if (_strong && s.pressed)
        p.setOpacity(0.85);
    const bool bevel = kit::settings_kit::bevel(*t);
    const QColor fill = _strong ? t->color(QStringLiteral("app-ink"))
                                : t->color((s.hovered || s.pressed) ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2"));
    QColor ink = _strong ? t->color(QStringLiteral("app-paper")) : t->color(QStringLiteral("app-ink"));
    if (bevel) {
        const brisomar::DialupColors d = brisomar::DialupColors::of(*t);
        p.setBrush(d.chrome);
        // The frame is drawn in the highlight colour, then its bottom and right edges are redrawn
        // in shadow, which makes it look raised. While pressed the frame is shadow all round and
        // the highlight is gone.
        p.setPen(QPen(s.pressed ? d.bevelShadow : d.bevelHi, 1));
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(QPen(d.bevelShadow, 1));
        p.drawLine(r.bottomLeft() + QPointF(1, -0.5), r.bottomRight() - QPointF(0.5, 0.5));
        p.drawLine(r.topRight() + QPointF(-0.5, 1), r.bottomRight() - QPointF(0.5, 0.5));
        // The fill is now the chrome colour, so the ink chosen for the normal fill no longer
        // applies.
        ink = d.onChrome;
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double side = _strong ? t->space(3) + 2 : t->space(3);
    const double icon = _strong ? 16 : 15;
    const double gap = _strong ? t->space(2) : t->space(1) + 2;
    const double tw = QFontMetricsF(font(*t)).horizontalAdvance(_label);
    // Right to left is mirrored by hand. In a pill 98 wide with side 12, icon 15, gap 6 and a
    // label of 50, the icon starts at 12 and the label at 33; mirrored, they start at 71 and 15.
    const double start = rtl ? r.width() - side - icon : side;
    p.save();
    p.translate(start, (r.height() - icon) / 2);
    brisomar::planAppIcon(_icon, _strong || bevel ? ink : t->color(QStringLiteral("app-ink-2")), 2, true, false, false)
        .painter.paint(p, QSizeF(icon, icon));
    // Undoes the icon's offset, as the label and focus ring below use the pill's own coordinates.
    p.restore();
    p.setFont(font(*t));
    p.setPen(ink);
    const double tx = rtl ? start - gap - tw : start + icon + gap;
    p.drawText(QRectF(tx, 0, tw + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
    if (s.focused)
        brisomar::paintFocusRing(p, r, bevel ? 0 : r.height() / 2, -3, 2, brisomar::focusRingColorAt(this));
}

} // namespace quorvel
