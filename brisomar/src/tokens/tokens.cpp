/*
 * Builds the token table of one scope and answers lookups on it. root and child copy the inputs,
 * then choose collects the declarations that apply; a child holds only what its own attributes or
 * classes bring in and asks its parent for the rest. rawIn and resolved call each other to expand
 * var() and env(), and the typed getters evaluate the resulting text. Getters fill caches that
 * rely on the inputs staying as root or child set them.
 */
#include "brisomar/src/tokens/tokens.h"

#include "brisomar/src/tokens/line_box.h"

#include <cmath>

namespace brisomar {
namespace {

QString dashed(const QString &name) {
    return name.startsWith(QStringLiteral("--")) ? name : QStringLiteral("--") + name;
}

// Characters that, standing before "var(" or "env(", make it the tail of a longer name, as in
// "myvar(".
bool isRefBound(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'-'; }

// Index of the ')' that closes the '(' just before from, or -1.
qsizetype closing(const QString &text, qsizetype from) {
    int depth = 1;
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == u'(') ++depth;
        else if (text[i] == u')' && --depth == 0) return i;
    }
    return -1;
}

// Only the first comma outside parentheses separates a name from its fallback, so "--a, rgb(1, 2,
// 3)" keeps the whole colour as fallback.
qsizetype topComma(QStringView s) {
    int depth = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'(') ++depth;
        else if (s[i] == u')') --depth;
        else if (s[i] == u',' && depth == 0) return i;
    }
    return -1;
}

// Entries are lower case because families lowers each item before looking it up.
const QSet<QString> &genericFamilies() {
    static const QSet<QString> names{
        QStringLiteral("ui-sans-serif"), QStringLiteral("ui-monospace"), QStringLiteral("ui-serif"),
        QStringLiteral("system-ui"),     QStringLiteral("-apple-system"), QStringLiteral("segoe ui"),
        QStringLiteral("sf mono"),       QStringLiteral("sfmono-regular"), QStringLiteral("menlo"),
        QStringLiteral("sans-serif"),    QStringLiteral("serif"),          QStringLiteral("monospace")};
    return names;
}

} // namespace

size_t qHash(const BrisomarTypography &t, size_t seed) {
    size_t h = qHash(t.features, seed);
    for (auto it = t.fallbacks.cbegin(); it != t.fallbacks.cend(); ++it) h = qHashMulti(h, it.key(), it.value());
    return h;
}

TokensPtr Tokens::root(TokenSheetPtr sheet, TokenAttrs attrs, RootOptions options) {
    std::shared_ptr<Tokens> t(new Tokens);
    // A null sheet becomes an empty one, since choose dereferences it unchecked.
    t->_sheet = sheet ? std::move(sheet) : std::make_shared<const TokenSheet>();
    t->_attrs = std::move(attrs);
    t->_env = std::move(options.env);
    t->_reducedMotion = options.reducedMotion;
    t->_css = options.css;
    t->_typography = std::move(options.typography);
    QSet<QString> names;
    for (auto it = t->_attrs.cbegin(); it != t->_attrs.cend(); ++it) names.insert(it.key());
    // Must come last: choose reads the sheet, the attributes and the reduced-motion flag set
    // above.
    t->choose(names, {}, true);
    return t;
}

// Attributes given here replace inherited ones of the same name, while classes only accumulate.
// The child owns a reference to its parent, so the chain up to the root stays alive as long as the
// child does.
TokensPtr Tokens::child(const TokenAttrs &attrs, const TokenClasses &classes) const {
    std::shared_ptr<Tokens> t(new Tokens);
    t->_sheet = _sheet;
    t->_parent = shared_from_this();
    t->_attrs = _attrs;
    QSet<QString> names;
    for (auto it = attrs.cbegin(); it != attrs.cend(); ++it) {
        t->_attrs.insert(it.key(), it.value());
        // Records just the names passed in, not the merged set, so that choose can tell what this
        // scope adds.
        names.insert(it.key());
    }
    t->_classes = _classes;
    t->_classes.unite(classes);
    t->_env = _env;
    t->_reducedMotion = _reducedMotion;
    t->_css = _css;
    t->_typography = _typography;
    t->choose(names, classes, false);
    return t;
}

TokensPtr Tokens::rootTokens() const {
    TokensPtr t = shared_from_this();
    while (t->_parent) t = t->_parent;
    return t;
}

