#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace stelvane::crypto {

// A run of whole plaintext pieces of one file, to be sealed on any worker.
struct SealRun {
    QByteArray fileKey;     // 32 bytes
    QByteArray noncePrefix; // 8 bytes
    QString blobId;         // hex
    qint64 total = 0;       // plaintext length of the file
    qint64 first = 0;       // index of the run's first piece
    QByteArray plain;
    qint64 pieceSize = 262144;
};

// A run of sealed pieces of one file, as it came from the file service.
struct OpenRun {
    QByteArray fileKey;
    QByteArray noncePrefix;
    QString blobId;
    qint64 total = 0;
    qint64 first = 0;
    QByteArray sealed;
    qint64 pieceSize = 262144;
};

// One piece within a run's bytes; end is exclusive, -1 when the run stops
// inside this piece (sealed bytes only).
struct RunChunk {
    qint64 index = 0;
    qint64 start = 0;
    qint64 end = 0;
    bool last = false;
};

// Files of a files space, sealed piece by piece: each 256 KiB piece under
// the file key with a nonce and extra data that fix its place in the file
// and whether it ends the file.
class FileSeal {
public:
    static constexpr qint64 kPieceSize = 262144;
    static constexpr qint64 kTag = 16;

    static QByteArray sealRun(const SealRun &run);
    static std::optional<QByteArray> openRun(const OpenRun &run);
    static std::optional<QByteArray> openChunk(const QByteArray &key, const QByteArray &prefix, const QString &blobId,
                                               qint64 index, bool last, const QByteArray &sealedPiece);
    // Cuts a run; plaintext that stops inside a piece throws
    // CryptoArgumentError "chunk <b> is short".
    static std::vector<RunChunk> runChunks(qint64 pieceSize, qint64 first, qint64 available, bool sealed,
                                           qint64 total);

    // What a file's record may say: a total from 0 to 2^48 bytes, a piece
    // size from 1 byte to 64 MiB, and no more pieces than the 32-bit index
    // of the nonce can number. openRun gives none and sealRun raises
    // CryptoArgumentError "file record" for anything else.
    static constexpr qint64 kMaxTotal = qint64(1) << 48;
    static constexpr qint64 kMaxPieceSize = qint64(1) << 26;
    static bool validRecord(qint64 total, qint64 pieceSize);

    static qint64 pieceCount(qint64 total, qint64 pieceSize = kPieceSize);
    static qint64 plainLength(qint64 index, qint64 total, qint64 pieceSize = kPieceSize);
    static qint64 sealedOffset(qint64 index, qint64 pieceSize = kPieceSize);
    static qint64 sealedSize(qint64 total);

    // Derivations of a files space from its 64-hex-digit seed.
    static QString filesRoom(const QString &seed);
    static QByteArray filesKey(const QString &seed);
    static QString filesToken(const QString &seed);

    static QByteArray nonce(const QByteArray &prefix, qint64 index);
    static QByteArray aad(const QString &blobId, qint64 index, bool last);
};

} // namespace stelvane::crypto
