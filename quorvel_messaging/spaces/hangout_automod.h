#pragma once

// The automod rules of the space and the circle, the messages they hold and
// the approvals that release them.

#include "quorvel_messaging/spaces/hangout_room.h"

namespace quorvel {

class HangoutAutomod {
public:
    explicit HangoutAutomod(HangoutRoom &room) : _room(room) {}
    HangoutAutomod(const HangoutAutomod &) = delete;
    HangoutAutomod &operator=(const HangoutAutomod &) = delete;

    AutomodRules automod() const;

    // Makes, takes and sends a new version of the space's own rules.
    QCoro::Task<bool> setAutomod(AutomodRules rules);
    const std::optional<SpaceAutomod> &spaceRules() const { return _spaceRules; }
    void automodChanged();
    std::optional<AutomodVerdict> automodRefuses(const QString &text) const;
    std::vector<HeldMessage> heldMessages() const;
    std::vector<HeldMessage> reviewable() const;
    bool mayReview() const;
    QCoro::Task<bool> approve(HeldMessage held);
    bool dismiss(const HeldMessage &held);

    // Within the room.
    void _heardApprovals(const stelvane::Json &m);

    // Automod.
    std::optional<AutomodVerdict> _verdict(const HangoutMessage &message) const;
    bool _letThrough(const HangoutMessage &message) const;
    bool _letsThrough(const QString &decider, const HangoutMessage &message) const;
    void _hold(const HangoutMessage &message, const AutomodVerdict &verdict);
    void _unhold(const QString &id);
    void _release(const QString &id, std::optional<HangoutMessage> edited = std::nullopt);
    void _reheld(const HangoutMessage &message);
    void _takeApproval(const AutomodApproval &approval);
    void _keepHeld();
    void _keepApprovals();
    void _loadAutomod();
    void _heardAutomod(const stelvane::Json &value);
    void _takeAutomod(const SpaceAutomod &record, bool judge = true);
    void _waitRules(const SpaceAutomod &record);
    void _rulesForRoster();
    const HeldMessage *_heldOf(const QString &id) const;

    // State, read by the room's other parts.
    std::map<QString, HeldMessage> _held;
    std::vector<std::pair<QString, std::vector<AutomodApproval>>> _approvals; // oldest change first
    std::optional<AutomodRules> _rulesApplied;
    std::optional<SpaceAutomod> _spaceRules, _rulesAside;
    std::vector<SpaceAutomod> _rulesWaiting; // one per signer, oldest first

private:
    HangoutRoom &_room;
};

} // namespace quorvel
