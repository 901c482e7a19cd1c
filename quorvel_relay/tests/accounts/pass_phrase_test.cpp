/*
 * Checks the pass phrase from the derived key to the record of accounts that gave it. Phrase and
 * salt make a key, and the key makes a proof over the challenge and the account, which check
 * judges without recording the outcome. wasWrong and wasRight change the state: wrong tries count
 * per place and in total, and right ones make an account known. The waits that follow from the
 * counts are tested by moving FakeClock.
 */
#include "quorvel_relay/accounts/pass_phrase.h"

#include "stelvane_base/clock.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QTemporaryDir>

namespace quorvel::relay {
namespace {

using stelvane::Json;
using Verdict = PassPhrase::Verdict;

const QString kAccount = QStringLiteral("00112233445566778899aabbccddeeff");
const QString kSalt = QStringLiteral("ffeeddccbbaa99887766554433221100");

QByteArray challenge() { return QByteArray(32, '\x42'); }

TEST(PassPhraseTest, DerivationAndProofMatchIndependentCode)
{
    // The first key is shorter than SHA-256's 64-byte block; the second, at 131 bytes, is longer
    // and has to be hashed before use.
    EXPECT_EQ(handles::hmacSha256(QByteArray(20, '\x0b'), "Hi There").toHex(),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(handles::hmacSha256(QByteArray(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")
                  .toHex(),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    // With one round the result is a single HMAC, so the case with 4096 rounds is the one that
    // tests the chaining.
    EXPECT_EQ(PassPhrase::pbkdf2Sha256("password", "salt", 1).toHex(),
              "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    EXPECT_EQ(PassPhrase::pbkdf2Sha256("password", "salt", 4096).toHex(),
              "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");

    const QByteArray phrase = QStringLiteral("grüne Wiese").toUtf8();
    // The salt is a text prefix followed by the hex digits of kSalt as text, not the bytes they
    // stand for. The prefix and the 20000 rounds have to agree with passKeyOf, or older proofs
    // stop matching.
    const QByteArray salt = "quorvel-hub pass v2 " + kSalt.toUtf8();
    unsigned char out[32];
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(phrase.constData(), int(phrase.size()),
                                reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), 20000,
                                EVP_sha256(), 32, out),
              1);
    const QByteArray key = PassPhrase::passKeyOf(QStringLiteral("grüne Wiese"), kSalt);
    EXPECT_EQ(key, QByteArray(reinterpret_cast<const char *>(out), 32));
    // Unlike the salt, the account goes in as its 16 raw bytes, after the prefix and the 32 bytes
    // of the challenge.
    const QByteArray message = "quorvel-hub pass v2 " + challenge() + QByteArray::fromHex(kAccount.toLatin1());
    unsigned char mac[32];
    unsigned int macLength = 0;
    ASSERT_TRUE(HMAC(EVP_sha256(), key.constData(), int(key.size()),
                     reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()), mac,
                     &macLength));
    EXPECT_EQ(PassPhrase::passProof(key, challenge(), kAccount), QByteArray(reinterpret_cast<const char *>(mac), 32));
}

TEST(PassPhraseTest, ChecksTheProofExactly)
{
    stelvane::FakeClock clock;
    PassPhrase pass(QStringLiteral("open sesame"), kSalt, std::nullopt);
    const std::string right = pass.passProof(pass.passKey(), challenge(), kAccount).toHex().toStdString();
    std::string upper = right;
    for (char &c : upper)
        c = char(std::toupper(c));
    std::string flipped = right;
    // Index 63 is the last of the 64 hex digits. The choice makes sure the digit really changes: 0
    // becomes 1 and any other becomes 0.
    flipped[63] = flipped[63] == '0' ? '1' : '0';

    struct Case {
        const char *name;
        std::optional<Json> value;
        Verdict verdict;
    } cases[] = {
        {"missing", std::nullopt, Verdict::needed},
        {"right", Json(right), Verdict::right},
        {"upper case", Json(upper), Verdict::wrong},
        {"last digit off", Json(flipped), Verdict::wrong},
        {"short", Json(right.substr(0, 62)), Verdict::wrong},
        {"a number", Json(5), Verdict::wrong},
    };
    for (const Case &c : cases) {
        // A null pointer means the hello had no such member, which gives needed, while a value of
        // the wrong type or length gives wrong.
        const Json *v = c.value ? &*c.value : nullptr;
        // A place of its own keeps the tries of one case from affecting the next.
        EXPECT_EQ(pass.check(QStringLiteral("place %1").arg(c.name), kAccount, v, challenge(), {}).verdict,
                  c.verdict)
            << c.name;
    }
    // The check alone records nothing: the caller does once the signature verifies.
    EXPECT_FALSE(pass.passed(kAccount));
}

TEST(PassPhraseTest, WrongTriesBackOffPerPlaceAndAreForgiven)
{
    stelvane::FakeClock clock;
    PassPhrase pass(QStringLiteral("p"), kSalt, std::nullopt);
    const QString place = QStringLiteral("10.0.0.1");
    // The checked values fit a wait that starts at 60000 ms with the fifth try and doubles: 120000
    // at the sixth, and 3840000 at the eleventh, cut to the hour's 3600000.
    EXPECT_EQ(PassPhrase::waitAfter(4), 0);
    EXPECT_EQ(PassPhrase::waitAfter(6), 120000);
    EXPECT_EQ(PassPhrase::waitAfter(11), 3600000);
    EXPECT_EQ(PassPhrase::waitAfter(40), 3600000);

    for (int i = 0; i < 4; ++i)
        pass.wasWrong(place);
    // No hold is an empty result here, whereas waitAfter gives 0.
    EXPECT_FALSE(pass.wait(place, kAccount, {}));
    pass.wasWrong(place);
    EXPECT_EQ(pass.wait(place, kAccount, {}), 60000);
    const Json wrong = "0000000000000000000000000000000000000000000000000000000000000000";
    // The hold is looked at before the proof, so this wrong proof gets busy and not wrong.
    const auto busy = pass.check(place, kAccount, &wrong, challenge(), {});
    EXPECT_EQ(busy.verdict, Verdict::busy);
    // The answer counts in seconds: 60000 ms becomes 60.
    EXPECT_EQ(PassPhrase::refusal(busy),
              (Json{{"ok", false}, {"err", "Too many wrong pass phrases lately. Try again in a while."},
                    {"pass", "busy"}, {"wait", 60}}));
    // After 59001 of 60000 ms, 999 are left, and at exactly 60000 the hold is over.
    clock.advance(59001);
    EXPECT_EQ(pass.wait(place, kAccount, {}), 999);
    clock.advance(999);
    EXPECT_FALSE(pass.wait(place, kAccount, {}));
    pass.wasWrong(place); // the sixth
    EXPECT_EQ(pass.wait(place, kAccount, {}), 120000);

    // An hour after its wait ended the place starts from zero.
    clock.advance(120000 + 3600000);
    EXPECT_FALSE(pass.wait(place, kAccount, {}));
    // Four tries are free again. Had the earlier six still counted, the first of these would be
    // the seventh and would hold the place.
    for (int i = 0; i < 4; ++i)
        pass.wasWrong(place);
    EXPECT_FALSE(pass.wait(place, kAccount, {}));
}

TEST(PassPhraseTest, ManyWrongTriesHoldEveryoneButKnownAccountsTillTheHourEnds)
{
    stelvane::FakeClock clock;
    PassPhrase pass(QStringLiteral("p"), kSalt, std::nullopt);
    pass.wasRight(kAccount);
    for (int i = 0; i < 200; ++i)
        pass.wasWrong(QStringLiteral("10.1.%1.%2").arg(i / 256).arg(i % 256));
    clock.advance(600000);
    const QString fresh = QStringLiteral("192.168.5.5");
    const QString other = QStringLiteral("ffffffffffffffffffffffffffffffff");
    // 600000 of the hour's 3600000 ms have passed, which leaves 3000000. Being known is not enough
    // to get by: the callback has to return true as well, so kAccount waits like a stranger when
    // it returns false.
    EXPECT_EQ(pass.wait(fresh, other, [] { return true; }), 3000000);
    EXPECT_EQ(pass.wait(fresh, kAccount, [] { return false; }), 3000000);
    EXPECT_FALSE(pass.wait(fresh, kAccount, [] { return true; }));
    clock.advance(3000000);
    EXPECT_FALSE(pass.wait(fresh, other, {}));
}

TEST(PassPhraseTest, RecordsSurviveUnderTheSamePhraseOnly)
{
    stelvane::FakeClock clock;
    QTemporaryDir dir;
    const QString other = QStringLiteral("ffffffffffffffffffffffffffffffff");
    {
        PassPhrase pass(QStringLiteral("p"), kSalt, dir.path());
        pass.load();
        pass.wasRight(kAccount);
        pass.wasRight(other);
        pass.wasRight(kAccount); // already known: no second line
        EXPECT_EQ(pass.passedCount(), 2);
        pass.flushNow();
    }
    {
        // The first object is gone by now, so what this one knows it has read from the folder.
        PassPhrase again(QStringLiteral("p"), kSalt, dir.path());
        again.load();
        EXPECT_TRUE(again.passed(kAccount));
        EXPECT_TRUE(again.passed(other));
    }
    // The folder and salt are the same, but records made under another phrase do not count.
    PassPhrase changed(QStringLiteral("q"), kSalt, dir.path());
    changed.load();
    EXPECT_EQ(changed.passedCount(), 0);
}

TEST(PassPhraseTest, AnEmptyPhraseAsksNothing)
{
    QTemporaryDir dir;
    // An empty phrase turns the feature off: no log exists even with a folder given, and the hello
    // stays as it was.
    PassPhrase none(QString(), kSalt, dir.path());
    EXPECT_FALSE(none.asks());
    EXPECT_EQ(none.log(), nullptr);
    Json hello = Json::object();
    none.addToHello(hello);
    EXPECT_TRUE(hello.empty());
    // With a phrase the hello also carries the salt, which passKeyOf needs along with the phrase.
    PassPhrase some(QStringLiteral("x"), kSalt, std::nullopt);
    some.addToHello(hello);
    EXPECT_EQ(hello, (Json{{"pass", true}, {"salt", kSalt.toStdString()}}));
}

} // namespace
} // namespace quorvel::relay
