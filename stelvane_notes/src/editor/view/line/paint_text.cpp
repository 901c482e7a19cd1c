/*
 * Builds the text handed to layout from the display text, adding invisible characters and line
 * feeds that steer where lines may break. Two offset tables record the way there and back, and
 * stay empty when nothing has to change. The break test reads the finished paint text, so it
 * honours the added characters.
 */
#include "stelvane_notes/src/editor/view/line/paint_text.h"

namespace stelvane::notes::view {

namespace {

constexpr int kFirst = 33, kLast = 126;

bool printable(int c) {
    return c >= kFirst && c <= kLast;
}

} // namespace

PaintText::PaintText(const QString &display, const QSet<int> &hiddenBreaks, int tabSize, QSet<int> forced) {
    tabSize = std::max(1, tabSize);
    const int n = int(display.size());
    auto at = [&](int i) { return i < 0 ? -1 : int(display[i].unicode()); };
    bool plainText = forced.isEmpty();
    for (int h : hiddenBreaks)
        if (h > 0 && h < n)
            plainText = false;
    // A single space, tab or needed break fix forces the full build; otherwise offsets are
    // identical and no tables are made.
    for (int i = 0; plainText && i < n; ++i) {
        const int c = at(i);
        if (c == ' ' || c == '\t')
            plainText = false;
        else if (printable(c) && i + 1 < n && line_breaks::breakFix(at(i - 1), c, at(i + 1)) != BreakFix::none)
            plainText = false;
    }
    if (plainText) {
        _text = display;
        return;
    }
    _forced = std::move(forced);
    _paintOf.assign(n + 1, 0);
    _displayOf.reserve(n + n / 2 + 1);
    _text.reserve(n + n / 2);
    auto put = [&](QChar c, int displayPos) {
        _text.append(c);
        _displayOf.push_back(displayPos);
    };
    int column = 0;
    for (int j = 0; j < n; ++j) {
        const int c = at(j);
        _paintOf[j] = int(_text.size());
        if (c == ' ') {
            put(u' ', j);
            // The added character maps to the next display offset. For a space followed by b, the
            // paint offsets are 0, 2, 3 and the display offsets 0, 1, 1, 2.
            put(QChar(kZeroWidthSpace), j + 1);
            column += 1;
        } else if (c == '\t') {
            // Fills up to the next tab stop: with size 4 at column 1, r is 1 and three spaces are
            // added. Only the first maps to the tab itself.
            const int r = ((column % tabSize) + tabSize) % tabSize;
            for (int k = 0; k < tabSize - r; ++k)
                put(u' ', k == 0 ? j : j + 1);
            put(QChar(kZeroWidthSpace), j + 1);
            column += tabSize - r;
        } else {
            put(display[j], j);
            column += 1;
            if (j + 1 < n) {
                if (hiddenBreaks.contains(j + 1)) {
                    put(QChar(kZeroWidthSpace), j + 1);
                } else if (printable(c)) {
                    const BreakFix fix = line_breaks::breakFix(at(j - 1), c, at(j + 1));
                    if (fix == BreakFix::allow)
                        put(QChar(kZeroWidthSpace), j + 1);
                    else if (fix == BreakFix::forbid)
                        put(QChar(kWordJoiner), j + 1);
                }
            }
        }
        // Comes after any other added character, so the feed stands directly before the forced
        // position.
        if (j + 1 < n && _forced.contains(j + 1))
            put(u'\n', j + 1);
    }
    // The closing entries let the end of the text be mapped both ways.
    _paintOf[n] = int(_text.size());
    _displayOf.push_back(n);
}

int PaintText::toPaint(int displayPos) const {
    if (_paintOf.empty())
        return displayPos;
    return _paintOf[std::clamp(displayPos, 0, int(_paintOf.size()) - 1)];
}

int PaintText::toDisplay(int paintPos) const {
    if (_displayOf.empty())
        return paintPos;
    return _displayOf[std::clamp(paintPos, 0, int(_displayOf.size()) - 1)];
}

bool PaintText::feedAt(int paintPos) const {
    return !_forced.isEmpty() && paintPos >= 0 && paintPos < _text.size() && _text[paintPos] == u'\n';
}

bool mayBreak(const QString &text, int pos) {
    if (pos <= 0 || pos >= text.size())
        return true;
    const int a = text[pos - 1].unicode(), b = text[pos].unicode();
    if (a == '\n' || a == kZeroWidthSpace)
        return true;
    // Reached only when no zero-width space precedes pos, so a break falls after that character
    // and not before it.
    if (a == kWordJoiner || a == 0x00A0 || b == kWordJoiner || b == kZeroWidthSpace)
        return false;
    const int prev = pos >= 2 ? int(text[pos - 2].unicode()) : -1;
    return line_breaks::blinkBreaks(prev, a, b).value_or(true);
}

} // namespace stelvane::notes::view
