#pragma once

// The records the relay core and its parts share: held and kept frames,
// signed-in sockets, rooms and kept boxes.

#include "quorvel_relay/hub/hub_socket.h"
#include "quorvel_relay/hub/wire.h"

#include <QByteArray>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel::relay {

// The hex of the id at `at` in a binary frame: an account or a room name.
inline QString hexIdAt(const QByteArray &frame, int at)
{
    // Written straight into the string: this runs for every direct frame.
    const qsizetype n = std::clamp<qsizetype>(frame.size() - at, 0, wire::kIdBytes);
    static constexpr char kDigits[] = "0123456789abcdef";
    QString hex(2 * n, Qt::Uninitialized);
    QChar *out = hex.data();
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = uint8_t(frame[at + i]);
        out[2 * i] = QLatin1Char(kDigits[b >> 4]);
        out[2 * i + 1] = QLatin1Char(kDigits[b & 15]);
    }
    return hex;
}

// One held or kept frame.
struct Held {
    // Held mail and kept frames older than this go: 30 days.
    static constexpr qint64 kMostAgeMs = 30 * 86400000LL;

    std::optional<QByteArray> bytes;
    qint64 at = 0;
    qint64 storeId = 0;
    qint64 size = 0; // length << 9 | mail flag 256 | kind byte
    quint64 place = 0;
    // mail only
    std::optional<QString> byDevice;
    quint64 from = 0;
    // kept only: the token hash the frame was kept under when it differs from its box's
    QString hash;

    static qint64 sizeWord(qint64 length, bool mail, int kind) { return (length << 9) | (mail ? 256 : 0) | (kind & 0xff); }
    qint64 length() const { return size >> 9; }
    int kind() const { return int(size & 0xff); }
    bool isMail() const { return (size & 256) != 0; }
    bool quiet() const { return kind() == 8; }
};
using HeldPtr = std::shared_ptr<Held>;

// What one network place uses of the relay's keeping.
struct PlaceUse {
    qint64 keptBytes = 0, keptFrames = 0, keptBoxes = 0, heldBytes = 0, heldFrames = 0;
    bool idle() const { return !keptBytes && !keptFrames && !keptBoxes && !heldBytes && !heldFrames; }
};

// A refilling allowance of signature checks.
struct Allowance {
    double tokens = 0;
    qint64 filledAt = 0;
    bool has(double n, qint64 now, double rate, double most);
    bool full(qint64 now) { return has(2000, now, 20, 2000); }
};

// One signed-in account socket.
struct End {
    quint64 id = 0; // its name in presence
    QString account;
    QByteArray accountId; // the account's raw id, as frames carry it; made on first use
    QString place;
    QPointer<HubSocket> socket;
    QString device;
    bool stamps = false;
    bool greetsOne = false;
    bool away = false;
    QSet<QString> rooms;
    QSet<QString> looking;
    QSet<QString> toldMoved;
    Allowance allowance{400, 0};
    bool isOpen() const { return socket && socket->isOpen(); }
};
using EndPtr = std::shared_ptr<End>;

struct Room {
    QString tokenHash;
    QString place;
    bool used = false;
    std::optional<QString> owner;
    QString ownerAccount;
    QSet<QString> admins;
    bool adminsOnly = false;
    qint64 grantsVersion = -1;
    // account -> its sockets in the room, in join order
    std::vector<std::pair<QString, std::vector<EndPtr>>> members;

    std::vector<EndPtr> *socketsOf(const QString &account);
    QStringList accounts() const;
    void removeAccount(const QString &account);
};
using RoomPtr = std::shared_ptr<Room>;

struct KeptBox {
    QString hash;
    quint64 place = 0;
    std::deque<HeldPtr> frames;
    qint64 bytes = 0;
    qint64 inMemory = 0;
    int reactions = 0;
};
using KeptBoxPtr = std::shared_ptr<KeptBox>;

} // namespace quorvel::relay
