/*
 * Carries design tokens down the widget tree through scope widgets. BrisomarTheme builds the root
 * tokens from its sheet, attributes, typography and the view's data; BrisomarScope derives child
 * tokens from the scope above, and BrisomarRootScope takes that scope's root tokens again. Inner
 * scopes connect to the next scope up and refresh when its tokens are replaced, so a change at the
 * theme travels inwards. Widgets read tokens through BrisomarTheme::maybeOf or of, which also
 * register the reader. A scope may exist before any tokens do, so refreshing is tried again on
 * reparenting and on show.
 */
#include "brisomar/src/tokens/theme_scope.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace brisomar {
namespace {

// One source for all themes in the process; while it is empty, rebuild uses platformViewData.
BrisomarTheme::ViewDataSource &viewSource() {
    static BrisomarTheme::ViewDataSource source;
    return source;
}

} // namespace

TokensScope::TokensScope(QWidget *parent) : stelvane::view::Scope<TokensPtr>(nullptr, parent) {}

// Begins with the widget itself and passes over scopes that have no tokens yet, so a result that
// isn't null always has tokens. The refresh methods rely on this when they use above->tokens()
// unchecked.
TokensScope *TokensScope::nearest(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *s = qobject_cast<TokensScope *>(const_cast<QWidget *>(w)); s && s->tokens()) return s;
    return nullptr;
}

// Does two jobs with possibly different scopes: it follows the scope directly above, ready or not,
// and returns the nearest one that has tokens, or null.
TokensScope *TokensScope::attachToAbove() {
    // Follow the scope just above, even before it has tokens: children are
    // shown before their parents, so an inner scope can meet an outer one
    // still waiting for its own; it hears when that one gets them.
    TokensScope *next = nullptr;
    for (QWidget *w = parentWidget(); w && !next; w = w->parentWidget())
        next = qobject_cast<TokensScope *>(w);
    // The refresh methods call this each time, so connections are changed only when the scope
    // above is another one; otherwise they would pile up and parentReplaced would run several
    // times per change.
    if (next != _above) {
        QObject::disconnect(_follow);
        QObject::disconnect(_gone);
        _above = next;
        if (next) {
            _follow = connect(next, &stelvane::view::ScopeBase::replaced, this, [this] { parentReplaced(); });
            // A view made again may move this scope's widgets under a new
            // scope and let the old one go: follow the one above it now.
            _gone = connect(next, &QObject::destroyed, this, [this] {
                attachToAbove();
                parentReplaced();
            });
        }
    }
    // If the middle one of three nested scopes has no tokens yet, the inner one follows the middle
    // but is given the outer for now.
    return next && next->tokens() ? next : parentWidget() ? nearest(parentWidget()) : nullptr;
}

// A move to another parent can change which scope is above, so the connections are renewed before
// the tokens are.
bool TokensScope::event(QEvent *e) {
    if (e->type() == QEvent::ParentChange) {
        attachToAbove();
        parentReplaced();
    }
    return stelvane::view::Scope<TokensPtr>::event(e);
}

BrisomarTheme::BrisomarTheme(TokenSheetPtr sheet, TokenAttrs attrs, BrisomarTypography typography, QWidget *parent)
    : TokensScope(parent), _sheet(std::move(sheet)), _attrs(std::move(attrs)), _typography(std::move(typography)) {
    rebuild();
}

void BrisomarTheme::setSheet(TokenSheetPtr sheet) {
    _sheet = std::move(sheet);
    rebuild();
}

void BrisomarTheme::setAttrs(TokenAttrs attrs) {
    _attrs = std::move(attrs);
    rebuild();
}

void BrisomarTheme::setTypography(BrisomarTypography typography) {
    _typography = std::move(typography);
    rebuild();
}

// Themes already built aren't told; they read the new source at their next rebuild.
void BrisomarTheme::setViewDataSource(ViewDataSource source) { viewSource() = std::move(source); }

