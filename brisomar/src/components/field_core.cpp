/*
 * Draws a text field around a child QLineEdit and keeps that line, a text controller and an
 * optional owner-set value in step. A user's edit passes the filters and the length limit, then
 * reaches the controller and the change callback; a change made on the controller travels back to
 * the line through onText. _settingText marks the core's own writes so that the two directions do
 * not echo, and _accepted is the text a refused edit falls back to. Colours and sizes come from
 * the theme's tokens, so they are applied again on show and on scope changes. Hover, focus and
 * disabled state pick the look, which relook animates and paintEvent draws.
 */
#include "brisomar/src/components/field_core.h"
#include "brisomar/src/components/field_accessible.h"
#include "brisomar/src/components/start_side_line.h"
#include "brisomar/src/components/text_selection.h"

#include "stelvane_view/text_scale.h"

#include "brisomar/src/tokens/kit_box_painter.h"
#include "brisomar/src/tokens/line_box.h"
#include "brisomar/src/tokens/surface_effects.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/scope.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <cmath>

namespace brisomar {

using stelvane::view::AnimationController;
using stelvane::view::Element;

namespace {

// A fully transparent end borrows the other end's colour, so a fade changes alpha alone.
// Transparent black to red at 0.5 gives half-opaque red, not a dark red.
QColor lerpColor(const QColor &a, const QColor &b, double t) {
    const QColor from = a.alpha() == 0 ? QColor(b.red(), b.green(), b.blue(), 0) : a;
    const QColor to = b.alpha() == 0 ? QColor(a.red(), a.green(), a.blue(), 0) : b;
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    QColor c;
    c.setRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
              float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
    return c;
}

// Counts characters as a reader sees them: a letter followed by a combining accent is two QChars
// but counts as one. Empty text gives 0.
int graphemes(const QString &s) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    int n = 0;
    while (f.toNextBoundary() > 0)
        ++n;
    return n;
}

// Cuts on a grapheme boundary, so a surrogate pair or an accented letter is not split. A count
// beyond the end returns the whole text.
QString firstGraphemes(const QString &s, int count) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    int pos = 0;
    for (int i = 0; i < count; ++i) {
        const int next = f.toNextBoundary();
        if (next < 0)
            break;
        pos = next;
    }
    return s.left(pos);
}

} // namespace

FieldLook FieldLook::lerp(const FieldLook &a, const FieldLook &b, double t) {
    FieldLook l;
    l.fill = lerpColor(a.fill, b.fill, t);
    l.border = lerpColor(a.border, b.border, t);
    l.ring = lerpColor(a.ring, b.ring, t);
    l.ringWidth = a.ringWidth + (b.ringWidth - a.ringWidth) * t;
    l.highlight = lerpColor(a.highlight, b.highlight, t);
    // The under layer and the glass are not blended; they take the target's values from the first
    // step of the animation.
    l.underFill = b.underFill;
    l.underEdge = b.underEdge;
    l.glass = b.glass;
    return l;
}

bool FieldLook::operator==(const FieldLook &o) const {
    return fill == o.fill && border == o.border && ring == o.ring && ringWidth == o.ringWidth &&
           highlight == o.highlight && underFill == o.underFill && underEdge == o.underEdge && glass == o.glass;
}

// Hashes the same fields that operator== compares. A field hashed here but not compared there
// would give equal looks different hashes.
size_t qHash(const FieldLook &l, size_t seed) {
    return qHashMulti(seed, l.fill.rgba64(), l.border.rgba64(), l.ring.rgba64(), l.ringWidth, l.highlight.rgba64(),
                      l.underFill.rgba64(), l.underEdge.rgba64(), l.glass);
}

BrisomarTextController::BrisomarTextController(QString text, QObject *parent)
    : QObject(parent), _text(std::move(text)) {}

// A negative cursor means the end, and one past the end is clamped: for "abc" both -1 and 10 give
// 3. The selection collapses to that point. Nothing is emitted when text and selection stay the
// same, which also ends a loop between listeners that write back.
void BrisomarTextController::setValue(const QString &text, int cursor) {
    const int c = cursor < 0 ? int(text.size()) : std::min(cursor, int(text.size()));
    if (text == _text && _base == c && _extent == c)
        return;
    _text = text;
    _base = _extent = c;
    Q_EMIT changed();
}

// base is the fixed end and extent the end that moves with the caret, so extent may be the smaller
// one.
void BrisomarTextController::setSelection(int base, int extent) {
    if (base == _base && extent == _extent)
        return;
    _base = base;
    _extent = extent;
    Q_EMIT changed();
}

