#pragma once

#include "brisomar/src/tokens/tokens.h"

#include <QColor>
#include <QHash>
#include <QMap>
#include <QString>

#include <optional>

namespace stelvane::notes::looks {

// The colours of fenced code by highlight tag ("bg", "fg", "keyword", …),
// chosen by the token set's "code-dark" or "code-light" attribute.
class CodeTheme {
public:
    static CodeTheme of(brisomar::TokensPtr tokens);
    // The tag's colour, resolved through the tokens on first request.
    QColor color(const QString &tag) const;
    const QMap<QString, QString> &specs() const { return _specs; }
    bool _inkWeights() const;
    std::optional<int> keywordWeight() const;
    std::optional<int> nameWeight() const;

private:
    brisomar::TokensPtr _tokens;
    QMap<QString, QString> _specs;
    mutable QHash<QString, QColor> _colors;
};

} // namespace stelvane::notes::looks
