/*
 * Paints square two-tone bevels from filled bands and builds a push button, a one-word send
 * button, an icon tool and a check box on them. The buttons leave input and focus to
 * BrisomarPressable, which hands their painter the current PressState; the check box is a plain
 * widget that paints itself. In RetroButton, contentWidth feeds both sizeHint and bevelRect, and
 * the face, the child's place and the focus ring all start from bevelRect, inside a touch area
 * that may be larger. Colours come from the theme at each paint; without one the painters draw
 * nothing.
 */
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/chrome_sprites.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_icons/src/icon_data.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace brisomar {

namespace lucide = stelvane::icons::lucide;

namespace bevel {

// Logical width of one bevel line at device pixel ratio r: from 2.5 up it is two device pixels (r
// = 3 gives 0.67), below that one logical pixel (two device pixels at r = 2).
double ringOf(double r) { return r >= 2.5 ? 2 / r : 1; }

void paint(QPainter &p, const QRectF &box, const DialupColors &c, BevelStyle style, std::optional<QColor> fill,
           double ring, int rings) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    // No fill means the chrome colour; a fully transparent one leaves what is behind and draws
    // only the rings.
    const QColor face = fill.value_or(c.chrome);
    if (face.alpha() > 0)
        p.fillRect(box, face);
    // Each ring: its top-left and bottom-right colours, outermost first.
    struct Ring {
        QColor topLeft, bottomRight;
    };
    QList<Ring> list;
    // Raised has its light tones at the top left, the other two at the bottom right; sunken and
    // pressed differ only in which dark tone lies outermost.
    if (style == BevelStyle::raised)
        list = {{c.bevelHi, c.bevelDark}, {c.bevelLo, c.bevelShadow}};
    else if (style == BevelStyle::sunken)
        list = {{c.bevelShadow, c.bevelHi}, {c.bevelDark, c.bevelLo}};
    else
        list = {{c.bevelDark, c.bevelHi}, {c.bevelShadow, c.bevelLo}};
    QRectF r = box;
    for (int i = 0; i < rings && i < list.size(); ++i) {
        // A ring needs room inside the ones around it.
        if (r.width() <= 0 || r.height() <= 0)
            break;
        const Ring &g = list[i];
        p.fillRect(QRectF(r.left(), r.top(), r.width(), ring), g.topLeft);
        p.fillRect(QRectF(r.left(), r.top(), ring, r.height()), g.topLeft);
        // Painted after the top-left pair, so the bottom-right colour owns the top-right and
        // bottom-left corners.
        p.fillRect(QRectF(r.left(), r.bottom() - ring, r.width(), ring), g.bottomRight);
        p.fillRect(QRectF(r.right() - ring, r.top(), ring, r.height()), g.bottomRight);
        r = r.adjusted(ring, ring, -ring, -ring);
    }
    p.restore();
}

// Filled as four bands, as the bevel's rings are: a stroked outline would
// bevel its corners, where the chrome's are square.
void paintRing(QPainter &p, const QRectF &box, double offset, double width, const QColor &color) {
    // The band's outer edge. Offset 1 and width 1 grow the box by 2 on each side; offset -1 and
    // width 1 leave it as it is, so the band lies just inside.
    const QRectF o = box.adjusted(-(offset + width), -(offset + width), offset + width, offset + width);
    if (o.width() < 2 * width || o.height() < 2 * width)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(o.left(), o.top(), o.width(), width), color);
    p.fillRect(QRectF(o.left(), o.bottom() - width, o.width(), width), color);
    // The side bands skip the corners already filled, so a translucent colour isn't laid on twice.
    p.fillRect(QRectF(o.left(), o.top() + width, width, o.height() - 2 * width), color);
    p.fillRect(QRectF(o.right() - width, o.top() + width, width, o.height() - 2 * width), color);
    p.restore();
}

void paintToolRing(QPainter &p, const QRectF &box, const QColor &color) {
    // On whole pixels, so its one pixel is one pixel of the ink.
    const QRectF whole(std::round(box.left()), std::round(box.top()), std::round(box.width()), std::round(box.height()));
    paintRing(p, whole, -1, 1, color);
}

} // namespace bevel

