/*
 * Turns a message's light markup into runs over the untouched text, and finds the web links in it.
 * MessageFormat::parse answers trivial texts itself and gives the rest to _Reader, which fills
 * per-position tables: fenced blocks first, then each line's quote bar or item mark, then inline
 * marks by recursion. Positions flagged Consumed keep later steps off what an earlier one took,
 * and read() finally joins equal neighbours into runs. MessageLink::find supplies spans that parse
 * keeps verbatim and accepts as targets of masked links. The tables live in thread-local scratch,
 * so one _Reader at a time may work on a thread.
 */
#include "quorvel_messaging/message_text/message_format.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <array>
#include <vector>

namespace quorvel {

namespace {

// A mark followed by one of these can't open and a mark preceded by one can't close; the no-break
// space U+00A0 counts too.
bool isFormatSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\t' || u == u'\n' || u == u'\r' || u == u' ' || u == 0x00A0;
}

// Code point ending at (before) position i, or starting at i.
char32_t pointBefore(const QString &t, int i) {
    if (i <= 0)
        return 0;
    const QChar lo = t.at(i - 1);
    if (lo.isLowSurrogate() && i >= 2 && t.at(i - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(t.at(i - 2), lo);
    return lo.unicode();
}

char32_t pointAt(const QString &t, int i) {
    if (i >= t.size())
        return 0;
    const QChar hi = t.at(i);
    if (hi.isHighSurrogate() && i + 1 < t.size() && t.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(hi, t.at(i + 1));
    return hi.unicode();
}

// Zero is what pointBefore and pointAt return beyond the text, so a text edge counts as no word
// character.
bool isWordPoint(char32_t c) { return c != 0 && (QChar::isLetter(c) || QChar::isNumber(c)); }

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// A cheap test that may say yes in vain. Leading spaces leave lineStart set, so "  - x" passes
// while "a-b" does not; a line starting with a digit passes because it may be a numbered item.
bool mayHave(const QString &t) {
    bool lineStart = true;
    for (const QChar c : t) {
        switch (c.unicode()) {
        case u'*': case u'>': case u'[': case u'\\': case u'_': case u'`': case u'|': case u'~':
            return true;
        case u'\n':
            lineStart = true;
            continue;
        case u' ':
            continue;
        default:
            break;
        }
        if (lineStart && (c == u'-' || isAsciiDigit(c)))
            return true;
        lineStart = false;
    }
    return false;
}

// `word` bars the mark from touching a letter or digit on its outer side, which leaves
// "snake_case" alone.
struct Opener {
    QLatin1StringView text;
    int style;
    bool word;
    bool spoiler;
};

// Order matters: the two-unit marks come before the one-unit marks they begin with, so "**" is
// tried as bold before "*" as italic. An opener's index also picks its table in _failed and
// _memoReady, so those array sizes must follow this one.
const std::array<Opener, 6> kOpeners = {{
    {QLatin1StringView("||"), MessageFormat::Spoiler, false, true},
    {QLatin1StringView("~~"), MessageFormat::Strike, false, false},
    {QLatin1StringView("**"), MessageFormat::Bold, false, false},
    {QLatin1StringView("__"), MessageFormat::Bold, true, false},
    {QLatin1StringView("*"), MessageFormat::Italic, true, false},
    {QLatin1StringView("_"), MessageFormat::Italic, true, false},
}};

// Consumed is working state that read() leaves out of the runs; it marks what the block, quote and
// item steps have taken, so inline reading passes over it.
enum Flag : quint8 { Marker = 1, Bar = 2, Item = 4, Consumed = 8 };

// The reader's tables, kept between parses on each thread.
struct ReaderScratch {
    std::vector<int> cells;
    std::array<std::vector<int>, 6> failed;
    std::vector<int> visited;
};
thread_local ReaderScratch readerScratch;

class _Reader {
public:
    _Reader(const QString &text, const QList<TextSpan> &keep, const QList<TextSpan> &links)
        : _t(text), _n(int(text.size())), _links(links), _cells(readerScratch.cells), _failed(readerScratch.failed),
          _visited(readerScratch.visited) {
        // one block for every per-position table, kept between parses on
        // this thread so a long text does not map fresh pages each time
        const size_t n = size_t(_n);
        // Four tables of n cells, then three of n + 2: for 5 units, 20 + 21 = 41 cells. The spare
        // cells hold -1, so a lookup one past the last unit, as partner() makes for a final
        // backtick, stays in range and finds nothing.
        _cells.resize(4 * n + 3 * (n + 2));
        int *at = _cells.data();
        _style = at;
        _flags = at + n;
        // resize keeps cells from the previous parse, so every table has to be filled again: zero
        // for style and flags here, -1 for the rest below.
        std::fill(at, at + 2 * n, 0);
        _spoiler = at + 2 * n;
        _link = at + 3 * n;
        _keptEnd = at + 4 * n;
        _nextTick = _keptEnd + n + 2;
        _nextCloseParen = _nextTick + n + 2;
        std::fill(_spoiler, _cells.data() + _cells.size(), -1);
        // Where spans overlap, the farthest end wins at each position: with (2, 5) and (4, 8),
        // units 2 and 3 hold 5 and units 4 to 7 hold 8. An empty or reversed span marks nothing.
        for (const QList<TextSpan> *list : {&keep, &links})
            for (const auto &[s0, e0] : *list) {
                const int s = std::clamp(s0, 0, _n);
                const int e = std::clamp(e0, 0, _n);
                for (int i = s; i < e; ++i)
                    _keptEnd[i] = std::max(_keptEnd[i], e);
            }
        // next backtick at or after p; next "](" at or after p
        int tick = -1;
        int rp = -1;
        // Filled from the end so that each later lookup is a single read: "a`b`" gives 1, 1, 3, 3
        // as the next backticks.
        for (int i = _n - 1; i >= 0; --i) {
            if (_t.at(i) == u'`')
                tick = i;
            if (_t.at(i) == u']' && i + 1 < _n && _t.at(i + 1) == u'(')
                rp = i;
            _nextTick[i] = tick;
            _nextCloseParen[i] = rp;
        }
    }

    MessageFormat read() {
        // Blocks must come first: their content may cross lines and hold marks that _line would
        // otherwise read as markup.
        _blocks();
        int ls = 0;
        while (ls <= _n) {
            int le = int(_t.indexOf(QLatin1Char('\n'), ls));
            if (le < 0)
                le = _n;
            _line(ls, le);
            ls = le + 1;
        }
        MessageFormat out;
        out.spoilers = _spoilers;
        int start = 0;
        // The extra step at i == _n closes the last run, so the runs meet end to end and cover the
        // text.
        for (int i = 1; i <= _n; ++i) {
            if (i < _n && same(i, start))
                continue;
            const int f = _flags[start];
            out.runs.append(FormatRun{start, i, _style[start], (f & Marker) != 0, (f & Bar) != 0, (f & Item) != 0,
                                      _spoiler[start], _link[start]});
            start = i;
        }
        return out;
    }

private:
    // Compares what a run shows; a difference in Consumed alone must not split a run.
    bool same(int a, int b) const {
        constexpr int shown = Marker | Bar | Item;
        return _style[a] == _style[b] && (_flags[a] & shown) == (_flags[b] & shown) && _spoiler[a] == _spoiler[b] &&
               _link[a] == _link[b];
    }
    bool kept(int i) const { return i < _n && _keptEnd[i] >= 0; }
    bool consumed(int i) const { return (_flags[i] & Consumed) != 0; }
    void flag(int from, int to, int f) {
        for (int i = from; i < to; ++i)
            _flags[i] |= f;
    }
    // The partner of a backtick at i within [.., to): the next backtick,
    // unless it follows at once; else -1.
    int partner(int i, int to) const {
        const int j = _nextTick[i + 1];
        return j > i + 1 && j < to ? j : -1;
    }

    int _fence(int from) const {
        // Jumps from backtick to backtick until three stand in a row, passing a fence that starts
        // in a kept span or follows a backslash. Gives -1 once fewer than three units remain.
        for (int i = from; i + 3 <= _n; ++i) {
            const int j = _nextTick[i];
            if (j < 0 || j + 3 > _n)
                return -1;
            i = j;
            if (_t.at(j + 1) == u'`' && _t.at(j + 2) == u'`' && !kept(j) && !(j > 0 && _t.at(j - 1) == u'\\'))
                return j;
        }
        return -1;
    }

    void _blocks() {
        int pos = 0;
        while (true) {
            const int open = _fence(pos);
            if (open < 0)
                return;
            const int close = _fence(open + 3);
            if (close < 0)
                return;
            int cs = open + 3;
            int j = cs;
            while (j < _n) {
                const QChar c = _t.at(j);
                if (c.isLetterOrNumber() && c.unicode() < 128)
                    ++j;
                else if (c == u'+' || c == u'#' || c == u'.' || c == u'-')
                    ++j;
                else
                    break;
            }
            // A word straight after the opening fence is left out of the content just when a
            // newline follows it: "```cpp", newline, "x" starts the content at x, while "```cpp x"
            // keeps "cpp x".
            if (j < _n && _t.at(j) == u'\n')
                cs = j + 1;
            int ce = close;
            // The newline before the closing fence joins the marker. The test cs < close keeps a
            // newline already taken after the opening fence from being used twice.
            if (cs < close && _t.at(close - 1) == u'\n')
                ce = close - 1;
            bool blank = true;
            for (int i = cs; i < ce && blank; ++i)
                blank = _t.at(i).isSpace();
            if (ce <= cs || blank) {
                // A fence pair with nothing visible between is not a block; its closing fence is
                // tried again as an opening one.
                pos = close;
                continue;
            }
            // For "```c", newline, "x", newline, "```", units 0-4 and 6-9 become markers and unit
            // 5 is the code.
            flag(open, cs, Marker | Consumed);
            flag(ce, close + 3, Marker | Consumed);
            for (int i = cs; i < ce; ++i) {
                _style[i] |= MessageFormat::Code | MessageFormat::CodeBlock;
                _flags[i] |= Consumed;
            }
            pos = close + 3;
        }
    }

    // The length of a list item's mark at ls, or 0.
    int itemLength(int ls, int le) const {
        // Takes up to 6 spaces, then "-", "*" or 1 to 3 digits with "." or ")", then one space
        // with text right behind it. "  12. x" gives 6, the last space included; "-  x" and a bare
        // "- " give 0.
        int i = ls;
        while (i < le && i - ls < 6 && _t.at(i) == u' ')
            ++i;
        if (i >= le)
            return 0;
        if (_t.at(i) == u'-' || _t.at(i) == u'*') {
            ++i;
        } else {
            const int d = i;
            while (i < le && i - d < 3 && isAsciiDigit(_t.at(i)))
                ++i;
            if (i == d || i >= le || (_t.at(i) != u'.' && _t.at(i) != u')'))
                return 0;
            ++i;
        }
        if (i + 1 >= le || _t.at(i) != u' ' || _t.at(i + 1).isSpace())
            return 0;
        return i + 1 - ls;
    }

    void _line(int ls, int le) {
        int base = 0;
        // A quote needs "> " and something visible after it; otherwise the sign stays text.
        if (le - ls >= 3 && !consumed(ls) && !kept(ls) && _t.at(ls) == u'>' && _t.at(ls + 1) == u' ') {
            bool something = false;
            for (int i = ls + 2; i < le && !something; ++i)
                something = !_t.at(i).isSpace();
            if (something) {
                flag(ls, ls + 2, Bar | Consumed);
                for (int i = ls + 2; i < le; ++i)
                    _style[i] |= MessageFormat::Quote;
                base = MessageFormat::Quote;
            }
        }
        // A quoted line is not tried as an item, so "> - a" keeps its dash as text.
        if (base == 0) {
            if (const int len = itemLength(ls, le)) {
                // Refused when a code block reaches into the line or the mark overlaps a kept
                // span, as both are already settled.
                bool refused = false;
                for (int i = ls; i < le && !refused; ++i)
                    refused = consumed(i) || (i < ls + len && kept(i));
                if (!refused)
                    flag(ls, ls + len, Item | Consumed);
            }
        }
        int i = ls;
        // Each stretch between consumed units is read by itself, so an inline pair can't reach
        // across a code block, nor past the end of the line.
        while (i < le) {
            if (consumed(i)) {
                ++i;
                continue;
            }
            int j = i;
            while (j < le && !consumed(j))
                ++j;
            _inline(i, j, base, -1, -1);
            i = j;
        }
    }

    // Accepted marks do not pass through here, so they carry no spoiler number or link from the
    // text around them.
    void plain(int i, int base, int spoiler, int link) {
        _style[i] |= base;
        if (spoiler >= 0)
            _spoiler[i] = spoiler;
        if (link >= 0) {
            _link[i] = link;
            _style[i] |= MessageFormat::Link;
        }
    }

    // A backslash before any other character is no escape and stays visible, as in "\-".
    static bool escapable(QChar c) {
        switch (c.unicode()) {
        case u'*': case u'_': case u'~': case u'`': case u'|': case u'[': case u']': case u'>': case u'\\':
            return true;
        default:
            return false;
        }
    }

    // The order of the tests is the precedence: kept spans, escapes, code, masked links, then
    // paired marks; what none of them claims is literal. Each branch moves i forward, and the
    // recursion through _masked and _pair gets a stretch strictly inside this one, so it ends.
    void _inline(int from, int to, int base, int spoiler, int link) {
        int i = from;
        while (i < to) {
            if (kept(i)) {
                // Stops at `to` if the span runs past this stretch, and takes at least one unit so
                // the loop can't stall.
                const int e = std::max(i + 1, std::min(_keptEnd[i], to));
                for (; i < e; ++i)
                    plain(i, base, spoiler, link);
                continue;
            }
            const QChar c = _t.at(i);
            if (c == u'\\' && i + 1 < to && !kept(i + 1) && escapable(_t.at(i + 1))) {
                _flags[i] |= Marker;
                plain(i + 1, base, spoiler, link);
                i += 2;
                continue;
            }
            if (c == u'`') {
                if (const int j = partner(i, to); j >= 0) {
                    _flags[i] |= Marker;
                    _flags[j] |= Marker;
                    // Code content goes straight to plain(), so marks inside it stay literal.
                    for (int k = i + 1; k < j; ++k)
                        plain(k, base | MessageFormat::Code, spoiler, link);
                    i = j + 1;
                    continue;
                }
            }
            // Inside a label `link` is already set, so masked links do not nest.
            if (c == u'[' && link == -1) {
                if (const int next = _masked(i, to, base, spoiler); next >= 0) {
                    i = next;
                    continue;
                }
            }
            if (c == u'|' || c == u'~' || c == u'*' || c == u'_') {
                if (const int next = _pair(i, to, base, spoiler, link); next >= 0) {
                    i = next;
                    continue;
                }
            }
            plain(i, base, spoiler, link);
            ++i;
        }
    }

    // The closer of opener `o` for content from `from`, within [.., to), or -1.
    int _closer(const Opener &o, int which, int from, int to) {
        const int len = int(o.text.size());
        const QChar mc = o.text.front();
        std::vector<int> &failed = _failed[which];
        // The scratch still holds an earlier parse's results, so a table is reset at its opener's
        // first search in this parse; -1 equals no stretch end.
        if (!_memoReady[which]) {
            failed.assign(size_t(_n) + 1, -1);
            _memoReady[which] = true;
        }
        int k = from;
        std::vector<int> &visited = _visited;
        visited.clear();
        int found = -1;
        while (k + len <= to) {
            // Without this memo, a text with many unclosed marks would be scanned to the end of
            // its stretch again from each of them.
            if (failed[k] == to)
                break; // a search from here already failed
            visited.push_back(k);
            if (kept(k)) {
                k = std::max(k + 1, _keptEnd[k]);
                continue;
            }
            const QChar c = _t.at(k);
            if (c == u'\\' && k + 1 < to) {
                k += 2;
                continue;
            }
            // Skips whole code spans: in "*a `*` b*" the star between the backticks is no closer.
            if (c == u'`') {
                if (const int j = partner(k, to); j >= 0) {
                    k = j + 1;
                    continue;
                }
            }
            if (c == mc && (len == 1 || _t.at(k + 1) == mc) && !isFormatSpace(_t.at(k - 1)) && !kept(k + len - 1)) {
                // In a longer row of marks, a two-unit closer takes the last two: "***a***" opens
                // bold at 0 and closes it at 5, leaving "*a*" inside to be read as italic.
                int e = k;
                while (e + len < to && _t.at(e + len) == mc && !kept(e + len))
                    ++e;
                // A single mark does not close on a longer row, so "*a**b*" closes at its last
                // star.
                if (len == 1 && e > k) {
                    k = e + len;
                    continue;
                }
                // A word character behind the mark means it sits inside a word: "_a_b_" closes at
                // the final underscore.
                if (o.word && isWordPoint(pointAt(_t, e + len))) {
                    k = e + len;
                    continue;
                }
                found = e;
                break;
            }
            ++k;
        }
        // A search from any position passed here would take the same path to the same failure, so
        // all of them are remembered for this stretch end.
        if (found < 0)
            for (const int v : visited)
                failed[v] = to;
        return found;
    }

    int _pair(int i, int to, int base, int spoiler, int link) {
        for (int w = 0; w < int(kOpeners.size()); ++w) {
            const Opener &o = kOpeners[w];
            const int len = int(o.text.size());
            const QChar mc = o.text.front();
            if (i + len >= to || _t.at(i) != mc || (len == 2 && _t.at(i + 1) != mc))
                continue;
            const QChar after = _t.at(i + len);
            // Content must touch the mark, so "* a*" opens nothing; a single mark before its own
            // twin is left alone too.
            if (isFormatSpace(after) || (len == 1 && after == mc))
                continue;
            if (o.word && isWordPoint(pointBefore(_t, i)))
                continue;
            // The search starts one unit into the content, so "****" does not become an empty
            // bold.
            const int close = _closer(o, w, i + len + 1, to);
            if (close < 0)
                continue;
            flag(i, i + len, Marker);
            flag(close, close + len, Marker);
            int s = spoiler;
            // Numbered once the closer is known, so unclosed openers leave no gaps in the numbers.
            if (o.spoiler)
                s = _spoilers++;
            _inline(i + len, close, base | o.style, s, link);
            return close + len;
        }
        return -1;
    }

    int _masked(int i, int to, int base, int spoiler) {
        // Takes the nearest "](" behind the bracket. The label before it must show something and
        // hold no bracket or kept unit; failing that, the caller leaves "[" literal.
        const int rp = i + 1 <= _n ? _nextCloseParen[i + 1] : -1;
        if (rp < 0 || rp + 2 >= to)
            return -1;
        bool blank = true;
        for (int k = i + 1; k < rp; ++k) {
            const QChar c = _t.at(k);
            if (c == u'[' || c == u']' || kept(k))
                return -1;
            if (!c.isSpace())
                blank = false;
        }
        if (blank)
            return -1;
        int target = -1;
        int targetEnd = -1;
        for (int x = 0; x < _links.size(); ++x) {
            const int s = std::clamp(_links[x].first, 0, _n);
            const int e = std::clamp(_links[x].second, 0, _n);
            // The target has to be a span from `links` that fills the parentheses exactly: in
            // "[docs](url)" that is (7, 10).
            if (s == rp + 2 && e > s && e < to && _t.at(e) == u')') {
                target = x;
                targetEnd = e;
                break;
            }
        }
        if (target < 0)
            return -1;
        const QString label = _t.mid(i + 1, rp - i - 1);
        static const QRegularExpression looksLikeAddress(QStringLiteral("\\S\\.[A-Za-z]{2,}"));
        // A label that itself reads like an address, such as "ab.cd", is refused; the brackets and
        // the target then stay in view.
        if (!MessageLink::find(label).isEmpty() || MessageLink::openable(label.trimmed()) ||
            looksLikeAddress.match(label).hasMatch())
            return -1;
        _flags[i] |= Marker;
        // The label gets the target's index in `links`, which ends up as FormatRun::link, while
        // "](", the target and ")" turn into markers.
        _inline(i + 1, rp, base, spoiler, target);
        flag(rp, targetEnd + 1, Marker);
        return targetEnd + 1;
    }

    const QString &_t;
    const int _n;
    const QList<TextSpan> &_links;
    std::vector<int> &_cells;
    int *_style = nullptr;
    int *_flags = nullptr;
    int *_spoiler = nullptr;
    int *_link = nullptr;
    int *_keptEnd = nullptr;
    int *_nextTick = nullptr;
    int *_nextCloseParen = nullptr;
    // per opener: the stretch end for which a closer search from a position failed
    std::array<std::vector<int>, 6> &_failed;
    std::array<bool, 6> _memoReady{};
    std::vector<int> &_visited;
    int _spoilers = 0;
};

} // namespace

QString FormatRun::toString() const {
    QString out = QStringLiteral("FormatRun(%1-%2 ").arg(start).arg(end);
    // One kind is printed, marker before bar before item; the style number appears when none of
    // them is set.
    if (marker)
        out += QStringLiteral("marker");
    else if (bar)
        out += QStringLiteral("bar");
    else if (item)
        out += QStringLiteral("item");
    else
        out += QString::number(style);
    if (spoiler >= 0)
        out += QStringLiteral(" s%1").arg(spoiler);
    if (link >= 0)
        out += QStringLiteral(" l%1").arg(link);
    return out + QLatin1Char(')');
}

bool MessageFormat::hasItems() const {
    return std::any_of(runs.begin(), runs.end(), [](const FormatRun &r) { return r.item; });
}

bool MessageFormat::isPlain() const {
    // Spoiler and link numbers need no test of their own, since text that has one also carries the
    // Spoiler or Link style bit.
    return std::all_of(runs.begin(), runs.end(),
                       [](const FormatRun &r) { return r.style == 0 && !r.marker && !r.bar && !r.item; });
}

MessageFormat MessageFormat::parse(const QString &text, const QList<TextSpan> &keep, const QList<TextSpan> &links) {
    MessageFormat out;
    if (text.isEmpty())
        return out;
    // A text over the limit or without possible markup gets a single run with default attributes,
    // which isPlain() accepts.
    if (text.size() > mostUnits || !mayHave(text)) {
        out.runs.append(FormatRun{0, int(text.size())});
        return out;
    }
    return _Reader(text, keep, links).read();
}

QString MessageFormat::plain(const QString &text) {
    // Finding the links first keeps marks inside an address literal and lets masked links shrink
    // to their labels.
    const MessageFormat f = parse(text, {}, MessageLink::spans(MessageLink::find(text)));
    if (f.isPlain())
        return text;
    QString out;
    int lastSpoiler = -1;
    int shown = 0;
    for (const FormatRun &r : f.runs) {
        // Item marks are not skipped, so a preview keeps "- " as typed.
        if (r.marker || r.bar)
            continue;
        if (r.spoiler < 0) {
            out += QStringView(text).sliced(r.start, r.end - r.start);
            continue;
        }
        // Markup inside a spoiler splits it into several runs, so the count goes on across them
        // and starts again at a new number.
        if (r.spoiler != lastSpoiler) {
            lastSpoiler = r.spoiler;
            shown = 0;
        }
        // Draws one block per code point, a surrogate pair counting once, and at most 8 per
        // spoiler: 12 letters show as 8 blocks.
        for (int i = r.start; i < r.end && shown < 8; ++i) {
            if (text.at(i).isLowSurrogate() && i > r.start && text.at(i - 1).isHighSurrogate())
                continue;
            out += QChar(0x2592);
            ++shown;
        }
    }
    return out;
}

std::pair<QString, int> MessageFormat::itemMark(const QString &mark) {
    int spaces = 0;
    while (spaces < mark.size() && mark.at(spaces) == u' ')
        ++spaces;
    const QString trimmed = mark.trimmed();
    const QString shown = trimmed == QLatin1String("-") || trimmed == QLatin1String("*") ? QStringLiteral("•") : trimmed;
    // Two spaces make one level: 4 spaces give 2, and 6 or more give 3.
    return {shown, std::clamp(spaces / 2, 0, 3)};
}

QList<MessageLink> MessageLink::find(const QString &text) {
    QList<MessageLink> out;
    // A cheap test before the regular expression, which can't match without one of these two.
    if (!text.contains(QLatin1String("http"), Qt::CaseInsensitive) &&
        !text.contains(QLatin1String("www."), Qt::CaseInsensitive))
        return out;
    // Without the Unicode option \s covers ASCII spaces alone, so the wider separators are listed
    // to end a link too.
    static const QRegularExpression linkPattern(
        QStringLiteral("(https?://[^\\s\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
                       "\\x{3000}\\x{FEFF}]+|www\\.[^\\s\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
                       "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]+)"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = linkPattern.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const int start = int(m.capturedStart());
        int end = int(m.capturedEnd());
        // Drops punctuation and format marks from the end, one unit at a time. A closing bracket
        // goes just when the link has no opening one before it: a link ending in "/y)" loses it,
        // one ending in "/y_(z)" keeps it.
        while (end > start) {
            const QChar last = text.at(end - 1);
            const QStringView rest = QStringView(text).sliced(start, end - 1 - start);
            bool trim = QStringView(u".,;:!?'\"*_~|`").contains(last);
            if (last == u')')
                trim = !rest.contains(u'(');
            else if (last == u']')
                trim = !rest.contains(u'[');
            else if (last == u'}')
                trim = !rest.contains(u'{');
            if (!trim)
                break;
            --end;
        }
        if (end <= start)
            continue;
        if (const auto url = openable(text.mid(start, end - start)))
            out.append(MessageLink{start, end, *url});
    }
    return out;
}

std::optional<QString> MessageLink::openable(const QString &text) {
    QString t = text;
    if (t.toLower().startsWith(QLatin1String("www.")))
        t.prepend(QLatin1String("https://"));
    const QUrl url(t);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    // At least two non-empty host parts are needed, so a host without a dot is refused.
    const QStringList parts = url.host(QUrl::FullyEncoded).split(QLatin1Char('.'));
    if (parts.size() < 2 || std::any_of(parts.begin(), parts.end(), [](const QString &p) { return p.isEmpty(); }))
        return std::nullopt;
    return t;
}

QList<TextSpan> MessageLink::spans(const QList<MessageLink> &links) {
    QList<TextSpan> out;
    out.reserve(links.size());
    for (const MessageLink &l : links)
        out.append({l.start, l.end});
    return out;
}

} // namespace quorvel