// Walks the sheet in sorted order and lets each insert overwrite, so the last matching rule wins
// for a name.
void Tokens::choose(const QSet<QString> &ownNames, const TokenClasses &ownClasses, bool isRoot) {
    for (const TokenRule &rule : _sheet->rules) {
        if (rule.reducedMotion && !_reducedMotion) continue;
        if (!rule.matches(_attrs, _classes)) continue;
        // The root has no classes, so a positive class condition has already failed; this also
        // keeps out rules with a negated one.
        if (isRoot) {
            if (std::any_of(rule.conditions.begin(), rule.conditions.end(),
                            [](const TokenCondition &c) { return c.isClass; }))
                continue;
        } else if (!rule.asksFor(ownNames, ownClasses) || !rule.aboutScope(ownNames, ownClasses)) {
            // The merged attributes still match the parent's rules. Without this test they would
            // be declared again here, hiding the parent's values and resolving their references in
            // this scope instead.
            continue;
        }
        if (!rule.declarations) continue;
        for (auto it = rule.declarations->cbegin(); it != rule.declarations->cend(); ++it)
            _declared.insert(it.key(), it.value());
    }
}

std::optional<QString> Tokens::raw(const QString &name) const {
    if (name.startsWith(QStringLiteral("--"))) return rawIn(name, {});
    // Also kept under the name as given, so a hit needs no new text.
    if (const auto it = _rawCache.constFind(name); it != _rawCache.cend()) return *it;
    const auto v = rawIn(dashed(name), {});
    // A name that was not found is remembered too, as an empty optional.
    _rawCache.insert(name, v);
    return v;
}

// names holds the tokens already being resolved on the way here; an empty set marks a lookup from
// outside.
std::optional<QString> Tokens::rawIn(const QString &name, const QSet<QString> &names) const {
    // Only lookups outside a chain of references are cached: inside one the
    // answer depends on the names being resolved.
    const bool top = names.isEmpty();
    if (top) {
        if (const auto it = _rawCache.constFind(name); it != _rawCache.cend()) return *it;
    }
    std::optional<QString> out;
    // A declaration in this scope hides the parent's even if it fails to resolve.
    if (const auto it = _declared.constFind(name); it != _declared.cend()) {
        QSet<QString> inner = names;
        // Ends reference loops. With "--a: var(--b)" and "--b: var(--a)", looking up --a reaches
        // --a again with it already in the set, so both come out as nothing.
        inner.insert(name);
        out = resolved(*it, inner, true);
    } else if (_parent) {
        // The parent starts a fresh chain: its references are read in its own scope and upwards,
        // never back down here, so no loop can pass through this call.
        out = _parent->rawIn(name, {});
    }
    if (top) _rawCache.insert(name, out);
    return out;
}

// In strict mode one unresolved reference voids the whole text; otherwise it just contributes
// nothing. With --x missing, "1px var(--x)" gives no value when strict and "1px " when not, while
// "var(--x, 4px)" gives 4px in both.
std::optional<QString> Tokens::resolved(const QString &text, const QSet<QString> &names, bool strict) const {
    if (!text.contains(QStringLiteral("var(")) && !text.contains(QStringLiteral("env("))) return text;
    // Sheets include user CSS: a reference chain this deep resolves to
    // nothing rather than exhausting the stack.
    static thread_local int depth = 0;
    // Lowers the counter on each way out, including early returns and exceptions.
    struct Depth {
        Depth() { ++depth; }
        ~Depth() { --depth; }
    } guard;
    if (depth > 200) return strict ? std::nullopt : std::optional<QString>(QString());
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QStringView at = QStringView(text).mid(i);
        const bool isVar = at.startsWith(QStringLiteral("var("));
        const bool isEnv = !isVar && at.startsWith(QStringLiteral("env("));
        if ((isVar || isEnv) && (i == 0 || !isRefBound(text[i - 1]))) {
            // Both "var(" and "env(" are four characters long, so i + 4 is just past the opening
            // parenthesis.
            const qsizetype end = closing(text, i + 4);
            if (end < 0) {
                // An unclosed reference resolves to nothing.
                if (strict) return std::nullopt;
                break;
            }
            const QStringView inside = QStringView(text).mid(i + 4, end - i - 4);
            const qsizetype comma = topComma(inside);
            const QString name = (comma < 0 ? inside : inside.left(comma)).trimmed().toString();
            std::optional<QString> fallback;
            if (comma >= 0) fallback = inside.mid(comma + 1).trimmed().toString();
            std::optional<QString> value;
            if (isEnv) {
                if (const auto it = _env.constFind(name); it != _env.cend()) value = *it;
            } else if (!names.contains(name)) {
                // A name already in the chain is not looked up, which leaves only its fallback.
                value = rawIn(name, names);
            }
            // A token declared with empty text counts as found, so the fallback is not used for
            // it.
            if (!value && fallback) value = resolved(*fallback, names, strict);
            if (!value) {
                if (strict) return std::nullopt;
            } else {
                // The inserted value is already expanded and is not scanned again.
                out += *value;
            }
            i = end + 1;
            continue;
        }
        out += text[i++];
    }
    return out;
}

