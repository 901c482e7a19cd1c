#pragma once

#include "stelvane_base/user_error.h"

namespace stelvane::web {

// A failure of the HTTP or WebSocket layer: a refused handshake, a bad
// answer, a connection lost or a time-out. Carries one plain sentence.
class WebError : public UserError {
public:
    using UserError::UserError;
};

// An answer larger than the reader's limit: the rest was not read.
class WebTooLong : public WebError {
public:
    using WebError::WebError;
};

} // namespace stelvane::web
