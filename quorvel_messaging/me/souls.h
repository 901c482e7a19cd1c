/*
 * Groups plain value types for an account's points and on-chain balances. LockedSouls and
 * ChainQuintar each pair a static reader from JSON, which may give nothing, with a toJson writer,
 * and their other methods are const, so asking a question leaves the record as it was.
 */
#pragma once

// Gift points kept by the relay: the locked part that comes free later.

#include "stelvane_base/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

struct SoulsGift {
    qint64 souls = 0;
    QString why;
    std::optional<QString> badge;
    std::optional<QString> id;
    bool fromList = false;
};

struct LockedPart {
    qint64 n = 0;
    QString why;
    std::optional<QString> friendId; // the friend whose verification frees it
};

struct LockedSouls {
    qint64 n = 0;
    std::vector<LockedPart> parts;
    std::optional<QDateTime> since;
    std::optional<QDateTime> phoneSince;
    int age = 30;

    static std::optional<LockedSouls> from(const stelvane::Json &v);
    stelvane::Json toJson() const;
    qint64 grownN() const;
    qint64 friendsN() const;
    // The caller passes the time in, and an empty result is distinct from zero days left.
    std::optional<int> accountDaysLeft(const QDateTime &now) const;
    std::optional<int> phoneDaysLeft(const QDateTime &now) const;
};

// The account's Quintar on chain.
struct ChainQuintar {
    qint64 chain = 0;
    QString token;
    std::optional<QString> wallet;
    qint64 balance = 0, coming = 0, spending = 0, locked = 0;
    // Each amount carries its own time, so parts can differ in when they apply.
    std::vector<std::pair<qint64, QDateTime>> held;

    static std::optional<ChainQuintar> from(const stelvane::Json &v);
    stelvane::Json toJson() const;
    qint64 heldN() const;
    std::optional<QDateTime> heldUntil() const;
    bool linkedTo(const std::optional<QString> &address) const;
    bool operator==(const ChainQuintar &o) const;
};

} // namespace quorvel