// The refusals come first, then the cause. In an empty field a long press alone can bring a handle
// up, and a read-only field needs a real selection, since its bare caret edits nothing. Causes
// outside the list, such as the default branch catches, show none.
bool shouldShowHandles(SelectionCause cause, const HandleInputs &in) {
    if (!in.builderWantsToolbar || !in.builderWantsHandles)
        return false;
    if (in.disabled)
        return false;
    if (in.textEmpty && cause != SelectionCause::longPress)
        return false;
    if (in.readOnly && in.selectionCollapsed)
        return false;
    switch (cause) {
    case SelectionCause::tap:
    case SelectionCause::doubleTap:
    case SelectionCause::longPress:
    case SelectionCause::forcePress:
    case SelectionCause::drag:
    case SelectionCause::toolbar:
    case SelectionCause::stylusHandwriting: return true;
    default: return false;
    }
}

double fontSizeOf(const Tokens &t, BrisomarFieldSize size) { return t.fontSize(fontStep(size)); }
double heightOf(const Tokens &t, BrisomarFieldSize size) { return t.len(heightToken(size)); }

TextStyle kitFont(const Tokens &t, const QColor &color, double size, double letterSpacing, const QString &weight) {
    const QStringList families = t.families(QStringLiteral("brisomar-font-sans"));
    TextStyle s;
    if (!families.isEmpty())
        s.family = families.first();
    if (families.size() >= 2)
        s.fallbacks = families.mid(1);
    s.weight = t.weight(weight);
    s.variations.append(FontAxis{QStringLiteral("wght"), t.len(QStringLiteral("brisomar-font-weight-") + weight)});
    s.color = color;
    s.fontSize = size;
    s.letterSpacing = letterSpacing;
    s.evenLeading = true;
    // height is a multiple of the font size: a normal line of 20 at size 16 gives 1.25. It comes
    // last because the measurement takes the filled-in style, and a size of 0 is skipped to avoid
    // dividing by it.
    if (size > 0)
        s.height = normalLineHeight(s, t.css().linePixelRatio) / size;
    return s;
}

// pixelSize() is -1 for a font set in points; that case and a null widget both give 16.
double inheritedFontSize(const QWidget *widget) {
    const int px = widget ? widget->font().pixelSize() : -1;
    return px > 0 ? px : 16;
}

// A circle with a square over its top left quarter, so the drop points at (0, 0). Winding fill
// keeps their overlap solid; the default odd-even rule would cut it out.
void paintSelectionHandle(QPainter &p, double side, const QColor &color) {
    QPainterPath drop;
    drop.addEllipse(QRectF(0, 0, side, side));
    drop.addRect(QRectF(0, 0, side / 2, side / 2));
    drop.setFillRule(Qt::WindingFill);
    p.fillPath(drop.simplified(), color);
}

QString BrisomarFieldHandle::text() const { return _core->text(); }

// On a controlled field the text is left alone and the callback merely asks the owner for the
// change. On an uncontrolled one the text is set first, so the callback already sees it.
void BrisomarFieldHandle::setValue(const QString &text) {
    // Rebuilding the slots could end the core's life, so it is checked again before the callback
    // is read.
    QPointer<BrisomarFieldCore> core(_core);
    if (!_core->isControlled()) {
        _core->setText(text);
        _core->rebuildSlots();
    }
    if (core && core->_onChanged) {
        // Called through a copy, so that a callback which replaces _onChanged does not destroy the
        // function while it runs.
        auto fn = core->_onChanged;
        fn(text);
    }
}

FieldSlot::FieldSlot(QWidget *parent) : QWidget(parent) {}

QSize FieldSlot::sizeHint() const { return _child ? _child->sizeHint() : QSize(0, 0); }

void FieldSlot::placeChildren(const std::vector<stelvane::view::Slot> &children) {
    _child = children.empty() ? nullptr : children.front().widget.data();
    if (_child) {
        _child->setParent(this);
        _child->show();
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, ignorePointer);
    if (_child)
        _child->setAttribute(Qt::WA_TransparentForMouseEvents, ignorePointer);
    // Called directly because a new child does not change the slot's size, so Qt would send no
    // resize event. The handler ignores its argument.
    resizeEvent(nullptr);
}

// Centres the child at its hinted size, shrunk to fit: a 16 by 16 child in a 40 by 36 slot lands
// at (12, 10).
void FieldSlot::resizeEvent(QResizeEvent *) {
    if (!_child)
        return;
    const QSize h = _child->sizeHint();
    const int w = std::min(width(), h.width());
    const int ch = std::min(height(), h.height());
    _child->setGeometry((width() - w) / 2, (height() - ch) / 2, w, ch);
}

