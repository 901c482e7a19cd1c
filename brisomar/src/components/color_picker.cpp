/*
 * Edits one colour held as OKLCH, with slider rows, a hex field and swatches that feed the same
 * state and are redrawn from it. A slider row takes no value from the mouse by itself: it reports
 * the value, setColour puts it into _colour, and refresh hands it back through setChannel. Swatch
 * taps and submitted hex text go through setColour too, which records the emitted text before it
 * tells the owner. setValue and setInitial bring colours in from outside without calling the
 * owner's handlers.
 */
#include "brisomar/src/components/color_picker.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/tabular_run.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_base/words.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace brisomar {

namespace {

// Upper end of the chroma slider. A colour may hold more than this: refresh clamps the thumb to it
// but still prints the real chroma.
constexpr double kMaxChroma = 0.37;
const QColor kFallbackInk(0x88, 0x88, 0x88);

// The fallback is overwritten only when a theme is found for the widget, so painting still has a
// colour without one.
QColor tokenColour(QWidget *w, const char *name, QColor fallback = kFallbackInk) {
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(w))
            fallback = t->color(QString::fromLatin1(name));
    });
    return fallback;
}

double space(QWidget *w, int step, double fallback) {
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(w))
            fallback = t->space(step);
    });
    return fallback;
}

