#include "stelvane_base/user_error.h"

namespace stelvane {

UserError::UserError(QString sentence)
    : _sentence(std::move(sentence)), _utf8(_sentence.toUtf8()) {}

} // namespace stelvane