// start and end are distances from the box's edges, used by layoutChildren; when both are given,
// start wins.
Element fieldSlot(QString key, std::optional<double> start, std::optional<double> end, bool ignorePointer,
                  Element child) {
    Element e = stelvane::view::widget<FieldSlot>(std::move(key), [start, end, ignorePointer](FieldSlot &s) {
        s.start = start;
        s.end = end;
        s.ignorePointer = ignorePointer;
    });
    e.children.push_back(std::move(child));
    return e;
}

BrisomarFieldCore::BrisomarFieldCore(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    // The line inside takes the focus, not this widget.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _edit = new StartSideLine(this);
    serveFieldLine(_edit, this); // before anything names the line
    _edit->setObjectName(QStringLiteral("brisomar-field-edit"));
    _edit->setFrame(false);
    _edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    _edit->installEventFilter(this);
    _edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_edit, &QLineEdit::customContextMenuRequested, this, [this](const QPoint &at) {
        if (_disabled)
            return;
        // Under the design system's theme, its selection toolbar; else the
        // line edit's own menu.
        if (BrisomarTheme::maybeOf(this))
            showSelectionToolbar(_edit, at);
        else if (QMenu *menu = _edit->createStandardContextMenu()) {
            // popup() returns at once and the caller owns a standard context menu, so the menu has
            // to delete itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(_edit->mapToGlobal(at));
        }
    });
    _own = new BrisomarTextController({}, this);
    // Sets _effective, which text() and the handlers connected below dereference.
    attach(_own);
    _lookAnim = new AnimationController(0, this);
    connect(_lookAnim, &AnimationController::valueChanged, this, [this] { update(); });

    // textEdited is not emitted for setText(), so the core's own writes do not come back as user
    // edits.
    connect(_edit, &QLineEdit::textEdited, this, [this](const QString &t) { onUserEdit(t); });
    connect(_edit, &QLineEdit::selectionChanged, this, [this] {
        if (_showHandles)
            placeHandles();
    });
    connect(_edit, &QLineEdit::cursorPositionChanged, this, [this] {
        if (_showHandles)
            placeHandles();
        // During the core's own writes the line passes through half-set states that must not reach
        // the controller.
        if (_settingText)
            return;
        const int start = _edit->hasSelectedText() ? _edit->selectionStart() : _edit->cursorPosition();
        const int endPos = _edit->hasSelectedText() ? _edit->selectionEnd() : _edit->cursorPosition();
        _settingText = true;
        // The extent is the end where the caret stands. With 2 to 5 selected, a caret at 2 gives
        // base 5 and extent 2; a caret at 5 gives base 2 and extent 5.
        _effective->setSelection(start == _edit->cursorPosition() ? endPos : start, _edit->cursorPosition());
        _settingText = false;
    });
    connect(_edit, &QLineEdit::returnPressed, this, [this] {
        QPointer<BrisomarFieldCore> self(this);
        if (_onEditingComplete) {
            auto fn = _onEditingComplete;
            fn();
        }
        // The first callback may have destroyed the field.
        if (self && _onSubmitted) {
            auto fn = _onSubmitted;
            fn(text());
        }
    });
    applyTokens();
}

BrisomarFieldCore::~BrisomarFieldCore() {
    disconnect(_listen);
    // The handles are children of the window, not of the core, so they would outlive it. The
    // pointers are null for those already gone.
    for (const QPointer<QWidget> &h : _handles)
        delete h.data();
}

// Moves the core to another controller. The line takes the new text under _settingText, so its
// caret move does not overwrite the new controller's selection.
void BrisomarFieldCore::attach(BrisomarTextController *c) {
    disconnect(_listen);
    _effective = c;
    _listen = connect(c, &BrisomarTextController::changed, this, [this] { onText(); });
    if (_edit->text() != c->text()) {
        _settingText = true;
        _edit->setText(c->text());
        _settingText = false;
    }
    _accepted = c->text();
}

void BrisomarFieldCore::setController(BrisomarTextController *controller) {
    if (controller == _given)
        return;
    BrisomarTextController *old = _effective;
    _given = controller;
    if (!controller) {
        // Going back to an own controller keeps the text that was showing.
        _own = new BrisomarTextController(old ? old->text() : QString(), this);
        attach(_own);
    } else {
        attach(controller);
        // Deleted after attach(), when _effective no longer points at it. It is null when one
        // given controller replaces another.
        delete _own;
        _own = nullptr;
    }
    // An owner-set value wins over whatever text the new controller brought.
    if (_value && *_value != text())
        setText(*_value);
    rebuildSlots();
    update();
}

