/*
 * Hands the settings store and the text scale down the widget tree through scopes. A change in the
 * store raises the stamp in AppScope, which reaches AppTextScale as a scope change and makes it
 * work out its scaler again.
 */
#include "quorvel_screens/app_scope.h"

#include "stelvane_view/text_scale.h"

#include <QEvent>

#include <functional>
#include <stdexcept>

namespace quorvel {

// The store pointer stays the same when its contents change, so the raised stamp is what makes the
// new value differ from the old one.
AppScope::AppScope(AppState *state, QWidget *parent) : Scope(AppStateStamp{state, 0}, parent) {
    connect(state, &AppState::changed, this, [this] {
        AppStateStamp next = value();
        ++next.stamp;
        setValue(next);
    });
}

AppState *maybeAppStateOf(const QWidget *from) {
    const AppStateStamp *v = AppScope::of(from);
    return v ? v->state.data() : nullptr;
}

AppState &appStateOf(const QWidget *from) {
    AppState *state = maybeAppStateOf(from);
    if (!state)
        throw std::logic_error("no settings scope above this widget");
    return *state;
}

// Keeps a shared copy of the base, so the result does not depend on the lifetime of the scaler
// passed in.
TextScaler TextScaler::scaledBy(const TextScaler &base, double factor) {
    TextScaler t;
    t._base = std::make_shared<const TextScaler>(base);
    t._factor = factor;
    return t;
}

// Factors multiply along the chain: 16 under 1.25 and then 1.2 gives 24.
double TextScaler::scale(double fontSize) const {
    return (_base ? _base->scale(fontSize) : fontSize) * _factor;
}

double TextScaler::textScaleFactor() const { return (_base ? _base->textScaleFactor() : 1.0) * _factor; }

QString TextScaler::toString() const {
    if (!_base)
        return QStringLiteral("no scaling");
    return _base->toString() + QStringLiteral(" × ") + QString::number(_factor);
}

size_t TextScaler::hash() const {
    const size_t h = std::hash<double>()(_factor);
    return _base ? (_base->hash() * 31) ^ h : h;
}

bool TextScaler::operator==(const TextScaler &o) const {
    if (_factor != o._factor || bool(_base) != bool(o._base))
        return false;
    return !_base || *_base == *o._base;
}

TextScaler TextScaler::of(const QWidget *from) {
    const TextScaler *t = stelvane::view::Scope<TextScaler>::of(from);
    return t ? *t : TextScaler();
}

AppTextScale::AppTextScale(QWidget *parent) : Scope(TextScaler(), parent) { refresh(); }

void AppTextScale::refresh() {
    AppState *state = maybeAppStateOf(this);
    const int percent = state ? state->textPercent() : 100;
    // Starts at the parent, so the percentage applies to the surrounding scale and not to this
    // scope's own last result, which would grow with each refresh.
    const TextScaler around = TextScaler::of(parentWidget());
    setValue(percent == 100 ? around : TextScaler::scaledBy(around, percent / 100.0));
    // The design kit's controls below read the factor without this scope;
    // a new one reaches them through the holder.
    stelvane::view::setTextScale(this, value().textScaleFactor());
}

bool AppTextScale::event(QEvent *e) {
    // The store above changed, or this scale was moved under another parent.
    if (e->type() == stelvane::view::ScopeChangedEvent::eventType() || e->type() == QEvent::ParentChange) {
        refresh();
        // A scope change ends here, while a change of parent goes on to the base class.
        if (e->type() != QEvent::ParentChange)
            return true;
    }
    return Scope::event(e);
}

} // namespace quorvel
