#pragma once

#include "quorvel_relay/hub/hub_records.h"
#include "quorvel_relay/hub/seams.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel::relay {

class HubSocket;
class Traffic;

// What held mail and kept boxes share: the held store on disk, made at first
// use; each network place's use of both; the bytes of held mail kept in
// memory, which kept frames' memory budget counts too; and the reading of
// frames that may be on disk, as a socket is handed them.
class Keeping {
public:
    struct Options {
        bool mayKeep = false;
        std::optional<QString> folder;
        std::optional<QString> heldFolder;
        std::function<std::unique_ptr<HeldKeeper>(const QString &folder)> makeStore;
        std::function<Traffic *()> traffic;
    };
    // The frames of the store's live records within 30 days, oldest first
    // in the store: kept frames by room key, under their record's hash, and
    // held mail by account.
    struct Loaded {
        std::map<QString, std::vector<HeldPtr>> rooms;
        std::map<QString, std::vector<HeldPtr>> mail;
        std::optional<qint64> since; // the store's clean mark
    };

    explicit Keeping(Options options);

    // The held store, made at first use; none when frames are not kept on disk.
    HeldKeeper *store();
    // Whether the store takes frames now: loaded, open, sound, and the drive
    // not nearly full.
    bool usable();
    // Closes the store when it was made and loaded, with the clean mark or
    // without one.
    void close(std::optional<qint64> since);
    // Loads the store and drops its records older than 30 days; nothing
    // without a store.
    Loaded load();

    // The use record of a place, made when missing; none for place 0.
    PlaceUse *useOf(quint64 place);
    // The use record of a place when it has one.
    PlaceUse *usedBy(quint64 place);
    // Forgets the record of a place that uses nothing.
    void useDone(quint64 place);

    qint64 mailInMemory() const { return _mailInMemory; }
    void mailToMemory(qint64 bytes) { _mailInMemory += bytes; }
    // The frame leaves the store and memory.
    void unstore(const HeldPtr &held);

    std::vector<MaybeBytes> read(const std::vector<HeldPtr> &frames);
    // Hands the frames to the socket in parts, each read as its turn comes
    // and passed through `as`; `notGiven` gets how many were left when the
    // socket ended, `gone` is called as each frame leaves.
    void handOver(HubSocket *socket, std::vector<HeldPtr> frames,
                  std::function<QByteArray(const HeldPtr &, const QByteArray &)> as,
                  std::function<void(size_t)> notGiven = nullptr, std::function<void()> gone = nullptr);

private:
    Options _options;
    bool _storeMade = false;
    std::unique_ptr<HeldKeeper> _store;
    std::map<quint64, PlaceUse> _usesByPlace;
    qint64 _mailInMemory = 0;
    // Hand-overs outlive nothing: they check this before reading.
    std::shared_ptr<char> _alive = std::make_shared<char>();
};

} // namespace quorvel::relay
