/*
 * These tests check that FileSeal cuts a file into pieces of P bytes, seals each with its own
 * 16-byte tag, and opens any run of whole pieces without the rest of the file. FileFixture holds
 * one key, prefix and blob and builds the SealRun and OpenRun records, so a test varies only the
 * total, the first piece index and the bytes. Sealed output from one run is then opened whole,
 * from the middle or after damage. Refusals take two forms: opening gives a false result, while
 * sealing throws CryptoArgumentError.
 */
#include "stelvane_crypto/file_seal.h"

#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <limits>

using namespace stelvane::crypto;

namespace {

constexpr qint64 P = FileSeal::kPieceSize;

// Bytes start 7, 138, 13 and repeat only after 256 steps, because 131 is odd. A shifted or cut
// result therefore does not compare equal to the expected slice.
QByteArray pattern(qint64 n) {
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        b[i] = char((i * 131 + 7) & 0xFF);
    return b;
}

struct FileFixture {
    QByteArray key = QByteArray(32, '\x11');
    QByteArray prefix = QByteArray(8, '\x22');
    QString blob = QStringLiteral("0a0b0c0d");

    // The end is clamped to the total, so a run may ask for a short last piece. With total 5 * P +
    // 1234, first 3 and pieces 3, the slice starts at 3 * P and is 2 * P + 1234 bytes long.
    SealRun sealRun(const QByteArray &whole, qint64 total, qint64 first, qint64 pieces) const {
        const qint64 start = first * P;
        const qint64 length = qMin(total, (first + pieces) * P) - start;
        return SealRun{key, prefix, blob, total, first, whole.mid(start, length), P};
    }
    // The sealed bytes go in unchecked, which lets the tampering cases pair them with a total or
    // index they were not sealed for.
    OpenRun openRun(const QByteArray &sealed, qint64 total, qint64 first) const {
        return OpenRun{key, prefix, blob, total, first, sealed, P};
    }
};

} // namespace

TEST(FileSeal, Sizes) {
    struct {
        // Sealed size is the total plus 16 for each piece: P + 1 bytes need two pieces, so P + 1 +
        // 32 = P + 33. A total of 0 still counts as one piece.
        qint64 total, sealed, pieces, lastLength;
    } cases[] = {{0, 16, 1, 0}, {1, 17, 1, 1}, {P, P + 16, 1, P}, {P + 1, P + 33, 2, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(FileSeal::sealedSize(c.total), c.sealed);
        EXPECT_EQ(FileSeal::pieceCount(c.total), c.pieces);
        EXPECT_EQ(FileSeal::plainLength(c.pieces - 1, c.total), c.lastLength);
    }
    EXPECT_EQ(FileSeal::sealedOffset(3), 3 * (P + 16));

    // One byte past a full piece makes a second chunk, and only that one is marked last.
    const auto chunks = FileSeal::runChunks(P, 0, P + 1, false, P + 1);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_FALSE(chunks[0].last);
    EXPECT_TRUE(chunks[1].last);
    EXPECT_EQ(chunks[1].end - chunks[1].start, 1);
}

TEST(FileSeal, RunsSealAlikeAndOpenFromTheMiddle) {
    const FileFixture f;
    const qint64 total = 5 * P + 1234;
    const QByteArray whole = pattern(total);
    const QByteArray oneRun = FileSeal::sealRun(f.sealRun(whole, total, 0, 6));
    EXPECT_EQ(oneRun.size(), FileSeal::sealedSize(total));

    // Each run is given the same total and its own first index, so a 2 + 1 + 3 split must give the
    // same bytes as one run. Anything that depended on run boundaries would show here.
    const QByteArray pieces = FileSeal::sealRun(f.sealRun(whole, total, 0, 2)) +
                              FileSeal::sealRun(f.sealRun(whole, total, 2, 1)) +
                              FileSeal::sealRun(f.sealRun(whole, total, 3, 3));
    EXPECT_EQ(pieces, oneRun);

    EXPECT_EQ(FileSeal::openRun(f.openRun(oneRun, total, 0)), whole);
    const QByteArray tail = oneRun.mid(FileSeal::sealedOffset(3));
    EXPECT_EQ(FileSeal::openRun(f.openRun(tail, total, 3)), whole.mid(3 * P));
    // No sealed bytes is a successful empty read, not a failure.
    EXPECT_EQ(FileSeal::openRun(f.openRun(QByteArray(), total, 2)), QByteArray());

    // An empty file is one empty piece, the bare tag.
    const QByteArray empty = FileSeal::sealRun(f.sealRun(QByteArray(), 0, 0, 1));
    EXPECT_EQ(empty.size(), 16);
    EXPECT_EQ(FileSeal::openRun(f.openRun(empty, 0, 0)), QByteArray());
}

TEST(FileSeal, TamperedRunsDoNotOpen) {
    const FileFixture f;
    const qint64 total = 2 * P;
    const QByteArray whole = pattern(total);
    const QByteArray sealed = FileSeal::sealRun(f.sealRun(whole, total, 0, 2));
    const QByteArray p0 = sealed.left(P + 16), p1 = sealed.mid(P + 16);
    // A three-piece file whose piece 1 was sealed with another piece after it. The second case
    // below cuts it there and presents piece 1 as the final one.
    const QByteArray sealed3 = FileSeal::sealRun(f.sealRun(pattern(2 * P + 5), 2 * P + 5, 0, 3));

    QByteArray flipped = sealed;
    // A single flipped bit inside piece 0 must fail the whole run, although piece 1 is intact.
    flipped[100] = char(flipped[100] ^ 1);
    struct {
        const char *name;
        OpenRun run;
    } cases[] = {
        {"swapped pieces", f.openRun(p1 + p0, total, 0)},
        {"last piece dropped, file told shorter", f.openRun(sealed3.left(2 * (P + 16)), 2 * P, 0)},
        {"piece 0 as a whole one-piece file", f.openRun(p0, P, 0)},
        {"piece 1 read at index 0", f.openRun(p1, total, 0)},
        {"ends 10 bytes into a piece", f.openRun(sealed.left(P + 16 + 10), total, 0)},
        {"changed byte", f.openRun(flipped, total, 0)},
        {"other blob", OpenRun{f.key, f.prefix, QStringLiteral("0a0b0c0e"), total, 0, sealed, P}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FileSeal::openRun(c.run));
    }
    // 15 bytes cannot even hold the 16-byte tag of an empty piece.
    EXPECT_FALSE(FileSeal::openChunk(f.key, f.prefix, f.blob, 0, false, QByteArray(15, 'x')));
}

TEST(FileSeal, ShortPlaintextRunRaises) {
    const FileFixture f;
    const qint64 total = 3 * P;
    // The run starts at piece 1 and fills it, then leaves piece 2 with 10 of its P bytes. The
    // error names chunk 2, so the index counts from the start of the file and not of the run.
    SealRun run{f.key, f.prefix, f.blob, total, 1, pattern(P + 10), P};
    try {
        FileSeal::sealRun(run);
        FAIL() << "a run ending inside a piece was sealed";
    } catch (const CryptoArgumentError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("chunk 2 is short"));
    }
}

