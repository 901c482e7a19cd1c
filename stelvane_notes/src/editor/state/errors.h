#pragma once

#include "stelvane_base/user_error.h"

namespace stelvane::notes {

// The editor model's three kinds of misuse, each with one fixed message.
class EditorError : public UserError {
public:
    using UserError::UserError;
};

// A position, line number or lookup outside what exists.
class RangeError : public EditorError {
public:
    using EditorError::EditorError;
};

// An operation that the configuration or state does not allow.
class StateError : public EditorError {
public:
    using EditorError::EditorError;
};

// A bad argument; names the argument.
class ArgumentError : public EditorError {
public:
    ArgumentError(QString argument, QString sentence)
        : EditorError(std::move(sentence)), _argument(std::move(argument)) {}
    const QString &argument() const noexcept { return _argument; }

private:
    QString _argument;
};

} // namespace stelvane::notes
