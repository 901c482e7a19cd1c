#pragma once

// The secret JSON helpers live in the base library, where the relay reaches
// them too; the crypto library's callers keep their names.

#include "stelvane_base/secret_json.h"

namespace stelvane::crypto {

using stelvane::dumpSecretJson;
using stelvane::secretUtf8;
using stelvane::wipeTexts;

} // namespace stelvane::crypto
