#pragma once

#include "stelvane_base/user_error.h"

namespace quorvel {

// A failure of the account model, with the sentence screens show.
class AccountError : public stelvane::UserError {
public:
    using stelvane::UserError::UserError;
};

// The relay did not answer in time.
class AccountUnanswered : public AccountError {
public:
    using AccountError::AccountError;
};

// A code texted to the account's number is needed.
class AccountNeedsCode : public AccountError {
public:
    using AccountError::AccountError;
};

// No account has that username.
class AccountNotFound : public AccountError {
public:
    using AccountError::AccountError;
};

} // namespace quorvel
