/*
 * Draws the console's small widgets from the theme tokens in force: text, chips, icon discs,
 * buttons and notes. Sizes and colours are worked out inside tokenGuard when a widget restyles, is
 * measured or paints, and a missing theme is allowed for, so a widget can be built first and take
 * its look later. Events for tokens, scope, direction or showing start that work again. Colours
 * handed in by callers pass through adminInk on their way to the screen, and sizes follow the text
 * scaler.
 */
#include "stelvane_admin/admin_pieces.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/oklch.h"
#include "brisomar/src/tokens/tabular_run.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/app_scope.h"
#include "quorvel_screens/kit/page_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace stelvane::admin {

using brisomar::BrisomarTheme;
using brisomar::Tokens;
using brisomar::TokensPtr;

namespace {

double fontSizeOf(const Tokens &t, const QString &name) {
    return t.fontSize(name);
}

// Multiplies the alpha the colour already has: a colour at 0.5 drawn with 0.4 ends up at 0.2.
QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

void paintIcon(QPainter &p, const QWidget *at, const LucideIcon &icon, const QColor &color, double stroke,
               const QRectF &box) {
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, color, stroke, true, brisomar::pixelLookAt(at),
                                                             at->layoutDirection() == Qt::RightToLeft);
    p.save();
    p.translate(box.topLeft());
    // Shifting by the width and then flipping keeps the icon inside its box: in a box 14 wide, a
    // point at 3 lands on 11.
    if (plan.mirrored) {
        p.translate(box.width(), 0);
        p.scale(-1, 1);
    }
    plan.painter.paint(p, box.size());
    p.restore();
}

// The label font of the chip.
brisomar::TextStyle chipStyle(const Tokens &t, const QColor &color, const quorvel::TextScaler &scaler) {
    brisomar::TextOptions o;
    o.color = color;
    o.height = 1.3;
    o.mono = true;
    o.tracking = 0.6;
    o.weight = QStringLiteral("semibold");
    // The 0.9 is applied before the scaler: a token size of 10 gives 9 at normal text size.
    return t.textAt(scaler.scale(0.9 * fontSizeOf(t, QStringLiteral("xs"))), o);
}

QFont buttonFont(const Tokens &t, const quorvel::TextScaler &scaler) {
    brisomar::TextOptions o;
    o.weight = QStringLiteral("semibold");
    return t.textAt(scaler.scale(fontSizeOf(t, QStringLiteral("sm"))), o).font();
}

// A button's icon: 14, grown with larger text.
double buttonIconSide(const QWidget *w) {
    // A factor of 1.5 gives 21, while 0.8 still gives 14. Measuring and painting both take the
    // side from here, so they agree.
    return std::round(14 * std::max(1.0, quorvel::TextScaler::of(w).textScaleFactor()));
}

} // namespace

QColor adminInk(const Tokens &t, const QColor &color) {
    // Dark grounds keep the colour exactly as given.
    if (t.color(QStringLiteral("brisomar-bg")).lightnessF() < 0.5)
        return color;
    // The same hue and chroma at a lightness that reads on a light ground.
    brisomar::Oklch ink = brisomar::Oklch::fromColor(color);
    // Lightness is only ever lowered: 0.7 becomes 0.55, while 0.4 stays.
    ink.l = std::min(ink.l, 0.55);
    return ink.toColor();
}

// Show is included because a widget may be built before it can find a theme. A scope change is
// not, so the widgets that depend on text scale test for it beside this call.
bool isRestyleEvent(const QEvent *e) {
    return e->type() == QEvent::Show || e->type() == brisomar::TokensChangedEvent::eventType() ||
           e->type() == QEvent::LayoutDirectionChange;
}

brisomar::TextStyle adminCaption(const Tokens &t, std::optional<QColor> color) {
    brisomar::TextOptions o;
    // A caller's colour is adjusted to the ground; the token colour is used as it is.
    o.color = color ? adminInk(t, *color) : t.color(QStringLiteral("app-ink-3"));
    o.height = 1.3;
    o.tracking = 1.1;
    o.mono = true;
    o.weight = QStringLiteral("semibold");
    return t.textAt(fontSizeOf(t, QStringLiteral("xs")), o);
}

