/*
 * Builds the small parts that settings pages are put together from: pressable words, boxed notes,
 * empty lists, pane heads and stat tiles. The parts find their tokens through the widget tree, so
 * colours and sizes follow the scope they stand in, and painting is skipped while there is none. A
 * style change sets fonts, margins and sizes first and asks for new geometry where the hint
 * depends on them; painting then reads the colours afresh. RowAction is a SettingsWord with a busy
 * state, SettingsEmpty holds a SettingsWord as its action, and PaneHero pulses its dot through a
 * ticker.
 */
#include "quorvel_screens/kit/settings_parts.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/tabular_text.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/text_scale.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::kit {

namespace {

// The name of the dynamic property that row_value::mark sets and row_value::around reads. Both
// have to use this one constant, or parts inside a value would no longer find their holder.
constexpr char kRowValueMark[] = "kit-row-value";

QColor inkOf(const brisomar::Tokens &t, const char *name) { return t.color(QString::fromLatin1(name)); }

// The chip of heroes and empty states: a rounded square in the hue wash (in
// a pane) or paper-3, with the icon in the hue or the ink.
class IconSquare : public QWidget {
public:
    // Side and radius stay strings until tokens are at hand. An iconShare below 1 is a share of
    // the square's width, and 1 or more is the icon's side in pixels.
    IconSquare(stelvane::icons::LucideIcon icon, QString side, QString radius, double iconShare, bool wash = true)
        : _icon(icon), _side(std::move(side)), _radius(std::move(radius)), _share(iconShare), _wash(wash) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void restyle(const brisomar::Tokens &t) {
        // A side ending in rem is resolved through the tokens, and anything else is read as a
        // plain number of pixels. With a rem of 16, "2.75rem" gives 44. Rounding up keeps the
        // square from falling short of a fractional length.
        const int side = int(std::ceil(_side.endsWith(u"rem") ? t.lenOf(_side) : _side.toDouble()));
        setFixedSize(side, side);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        // Asked at each paint and not stored, so a square moved into or out of a pane takes the
        // right colours at its next paint.
        const bool pane = SettingsPaneScope::maybeOf(this) != nullptr;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(pane ? settings_kit::settingsHueWash(*t) : inkOf(*t, "app-paper-3"));
        const double r = t->radius(_radius);
        p.drawRoundedRect(rect(), r, r);
        // A share of 0.5 in a square 44 wide gives an icon of 22, which the translate below then
        // sets 11 in from each edge.
        const double icon = _share < 1 ? width() * _share : _share;
        const QColor ink = pane ? settings_kit::settingsHue(*t) : inkOf(*t, "app-ink");
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(_icon, ink, 2, _wash, false, false);
        p.translate((width() - icon) / 2, (height() - icon) / 2);
        plan.painter.paint(p, QSizeF(icon, icon));
    }

private:
    stelvane::icons::LucideIcon _icon;
    QString _side;
    QString _radius;
    double _share;
    bool _wash;
};

// An icon in the pane hue (in a pane) or the ink, read when painted: the
// hue's scope may get its tokens after this was first shown.
class HueIcon : public QWidget {
public:
    explicit HueIcon(stelvane::icons::LucideIcon icon) : _icon(icon) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // What it draws, for the tools that look at the tree.
        setProperty("iconName", _icon.nameText());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = SettingsPaneScope::maybeOf(this) ? settings_kit::settingsHue(*t) : inkOf(*t, "app-ink");
        brisomar::planAppIcon(_icon, ink, 2, true, false, false).painter.paint(p, size());
    }

private:
    stelvane::icons::LucideIcon _icon;
};

// The hint of a box that keeps to it (a callout, a hero) at the width the
// box has: tall enough for its wrapped lines there, not at its hint's width.
QSize hintAtItsWidth(const QWidget *box, QSize hint) {
    // Before the first resize the width may be 0, and then the plain hint stands. Otherwise the
    // layout is asked for its height at the real width, margins included. The answer depends on
    // the current width, so the boxes that use this call updateGeometry when their width changes.
    if (box->width() > 0 && box->layout() && box->layout()->hasHeightForWidth())
        hint.setHeight(box->layout()->totalHeightForWidth(box->width()));
    return hint;
}

