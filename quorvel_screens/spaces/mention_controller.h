#pragma once

// The space composer's controller: the live markup plus the mentions picked
// in the composer, drawn in the mention look while they still stand.

#include "quorvel_screens/message_text/markdown_controller.h"
#include "quorvel_messaging/spaces/hangout_message.h"

#include <vector>

namespace quorvel {

class MentionController : public MarkdownController {
public:
    explicit MentionController(QTextCharFormat look);

    std::vector<Mention> picked; // as placed by the composer
};

} // namespace quorvel
