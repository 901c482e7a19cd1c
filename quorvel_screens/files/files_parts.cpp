/*
 * Draws the pill button of the files screens and holds two folder icons. A pill is a shell around
 * one of two children: a pressable that the pill paints itself or, under the bevelled chrome once
 * a page or bar look is set, a retro button that draws itself. syncRetro() picks between them when
 * a look is set or the style or parent changes, and the size hints and the painting follow whether
 * _retro exists. Both children carry the same label and action.
 */
#include "quorvel_screens/files/files_parts.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_view/text_scale.h"

#include <QPainter>
#include <QPointer>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace quorvel {

// FilesPill

FilesPill::FilesPill(QString label, stelvane::icons::LucideIcon icon, bool strong, std::function<void()> action,
                     QString semantic, QWidget *parent)
    : QWidget(parent), _label(std::move(label)), _icon(std::move(icon)), _strong(strong), _enabled(bool(action)),
      _action(action) {
    _press = new brisomar::BrisomarPressable(this);
    _press->setButton(true);
    // Without an action the pill can't take the keyboard focus, and paintPill() fades it.
    _press->setFocusable(_enabled);
    _press->setSemanticLabel(semantic.isEmpty() ? _label : semantic);
    // _action took its own copy before this move, since a retro button made later needs the same
    // action.
    if (action)
        _press->setOnTap(std::move(action));
    QPointer<FilesPill> self(this);
    _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        if (self)
            self->paintPill(p, r, s);
    });
    // A plain pill may give up room: its label is then cut with an ellipsis.
    setSizePolicy(strong ? QSizePolicy::Fixed : QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void FilesPill::setPageLook(bool on) {
    // A page pill keeps its full width even when plain. syncRetro() comes before updateGeometry()
    // because the size hint is the retro button's once there is one.
    _page = on;
    setSizePolicy(_strong || _page ? QSizePolicy::Fixed : QSizePolicy::Maximum, QSizePolicy::Fixed);
    syncRetro();
    updateGeometry();
    update();
}

void FilesPill::setBarLook(bool on) {
    _bar = on;
    syncRetro();
    updateGeometry();
    update();
}

// Under the retro chrome a page pill is the chrome's retro button, both its
// sizes 40 and 12 on either side, and a toolbar pill one 36 high and at
// least 40 wide; it takes the pill's presses.
void FilesPill::syncRetro() {
    // Stays false without a theme or without a page or bar look, so a pill with neither look keeps
    // its painted form even under the bevelled chrome.
    bool wanted = false;
    if (_page || _bar)
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            wanted = kit::settings_kit::bevel(*t);
    if (!wanted) {
        if (!_retro)
            return;
        // Going back to the painted form undoes the swap: the pressable shows again and the pill
        // no longer hands its focus on.
        delete _retro;
        _retro = nullptr;
        _press->show();
        setFocusProxy(nullptr);
    } else {
        if (!_retro) {
            // The new button starts from the pill's label, icon, spoken name and action. It gets
            // its geometry here because no resize need follow, and focus given to the pill goes on
            // to it.
            _retro = new brisomar::RetroButton(this);
            _retro->setObjectName(objectName() + QStringLiteral("-retro"));
            _retro->setLabel(_label);
            _retro->setDrawnIcon(_icon);
            _retro->setAccessibleLabel(_press->semanticLabel());
            _retro->setBold(_strong);
            if (_action)
                _retro->setOnPressed(_action);
            _retro->setGeometry(rect());
            _retro->show();
            _press->hide();
            setFocusProxy(_retro);
        }
        // Stands outside the creation branch, so a button already there takes a changed look too.
        // The page look wins if both are set.
        _retro->setBevelSize(_page ? 40 : 36, 40, QMarginsF(12, 0, 12, 0));
        _retro->setFramed(_bar && !_page && _strong);
    }
    updateGeometry();
}

// The first colour fills, the second writes. A strong or page pill ignores pressed here;
// paintPill() shows the press on those by opacity instead.
std::pair<QColor, QColor> FilesPill::inks(bool pressed) const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<FilesPill *>(this));
    if (!t)
        return {QColor(Qt::black), QColor(Qt::white)};
    if (_strong)
        return backgrounds::strongFill(*t);
    if (_page)
        return {t->color(QStringLiteral("app-paper-2")), t->color(QStringLiteral("app-ink"))};
    return {t->color(pressed ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2")),
            t->color(QStringLiteral("app-ink"))};
}

QSize FilesPill::sizeHint() const {
    if (_retro)
        return _retro->sizeHint();
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<FilesPill *>(this));
    if (!t)
        return QSize(100, 36);
    const double scale = stelvane::view::textScaleAt(this);
    const bool wide = _strong || _page;
    const double side = wide ? t->space(3) + 2 : t->space(3);
    // With a space unit of 4 px a strong pill asks for 28 + 16 + 8 = 52 px plus its label, just
    // what paintPill() uses. A plain one asks for 24 + 16 + 8 = 48 and draws with 45, so 3 px are
    // spare.
    const double w = 2 * side + 16 + t->space(2) + QFontMetricsF(font(*t)).horizontalAdvance(_label);
    return QSize(int(std::ceil(w)), int(std::ceil(t->lenOf(QStringLiteral("2.25rem")) * scale)));
}

