/*
 * Works out the colours and font weights of highlighted code from a token set. A theme starts from
 * a base of plain text inks, and the palette named by the tokens' attributes is laid over it tag
 * by tag. Specs stay strings until a colour is first asked for, then the resolved colour is cached
 * in the theme. The weights are given only while the keyword spec is still the base one, so a
 * palette that colours keywords gets none.
 */
#include "stelvane_notes/src/editor/looks/code_theme.h"

#include <QDebug>

namespace stelvane::notes::looks {

namespace {

using Table = QMap<QString, QMap<QString, QString>>;

// The order is a contract with every palette below, whose values are matched to these tags by
// position alone. "bg" is absent, so palettes leave the base background in place.
const QStringList &themeTags() {
    static const QStringList tags{"fg",      "keyword",     "string", "comment", "type", "property",
                                  "name",    "literal",     "punctuation", "macro", "meta"};
    return tags;
}

// For one-dark, the second value, #c678dd, lands on "keyword". A list may be shorter, leaving its
// last tags to the base, but must not be longer than the tag list.
QMap<QString, QString> themeOf(const QStringList &values) {
    QMap<QString, QString> out;
    for (int i = 0; i < values.size(); ++i)
        out.insert(themeTags()[i], values[i]);
    return out;
}

const QMap<QString, QString> &baseSpecs() {
    static const QMap<QString, QString> base{
        {"bg", "color-mix(in oklch, var(--brisomar-text) 7%, var(--brisomar-bg))"},
        {"fg", "var(--brisomar-text)"},
        {"keyword", "var(--brisomar-text)"},
        {"type", "var(--brisomar-text)"},
        {"name", "var(--brisomar-text)"},
        {"literal", "var(--brisomar-text)"},
        {"macro", "var(--brisomar-text)"},
        {"string", "var(--brisomar-text-muted)"},
        {"property", "var(--brisomar-text-muted)"},
        {"punctuation", "var(--brisomar-text-muted)"},
        {"meta", "var(--brisomar-text-muted)"},
        {"comment", "var(--brisomar-text-subtle)"},
    };
    return base;
}

const Table &darkThemes() {
    static const Table t{
        {"pastel", themeOf({"var(--brisomar-text)", "oklch(0.82 0.1 330)", "oklch(0.86 0.09 155)",
                            "oklch(0.62 0.02 260)", "oklch(0.88 0.08 85)", "oklch(0.84 0.07 30)",
                            "oklch(0.84 0.07 245)", "oklch(0.85 0.08 55)", "var(--brisomar-text-muted)",
                            "oklch(0.85 0.07 200)", "oklch(0.8 0.08 295)"})},
        {"ink", {}},
        {"one-dark", themeOf({"#abb2bf", "#c678dd", "#98c379", "#7f848e", "#e5c07b", "#e06c75", "#61afef",
                              "#d19a66", "#abb2bf", "#56b6c2", "#d19a66"})},
        {"dracula", themeOf({"#f8f8f2", "#ff79c6", "#f1fa8c", "#6272a4", "#8be9fd", "#50fa7b", "#50fa7b",
                             "#bd93f9", "#f8f8f2", "#ffb86c", "#ffb86c"})},
        {"nord", themeOf({"#d8dee9", "#81a1c1", "#a3be8c", "#616e88", "#8fbcbb", "#88c0d0", "#88c0d0", "#b48ead",
                          "#eceff4", "#d08770", "#d08770"})},
    };
    return t;
}

const Table &lightThemes() {
    static const Table t{
        {"pastel", themeOf({"var(--brisomar-text)", "oklch(0.52 0.13 330)", "oklch(0.52 0.11 155)",
                            "oklch(0.6 0.02 260)", "oklch(0.55 0.12 70)", "oklch(0.52 0.12 25)",
                            "oklch(0.5 0.12 250)", "oklch(0.55 0.13 45)", "var(--brisomar-text-muted)",
                            "oklch(0.52 0.1 200)", "oklch(0.5 0.1 295)"})},
        {"ink", {}},
        {"github", themeOf({"#1f2328", "#cf222e", "#0a3069", "#6e7781", "#953800", "#0550ae", "#8250df",
                            "#0550ae", "#1f2328", "#8250df", "#116329"})},
        {"solarized", themeOf({"#586e75", "#859900", "#2aa198", "#93a1a1", "#b58900", "#268bd2", "#268bd2",
                               "#d33682", "#657b83", "#cb4b16", "#6c71c4"})},
    };
    return t;
}

} // namespace

CodeTheme CodeTheme::of(brisomar::TokensPtr tokens) {
    CodeTheme theme;
    // Without tokens the attributes are empty, which gives the light table and "pastel".
    const brisomar::TokenAttrs attrs = tokens ? tokens->rootTokens()->attrs() : brisomar::TokenAttrs{};
    const bool dark = attrs.value(QStringLiteral("theme")) == u"dark";
    const QString name = attrs.value(dark ? QStringLiteral("code-dark") : QStringLiteral("code-light"),
                                     QStringLiteral("pastel"));
    theme._tokens = std::move(tokens);
    theme._specs = baseSpecs();
    const Table &table = dark ? darkThemes() : lightThemes();
    // A name missing from the chosen table yields an empty map, so "nord" under a light theme
    // shows the bare base, just as "ink" does.
    const auto own = table.value(name);
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        theme._specs.insert(it.key(), it.value());
    return theme;
}

// Caching makes the first answer final for this theme, including the invalid colour given without
// tokens; changed tokens need a new theme from of().
QColor CodeTheme::color(const QString &tag) const {
    if (const auto it = _colors.constFind(tag); it != _colors.cend())
        return *it;
    Q_ASSERT(_specs.contains(tag));
    const QColor c = _tokens ? _tokens->colorOf(_specs.value(tag)) : QColor();
    _colors.insert(tag, c);
    return c;
}

bool CodeTheme::_inkWeights() const {
    // Dark "pastel" sets its own keyword colour and gives false; "ink" leaves the base spec and
    // gives true. A theme with no specs also counts as ink.
    const auto it = _specs.constFind(QStringLiteral("keyword"));
    return it == _specs.cend() || *it == baseSpecs().value(QStringLiteral("keyword"));
}

std::optional<int> CodeTheme::keywordWeight() const {
    if (!_inkWeights() || !_tokens)
        return std::nullopt;
    return int(_tokens->len(QStringLiteral("brisomar-font-weight-bold")));
}

// Gated by the keyword's spec too, not by the spec of "name", so both weights come and go
// together.
std::optional<int> CodeTheme::nameWeight() const {
    if (!_inkWeights() || !_tokens)
        return std::nullopt;
    return int(_tokens->len(QStringLiteral("brisomar-font-weight-medium")));
}

} // namespace stelvane::notes::looks