ViewData BrisomarTheme::platformViewData(const QWidget *widget) {
    ViewData v;
    const QWidget *window = widget ? widget->window() : nullptr;
    // A window without a width gives no usable viewport, so the primary screen's available size
    // stands in. The safe area is not set here and stays as ViewData makes it.
    if (window && window->width() > 0) v.size = QSizeF(window->size());
    else if (const QScreen *s = QGuiApplication::primaryScreen()) v.size = s->availableSize();
    v.pixelRatio = widget ? widget->devicePixelRatioF() : 1;
    // Qt 6.4 reports no colour scheme; a dark window colour stands for it.
    v.darkBrightness = QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
    // Only the value 1 turns this on; unset or non-numeric text reads as 0.
    v.reducedMotion = qEnvironmentVariableIntValue("STELVANE_REDUCED_MOTION") == 1;
    return v;
}

// Rounds up to whole pixels, so content never reaches into the inset. The small subtraction
// absorbs floating-point noise: 44.0000001 gives "44px" and 44.2 gives "45px". Zero and negative
// insets give "0px".
QString BrisomarTheme::insetText(double inset) {
    const int n = inset > 0 ? int(std::ceil(inset - 0.000001)) : 0;
    return QString::number(n) + QStringLiteral("px");
}

// Gathers everything the tokens depend on into one Inputs value, compares it with the last one and
// builds new root tokens only on a difference. An input used for the tokens but left out of Inputs
// would not cause a rebuild when it changes.
void BrisomarTheme::rebuild() {
    const ViewData view = viewSource() ? viewSource()(this) : platformViewData(this);
    Inputs in;
    in.sheet = _sheet;
    in.attrs = _attrs;
    // A theme attribute set by the caller wins; the view's brightness only fills the gap.
    if (!in.attrs.contains(QStringLiteral("theme")))
        in.attrs.insert(QStringLiteral("theme"), view.darkBrightness ? QStringLiteral("dark") : QStringLiteral("light"));
    in.env.insert(QStringLiteral("safe-area-inset-top"), insetText(view.safeArea.top()));
    in.env.insert(QStringLiteral("safe-area-inset-bottom"), insetText(view.safeArea.bottom()));
    in.env.insert(QStringLiteral("safe-area-inset-left"), insetText(view.safeArea.left()));
    in.env.insert(QStringLiteral("safe-area-inset-right"), insetText(view.safeArea.right()));
    in.css.viewportWidth = view.size.width();
    in.css.viewportHeight = view.size.height();
    in.css.pixelRatio = view.pixelRatio;
    in.css.linePixelRatio = view.pixelRatio;
    in.reducedMotion = view.reducedMotion;
    in.typography = _typography;
    // Resize, show and palette events all end up here, often with nothing changed. Returning early
    // keeps the present tokens and spares the scopes below a refresh.
    if (_made && *_made == in && tokens()) return;
    _made = in;
    TokensRootOptions o;
    o.css = in.css;
    o.env = in.env;
    o.reducedMotion = in.reducedMotion;
    o.typography = in.typography;
    setTokens(Tokens::root(in.sheet, in.attrs, o));
}

void BrisomarTheme::resizeEvent(QResizeEvent *e) {
    TokensScope::resizeEvent(e);
    // A theme inside a window takes its viewport from that window, which eventFilter watches, so
    // its own resizing doesn't matter.
    if (isWindow()) rebuild();
}


void BrisomarTheme::changeEvent(QEvent *e) {
    TokensScope::changeEvent(e);
    // platformViewData judges dark or light by the palette's window colour, so a new palette can
    // switch the theme.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange) rebuild();
}

void BrisomarTheme::showEvent(QShowEvent *e) {
    TokensScope::showEvent(e);
    QWidget *w = window();
    // The window can be a different one at each show if the theme was moved, so the filter is
    // taken off the old window before it goes on the new one. A theme that is itself the window
    // needs no filter.
    if (w != this && w != _watchedWindow) {
        if (_watchedWindow) _watchedWindow->removeEventFilter(this);
        _watchedWindow = w;
        w->installEventFilter(this);
    }
    // The window's size and pixel ratio may have changed since the last build, which can date from
    // the constructor.
    rebuild();
}