namespace {

double ringAt(const QWidget *w) { return bevel::ringOf(w->devicePixelRatioF()); }

} // namespace

RetroButton::RetroButton(QWidget *parent) : BrisomarPressable(parent) {
    setHaptic(HapticKind::light);
    setPainter([this](QPainter &p, const QRectF &r, const PressState &s) { paintButton(p, r, s); });
}

void RetroButton::setOnPressed(std::function<void()> fn) { setOnTap(std::move(fn)); }
void RetroButton::setOnSecondary(std::function<void()> fn) { setOnMenu(std::move(fn)); }
void RetroButton::setLabel(std::optional<QString> label) {
    _label = std::move(label);
    syncLabel();
}
void RetroButton::setDrawnIcon(std::optional<LucideIcon> icon) {
    _icon = std::move(icon);
    updateGeometry();
    update();
}
void RetroButton::setAccessibleLabel(std::optional<QString> label) {
    _accessible = std::move(label);
    syncLabel();
}
void RetroButton::setFramed(bool framed) {
    _framed = framed;
    update();
}
void RetroButton::setBevelSize(double height, double minWidth, QMarginsF inset) {
    _height = height;
    _minWidth = minWidth;
    _inset = inset;
    updateGeometry();
}
void RetroButton::setDown(std::optional<bool> down) {
    _down = down;
    setToggled(down);
    // A null event only places the content again, for its one-pixel shift; the base class's
    // handling is skipped.
    resizeEvent(nullptr);
    update();
}
void RetroButton::setFaceColor(std::optional<QColor> color) {
    _face = color;
    update();
}
void RetroButton::setBold(bool bold) {
    _bold = bold;
    updateGeometry();
    update();
}

void RetroButton::setContent(QWidget *content) {
    // Takes ownership: the old content is deleted and the new one becomes a child. Null just
    // removes it.
    delete _content;
    _content = content;
    if (content) {
        content->setParent(this);
        // Presses must reach the button beneath the content, not the content.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        content->show();
        // The content is the context object, so the connection ends when it is deleted and doesn't
        // pile up across calls.
        connect(this, &BrisomarPressable::pressStateChanged, content, [this] { resizeEvent(nullptr); });
    }
    updateGeometry();
    resizeEvent(nullptr);
}

void RetroButton::resizeEvent(QResizeEvent *e) {
    if (e)
        BrisomarPressable::resizeEvent(e);
    if (!_content)
        return;
    const QSize h = _content->sizeHint();
    // Centred on the bevel, not on the widget, and shifted while down just as paintButton shifts
    // the icon and text.
    QPoint at = bevelRect().center().toPoint() - QPoint(h.width() / 2, h.height() / 2);
    if (isDownNow())
        at += QPoint(1, 1);
    _content->setGeometry(QRect(at, h));
}

void RetroButton::syncLabel() {
    // An accessible label that is set wins even when it is empty; otherwise the drawn label is
    // used.
    setSemanticLabel(_accessible ? *_accessible : _label.value_or(QString()));
    updateGeometry();
    update();
}

bool RetroButton::isDownNow() const {
    const PressState s = pressState();
    // A button set down stays down while disabled; a press does not.
    return (s.pressed && !s.disabled) || _down.value_or(false);
}

bool RetroButton::engraved() const {
    bool dark = false;
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(const_cast<RetroButton *>(this)))
            dark = DialupColors::of(*t).dark;
    });
    return pressState().disabled && !dark;
}

double RetroButton::contentWidth() const {
    double text = 0;
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(const_cast<RetroButton *>(this))) {
            TextOptions o;
            o.weight = _bold ? QStringLiteral("bold") : QStringLiteral("regular");
            const QFontMetricsF fm(t->textAt(15, o).font());
            if (_label)
                text += fm.horizontalAdvance(*_label);
        }
    });
    if (_icon)
        text += 18 + (_label ? 6 : 0);
    if (_content)
        text = _content->sizeHint().width();
    // Two bevel rings on each of two sides. A 50 px label with an icon, side insets of 12 and ring
    // 1 gives 50 + 18 + 6 + 24 + 4 = 102.
    return text + _inset.left() + _inset.right() + 4 * ringAt(this);
}