brisomar::TextStyle adminFigures(const Tokens &t, std::optional<QColor> color, const QString &size,
                                 const QString &weight) {
    brisomar::TextStyle s = quorvel::kit::pageText(t, fontSizeOf(t, size), color, 1.25, false, 0, weight);
    // Clearing the colour leaves the choice to whoever draws the style; AdminText then uses the
    // theme's text colour.
    if (!color)
        s.color.reset(); // the surrounding ink
    QStringList features = s.features.value_or(QStringList());
    // The feature is added once at most. AdminText::restyle looks for this same name to decide
    // whether the line is drawn as a tabular run.
    if (!features.contains(QStringLiteral("tnum")))
        features << QStringLiteral("tnum");
    s.features = features;
    return s;
}

// AdminText

AdminText::AdminText(const QString &text, Style style, int maxLines, bool ellipsis, QWidget *parent)
    : stelvane::view::Text(parent), _styleFn(std::move(style)), _maxLines(maxLines), _ellipsis(ellipsis) {
    setText(text);
    restyle();
}

void AdminText::setStyleFn(Style style) {
    _styleFn = std::move(style);
    restyle();
}

void AdminText::setOwnDirection(std::optional<Qt::LayoutDirection> direction) {
    _direction = direction;
    restyle();
}

// Builds the whole style anew each time, so nothing of an earlier theme lingers. Without a theme
// or a style function just the line settings are passed on, and tabular drawing is off.
void AdminText::restyle() {
    brisomar::tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(this);
        stelvane::view::TextStyle v;
        v.maxLines = _maxLines;
        v.ellipsis = _ellipsis;
        v.wrap = _maxLines != 1;
        v.direction = _direction;
        _wantsTabular = false;
        if (t && _styleFn) {
            brisomar::TextStyle s = _styleFn(*t);
            _wantsTabular = s.features && s.features->contains(QStringLiteral("tnum"));
            const quorvel::TextScaler scaler = quorvel::TextScaler::of(this);
            // Scaling must come before the font and the line height are taken, as both use the
            // scaled size: size 10 with height 1.3, under a scaler that doubles, gives a font of
            // 20 and lines of 26.
            if (s.fontSize)
                s.fontSize = scaler.scale(*s.fontSize);
            v.font = s.font();
            // Without an ink of its own the text takes the look's, never the
            // application palette, which the client's window sets to its own.
            v.color = s.color ? *s.color : t->color(QStringLiteral("brisomar-text"));
            if (s.height && s.fontSize)
                v.lineHeight = *s.height * *s.fontSize;
        }
        setStyle(v);
    });
}

bool AdminText::event(QEvent *e) {
    if (isRestyleEvent(e) || e->type() == stelvane::view::ScopeChangedEvent::eventType())
        restyle();
    return stelvane::view::Text::event(e);
}

// One shaped run, kept with the text and font it was made from so that a change in either can be
// noticed.
struct AdminText::Figures {
    QString text;
    QFont font;
    brisomar::TabularRun run;
};

const AdminText::Figures *AdminText::figures() const {
    // One line only: wrapped text keeps the plain layout.
    if (!_wantsTabular || _maxLines != 1 || text().isEmpty() || text().contains(QLatin1Char('\n')))
        return nullptr;
    // Measuring and painting both come through here, so the run is made again only when text or
    // font differs; a new colour or width reuses it. A rebuild replaces the object, so a pointer
    // from an earlier call must not be kept.
    if (!_figures || _figures->text != text() || _figures->font != style().font)
        _figures = std::make_shared<Figures>(Figures{text(), style().font, brisomar::tabularRun(style().font, text())});
    // A run that could not be made gives null, and the callers fall back to the plain layout.
    return _figures->run.ok ? _figures.get() : nullptr;
}

bool AdminText::tabular() const { return figures() != nullptr; }

QSize AdminText::sizeHint() const {
    const QSize plain = stelvane::view::Text::sizeHint();
    // Rounded up so that a widget given its hint has room for the whole run. The height stays that
    // of the plain line, which keeps both ways of drawing equally tall.
    if (const Figures *f = figures())
        return QSize(int(std::ceil(f->run.width)), plain.height());
    return plain;
}

