#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace brisomar {

using TokenAttrs = QMap<QString, QString>;
using TokenClasses = QSet<QString>;
using Declarations = QHash<QString, QString>;

// One condition of a selector on a scope's attributes (without "data-") or
// classes.
struct TokenCondition {
    QString name;
    std::optional<QString> value;
    bool negated = false;
    bool isClass = false;

    bool holds(const TokenAttrs &attrs, const TokenClasses &classes) const;
    bool operator==(const TokenCondition &) const = default;
};

struct TokenRule {
    QList<TokenCondition> conditions;
    // Positive conditions of the last compound; absent for hand-built rules.
    std::optional<QList<TokenCondition>> subject;
    // Shared by every rule of one selector list.
    std::shared_ptr<const Declarations> declarations;
    int specificity = 0;
    int order = 0;
    bool reducedMotion = false;

    bool matches(const TokenAttrs &attrs, const TokenClasses &classes) const;
    bool asksFor(const QSet<QString> &names, const TokenClasses &classes) const;
    bool aboutScope(const QSet<QString> &names, const TokenClasses &classes) const;
};

// Rules of one or more CSS-like texts, in the order a scope applies them.
struct TokenSheet {
    QList<TokenRule> rules;

    static TokenSheet parse(const QString &text);
    static TokenSheet parseAll(const QStringList &texts);
    // Stable sort by specificity, then source order.
    void sort();
};

using TokenSheetPtr = std::shared_ptr<const TokenSheet>;

// Splits at a separator outside () and []; ' ' stands for any space, tab or
// newline, and then empty parts are dropped.
QStringList splitTop(QStringView text, QChar separator);

} // namespace brisomar
