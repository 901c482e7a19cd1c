#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace stelvane::notes::looks {

enum class UnderlineStyle { solid, dotted, dashed };

// A short inline style text ("font-size: 0.88em; color: …") read once into
// its declarations; values stay texts for the design tokens to resolve.
class StyleCss {
public:
    // The same object for the same text, parsed on first use.
    static const StyleCss &parse(const QString &text);

    // The value of a lower-case property name, or none.
    std::optional<QString> operator[](const QString &name) const;
    const std::vector<std::pair<QString, QString>> &declarations() const { return _declarations; }
    // An em or px length (or "0") in px.
    static std::optional<double> length(const std::optional<QString> &value, double em);

    // A ring: zero offsets and blur, a spread in em, then the colour.
    std::optional<std::pair<QString, double>> shadow() const;
    bool smallCaps() const;
    std::optional<std::pair<UnderlineStyle, std::optional<QString>>> underline() const;
    bool flat() const;
    std::optional<double> letterSpacingEm() const;
    bool italic() const;
    std::optional<double> fontSizeEm() const;

private:
    std::vector<std::pair<QString, QString>> _declarations;
};

} // namespace stelvane::notes::looks
