/*
 * Frames bytes for a carrier and reads them back. A frame is one flag byte, 16 sender bytes and
 * the body; a part puts a 4-byte message id, its index and the part count between sender and body.
 * On the way out, wrap builds the frame and split cuts it if it is too long. On the way in, parse
 * reads an arrival and PartJoiner::join holds parts until each index has a body. The joiner's open
 * list is the only state kept between calls.
 */
#include "stelvane_crypto/packet.h"

#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/net_crypto.h"

#include "stelvane_base/clock.h"

#include <algorithm>

namespace stelvane::crypto {
namespace {

constexpr uint8_t kVersion = 0x10;
constexpr uint8_t kSealed = 0x01;
constexpr uint8_t kPart = 0x02;
constexpr uint8_t kForwardSecret = 0x04;
// Means passed beside kForwardSecret and directed without it, so it can't be read alone: 0x1D is
// sealed, forward secret and passed, 0x19 is sealed and directed.
constexpr uint8_t kDirectedOrPassed = 0x08;
constexpr int kHead = 17;
constexpr int kPartHead = 23;
constexpr int kMostParts = 255;

bool isSenderId(const QString &s) {
    if (s.size() != 32)
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

} // namespace

QByteArray Packet::wrap(const QString &sender, const QByteArray &body, bool sealed, bool directed, bool fs,
                        bool passed) {
    if (!isSenderId(sender))
        throw CryptoArgumentError(QStringLiteral("a sender is named by 32 hex digits"));
    uint8_t flags = kVersion;
    if (sealed) {
        flags |= kSealed;
        if (fs)
            flags |= kForwardSecret;
        if ((fs && passed) || (!fs && directed))
            flags |= kDirectedOrPassed;
    }
    QByteArray out;
    out.reserve(kHead + body.size());
    out.append(char(flags)).append(NetCrypto::unhex(sender)).append(body);
    return out;
}

std::optional<Packet> Packet::parse(const QByteArray &bytes) {
    // At least one body byte is required, so a bare 17-byte head is refused.
    if (bytes.size() < kHead + 1)
        return std::nullopt;
    const auto flags = uint8_t(bytes[0]);
    if (flags >> 4 != 1)
        return std::nullopt;
    Packet p;
    p.sender = NetCrypto::hex(bytes.mid(1, 16));
    p.sealed = flags & kSealed;
    p.forwardSecret = p.sealed && (flags & kForwardSecret);
    p.passed = p.forwardSecret && (flags & kDirectedOrPassed);
    p.directed = p.sealed && !p.forwardSecret && (flags & kDirectedOrPassed);
    if (!(flags & kPart)) {
        p.body = bytes.mid(kHead);
        return p;
    }
    if (bytes.size() < kPartHead + 1)
        return std::nullopt;
    p.count = uint8_t(bytes[22]);
    p.index = uint8_t(bytes[21]);
    // join uses the index as an offset into a list sized by the count; this check, with join's own
    // comparison of counts, keeps it in range.
    if (p.count == 0 || p.index >= p.count)
        return std::nullopt;
    p.messageId = NetCrypto::hex(bytes.mid(17, 4));
    p.body = bytes.mid(kPartHead);
    return p;
}

std::optional<QList<QByteArray>> Packet::split(const QByteArray &framed, int largest, int mostParts) {
    if (framed.size() <= largest)
        return QList<QByteArray>{framed};
    const int room = largest - kPartHead;
    if (room <= 0 || framed.size() < kHead)
        return std::nullopt;
    const QByteArray rest = framed.mid(kHead);
    // Rounds up. With largest 100 the room is 77, so a 217-byte frame leaves 200 bytes after its
    // head and makes 3 parts of 77, 77 and 46.
    const qsizetype count = (rest.size() + room - 1) / room;
    if (count > mostParts || count > kMostParts)
        return std::nullopt;
    const QByteArray messageId = NetCrypto::randomBytes(4);
    const char flags = char(uint8_t(framed[0]) | kPart);
    QList<QByteArray> parts;
    parts.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray part;
        const QByteArray slice = rest.mid(room * i, room);
        part.reserve(kPartHead + slice.size());
        part.append(flags).append(framed.mid(1, 16)).append(messageId).append(char(i)).append(char(count)).append(slice);
        parts.append(part);
    }
    return parts;
}

QList<Packet> PartJoiner::join(const Packet &p) {
    if (!p.isPart())
        return {p};
    const qint64 now = Clock::instance().monotonicMs();
    // Age runs from the first part and is checked only when a part arrives, so openCount() may
    // still include expired messages.
    std::erase_if(_open, [&](const auto &entry) { return now - entry.second.firstMs > kLongestOpenMs; });

    const QString key = p.sender + QLatin1Char(':') + p.messageId;
    auto it = std::find_if(_open.begin(), _open.end(), [&](const auto &entry) { return entry.first == key; });
    if (it == _open.end()) {
        if (int(_open.size()) >= kMostOpen)
            _open.erase(_open.begin());
        Open fresh;
        fresh.count = p.count;
        fresh.firstMs = now;
        fresh.variants.resize(size_t(p.count));
        _open.emplace_back(key, std::move(fresh));
        it = std::prev(_open.end());
    }
    Open &open = it->second;
    if (p.count != open.count)
        return {};
    QList<QByteArray> &variants = open.variants[size_t(p.index)];
    if (!variants.contains(p.body) && variants.size() < kMostVariants)
        variants.append(p.body);
    const bool complete =
        std::all_of(open.variants.begin(), open.variants.end(), [](const auto &v) { return !v.isEmpty(); });
    if (!complete)
        return {};

    // The variants are moved out first, because the erase ends the life of the entry that open
    // refers to.
    const std::vector<QList<QByteArray>> variantsByIndex = std::move(open.variants);
    _open.erase(it);

    QList<Packet> candidates;
    std::vector<qsizetype> counters(variantsByIndex.size(), 0);
    for (;;) {
        // The message id stays empty, so isPart() is false for a joined packet.
        Packet whole;
        whole.sender = p.sender;
        whole.sealed = p.sealed;
        whole.forwardSecret = p.forwardSecret;
        whole.directed = p.directed;
        whole.passed = p.passed;
        for (size_t i = 0; i < variantsByIndex.size(); ++i)
            whole.body += variantsByIndex[i][counters[i]];
        candidates.append(std::move(whole));
        // Three indexes with 4 variants each would give 64 combinations; stopping at 16 leaves
        // index 2 at its first variant.
        if (candidates.size() >= kMostCandidates)
            break;
        // Odometer, index 0 turning fastest.
        size_t i = 0;
        // With two variants at indexes 0 and 1 the order is (0,0), (1,0), (0,1), (1,1); when the
        // last counter wraps, all have been offered.
        for (; i < counters.size(); ++i) {
            if (++counters[i] < variantsByIndex[i].size())
                break;
            counters[i] = 0;
        }
        if (i == counters.size())
            break;
    }
    return candidates;
}

} // namespace stelvane::crypto
