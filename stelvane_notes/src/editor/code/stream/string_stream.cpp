/*
 * Moves a cursor over one line for the line modes. A reading call advances `pos` when it matches
 * and leaves it in place when it does not, so a mode can try one pattern after another. Single
 * characters go through peek(), which is empty at the line's end. Columns are counted with tabs
 * expanded, and the count for the last token start is kept between calls.
 */
#include "stelvane_notes/src/editor/code/stream/string_stream.h"

namespace stelvane::notes::code::stream {

std::optional<QChar> StringStream::peek() const {
    // A position moved before the line by a mode reads as nothing.
    if (pos < 0 || eol()) return std::nullopt;
    return string.at(pos);
}

std::optional<QChar> StringStream::next() {
    const std::optional<QChar> c = peek();
    if (c) ++pos;
    return c;
}

std::optional<QChar> StringStream::eat(QChar c) {
    return eatIf([c](QChar d) { return d == c; });
}

std::optional<QChar> StringStream::eatMatch(const QRegularExpression &pattern) {
    const std::optional<QChar> c = peek();
    // The pattern is given a view of this one character, so a lookahead finds nothing after it.
    if (!c || !pattern.match(QStringView(string).mid(pos, 1)).hasMatch()) return std::nullopt;
    ++pos;
    return c;
}

bool StringStream::eatWhile(const QRegularExpression &pattern) {
    const int from = pos;
    while (eatMatch(pattern)) {}
    return pos > from;
}

bool StringStream::eatSpace() {
    return eatWhileIf(isSpace);
}

QRegularExpressionMatch StringStream::match(const QRegularExpression &pattern, bool consume) {
    // The first match of the rest either starts at its first character or
    // the answer is none, so an anchored match on the rest is the same test.
    QRegularExpressionMatch m = pattern.match(rest(), 0, QRegularExpression::NormalMatch,
                                              QRegularExpression::AnchorAtOffsetMatchOption);
    if (!m.hasMatch()) return m;
    // The captured end counts from `pos`, not from the line's start, so it is added.
    if (consume) pos += int(m.capturedEnd(0));
    return m;
}

bool StringStream::matchString(QStringView text) {
    if (!rest().startsWith(text)) return false;
    pos += int(text.size());
    return true;
}

bool StringStream::skipTo(QStringView text) {
    const qsizetype found = QStringView(string).indexOf(text, pos);
    if (found < 0) return false;
    pos = int(found);
    return true;
}

int StringStream::countColumn(QStringView line, std::optional<int> end, int startIndex, int startValue) {
    int stop = end ? *end : -1;
    // A negative `end` counts as none, and a line of blanks alone is counted whole.
    if (stop < 0) {
        stop = int(line.size());
        for (int i = 0; i < line.size(); ++i)
            if (!isSpace(line.at(i))) { stop = i; break; }
    }
    int value = startValue;
    // For an a, a tab and a b, the a gives 1 and the tab 4 - 1 = 3, so the b stands at column 4.
    for (int i = startIndex; i < stop && i < line.size(); ++i)
        value += line.at(i) == u'\t' ? tabSize - value % tabSize : 1;
    return value;
}

int StringStream::column() {
    // Counts on from the last token start, so the line is not recounted for each token.
    if (_lastColumnPos < start) {
        _lastColumnValue = countColumn(string, start, _lastColumnPos, _lastColumnValue);
        _lastColumnPos = start;
    }
    return _lastColumnValue;
}

int StringStream::indentation() const {
    return countColumn(string, std::nullopt);
}

} // namespace stelvane::notes::code::stream
