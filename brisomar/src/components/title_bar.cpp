/*
 * Draws a window's title bar from tokens: a coloured strip with an optional mark, a title that is
 * either plain labels or a pressable, and a row of buttons that may end in a close button. The
 * constructors build the widgets and layouts without reading a token; sizes, fonts and inks are
 * set when a widget is shown or hears that the tokens changed. Painting reads the tokens again,
 * tries a chrome sprite for the strip and the close button first, and draws the plain bevel or
 * fade when there is none. The bar's list of buttons drives its height, its margin and the place
 * of the fade.
 */
#include "brisomar/src/components/title_bar.h"
#include "brisomar/src/components/chrome_sprites.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/semantics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace brisomar {

namespace {

// On desktop: the root's "platform" attribute is "desktop".
bool desktopOf(const Tokens &t) {
    // A root without the attribute counts as desktop; another value than "desktop" gives the
    // larger touch sizes used throughout below.
    return t.rootTokens()->attrs().value(QStringLiteral("platform"), QStringLiteral("desktop")) ==
           QLatin1String("desktop");
}

// The two moments at which tokens are read anew: when the widget is shown, and when the theme
// around it changes.
bool styleEvent(QEvent *e) {
    return e->type() == QEvent::Show || e->type() == TokensChangedEvent::eventType();
}

// The ink goes into the palette as well as the text options, because a QLabel paints its text in
// the palette's WindowText colour and a font carries no colour.
void inkLabel(QLabel *l, const Tokens &t, double size, const QString &weight, const QColor &ink) {
    TextOptions o;
    o.color = ink;
    o.weight = weight;
    l->setFont(t.textAt(size, o).font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ink);
    l->setPalette(pal);
}

// One line cut with an ellipsis; a heading is heard as one by its whole
// text (said before the text is set, which already speaks to readers).
class OneLine : public QLabel {
public:
    explicit OneLine(const QString &text, bool heading = false) : _full(text) {
        if (heading) {
            stelvane::view::Semantics said;
            said.label = text;
            said.role = QAccessible::Heading;
            stelvane::view::setSemantics(*this, said);
        }
        // Plain text, so that a title holding angle brackets is shown as typed instead of being
        // taken for markup.
        setTextFormat(Qt::PlainText);
        // Ignored across: the row may make the label narrower than its text, which is what gives
        // the ellipsis something to do. With a preferred width a long title would push against the
        // buttons.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QLabel::resizeEvent(e);
        // Cut from the full text each time, not from what is shown, so a bar that grows wider gets
        // its lost letters back.
        setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
    }

private:
    QString _full;
};

} // namespace

// ---- band

DialupBand::DialupBand(QWidget *child, QWidget *parent) : BrisomarScope({QStringLiteral("dialup-band")}, {}, parent) {
    setObjectName(QStringLiteral("dialup-band"));
    if (child)
        setContent(child);
}

// ---- close button

TitleBarButton::TitleBarButton(const QString &label, std::function<void()> onPress, QWidget *parent)
    : QWidget(parent), _enabled(bool(onPress)) {
    _press = new BrisomarPressable(this);
    _press->setSemanticLabel(label);
    _press->setHaptic(HapticKind::light);
    _press->setButton(true);
    // Moved from here, after the initialiser list has already read from it whether there is a
    // handler.
    _press->setOnTap(std::move(onPress));
    // The pressable draws nothing; the bevel and symbol are painted here.
    connect(_press, &BrisomarPressable::pressStateChanged, this, qOverload<>(&QWidget::update));
}

// Without a handler the button doesn't look pressed, even while the pressable reports a press.
bool TitleBarButton::down() const { return _enabled && _press->pressState().pressed; }

bool TitleBarButton::event(QEvent *e) {
    // restyle() may itself resize the button and so come back here once more; the second pass sets
    // the same size, which raises no further resize, and the loop ends.
    if (styleEvent(e) || e->type() == QEvent::Resize)
        restyle();
    return QWidget::event(e);
}

void TitleBarButton::restyle() {
    const TokensPtr t = BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const bool desk = desktopOf(*t);
    const int box = desk ? 24 : 44;
    const double g = desk ? 16 : 22;
    setFixedSize(box, box);
    _press->setGeometry(rect());
    // The bevel is a little wider than high and centred in the box. On desktop 18 x 16 in 24
    // leaves 3 at the sides and 4 above and below; on touch 26 x 22 in 44 leaves 9 and 11.
    const double bw = desk ? g + 2 : g + 4;
    _bevel = QRectF((box - bw) / 2, (box - g) / 2, bw, g).toRect();
    update();
}

