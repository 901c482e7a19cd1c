/*
 * Keeps records in a hash in memory, with switches that make reads or writes of one name throw. A
 * throwing write changes neither the values nor the list of names, and the caller meets the
 * exception on awaiting.
 */
#include "stelvane_crypto/fs_store.h"

#include "stelvane_crypto/crypto_errors.h"

namespace stelvane::crypto {

QCoro::Task<std::optional<QString>> MemoryFsStore::read(QString name) {
    if (failReads)
        throw CryptoError(QStringLiteral("The stored keys could not be read."));
    const auto it = values.constFind(name);
    if (it == values.constEnd())
        co_return std::nullopt;
    co_return it.value();
}

QCoro::Task<void> MemoryFsStore::write(QString name, QString text) {
    if (!failWritesOf.isEmpty() && name == failWritesOf)
        throw CryptoError(QStringLiteral("The keys could not be stored."));
    values.insert(name, text);
    writes << name;
    co_return;
}

} // namespace stelvane::crypto
