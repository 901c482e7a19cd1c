/*
 * Turns CSS-like text into a flat list of custom-property rules. parseAll strips comments and
 * statements from each text, then readBlocks walks the braces and makes one rule per selector it
 * can read. Selectors or blocks it cannot read are dropped without a report. Order numbers run on
 * across the texts, and the final sort puts rules so that, when applied in turn, later ones
 * overwrite weaker ones. The condition methods then tell a scope which rules concern it.
 */
#include "brisomar/src/tokens/token_sheet.h"

#include <algorithm>

namespace brisomar {
namespace {

bool isSpace(QChar c) { return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r' || c == u'\f'; }
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isWord(QChar c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_'; }
bool isNameChar(QChar c) { return isWord(c) || c == u'-'; }

QString stripComments(const QString &text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = text.indexOf(QStringLiteral("/*"), i);
        if (start < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, start - i);
        const qsizetype end = text.indexOf(QStringLiteral("*/"), start + 2);
        if (end < 0) break;
        i = end + 2;
    }
    return out;
}

// Removing these statements first matters because readBlocks takes everything before a '{' as the
// prelude; a leftover @import would make the next rule look like an at-rule and lose it. Without a
// ';' the rest of the text is dropped.
QString stripStatements(const QString &text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype a = text.indexOf(QStringLiteral("@import"), i);
        const qsizetype b = text.indexOf(QStringLiteral("@charset"), i);
        // Takes whichever statement comes first; when neither is found, a stays negative and the
        // tail is copied.
        if (a < 0 || (b >= 0 && b < a)) a = b;
        if (a < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, a - i);
        const qsizetype semi = text.indexOf(u';', a);
        if (semi < 0) break;
        i = semi + 1;
    }
    return out;
}

// A space is written only once the next visible character arrives, so leading and trailing runs
// vanish: "  a \n b " gives "a b".
QString collapseSpaces(QStringView v) {
    QString out;
    out.reserve(v.size());
    bool inSpace = false;
    for (QChar c : v) {
        if (isSpace(c)) {
            inSpace = true;
            continue;
        }
        if (inSpace && !out.isEmpty()) out += u' ';
        inSpace = false;
        out += c;
    }
    return out;
}

// Ordinary properties are skipped, as only names starting with "--" are tokens. A name repeated in
// one block keeps its last value.
Declarations readDeclarations(QStringView body) {
    Declarations out;
    for (const QString &part : splitTop(body, u';')) {
        if (!part.startsWith(QStringLiteral("--"))) continue;
        const qsizetype colon = part.indexOf(u':');
        if (colon < 0) continue;
        out.insert(part.left(colon).trimmed(), collapseSpaces(QStringView(part).mid(colon + 1).trimmed()));
    }
    return out;
}

// Reads [data-name], [data-name=value] with optional quotes at i (which
// points at '['); returns the index after ']' or -1.
qsizetype readAttribute(QStringView s, qsizetype i, QString &name, std::optional<QString> &value) {
    static const QString prefix = QStringLiteral("[data-");
    if (!s.mid(i).startsWith(prefix)) return -1;
    qsizetype j = i + prefix.size();
    const qsizetype nameStart = j;
    while (j < s.size() && isNameChar(s[j])) ++j;
    if (j == nameStart) return -1;
    name = s.mid(nameStart, j - nameStart).toString();
    // No value means the attribute need only be present, which differs from an empty value that
    // must match exactly.
    value.reset();
    if (j < s.size() && s[j] == u'=') {
        ++j;
        if (j < s.size() && (s[j] == u'\'' || s[j] == u'"')) ++j;
        const qsizetype vStart = j;
        while (j < s.size() && s[j] != u'\'' && s[j] != u'"' && s[j] != u']') ++j;
        value = s.mid(vStart, j - vStart).toString();
        if (j < s.size() && (s[j] == u'\'' || s[j] == u'"')) ++j;
    }
    if (j >= s.size() || s[j] != u']') return -1;
    return j + 1;
}

struct Selector {
    QList<TokenCondition> conditions;
    QList<TokenCondition> subject;
    int specificity = 0;
};

// Conditions from all compounds go into one list, while subject keeps just the last compound. For
// ".a [data-b=c]" that gives conditions a and b=c, subject b=c and specificity 2. Anything else,
// such as an element name, '>' or ":hover", rejects the whole selector.
std::optional<Selector> readSelector(QStringView s) {
    Selector out;
    qsizetype i = 0;
    static const QString root = QStringLiteral(":root");
    static const QString notOpen = QStringLiteral(":not(");
    while (i < s.size()) {
        if (isSpace(s[i])) {
            while (i < s.size() && isSpace(s[i])) ++i;
            // Trailing space starts no new compound, so the subject must survive it.
            if (i < s.size()) out.subject.clear();
            continue;
        }
        if (s.mid(i).startsWith(root)) {
            out.specificity += 1;
            i += root.size();
            continue;
        }
        if (s.mid(i).startsWith(notOpen)) {
            QString name;
            std::optional<QString> value;
            const qsizetype end = readAttribute(s, i + notOpen.size(), name, value);
            if (end < 0 || end >= s.size() || s[end] != u')') return std::nullopt;
            // A negated condition stays out of subject, because a scope cannot bring in an
            // attribute by lacking it.
            out.conditions.append(TokenCondition{name, value, true, false});
            out.specificity += 1;
            i = end + 1;
            continue;
        }
        if (s[i] == u'[') {
            QString name;
            std::optional<QString> value;
            const qsizetype end = readAttribute(s, i, name, value);
            if (end < 0) return std::nullopt;
            const TokenCondition cond{name, value, false, false};
            out.conditions.append(cond);
            out.subject.append(cond);
            out.specificity += 1;
            i = end;
            continue;
        }
        if (s[i] == u'.' && i + 1 < s.size() && (isAsciiLetter(s[i + 1]) || s[i + 1] == u'_')) {
            qsizetype j = i + 2;
            while (j < s.size() && isNameChar(s[j])) ++j;
            const TokenCondition cond{s.mid(i + 1, j - i - 1).toString(), std::nullopt, false, true};
            out.conditions.append(cond);
            out.subject.append(cond);
            out.specificity += 1;
            i = j;
            continue;
        }
        return std::nullopt;
    }
    return out;
}

// Appends to rules and numbers them by list size, so it must run before any sort. An unclosed
// block extends to the end of the text.
void readBlocks(QStringView text, bool reducedMotion, QList<TokenRule> &rules, int nesting = 0) {
    // Media blocks nested deeper than any sheet needs are skipped whole.
    if (nesting > 32) return;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(u'{', pos);
        if (open < 0) return;
        qsizetype depth = 1;
        qsizetype close = open + 1;
        for (; close < text.size(); ++close) {
            if (text[close] == u'{') ++depth;
            else if (text[close] == u'}' && --depth == 0) break;
        }
        const QStringView prelude = text.mid(pos, open - pos).trimmed();
        const QStringView body = text.mid(open + 1, close - open - 1);
        pos = close + 1;
        if (prelude.startsWith(u'@')) {
            // Rules inside such a block are flagged and read like any others; other at-rules are
            // skipped together with their bodies.
            if (prelude.startsWith(QStringLiteral("@media")) && prelude.contains(QStringLiteral("prefers-reduced-motion")))
                readBlocks(body, true, rules, nesting + 1);
            continue;
        }
        // A block with a nested block is dropped whole, its own declarations included.
        if (body.contains(u'{')) continue;
        Declarations decls = readDeclarations(body);
        if (decls.isEmpty()) continue;
        const auto shared = std::make_shared<const Declarations>(std::move(decls));
        for (const QString &sel : splitTop(prelude, u',')) {
            const auto read = readSelector(sel);
            // One unreadable selector loses only itself; the rest of its comma list still makes
            // rules.
            if (!read) continue;
            TokenRule rule;
            rule.conditions = read->conditions;
            rule.subject = read->subject;
            rule.declarations = shared;
            rule.specificity = read->specificity;
            rule.order = int(rules.size());
            rule.reducedMotion = reducedMotion;
            rules.append(std::move(rule));
        }
    }
}

// Compares names alone; whether the value fits is left to holds.
bool namesOne(const TokenCondition &c, const QSet<QString> &names, const TokenClasses &classes) {
    return c.isClass ? classes.contains(c.name) : names.contains(c.name);
}

} // namespace