BrisomarFieldHandle &BrisomarFieldCore::handle() {
    if (!_handle)
        _handle = std::make_unique<BrisomarFieldHandle>(this);
    return *_handle;
}

QString BrisomarFieldCore::text() const { return _effective->text(); }

void BrisomarFieldCore::setSize(BrisomarFieldSize size) {
    _size = size;
    applyTokens();
}

void BrisomarFieldCore::setInsets(double start, double end) {
    _start = start;
    _end = end;
    layoutChildren();
}

void BrisomarFieldCore::setLookFn(LookFn look) {
    _lookFn = std::move(look);
    relook(false);
}

void BrisomarFieldCore::setSlotBuilder(SlotBuilder builder) {
    _slots = std::move(builder);
    rebuildSlots();
}

// Clearing the value releases control and keeps the present text. A value equal to the text
// changes nothing, so the caret stays where the user left it.
void BrisomarFieldCore::setValue(std::optional<QString> value) {
    _value = std::move(value);
    if (_value && *_value != text()) {
        setText(*_value);
        rebuildSlots();
    }
}

void BrisomarFieldCore::setInitialText(const QString &text) {
    // Seeds the field's own controller once; later calls (a rebuild of the
    // owner) never overwrite what the user typed.
    if (_seeded)
        return;
    _seeded = true;
    // A given controller or an owner-set value takes precedence, and the single chance to seed is
    // used up even then.
    if (_own && !_value)
        setText(text);
}

void BrisomarFieldCore::setPlaceholder(std::optional<QString> placeholder) {
    _placeholder = std::move(placeholder);
    _edit->setPlaceholderText(_placeholder.value_or(QString()));
    _edit->setAccessibleDescription(_placeholder.value_or(QString()));
}

void BrisomarFieldCore::setDisabled(bool disabled) {
    if (_disabled == disabled)
        return;
    _disabled = disabled;
    // The FocusOut passes through eventFilter, which hides the handles and reports the loss.
    // _disabled is already set, so the look computed there is the disabled one.
    if (disabled && _edit->hasFocus())
        _edit->clearFocus();
    _edit->setFocusPolicy(disabled ? Qt::NoFocus : Qt::StrongFocus);
    // Disabled: no focus, no input; the half opacity is the whole look, so
    // the disabled palette keeps the active colours.
    _edit->setEnabled(!disabled);
    // Both causes are combined so that enabling the field again restores its own read-only
    // setting.
    _edit->setReadOnly(disabled || _readOnly);
    _edit->setAttribute(Qt::WA_TransparentForMouseEvents, disabled);
    setCursor(disabled ? Qt::ForbiddenCursor : Qt::IBeamCursor);
    applyTokens();
    relook();
}

void BrisomarFieldCore::setReadOnly(bool readOnly) {
    _readOnly = readOnly;
    _edit->setReadOnly(_disabled || readOnly);
}

void BrisomarFieldCore::setObscure(bool obscure) {
    _edit->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

void BrisomarFieldCore::setInputHints(Qt::InputMethodHints hints) { _edit->setInputMethodHints(hints); }

void BrisomarFieldCore::setAutofillHints(std::optional<QStringList> hints) { _autofill = std::move(hints); }

std::optional<QStringList> BrisomarFieldCore::autofillHints() const {
    if (_disabled)
        return std::nullopt;
    return _autofill;
}

void BrisomarFieldCore::setSemanticLabel(const QString &label) { _edit->setAccessibleName(label); }

void BrisomarFieldCore::setExpanded(std::optional<bool> expanded) {
    if (_expanded == expanded)
        return;
    _expanded = expanded;
    fieldLineExpandedChanged(_edit);
}

// Disabled masks hover and focus, so the look function does not see them together.
FieldStatus BrisomarFieldCore::status() const {
    return FieldStatus{_hovered && !_disabled, _edit->hasFocus() && !_disabled, _disabled};
}

FieldLook BrisomarFieldCore::lookNow() const {
    if (!_lookAnim->isAnimating())
        return _target;
    return FieldLook::lerp(_from, _target, _lookAnim->curvedValue());
}

// Computes the look for the present status and moves to it. A theme is needed; until one is found,
// the call leaves the old look in place.
void BrisomarFieldCore::relook(bool animate) {
    if (!_lookFn)
        return;
    FieldLook next;
    bool ok = false;
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this)) {
            next = _lookFn(*t, status());
            ok = true;
        }
    });
    if (!ok) // not under a theme yet, or the look failed (logged)
        return;
    // An unchanged target returns here, so a running animation towards it is not restarted.
    if (_hasLook && next == _target)
        return;
    // Read before _from and _target change, as it blends the two. An animation interrupted halfway
    // then starts from the colours on screen instead of jumping.
    const FieldLook now = lookNow();
    _from = _hasLook ? now : next;
    _target = next;
    const bool first = !_hasLook;
    _hasLook = true;
    // Stays 0 if the tokens cannot be read, which makes the change immediate.
    qint64 ms = 0;
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this)) {
            // The token's count is divided by 1000 to get milliseconds: 150000 becomes 150.
            ms = t->reducedMotion() ? 0 : t->duration(QStringLiteral("brisomar-duration-fast")).count() / 1000;
            _lookAnim->setCurve(t->curve(QStringLiteral("brisomar-ease-out")));
        }
    });
    // The glass backdrop behind the box, while the look asks for it.
    if (next.glass && !_glass) {
        tokenGuard([&] {
            if (const TokensPtr t = BrisomarTheme::maybeOf(this)) {
                _glass = new GlassBackdrop(t->len(QStringLiteral("brisomar-blur-sm")),
                                           t->len(QStringLiteral("brisomar-glass-saturate")), _radius, 1, this);
                _glass->setGeometry(boxRect().toAlignedRect());
                // Keeps the backdrop beneath the line and the slots, which are its siblings.
                _glass->lower();
                _glass->show();
            }
        });
    } else if (!next.glass && _glass) {
        delete _glass;
    }
    if (first || !animate || ms <= 0) {
        // Once stopped, lookNow() returns the target itself.
        _lookAnim->stop();
        _lookAnim->jumpTo(1);
    } else {
        _lookAnim->setDuration(ms);
        _lookAnim->jumpTo(0);
        _lookAnim->forward();
    }
    update();
}

