/*
 * Seals secrets kept on disk, so that they open only with this user's key and under the label they
 * were sealed with. On Windows the platform's data protection does the sealing; elsewhere a
 * KeySeal works with a 32-byte key that KeychainKeySource finds in a key file or the keyring, or
 * makes anew. forCurrentUser chooses between the two. Both kinds begin sealed bytes with the same
 * header and hand unsealed text back as Plain. takeOldKey has to run before a key is first asked
 * for, because it does nothing once a key file or marker exists at the new place.
 */
#include "quorvel_messaging/standalone/secret_seal.h"

#include "quorvel_messaging/standalone/standalone_files.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/platform.h"
#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/fast_gcm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include "stelvane_base/signal_wait.h"

#include <openssl/rand.h>

#ifdef Q_OS_WIN
#include <windows.h>
#include <dpapi.h>
#else
#include <qt6keychain/keychain.h>
#endif

namespace quorvel {
namespace {

// The leading zero byte keeps sealed data apart from text: looksPlain refuses it, so bytes with
// this head are never taken for plain.
constexpr char kMagic[] = {'\0', 'S', 'V', 'L'};
constexpr char kVersion = 1;
// Four magic bytes and the version byte.
constexpr int kHead = 5;
constexpr int kNonce = 12;
constexpr int kTag = 16;

// The length is given explicitly because the magic starts with a zero byte, where a C string would
// end.
QByteArray header() { return QByteArray(kMagic, 4) + QByteArray(1, kVersion); }

// Beside the key file: says the key lives in the keyring.
QString sourceMarker(const QString &keyFile) {
    return QFileInfo(keyFile).absolutePath() + QStringLiteral("/seal.source");
}

QByteArray randomBytes(int n) {
    QByteArray b(n, '\0');
    // RAND_bytes reports success only as 1; anything else must stop the sealing, since the buffer
    // would then hold no usable random bytes.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(b.data()), n) != 1)
        throw StoreError(QStringLiteral("A secret could not be sealed."));
    return b;
}

} // namespace

bool SecretSeal::looksSealed(const QByteArray &bytes) {
    // The version isn't looked at here, so a seal of another version still counts as sealed and
    // ends as Broken in unseal, not as plain text.
    return bytes.size() >= 4 && bytes.left(4) == QByteArray(kMagic, 4);
}

bool SecretSeal::looksPlain(const QByteArray &bytes) {
    // Only control characters are refused here, other than tab, line feed and carriage return;
    // bytes from 0x80 up are left to the UTF-8 check. Empty input passes as plain.
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7f)
            return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder works only when its result is turned into a string, so this unused text is what
    // makes hasError() mean something.
    const QString text = utf8(bytes);
    Q_UNUSED(text);
    return !utf8.hasError();
}

QString SecretSeal::keyFileFor(const QString &storeDir) {
    // The key goes in a sibling folder of the store, not inside it: "/data/store/" gives
    // "/data/keys/seal.key". Without cleanPath the trailing slash would make path() return the
    // store folder itself.
    return QFileInfo(QDir::cleanPath(storeDir)).path() + QStringLiteral("/keys/seal.key");
}

QString SecretSeal::oldKeyFile() {
    const auto base = stelvane::platform::userDataDir();
    // With no user data folder the empty result makes takeOldKey do nothing.
    return base ? *base + QStringLiteral("/Stelvane Admin keys/seal.key") : QString();
}

bool SecretSeal::takeOldKey(const QString &keyFile, const QString &oldKeyFile) {
    const QString marker = sourceMarker(keyFile);
    const QString oldMarker = sourceMarker(oldKeyFile);
    // A key file or marker already at the new place wins; overwriting it would leave whatever it
    // sealed unopenable.
    if (oldKeyFile.isEmpty() || QDir::cleanPath(oldKeyFile) == QDir::cleanPath(keyFile) || QFileInfo::exists(keyFile) ||
        QFileInfo::exists(marker))
        return false;
    const bool oldKey = QFileInfo(oldKeyFile).isFile();
    const bool oldInKeyring = QFileInfo(oldMarker).isFile();
    if (!oldKey && !oldInKeyring)
        return false;
    if (!stelvane::durable::ensureOwnerOnlyDir(QFileInfo(keyFile).absolutePath()))
        throw StoreError(QStringLiteral("The folder for this computer's keys could not be made."));
    // The key first: a marker alone would say the key is in the keyring.
    const QString from = oldKey ? oldKeyFile : oldMarker;
    // Just one file is copied. If the old folder has both, the key file is taken, which agrees
    // with KeychainKeySource::key, where a key file comes before the keyring. For a marker, the
    // key itself stays in the keyring.
    const QString to = oldKey ? keyFile : marker;
    auto bytes = stelvane::durable::readAll(from);
    QString why;
    if (!bytes || !stelvane::durable::writeAtomic(to, *bytes, stelvane::durable::Access::OwnerOnly, &why,
                                                  QStringLiteral(".new")))
        throw StoreError(QStringLiteral("This computer's key could not be moved beside the data it seals."));
    stelvane::devLog(u"standalone", QStringLiteral("took the seal key from %1; the old one stays there")
                                        .arg(QFileInfo(from).absolutePath()));
    return true;
}