QSize RetroButton::sizeHint() const {
    const double w = std::max(_minWidth, contentWidth());
    // The touch area is at least 48 x 48 whatever the bevel's size.
    return QSize(int(std::ceil(std::max(48.0, w))), int(std::ceil(std::max(48.0, _height))));
}

QRectF RetroButton::bevelRect() const {
    // A widget wider than its content doesn't stretch the bevel, which stays centred; a narrower
    // one caps it, and the label is then elided.
    const double bw = std::min<double>(width(), std::max(_minWidth, contentWidth()));
    // A bevel 40 high in a 48 px widget starts at y = 4, which leaves room above and below for the
    // focus ring, 2 px outside it.
    return QRectF((width() - bw) / 2, (height() - _height) / 2, bw, _height);
}

void RetroButton::paintButton(QPainter &p, const QRectF &, const PressState &s) {
    const TokensPtr t = BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const DialupColors c = DialupColors::of(*t);
    const double ring = ringAt(this);
    const bool down = isDownNow();
    QRectF face = bevelRect();
    if (_framed) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(face, c.bevelDark);
        p.restore();
        face = face.adjusted(ring, ring, -ring, -ring);
    }
    // The sprite has first say; the drawn bevel, with its face colour, is used only when the call
    // returns false.
    if (!paintChromeSprite(p, *t, this, down ? ChromePart::buttonDown : ChromePart::button, face))
        bevel::paint(p, face, c, down ? BevelStyle::pressed : BevelStyle::raised, _face, ring, 2);

    const QColor ink = s.disabled ? c.ink4 : c.onChrome;
    TextOptions o;
    o.color = ink;
    o.weight = _bold ? QStringLiteral("bold") : QStringLiteral("regular");
    const QFont font = t->textAt(15, o).font();
    const QFontMetricsF fm(font);
    const QRectF room = face.adjusted(_inset.left(), _inset.top(), -_inset.right(), -_inset.bottom());
    // The content widget paints itself, so only the focus ring is left to draw.
    if (_content) {
        if (s.focused)
            bevel::paintRing(p, bevelRect(), 1, 1, c.onChrome);
        return;
    }
    const double iconW = _icon ? 18 : 0;
    const double gap = _icon && _label ? 6 : 0;
    const QString text = _label ? fm.elidedText(*_label, Qt::ElideRight, std::max(0.0, room.width() - iconW - gap))
                                : QString();
    const double w = iconW + gap + (text.isEmpty() ? 0 : fm.horizontalAdvance(text));
    QPointF at(room.center().x() - w / 2, room.center().y());
    if (down)
        at += QPointF(1, 1);
    if (_icon) {
        const AppIconPlan plan = planAppIcon(*_icon, ink, 2, false, pixelLookAt(this), isRightToLeft());
        p.save();
        p.translate(at.x(), at.y() - 9);
        if (plan.mirrored) {
            // Flips the icon within its own 18 px box: the translate makes up for the negative
            // scale, which alone would put it to the left.
            p.translate(18, 0);
            p.scale(-1, 1);
        }
        plan.painter.paint(p, QSizeF(18, 18));
        p.restore();
    }
    if (!text.isEmpty()) {
        p.setFont(font);
        // Centres ascent plus descent on the middle line: ascent 12 and descent 4 put the baseline
        // 4 below it, with text from 8 above to 8 below.
        const QPointF base(at.x() + iconW + gap, at.y() + (fm.ascent() - fm.descent()) / 2);
        // The engraved look: a light copy one pixel down and right, which must come first to lie
        // under the ink. On dark themes only the ink is drawn.
        if (s.disabled && !c.dark) {
            p.setPen(c.bevelHi);
            p.drawText(base + QPointF(1, 1), text);
        }
        p.setPen(ink);
        p.drawText(base, text);
    }
    if (s.focused)
        bevel::paintRing(p, bevelRect(), 1, 1, c.onChrome);
}

