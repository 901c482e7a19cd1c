/*
 * Keeps a UTF-8 copy of the sentence so what() can return a pointer, and turns caught exceptions
 * into text.
 */
#include "stelvane_base/user_error.h"

namespace stelvane {

UserError::UserError(QString sentence)
    : _sentence(std::move(sentence)), _utf8(_sentence.toUtf8()) {}

QString errorText(const std::exception &e) {
    if (auto *user = dynamic_cast<const UserError *>(&e))
        return user->sentence();
    return QString::fromUtf8(e.what());
}

} // namespace stelvane
