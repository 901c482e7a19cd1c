/*
 * Gives a read-only, typed view of a token sheet for one scope. A scope starts with Tokens::root()
 * and narrows through child(), which keeps a shared pointer to its parent. Callers ask for a token
 * by name and get a colour, length, curve, shadow or text style, and the answers are kept in
 * per-scope caches. Those caches are filled from const methods and have no lock, so a scope must
 * stay on one thread.
 */
#pragma once

#include "brisomar/src/tokens/css_effects.h"
#include "brisomar/src/tokens/text_style.h"
#include "brisomar/src/tokens/token_sheet.h"
#include "stelvane_base/luminance.h"

#include <QColor>
#include <QHash>
#include <QLinearGradient>
#include <QMap>

#include <array>
#include <memory>
#include <optional>
#include <variant>

namespace brisomar {

// Font features for proportional text and fallback families per family.
struct BrisomarTypography {
    QStringList features;
    QMap<QString, QStringList> fallbacks;
    // Compares both fields, so a changed fallback list makes two typographies differ even when the
    // features match.
    bool operator==(const BrisomarTypography &) const = default;
};
// Must stay in step with operator==: typographies that compare equal have to hash equal, or hashed
// lookups miss them.
size_t qHash(const BrisomarTypography &t, size_t seed = 0);

// Declared early so that TokensPtr can name it. The pointer is to const, so holders reach const
// methods alone, which is why the caches below are mutable.
class Tokens;
using TokensPtr = std::shared_ptr<const Tokens>;

struct TextOptions {
    std::optional<QColor> color;
    // Left unset, this stays distinct from a height of 0, as an unset color does from a
    // transparent one.
    std::optional<double> height;
    bool inherit = false;
    bool mono = false;
    double tracking = 0;
    QString weight = QStringLiteral("regular");
};

struct TokensRootOptions {
    CssContext css;
    QMap<QString, QString> env;
    bool reducedMotion = false;
    BrisomarTypography typography;
};

// The resolved view of a token sheet for one scope. Immutable apart from its
// caches; replaced, never changed, when an input changes. UI thread only.
class Tokens : public std::enable_shared_from_this<Tokens> {
public:
    using RootOptions = TokensRootOptions;

    // With child(), the public way to get a scope: the constructor is private, and
    // shared_from_this() needs the object to be owned by a shared_ptr.
    static TokensPtr root(TokenSheetPtr sheet, TokenAttrs attrs, RootOptions options = {});
    TokensPtr child(const TokenAttrs &attrs = {}, const TokenClasses &classes = {}) const;

    const TokenSheetPtr &sheet() const { return _sheet; }
    TokensPtr parent() const { return _parent; }
    // The outermost scope up the parent chain.
    TokensPtr rootTokens() const;
    const TokenAttrs &attrs() const { return _attrs; }
    const TokenClasses &classes() const { return _classes; }
    const QMap<QString, QString> &env() const { return _env; }
    bool reducedMotion() const { return _reducedMotion; }
    const CssContext &css() const { return _css; }
    const BrisomarTypography &typography() const { return _typography; }
    const Declarations &declared() const { return _declared; }

    std::optional<QString> raw(const QString &name) const;
    QString resolve(const QString &text) const;

    QColor color(const QString &name) const;
    QColor colorOf(const QString &text, const std::optional<QColor> &current = std::nullopt) const;
    double len(const QString &name, std::optional<double> em = std::nullopt) const;
    double lenOf(const QString &text) const;
    double space(int n) const;
    double radius(const QString &name) const;
    double fontSize(const QString &name) const;
    int weight(const QString &name) const; // 100..900
    QStringList families(const QString &name) const;
    QEasingCurve curve(const QString &name) const;
    std::chrono::microseconds duration(const QString &name) const;
    CssTransition transition(const QString &name) const;
    std::optional<QLinearGradient> gradient(const QString &name) const;
    QList<CssShadow> cssShadows(const QString &name) const;
    QList<BoxShadow> shadow(const QString &name) const;
    QList<BoxShadow> shadowOf(const QString &text) const;
    std::optional<QList<TextShadow>> textShadows() const;

    TextStyle text(const QString &name, const std::optional<QColor> &color = std::nullopt,
                   const QString &weight = QStringLiteral("regular")) const;
    TextStyle textAt(double size, const TextOptions &options = {}) const;

    static constexpr int kTextCacheLimit = 2048;
    qsizetype lengthCacheSize() const { return _lengthCache.size(); }
    qsizetype colorCacheSize() const { return _colorCache.size(); }

    Tokens(const Tokens &) = delete;
    Tokens &operator=(const Tokens &) = delete;

private:
    // Private, so std::make_shared cannot reach it; an instance has to be made inside a member and
    // handed to a shared_ptr there.
    Tokens() = default;
    void choose(const QSet<QString> &ownNames, const TokenClasses &ownClasses, bool isRoot);
    std::optional<QString> rawIn(const QString &dashed, const QSet<QString> &names) const;
    std::optional<QString> resolved(const QString &text, const QSet<QString> &names, bool strict) const;
    QString need(const QString &name) const;

    using Value = std::variant<QColor, double, QStringList, QEasingCurve, std::chrono::microseconds, CssTransition,
                               QList<CssShadow>, QList<BoxShadow>, std::optional<QList<TextShadow>>>;
    // The value cache, one map per kind of value, keyed by the name as the
    // caller wrote it (so a hit costs one hash of the name).
    enum Kind { kColor, kLen, kFamilies, kCurve, kDuration, kTransition, kShadows, kShadow, kTextShadow, kKinds };
    // T has to be the Value alternative that belongs to kind. One name may be asked for as two
    // kinds, and the separate maps keep those answers apart.
    template <typename T, typename F>
    T cached(Kind kind, const QString &name, F make) const;

    TokenSheetPtr _sheet;
    // Ownership runs upward: a child keeps its parent alive, and there is no member pointing back
    // down, so the two form no cycle.
    TokensPtr _parent;
    TokenAttrs _attrs;
    TokenClasses _classes;
    QMap<QString, QString> _env;
    bool _reducedMotion = false;
    CssContext _css;
    BrisomarTypography _typography;
    Declarations _declared;

    // The inner optional lets a name that has no value be remembered too, apart from a name not
    // yet looked up.
    mutable QHash<QString, std::optional<QString>> _rawCache;
    // Indexed by Kind. kKinds comes last in the enum and so equals the number of kinds, 9; a new
    // kind must go before it.
    mutable std::array<QHash<QString, Value>, kKinds> _valueCache;
    mutable QHash<QString, double> _lengthCache;
    mutable QHash<QString, QColor> _colorCache;
};

using stelvane::relativeLuminance;

} // namespace brisomar
