#pragma once

#include "stelvane_base/user_error.h"

#include <optional>

namespace quorvel {

// A failure of the profile: one sentence screens show unchanged, and the
// relay's short code where it gave one.
class MeError : public stelvane::UserError {
public:
    explicit MeError(QString sentence, std::optional<QString> code = std::nullopt)
        : stelvane::UserError(std::move(sentence)), _code(std::move(code)) {}
    const std::optional<QString> &code() const { return _code; }

private:
    std::optional<QString> _code;
};

} // namespace quorvel
