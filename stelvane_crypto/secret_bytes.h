#pragma once

// The wipe helpers live in the base library, where the relay reaches them
// too; the crypto library's callers keep their names.

#include "stelvane_base/secret_bytes.h"

namespace stelvane::crypto {

using stelvane::ownCopy;
using stelvane::wipe;
using stelvane::wipeOwned;
using stelvane::WipeOnExit;

} // namespace stelvane::crypto
