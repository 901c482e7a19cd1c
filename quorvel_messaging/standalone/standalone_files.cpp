#include "quorvel_messaging/standalone/standalone_files.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/secret_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvel {
namespace {

const QString kState = QStringLiteral("standalone.json");
const QString kIdentity = QStringLiteral("identity.key");
const QString kNames = QStringLiteral("secret-names.json");
const QString kNew = QStringLiteral(".new");

void log(const QString &line) { stelvane::devLog(u"standalone", line); }

// Renames a file that cannot be used out of the way (never deleted); the new path.
QString moveAside(const QString &path) {
    const QString target = stelvane::durable::setAside(path);
    if (target.isEmpty())
        throw StoreError(QStringLiteral("An unreadable file of the phone-link store could not be set aside."));
    return target;
}

// Keeps a copy of bytes under the name a set-aside file gets; the new path.
QString copyAside(const QString &path, const QByteArray &bytes) {
    const qint64 ms = stelvane::Clock::instance().nowMs();
    QString target = path + QStringLiteral(".bad-") + QString::number(ms);
    for (int i = 1; QFileInfo::exists(target); ++i)
        target = path + QStringLiteral(".bad-") + QString::number(ms) + QLatin1Char('-') + QString::number(i);
    QString why;
    if (!stelvane::durable::writeAtomic(target, bytes, stelvane::durable::Access::OwnerOnly, &why, kNew))
        throw StoreError(QStringLiteral("An unreadable file of the phone-link store could not be set aside."));
    return target;
}

void removeFile(const QString &path) {
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw StoreError(QStringLiteral("A file of the phone-link store could not be deleted."));
}

} // namespace

StandaloneFiles::StandaloneFiles(QString dir, std::shared_ptr<SecretSeal> seal, QString misplaced)
    : _dir(QDir::cleanPath(dir))
    , _seal(std::move(seal))
    , _misplaced(misplaced.isEmpty() ? defaultMisplaced() : QDir::cleanPath(misplaced)) {}

QString StandaloneFiles::defaultMisplaced() {
    return QDir::cleanPath(QDir::tempPath() + QStringLiteral("/Library/Application Support/Quorvel Messaging"));
}

QString StandaloneFiles::stateFile() const { return _dir + QLatin1Char('/') + kState; }
QString StandaloneFiles::keyFile() const { return _dir + QLatin1Char('/') + kIdentity; }
QString StandaloneFiles::namesFile() const { return _dir + QLatin1Char('/') + kNames; }

QString StandaloneFiles::secretFileName(const QString &name) {
    if (name.isEmpty())
        throw StoreError(QStringLiteral("A secret needs a name."));
    const QString file = QStringLiteral("secret-") + QString::fromLatin1(name.toUtf8().toHex()) +
                         QStringLiteral(".key");
    if (file.size() + kNew.size() > 255)
        throw StoreError(QStringLiteral("That secret's name is too long."));
    return file;
}

SecretSeal &StandaloneFiles::seal() const {
    if (!_seal)
        throw StoreError(QStringLiteral("The phone-link store is not open yet."));
    return *_seal;
}