TEST(FileSeal, RecordsNearTheIntegerLimitAreRefusedWithoutOverflow) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // The count is worked out without forming total + piece size.
    EXPECT_EQ(FileSeal::pieceCount(kMax, P), qint64(1) << 45);
    EXPECT_EQ(FileSeal::pieceCount(kMax, kMax), 1);
    EXPECT_EQ(FileSeal::pieceCount(kMax - 1, kMax), 1);
    // The size stops at the largest qint64, where adding 16 for each piece would wrap to a
    // negative number.
    EXPECT_EQ(FileSeal::sealedSize(kMax), kMax);

    const FileFixture f;
    const QByteArray sealed = FileSeal::sealRun(f.sealRun(pattern(P), P, 0, 1));
    struct Case {
        const char *name;
        qint64 total;
        qint64 pieceSize;
    };
    // Several rows sit one step past a limit: 2^32 + 1 bytes in one-byte pieces, for instance, is
    // one more than 2^32 pieces.
    const Case bad[] = {
        {"total at the limit", kMax, P},
        {"both at the limit", kMax, kMax},
        {"piece size at the limit", P, kMax},
        {"piece size past 64 MiB", P, (qint64(64) << 20) + 1},
        {"more pieces than the index numbers", (qint64(1) << 32) + 1, 1},
        {"total past 2^48", (qint64(1) << 48) + 1, P},
        {"negative total", -1, P},
        {"negative piece size", P, -P},
    };
    for (const Case &c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FileSeal::openRun(OpenRun{f.key, f.prefix, f.blob, c.total, 0, sealed, c.pieceSize}));
        EXPECT_THROW(FileSeal::sealRun(SealRun{f.key, f.prefix, f.blob, c.total, 0, pattern(P), c.pieceSize}),
                     CryptoArgumentError);
    }
    // The largest record taken still opens its first piece.
    const qint64 huge = qint64(1) << 48;
    const QByteArray first = FileSeal::sealRun(SealRun{f.key, f.prefix, f.blob, huge, 0, pattern(P), P});
    EXPECT_EQ(FileSeal::openRun(OpenRun{f.key, f.prefix, f.blob, huge, 0, first, P}), pattern(P));
}

TEST(FileSeal, SpaceDerivations) {
    const QString seed = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    const QByteArray raw = NetCrypto::unhex(seed);
    // The room is the first 16 bytes of a derived value, which gives the 32 hex digits checked
    // next.
    EXPECT_EQ(FileSeal::filesRoom(seed), NetCrypto::hex(NetCrypto::derive(raw, QStringLiteral("files room")).left(16)));
    EXPECT_EQ(FileSeal::filesRoom(seed).size(), 32);
    EXPECT_EQ(FileSeal::filesKey(seed), NetCrypto::derive(raw, QStringLiteral("files key")));
    EXPECT_EQ(FileSeal::filesToken(seed).size(), 64);
    // The token must not be the files key in hex, or whoever holds the token would hold the key
    // too.
    EXPECT_NE(FileSeal::filesToken(seed), NetCrypto::hex(FileSeal::filesKey(seed)));
}
