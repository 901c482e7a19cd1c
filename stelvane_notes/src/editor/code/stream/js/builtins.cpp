/*
 * Implements the built-in library of the script engine: regular expressions, text and number
 * conversion, sorting, the method tables of each kind of value and the table of global names.
 * globals() and the ...Proto() functions build their tables on first use and return that same
 * table from then on. Their entries are small lambdas that check `self`, read arguments through
 * _arg and _intArg and leave the longer work to functions such as _replace, _split and _sort.
 * Expressions reach the regex engine through matchFrom, which compiles on demand and shares
 * compiled patterns in one cache. Errors meant for the script go through _error, _typeError or
 * _rangeError, while JsFault reports use that is no script error.
 */
#include "stelvane_notes/src/editor/code/stream/js/builtins.h"

#include "stelvane_notes/src/editor/code/stream/js/regex_engine.h"

#include <QRegularExpression>

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace stelvane::notes::code::js {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Takes Latin-1 only, so a text with other characters has to use QStringLiteral, as the message
// with the ellipsis in Function does.
QString S(const char *latin) { return QString::fromLatin1(latin); }

// If hi lies below lo, lo wins.
qint64 clampTo(qint64 v, qint64 lo, qint64 hi) { return std::max(lo, std::min(v, hi)); }

// slice-style position: negative counts from the end.
qint64 relative(qint64 v, qint64 n) {
    // The result is within 0 to n for any v. With n = 5, -2 gives 3, -9 gives 0 and 9 gives 5.
    if (v < 0) return std::max<qint64>(0, v + n);
    return std::min(v, n);
}

// The callback gets undefined as its `this`. fn has to be callable, because f is used without a
// test; visit checks that before each call.
Value callBack(const Value &fn, const Args &args) {
    JsCallable *f = fn.asCallable();
    return f->call(Value(), args);
}
} // namespace

// ---- Regular expressions -------------------------------------------------------

namespace {
// Shared by all expressions. The entries are shared pointers, so emptying the cache does not take
// a pattern away from an expression that already holds it.
QHash<QString, std::shared_ptr<const regex::Pattern>> &compiledCache() {
    static QHash<QString, std::shared_ptr<const regex::Pattern>> cache;
    return cache;
}
} // namespace

qsizetype compiledCacheSize() { return compiledCache().size(); }

// Flags are read by presence, so their order and repeats do not matter to the fields. The pattern
// is not compiled here: a malformed one is first noticed when re() is called.
JsRegExp::JsRegExp(QString s, QString f) : JsObject(Class::RegExp), source(std::move(s)), flags(std::move(f)) {
    global = flags.contains(u'g');
    ignoreCase = flags.contains(u'i');
    multiline = flags.contains(u'm');
    sticky = flags.contains(u'y');
    unicode = flags.contains(u'u');
    dotAll = flags.contains(u's');
}

JsRegExp::~JsRegExp() = default;

// Gives the compiled pattern from the expression itself, then from the cache, and compiles only
// when both lack it. A failed compile is not remembered, so each further use tries again and
// throws again.
const regex::Pattern &JsRegExp::re() {
    if (_re) return *_re;
    // All flags are part of the key, also those that compile() does not take. The source `a` with
    // and without g therefore has two entries, "/a" and "g/a".
    const QString key = flags + u'/' + source;
    auto &cache = compiledCache();
    if (auto it = cache.constFind(key); it != cache.constEnd()) {
        _re = *it;
        return *_re;
    }
    QString why;
    auto p = regex::Pattern::compile(source, {ignoreCase, multiline, unicode, dotAll}, &why);
    if (!p)
        throw _error(S("SyntaxError"), S("Invalid regular expression: /") + source + S("/: ") + why);
    // The cache is dropped as a whole instead of tracking which entries are old. It can reach 4001
    // entries; the next new pattern then empties it and becomes its only entry.
    if (cache.size() > 4000) cache.clear();
    cache.insert(key, p);
    _re = std::move(p);
    return *_re;
}

// The way from an expression to the engine: it compiles if needed and searches s from `from`. With
// `anchored` the match has to begin exactly there. No match gives nullopt.
std::optional<regex::Match> matchFrom(JsRegExp &re, const QString &s, qsizetype from, bool anchored) {
    regex::Match m;
    switch (re.re().match(s, from, anchored, m)) {
    case regex::Pattern::Result::Found:
        return m;
    // Running out of the engine's allowance is not the same as finding nothing. If _spent() came
    // back, control would go on into the default case and report no match.
    case regex::Pattern::Result::TooLong:
        _spent();
    default:
        return std::nullopt;
    }
}

namespace {
// Every match from 0; after an empty match the search resumes one unit (a
// whole surrogate pair in Unicode mode) later.
template <class F>
void eachMatch(JsRegExp &re, const QString &s, F &&onMatch) {
    // The loop includes pos == s.size(), so an empty match at the very end is found too: `x*` on
    // "ab" matches at 0, 1 and 2. lastIndex is neither read nor written; callers reset it
    // themselves.
    qsizetype pos = 0;
    while (pos <= s.size()) {
        auto m = matchFrom(re, s, pos, false);
        if (!m) return;
        onMatch(*m);
        if (m->end() > m->start()) {
            pos = m->end();
        } else {
            // Without this step an empty match would be found at the same place forever. In
            // Unicode mode a text of one surrogate pair is visited at 0 and 2, never at 1 between
            // its halves.
            pos = m->end() + 1;
            if (re.unicode && m->end() + 1 < s.size() && s[m->end()].isHighSurrogate() &&
                s[m->end() + 1].isLowSurrogate())
                ++pos;
        }
    }
}
} // namespace

// Builds the list a script sees for one match: element 0 is the whole match and the groups follow.
// A group that took no part is undefined, which differs from a group that matched the empty text.
Ref<JsArray> JsRegExp::matchArray(const regex::Match &m, const QString &s) {
    Args e;
    e.reserve(size_t(m.groupCount()) + 1);
    for (int i = 0; i <= m.groupCount(); ++i) e.push_back(m.took(i) ? Value(m.text(s, i)) : Value());
    auto a = make<JsArray>(std::move(e));
    a->properties.set(S("index"), Value(qint64(m.start())));
    a->properties.set(S("input"), Value(s));
    return a;
}

// Without g and y, the search starts at 0 and lastIndex is left alone. With either flag, lastIndex
// is both the start of this search and the place where the next one goes on.
Value JsRegExp::exec(const QString &s) {
    if (!global && !sticky) {
        auto m = matchFrom(*this, s, 0, false);
        return m ? Value(matchArray(*m, s)) : Value(nullptr);
    }
    // set() accepts any finite number, negative ones too, so the sign is checked here, before the
    // value is used as a position.
    if (lastIndex < 0) throw JsFault(S("A regular expression's lastIndex is negative."));
    // Equal to the size is still allowed, since an empty match can sit at the end of the text.
    // Beyond it the search counts as failed and starts over next time.
    if (lastIndex > s.size()) {
        lastIndex = 0;
        return Value(nullptr);
    }
    auto m = matchFrom(*this, s, qsizetype(lastIndex), sticky);
    if (!m) {
        lastIndex = 0;
        return Value(nullptr);
    }
    // After an empty match lastIndex stays where the match was, so a script that loops over exec
    // has to move it on itself.
    lastIndex = m->end();
    return Value(matchArray(*m, s));
}