// Without a theme the sizes and palette keep their old values, but the layout at the end still
// runs.
void BrisomarFieldCore::applyTokens() {
    tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        // Text and box grow with the app's text size.
        const double scale = stelvane::view::textScaleAt(this);
        // A token height of 36 at a text scale of 1.5 gives 54.
        _height = heightOf(*t, _size) * scale;
        _hairline = t->len(QStringLiteral("brisomar-hairline"));
        _radius = t->radius(QStringLiteral("lg"));
        const TextStyle style = kitFont(*t, t->color(QStringLiteral("brisomar-text")), fontSizeOf(*t, _size) * scale);
        _edit->setFont(style.font());
        QPalette pal = _edit->palette();
        // Disabled: the whole field at half opacity.
        auto half = [this](QColor c) {
            // The line paints itself as a child, so the opacity that paintEvent sets for the box
            // does not reach its text; the ink is halved here instead.
            if (_disabled)
                c.setAlphaF(c.alphaF() * 0.5f);
            return c;
        };
        const QColor ink = half(style.color.value_or(Qt::black));
        pal.setColor(QPalette::Text, ink);
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Window, Qt::transparent);
        pal.setColor(QPalette::PlaceholderText, half(t->color(QStringLiteral("brisomar-text-subtle"))));
        pal.setColor(QPalette::Highlight, t->color(QStringLiteral("brisomar-selection")));
        pal.setColor(QPalette::Inactive, QPalette::Highlight, Qt::transparent); // a selection shows while focused
        pal.setColor(QPalette::HighlightedText, ink);
        // Qt paints a disabled widget from the Disabled group, so the active colours are copied
        // over, after they have been set above.
        for (auto role : {QPalette::Text, QPalette::PlaceholderText, QPalette::Base, QPalette::Window})
            pal.setColor(QPalette::Disabled, role, pal.color(QPalette::Active, role));
        _edit->setPalette(pal);
        // sizeHint() depends on _height, so the parent layout has to ask again.
        updateGeometry();
    });
    tokensChanged();
    relook(false);
    layoutChildren();
}

bool BrisomarFieldCore::event(QEvent *e) {
    if (e->type() == QEvent::LayoutDirectionChange) {
        // The start slot and the text's room change sides.
        layoutChildren();
    }
    if (e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        applyTokens();
        rebuildSlots();
        return true;
    }
    return QWidget::event(e);
}

void BrisomarFieldCore::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The theme may not have been reachable while the field was built, so the tokens are read
    // again once it is shown.
    applyTokens();
    rebuildSlots();
    // Autofocus happens once, so hiding and showing the field again does not steal the focus.
    // While the field is disabled the chance is kept for a later show.
    if (_autofocus && !_autofocused && !_disabled) {
        _autofocused = true;
        _edit->setFocus(Qt::OtherFocusReason);
    }
}