QLabel *plainLabel(const QString &text, bool wrap = true) {
    auto *l = new QLabel(text);
    // Plain text keeps QLabel from reading markup in the words it is given; they show as typed.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    // Presses pass through to what lies under the label. SettingsWord needs this, since its label
    // is stacked above the pressable and would otherwise take the taps.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace

// ---- row value

namespace row_value {
void mark(QWidget *holder) { holder->setProperty(kRowValueMark, true); }
bool around(const QWidget *w) {
    // The walk starts at the parent, so a marked holder does not count as being inside itself. It
    // goes up to the top of the tree and yields false for a null widget or when no ancestor is
    // marked.
    for (const QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (p->property(kRowValueMark).toBool())
            return true;
    return false;
}
} // namespace row_value

// ---- word

SettingsWord::SettingsWord(const QString &text, std::function<void()> onPress, Look look, QWidget *parent)
    : QWidget(parent), _text(text), _look(std::move(look)) {
    // The pressable takes taps and focus and paints only the focus ring; the words come from the
    // label made after it. Neither is in a layout, so event and restyle place them by hand.
    _press = new brisomar::BrisomarPressable(this);
    _press->setSemanticLabel(text);
    _press->setButton(true);
    _press->setFocusable(true);
    _press->setHaptic(_look.haptic);
    // The painter is kept by the pressable, so it holds the word through a QPointer and draws
    // nothing once the word is gone.
    QPointer<SettingsWord> self(this);
    _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        if (!self || !s.focused)
            return;
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(self))
            brisomar::paintFocusRing(p, r, t->radius(QStringLiteral("sm")), 2, 2, brisomar::focusRingColorAt(self));
    });
    _label = plainLabel(text, false);
    _label->setParent(this);
    _label->setAlignment(Qt::AlignCenter);
    // This has to come after both the pressable and the label exist, because setOnPress hands the
    // tap to the one and restyles the other.
    setOnPress(std::move(onPress));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SettingsWord::setOnPress(std::function<void()> onPress) {
    // The handler is kept here as well as in the pressable, because disabled() is simply the lack
    // of one. It must be stored before restyle runs, which picks the ink by asking disabled().
    _onPress = std::move(onPress);
    _press->setOnTap(_onPress);
    setCursor(_onPress ? Qt::PointingHandCursor : Qt::ArrowCursor);
    restyle();
}

QSize SettingsWord::sizeHint() const {
    const QSize text = _label->sizeHint();
    // The minimum height applies to the whole word with its insets, not to the text alone. A text
    // 20 high with insets of 8 above and below comes to 36, so a minimum of 48 wins; a text 40
    // high comes to 56 and sets the height itself.
    return QSize(text.width() + _margins.left() + _margins.right(),
                 std::max(_minHeight, text.height() + _margins.top() + _margins.bottom()));
}

bool SettingsWord::event(QEvent *e) {
    // The inherited text may change after this was shown.
    if (isStyleEvent(e) || e->type() == QEvent::ParentChange || e->type() == QEvent::FontChange)
        restyle();
    if (e->type() == QEvent::Resize) {
        // The pressable covers the whole word, insets included, so the area to tap is larger than
        // the text; only the label is set in by the margins.
        _press->setGeometry(rect());
        _label->setGeometry(rect().marginsRemoved(_margins));
    }
    return QWidget::event(e);
}

void SettingsWord::restyle() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    // The inherited text made semibold, or page text where asked.
    // Page text grows with the app's text size, as the rows' words do.
    QFont f = _look.pageText ? pageText(*t, settings_kit::rem(*t) * stelvane::view::textScaleAt(this)).font()
                             : (parentWidget() ? parentWidget()->font() : font());
    f.setWeight(QFont::DemiBold);
    // Being disabled comes before an ink set in the look, so a word without a handler is subtle
    // whatever colour was asked for.
    const QColor ink = disabled() ? inkOf(*t, "brisomar-text-subtle") : _look.ink.value_or(inkOf(*t, "app-ink"));
    _label->setFont(f);
    QPalette pal = _label->palette();
    pal.setColor(QPalette::WindowText, ink);
    _label->setPalette(pal);
    const QMarginsF in = _look.inset.value_or(QMarginsF(0, t->space(2), 0, t->space(2)));
    _margins = QMargins(int(std::round(in.left())), int(std::round(in.top())), int(std::round(in.right())),
                        int(std::round(in.bottom())));
    _minHeight = int(std::ceil(_look.minHeight.value_or(t->space(12))));
    updateGeometry();
    // Placed again here because new margins need not bring a resize: if the word's size stays the
    // same, no Resize event would move the label.
    _label->setGeometry(rect().marginsRemoved(_margins));
}

