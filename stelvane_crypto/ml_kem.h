#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QLibrary;

namespace stelvane::crypto {

struct MlKemKeyPair {
    QByteArray encapsulationKey; // 1184 bytes
    QByteArray decapsulationKey; // 2400 bytes
};

struct MlKemEncapsulation {
    QByteArray ciphertext;   // 1088 bytes
    QByteArray sharedSecret; // 32 bytes
};

struct MlKemGenerated {
    MlKemKeyPair keyPair;
    QByteArray seed; // 64 bytes, d then z; what owners store
};

// ML-KEM-768. Each operation is offered to the core library first when it is
// bound; otherwise (or when it answers with an unexpected code) the own
// implementation runs, which gives the same bytes. Bad sizes and keys throw
// CryptoArgumentError.
class MlKem768 {
public:
    static constexpr int kSeedBytes = 64;
    static constexpr int kEncapsulationKeyBytes = 1184;
    static constexpr int kDecapsulationKeyBytes = 2400;
    static constexpr int kCiphertextBytes = 1088;
    static constexpr int kSecretBytes = 32;
    static constexpr int kMessageBytes = 32;

    static MlKemGenerated generate();
    static MlKemKeyPair keyPairFromSeed(const QByteArray &seed);
    static MlKemEncapsulation encapsulate(const QByteArray &encapsulationKey);
    static QByteArray decapsulate(const QByteArray &decapsulationKey, const QByteArray &ciphertext);

    // Encapsulation with the given 32 bytes m instead of fresh ones, through
    // the same paths (for known answers).
    static MlKemEncapsulation encapsulateWith(const QByteArray &encapsulationKey, const QByteArray &m);

    // The own implementation alone, never the core.
    struct Own {
        static MlKemKeyPair keyPair(const QByteArray &seed);
        static MlKemEncapsulation encapsulate(const QByteArray &encapsulationKey, const QByteArray &m);
        static QByteArray decapsulate(const QByteArray &decapsulationKey, const QByteArray &ciphertext);
    };
};

// Binding to the native core library's ML-KEM entry points. Looked up once, at
// the first question; a failed lookup is not retried.
class MlKemNative {
public:
    static bool available();

    // The core's result code; outputs are filled only when it is 0. Buffers of
    // the wrong size throw CryptoArgumentError; calling while unavailable
    // throws CryptoStateError.
    static int keyPair(const QByteArray &seed, QByteArray &encapsulationKey, QByteArray &decapsulationKey);
    static int encapsulate(const QByteArray &encapsulationKey, const QByteArray &m, QByteArray &ciphertext,
                           QByteArray &secret);
    static int decapsulate(const QByteArray &decapsulationKey, const QByteArray &ciphertext, QByteArray &secret);

    // Forgets the binding and binds afresh from the places of the given
    // executable path (tests); an empty path unbinds.
    static void rebindForTesting(const QString &executablePath);
};

// File name of the core library on this platform.
QString coreLibraryFileName();
// Where the core library is looked for: beside the running executable only.
// A path without a folder gives no place at all.
QStringList corePlaces(const QString &executablePath);
// The libraries that open, one per place that opens; opened at first use.
const std::vector<std::shared_ptr<QLibrary>> &coreLibraries();

} // namespace stelvane::crypto