void AdminText::paintEvent(QPaintEvent *e) {
    // The half pixel of slack lets a run of 60.4 still be drawn in a width of 60.
    const Figures *f = figures();
    // Too narrow for the whole run: the plain line, cut as it is cut.
    if (!f || f->run.width > width() + 0.5) {
        stelvane::view::Text::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setPen(style().color.isValid() ? style().color : palette().color(QPalette::WindowText));
    // Resolves leading and trailing alignment into left and right for the layout direction, so the
    // tests below need no case for right-to-left. A run of 60 in a width of 100 starts at 40 when
    // right-aligned, at 20 when centred and otherwise at 0.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), style().alignment);
    double x = 0;
    if (align & Qt::AlignRight)
        x = width() - f->run.width;
    else if (align & Qt::AlignHCenter)
        x = (width() - f->run.width) / 2;
    p.drawGlyphRun(QPointF(x, baseline()), f->run.glyphs);
}

// AdminChip

AdminChip::AdminChip(const QString &text, QColor color, QWidget *parent)
    : QWidget(parent), _text(text), _color(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks go to whatever lies beneath the chip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(shownText());
}

QSize AdminChip::sizeHint() const {
    // The size reported while there is no theme to measure with.
    QSize s(24, 14);
    brisomar::tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(const_cast<AdminChip *>(this));
        if (!t)
            return;
        const brisomar::TextStyle st = chipStyle(*t, _color, quorvel::TextScaler::of(this));
        const QFontMetricsF m(st.font());
        // With a space of 4 the padding is 6 on each side, so text 30 wide makes a chip of 42. A
        // font size of 10 gives a line of 13 and a height of 15. The colour passed to chipStyle
        // has no effect on this.
        const double padX = t->space(1) + 2;
        const double line = st.height.value_or(1.3) * st.fontSize.value_or(10);
        s = QSize(int(std::ceil(m.horizontalAdvance(shownText()) + 2 * padX)), int(std::ceil(line + 2)));
    });
    return s;
}

bool AdminChip::event(QEvent *e) {
    if (isRestyleEvent(e) || e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        // The chip stores no measurements, so asking the layout to read the hint again and
        // repainting is all a change needs.
        updateGeometry();
        update();
    }
    return QWidget::event(e);
}

void AdminChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    brisomar::tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const double hair = t->len(QStringLiteral("brisomar-hairline"));
        const QRectF box = QRectF(rect());
        const QColor ink = adminInk(*t, _color);
        p.fillRect(box, withAlpha(ink, 0.07));
        p.setPen(QPen(withAlpha(ink, 0.4), hair));
        p.setBrush(Qt::NoBrush);
        // A pen straddles its path; pulling the rectangle in by half the line's width keeps the
        // whole stroke inside the widget.
        p.drawRect(box.adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2));
        const brisomar::TextStyle st = chipStyle(*t, ink, quorvel::TextScaler::of(this));
        p.setFont(st.font());
        p.setPen(ink);
        // Fixes the painter's direction whatever the surrounding layout uses.
        p.setLayoutDirection(Qt::LeftToRight);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, shownText());
    });
}

// AdminDisc

AdminDisc::AdminDisc(const LucideIcon &icon, QColor color, double size, std::optional<double> iconSize,
                     QWidget *parent)
    : QWidget(parent), _icon(icon), _color(color), _size(size), _iconSize(iconSize) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize AdminDisc::sizeHint() const { return QSize(int(std::ceil(shownSide())), int(std::ceil(shownSide()))); }

bool AdminDisc::event(QEvent *e) {
    // The text scale depends on where the disc sits, so moving it to another parent or scope means
    // reading the scale again.
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show || e->type() == QEvent::ParentChange ||
        e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        const double scale = std::max(1.0, quorvel::TextScaler::of(this).textScaleFactor());
        // The fixed size is touched only when the scale really differs, which spares the layout a
        // pass on every show.
        if (scale != _scale) {
            _scale = scale;
            setFixedSize(sizeHint());
            update();
        }
    }
    return QWidget::event(e);
}

void AdminDisc::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    brisomar::tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(this);
        // Unlike the chip, the disc still paints without a theme, with a line of 1 and the colour
        // as given.
        const double hair = t ? t->len(QStringLiteral("brisomar-hairline")) : 1;
        const double size = shownSide();
        const QRectF box(0, 0, size, size);
        const QColor ink = t ? adminInk(*t, _color) : _color;
        p.fillRect(box, withAlpha(ink, 0.08));
        p.setPen(QPen(withAlpha(ink, 0.45), hair));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2));
        const double side = iconSide() * _scale;
        // Centres the icon: a side of 14 in a disc of 28 starts at 7 both ways.
        paintIcon(p, this, _icon, ink, 2, QRectF((size - side) / 2, (size - side) / 2, side, side));
    });
}

