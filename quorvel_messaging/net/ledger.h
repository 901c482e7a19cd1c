#pragma once

// The ledger's kept entries, as far as forgetting them needs: the index
// "ldg" names further entries "ldg.<name>", and "ldg_relay" is its relay entry.

#include "stelvane_crypto/fs_store.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>

namespace quorvel {

class Ledger {
public:
    // The names of the ledger's entries for an index text: the listed ones,
    // then "ldg" and "ldg_relay".
    static QStringList keptIn(const QString &index);
    // Empties every ledger entry the store holds.
    static QCoro::Task<void> forget(std::shared_ptr<stelvane::crypto::FsStore> store);
};

} // namespace quorvel
