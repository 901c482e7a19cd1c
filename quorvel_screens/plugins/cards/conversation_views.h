#pragma once

// The views the conversation built-ins put in their slots, over the phone
// link: action chips, link previews, the replies strip, the promise chip,
// the stranger line and the soundboard's line over a call.

#include "quorvel_screens/plugins/cards/embed_card.h"
#include "quorvel_screens/plugins/cards/smart_replies.h"
#include "quorvel_screens/plugins/cards/sound_played.h"
#include "quorvel_screens/plugins/conversation_builtins.h"


namespace quorvel {
class Sms;
}

namespace quorvel::plugin_cards {

struct ConversationViewServices {
    QPointer<Sms> phone;
    // The previews' lookups, one for the process.
    std::shared_ptr<Embeds> embeds;
    // A picture's bytes; none: the lookups' own fetch.
    EmbedPictureFetch pictures = {};
    LocalAiCalls ai = {};
    // The soundboard and the call's names, asked for when a line is made.
    std::function<SoundPlayedServices()> sound = {};
};

// What the chips ask of the phone link, with toasts from context's toast
// host and replies written through the conversation above context.
ChipServices chipServicesOf(QPointer<Sms> phone, QWidget *context);

BuiltInViews conversationViews(ConversationViewServices services);

} // namespace quorvel::plugin_cards