// With g or y this goes through exec and moves lastIndex. Three calls of /a/g on "aa" give true,
// true and false, and the last one sets lastIndex back to 0.
bool JsRegExp::test(const QString &s) {
    if (!global && !sticky) return matchFrom(*this, s, 0, false).has_value();
    return !exec(s).isNull();
}

// Looks in the expression's own fields first, then in the stored properties, then in the regular
// expression table and last in the object table. A stored property therefore hides a method of the
// same name, but not one of the fields.
Value JsRegExp::get(const QString &key) {
    if (key == u"source") return Value(source);
    if (key == u"flags") return Value(flags);
    if (key == u"lastIndex") return Value(lastIndex);
    if (key == u"global") return Value(global);
    if (key == u"ignoreCase") return Value(ignoreCase);
    if (key == u"multiline") return Value(multiline);
    if (key == u"sticky") return Value(sticky);
    if (key == u"unicode") return Value(unicode);
    if (const Value *v = properties.find(key)) return *v;
    if (Native *n = tableEntry(_regExpProto(), key)) return Value(Ref<Native>(n));
    if (Native *n = tableEntry(_objectProto(), key)) return Value(Ref<Native>(n));
    return Value();
}

void JsRegExp::set(const QString &key, const Value &v) {
    if (key == u"lastIndex") {
        const double d = toDouble(v);
        if (!std::isfinite(d)) throw JsFault(S("A regular expression's lastIndex must be a finite number."));
        // Converting a double outside the range of qint64 is undefined in C++, so values from
        // 9.2e18 on, just below 2^63, are pinned to the ends. Others lose their fraction toward
        // zero: 2.9 becomes 2.
        lastIndex = d >= 9.2e18 ? std::numeric_limits<qint64>::max() : d <= -9.2e18 ? std::numeric_limits<qint64>::min() : qint64(std::trunc(d));
        return;
    }
    properties.set(key, v);
}

// Makes a pattern text fit between two slashes, the form in which the source is shown. `a/b`
// becomes `a\/b`, while `[/]` stays as it is, because a slash inside a class does not end the
// literal.
QString _escapedSource(const QString &t) {
    if (!t.contains(u'/') && !t.contains(u'\n')) return t;
    QString out;
    bool inClass = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        // An escaped pair is copied whole. That keeps `\/` from being escaped a second time and
        // `\[` from being taken for the start of a class. A lone backslash at the end goes through
        // the normal path.
        if (c == u'\\' && i + 1 < t.size()) {
            out += c;
            out += t[++i];
            continue;
        }
        if (c == u'[') inClass = true;
        else if (c == u']') inClass = false;
        if (c == u'/' && !inClass) out += QStringLiteral("\\/");
        else if (c == u'\n') out += QStringLiteral("\\n");
        else out += c;
    }
    return out;
}

// Flags that are given replace those of a source expression; flags left undefined are taken over
// from it. The result is a new object either way, with a lastIndex of its own.
Ref<JsRegExp> _newRegExp(const Args &args) {
    const Value &p = _arg(args, 0), &f = _arg(args, 1);
    // The source of an existing expression is taken as it is. It does not go through
    // _escapedSource again.
    if (JsRegExp *r = p.asRegExp()) return make<JsRegExp>(r->source, f.isUndefined() ? r->flags : toStr(f));
    const QString t = p.isUndefined() ? QString() : toStr(p);
    // An empty pattern is written as `(?:)`, because two slashes with nothing between them would
    // read as a comment.
    return make<JsRegExp>(t.isEmpty() ? S("(?:)") : _escapedSource(t), f.isUndefined() ? QString() : toStr(f));
}

// ---- Texts and patterns ------------------------------------------------------------

QString _selfString(const Value &v) { return v.isText() ? v.text() : toStr(v); }

// Fills in the $ codes of a replacement text. `match` is null when the search was for plain text;
// m is the matched text, p its position and s the whole text that $` and $' take their parts from.
QString _expand(const QString &tmpl, const regex::Match *match, const QString &m, qsizetype p, const QString &s) {
    if (!tmpl.contains(u'$')) return tmpl;
    const int k = match ? match->groupCount() : 0;
    // A group that took no part gives an empty text. Only called with numbers from 1 to k, and
    // only after a null `match` has been dealt with.
    const auto group = [&](int i) { return match->took(i) ? match->text(s, i) : QString(); };
    QString out;
    qsizetype i = 0;
    const qsizetype n = tmpl.size();
    while (i < n) {
        const QChar c = tmpl[i];
        // A $ as the last character has nothing after it to form a code and is copied.
        if (c != u'$' || i + 1 >= n) {
            out += c;
            ++i;
            continue;
        }
        const QChar d = tmpl[i + 1];
        if (d == u'$') { out += u'$'; i += 2; continue; }
        if (d == u'&') { out += m; i += 2; continue; }
        if (d == u'`') { out += s.left(p); i += 2; continue; }
        if (d == u'\'') { out += s.mid(p + m.size()); i += 2; continue; }
        // isDigit also accepts digits of other scripts, and the arithmetic with '0' holds for
        // ASCII only, hence the second test. Two digits are read as one number where they name an
        // existing group.
        if (d.isDigit() && d.unicode() < 128) {
            const bool two = i + 2 < n && tmpl[i + 2].unicode() >= '0' && tmpl[i + 2].unicode() <= '9';
            const int first = d.unicode() - '0';
            const int both = two ? first * 10 + (tmpl[i + 2].unicode() - '0') : first;
            // A plain text search has no groups, so $1 or $12 stays in the result as written.
            if (!match) {
                out += tmpl.mid(i, two ? 3 : 2);
                i += two ? 3 : 2;
                continue;
            }
            // Too large as a two-digit number, so the first digit is tried alone. With one group,
            // $12 gives group 1 followed by "2". If the first digit names no group either, all
            // three characters are copied.
            if (two && both > k) {
                if (first >= 1 && first <= k) out += group(first) + tmpl[i + 2];
                else out += tmpl.mid(i, 3);
                i += 3;
                continue;
            }
            // Group 0 does not exist as a code, so $0 and $00 are copied, while $01 is group 1.
            if (both >= 1 && both <= k) out += group(both);
            else out += tmpl.mid(i, two ? 3 : 2);
            i += two ? 3 : 2;
            continue;
        }
        // An unknown code such as $x: only the $ is copied here, and the next turn copies the x.
        out += c;
        ++i;
    }
    return out;
}

