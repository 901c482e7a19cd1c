#pragma once

// The identity statement pages: sign a short statement with the account's
// network key into an armoured block, and check a block someone pasted.

#include "quorvel_messaging/me/proof.h"

#include <QByteArray>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

// The account's network key that signs; none while no account is here.
struct StatementKey {
    QByteArray publicKey;
    Proof::Sign sign;
};
using StatementKeyOf = std::function<std::optional<StatementKey>()>;

// "Sign a statement": the words, then the signed block to copy.
QWidget *signStatementPage(StatementKeyOf key);
// "Check a statement": the pasted block and who signed it, and when.
QWidget *checkStatementPage();

// The sentence the check page shows for a checked block.
QString statementCheckWords(const ProofCheck &check);

} // namespace quorvel
