/*
 * Checks how an identity, named secrets and a state text are kept in a folder on disk, from the
 * seal upwards. The first tests seal and unseal bytes in memory, the next follow the key file as
 * it is made, moved and damaged, and the rest drive a whole store over a temporary folder. Store
 * tests put files straight into the folder, call the store, then look at both its answers and the
 * raw files. A seal binds the text to a label, which for stored files is the file's name, so a
 * file sealed by hand needs that same label. Environment variables and injected file faults act on
 * the whole process, so scope objects bound how long they last.
 */
#include "store_fixture.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/memory_scan.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/secret_bytes.h"

#include <QProcess>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <sys/stat.h>

namespace quorvel {
namespace {

using testing::StoreFolder;
using stelvane::testing::waitFor;

const QString kFilesHex64 = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Returns a store whose open has finished, since open gives a result that must be waited for. The
// fixture's folder is taken as it stands at the call, so a test that changes f.dir or plants files
// for open to find must do so first. Calling it twice on one fixture stands for a restart on the
// same folder.
std::shared_ptr<StandaloneFiles> opened(const StoreFolder &f) {
    auto files = f.files();
    waitFor(files->open());
    return files;
}

TEST(SecretSeal, OpensOnlyWithItsKeyAndLabel) {
    KeySeal seal(QByteArray(32, 'a'));
    const QByteArray sealed = seal.seal("words", QStringLiteral("secret-61.key"));
    EXPECT_FALSE(sealed.contains("words"));
    EXPECT_EQ(seal.unseal(sealed, QStringLiteral("secret-61.key")).text, QByteArray("words"));

    // The right key with another file's label fails too, so a sealed file renamed over another one
    // doesn't open as that one.
    EXPECT_EQ(seal.unseal(sealed, QStringLiteral("identity.key")).kind, Unsealed::Broken);
    EXPECT_EQ(KeySeal(QByteArray(32, 'b')).unseal(sealed, QStringLiteral("secret-61.key")).kind, Unsealed::Broken);
    QByteArray flipped = sealed;
    // Hits the encrypted text and not the 16-byte tag at the end. For "words" the sealed size is 5
    // + 12 + 5 + 16 = 38, so the changed byte is at 18, the second of the five text bytes that
    // start at 17.
    flipped[flipped.size() - 20] = char(flipped.at(flipped.size() - 20) ^ 1);
    EXPECT_EQ(seal.unseal(flipped, QStringLiteral("secret-61.key")).kind, Unsealed::Broken);
    // Ten bytes hold the 5-byte head and part of the nonce. The head still marks the data as
    // sealed, so the answer is Broken and not Plain.
    EXPECT_EQ(seal.unseal(sealed.left(10), QStringLiteral("secret-61.key")).kind, Unsealed::Broken);
    // Data without the head is reported as Plain, apart from Broken, which lets a store tell a
    // file never sealed from one that is damaged or under another key.
    EXPECT_EQ(seal.unseal("plain text", QStringLiteral("x")).kind, Unsealed::Plain);
}

// The sealed form is the magic, a version, the 12-byte nonce, then AES-256-GCM
// over the plain text with the head and label as associated data: checked
// both ways against the crypto library's own GCM, so files sealed before open.
TEST(SecretSeal, TheSealedFormIsTheLibrarysGcm) {
    const QByteArray key(32, 'k'), label("identity.key"), plain("a secret of forty-one bytes, give or take");
    // The length is given because the magic starts with a zero byte; without it the text would end
    // there and the head would lose its first four bytes.
    const QByteArray head = QByteArray("\0SVL", 4) + QByteArray(1, '\x01');
    const auto bytes = [](const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); };
    // The library's GCM over in; the tag is written when sealing, checked when opening.
    const auto gcm = [&](bool sealing, const QByteArray &nonce, const QByteArray &in, QByteArray &tag) {
        // The deleter frees the context however the lambda is left.
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        const QByteArray aad = head + label;
        QByteArray out(in.size(), '\0');
        int len = 0;
        // Key and nonce can go in with one call because 12 bytes is the library's default nonce
        // length for GCM.
        EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce), sealing ? 1 : 0), 1);
        // A null output marks these bytes as associated data: covered by the tag but not
        // encrypted. They must go in before the text.
        EVP_CipherUpdate(ctx.get(), nullptr, &len, bytes(aad), int(aad.size()));
        EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len, bytes(in), int(in.size()));
        // The tag has to be set before the final call, which is where it is compared; a wrong tag
        // makes that call fail.
        if (!sealing)
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data());
        // GCM adds no padding, so the text is already complete and the final call needs no output
        // buffer.
        EXPECT_EQ(EVP_CipherFinal_ex(ctx.get(), nullptr, &len), 1) << (sealing ? "sealing" : "opening");
        // The tag exists only once the final call has run.
        if (sealing)
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data());
        return out;
    };

    const QByteArray nonce(12, 'n');
    QByteArray tag(16, '\0');
    // The call to gcm fills tag while this line is being evaluated. The last operand is a
    // reference, so its bytes are read when it is appended, after gcm has returned.
    const QByteArray byLibrary = head + nonce + gcm(true, nonce, plain, tag) + tag;
    const UnsealResult opened = KeySeal(key).unseal(byLibrary, QString::fromLatin1(label));
    EXPECT_EQ(opened.kind, Unsealed::Opened);
    EXPECT_EQ(opened.text, plain);

    const QByteArray sealed = KeySeal(key).seal(plain, QString::fromLatin1(label));
    // Stops the test on a wrong size, because the slices below depend on it. With 41 bytes of text
    // the total is 74: head 0 to 4, nonce 5 to 16, text 17 to 57, tag 58 to 73.
    ASSERT_EQ(sealed.size(), 5 + 12 + plain.size() + 16);
    EXPECT_EQ(sealed.left(5), head);
    // A named copy, since gcm takes the tag by non-const reference.
    QByteArray theirTag = sealed.right(16);
    EXPECT_EQ(gcm(false, sealed.mid(5, 12), sealed.mid(17, plain.size()), theirTag), plain);
}

