/*
 * Turns CSS number and colour texts into doubles and Oklch values, and throws CssFormatException
 * for text it cannot read. Numbers go through a recursive-descent reader that computes as it reads
 * and builds no tree. evalColor picks a reader by keyword, leading # or function name; those
 * readers go back to evalNumber for channels and to evalColor for nested colours. Lengths, times,
 * angles and percentages come back as bare doubles, so the caller must know which kind it asked
 * for. Nested colours share one depth count per thread.
 */
#include "brisomar/src/tokens/css_value.h"

#include "brisomar/src/tokens/token_sheet.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <limits>

namespace brisomar {
namespace {

QString quoted(QStringView s) { return u'"' + s.toString() + u'"'; }

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
// The percent sign may open a name but not continue one, which lets number() read it through
// ident() as a unit.
bool isIdentStart(QChar c) { return isAsciiLetter(c) || c == u'%'; }
// A minus continues a name: 2px-1px reads the unit "px-" and fails, while 2px - 1px subtracts.
bool isIdentChar(QChar c) { return isAsciiLetter(c) || c == u'-'; }

// Recursive-descent reader of one number expression.
class Expr {
public:
    // The context is held by reference and must outlive the reader; evalNumber builds, runs and
    // drops the reader in one expression.
    Expr(const QString &text, const CssContext &context) : _s(text.trimmed()), _c(context) {}

    double run() {
        const double v = sum();
        skip();
        // Text left after a complete sum is an error, so "8px 4px" fails here instead of returning
        // 8.
        if (_i < _s.size())
            fail(QStringLiteral("unexpected %1 in %2").arg(quoted(rest()), quoted(_s)));
        return v;
    }

private:
    [[noreturn]] void fail(const QString &message) const { throw CssFormatException(message); }
    QStringView rest() const { return QStringView(_s).mid(_i); }
    void skip() {
        while (_i < _s.size() && (_s[_i] == u' ' || _s[_i] == u'\n' || _s[_i] == u'\t')) ++_i;
    }
    // Moves past blanks even when the character does not match, so blanks around operators, commas
    // and closing parentheses cost nothing.
    bool peek(QChar c) {
        skip();
        return _i < _s.size() && _s[_i] == c;
    }

    // The loosest level, folding from the left: 10 - 4 - 3 is 3. Parentheses and function
    // arguments come back through here, which is why the nesting is counted at this level.
    double sum() {
        // User CSS reaches here too: bound the nesting instead of the stack.
        struct Depth {
            int &d;
            explicit Depth(int &x) : d(++x) {}
            ~Depth() { --d; }
        } depth(_depth);
        // The outermost sum counts as one, so 199 parentheses inside each other still pass and the
        // 200th fails.
        if (_depth > kMaxNesting) fail(QStringLiteral("too deeply nested: %1").arg(quoted(_s)));
        double v = product();
        for (;;) {
            if (peek(u'+')) {
                ++_i;
                v += product();
            } else if (peek(u'-')) {
                ++_i;
                v -= product();
            } else {
                return v;
            }
        }
    }

    // Binds tighter than sum() because its operands are unary values: in 2 + 3 * 4 the sum
    // receives 2 and then 12.
    double product() {
        double v = unary();
        for (;;) {
            if (peek(u'*')) {
                ++_i;
                v *= unary();
            } else if (peek(u'/')) {
                ++_i;
                v /= unary();
            } else {
                return v;
            }
        }
    }

    // Signs bind tighter than * and /, so 2 * -3 gives -6, and they may repeat: - -4 gives 4.
    double unary() {
        if (peek(u'-')) {
            ++_i;
            return -unary();
        }
        if (peek(u'+')) {
            ++_i;
            return unary();
        }
        return primary();
    }

    // Returns an empty text and stays put when no name starts here; both callers test isIdentStart
    // first.
    QString ident() {
        const qsizetype start = _i;
        if (_i < _s.size() && isIdentStart(_s[_i])) {
            ++_i;
            while (_i < _s.size() && isIdentChar(_s[_i])) ++_i;
        }
        return _s.mid(start, _i - start);
    }