bool BrisomarTheme::eventFilter(QObject *watched, QEvent *e) {
    // A change of screen can bring another pixel ratio without any resize.
    if (watched == _watchedWindow && (e->type() == QEvent::Resize
                                      || e->type() == QEvent::ScreenChangeInternal))
        rebuild();
    return TokensScope::eventFilter(watched, e);
}

// Walks up to the first scope that has tokens and registers the reader with each scope passed on
// the way, that one included. Gives null for a null widget or when no scope above has tokens.
TokensPtr BrisomarTheme::maybeOf(QWidget *widget) {
    if (!widget) return nullptr;
    QObject *reader = stelvane::view::readerFor(widget);
    // A scope reading tokens for itself looks above itself.
    const QWidget *from = qobject_cast<TokensScope *>(widget) ? widget->parentWidget() : widget;
    for (const QWidget *w = from; w; w = w->parentWidget()) {
        auto *s = qobject_cast<TokensScope *>(const_cast<QWidget *>(w));
        if (!s) continue;
        // A scope still waiting for its tokens (children are shown before
        // their parents) tells the reader once it has them.
        if (reader) s->addDependant(reader);
        if (s->tokens()) return s->tokens();
    }
    return nullptr;
}

// For callers that can't do without tokens: throws ThemeScopeError where maybeOf gives null.
TokensPtr BrisomarTheme::of(QWidget *widget) {
    TokensPtr t = maybeOf(widget);
    if (!t) throw ThemeScopeError(QStringLiteral("no theme above this view"));
    return t;
}

BrisomarScope::BrisomarScope(TokenClasses classes, TokenAttrs attrs, QWidget *parent)
    : TokensScope(parent), _classes(std::move(classes)), _attrs(std::move(attrs)) {
    attachToAbove();
    refresh();
}

void BrisomarScope::setScope(TokenClasses classes, TokenAttrs attrs) {
    // Has to be compared before the moves below overwrite the old values.
    const bool same = classes == _classes && attrs == _attrs;
    _classes = std::move(classes);
    _attrs = std::move(attrs);
    if (!same || !tokens()) {
        // refresh stops early when the parent's tokens are the ones it saw last. Forgetting them
        // makes it derive again, although only the classes or attributes changed.
        _seenParent.reset();
        refresh();
    }
}

void BrisomarScope::parentReplaced() { refresh(); }

void BrisomarScope::showEvent(QShowEvent *e) {
    TokensScope::showEvent(e);
    // Catches a scope that was made before any scope above it had tokens.
    if (!tokens()) {
        attachToAbove();
        refresh();
    }
}

void BrisomarScope::refresh() {
    TokensScope *above = attachToAbove();
    // Nothing above is ready: whatever tokens this scope has stay, and the connection made by
    // attachToAbove brings a later call.
    if (!above) return;
    const TokensPtr parentTokens = above->tokens();
    // _seenParent holds no ownership, so once the old parent tokens are gone lock() gives null.
    // That never equals the parent's present tokens, and the child is derived anew.
    if (tokens() && _seenParent.lock() == parentTokens) return;
    _seenParent = parentTokens;
    setTokens(parentTokens->child(_attrs, _classes));
}

BrisomarRootScope::BrisomarRootScope(QWidget *parent) : TokensScope(parent) {
    attachToAbove();
    refresh();
}

void BrisomarRootScope::parentReplaced() { refresh(); }

void BrisomarRootScope::showEvent(QShowEvent *e) {
    TokensScope::showEvent(e);
    if (!tokens()) refresh();
}

// Passes on the root tokens of the scope above instead of a child of its tokens. Unlike
// BrisomarScope it keeps no record of the parent tokens, so each call with a ready scope above
// sets them again.
void BrisomarRootScope::refresh() {
    TokensScope *above = attachToAbove();
    if (!above) return;
    setTokens(above->tokens()->rootTokens());
}

} // namespace brisomar
