#pragma once

// The regular-expression engine behind JsRegExp: ECMAScript patterns matched
// over UTF-16 text, with a bound on backtracking.
//
// PCRE2 (16-bit) with the options closest to the script's reading; before
// compiling, \s and \S are spelled out as the script's white space, \v as
// U+000B, and (without the u flag) a dash beside a class escape in [...] is
// escaped. Where it still reads a pattern differently:
// - \w, \d and \b are ASCII-only as in the script, but \S inside a class
//   ([\S\s]) is still the engine's ASCII complement.
// - Case-insensitive matching folds only ASCII unless the u flag is given.
// - Lookbehind must have a bounded length; (?<=a+) is refused.
// - Legacy forms are refused: \8, \9, octal \1 without a group, duplicate
//   group names.
// - Some escapes mean something else: \a (bell), \e (escape), \p{..} and \z
//   without the u flag.
// - PCRE2-only syntax is accepted: possessive quantifiers, (?i), \Q..\E, verbs.
// - Line terminators for ^, $ and . are \n and \r (U+2028/9 are not).
// - Under the u flag a lone surrogate in the text matches nothing (not even
//   . or a negated class); the text around it matches as usual.

#include <QString>

#include <memory>
#include <vector>

namespace stelvane::notes::code::js::regex {

struct Options {
    bool ignoreCase = false;
    bool multiline = false;
    bool unicode = false;
    bool dotAll = false;
};

// One match: spans in code units; group 0 is the whole match, a group that
// did not take part has start -1.
struct Match {
    struct Span {
        qsizetype start = -1;
        qsizetype end = -1;
    };
    std::vector<Span> groups;

    qsizetype start() const { return groups[0].start; }
    qsizetype end() const { return groups[0].end; }
    int groupCount() const { return int(groups.size()) - 1; }
    bool took(int i) const { return groups[size_t(i)].start >= 0; }
    QString text(const QString &s, int i) const {
        const Span g = groups[size_t(i)];
        return g.start < 0 ? QString() : s.mid(g.start, g.end - g.start);
    }
};

// How far one match may backtrack before it is given up.
constexpr quint32 kMatchLimit = 1000000;

class Pattern {
public:
    enum class Result { Found, None, TooLong };

    ~Pattern();
    Pattern(const Pattern &) = delete;
    Pattern &operator=(const Pattern &) = delete;

    // None with the engine's description of the fault in *error.
    static std::shared_ptr<const Pattern> compile(const QString &source, Options options, QString *error);

    int groupCount() const { return _groups; }
    bool unicode() const { return _unicode; }
    // The first match at or after `from`, or (anchored) the match starting
    // exactly at `from`. Throws JsFault when the engine fails otherwise.
    Result match(const QString &s, qsizetype from, bool anchored, Match &out) const;

private:
    Pattern() = default;
    struct Impl;
    std::unique_ptr<Impl> _impl;
    int _groups = 0;
    bool _unicode = false;
};

} // namespace stelvane::notes::code::js::regex
