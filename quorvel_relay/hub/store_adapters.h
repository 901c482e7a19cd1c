/*
 * Declares the adapters through which the core reaches its disk stores without including their
 * headers. The core holds them as HeldKeeper and MovesView, while code that needs the full store
 * can reach it through an accessor. Both adapters are the sole owners of their store.
 */
#pragma once

#include "quorvel_relay/hub/seams.h"

#include <memory>

namespace quorvel::relay {

// Declared by name only, which is enough for a unique_ptr member and a returned reference as long
// as constructor and destructor are defined in the source file.
class HeldStore;
class Moves;

// The relay's held-frame store on disk, as the core uses it.
class HeldStoreKeeper : public HeldKeeper {
public:
    explicit HeldStoreKeeper(const QString &folder);
    ~HeldStoreKeeper() override;

    void load() override;
    std::optional<qint64> since() const override;
    bool loaded() const override;
    bool closed() const override;
    bool failed() const override;
    void each(const std::function<void(const StoredHeldView &)> &visit) override;
    qint64 addMail(const QString &account, qint64 time, const std::optional<QString> &byDevice,
                   const QByteArray &bytes) override;
    qint64 addKept(const QString &roomKey, const QString &hash, qint64 time, const QByteArray &bytes) override;
    std::map<qint64, QByteArray> read(const std::vector<qint64> &ids) override;
    void drop(qint64 id) override;
    void close(std::optional<qint64> since) override;

    // The reference is good only while this adapter lives; the caller must not delete the store.
    HeldStore &store() { return *_store; }

private:
    std::unique_ptr<HeldStore> _store;
};

// The relay-side moves store on the relay folder, as the core uses it.
class StoreMoves : public MovesView {
public:
    explicit StoreMoves(const QString &folder);
    ~StoreMoves() override;

    void load() override;
    void settle() override;
    void save() override;
    void flush() override;
    bool has(const QString &oldId) const override;
    std::optional<stelvane::Json> statementOf(const QString &oldId) const override;

    Moves &moves() { return *_moves; }

private:
    std::unique_ptr<Moves> _moves;
};

} // namespace quorvel::relay