// Tooltipish

Tooltipish::Tooltipish(const QString &label, QWidget *child, QWidget *parent) : QWidget(parent), _child(child) {
    // The child must not be null, and adding it to the layout makes this widget its parent.
    // Wrapper and child both carry the label as accessible name, so it is found on either.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    setAccessibleName(label);
    child->setAccessibleName(label);
}

// AdminButton

AdminButton::AdminButton(AdminButtonSpec shape, QWidget *parent) : QWidget(parent), _spec(std::move(shape)) {
    if (!_spec.key.isEmpty())
        setObjectName(_spec.key);
    _press = new brisomar::BrisomarPressable;
    _press->setHaptic(brisomar::HapticKind::light);
    _press->setSemanticLabel(_spec.label);
    _press->setOnTap(_spec.action);
    // The pressable handles input and state while paintBox does the drawing, so the look stays in
    // this class.
    _press->setPainter([this](QPainter &p, const QRectF &r, const brisomar::PressState &s) { paintBox(p, r, s); });
    _ring = new brisomar::BrisomarFocusRing(_press, 2, 2);
    _ring->setRadius(0);
    // The ring follows the pressable's focus alone; hovering doesn't show it.
    connect(_press, &brisomar::BrisomarPressable::pressStateChanged, this,
            [this](brisomar::PressState s) { _ring->setVisibleRing(s.focused); });
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_ring);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Comes last because restyle uses both the pressable and the ring.
    restyle();
}

// The action takes no part in the button's size, so a repaint will do and restyle isn't needed.
// The copy in the spec and the one in the pressable are kept the same.
void AdminButton::setAction(std::function<void()> action) {
    _spec.action = std::move(action);
    _press->setOnTap(_spec.action);
    _press->update();
}

void AdminButton::setLabel(const QString &label) {
    if (_spec.label == label)
        return;
    // The width is measured from the spec's label, so it has to be stored before restyle runs.
    _spec.label = label;
    _press->setSemanticLabel(label);
    restyle();
}

bool AdminButton::enabledForTaps() const { return _press->enabledForTaps(); }

// The spec's own colour wins, adjusted to the ground. Without one, a filled button takes the
// accent and an outlined one the ink. White is left only when there is neither a colour nor a
// theme.
QColor AdminButton::colorNow() const {
    QColor c = _spec.color.value_or(QColor(Qt::white));
    brisomar::tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(const_cast<AdminButton *>(this)))
            c = _spec.color ? adminInk(*t, *_spec.color)
                            : t->color(_spec.filled ? QStringLiteral("brisomar-accent-solid") : QStringLiteral("app-ink"));
    });
    return c;
}

bool AdminButton::event(QEvent *e) {
    if (isRestyleEvent(e) || e->type() == stelvane::view::ScopeChangedEvent::eventType())
        restyle();
    return QWidget::event(e);
}

void AdminButton::restyle() {
    brisomar::tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const QFont f = buttonFont(*t, quorvel::TextScaler::of(this));
        // Taller than a small control only when larger text needs it.
        const double h = std::max(t->len(QStringLiteral("brisomar-control-height-sm")),
                                  std::ceil(QFontMetricsF(f).height() + 2 * t->space(1)));
        const double textW = QFontMetricsF(f).horizontalAdvance(_spec.label);
        // Icon plus gap, which must match the gap paintBox uses: 14 with a space of 8 gives 20.
        // Without an icon both fall away.
        const double iconW = _spec.icon ? buttonIconSide(this) + t->space(2) - 2 : 0;
        // With side padding of 12, an icon part of 20 and a label of 50, the button is 94 wide.
        _press->setPreferredSize(QSize(int(std::ceil(2 * t->space(3) + iconW + textW)), int(std::ceil(h))));
        _press->setFixedSize(_press->sizeHint());
    });
    // These run even when no theme was found, and go from the inner widget outwards so the outer
    // layouts see the new size.
    _press->update();
    _ring->updateGeometry();
    updateGeometry();
}

