#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>

namespace stelvane {

// Base64 (standard alphabet, or the URL-safe one) that refuses any character
// outside the alphabet and bad padding (padding may be left out); none on
// any error.
std::optional<QByteArray> base64Strict(QByteArrayView text, bool urlAlphabet = false);
std::optional<QByteArray> base64Strict(const std::string &text, bool urlAlphabet = false);

// Exactly `length` lower-case hex digits: ids are 32, keys and seeds 64.
bool isLowerHex(QStringView text, qsizetype length);
bool isLowerHex(std::string_view text, qsizetype length);

} // namespace stelvane
