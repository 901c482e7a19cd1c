/*
 * Signs approvals, revocations and retirements with a fixed key and clock, then checks them twice:
 * with Review's own verify functions and with the openssl command line program. The second check
 * is independent, so an error shared by signing and verifying would still show. Copies with one
 * field changed show which fields the signature covers, and the key tests show how the trusted and
 * retired lists decide. The openssl program must be on the path.
 */
#include "stelvane_plugin_kit/review.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace stelvane::plugin_kit;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetKeys;

namespace {

// Writes one number as a DER INTEGER. These are signed and as short as possible, so needless
// leading zeros go and one is put back when the top bit is set: 00 00 7f becomes 7f, while 80
// becomes 00 80. The input must hold at least one byte.
QByteArray derInteger(QByteArray v)
{
    while (v.size() > 1 && v[0] == 0 && !(quint8(v[1]) & 0x80))
        v.remove(0, 1);
    if (quint8(v[0]) & 0x80)
        v.prepend('\0');
    return QByteArray(1, 0x02) + char(v.size()) + v;
}

// openssl's own view of a record: the compressed key as SubjectPublicKeyInfo,
// the r‖s signature as DER, and `openssl dgst -sha256 -verify` over the words.
bool opensslVerifies(const QString &keyB64, const QString &words, const QString &sigB64)
{
    QTemporaryDir dir;
    const QByteArray spki = QByteArray::fromHex("3039301306072a8648ce3d020106082a8648ce3d030107032200")
                            + QByteArray::fromBase64(keyB64.toLatin1());
    // The raw signature is two 32-byte numbers side by side, r first.
    const QByteArray rs = QByteArray::fromBase64(sigB64.toLatin1());
    const QByteArray body = derInteger(rs.left(32)) + derInteger(rs.mid(32));
    // One length byte is enough: each number takes at most 2 + 33 bytes, so the body is at most
    // 70, below the 128 at which DER needs a longer form.
    const QByteArray der = QByteArray(1, 0x30) + char(body.size()) + body;
    // The QFile closes when the lambda returns, so the bytes are written out before openssl opens
    // the file.
    auto put = [&](const char *name, const QByteArray &b) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(b);
    };
    put("key.der", spki);
    put("sig.der", der);
    put("words", words.toUtf8());
    QProcess p;
    p.start("openssl", {"dgst", "-sha256", "-keyform", "DER", "-verify", dir.filePath("key.der"), "-signature",
                        dir.filePath("sig.der"), dir.filePath("words")});
    p.waitForFinished(20000);
    // openssl reports a signature that doesn't match through a non-zero exit code.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A 32-byte scalar of value 7, so that each run signs with the same key pair.
NetKeys reviewerKeys() { return NetKeys::fromScalar(QByteArray(31, 0) + char(7)); }
// Passed to the signing functions as their clock, which makes a record's time known in advance.
qint64 fixedNow() { return 1767225600123; }

} // namespace

TEST(ReviewWords, ExactTexts) {
    // These words are the signed bytes. Changing a line break or the order of fields would make
    // signatures already given fail to verify.
    EXPECT_EQ(Review::approvalWords("bills", "1.2.3", "ab").toStdString(), "quorvel-market approve v1\nbills\n1.2.3\nab");
    EXPECT_EQ(Review::revocationWords("bills", "ab", 5, "bad").toStdString(),
              "quorvel-market revoke v1\nbills\nab\n5\nbad");
    EXPECT_EQ(Review::retirementWords("K=").toStdString(), "quorvel-market retire v1\nK=");
}

TEST(ReviewSignatures, RecordsVerifyWithOpensslAndAChangedFieldFails) {
    KeysSigner signer(reviewerKeys());
    const QString trustedKey = QString::fromLatin1(signer.publicKey().toBase64());
    const QStringList trusted = {trustedKey};
    const QString sha(64, 'a');

    auto approving = Review::signApproval(&signer, "bills", sha, "1.2.3", fixedNow);
    const PackApproval a = stelvane::testing::waitFor(std::move(approving));
    // A compressed key of 33 bytes is 44 characters in Base64.
    EXPECT_EQ(a.key.size(), 44);
    EXPECT_TRUE(opensslVerifies(a.key, Review::approvalWords("bills", "1.2.3", sha), a.sig));
    // Version and hash swapped are other words.
    EXPECT_FALSE(opensslVerifies(a.key, Review::approvalWords("bills", sha, "1.2.3"), a.sig));
    EXPECT_TRUE(Review::verifyApproval(a, "bills", {}, sha, "1.2.3", trusted));
    EXPECT_FALSE(Review::verifyApproval(a, "bills", {trustedKey}, sha, "1.2.3", trusted)); // retired
    EXPECT_FALSE(Review::verifyApproval(a, "bills", {}, sha, "1.2.3", Review::builtInKeys())); // untrusted
    EXPECT_FALSE(Review::verifyApproval(a, "bills", {}, sha, "1.2.4", trusted));
    PackApproval changed = a;
    // The record and the question both say "billz", so they agree with each other. The signature
    // fails because it was made over "bills".
    changed.plugin = "billz";
    EXPECT_FALSE(Review::verifyApproval(changed, "billz", {}, sha, "1.2.3", trusted));
    changed = a;
    changed.at += 1; // not signed
    // An approval's time is not among its words, so it can change without breaking the signature
    // and must not be relied on.
    EXPECT_TRUE(Review::verifyApproval(changed, "bills", {}, sha, "1.2.3", trusted));
    changed.sig = "not base64!";
    EXPECT_FALSE(Review::verifyApproval(changed, "bills", {}, sha, "1.2.3", trusted));

    auto revoking = Review::signRevocation(&signer, "bills", sha, "Took codes", fixedNow);
    const PackRevocation r = stelvane::testing::waitFor(std::move(revoking));
    EXPECT_EQ(r.at, fixedNow());
    EXPECT_TRUE(opensslVerifies(r.key, Review::revocationWords("bills", sha, r.at, "Took codes"), r.sig));
    EXPECT_TRUE(Review::verifyRevocation(r, trusted));
    PackRevocation later = r;
    // Unlike an approval's, a revocation's time is part of the signed words, so one millisecond
    // more breaks it.
    later.at += 1; // signed
    EXPECT_FALSE(Review::verifyRevocation(later, trusted));
    later = r;
    later.why = QString(201, 'a');
    EXPECT_FALSE(Review::verifyRevocation(later, trusted));
    // An empty trusted list trusts no key, however good the signature.
    EXPECT_FALSE(Review::verifyRevocation(r, {}));

    auto retiring = Review::signRetirement(&signer, fixedNow);
    const PackRetirement t = stelvane::testing::waitFor(std::move(retiring));
    // A retirement's words hold just the key, which thereby signs its own retirement.
    EXPECT_TRUE(opensslVerifies(t.key, Review::retirementWords(t.key), t.sig));
    EXPECT_TRUE(Review::verifyRetirement(t, trusted));
}

TEST(ReviewSignatures, TrustedKeyTest) {
    const QByteArray builtIn = QByteArray::fromBase64(Review::builtInKeys().front().toLatin1());
    EXPECT_EQ(builtIn.size(), 33);
    EXPECT_TRUE(Review::isReviewKey(builtIn, {}));
    // Retirement outweighs being built in: the same key is refused once it is on the retired list.
    EXPECT_FALSE(Review::isReviewKey(builtIn, {Review::builtInKeys().front()}));
    EXPECT_FALSE(Review::isReviewKey(reviewerKeys().publicKey(), {}));
}