QString Tokens::resolve(const QString &text) const { return resolved(text, {}, false).value_or(QString()); }

// Throws for a token that is missing, unresolvable or blank, where raw would hand back an empty
// optional or the blank text. Getters built on it pass the exception to their callers.
QString Tokens::need(const QString &name) const {
    const QString d = dashed(name);
    const auto v = rawIn(d, {});
    if (!v || v->trimmed().isEmpty()) throw CssFormatException(QStringLiteral("no token \"%1\"").arg(d));
    return *v;
}

// Each kind has its own map, so one name can be read both as a colour and as a length. T must be
// the type stored for that kind, or std::get throws. If make throws, nothing is stored and the
// next call tries again.
template <typename T, typename F>
T Tokens::cached(Kind kind, const QString &name, F make) const {
    auto &map = _valueCache[kind];
    if (const auto it = map.constFind(name); it != map.cend()) return std::get<T>(*it);
    T v = make();
    map.insert(name, v);
    return v;
}

QColor Tokens::color(const QString &name) const {
    return cached<QColor>(kColor, name, [&] { return evalColor(need(name), _css).toColor(); });
}

// With a current colour the result depends on more than the text, so the cache is bypassed. At the
// limit the cache is emptied whole rather than entry by entry.
QColor Tokens::colorOf(const QString &text, const std::optional<QColor> &current) const {
    if (current) return evalColor(resolve(text), _css, Oklch::fromColor(*current)).toColor();
    if (const auto it = _colorCache.constFind(text); it != _colorCache.cend()) return *it;
    const QColor c = evalColor(resolve(text), _css).toColor();
    if (_colorCache.size() >= kTextCacheLimit) _colorCache.clear();
    _colorCache.insert(text, c);
    return c;
}

// A call with its own em is computed afresh, because the cache key holds only the name.
double Tokens::len(const QString &name, std::optional<double> em) const {
    auto compute = [&] {
        double r = evalNumber(need(name), em ? _css.withEm(*em) : _css);
        if (name == u"brisomar-hairline" || name == u"app-line") {
            const double p = _css.pixelRatio;
            // Snaps line widths down to whole device pixels but never below one. At ratio 3, 0.5
            // is 1.5 device pixels and becomes 1/3; at ratio 2, 0.2 is 0.4 and is raised to 1/2.
            // The small addend keeps a product just under a whole number from losing a pixel.
            if (r > 0 && p > 0) r = r * p >= 1 ? std::floor(r * p + 0.000001) / p : 1 / p;
        }
        return r;
    };
    if (em) return compute();
    return cached<double>(kLen, name, compute);
}

double Tokens::lenOf(const QString &text) const {
    if (const auto it = _lengthCache.constFind(text); it != _lengthCache.cend()) return *it;
    const double v = evalNumber(resolve(text), _css);
    if (_lengthCache.size() >= kTextCacheLimit) _lengthCache.clear();
    _lengthCache.insert(text, v);
    return v;
}

double Tokens::space(int n) const { return len(QStringLiteral("brisomar-space-%1").arg(n)); }
double Tokens::radius(const QString &name) const { return len(QStringLiteral("brisomar-radius-") + name); }
double Tokens::fontSize(const QString &name) const { return len(QStringLiteral("brisomar-font-size-") + name); }

// Rounds to a hundred between 100 and 900: 450 gives 4.5 steps, rounded to 5, hence 500, while
// 1000 is held at 900.
int Tokens::weight(const QString &name) const {
    const double v = len(QStringLiteral("brisomar-font-weight-") + name);
    const double steps = std::round(v / 100); // halves away from zero
    const int index = int(std::clamp(steps - 1, 0.0, 8.0));
    return (index + 1) * 100;
}

// Strips one quote from each end and drops generic names, so a list of generic names alone comes
// back empty.
QStringList Tokens::families(const QString &name) const {
    return cached<QStringList>(kFamilies, name, [&] {
        QStringList out;
        for (QString item : splitTop(need(name), u',')) {
            if (!item.isEmpty() && (item.front() == u'"' || item.front() == u'\'')) item.remove(0, 1);
            if (!item.isEmpty() && (item.back() == u'"' || item.back() == u'\'')) item.chop(1);
            if (genericFamilies().contains(item.toLower())) continue;
            out.append(item);
        }
        return out;
    });
}

QEasingCurve Tokens::curve(const QString &name) const {
    return cached<QEasingCurve>(kCurve, name, [&] { return evalCurve(need(name)); });
}

