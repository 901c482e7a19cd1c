#pragma once

#include "stelvane_base/user_error.h"

namespace stelvane::crypto {

// The one error family of the crypto layer. A seal that does not open is
// never an error: those operations answer with none or false instead.
class CryptoError : public UserError {
public:
    using UserError::UserError;
};

// Text that should be hex is not ("not hex").
class CryptoFormatError : public CryptoError {
public:
    using CryptoError::CryptoError;
};

// A caller handed over something of the wrong size or shape.
class CryptoArgumentError : public CryptoError {
public:
    using CryptoError::CryptoError;
};

// An object was used in a state that does not allow the call.
class CryptoStateError : public CryptoError {
public:
    using CryptoError::CryptoError;
};

} // namespace stelvane::crypto
