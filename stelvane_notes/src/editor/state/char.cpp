/*
 * Steps through a string cluster by cluster, so that an emoji, a flag or an accented letter counts
 * as one unit, and measures tab-aware columns in such steps. The forward scan decides where a
 * cluster ends, asking a table of extending ranges whether to go on. The backward search repeats
 * that scan from earlier starts, and the column functions advance through it too.
 */
#include "stelvane_notes/src/editor/state/char.h"

#include <QChar>

#include <vector>

namespace stelvane::notes::chars {

namespace {

constexpr char32_t kZwj = 0x200D;

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Half-open ranges of code points that extend a cluster: combining and
// spacing marks, the zero-width non-joiner, the variation selectors, the
// halfwidth kana sound marks and the skin-tone modifiers; nothing at or
// above U+1F400. Built once from the Unicode categories Qt carries.
struct ExtendingTable {
    std::vector<char32_t> from, to;
    ExtendingTable() {
        auto extends = [](char32_t c) {
            // The non-joiner, the kana sound marks and the skin tones are not marks by category,
            // so the switch would miss them.
            if (c == 0x200C || c == 0xFF9E || c == 0xFF9F || (c >= 0xFE00 && c < 0xFE10) || (c >= 0x1F3FB && c < 0x1F400))
                return true;
            switch (QChar::category(c)) {
            case QChar::Mark_NonSpacing:
            case QChar::Mark_SpacingCombining:
            case QChar::Mark_Enclosing: return true;
            default: return false;
            }
        };
        bool open = false;
        for (char32_t c = 0x300; c < 0x1F400; ++c) {
            const bool e = extends(c);
            if (e && !open) {
                from.push_back(c);
                open = true;
            } else if (!e && open) {
                to.push_back(c);
                open = false;
            }
        }
        // U+1F3FF, the last code point scanned, extends, so a range is still open here; closing it
        // keeps both vectors the same length.
        if (open)
            to.push_back(0x1F400);
    }
};

const ExtendingTable &table() {
    static const ExtendingTable t;
    return t;
}

} // namespace

bool isExtendingChar(char32_t code) {
    if (code < 768)
        return false;
    const ExtendingTable &t = table();
    size_t lo = 0, hi = t.from.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) >> 1;
        if (code < t.from[mid])
            hi = mid;
        else if (code >= t.to[mid])
            lo = mid + 1;
        else
            return true;
    }
    return false;
}

// An unpaired surrogate comes back as its own value. pos must be below the length.
char32_t codePointAt(const QString &str, int pos) {
    const char16_t code0 = str[pos].unicode();
    if (!surrogateHigh(code0) || pos + 1 == str.size())
        return code0;
    const char16_t code1 = str[pos + 1].unicode();
    if (!surrogateLow(code1))
        return code0;
    // D83D DE00 gives 0xF400 + 0x200 + 0x10000 = 0x1F600.
    return ((code0 - 0xD800) << 10) + (code1 - 0xDC00) + 0x10000;
}

int nextClusterBreak(const QString &str, int pos, bool includeExtending) {
    const int len = int(str.size());
    if (pos == len)
        return pos;
    if (pos && surrogateLow(str[pos].unicode()) && surrogateHigh(str[pos - 1].unicode()))
        --pos;
    char32_t prev = codePointAt(str, pos);
    pos += codePointSize(prev);
    while (pos < len) {
        const char32_t next = codePointAt(str, pos);
        if (prev == kZwj || next == kZwj || (includeExtending && isExtendingChar(next))) {
            pos += codePointSize(next);
            prev = next;
        } else if (isRegionalIndicator(next)) {
            // A flag is two indicators of two units each. With two flags from index 0, one
            // indicator precedes position 2, so the second joins; two precede position 4, so the
            // cluster ends there.
            int countBefore = 0, i = pos - 2;
            while (i >= 0 && isRegionalIndicator(codePointAt(str, i))) {
                ++countBefore;
                i -= 2;
            }
            if (countBefore % 2 == 0)
                break;
            pos += 2;
        } else {
            break;
        }
    }
    return pos;
}

// For "a", "e", U+0301 and pos 3, the scan from 1 ends at 3, which is not before pos; the next,
// from 0, ends at 1, the answer.
int prevClusterBreak(const QString &str, int pos, bool includeExtending) {
    for (; pos >= 2; --pos) {
        const int found = nextClusterBreak(str, pos - 2, includeExtending);
        if (found < pos)
            return found;
    }
    return 0;
}

int findClusterBreak(const QString &str, int pos, bool forward, bool includeExtending) {
    return forward ? nextClusterBreak(str, pos, includeExtending) : prevClusterBreak(str, pos, includeExtending);
}

int findColumn(const QString &str, int column, int tabSize) {
    int i = 0, n = 0;
    while (n < column) {
        if (i >= str.size())
            return int(str.size());
        // With tabs of 4, a tab at column 1 adds 3, so a target column of 2 yields the index after
        // the tab.
        n += str[i] == QLatin1Char('\t') ? tabSize - (n % tabSize) : 1;
        i = findClusterBreak(str, i);
    }
    return i;
}

// A negative end means the whole string. A cluster that starts before end counts in full.
int countColumn(const QString &str, int tabSize, int end) {
    if (end < 0)
        end = int(str.size());
    int n = 0;
    for (int i = 0; i < end && i < str.size();) {
        if (str[i] == QLatin1Char('\t')) {
            n += tabSize - (n % tabSize);
            ++i;
        } else {
            ++n;
            i = findClusterBreak(str, i);
        }
    }
    return n;
}

} // namespace stelvane::notes::chars