// refresh sets fill and then asks for a repaint; fill is a plain field, so writing it alone leaves
// the old colour on screen.
class PreviewSquare : public QWidget {
public:
    explicit PreviewSquare(QWidget *parent) : QWidget(parent) { setFixedSize(40, 40); }
    QColor fill;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        double r = 8;
        tokenGuard([&] {
            if (const TokensPtr t = BrisomarTheme::maybeOf(this))
                r = t->radius(QStringLiteral("md"));
        });
        if (!isEnabled())
            p.setOpacity(0.5);
        p.setPen(QPen(tokenColour(this, "brisomar-border-strong"), 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
};

} // namespace

// Each part is padded to two digits, so a red of 5 gives "05". The fixed upper-case form matters
// because setValue and the swatch painter compare colours as text.
QString hexOf(const QColor &c) {
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString hexOf(const Oklch &colour) { return hexOf(colour.toColor()); }

std::optional<QColor> parseHexColour(const QString &text) {
    QString s = text.trimmed();
    if (s.startsWith(u'#'))
        s.remove(0, 1);
    // Six hex digits exactly: no sign, space or "0x" that the number reader takes.
    if (s.size() != 6 || !std::all_of(s.cbegin(), s.cend(), [](QChar c) { return std::isxdigit(c.unicode()) && c.unicode() < 128; }))
        return std::nullopt;
    bool ok = false;
    const uint n = s.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // For "5B7CFA" the shifts give 0x5B, 0x7C and 0xFA, that is red 91, green 124 and blue 250.
    return QColor(int((n >> 16) & 0xFF), int((n >> 8) & 0xFF), int(n & 0xFF));
}

// Converting to QColor clips and rounds the colour, so reading it back shows how far it moved. Hue
// is left out of the comparison.
bool outOfGamut(const Oklch &c) {
    const Oklch back = Oklch::fromColor(c.toColor());
    return std::abs(back.l - c.l) > 0.01 || std::abs(back.c - c.c) > 0.01;
}

// --- ColorChannel ----------------------------------------------------------

ColorChannel::ColorChannel(QString label, double maximum, ColourAt colourAt, Change change, bool compact,
                           QWidget *parent)
    : QWidget(parent), _label(std::move(label)), _max(maximum), _colourAt(std::move(colourAt)),
      _change(std::move(change)), _compact(compact) {
    installAccessibleFactory();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// Stores what the picker hands down and repaints. It does not call _change, so the round trip from
// slider to picker and back ends here instead of looping.
void ColorChannel::setChannel(double value, QString valueText, ColourAt colourAt) {
    _value = value;
    _text = std::move(valueText);
    _colourAt = std::move(colourAt);
    update();
}

double ColorChannel::headerHeight() const {
    QFont f = font();
    f.setPixelSize(_compact ? 12 : 13);
    return std::ceil(QFontMetricsF(f).height());
}

// The strip's height is also the knob's diameter: 18 + 8 = 26 for a full row, 14 + 8 = 22 for a
// compact one. Painting and hit testing both start from this rectangle.
QRectF ColorChannel::stripRect() const {
    const double thumb = _compact ? 14 : 18;
    const double top = headerHeight() + space(const_cast<ColorChannel *>(this), 1, 4);
    return QRectF(0, top, width(), thumb + 8);
}

// The knob's centre travels from half a knob inside the left edge to half a knob inside the right.
// At 240 wide with a 26 high strip, 214 is usable, so x = 120 gives (120 - 13) / 214 = 0.5, a hue
// of 180; positions beyond either end clamp. The floor of 1 keeps a very narrow strip from
// dividing by zero.
double ColorChannel::valueAt(double x) const {
    const QRectF strip = stripRect();
    const double usable = std::max(1.0, strip.width() - strip.height());
    return std::clamp((x - strip.height() / 2) / usable, 0.0, 1.0) * _max;
}

// Inverse of valueAt, but for the knob's left edge: hue 180 on the same 240 wide strip gives 107,
// which puts the centre at 120. Keep the two formulas in step, or the knob drifts from the
// pointer.
double ColorChannel::thumbX() const {
    const QRectF strip = stripRect();
    const double usable = std::max(1.0, strip.width() - strip.height());
    return _max > 0 ? std::clamp(_value / _max, 0.0, 1.0) * usable : 0;
}

AccessibleFacts ColorChannel::accessibleFacts() const {
    AccessibleFacts s;
    s.role = QAccessible::Slider;
    s.name = stelvane::words::t(_label);
    s.valueText = _text;
    s.value = _value;
    s.minimum = 0;
    s.maximum = _max;
    s.disabled = !isEnabled();
    return s;
}

QSize ColorChannel::sizeHint() const {
    const QRectF strip = stripRect();
    return QSize(240, int(std::ceil(strip.bottom())) + 3); // room for the knob's shadow
}

void ColorChannel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (!isEnabled())
        p.setOpacity(0.5); // the picker is disabled
    QFont f = font();
    f.setPixelSize(_compact ? 12 : 13);
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this)) {
            const QStringList fam = t->families(QStringLiteral("brisomar-font-sans"));
            if (!fam.isEmpty())
                f.setFamilies(fam);
        }
    });
    p.setFont(f);
    const double hh = headerHeight();
    // The label at the start edge, the value at the far end.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment end = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    p.setPen(tokenColour(this, "brisomar-text-muted"));
    p.drawText(QRectF(0, 0, width(), hh), start | Qt::AlignVCenter, stelvane::words::t(_label));
    // The value in tabular figures, keeping its width as it changes.
    p.setPen(tokenColour(this, "brisomar-text-subtle"));
    if (const TabularRun value = tabularRun(f, _text); value.ok) {
        const QFontMetricsF fm(f);
        const double x = rtl ? 0 : width() - value.width;
        // A glyph run is placed by its baseline, so the ascent is added to the top of the
        // vertically centred line.
        p.drawGlyphRun(QPointF(x, (hh - fm.height()) / 2 + fm.ascent()), value.glyphs);
    } else {
        p.drawText(QRectF(0, 0, width(), hh), end | Qt::AlignVCenter, _text);
    }

    const QRectF strip = stripRect();
    const double thumb = strip.height() - 8;
    const QRectF bar(strip.left() + 4, strip.center().y() - thumb / 2, strip.width() - 8, thumb);
    QLinearGradient g(bar.topLeft(), bar.topRight());
    // A gradient blends in RGB between its stops, while the channel runs through OKLCH. Sampling
    // 25 points keeps the strip close to the real colours; for hue that is a stop every 15
    // degrees.
    for (int i = 0; i <= 24; ++i)
        g.setColorAt(i / 24.0, _colourAt(i * _max / 24));
    p.setPen(QPen(tokenColour(this, "brisomar-border"), 1));
    p.setBrush(g);
    p.drawRoundedRect(bar, thumb / 2, thumb / 2);

    const double d = strip.height();
    const QRectF knob(strip.left() + thumbX(), strip.top(), d, d);
    QPainterPath shadow;
    shadow.addEllipse(knob.translated(0, 1));
    // Four stacked discs, each half a pixel larger in radius than the next, make a soft edge:
    // alpha 16 apiece adds up to roughly 64 where they all overlap.
    for (int i = 4; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 64 / 4));
        p.drawEllipse(knob.translated(0, 1).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5));
    }
    // The 3 pixel ring is centred on its path, so the inset of 1.5 keeps it inside the knob's
    // rectangle.
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(_colourAt(_value));
    p.drawEllipse(knob.adjusted(1.5, 1.5, -1.5, -1.5));
}

