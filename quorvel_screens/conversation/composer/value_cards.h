#pragma once

// Sending value in a chat with a friend by username: who the chat's friend
// is, which messages the wallet panel lists (with the requests already
// paid), and which messages are gifts of quintar.

#include "quorvel_screens/conversation/composer/composer_rules.h"
#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_messaging/souls/souls.h"
#include "quorvel_messaging/wallet/pay_card.h"
#include "quorvel_screens/wallet/wallet_cards.h"

#include <QList>

#include <optional>
#include <vector>

namespace quorvel::conversation {

// The accepted friend (one record per username) of a one-person chat by
// username, when this app holds the friend list; none otherwise.
std::optional<Buddy> soulsFriendOf(const ThreadShape &shape, bool ownNetwork, const QList<Buddy> &friendsOnePerName);

struct WalletLists {
    struct Payment {
        wallet::WalletPayment card;
        bool mine = false;
    };
    struct Request {
        wallet::WalletRequest card;
        bool mine = false;
        bool paid = false; // the other side paid it later
    };
    std::vector<Payment> payments;
    std::vector<Request> requests;
};
// The payments and requests among the raw messages (newest first); a
// request is paid by a later payment of the other side for what it asked
// (wallet_cards::requestPaid), its state told by stateOf when given.
WalletLists walletListsOf(const QList<Message> &messages, const wallet_cards::StateOf &stateOf = {});

// A gift of quintar in a plain message of a chat with a souls friend.
std::optional<SoulsCard> soulsHitOf(const Message &message, bool soulsFriend);
// Whether an older message than the one at index carries the same receipt.
bool soulsRepeat(const QList<Message> &messages, int index, const SoulsCard &card);

} // namespace quorvel::conversation
