/*
 * Checks an incremental SHA-256 by hashing each message twice on one shared stream, first in a
 * single call and then in pieces, so that anything left over from one digest would spoil the next.
 */
#include "stelvane_crypto/sha256_stream.h"

#include <gtest/gtest.h>

namespace stelvane::crypto {
namespace {

// Published answers, fed whole, byte by byte and in uneven pieces; the
// stream starts over after each digest.
TEST(Sha256Stream, KnownAnswersInAnyPieces)
{
    struct Case {
        QByteArray message;
        const char *hex;
    };
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    Sha256Stream stream;
    for (const auto &c : cases) {
        stream.add(c.message);
        EXPECT_EQ(stream.length(), std::uint64_t(c.message.size()));
        EXPECT_EQ(stream.finish().toHex(), QByteArray(c.hex));
        // The pieces run 1, 4, 13, 40 and so on, wrapping at 65521; the + 1 keeps the step above
        // zero, so the loop ends. min cuts the last piece to what is left: abc goes in as 1 and 2
        // bytes. The empty message adds nothing at all.
        for (qsizetype at = 0, step = 1; at < c.message.size(); at += step, step = step * 3 % 65521 + 1)
            stream.add(QByteArrayView(c.message).sliced(at, std::min(step, c.message.size() - at)));
        EXPECT_EQ(stream.finish().toHex(), QByteArray(c.hex));
        EXPECT_EQ(stream.length(), 0u);
    }
}

} // namespace
} // namespace stelvane::crypto