void ColorChannel::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    _down = true;
    _dragged = false;
    _downPos = e->position();
    // Only reports the value. _value and the knob move when the owner of the callback answers with
    // setChannel.
    _change(valueAt(e->position().x()), false);
}

void ColorChannel::mouseMoveEvent(QMouseEvent *e) {
    if (!_down)
        return;
    _dragged = true;
    _change(valueAt(e->position().x()), false);
}

void ColorChannel::mouseReleaseEvent(QMouseEvent *e) {
    if (!_down || e->button() != Qt::LeftButton)
        return;
    _down = false;
    // After a drag the last value handed back is committed, so a small slip of the pointer on
    // release does not change the colour. A plain click commits the place under the pointer.
    _change(_dragged ? _value : valueAt(e->position().x()), true);
}

// --- BrisomarColorPicker ----------------------------------------------------

BrisomarColorPicker::BrisomarColorPicker(QWidget *parent) : QWidget(parent) {
    _colour = Oklch::fromColor(QColor(0x5B, 0x7C, 0xFA));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const double gap = space(this, 3, 12);
    // The colour functions read _colour when they are called, so each strip is drawn with the
    // current values of the other two channels.
    _channels[0] = new ColorChannel(
        QStringLiteral("Lightness"), 1, [this](double v) { return Oklch(v, _colour.c, _colour.h).toColor(); },
        [this](double v, bool done) { setColour(Oklch(v, _colour.c, _colour.h, 1), done); }, false, this);
    _channels[1] = new ColorChannel(
        QStringLiteral("Chroma"), kMaxChroma, [this](double v) { return Oklch(_colour.l, v, _colour.h).toColor(); },
        [this](double v, bool done) { setColour(Oklch(_colour.l, v, _colour.h, _colour.alpha), done); }, false, this);
    // Near grey every hue looks alike, so below a chroma of 0.04 the strip is drawn at 0.12 to
    // keep the hues apart. Only the drawing changes; the colour keeps its own chroma.
    _channels[2] = new ColorChannel(
        QStringLiteral("Hue"), 360,
        [this](double v) { return Oklch(_colour.l, _colour.c < 0.04 ? 0.12 : _colour.c, v).toColor(); },
        [this](double v, bool done) { setColour(Oklch(_colour.l, _colour.c, v, _colour.alpha), done); }, false, this);
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            col->addSpacing(int(gap));
        col->addWidget(_channels[i]);
    }
    col->addSpacing(int(gap + space(this, 1, 4)));
    auto *rowBox = new QWidget(this);
    auto *row = new QHBoxLayout(rowBox);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(gap));
    _preview = new PreviewSquare(rowBox);
    row->addWidget(_preview);
    _hex = new BrisomarInput(rowBox);
    _hex->setObjectName(QStringLiteral("brisomar-color-hex"));
    _hex->setSemanticLabel(stelvane::words::t(QStringLiteral("Hex colour")));
    _hex->setCapitalization(Qt::ImhPreferUppercase);
    _hex->setOnSubmitted([this](const QString &text) {
        // Text that does not parse, such as "#ABC" with three digits, leaves both the colour and
        // the typed text as they are.
        if (const auto c = parseHexColour(text)) {
            setColour(Oklch::fromColor(*c), true);
            _hex->handle().setValue(hex());
        }
    });
    row->addWidget(_hex, 1);
    col->addWidget(rowBox);
    _note = new QLabel(stelvane::words::t(QStringLiteral("Outside sRGB: shown as the nearest colour a screen can draw.")), this);
    _note->setWordWrap(true);
    // The gaps stand with what they lead to: hidden, they take no room.
    _noteGap = new QWidget(this);
    _noteGap->setObjectName(QStringLiteral("brisomar-color-note-gap"));
    _noteGap->setFixedHeight(int(space(this, 1, 4)));
    col->addWidget(_noteGap);
    col->addWidget(_note);
    _swatchBox = new QWidget(this);
    // The swatches are placed by hand rather than by a layout, so the box's resizes have to be
    // watched to wrap them again.
    _swatchBox->installEventFilter(this);
    _swatchGap = new QWidget(this);
    _swatchGap->setObjectName(QStringLiteral("brisomar-color-swatch-gap"));
    _swatchGap->setFixedHeight(int(gap));
    _swatchGap->hide();
    _swatchBox->hide();
    col->addWidget(_swatchGap);
    col->addWidget(_swatchBox);
    // Fills the rows, preview and note from the default colour. The hex field stays empty until
    // setValue, setInitial or setColour writes it.
    refresh();
}