void TitleBarButton::paintEvent(QPaintEvent *) {
    const TokensPtr t = BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const DialupColors c = DialupColors::of(*t);
    QPainter p(this);
    const bool isDown = down();
    // A pack's close button is the whole button, its cross included.
    const PressState state = _press->pressState();
    // A sprite that was painted replaces bevel and cross; the hovered one is asked for just when
    // the button has a handler.
    if (!paintChromeSprite(p, *t, this, state.hovered && _enabled ? ChromePart::closeHovered : ChromePart::close,
                           QRectF(rect()))) {
        const double ring = bevel::ringOf(devicePixelRatioF());
        bevel::paint(p, _bevel, c, isDown ? BevelStyle::pressed : BevelStyle::raised, c.chrome, ring, 2);
        // The cross gets the room inside two ring widths, and moves one pixel right and down with
        // the pressed bevel.
        QRectF space = _bevel.adjusted(2 * ring, 2 * ring, -2 * ring, -2 * ring);
        if (isDown)
            space.translate(1, 1);
        paintClose(p, space, _enabled ? c.titlebarClose : c.ink4);
    }
    // The keyboard's focus: a ring round the bevel in the bar's ink, which
    // stands out of both ends of the bar's fade.
    if (state.focused)
        paintFocusRing(p, QRectF(_bevel), 0, 1, 2, c.titlebarInk);
}

double TitleBarButton::strokeOf(QSizeF space) {
    // With a ring of 1 the desktop bevel leaves 14 x 12, so the stroke is 0.16 * 12 = 1.92; the
    // touch bevel leaves 22 x 18 and gives 2.88. The limits keep very small or large crosses
    // legible.
    return std::clamp(0.16 * std::min(space.width(), space.height()), 1.5, 3.0);
}

void TitleBarButton::paintClose(QPainter &p, const QRectF &space, const QColor &ink) {
    const double side = std::min(space.width(), space.height());
    // Half the cross's extent: for a side of 12 each stroke runs from -2.88 to 2.88 about the
    // centre, and the square caps add half a stroke width beyond that.
    const double s = 0.24 * side;
    const QPointF c = space.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, strokeOf(space.size()), Qt::SolidLine, Qt::SquareCap));
    p.drawLine(c + QPointF(-s, -s), c + QPointF(s, s));
    p.drawLine(c + QPointF(s, -s), c + QPointF(-s, s));
    p.restore();
}

// ---- pressable title

PressTitle::PressTitle(const QString &title, const QString &subtitle, std::function<void()> onPress, QWidget *parent)
    : QWidget(parent) {
    _press = new BrisomarPressable(this);
    // The labels may be cut with an ellipsis, so the whole of both lines is given to screen
    // readers here.
    _press->setSemanticLabel(subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle);
    _press->setHaptic(HapticKind::light);
    _press->setButton(true);
    _press->setFocusable(true);
    _press->setOnTap(std::move(onPress));
    // The keyboard's focus: a ring just inside the title, in the bar's ink.
    _press->setPainter([this](QPainter &p, const QRectF &r, const PressState &s) {
        if (!s.focused)
            return;
        if (const TokensPtr t = BrisomarTheme::maybeOf(this))
            paintFocusRing(p, r, 0, -2, 2, DialupColors::of(*t).titlebarInk);
    });
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _title = new OneLine(title);
    // The labels lie over the pressable; letting the mouse through them makes the whole title one
    // target.
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(_title);
    if (!subtitle.isEmpty()) {
        _subtitle = new OneLine(subtitle);
        _subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(_subtitle);
    }
    _press->lower();
}

bool PressTitle::event(QEvent *e) {
    // The pressable is not in the layout, so it has to be stretched over the title by hand.
    if (e->type() == QEvent::Resize)
        _press->setGeometry(rect());
    if (styleEvent(e))
        if (const TokensPtr t = BrisomarTheme::maybeOf(this)) {
            const bool desk = desktopOf(*t);
            const QColor ink = DialupColors::of(*t).titlebarInk;
            inkLabel(_title, *t, desk ? 14 : 16, QStringLiteral("bold"), ink);
            if (_subtitle)
                inkLabel(_subtitle, *t, desk ? 12 : 14, QStringLiteral("regular"), ink);
        }
    return QWidget::event(e);
}

// ---- bar

double TitleBar::heightOf(const Tokens &t, bool withClose) {
    // On touch, a bar with buttons is as high as the 44 pixel close button; without them 40 is
    // enough.
    if (desktopOf(t))
        return 28;
    return withClose ? 44 : 40;
}

double TitleBar::stopOf(double w, int n, bool desktop) {
    // Written as a negated test so that NaN is caught along with zero and negative widths; 1 means
    // that no part of the bar fades.
    if (!(w > 0) || std::isinf(w))
        return 1;
    // The colour holds until 8 pixels before the buttons. A 400 wide desktop bar with one button
    // gives (400 - 24 - 8) / 400 = 0.92; with two touch buttons it is 0.76. A bar too narrow for
    // its buttons gives 0 and fades from its start.
    return std::clamp((w - n * (desktop ? 24 : 44) - 8) / w, 0.0, 1.0);
}

