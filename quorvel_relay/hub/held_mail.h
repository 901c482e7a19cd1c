#pragma once

#include "quorvel_relay/hub/hub_records.h"

#include <QHash>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quorvel::relay {

class Keeping;

// Held mail: direct frames for accounts with no socket here, kept (on disk
// where the store takes them) until a device of the account signs in, for at
// most 30 days, within the budgets of each account, sender and place and of
// the relay.
class HeldMail {
public:
    // `tookMemory` is called after a frame was held in memory.
    HeldMail(Keeping &keeping, qint64 budget, std::function<void()> tookMemory);

    // Whether the frame is held: false when a budget is spent.
    bool hold(const QString &account, const QByteArray &frame, const std::optional<QString> &byDevice = std::nullopt,
              const QString &place = {});
    // Frames handed over and not given go back in front, as the budgets allow.
    void holdAgain(const QString &account, const std::vector<HeldPtr> &frames);
    // What a device signing in is given: the account's frames within 30 days,
    // but for those this device sent itself, which stay for its other devices.
    std::vector<HeldPtr> takeFor(const QString &account, const QString &device);
    // Every frame of the account goes.
    void drop(const QString &account);
    // The mail the store held at start, as the budgets allow.
    void load(std::map<QString, std::vector<HeldPtr>> mail);
    // Frames held at or before the cutoff go.
    void sweep(qint64 cutoff);

    // Unread frames: within 30 days, not quiet, sent by another account.
    int toRead(const QString &account) const;
    int heldFor(const QString &account) const { return int(_heldMail.value(account).size()); }
    int count() const { return int(_heldCount); }
    qint64 bytes() const { return _heldBytes; }
    // The time of the oldest held frame; none when nothing is held.
    std::optional<qint64> oldest() const;

private:
    bool _roomFor(size_t frames, qint64 accountBytes, qint64 length) const;
    void _mailIn(const HeldPtr &held);
    void _mailOut(const HeldPtr &held);

    Keeping &_keeping;
    qint64 _heldBudget;
    std::function<void()> _tookMemory;
    QHash<QString, std::deque<HeldPtr>> _heldMail;
    qint64 _heldBytes = 0;
    qint64 _heldCount = 0;
};

} // namespace quorvel::relay