void AdminButton::paintBox(QPainter &p, const QRectF &r, const brisomar::PressState &s) {
    brisomar::tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        // Applies to everything drawn below, so box, icon and label fade together.
        p.setOpacity(drawnOpacity());
        const QColor color = colorNow();
        const QColor contrast = t->color(QStringLiteral("brisomar-accent-contrast"));
        const double hair = t->len(QStringLiteral("brisomar-hairline"));
        if (_spec.filled) {
            p.fillRect(r, color);
            // A thin white veil, 34 of 255 or about 13 per cent, lightens the filled box under the
            // pointer; an outlined button gets a tint of its own colour instead.
            if (s.hovered)
                p.fillRect(r, QColor(255, 255, 255, 0x22));
        } else if (s.hovered) {
            p.fillRect(r, withAlpha(color, 0.1));
        }
        p.setPen(QPen(_spec.filled ? color : withAlpha(color, 0.4), hair));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2));
        const QColor ink = _spec.filled ? contrast : color;
        const QFont f = buttonFont(*t, quorvel::TextScaler::of(this));
        const QFontMetricsF m(f);
        const double gap = t->space(2) - 2;
        const double icon = buttonIconSide(this);
        const double contentW = (_spec.icon ? icon + gap : 0) + m.horizontalAdvance(_spec.label);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        double x = r.left() + (r.width() - contentW) / 2;
        // In a button 94 wide with content of 70, x is 12. Left to right puts the icon at 12 and
        // the text at 32; right to left puts the text at 12 and the icon at 68.
        double iconX = rtl ? x + contentW - icon : x;
        double textX = rtl ? x : x + (_spec.icon ? icon + gap : 0);
        if (_spec.icon)
            paintIcon(p, this, *_spec.icon, ink, 2, QRectF(iconX, r.center().y() - icon / 2, icon, icon));
        p.setFont(f);
        p.setPen(ink);
        // The extra pixel of width keeps rounding from cutting off the end of the label.
        p.drawText(QRectF(textX, r.top(), m.horizontalAdvance(_spec.label) + 1, r.height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, _spec.label);
    });
}

// AdminNote

AdminNote::AdminNote(const QString &text, std::optional<LucideIcon> icon, std::optional<QColor> iconColor,
                     QWidget *parent)
    : QWidget(parent), _iconColor(iconColor) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (icon) {
        auto *glyph = new brisomar::AppIcon(*icon, 13);
        glyph->setStrokeWidth(2);
        glyph->setFixedSize(13, 13);
        _icon = glyph;
        auto *holder = new QVBoxLayout;
        holder->setContentsMargins(0, 1, 0, 0); // moved down by 1
        holder->addWidget(glyph);
        holder->addStretch();
        row->addLayout(holder);
        // The gap is a widget because its width comes from a token and is set in restyle. It
        // exists only beside an icon, hence the null test there.
        _iconSpace = new QWidget;
        row->addWidget(_iconSpace);
    }
    // AdminText calls this function again whenever it restyles, so the note itself looks after the
    // icon and the gap only.
    _text = new AdminText(text, [](const Tokens &t) {
        return quorvel::kit::pageText(t, fontSizeOf(t, QStringLiteral("xs")), t.color(QStringLiteral("app-ink-3")),
                                      1.45);
    });
    // The text takes all the spare width and stays at the top, level with the icon when it wraps.
    row->addWidget(_text, 1, Qt::AlignTop);
    restyle();
}

bool AdminNote::event(QEvent *e) {
    if (isRestyleEvent(e) || e->type() == stelvane::view::ScopeChangedEvent::eventType())
        restyle();
    return QWidget::event(e);
}

void AdminNote::restyle() {
    brisomar::tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        if (_iconSpace)
            _iconSpace->setFixedWidth(int(std::round(t->space(2))));
        // Null when the note was made without an icon, which skips the whole block.
        if (auto *glyph = qobject_cast<brisomar::AppIcon *>(_icon)) {
            glyph->setColor(_iconColor ? adminInk(*t, *_iconColor) : t->color(QStringLiteral("app-ink-3")));
            // The icon grows with the text beside it.
            const double side = quorvel::TextScaler::of(this).scale(13);
            // The icon keeps its exact size while its box is rounded up: a side of 19.5 gets a box
            // of 20, so no edge is cut.
            glyph->setIconSize(side);
            glyph->setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
        }
    });
}

} // namespace stelvane::admin
