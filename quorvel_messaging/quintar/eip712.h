/*
 * Declares stateless helpers for typed-data hashing, Quintar amounts and contract calls. Amounts
 * are in base units, 10^18 to one Quintar, except the arguments of QuintarUnits::of and ofWhole
 * and the result of wholeOf, which count whole Quintar.
 */
#pragma once

#include "quorvel_messaging/wallet/big_int.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace quorvel::quintar {

using wallet::BigInt;

// EIP-712 words and hashes; every word is 32 bytes.
namespace Eip712 {
QByteArray bytes32(const QByteArray &bytes);
QByteArray address(const QString &text);
QByteArray uint(const BigInt &v);
QByteArray typeHash(const QString &text);
QByteArray hashStruct(const QByteArray &typeHash, const std::vector<QByteArray> &words);
QByteArray domainTypeHash();
QByteArray domainSeparator(int64_t chainId, const QString &name, const QString &verifyingContract,
                           const QString &version);
QByteArray digest(const QByteArray &domainSeparator, const QByteArray &structHash);
// The EIP-55 address that signed; low-s only, v of 0, 1, 27 or 28.
std::optional<QString> signer(const QByteArray &digest, const QByteArray &signature);
// Half the curve order, rounded down; an s equal to it still passes in signer.
const BigInt &halfN();
} // namespace Eip712

namespace QuintarUnits {
const BigInt &one();
BigInt of(int64_t whole);
BigInt ofWhole(const BigInt &whole);
bool isWhole(const BigInt &amount);
// nullopt for a negative amount or one with a fraction, never a rounded count: 1500000000000000000
// gives nothing, 2000000000000000000 gives 2.
std::optional<BigInt> wholeOf(const BigInt &amount);
QString words(const BigInt &amount);
} // namespace QuintarUnits

namespace QuintarCalls {
QByteArray selector(const QString &signature);
QString hexOf(const QByteArray &bytes);
QByteArray claim();
QByteArray sendToApp();
QString sendToAppCall(const QByteArray &accountCode, const BigInt &amount);
} // namespace QuintarCalls

} // namespace quorvel::quintar
