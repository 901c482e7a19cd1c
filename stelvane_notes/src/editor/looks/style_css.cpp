/*
 * Parses inline style text into name and value pairs and answers the questions the look has about
 * them. parse is the way in and returns a cached StyleCss; its methods then look up a declaration
 * and test it for the forms they know. A value that is absent or written in another form comes
 * back as an empty optional or as false.
 */
#include "stelvane_notes/src/editor/looks/style_css.h"

#include <QHash>
#include <QRegularExpression>

#include <memory>

namespace stelvane::notes::looks {

namespace {

const QRegularExpression &pxRE() {
    static const QRegularExpression r(QStringLiteral("^(-?[\\d.]+)px\\z"));
    return r;
}
const QRegularExpression &emRE() {
    static const QRegularExpression r(QStringLiteral("^(-?[\\d.]+)em\\z"));
    return r;
}
// Accepts a shadow without offset or blur, which is a plain spread around the box: an em spread
// first, then the colour as the rest of the text.
const QRegularExpression &spreadRE() {
    static const QRegularExpression r(QStringLiteral("^0\\s+0\\s+0\\s+(-?[\\d.]+)em\\s+(.+)\\z"));
    return r;
}

std::optional<double> numberOf(const QRegularExpression &re, const QString &value) {
    const auto m = re.match(value);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = m.captured(1).toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

} // namespace

// The reference stays valid until the program ends: entries are not removed, and the table holds
// pointers, so its growth does not move the parsed objects.
const StyleCss &StyleCss::parse(const QString &text) {
    static QHash<QString, std::shared_ptr<const StyleCss>> _parsed;
    if (const auto it = _parsed.constFind(text); it != _parsed.cend())
        return **it;
    auto css = std::make_shared<StyleCss>();
    for (const QString &piece : text.split(u';')) {
        // The first colon splits the piece, so later colons stay in the value. Names are lowered
        // in case, values are not.
        const qsizetype colon = piece.indexOf(u':');
        if (colon < 0)
            continue;
        const QString name = piece.left(colon).trimmed().toLower();
        const QString value = piece.mid(colon + 1).trimmed();
        if (name.isEmpty() || value.isEmpty())
            continue;
        // The last declaration of a name wins, as in CSS: "color: red; COLOR: blue" leaves one
        // color, blue.
        std::erase_if(css->_declarations, [&](const auto &d) { return d.first == name; });
        css->_declarations.emplace_back(name, value);
    }
    _parsed.insert(text, css);
    return *css;
}

std::optional<QString> StyleCss::operator[](const QString &name) const {
    for (const auto &[n, v] : _declarations)
        if (n == name)
            return v;
    return std::nullopt;
}

// With em 16, 0.5em gives 8, 12px gives 12 and a bare 0 gives 0. Other units and percentages give
// nothing.
std::optional<double> StyleCss::length(const std::optional<QString> &value, double em) {
    if (!value)
        return std::nullopt;
    if (const auto e = numberOf(emRE(), *value))
        return *e * em;
    if (const auto p = numberOf(pxRE(), *value))
        return *p;
    if (*value == u"0")
        return 0.0;
    return std::nullopt;
}

// Returns the colour text first, then the spread in em: "0 0 0 0.2em red" gives red and 0.2.
std::optional<std::pair<QString, double>> StyleCss::shadow() const {
    const QString v = (*this)[QStringLiteral("box-shadow")].value_or(QString());
    const auto m = spreadRE().match(v);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double spread = m.captured(1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return std::make_pair(m.captured(2), spread);
}

bool StyleCss::smallCaps() const { return (*this)[QStringLiteral("font-variant-caps")] == u"all-small-caps"; }

std::optional<std::pair<UnderlineStyle, std::optional<QString>>> StyleCss::underline() const {
    const auto decoration = (*this)[QStringLiteral("text-decoration")];
    if (!decoration || !decoration->contains(QStringLiteral("underline")))
        return std::nullopt;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = decoration->split(blanks, Qt::SkipEmptyParts);
    // Dotted is looked for before dashed, and any other underline, such as a wavy one, is drawn
    // solid.
    const UnderlineStyle style = words.contains(QStringLiteral("dotted"))   ? UnderlineStyle::dotted
                                 : words.contains(QStringLiteral("dashed")) ? UnderlineStyle::dashed
                                                                            : UnderlineStyle::solid;
    // The separate property wins over a width inside text-decoration. "underline dashed 0.1em"
    // gives dashed and 0.1em, still as text that length can resolve.
    std::optional<QString> thickness = (*this)[QStringLiteral("text-decoration-thickness")];
    if (!thickness)
        for (const QString &w : words)
            if (emRE().match(w).hasMatch() || pxRE().match(w).hasMatch()) {
                thickness = w;
                break;
            }
    return std::make_pair(style, thickness);
}

bool StyleCss::flat() const {
    return (*this)[QStringLiteral("filter")].value_or(QString()).contains(QStringLiteral("--app-ink-flat"));
}

// Spacing in px gives nothing here, since no font size is at hand to turn it into em; fontSizeEm
// has the same limit.
std::optional<double> StyleCss::letterSpacingEm() const {
    return numberOf(emRE(), (*this)[QStringLiteral("letter-spacing")].value_or(QString()));
}

bool StyleCss::italic() const { return (*this)[QStringLiteral("font-style")] == u"italic"; }

std::optional<double> StyleCss::fontSizeEm() const {
    return numberOf(emRE(), (*this)[QStringLiteral("font-size")].value_or(QString()));
}

} // namespace stelvane::notes::looks
