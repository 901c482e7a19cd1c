/*
 * Strict readers for encoded text: Base64 that is refused whole on an error, and a test for
 * lower-case hex of an exact length. The overloads differ only in the text type they take.
 */
#include "stelvane_base/bytes.h"

#include <algorithm>

namespace stelvane {

std::optional<QByteArray> base64Strict(QByteArrayView text, bool urlAlphabet)
{
    // Qt alone lets some characters outside the alphabet through.
    const char plus = urlAlphabet ? '-' : '+';
    const char slash = urlAlphabet ? '_' : '/';
    for (char c : text) {
        // '=' passes here at any position; the decoder below judges the padding. The other
        // alphabet's two signs fail, so "-" is refused unless urlAlphabet is set.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == plus ||
                        c == slash || c == '=';
        if (!ok)
            return std::nullopt;
    }
    // Without this flag Qt skips bad input and returns what is left.
    QByteArray::Base64Options options = QByteArray::AbortOnBase64DecodingErrors;
    if (urlAlphabet)
        options |= QByteArray::Base64UrlEncoding;
    auto decoded = QByteArray::fromBase64Encoding(text.toByteArray(), options);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return decoded.decoded;
}

std::optional<QByteArray> base64Strict(const std::string &text, bool urlAlphabet)
{
    return base64Strict(QByteArrayView(text.data(), qsizetype(text.size())), urlAlphabet);
}

namespace {
template <typename Char>
bool lowerHexDigit(Char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
} // namespace

// The length is compared first, so text of the wrong size is refused unread. "AB" fails for length
// 2, being upper case.
bool isLowerHex(QStringView text, qsizetype length)
{
    return text.size() == length && std::all_of(text.begin(), text.end(), [](QChar c) { return lowerHexDigit(c.unicode()); });
}

bool isLowerHex(std::string_view text, qsizetype length)
{
    return qsizetype(text.size()) == length && std::all_of(text.begin(), text.end(), [](char c) { return lowerHexDigit(c); });
}

} // namespace stelvane
