#include "brisomar/src/tokens/theme_scope.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace brisomar {
namespace {

BrisomarTheme::ViewDataSource &viewSource() {
    static BrisomarTheme::ViewDataSource source;
    return source;
}

void notifyAll(QList<QPointer<QObject>> &dependants) {
    QList<QPointer<QObject>> live;
    for (const QPointer<QObject> &d : dependants) {
        if (!d) continue;
        live.append(d);
        QCoreApplication::postEvent(d, new TokensChangedEvent);
        if (auto *w = qobject_cast<QWidget *>(d.data())) w->update();
    }
    dependants = live;
}

void addOnce(QList<QPointer<QObject>> &dependants, QObject *d) {
    for (const QPointer<QObject> &p : dependants)
        if (p == d) return;
    dependants.append(d);
}

} // namespace

QEvent::Type TokensChangedEvent::eventType() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

TokensScope::TokensScope(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void TokensScope::setContent(QWidget *content) {
    if (_content == content) return;
    if (_content) _content->deleteLater();
    _content = content;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
    }
}

TokensScope *TokensScope::nearest(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *s = qobject_cast<TokensScope *>(const_cast<QWidget *>(w)); s && s->_tokens) return s;
    return nullptr;
}

void TokensScope::addDependant(QObject *dependant) {
    if (dependant && dependant != this) addOnce(_dependants, dependant);
}

void TokensScope::setTokens(TokensPtr tokens) {
    if (tokens == _tokens) return;
    _tokens = std::move(tokens);
    // Scopes below take new objects at once; other dependants hear by event.
    QList<QPointer<QObject>> others;
    QList<QPointer<TokensScope>> scopes;
    for (const QPointer<QObject> &d : _dependants) {
        if (auto *s = qobject_cast<TokensScope *>(d.data())) scopes.append(s);
        else if (d) others.append(d);
    }
    _dependants.clear();
    for (const auto &s : scopes) _dependants.append(s.data());
    notifyAll(others);
    _dependants.append(others);
    for (const auto &s : scopes)
        if (s) s->parentReplaced();
    emit tokensReplaced();
}

void TokensScope::attachToAbove() {
    TokensScope *above = parentWidget() ? nearest(parentWidget()) : nullptr;
    _above = above;
    if (above) above->addDependant(this);
}

bool TokensScope::event(QEvent *e) {
    if (e->type() == QEvent::ParentChange) {
        attachToAbove();
        parentReplaced();
    }
    return QWidget::event(e);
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

void BrisomarTheme::setViewDataSource(ViewDataSource source) { viewSource() = std::move(source); }

ViewData BrisomarTheme::platformViewData(const QWidget *widget) {
    ViewData v;
    const QWidget *window = widget ? widget->window() : nullptr;
    if (window && window->width() > 0) v.size = QSizeF(window->size());
    else if (const QScreen *s = QGuiApplication::primaryScreen()) v.size = s->availableSize();
    v.pixelRatio = widget ? widget->devicePixelRatioF() : 1;
    // Qt 6.4 reports no colour scheme; a dark window colour stands for it.
    v.darkBrightness = QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
    v.reducedMotion = qEnvironmentVariableIntValue("STELVANE_REDUCED_MOTION") == 1;
    return v;
}

QString BrisomarTheme::insetText(double inset) {
    const int n = inset > 0 ? int(std::ceil(inset - 0.000001)) : 0;
    return QString::number(n) + QStringLiteral("px");
}

void BrisomarTheme::rebuild() {
    const ViewData view = viewSource() ? viewSource()(this) : platformViewData(this);
    Inputs in;
    in.sheet = _sheet;
    in.attrs = _attrs;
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
    if (isWindow()) rebuild();
}

void BrisomarTheme::changeEvent(QEvent *e) {
    TokensScope::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange) rebuild();
}

TokensPtr BrisomarTheme::maybeOf(QWidget *widget) {
    TokensScope *s = TokensScope::nearest(widget == nullptr ? nullptr : widget);
    // A scope reading itself looks above itself.
    if (s == widget && widget) s = TokensScope::nearest(widget->parentWidget());
    if (!s) return nullptr;
    s->addDependant(widget);
    return s->tokens();
}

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
    const bool same = classes == _classes && attrs == _attrs;
    _classes = std::move(classes);
    _attrs = std::move(attrs);
    if (!same || !tokens()) {
        _seenParent.reset();
        refresh();
    }
}

void BrisomarScope::parentReplaced() { refresh(); }

void BrisomarScope::showEvent(QShowEvent *e) {
    TokensScope::showEvent(e);
    if (!tokens()) {
        attachToAbove();
        refresh();
    }
}

void BrisomarScope::refresh() {
    TokensScope *above = parentWidget() ? TokensScope::nearest(parentWidget()) : nullptr;
    if (!above) return;
    above->addDependant(this);
    const TokensPtr parentTokens = above->tokens();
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

void BrisomarRootScope::refresh() {
    TokensScope *above = parentWidget() ? TokensScope::nearest(parentWidget()) : nullptr;
    if (!above) return;
    above->addDependant(this);
    setTokens(above->tokens()->rootTokens());
}

BrisomarOverrides::BrisomarOverrides(BrisomarOverrideHooks hooks, QWidget *parent) : QWidget(parent), _hooks(hooks) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void BrisomarOverrides::setHooks(BrisomarOverrideHooks hooks) {
    if (hooks == _hooks) return;
    _hooks = hooks;
    notifyAll(_dependants);
}

const BrisomarOverrideHooks *BrisomarOverrides::maybeOf(QWidget *widget) {
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *o = qobject_cast<BrisomarOverrides *>(w)) {
            addOnce(o->_dependants, widget);
            return &o->_hooks;
        }
    }
    return nullptr;
}

} // namespace brisomar
