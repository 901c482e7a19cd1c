#pragma once

#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/user_error.h"
#include "stelvane_view/scope.h"

#include <QEvent>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace brisomar {

// No theme above a widget that asked for one.
class ThemeScopeError : public stelvane::UserError {
public:
    using stelvane::UserError::UserError;
};

// Posted to a plain widget that read tokens when they were replaced.
using TokensChangedEvent = stelvane::view::ScopeChangedEvent;

// A view-kit scope that hands one Tokens object to the widgets below it.
// Dependants hear of a new object only when it is another object (identity,
// not content); scopes below follow at once.
class TokensScope : public stelvane::view::Scope<TokensPtr> {
    Q_OBJECT
public:
    explicit TokensScope(QWidget *parent = nullptr);

    const TokensPtr &tokens() const { return value(); }

    // The nearest scope at or above widget that holds tokens, or none.
    static TokensScope *nearest(const QWidget *widget);

protected:
    void setTokens(TokensPtr tokens) { setValue(std::move(tokens)); }
    // A scope whose own inputs come from the scope above it.
    virtual void parentReplaced() {}
    bool event(QEvent *e) override;
    // Follows the nearest scope above; returns it.
    TokensScope *attachToAbove();

private:
    QPointer<TokensScope> _above;
    QMetaObject::Connection _follow;
    QMetaObject::Connection _gone;
};

// What the theme reads of the platform's view on each build.
struct ViewData {
    QSizeF size{390, 844};
    double pixelRatio = 1;
    QMarginsF safeArea;
    bool darkBrightness = false;
    bool reducedMotion = false;
};

// The app's root element of the design system.
class BrisomarTheme : public TokensScope {
    Q_OBJECT
public:
    using ViewDataSource = std::function<ViewData(const QWidget *)>;

    BrisomarTheme(TokenSheetPtr sheet, TokenAttrs attrs, BrisomarTypography typography = {}, QWidget *parent = nullptr);

    void setSheet(TokenSheetPtr sheet);
    void setAttrs(TokenAttrs attrs);
    void setTypography(BrisomarTypography typography);
    // Reads the view again (resize, screen, brightness, motion changes).
    void rebuild();

    static void setViewDataSource(ViewDataSource source); // empty restores the platform's
    static ViewData platformViewData(const QWidget *widget);

    // The tokens of the nearest scope above widget; registers widget as a
    // dependant. of() throws ThemeScopeError when there is none.
    static TokensPtr of(QWidget *widget);
    static TokensPtr maybeOf(QWidget *widget);

    // Inputs the theme derives for the tokens (exposed for tests).
    static QString insetText(double inset);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    // The window's size and pixel ratio are the view's.
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct Inputs {
        TokenSheetPtr sheet;
        TokenAttrs attrs;
        QMap<QString, QString> env;
        CssContext css;
        bool reducedMotion = false;
        BrisomarTypography typography;
        bool operator==(const Inputs &) const = default;
    };
    TokenSheetPtr _sheet;
    TokenAttrs _attrs;
    BrisomarTypography _typography;
    std::optional<Inputs> _made;
    QPointer<QWidget> _watchedWindow;
};

// Shorthand for BrisomarTheme::of, offered where a widget reads tokens.
inline TokensPtr tokensOf(QWidget *widget) { return BrisomarTheme::of(widget); }

// Narrower tokens for a subtree: extra attributes and classes.
class BrisomarScope : public TokensScope {
    Q_OBJECT
public:
    BrisomarScope(TokenClasses classes, TokenAttrs attrs, QWidget *parent = nullptr);
    void setScope(TokenClasses classes, TokenAttrs attrs);

protected:
    void parentReplaced() override;
    void showEvent(QShowEvent *e) override;

private:
    void refresh();
    TokenClasses _classes;
    TokenAttrs _attrs;
    std::weak_ptr<const Tokens> _seenParent;
};

// The theme's own root tokens again, whatever scopes lie above (overlays).
class BrisomarRootScope : public TokensScope {
    Q_OBJECT
public:
    explicit BrisomarRootScope(QWidget *parent = nullptr);

protected:
    void parentReplaced() override;
    void showEvent(QShowEvent *e) override;

private:
    void refresh();
};

// Hooks by which the app changes a few inks and looks inside components.
struct SegmentLook;
struct BrisomarOverrideHooks {
    QColor (*paper)(const Tokens &) = nullptr;
    QColor (*onAccent)(const Tokens &) = nullptr;
    QList<BoxShadow> (*thumbShadows)(const Tokens &) = nullptr;
    QWidget *(*segment)(QWidget *parent, const SegmentLook &look) = nullptr;
    bool operator==(const BrisomarOverrideHooks &) const = default;
};

class BrisomarOverrides : public stelvane::view::Scope<BrisomarOverrideHooks> {
    Q_OBJECT
public:
    explicit BrisomarOverrides(BrisomarOverrideHooks hooks, QWidget *parent = nullptr)
        : stelvane::view::Scope<BrisomarOverrideHooks>(hooks, parent) {}
    // Dependants rebuild only when a hook differs.
    void setHooks(BrisomarOverrideHooks hooks) { setValue(hooks); }
    const BrisomarOverrideHooks &hooks() const { return value(); }
    static const BrisomarOverrideHooks *maybeOf(QWidget *widget) { return of(widget); }
};

} // namespace brisomar