// Replaces the whole look, so a field left out goes back to its default instead of keeping its
// earlier value. The haptic is passed on separately because restyle does not touch it.
void SettingsWord::setLook(Look look) {
    _look = std::move(look);
    _press->setHaptic(_look.haptic);
    restyle();
}

// ---- row action

RowAction::RowAction(const QString &label, std::function<void()> onPress, bool busy, QWidget *parent)
    : SettingsWord(label, busy ? std::function<void()>{} : onPress, Look{}, parent), _handler(std::move(onPress)),
      _busy(busy) {
    setObjectName(QStringLiteral("row-action"));
}

// Busy works by taking the handler away from the base, which makes the word subtle and stops its
// taps. _handler keeps the real one so that it can be put back when busy ends. Setting the same
// state again does nothing.
void RowAction::setBusy(bool busy) {
    if (busy == _busy)
        return;
    _busy = busy;
    setOnPress(busy ? std::function<void()>{} : _handler);
}

bool RowAction::event(QEvent *e) {
    // The look is worked out before the base class handles the event. A new parent matters here
    // because it decides whether the action stands inside a row's value.
    if (isStyleEvent(e) || e->type() == QEvent::ParentChange)
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
            // Space step 1 at the sides, 2 above and below; inside a row's
            // value page text again and room at the end.
            const bool value = row_value::around(this);
            const double side = t->space(1);
            const double end = side + (value ? t->space(2) : 0);
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            Look look;
            // QMarginsF knows only left and right, so start and end are swapped by hand. With
            // steps of 4 and 8, an action in a row's value has 4 at the start and 12 at the end:
            // left 4 and right 12, or left 12 and right 4 when right to left.
            look.inset = QMarginsF(rtl ? end : side, t->space(2), rtl ? side : end, t->space(2));
            look.minHeight = t->space(10);
            look.pageText = value;
            setLook(look);
        }
    return SettingsWord::event(e);
}

// ---- chevron

SettingsIcon::SettingsIcon(double size, std::optional<QColor> ink, QWidget *parent) : QWidget(parent), _ink(ink) {
    // Rounded up to whole pixels, so a size of 18.5 makes a widget of 19 and the chevron is drawn
    // to fill it.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingsIcon::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(stelvane::icons::lucide::chevronRight,
                                                             _ink.value_or(inkOf(*t, "app-ink-4")), 2, true, false,
                                                             isRightToLeft());
    if (plan.mirrored) {
        // Moving to the right edge and then flipping x turns the drawing round within the widget:
        // in a width of 18, a point at 4 lands at 14. Without the move, the flipped chevron would
        // fall left of the widget and be clipped away.
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    plan.painter.paint(p, size());
}

// ---- callout

SettingsCallout::SettingsCallout(std::optional<stelvane::icons::LucideIcon> icon, const QString &body,
                                 QWidget *trailing, QWidget *parent)
    : SettingsCallout(std::move(icon), plainLabel(body), trailing, parent) {}