// Replaces the first occurrence, or every match when the pattern is an expression with g. The
// replacement is either a function asked once per match or a text run through _expand.
QString _replace(const QString &s, const Value &pattern, const Value &replacement) {
    JsCallable *fn = replacement.asCallable();
    // The replacement becomes text once, before the search, so its conversion runs even when
    // nothing matches.
    const QString tmpl = fn ? QString() : toStr(replacement);
    const auto put = [&](const QString &m, const regex::Match *match, qsizetype p) -> QString {
        if (!fn) return _expand(tmpl, match, m, p, s);
        // The function receives the match, the groups, the position and the whole text. For /(-)/
        // on "a-b" these are "-", "-", 1 and "a-b".
        Args a{Value(m)};
        if (match)
            for (int i = 1; i <= match->groupCount(); ++i) a.push_back(match->took(i) ? Value(match->text(s, i)) : Value());
        a.push_back(Value(qint64(p)));
        a.push_back(Value(s));
        return toStr(fn->call(Value(), a));
    };
    if (JsRegExp *re = pattern.asRegExp()) {
        if (re->global) {
            re->lastIndex = 0;
            QString out;
            qsizetype last = 0;
            // Matches are looked for in s and the result grows in `out`, so inserted text is never
            // searched again. `last` is the end of the previous match, from where the unchanged
            // text is copied.
            eachMatch(*re, s, [&](const regex::Match &m) {
                out += QStringView(s).mid(last, m.start() - last);
                out += put(m.text(s, 0), &m, m.start());
                last = m.end();
            });
            out += QStringView(s).mid(last);
            return out;
        }
        auto m = matchFrom(*re, s, 0, false);
        if (!m) return s;
        return s.left(m->start()) + put(m->text(s, 0), &*m, m->start()) + s.mid(m->end());
    }
    // A pattern that is no expression is taken literally, and only its first occurrence is
    // replaced. An empty text is found at 0, so the replacement lands in front of s.
    const QString needle = toStr(pattern);
    const qsizetype at = s.indexOf(needle);
    if (at < 0) return s;
    return s.left(at) + put(needle, nullptr, at) + s.mid(at + needle.size());
}

// A limit of 0 gives an empty list, and an undefined separator gives the whole text as the only
// piece. Otherwise the separator is an expression or literal text, each with its own loop.
Ref<JsArray> _split(const QString &s, const Value &separator, qint64 limit) {
    auto out = make<JsArray>();
    Args &a = out->elements;
    if (limit == 0) return out;
    if (separator.isUndefined()) {
        a.push_back(Value(s));
        return out;
    }
    const auto full = [&] { return limit > 0 && qint64(a.size()) == limit; };
    if (JsRegExp *re = separator.asRegExp()) {
        const qsizetype n = s.size();
        if (n == 0) {
            // An empty text has no position for the loop below to try. If the separator matches
            // it, the result is an empty list; if not, a list holding the empty text.
            if (!matchFrom(*re, s, 0, true)) a.push_back(Value(s));
            return out;
        }
        // p is where the current piece begins and q where the separator is tried, with p never
        // past q. Matches are anchored at q, so q moves one unit at a time until one fits.
        qsizetype p = 0, q = 0;
        while (q < n) {
            auto m = matchFrom(*re, s, q, true);
            // A match ending at p is an empty one right where the piece begins. Accepting it would
            // add empty pieces without end, so q steps on. With an empty pattern "ab" gives "a"
            // and "b".
            if (!m || m->end() == p) {
                ++q;
                continue;
            }
            a.push_back(Value(s.mid(p, q - p)));
            if (full()) return out;
            // Groups of the separator go into the list between the pieces: "a1b" split by /(\d)/
            // gives "a", "1" and "b". Each group counts toward the limit, so the list can end in
            // the middle of a separator.
            for (int i = 1; i <= m->groupCount(); ++i) {
                a.push_back(m->took(i) ? Value(m->text(s, i)) : Value());
                if (full()) return out;
            }
            p = q = m->end();
        }
        // The last piece is added even when it is empty: "a," split by /,/ gives "a" and "".
        a.push_back(Value(s.mid(p)));
        return out;
    }
    const QString sep = toStr(separator);
    const auto below = [&] { return limit > 0 && qint64(a.size()) < limit; };
    // An empty separator cuts between UTF-16 units, so a surrogate pair ends up as two pieces.
    if (sep.isEmpty()) {
        for (qsizetype i = 0; i < s.size() && below(); ++i) a.push_back(Value(QString(s[i])));
        return out;
    }
    qsizetype p = 0;
    while (below()) {
        const qsizetype at = s.indexOf(sep, p);
        if (at < 0) break;
        a.push_back(Value(s.mid(p, at - p)));
        p = at + sep.size();
    }
    // The rest is added only if there is room. With limit 2, "a,b,c" gives "a" and "b", and the
    // remaining text is dropped, not joined to the last piece.
    if (below()) a.push_back(Value(s.mid(p)));
    return out;
}

// Without g the answer is that of exec: one match with its groups, or null. With g it is a plain
// list of all matched texts, without groups or index, and null instead of an empty list.
Value stringMatch(const QString &s, const Value &pattern) {
    Ref<JsRegExp> re(pattern.asRegExp());
    if (!re) re = make<JsRegExp>(pattern.isUndefined() ? QString() : toStr(pattern), QString());
    if (!re->global) return re->exec(s);
    re->lastIndex = 0;
    Args found;
    eachMatch(*re, s, [&](const regex::Match &m) { found.push_back(Value(m.text(s, 0))); });
    if (found.empty()) return Value(nullptr);
    return Value(make<JsArray>(std::move(found)));
}

// ---- Numbers --------------------------------------------------------------------------

Value _parseInt(const Value &v, const Value &r) {
    // Reads the longest run of digits at the start and ignores what follows, so "12px" gives 12.
    // The result is an integer as long as it fits qint64 and a double beyond that.
    QString s = jsTrim(toStr(v), true, false);
    bool negative = false;
    if (s.startsWith(u'-') || s.startsWith(u'+')) {
        negative = s[0] == u'-';
        s.remove(0, 1);
    }
    qint64 radix = 0;
    if (!r.isUndefined()) {
        const double d = toDouble(r);
        if (!std::isfinite(d)) throw JsFault(S("parseInt was given a radix that is not a finite number."));
        radix = std::fabs(d) < 1e9 ? qint64(std::trunc(d)) : 99; // far outside 2 to 36 either way
    }
    // The prefix is skipped only when the radix is 16 or not given. "0x1f" gives 31, but with
    // radix 10 the reading stops at the x and gives 0.
    if ((radix == 0 || radix == 16) && (s.startsWith(S("0x")) || s.startsWith(S("0X")))) {
        s.remove(0, 2);
        radix = 16;
    }
    if (radix == 0) radix = 10;
    if (radix < 2 || radix > 36) return Value(kNaN);
    qsizetype n = 0;
    // 99 lies above the highest radix, 36, so any other character ends the count of digits.
    const auto digitOf = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'a' && u <= 'z') return u - 'a' + 10;
        if (u >= 'A' && u <= 'Z') return u - 'A' + 10;
        return 99;
    };
    while (n < s.size() && digitOf(s[n]) < radix) ++n;
    if (n == 0) return Value(kNaN);
    // The value is kept twice: exactly in acc, and as a double in dacc in case acc does not
    // suffice.
    quint64 acc = 0;
    bool overflow = false;
    double dacc = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const int d = digitOf(s[i]);
        dacc = dacc * double(radix) + d;
        // Checked before the multiplication, by turning acc * radix + d > max around. After an
        // overflow acc wraps, which is defined for unsigned numbers, and is not used any more.
        if (acc > (quint64(std::numeric_limits<qint64>::max()) - quint64(d)) / quint64(radix)) overflow = true;
        acc = acc * quint64(radix) + quint64(d);
    }
    if (overflow) {
        double d = dacc;
        // dacc is rounded at every digit, and those errors add up. For decimal digits from_chars
        // rounds once and gives the nearest double. If the number is too large even for that, d
        // keeps the value of dacc.
        if (radix == 10) {
            const QByteArray digits = s.left(n).toLatin1();
            std::from_chars(digits.constData(), digits.constData() + digits.size(), d);
        }
        return Value(negative ? -d : d);
    }
    return Value(negative ? -qint64(acc) : qint64(acc));
}

