#pragma once

#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/user_error.h"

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

// Posted to a dependant when the tokens it read were replaced.
class TokensChangedEvent : public QEvent {
public:
    TokensChangedEvent() : QEvent(eventType()) {}
    static QEvent::Type eventType();
};

// A widget that hands one Tokens object to the widgets below it. It holds at
// most one content widget, laid out to fill it. Dependants hear of a new
// object only when it is another object (identity, not content).
class TokensScope : public QWidget {
    Q_OBJECT
public:
    explicit TokensScope(QWidget *parent = nullptr);

    const TokensPtr &tokens() const { return _tokens; }
    void setContent(QWidget *content);
    QWidget *content() const { return _content; }

    // The nearest scope at or above widget, or none.
    static TokensScope *nearest(const QWidget *widget);
    // Registers dependant to hear when this scope's object is replaced.
    void addDependant(QObject *dependant);

Q_SIGNALS:
    void tokensReplaced();

protected:
    void setTokens(TokensPtr tokens);
    // A scope whose own inputs come from the scope above it.
    virtual void parentReplaced() {}
    bool event(QEvent *e) override;
    void attachToAbove();

private:
    TokensPtr _tokens;
    QPointer<QWidget> _content;
    QList<QPointer<QObject>> _dependants;
    QPointer<TokensScope> _above;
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
};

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

class BrisomarOverrides : public QWidget {
    Q_OBJECT
public:
    explicit BrisomarOverrides(BrisomarOverrideHooks hooks, QWidget *parent = nullptr);
    void setHooks(BrisomarOverrideHooks hooks);
    const BrisomarOverrideHooks &hooks() const { return _hooks; }
    static const BrisomarOverrideHooks *maybeOf(QWidget *widget);

private:
    BrisomarOverrideHooks _hooks;
    QList<QPointer<QObject>> _dependants;
};

} // namespace brisomar