std::chrono::microseconds Tokens::duration(const QString &name) const {
    return cached<std::chrono::microseconds>(kDuration, name, [&] { return evalDuration(need(name)); });
}

CssTransition Tokens::transition(const QString &name) const {
    return cached<CssTransition>(kTransition, name, [&] { return evalTransition(need(name)); });
}

// Throws when the token is missing, but returns no value when its text yields no gradient.
std::optional<QLinearGradient> Tokens::gradient(const QString &name) const {
    const auto g = evalGradient(need(name), _css);
    if (!g) return std::nullopt;
    return g->toGradient();
}

QList<CssShadow> Tokens::cssShadows(const QString &name) const {
    return cached<QList<CssShadow>>(kShadows, name, [&] { return evalShadows(need(name), _css); });
}

// Inset shadows are left out here; a caller that needs them must use cssShadows.
QList<BoxShadow> Tokens::shadow(const QString &name) const {
    return cached<QList<BoxShadow>>(kShadow, name, [&] {
        QList<BoxShadow> out;
        for (const CssShadow &s : cssShadows(name))
            if (!s.inset) out.append(s.toBoxShadow());
        return out;
    });
}

// Takes free text through resolve, so an unresolved reference drops out instead of throwing as
// need does.
QList<BoxShadow> Tokens::shadowOf(const QString &text) const {
    QList<BoxShadow> out;
    for (const CssShadow &s : evalShadows(resolve(text), _css))
        if (!s.inset) out.append(s.toBoxShadow());
    return out;
}

std::optional<QList<TextShadow>> Tokens::textShadows() const {
    return cached<std::optional<QList<TextShadow>>>(kTextShadow, QString(), [&] {
        // Uses raw instead of need because having no text shadow is a normal state, not an error.
        const QString t = raw(QStringLiteral("brisomar-text-shadow")).value_or(QString()).trimmed();
        if (t.isEmpty() || t.toLower() == u"none") return std::optional<QList<TextShadow>>();
        QList<TextShadow> out;
        for (const CssShadow &s : evalShadows(t, _css)) out.append(TextShadow{s.offset, blurRadiusForCss(s.blur), s.color});
        return out.isEmpty() ? std::optional<QList<TextShadow>>() : std::optional(out);
    });
}

TextStyle Tokens::text(const QString &name, const std::optional<QColor> &color, const QString &weight) const {
    const double size = fontSize(name);
    TextOptions o;
    o.color = color;
    o.height = len(QStringLiteral("brisomar-leading-") + name);
    // Passing the font size as em makes relative tracking follow it: 0.02em at size 20 is 0.4.
    o.tracking = len(QStringLiteral("brisomar-tracking-") + name, size);
    o.inherit = true;
    o.weight = weight;
    return textAt(size, o);
}

TextStyle Tokens::textAt(double size, const TextOptions &o) const {
    const QStringList list = families(o.mono ? QStringLiteral("brisomar-font-mono") : QStringLiteral("brisomar-font-sans"));
    TextStyle s;
    if (!list.isEmpty()) s.family = list.first();
    QStringList fallbacks = list.mid(1);
    // The remaining listed families come first, followed by the extra fallbacks registered for
    // each family, the first one included.
    for (const QString &f : list) fallbacks.append(_typography.fallbacks.value(f));
    if (!fallbacks.isEmpty()) s.fallbacks = fallbacks;
    if (!o.mono && !_typography.features.isEmpty()) s.features = _typography.features;
    s.weight = weight(o.weight);
    // The axis gets the unrounded number, so a token of 450 sets the weight to 500 but the axis to
    // 450.
    s.variations.append(FontAxis{QStringLiteral("wght"), len(QStringLiteral("brisomar-font-weight-") + o.weight)});
    if (!o.mono) s.variations.append(FontAxis{QStringLiteral("opsz"), size});
    const QColor ink = o.color ? *o.color : color(QStringLiteral("brisomar-text"));
    s.color = ink;
    // Shadows go only with ink of at least this luminance; darker text gets none even when the
    // token is set.
    if (const auto shadows = textShadows(); shadows && relativeLuminance(ink) >= 0.18) s.shadows = shadows;
    s.inherit = o.inherit;
    s.fontSize = size;
    s.letterSpacing = o.tracking;
    s.height = o.height;
    s.evenLeading = true;
    // Has to follow the assignments above, since the measurement reads the finished style.
    // Dividing by size makes height a multiple of it, such as 24 / 16 = 1.5, and a size of zero
    // leaves it unset.
    if (!o.height && size > 0) s.height = normalLineHeight(s, _css.linePixelRatio) / size;
    return s;
}

} // namespace brisomar
