/*
 * Replaces files so that a crash or power cut leaves either the old content or the new, and adds a
 * checksum that shows when stored JSON text was altered. writeAtomic fills a temporary file, syncs
 * it, hands it to replaceFile for the rename and then calls syncDir; that order is what makes the
 * result durable. sealed and sealOf must agree byte for byte on what is hashed. setAside builds on
 * the same functions to keep a damaged file under a new name. The FileFaults checks let a chosen
 * step fail on request.
 */
#include "stelvane_base/durable_file.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/file_faults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <aclapi.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace stelvane::durable {
namespace {

void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

#ifndef Q_OS_WIN
QByteArray native(const QString &path) { return QFile::encodeName(path); }

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// write may take fewer bytes than asked or be interrupted by a signal, so the loop advances by
// what was accepted and repeats on EINTR. An empty array succeeds without a call.
bool writeAllFd(int fd, const QByteArray &bytes) {
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}
#else
// Gives the path an access list with a single entry, full access for the user the process runs as.
// Works on files and folders alike, and the path must already exist.
bool restrictToOwner(const QString &path) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    // This first call is expected to fail; it only reports the size the buffer needs.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buf(int(size), 0);
    bool ok = GetTokenInformation(token, TokenUser, buf.data(), size, &size);
    CloseHandle(token);
    if (!ok)
        return false;
    // The SID points into buf, so buf has to stay alive and unchanged until the access list is
    // built.
    PSID sid = reinterpret_cast<TOKEN_USER *>(buf.data())->User.Sid;
    EXPLICIT_ACCESSW ea{};
    ea.grfAccessPermissions = GENERIC_ALL;
    ea.grfAccessMode = SET_ACCESS;
    ea.grfInheritance = NO_INHERITANCE;
    ea.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    ea.Trustee.TrusteeType = TRUSTEE_IS_USER;
    ea.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid);
    PACL acl = nullptr;
    if (SetEntriesInAclW(1, &ea, nullptr, &acl) != ERROR_SUCCESS)
        return false;
    std::wstring w = QDir::toNativeSeparators(path).toStdWString();
    // The PROTECTED flag blocks entries inherited from the parent folder, which would otherwise
    // still grant access to others.
    const DWORD rc = SetNamedSecurityInfoW(w.data(), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                           nullptr, nullptr, acl, nullptr);
    LocalFree(acl);
    return rc == ERROR_SUCCESS;
}
#endif

} // namespace

bool syncFile(const QString &path) {
    if (FileFaults::check(FileOp::Sync, path))
        return false;
#ifdef Q_OS_WIN
    QFile f(path);
    // FlushFileBuffers needs a handle with write access, so read-only opening would not do, though
    // nothing is written.
    if (!f.open(QIODevice::ReadWrite))
        return false;
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(f.handle())));
#else
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

bool syncDir(const QString &dir) {
    if (FileFaults::check(FileOp::SyncDir, dir))
        return false;
#ifdef Q_OS_WIN
    Q_UNUSED(dir);
    return true; // NTFS renames are journalled; folders cannot be flushed
#else
    const int fd = ::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

bool replaceFile(const QString &from, const QString &to, QString *error) {
    if (FileFaults::check(FileOp::Rename, to)) {
        setError(error, QStringLiteral("rename failed (injected)"));
        return false;
    }
#ifdef Q_OS_WIN
    const std::wstring f = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring t = QDir::toNativeSeparators(to).toStdWString();
    if (!MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        setError(error, QStringLiteral("rename failed"));
        return false;
    }
    return true;
#else
    // Renaming within one file system swaps the name in a single step: a reader opening the path
    // gets the whole old file or the whole new one.
    if (::rename(native(from).constData(), native(to).constData()) != 0) {
        setError(error, errnoText());
        return false;
    }
    return true;
#endif
}

bool writeAtomic(const QString &path, const QByteArray &bytes, Access access, QString *error,
                 const QString &tempSuffix) {
    // The temporary sits in the same folder as the target, which keeps both on one volume, as the
    // rename requires.
    const QString tmp = path + tempSuffix;
    const QString dir = QFileInfo(path).absolutePath();
    if (FileFaults::check(FileOp::Write, path)) {
        setError(error, QStringLiteral("write failed (injected)"));
        return false;
    }
    // A disk the fault layer limits: the new file must fit beside the old one.
    if (FileFaults::room(tmp, bytes.size()) < bytes.size()) {
        setError(error, QStringLiteral("No space left on device"));
        return false;
    }
#ifdef Q_OS_WIN
    QFile::remove(tmp);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, f.errorString());
        return false;
    }
    if (access == Access::OwnerOnly)
        restrictToOwner(tmp);
    const bool wrote = f.write(bytes) == bytes.size() && f.flush() &&
                       !FileFaults::check(FileOp::Sync, path) &&
                       FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(f.handle())));
    f.close();
    if (!wrote) {
        setError(error, QStringLiteral("could not write ") + tmp);
        QFile::remove(tmp);
        return false;
    }