void BrisomarFieldCore::enterEvent(QEnterEvent *e) {
    QWidget::enterEvent(e);
    _hovered = true;
    relook();
}

void BrisomarFieldCore::leaveEvent(QEvent *e) {
    QWidget::leaveEvent(e);
    _hovered = false;
    relook();
}

// Writes the text to controller and line together, with the caret at the end. onText is held off
// meanwhile, so a caller that needs the slots rebuilt does it itself. Filters and the length limit
// are not applied.
void BrisomarFieldCore::setText(const QString &t) {
    _settingText = true;
    _effective->setValue(t);
    if (_edit->text() != t)
        _edit->setText(t);
    _edit->setCursorPosition(int(t.size()));
    _accepted = t;
    _settingText = false;
}

// Decides what becomes of a user's edit. The line already shows the edited text, so a refused or
// trimmed edit must be written back to it.
void BrisomarFieldCore::onUserEdit(const QString &edited) {
    const QString old = _accepted;
    std::optional<QString> next = edited;
    // Every filter gets the last accepted text and the result of the filter before it; an empty
    // result refuses the edit and skips the rest.
    for (const InputFilter &f : _filters) {
        next = f(old, *next);
        if (!next)
            break;
    }
    // With a limit of 5, pasting onto "hel" to get "helabcd" is cut to "helab". A full "hello"
    // refuses more instead of being cut, or typing x in front would give "xhell" and lose the last
    // letter. A negative limit means none.
    if (next && _maxLength && *_maxLength >= 0 && graphemes(*next) > *_maxLength)
        next = graphemes(old) >= *_maxLength ? old : firstGraphemes(*next, *_maxLength);
    if (!next)
        next = old;
    if (*next != edited) {
        // Taken before setText(), which moves the caret to the end.
        const int cursor = std::min(_edit->cursorPosition(), int(next->size()));
        _settingText = true;
        _edit->setText(*next);
        _edit->setCursorPosition(*next == old ? std::min(cursor, int(old.size())) : cursor);
        _settingText = false;
    }
    // A refused edit ends here, without reaching the controller or the callback.
    if (*next == old)
        return;
    _accepted = *next;
    _settingText = true;
    _effective->setValue(*next, _edit->cursorPosition());
    _settingText = false;
    rebuildSlots();
    update();
    QPointer<BrisomarFieldCore> self(this);
    if (_onChanged) {
        auto fn = _onChanged;
        fn(*next);
    }
    // The callback may have destroyed the field.
    if (self)
        queueRevert();
}

// Gives the owner of a controlled field until after the frame to accept an edit. With value "a"
// and "ab" typed, the text returns to "a" unless the owner has set "ab" by then. One pending check
// covers several edits, as it compares with the value current when it runs.
void BrisomarFieldCore::queueRevert() {
    if (!_value || _revertQueued)
        return;
    _revertQueued = true;
    stelvane::view::FrameScheduler::instance().afterFrame(this, [this] {
        _revertQueued = false;
        if (_value && *_value != text()) {
            setText(*_value);
            rebuildSlots();
            update();
        }
    });
}

void BrisomarFieldCore::onText() {
    if (_settingText)
        return;
    const BrisomarTextController *c = _effective;
    // Without the flag, setText() would move the caret and the line would write that position into
    // the controller before its own selection is read below.
    _settingText = true;
    if (_edit->text() != c->text())
        _edit->setText(c->text());
    if (c->selectionValid()) {
        // A selection made backwards has a negative length, which the line accepts: base 5 and
        // extent 2 select with length -3 and leave the caret at 2.
        if (c->base() == c->extent())
            _edit->setCursorPosition(c->extent());
        else
            _edit->setSelection(c->base(), c->extent() - c->base());
    }
    _settingText = false;
    // Text from the controller skips the filters and becomes the base for judging the next edit.
    _accepted = c->text();
    rebuildSlots();
    update();
}

void BrisomarFieldCore::onFocus() {
    relook();
    const bool focus = _edit->hasFocus();
    // Compared with the last reported state, so the callback hears changes and not repeats.
    if (focus != _lastFocus) {
        _lastFocus = focus;
        if (_onFocusChange) {
            auto fn = _onFocusChange;
            fn(focus);
        }
    }
}

void BrisomarFieldCore::setShowHandles(bool show) {
    if (_showHandles == show)
        return;
    _showHandles = show;
    placeHandles();
    update();
}

QList<QWidget *> BrisomarFieldCore::handles() const {
    QList<QWidget *> out;
    for (const QPointer<QWidget> &h : _handles)
        if (h)
            out << h.data();
    return out;
}

