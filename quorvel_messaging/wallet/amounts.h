#pragma once

#include "quorvel_messaging/wallet/big_int.h"

#include <QString>

#include <optional>


namespace quorvel::wallet::chains {

// A JSON-RPC quantity: "0x" and 1 to 64 hex digits; none otherwise.
std::optional<BigInt> quantityOf(const QString &value);
QString hexQuantity(const BigInt &n);
// Exact decimal words of a base-unit amount.
QString coinsWords(const BigInt &amount, int places = 18);
// Cut toward zero to `most` decimals, then written exactly.
QString coinsAbout(const BigInt &amount, int most = 4, int places = 18);
// Typed text ("1.5", "1,5", ".5") to base units; none when unreadable.
std::optional<BigInt> parseCoins(const QString &text, int places);
QString erc20BalanceOf(const QString &owner);
QString erc20Transfer(const QString &to, const BigInt &amount);
QString addressWord(const QString &address);

} // namespace quorvel::wallet::chains
