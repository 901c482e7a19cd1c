#pragma once

#include "quorvel_messaging/app_state.h"

#include "stelvane_view/scope.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace quorvel {

// What the settings scope carries: the store, and a stamp that changes on
// every notification, so that every screen that read the store rebuilds.
struct AppStateStamp {
    QPointer<AppState> state;
    quint64 stamp = 0;
    bool operator==(const AppStateStamp &o) const { return state == o.state && stamp == o.stamp; }
};

// The store of the nearest settings scope above a screen's widget; the
// reading widget rebuilds when the store notifies. appStateOf() requires a scope.
AppState &appStateOf(const QWidget *from);
AppState *maybeAppStateOf(const QWidget *from);

// Placed at the root of the screens: hands the settings store down.
class AppScope : public stelvane::view::Scope<AppStateStamp> {
    Q_OBJECT
public:
    explicit AppScope(AppState *state, QWidget *parent = nullptr);
};

// How text sizes scale: a base scaler (none for the plain one) times a factor.
class TextScaler {
public:
    TextScaler() = default; // the plain scaler, factor 1
    static TextScaler scaledBy(const TextScaler &base, double factor);

    double scale(double fontSize) const;
    double textScaleFactor() const;
    const TextScaler *base() const { return _base.get(); }
    double factor() const { return _factor; }
    QString toString() const;
    size_t hash() const;

    bool operator==(const TextScaler &o) const;

    // The nearest scaler above the widget (the plain one when none is set).
    static TextScaler of(const QWidget *from);

private:
    std::shared_ptr<const TextScaler> _base;
    double _factor = 1.0;
};

// Wraps the screens below the theme: text scaled by the store's text size.
// At 100 % it passes the surrounding scaler on unchanged.
class AppTextScale : public stelvane::view::Scope<TextScaler> {
    Q_OBJECT
public:
    explicit AppTextScale(QWidget *parent = nullptr);
    // Reads the store again (the store above, or 100 % when there is none).
    void refresh();

protected:
    bool event(QEvent *e) override;
};

} // namespace quorvel
