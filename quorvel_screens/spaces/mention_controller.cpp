/*
 * Hands the markdown controller, end exclusive, the ranges of those picked mentions that
 * Mention::checked passes for the current text.
 */
#include "quorvel_screens/spaces/mention_controller.h"

namespace quorvel {

MentionController::MentionController(QTextCharFormat look) {
    mentionLook = std::move(look);
    mentions = [this](const QString &text) {
        QList<TextSpan> out;
        for (const Mention &m : Mention::checked(picked, text))
            out.append({m.start, m.start + m.length});
        return out;
    };
}

} // namespace quorvel
