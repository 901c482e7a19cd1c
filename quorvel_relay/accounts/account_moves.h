#pragma once

#include "quorvel_relay/hub/seams.h"
#include "quorvel_relay/store/moves.h"
#include "stelvane_base/json.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel::relay {

// Account moves as the relay serves them: the "dir": "move" request, and
// what follows each change of a move entry (the old account retired, the
// holder of its place, peers told, the store saved).
class AccountMoves : public MovesView {
public:
    using Retire = std::function<void(const QString &oldId)>;
    using TellPeers = std::function<void(const MoveEntry &)>;
    using Listener = std::function<void(const QString &oldId, const QString &leadsTo)>;

    // folder: the relay folder (moves.json); none keeps the moves in memory.
    explicit AccountMoves(std::optional<QString> folder);
    ~AccountMoves() override;

    void setRetire(Retire retire) { _retire = std::move(retire); }
    void setTellPeers(TellPeers tell) { _tellPeers = std::move(tell); }
    void addListener(Listener listener) { _listeners.push_back(std::move(listener)); }

    // {"dir": "move", "move": statement} from a signed-in account at a place.
    stelvane::Json said(const QString &account, const QString &place, const stelvane::Json &request);

    Moves &store() { return *_moves; }

    void load() override { _moves->load(); }
    void settle() override { _moves->settle(); }
    void save() override { _moves->save(); }
    void flush() override { _moves->flush(); }
    bool has(const QString &oldId) const override { return _moves->has(oldId); }
    std::optional<stelvane::Json> statementOf(const QString &oldId) const override
    {
        return _moves->statementOf(oldId);
    }

private:
    void changed(const MoveEntry &entry, MoveChange change);

    std::unique_ptr<Moves> _moves;
    Retire _retire;
    TellPeers _tellPeers;
    std::vector<Listener> _listeners;
};

} // namespace quorvel::relay
