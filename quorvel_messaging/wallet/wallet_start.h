#pragma once

namespace quorvel {
class Account;
class Net;
} // namespace quorvel

namespace quorvel::wallet {

class Wallet;
struct WalletAccount;

// The wallet's hooks on an account: its kept recovery words (none while
// signed out) and its address.
WalletAccount accountHooks(Account &account);

// Ties a wallet to the account and to the network's relay: the own wallet
// follows the account (now and at every change), and chain questions go
// through the relay in use, read again at every question. Then loads the
// wallet. Calling it again for the same wallet changes nothing more.
void startWallet(Wallet &wallet, Account &account, Net &net);

} // namespace quorvel::wallet