// A missing attribute fails the plain test, so it satisfies a negated condition even when that
// condition names a value.
bool TokenCondition::holds(const TokenAttrs &attrs, const TokenClasses &classes) const {
    bool plain;
    if (isClass) {
        plain = classes.contains(name);
    } else {
        const auto it = attrs.constFind(name);
        plain = it != attrs.cend() && (!value || *it == *value);
    }
    return negated ? !plain : plain;
}

// A bare ":root" has no conditions and so matches any scope.
bool TokenRule::matches(const TokenAttrs &attrs, const TokenClasses &classes) const {
    return std::all_of(conditions.begin(), conditions.end(),
                       [&](const TokenCondition &c) { return c.holds(attrs, classes); });
}

// With no conditions this is false, which keeps bare ":root" rules from being applied again in
// child scopes.
bool TokenRule::asksFor(const QSet<QString> &names, const TokenClasses &classes) const {
    return std::any_of(conditions.begin(), conditions.end(),
                       [&](const TokenCondition &c) { return !c.negated && namesOne(c, names, classes); });
}

bool TokenRule::aboutScope(const QSet<QString> &names, const TokenClasses &classes) const {
    if (!subject) return true;
    return std::all_of(subject->begin(), subject->end(),
                       [&](const TokenCondition &c) { return namesOne(c, names, classes); });
}

TokenSheet TokenSheet::parse(const QString &text) { return parseAll({text}); }

TokenSheet TokenSheet::parseAll(const QStringList &texts) {
    TokenSheet sheet;
    for (const QString &text : texts) {
        const QString clean = stripStatements(stripComments(text));
        readBlocks(clean, false, sheet.rules);
    }
    sheet.sort();
    return sheet;
}

void TokenSheet::sort() {
    std::stable_sort(rules.begin(), rules.end(), [](const TokenRule &a, const TokenRule &b) {
        if (a.specificity != b.specificity) return a.specificity < b.specificity;
        return a.order < b.order;
    });
}

// With ' ' the text "0 1px rgb(0 0 0)" gives three parts, the brackets shielding the inner spaces.
// With another separator empty parts are kept, so "a,,b" gives three and empty text gives one.
QStringList splitTop(QStringView text, QChar separator) {
    QStringList parts;
    const bool spaces = separator == u' ';
    int depth = 0;
    qsizetype start = 0;
    auto push = [&](qsizetype end) {
        const QString part = text.mid(start, end - start).trimmed().toString();
        if (!spaces || !part.isEmpty()) parts.append(part);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'(' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u']') {
            --depth;
        } else if (depth == 0 && (spaces ? (c == u' ' || c == u'\n' || c == u'\t') : c == separator)) {
            push(i);
            start = i + 1;
        }
    }
    push(text.size());
    return parts;
}

} // namespace brisomar
