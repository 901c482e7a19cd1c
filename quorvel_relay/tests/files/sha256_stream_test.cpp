/*
 * Compares the incremental SHA-256 hasher with OpenSSL, with known answers and with the sha256sum
 * program, over inputs cut in many ways. digestInPieces adds the slices of an input in order and
 * then closes the hasher, and the result must equal that of the one-call sha256::sha256. The
 * remaining tests cover the life of a hasher: its byte count, its errors once closed, and copies
 * made halfway.
 */
#include "quorvel_relay/sha256.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/evp.h>

namespace quorvel::relay {
namespace {

QByteArray opensslSha256OfStream(const QByteArray &data)
{
    // Has room for the longest digest OpenSSL makes; `len` comes back as 32 for SHA-256 and trims
    // the result.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.constData(), size_t(data.size()), out, &len, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<char *>(out), int(len));
}

// Gives the same bytes on every run: 7, 38, 69 and so on, wrapping at 256.
QByteArray streamSample(int n)
{
    QByteArray data(n, '\0');
    for (int i = 0; i < n; ++i)
        data[i] = char(i * 31 + 7);
    return data;
}

// `cuts` are offsets into the data, not sizes, and must ascend. For 129 bytes, {1, 2, 3} gives
// pieces of 1, 1, 1 and 126 bytes.
QByteArray digestInPieces(const QByteArray &data, const std::vector<int> &cuts)
{
    sha256::Sha256 hasher;
    int at = 0;
    for (int cut : cuts) {
        hasher.add(data.mid(at, cut - at));
        at = cut;
    }
    hasher.add(data.mid(at));
    return hasher.close();
}

TEST(Sha256Stream, EmptyAndEmptyAddsGiveTheEmptyDigest)
{
    sha256::Sha256 hasher;
    hasher.add(QByteArray());
    hasher.add(QByteArray());
    EXPECT_EQ(sha256::hexOf(hasher.close()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256Stream, AnySplitMatchesOpenSsl)
{
    struct Case {
        int size;
        std::vector<int> cuts;
    };
    // Sizes lie around the 64-byte block. Padding takes at least 9 bytes, so 55 bytes still fit in
    // one block while 56 need a second.
    const std::vector<Case> cases = {
        {3, {}},           {55, {}},          {56, {}},         {63, {}},
        {64, {63}},        {129, {64, 128}},  {129, {1, 2, 3}}, {1000, {7, 64, 65, 500}},
        {120, {56}},       {4096, {4095}},    {65536 * 3 + 5, {65536, 131072}},
    };
    for (const auto &c : cases) {
        const QByteArray data = streamSample(c.size);
        EXPECT_EQ(digestInPieces(data, c.cuts), opensslSha256OfStream(data)) << c.size;
        EXPECT_EQ(sha256::sha256(data), opensslSha256OfStream(data)) << c.size;
    }
    // One byte at a time.
    const QByteArray data = streamSample(200);
    sha256::Sha256 hasher;
    for (char ch : data)
        hasher.add(&ch, 1);
    EXPECT_EQ(hasher.close(), opensslSha256OfStream(data));
}

// Closing pads the message to whole blocks, and that padding must not show in length(): 55 bytes
// stay 55, not 64.
TEST(Sha256Stream, ClosingKeepsTheCountOfAddedBytes)
{
    for (int n : {0, 55, 56, 64}) {
        sha256::Sha256 hasher;
        hasher.add(streamSample(n));
        hasher.close();
        EXPECT_EQ(hasher.length(), std::uint64_t(n));
    }
}

TEST(Sha256Stream, UseAfterCloseThrowsClosed)
{
    sha256::Sha256 hasher;
    hasher.add(QByteArray("abc"));
    hasher.close();
    try {
        hasher.add(QByteArray("x"));
        // Reached only if add() did not throw.
        FAIL() << "add after close";
    } catch (const sha256::StateError &e) {
        EXPECT_STREQ(e.what(), "closed");
    }
    EXPECT_THROW(hasher.close(), sha256::StateError);
}

// Published answers, fed in uneven pieces.
TEST(Sha256Stream, KnownAnswersInPieces)
{
    struct Case {
        QByteArray message;
        const char *hex;
    };
    const std::vector<Case> cases = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sha256::hexOf(sha256::sha256(c.message)), QLatin1String(c.hex));
        // For "abc" the last cut is the end of the message, so the final add is empty.
        EXPECT_EQ(sha256::hexOf(digestInPieces(c.message, {1, 2, 3})), QLatin1String(c.hex));
        const int n = int(c.message.size());
        // For "abc" the cuts are 1, 2 and 2, which puts an empty piece in the middle.
        EXPECT_EQ(sha256::hexOf(digestInPieces(c.message, {n / 3, n / 3 + 1, n - 1})), QLatin1String(c.hex));
    }
}

// A file of a few blocks' worth, read in the pieces an upload arrives in,
// against the system's sha256sum.
TEST(Sha256Stream, FileInPiecesMatchesSha256sum)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray data(5 * 1048576 + 17, Qt::Uninitialized);
    // The fixed seed makes the same file on each run.
    QRandomGenerator gen(58);
    for (char &ch : data)
        ch = char(gen.generate());
    const QString path = dir.filePath(QStringLiteral("sample.bin"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
    // Closing flushes the buffered bytes before sha256sum opens the file.
    f.close();
    QProcess p;
    p.start(QStringLiteral("sha256sum"), {path});
    ASSERT_TRUE(p.waitForFinished(60000));
    // The program prints the digest, then spaces and the path; the part before the first space is
    // the digest.
    const QString expected = QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
    ASSERT_EQ(expected.size(), 64);

    sha256::Sha256 hasher;
    // Steps run 1, 8, 57, 400, 2801 and so on. The + 1 keeps a step from being zero, which would
    // loop forever, and std::min trims the last piece to what is left.
    for (qsizetype at = 0, step = 1; at < data.size(); at += step, step = step * 7 % 1048573 + 1)
        hasher.add(data.constData() + at, std::size_t(std::min(step, data.size() - at)));
    EXPECT_EQ(hasher.length(), std::uint64_t(data.size()));
    EXPECT_EQ(sha256::hexOf(hasher.close()), expected);
    EXPECT_EQ(sha256::hexOf(sha256::sha256(data)), expected);
}

// A copy goes on from where the original stood; each closes on its own.
TEST(Sha256Stream, CopyGoesOnApart)
{
    sha256::Sha256 a;
    a.add(QByteArray("ab"));
    // Taken while "ab" is still short of a block, so the copy must carry the pending bytes too.
    sha256::Sha256 b = a;
    a.add(QByteArray("c"));
    b.add(QByteArray("d"));
    EXPECT_EQ(a.close(), sha256::sha256(QByteArray("abc")));
    EXPECT_EQ(b.close(), sha256::sha256(QByteArray("abd")));
}

} // namespace
} // namespace quorvel::relay
