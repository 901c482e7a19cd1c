#pragma once

// The local network's byte vocabulary: the derivations under a person's LAN
// key, which addresses count as local, the beacon's layout and the framing
// of a link's TCP wire. No sockets here.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel::lan {

namespace LanWords {

// The LAN key of a person's key (32 bytes).
QByteArray keyOf(const QByteArray &peerKey);
// Whole ten-minute periods since the epoch.
quint32 bucketOf(qint64 ms);
// Four big-endian bytes, two big-endian bytes.
QByteArray n32(quint32 value);
QByteArray n16(quint16 value);
// The four bytes of a dotted IPv4 address; none for anything else.
std::optional<QByteArray> addressBytes(const QString &address);

// A beacon's mark for one person; none when the address has no bytes.
std::optional<QByteArray> mark(const QByteArray &key, const QString &address, quint32 bucket, const QString &senderId,
                               const QByteArray &run, quint16 port, const QString &receiverId);
// A noise mark, indistinguishable from marks made for other people.
QByteArray noise(const QByteArray &noiseKey, const QString &address, quint32 bucket, quint32 index);

// The handshake (ids as 32 hex digits, runs as 8 bytes).
QByteArray knock(const QByteArray &key, quint32 bucket, const QByteArray &dialRun, const QString &dialId,
                 const QByteArray &answerRun, const QByteArray &dialNonce, const QString &answerId);
QByteArray transcript(const QString &dialId, const QString &answerId, const QByteArray &dialRun,
                      const QByteArray &answerRun, const QByteArray &dialNonce, const QByteArray &answerNonce);
// d: the dialler's side, else the accepting side's ("l").
QByteArray proof(const QByteArray &key, const QByteArray &transcript, bool d);
QByteArray sealKey(const QByteArray &key, const QByteArray &transcript, bool d);

// Equal length and bytes, every byte examined.
bool sameBytes(const QByteArray &a, const QByteArray &b);

} // namespace LanWords

// A private IPv4 address: 10/8, 172.16/12, 192.168/16.
bool isLanAddress(const QString &address);
// Both private, with equal first two parts.
bool sameNet(const QString &a, const QString &b);
// Byte order of marks: first unequal byte, else the shorter first.
int byBytes(const QByteArray &a, const QByteArray &b);

struct LanBeacon {
    QByteArray run; // 8 bytes
    quint16 port = 0;
    quint32 bucket = 0;
    QList<QByteArray> marks; // 8 bytes each

    static constexpr int kMostMarks = 160;

    QByteArray encode() const;
    static std::optional<LanBeacon> decode(const QByteArray &bytes);
    // The run id as 16 hex digits of anything that looks like a beacon.
    static std::optional<QString> runOf(const QByteArray &bytes);
    // The size class for a number of people.
    static int sizeFor(int people);
};

// Length-prefixed frames: four big-endian length bytes, then the frame.
class LanFramer {
public:
    static constexpr qint64 kLongest = 65536;

    static QByteArray wrap(const QByteArray &frame);
    // The whole frames the bytes complete; none once a length was too long.
    QList<QByteArray> add(const QByteArray &bytes);
    bool broken() const { return _broken; }

private:
    QByteArray _buffer;
    bool _broken = false;
};

} // namespace quorvel::lan
