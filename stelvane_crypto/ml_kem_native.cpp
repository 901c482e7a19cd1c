/*
 * Runs ML-KEM-768 through C functions in a shared library that sits beside the executable. One
 * process-wide state, guarded by a mutex, holds the opened libraries and the three function
 * pointers; the first call that needs them fills it in, and the outcome, found or not, is kept
 * until a test rebinds. Each operation fetches that state, checks its buffer sizes, copies the
 * inputs into one wiped block, makes the call and copies the results out only when the code is 0.
 * Output arrays must already have their full size when passed in.
 */
#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/ml_kem.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace stelvane::crypto {
namespace {

using KeyPairFn = int32_t (*)(const uint8_t *, uint8_t *, uint8_t *);
using EncapsFn = int32_t (*)(const uint8_t *, const uint8_t *, uint8_t *, uint8_t *);
using DecapsFn = int32_t (*)(const uint8_t *, const uint8_t *, uint8_t *);

QString runningExecutable() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
#ifdef Q_OS_LINUX
    // applicationFilePath needs an application object, so without one the path comes from the
    // kernel's link to the running program.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
#else
    return {};
#endif
}

struct Binding {
    std::mutex lock;
    bool looked = false;
    // Kept apart from looked because coreLibraries opens the libraries without resolving any
    // function.
    bool librariesOpened = false;
    // Tells an empty path set by a test, which finds no library, from no path set, which falls
    // back to the running executable.
    bool pathGiven = false;
    QString executable; // set by tests
    std::vector<std::shared_ptr<QLibrary>> libraries;
    KeyPairFn keyPair = nullptr;
    EncapsFn encaps = nullptr;
    DecapsFn decaps = nullptr;
};

Binding &binding() {
    static Binding b;
    return b;
}

// The caller holds b.lock, here and in bind; the mutex is not recursive, so neither may take it
// again.
void openLibraries(Binding &b) {
    if (b.librariesOpened)
        return;
    // Set before the attempt, so a library that is absent or fails to load is not tried again on
    // every call.
    b.librariesOpened = true;
    const QString exe = b.pathGiven ? b.executable : runningExecutable();
    for (const QString &place : corePlaces(exe)) {
        if (!QFileInfo::exists(place))
            continue;
        auto lib = std::make_shared<QLibrary>(place);
        if (lib->load())
            b.libraries.push_back(std::move(lib));
    }
}

// The first opened library with all three entry points, remembered.
void bind(Binding &b) {
    if (b.looked)
        return;
    b.looked = true;
    openLibraries(b);
    for (const auto &lib : b.libraries) {
        auto kp = reinterpret_cast<KeyPairFn>(lib->resolve("quorvel_mlkem768_keypair"));
        auto en = reinterpret_cast<EncapsFn>(lib->resolve("quorvel_mlkem768_encaps"));
        auto de = reinterpret_cast<DecapsFn>(lib->resolve("quorvel_mlkem768_decaps"));
        // All or nothing: a library with only two of the functions is passed over, so a non-null
        // keyPair means encaps and decaps are set too.
        if (kp && en && de) {
            b.keyPair = kp;
            b.encaps = en;
            b.decaps = de;
            return;
        }
    }
}

Binding &core() {
    Binding &b = binding();
    std::lock_guard guard(b.lock);
    bind(b);
    if (!b.keyPair)
        throw CryptoStateError(QStringLiteral("the core's ML-KEM is not in this build: ask MlKemNative.available first"));
    return b;
}

void checkSize(const QByteArray &buffer, int expected) {
    if (buffer.size() != expected)
        throw CryptoArgumentError(
            QStringLiteral("ML-KEM-768 hands the core %1 bytes here, not %2").arg(expected).arg(buffer.size()));
}

// One native block holding every input and output back to back; wiped and
// freed after the call, whatever happens.
class NativeBlock {
public:
    explicit NativeBlock(size_t size) : _size(size), _data(static_cast<uint8_t *>(std::malloc(size))) {
        // A throw here skips the destructor, so the wipe never sees a null pointer.
        if (!_data)
            throw CryptoStateError(QStringLiteral("out of memory"));
        std::memset(_data, 0, size);
    }
    ~NativeBlock() {
        // A plain memset just before free could be optimised away; this wipe is not.
        OPENSSL_cleanse(_data, _size);
        std::free(_data);
    }
    // A copy would free the same memory twice.
    NativeBlock(const NativeBlock &) = delete;
    NativeBlock &operator=(const NativeBlock &) = delete;