QSize FilesPill::minimumSizeHint() const {
    const QSize whole = sizeHint();
    if (_retro || _strong || _page)
        return whole;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<FilesPill *>(this));
    if (!t)
        return whole;
    // The icon and an ellipsis in place of the label.
    const double side = t->space(3);
    const double w = 2 * side + 15 + t->space(1) + 2 + QFontMetricsF(font(*t)).horizontalAdvance(QStringLiteral("…"));
    // A short label may need less room than the ellipsis, so the smaller of the two widths is the
    // minimum.
    return QSize(std::min(whole.width(), int(std::ceil(w))), whole.height());
}

bool FilesPill::event(QEvent *e) {
    // The look depends on where the pill stands, so a new parent is checked like a change of
    // style.
    if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange || kit::isStyleEvent(e)) {
        syncRetro();
        updateGeometry();
    }
    return QWidget::event(e);
}

void FilesPill::resizeEvent(QResizeEvent *) {
    _press->setGeometry(rect());
    if (_retro)
        _retro->setGeometry(rect());
}

QFont FilesPill::font(const brisomar::Tokens &t) const {
    return kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), std::nullopt,
                         std::nullopt, false, 0,
                         _strong || _page ? QStringLiteral("semibold") : QStringLiteral("medium"))
        .font();
}

void FilesPill::paintPill(QPainter &p, const QRectF &r, const brisomar::PressState &s) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    if (_retro)
        return; // the retro button draws itself
    if (!_enabled)
        p.setOpacity(0.4);
    else if ((_strong || _page) && s.pressed)
        p.setOpacity(0.85);
    // Under the bevelled chrome a pill with neither look gets here, such as the error callout's
    // "Try again", and draws its bevel itself.
    const bool bevel = kit::settings_kit::bevel(*t);
    auto [fill, ink] = inks(s.hovered || s.pressed);
    if (bevel) {
        const brisomar::DialupColors d = brisomar::DialupColors::of(*t);
        p.setBrush(d.chrome);
        // Light all round first, then shadow over the bottom and right edges. Pressed, the first
        // outline is shadow too, so no light edge is left.
        p.setPen(QPen(s.pressed ? d.bevelShadow : d.bevelHi, 1));
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(QPen(d.bevelShadow, 1));
        p.drawLine(r.bottomLeft() + QPointF(1, -0.5), r.bottomRight() - QPointF(0.5, 0.5));
        p.drawLine(r.topRight() + QPointF(-0.5, 1), r.bottomRight() - QPointF(0.5, 0.5));
        ink = d.onChrome;
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool wide = _strong || _page;
    const double side = wide ? t->space(3) + 2 : t->space(3);
    const double icon = wide ? 16 : 15;
    const double gap = wide ? t->space(2) : t->space(1) + 2;
    // Given less room than it asked for, the label is cut with an ellipsis.
    const QFontMetricsF metrics(font(*t));
    const QString shown = metrics.elidedText(_label, Qt::ElideRight, std::max(0.0, r.width() - 2 * side - icon - gap));
    const double tw = metrics.horizontalAdvance(shown);
    // Right to left the icon stands at the right and the label ends a gap before it: in 120 px
    // with side 12, icon 15 and gap 6, the icon starts at 93 and the label ends at 87.
    const double start = rtl ? r.width() - side - icon : side;
    p.save();
    p.translate(start, (r.height() - icon) / 2);
    brisomar::planAppIcon(_icon, wide || bevel ? ink : t->color(QStringLiteral("app-ink-2")), 2, true, false, false)
        .painter.paint(p, QSizeF(icon, icon));
    p.restore();
    p.setFont(font(*t));
    p.setPen(ink);
    const double tx = rtl ? start - gap - tw : start + icon + gap;
    // The extra pixel keeps a rounded text width from clipping the last letter.
    p.drawText(QRectF(tx, 0, tw + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (s.focused)
        brisomar::paintFocusRing(p, r, bevel ? 0 : r.height() / 2, -3, 2, brisomar::focusRingColorAt(this));
}

namespace files_icons {
// Const objects are local to their source file unless declared extern first; the header's
// declaration is what lets other files link to these two.
const stelvane::icons::LucideIcon folderPlus{u"folder-plus", u"M128,80H32V56a8,8,0,0,1,8-8H92.69a8,8,0,0,1,5.65,2.34Z", u"M216,72H131.31L104,44.69A15.86,15.86,0,0,0,92.69,40H40A16,16,0,0,0,24,56V200.62A15.4,15.4,0,0,0,39.38,216H216.89A15.13,15.13,0,0,0,232,200.89V88A16,16,0,0,0,216,72ZM92.69,56l16,16H40V56ZM216,200H40V88H216ZM168,144a8,8,0,0,1-8,8H136v24a8,8,0,0,1-16,0V152H96a8,8,0,0,1,0-16h24V112a8,8,0,0,1,16,0v24h24A8,8,0,0,1,168,144Z"};
const stelvane::icons::LucideIcon folderInput{u"folder-input", u"M128,80H32V56a8,8,0,0,1,8-8H92.69a8,8,0,0,1,5.65,2.34Z", u"M216,72H131.31L104,44.69A15.86,15.86,0,0,0,92.69,40H40A16,16,0,0,0,24,56V200.62A15.4,15.4,0,0,0,39.38,216H216.89A15.13,15.13,0,0,0,232,200.89V88A16,16,0,0,0,216,72ZM92.69,56l16,16H40V56ZM216,200H40V88H216ZM165.66,138.34l-24-24a8,8,0,0,0-11.32,11.32L140.69,136H96a8,8,0,0,0,0,16h44.69l-10.35,10.34a8,8,0,0,0,11.32,11.32l24-24A8,8,0,0,0,165.66,138.34Z"};
} // namespace files_icons

} // namespace quorvel
