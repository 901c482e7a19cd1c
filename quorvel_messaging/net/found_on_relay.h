#pragma once

// Who holds a username on a relay, and the error a lookup of one gives.

#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QString>

#include <optional>

namespace quorvel {

struct FoundOnRelay {
    QString id;
    QString key;                        // base64
    bool here = false;                  // the own relay answered as the person's home
    std::optional<stelvane::Json> home; // their home record, checked against id and key
    bool talks = false;                 // that relay passes messages to other relays
};

// A refused lookup; its sentence is shown to the user unchanged.
class HomeError : public stelvane::UserError {
public:
    using UserError::UserError;
};

} // namespace quorvel