    void expectClose() {
        if (!peek(u')')) fail(QStringLiteral("expected \")\" in %1").arg(quoted(_s)));
        ++_i;
    }

    double primary() {
        skip();
        if (_i >= _s.size()) fail(QStringLiteral("%1 ends early").arg(quoted(_s)));
        const QChar c = _s[_i];
        if (c == u'(') {
            ++_i;
            const double v = sum();
            expectClose();
            return v;
        }
        // A dot opens a number only with a digit behind it; a lone dot falls through to the last
        // error of this method.
        if (isDigit(c) || (c == u'.' && _i + 1 < _s.size() && isDigit(_s[_i + 1]))) return number();
        if (isIdentStart(c)) {
            const QString name = ident();
            // The parenthesis must touch the name, so "min (1, 2)" is reported as a name that is
            // not a number.
            if (_i < _s.size() && _s[_i] == u'(') {
                ++_i;
                return call(name.toLower());
            }
            fail(QStringLiteral("%1 is not a number in %2").arg(quoted(name), quoted(_s)));
        }
        fail(QStringLiteral("unexpected %1 in %2").arg(quoted(rest()), quoted(_s)));
    }

    double number() {
        const qsizetype start = _i;
        if (_s[_i] == u'.') {
            ++_i;
            while (_i < _s.size() && isDigit(_s[_i])) ++_i;
        } else {
            while (_i < _s.size() && isDigit(_s[_i])) ++_i;
            if (_i < _s.size() && _s[_i] == u'.') {
                ++_i;
                while (_i < _s.size() && isDigit(_s[_i])) ++_i;
            }
        }
        // An e is an exponent only when digits follow, with or without a sign. The position moves
        // only then: 1e3 reads as 1000, while 1em keeps its e for the unit.
        if (_i < _s.size() && (_s[_i] == u'e' || _s[_i] == u'E')) {
            qsizetype j = _i + 1;
            if (j < _s.size() && (_s[j] == u'+' || _s[j] == u'-')) ++j;
            if (j < _s.size() && isDigit(_s[j])) {
                while (j < _s.size() && isDigit(_s[j])) ++j;
                _i = j;
            }
        }
        double v = QStringView(_s).mid(start, _i - start).toDouble();
        // The unit must touch its number; in "4 px" the px stays unread and run() rejects it.
        if (_i < _s.size() && isIdentStart(_s[_i])) v *= unit(ident().toLower());
        return v;
    }

    // Factors to the base units px, ms and deg: 0.25s gives 250 and 0.5turn gives 180. A
    // percentage keeps its figure, 50% giving 50, and the caller scales it. The rem is a fixed 16,
    // in step with the comparison and hash of CssContext, which leave rem out.
    double unit(const QString &u) const {
        if (u == u"px" || u == u"ms" || u == u"deg" || u == u"%") return 1;
        if (u == u"rem") return 16;
        if (u == u"em") return _c.em;
        if (u == u"ch") return _c.em / 2;
        if (u == u"vw") return _c.viewportWidth / 100;
        if (u == u"vh") return _c.viewportHeight / 100;
        if (u == u"s") return 1000;
        if (u == u"turn") return 360;
        fail(QStringLiteral("unit %1 in %2").arg(quoted(u), quoted(_s)));
    }

    // Entered with the opening parenthesis already read. The first sum() is mandatory, so empty
    // parentheses fail there and the minimum and maximum below have at least one value to look at.
    double call(const QString &name) {
        QList<double> args{sum()};
        while (peek(u',')) {
            ++_i;
            args.append(sum());
        }
        expectClose();
        if (name == u"calc") return args.first();
        if (name == u"min") return *std::min_element(args.begin(), args.end());
        if (name == u"max") return *std::max_element(args.begin(), args.end());
        if (name == u"clamp") {
            if (args.size() != 3) fail(QStringLiteral("clamp() takes three in %1").arg(quoted(_s)));
            // The lower bound wins when the bounds cross: clamp(10, 5, 3) takes 3 from the inner
            // min and then 10.
            return std::max(args[0], std::min(args[1], args[2]));
        }
        fail(QStringLiteral("%1 is not a number in %2").arg(quoted(name + QStringLiteral("()")), quoted(_s)));
    }

