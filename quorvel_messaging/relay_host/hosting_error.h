#pragma once

#include "stelvane_base/user_error.h"

namespace quorvel::relay_host {

// A failure of relay hosting, in one sentence for the user.
class HostingError : public stelvane::UserError {
public:
    using UserError::UserError;
};

} // namespace quorvel::relay_host