    uint8_t *at(size_t offset) { return _data + offset; }
    // Copies the whole of in with no bounds check, so checkSize has to come first; take relies on
    // the size of out in the same way.
    uint8_t *put(size_t offset, const QByteArray &in) {
        std::memcpy(_data + offset, in.constData(), size_t(in.size()));
        return _data + offset;
    }
    void take(size_t offset, QByteArray &out) { std::memcpy(out.data(), _data + offset, size_t(out.size())); }

private:
    size_t _size;
    uint8_t *_data;
};

} // namespace

QString coreLibraryFileName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("quorvel_p2p.dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("libquorvel_p2p.dylib");
#else
    return QStringLiteral("libquorvel_p2p.so");
#endif
}

QStringList corePlaces(const QString &executablePath) {
    const qsizetype cut = std::max(executablePath.lastIndexOf(QLatin1Char('/')),
                                   executablePath.lastIndexOf(QLatin1Char('\\')));
    // Without a folder there is nowhere beside the executable to look; a
    // relative name would otherwise land on the drive root.
    if (cut < 0)
        return {};
#ifdef Q_OS_WIN
    const QChar separator = QLatin1Char('\\');
#else
    const QChar separator = QLatin1Char('/');
#endif
    // "/opt/app/run" has its last separator at 8, so on Linux this gives
    // "/opt/app/libquorvel_p2p.so".
    return {executablePath.left(cut) + separator + coreLibraryFileName()};
}

const std::vector<std::shared_ptr<QLibrary>> &coreLibraries() {
    Binding &b = binding();
    std::lock_guard guard(b.lock);
    openLibraries(b);
    return b.libraries;
}

bool MlKemNative::available() {
    Binding &b = binding();
    std::lock_guard guard(b.lock);
    bind(b);
    return b.keyPair != nullptr;
}

void MlKemNative::rebindForTesting(const QString &executablePath) {
    Binding &b = binding();
    std::lock_guard guard(b.lock);
    b.looked = false;
    b.librariesOpened = false;
    b.keyPair = nullptr;
    b.encaps = nullptr;
    b.decaps = nullptr;
    // Clearing both flags and the list makes the next call search again from the new path.
    b.libraries.clear(); // the libraries stay loaded; only our handles go
    b.pathGiven = true;
    b.executable = executablePath;
}

int MlKemNative::keyPair(const QByteArray &seed, QByteArray &ek, QByteArray &dk) {
    Binding &b = core();
    checkSize(seed, MlKem768::kSeedBytes);
    checkSize(ek, MlKem768::kEncapsulationKeyBytes);
    checkSize(dk, MlKem768::kDecapsulationKeyBytes);
    // Seed at 0, ek at 64, dk at 1248, 3648 bytes in all.
    NativeBlock block(64 + 1184 + 2400);
    const int code = b.keyPair(block.put(0, seed), block.at(64), block.at(64 + 1184));
    if (code == 0) {
        block.take(64, ek);
        block.take(64 + 1184, dk);
    }
    return code;
}

int MlKemNative::encapsulate(const QByteArray &ek, const QByteArray &m, QByteArray &ciphertext, QByteArray &secret) {
    Binding &b = core();
    checkSize(ek, MlKem768::kEncapsulationKeyBytes);
    checkSize(m, MlKem768::kMessageBytes);
    checkSize(ciphertext, MlKem768::kCiphertextBytes);
    checkSize(secret, MlKem768::kSecretBytes);
    // ek at 0, m at 1184, ciphertext at 1216, secret at 2304, 2336 bytes in all.
    NativeBlock block(1184 + 32 + 1088 + 32);
    const int code = b.encaps(block.put(0, ek), block.put(1184, m), block.at(1184 + 32), block.at(1184 + 32 + 1088));
    if (code == 0) {
        block.take(1184 + 32, ciphertext);
        block.take(1184 + 32 + 1088, secret);
    }
    return code;
}

int MlKemNative::decapsulate(const QByteArray &dk, const QByteArray &ciphertext, QByteArray &secret) {
    Binding &b = core();
    checkSize(dk, MlKem768::kDecapsulationKeyBytes);
    checkSize(ciphertext, MlKem768::kCiphertextBytes);
    checkSize(secret, MlKem768::kSecretBytes);
    NativeBlock block(2400 + 1088 + 32);
    const int code = b.decaps(block.put(0, dk), block.put(2400, ciphertext), block.at(2400 + 1088));
    // On any other code secret keeps what the caller had in it.
    if (code == 0)
        block.take(2400 + 1088, secret);
    return code;
}

} // namespace stelvane::crypto
