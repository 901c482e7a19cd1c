/*
 * Puts the disk stores behind the interfaces the relay core uses. Each adapter creates its store
 * for the given folder, owns it and passes calls straight on, so results and failures are the
 * store's own. Only the walk over held records does more, translating each record into the core's
 * view type.
 */
#include "quorvel_relay/hub/store_adapters.h"

#include "quorvel_relay/store/held_store.h"
#include "quorvel_relay/store/moves.h"

namespace quorvel::relay {

HeldStoreKeeper::HeldStoreKeeper(const QString &folder) : _store(std::make_unique<HeldStore>(folder)) {}
// Defined here, where HeldStore is a complete type; the unique_ptr could not delete it from the
// header, which only declares the name. StoreMoves does the same for Moves.
HeldStoreKeeper::~HeldStoreKeeper() = default;

void HeldStoreKeeper::load() { _store->load(); }
std::optional<qint64> HeldStoreKeeper::since() const { return _store->since(); }
bool HeldStoreKeeper::loaded() const { return _store->loaded(); }
bool HeldStoreKeeper::closed() const { return _store->closed(); }
bool HeldStoreKeeper::failed() const { return _store->failed(); }

void HeldStoreKeeper::each(const std::function<void(const StoredHeldView &)> &visit)
{
    // The view is a local rebuilt for each record, so a visitor must copy what it wants to keep
    // after it returns.
    _store->each([&](const StoredHeld &r) {
        StoredHeldView v;
        v.id = r.seq;
        v.time = r.at;
        v.account = r.to;
        v.byDevice = r.byDevice;
        // A missing room or sender becomes an empty string, while account and byDevice stay
        // optional and still tell absent from empty.
        v.roomKey = r.room.value_or(QString());
        v.roomHash = r.sender.value_or(QString());
        v.length = r.length;
        v.kind = r.first;
        v.from = quint64(r.from);
        visit(v);
    });
}

qint64 HeldStoreKeeper::addMail(const QString &account, qint64 time, const std::optional<QString> &byDevice,
                                const QByteArray &bytes)
{
    return _store->addMail(account, time, byDevice, bytes);
}

qint64 HeldStoreKeeper::addKept(const QString &roomKey, const QString &hash, qint64 time, const QByteArray &bytes)
{
    return _store->addKept(roomKey, hash, time, bytes);
}

std::map<qint64, QByteArray> HeldStoreKeeper::read(const std::vector<qint64> &ids) { return _store->read(ids); }
void HeldStoreKeeper::drop(qint64 id) { _store->drop(id); }
void HeldStoreKeeper::close(std::optional<qint64> since) { _store->close(since); }

StoreMoves::StoreMoves(const QString &folder) : _moves(std::make_unique<Moves>(folder)) {}
StoreMoves::~StoreMoves() = default;

void StoreMoves::load() { _moves->load(); }
void StoreMoves::settle() { _moves->settle(); }
void StoreMoves::save() { _moves->save(); }
void StoreMoves::flush() { _moves->flush(); }
bool StoreMoves::has(const QString &oldId) const { return _moves->has(oldId); }
std::optional<stelvane::Json> StoreMoves::statementOf(const QString &oldId) const { return _moves->statementOf(oldId); }

} // namespace quorvel::relay
