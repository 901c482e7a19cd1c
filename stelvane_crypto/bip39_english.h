#pragma once

#include <array>

namespace stelvane::crypto {

// The BIP-39 English word list, in its published order.
const std::array<const char *, 2048> &bip39English();

} // namespace stelvane::crypto