// The handles at the selection's ends (the caret's one when collapsed), in
// the accent, over the window; gone when they no longer show.
void BrisomarFieldCore::placeHandles() {
    // The handles are made anew on every call. The list is emptied at once, while the old widgets
    // go when the event loop next runs.
    for (const QPointer<QWidget> &h : _handles)
        if (h)
            h->deleteLater();
    _handles.clear();
    QWidget *top = window();
    // Handles are placed over the surrounding window, so a core that is itself the window shows
    // none.
    if (!_showHandles || !top || top == this || !_edit->isVisible())
        return;
    // Stands in when no theme is found or its accent cannot be read.
    QColor colour(0x4F, 0x5B, 0xD5);
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this))
            colour = t->color(QStringLiteral("brisomar-accent-solid"));
    });
    const BrisomarTextSelectionControls controls{colour};
    const QRect caret = _edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int side = SelectionHandle::kSide;
    // bottom() is the last row inside the caret, so one more is the first row below it.
    const auto at = [&](int x) { return _edit->mapTo(top, QPoint(x, caret.bottom() + 1)); };
    const auto put = [&](SelectionHandleType type, QPoint p) {
        QWidget *h = controls.buildHandle(type, {}, top);
        h->setObjectName(type == SelectionHandleType::left    ? QStringLiteral("brisomar-handle-left")
                         : type == SelectionHandleType::right ? QStringLiteral("brisomar-handle-right")
                                                              : QStringLiteral("brisomar-handle-caret"));
        h->setGeometry(QRect(p, QSize(side, side)));
        h->show();
        h->raise();
        _handles.push_back(h);
    };
    if (!_edit->hasSelectedText()) {
        put(SelectionHandleType::collapsed, at(caret.center().x()) - QPoint(side / 2, 0));
        return;
    }
    // The caret stands at one end; the other lies the selected words' width away.
    const int span = QFontMetrics(_edit->font()).horizontalAdvance(_edit->selectedText());
    const bool caretAtStart = _edit->cursorPosition() == _edit->selectionStart();
    const bool rtl = _edit->layoutDirection() == Qt::RightToLeft;
    const int caretX = caret.center().x();
    // With the caret at the end at x 100 and a span of 30, left to right, the start is at 70. In
    // right-to-left text the start lies to the right, and the swap below gives the left handle the
    // smaller x again.
    int startX = caretAtStart ? caretX : caretX + (rtl ? span : -span);
    int endX = caretAtStart ? caretX + (rtl ? -span : span) : caretX;
    if (rtl)
        std::swap(startX, endX);
    // The left handle's point sits at the start's foot, the right's at the end's.
    put(SelectionHandleType::left, at(startX) - QPoint(side, 0));
    put(SelectionHandleType::right, at(endX));
}

// Sees the line's events before the line does, so a press is judged by the selection that stood
// before it.
bool BrisomarFieldCore::eventFilter(QObject *watched, QEvent *e) {
    if (watched != _edit)
        return QWidget::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (e->type() == QEvent::FocusOut)
            setShowHandles(false);
        onFocus();
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The key handler goes first, and a key it handles reaches neither the line nor the code
        // that hides the handles.
        if (_keyHandler && _keyHandler(*static_cast<QKeyEvent *>(e)))
            return true;
        if (e->type() == QEvent::KeyPress)
            setShowHandles(false);
        break;
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        // A mouse event that Qt or the system made from a touch has a synthesized source. A real
        // mouse press passes false for both wishes, so it hides the handles.
        const bool touch = m->source() != Qt::MouseEventNotSynthesized;
        HandleInputs in{touch, touch, _disabled, text().isEmpty(), _readOnly, !_edit->hasSelectedText()};
        setShowHandles(shouldShowHandles(SelectionCause::tap, in));
        if (touch) {
            // A held touch selects the word under it, on the process clock.
            delete _longPress;
            _longPress = stelvane::Clock::instance().createTimer(this);
            _longPress->setSingleShot(true);
            connect(_longPress, &stelvane::Timer::timeout, this, [this] {
                // Empty text has no word to select, but a long press may still show the caret's
                // handle.
                if (!text().isEmpty()) {
                    _edit->cursorWordBackward(false);
                    _edit->cursorWordForward(true);
                }
                HandleInputs in{true, true, _disabled, text().isEmpty(), _readOnly, !_edit->hasSelectedText()};
                setShowHandles(shouldShowHandles(SelectionCause::longPress, in));
            });
            _longPress->start(500);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        // Letting go before the 500 set at the press cancels the word selection.
        if (_longPress)
            _longPress->stop();
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, e);
}

