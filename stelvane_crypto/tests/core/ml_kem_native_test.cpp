/*
 * Drives ML-KEM-768 through a core library looked for beside the executable, and through the
 * built-in path that answers when no usable core is there. corePlaces is checked first as plain
 * text work on paths. The fixture then copies a library file into a temporary folder, rebinds
 * MlKemNative to a made-up executable path there, and compares the results of MlKem768 with those
 * of MlKem768::Own. The binding is static, so each fixture test sets its own and hands back an
 * empty one.
 */
#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/ml_kem.h"
#include "stelvane_crypto/tests/core/test_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>

namespace stelvane::crypto {
namespace {

using testing::counting;

TEST(CorePlaces, OnlyBesideTheExecutable) {
    const QString name = coreLibraryFileName();
#ifdef Q_OS_WIN
    const QString sep = "\\";
#else
    const QString sep = "/";
#endif
    EXPECT_EQ(corePlaces("/opt/stelvane/tessaline"), QStringList{"/opt/stelvane" + sep + name});
    // The input's own separators are kept and the added one is the platform's, so outside Windows
    // this expects "C:\Apps\Stelvane/" followed by the name.
    EXPECT_EQ(corePlaces("C:\\Apps\\Stelvane\\Tessaline.exe"), QStringList{"C:\\Apps\\Stelvane" + sep + name});
    // The later of the two separators cuts.
    EXPECT_EQ(corePlaces("C:\\Apps/Stelvane\\run.exe"), QStringList{"C:\\Apps/Stelvane" + sep + name});
    // No folder: nothing is looked for (never the drive root).
    EXPECT_TRUE(corePlaces("Tessaline.exe").isEmpty());
    EXPECT_TRUE(corePlaces("").isEmpty());
}

// Puts a stand-in core beside a made-up executable in a folder of its own.
class CoreBinding : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the binding has left the temporary
    // folder by the time dir removes it.
    void TearDown() override { MlKemNative::rebindForTesting({}); }

    // A failed ASSERT here leaves just this helper and not the test that called it, so the tests
    // check available() themselves afterwards.
    void bindFrom(const QByteArray &libraryFile) {
        ASSERT_TRUE(dir.isValid());
        const QString place = dir.filePath(coreLibraryFileName());
        if (!libraryFile.isEmpty()) {
            ASSERT_TRUE(QFile::copy(QString::fromUtf8(libraryFile), place));
        }
        // No file called tessaline is created: the path serves for its folder part.
        MlKemNative::rebindForTesting(dir.filePath("tessaline"));
    }

    // Gives the first match among the loaded core libraries, or null. calls and setMode call the
    // result directly, so a core that exports their symbols must be bound before either is used.
    QFunctionPointer fake(const char *name) {
        for (const auto &lib : coreLibraries())
            if (QFunctionPointer f = lib->resolve(name))
                return f;
        return nullptr;
    }
    int calls() { return reinterpret_cast<int (*)()>(fake("quorvel_fake_calls"))(); }
    void setMode(int mode) { reinterpret_cast<void (*)(int)>(fake("quorvel_fake_set_mode"))(mode); }

    // Operations give correct results whichever path answers.
    static void expectCorrect() {
        const QByteArray seed = counting(64, 5);
        const MlKemKeyPair pair = MlKem768::keyPairFromSeed(seed);
        const MlKemKeyPair own = MlKem768::Own::keyPair(seed);
        EXPECT_EQ(pair.encapsulationKey, own.encapsulationKey);
        EXPECT_EQ(pair.decapsulationKey, own.decapsulationKey);
        // A fixed message makes the two ciphertexts comparable byte for byte. The plain
        // encapsulate below draws its own message, so it is checked by letting the own path
        // decapsulate its result.
        const MlKemEncapsulation e = MlKem768::encapsulateWith(pair.encapsulationKey, counting(32, 3));
        EXPECT_EQ(e.ciphertext, MlKem768::Own::encapsulate(own.encapsulationKey, counting(32, 3)).ciphertext);
        EXPECT_EQ(MlKem768::decapsulate(pair.decapsulationKey, e.ciphertext), e.sharedSecret);
        const MlKemEncapsulation r = MlKem768::encapsulate(pair.encapsulationKey);
        EXPECT_EQ(MlKem768::Own::decapsulate(own.decapsulationKey, r.ciphertext), r.sharedSecret);
    }

