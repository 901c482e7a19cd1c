/*
 * Cuts a file into pieces and seals each one under its own nonce and extra data, so that runs of
 * pieces can be sealed or opened apart from each other. Sealing and opening follow one path: the
 * record is checked, runChunks turns the run's bytes into ranges, and each range goes through the
 * cipher with its index and last flag. The functions keep no state between calls, and both
 * directions must build nonce and extra data alike.
 */
#include "stelvane_crypto/file_seal.h"

#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/fast_gcm.h"
#include "stelvane_crypto/net_crypto.h"

#include <limits>

namespace stelvane::crypto {

namespace {

// Starts the extra data of each piece, so changing this text makes pieces that are already sealed
// fail to open.
const QByteArray &label() {
    static const QByteArray l = QByteArrayLiteral("quorvel-file v1");
    return l;
}

// Keeps the low 32 bits, high byte first: 258 becomes 00 00 01 02. validRecord's limit of 2^32
// pieces keeps a file's indexes from wrapping here.
void appendBe32(QByteArray &out, qint64 v) {
    const auto u = uint32_t(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((u >> shift) & 0xFF));
}

// ceiling(a / b) for a >= 0, b > 0, without forming a + b.
qint64 ceilDiv(qint64 a, qint64 b) { return a / b + (a % b != 0 ? 1 : 0); }

} // namespace

// The size checks come before the count, which needs a positive piece size. At 2^48 bytes a piece
// size of 65536 gives exactly 2^32 pieces and passes; 65535 does not.
bool FileSeal::validRecord(qint64 total, qint64 pieceSize) {
    return total >= 0 && total <= kMaxTotal && pieceSize > 0 && pieceSize <= kMaxPieceSize &&
           pieceCount(total, pieceSize) <= (qint64(1) << 32);
}

qint64 FileSeal::pieceCount(qint64 total, qint64 pieceSize) {
    if (pieceSize <= 0)
        return 1;
    // An empty file still has one piece, so there is a sealed piece that marks its end.
    return total > 0 ? ceilDiv(total, pieceSize) : 1;
}

qint64 FileSeal::plainLength(qint64 index, qint64 total, qint64 pieceSize) {
    const qint64 n = pieceCount(total, pieceSize);
    if (index < n - 1)
        return pieceSize;
    // For 600000 bytes in 262144-byte pieces the third and last holds 600000 - 524288 = 75712. An
    // index past the end gives this length too, so callers must check the index themselves.
    return qMax<qint64>(0, total - pieceSize * (n - 1));
}

// Holds because only a file's last piece can be short: piece 2 starts at 2 * 262160 = 524320.
qint64 FileSeal::sealedOffset(qint64 index, qint64 pieceSize) { return index * (pieceSize + kTag); }

qint64 FileSeal::sealedSize(qint64 total) {
    // Saturates for totals no record can have.
    qint64 tags = 0, size = 0;
    // 600000 bytes make three pieces, so 600048 sealed; an empty file takes 16. The count uses the
    // default piece size.
    if (__builtin_mul_overflow(kTag, pieceCount(total, kPieceSize), &tags) ||
        __builtin_add_overflow(qMax<qint64>(total, 0), tags, &size))
        return std::numeric_limits<qint64>::max();
    return size;
}

// An 8-byte prefix and the 4-byte index make the 12-byte GCM nonce. GCM breaks if a nonce repeats
// under one key, so files that share a key need different prefixes.
QByteArray FileSeal::nonce(const QByteArray &prefix, qint64 index) {
    QByteArray n = prefix;
    appendBe32(n, index);
    return n;
}

// A piece moved to another index or blob, or a middle piece passed off as the end, gets different
// extra data and fails to open.
QByteArray FileSeal::aad(const QString &blobId, qint64 index, bool last) {
    QByteArray a = label();
    a += NetCrypto::unhex(blobId);
    appendBe32(a, index);
    a.append(char(last ? 1 : 0));
    return a;
}

std::vector<RunChunk> FileSeal::runChunks(qint64 pieceSize, qint64 first, qint64 available, bool sealed,
                                          qint64 total) {
    std::vector<RunChunk> chunks;
    const qint64 tag = sealed ? kTag : 0;
    const qint64 n = pieceCount(total, pieceSize);
    qint64 start = 0;
    for (qint64 b = first;; ++b) {
        const qint64 end = start + plainLength(b, total, pieceSize) + tag;
        // Bytes left over after the file's last piece also land here, because b has then reached
        // n.
        if (end > available || b >= n) {
            if (!sealed)
                throw CryptoArgumentError(QStringLiteral("chunk %1 is short").arg(b));
            chunks.push_back({b, start, -1, b == n - 1});
            return chunks;
        }
        chunks.push_back({b, start, end, b == n - 1});
        // Stopping at an exact boundary avoids adding an unfinished entry for a piece that the run
        // does not contain.
        if (end >= available)
            return chunks;
        start = end;
    }
}

QByteArray FileSeal::sealRun(const SealRun &run) {
    if (!validRecord(run.total, run.pieceSize) || run.first < 0)
        throw CryptoArgumentError(QStringLiteral("file record"));
    const auto chunks = runChunks(run.pieceSize, run.first, run.plain.size(), false, run.total);
    QByteArray out;
    out.reserve(run.plain.size() + qsizetype(chunks.size()) * kTag);
    for (const auto &c : chunks) {
        FastGcm gcm(run.fileKey);
        out += gcm.seal(nonce(run.noncePrefix, c.index), aad(run.blobId, c.index, c.last),
                        run.plain.mid(c.start, c.end - c.start));
    }
    return out;
}

std::optional<QByteArray> FileSeal::openChunk(const QByteArray &key, const QByteArray &prefix,
                                              const QString &blobId, qint64 index, bool last,
                                              const QByteArray &sealedPiece) {
    // Anything shorter than the 16-byte tag cannot be a piece; exactly 16 bytes is a sealed empty
    // piece.
    if (sealedPiece.size() <= 15)
        return std::nullopt;
    try {
        FastGcm gcm(key);
        return gcm.open(nonce(prefix, index), aad(blobId, index, last), sealedPiece);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// All or nothing: one unfinished or failing piece discards the plaintext already opened. Empty
// input returns empty plaintext before the record is looked at.
std::optional<QByteArray> FileSeal::openRun(const OpenRun &run) {
    if (run.sealed.isEmpty())
        return QByteArray();
    if (!validRecord(run.total, run.pieceSize) || run.first < 0)
        return std::nullopt;
    const auto chunks = runChunks(run.pieceSize, run.first, run.sealed.size(), true, run.total);
    QByteArray out;
    out.reserve(run.sealed.size());
    for (const auto &c : chunks) {
        if (c.end < 0)
            return std::nullopt;
        const auto plain = openChunk(run.fileKey, run.noncePrefix, run.blobId, c.index, c.last,
                                     run.sealed.mid(c.start, c.end - c.start));
        if (!plain)
            return std::nullopt;
        out += *plain;
    }
    return out;
}

// The three derivations share the seed and differ in their label, so each label must stay distinct
// and unchanged. This one keeps 16 bytes, which makes 32 hex digits.
QString FileSeal::filesRoom(const QString &seed) {
    return NetCrypto::hex(NetCrypto::derive(NetCrypto::unhex(seed), QStringLiteral("files room")).left(16));
}

QByteArray FileSeal::filesKey(const QString &seed) {
    return NetCrypto::derive(NetCrypto::unhex(seed), QStringLiteral("files key"));
}

QString FileSeal::filesToken(const QString &seed) {
    return NetCrypto::hex(NetCrypto::derive(NetCrypto::unhex(seed), QStringLiteral("files token")));
}

} // namespace stelvane::crypto