// The layout makes the body and the trailing part children of the callout, which then owns them.
// The icon and the trailing part may be absent; the body is required.
SettingsCallout::SettingsCallout(std::optional<stelvane::icons::LucideIcon> icon, QWidget *body, QWidget *trailing,
                                 QWidget *parent)
    : Restyled(parent), _body(body), _trailing(trailing) {
    setObjectName(QStringLiteral("settings-callout"));
    auto *row = new QHBoxLayout(this);
    if (icon) {
        _icon = new HueIcon(*icon);
        row->addWidget(_icon, 0, Qt::AlignVCenter);
    }
    row->addWidget(_body, 1);
    if (_trailing)
        row->addWidget(_trailing, 0, Qt::AlignVCenter);
    // Maximum makes the height hint an upper limit, so the callout leaves spare height to others.
    // This is why sizeHint has to give the height of the wrapped words at the real width.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void SettingsCallout::applyTokens(const brisomar::Tokens &t) {
    // The words grow with the app's text size, and the box with them.
    const double scale = stelvane::view::textScaleAt(this);
    const int s3 = int(std::round(t.space(3)));
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->setContentsMargins(s3, s3, s3, s3);
    row->setSpacing(s3);
    if (_icon) {
        // The icon grows with the text but does not shrink below its normal size. With a rem of 16
        // the base is 16.8: a scale of 0.8 still gives 17, and a scale of 1.5 gives 25.
        const int side = int(std::round(t.lenOf(QStringLiteral("1.05rem")) * std::max(1.0, scale)));
        _icon->setFixedSize(side, side);
        _icon->update();
    }
    const brisomar::TextStyle body = pageText(t, t.fontSize(QStringLiteral("sm")) * scale, inkOf(t, "app-ink"),
                                              t.raw(QStringLiteral("brisomar-leading-sm")) ? std::optional<double>(t.len(QStringLiteral("brisomar-leading-sm"))) : std::nullopt);
    // A label gets the full text style and its ink. Any other body only gets the font, which its
    // children inherit unless they set their own, and it keeps its own colours.
    if (auto *label = qobject_cast<QLabel *>(_body))
        inkLabel(label, body, inkOf(t, "app-ink"));
    else
        _body->setFont(body.font());
    if (_trailing)
        _trailing->setFont(pageText(t, settings_kit::rem(t) * scale).font());
    updateGeometry();
    update();
}

QSize SettingsCallout::sizeHint() const { return hintAtItsWidth(this, Restyled::sizeHint()); }

// A new width wraps the words differently, so the parent layout must ask for the hint again. A
// change of height alone does not alter the hint, and skipping it keeps the layout from being
// asked again for nothing.
void SettingsCallout::resizeEvent(QResizeEvent *e) {
    Restyled::resizeEvent(e);
    if (e->oldSize().width() != width())
        updateGeometry();
}

void SettingsCallout::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double hair = t->len(QStringLiteral("brisomar-hairline"));
    const double r = t->radius(QStringLiteral("lg"));
    p.setPen(QPen(inkOf(*t, "app-rule"), hair));
    p.setBrush(inkOf(*t, "app-paper-2"));
    // The pen is centred on the path, so the box is drawn half a hairline in. With a hairline of 1
    // the path runs at 0.5 and the stroke fills 0 to 1, inside the widget, instead of losing its
    // outer half to clipping.
    p.drawRoundedRect(QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2), r, r);
}

// ---- empty state

SettingsEmpty::SettingsEmpty(const stelvane::icons::LucideIcon &icon, const QString &title, const QString &text,
                             std::optional<Action> action, QWidget *parent)
    : SettingsEmpty(new IconSquare(icon, QStringLiteral("2.75rem"), QStringLiteral("lg"), 0.5), title, text,
                    std::move(action), parent) {}

SettingsEmpty::SettingsEmpty(QWidget *mark, const QString &title, const QString &text, std::optional<Action> action,
                             QWidget *parent)
    : Restyled(parent) {
    setObjectName(QStringLiteral("settings-empty"));
    auto *col = new QVBoxLayout(this);
    _chip = mark;
    col->addWidget(_chip, 0, Qt::AlignHCenter);
    // Only the title goes through words::t here; the text and the action's label are shown as they
    // were passed in.
    _title = plainLabel(brisomar::words::t(title));
    _title->setAlignment(Qt::AlignHCenter);
    col->addWidget(_title);
    _text = plainLabel(text);
    _text->setAlignment(Qt::AlignHCenter);
    col->addWidget(_text);
    if (action) {
        SettingsWord::Look look;
        look.pageText = true;
        _action = new SettingsWord(action->label, action->onPress, look);
        col->addWidget(_action, 0, Qt::AlignHCenter);
    }
    // As tall as its content, never squeezed by a stretch below it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SettingsEmpty::applyTokens(const brisomar::Tokens &t) {
    auto *col = static_cast<QVBoxLayout *>(layout());
    const int s4 = int(std::round(t.space(4))), s6 = int(std::round(t.space(6)));
    col->setContentsMargins(s4, s6, s4, s6);
    col->setSpacing(int(std::round(t.space(2))));
    // The mark may be any widget, and only the icon's square is sized here; another mark keeps the
    // size it came with. The cast is dynamic_cast because IconSquare has no Q_OBJECT, which
    // qobject_cast needs.
    if (auto *square = dynamic_cast<IconSquare *>(_chip))
        square->restyle(t);
    // The words grow with the app's text size.
    const double scale = stelvane::view::textScaleAt(this);
    inkLabel(_title,
             pageText(t, settings_kit::rem(t) * scale, std::nullopt, std::nullopt, false, 0, QStringLiteral("medium")),
             inkOf(t, "app-ink"));
    inkLabel(_text, pageText(t, t.fontSize(QStringLiteral("sm")) * scale), inkOf(t, "app-ink-2"));
    update();
}