    QTemporaryDir dir;
};

TEST_F(CoreBinding, FullCoreIsUsedAndAgreesWithOwnPath) {
    bindFrom(STELVANE_FAKE_CORE_FULL);
    ASSERT_TRUE(MlKemNative::available());
    const int before = calls();
    expectCorrect();
    // expectCorrect makes four MlKem768 calls (key pair, encapsulateWith, decapsulate,
    // encapsulate), each reaching the core once; its three Own calls add nothing.
    EXPECT_EQ(calls() - before, 4);
}

TEST_F(CoreBinding, UnexpectedAnswersFallBackToOwnPath) {
    bindFrom(STELVANE_FAKE_CORE_FULL);
    ASSERT_TRUE(MlKemNative::available());
    setMode(1);
    const int before = calls();
    expectCorrect();
    // Still four: the core was asked each time, and the correct results came from the own path
    // after its answers were turned down.
    EXPECT_EQ(calls() - before, 4);
    setMode(0);
}

TEST_F(CoreBinding, CoreRefusalsBecomeKeyErrors) {
    bindFrom(STELVANE_FAKE_CORE_FULL);
    ASSERT_TRUE(MlKemNative::available());
    // Made on the own path before the mode changes, so the inputs are valid and a refusal below
    // can come from the core alone.
    const MlKemKeyPair pair = MlKem768::Own::keyPair(counting(64));
    const QByteArray c = MlKem768::Own::encapsulate(pair.encapsulationKey, counting(32)).ciphertext;
    setMode(2);
    try {
        MlKem768::encapsulate(pair.encapsulationKey);
        // Unlike FAIL, this does not return, so the test still gets to setMode(0) at its end.
        ADD_FAILURE();
    } catch (const CryptoArgumentError &e) {
        EXPECT_EQ(e.sentence(), "not an ML-KEM-768 encapsulation key: a coefficient is not below q");
    }
    try {
        MlKem768::decapsulate(pair.decapsulationKey, c);
        ADD_FAILURE();
    } catch (const CryptoArgumentError &e) {
        EXPECT_EQ(e.sentence(), "not an ML-KEM-768 decapsulation key: its H(ek) is not its encapsulation key's");
    }
    setMode(0);
}

TEST_F(CoreBinding, BuffersAreCheckedBeforeTheCall) {
    bindFrom(STELVANE_FAKE_CORE_FULL);
    ASSERT_TRUE(MlKemNative::available());
    // Just ek has a wrong size; dk has its proper 2400 bytes, so the sentence must speak of ek.
    QByteArray ek(10, 0), dk(2400, 0);
    try {
        MlKemNative::keyPair(counting(64), ek, dk);
        ADD_FAILURE();
    } catch (const CryptoArgumentError &e) {
        EXPECT_EQ(e.sentence(), "ML-KEM-768 hands the core 1184 bytes here, not 10");
    }
}

// A missing file, one that is no library, and one lacking an entry point.
TEST_F(CoreBinding, WithoutAUsableCoreTheOwnPathAnswers) {
    const struct {
        const char *what;
        QByteArray file;
        bool garbage;
    } cases[] = {{"missing", {}, false}, {"not a library", {}, true}, {"no decaps", STELVANE_FAKE_CORE_PARTIAL, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder per case, so that no file from the case before can be found.
        QTemporaryDir own;
        ASSERT_TRUE(own.isValid());
        const QString place = own.filePath(coreLibraryFileName());
        if (c.garbage) {
            QFile f(place);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // f is closed, and its text written out, when this block ends, which is before the
            // rebind looks at the folder.
            f.write("not a shared library");
        } else if (!c.file.isEmpty()) {
            ASSERT_TRUE(QFile::copy(QString::fromUtf8(c.file), place));
        }
        MlKemNative::rebindForTesting(own.filePath("tessaline"));
        EXPECT_FALSE(MlKemNative::available());
        EXPECT_FALSE(MlKemNative::available()); // remembered, still false
        expectCorrect();
        // Both buffers have the right sizes, so the error can't be about them and must be about
        // the absent core.
        QByteArray ek(1184, 0), dk(2400, 0);
        try {
            MlKemNative::keyPair(counting(64), ek, dk);
            ADD_FAILURE();
        } catch (const CryptoStateError &e) {
            EXPECT_EQ(e.sentence(), "the core's ML-KEM is not in this build: ask MlKemNative.available first");
        }
    }
}

} // namespace
} // namespace stelvane::crypto
