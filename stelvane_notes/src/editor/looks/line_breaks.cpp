/*
 * Decides where the text engine's line breaking between two printable ASCII characters needs
 * correcting. breakFix compares the wanted answer, which blinkBreaks takes from tables, with what
 * QTextLayout really does, which paragraphBreaks measures, and reports a fix only when they
 * differ. Measurements are kept per pair for the life of the process.
 */
#include "stelvane_notes/src/editor/looks/line_breaks.h"

#include <QFont>
#include <QTextLayout>

#include <array>

namespace stelvane::notes::looks {

namespace {

constexpr int kFirst = 33, kLast = 126, kCount = 94;

bool asciiWord(int c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool printable(int c) {
    return c >= kFirst && c <= kLast;
}

// One row per first character: after closers and most punctuation, after a
// hyphen, after a question mark, never.
const char *const kAfterPunctuation =
    "0000000100000000000000000001000000000000000000000000000000100000000000000000000000000000001000";
const char *const kAfterHyphen =
    "0110111101101001111111111001110111111111111111111111111111110111111111111111111111111111111101";
const char *const kAfterQuestion =
    "0011110101101001111111111001110111111111111111111111111111110111111111111111111111111111111101";

// Null means no break after this character whatever follows; blinkBreaks turns it into false.
const char *rowOf(int a) {
    switch (a) {
    case '!': case '"': case '#': case '%': case '&': case ')': case '*': case '+': case ',': case '.':
    case ':': case ';': case '=': case '>': case ']': case '}': case '~': case '\\': case '|':
        return kAfterPunctuation;
    case '-':
        return kAfterHyphen;
    case '?':
        return kAfterQuestion;
    default:
        return nullptr;
    }
}

// 0 unmeasured, 1 the engine does not break, 2 it does.
std::array<unsigned char, kCount * kCount> &measuredBreaks() {
    static std::array<unsigned char, kCount * kCount> own{};
    return own;
}

double laidWidth(QTextLayout &layout, std::optional<double> limit) {
    layout.beginLayout();
    double width = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (limit)
            line.setLineWidth(*limit);
        else
            line.setNumColumns(layout.text().size());
        width = std::max(width, line.naturalTextWidth());
    }
    layout.endLayout();
    return width;
}

} // namespace

namespace line_breaks {

std::optional<bool> blinkBreaks(int prev, int a, int b) {
    if (!printable(a) || !printable(b))
        return std::nullopt;
    // A hyphen before a digit bypasses the table and breaks only after a letter or digit: a-1 may
    // break, (-1 may not. A negative prev gives false.
    if (a == '-' && b >= '0' && b <= '9')
        return prev >= 0 && asciiWord(prev);
    const char *row = rowOf(a);
    return row && row[b - kFirst] == '1';
}

bool paragraphBreaks(int a, int b) {
    // Both characters must lie in 33 to 126, which breakFix ensures by asking blinkBreaks first. A
    // hyphen followed by a lands in slot 12 * 94 + 64 = 1192.
    unsigned char &slot = measuredBreaks()[(a - kFirst) * kCount + (b - kFirst)];
    if (slot)
        return slot == 2;
    QFont font;
    font.setPixelSize(10);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QString probe = QStringLiteral("x") + QChar(0x200B) + QStringLiteral("xxx") + QChar(a);
    QTextLayout first(probe, font);
    first.setTextOption(option);
    const double w = laidWidth(first, std::nullopt);
    QTextLayout second(probe + QChar(b) + QStringLiteral("xxxx"), font);
    second.setTextOption(option);
    second.beginLayout();
    QTextLine line = second.createLine();
    // The line just fits the 6 characters of the probe, with 0.01 to absorb rounding. If a break
    // is allowed before b, the line ends at 6; otherwise it falls back to an earlier place, such
    // as 2, after the zero-width space.
    line.setLineWidth(w + 0.01);
    second.endLayout();
    const bool breaks = line.textStart() + line.textLength() == probe.size();
    slot = breaks ? 2 : 1;
    return breaks;
}

BreakFix breakFix(int prev, int a, int b) {
    // Pairs of letters or digits are settled here without the cost of a measurement.
    if (asciiWord(a) && asciiWord(b))
        return BreakFix::none;
    const std::optional<bool> own = blinkBreaks(prev, a, b);
    if (!own)
        return BreakFix::none;
    if (*own == paragraphBreaks(a, b))
        return BreakFix::none;
    return *own ? BreakFix::allow : BreakFix::forbid;
}

} // namespace line_breaks

} // namespace stelvane::notes::looks