void SettingsEmpty::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(inkOf(*t, "app-paper-2"));
    const double r = t->radius(QStringLiteral("lg"));
    p.drawRoundedRect(rect(), r, r);
}

// ---- live part

PaneLive::PaneLive(Builder build, QWidget *parent) : QWidget(parent), _build(std::move(build)) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    // The first build runs here, before the public constructor connects the source's signal, so
    // current() and builds() are already filled in when construction ends.
    rebuild();
}

// The old part is hidden at once so that it never shows beside the new one, but deleted later: the
// signal that led here may come from inside that part, whose code must be able to finish first.
void PaneLive::rebuild() {
    if (_current) {
        _current->hide();
        _current->deleteLater();
    }
    _current = _build ? _build() : nullptr;
    // Counts calls, not widgets: it is 1 after construction, and it also goes up when the builder
    // gives null and the column stays empty.
    ++_builds;
    if (_current)
        _column->addWidget(_current);
}

// ---- hero

namespace {

// The status dot: 0.5rem across in the ink, its opacity from the hero.
class HeroDot : public QWidget {
public:
    explicit HeroDot(const PaneHero *hero) : _hero(hero) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    // The ticker and the phase are public because PaneHero runs them: its ticks move the phase,
    // and its restyle starts and stops the beat.
    stelvane::view::Ticker *beat = nullptr;
    double phase = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(_hero->dotOpacity());
        p.setPen(Qt::NoPen);
        p.setBrush(inkOf(*t, "app-ink"));
        p.drawEllipse(rect());
    }

private:
    const PaneHero *_hero;
};

constexpr qint64 kBeatMs = 1600;

} // namespace

PaneHero::PaneHero(const stelvane::icons::LucideIcon &icon, const QString &title, const QString &text,
                   std::optional<Status> status, QWidget *button, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("pane-hero"));
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    _chip = new IconSquare(icon, QStringLiteral("2.75rem"), QStringLiteral("lg"), 0.5);
    row->addWidget(_chip, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    _title = new TabularLabel(title); // a count or an address's figures at one width
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(_title);
    _text = plainLabel(text);
    col->addWidget(_text);
    _statusLine = new QWidget;
    auto *line = new QHBoxLayout(_statusLine);
    line->setContentsMargins(0, 0, 0, 0);
    auto *dot = new HeroDot(this);
    dot->beat = new stelvane::view::Ticker(
        [this, dot](qint64 ms) {
            // The time since the start is folded into one beat, so the phase stays from 0 up to
            // but not including 1. At 2000 ms the remainder is 400, which gives 0.25.
            dot->phase = double(ms % kBeatMs) / kBeatMs;
            dot->update();
        },
        dot);
    _dot = dot;
    line->addWidget(_dot, 0, Qt::AlignVCenter);
    _statusWords = plainLabel({}, false);
    line->addWidget(_statusWords, 1);
    col->addWidget(_statusLine);
    // restyle reaches this column as item 1 of the row, right after the chip. Anything added
    // before it would break that lookup.
    row->addLayout(col, 1);
    if (button)
        row->addWidget(button, 0, Qt::AlignVCenter);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The content stands inside the findable mark, and restyle gets back to it through that mark's
    // child().
    outer->addWidget(new SettingsFindableMark(title, content));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Kept for last because setStatus restyles the hero, and restyle reaches for the parts and the
    // mark made above.
    setStatus(std::move(status));
}

