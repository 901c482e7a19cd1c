// A sealed file damaged at its start is no file from before sealing: it is
// told apart by more than its first bytes, kept aside and said. A state
// write that fails keeps the state until it can be written.

#include "store_fixture.h"

#include "quorvel_messaging/standalone/standalone_calls.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"

#include <QSignalSpy>

namespace quorvel {
namespace {

using stelvane::testing::waitFor;
using testing::StoreFolder;

const QString kDamageLabel = QStringLiteral("secret-776f726473.key");
const QByteArray kDamageHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The first n bytes of bytes given other values.
QByteArray headChanged(QByteArray bytes, const QByteArray &head) {
    bytes.replace(0, int(head.size()), head);
    return bytes;
}

TEST(SecretSealDamage, PlainIsTextAndEverythingElseWithoutTheHeadIsDamaged) {
    KeySeal seal(QByteArray(32, 'a'));
    const QByteArray sealed = seal.seal("the value", kDamageLabel);
    QByteArray body = sealed;
    body[20] = char(body.at(20) ^ 0x10);
    struct Case {
        const char *what;
        QByteArray bytes;
        Unsealed kind;
        bool damaged;
        QByteArray text;
    };
    const Case cases[] = {
        {"plain words", "plain words\n", Unsealed::Plain, false, "plain words\n"},
        {"plain key", kDamageHex + "\r\n", Unsealed::Plain, false, kDamageHex + "\r\n"},
        {"plain UTF-8", "caf\xc3\xa9\tnoir", Unsealed::Plain, false, "caf\xc3\xa9\tnoir"},
        {"empty", "", Unsealed::Plain, false, ""},
        {"whole", sealed, Unsealed::Opened, false, "the value"},
        {"head zeroed", headChanged(sealed, QByteArray(4, '\0')), Unsealed::Opened, true, "the value"},
        {"head as letters", headChanged(sealed, "abcd"), Unsealed::Opened, true, "the value"},
        {"head and version", headChanged(sealed, "abcde"), Unsealed::Opened, true, "the value"},
        {"head and nonce", headChanged(sealed, QByteArray(8, 'x')), Unsealed::Broken, true, ""},
        {"body flipped", body, Unsealed::Broken, false, ""},
        {"body flipped, head zeroed", headChanged(body, QByteArray(4, '\0')), Unsealed::Broken, true, ""},
        {"cut to 3 bytes", sealed.left(3), Unsealed::Broken, true, ""},
        {"cut after the head", sealed.left(20), Unsealed::Broken, false, ""},
        {"all zero", QByteArray(sealed.size(), '\0'), Unsealed::Broken, true, ""},
        {"a control character", "a\x01z", Unsealed::Broken, true, ""},
        {"not UTF-8", "\xff\xfe words", Unsealed::Broken, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const UnsealResult got = seal.unseal(c.bytes, kDamageLabel);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.damaged, c.damaged);
        EXPECT_EQ(got.text, c.text);
    }
}

// Every secret file and identity.key: damaged at the start it still reads
// its own value and is kept aside; damaged further in it reads as none and
// is set aside; neither is taken for a plain file.
TEST(StandaloneFilesDamage, DamagedSealedFilesAreSetAsideAndTold) {
    struct Case {
        const char *what;
        std::function<QByteArray(const QByteArray &sealed)> damage;
        bool valueStands;
    };
    const Case cases[] = {
        {"first 4 bytes zeroed", [](const QByteArray &s) { return headChanged(s, QByteArray(4, '\0')); }, true},
        {"first 4 bytes as text", [](const QByteArray &s) { return headChanged(s, "SVL0"); }, true},
        {"a byte flipped in the body",
         [](const QByteArray &s) {
             QByteArray d = s;
             d[d.size() - 3] = char(d.at(d.size() - 3) ^ 0x01);
             return d;
         },
         false},
        {"cut", [](const QByteArray &s) { return s.left(s.size() / 2); }, false},
        {"zero-filled", [](const QByteArray &s) { return QByteArray(s.size(), '\0'); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder f;
        auto files = f.files();
        waitFor(files->open());
        QStringList told;
        files->setTold([&](QString sentence) { told << sentence; });
        const QStringList names{QStringLiteral("words"), QStringLiteral("pin"), QStringLiteral("circle-keys")};
        for (const QString &n : names)
            files->writeSecret(n, n + QStringLiteral(" value"));
        files->writeIdentity(QString::fromLatin1(kDamageHex));
        QStringList damagedFiles{QStringLiteral("identity.key")};
        for (const QString &n : names)
            damagedFiles << StandaloneFiles::secretFileName(n);
        QHash<QString, QByteArray> before;
        for (const QString &file : damagedFiles) {
            before[file] = c.damage(f.read(file));
            f.write(file, before[file]);
        }
        stelvane::LogCapture log;

        for (const QString &n : names)
            EXPECT_EQ(files->readSecret(n), c.valueStands ? std::optional(n + QStringLiteral(" value")) : std::nullopt);
        EXPECT_EQ(files->readIdentity(), c.valueStands ? std::optional(QString::fromLatin1(kDamageHex)) : std::nullopt);

        for (const QString &file : damagedFiles) {
            SCOPED_TRACE(file.toStdString());
            const QStringList aside = f.entries(file + QStringLiteral(".bad-*"));
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(f.read(aside.first()), before[file]); // never changed, never deleted
            // A value that stands is sealed again in place; otherwise none is left.
            EXPECT_EQ(QFileInfo::exists(f.path(file)), c.valueStands);
            if (c.valueStands) {
                EXPECT_TRUE(SecretSeal::looksSealed(f.read(file)));
            }
        }
        EXPECT_EQ(told.size(), damagedFiles.size());
        for (const QString &sentence : told)
            EXPECT_TRUE(sentence.contains(QStringLiteral(".bad-"))) << sentence.toStdString();
        EXPECT_FALSE(log.contains(u"sealed the plain file"));
        // Read again: nothing more is set aside or told.
        for (const QString &n : names)
            files->readSecret(n);
        EXPECT_EQ(told.size(), damagedFiles.size());
    }
}

// A plain file from before sealing is still taken and sealed, nothing set aside.
TEST(StandaloneFilesDamage, APlainFileIsStillSealedOnFirstRead) {
    StoreFolder f;
    auto files = f.files();
    waitFor(files->open());
    QStringList told;
    files->setTold([&](QString sentence) { told << sentence; });
    f.write(kDamageLabel, "an old secret");
    f.write(QStringLiteral("identity.key"), kDamageHex + "\n");
    EXPECT_EQ(files->readSecret(QStringLiteral("words")), QStringLiteral("an old secret"));
    EXPECT_EQ(files->readIdentity(), QString::fromLatin1(kDamageHex));
    EXPECT_TRUE(SecretSeal::looksSealed(f.read(kDamageLabel)));
    EXPECT_TRUE(SecretSeal::looksSealed(f.read(QStringLiteral("identity.key"))));
    EXPECT_TRUE(f.entries(QStringLiteral("*.bad-*")).isEmpty());
    EXPECT_TRUE(told.isEmpty());
}

// What cannot be written stays in memory, is written again once the disk
// takes it, and is tried once more as the application quits.
TEST(StandaloneCallsUnsaved, AFailedStateWriteIsKeptAndWrittenOnceItCanBe) {
    stelvane::FileFaultScope faults;
    StoreFolder f;
    auto calls = StandaloneCalls::on(f.files());
    waitFor(calls->loadAgain());
    QSignalSpy trouble(calls.get(), &StandaloneCalls::writeTrouble);
    QSignalSpy back(calls.get(), &StandaloneCalls::writesBack);
    const auto setPref = [&](const char *key) {
        waitFor(calls->invokeMethod(QStringLiteral("setPref"),
                                    QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)},
                                                {QStringLiteral("value"), QStringLiteral("v")}}));
        waitFor(calls->writesFinished());
    };
    const auto onDisk = [&] { return f.read(QStringLiteral("standalone.json")); };
    setPref("before");