KeySeal::KeySeal(QByteArray key) : _key(std::move(key)) {}

// The seal is AES-256-GCM through the system's one GCM.
QByteArray KeySeal::seal(const QByteArray &plain, const QString &label) const {
    // A new nonce for every seal: GCM loses its protection when a nonce is used twice with one
    // key. It isn't secret and is stored in front of the ciphertext.
    const QByteArray nonce = randomBytes(kNonce);
    try {
        stelvane::crypto::FastGcm gcm(_key);
        // Header and label are authenticated as extra data. The label isn't stored, so unseal must
        // be given the same one, and a secret moved under another label won't open. The tag ends
        // the output: a 10-byte secret takes 5 + 12 + 10 + 16 = 43 bytes.
        return header() + nonce + gcm.seal(nonce, header() + label.toUtf8(), plain);
    } catch (const stelvane::crypto::CryptoError &) {
        throw StoreError(QStringLiteral("A secret could not be sealed."));
    }
}

UnsealResult KeySeal::unseal(const QByteArray &bytes, const QString &label) const {
    const bool head = looksSealed(bytes);
    // Text stored without a seal is handed back unchanged, so callers must look at the state to
    // know whether the bytes were sealed at all.
    if (!head && looksPlain(bytes))
        return {Unsealed::Plain, bytes};
    // The head is not read as such (the extra data holds the right one), so
    // a file damaged only there still opens, and its tag vouches for it.
    const bool damaged = !head;
    // Even an empty secret needs 5 + 12 + 16 = 33 bytes. The version is checked only behind an
    // intact magic; with a damaged head that byte proves nothing, and the tag decides.
    if (bytes.size() < kHead + kNonce + kTag || (head && bytes.at(4) != kVersion))
        return {Unsealed::Broken, {}, damaged};
    try {
        stelvane::crypto::FastGcm gcm(_key);
        auto plain = gcm.open(bytes.mid(kHead, kNonce), header() + label.toUtf8(), bytes.mid(kHead + kNonce));
        // A wrong key, a wrong label and altered bytes all end here, and GCM can't tell them
        // apart.
        if (!plain)
            return {Unsealed::Broken, {}, damaged};
        return {Unsealed::Opened, std::move(*plain), damaged};
    } catch (const stelvane::crypto::CryptoError &) {
        return {Unsealed::Broken, {}, damaged};
    }
}

FileKeySource::FileKeySource(QString path) : _path(std::move(path)) {}

bool FileKeySource::exists() const { return QFileInfo::exists(_path); }

QCoro::Task<QByteArray> FileKeySource::key() {
    if (auto kept = stelvane::durable::readAll(_path)) {
        if (kept->size() == 32)
            co_return *kept;
        // A damaged key file can never open what it sealed; keep it for a look.
        stelvane::devLog(u"standalone", QStringLiteral("the seal key file is damaged; set aside"));
        stelvane::durable::setAside(_path);
    }
    if (!stelvane::durable::ensureOwnerOnlyDir(QFileInfo(_path).absolutePath()))
        throw StoreError(QStringLiteral("The folder for this computer's keys could not be made."));
    // The key is saved before it is returned, so nothing gets sealed with a key that a failed
    // write would lose.
    const QByteArray fresh = randomBytes(32);
    QString error;
    if (!stelvane::durable::writeAtomic(_path, fresh, stelvane::durable::Access::OwnerOnly, &error,
                                        QStringLiteral(".new")))
        throw StoreError(QStringLiteral("This computer's key could not be saved."));
    co_return fresh;
}

KeychainKeySource::KeychainKeySource(QString service, QString account, QString fallbackKeyFile)
    : _service(std::move(service))
    , _account(std::move(account))
    , _fallbackPath(fallbackKeyFile)
    , _fallback(std::move(fallbackKeyFile)) {}