void PaneHero::setStatus(std::optional<Status> status) {
    // Without a status the whole line is hidden, dot included, and its words are cleared. The
    // restyle that follows also decides whether the dot should beat.
    _status = std::move(status);
    _statusLine->setVisible(bool(_status));
    _statusWords->setText(_status ? _status->words : QString());
    restyle();
}

// One beat fades out in its first half and comes back along the same curve in its second. The
// opacity is 1 at 0, about 0.65 at 0.25, 0.3 at 0.5, about 0.65 again at 0.75, and 1 at the end.
// Values outside 0 to 1 are clamped first.
double PaneHero::dotOpacityAt(double beat) {
    QEasingCurve ease(QEasingCurve::BezierSpline);
    ease.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    const double b = std::clamp(beat, 0.0, 1.0);
    const double e = b < 0.5 ? ease.valueForProgress(b * 2) : ease.valueForProgress((1 - b) * 2);
    return 1 - 0.7 * e;
}

double PaneHero::dotOpacity() const {
    const auto *dot = static_cast<const HeroDot *>(_dot);
    // The phase only counts while the ticker runs, so a status that is not live has a full dot.
    return dot->beat->isActive() ? dotOpacityAt(dot->phase) : 1;
}

QSize PaneHero::sizeHint() const { return hintAtItsWidth(this, QWidget::sizeHint()); }

void PaneHero::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (e->oldSize().width() != width())
        updateGeometry();
}

bool PaneHero::event(QEvent *e) {
    // The direction matters here because restyle sets the labels' left or right alignment by hand,
    // and that would stay on the old side.
    if (isStyleEvent(e) || e->type() == QEvent::LayoutDirectionChange)
        restyle();
    // Stops the ticks while nothing can be seen. Only restyle starts them again, and only when the
    // hero is visible.
    if (e->type() == QEvent::Hide)
        static_cast<HeroDot *>(_dot)->beat->stop();
    return QWidget::event(e);
}

void PaneHero::restyle() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    // The words grow with the app's text size, the button's too.
    const double scale = stelvane::view::textScaleAt(this);
    auto *content = findChild<SettingsFindableMark *>()->child();
    // Set on the content so that a button in it inherits the page font at the app's text size; the
    // labels get fonts of their own below.
    content->setFont(pageText(*t, settings_kit::rem(*t) * scale).font());
    auto *row = static_cast<QHBoxLayout *>(content->layout());
    const int s3 = int(std::round(t->space(3)));
    row->setContentsMargins(s3, s3, s3, s3);
    row->setSpacing(s3);
    static_cast<QVBoxLayout *>(row->itemAt(1)->layout())->setSpacing(int(std::round(t->lenOf(QStringLiteral("0.15rem")))));
    static_cast<IconSquare *>(_chip)->restyle(*t);
    const double big = t->fontSize(QStringLiteral("2xl")) * scale;
    // The tracking is resolved against the title's scaled size, and a theme that does not set it
    // gets none.
    const double tracking = t->raw(QStringLiteral("app-tracking-title")) ? t->len(QStringLiteral("app-tracking-title"), big) : 0;
    inkLabel(_title, pageText(*t, big, inkOf(*t, "app-ink"), 1.1, false, tracking, QStringLiteral("semibold")),
             inkOf(*t, "app-ink"));
    const brisomar::TextStyle small = pageText(*t, t->fontSize(QStringLiteral("sm")) * scale);
    inkLabel(_text, small, inkOf(*t, "app-ink-2"));
    inkLabel(_statusWords, small, inkOf(*t, "app-ink-2"));
    // Wrapped text keeps to the side of its own script, so a right-to-left
    // pane puts its lines against the chip by hand.
    const Qt::Alignment side =
        Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    // AlignAbsolute, set above, keeps Qt from swapping left and right a second time in a
    // right-to-left layout.
    for (QLabel *l : {_title, _text, _statusWords})
        l->setAlignment(side | Qt::AlignVCenter);
    const int dotSide = int(std::round(t->lenOf(QStringLiteral("0.5rem")) * std::max(1.0, scale)));
    _dot->setFixedSize(dotSide, dotSide);
    _statusLine->layout()->setSpacing(int(std::round(t->lenOf(QStringLiteral("0.4rem")))));
    auto *dot = static_cast<HeroDot *>(_dot);
    // The dot beats only for a live status on a visible hero, and never with reduced motion.
    if (_status && _status->live && !t->reducedMotion() && isVisible()) {
        // A ticker that is already running is left alone, so a restyle in the middle of a beat
        // does not make the pulse jump back to its start.
        if (!dot->beat->isActive())
            dot->beat->start();
    } else {
        dot->beat->stop(); // back to full opacity
        dot->phase = 0;
    }
    dot->update();
}