Value _parseFloat(const Value &v) {
    // Takes the longest prefix that is a number: "3.5em" gives 3.5, "1.2.3" gives 1.2 and ".5" is
    // accepted. Infinity counts only in this spelling.
    static const QRegularExpression prefix(S("^[+-]?(?:Infinity|(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const QString s = jsTrim(toStr(v), true, false);
    const auto m = prefix.match(s);
    if (!m.hasMatch()) return Value(kNaN);
    const QString t = m.captured(0);
    if (t.endsWith(S("Infinity"))) return Value(t.startsWith(u'-') ? -kInf : kInf);
    QByteArray a = t.toLatin1();
    // from_chars accepts a leading minus but no plus.
    if (a.startsWith('+')) a.remove(0, 1);
    double d = 0;
    auto res = std::from_chars(a.constData(), a.constData() + a.size(), d);
    // from_chars reports too large and too small with the same code and gives no usable value. The
    // sign of the exponent tells them apart: "1e999" becomes infinity and "1e-999" becomes 0.
    if (res.ec == std::errc::result_out_of_range) {
        const bool neg = a.startsWith('-');
        const qsizetype e = a.indexOf('e') >= 0 ? a.indexOf('e') : a.indexOf('E');
        const bool tiny = e >= 0 && a.indexOf('-', e) > e;
        d = tiny ? (neg ? -0.0 : 0.0) : (neg ? -kInf : kInf);
    }
    // Whole values below 1e15 are stored as integers, so "2.0" gives the integer 2. Doubles are
    // exact for whole numbers of that size.
    if (std::trunc(d) == d && std::fabs(d) < 1e15) return Value(qint64(d));
    return Value(d);
}

// Shared by floor, ceil and round. Integers, NaN and infinities come back unchanged, which also
// means dbl() is read only when the value is known to be a double. Results below 1e15 become
// integers.
Value _whole(const Value &x, double (*round)(double)) {
    const Value n = toNum(x);
    if (n.isInt() || !std::isfinite(n.dbl())) return n;
    const double r = round(n.dbl());
    if (std::fabs(r) < 1e15) return Value(qint64(r));
    return Value(r);
}

// Starts from the value that loses every comparison, so Math.max without arguments gives -Infinity
// and Math.min gives Infinity. A NaN ends it at once, and the arguments after it are not
// converted.
Value _fold(const Args &args, bool max) {
    Value result(max ? -kInf : kInf);
    for (const Value &a : args) {
        const Value n = toNum(a);
        if (n.isDouble() && std::isnan(n.dbl())) return n;
        const bool keep = max ? result.number() > n.number() : result.number() < n.number();
        if (!keep) result = n;
    }
    return result;
}

namespace {
const Value &numberSelf(const Value &self) {
    if (!self.isNumber()) throw JsFault(S("A number member was called on something that is not a number."));
    return self;
}

// Takes digits from the lowest up, each prepended: 255 with radix 16 gives f, then "ff". Zero is
// answered first because the loop would give no digit for it.
QString radixText(qint64 v, qint64 radix) {
    if (v == 0) return S("0");
    const bool negative = v < 0;
    // The magnitude is formed in unsigned arithmetic, because negating the smallest qint64 as a
    // signed number would overflow.
    quint64 u = negative ? 0 - quint64(v) : quint64(v);
    QString out;
    while (u) {
        const int d = int(u % quint64(radix));
        out.prepend(QChar(d < 10 ? '0' + d : 'a' + d - 10));
        u /= quint64(radix);
    }
    return negative ? u'-' + out : out;
}

// digits has to be from 0 to 20; the script-facing toFixed checks that before it calls this.
QString toFixed(double d, qint64 digits) {
    if (std::isnan(d)) return S("NaN");
    if (std::fabs(d) >= 1e21) return _numToStr(d);
    const bool negative = std::signbit(d);
    // The exact decimal expansion, then rounding half away from zero.
    static char buf[1400];
    // No double has more than 1074 decimal places, so 1100 of them show the exact value and printf
    // rounds nothing. Below 1e21 there are at most 21 digits before the point, which the buffer
    // has room for.
    std::snprintf(buf, sizeof buf, "%.1100f", std::fabs(d));
    std::string e(buf);
    const size_t dot = e.find('.');
    std::string intPart = e.substr(0, dot), frac = e.substr(dot + 1);
    // The first dropped digit decides alone, since the expansion is exact. 1.005 is stored as
    // 1.00499..., so with two digits it gives "1.00"; 2.5 with none gives "3".
    const bool up = frac[size_t(digits)] >= '5';
    std::string kept = intPart + frac.substr(0, size_t(digits));
    if (up) {
        // Carries through the digits without the point in between. For 9.99 with one digit, "99"
        // turns into "00", i falls below 0 and a 1 goes in front: "100", which reads 10.0.
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[size_t(i)] == '9') kept[size_t(i--)] = '0';
        if (i < 0) kept.insert(kept.begin(), '1');
        else ++kept[size_t(i)];
    }
    // Counted from the end, because a carry may have made the integer part one digit longer than
    // intPart.
    const size_t intLen = kept.size() - size_t(digits);
    std::string out = negative ? "-" : "";
    out += kept.substr(0, intLen);
    if (digits > 0) out += "." + kept.substr(intLen);
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace

// The check that call, apply and bind share before they use their `self`.
JsCallable *_selfFunction(const Value &v) {
    JsCallable *f = v.asCallable();
    if (!f) _typeError(S("not a function"));
    return f;
}

Ref<JsObject> _object(std::vector<std::pair<QString, Value>> entries) {
    auto o = make<JsObject>();
    for (auto &[k, v] : entries) o->properties.set(k, std::move(v));
    return o;
}

namespace {
// The optional test tells whether a value belongs to the kind that a constructor makes; the plain
// routines leave it empty.
Ref<Native> native(Native::Fn fn, Native::Test test = {}) { return make<Native>(std::move(fn), std::move(test)); }
} // namespace

// ---- Sorting ------------------------------------------------------------------------

Args _mergeSort(const Args &list, const Compare &compare) {
    // Sorts both halves on their own and merges them into a new list. The input is not changed, so
    // a comparator that throws leaves it as it was.
    if (list.size() < 2) return list;
    const size_t half = list.size() / 2;
    const Args left = _mergeSort(Args(list.begin(), list.begin() + qsizetype(half)), compare);
    const Args right = _mergeSort(Args(list.begin() + qsizetype(half), list.end()), compare);
    Args out;
    out.reserve(list.size());
    size_t i = 0, j = 0;
    while (i < left.size() && j < right.size()) {
        // The right element goes first only when it is strictly smaller. Equal elements are taken
        // from the left half and so keep their order.
        if (compare(right[j], left[i]) < 0) out.push_back(right[j++]);
        else out.push_back(left[i++]);
    }
    while (i < left.size()) out.push_back(left[i++]);
    while (j < right.size()) out.push_back(right[j++]);
    return out;
}

namespace {
// Finds the ordered run at the start, then finishes with a merge sort for long lists or by
// insertion for short ones. Equal elements keep their order. A list already in order costs n - 1
// comparisons.
void sortList(Args &a, const Compare &compare) {
    const size_t n = a.size();
    if (n <= 1) return;
    // Descending means strictly smaller at each step, and the loop below stops at an equal pair.
    // Reversing a run with equal elements in it would swap their order.
    const bool descending = compare(a[1], a[0]) < 0;
    size_t i = 2;
    while (i < n) {
        const int c = compare(a[i], a[i - 1]);
        if (descending ? c >= 0 : c < 0) break;
        ++i;
    }
    // After this the first i elements are ascending. [3, 2, 1, 5] has a descending run of three
    // and becomes [1, 2, 3, 5], with only the 5 left to insert.
    if (descending) std::reverse(a.begin(), a.begin() + qsizetype(i));
    if (i == n) return;
    if (n >= 32) {
        Args sorted = _mergeSort(a, compare);
        for (size_t k = 0; k < n; ++k) a[k] = std::move(sorted[k]);
        return;
    }
    // Everything before i is in order. The place of a[i] is found by halving, which saves calls of
    // the comparator, and x is a copy because the shift overwrites a[i].
    for (; i < n; ++i) {
        Value x = a[i];
        size_t lo = 0, hi = i;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            // An equal element sends the search to the right, so x ends up behind those equal to
            // it.
            if (compare(x, a[mid]) < 0) hi = mid;
            else lo = mid + 1;
        }
        for (size_t k = i; k > lo; --k) a[k] = std::move(a[k - 1]);
        a[lo] = std::move(x);
    }
}
} // namespace

// Sorts in place, by the script's comparator or, if the argument is not callable, by the texts of
// the elements.
void _sort(Args &a, const Value &comparator) {
    JsCallable *fn = comparator.asCallable();
    const Compare compare = [fn](const Value &x, const Value &y) -> int {
        // Undefined elements go to the end in either case, and the comparator is never asked about
        // them.
        if (x.isUndefined() && y.isUndefined()) return 0;
        if (x.isUndefined()) return 1;
        if (y.isUndefined()) return -1;
        if (fn) {
            // Only the sign of the answer counts. NaN, as from a comparator that returns nothing,
            // is neither below nor above 0 and so means equal.
            const double r = toDouble(fn->call(Value(), Args{x, y}));
            return r < 0 ? -1 : r > 0 ? 1 : 0;
        }
        // Compared as text, unit by unit, so 10 comes before 9.
        const int c = QStringView(toStr(x)).compare(QStringView(toStr(y)));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    };
    // Sorted on a copy, so a comparator that changes the array cannot pull
    // the list from under the sort; what was sorted is written back, also
    // when the comparator throws.
    Args work = a;
    // Bounded by both sizes, since the comparator may have shortened or lengthened the array. Its
    // length is not changed here, and elements added in the meantime stay at the end.
    const auto writeBack = [&] {
        for (size_t k = 0; k < work.size() && k < a.size(); ++k) a[k] = work[k];
    };
    try {
        sortList(work, compare);
    } catch (...) {
        // work still holds each element exactly once: sortList calls the comparator only while
        // searching or merging into another list, never halfway through moving elements.
        writeBack();
        throw;
    }
    writeBack();
}

// ---- Arrays -------------------------------------------------------------------------

Args &_selfList(const Value &v) {
    // Gives the array's own storage, so changes through the reference are changes to the array. A
    // script callback may resize that storage, after which iterators into it no longer hold.
    // _typeError must not return, as the pointer is used right after it.
    JsArray *a = v.asArray();
    if (!a) _typeError(S("not an array"));
    return a->elements;
}

namespace {
// Called before the insertion, so when the check refuses the new length the list has not been
// touched.
void grow(const Args &a, size_t more) { checkArrayLength(qint64(a.size() + more)); }

// The callback members: visits while i is below the count read afresh.
template <class F>
void visit(const Value &self, const Args &args, F &&onResult) {
    // arr is used without a test. That is why every caller runs _selfList(self) first, even where
    // it ignores the result.
    JsArray *arr = self.asArray();
    const Value &cb = _arg(args, 0);
    for (size_t i = 0; i < arr->elements.size(); ++i) {
        // Checked inside the loop, so an empty list accepts a missing callback. The callback gets
        // the element, its index and the list, and onResult ends the visit by returning false.
        if (!cb.asCallable()) _typeError(toStr(cb) + S(" is not a function"));
        const Value r = callBack(cb, Args{arr->elements[i], Value(qint64(i)), self});
        if (!onResult(i, r)) return;
    }
}
} // namespace

namespace {

using Routines = std::vector<std::pair<QString, HostRoutine>>;

// The routines that change the list or make a new one from it.
Routines arrayEditRoutines() {
    return {
        {S("push"), [](const Value &self, const Args &args) {
             Args &a = _selfList(self);
             grow(a, args.size());
             a.insert(a.end(), args.begin(), args.end());
             return Value(qint64(a.size()));
         }},
        {S("pop"), [](const Value &self, const Args &) {
             Args &a = _selfList(self);
             if (a.empty()) return Value();
             Value v = std::move(a.back());
             a.pop_back();
             return v;
         }},
        {S("shift"), [](const Value &self, const Args &) {
             Args &a = _selfList(self);
             if (a.empty()) return Value();
             Value v = std::move(a.front());
             a.erase(a.begin());
             return v;
         }},
        {S("unshift"), [](const Value &self, const Args &args) {
             Args &a = _selfList(self);
             grow(a, args.size());
             a.insert(a.begin(), args.begin(), args.end());
             return Value(qint64(a.size()));
         }},
        {S("slice"), [](const Value &self, const Args &args) {
             Args &a = _selfList(self);
             const qint64 n = qint64(a.size());
             // The end defaults to the length, and negative positions count from the back:
             // slice(-2) on five elements takes those at 3 and 4.
             const qint64 start = relative(_intArg(args, 0, 0), n), end = relative(_intArg(args, 1, n), n);
             if (start >= end) return Value(make<JsArray>());
             return Value(make<JsArray>(Args(a.begin() + start, a.begin() + end)));
         }},
        {S("splice"), [](const Value &self, const Args &args) {
             Args &a = _selfList(self);
             const qint64 n = qint64(a.size());
             const qint64 start = relative(_intArg(args, 0, 0), n);
             // With a start but no count, everything from the start on goes. The clamp then limits
             // a count that is too large or negative: splice(3, 9) on five elements removes two.
             qint64 count = args.size() >= 2 ? _intArg(args, 1, 0) : n - start;
             count = clampTo(count, 0, n - start);
             const size_t items = args.size() > 2 ? args.size() - 2 : 0;
             // Only the net growth is checked: two elements out and five in count as three more.
             if (items > size_t(count)) grow(a, items - size_t(count));
             // The removed elements are copied before the erase, because they are what the routine
             // returns.
             Args removed(a.begin() + start, a.begin() + start + count);
             a.erase(a.begin() + start, a.begin() + start + count);
             if (items) a.insert(a.begin() + start, args.begin() + 2, args.end());
             return Value(make<JsArray>(std::move(removed)));
         }},
        {S("concat"), [](const Value &self, const Args &args) {
             // Works on a copy, so the list itself stays unchanged. An array argument is opened
             // one level deep; arrays inside it are added as elements.
             Args out = _selfList(self);
             for (const Value &v : args) {
                 if (JsArray *x = v.asArray()) {
                     grow(out, x->elements.size());
                     out.insert(out.end(), x->elements.begin(), x->elements.end());
                 } else {
                     grow(out, 1);
                     out.push_back(v);
                 }
             }
             return Value(make<JsArray>(std::move(out)));
         }},
    };
}

// The routines that read through the list.
Routines arrayReadRoutines() {
    return {
        {S("join"), [](const Value &self, const Args &args) {
             _selfList(self);
             const Value &sep = _arg(args, 0);
             return Value(joinElements(*self.asArray(), sep.isUndefined() ? S(",") : toStr(sep)));
         }},
        {S("indexOf"), [](const Value &self, const Args &args) {
             const Args &a = _selfList(self);
             const qint64 from = relative(_intArg(args, 1, 0), qint64(a.size()));
             for (size_t i = size_t(from); i < a.size(); ++i)
                 if (strictEquals(a[i], _arg(args, 0))) return Value(qint64(i));
             return Value(qint64(-1));
         }},
        {S("lastIndexOf"), [](const Value &self, const Args &args) {
             const Args &a = _selfList(self);
             // The test and the step down are one expression, so the body sees n - 1 down to 0 and
             // an empty list never enters it.
             for (size_t i = a.size(); i-- > 0;)
                 if (strictEquals(a[i], _arg(args, 0))) return Value(qint64(i));
             return Value(qint64(-1));
         }},
        {S("includes"), [](const Value &self, const Args &args) {
             const Args &a = _selfList(self);
             for (const Value &v : a)
                 if (strictEquals(v, _arg(args, 0))) return Value(true);
             return Value(false);
         }},
        {S("forEach"), [](const Value &self, const Args &args) {
             _selfList(self);
             visit(self, args, [](size_t, const Value &) { return true; });
             return Value();
         }},
        {S("map"), [](const Value &self, const Args &args) {
             _selfList(self);
             Args out;
             visit(self, args, [&](size_t, const Value &r) {
                 out.push_back(r);
                 return true;
             });
             return Value(make<JsArray>(std::move(out)));
         }},
        {S("filter"), [](const Value &self, const Args &args) {
             Args &a = _selfList(self);
             Args out;
             visit(self, args, [&](size_t i, const Value &r) {
                 if (truthy(r)) {
                     // The element is read from the live list after the callback has run, and the
                     // callback may have shortened that list. The index is therefore checked again
                     // before the read.
                     if (i >= a.size()) throw JsFault(S("A filter callback removed the element it was given."));
                     out.push_back(a[i]);
                 }
                 return true;
             });
             return Value(make<JsArray>(std::move(out)));
         }},
        {S("some"), [](const Value &self, const Args &args) {
             _selfList(self);
             bool found = false;
             // Stops at the first true answer. An empty list gives false.
             visit(self, args, [&](size_t, const Value &r) { return !(found = truthy(r)); });
             return Value(found);
         }},
        {S("every"), [](const Value &self, const Args &args) {
             _selfList(self);
             bool all = true;
             // Stops at the first false answer. An empty list gives true.
             visit(self, args, [&](size_t, const Value &r) { return (all = truthy(r)); });
             return Value(all);
         }},
        {S("reverse"), [](const Value &self, const Args &) {
             Args &a = _selfList(self);
             std::reverse(a.begin(), a.end());
             return self;
         }},
        {S("sort"), [](const Value &self, const Args &args) {
             Args &a = _selfList(self);
             _sort(a, _arg(args, 0));
             return self;
         }},
        {S("toString"), [](const Value &self, const Args &) { return Value(toStr(self)); }},
    };
}

} // namespace

const NativeTable &_arrayProto() {
    // Both halves are joined into one list before _natives turns it into the table, so a routine
    // can be added to either function.
    static const NativeTable t = [] {
        Routines routines = arrayEditRoutines();
        const Routines reads = arrayReadRoutines();
        routines.insert(routines.end(), reads.begin(), reads.end());
        return _natives(routines);
    }();
    return t;
}

// ---- Texts ----------------------------------------------------------------------

const NativeTable &_stringProto() {
    static const NativeTable t = _natives({
        {S("charAt"), [](const Value &self, const Args &args) {
             const QString s = _selfString(self);
             const qint64 p = _intArg(args, 0, 0);
             return Value(p < 0 || p >= s.size() ? QString() : QString(s[p]));
         }},
        {S("charCodeAt"), [](const Value &self, const Args &args) {
             const QString s = _selfString(self);
             const qint64 p = _intArg(args, 0, 0);
             // Outside the text the answer is NaN here, but an empty text in charAt.
             return p < 0 || p >= s.size() ? Value(kNaN) : Value(qint64(s[p].unicode()));
         }},
        {S("indexOf"), [](const Value &self, const Args &args) {
             const QString s = _selfString(self);
             const qint64 from = clampTo(_intArg(args, 1, 0), 0, s.size());
             return Value(qint64(s.indexOf(toStr(_arg(args, 0)), from)));
         }},
        {S("lastIndexOf"), [](const Value &self, const Args &args) {
             const QString s = _selfString(self);
             const QString search = toStr(_arg(args, 0));
             const qint64 from = clampTo(_intArg(args, 1, s.size()), 0, s.size());
             // Starts no later than where the search text still fits. If it is longer than the
             // whole text, the start is negative, the loop does not run and the answer is -1.
             for (qint64 i = std::min<qint64>(from, s.size() - search.size()); i >= 0; --i)
                 if (QStringView(s).mid(i, search.size()) == search) return Value(i);
             return Value(qint64(-1));
         }},
        {S("includes"), [](const Value &self, const Args &args) {
             return Value(_selfString(self).contains(toStr(_arg(args, 0))));
         }},
        {S("startsWith"), [](const Value &self, const Args &args) {
             const QString s = _selfString(self);
             const qint64 pos = clampTo(_intArg(args, 1, 0), 0, s.size());
             return Value(QStringView(s).mid(pos).startsWith(toStr(_arg(args, 0))));
         }},
        {S("endsWith"), [](const Value &self, const Args &args) {
             return Value(_selfString(self).endsWith(toStr(_arg(args, 0))));
         }},
        {S("slice"), [](const Value &self, const Args &args) {
             const QString s = _selfString(self);
             const qint64 n = s.size();
             // Unlike substring, slice counts negative positions from the end and gives an empty
             // text when they are in the wrong order: slice(3, 1) is empty.
             const qint64 a = relative(_intArg(args, 0, 0), n), b = relative(_intArg(args, 1, n), n);
             return Value(a >= b ? QString() : s.mid(a, b - a));
         }},
        {S("substring"), [](const Value &self, const Args &args) {
             const QString s = _selfString(self);
             const qint64 n = s.size();
             qint64 a = clampTo(_intArg(args, 0, 0), 0, n), b = clampTo(_intArg(args, 1, n), 0, n);
             // Positions in the wrong order are swapped, so substring(3, 1) equals substring(1,
             // 3). Negative ones have already become 0.
             if (a > b) std::swap(a, b);
             return Value(s.mid(a, b - a));
         }},
        {S("substr"), [](const Value &self, const Args &args) {
             const QString s = _selfString(self);
             const qint64 n = s.size();
             const qint64 start = relative(_intArg(args, 0, 0), n);
             // The second argument is a length, not a position. It is cut to what is left after
             // start, and zero or less gives an empty text.
             const qint64 count = std::min(_intArg(args, 1, n - start), n - start);
             return Value(count < 1 ? QString() : s.mid(start, count));
         }},
        {S("toLowerCase"), [](const Value &self, const Args &) { return Value(_selfString(self).toLower()); }},
        {S("toUpperCase"), [](const Value &self, const Args &) { return Value(_selfString(self).toUpper()); }},
        {S("trim"), [](const Value &self, const Args &) { return Value(jsTrim(_selfString(self))); }},
        {S("toString"), [](const Value &self, const Args &) { return Value(_selfString(self)); }},
        {S("valueOf"), [](const Value &self, const Args &) { return Value(_selfString(self)); }},
        {S("concat"), [](const Value &self, const Args &args) {
             QString s = _selfString(self);
             for (const Value &v : args) s += toStr(v);
             return Value(s);
         }},
        {S("split"), [](const Value &self, const Args &args) {
             // A missing limit is passed as a very large one, since 0 would ask for an empty list.
             return Value(_split(_selfString(self), _arg(args, 0), _intArg(args, 1, 1073741823)));
         }},
        {S("match"), [](const Value &self, const Args &args) { return stringMatch(_selfString(self), _arg(args, 0)); }},
        {S("replace"), [](const Value &self, const Args &args) {
             return Value(_replace(_selfString(self), _arg(args, 0), _arg(args, 1)));
         }},
        {S("search"), [](const Value &self, const Args &args) {
             const QString s = _selfString(self);
             const Value &p = _arg(args, 0);
             if (JsRegExp *re = p.asRegExp()) {
                 // Starts at 0 whatever the flags are and leaves lastIndex untouched.
                 auto m = matchFrom(*re, s, 0, false);
                 return Value(qint64(m ? m->start() : -1));
             }
             // A fresh expression outside the cache; a bad one is no script error.
             QString why;
             // The text is compiled as a pattern, while replace and split take a text literally:
             // search(".") finds any character, not a dot.
             auto compiled = regex::Pattern::compile(toStr(p), {}, &why);
             if (!compiled) throw JsFault(S("search was given a pattern that does not compile: ") + why);
             regex::Match m;
             switch (compiled->match(s, 0, false, m)) {
             case regex::Pattern::Result::Found:
                 return Value(qint64(m.start()));
             case regex::Pattern::Result::TooLong:
                 _spent();
             default:
                 return Value(qint64(-1));
             }
         }},
    });
    return t;
}

// ---- Objects, numbers, functions, regular expressions -----------------------------

const NativeTable &_objectProto() {
    static const NativeTable t = _natives({
        {S("hasOwnProperty"), [](const Value &self, const Args &args) {
             JsObject *o = self.object();
             // A value that is no object, such as a text or a number, owns nothing here and gives
             // false.
             return Value(o && o->hasOwn(toStr(_arg(args, 0))));
         }},
        {S("propertyIsEnumerable"), [](const Value &self, const Args &args) {
             JsObject *o = self.object();
             const QString k = toStr(_arg(args, 0));
             if (!o || !o->hasOwn(k)) return Value(false);
             // An array's length is its own property but is not enumerable, so it is the one owned
             // key that gives false.
             return Value(!(o->cls == JsObject::Class::Array && k == u"length"));
         }},
        {S("toString"), [](const Value &self, const Args &) { return Value(toStr(self)); }},
    });
    return t;
}

const NativeTable &_numberProto() {
    static const NativeTable t = _natives({
        {S("toString"), [](const Value &self, const Args &args) {
             const Value &n = numberSelf(self);
             const qint64 radix = _intArg(args, 0, 10);
             const double d = n.number();
             if (radix != 10 && !std::isfinite(d))
                 throw JsFault(S("toString with a radix was called on a number that is not finite."));
             if (radix != 10 && std::trunc(d) == d) {
                 if (radix < 2 || radix > 36) throw JsFault(S("toString was given a radix outside 2 to 36."));
                 // The range is limited before the conversion, because a double outside qint64
                 // cannot be converted to it in a defined way.
                 const qint64 v = n.isInt() ? n.integer() : d >= 9.2e18 ? std::numeric_limits<qint64>::max()
                                                          : d <= -9.2e18 ? std::numeric_limits<qint64>::min() : qint64(d);
                 return Value(radixText(v, radix));
             }
             return Value(_numToStr(n));
         }},
        {S("toFixed"), [](const Value &self, const Args &args) {
             const qint64 digits = _intArg(args, 0, 0);
             if (digits < 0 || digits > 20) throw JsFault(S("toFixed takes 0 to 20 digits."));
             return Value(toFixed(numberSelf(self).number(), digits));
         }},
        {S("valueOf"), [](const Value &self, const Args &) { return self; }},
    });
    return t;
}

const NativeTable &_functionProto() {
    static const NativeTable t = _natives({
        {S("call"), [](const Value &self, const Args &args) {
             JsCallable *f = _selfFunction(self);
             // The first argument becomes `this` and the others move down one place. Without
             // arguments `this` is whatever _arg gives for a missing one.
             return f->call(_arg(args, 0), args.size() > 1 ? Args(args.begin() + 1, args.end()) : Args{});
         }},
        {S("apply"), [](const Value &self, const Args &args) {
             JsCallable *f = _selfFunction(self);
             // A second argument that is not an array, or none at all, means a call without
             // arguments.
             JsArray *list = _arg(args, 1).asArray();
             return f->call(_arg(args, 0), list ? list->elements : Args{});
         }},
        {S("bind"), [](const Value &self, const Args &args) {
             // Called for the check alone: a bad target fails at bind and not later, and the
             // lambda below can use asCallable() without another test.
             _selfFunction(self);
             const Value target = self;
             const Value thisArg = _arg(args, 0);
             const Args bound = args.size() > 1 ? Args(args.begin() + 1, args.end()) : Args{};
             return Value(native([target, thisArg, bound](const Value &, const Args &more) {
                 // Bound functions nest natively, so each one counts as a call.
                 CallDepth depth;
                 // Bound arguments come first: f bound with 1 and called with 2 gets 1 and 2. The
                 // lambda ignores the `this` of the later call and passes the bound one.
                 Args all = bound;
                 all.insert(all.end(), more.begin(), more.end());
                 return target.asCallable()->call(thisArg, all);
             }));
         }},
    });
    return t;
}

const NativeTable &_regExpProto() {
    static const NativeTable t = _natives({
        {S("test"), [](const Value &self, const Args &args) {
             JsRegExp *re = self.asRegExp();
             if (!re) throw JsFault(S("test was called on something that is not a regular expression."));
             return Value(re->test(toStr(_arg(args, 0))));
         }},
        {S("exec"), [](const Value &self, const Args &args) {
             JsRegExp *re = self.asRegExp();
             if (!re) throw JsFault(S("exec was called on something that is not a regular expression."));
             return re->exec(toStr(_arg(args, 0)));
         }},
        {S("toString"), [](const Value &self, const Args &) { return Value(toStr(self)); }},
    });
    return t;
}

// ---- The global table ---------------------------------------------------------------

namespace {

Value objectConstructor() {
    auto object = native(
        [](const Value &, const Args &a) {
            // An object passes through unchanged, as the same object. Anything else gives a new
            // empty one.
            if (!a.empty() && a[0].isObject()) return a[0];
            return Value(make<JsObject>());
        },
        [](const Value &v) { return v.isObject(); });
    object->properties.set(S("keys"), Value(native([](const Value &, const Args &a) {
                               Args out;
                               const Value &v = _arg(a, 0);
                               QStringList keys;
                               // A text has keys as well, those a for-in loop would visit. Other
                               // values that are no objects give an empty list.
                               if (JsObject *o = v.object()) keys = o->ownKeys();
                               else if (v.isText()) keys = forInKeys(v);
                               for (const QString &k : keys) out.push_back(Value(k));
                               return Value(make<JsArray>(std::move(out)));
                           })));
    object->properties.set(S("create"), Value(native([](const Value &, const Args &a) {
                               auto o = make<JsObject>();
                               if (_arg(a, 0).isObject()) o->proto = a[0].objectRef();
                               return Value(o);
                           })));
    object->properties.set(S("assign"), Value(native([](const Value &, const Args &a) {
                               const Value &target = _arg(a, 0);
                               JsObject *t = target.object();
                               if (!t) return target;
                               // Sources are applied from left to right, so a later one overwrites
                               // equal keys. Those that are no objects are skipped.
                               for (size_t i = 1; i < a.size(); ++i)
                                   if (JsObject *src = a[i].object())
                                       for (const QString &k : src->ownKeys()) t->set(k, src->get(k));
                               return target;
                           })));
    return Value(object);
}

Value arrayConstructor() {
    auto array = native(
        [](const Value &, const Args &a) {
            // A single number is a length: Array(3) has three undefined elements, while Array("3")
            // has one element, the text "3".
            if (a.size() == 1 && a[0].isNumber()) {
                const double n = a[0].number();
                qint64 count = 0;
                if (n > 0) {
                    // Compared as a double, before the conversion, so that infinity or a huge
                    // number never reaches the cast.
                    if (n > double(kMaxArrayLength)) _rangeError(S("Invalid array length"));
                    count = qint64(std::ceil(n));
                }
                checkArrayLength(count);
                return Value(make<JsArray>(Args(size_t(count))));
            }
            return Value(make<JsArray>(a));
        },
        [](const Value &v) { return v.asArray() != nullptr; });
    array->properties.set(S("isArray"),
                          Value(native([](const Value &, const Args &a) { return Value(_arg(a, 0).asArray() != nullptr); })));
    return Value(array);
}

// Function and Error.
void setFunctionAndError(PropMap &m) {
    // The last argument is taken as the body and only checked for syntax. A valid body gives a
    // function that throws when it is called; an invalid one throws at once.
    m.set(S("Function"), Value(native(
                             [](const Value &, const Args &a) -> Value {
                                 const QString body = a.empty() ? QString() : toStr(a.back());
                                 // syntaxCheck has to be set for any body to be accepted. While it
                                 // is empty, each call ends in the SyntaxError below.
                                 if (syntaxCheck && syntaxCheck(body))
                                     return Value(native([](const Value &, const Args &) -> Value {
                                         throw _error(S("Error"), QStringLiteral("A function made by Function(\u2026) is not run here"));
                                     }));
                                 throw _error(S("SyntaxError"), S("Unexpected end of input"));
                             },
                             [](const Value &v) { return v.asCallable() != nullptr; })));

    // Makes a plain object with a name and a message. The test asks only for a message property,
    // so any object that has one counts as an error.
    m.set(S("Error"), Value(native(
                          [](const Value &, const Args &a) {
                              return Value(_object({{S("name"), Value(S("Error"))},
                                                     {S("message"), Value(a.empty() ? QString() : toStr(a[0]))}}));
                          },
                          [](const Value &v) { return v.isObject() && v.object()->properties.contains(S("message")); })));
}

Value stringConstructor() {
    auto string = native([](const Value &, const Args &a) { return Value(a.empty() ? QString() : toStr(a[0])); });
    string->properties.set(S("fromCharCode"), Value(native([](const Value &, const Args &a) {
                               QString s;
                               s.reserve(qsizetype(a.size()));
                               for (const Value &v : a) {
                                   const Value n = toNum(v);
                                   if (n.isDouble() && !std::isfinite(n.dbl()))
                                       throw JsFault(S("fromCharCode was given a number that is not finite."));
                                   // The remainder brings a large double into a range the cast can
                                   // take, and the mask then keeps the lowest 16 bits. 65601 gives
                                   // 65, which is "A", and -1 gives 65535.
                                   const qint64 i = n.isInt() ? n.integer() : qint64(std::fmod(std::trunc(n.dbl()), 65536.0));
                                   s += QChar(char16_t(quint64(i) & 0xFFFF));
                               }
                               return Value(s);
                           })));
    return Value(string);
}

Value mathObject() {
    return Value(_object({
                         {S("max"), Value(native([](const Value &, const Args &a) { return _fold(a, true); }))},
                         {S("min"), Value(native([](const Value &, const Args &a) { return _fold(a, false); }))},
                         {S("floor"), Value(native([](const Value &, const Args &a) { return _whole(_arg(a, 0), [](double d) { return std::floor(d); }); }))},
                         {S("ceil"), Value(native([](const Value &, const Args &a) { return _whole(_arg(a, 0), [](double d) { return std::ceil(d); }); }))},
                         {S("round"), Value(native([](const Value &, const Args &a) {
                              // Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2.
                              // std::round would give -3.
                              return _whole(_arg(a, 0), [](double d) { return std::floor(d + 0.5); });
                          }))},
                         {S("abs"), Value(native([](const Value &, const Args &a) {
                              const Value n = toNum(_arg(a, 0));
                              if (n.isInt()) return Value(qint64(n.integer() < 0 ? 0 - quint64(n.integer()) : quint64(n.integer())));
                              return Value(std::fabs(n.dbl()));
                          }))},
                     }));
}

} // namespace

// Returns the one table itself, not a copy, so a name added or replaced through the reference
// stays that way for all later callers.
PropMap &globals() {
    static PropMap g = [] {
        PropMap m;
        m.set(S("undefined"), Value());
        m.set(S("Infinity"), Value(kInf));
        m.set(S("NaN"), Value(kNaN));
        m.set(S("RegExp"), Value(native([](const Value &, const Args &a) { return Value(_newRegExp(a)); },
                                        [](const Value &v) { return v.asRegExp() != nullptr; })));

        m.set(S("Object"), objectConstructor());
        m.set(S("Array"), arrayConstructor());
        setFunctionAndError(m);
        m.set(S("String"), stringConstructor());
        // No argument at all gives 0. An argument that is undefined goes through toNum instead, so
        // the two cases have to be kept apart.
        m.set(S("Number"), Value(native([](const Value &, const Args &a) { return a.empty() ? Value(qint64(0)) : toNum(a[0]); })));
        m.set(S("Boolean"), Value(native([](const Value &, const Args &a) { return Value(!a.empty() && truthy(a[0])); })));
        m.set(S("parseInt"), Value(native([](const Value &, const Args &a) { return _parseInt(_arg(a, 0), _arg(a, 1)); })));
        m.set(S("parseFloat"), Value(native([](const Value &, const Args &a) { return _parseFloat(_arg(a, 0)); })));
        m.set(S("isNaN"), Value(native([](const Value &, const Args &a) { return Value(bool(std::isnan(toDouble(_arg(a, 0))))); })));
        m.set(S("isFinite"), Value(native([](const Value &, const Args &a) { return Value(bool(std::isfinite(toDouble(_arg(a, 0))))); })));
        m.set(S("Math"), mathObject());
        return m;
    }();
    return g;
}

} // namespace stelvane::notes::code::js