QCoro::Task<QByteArray> KeychainKeySource::key() {
#ifndef Q_OS_WIN
    // Static, so the fallback is logged once per process, however many sources are made.
    static bool saidFallback = false;
    auto fallback = [&]() {
        if (!saidFallback) {
            saidFallback = true;
            stelvane::devLog(u"standalone",
                             QStringLiteral("no secret service answers; sealing with the owner-only key file"));
        }
    };
    // A key file made before (no secret service then) stays the key, or what
    // it sealed could not be opened.
    if (_fallback.exists()) {
        fallback();
        co_return co_await _fallback.key();
    }
    // Once the key lives in the secret service, a service that stops
    // answering must not lead to a new key: what the old one sealed would be
    // lost. The marker beside the key file says where the key lives.
    const QString marker = sourceMarker(_fallbackPath);
    // Read once, before the service is asked; both lambdas below decide by this value.
    const bool inKeychain = QFileInfo::exists(marker);
    // With the marker there, silence is an error; without it, the key file takes over, and once
    // made it is found first on later calls. This lambda is a coroutine that captures by
    // reference, so it has to stay a named local that outlives its own co_await.
    auto noService = [&]() -> QCoro::Task<QByteArray> {
        if (inKeychain)
            throw StoreError(QStringLiteral("The keyring that holds this computer's key did not answer."));
        fallback();
        co_return co_await _fallback.key();
    };
    auto markKeychain = [&]() {
        if (inKeychain)
            return;
        if (stelvane::durable::ensureOwnerOnlyDir(QFileInfo(marker).absolutePath()))
            stelvane::durable::writeAtomic(marker, "keychain\n", stelvane::durable::Access::OwnerOnly);
    };
    {
        QKeychain::ReadPasswordJob read(_service);
        // The job lives on the stack and is read after it finishes; by default a QtKeychain job
        // deletes itself then.
        read.setAutoDelete(false);
        read.setKey(_account);
        read.start();
        co_await stelvane::untilSignal(&read, &QKeychain::Job::finished);
        if (read.error() == QKeychain::NoError && read.binaryData().size() == 32) {
            markKeychain();
            co_return read.binaryData();
        }
        // EntryNotFound is a real answer from a working service and goes on to a new key. Other
        // errors mean the service can't be relied on, and no new key may be put in the keyring.
        if (read.error() != QKeychain::NoError && read.error() != QKeychain::EntryNotFound)
            co_return co_await noService();
        if (inKeychain)
            stelvane::devLog(u"standalone", QStringLiteral("the seal key is gone from the keyring; making a new one"));
    }
    const QByteArray fresh = randomBytes(32);
    QKeychain::WritePasswordJob write(_service);
    write.setAutoDelete(false);
    write.setKey(_account);
    write.setBinaryData(fresh);
    write.start();
    co_await stelvane::untilSignal(&write, &QKeychain::Job::finished);
    // The fresh key is dropped when the keyring didn't take it; returning it would seal data with
    // a key nobody kept.
    if (write.error() != QKeychain::NoError)
        co_return co_await noService();
    // Marked only after the write succeeded, or the marker would point to a key the keyring
    // doesn't hold.
    markKeychain();
    co_return fresh;
#else
    co_return co_await _fallback.key();
#endif
}

// The source is taken by shared pointer and by value, so it stays alive while its key() is
// suspended.
QCoro::Task<std::shared_ptr<SecretSeal>> sealFrom(std::shared_ptr<SealKeySource> source) {
    QByteArray key = co_await source->key();
    co_return std::make_shared<KeySeal>(std::move(key));
}

#ifdef Q_OS_WIN
namespace {
// The platform's per-user data protection; the label goes in as entropy.
class UserProtectionSeal : public SecretSeal {
public:
    QByteArray seal(const QByteArray &plain, const QString &label) const override {
        QByteArray entropy = label.toUtf8();
        // DATA_BLOB has no const form, hence the cast; the call only reads its input.
        DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE *>(const_cast<char *>(plain.constData()))};
        DATA_BLOB extra{DWORD(entropy.size()), reinterpret_cast<BYTE *>(entropy.data())};
        DATA_BLOB out{};
        // With UI forbidden the call fails where it would otherwise show a prompt, and the failure
        // becomes a StoreError.
        if (!CryptProtectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            throw StoreError(QStringLiteral("A secret could not be sealed."));
        // Windows allocates the output, so it is copied first and then given back with LocalFree.
        QByteArray blob(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
        LocalFree(out.pbData);
        return header() + blob;
    }
    UnsealResult unseal(const QByteArray &bytes, const QString &label) const override {
        const bool head = looksSealed(bytes);
        if (!head && looksPlain(bytes))
            return {Unsealed::Plain, bytes};
        // Stricter than KeySeal: a damaged head is reported as such and the blob isn't tried.
        // Something must also follow the five head bytes.
        if (!head || bytes.size() <= kHead || bytes.at(4) != kVersion)
            return {Unsealed::Broken, {}, !head};
        QByteArray blob = bytes.mid(kHead);
        QByteArray entropy = label.toUtf8();
        DATA_BLOB in{DWORD(blob.size()), reinterpret_cast<BYTE *>(blob.data())};
        // The label has to match the one used for sealing, byte for byte, or the platform refuses
        // the blob.
        DATA_BLOB extra{DWORD(entropy.size()), reinterpret_cast<BYTE *>(entropy.data())};
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return {Unsealed::Broken, {}};
        QByteArray plain(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
        LocalFree(out.pbData);
        return {Unsealed::Opened, plain};
    }
};
} // namespace
#endif

QCoro::Task<std::shared_ptr<SecretSeal>> SecretSeal::forCurrentUser(QString fallbackKeyFile) {
#ifdef Q_OS_WIN
    // The platform keeps the key itself here, so no key file is made or read.
    Q_UNUSED(fallbackKeyFile);
    co_return std::make_shared<UserProtectionSeal>();
#else
    auto source = std::make_shared<KeychainKeySource>(QStringLiteral("Stelvane Admin"),
                                                      QStringLiteral("standalone-seal"), fallbackKeyFile);
    co_return co_await sealFrom(source);
#endif
}

} // namespace quorvel