bool StandaloneFiles::ownedByUser(const QString &dir) const {
#ifdef Q_OS_WIN
    Q_UNUSED(dir);
    return true; // the temporary folder is per-user there
#else
    // Every folder from the temporary folder down must be ours and closed to
    // others, and the last one owner-only; none may be a link.
    const QString root = QDir::cleanPath(QDir::tempPath());
    QString path = QDir::cleanPath(dir);
    if (!path.startsWith(root + QLatin1Char('/')))
        return false;
    bool last = true;
    while (path.size() > root.size()) {
        struct stat st {};
        if (lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
            return false;
        if ((st.st_mode & (last ? 077 : 022)) != 0)
            return false;
        last = false;
        path = QFileInfo(path).path();
    }
    return true;
#endif
}

QCoro::Task<void> StandaloneFiles::open() {
    if (!_seal) {
        const QString keyFile = SecretSeal::keyFileFor(_dir);
        SecretSeal::takeOldKey(keyFile, SecretSeal::oldKeyFile());
        _seal = co_await SecretSeal::forCurrentUser(keyFile);
    }
    const bool haveState = QFileInfo::exists(stateFile());
    if (!haveState && QFileInfo(_misplaced).isDir() && _misplaced != _dir) {
        if (!ownedByUser(_misplaced)) {
            log(QStringLiteral("the old store folder is not this user's own; nothing taken from it"));
        } else {
            if (!stelvane::durable::ensureOwnerOnlyDir(_dir))
                throw StoreError(QStringLiteral("The folder of the phone-link store could not be made."));
            const QString oldState = _misplaced + QLatin1Char('/') + kState;
            if (QFileInfo(oldState).isFile() && !QFileInfo(oldState).isSymLink()) {
                auto bytes = stelvane::durable::readAll(oldState);
                if (!bytes)
                    throw StoreError(QStringLiteral("The old phone-link store could not be read."));
                writeState(*bytes);
            }
            const QString oldKey = _misplaced + QLatin1Char('/') + kIdentity;
            if (QFileInfo(oldKey).isFile() && !QFileInfo(oldKey).isSymLink()) {
                auto bytes = stelvane::durable::readAll(oldKey);
                if (!bytes)
                    throw StoreError(QStringLiteral("The old phone-link store could not be read."));
                // Only an identity sealed for this user is taken: a plain one
                // could have been put there by anyone.
                if (_seal->unseal(*bytes, kIdentity).kind == Unsealed::Opened) {
                    QString why;
                    if (!stelvane::durable::writeAtomic(keyFile(), *bytes, stelvane::durable::Access::OwnerOnly,
                                                        &why, kNew))
                        throw StoreError(QStringLiteral("This computer's identity could not be saved."));
                } else {
                    log(QStringLiteral("the old folder's identity is not sealed for this user; not taken"));
                }
            }
        }
    }
    if (!stelvane::durable::ensureOwnerOnlyDir(_dir))
        throw StoreError(QStringLiteral("The folder of the phone-link store could not be made."));
}

std::optional<QByteArray> StandaloneFiles::readState() const {
    if (!QFileInfo::exists(stateFile()))
        return std::nullopt;
    auto bytes = stelvane::durable::readAll(stateFile());
    if (!bytes)
        throw StoreError(QStringLiteral("The phone-link store could not be read."));
    return bytes;
}

void StandaloneFiles::unreadableState() {
    if (!QFileInfo::exists(stateFile()))
        return;
    const QString aside = moveAside(stateFile());
    tell(QStringLiteral("standalone.json could not be read; it is set aside as ") + QFileInfo(aside).fileName());
}

void StandaloneFiles::writeState(const QByteArray &text) {
    QString why;
    if (!stelvane::durable::writeAtomic(stateFile(), text, stelvane::durable::Access::OwnerOnly, &why, kNew))
        throw StoreError(QStringLiteral("The settings and chats could not be saved (%1).").arg(why));
}

void StandaloneFiles::copyStateAside(const QByteArray &bytes) {
    const QString target = copyAside(stateFile(), bytes);
    tell(QStringLiteral("parts of standalone.json could not be read; a copy is kept as ") +
         QFileInfo(target).fileName());
}

void StandaloneFiles::tell(const QString &sentence) {
    log(sentence);
    if (_told)
        _told(sentence);
}

std::optional<QString> StandaloneFiles::readSealed(const QString &path, const QString &label, bool setAsideBroken) {
    if (!QFileInfo::exists(path))
        return std::nullopt;
    auto bytes = stelvane::durable::readAll(path);
    if (!bytes)
        throw StoreError(QStringLiteral("A file of the phone-link store could not be read."));
    UnsealResult open = seal().unseal(*bytes, label);
    // The opened bytes are a secret's: wiped once they are text.
    const auto asText = [&open] {
        QString text = QString::fromUtf8(open.text);
        stelvane::crypto::wipe(open.text);
        return text;
    };
    switch (open.kind) {
    case Unsealed::Opened: {
        if (!open.damaged)
            return asText();
        // Damaged at its start, whole after: the value stands; the damaged
        // bytes are kept beside it before the file is sealed again.
        const QString aside = copyAside(path, *bytes);
        const QString text = asText();
        writeSealed(path, label, text);
        tell(QStringLiteral("%1 was damaged at its start and is sealed again; the damaged file is kept as %2")
                 .arg(label, QFileInfo(aside).fileName()));
        return text;
    }
    case Unsealed::Plain: {
        // A file from before sealing: taken once, sealed at once.
        const QString text = asText();
        stelvane::crypto::wipe(*bytes);
        writeSealed(path, label, text);
        log(QStringLiteral("sealed the plain file ") + label);
        return text;
    }
    case Unsealed::Broken:
        break;
    }
    const QString what = open.damaged ? QStringLiteral(" is damaged") : QStringLiteral(" could not be unsealed");
    if (setAsideBroken) {
        const QString aside = moveAside(path);
        tell(label + what + QStringLiteral("; it is set aside as ") + QFileInfo(aside).fileName());
    } else {
        log(label + what);
    }
    return std::nullopt;
}

void StandaloneFiles::writeSealed(const QString &path, const QString &label, const QString &text) {
    QByteArray plain = text.toUtf8();
    const auto wiped = qScopeGuard([&plain] { stelvane::crypto::wipe(plain); });
    const QByteArray sealed = seal().seal(plain, label);
    QString why;
    if (!stelvane::durable::writeAtomic(path, sealed, stelvane::durable::Access::OwnerOnly, &why, kNew))
        throw StoreError(QStringLiteral("A secret could not be saved."));
}

std::optional<QString> StandaloneFiles::readIdentity() {
    auto text = readSealed(keyFile(), kIdentity, true);
    if (!text)
        return std::nullopt;
    return text->trimmed();
}

std::optional<UnsealResult> StandaloneFiles::peekIdentity() const {
    if (!QFileInfo::exists(keyFile()))
        return std::nullopt;
    auto bytes = stelvane::durable::readAll(keyFile());
    if (!bytes)
        throw StoreError(QStringLiteral("A file of the phone-link store could not be read."));
    return seal().unseal(*bytes, kIdentity);
}

void StandaloneFiles::writeIdentity(const QString &text) { writeSealed(keyFile(), kIdentity, text); }

void StandaloneFiles::setAsideIdentity() {
    if (!QFileInfo::exists(keyFile()))
        return;
    const QString aside = moveAside(keyFile());
    tell(QStringLiteral("identity.key could not be used; it is set aside as ") + QFileInfo(aside).fileName());
}

QStringList StandaloneFiles::keptNames() {
    if (!_kept) {
        _kept = QStringList();
        if (auto bytes = stelvane::durable::readAll(namesFile())) {
            auto parsed = stelvane::parseJson(*bytes);
            if (parsed && parsed->is_array()) {
                for (const auto &item : *parsed) {
                    const QString name = item.is_string() ? stelvane::toQString(item.get<std::string>())
                                                          : stelvane::toQString(item.dump());
                    if (!_kept->contains(name))
                        _kept->append(name);
                }
            }
        }
    }
    return *_kept;
}

void StandaloneFiles::writeNames() {
    stelvane::Json list = stelvane::Json::array();
    for (const QString &n : *_kept)
        list.push_back(stelvane::toStd(n));
    QString why;
    if (!stelvane::durable::writeAtomic(namesFile(), stelvane::dumpJson(list), stelvane::durable::Access::OwnerOnly,
                                        &why, kNew))
        log(QStringLiteral("the list of secret names could not be saved"));
}

std::optional<QString> StandaloneFiles::readSecret(const QString &name) {
    const QString file = secretFileName(name);
    // A secret that cannot be unsealed is kept aside, so a later keep does
    // not overwrite the only copy.
    return readSealed(_dir + QLatin1Char('/') + file, file, true);
}

void StandaloneFiles::writeSecret(const QString &name, const QString &value) {
    const QString file = secretFileName(name);
    keptNames();
    if (!_kept->contains(name)) {
        _kept->append(name);
        writeNames();
    }
    writeSealed(_dir + QLatin1Char('/') + file, file, value);
}

void StandaloneFiles::deleteSecret(const QString &name) {
    const QString path = _dir + QLatin1Char('/') + secretFileName(name);
    const bool there = QFileInfo::exists(path) || QFileInfo::exists(path + kNew);
    removeFile(path);
    removeFile(path + kNew);
    // Until the folder is synced a power cut can bring the secret back.
    if (there && !stelvane::durable::syncDir(_dir))
        throw StoreError(QStringLiteral("A file of the phone-link store could not be deleted."));
}

void StandaloneFiles::wipe() {
    QStringList listed;
    try {
        listed = keptNames();
    } catch (...) {
        stelvane::logCaught(u"standalone", QStringLiteral("the secret names were not read before the wipe"));
    }
    _kept = QStringList();
    QDir dir(_dir);
    if (dir.exists()) {
        for (const QString &name : listed) {
            if (name.isEmpty())
                continue;
            try {
                deleteSecret(name);
            } catch (const StoreError &) {
                throw;
            } catch (...) {
                stelvane::logCaught(u"standalone", QStringLiteral("a secret was not wiped"));
            }
        }
        static const QRegularExpression owned(QStringLiteral(
            "^(standalone\\.json|identity\\.key|secret-names\\.json|secret-[a-z0-9_]+\\.key)"
            "(\\.new|\\.unreadable-[0-9]+|\\.bad-[0-9]+(-[0-9]+)?(\\.new)?)?\\z"));
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &entry : entries) {
            if (entry.isFile() && owned.match(entry.fileName()).hasMatch())
                removeFile(entry.absoluteFilePath());
        }
    }
    if (_misplaced != _dir && QFileInfo(_misplaced).isDir() && ownedByUser(_misplaced)) {
        removeFile(_misplaced + QLatin1Char('/') + kState);
        removeFile(_misplaced + QLatin1Char('/') + kIdentity);
    }
}

} // namespace quorvel
