#pragma once

// Ana, the friend the wallet screens' tests send to and ask from; the test
// gives her a way to take what is put into the chat.

#include "quorvel_screens/wallet/wallet_cards.h"

#include <QString>

namespace quorvel::wallet_cards::testing {

inline WalletFriend ana() {
    WalletFriend buddy;
    buddy.address = QStringLiteral("@ana");
    buddy.id = QString(32, u'a');
    buddy.name = QStringLiteral("Ana");
    return buddy;
}

} // namespace quorvel::wallet_cards::testing