    stelvane::FileFaults::onlyPaths(QStringLiteral("standalone.json"));
    stelvane::FileFaults::failNth(stelvane::FileOp::Write, 1, true);
    setPref("friends_log");
    setPref("since_last");
    EXPECT_TRUE(calls->unwritten());
    EXPECT_EQ(trouble.size(), 1); // once, however many writes fail
    EXPECT_FALSE(onDisk().contains("friends_log"));
    EXPECT_FALSE(calls->retryWrites());

    // The disk takes writes again: the kept state goes out without another change.
    stelvane::FileFaults::clear();
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !calls->unwritten(); }, 15000));
    EXPECT_EQ(back.size(), 1);
    EXPECT_TRUE(onDisk().contains("friends_log"));
    EXPECT_TRUE(onDisk().contains("since_last"));

    // Quitting while it still fails says what is not saved; quitting once it
    // can be written writes it.
    stelvane::FileFaults::onlyPaths(QStringLiteral("standalone.json"));
    stelvane::FileFaults::failNth(stelvane::FileOp::Write, 1, true);
    setPref("at_quit");
    {
        stelvane::LogCapture log;
        calls->drainWrites();
        EXPECT_TRUE(log.contains(u"is not saved")) << log.lines().join(u'\n').toStdString();
    }
    stelvane::FileFaults::clear();
    calls->drainWrites();
    EXPECT_FALSE(calls->unwritten());
    EXPECT_TRUE(onDisk().contains("at_quit"));
}

} // namespace
} // namespace quorvel