// The first call always refreshes and fills the hex field, even with no value or one that does not
// parse; the colour held so far then stays.
void BrisomarColorPicker::setValue(std::optional<QString> value) {
    const std::optional<QString> previous = _value;
    _value = value;
    if (!_started) {
        _started = true;
        const std::optional<QColor> c = value ? parseHexColour(*value) : std::nullopt;
        if (c)
            _colour = Oklch::fromColor(*c);
        refresh();
        _hex->handle().setValue(hex());
        return;
    }
    // An echo of the last emitted text is skipped, since reading it back would replace the exact
    // OKLCH with one rounded through "#RRGGBB" and could lose the hue of a grey. The test is on
    // text, so an owner returning the same colour in lower case does not count as an echo.
    if (value && value != _lastEmitted && value != previous)
        if (const auto c = parseHexColour(*value)) {
            _colour = Oklch::fromColor(*c);
            refresh();
            _hex->handle().setValue(hex());
        }
}

// Yields to a value from the owner or an edit already made. It leaves _started alone, so a first
// setValue with no value afterwards keeps the colour set here.
void BrisomarColorPicker::setInitial(std::optional<QString> initial) {
    if (_value || _lastEmitted)
        return;
    const std::optional<QColor> c = initial ? parseHexColour(*initial) : std::nullopt;
    _colour = Oklch::fromColor(c.value_or(QColor(0x5B, 0x7C, 0xFA)));
    refresh();
    _hex->handle().setValue(hex());
}

void BrisomarColorPicker::setSwatches(QStringList swatches) {
    // An unchanged list keeps its buttons, and with them their focus and press state.
    if (swatches == _swatches && !_swatchButtons.isEmpty())
        return;
    _swatches = std::move(swatches);
    qDeleteAll(_swatchButtons);
    _swatchButtons.clear();
    for (const QString &text : _swatches) {
        const auto c = parseHexColour(text);
        // An entry that does not parse gets no button, so the buttons may be fewer than the texts
        // in _swatches.
        if (!c)
            continue;
        auto *b = new BrisomarPressable(_swatchBox);
        const QString h = hexOf(*c);
        const QColor colour = *c;
        b->setObjectName(QStringLiteral("brisomar-swatch-") + h);
        b->setHaptic(HapticKind::selection);
        b->setSemanticLabel(h);
        b->setPreferredSize(QSize(28, 28));
        b->setOnTap([this, colour] { setColour(Oklch::fromColor(colour), true); });
        b->setPainter([this, b, colour, h](QPainter &p, const QRectF &r, const PressState &s) {
            if (!b->isEnabled())
                p.setOpacity(0.5);
            // Compared as hex at paint time, so a swatch is also marked when the sliders happen to
            // reach its colour. refresh repaints the buttons for this reason.
            const bool chosen = h == hex();
            const double w = chosen ? 2 : 1;
            p.setPen(QPen(tokenColour(this, chosen ? "brisomar-text" : "brisomar-border"), w));
            p.setBrush(colour);
            p.drawEllipse(r.adjusted(w / 2, w / 2, -w / 2, -w / 2));
            if (s.focused)
                paintFocusRing(p, r, std::nullopt, 2, 2, focusRingColorAt(this));
        });
        b->show();
        _swatchButtons.append(b);
    }
    _swatchBox->setVisible(!_swatchButtons.isEmpty());
    _swatchGap->setVisible(!_swatchButtons.isEmpty());
    layoutSwatches();
}

