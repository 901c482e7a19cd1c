#pragma once

// A chat with one friend and its wallet: who the friend is to the wallet,
// the wallet messages as cards, and the wallet panel over the chat.

#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation/line_look.h"
#include "quorvel_screens/wallet/chat_cards.h"

#include <QPointer>

#include <optional>

namespace quorvel::conversation {
class ThreadState;
}

namespace quorvel::thread_wallet {

// The friend of a chat by username with one accepted friend, while the
// phone link is on its own network; its send writes into the chat.
std::optional<wallet_cards::WalletFriend> friendOf(const conversation::ThreadState &state);

// The cards the bubbles show for wallet messages; at most maxWidth wide.
std::function<std::optional<conversation::bubbles::RowCard>(const Message &, const conversation::ThreadState &)>
rowCards(std::function<double()> maxWidth, std::function<void(const Message &)> menu);

// The same cards as one line each, for the line look.
conversation::LineCard rowLines();
// Calls redraw once, from the event loop, after what the chain or the relay
// said of the chat's payments changed; for as long as context lives.
void followLines(QObject *context, const wallet_cards::ChatWallet &wallet, std::function<void()> redraw);

// Whether the chat shows the wallet's button.
bool offersPanel(const conversation::ThreadState &state);
// The wallet panel over the chat, on its loaded messages.
void openPanel(QWidget *context, const conversation::ThreadState &state);

} // namespace quorvel::thread_wallet