#else
    // A temporary left by an interrupted run has to go first, because O_EXCL refuses a name that
    // already exists.
    const QByteArray ntmp = native(tmp);
    ::unlink(ntmp.constData());
    const mode_t mode = access == Access::OwnerOnly ? 0600 : 0644;
    const int fd = ::open(ntmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        setError(error, errnoText());
        return false;
    }
    // The mode given to open is reduced by the umask; this sets exactly 0600, and does so before
    // the first byte is written.
    if (access == Access::OwnerOnly)
        ::fchmod(fd, 0600);
    bool wrote = writeAllFd(fd, bytes);
    if (wrote && FileFaults::check(FileOp::Sync, path))
        wrote = false;
    if (wrote && ::fsync(fd) != 0)
        wrote = false;
    // Taken before close, which may overwrite errno.
    const QString why = wrote ? QString() : errnoText();
    ::close(fd);
    if (!wrote) {
        setError(error, why.isEmpty() ? QStringLiteral("write failed") : why);
        ::unlink(ntmp.constData());
        return false;
    }
#endif
    // The data is synced by now. Renaming earlier could leave the final name pointing at missing
    // or partial content after a power cut.
    if (!replaceFile(tmp, path, error)) {
        QFile::remove(tmp);
        return false;
    }
    // Until the folder is synced the rename may not survive a power cut.
    if (!syncDir(dir)) {
        setError(error, QStringLiteral("could not sync the folder ") + dir);
        return false;
    }
    return true;
}

std::optional<QByteArray> readAll(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    // QFile::readAll returns what it got even when a read fails midway, so the error state is what
    // separates a short read from a whole file. An empty file gives an empty array, not nullopt.
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Drops the closing brace, adds a comma unless the object is empty, and hashes exactly that
// prefix. For {"a":1} the hashed text is {"a":1, with its comma, and the check member and brace
// follow; for {} it is the lone brace. Text not ending in a brace, even by trailing whitespace,
// comes back unsealed.
QByteArray sealed(const QByteArray &objectText) {
    if (!objectText.endsWith('}'))
        return objectText;
    QByteArray out = objectText.first(objectText.size() - 1);
    if (out != "{")
        out += ',';
    const QByteArray check = QCryptographicHash::hash(out, QCryptographicHash::Sha256).first(8).toHex();
    out += "\"ck\":\"";
    out += check;
    out += "\"}";
    return out;
}

// Works on raw bytes without parsing. The tail is 6 characters of key and opening quote, 16
// digits, then quote and brace, 24 in all, with at least one more before it. Anything that breaks
// this shape is Absent; Damaged is kept for a well-formed check that differs from the hash.
// Reformatting sealed JSON therefore loses or breaks the seal.
Seal sealOf(QByteArrayView text) {
    // ..."ck":"<16 hex>"}
    constexpr qsizetype tail = 6 + 16 + 2;
    if (text.size() < tail + 1 || !text.endsWith("\"}"))
        return Seal::Absent;
    const QByteArrayView head = text.first(text.size() - tail);
    const QByteArrayView member = text.sliced(text.size() - tail);
    if (!member.startsWith("\"ck\":\"") || !(head.endsWith(',') || head == "{"))
        return Seal::Absent;
    const QByteArrayView check = member.sliced(6, 16);
    for (char c : check)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return Seal::Absent;
    const QByteArray want = QCryptographicHash::hash(head, QCryptographicHash::Sha256).first(8).toHex();
    return check == QByteArrayView(want) ? Seal::Whole : Seal::Damaged;
}

QString setAside(const QString &path, const QString &why, const QString &kept, Aside how) {
    if (!QFileInfo::exists(path))
        return {};
    const qint64 ms = Clock::instance().nowMs();
    QString target = path + QStringLiteral(".bad-") + QString::number(ms);
    // Two files set aside in the same millisecond must not overwrite each other: if .bad-1000 is
    // taken, .bad-1000-1 is tried, then .bad-1000-2.
    for (int i = 1; QFileInfo::exists(target); ++i)
        target = path + QStringLiteral(".bad-") + QString::number(ms) + QLatin1Char('-') + QString::number(i);
    QString failed;
    bool done = false;
    if (how == Aside::Copy) {
        const std::optional<QByteArray> bytes = readAll(path);
        done = bytes && writeAtomic(target, *bytes, Access::OwnerOnly, &failed);
        if (!bytes)
            failed = QStringLiteral("it cannot be read");
    } else {
        done = replaceFile(path, target, &failed);
    }
    if (!done) {
        devLog(u"files", QStringLiteral("could not set aside %1: %2").arg(path, failed));
        return {};
    }
    QString line = QFileInfo(path).fileName();
    if (!why.isEmpty())
        line += QStringLiteral(" is damaged (") + why + QLatin1Char(')');
    line += (how == Aside::Copy ? QStringLiteral("; a copy set aside as ") : QStringLiteral("; set aside as ")) + target;
    if (!kept.isEmpty())
        line += QStringLiteral("; kept ") + kept;
    devLog(u"files", line);
    // Makes a move's rename durable; a copy was already synced by writeAtomic.
    syncDir(QFileInfo(path).absolutePath());
    return target;
}

bool makeOwnerOnly(const QString &path) {
#ifdef Q_OS_WIN
    return restrictToOwner(path);
#else
    return ::chmod(native(path).constData(), 0600) == 0;
#endif
}

bool ensureDir(const QString &dir) { return QDir().mkpath(dir); }

// Only the last folder is restricted. Parents that mkpath creates on the way keep default
// permissions.
bool ensureOwnerOnlyDir(const QString &dir) {
    if (!QDir().mkpath(dir))
        return false;
#ifdef Q_OS_WIN
    return restrictToOwner(dir);
#else
    return ::chmod(native(dir).constData(), 0700) == 0;
#endif
}

} // namespace stelvane::durable