void BrisomarColorPicker::setDisabled(bool disabled) {
    // The picker itself stays enabled: the attribute stops the mouse for it and its children, and
    // disabling each child dims it and stops its keys.
    setAttribute(Qt::WA_TransparentForMouseEvents, disabled);
    for (auto *c : _channels)
        c->setEnabled(!disabled);
    _hex->setDisabled(disabled);
    _preview->setEnabled(!disabled);
    for (auto *b : _swatchButtons)
        b->setEnabled(!disabled);
    update();
}

bool BrisomarColorPicker::showsGamutNote() const { return outOfGamut(_colour); }

// Every edit made in the picker ends here. With complete false, as during a drag, only _onChanged
// is told; a finished edit tells _onChanged and then _onChangeEnd.
void BrisomarColorPicker::setColour(const Oklch &colour, bool complete) {
    _colour = colour;
    const QString h = hex();
    const bool changedHex = h != _hex->text();
    // Set before the handlers run, so an owner that calls setValue from inside one is already
    // recognised as echoing.
    _lastEmitted = h;
    refresh();
    if (changedHex)
        _hex->handle().setValue(h);
    // A handler may delete the picker or replace itself. The copy keeps the running function
    // alive, and the guarded pointer stops the second call from touching a deleted picker.
    QPointer<BrisomarColorPicker> self(this);
    if (_onChanged) {
        auto fn = _onChanged;
        fn(h);
    }
    if (self && complete && _onChangeEnd) {
        auto fn = _onChangeEnd;
        fn(h);
    }
}

void BrisomarColorPicker::refresh() {
    const Oklch c = _colour;
    _channels[0]->setChannel(c.l, QString::number(std::lround(100 * c.l)) + u'%',
                             [this](double v) { return Oklch(v, _colour.c, _colour.h).toColor(); });
    _channels[1]->setChannel(std::clamp(c.c, 0.0, kMaxChroma), QString::number(c.c, 'f', 3),
                             [this](double v) { return Oklch(_colour.l, v, _colour.h).toColor(); });
    _channels[2]->setChannel(c.h, QString::number(std::lround(c.h)) + QChar(0x00B0), [this](double v) {
        return Oklch(_colour.l, _colour.c < 0.04 ? 0.12 : _colour.c, v).toColor();
    });
    static_cast<PreviewSquare *>(_preview)->fill = c.toColor();
    _preview->update();
    QPalette pal = _note->palette();
    pal.setColor(QPalette::WindowText, tokenColour(this, "brisomar-text-muted"));
    _note->setPalette(pal);
    QFont f = _note->font();
    f.setPixelSize(12);
    _note->setFont(f);
    _note->setVisible(outOfGamut(c));
    // Asks whether the note would show once the picker does. isVisible would be false before the
    // picker is first shown and would hide the gap wrongly.
    _noteGap->setVisible(_note->isVisibleTo(this));
    for (auto *b : _swatchButtons)
        b->update();
}

void BrisomarColorPicker::layoutSwatches() {
    const int gap = int(space(this, 2, 8));
    int x = 0, y = 0;
    const int w = std::max(1, _swatchBox->width());
    // The row runs from the start edge: from the right in right-to-left text.
    const bool rtl = _swatchBox->layoutDirection() == Qt::RightToLeft;
    // In a box 100 wide with a gap of 8, swatches stand at x = 0, 36 and 72; the fourth would
    // start at 108, so it wraps to y = 36. The x > 0 test lets a box narrower than 28 still take
    // one per line.
    for (auto *b : _swatchButtons) {
        if (x > 0 && x + 28 > w) {
            x = 0;
            y += 28 + gap;
        }
        b->setGeometry(rtl ? w - x - 28 : x, y, 28, 28);
        x += 28 + gap;
    }
    // The box has no layout to report a size, so its minimum height reserves the rows: two rows
    // with a gap of 8 need 36 + 28 = 64. Placement depends on width alone, so the resize this
    // causes settles.
    _swatchBox->setMinimumHeight(_swatchButtons.isEmpty() ? 0 : y + 28);
}

bool BrisomarColorPicker::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _swatchBox && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutDirectionChange))
        layoutSwatches();
    return QWidget::eventFilter(watched, e);
}

} // namespace brisomar
