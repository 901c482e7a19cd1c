#pragma once

// Hex digits read in constant time, for stored keys and seeds: no branch and
// no memory index depends on a digit. Only the text's length is public, and,
// once every digit has been seen, whether all of them were digits.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>

namespace stelvane {

enum class HexLetters { AnyCase, LowerOnly };

// The bytes of size / 2 digit pairs; none when any character is no digit
// (with LowerOnly, "A" to "F" are none). An odd last digit is checked but
// not decoded: callers that refuse it check the length first.
std::optional<QByteArray> decodeHex(QStringView text, HexLetters letters = HexLetters::AnyCase);
std::optional<QByteArray> decodeHex(QByteArrayView text, HexLetters letters = HexLetters::AnyCase);

} // namespace stelvane
