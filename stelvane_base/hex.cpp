#include "stelvane_base/hex.h"

#include "stelvane_base/secret_bytes.h"

#include <cstdint>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#endif

namespace stelvane {
namespace {

// All ones when lo <= c < lo + count, else zero, by arithmetic alone; c is a
// UTF-16 code unit or a byte, so no difference overflows.
int32_t hexRange(int32_t c, int32_t lo, int32_t count)
{
    const int32_t d = c - lo;
    return ~(d >> 31) & ((d - count) >> 31);
}

// The digit's value in the low four bits, and in `bad` all ones unless c is
// a digit; `upper` is all ones when "A" to "F" count.
int32_t hexDigitOf(int32_t c, int32_t upper, int32_t &bad)
{
    const int32_t decimal = hexRange(c, '0', 10), lower = hexRange(c, 'a', 6), capital = hexRange(c, 'A', 6) & upper;
    bad |= ~(decimal | lower | capital);
    return ((c - '0') & decimal) | ((c - 'a' + 10) & lower) | ((c - 'A' + 10) & capital);
}

// Memcheck, which the secret-branch checks run under with the text marked
// undefined, is told the one public answer: whether every digit was one.
void hexAnswerMadePublic(void *p, std::size_t n)
{
#ifdef VALGRIND_MAKE_MEM_DEFINED
    VALGRIND_MAKE_MEM_DEFINED(p, n);
#else
    (void)p;
    (void)n;
#endif
}

template <typename Unit>
std::optional<QByteArray> decodeHexUnits(const Unit *text, qsizetype size, HexLetters letters)
{
    const int32_t upper = letters == HexLetters::AnyCase ? -1 : 0;
    int32_t bad = 0;
    QByteArray out(size / 2, Qt::Uninitialized);
    char *o = out.data();
    for (qsizetype i = 0; i + 1 < size; i += 2) {
        const int32_t high = hexDigitOf(int32_t(text[i]), upper, bad);
        const int32_t low = hexDigitOf(int32_t(text[i + 1]), upper, bad);
        o[i / 2] = char(uint8_t((high << 4) | low));
    }
    if (size % 2 != 0)
        (void)hexDigitOf(int32_t(text[size - 1]), upper, bad);
    hexAnswerMadePublic(&bad, sizeof bad);
    if (bad != 0) {
        wipe(out);
        return std::nullopt;
    }
    return out;
}

} // namespace

std::optional<QByteArray> decodeHex(QStringView text, HexLetters letters)
{
    return decodeHexUnits(text.utf16(), text.size(), letters);
}

std::optional<QByteArray> decodeHex(QByteArrayView text, HexLetters letters)
{
    return decodeHexUnits(reinterpret_cast<const uint8_t *>(text.data()), text.size(), letters);
}

} // namespace stelvane