// The source makes both the missing folder and the key on first use; a second source on the same
// path must then read the same 32 bytes, or whatever was sealed before would no longer open.
TEST(SealKeyFile, MadeOwnerOnlyOnceAndKept) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/keys/seal.key");
    FileKeySource source(path);
    const QByteArray first = waitFor(source.key());
    ASSERT_EQ(first.size(), 32);
    EXPECT_EQ(waitFor(FileKeySource(path).key()), first);

    // The word struct is needed here because the function stat hides the type of the same name.
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(QFile::encodeName(tmp.path() + QStringLiteral("/keys")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A damaged key file is kept aside, never silently reused or deleted.
    ASSERT_TRUE(stelvane::testing::cutFile(path, 7));
    const QByteArray fresh = waitFor(FileKeySource(path).key());
    EXPECT_EQ(fresh.size(), 32);
    EXPECT_EQ(QDir(tmp.path() + QStringLiteral("/keys")).entryList({QStringLiteral("seal.key.bad-*")}).size(), 1);
}

// The console's folder as a user copies it: account/ and keys/ side by side.
struct CopiedConsole {
    QTemporaryDir tmp;
    QString account(const char *console) const { return tmp.path() + "/" + console + "/account"; }
    // A user's data folder of its own, so that no key is found outside the console's folder.
    QString home(const char *who) const { return tmp.path() + "/home-" + who; }
    // Opens a store on the console's own account folder, without the fixture's seal, so the key is
    // looked up the way the store does it by itself. An identity is written only if none can be
    // read, and the result comes from a second read; an empty string means there is still none.
    QString identityIn(const char *console) {
        StandaloneFiles files(account(console));
        waitFor(files.open());
        if (!files.readIdentity())
            files.writeIdentity(kHex64);
        return files.readIdentity().value_or(QString());
    }
};

TEST(SealKey, MovesWithTheConsolesFolder) {
    CopiedConsole c;
    {
        // Set before the store is opened and dropped at the end of the block, so the second data
        // folder below is a different one.
        stelvane::testing::EnvScope data("XDG_DATA_HOME", QFile::encodeName(c.home("first")));
        ASSERT_EQ(c.identityIn("admin"), kHex64);
        EXPECT_TRUE(QFileInfo::exists(c.tmp.path() + "/admin/keys/seal.key"));
        // The first data folder was never even created, which shows the key went beside account/
        // and nowhere else.
        EXPECT_FALSE(QFileInfo::exists(c.home("first")));
    }
    // The -a option keeps permissions, which the 0700 check below relies on. The paths are passed
    // as separate arguments without a shell, so spaces in them do no harm.
    ASSERT_TRUE(QProcess::execute("cp", {"-a", c.tmp.path() + "/admin", c.tmp.path() + "/copy"}) == 0);
    stelvane::testing::EnvScope data("XDG_DATA_HOME", QFile::encodeName(c.home("second")));
    EXPECT_EQ(c.identityIn("copy"), kHex64);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(c.tmp.path() + "/copy/keys").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SealKey, AKeyInTheOldPlaceIsTakenAndKept) {
    CopiedConsole c;
    stelvane::testing::EnvScope data("XDG_DATA_HOME", QFile::encodeName(c.home("user")));
    // The old path is derived from XDG_DATA_HOME, so the variable has to be set before this call.
    const QString old = SecretSeal::oldKeyFile();
    ASSERT_EQ(old, c.home("user") + "/Stelvane Admin keys/seal.key");
    // A store sealed with the key where it used to live.
    const QByteArray key = waitFor(FileKeySource(old).key());
    // The account folder must exist before a file can be planted in it, as no store has been
    // opened there yet.
    QDir().mkpath(c.account("admin"));
    ASSERT_TRUE(stelvane::testing::writeFile(c.account("admin") + "/identity.key",
                                             KeySeal(key).seal(kHex64.toUtf8(), QStringLiteral("identity.key"))));
    EXPECT_EQ(c.identityIn("admin"), kHex64);
    EXPECT_EQ(stelvane::testing::readFile(c.tmp.path() + "/admin/keys/seal.key"), key);
    EXPECT_EQ(stelvane::testing::readFile(old), key); // other folders may still need it
    // A folder with its own key keeps it.
    const QString own = SecretSeal::keyFileFor(c.account("other"));
    const QByteArray ownKey = waitFor(FileKeySource(own).key());
    // False means nothing was taken: a key already in place wins over the old one, since replacing
    // it would lock that folder's sealed files.
    EXPECT_FALSE(SecretSeal::takeOldKey(own, old));
    EXPECT_EQ(stelvane::testing::readFile(own), ownKey);
    // Where the key lives in the keyring, that note is taken along.
    const QString keyring = SecretSeal::keyFileFor(c.account("keyring"));
    // With the key file moved away, the old folder offers only the seal.source note. Taking it
    // still counts as success, though no key file appears in the new place.
    ASSERT_TRUE(QFile::rename(old, old + ".gone"));
    ASSERT_TRUE(stelvane::testing::writeFile(QFileInfo(old).path() + "/seal.source", "keychain\n"));
    EXPECT_TRUE(SecretSeal::takeOldKey(keyring, old));
    EXPECT_FALSE(QFileInfo::exists(keyring));
    EXPECT_EQ(stelvane::testing::readFile(QFileInfo(keyring).path() + "/seal.source"), "keychain\n");
}

TEST(StandaloneFiles, SecretNamesAreEncodedReversibly) {
    struct Case {
        QString name;
        QString file;
    };
    // The file name is the hex of the name's UTF-8 bytes. "R" gives 52 and "r" gives 72, so the
    // first two names stay apart even on a file system that ignores case; "é" is two bytes and
    // gives c3a9.
    const Case cases[] = {
        {QStringLiteral("relay_pass"), QStringLiteral("secret-72656c61795f70617373.key")},
        {QStringLiteral("Relay_Pass"), QStringLiteral("secret-52656c61795f50617373.key")},
        {QStringLiteral("!!"), QStringLiteral("secret-2121.key")},
        {QStringLiteral("é"), QStringLiteral("secret-c3a9.key")},
    };
    StoreFolder f;
    auto files = opened(f);
    // All values are written before any is read, so two names sharing a file would show up as a
    // wrong value.
    for (const Case &c : cases) {
        EXPECT_EQ(StandaloneFiles::secretFileName(c.name), c.file);
        files->writeSecret(c.name, QStringLiteral("value of ") + c.name);
    }
    // Names that differ only in case or in signs keep their own values.
    for (const Case &c : cases)
        EXPECT_EQ(files->readSecret(c.name), QStringLiteral("value of ") + c.name);
    EXPECT_THROW(files->writeSecret(QString(), QStringLiteral("v")), StoreError);
    EXPECT_THROW(files->readSecret(QString()), StoreError);
}

TEST(StandaloneFiles, SecretsAreSealedAndListedOnce) {
    StoreFolder f;
    auto files = opened(f);
    files->writeSecret(QStringLiteral("words"), QStringLiteral("apple banana"));
    files->writeSecret(QStringLiteral("pin"), QStringLiteral("1234"));
    files->writeSecret(QStringLiteral("words"), QStringLiteral("cherry"));

    EXPECT_FALSE(f.read(StandaloneFiles::secretFileName(QStringLiteral("words"))).contains("cherry"));
    // Three writes leave two names, in the order first written: the second write to "words"
    // replaces its value without listing it again.
    EXPECT_EQ(f.read(QStringLiteral("secret-names.json")), QByteArray(R"(["words","pin"])"));

    // A fresh object on the same folder reads the same.
    auto again = opened(f);
    EXPECT_EQ(again->readSecret(QStringLiteral("words")), QStringLiteral("cherry"));
    EXPECT_EQ(again->keptNames(), (QStringList{QStringLiteral("words"), QStringLiteral("pin")}));

    again->deleteSecret(QStringLiteral("pin"));
    EXPECT_EQ(again->readSecret(QStringLiteral("pin")), std::nullopt);
    // Deleting a secret leaves its name in the list, so a kept name doesn't prove that a value
    // exists.
    EXPECT_TRUE(again->keptNames().contains(QStringLiteral("pin")));

    // A deletion holds only once the folder is synced.
    stelvane::FileFaultScope faults;
    stelvane::FileFaults::failNth(stelvane::FileOp::SyncDir, 1);
    // The file is already gone when the folder sync fails, as the read below shows. The exception
    // therefore means the deletion may not survive a crash, not that the secret is still there.
    EXPECT_THROW(again->deleteSecret(QStringLiteral("words")), StoreError);
    EXPECT_EQ(stelvane::FileFaults::seen(stelvane::FileOp::SyncDir), 1);
    EXPECT_EQ(again->readSecret(QStringLiteral("words")), std::nullopt);
    again->deleteSecret(QStringLiteral("words")); // nothing left: nothing to sync
    EXPECT_EQ(stelvane::FileFaults::seen(stelvane::FileOp::SyncDir), 1);
}

// A secret kept and read back through the seal leaves no copy of itself in
// memory once the caller has wiped its own.
TEST(StandaloneFiles, ASecretThroughTheSealLeavesNoCopyBehind) {
    StoreFolder f;
    auto files = opened(f);
    // Made at run time, so no copy stands in the program's own data.
    const auto secret = [] { return QStringLiteral("kept words %1 of a secret").arg(QStringLiteral("4b1e").repeated(12)); };
    // Built by a second call and not copied from kept, because copies of a QString share one
    // buffer and the comparison text must outlive the wipe.
    QString probe = secret();
    QString kept = secret();
    files->writeSecret(QStringLiteral("words"), kept);
    stelvane::crypto::wipe(kept);
    std::optional<QString> read = files->readSecret(QStringLiteral("words"));
    ASSERT_TRUE(read.has_value());
    // Compared inside EXPECT_TRUE so that a failure prints the expression and not the secret
    // itself.
    EXPECT_TRUE(*read == probe);
    stelvane::crypto::wipe(read);
    // The probe is still alive here and the expected count is zero, so the scan doesn't count the
    // string it is given.
    EXPECT_EQ(stelvane::testing::copiesInMemory(probe).size(), 0);
    stelvane::crypto::wipe(probe);
}

TEST(StandaloneFiles, PlainFilesAreTakenOnceAndSealedAtOnce) {
    StoreFolder f;
    // The trailing newline is not part of the identity: the read below returns the 64 characters
    // without it.
    f.write(QStringLiteral("identity.key"), kFilesHex64.toLatin1() + "\n");
    const QString secretFile = StandaloneFiles::secretFileName(QStringLiteral("old"));
    f.write(secretFile, "kept before sealing");
    auto files = opened(f);

    stelvane::LogCapture log;
    EXPECT_EQ(files->readIdentity(), kFilesHex64);
    EXPECT_EQ(files->readSecret(QStringLiteral("old")), QStringLiteral("kept before sealing"));
    EXPECT_TRUE(SecretSeal::looksSealed(f.read(QStringLiteral("identity.key"))));
    EXPECT_TRUE(SecretSeal::looksSealed(f.read(secretFile)));
    // The file is sealed by now, so this read takes the unsealing path and must give the same
    // value as the plain one did.
    EXPECT_EQ(files->readIdentity(), kFilesHex64);
    EXPECT_FALSE(log.lines().join('\n').contains(kFilesHex64));
}

TEST(StandaloneFiles, IdentitySealedForAnotherUserIsSetAside) {
    StoreFolder f;
    QDir().mkpath(f.dir);
    // The label is right and only the key differs, so the key alone causes the failure.
    f.write(QStringLiteral("identity.key"), KeySeal(QByteArray(32, 'z')).seal(kFilesHex64.toLatin1(), "identity.key"));
    auto files = opened(f);
    stelvane::LogCapture log;
    EXPECT_EQ(files->readIdentity(), std::nullopt);
    EXPECT_TRUE(f.entries(QStringLiteral("identity.key")).isEmpty());
    EXPECT_EQ(f.entries(QStringLiteral("identity.key.bad-*")).size(), 1);
    EXPECT_TRUE(log.contains(u"identity.key"));
}

TEST(StandaloneFiles, SecretSealedForAnotherUserIsKeptAside) {
    StoreFolder f;
    auto files = opened(f);
    const QString file = StandaloneFiles::secretFileName(QStringLiteral("words"));
    // Planted after opening, so the store meets the foreign file when the secret is read.
    f.write(file, KeySeal(QByteArray(32, 'z')).seal("theirs", file));
    EXPECT_EQ(files->readSecret(QStringLiteral("words")), std::nullopt);
    EXPECT_EQ(f.entries(file + QStringLiteral(".bad-*")).size(), 1);
    files->writeSecret(QStringLiteral("words"), QStringLiteral("mine"));
    EXPECT_EQ(files->readSecret(QStringLiteral("words")), QStringLiteral("mine"));
    // The set-aside copy and the list of names must go as well, as the folder is expected to end
    // up empty.
    files->wipe();
    EXPECT_TRUE(f.entries().isEmpty());
}

TEST(StandaloneFiles, FailedWritesKeepWhatWasThere) {
    stelvane::FileFaultScope faults;
    StoreFolder f;
    auto files = opened(f);
    files->writeState(R"({"prefs":{"a":"1"}})");
    files->writeIdentity(kFilesHex64);
    files->writeSecret(QStringLiteral("s"), QStringLiteral("old secret"));

    const stelvane::FileOp ops[] = {stelvane::FileOp::Write, stelvane::FileOp::Sync, stelvane::FileOp::Rename};
    for (stelvane::FileOp op : ops) {
        stelvane::FileFaults::clear();
        // Armed once per round, yet the three writes below must all throw: the last argument keeps
        // the fault going after the first hit.
        stelvane::FileFaults::failNth(op, 1, true);
        EXPECT_THROW(files->writeState(R"({"prefs":{"a":"2"}})"), StoreError);
        EXPECT_THROW(files->writeIdentity(QString(64, QLatin1Char('f'))), StoreError);
        EXPECT_THROW(files->writeSecret(QStringLiteral("s"), QStringLiteral("new secret")), StoreError);
        // Faults are lifted before reading, so the checks see what is really on disk.
        stelvane::FileFaults::clear();

        EXPECT_EQ(files->readState(), QByteArray(R"({"prefs":{"a":"1"}})"));
        EXPECT_EQ(files->readIdentity(), kFilesHex64);
        EXPECT_EQ(files->readSecret(QStringLiteral("s")), QStringLiteral("old secret"));
    }
}

TEST(StandaloneFiles, UnreadableStateIsSetAsideNeverDeleted) {
    StoreFolder f;
    auto files = opened(f);
    f.write(QStringLiteral("standalone.json"), "{broken");
    files->unreadableState();
    EXPECT_FALSE(QFileInfo::exists(f.path(QStringLiteral("standalone.json"))));
    const QStringList aside = f.entries(QStringLiteral("standalone.json.bad-*"));
    ASSERT_EQ(aside.size(), 1);
    // The suffix must be digits only; the dots are escaped so that they match nothing but dots.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^standalone\\.json\\.bad-[0-9]+$")).match(aside[0]).hasMatch());
    EXPECT_EQ(f.read(aside[0]), QByteArray("{broken"));
    files->unreadableState(); // nothing there: nothing happens
    // The pattern covers the live name and the set-aside ones, so a count of one rules out both a
    // second copy and a newly made state file.
    EXPECT_EQ(f.entries(QStringLiteral("standalone.json*")).size(), 1);
}

TEST(StandaloneFiles, WipeRemovesWhatTheStoreOwnsOnly) {
    StoreFolder f;
    auto files = opened(f);
    files->writeState("{}");
    files->writeIdentity(kFilesHex64);
    files->writeSecret(QStringLiteral("Odd Name!"), QStringLiteral("x"));
    files->writeSecret(QStringLiteral("plain"), QStringLiteral("y"));
    // Names ending in .unreadable- and a number count as the store's own too, next to the .bad-
    // ones, and wipe must remove them.
    f.write(QStringLiteral("standalone.json.unreadable-1"), "a");
    f.write(QStringLiteral("standalone.json.unreadable-22"), "b");
    f.write(QStringLiteral("identity.key.unreadable-3"), "c");
    f.write(QStringLiteral("notes.txt"), "mine");
    QDir().mkpath(f.path(QStringLiteral("sub")));
    // Same name as the store's file but one level down: wipe must not descend into subfolders.
    f.write(QStringLiteral("sub/standalone.json"), "{}");

    files->wipe();
    EXPECT_EQ(f.entries(), QStringList{QStringLiteral("notes.txt")});
    EXPECT_TRUE(QFileInfo::exists(f.path(QStringLiteral("sub/standalone.json"))));
    EXPECT_TRUE(files->keptNames().isEmpty());
}

TEST(StandaloneFiles, OldFolderIsReadOnlyWhenItIsTheUsersOwn) {
    const QByteArray state = R"({"prefs":{"from":"old"}})";
    for (const bool ownerOnly : {true, false}) {
        SCOPED_TRACE(ownerOnly);
        StoreFolder f;
        QDir().mkpath(f.old);
        // Set explicitly because the mode mkpath gives depends on the umask. With 0755 others may
        // enter the folder, and then neither its state nor its identity is used.
        chmod(QFile::encodeName(f.old).constData(), ownerOnly ? 0700 : 0755);
        ASSERT_TRUE(stelvane::testing::writeFile(f.old + QStringLiteral("/standalone.json"), state));
        // Sealed with the fixture's own seal, so the identity could be opened in both rounds and
        // only the folder's mode decides.
        ASSERT_TRUE(stelvane::testing::writeFile(f.old + QStringLiteral("/identity.key"),
                                                 f.seal->seal(kFilesHex64.toLatin1(), QStringLiteral("identity.key"))));
        auto files = opened(f);
        EXPECT_EQ(files->readState(), ownerOnly ? std::optional<QByteArray>(state) : std::nullopt);
        EXPECT_EQ(files->readIdentity(), ownerOnly ? std::optional<QString>(kFilesHex64) : std::nullopt);
        // The old files stay where they were.
        EXPECT_TRUE(QFileInfo::exists(f.old + QStringLiteral("/standalone.json")));
    }
}

// Unlike in the store's own folder, where a plain identity is accepted and sealed, one in the old
// folder is refused even when that folder is owner-only.
TEST(StandaloneFiles, PlainIdentityInTheOldFolderIsNeverTaken) {
    StoreFolder f;
    QDir().mkpath(f.old);
    chmod(QFile::encodeName(f.old).constData(), 0700);
    ASSERT_TRUE(stelvane::testing::writeFile(f.old + QStringLiteral("/identity.key"), kFilesHex64.toLatin1()));
    auto files = opened(f);
    EXPECT_EQ(files->readIdentity(), std::nullopt);
    EXPECT_TRUE(QFileInfo(f.dir).isDir());
}

TEST(StandaloneFiles, OpenMakesAnOwnerOnlyFolderWithParents) {
    StoreFolder f;
    // Two parent levels are missing as well, and the path is changed before opening because
    // opening is what creates them.
    f.dir = f.tmp.path() + QStringLiteral("/a/b/account");
    opened(f);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(f.dir).constData(), &st), 0);
    // Tests just the group and other bits, which must all be clear.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

} // namespace
} // namespace quorvel
