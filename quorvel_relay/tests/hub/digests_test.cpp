#include "quorvel_relay/sha1.h"
#include "quorvel_relay/sha256.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

namespace quorvel::relay {
namespace {

QByteArray opensslDigest(const EVP_MD *md, const QByteArray &data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.constData(), size_t(data.size()), out, &len, md, nullptr);
    return QByteArray(reinterpret_cast<char *>(out), int(len));
}

TEST(Digests, PublishedExamples)
{
    const QByteArray abc = "abc";
    const QByteArray twoBlock = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(sha256::hexOf(sha256::sha256(abc)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256::hexOf(sha256::sha256(twoBlock)), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sha256::hexOf(sha256::sha256(QByteArray())), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha1::sha1(abc).toHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1::sha1(twoBlock).toHex(), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(sha1::sha1(QByteArray()).toHex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Digests, BlockEdgesMatchOpenSsl)
{
    for (int n : {1, 55, 56, 63, 64, 65, 119, 120, 128, 1000}) {
        QByteArray data(n, '\0');
        for (int i = 0; i < n; ++i)
            data[i] = char(i * 7 + 3);
        EXPECT_EQ(sha256::sha256(data), opensslDigest(EVP_sha256(), data)) << n;
        EXPECT_EQ(sha1::sha1(data), opensslDigest(EVP_sha1(), data)) << n;
    }
}

TEST(Digests, SequenceValuesTakenModulo256AndHexForm)
{
    EXPECT_EQ(sha256::sha256(std::vector<int>{97 + 256, 98 - 256, 99}), sha256::sha256(QByteArray("abc")));
    EXPECT_EQ(sha256::hexOf(QByteArray::fromHex("000fff")), "000fff");
}

} // namespace
} // namespace quorvel::relay