// ---- stat tile

namespace {
// Both sizeHint and paintEvent take their fonts from here, so the height asked for matches what is
// drawn.
struct TileFonts {
    QFont label, value, detail;
};
// The tile's words at the app's text size.
TileFonts tileFonts(const brisomar::Tokens &t, double scale) {
    return {pageText(t, t.fontSize(QStringLiteral("sm")) * scale).font(),
            pageText(t, t.fontSize(QStringLiteral("xl")) * scale, std::nullopt, 1.1, false, 0, QStringLiteral("semibold")).font(),
            pageText(t, t.fontSize(QStringLiteral("xs")) * scale).font()};
}
} // namespace

StatTile::StatTile(Fields fields, QWidget *parent) : Restyled<QWidget>(parent), _f(std::move(fields)) {
    setObjectName(QStringLiteral("stat-tile"));
    // The tile paints its own words and has no labels, so a screen reader is given them here.
    // "Rows", "4" and "2 new" are read as "Rows 4, 2 new".
    setAccessibleName(_f.label + u' ' + _f.value + QStringLiteral(", ") + _f.detail);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QColor StatTile::accent() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<StatTile *>(this));
    if (!t)
        return Qt::black;
    if (_f.warn)
        return app_colors::warn(*t);
    return SettingsPaneScope::peek(this) ? settings_kit::settingsHue(*t) : inkOf(*t, "app-ink");
}

QSize StatTile::sizeHint() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<StatTile *>(this));
    if (!t)
        return QSize(160, 120);
    const TileFonts f = tileFonts(*t, stelvane::view::textScaleAt(this));
    const double s2 = t->space(2), s3 = t->space(3);
    // Adds up the same steps that paintEvent walks down, so change both together. With steps of 8
    // and 12 and lines of 17, 26 and 15, it is 12 + 26 + 8 + 26 + 2.4 + 15 + 8 + 4 + 12 = 113.4,
    // so 114. The bar's 4 pixels count even without a share, which keeps tiles of the same style
    // equally tall.
    const double h = s3 + std::max(26.0, QFontMetricsF(f.label).height()) + s2 + QFontMetricsF(f.value).height() +
                     t->lenOf(QStringLiteral("0.15rem")) + QFontMetricsF(f.detail).height() + s2 + 4 + s3;
    return QSize(160, int(std::ceil(h)));
}

void StatTile::applyTokens(const brisomar::Tokens &) {
    updateGeometry();
    update();
}

