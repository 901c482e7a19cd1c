#pragma once

// The user's own spaces as list rows, read from the spaces service.

#include "quorvel_screens/conversation_list/list_entry.h"

namespace quorvel {
class Voice;
}

namespace quorvel::conversation_list {

QList<ListSpace> listSpacesOf(const Voice &voice, qint64 nowMs);

} // namespace quorvel::conversation_list