TitleBar::TitleBar(TitleBarParts parts, QWidget *parent) : QWidget(parent), _parts(std::move(parts)) {
    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);
    if (_parts.mark) {
        row->addWidget(_parts.mark, 0, Qt::AlignVCenter);
        row->addSpacing(4);
    }
    auto band = [](QWidget *w) { return new DialupBand(w); };
    // A pressable title takes the place of both labels, so _title and _subtitle stay null and
    // restyle() has to test for them.
    if (_parts.pressTitle) {
        row->addWidget(band(_parts.pressTitle), 1);
    } else {
        auto *col = new QVBoxLayout;
        col->setSpacing(0);
        _title = new OneLine(_parts.title, true);
        col->addWidget(_title);
        if (!_parts.subtitle.isEmpty()) {
            _subtitle = new OneLine(_parts.subtitle);
            col->addWidget(_subtitle);
        }
        row->addLayout(col, 1);
    }
    for (QWidget *b : _parts.buttons)
        _buttons.append(qobject_cast<TitleBarButton *>(b) ? b : band(b));
    if (_parts.onClose) {
        _close = new TitleBarButton(_parts.closeLabel, _parts.onClose);
        _buttons.append(_close);
    }
    for (QWidget *b : _buttons)
        row->addWidget(b, 0, Qt::AlignVCenter);
}

bool TitleBar::event(QEvent *e) {
    if (styleEvent(e))
        restyle();
    return QWidget::event(e);
}

void TitleBar::restyle() {
    const TokensPtr t = BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const bool desk = desktopOf(*t);
    const DialupColors c = DialupColors::of(*t);
    auto *row = static_cast<QHBoxLayout *>(layout());
    const int tb = _parts.subtitle.isEmpty() ? 0 : 4;
    row->setContentsMargins(desk ? 4 : 8, tb, !_buttons.isEmpty() && desk ? 2 : 0, tb);
    // Item 1 is the gap after the mark, by the order in which the constructor fills the row;
    // putting anything between the two would break this.
    if (_parts.mark)
        if (auto *gap = row->itemAt(1)->spacerItem())
            gap->changeSize(desk ? 4 : 6, 0);
    if (_title)
        inkLabel(_title, *t, desk ? 14 : 16, QStringLiteral("bold"), c.titlebarInk);
    if (_subtitle)
        inkLabel(_subtitle, *t, desk ? 12 : 14, QStringLiteral("regular"), c.titlebarInk);
    // Any button counts here, not just the close button that the parameter is named after.
    setMinimumHeight(int(heightOf(*t, !_buttons.isEmpty())));
    update();
}

void TitleBar::paintEvent(QPaintEvent *) {
    const TokensPtr t = BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const DialupColors c = DialupColors::of(*t);
    QPainter p(this);
    if (paintChromeSprite(p, *t, this, ChromePart::titleStrip, QRectF(rect())))
        return;
    const int n = int(_buttons.size());
    if (n > 0 && c.titlebar != c.titlebarEnd) {
        const double f = stopOf(width(), n, desktopOf(*t));
        // From the title's side to the buttons' side: right to left the
        // buttons stand at the left, and the fade follows them there.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QLinearGradient g(rtl ? width() : 0, 0, rtl ? 0 : width(), 0);
        // Two stops of the same colour keep the bar flat up to f; the change of colour lies wholly
        // between f and the end.
        g.setColorAt(0, c.titlebar);
        g.setColorAt(f, c.titlebar);
        g.setColorAt(1, c.titlebarEnd);
        p.fillRect(rect(), g);
    } else {
        p.fillRect(rect(), c.titlebar);
    }
}

// Takes over the plain mark: it is either handed back or deleted here, so the caller should go on
// with the returned widget alone. The drawn icon sits centred in an 18 pixel box, 1.26 from each
// edge before rounding.
QWidget *titleBarMark(const Tokens &t, const stelvane::icons::LucideIcon &icon, QWidget *plain) {
    if (!bevel::isBevelChrome(t))
        return plain;
    delete plain;
    auto *box = new QWidget;
    box->setFixedSize(18, 18);
    auto *mark = new AppIcon(icon, 15.48, box);
    mark->setStrokeWidth(2);
    mark->setWash(false);
    mark->setColor(DialupColors::of(t).titlebarInk);
    mark->setGeometry(QRectF((18 - 15.48) / 2, (18 - 15.48) / 2, 15.48, 15.48).toRect());
    return box;
}

} // namespace brisomar
