// Published test vectors the wallet's primitives must reproduce.

#include "quorvel_messaging/quintar/eip712.h"
#include "quorvel_messaging/wallet/eth_tx.h"
#include "quorvel_messaging/wallet/wc/curve25519.h"
#include "quorvel_messaging/wallet/wc/wc_crypto.h"

#include "stelvane_crypto/account_crypto.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorvel::wallet {
namespace {

// Turns a vector's hex text into bytes, so that keys and nonces can be written as they are
// published.
QByteArray vecHex(const char *hex) { return QByteArray::fromHex(hex); }

TEST(WalletVectors, ReproducesThePublishedVectors) {
    // The empty list encodes as c0. The set of three nests it as c0, c1c0 and c3c0c1c0, which are
    // 1 + 2 + 4 = 7 bytes, so the outer prefix is c0 + 7 = c7.
    const RlpItem e = RlpItem::list();
    const QByteArray ladies = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
                              "future, sunscreen would be it.";
    // Each vector holds a function instead of a finished value, so the primitive runs inside the
    // checking loop, where a mismatch is reported under the vector's name.
    const struct {
        const char *name;
        std::function<QByteArray()> make;
        // Must be lower-case hex, since it is compared as text with the output of toHex().
        const char *want;
    } vectors[] = {
        {"RLP dog", [] { return eth_tx::rlp("dog"); }, "83646f67"},
        {"RLP [cat, dog]", [] { return eth_tx::rlp(RlpItem::list({"cat", "dog"})); }, "c88363617483646f67"},
        {"RLP set of three",
         [&] { return eth_tx::rlp(RlpItem::list({e, RlpItem::list({e}), RlpItem::list({e, RlpItem::list({e})})})); },
         "c7c0c1c0c3c0c1c0"},
        {"balanceOf selector",
         [] { return stelvane::crypto::AccountCrypto::keccak("balanceOf(address)").left(4); }, "70a08231"},
        {"transfer selector",
         [] { return stelvane::crypto::AccountCrypto::keccak("transfer(address,uint256)").left(4); }, "a9059cbb"},
        {"EIP-712 Mail domain separator",
         [] {
             // The arguments are the chain id, the name, the verifying contract and the version,
             // which is not the order of the fields in an EIP-712 domain.
             return quintar::Eip712::domainSeparator(1, QStringLiteral("Ether Mail"),
                                                     QStringLiteral("0xCcCCccccCCCCcCCCCCCcCcCccCcCCCcCcccccccC"),
                                                     QStringLiteral("1"));
         },
         "f2cee375fa42b42143804025fc449deafd50cc031ca257e0b194a650a912090f"},
        {"RFC 8032 test 1 public key",
         [] { return Ed25519::publicKey(vecHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60")); },
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"},
        {"RFC 8032 test 1 signature",
         [] { return Ed25519::sign(vecHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"), {}); },
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"RFC 7748 6.1 Alice public",
         [] { return X25519::publicKey(vecHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a")); },
         "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"},
        {"RFC 7748 6.1 Bob public",
         [] { return X25519::publicKey(vecHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb")); },
         "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"},
        {"RFC 7748 6.1 shared secret",
         [] {
             // Alice's private key is multiplied by Bob's public key, the same value expected two
             // entries above. Bob's private key with Alice's public key would give the same
             // secret.
             return X25519::multiply(vecHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"),
                                     vecHex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
         },
         "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
        {"RFC 8439 2.8.2",
         [&] {
             // `true` seals, and the result is the ciphertext with the 16-byte tag appended, which
             // is why the expected text ends in 16 bytes of its own. The result is an optional,
             // dereferenced here because sealing is expected to succeed.
             return *WcCrypto::chacha(true, vecHex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f"),
                                      vecHex("070000004041424344454647"), ladies, vecHex("50515253c0c1c2c3c4c5c6c7"));
         },
         "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e060b"
         "2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d26586ce"
         "c64b6116"
         "1ae10b594f09e26a7e902ecbd0600691"},
        {"RFC 5869 test 3", [] { return WcCrypto::hkdf(QByteArray(22, '\x0b'), {}, {}, 42); },
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    // A failed vector doesn't stop the loop, so one run shows each one that differs.
    for (const auto &v : vectors)
        EXPECT_EQ(v.make().toHex(), QByteArray(v.want)) << v.name;
    // Opening reverses the RFC 8439 sealing; a changed tag does not open.
    const QByteArray key = vecHex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    // Opening needs the same key, nonce and additional data as sealing, so all three are kept in
    // variables and passed to both calls.
    const QByteArray nonce = vecHex("070000004041424344454647");
    const QByteArray aad = vecHex("50515253c0c1c2c3c4c5c6c7");
    QByteArray sealed = *WcCrypto::chacha(true, key, nonce, ladies, aad);
    EXPECT_EQ(WcCrypto::chacha(false, key, nonce, sealed, aad), ladies);
    // The last byte belongs to the tag, so flipping its lowest bit leaves the ciphertext itself
    // intact.
    sealed[sealed.size() - 1] = char(sealed[sealed.size() - 1] ^ 1);
    // A tag that doesn't match gives an empty optional, so no decrypted text reaches the caller.
    EXPECT_FALSE(WcCrypto::chacha(false, key, nonce, sealed, aad));
}

} // namespace
} // namespace quorvel::wallet
