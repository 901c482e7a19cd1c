#include "quorvel_relay/sha256.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

namespace quorvel::relay {
namespace {

QByteArray opensslSha256OfStream(const QByteArray &data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.constData(), size_t(data.size()), out, &len, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<char *>(out), int(len));
}

QByteArray streamSample(int n)
{
    QByteArray data(n, '\0');
    for (int i = 0; i < n; ++i)
        data[i] = char(i * 31 + 7);
    return data;
}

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
        FAIL() << "add after close";
    } catch (const sha256::StateError &e) {
        EXPECT_STREQ(e.what(), "closed");
    }
    EXPECT_THROW(hasher.close(), sha256::StateError);
}

} // namespace
} // namespace quorvel::relay