    static constexpr int kMaxNesting = 200;
    QString _s;
    const CssContext &_c;
    qsizetype _i = 0;
    int _depth = 0;
};

// Colours nest through relative forms and mixes; same bound.
thread_local int gColourDepth = 0;

[[noreturn]] void notColour(const QString &text) {
    throw CssFormatException(QStringLiteral("not a colour: %1").arg(quoted(text)));
}

int hexDigit(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - '0';
    if (c >= u'a' && c <= u'f') return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - 'A' + 10;
    return -1;
}

// The text is the trimmed colour with its #; original is what the caller passed and serves the
// error message.
Oklch readHex(const QString &text, const QString &original) {
    QString digits = text.mid(1);
    if (digits.size() == 3 || digits.size() == 4) {
        // Short forms repeat each digit, so #f008 is read as #ff000088.
        QString doubled;
        for (QChar c : digits) doubled += QString(2, c);
        digits = doubled;
    }
    if (digits.size() != 6 && digits.size() != 8) notColour(original);
    // Alpha starts at 1 and is overwritten only by a fourth pair; 88 gives 136 / 255, about 0.53.
    double ch[4] = {0, 0, 0, 1};
    for (int i = 0; i < digits.size() / 2; ++i) {
        const int hi = hexDigit(digits[2 * i]), lo = hexDigit(digits[2 * i + 1]);
        // A bad digit is a format error like any other.
        if (hi < 0 || lo < 0) notColour(original);
        ch[i] = (hi * 16 + lo) / 255.0;
    }
    return Oklch::fromSrgb(ch[0], ch[1], ch[2], ch[3]);
}

double readAlpha(const QString &text, const CssContext &context) {
    const QString t = text.trimmed();
    if (t.endsWith(u'%')) return evalNumber(t, context) / 100;
    return evalNumber(t, context);
}

Oklch readRgb(const QString &args, const CssContext &context) {
    const QStringList slash = splitTop(args, u'/');
    const QString channelText = slash.value(0);
    QStringList channels = channelText.contains(u',') ? splitTop(channelText, u',') : splitTop(channelText, u' ');
    std::optional<QString> alpha;
    if (slash.size() > 1) alpha = slash[1];
    // Four channels mean the last one is alpha, as in rgba(0, 0, 0, 0.5); it replaces an alpha
    // given after a slash.
    if (channels.size() == 4) {
        alpha = channels[3];
        channels.removeLast();
    }
    if (channels.size() != 3)
        throw CssFormatException(QStringLiteral("rgb() takes three channels: %1").arg(quoted(args)));
    double v[3];
    for (int i = 0; i < 3; ++i) {
        const QString ch = channels[i].trimmed();
        // Both scales end at 0 to 1: 127.5 / 255 and 50% / 100 are each 0.5.
        v[i] = evalNumber(ch, context) / (ch.endsWith(u'%') ? 100.0 : 255.0);
    }
    return Oklch::fromSrgb(v[0], v[1], v[2], alpha ? readAlpha(*alpha, context) : 1.0);
}

bool isBound(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'-'; }

// Replaces standalone l, c, h and alpha with the origin's numbers.
QString substitute(const QString &word, const Oklch &origin) {
    QString out;
    qsizetype i = 0;
    while (i < word.size()) {
        // A name counts only at the start of a word. The c in 0.1c follows a digit, so it is
        // copied as it stands.
        if (isAsciiLetter(word[i]) && (i == 0 || !isBound(word[i - 1]))) {
            qsizetype j = i;
            while (j < word.size() && isAsciiLetter(word[j])) ++j;
            const QStringView name = QStringView(word).mid(i, j - i);
            // A name followed by a parenthesis or a minus is not a channel either. In calc(l -
            // 0.1) the word calc is copied and the l is replaced.
            const bool free = j >= word.size()
                              || !(word[j].isLetterOrNumber() || word[j] == u'_' || word[j] == u'(' || word[j] == u'-');
            std::optional<double> v;
            if (free) {
                if (name == u"l") v = origin.l;
                else if (name == u"c") v = origin.c;
                else if (name == u"h") v = origin.h;
                else if (name == u"alpha") v = origin.alpha;
            }
            out += v ? shortestNumber(*v) : name.toString();
            i = j;
            continue;
        }
        out += word[i++];
    }
    return out;
}

Oklch readOklch(const QString &args, const CssContext &context, const std::optional<Oklch> &current) {
    const QStringList slash = splitTop(args, u'/');
    QStringList words = splitTop(slash.value(0), u' ');
    std::optional<QString> alpha;
    if (slash.size() > 1) alpha = slash[1];
    std::optional<Oklch> origin;
    if (!words.isEmpty() && words.first() == u"from") {
        if (words.size() < 2)
            throw CssFormatException(QStringLiteral("oklch() takes three channels: %1").arg(quoted(args)));
        // The origin may be any colour evalColor reads, currentcolor included, and counts towards
        // the colour nesting.
        origin = evalColor(words[1], context, current);
        words.remove(0, 2);
    }
    if (words.size() != 3)
        throw CssFormatException(QStringLiteral("oklch() takes three channels: %1").arg(quoted(args)));
    // The origin's numbers go in as text before evaluation, so a channel may be a whole expression
    // such as calc(l * 0.9).
    if (origin) {
        for (QString &w : words) w = substitute(w, *origin);
        if (alpha) alpha = substitute(*alpha, *origin);
    }
    const double l = evalNumber(words[0], context) / (words[0].endsWith(u'%') ? 100.0 : 1.0);
    // A full chroma percentage stands for 0.4, so 50% gives 0.2.
    const double c = words[1].endsWith(u'%') ? evalNumber(words[1], context) / 100 * 0.4 : evalNumber(words[1], context);
    double h = words[2] == u"none" ? 0 : evalNumber(words[2], context);
    // Brings the hue into 0 up to but not including 360: 750 becomes 30 and -30 becomes 330.
    h = std::fmod(h, 360.0);
    if (h < 0) h += 360;
    // Adding 360 to a tiny negative hue can round to exactly 360, which has to become 0.
    if (h >= 360) h -= 360;
    return Oklch(l, c, h, alpha ? readAlpha(*alpha, context) : 1.0);
}

Oklch readMix(const QString &args, const CssContext &context, const std::optional<Oklch> &current) {
    const QStringList parts = splitTop(args, u',');
    if (parts.size() != 3)
        throw CssFormatException(QStringLiteral("color-mix() takes a space and two colours: %1").arg(quoted(args)));
    const bool srgb = parts[0].toLower().contains(QStringLiteral("srgb"));
    struct Side {
        Oklch colour;
        std::optional<double> pct;
    };
    // Reads one colour with its share, which may stand after or before it: "white 30%" and "30%
    // white" are the same.
    auto side = [&](const QString &part) {
        QStringList words = splitTop(part, u' ');
        Side s;
        QString colourText = part;
        if (words.size() >= 2 && words.last().endsWith(u'%')) {
            s.pct = evalNumber(words.takeLast(), context) / 100;
            colourText = words.join(u' ');
        } else if (words.size() >= 2 && words.first().endsWith(u'%')) {
            s.pct = evalNumber(words.takeFirst(), context) / 100;
            colourText = words.join(u' ');
        }
        s.colour = evalColor(colourText, context, current);
        return s;
    };
    const Side a = side(parts[1]), b = side(parts[2]);
    double p1, p2;
    // A missing share is what the other leaves: 30% on the second colour alone gives 0.7 and 0.3,
    // and none at all gives halves.
    if (a.pct) p1 = *a.pct;
    else if (b.pct) p1 = 1 - *b.pct;
    else p1 = 0.5;
    p2 = b.pct ? *b.pct : 1 - p1;
    const double total = p1 + p2;
    // Returning here also keeps the divisions below from dividing by zero.
    if (total <= 0) return kTransparent;
    // Shares adding up to less than 1 fade the result: 20% and 40% mix as one third and two
    // thirds, and alpha is multiplied by 0.6. Larger sums are only scaled down, 80% and 80%
    // becoming halves.
    const double multiplier = total < 1 ? total : 1;
    p1 /= total;
    p2 /= total;
    Oklch out;
    if (srgb) {
        double r1, g1, b1, r2, g2, b2;
        a.colour.toSrgb(r1, g1, b1);
        b.colour.toSrgb(r2, g2, b2);
        auto clip = [](double v) { return std::clamp(v, 0.0, 1.0); };
        const double a1 = clip(a.colour.alpha), a2 = clip(b.colour.alpha);
        const double alpha = a1 * p1 + a2 * p2;
        if (alpha <= 0) return kTransparent;
        // Channels are weighted by alpha and divided by the mixed alpha. Opaque white mixed evenly
        // with a fully transparent colour stays white, at alpha 0.5, instead of darkening.
        auto ch = [&](double x1, double x2) { return (clip(x1) * a1 * p1 + clip(x2) * a2 * p2) / alpha; };
        out = Oklch::fromSrgb(ch(r1, r2), ch(g1, g2), ch(b1, b2), alpha);
    } else {
        out = Oklch::mix(a.colour, b.colour, p1, p2);
    }
    if (multiplier != 1) out = out.withAlpha(out.alpha * multiplier);
    return out;
}

} // namespace

// A constant stands in the place of rem: contexts that differ only in rem compare equal and so
// must hash equal.
size_t qHash(const CssContext &c, size_t seed) {
    return qHashMulti(seed, 16.0, c.em, c.viewportWidth, c.viewportHeight, c.pixelRatio, c.linePixelRatio);
}

double evalNumber(const QString &text, const CssContext &context) { return Expr(text, context).run(); }

// Answers nullopt instead of throwing, so the caller chooses the error.
std::optional<CssCall> cssCall(const QString &text) {
    const qsizetype open = text.indexOf(u'(');
    // Covers both a text without a parenthesis (-1) and one without a name before it (0).
    if (open <= 0 || !text.endsWith(u')')) return std::nullopt;
    for (qsizetype i = 0; i < open; ++i)
        if (!isAsciiLetter(text[i]) && text[i] != u'-') return std::nullopt;
    // Depth may return to zero only at the last character, which turns away "a(b) c(d)" although
    // it ends in a parenthesis.
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text[i] == u'(') ++depth;
        else if (text[i] == u')' && --depth == 0 && i != text.size() - 1) return std::nullopt;
    }
    if (depth != 0) return std::nullopt;
    return CssCall{text.left(open).toLower(), text.mid(open + 1, text.size() - open - 2)};
}

Oklch evalColor(const QString &text, const CssContext &context, const std::optional<Oklch> &current) {
    // The destructor also runs when a reader throws, so a failed colour does not leave the
    // thread's count raised for the next one.
    struct Depth {
        Depth() { ++gColourDepth; }
        ~Depth() { --gColourDepth; }
    } depth;
    if (gColourDepth > 64) throw CssFormatException(QStringLiteral("too deeply nested: %1").arg(quoted(text)));
    const QString t = text.trimmed();
    const QString lower = t.toLower();
    if (lower == u"transparent") return kTransparent;
    if (lower == u"white") return kWhite;
    if (lower == u"black") return kBlack;
    // Without a current colour from the caller this is black.
    if (lower == u"currentcolor") return current.value_or(kBlack);
    if (t.startsWith(u'#')) return readHex(t, text);
    // Malformed calls and unknown function names both fall through to the error below.
    if (const auto call = cssCall(t)) {
        if (call->name == u"oklch") return readOklch(call->args, context, current);
        if (call->name == u"rgb" || call->name == u"rgba") return readRgb(call->args, context);
        if (call->name == u"color-mix") return readMix(call->args, context, current);
    }
    notColour(text);
}

} // namespace brisomar
