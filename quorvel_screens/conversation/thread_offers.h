#pragma once

// What a chat with one person offers beyond its words: the bars' friend and
// encryption actions, the friend chat's plus menu (files, a gift of quintar,
// the wallet's choices), the presses of the security lines and the chat's
// settings page.

#include "quorvel_screens/conversation/composer/friend_offers.h"

#include "quorvel_messaging/standalone/sms_records.h"

#include <QList>

#include <functional>

class QWidget;

namespace quorvel::conversation {
class ThreadState;
struct ThreadServices;
} // namespace quorvel::conversation

namespace quorvel::thread_offers {

// The friend steps of the bars on the thread's friends service; without it
// the offer is never due and its steps fail as "no connection".
conversation::OfferServices offerServicesOf(const conversation::ThreadServices &services);

// Whether the plus button opens the friend menu: the chat has a souls
// friend, or it is the notes to self.
bool friendPlus(const conversation::ThreadState &state);

// "Send coins", "Request coins" and "Share my wallet address" for the
// chat's wallet friend; none without one or while the wallet plug-in is off.
QList<conversation::PlusChoice> walletChoices(QWidget *context, const conversation::ThreadState &state);

// "Send quintar": the gift page for the chat's friend, over context; done
// runs once that page closed. Nothing without a friend or a gift page.
void sendSouls(QWidget *context, const conversation::ThreadState &state, std::function<void()> done);

// What a press on a friend's device or move line does: the contact's
// safety number (a device line, once the number is known) or the friend's
// (a move line); none: the line does not press.
std::function<void()> linePress(QWidget *context, conversation::ThreadState &state, const Message &line);

// The chat's settings over context; closed runs once the page is gone.
void openSettings(QWidget *context, const conversation::ThreadState &state, std::function<void()> closed);

} // namespace quorvel::thread_offers