// The ring is drawn outside the box and a widget cannot paint beyond its own rectangle, so
// kRingRoom is kept free on every side.
QRectF BrisomarFieldCore::boxRect() const {
    return QRectF(rect()).adjusted(kRingRoom, kRingRoom, -kRingRoom, -kRingRoom);
}

// Insets follow the reading direction. With start 12, end 32 and a hairline of 1, the left and
// right margins are 13 and 33, and 33 and 13 in right-to-left text.
QRectF BrisomarFieldCore::textRect() const {
    const QRectF box = boxRect();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double lead = _start + _hairline;
    const double trail = _end + _hairline;
    // Inside the border on every side, so the edit never covers it.
    return box.adjusted(rtl ? trail : lead, _hairline, rtl ? -lead : -trail, -_hairline);
}

void BrisomarFieldCore::layoutChildren() {
    if (_glass)
        _glass->setGeometry(boxRect().toAlignedRect());
    const QRectF tr = textRect();
    _edit->setGeometry(tr.toAlignedRect());
    const QRectF box = boxRect();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (const auto &s : _slotWidgets) {
        if (!s)
            continue;
        const double w = s->sizeHint().width();
        double x = box.left();
        // With a box from 0 to 200, a start of 8 and a width of 16, the slot stands at 8, or at
        // 200 - 8 - 16 = 176 in right-to-left text. Without start or end it stays at the left
        // edge.
        if (s->start)
            x = rtl ? box.right() - *s->start - w : box.left() + *s->start;
        else if (s->end)
            x = rtl ? box.left() + *s->end : box.right() - *s->end - w;
        s->setGeometry(QRectF(x, box.top(), w, box.height()).toAlignedRect());
        // Slots lie over the line, and later ones over earlier ones.
        s->raise();
    }
}

// Without a builder the list is empty, which removes the slots there were.
void BrisomarFieldCore::rebuildSlots() {
    std::vector<Element> elements;
    if (_slots)
        elements = _slots(handle());
    stelvane::view::reconcile(*this, elements);
}

// Children that are not a FieldSlot are left out of the list, so layoutChildren does not position
// them.
void BrisomarFieldCore::placeChildren(const std::vector<stelvane::view::Slot> &children) {
    _slotWidgets.clear();
    for (const auto &c : children)
        if (auto *s = qobject_cast<FieldSlot *>(c.widget.data())) {
            _slotWidgets.push_back(s);
            s->show();
        }
    layoutChildren();
}

void BrisomarFieldCore::accessibilityTap() {
    if (_disabled || _readOnly)
        return;
    // Gives a controller that has no valid selection a caret before focus arrives; the change
    // comes back through onText and places the line's caret.
    if (!_effective->selectionValid())
        _effective->setValue(text());
    _edit->setFocus(Qt::OtherFocusReason);
}

void BrisomarFieldCore::paintEvent(QPaintEvent *) {
    const FieldLook l = lookNow();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box = boxRect();
    // Both painters take a size and draw from the origin, so the origin moves to the box's corner.
    p.translate(box.topLeft());
    if (_disabled)
        p.setOpacity(0.5);
    tokenGuard([&] {
        // Painted first, so that the fill, border and ring below lie over it.
        if (l.glass || l.underFill.alpha() > 0 || l.underEdge.alpha() > 0) {
            KitBoxPainter under;
            under.radius = _radius;
            under.fill = l.underFill;
            under.shadeColor = l.underEdge;
            under.shadeDepth = _hairline;
            under.paint(p, box.size());
        }
        KitBoxPainter k;
        k.radius = _radius;
        k.fill = l.fill;
        k.borderColor = l.border;
        k.borderWidth = _hairline;
        k.bottomWidth = _hairline;
        k.ringColor = l.ring;
        k.ringWidth = l.ringWidth;
        k.shadeColor = l.highlight;
        k.shadeDepth = _hairline;
        k.shadeInsideBorder = true;
        k.paint(p, box.size());
    });
}

void BrisomarFieldCore::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    layoutChildren();
}

QSize BrisomarFieldCore::sizeHint() const {
    // Rounded up so that a fractional height is not cut: 36.5 asks for 37 plus the ring's room
    // above and below. The vertical policy is Fixed, so layouts keep to this height.
    return QSize(240, int(std::ceil(_height)) + 2 * kRingRoom);
}

QSize BrisomarFieldCore::minimumSizeHint() const {
    // Leaves 24 for the text between the insets and borders: start 12, end 32 and a hairline of 1
    // give 46 + 24 = 70.
    return QSize(int(std::ceil(_start + _end + 2 * _hairline)) + 24, int(std::ceil(_height)) + 2 * kRingRoom);
}

} // namespace brisomar
