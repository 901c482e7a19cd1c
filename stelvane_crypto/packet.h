#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace stelvane::crypto {

// The framing of every envelope on a carrier: flags, the 16-byte sender id
// and the body; a packet too long for a carrier travels as numbered parts.
struct Packet {
    QString sender; // 32 hex digits
    bool sealed = false;
    bool forwardSecret = false;
    bool directed = false;
    bool passed = false;
    QByteArray body;
    // Only for a part: the message id (8 hex digits), its index and count.
    QString messageId;
    int index = 0;
    int count = 1;

    bool isPart() const { return !messageId.isEmpty(); }

    // A sender that is not 32 lower-case hex digits throws
    // CryptoArgumentError "a sender is named by 32 hex digits".
    static QByteArray wrap(const QString &sender, const QByteArray &body, bool sealed, bool directed = false,
                           bool fs = false, bool passed = false);
    // None for anything malformed.
    static std::optional<Packet> parse(const QByteArray &bytes);
    // The framed bytes as they go on a carrier: whole when they fit, else at
    // most min(mostParts, 255) parts of at most `largest` bytes; none when
    // that cannot be done.
    static std::optional<QList<QByteArray>> split(const QByteArray &framed, int largest, int mostParts);
};

// Gathers the parts of arriving messages. One part index may arrive with
// different bodies over different carriers: up to 4 variants of each are
// kept and every combination (up to 16) is offered on completion.
class PartJoiner {
public:
    static constexpr qint64 kLongestOpenMs = 600'000;
    static constexpr int kMostOpen = 64;
    static constexpr int kMostVariants = 4;
    static constexpr int kMostCandidates = 16;

    // The packet itself when it is whole; empty while its message is
    // incomplete or when the part does not fit; else the candidates.
    QList<Packet> join(const Packet &p);

    int openCount() const { return int(_open.size()); }

private:
    struct Open {
        int count = 0;
        qint64 firstMs = 0;
        std::vector<QList<QByteArray>> variants; // by part index
    };
    std::vector<std::pair<QString, Open>> _open; // oldest first
};

} // namespace stelvane::crypto