DialupSendButton::DialupSendButton(const QString &fullLabel, std::function<void()> onPressed, QWidget *parent)
    : RetroButton(parent) {
    setOnPressed(std::move(onPressed));
    setLabel(wordFor(fullLabel));
    // The button shows one word but carries the full label for accessibility.
    setAccessibleLabel(fullLabel);
    setFramed(true);
    setBevelSize(40, 72, QMarginsF(12, 0, 12, 0));
    setBold(true);
}

QString DialupSendButton::wordFor(const QString &label) {
    // Checked before the split, so Sending also gives Send. Otherwise the first word is used: Save
    // draft gives Save, and Stop stays whole.
    if (label.startsWith(QStringLiteral("Send")))
        return QStringLiteral("Send");
    const qsizetype space = label.indexOf(u' ');
    return space < 0 ? label : label.left(space);
}

DialupTool::DialupTool(const LucideIcon &icon, const QString &label, QWidget *parent)
    : BrisomarPressable(parent), _icon(icon) {
    setHaptic(HapticKind::light);
    setSemanticLabel(label);
    setPreferredSize(QSize(32, 32));
    setPainter([this](QPainter &p, const QRectF &r, const PressState &s) {
        const TokensPtr t = BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const QColor ink = _color.value_or(t->colorOf(QStringLiteral("var(--app-ink)")));
        const bool down = s.pressed && !s.disabled;
        const QRectF box(r.center().x() - _box / 2, r.center().y() - _box / 2, _box, _box);
        // At rest the tool shows no box at all; a press draws just the two rings.
        if (down)
            bevel::paint(p, box, DialupColors::of(*t), BevelStyle::pressed, QColor(Qt::transparent), ringAt(this), 2);
        const AppIconPlan plan = planAppIcon(_icon, ink, 2, true, pixelLookAt(this), isRightToLeft());
        p.save();
        p.setOpacity(s.disabled ? 0.4 : 1);
        p.translate(box.center() - QPointF(_iconSize / 2, _iconSize / 2) + (down ? QPointF(1, 1) : QPointF()));
        if (plan.mirrored) {
            p.translate(_iconSize, 0);
            p.scale(-1, 1);
        }
        plan.painter.paint(p, QSizeF(_iconSize, _iconSize));
        p.restore();
        // Drawn after restore, so the press shift, the mirroring and the icon's opacity don't
        // touch it.
        if (s.focused)
            bevel::paintToolRing(p, box, ink);
    });
}

void DialupTool::setHandler(std::function<void()> fn) { setOnTap(std::move(fn)); }
void DialupTool::setIconSize(double size) {
    _iconSize = size;
    update();
}
void DialupTool::setColor(std::optional<QColor> color) {
    _color = color;
    update();
}
void DialupTool::setBoxSize(double size) {
    _box = size;
    setPreferredSize(QSize(int(std::ceil(size)), int(std::ceil(size))));
}

DialupCheck::DialupCheck(bool value, QWidget *parent) : QWidget(parent), _value(value) {
    installAccessibleFactory();
    setFixedSize(20, 20);
}

void DialupCheck::setValue(bool value) {
    _value = value;
    update();
}

AccessibleFacts DialupCheck::accessibleFacts() const {
    AccessibleFacts s;
    s.role = QAccessible::CheckBox;
    s.name = _label;
    s.checkable = true;
    s.checked = _value;
    return s;
}

void DialupCheck::paintEvent(QPaintEvent *) {
    QPainter p(this);
    tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const DialupColors c = DialupColors::of(*t);
        bevel::paint(p, QRectF(rect()), c, BevelStyle::sunken, c.paper, ringAt(this), 2);
        if (_value) {
            p.setRenderHint(QPainter::Antialiasing, true);
            // Right-to-left is passed as false and plan.mirrored isn't read: the check mark looks
            // the same in both directions.
            const AppIconPlan plan = planAppIcon(lucide::check, c.ink, 3, true, pixelLookAt(this), false);
            // 14 px of icon and 3 px on each side make up the fixed 20; two rings of at most 1 px
            // each stay clear of it.
            p.translate(3, 3);
            plan.painter.paint(p, QSizeF(14, 14));
        }
    });
}

} // namespace brisomar