void StatTile::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const TileFonts f = tileFonts(*t, stelvane::view::textScaleAt(this));
    const bool pane = SettingsPaneScope::peek(this) != nullptr;
    const QColor c = accent();
    const double s2 = t->space(2), s3 = t->space(3);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = t->radius(QStringLiteral("lg"));
    p.setPen(Qt::NoPen);
    p.setBrush(inkOf(*t, "app-paper-2"));
    p.drawRoundedRect(rect(), r, r);
    if (backgrounds::lookSets(*t, QStringLiteral("app-bubble-rim"))) {
        const double hair = t->len(QStringLiteral("brisomar-hairline"));
        p.setPen(QPen(inkOf(*t, "brisomar-border-subtle"), hair));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2), r, r);
    }
    const QRectF box = QRectF(rect()).adjusted(s3, s3, -s3, -s3);
    // Laid out from the left, then turned round right to left: the chip at
    // the start, the words against the start side, the bar filling from it.
    const bool rtl = isRightToLeft();
    // Mirrors a rectangle across the tile's width when right to left. In a tile 160 wide, a chip
    // from 12 to 38 moves to 122 to 148, still 12 from its edge. Applied twice it would undo
    // itself, so each rectangle must go through it only once.
    const auto side = [&](const QRectF &r) { return rtl ? QRectF(width() - r.right(), r.top(), r.width(), r.height()) : r; };
    // Icon chip and label.
    const QFontMetricsF lm(f.label);
    const double lineH = std::max(26.0, lm.height());
    // The chip is 26 high and the line at least that, so a taller label centres it: a line of 30
    // puts it 2 lower.
    const QRectF chip = side(QRectF(box.left(), box.top() + (lineH - 26) / 2, 26, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(pane ? settings_kit::settingsHueWash(*t) : inkOf(*t, "app-paper-3"));
    const double mr = t->radius(QStringLiteral("md"));
    p.drawRoundedRect(chip, mr, mr);
    p.save();
    // The icon is 15 across, so going back 7.5 from the chip's centre centres it. The save and
    // restore around this keep the move from shifting everything drawn after it.
    p.translate(chip.center() - QPointF(7.5, 7.5));
    brisomar::planAppIcon(_f.icon, c, 2, true, false, false).painter.paint(p, QSizeF(15, 15));
    p.restore();
    // Mirrors its area itself, so callers pass it as laid out from the left. Text too wide for the
    // area ends in an ellipsis.
    auto line = [&](const QFont &font, const QColor &ink, const QString &text, const QRectF &area) {
        p.setFont(font);
        p.setPen(ink);
        p.drawText(side(area), Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(font).elidedText(text, Qt::ElideRight, area.width()));
    };
    const double lx = box.left() + 26 + s2;
    line(f.label, inkOf(*t, "app-ink-2"), _f.label, QRectF(lx, box.top(), box.right() - lx, lineH));
    double y = box.top() + lineH + s2;
    const double vh = QFontMetricsF(f.value).height();
    const QRectF valueArea = side(QRectF(box.left(), y, box.width(), vh));
    p.setFont(f.value);
    p.setPen(inkOf(*t, "app-ink"));
    // When paintTabularLine does not draw the value, the plain line does. valueArea is already
    // mirrored, so the plain line gets the rectangle afresh and not that one.
    if (!paintTabularLine(p, f.value, _f.value, valueArea, Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft)))
        line(f.value, inkOf(*t, "app-ink"), _f.value, QRectF(box.left(), y, box.width(), vh));
    y += vh + t->lenOf(QStringLiteral("0.15rem"));
    const double dh = QFontMetricsF(f.detail).height();
    line(f.detail, inkOf(*t, "app-ink-3"), _f.detail, QRectF(box.left(), y, box.width(), dh));
    // A label or detail cut short at this width (large text in a narrow
    // tile) is there whole on hovering.
    QStringList cut;
    // Measured against the same widths that line() shortens to, so the tip holds just the texts
    // that lost their end.
    if (lm.horizontalAdvance(_f.label) > box.right() - lx)
        cut << _f.label;
    if (QFontMetricsF(f.detail).horizontalAdvance(_f.detail) > box.width())
        cut << _f.detail;
    const QString tip = cut.join(u'\n');
    // Set only when it differs, so that ordinary repaints do not send a tooltip change each time.
    // The tip belongs to the painting: one set from outside is replaced at the next paint.
    if (toolTip() != tip)
        setToolTip(tip);
    y += dh + s2;
    // No share means no bar at all, while a share of 0 shows the empty track. Values are held to 0
    // to 1, so 1.4 fills it. A track 136 wide at 0.25 gets a bar of 34 from the start side; the
    // track spans the box evenly and needs no mirroring.
    if (_f.share) {
        const QRectF track(box.left(), y, box.width(), 4);
        p.setPen(Qt::NoPen);
        p.setBrush(inkOf(*t, "app-paper-3"));
        p.drawRoundedRect(track, 2, 2);
        const double share = std::clamp(*_f.share, 0.0, 1.0);
        if (share > 0) {
            p.setBrush(c);
            p.drawRoundedRect(side(QRectF(track.left(), y, track.width() * share, 4)), 2, 2);
        }
    }
}

} // namespace quorvel::kit
