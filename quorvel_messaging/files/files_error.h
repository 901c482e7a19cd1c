#pragma once

#include "stelvane_base/user_error.h"

#include <optional>

namespace quorvel {

// The one failure of the files layer; its sentence is for the user.
// status: the HTTP status; 0 when no answer came, -1 stopped, -2 data that
// does not check.
class FilesError : public stelvane::UserError {
public:
    explicit FilesError(QString text, int status = 0, std::optional<qint64> have = std::nullopt,
                        std::optional<qint64> seq = std::nullopt)
        : UserError(std::move(text)), _status(status), _have(have), _seq(seq) {}

    int status() const { return _status; }
    std::optional<qint64> have() const { return _have; }
    std::optional<qint64> seq() const { return _seq; }
    const QString &text() const { return sentence(); }

private:
    int _status;
    std::optional<qint64> _have;
    std::optional<qint64> _seq;
};

} // namespace quorvel
