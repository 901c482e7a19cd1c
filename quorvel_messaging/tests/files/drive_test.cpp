/*
 * Pins down how an account's private file space is derived, recognised and opened. The same 32
 * account bytes must lead to the same channel wherever it is computed, and a channel counts as a
 * drive just when its own fields bear that out. The last test covers two neighbours: wording file
 * sizes and replacing a file's text.
 */
#include "quorvel_messaging/files/drive.h"
#include "quorvel_messaging/files/file_kinds.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/file_seal.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::crypto::FileSeal;
using stelvane::crypto::NetCrypto;

TEST(DriveOfAccount, SameOnEveryDeviceAndSignable) {
    const QByteArray account = NetCrypto::randomBytes(32);
    const FilesChannel a = Drive::channelOf(account);
    // The second call gets an array of its own with equal bytes, as another device would, so
    // nothing but the key's value may shape the channel.
    const FilesChannel b = Drive::channelOf(QByteArray(account));
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.ownerKey, b.ownerKey);
    EXPECT_EQ(FileSeal::filesRoom(a.seed), FileSeal::filesRoom(b.seed));
    EXPECT_EQ(FileSeal::filesToken(a.seed), FileSeal::filesToken(b.seed));
    // Fixes the derivation label. Changing it would give the same account another seed, and so
    // another room and token.
    EXPECT_EQ(a.seed, NetCrypto::hex(NetCrypto::derive(account, QStringLiteral("my files seed"))));
    EXPECT_EQ(a.name, QStringLiteral("My files"));
    const auto signer = Drive::signerOf(a);
    ASSERT_TRUE(signer);
    EXPECT_EQ(NetCrypto::hex(signer->publicKey()), a.ownerKey);
    EXPECT_NE(Drive::channelOf(NetCrypto::randomBytes(32)).seed, a.seed);
}

TEST(DriveOfAccount, OtherSpacesAreNoDriveAndAreJudgedOnce) {
    FilesChannel circle = Drive::channelOf(NetCrypto::randomBytes(32));
    // The seed and owner key still fit each other here, so the filled circle alone must rule the
    // drive out.
    circle.circle = QString(64, QLatin1Char('c'));
    EXPECT_FALSE(Drive::isDrive(circle));
    FilesChannel foreign = Drive::channelOf(NetCrypto::randomBytes(32));
    // An unrelated public key means the seed no longer leads to the stated owner, so there is no
    // signer to give.
    foreign.ownerKey = NetCrypto::hex(stelvane::crypto::NetKeys::generate().publicKey());
    // The counter runs across the whole process, so the test compares a difference. Two refusals
    // of one channel may add just 1, which means that a negative answer is remembered too.
    const int before = Drive::judged();
    EXPECT_FALSE(Drive::signerOf(foreign));
    EXPECT_FALSE(Drive::signerOf(foreign));
    EXPECT_EQ(Drive::judged(), before + 1);
    FilesChannel voice = Drive::channelOf(NetCrypto::randomBytes(32));
    voice.filesKind = false;
    EXPECT_FALSE(Drive::isDrive(voice));
}

TEST(DriveOfAccount, MineNeedsAnAccountKey) {
    EXPECT_FALSE(stelvane::testing::waitFor(Drive::mine({})));
    Drive::MineKey none = []() -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    EXPECT_FALSE(stelvane::testing::waitFor(Drive::mine(none)));
    const QByteArray key = NetCrypto::randomBytes(32);
    // A coroutine lambda reads its captures from the closure, so the closure has to live until the
    // wait is over.
    Drive::MineKey some = [key]() -> QCoro::Task<std::optional<QByteArray>> { co_return key; };
    EXPECT_EQ(stelvane::testing::waitFor(Drive::mine(some))->seed, Drive::seedOf(key));
}

TEST(DriveOfAccount, SizesInWordsAndPrivateWrites) {
    // The unit is chosen before rounding: 999999 stays in KB and rounds to 1000 KB. Below ten
    // million, MB keeps one decimal, so 9999999 shows 10.0 MB while 12345678 shows 12 MB.
    const std::vector<std::pair<qint64, const char *>> sizes{
        {0, "0 B"},          {999, "999 B"},         {1000, "1 KB"},          {1500, "2 KB"},
        {999999, "1000 KB"}, {1000000, "1.0 MB"},    {9999999, "10.0 MB"},    {12345678, "12 MB"},
        {1500000000, "1.5 GB"}, {2000000000, "2.0 GB"},
    };
    for (const auto &[bytes, words] : sizes)
        EXPECT_EQ(file_kinds::fileSize(bytes).toStdString(), words) << bytes;
    EXPECT_FALSE(file_kinds::readsHeic());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secret"));
    ASSERT_TRUE(PrivateFiles::writeSync(path, QStringLiteral("a long first text")));
    // The second text is shorter on purpose: without truncation the file would read "shortg first
    // text".
    ASSERT_TRUE(PrivateFiles::writeSync(path, QStringLiteral("short")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "short");
}

} // namespace
} // namespace quorvel
